// Sets the allocation strategy and the UMB link for what is started after
// it: DOS keeps both for the whole system, as LOADHIGH leaves them for the
// program it starts.
//   MEMMODE ss:l   the UMB link l (0 or 1), then the strategy ss, hex
//   MEMMODE        reports only
// Writes "ALLOC=00ss UMB=ll" as DOS then gives them (FF: refused) to
// standard output, after "REFUSED " when DOS refused a set; the return
// code is 1 then, else 0.
#include "testbed/lib/tb.h"

extern "C" uint8_t tb_main(uint16_t) {
    const char* setting = tb_tail();
    while (*setting == ' ') ++setting;
    bool ok = !*setting || tb_set_memory_mode(setting);
    static char text[18];
    tb_memory_mode_text(text);
    if (!ok) tb_puts("REFUSED ");
    tb_puts(text);
    tb_nl();
    return ok ? 0 : 1;
}
