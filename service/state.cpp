#include "service/state.h"

#include <stddef.h>

#define AT(field, where) static_assert(offsetof(ServiceState, field) == where)
AT(prev_int16, SV_PREV_INT16);
AT(caller_stack.off, SV_CALLER_SP);
AT(caller_stack.seg, SV_CALLER_SS);
AT(screen_service, SV_SCREEN_SERVICE);
AT(thunk_esp, SV_THUNK_ESP);
AT(query_reply, SV_QUERY_REPLY);
AT(redraw, SV_REDRAW);
AT(busy, SV_BUSY);
#undef AT
// service/entry.S tests the flag with AH's bit 0, launcher/entry.S clears it
// with a byte store.
static_assert(sizeof(ServiceState::busy) == 1 && __is_same(decltype(ServiceState::busy), bool));

// Busy from the start until the utility's EXEC (launcher/entry.S): a run
// request before it would write the host snapshot over start-up code.
constinit ServiceState service_state = {.busy = true};
