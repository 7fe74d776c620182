#include "host/state.h"

#include <stddef.h>

#define AT(field, where) static_assert(offsetof(HostState, field) == where)
AT(caller_stack.off, HS_CALLER_SP);
AT(caller_stack.seg, HS_CALLER_SS);
AT(screen_service, HS_SCREEN_SERVICE);
AT(thunk_esp, HS_THUNK_ESP);
AT(query_reply, HS_QUERY_REPLY);
AT(redraw, HS_REDRAW);
#undef AT

constinit HostState host_state = {};
