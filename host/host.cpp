#include "host/host.h"

#include "console/cpu.h"

bool check_caller(uint16_t s) {
    return follow_equal16(s, host::kCheckSegment, host::kCheckWord, s);
}

uint8_t fetch_host_flags(uint16_t s) {
    return follow_field8(s, host::kGlobalSegment, host::kSettings, host::kHostFlags);
}

// The replies by 16-bit moves, where g++ loads 32-bit constants (8 bytes).
uint16_t service_check_reply(uint8_t host_flags) {
    if (!(host_flags & 0x80)) return CONST16(0x3353);
    return swap_mode_of(host_flags) == SwapMode::HardDisk ? CONST16(0x5348) : CONST16(0x5346);
}

// The file-name characters below 80h, one bit each: letters, digits and
// !#$%&'()-@^_`{}~. Every byte from 80h up is one too.
struct NameChars {
    uint8_t bits[16] = {};
    constexpr NameChars() {
        for (uint8_t c = 0; c < 0x80; ++c) {
            bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            bool other = false;
            for (const char* p = "!#$%&'()-@^_`{}~"; *p; ++p) other = other || c == (uint8_t)*p;
            if (alnum || other) bits[c >> 3] = (uint8_t)(bits[c >> 3] | 1 << (c & 7));
        }
    }
};
static constexpr NameChars kNameChars;

bool station_code_allowed(uint16_t station) { return !station || byte_pair_in_set(station, kNameChars.bits); }
