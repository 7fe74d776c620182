/* bool probe(const char*, uint16_t, uint16_t, TextForm, uint16_t*): calls
   find_text as find_pattern does (AX the pattern, DX the segment, DI the
   offset, CL FFh for a block and 0 for a name) with marks in EBX, ESI,
   EBP, the upper half of EDI, ES and GS; puts DI into *position and what
   the call left in the marked registers, in DS, the flags and ESP (before
   and after) into pattern_after. The result comes back in AL. */
    .code16
    .text
    .globl probe
probe:
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    pushw %es
    pushw %gs
    movl $0xF6F60000, %edi
    movw %cx, %di
    movb 24(%esp), %cl
    decb %cl
    movl $0xB2B2B2B2, %ebx
    movl $0xE5E5E5E5, %esi
    movl $0x17171717, %ebp
    pushw $0x2345
    popw %es
    pushw $0x4567
    popw %gs
    movl %esp, %cs:pattern_after+24
    calll find_text
    movl %esp, %cs:pattern_after+28
    pushfw
    popw %cs:pattern_after+22
    movl %ebx, %cs:pattern_after
    movl %esi, %cs:pattern_after+4
    movl %edi, %cs:pattern_after+8
    movl %ebp, %cs:pattern_after+12
    movw %ds, %cs:pattern_after+16
    movw %es, %cs:pattern_after+18
    movw %gs, %cs:pattern_after+20
    movl 28(%esp), %ebx
    movw %di, (%bx)
    popw %gs
    popw %es
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    retl
