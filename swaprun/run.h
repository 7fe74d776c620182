#pragma once
#include <stdint.h>

// One run request, from the register save to the wind-up. Called by the
// service with busy set and HostFlags fetched; the caller's registers and
// stack are given back by service/entry.S.
void run_swapped();
// Once, at the start: the segment of the launcher's INT 23h and INT 24h and
// of the file filter, and where DOS keeps the current PSP; false when DOS
// does not say, or the word there is not `psp`.
bool prepare_run_handlers(uint16_t psp);
