// The few processor operations C++ needs: interrupt masking, the code
// segment, which is also DS, ES and SS whenever C++ runs, 16-bit constants,
// a value hidden from the optimiser, a bit-table test, and the near call
// of the host's screen thunk.
#pragma once
#include <stdint.h>

#include "console/inline.h"

// v as it is, but g++ can no longer see where it came from: what it knows of
// v is not folded into the code after (a compare made once instead of in
// each branch, an index not folded into addresses).
template <typename T>
ASM_INLINE T opaque(T v) {
#ifndef HOST_BUILD
    asm("" : "+r"(v));
#endif
    return v;
}

#ifdef HOST_BUILD
inline uint16_t code_segment() { return 0x1000; }
inline uint16_t irq_save() { return 0; }
inline void irq_restore(uint16_t) {}
inline void irq_disable() {}
inline void irq_enable() {}
#define CONST16(v) ((uint16_t)(v))
inline bool byte_pair_in_set(uint16_t pair, const uint8_t (&below80)[16]) {
    auto in = [&](uint8_t c) { return c >= 0x80 || (below80[c >> 3] >> (c & 7) & 1); };
    return in((uint8_t)pair) && in((uint8_t)(pair >> 8));
}
#else
ASM_INLINE uint16_t code_segment() {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}
// Masks interrupts and gives back the flags as they were, for sections that
// may be entered with interrupts masked already.
ASM_INLINE uint16_t irq_save() {
    uint16_t f;
    asm volatile("pushfw\n\tcli\n\tpopw %0" : "=r"(f)::"memory");
    return f;
}
// Flags as irq_save gave them, IF with them.
ASM_INLINE void irq_restore(uint16_t f) { asm volatile("pushw %0\n\tpopfw" ::"r"(f) : "memory", "cc"); }
ASM_INLINE void irq_disable() { asm volatile("cli" ::: "memory"); }
ASM_INLINE void irq_enable() { asm volatile("sti" ::: "memory"); }
// A constant for a 16-bit register by a 16-bit move, where g++ would load
// the whole register.
#define CONST16(v)                                 \
    ({                                             \
        uint16_t c16_;                             \
        asm("movw %1, %0" : "=r"(c16_) : "i"(v)); \
        c16_;                                      \
    })
// A link-time constant, such as an address, stored with one 16-bit move,
// where g++ goes through a register.
#define STORE_CONST16(to, v) asm("movw %1, %0" : "=m"(to) : "i"(v))
// Whether both bytes of `pair` are in a set of bytes: those from 80h up,
// and below them those whose bit is set in `below80` (bit c & 7 of byte
// c >> 3). One BT picks each byte's bit out of the table (past it for 80h
// up, where the compare decides); CF carries the answer from byte to byte.
ASM_INLINE bool byte_pair_in_set(uint16_t pair, const uint8_t (&below80)[16]) {
    bool in;
    uint16_t bit;
    asm("movzbw %b[s], %[t]\n\tbtw %[t], %[tab]\n\tjc 1f\n\tcmpb $0x80, %b[s]\n\tcmc\n\tjnc 2f\n"
        "1:\tmovzbw %h[s], %[t]\n\tbtw %[t], %[tab]\n\tjc 2f\n\tcmpb $0x80, %h[s]\n\tcmc\n2:"
        : "=@ccc"(in), [t] "=&r"(bit)
        : [s] "Q"(pair), [tab] "m"(below80));
    return in;
}
// The near call of host/screen.S's screen_thunk with its AX and CX, both
// loaded 16-bit here (g++ would load constants 32-bit); it keeps EBX, ESI,
// EDI and EBP and gives the host's reply in AL.
ASM_INLINE uint8_t screen_thunk_call(uint16_t ax, uint16_t cx) {
    uint16_t r;
    asm volatile("movw %w[c], %%cx\n\tmovw %w[a], %%ax\n\tcallw screen_thunk"
                 : "=a"(r)
                 : [a] "g"(ax), [c] "g"(cx)
                 : "memory", "cc", "ecx", "edx");
    return (uint8_t)r;
}
#endif
