/* The software interrupts C++ makes, behind one near call each. A TSR or
   BIOS on the way may use 32-bit registers and keep only their 16-bit
   halves: EBX, ESI, EDI and EBP come back whole (BX as the service left
   it), so C++ keeps its values there across a call; EAX, ECX and EDX are
   declared changed by every wrapper (console/dos.h). FS and GS are never
   trusted: every far access loads FS afresh. The flags are the service's. */
    .code16
    .text
    .globl bios_int10, bios_int16, dos_int21, dos_display_dx
bios_int10:
    pushl %ebp
    pushl %edi
    pushl %esi
    pushl %ebx
    int $0x10
    jmp 1f
bios_int16:
    pushl %ebp
    pushl %edi
    pushl %esi
    pushl %ebx
    int $0x16
    jmp 1f
/* 21h/09h, the text at DX: one call where messages are shown. */
dos_display_dx:
    movw $0x0900, %ax
dos_int21:
    pushl %ebp
    pushl %edi
    pushl %esi
    pushl %ebx
    int $0x21
1:  movw %bx, (%esp)
    popl %ebx
    popl %esi
    popl %edi
    popl %ebp
    retw
