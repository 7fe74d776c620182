/* What cmake/dos.ld keeps at host_vectors in the launcher, over its
   start-up code: the host's vector snapshot, then the run state. Only a
   run writes either (swaprun/state.h). */
#include "swaprun/layout.h"
    .globl host_vectors_size, swaprun_state_size
    .set host_vectors_size, HOST_VECTORS_SIZE
    .set swaprun_state_size, SR_STATE_SIZE
