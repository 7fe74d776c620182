/* uint8_t probe_unsafe_exec(const char* path, void* params): Load and
   Execute the way a program that trusts DOS to keep its registers would
   make it. Marked values go into the registers first; what they hold just
   before and just after the call lands in probe_before / probe_after (CS
   overrides only: DS and SS:SP may be anything afterwards). SS:ESP is put
   back from CS variables so the probe can report. Returns the carry. */
    .code16
    .text
    .globl probe_unsafe_exec
probe_unsafe_exec:
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    movw %ss, %cs:probe_save_ss
    movl %esp, %cs:probe_save_esp
    movzwl %dx, %ebx
    movzwl %ax, %edx
    movw %cs, %ax
    movw %ax, %fs
    movw %ax, %gs
    movl $0x51515151, %esi
    movl $0xd1d1d1d1, %edi
    movl $0xb0b0b0b0, %ebp
    movl $0xc7c7c7c7, %ecx
    movw %ss, %cs:probe_before
    movw %sp, %cs:probe_before+2
    movw %ds, %cs:probe_before+4
    movw %es, %cs:probe_before+6
    movw %fs, %cs:probe_before+8
    movw %gs, %cs:probe_before+10
    movl %ebp, %cs:probe_before+12
    movl %esi, %cs:probe_before+16
    movl %edi, %cs:probe_before+20
    movl %ebx, %cs:probe_before+24
    movl %ecx, %cs:probe_before+28
    movl %edx, %cs:probe_before+32
    movw $0x4b00, %ax
    int $0x21
    movw %ss, %cs:probe_after
    movw %sp, %cs:probe_after+2
    movw %ds, %cs:probe_after+4
    movw %es, %cs:probe_after+6
    movw %fs, %cs:probe_after+8
    movw %gs, %cs:probe_after+10
    movl %ebp, %cs:probe_after+12
    movl %esi, %cs:probe_after+16
    movl %edi, %cs:probe_after+20
    movl %ebx, %cs:probe_after+24
    movl %ecx, %cs:probe_after+28
    movl %edx, %cs:probe_after+32
    setc %cs:probe_cf
    cli
    movw %cs:probe_save_ss, %ss
    movl %cs:probe_save_esp, %esp
    sti
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    movzbl probe_cf, %eax
    retl

    .data
    .globl probe_save_ss, probe_save_esp
probe_save_ss:  .word 0
probe_save_esp: .long 0
probe_cf: .byte 0

/* void probe_call(): INT 21h with every register from probe_in (AX BX CX
   DX SI DI BP; DS = ES = CS), so a handler the call raises can check what
   DOS put on the stack. The result goes to probe_out (AX, CX) and probe_carry;
   the flags the INT pushed to probe_flags, its return offset is
   probe_ret. */
    .text
    .globl probe_call, probe_ret
probe_call:
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    movw probe_in+2, %bx
    movw probe_in+4, %cx
    movw probe_in+6, %dx
    movw probe_in+8, %si
    movw probe_in+10, %di
    movw probe_in+12, %bp
    movw probe_in, %ax
    pushfw
    popw probe_flags
    int $0x21
probe_ret:
    movw %ax, %cs:probe_out
    movw %cx, %cs:probe_out+2
    setc %cs:probe_carry
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    retl

/* The probe's INT 24h handler: keeps AX DI SI BP and the 15 words from
   SS:SP up (its own frame, the nine registers, the INT 21h frame), counts
   the calls (p24_count, reset by the probe for each call it makes;
   p24_total, never) and answers p24_answers[p24_total - 1], the last one
   again once they are used up. */
    .globl probe_int24
probe_int24:
    movw %ax, %cs:p24_regs
    movw %di, %cs:p24_regs+2
    movw %si, %cs:p24_regs+4
    movw %bp, %cs:p24_regs+6
    pushw %ds
    pushw %es
    pushw %si
    pushw %di
    pushw %cx
    pushw %bx
    movw %sp, %si
    addw $12, %si
    pushw %ss
    popw %ds
    pushw %cs
    popw %es
    movw $p24_stack, %di
    movw $15, %cx
    cld
    rep movsw
    incw %cs:p24_count
    incw %cs:p24_total
    movw %cs:p24_total, %bx
    cmpw %cs:p24_nanswers, %bx
    jbe 1f
    movw %cs:p24_nanswers, %bx
1:  movb %cs:p24_answers-1(%bx), %al
    popw %bx
    popw %cx
    popw %di
    popw %si
    popw %es
    popw %ds
    iretw

