// What the launcher keeps from its start to its exit: its PSP, the vectors
// it started with, the utility's EXEC slot and parameters. The asm reads
// the first fields at the offsets of launcher/layout.h. The utility's path
// and command tail and the locator's names and cursor are start-up only
// (console/sections.h).
#pragma once
#include <stdint.h>

#include "console/far.h"
#include "console/sections.h"
#include "console/vectors.h"
#include "launcher/layout.h"

struct CommandTail {
    uint8_t length;
    char text[80];  // at most 79 characters, then CR
};

struct [[gnu::packed]] ExecParams {
    uint16_t environment;
    FarPointer tail;
    FarPointer fcb1;
    FarPointer fcb2;
};
static_assert(sizeof(ExecParams) == 14);

struct LauncherState {
    VectorSnapshot startup_vectors;
    uint16_t launcher_ss, launcher_sp;
    ExecParams exec;  // the utility's, and with another tail the guest's
    uint16_t own_psp;
};

extern LauncherState launcher_state;

// Read by the utility's EXEC: behind the host snapshot. launcher/entry.S
// passes the candidate as the start of `boot`.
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
