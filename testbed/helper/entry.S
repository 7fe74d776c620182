/* TBHELP's program entry and its interrupt entries.
   An entry that does more than pass a call on switches to the helper's own
   stack for C++ and keeps no C++ frame while a call it passes on is in
   DOS, so the calls of a child during a pending EXEC, or a call that comes
   back into the helper, take the same road. A call whose result is logged
   goes on with the caller's own interrupt frame, its return address
   replaced by after_entry (the real one waits in a slot): nothing is put
   below the caller's stack pointer, and DOS sees the caller's SS:SP.
   The critical errors and Ctrl-Breaks it raises are issued on the caller's
   stack with busy clear, as DOS issues them, so the handler under test may
   call DOS (and the helper) itself. */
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

/* A BIOS call passed on. With CLOBBER, one of the target (its CS in the
   frame) is made with a far call, so its result passes bios_return. */
.macro BIOS_PASS prev
    cmpw $0, %cs:h_clob_cs
    je 8f
    pushw %bp
    movw %sp, %bp
    pushw %ax
    movw 4(%bp), %ax
    cmpw %cs:h_clob_cs, %ax
    popw %ax
    popw %bp
    jne 8f
    pushfw
    lcallw *%cs:\prev
    jmp bios_return
8:  ljmp *%cs:\prev
.endm

/* INT 16h: with a key script, functions 00h 01h 10h 11h are answered here. */
    .globl int16_entry
int16_entry:
    cli
    /* A raised run request that comes here was passed on. */
    cmpb $0, %cs:h_req_out
    je 0f
    cmpw $0x3344, %ax
    jne 0f
    movb $1, %cs:h_req_seen
    /* KEYTICKS: a key read comes that many ticks later by the BIOS
       count, as from a user who took that long, without the wait. */
0:  testb $0xef, %ah
    jnz 2f
    pushw %ax
    pushw %ds
    pushw $0x40
    popw %ds
    movzbw %cs:h_key_ticks, %ax
    addw %ax, 0x6c
    adcw $0, 0x6e
    popw %ds
    popw %ax
2:  cmpb $0, %cs:h_keys_on
    je 1f
    testb $0xee, %ah
    jnz 1f
    cmpb $0, %cs:h_busy
    jne 1f
    cmpb $0, %cs:h_muted
    jne 1f
    movb $1, %cs:h_busy
    movl $key_service, %cs:handler
    jmp enter_helper
1:  BIOS_PASS h_prev_int16

    .globl int10_entry
int10_entry:
    BIOS_PASS h_prev_int10

/* INT 1Ch, after each tick: DOSBox 0.74's BIOS never takes its count past
   midnight. With a TICKSET in the script the helper does as a PC's BIOS:
   at 1800B0h the count goes back to 0 and the day flag at 0040:0070h is
   set. */
    .globl int1c_entry
int1c_entry:
    cmpb $0, %cs:h_midnight
    je 1f
    pushw %ds
    pushw $0x40
    popw %ds
    cmpw $0x18, 0x6e
    jb 2f
    ja 3f
    cmpw $0xb0, 0x6c
    jb 2f
3:  movw $0, 0x6c
    movw $0, 0x6e
    movb $1, 0x70
2:  popw %ds
1:  ljmpw *%cs:h_prev_int1c

/* The caller gets the flags the BIOS returned, its own IF and TF, and
   garbage where a careless TSR would leave it. */
bios_return:
    pushw %bp
    movw %sp, %bp
    pushfw
    pushw %ax
    movw -2(%bp), %ax
    andw $0xfcff, %ax
    andw $0x0300, 6(%bp)
    orw %ax, 6(%bp)
    popw %ax
    popfw
    popw %bp
    call wide_garbage
    iretw

/* Garbage in the upper halves and in FS and GS; the low halves stay. */
wide_garbage:
    roll $16, %eax
    movw $TBH_CLOB_HI, %ax
    roll $16, %eax
    roll $16, %ebx
    movw $TBH_CLOB_HI+1, %bx
    roll $16, %ebx
    roll $16, %ecx
    movw $TBH_CLOB_HI+2, %cx
    roll $16, %ecx
    roll $16, %edx
    movw $TBH_CLOB_HI+3, %dx
    roll $16, %edx
    roll $16, %esi
    movw $TBH_CLOB_HI+4, %si
    roll $16, %esi
    roll $16, %edi
    movw $TBH_CLOB_HI+5, %di
    roll $16, %edi
    roll $16, %ebp
    movw $TBH_CLOB_HI+6, %bp
    roll $16, %ebp
    pushw %ax
    movw $TBH_CLOB_FS, %ax
    movw %ax, %fs
    movw $TBH_CLOB_GS, %ax
    movw %ax, %gs
    popw %ax
    ret

