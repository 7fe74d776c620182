// Screen and keyboard: the messages, the disk prompts, the waits, the error
// reports and the fatal stop. Every text is a field of console_state.msg.
#pragma once
#include <stdint.h>

#include "console/state.h"

// Where the swap goes, which decides the disks to ask for.
enum class SwapMode : uint8_t { HardDisk, TwoDrive, SingleDrive };

enum class DiskPrompt : uint8_t { FirstSwap, SecondSwap, Program };

// Whether a prompt is shown in a swap mode (pure; tested on the host).
bool prompt_applies(DiskPrompt which, SwapMode mode);

void clear_screen();
void print_text(const char* message);
uint8_t wait_key();
void wait_enter();
void prompt_disk(DiskPrompt which, SwapMode mode);
void report_and_wait(const char* message);
[[noreturn]] void fatal_stop();
void show_standby(const char* message);  // message: what comes before "....Please standby"
