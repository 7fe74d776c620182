/*
 * Puts service_entry into the INT 16h vector and later restores the vector it kept, so installing
 * must come before removing.
 */
#include "console/cpu.h"
#include "console/sections.h"
#include "console/vectors.h"
#include "service/service.h"
#include "service/state.h"

extern "C" char service_entry[];

BOOT_EARLY void install_service() {
    // Interrupts stay off so that no handler runs between reading the old vector and writing the
    // new.
    uint16_t f = irq_save();
    service_state.prev_int16 = vector_get(0x16);
    vector_set(0x16, FarPointer{NEAR(service_entry), code_segment()});
    irq_restore(f);
}

// Called by launcher/entry.S at the end, with interrupts enabled.
void remove_service() {
    irq_disable();
    vector_set(0x16, service_state.prev_int16);
    irq_enable();
}
