// Starts a program with a command tail no shell can make.
//   LSTART PROG L<n> TEXT   length byte n (up to 255), then TEXT and a CR
//   LSTART PROG R<n> C      n copies of the character C, length n, CR when
//                           it fits in the 127 bytes
//   LSTART PROG E<n> TEXT   empty tail, and an environment of its own:
//                           "PATH=TEXT", then a variable of n bytes, so the
//                           double NUL starts n + 5 + len(TEXT) bytes in
//   LSTART PROG N<n> TEXT   the same, sized so that the double NUL starts
//                           at offset n (n at least 8 + len(TEXT))
// Writes "STARTED RC=n" or "FAILED" to standard output.
#include "testbed/lib/tb.h"

#include "console/cpu.h"

static uint8_t tail[129];
static char prog[80];
alignas(16) static char environment[12288];

// "PATH=<path>", "F=xxx..." of n bytes with its NUL, then the closing NUL.
static uint16_t make_environment(const char* path, uint16_t n) {
    uint16_t at = 0;
    for (const char* p = "PATH="; *p;) environment[at++] = *p++;
    while (*path && *path != ' ') environment[at++] = *path++;
    environment[at++] = 0;
    if (n > sizeof(environment) - at - 4) n = (uint16_t)(sizeof(environment) - at - 4);
    if (n >= 3) {
        environment[at++] = 'F';
        environment[at++] = '=';
        for (uint16_t i = 0; i + 3 < n; ++i) environment[at++] = 'X';
        environment[at++] = 0;
    }
    environment[at] = 0;
    return (uint16_t)(code_segment() + NEAR(environment) / 16);
}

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
    if (kind == 'N') {
        // "PATH=" TEXT NUL "F=" X... NUL: the first NUL of the pair is
        // the variable's own, at 5 + len(TEXT) + the variable's size.
        uint16_t len = 0;
        while (t[len] && t[len] != ' ') ++len;
        count = (uint16_t)(count - 5 - len);
        kind = 'E';
    } else if (kind == 'R' && count > 127) {
        count = 127;
    } else if (kind == 'L' && count > 255) {
        count = 255;  // a length byte past 127 is bad input too
    }
    tail[0] = (uint8_t)count;
    uint16_t env = tb_env_segment();
    if (kind == 'E') {
        env = make_environment(t, count);
        tail[0] = 0;
        tail[1] = '\r';
    } else if (kind == 'L') {
        uint16_t i = 0;
        for (; t[i] && i < 127; ++i) tail[1 + i] = (uint8_t)t[i];
        tail[1 + i] = '\r';
    } else {
        for (uint16_t i = 0; i < count; ++i) tail[1 + i] = (uint8_t)*t;
        if (count < 127) tail[1 + count] = '\r';
    }
    uint16_t code;
    if (!tb_exec(prog, env, tail, &code)) {
        tb_puts("FAILED\r\n");
        return 1;
    }
    tb_puts("STARTED RC=");
    tb_dec(code & 0xFF);
    tb_nl();
    return 0;
}
