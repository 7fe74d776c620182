/* INT 16h. Ordinary calls cost two compares and the far jump; the busy test
   is made only for the two private functions, which is the same as making
   it first, since everything else is passed on anyway. */
#include "host/layout.h"
#include "service/layout.h"
#define R(field) %cs:service_state+field
#define H(field) %cs:host_state+field
    .code16
    .text
    .globl service_entry
service_entry:
    cmpw $SV_SERVICE_CHECK, %ax
    je 1f
    cmpw $SV_RUN_REQUEST, %ax
    je 1f
.Lpass:
    ljmp *R(SV_PREV_INT16)

    /* A caller that chains with interrupts enabled must not get two
       requests past the busy test. */
1:  cli
    /* AH is 33h for both: its bit 0 tests the flag (0 or 1) */
#if (SV_SERVICE_CHECK >> 8) != (SV_RUN_REQUEST >> 8) || !((SV_SERVICE_CHECK >> 8) & 1)
#error the busy test needs one AH for both requests, with bit 0 set
#endif
    testb %ah, R(SV_BUSY)
    jnz .Lpass
    /* The caller's stack kept, its registers onto the private stack. */
    movw %ss, H(HS_CALLER_SS)
    movl %esp, H(HS_CALLER_ESP)
    pushw %cs
    popw %ss
    movl $PRIVATE_STACK_TOP, %esp
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    callw cpp_segments
    calll service_call
    /* its AX for the caller, into the saved EAX's low half: SS = DS here */
    movw %ax, PRIVATE_STACK_TOP-4

    /* Everything back, then the caller's stack. */
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    cli
    lssl H(HS_CALLER_ESP), %esp
    /* After a run: let the host redraw, on its own stack, AX and CX kept.
       A switched screen (reply 6) is switched back, any other reply given
       back to the host's redraw. AX is saved first, as one load takes the
       reply into AL and the redraw flag into AH. */
    pushw %ax
    pushw %cx
    movw H(HS_QUERY_REPLY), %ax
    testb %ah, %ah
    jz 2f
    sti
    movb %al, %cl
    /* the switch back: AL is its mode already */
#if (SCREEN_SWITCH & 0xFF) != 6
#error the switch back to mode 6 is AL = 6
#endif
    movb $SCREEN_SWITCH >> 8, %ah
    cmpb $SCREEN_SWITCH & 0xFF, %al
    je 3f
    movw $SCREEN_REDRAW, %ax
3:  lcallw *H(HS_SCREEN_SERVICE)
2:  popw %cx
    popw %ax
    iretw
