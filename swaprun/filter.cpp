#include "swaprun/filter.h"

#include "console/cpu.h"
#include "console/vectors.h"
#include "launcher/resident.h"

extern "C" void file_filter();

// No removal: putting the start-up snapshot back after the guest drops it.
void install_file_filter() {
    if (!resident.station_id) return;
    irq_disable();
    resident.prev_int21 = vector_get(0x21);
    vector_set(0x21, FarPointer{NEAR(file_filter), code_segment()});
    irq_enable();
}
