#include "console/state.h"

#include <stddef.h>

static_assert(offsetof(ConsoleState, exec_slot) == CN_EXEC_SLOT);

constinit ConsoleState console_state = {
    .msg = {MESSAGE_TABLE(MESSAGE_INIT)},
};

#ifndef HOST_BUILD
#include "console/dos.h"
constinit FarPointer dos_psp_word = {};
#endif
