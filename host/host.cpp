#include "host/host.h"

#include "console/cpu.h"


#ifdef HOST_BUILD
bool check_caller(uint16_t s) {
    uint16_t x = far_read16(s, host::kCheckSegment);
    return far_read16(x, 0x0004) == s;
}

uint8_t fetch_host_flags(uint16_t s) {
    return host::field8_at(host::global_segment(s), host::kSettings, host::kHostFlags);
}
#else
// FS goes from S to the segment named there with one move from memory, and
// the check compares in place: neither segment passes through a register.
// HostFlags comes in AL, where the service check's tests are shortest.
bool check_caller(uint16_t s) {
    bool same;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:%c2, %%fs\n\tcmpw %w1, %%fs:%c3"
                 : "=@ccz"(same)
                 : "r"(s), "i"(host::kCheckSegment), "i"(0x0004));
    return same;
}

uint8_t fetch_host_flags(uint16_t s) {
    uint8_t v;
    uint16_t off;
    asm volatile("movw %w2, %%fs\n\tmovw %%fs:%c3, %%fs\n\tlfsw %%fs:%c4, %1\n\tmovb %%fs:%c5(%1), %0"
                 : "=a"(v), "=&b"(off)
                 : "rm"(s), "i"(host::kGlobalSegment), "i"(host::kSettings), "i"(host::kHostFlags));
    return v;
}
#endif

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

#ifdef HOST_BUILD
static bool file_name_char(uint8_t c) { return c >= 0x80 || (kNameChars.bits[c >> 3] >> (c & 7) & 1); }

bool station_code_allowed(uint16_t station) {
    return station == 0 || (file_name_char((uint8_t)station) && file_name_char((uint8_t)(station >> 8)));
}
#else
// One BT picks each character's bit out of the table (past it for 80h up,
// where the compare decides); CF carries the answer from byte to byte.
bool station_code_allowed(uint16_t station) {
    if (!station) return true;
    bool ok;
    uint16_t bit;
    asm("movzbw %b[s], %[t]\n\tbtw %[t], %[tab]\n\tjc 1f\n\tcmpb $0x80, %b[s]\n\tcmc\n\tjnc 2f\n"
        "1:\tmovzbw %h[s], %[t]\n\tbtw %[t], %[tab]\n\tjc 2f\n\tcmpb $0x80, %h[s]\n\tcmc\n2:"
        : "=@ccc"(ok), [t] "=&r"(bit)
        : [s] "Q"(station), [tab] "m"(kNameChars.bits));
    return ok;
}
#endif
