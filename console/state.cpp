/*
 * Defines the platform layer's one record and fails the build if an asm offset drifts.
 */
#include "console/state.h"

#include <stddef.h>

static_assert(offsetof(ConsoleState, process.startup_vectors) == CN_STARTUP_VECTORS);
static_assert(offsetof(ConsoleState, process.utility_slot) == CN_UTILITY_SLOT);
static_assert(offsetof(ConsoleState, process.exec) == CN_EXEC_PARAMS);
static_assert(offsetof(ConsoleState, process.own_psp) == CN_OWN_PSP);
static_assert(offsetof(ConsoleState, process.exec_slot) == CN_EXEC_SLOT);

// Everything but the texts starts zero, so current_handle says no file is open.
constinit ConsoleState console_state = {
    .msg = {MESSAGE_TABLE(MESSAGE_INIT)},
};

#ifndef HOST_BUILD
#include "console/dos.h"
constinit FarPointer dos_psp_word = {};
#endif
