/*
 * Builds the shared console state at compile time.
 */
#include "console/state.h"

#include <stddef.h>

static_assert(offsetof(ConsoleState, exec_slot) == CN_EXEC_SLOT);

// Fields not named here start at zero, so no file is open.
constinit ConsoleState console_state = {
    .msg = {MESSAGE_TABLE(MESSAGE_INIT)},
};
