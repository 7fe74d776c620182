/* Entry of the test-bed programs: DS = ES = SS = CS, the block shrunk to the
   image plus its stack area, then tb_main(psp); its result is the return
   code. */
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
    movw %ax, tb_psp
    /* keep PSP + image: (image_end + 15) / 16 + 10h paragraphs */
    movw $image_end+15, %bx
    shrw $4, %bx
    addw $0x10, %bx
    pushw %es
    movw %ax, %es
    movb $0x4a, %ah
    int $0x21
    popw %es
    movzwl tb_psp, %eax
    calll tb_main
    movb $0x4c, %ah
    int $0x21
