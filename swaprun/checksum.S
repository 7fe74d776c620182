/* checksum_add (swaprun/checksum.h); swaprun/checksum.cpp is its twin for
   the host build.

   One paragraph, its dwords d0..d3 at P+0..P+12, the check (r1, r2) as
   (x, y), b a borrow:
     y -= d1 (b);  x += d0 + b;  x -= d3 (b);  y += x + b;  x += d2;
     then (r1, r2) = (y, x)
   Every paragraph takes the same step, and no flag crosses from one to
   the next, so pieces add up to the whole. */
    .code16
    .text

/* The swap's own time is mostly this loop: five instructions a paragraph
   and two for the turn, which takes two paragraphs. The second has the
   first's registers exchanged, so the step's (r1, r2) = (y, x) costs
   nothing; an odd count enters there with the check exchanged. Each ADC
   takes the borrow of the SUB before it on the other register. Arguments
   (regparm): AX the check, DX segment, CX paragraphs. */
    .globl checksum_add
checksum_add:
    jcxz 9f
    pushl %ebx
    pushw %si
    pushw %ds
    pushw %ax
    movw %ax, %si
    movw %dx, %ds
    movl %ss:(%si), %ebx
    movl %ss:4(%si), %edx
    xorw %si, %si
    shrw $1, %cx
    jnc 1f
    incw %cx
    movw $-16, %si
    xchgl %ebx, %edx
    jmp 2f
1:  subl 4(%si), %edx
    adcl (%si), %ebx
    subl 12(%si), %ebx
    adcl %ebx, %edx
    addl 8(%si), %ebx
2:  subl 20(%si), %ebx
    adcl 16(%si), %edx
    subl 28(%si), %edx
    adcl %edx, %ebx
    addl 24(%si), %edx
    addw $32, %si
    loop 1b
    popw %si
    popw %ds
    movl %ebx, (%si)
    movl %edx, 4(%si)
    popw %si
    popl %ebx
9:  retl
