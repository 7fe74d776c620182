// Starts a program with a command tail no shell can make.
//   LSTART PROG L<n> TEXT   length byte n, then TEXT and a CR
//   LSTART PROG R<n> C      n copies of the character C, length n, CR when
//                           it fits in the 127 bytes
// Writes "STARTED RC=n" or "FAILED" to standard output.
#include "testbed/lib/tb.h"

static uint8_t tail[129];
static char prog[80];

extern "C" uint8_t tb_main(uint16_t) {
    const char* t = tb_tail();
    while (*t == ' ') ++t;
    uint16_t n = 0;
    while (*t && *t != ' ' && n < sizeof(prog) - 1) prog[n++] = *t++;
    prog[n] = 0;
    while (*t == ' ') ++t;
    char kind = *t++;
    uint16_t count = (uint16_t)tb_parse_dec(t);
    while (*t && *t != ' ') ++t;
    if (*t == ' ') ++t;
    if (count > 127) count = 127;
    tail[0] = (uint8_t)count;
    if (kind == 'L') {
        uint16_t i = 0;
        for (; t[i] && i < 127; ++i) tail[1 + i] = (uint8_t)t[i];
        tail[1 + i] = '\r';
    } else {
        for (uint16_t i = 0; i < count; ++i) tail[1 + i] = (uint8_t)*t;
        if (count < 127) tail[1 + count] = '\r';
    }
    uint16_t code;
    if (!tb_exec(prog, tb_env_segment(), tail, &code)) {
        tb_puts("FAILED\r\n");
        return 1;
    }
    tb_puts("STARTED RC=");
    tb_dec(code & 0xFF);
    tb_nl();
    return 0;
}
