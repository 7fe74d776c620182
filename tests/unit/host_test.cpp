#include "host/host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "far_fixture.h"

namespace {

TEST(ServiceCheckReply, EveryHostFlagsValue) {
    for (int f = 0; f < 256; ++f) {
        // Bits 0 to 3 never count: 8Fh gives 5348h like 80h, while 90h has bit 4 set and gives
        // 5346h.
        uint16_t expected = !(f & 0x80) ? 0x3353 : (f & 0x70) ? 0x5346 : 0x5348;
        EXPECT_EQ(service_check_reply((uint8_t)f), expected) << std::hex << f;
    }
    // the named rows
    EXPECT_EQ(service_check_reply(0x00), 0x3353);
    EXPECT_EQ(service_check_reply(0x40), 0x3353);
    EXPECT_EQ(service_check_reply(0x80), 0x5348);
    EXPECT_EQ(service_check_reply(0x8F), 0x5348);
    EXPECT_EQ(service_check_reply(0x90), 0x5346);
    EXPECT_EQ(service_check_reply(0xA0), 0x5346);
    EXPECT_EQ(service_check_reply(0xC0), 0x5346);
}

bool allowed_byte(int c) {
    // Without the c test, strchr would find the list's own terminator for 0 and let NUL pass.
    return c >= 0x80 || std::isalnum(c) || (c && std::strchr("!#$%&'()-@^_`{}~", c));
}

TEST(StationCode, AllPairs) {
    int accepted = 0;
    for (int lo = 0; lo < 256; ++lo)
        for (int hi = 0; hi < 256; ++hi) {
            uint16_t code = (uint16_t)(hi << 8 | lo);
            bool expected = code == 0 || (allowed_byte(lo) && allowed_byte(hi));
            ASSERT_EQ(station_code_allowed(code), expected) << std::hex << code;
            accepted += expected;
        }
    // 62 letters and digits, 16 signs, 128 high bytes
    EXPECT_EQ(accepted, 206 * 206 + 1);
}

TEST(StationCode, NamedCases) {
    EXPECT_TRUE(station_code_allowed(0));
    EXPECT_TRUE(station_code_allowed('0' | '7' << 8));
    EXPECT_TRUE(station_code_allowed('A' | 'B' << 8));
    // The explicit length keeps the leading NUL, at which a plain literal would end as an empty
    // string.
    for (char bad : std::string("\0.\\/: \x01\"*+,;<=>?[]|\x7F", 21)) {
        EXPECT_FALSE(station_code_allowed((uint8_t)bad | 'A' << 8)) << (int)bad;
        EXPECT_FALSE(station_code_allowed('A' | (uint8_t)bad << 8)) << (int)bad;
    }
}

constexpr uint16_t kS = 0x3000, kG = 0x3100, kR = 0x3200;

TEST(HostData, CallerCheckFollowsTheSegmentAtS0) {
    far_write16(kS, 0, 0x4000);
    far_write16(0x4000, 4, kS);
    EXPECT_TRUE(check_caller(kS));
    far_write16(0x4000, 4, kS + 1);
    EXPECT_FALSE(check_caller(kS));
    far_write16(kS, 0, kS);  // X may be S itself
    far_write16(kS, 4, kS);
    EXPECT_TRUE(check_caller(kS));
}

TEST(HostData, HostFlagsThroughGlobalDataAndSettingsRecord) {
    far_write16(kS, 0x1A, kG);
    // The flags lie 16h past the stored pointer, so 3200h:0100h leads to 0116h.
    far_write_pointer(kG, 0x21A, FarPointer{0x0100, kR});
    far_write8(kR, 0x0116, 0xC5);
    far_write8(kR, 0x0016, 0x11);  // a wrong base would read this
    EXPECT_EQ(fetch_host_flags(kS), 0xC5);
}

}  // namespace
