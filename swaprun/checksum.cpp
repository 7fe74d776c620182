#include "swaprun/checksum.h"

#include "console/far.h"

// Both sums run in 32 bits and are folded back only every 45 paragraphs:
// from sums up to FFFFh, 360 words of at most FFFFh keep sum2 below 2^32.
// A folded sum may be FFFFh, the same residue as 0.

#ifdef HOST_BUILD

static uint32_t fold(uint32_t x) {
    x = (x & 0xFFFF) + (x >> 16);
    return (x & 0xFFFF) + (x >> 16);
}

uint32_t checksum_add(uint32_t sum, uint16_t seg, uint16_t paras) {
    uint32_t s1 = sum & 0xFFFF, s2 = sum >> 16;
    uint16_t off = 0;
    while (paras) {
        for (uint16_t block = 45; paras && block; --block, --paras)
            for (int k = 0; k < 8; ++k, off += 2) {
                s1 += far_read16(seg, off);
                s2 += s1;
            }
        s1 = fold(s1);
        s2 = fold(s2);
    }
    return s2 << 16 | s1;
}

#else

// The swap's own time is mostly this loop, so it is asm: three
// instructions a word, in half paragraphs. Arguments (regparm): EAX sum,
// DX segment, CX paragraphs. lodsw leaves the upper half of EAX zero for the
// 32-bit adds.
[[gnu::naked]] uint32_t checksum_add(uint32_t, uint16_t, uint16_t) {
    asm(R"(
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    movw %dx, %ds
    movzwl %ax, %ebx
    shrl $16, %eax
    movl %eax, %edx
    xorw %si, %si
    shlw %cx
1:  jcxz 4f
    movw $90, %di
    cmpw %di, %cx
    jae 2f
    movw %cx, %di
2:  subw %di, %cx
3:  .rept 4
    lodsw
    addl %eax, %ebx
    addl %ebx, %edx
    .endr
    decw %di
    jnz 3b
    movl %ebx, %eax
    shrl $16, %eax
    addw %ax, %bx
    adcw $0, %bx
    movzwl %bx, %ebx
    movl %edx, %eax
    shrl $16, %eax
    addw %ax, %dx
    adcw $0, %dx
    movzwl %dx, %edx
    jmp 1b
4:  popw %ds
    movl %edx, %eax
    shll $16, %eax
    movw %bx, %ax
    popl %edi
    popl %esi
    popl %ebx
    retl
)");
}

#endif
