#include "swaprun/filter.h"

#include "console/cpu.h"
#include "console/far.h"
#include "console/vectors.h"
#include "swaprun/state.h"

extern "C" void file_filter();

// No removal: putting the start-up snapshot back after the guest drops it.
void install_file_filter() {
    if (!swaprun_state.station_id) return;
    irq_disable();
    swaprun_state.prev_int21 = vector_get(0x21);
    // Two word stores with interrupts off: no 32-bit value to assemble.
    far_write16(0, 0x21 * 4, NEAR(file_filter));
    far_write16(0, 0x21 * 4 + 2, code_segment());
    irq_enable();
}
