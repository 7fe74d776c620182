// The two private functions, called by service/entry.S on the private stack
// with the caller's registers saved there. Gives back the caller's AX.
#include "console/cpu.h"
#include "host/host.h"
#include "host/state.h"
#include "service/state.h"
#include "swaprun/run.h"

// service/entry.S passes only these two.
constexpr uint16_t kServiceCheck = SV_SERVICE_CHECK, kRunRequest = SV_RUN_REQUEST;

extern "C" uint16_t service_call(uint16_t function) {
    host_state.redraw = 0;
    uint16_t s = host_state.caller_ss;
    // The service check asks no proof of the caller; a run request does,
    // before anything of the host is read.
    bool check = function == kServiceCheck;
    if (!check && !check_caller(s)) return kRunRequest;
    host_state.host_flags = fetch_host_flags(s);
    // One fetch for both: g++ would copy it into each branch (16 bytes).
    if (opaque(check)) return service_check_reply(host_state.host_flags);
    service_state.busy = true;
    run_swapped();
    service_state.busy = false;
    // Read again: the host's data was out of memory during the run.
    host_state.screen_service = host::screen_service(host_state.caller_ss);
    host_state.redraw = 1;
    return kRunRequest;
}
