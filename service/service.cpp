// The two private functions, called by service/entry.S on the private stack
// with the caller's registers in resident.regs.
#include "launcher/resident.h"
#include "service/host.h"
#include "swaprun/run.h"

extern "C" void service_call(uint16_t function) {
    resident.redraw_ax = 0;
    uint16_t s = resident.caller_stack.seg;
    if (function == 0x3353) {
        resident.host_flags = fetch_host_flags(s);
        resident.regs.eax = (resident.regs.eax & 0xFFFF0000u) | service_check_reply(resident.host_flags);
        return;
    }
    if (!check_caller(s)) return;
    resident.busy = 1;
    resident.host_flags = fetch_host_flags(s);
    run_swapped();
    resident.busy = 0;
    // Read again: the host's data was out of memory during the run.
    resident.screen_service = host::screen_service(s);
    bool switched = resident.query_reply == 6;
    resident.redraw_ax = switched ? 0x0306 : 0x000C;
    resident.redraw_cl = resident.query_reply;
}
