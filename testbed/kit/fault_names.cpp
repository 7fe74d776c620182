// A deliberate fault, for showing that the field test kit notices one: the
// file filter's rewrite leaves every name as it is, so a station's files
// get no station code. LAUNCHNS.EXE has it in place of swaprun/rename.cpp.
#include "swaprun/rename.h"

void rename_for_station(uint16_t, uint16_t) {}
