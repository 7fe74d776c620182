/* bool tb_exec_raw(const char* path, void* params): true when it started.
   Robust against a DOS that keeps nothing but CS:IP over function 4Bh. */
    .code16
    .text
    .globl tb_exec_raw
tb_exec_raw:
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    movw %dx, %bx
    movw %ax, %dx
    cli
    movw %ss, %cs:saved_ss
    movl %esp, %cs:saved_esp
    sti
    movw $0x4b00, %ax
    int $0x21
    setnc %cs:started
    cli
    movw %cs:saved_ss, %ss
    movl %cs:saved_esp, %esp
    sti
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    movzbl started, %eax
    retl

    .data
saved_ss:  .word 0
saved_esp: .long 0
started:   .byte 0
