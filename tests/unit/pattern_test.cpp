#include "console/pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "far_fixture.h"
#include "shared.h"

using namespace std::string_literals;

namespace {

constexpr uint16_t kSeg = 0x2000;
// A base other than 0 tells a segment offset from one relative to the text: the first row's 23
// must come back as 0027h.
constexpr uint16_t kBase = 0x0010;

struct Case {
    const char* what;
    std::string text;  // bytes from kBase on, NULs included
    // Block passes single NULs and ends at an empty string; Name ends at the first NUL.
    TextForm form;
    const char* pattern;
    int expected;  // offset from kBase, -1 for no match
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class FindPattern : public ::testing::TestWithParam<Case> {};

TEST_P(FindPattern, GivesFirstMatchOrNone) {
    const Case& c = GetParam();
    poison(kSeg, 'P');  // a read past the text's end would find "PPPP..."
    put_bytes(kSeg, kBase, c.text);
    // The start value differs from kBase, so a search that fails without setting pos is noticed.
    uint16_t pos = 0xBEEF;
    bool hit = find_pattern(c.pattern, kSeg, kBase, c.form, &pos);
    if (c.expected < 0) {
        EXPECT_FALSE(hit) << c.what;
        EXPECT_EQ(pos, kBase) << c.what << ": no match gives the text's start";
    } else {
        EXPECT_TRUE(hit) << c.what;
        EXPECT_EQ(pos, kBase + c.expected) << c.what;
    }
}

// In PAPATH= the first attempt breaks at offset 2, on the very P that starts the match, so that
// byte must be tried again. The last three rows catch a fold that clears bit 20h in every byte:
// E1h would become C1h, 7Fh would become 5Fh and '`' would become '@'.
const Case kCases[] = {
    {"second string", "COMSPEC=C:\\COMMAND.COM\0PATH=C:\\DOS\0\0"s, TextForm::Block, "PATH=", 23},
    {"letters fold", "path=c:\\dos\0\0"s, TextForm::Block, "PATH=", 0},
    {"pattern folds too", "PATH=X\0\0"s, TextForm::Block, "path=", 0},
    {"not at a string start", "XPATH=C:\\X\0\0"s, TextForm::Block, "PATH=", 1},
    {"restart after partial PP", "PPATH=\0\0"s, TextForm::Block, "PATH=", 1},
    {"restart after partial PAP", "PAPATH=\0\0"s, TextForm::Block, "PATH=", 2},
    {"no match across a NUL", "XPA\0TH=\0\0"s, TextForm::Block, "PATH=", -1},
    {"empty block", "\0PATH=\0\0"s, TextForm::Block, "PATH=", -1},
    {"block ends at empty string", "A=1\0\0PATH=X\0\0"s, TextForm::Block, "PATH=", -1},
    {"inside another variable", "MYPATH=C:\\X\0PATH=C:\\Y\0\0"s, TextForm::Block, "PATH=", 2},
    {"empty pattern", "PATH=\0\0"s, TextForm::Block, "", -1},
    {"empty pattern, name", "ABC\0"s, TextForm::Name, "", -1},
    {"name: after last backslash", "C:\\3D\\DEF_DATA.3D\0"s, TextForm::Name, "DEF_DATA.3D", 6},
    {"name: lower case", "c:\\3d\\def_data.3d\0"s, TextForm::Name, "DEF_DATA.3D", 6},
    {"name: only the name is searched", "3DCONFIG.3DS\0DEF_DATA.3D\0"s, TextForm::Name, "DEF_DATA.3D", -1},
    {"name: pattern runs past the NUL", "DEF_DATA.3\0D"s, TextForm::Name, "DEF_DATA.3D", -1},
    {"bytes from 80h compare unchanged", "\xE1\xE2=\0\0"s, TextForm::Block, "\xC1\xC2=", -1},
    {"'_' is not folded", "\x7F_\0\0"s, TextForm::Block, "\x7F\x7F", -1},
    {"'@' and '`' differ", "`\0\0"s, TextForm::Block, "@", -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindPattern, ::testing::ValuesIn(kCases), ByWhat());

TEST(FindPatternLong, FoundWhereverItBeginsInALargeBlock) {
    // Apart from 0, which means no filler, 3 is the smallest usable value: "F=" and the NUL fill
    // it, leaving at - 3 = 0 letters.
    for (int at : {0, 3, 37, 250, 511, 700}) {
        // one filler variable of exactly `at` bytes, its NUL included
        std::string block = at ? "F=" + std::string(at - 3, 'x') + '\0' : "";
        block += "PATH=Z"s + '\0' + "OTHER=1" + '\0' + '\0';
        poison(kSeg, 'P');
        put_bytes(kSeg, kBase, block);
        uint16_t pos;
        ASSERT_TRUE(find_pattern("PATH=", kSeg, kBase, TextForm::Block, &pos)) << at;
        EXPECT_EQ(pos, kBase + at);
    }
}

TEST(FindPatternLong, TextIsOnlyRead) {
    poison(kSeg, 0);
    std::string text = "A=1\0PATH=2\0\0"s;
    put_bytes(kSeg, kBase, text);
    uint16_t pos;
    find_pattern("PATH=", kSeg, kBase, TextForm::Block, &pos);
    for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(far_read8(kSeg, kBase + i), (uint8_t)text[i]);
}

}  // namespace
