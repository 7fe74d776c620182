/* Where service/entry.S finds its share of ServiceState, and the top of
   the run's private stack inside the stack area. Plain #defines, so .S
   files can include it; service/state.cpp checks them. */
#ifndef SERVICE_LAYOUT_H
#define SERVICE_LAYOUT_H

#define SV_PREV_INT16     0   /* FarPointer */
#define SV_BUSY           4   /* byte */

/* The two private functions, AX of the INT 16h call. */
#define SV_SERVICE_CHECK  0x3353
#define SV_RUN_REQUEST    0x3344

/* Below the launcher's return and the pending EXEC frame of the utility. */
#define PRIVATE_STACK_TOP 0x3E8

#endif
