/* checksum_add (swaprun/checksum.h); swaprun/checksum.cpp is its twin for
   the host build.

   One paragraph, its words w0..w7 at P+0..P+14; dN is the dword at P+4N,
   uN the one at P+4N-2 (w(2N-1) low, w(2N) high):
     sum1 += -u0 + d0 + d2;           sum2 += sum1
     sum1 += -d1 - d3 + u1 + u2;      sum2 += sum1
     sum1 -= u3
   A call's first u0 has only its high half (its low half is the last word
   of the paragraph before, 0 at a part's start); the low half of the u0
   after a call's last paragraph is taken at its end. No sum2 step comes
   between the two, so pieces add up to the whole. */
    .code16
    .text

/* The swap's own time is mostly this loop: ten instructions a paragraph
   and two for the turn, entered after the first u0. Arguments (regparm):
   EAX the check, DX segment, CX paragraphs. SI runs one past each
   paragraph's start, so that no displacement is 0. */
    .globl checksum_add
checksum_add:
    jcxz 9f
    pushl %ebx
    pushl %esi
    pushw %ds
    pushw %ax
    movw %ax, %si
    movw %dx, %ds
    movl %ss:(%si), %ebx
    movl %ss:4(%si), %edx
    movw 0, %ax
    shll $16, %eax
    subl %eax, %ebx
    movw $1, %si
    jmp 3f
2:  subl -3(%si), %ebx
3:  addl -1(%si), %ebx
    addl 7(%si), %ebx
    addl %ebx, %edx
    subl 3(%si), %ebx
    subl 11(%si), %ebx
    addl 1(%si), %ebx
    addl 5(%si), %ebx
    addl %ebx, %edx
    subl 9(%si), %ebx
    addw $16, %si
    loop 2b
    movzwl -3(%si), %eax
    subl %eax, %ebx
    popw %si
    popw %ds
    movl %ebx, (%si)
    movl %edx, 4(%si)
    popl %esi
    popl %ebx
9:  retl
