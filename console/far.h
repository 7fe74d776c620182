// Typed access to memory outside the launcher's segment (vector table, PSPs,
// environment, host data). In the DOS build FS carries the foreign segment,
// so DS, ES and SS stay the launcher's; the host build backs the first
// megabyte with an array so the pure logic can be tested off DOS.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "console/inline.h"

struct FarPointer {
    uint16_t off;
    uint16_t seg;
};
static_assert(sizeof(FarPointer) == 4);

// The offset of a near object in the launcher's segment.
#define NEAR(p) ((uint16_t)(uintptr_t)(p))

#ifdef HOST_BUILD

extern uint8_t host_memory[0x110000];

inline uint32_t linear(uint16_t seg, uint16_t off) { return ((uint32_t)seg << 4) + off; }
inline uint8_t far_read8(uint16_t seg, uint16_t off) { return host_memory[linear(seg, off)]; }
inline uint16_t far_read16(uint16_t seg, uint16_t off) {
    return (uint16_t)(far_read8(seg, off) | far_read8(seg, (uint16_t)(off + 1)) << 8);
}
inline void far_write8(uint16_t seg, uint16_t off, uint8_t v) { host_memory[linear(seg, off)] = v; }
inline void far_write16(uint16_t seg, uint16_t off, uint16_t v) {
    far_write8(seg, off, (uint8_t)v);
    far_write8(seg, (uint16_t)(off + 1), (uint8_t)(v >> 8));
}
inline uint32_t far_read32(uint16_t seg, uint16_t off) {
    return far_read16(seg, off) | (uint32_t)far_read16(seg, (uint16_t)(off + 2)) << 16;
}
inline void far_write32(uint16_t seg, uint16_t off, uint32_t v) {
    far_write16(seg, off, (uint16_t)v);
    far_write16(seg, (uint16_t)(off + 2), (uint16_t)(v >> 16));
}
inline uint32_t far_exchange32(uint16_t seg, uint16_t off, uint32_t v) {
    uint32_t was = far_read32(seg, off);
    far_write32(seg, off, v);
    return was;
}
inline void far_copy_in(void* dst, uint16_t seg, uint16_t off, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) ((uint8_t*)dst)[i] = far_read8(seg, (uint16_t)(off + i));
}
inline void far_copy_out(uint16_t seg, uint16_t off, const void* src, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) far_write8(seg, (uint16_t)(off + i), ((const uint8_t*)src)[i]);
}
inline void far_write16_disp(uint16_t seg, uint16_t base, uint16_t d, uint16_t v) {
    far_write16(seg, (uint16_t)(base + d), v);
}
inline uint8_t far_field8(const FarPointer& p, uint16_t d) { return far_read8(p.seg, (uint16_t)(p.off + d)); }
inline bool follow_equal16(uint16_t seg, uint16_t at, uint16_t off, uint16_t v) {
    return far_read16(far_read16(seg, at), off) == v;
}
inline uint8_t follow_field8(uint16_t seg, uint16_t at, uint16_t ptr, uint16_t d) {
    uint16_t s = far_read16(seg, at);
    return far_field8(FarPointer{far_read16(s, ptr), far_read16(s, (uint16_t)(ptr + 2))}, d);
}
inline void follow_read16x3(uint16_t seg, uint16_t at, uint16_t o1, uint16_t o2, uint16_t o3, uint16_t* v1,
                            uint16_t* v2, uint16_t* v3) {
    uint16_t s = far_read16(seg, at);
    *v1 = far_read16(s, o1);
    *v2 = far_read16(s, o2);
    *v3 = far_read16(s, o3);
}

#else

// A constant offset is a 16-bit displacement. A variable one goes in BX, SI
// or DI and is used with a 16-bit address, which reads only the register's
// low half: no zero-extension, no address-size prefix, and nothing a TSR
// leaves in the upper half can fault on a real 386.
#define FAR_AT(type, off) (*(const volatile type*)(uintptr_t)(uint16_t)(off))
#define FAR_OFF "b,S,D"
// Always inline also because a copy out of line would take every offset
// as variable.
#define FAR_INLINE ASM_INLINE

