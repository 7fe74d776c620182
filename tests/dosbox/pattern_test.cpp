// The pattern search's asm, as the launcher ships it, against its host twin:
// PATDRV.EXE runs the asm over the table in testbed/patdrv/cases.h in DOSBox,
// and each line must be what the twin gives on the same bytes, with the
// caller's registers kept and the text untouched.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dosbox.h"
#include "testbed/patdrv/cases.h"
#include "tests/unit/far_fixture.h"

namespace {

constexpr uint16_t kSeg = 0x2000;

std::string twin_line(size_t n, const PatternCase& c) {
    poison(kSeg, kPatternPoison);
    put_bytes(kSeg, c.at, std::string(c.text, c.length));
    uint16_t pos = 0xBEEF;
    bool hit = find_pattern(c.pattern, kSeg, c.at, c.form, &pos);
    EXPECT_EQ(hit ? (uint16_t)(pos - c.at) : -1, c.expected) << c.what << ": the twin";
    if (!hit) EXPECT_EQ(pos, c.at) << c.what << ": no match gives the text's start";
    char line[80];
    snprintf(line, sizeof line, "FP %zu HIT=%02X POS=%04X REGS=KEPT TEXT=KEPT", n, hit ? 1 : 0, pos);
    return line;
}

TEST(FindPatternAsm, GivesTheTwinsResults) {
    Dosbox d;
    d.put(dos_program("PATDRV.EXE"), "PATDRV.EXE");
    d.cmd("PATDRV > OUT.TXT");
    d.run();
    std::string out = d.read("OUT.TXT");
    std::vector<std::string> got = lines_starting(out, "FP ");
    ASSERT_EQ(got.size(), std::size(kPatternCases)) << out;
    for (size_t n = 0; n < got.size(); ++n) EXPECT_EQ(got[n], twin_line(n, kPatternCases[n])) << kPatternCases[n].what;
    EXPECT_EQ(lines(out).back(), "DONE");
}

}  // namespace
