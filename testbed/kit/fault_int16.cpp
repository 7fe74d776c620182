// A deliberate fault, for showing that the field test kit notices one: the
// launcher leaves its INT 16h hook in place when it ends, pointing into the
// memory DOS frees. LAUNCH16.EXE has it in place of service/install.cpp.
#include "console/cpu.h"
#include "service/state.h"
#include "swaprun/state.h"
#include "service/service.h"

extern "C" char service_entry[];

void install_service() {
    uint16_t f = irq_save();
    service_state.prev_int16 = vector_get(0x16);
    vector_set(0x16, FarPointer{NEAR(service_entry), code_segment()});
    irq_restore(f);
}

void remove_service() {}
