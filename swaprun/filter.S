/* INT 21h while the guest runs. Every function but Create and Open costs two
   compares and the far jump. For those two the name is rewritten by C++ on
   a small stack of the launcher's own, which spares the guest's stack. */
#include "console/dos_defs.h"
#include "swaprun/layout.h"
#define R(field) %cs:swaprun_state+field
    .code16
    .text
    .globl file_filter
file_filter:
    cmpb $DOS_CREATE, %ah
    je 1f
    cmpb $DOS_OPEN, %ah
    je 1f
pass:
    ljmp *R(SR_PREV_INT21)

    /* Masked here, not only by an INT: a hook of the guest's may chain
       with interrupts enabled, and the filter stack takes one call at a
       time. */
1:  cli
    movw %ss, R(SR_FILTER_SS)
    movl %esp, R(SR_FILTER_ESP)
    pushw %cs
    popw %ss
    movl $FILTER_STACK_TOP, %esp
    pushfw
    pushal
    /* GS stays the guest's: the rename makes no call that could change it */
    pushw %ds
    pushw %es
    pushw %fs
    /* the name's offset into AX; the xchg is the shorter move */
    xchgw %dx, %ax
    movw %ds, %dx
    callw cpp_segments
    calll rename_for_station
    popw %fs
    popw %es
    popw %ds
    popal
    /* Every open shares deny none: the sharing field (bits 4-6) becomes
       40h, the access bits, bit 3 and the inherit bit stay. An OR alone
       would turn deny modes into 50h-70h, which MS-DOS refuses. The flags
       come back after. */
    cmpb $DOS_OPEN, %ah
    jne 2f
    andb $~OPEN_SHARING_BITS, %al
    orb $OPEN_DENY_NONE, %al
2:  popfw
    lssl R(SR_FILTER_ESP), %esp
    jmp pass

/* The filter's far address for the vector table; prepare_file_filter
   fills in the segment. */
    .data
    .globl filter_vector
filter_vector:
    .word file_filter, 0
