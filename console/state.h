// What the platform layer keeps: the EXEC's pending slot and result, the
// one open file, the message texts.
#pragma once
#include <stdint.h>

#include "console/layout.h"
#include "console/messages.h"

struct ConsoleState {
    uint16_t exec_slot;
    uint8_t exec_failed;
    Messages msg;  // bytes only: in the gap behind exec_failed
    uint16_t current_handle;  // 0: no file open
};

extern ConsoleState console_state;
