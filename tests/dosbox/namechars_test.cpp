// The station-code check as the launcher ships it (one BT into its bit
// table) against its host twin: NAMEDRV.EXE runs it in DOSBox over every
// byte as the low and as the high half of a code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dosbox.h"
#include "host/host.h"

namespace {

std::string twin_map(bool high) {
    std::string hex;
    for (unsigned b = 0; b < 256; b += 4) {
        unsigned nibble = 0;
        for (unsigned i = 0; i < 4; ++i) {
            unsigned c = b + i;
            uint16_t code = high ? (uint16_t)('A' | c << 8) : (uint16_t)(c | 'A' << 8);
            nibble = nibble << 1 | station_code_allowed(code);
        }
        hex += "0123456789ABCDEF"[nibble];
    }
    return hex;
}

TEST(StationCodeCheck, GivesTheTwinsAnswerForEveryByte) {
    // the twin itself: letters, digits and the punctuation DOS allows
    EXPECT_TRUE(station_code_allowed('~' | 0x80 << 8));
    EXPECT_FALSE(station_code_allowed('.' | 'A' << 8));
    Dosbox d;
    d.put(dos_program("NAMEDRV.EXE"), "NAMEDRV.EXE");
    d.cmd("NAMEDRV > OUT.TXT");
    d.run();
    std::string out = d.read("OUT.TXT");
    EXPECT_EQ(lines_starting(out, "LOW "), std::vector<std::string>{"LOW " + twin_map(false)}) << out;
    EXPECT_EQ(lines_starting(out, "HIGH "), std::vector<std::string>{"HIGH " + twin_map(true)}) << out;
    EXPECT_EQ(lines_starting(out, "NONE="), std::vector<std::string>{"NONE=1"}) << out;
}

}  // namespace
