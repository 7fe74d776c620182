/*
 * Defines the zeroed host record and checks the asm's offsets into it.
 */
#include "host/state.h"

#include <stddef.h>

#define AT(field, where) static_assert(offsetof(HostState, field) == where)
AT(caller_esp, HS_CALLER_ESP);
AT(caller_ss, HS_CALLER_SS);
AT(screen_service, HS_SCREEN_SERVICE);
AT(thunk_sp, HS_THUNK_SP);
AT(query_reply, HS_QUERY_REPLY);
AT(redraw, HS_REDRAW);
#undef AT
// The fields fill 15 bytes; alignment adds one.
static_assert(sizeof(HostState) == 16);

constinit HostState host_state = {};
