#include "swaprun/filter.h"

#include "console/cpu.h"
#include "console/far.h"
#include "console/sections.h"
#include "console/vectors.h"
#include "swaprun/state.h"

// The filter's far address; the segment is filled in once at the start.
extern "C" FarPointer filter_vector;
asm(".pushsection .data\n\t.globl filter_vector\nfilter_vector:\n\t.word file_filter, 0\n\t"
    ".popsection");

BOOT_EARLY void prepare_file_filter() { filter_vector.seg = code_segment(); }

// No removal: putting the start-up snapshot back after the guest drops it.
void install_file_filter() {
    if (!swaprun_state.station_id) return;
    irq_disable();
    // Taken and replaced in one XCHG; FS at the table from a pushed zero,
    // a byte less than clearing a register for it.
    uint32_t v = __builtin_bit_cast(uint32_t, filter_vector);
    asm volatile("pushw $0\n\tpopw %%fs\n\txchgl %0, %%fs:0x84" : "+r"(v)::"memory");
    swaprun_state.prev_int21 = __builtin_bit_cast(FarPointer, v);
    irq_enable();
}
