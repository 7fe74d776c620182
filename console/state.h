// What the platform layer keeps: the launcher's process as DOS knows it,
// the message texts and the one open file. The asm reads the process's
// fields at the offsets of console/layout.h.
#pragma once
#include <stdint.h>

#include "console/exec.h"
#include "console/layout.h"
#include "console/messages.h"
#include "console/vectors.h"

// The launcher's process: the vectors it started with, the utility's EXEC
// (its stack slot and parameters), its PSP, and which EXEC is pending.
struct LauncherProcess {
    VectorSnapshot startup_vectors;
    ExecSlot utility_slot;
    ExecParams exec;  // the utility's, and with another tail the guest's
    uint16_t own_psp;
    uint16_t exec_slot;  // the pending EXEC's ExecSlot, a near address
};

struct ConsoleState {
    LauncherProcess process;
    Messages msg;  // bytes only
    uint16_t current_handle;  // 0: no file open
};

extern ConsoleState console_state;
