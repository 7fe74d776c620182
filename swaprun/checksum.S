/* checksum_add (swaprun/checksum.h); swaprun/checksum.cpp is its twin for
   the host build.

   One paragraph, its dwords d0..d3 at P+0..P+12, the check (r1, r2) as
   (x, y), c the carry or borrow of the step before:
     x += d2;  x -= d1 + c;  y -= x + c;  x -= d3 + c;  y += d0 + c;
     then (r1, r2) = (y, x)
   Every paragraph takes the same step, and no flag crosses from one to
   the next, so pieces add up to the whole. */
    .code16
    .text

/* The swap's own time is mostly this loop: five instructions a paragraph
   and two for the turn, which takes two paragraphs. The second has the
   first's registers exchanged, so the step's (r1, r2) = (y, x) costs
   nothing; an odd count enters there with the check exchanged. Arguments
   (regparm): AX the check, DX segment, CX paragraphs. The sums are kept
   in EAX and EDX, which the caller gives up, so nothing is saved for
   them. */
    .globl checksum_add
checksum_add:
    jcxz 9f
    pushw %si
    pushw %ds
    pushw %ax
    movw %ax, %si
    movw %dx, %ds
    movl %ss:(%si), %eax
    movl %ss:4(%si), %edx
    xorw %si, %si
    shrw $1, %cx
    jnc 1f
    incw %cx
    movw $-16, %si
    xchgl %eax, %edx
    jmp 2f
1:  addl 8(%si), %eax
    sbbl 4(%si), %eax
    sbbl %eax, %edx
    sbbl 12(%si), %eax
    adcl (%si), %edx
2:  addl 24(%si), %edx
    sbbl 20(%si), %edx
    sbbl %edx, %eax
    sbbl 28(%si), %edx
    adcl 16(%si), %eax
    addw $32, %si
    loop 1b
    popw %si
    popw %ds
    movl %eax, (%si)
    movl %edx, 4(%si)
    popw %si
9:  retl
