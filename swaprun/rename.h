// The per-station file-name rewrite, on a name in the caller's memory.
#pragma once
#include <stdint.h>

// Stamps swaprun_state.station_id (low byte first) over the 3rd/4th characters
// of the first data-file name in the ASCIIZ name at seg:off, or, when there
// is none, over the 7th/8th characters of the first configuration-file
// name. Nothing past the name's NUL is read or written. Called by
// file_filter with the caller's DX and DS; the segment second, as it stays
// in DX for the search.
extern "C" void rename_for_station(uint16_t off, uint16_t seg);
