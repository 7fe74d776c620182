#include "swaprun/rename.h"

#include "console/far.h"
#include "console/pattern.h"
#include "swaprun/state.h"

// The station code into seg:at+d. The offset stays in DI, where the search
// leaves it, with d as displacement.
[[gnu::always_inline]] inline void write_code(uint16_t seg, uint16_t at, uint16_t d) {
    far_write16_disp(seg, at, d, swaprun_state.station_id);
}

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
