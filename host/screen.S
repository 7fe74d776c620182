#include "host/layout.h"
    .code16
    .text

/* The host's ScreenService with AX and CX (host/screen.h), called far on
   the caller's stack from the private stack; AL its reply. Keeps all but
   AX and FS (C++ declares EAX, ECX and EDX changed and never trusts FS);
   interrupts stay as they were. Called near. */
    .globl screen_thunk
screen_thunk:
    /* all of them: shorter than the four it must keep */
    pushfw
    pushal
    movw %sp, host_state+HS_THUNK_SP
    cli
    lssl host_state+HS_CALLER_ESP, %esp
    lcallw *%cs:host_state+HS_SCREEN_SERVICE
    cli
    /* DS first, on the host's stack: the load of ESP needs no override */
    pushw %cs
    popw %ds
    pushw %cs
    popw %ss
    movzwl host_state+HS_THUNK_SP, %esp
    pushw %cs
    popw %es
    /* the reply kept over the restore in FS, which C++ never trusts */
    movw %ax, %fs
    popal
    movw %fs, %ax
    /* DF comes back clear with the flags C++ called with */
    popfw
    retw
