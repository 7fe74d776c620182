// LTCHECK's critical-error handler (fail24.S), in place for its own calls.
#pragma once
#include <stdint.h>

#include "console/cpu.h"
#include "console/far.h"

extern "C" char fail_critical[];

namespace ltcheck {

// Disks that are not ready or are write-protected fail the call instead
// of asking Abort, Retry, Fail?; DOS puts the shell's handler back.
inline void fail_critical_errors() {
    uint16_t f = irq_save();
    far_write_pointer(0, 0x24 * 4, FarPointer{NEAR(fail_critical), code_segment()});
    irq_restore(f);
}

}  // namespace ltcheck
