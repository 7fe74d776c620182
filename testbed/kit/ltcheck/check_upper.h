// The LH run: made only where a free upper memory block holds the launcher,
// and its last check says where LH put it.
#pragma once
#include <stdint.h>

namespace ltcheck {

extern uint16_t upper_free;  // before the LH run, in paragraphs

// Whether DOS links upper memory with a free block that holds the launcher
// as its header asks to be loaded; else a line that says why not.
bool high_run_possible();
void check_high();

}  // namespace ltcheck
