/* The pattern search behind find_pattern (console/pattern.h);
   console/pattern.cpp is its twin for the host build. */
    .code16
    .text

/* In: AX the pattern, DX the text's segment (into FS, as the far helpers
   use it), DI the text's offset, CL FFh for a block and 0 for a name
   (console/pattern.h). DI is the text's offset, BX the pattern index and
   SI the pattern, so that (BX+SI) and FS:(BX+DI) walk both and the text
   offset wraps in 16 bits as the twin's does. CH is the byte before,
   masked by CL, so a NUL after a NUL (or at the start) ends a block and any
   NUL ends a name. AH holds the text byte. Out: AL 1 and DI the match, or
   AL 0 and DI as it came. Two bytes are equal folded when they are equal,
   or differ in bit 5 only and that bit set gives a-z. The empty pattern
   needs no test: its NUL never equals a text byte that is not a NUL. */
    .globl find_text
find_text:
    pushw %si
    pushw %bx
    pushw %di
    movw %dx, %fs
    xchgw %ax, %si
1:  movb %fs:(%di), %ah
    testb %ah, %ah
    jnz 4f
    andb %cl, %ch
    jz 3f
2:  movb %ah, %ch
    incw %di
    jnz 1b
3:  popw %di
    movb $0, %al
    jmp 7f
4:  xorw %bx, %bx
5:  movb (%bx,%si), %al
    xorb %fs:(%bx,%di), %al
    jz 6f
    cmpb $0x20, %al
    jne 2b
    orb (%bx,%si), %al
    subb $'a', %al
    cmpb $26, %al
    jae 2b
6:  incw %bx
    cmpb $0, (%bx,%si)
    jne 5b
    popw %ax
    movb $1, %al
7:  popw %bx
    popw %si
    retl
