#include "swaprun/filter.h"

#include "console/cpu.h"
#include "console/dos_defs.h"
#include "console/far.h"
#include "console/sections.h"
#include "console/vectors.h"
#include "swaprun/state.h"

// The filter's far address (swaprun/filter.S); the segment is filled in
// once at the start.
extern "C" FarPointer filter_vector;

BOOT_EARLY void prepare_file_filter() { filter_vector.seg = code_segment(); }

// No removal: putting the start-up snapshot back after the guest drops it.
void install_file_filter() {
    if (!swaprun_state.station_id) return;
    irq_disable();
    swaprun_state.prev_int21 = vector_exchange(VEC_DOS, filter_vector);
    irq_enable();
}
