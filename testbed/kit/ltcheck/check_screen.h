// The check of what the launcher showed, as the screen keeps it after the
// run: its lines, then the host's.
#pragma once
#include <stdint.h>

namespace ltcheck {

// The top rows, read before anything else is shown.
extern char screen[8][81];
// Row r of the text screen, trailing blanks dropped.
void read_screen_row(uint8_t r, char* out);

void check_screen(uint8_t mode);

}  // namespace ltcheck
