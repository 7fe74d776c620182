/* Where swaprun/filter.S finds its share of SwapRunState, and the top of
   the filter's own stack inside the stack area. Plain #defines, so .S
   files can include it; swaprun/state.cpp checks them. */
#ifndef SWAPRUN_LAYOUT_H
#define SWAPRUN_LAYOUT_H

#define SR_PREV_INT21  0  /* FarPointer */
#define SR_FILTER_ESP  4  /* the guest's stack while the filter works */
#define SR_FILTER_SS   8
#define SR_STATE_SIZE  72 /* the launcher's linker script keeps this much */
#define HOST_VECTORS_SIZE 768 /* the host's vector snapshot, before the run state */

/* Below the run's private stack (service/layout.h). */
#define FILTER_STACK_TOP 0x180

#endif
