// What the run's programs noted in U.LOG, H.LOG and G.LOG, each line also
// copied into the kit's log: what the checks of a run judge.
#pragma once
#include <stdint.h>

namespace ltcheck {

struct Facts {
    bool util_log, util_ran, util_runfail, util_exit;
    bool host_log, host_setup_failed, service_seen;
    bool guest_log, guest_exit;
    uint16_t service, util_parent, guest_parent;
    char util_program[80], verdict[80], guest_program[80], guest_cwd[80];
};
extern Facts facts;

void gather();

}  // namespace ltcheck
