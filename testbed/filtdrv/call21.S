/* void call21(Regs21* r): INT 21h with every register taken from *r, and
   every register after the call stored back, flags included. DS comes
   from r->ds, so the name may sit outside the driver's segment. The 128
   bytes below the stack pointer are filled with CCh before the call and
   r->stack_depth says how far down the call wrote into them; interrupts
   stay masked, so no IRQ frame lands there. With r->chain set the call is
   not an INT but what a hook does that chains with interrupts enabled:
   the flags pushed, STI, a far call through the INT 21h vector. */
    .code16
#define GUARD 128
    .text
    .globl call21
call21:
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    pushw %es
    pushw %fs
    pushw %gs
    movw %ax, %cs:regs
    cli
    movw %sp, %di
    subw $GUARD, %di
    movw $GUARD, %cx
    movb $0xCC, %al
    rep stosb
    movw %cs:regs, %bx
    movb 40(%bx), %al
    movb %al, %cs:chain
    xorw %ax, %ax
    movw %ax, %es
    movl %es:0x21*4, %eax
    movl %eax, %cs:vector
    movl 8(%bx), %ecx
    movl 12(%bx), %edx
    movl 16(%bx), %esi
    movl 20(%bx), %edi
    movl 24(%bx), %ebp
    movw 30(%bx), %es
    movw 32(%bx), %fs
    movw 34(%bx), %gs
    movl (%bx), %eax
    pushw 28(%bx)
    movl 4(%bx), %ebx
    popw %ds
    testb $1, %cs:chain
    jnz 2f
    int $0x21
    jmp 3f
2:  pushfw
    sti
    lcallw *%cs:vector
3:  pushfw
    pushl %ebx
    movw %cs:regs, %bx
    popl %cs:4(%bx)
    popw %cs:36(%bx)
    movl %eax, %cs:(%bx)
    movl %ecx, %cs:8(%bx)
    movl %edx, %cs:12(%bx)
    movl %esi, %cs:16(%bx)
    movl %edi, %cs:20(%bx)
    movl %ebp, %cs:24(%bx)
    movw %ds, %cs:28(%bx)
    movw %es, %cs:30(%bx)
    movw %fs, %cs:32(%bx)
    movw %gs, %cs:34(%bx)
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %sp, %di
    subw $GUARD, %di
    movw $GUARD, %cx
    movb $0xCC, %al
    repe scasb
    je 1f
    incw %cx
1:  movw %cx, 38(%bx)
    sti
    popw %gs
    popw %fs
    popw %es
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    retl

    .data
regs: .word 0
vector: .long 0
chain: .byte 0
