// The cases that PATDRV.EXE runs through the shipped find_pattern in DOS and
// tests/dosbox/pattern_test.cpp through its host twin, with the result the
// twin must give. Each text is laid into a segment filled with 'P' at
// `at`; its offsets wrap in 16 bits, as in the segment.
#pragma once
#include <stdint.h>

#include "console/pattern.h"

struct PatternCase {
    const char* what;
    const char* text;  // NULs included
    uint16_t length;
    uint16_t at;
    TextForm form;
    const char* pattern;
    int32_t expected;  // the match's offset from `at`, -1 for none
};

#define PT(s) s, sizeof(s) - 1
inline constexpr uint8_t kPatternPoison = 'P';
inline constexpr PatternCase kPatternCases[] = {
    {"second string", PT("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\DOS\0\0"), 0x10, TextForm::Block, "PATH=", 23},
    {"letters fold", PT("path=c:\\dos\0\0"), 0x10, TextForm::Block, "PATH=", 0},
    {"pattern folds too", PT("PATH=X\0\0"), 0x10, TextForm::Block, "path=", 0},
    {"every letter both ways", PT("aBcDeFgHiJkLmNoPqRsTuVwXyZ\0\0"), 0x10, TextForm::Block,
     "AbCdEfGhIjKlMnOpQrStUvWxYz", 0},
    {"not at a string start", PT("XPATH=C:\\X\0\0"), 0x10, TextForm::Block, "PATH=", 1},
    {"restart after partial PP", PT("PPATH=\0\0"), 0x10, TextForm::Block, "PATH=", 1},
    {"restart after partial PAP", PT("PAPATH=\0\0"), 0x10, TextForm::Block, "PATH=", 2},
    {"no match across a NUL", PT("XPA\0TH=\0\0"), 0x10, TextForm::Block, "PATH=", -1},
    {"a blank is no NUL", PT("A\0B\0\0"), 0x10, TextForm::Block, "A B", -1},
    {"empty block", PT("\0PATH=\0\0"), 0x10, TextForm::Block, "PATH=", -1},
    {"empty block at offset 0", PT("\0PATH=\0\0"), 0x0000, TextForm::Block, "PATH=", -1},
    {"match at offset 0", PT("PATH=\0\0"), 0x0000, TextForm::Block, "PATH=", 0},
    {"block ends at empty string", PT("A=1\0\0PATH=X\0\0"), 0x10, TextForm::Block, "PATH=", -1},
    {"inside another variable", PT("MYPATH=C:\\X\0PATH=C:\\Y\0\0"), 0x10, TextForm::Block, "PATH=", 2},
    {"empty pattern", PT("PATH=\0\0"), 0x10, TextForm::Block, "", -1},
    {"empty pattern, name", PT("ABC\0"), 0x10, TextForm::Name, "", -1},
    {"name: after last backslash", PT("C:\\3D\\DEF_DATA.3D\0"), 0x10, TextForm::Name, "DEF_DATA.3D", 6},
    {"name: lower case", PT("c:\\3d\\def_data.3d\0"), 0x10, TextForm::Name, "DEF_DATA.3D", 6},
    {"name: whole name", PT("3dconfig.3ds\0"), 0x10, TextForm::Name, "3DCONFIG.3DS", 0},
    {"name: empty", PT("\0DEF_DATA.3D\0"), 0x10, TextForm::Name, "DEF_DATA.3D", -1},
    {"name: only the name is searched", PT("3DCONFIG.3DS\0DEF_DATA.3D\0"), 0x10, TextForm::Name, "DEF_DATA.3D", -1},
    {"name: pattern runs past the NUL", PT("DEF_DATA.3\0D"), 0x10, TextForm::Name, "DEF_DATA.3D", -1},
    {"bytes from 80h compare unchanged", PT("\xE1\xE2=\0\0"), 0x10, TextForm::Block, "\xC1\xC2=", -1},
    {"'_' is not folded", PT("\x7F_\0\0"), 0x10, TextForm::Block, "\x7F\x7F", -1},
    {"'@' and '`' differ", PT("`\0\0"), 0x10, TextForm::Block, "@", -1},
    {"'[' and '{' differ", PT("{\0\0"), 0x10, TextForm::Block, "[", -1},
    // The segment's end: the search stops at FFFFh, though the bytes from
    // offset 0 on would match; a match begun before it compares on there.
    {"block stops at FFFFh", PT("A=1\0PATH=\0\0"), 0xFFFC, TextForm::Block, "PATH=", -1},
    {"name stops at FFFFh", PT("C:\\3D\\NAMES\\DEF_DATA.3D\0"), 0xFFF4, TextForm::Name, "DEF_DATA.3D", -1},
    {"block without NUL up to FFFFh", PT("XXXXPATH"), 0xFFF8, TextForm::Block, "PATH=", -1},
    {"name ending at FFFFh", PT("C:\\DEF_DATA.3D\0"), 0xFFF1, TextForm::Name, "DEF_DATA.3D", 3},
    {"match begun before FFFFh", PT("PATH=\0\0"), 0xFFFD, TextForm::Block, "PATH=", 0},
};
#undef PT
