// What only the start-up reads: the utility's path and command tail, the
// locator's names and cursor (console/sections.h). What the launcher keeps
// from its start to its exit is its process's, in console/state.h.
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
