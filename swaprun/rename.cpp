#include "swaprun/rename.h"

#include "console/far.h"
#include "launcher/pattern.h"
#include "swaprun/state.h"

// The data-file pattern, its code at offset 2; then, only when it was not
// found, the configuration-file pattern, its code at offset 6.
void rename_for_station(uint16_t off, uint16_t seg) {
    uint16_t at;
    const char* pattern = swaprun_names.data_pattern;
    for (uint8_t code_at = 2; code_at <= 6; code_at += 4, pattern = swaprun_names.config_pattern) {
        if (find_pattern(pattern, seg, off, TextForm::Name, &at)) {
            far_write16(seg, (uint16_t)(at + code_at), swaprun_state.station_id);
            return;
        }
    }
}
