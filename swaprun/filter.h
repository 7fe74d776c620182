// Per-station names and shared opens for the guest, through INT 21h.
#pragma once
#include <stdint.h>

void install_file_filter();  // nothing without a station code
// Once, before the first install: the filter's segment.
void prepare_file_filter();
