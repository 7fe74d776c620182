#pragma once
#include <stdint.h>

#include "launcher/state.h"

// Paragraphs kept from the PSP on: (L + 1,500) / 16 + 1, L being the offset
// of the last resident byte counted from 0400h.
uint16_t resident_paragraphs();

// The utility's command tail from the PSP's: at most 79 characters, ended
// early by a CR, then a CR.
void copy_command_tail(uint16_t psp, CommandTail& tail);
