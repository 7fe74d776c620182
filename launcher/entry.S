/* dos_entry: the program's entry. DOS enters with DS = ES = PSP and
   SS:SP = image:03F2h. The utility is started from here, with nothing on the
   stack but the return from exec_common (saved SP 03F0h), so the run
   sequence's private stack below 03E8h never meets a live frame. */
#include "console/dos_defs.h"
#include "console/layout.h"
#include "service/layout.h"
    .code16
    .section .text.entry,"ax"
    .globl dos_entry
dos_entry:
    jmp boot_entry

/* Where the utility's EXEC comes back: the return code 0 when it was
   started, whatever it returned. */
utility_returned:
    setc %bl
    movb $DOS_TERMINATE, %bh
    /* A launcher loaded high puts back the strategy it found (FFFFh:
       none); the UMB link it left alone. */
    pushw %bx
    movw launcher_state, %bx
    incw %bx
    jz 1f
    decw %bx
    movw $MEM_SET_STRATEGY, %ax
    callw dos_int21
1:  popw %bx
/* BX = 4Cxxh with the return code; C++ keeps BX. */
the_end:
    calll remove_service
    xchgw %ax, %bx
    int $0x21

/* What runs once lies with the start-up code (console/sections.h). */
    .section .boot.late.text,"ax"
boot_entry:
    movw %ds, %ax
    movw %cs, %dx
    movw %dx, %ds
    movw %dx, %es
    cld
    movzwl %sp, %esp
    calll launcher_start
    /* the return code: 1 when the utility is not started */
    xorb $1, %al
    jz 1f
    movb $DOS_TERMINATE, %ah
    xchgw %ax, %bx
    jmp the_end
1:
    movw $boot, %dx
    movw $console_state+CN_EXEC_PARAMS, %bx
    movw $console_state+CN_UTILITY_SLOT, %di
    /* The call made by hand, so that only its return lies with the
       resident code. From the busy flag's clear on a run may write the
       host snapshot over this code: masked until exec_common has left it
       (it masks there anyway). */
    pushw $utility_returned
    cli
    movb $0, service_state+SV_BUSY
    jmp exec_common
