// What the platform layer keeps: the EXEC's pending slot, the
// one open file, the message texts.
#pragma once
#include <stdint.h>

#include "console/layout.h"
#include "console/messages.h"

struct ConsoleState {
    uint16_t exec_slot;
    Messages msg;  // bytes only
    uint16_t current_handle;  // 0: no file open
};

extern ConsoleState console_state;
