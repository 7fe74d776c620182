// The swap store without its check, for the benchmark's other half.
#include "swaprun/checksum.h"

uint32_t checksum_add(uint32_t sum, uint16_t, uint16_t) { return sum; }
