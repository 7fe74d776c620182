// Report text collected in memory and written in one piece at the end, so
// a test program's own output adds a line or two to the helper's log of
// DOS calls instead of one line per number.
#pragma once
#include <stdint.h>

#include "testbed/lib/tb.h"

inline char out_data[3072];
inline uint16_t out_n;

inline void out_char(char c) {
    if (out_n < sizeof out_data) out_data[out_n++] = c;
}
inline void out(const char* s) {
    while (*s) out_char(*s++);
}
inline void out_hex(uint32_t v, uint8_t digits) {
    while (digits--) {
        uint8_t d = (uint8_t)((v >> (4 * digits)) & 15);
        out_char((char)(d < 10 ? '0' + d : 'A' + d - 10));
    }
}
inline void out_dec(uint16_t v) {
    char digits[5];
    uint8_t n = 0;
    do digits[n++] = (char)('0' + v % 10);
    while (v /= 10);
    while (n) out_char(digits[--n]);
}
inline void out_nl() { out("\r\n"); }
inline void out_bytes(uint16_t seg, uint16_t off, uint16_t n) {  // "41 42 0D"
    for (uint16_t i = 0; i < n; ++i) {
        if (i) out_char(' ');
        out_hex(far_read8(seg, (uint16_t)(off + i)), 2);
    }
}
inline void out_far_string(uint16_t seg, uint16_t off) {
    for (uint8_t c; (c = far_read8(seg, off)) != 0; ++off) out_char((char)c);
}
// To standard output (path 0) or appended to a file.
inline void out_flush(const char* path) {
    if (path) tb_log_open(path);
    tb_write(out_data, out_n);
    if (path) tb_log_close();
    out_n = 0;
}