/* The probe's INT 23h handler: keeps the registers it is entered with,
   its own frame and SP, and the three words of the INT 21h frame: right
   above its own, or p23_skip bytes higher (FreeDOS's stub between); counts
   the calls, and returns as p23_mode says: 'I' IRET, 'C' RETF with the
   carry clear, 'S' RETF with it set. */
    .globl probe_int23
probe_int23:
    movw %ax, %cs:p23_regs
    movw %bx, %cs:p23_regs+2
    movw %cx, %cs:p23_regs+4
    movw %dx, %cs:p23_regs+6
    movw %si, %cs:p23_regs+8
    movw %di, %cs:p23_regs+10
    movw %bp, %cs:p23_regs+12
    movw %ds, %cs:p23_regs+14
    movw %es, %cs:p23_regs+16
    pushw %bp
    movw %sp, %bp
    pushw %ax
    movw 2(%bp), %ax
    movw %ax, %cs:p23_ret
    movw 4(%bp), %ax
    movw %ax, %cs:p23_ret+2
    leaw 2(%bp), %ax
    movw %ax, %cs:p23_sp
    addw %cs:p23_skip, %bp
    movw 8(%bp), %ax
    movw %ax, %cs:p23_frame
    movw 10(%bp), %ax
    movw %ax, %cs:p23_frame+2
    movw 12(%bp), %ax
    movw %ax, %cs:p23_frame+4
    popw %ax
    popw %bp
    incw %cs:p23_count
    cmpb $'I', %cs:p23_mode
    je 2f
    cmpb $'S', %cs:p23_mode
    je 1f
    clc
    lretw
1:  stc
    lretw
2:  iretw

/* probe_wide10 / 16 / 21(): the interrupt with the low halves from probe_in
   (AX BX CX DX SI DI BP), upper halves 5A00h..5A06h, FS 5A07h, GS 5A08h;
   what comes back goes to probe_wide (EAX EBX ECX EDX ESI EDI EBP, then
   FS GS DS ES). */
.macro WIDE vec
    .globl probe_wide\vec
probe_wide\vec:
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    pushw %fs
    pushw %gs
    movw $0x5a07, %ax
    movw %ax, %fs
    movw $0x5a08, %ax
    movw %ax, %gs
    movl $0x5a000000, %eax
    movw probe_in, %ax
    movl $0x5a010000, %ebx
    movw probe_in+2, %bx
    movl $0x5a020000, %ecx
    movw probe_in+4, %cx
    movl $0x5a030000, %edx
    movw probe_in+6, %dx
    movl $0x5a040000, %esi
    movw probe_in+8, %si
    movl $0x5a050000, %edi
    movw probe_in+10, %di
    movl $0x5a060000, %ebp
    movw probe_in+12, %bp
    int $0x\vec
    movl %eax, %cs:probe_wide
    movl %ebx, %cs:probe_wide+4
    movl %ecx, %cs:probe_wide+8
    movl %edx, %cs:probe_wide+12
    movl %esi, %cs:probe_wide+16
    movl %edi, %cs:probe_wide+20
    movl %ebp, %cs:probe_wide+24
    movw %fs, %cs:probe_wide+28
    movw %gs, %cs:probe_wide+30
    movw %ds, %cs:probe_wide+32
    movw %es, %cs:probe_wide+34
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    popw %gs
    popw %fs
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    retl
.endm
    WIDE 10
    WIDE 16
    WIDE 21

    .data
    .globl probe_in, probe_out, probe_carry, probe_flags, probe_wide
    .globl p24_regs, p24_stack, p24_count, p24_nanswers, p24_answers
    .globl p23_regs, p23_frame, p23_count, p23_mode, p23_ret, p23_sp, p23_skip
probe_in:     .fill 7, 2, 0
probe_out:    .word 0, 0
probe_flags:  .word 0
probe_wide:   .fill 9, 4, 0
p24_regs:     .fill 4, 2, 0
p24_stack:    .fill 15, 2, 0
p24_count:    .word 0
p24_total:    .word 0
p24_nanswers: .word 0
p24_answers:  .fill 16, 1, 0
p23_regs:     .fill 9, 2, 0
p23_frame:    .fill 3, 2, 0
p23_count:    .word 0
p23_mode:     .byte 0
p23_ret:      .fill 2, 2, 0
p23_sp:       .word 0
p23_skip:     .word 0
probe_carry:     .byte 0
