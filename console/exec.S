/* Load and Execute. DOS 2.x keeps nothing but CS:IP over function 4Bh, so
   SS:SP goes into a slot of ResidentState and everything else is reloaded
   through CS afterwards. */
#include "launcher/resident_layout.h"
    .code16
    .text

/* DX = program path, BX = ExecParams, DI = the SS:SP slot; DS = ES = CS.
   Called near (callw). Sets resident.exec_failed from the carry. */
    .globl exec_common
exec_common:
    cli
    movw %ss, (%di)
    movw %sp, 2(%di)
    movw %di, resident+RS_EXEC_SLOT
    sti
    movw $0x4b00, %ax
    int $0x21
    setc %cs:resident+RS_EXEC_FAILED
    cli
    movw %cs:resident+RS_EXEC_SLOT, %bx
    movw %cs:(%bx), %ss
    movw %cs:2(%bx), %sp
    sti
    movzwl %sp, %esp
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    retw

/* bool exec_guest(const char* path, ExecParams* params): true when the
   program did not start. Keeps what the C++ caller keeps across calls, and
   the slot of the EXEC still pending below it (the utility's). */
    .globl exec_guest
exec_guest:
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    pushw resident+RS_EXEC_SLOT
    movw %dx, %bx
    movw %ax, %dx
    movw $resident+RS_GUEST_SS, %di
    callw exec_common
    popw resident+RS_EXEC_SLOT
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    movzbl resident+RS_EXEC_FAILED, %eax
    retl
