/* uint8_t dos_key_wait(): 21h/08h, a key without echo. DOS checks for the
   Break key in this call, whatever BREAK says. */
    .code16
    .text
    .globl dos_key_wait
dos_key_wait:
    movb $0x08, %ah
    int $0x21
    movzbl %al, %eax
    retl
