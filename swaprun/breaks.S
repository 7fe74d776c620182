/* INT 23h and INT 24h while a run has the start-up vectors in place. A
   Ctrl-Break or an Abort there must not end the launcher's process: the
   host's memory would be lost with it. The launcher's own DOS calls are
   told from the guest's by the CS of the interrupted INT 21h call, which
   DOS leaves on the stack under the frame of either interrupt. No DOS
   call is made here. */
#include "launcher/layout.h"
#if LN_STARTUP_VECTORS != 0
#error the start-up vectors are taken at launcher_state+0
#endif
    .code16
    .text

/* Entry: SP+6 the interrupted call's IP, SP+8 its CS. A break in one of
   ours is ignored (DOS makes the call again); anyone else's goes to the
   handler the launcher started with. */
    .globl break_handler
break_handler:
    pushw %bp
    movw %sp, %bp
    pushw %ax
    movw %cs, %ax
    cmpw %ax, 10(%bp)
    popw %ax
    popw %bp
    je 9f
    ljmp *%cs:launcher_state+0x23*4

/* Entry: AH what DOS allows, SP+26 the interrupted call's CS. Anyone
   else's error goes to the handler the launcher started with, the stack
   as DOS left it. For one of ours that handler is called to ask the user;
   an Abort becomes Fail, or Retry where DOS allows no Fail (DOS 3.0). */
    .globl critical_handler
critical_handler:
    pushw %bp
    movw %sp, %bp
    pushw %ax
    movw %cs, %ax
    cmpw %ax, 28(%bp)
    popw %ax
    popw %bp
    je 1f
    ljmp *%cs:launcher_state+0x24*4
    /* The word kept under the call is the flags of the Fail test, not AX:
       popped, they answer it with no register to spare. The compare again
       gives the handler the flags it was called with before. */
1:  testb $0x08, %ah
    pushfw
    cmpw %ax, %ax
    pushfw
    lcallw *%cs:launcher_state+0x24*4
    cmpb $2, %al
    jne 8f
    movb $3, %al
    popfw
    jnz 9f
    movb $1, %al
    iretw
8:  popfw
    /* break_handler's too */
9:  iretw
