/* TBHELP's program entry and its two interrupt entries.
   An entry that does more than pass a call on switches to the helper's own
   stack for C++ and keeps no C++ frame while a call it passes on is in
   DOS, so the calls of a child during a pending EXEC, or a call that comes
   back into the helper, take the same road. A call whose result is logged
   goes on with the caller's own interrupt frame, its return address
   replaced by after_entry (the real one waits in a slot): nothing is put
   below the caller's stack pointer, and DOS sees the caller's SS:SP. */
#include "testbed/helper/layout.h"
    .code16
    .section .text.entry,"ax"
    .globl dos_entry
dos_entry:
    movw %ds, %ax
    movw %cs, %dx
    movw %dx, %ds
    movw %dx, %es
    cld
    movzwl %sp, %esp
    movzwl %ax, %eax
    calll helper_main
    movb $0x4c, %ah
    int $0x21

    .text
/* INT 21h. The helper's own DOS calls (busy) and those of a transient
   TBHELP (muted) go straight on; the private function is taken even when
   muted. Masked as after INT, also for callers that chain with a far call,
   so nothing comes between the busy test and setting it. */
    .globl int21_entry
int21_entry:
    cli
    cmpb $0, %cs:h_busy
    jne 9f
    cmpb $0xfb, %ah
    jne 1f
    cmpw $TBH_SIG_BX, %bx
    jne 1f
    cmpw $TBH_SIG_CX, %cx
    je 2f
1:  cmpb $0, %cs:h_muted
    jne 9f
2:  movb $1, %cs:h_busy
    movl $int21_before, %cs:handler
    jmp enter_helper
9:  ljmp *%cs:h_prev_int21

/* INT 16h: with a key script, functions 00h 01h 10h 11h are answered here. */
    .globl int16_entry
int16_entry:
    cli
    cmpb $0, %cs:h_keys_on
    je 9f
    testb $0xee, %ah
    jnz 9f
    cmpb $0, %cs:h_busy
    jne 9f
    cmpb $0, %cs:h_muted
    jne 9f
    movb $1, %cs:h_busy
    movl $key_service, %cs:handler
    jmp enter_helper
9:  ljmp *%cs:h_prev_int16

/* Interrupts masked, busy set, the registers those of the caller (or of
   DOS, on the way back from a chained call). */
enter_helper:
    movw %ss, %cs:h_caller_ss
    movw %sp, %cs:h_caller_sp
    pushw %cs
    popw %ss
    movl $TBH_STACK_TOP, %esp
    pushw %gs
    pushw %fs
    pushw %es
    pushw %ds
    pushal
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    movl %esp, %eax
    calll *handler
    cli
    movb %al, act
    popal
    popw %ds
    popw %es
    popw %fs
    popw %gs
    movw %cs:h_caller_ss, %ss
    movw %cs:h_caller_sp, %sp
    cmpb $ACT_IRET, %cs:act
    je 1f
    cmpb $ACT_DOS2, %cs:act
    je clobber
    movb $0, %cs:h_busy
    ljmp *%cs:h_prev_int21
1:  movb $0, %cs:h_busy
    iretw

/* DOS returns here from a call int21_before passed on; SS:SP is the
   caller's again, just above its old frame. */
    .globl after_entry
after_entry:
    pushfw
    cli
    movb $1, %cs:h_busy
    movl $int21_after, %cs:handler
    jmp enter_helper

/* DOS 2.x after EXEC: only CS:IP and the flags survive. SS:SP is left in
   the helper's scratch area. */
clobber:
    pushw %cs
    popw %ss
    movl $TBH_SCRATCH_TOP, %esp
    pushw %cs:h_dos2_flags
    movw $0xd05d, %ax
    movw %ax, %ds
    movw $0xe5e5, %ax
    movw %ax, %es
    movw $0xf5f5, %ax
    movw %ax, %fs
    movw $0x6565, %ax
    movw %ax, %gs
    movl $0xdead0a0a, %eax
    movl $0xdead0b0b, %ebx
    movl $0xdead0c0c, %ecx
    movl $0xdead0d0d, %edx
    movl $0xdead0e0e, %esi
    movl $0xdead0f0f, %edi
    movl $0xdead0101, %ebp
    movb $0, %cs:h_busy
    popfw
    ljmp *%cs:h_dos2_target

    .globl prev21_jump
prev21_jump:
    pushfw
    lcallw *%cs:h_prev_int21

    .data
handler: .long 0
act:     .byte 0
