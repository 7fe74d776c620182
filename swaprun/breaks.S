/* INT 23h and INT 24h while a run has the start-up vectors in place. A
   Ctrl-Break or an Abort there must not end the launcher's process: the
   host's memory would be lost with it. The launcher's own DOS calls are
   told from the guest's by the current PSP, as DOS itself keeps it in its
   swappable data area: the frames under these interrupts differ between
   DOSes (FreeDOS raises INT 23h from a stub on the caller's stack), and a
   break or error raised while a handler of the shell asks its question
   for one of ours still has the launcher's PSP current. DOS loading the
   guest is ours too: the guest's PSP becomes current only once it is
   loaded. No DOS call is made here. */
#include "console/dos_defs.h"
#include "console/layout.h"
#define STARTUP(n) %cs:console_state+CN_STARTUP_VECTORS+(n)*4
    .code16
    .text
/* ZF set when the current PSP is the launcher's. */
ours:
    pushw %ds
    pushw %bx
    ldsw %cs:dos_psp_word, %bx
    movw (%bx), %bx
    cmpw %cs:console_state+CN_OWN_PSP, %bx
    popw %bx
    popw %ds
    retw

/* A break in one of ours is ignored (DOS makes the call again); anyone
   else's goes to the handler the launcher started with. */
    .globl break_handler
break_handler:
    callw ours
    je 9f
    ljmp *STARTUP(VEC_BREAK)

/* Entry: AH what DOS allows. Anyone else's error goes to the handler the
   launcher started with, the stack as DOS left it. For one of ours that
   handler is called to ask the user; an Abort or an Ignore becomes Fail,
   or Retry where DOS allows no Fail (DOS 3.0): an ignored write would let
   the run free the host's block over an image never written. */
    .globl critical_handler
critical_handler:
    callw ours
    je 1f
    ljmp *STARTUP(VEC_CRITICAL)
    /* The word kept under the call is the flags of the Fail test, not AX:
       popped, they answer it with no register to spare. The same flags go
       again as the IRET frame of the handler's call: no one reads them. */
1:  testb $CRIT_ALLOWS_FAIL, %ah
    pushfw
    pushfw
    lcallw *STARTUP(VEC_CRITICAL)
    /* Ignore and Abort have bit 0 clear, Retry and Fail set */
#if (CRIT_IGNORE | CRIT_ABORT) & 1 || !(CRIT_RETRY & CRIT_FAIL & 1)
#error the answers' bit 0 tells them apart
#endif
    testb $1, %al
    jnz 8f
    movb $CRIT_FAIL, %al
    popfw
    jnz 9f
    movb $CRIT_RETRY, %al
    iretw
8:  popfw
    /* break_handler's too */
9:  iretw

/* Both handlers as the vector table holds them, for 23h and 24h side by
   side (swaprun/run.cpp); prepare_run_handlers fills in the segment. */
    .data
    .globl run_handlers
run_handlers:
    .word break_handler, 0, critical_handler, 0
