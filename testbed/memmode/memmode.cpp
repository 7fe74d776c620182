// Sets the allocation strategy and the UMB link for what is started after
// it: DOS keeps both for the whole system, as LOADHIGH leaves them for the
// program it starts.
//   MEMMODE ss:l   the UMB link l (0 or 1), then the strategy ss, hex
//   MEMMODE        reports only
// Writes "ALLOC=00ss UMB=ll" as DOS then gives them (FF: refused) to
// standard output, after "REFUSED " when DOS refused a set; the return
// code is 1 then, else 0.
//   MEMMODE /C LH PROG TAIL
//                  stands in for a shell (COMSPEC) whose LH leaves the UMB
//                  link on after the program, as FreeCOM 0.82's does: the
//                  UMBs linked and high memory first for PROG, then the
//                  strategy put back, the link left on. Writes nothing;
//                  returns PROG's return code, 255 when it did not start.
#include "testbed/lib/tb.h"

namespace {

bool word_is(const char*& p, const char* word) {
    while (*p == ' ') ++p;
    const char* q = p;
    for (; *word; ++word, ++q)
        if ((*q >= 'a' && *q <= 'z' ? *q - 32 : *q) != *word) return false;
    if (*q && *q != ' ') return false;
    p = q;
    return true;
}

uint8_t load_high(const char* p) {
    static char program[80];
    static uint8_t tail[128];
    while (*p == ' ') ++p;
    uint8_t n = 0;
    while (*p && *p != ' ' && n + 1u < sizeof program) program[n++] = *p++;
    program[n] = 0;
    for (n = 0; *p && n < 126; ++p) tail[1 + n++] = (uint8_t)*p;
    tail[0] = n;
    tail[1 + n] = '\r';
    uint8_t strategy = dos_memory_mode(0x5800, 0);
    tb_set_memory_mode("80:1");
    uint16_t rc;
    bool started = tb_exec(program, 0, tail, &rc);
    dos_set_memory_mode(0x5801, strategy);
    return started ? (uint8_t)rc : 0xFF;
}

}  // namespace

extern "C" uint8_t tb_main(uint16_t) {
    const char* setting = tb_tail();
    const char* p = setting;
    if (word_is(p, "/C") && word_is(p, "LH")) return load_high(p);
    while (*setting == ' ') ++setting;
    bool ok = !*setting || tb_set_memory_mode(setting);
    static char text[18];
    tb_memory_mode_text(text);
    if (!ok) tb_puts("REFUSED ");
    tb_puts(text);
    tb_nl();
    return ok ? 0 : 1;
}
