#include "service/state.h"

#include <stddef.h>

static_assert(offsetof(ServiceState, prev_int16) == SV_PREV_INT16);
static_assert(offsetof(ServiceState, busy) == SV_BUSY);
// service/entry.S tests the flag with AH's bit 0, launcher/entry.S clears it
// with a byte store.
static_assert(sizeof(ServiceState::busy) == 1 && __is_same(decltype(ServiceState::busy), bool));

// Busy from the start until the utility's EXEC (launcher/entry.S): a run
// request before it would write the host snapshot over start-up code.
constinit ServiceState service_state = {.busy = true};
