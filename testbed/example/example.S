/* The example host's two pieces of assembly: its ScreenService, and the
   INT 16h call made on the block the launcher reads the host's data from. */
    .code16
    .text

/* Called far by the launcher, on the stack of the call. Offset 3 is the
   identification byte, read only when the query's reply is 6. The query
   (AL = 23h) gets 3, a text screen that needs no switch; after the run
   comes the redraw (AX = 000Ch, CL = 3), where a real host repaints its
   screen. Every register but AL is left as it came. */
    .globl screen_service
screen_service:
    .byte 0xEB, 0x02, 0x90      /* jmp short over the next byte, nop */
    .byte 0                     /* the identification byte */
    cmpb $0x23, %al
    jne 1f
    movb $3, %al
1:  lretw

/* uint16_t call_int16(uint16_t ax, uint16_t ss, uint16_t sp): AX, DX and
   CX by the compiler's register convention. SS:SP go to ss:sp for the
   INT 16h and back after it; the caller's are kept through CS, whatever
   the call leaves in DS. AX comes back. */
    .globl call_int16
call_int16:
    movw %ss, %cs:saved_ss
    movl %esp, %cs:saved_esp
    cli
    movw %dx, %ss
    movzwl %cx, %esp
    sti
    int $0x16
    cli
    movw %cs:saved_ss, %ss
    movl %cs:saved_esp, %esp
    sti
    retl

    .data
saved_ss:  .word 0
saved_esp: .long 0
