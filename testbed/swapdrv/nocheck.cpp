// The swap store without its check, for the benchmark's other half.
#include "swaprun/checksum.h"

void checksum_add(SwapCheck&, uint16_t, uint16_t) {}
