/* The host's own entry points: its ScreenService, the INT 16h call with
   every register loaded and caught, and the handlers it hooks.
   The ScreenService runs on whatever stack it is called on and makes no
   DOS call (but for one HOST_SPOIL bit); it touches memory through CS
   only. */
#include "testbed/host/record.h"
    .code16
    .text

/* The identification byte sits at offset 3 of the entry. */
    .globl svc_entry, svc_id
svc_entry:
    .byte 0xEB, 0x02, 0x90      /* jmp short svc_body; nop */
svc_id:
    .byte 0
svc_body:
    movw %sp, %cs:entry_sp
    pushw %bx
    incb %cs:svc_depth
    movw %cs:svc_count, %bx
    cmpw $C_MAX, %bx
    jae 1f
    incw %cs:svc_count
    imulw $C_SIZE, %bx, %bx
    movw %ax, %cs:svc_log+C_AX(%bx)
    movw %cx, %cs:svc_log+C_CX(%bx)
    movw %ss, %cs:svc_log+C_SS(%bx)
    movw %ds, %cs:svc_log+C_DS(%bx)
    pushw %ax
    movw %cs:entry_sp, %ax
    movw %ax, %cs:svc_log+C_SP(%bx)
    movb %cs:svc_depth, %al
    movb %al, %cs:svc_log+C_DEPTH(%bx)
    popw %ax
1:  cmpw $0x000C, %ax
    jne 3f
    testb $0xFF, %cs:svc_spoil
    jz 2f
    call spoil
    jmp 2f
3:  cmpb $0x23, %al
    jne 2f
    movb %cs:svc_reply, %al
    /* A run request and a service check from inside the first query: the
       launcher is busy, so both must reach the handler before it. */
    testb $1, %cs:svc_nest
    jz 2f
    testb $1, %cs:nest_done
    jnz 2f
    movb $1, %cs:nest_done
    pushaw
    movw $0x3353, %ax
    int $0x16
    movw %ax, %cs:nest_ax
    movw $0x3344, %ax
    int $0x16
    movw %ax, %cs:nest_ax+2
    popaw
2:  decb %cs:svc_depth
    popw %bx
    lretw

/* For the test of the host's own checks: the redraw damages what
   svc_spoil names (1 SI, 2 a pattern byte, 4 INT 60h, 8 an image byte,
   10h the DTA, moved to CS:spoil_target: the only DOS call it makes). */
spoil:
    pushw %ds
    pushw %ax
    testb $1, %cs:svc_spoil
    jz 1f
    xorw $1, %si
1:  testb $2, %cs:svc_spoil
    jz 1f
    movw %cs:spoil_seg, %ax
    movw %ax, %ds
    xorb $1, 0x10
1:  testb $4, %cs:svc_spoil
    jz 1f
    xorw %ax, %ax
    movw %ax, %ds
    xorb $1, 0x60*4
1:  testb $8, %cs:svc_spoil
    jz 1f
    xorb $1, %cs:spoil_target
1:  testb $0x10, %cs:svc_spoil
    jz 1f
    pushw %dx
    movw %cs, %ax
    movw %ax, %ds
    movw $spoil_target, %dx
    movb $0x1A, %ah
    int $0x21
    popw %dx
1:  popw %ax
    popw %ds
    ret

/* void int16_call(): call_in into the registers, INT 16h, every register
   into call_out; sums the stack above the call before and after. */
    .globl int16_call
int16_call:
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    movl %esp, stub_esp
    call sum_stack
    movw %dx, stack_before
    /* ESP's upper half from call_in, in one load: a 32-bit caller may keep
       something there */
    movw call_in+R_ESPHI, %ax
    shll $16, %eax
    movw %sp, %ax
    movl %eax, %esp
    movl call_in+R_EAX, %eax
    movl call_in+R_EBX, %ebx
    movl call_in+R_ECX, %ecx
    movl call_in+R_EDX, %edx
    movl call_in+R_ESI, %esi
    movl call_in+R_EDI, %edi
    movl call_in+R_EBP, %ebp
    movw call_in+R_ES, %es
    movw call_in+R_FS, %fs
    movw call_in+R_GS, %gs
    pushw call_in+R_FLAGS
    movw call_in+R_DS, %ds
    popfw
    int $0x16
    movw %sp, %cs:call_out+R_SP
    movw %ss, %cs:call_out+R_SS
    pushfw
    popw %cs:call_out+R_FLAGS
    movl %eax, %cs:call_out+R_EAX
    movl %ebx, %cs:call_out+R_EBX
    movl %ecx, %cs:call_out+R_ECX
    movl %edx, %cs:call_out+R_EDX
    movl %esi, %cs:call_out+R_ESI
    movl %edi, %cs:call_out+R_EDI
    movl %ebp, %cs:call_out+R_EBP
    movw %ds, %cs:call_out+R_DS
    movw %es, %cs:call_out+R_ES
    movw %fs, %cs:call_out+R_FS
    movw %gs, %cs:call_out+R_GS
    movl %esp, %eax
    shrl $16, %eax
    movw %ax, %cs:call_out+R_ESPHI
    cli
    movw %cs, %ax
    movw %ax, %ss
    movl %cs:stub_esp, %esp
    sti
    movw %ax, %ds
    movw %ax, %es
    cld
    call sum_stack
    movw %dx, stack_after
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    retl

/* DX = rotating sum of the words from the caller's SP up to 0400h. */
sum_stack:
    movw %sp, %si
    addw $2, %si
    xorw %dx, %dx
1:  rolw $3, %dx
    addw (%si), %dx
    addw $2, %si
    cmpw $0x400, %si
    jb 1b
    ret

    .globl hook_low, hook_high, hook_last, hook_divide
hook_low:
    iretw
hook_high:
    iretw
hook_last:
    iretw
/* 00h is the divide error: on to the handler the host found there. */
hook_divide:
    ljmp *%cs:prev_divide

    .data
    .globl rec_start, rec_end, call_in, call_out, stack_before, stack_after
    .globl svc_count, svc_log, svc_reply, svc_nest, nest_done, nest_ax
    .globl image_before, image_after, stub_esp, svc_spoil, spoil_seg, prev_divide
rec_start:
call_in:      .space R_SIZE
call_out:     .space R_SIZE
stub_esp:     .long 0
stack_before: .word 0
stack_after:  .word 0
image_before: .long 0
image_after:  .long 0
entry_sp:     .word 0
svc_count:    .word 0
svc_depth:    .byte 0
svc_reply:    .byte 0
svc_nest:     .byte 0
svc_spoil:    .byte 0
spoil_seg:    .word 0
nest_done:    .byte 0
nest_ax:      .word 0, 0
svc_log:      .space C_SIZE * C_MAX
rec_end:
spoil_target: .byte 0x11
prev_divide:  .long 0
