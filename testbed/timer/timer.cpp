// The period-PC bench's helper inside DOS (tests/bench/period_bench.cpp):
//   TIMER LOOP        runs a loop of a known number of instructions and
//                     prints LOOP=<clocks> N=<instructions>, the time in
//                     the timer chip's clocks (tb_clock(): the BIOS tick,
//                     refined), so the bench knows the guest's speed
//   TIMER MARK TEXT   shows "BENCH MARK TEXT" on the screen and waits for a
//                     key: the bench reads QEMU's disk counts meanwhile
#include "testbed/lib/tb.h"

// Two instructions a turn: the dec and the jnz.
constexpr uint32_t kLoopTurns = 0x1000000;

static void timed_loop() {
    uint32_t t0 = tb_clock(), n = kLoopTurns;
    asm volatile("1: decl %0\n\tjnz 1b" : "+r"(n)::"cc");
    uint32_t t = tb_clock() - t0;
    tb_puts("LOOP=");
    tb_dec(t);
    tb_puts(" N=");
    tb_dec(2 * kLoopTurns);
    tb_nl();
}

// Through the BIOS, so that it shows whatever DOS's output goes to.
static void show(const char* s) {
    for (; *s; ++s) {
        uint16_t ax = (uint16_t)(0x0E00 | (uint8_t)*s), bx = 0x0007;
        asm volatile("int $0x10" : "+a"(ax) : "b"(bx) : "memory", "cc");
    }
}

extern "C" uint8_t tb_main(uint16_t) {
    const char* t = tb_tail();
    while (*t == ' ') ++t;
    if (tb_startswith(t, "LOOP")) {
        timed_loop();
        return 0;
    }
    if (!tb_startswith(t, "MARK")) {
        tb_puts("usage: TIMER LOOP | TIMER MARK text\r\n");
        return 1;
    }
    t += 4;
    while (*t == ' ') ++t;
    show("BENCH MARK ");
    show(t);
    show("\r\n");
    uint16_t ax = 0;
    asm volatile("int $0x16" : "+a"(ax)::"memory", "cc");
    return 0;
}
