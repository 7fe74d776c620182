/* Load and Execute. DOS 2.x keeps nothing but CS:IP over function 4Bh, so
   SS:SP goes into a slot the caller names and everything else is reloaded
   through CS afterwards. */
#include "console/layout.h"
    .code16
    .text

/* DX = program path, BX = ExecParams, DI = the SS:SP slot; DS = ES = CS.
   Called near (callw). The carry comes back as DOS left it. */
    .globl exec_common
exec_common:
    cli
    movw %ss, (%di)
    movw %sp, 2(%di)
    movw %di, console_state+CN_EXEC_SLOT
    sti
    movw $0x4b00, %ax
    int $0x21
    /* nothing from here on changes the carry */
    cli
    movw %cs:console_state+CN_EXEC_SLOT, %bx
    movw %cs:(%bx), %ss
    movw %cs:2(%bx), %sp
    sti
    movzwl %sp, %esp
    /* on into cpp_segments, whose return is the EXEC's */

/* DS = ES = CS and DF clear, as C++ runs: the EXEC's tail, and called
   near by the asm entries before they call C++. */
    .globl cpp_segments
cpp_segments:
    pushw %cs
    popw %ds
    pushw %cs
    popw %es
    cld
    retw

/* bool exec_child(const char* path, ExecParams* params, ExecSlot* slot):
   true when the program did not start; SS:SP wait in *slot. Keeps what the
   C++ caller keeps across calls. The only EXEC that can be pending below
   it is the utility's: its slot is named again afterwards, which is
   shorter than keeping the one named before. */
    .globl exec_child
exec_child:
    /* all of them: shorter than the four it must keep */
    pushal
    /* AX, DX, CX to DX, BX, DI: AX is free until exec_common sets it */
    xchgw %ax, %dx
    xchgw %ax, %bx
    movw %cx, %di
    callw exec_common
    movw $console_state+CN_UTILITY_SLOT, console_state+CN_EXEC_SLOT
    popal
    setc %al
    retl
