#pragma once
#include <stdint.h>

#include "launcher/state.h"

// The utility's command tail from the PSP's: at most 79 characters, ended
// early by a CR, then a CR.
void copy_command_tail(uint16_t psp, CommandTail& tail);