// A byte read keeps the displacement form even for a variable offset: it
// sits in scanning loops whose index g++ would have to move into BX/SI/DI.
FAR_INLINE uint8_t far_read8(uint16_t seg, uint16_t off) {
    uint8_t v;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:%2, %0" : "=q"(v) : "rm"(seg), "m"(FAR_AT(uint8_t, off)));
    return v;
}
FAR_INLINE uint16_t far_read16(uint16_t seg, uint16_t off) {
    uint16_t v;
    if (__builtin_constant_p(off))
        asm volatile("movw %w1, %%fs\n\tmovw %%fs:%2, %0" : "=r"(v) : "rm"(seg), "m"(FAR_AT(uint16_t, off)));
    else
        asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%w2), %0" : "=r,r,r"(v) : "rm,rm,rm"(seg), FAR_OFF(off));
    return v;
}
// One 32-bit move: a vector or a saved stack position is never met half
// changed.
FAR_INLINE uint32_t far_read32(uint16_t seg, uint16_t off) {
    uint32_t v;
    if (__builtin_constant_p(off))
        asm volatile("movw %w1, %%fs\n\tmovl %%fs:%2, %0" : "=r"(v) : "rm"(seg), "m"(FAR_AT(uint32_t, off)));
    else
        asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%w2), %0" : "=r,r,r"(v) : "rm,rm,rm"(seg), FAR_OFF(off));
    return v;
}
FAR_INLINE void far_write8(uint16_t seg, uint16_t off, uint8_t v) {
    if (__builtin_constant_p(off))
        asm volatile("movw %w0, %%fs\n\tmovb %1, %%fs:%2" ::"rm"(seg), "qi"(v), "m"(FAR_AT(uint8_t, off)) : "memory");
    else
        asm volatile("movw %w0, %%fs\n\tmovb %1, %%fs:(%w2)" ::"rm,rm,rm"(seg), "qi,qi,qi"(v), FAR_OFF(off) : "memory");
}
FAR_INLINE void far_write16(uint16_t seg, uint16_t off, uint16_t v) {
    if (__builtin_constant_p(off))
        asm volatile("movw %w0, %%fs\n\tmovw %1, %%fs:%2" ::"rm"(seg), "ri"(v), "m"(FAR_AT(uint16_t, off)) : "memory");
    else
        asm volatile("movw %w0, %%fs\n\tmovw %1, %%fs:(%w2)" ::"rm,rm,rm"(seg), "ri,ri,ri"(v), FAR_OFF(off) : "memory");
}
FAR_INLINE void far_write32(uint16_t seg, uint16_t off, uint32_t v) {
    if (__builtin_constant_p(off))
        asm volatile("movw %w0, %%fs\n\tmovl %1, %%fs:%2" ::"rm"(seg), "ri"(v), "m"(FAR_AT(uint32_t, off)) : "memory");
    else
        asm volatile("movw %w0, %%fs\n\tmovl %1, %%fs:(%w2)" ::"rm,rm,rm"(seg), "ri,ri,ri"(v), FAR_OFF(off) : "memory");
}
// The old value out, the new one in, in one instruction: a vector is
// taken and replaced at once. Constant offsets only.
FAR_INLINE uint32_t far_exchange32(uint16_t seg, uint16_t off, uint32_t v) {
    asm volatile("movw %w1, %%fs\n\txchgl %0, %%fs:%2" : "+r"(v) : "rm"(seg), "m"(FAR_AT(uint32_t, off)) : "memory");
    return v;
}
// The word at seg:base+d, base in BX, SI or DI with d as displacement: no
// addition where the base is in one of them already.
FAR_INLINE void far_write16_disp(uint16_t seg, uint16_t base, uint16_t d, uint16_t v) {
    asm volatile("movw %w0, %%fs\n\tmovw %1, %%fs:%c3(%w2)"
                 ::"rm,rm,rm"(seg), "r,r,r"(v), "b,S,D"(base), "i,i,i"(d)
                 : "memory");
}
// The byte d into the structure at a far pointer in the launcher's memory:
// one LFS, then d as displacement.
FAR_INLINE uint8_t far_field8(const FarPointer& p, uint16_t d) {
    uint8_t v;
    uint16_t off;
    asm volatile("lfsw %2, %1\n\tmovb %%fs:%c3(%1), %0" : "=q"(v), "=&b"(off) : "m"(p), "i"(d));
    return v;
}
// Reads from a segment that is itself named in far memory, as the host's
// global data is in its stack segment: FS is loaded with the word at
// seg:at by one move from memory, neither segment passing through a
// register, and the reads through it follow in the same asm, so no far
// access or call can come between. Constant offsets only.
// The word at off there, compared in place with no register for it.
FAR_INLINE bool follow_equal16(uint16_t seg, uint16_t at, uint16_t off, uint16_t v) {
    bool same;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:%2, %%fs\n\tcmpw %w3, %%fs:%4"
                 : "=@ccz"(same)
                 : "rm"(seg), "m"(FAR_AT(uint16_t, at)), "r"(v), "m"(FAR_AT(uint16_t, off)));
    return same;
}
// The byte d into the structure whose far pointer is at ptr there: one
// LFS, then d as displacement. In AL, where the tests of a flags byte are
// shortest.
FAR_INLINE uint8_t follow_field8(uint16_t seg, uint16_t at, uint16_t ptr, uint16_t d) {
    uint8_t v;
    uint16_t off;
    asm volatile("movw %w2, %%fs\n\tmovw %%fs:%3, %%fs\n\tlfsw %%fs:%4, %1\n\tmovb %%fs:%c5(%1), %0"
                 : "=a"(v), "=&b"(off)
                 : "rm"(seg), "m"(FAR_AT(uint16_t, at)), "m"(FAR_AT(uint16_t, ptr)), "i"(d));
    return v;
}
// Three words there.
FAR_INLINE void follow_read16x3(uint16_t seg, uint16_t at, uint16_t o1, uint16_t o2, uint16_t o3, uint16_t* v1,
                                uint16_t* v2, uint16_t* v3) {
    asm volatile("movw %w3, %%fs\n\tmovw %%fs:%4, %%fs\n\tmovw %%fs:%5, %0\n\tmovw %%fs:%6, %1\n\tmovw %%fs:%7, %2"
                 : "=&r"(*v1), "=&r"(*v2), "=r"(*v3)
                 : "rm"(seg), "m"(FAR_AT(uint16_t, at)), "m"(FAR_AT(uint16_t, o1)), "m"(FAR_AT(uint16_t, o2)),
                   "m"(FAR_AT(uint16_t, o3)));
}
// Block copies swap DS (source) or ES (target) for one rep movsb and put it
// back at once: C++ never runs with either changed.
// The counts and offsets are loaded inside the asm with 16-bit moves, where
// g++ would load constants with 32-bit ones.
// Four arguments: an outlined copy would read one from the stack.
#define FAR_COPY_ARGS "movw %w[d], %%di\n\tmovw %w[s], %%si\n\tmovw %w[c], %%cx\n\t"
FAR_INLINE void far_copy_in(void* dst, uint16_t seg, uint16_t off, uint16_t n) {
    asm volatile(FAR_COPY_ARGS "pushw %%ds\n\tmovw %w[g], %%ds\n\trep movsb (%%si), %%es:(%%di)\n\tpopw %%ds"
                 :
                 : [d] "g"(dst), [s] "g"(off), [c] "g"(n), [g] "r"(seg)
                 : "memory", "ecx", "esi", "edi");
}
FAR_INLINE void far_copy_out(uint16_t seg, uint16_t off, const void* src, uint16_t n) {
    asm volatile(FAR_COPY_ARGS "pushw %%es\n\tmovw %w[g], %%es\n\trep movsb (%%si), %%es:(%%di)\n\tpopw %%es"
                 :
                 : [d] "g"(off), [s] "g"(src), [c] "g"(n), [g] "r"(seg)
                 : "memory", "ecx", "esi", "edi");
}
#undef FAR_COPY_ARGS
#undef FAR_AT
#undef FAR_OFF
#undef FAR_INLINE

#endif

inline FarPointer far_read_pointer(uint16_t seg, uint16_t off) {
    return __builtin_bit_cast(FarPointer, far_read32(seg, off));
}
inline void far_write_pointer(uint16_t seg, uint16_t off, FarPointer p) {
    far_write32(seg, off, __builtin_bit_cast(uint32_t, p));
}
