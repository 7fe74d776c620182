// The interrupt vector table at 0000:0000. Callers mask interrupts around
// every write and every snapshot copy.
#pragma once
#include <stdint.h>

#include "console/far.h"

struct VectorSnapshot {
    FarPointer vector[192];  // 00h-BFh
};
static_assert(sizeof(VectorSnapshot) == 768);

inline void vectors_save(VectorSnapshot& to) { far_copy_in(&to, 0, 0, sizeof to); }
inline void vectors_load(const VectorSnapshot& from) { far_copy_out(0, 0, &from, sizeof from); }
inline FarPointer vector_get(uint8_t n) { return far_read_pointer(0, (uint16_t)(n * 4)); }
inline void vector_set(uint8_t n, FarPointer p) { far_write_pointer(0, (uint16_t)(n * 4), p); }
