// What the platform layer keeps: the launcher's process as DOS knows it
// (the vectors it started with, its PSP, the utility's EXEC), the pending
// EXEC's slot, the one open file, the message texts. The asm reads the
// first fields at the offsets of console/layout.h.
#pragma once
#include <stdint.h>

#include "console/exec.h"
#include "console/layout.h"
#include "console/messages.h"
#include "console/vectors.h"

struct ConsoleState {
    VectorSnapshot startup_vectors;
    ExecSlot utility_slot;
    ExecParams exec;  // the utility's, and with another tail the guest's
    uint16_t own_psp;
    uint16_t exec_slot;  // the pending EXEC's ExecSlot, a near address
    Messages msg;  // bytes only
    uint16_t current_handle;  // 0: no file open
};

extern ConsoleState console_state;
