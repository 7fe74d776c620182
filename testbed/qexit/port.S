/* debug_exit(code): the code in AL, as called from C++ (regparm), written
   to port F4h. */
    .code16
    .text
    .globl debug_exit
debug_exit:
    outb %al, $0xf4
    retl