/* The helper's own INT 24h and INT 23h handlers, the ones in the vector
   table from load on. Entered while the helper is busy (never seen), they
   answer Fail / abort unlogged. */
    .globl int24_entry
int24_entry:
    cli
    cmpb $0, %cs:h_busy
    jne 1f
    movb $1, %cs:h_busy
    movl $crit_service, %cs:handler
    jmp enter_helper
1:  movb $3, %al
    iretw

    .globl int23_entry
int23_entry:
    cli
    cmpb $0, %cs:h_busy
    jne 1f
    movb $1, %cs:h_busy
    movl $break_service, %cs:handler
    jmp enter_helper
1:  stc
    lretw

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
    cmpb $ACT_CRIT, %cs:act
    je raise24
    cmpb $ACT_BREAK, %cs:act
    je raise23
    cmpb $ACT_RETF_CF, %cs:act
    je retf_cf
    cmpb $ACT_REQUEST, %cs:act
    je raise16
    cmpb $ACT_CRITBREAK, %cs:act
    je critbreak
    movb $0, %cs:h_busy
    ljmp *%cs:h_prev_int21
1:  movb $0, %cs:h_busy
    iretw
retf_cf:
    movb $0, %cs:h_busy
    stc
    lretw

/* A critical error, as DOS raises it: below the caller's INT 21h frame its
   AX BX CX DX SI DI BP DS ES, AH the error's bits, AL the drive, DI the
   error, BP:SI a device header. The answer in AL goes to crit_after with
   the caller's registers back. */
raise24:
    pushw %es
    pushw %ds
    pushw %bp
    pushw %di
    pushw %si
    pushw %dx
    pushw %cx
    pushw %bx
    pushw %ax
    movw %cs:h_crit_ax, %ax
    movw %cs:h_crit_di, %di
    movw $crit_device, %si
    movw %cs, %bp
    movb $0, %cs:h_busy
    sti
    int $0x24
    cli
    movb %al, %cs:h_crit_answer
    popw %ax
    popw %bx
    popw %cx
    popw %dx
    popw %si
    popw %di
    popw %bp
    popw %ds
    popw %es
    movb $1, %cs:h_busy
    movl $crit_after, %cs:handler
    jmp enter_helper

/* Ctrl-Break, as DOS raises it: the caller's registers and SS:SP, its
   INT 21h frame right above (MS-DOS), or under a stub that FreeDOS writes
   just below that frame and jumps to: INT 23h, then a far call back into
   DOS. A handler that returns far leaves SP 2 lower than IRET would; its
   carry then says abort. */
raise23:
    movw %sp, %cs:h_brk_sp
    movb $0, %cs:h_busy
    cmpb $0, %cs:h_brk_stub
    jne 3f
    sti
    int $0x23
    cli
    setc %cs:h_brk_cf
2:  movb $0, %cs:h_brk_retf
    cmpw %cs:h_brk_sp, %sp
    je 1f
    movb $1, %cs:h_brk_retf
    addw $2, %sp
1:  movb $1, %cs:h_busy
    movl $break_after, %cs:handler
    jmp enter_helper
    /* The stub's address goes under SS for a far return into it, the
       caller's BP kept in its place meanwhile. */
3:  subw $8, %sp
    pushw %ss
    pushw %bp
    movw %sp, %bp
    movw $0x23cd, 4(%bp)
    movb $0x9a, 6(%bp)
    movw $stub_back, 7(%bp)
    movw %cs, 9(%bp)
    addw $4, %bp
    xchgw %bp, -4(%bp)
    sti
    clc
    lretw
/* The stub's far call: past it and the stub, IRET's SP is the caller's. */
stub_back:
    cli
    setc %cs:h_brk_cf
    addw $12, %sp
    jmp 2b

/* MS-DOS 4.00's shell asks its question by reading the keyboard through
   DOS; a ^C pending there raises INT 23h over the handler's own INT 21h
   frame. */
critbreak:
    pushfw
    pushw %cs
    pushw $int24_entry
    jmp raise23

/* A run request, as a host under the utility makes it: INT 16h AX=3344h
   with the caller's other registers and stack. */
raise16:
    pushw %ax
    movw $0x3344, %ax
    movb $1, %cs:h_req_out
    movb $0, %cs:h_busy
    sti
    int $0x16
    cli
    movb $0, %cs:h_req_out
    movw %ax, %cs:h_req_ax
    popw %ax
    movb $1, %cs:h_busy
    movl $request_after, %cs:handler
    jmp enter_helper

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

/* The block device the critical errors are told to come from. */
device_stub:
    lretw

    .data
handler: .long 0
act:     .byte 0
crit_device:
    .long 0xffffffff
    .word 0x0000
    .word device_stub, device_stub
    .byte 1
    .ascii "TBHELP\0"
