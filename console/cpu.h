// The few processor operations C++ needs: interrupt masking and the code
// segment, which is also DS, ES and SS whenever C++ runs.
#pragma once
#include <stdint.h>

#ifdef HOST_BUILD
inline uint16_t code_segment() { return 0x1000; }
inline uint16_t irq_save() { return 0; }
inline void irq_restore(uint16_t) {}
inline void irq_disable() {}
inline void irq_enable() {}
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
#endif
