/* launcher_main: the program's entry. DOS enters with DS = ES = PSP and
   SS:SP = image:03F2h. The utility is started from here, with nothing on the
   stack but the return from exec_common (saved SP 03F0h), so the run
   sequence's private stack below 03E8h never meets a live frame. */
#include "launcher/layout.h"
#include "service/layout.h"
    .code16
    .section .text.entry,"ax"
    .globl dos_entry
dos_entry:
    jmp boot_entry

/* DX the candidate, BX the ExecParams, DI the launcher's stack slot. */
start_utility:
    /* From here a run may write the host snapshot over start-up code. */
    movb $0, service_state+SV_BUSY
    callw exec_common
    /* 0 when it was started, whatever it returned */
    setc %al
/* AL the return code. */
the_end:
    pushw %ax
    calll remove_service
    popw %ax
    movb $0x4c, %ah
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
    jnz the_end
    movw $boot, %dx
    movw $launcher_state+LN_EXEC_PARAMS, %bx
    movw $launcher_state+LN_LAUNCHER_SS, %di
    jmp start_utility
