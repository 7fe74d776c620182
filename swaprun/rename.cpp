#include "swaprun/rename.h"

#include "console/far.h"
#include "console/pattern.h"
#include "swaprun/state.h"

// The station code into seg:at+d. In the DOS build the offset stays in DI,
// where the search leaves it, with d as displacement: no addition.
#ifdef HOST_BUILD
static void write_code(uint16_t seg, uint16_t at, uint16_t d) {
    far_write16(seg, (uint16_t)(at + d), swaprun_state.station_id);
}
#else
[[gnu::always_inline]] inline void write_code(uint16_t seg, uint16_t at, uint16_t d) {
    asm volatile("movw %w0, %%fs\n\tmovw %1, %%fs:%c3(%w2)"
                 :
                 : "rm"(seg), "r"(swaprun_state.station_id), "D"(at), "i"(d)
                 : "memory");
}
#endif

// The data-file pattern, its code at offset 2; then, only when it was not
// found, the configuration-file pattern, its code at offset 6. A search
// that finds nothing gives the offset it started at: the second one starts
// from there, where the register holds it already.
void rename_for_station(uint16_t off, uint16_t seg) {
    uint16_t at;
    if (find_pattern(swaprun_names.data_pattern, seg, off, TextForm::Name, &at))
        write_code(seg, at, 2);
    else if (find_pattern(swaprun_names.config_pattern, seg, at, TextForm::Name, &at))
        write_code(seg, at, 6);
}
