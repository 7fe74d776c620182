// The host build's twin of console/pattern.S, for the unit tests;
// tests/dosbox/pattern_test.cpp runs both on the same table.
#include "console/pattern.h"

#include "console/far.h"

static uint8_t fold(uint8_t c) { return (c >= 'a' && c <= 'z') ? (uint8_t)(c & 0x5F) : c; }

bool find_pattern(const char* pattern, uint16_t seg, uint16_t off, TextForm form, uint16_t* position) {
    *position = off;
    if (!pattern[0]) return false;
    uint16_t at = off;
    for (;;) {
        uint8_t c = far_read8(seg, at);
        if (c == 0) {
            // End of a string: the name ends here; a block ends at an empty string.
            if (form == TextForm::Name || at == off || far_read8(seg, (uint16_t)(at - 1)) == 0) return false;
        } else {
            uint16_t k = 0;
            while (pattern[k] && fold(far_read8(seg, (uint16_t)(at + k))) == fold((uint8_t)pattern[k])) ++k;
            if (!pattern[k]) {
                *position = at;
                return true;
            }
        }
        if (at == 0xFFFF) return false;  // never wrap inside the segment
        ++at;
    }
}
