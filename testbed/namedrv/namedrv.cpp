// Runs the shipped station-code check over every byte, low and high, and
// prints which pass, one bit a byte from 00h, as hex:
//   LOW <64 digits>    station_code_allowed(b | 'A' << 8)
//   HIGH <64 digits>   station_code_allowed('A' | b << 8)
//   NONE=<0|1>         station_code_allowed(0)
#include "host/host.h"
#include "testbed/guest/out.h"
#include "testbed/lib/tb.h"

static void map(const char* label, bool high) {
    out(label);
    for (uint16_t b = 0; b < 256; b += 4) {
        uint8_t nibble = 0;
        for (uint8_t i = 0; i < 4; ++i) {
            uint16_t c = (uint16_t)(b + i);
            uint16_t code = high ? (uint16_t)('A' | c << 8) : (uint16_t)(c | 'A' << 8);
            nibble = (uint8_t)(nibble << 1 | station_code_allowed(code));
        }
        out_hex(nibble, 1);
    }
    out_nl();
}

extern "C" uint8_t tb_main(uint16_t) {
    map("LOW ", false);
    map("HIGH ", true);
    out("NONE=");
    out_dec(station_code_allowed(0));
    out_nl();
    out_flush(nullptr);
    return 0;
}
