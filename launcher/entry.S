/* launcher_main: the program's entry. DOS enters with DS = ES = PSP and
   SS:SP = image:03F2h. The utility is started from here, with nothing on the
   stack but the return from exec_common (saved SP 03F0h), so the run
   sequence's private stack below 03E8h never meets a live frame. */
#include "console/layout.h"
#include "launcher/layout.h"
#include "service/layout.h"
    .code16
    .section .text.entry,"ax"
    .globl dos_entry
dos_entry:
    jmp boot_entry

/* Back from launcher_start, AL its result. */
resume:
    /* the return code: 1 when the utility is not started */
    xorb $1, %al
    jnz 1f
    movw $boot, %dx                     /* the candidate */
    movw $launcher_state+LN_EXEC_PARAMS, %bx
    movw $launcher_state+LN_LAUNCHER_SS, %di
    /* From here a run may write the host snapshot over start-up code. */
    movb $0, service_state+SV_BUSY
    callw exec_common
    /* 0 when it was started, whatever it returned */
    movb console_state+CN_EXEC_FAILED, %al
1:  pushw %ax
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
    jmp resume
