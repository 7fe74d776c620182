// What the launcher keeps from its start to its exit: its PSP, the vectors
// it started with, the utility's EXEC (slot, parameters, path, command
// tail) and the locator's names and cursor. The asm reads the first fields
// at the offsets of launcher/layout.h.
#pragma once
#include <stdint.h>

#include "console/far.h"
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
    char candidate[104];
    uint16_t own_psp;
    CommandTail tail;
    uint16_t path_cursor;
    char utility_name[11];
    char path_prefix[6];
};

extern LauncherState launcher_state;
