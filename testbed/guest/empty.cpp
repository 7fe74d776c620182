// The period-PC bench's guest, EMPTY.VKT: it ends at once, so that a timed
// run is the launcher's own part, its load as small as a DOS program gets
// here (C3.VKT, the test guest, is seven times its size).
#include "testbed/lib/tb.h"

extern "C" uint8_t tb_main(uint16_t) { return 0; }
