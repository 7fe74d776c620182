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
