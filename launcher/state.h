// What only the start-up reads: the utility's path and command tail, the
// locator's names and cursor (console/sections.h); and the one thing of the
// launcher's own that stays to its exit. Its process as DOS knows it is in
// console/state.h.
#pragma once
#include <stdint.h>

#include "console/sections.h"

struct CommandTail {
    uint8_t length;
    char text[80];  // at most 79 characters, then CR
};

// Read by the utility's EXEC, so laid last of the start-up data
// (console/sections.h). launcher/entry.S passes the candidate as the start
// of `boot`.
struct BootState {
    char candidate[104];
    CommandTail tail;
};

struct BootNames {
    uint16_t path_cursor;
    char utility_name[11];
    char path_prefix[6];
};

extern BootState boot;
extern BootNames boot_names;

// Kept from the start to the exit: the allocation strategy a launcher
// loaded high found, which launcher/entry.S puts back when the utility
// ends; FFFFh when it was not changed.
struct LauncherState {
    uint16_t found_strategy;
};

extern LauncherState launcher_state;
