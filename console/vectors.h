// The interrupt vector table at 0000:0000. Callers mask interrupts around
// every write and every snapshot copy.
#pragma once
#include <stdint.h>

#include "console/far.h"

struct VectorSnapshot {
    FarPointer vector[192];  // 00h-BFh
};
static_assert(sizeof(VectorSnapshot) == 768);

inline void vectors_save(VectorSnapshot& to) { far_copy_in(&to, 0, 0, sizeof to); }
inline void vectors_load(const VectorSnapshot& from) { far_copy_out(0, 0, &from, sizeof from); }
inline FarPointer vector_get(uint8_t n) { return far_read_pointer(0, (uint16_t)(n * 4)); }
inline void vector_set(uint8_t n, FarPointer p) { far_write_pointer(0, (uint16_t)(n * 4), p); }

#ifdef HOST_BUILD
inline FarPointer vector_exchange(uint8_t n, FarPointer p) {
    return __builtin_bit_cast(FarPointer, far_exchange32(0, (uint16_t)(n * 4), __builtin_bit_cast(uint32_t, p)));
}
inline void vectors_load_with(const VectorSnapshot& from, uint8_t n, const FarPointer (&two)[2]) {
    vectors_load(from);
    vector_set(n, two[0]);
    vector_set((uint8_t)(n + 1), two[1]);
}
#else
// Vector n taken and p put in its place by one XCHG. FS at the table from
// a pushed zero, shorter than clearing a register for it.
ASM_INLINE FarPointer vector_exchange(uint8_t n, FarPointer p) {
    uint32_t v = __builtin_bit_cast(uint32_t, p);
    asm volatile("pushw $0\n\tpopw %%fs\n\txchgl %0, %%fs:%c1" : "+r"(v) : "i"(n * 4) : "memory");
    return __builtin_bit_cast(FarPointer, v);
}
// The whole table from `from`, then vectors n and n + 1 from `two`, with
// ES at the table once. SI and DI are kept here: declared changed, g++
// would keep them with 32-bit saves, which are longer.
ASM_INLINE void vectors_load_with(const VectorSnapshot& from, uint8_t n, const FarPointer (&two)[2]) {
    asm volatile(
        "pushw %%si\n\tpushw %%di\n\tpushw %%es\n\tpushw $0\n\tpopw %%es\n\t"
        "xorw %%di, %%di\n\tmovw %w[v], %%si\n\tmovw %[size], %%cx\n\trep movsb (%%si), %%es:(%%di)\n\t"
        "movw %[at], %%di\n\tmovw %w[h], %%si\n\tmovsw\n\tmovsw\n\tmovsw\n\tmovsw\n\t"
        "popw %%es\n\tpopw %%di\n\tpopw %%si"
        :
        : [v] "g"(&from), [size] "i"(sizeof(VectorSnapshot)), [at] "i"(n * 4), [h] "g"(two)
        : "memory", "ecx");
}
#endif
