// The few processor operations C++ needs: interrupt masking, the code
// segment, which is also DS, ES and SS whenever C++ runs, and 16-bit
// constants.
#pragma once
#include <stdint.h>

#ifdef HOST_BUILD
inline uint16_t code_segment() { return 0x1000; }
inline uint16_t irq_save() { return 0; }
inline void irq_restore(uint16_t) {}
inline void irq_disable() {}
inline void irq_enable() {}
#define CONST16(v) ((uint16_t)(v))
#else
inline uint16_t code_segment() {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}
// Masks interrupts and gives back the flags as they were, for sections that
// may be entered with interrupts masked already.
inline uint16_t irq_save() {
    uint16_t f;
    asm volatile("pushfw\n\tcli\n\tpopw %0" : "=r"(f)::"memory");
    return f;
}
inline void irq_restore(uint16_t f) { asm volatile("pushw %0\n\tpopfw" ::"r"(f) : "memory", "cc"); }
inline void irq_disable() { asm volatile("cli" ::: "memory"); }
inline void irq_enable() { asm volatile("sti" ::: "memory"); }
// A constant for a 16-bit register with a 3-byte move, where g++ would
// load the whole register with 6.
#define CONST16(v)                                 \
    ({                                             \
        uint16_t c16_;                             \
        asm("movw %1, %0" : "=r"(c16_) : "i"(v)); \
        c16_;                                      \
    })
#endif
