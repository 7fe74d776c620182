// The kit's output, a line at a time: every line goes to d:\LTEST.LOG and,
// unless it is a detail, to the screen. A check's line says PASS or FAIL
// and counts in the tally that the tag keeps.
#pragma once
#include <stdint.h>

#include "console/far.h"

namespace ltcheck {

extern uint8_t text_n;  // the length of the line being built; 0 drops it
// The log's handle while it is open: the launcher's children would inherit
// it, so a run closes it and opens it again.
extern uint16_t log_h;
extern bool log_ok;
extern const char* label;  // after PASS or FAIL: "setup: ", "run n: ", ...

void put_char(char c);
void put(const char* s);
void put_dec(uint32_t v);
void put_hex(uint32_t v, uint8_t digits);
// At most `most` characters of s, "..." when there is more.
void put_short(const char* s, uint8_t most);
void put_two(uint8_t v);  // two decimal digits
void put_pointer(FarPointer p);
void put_drive();  // the scratch drive, "d:"

// The line so far, to the log and the screen (show) or the log alone
// (note, for the details). Shown lines fit 78 columns.
void show();
void note();

// A check's line: "PASS  " or "FAIL  ", the label, then the caller's text;
// finish() shows it and counts it.
void begin(bool ok);
void finish();
void tally();  // "LTEST: n passed, m failed"

// d:\LTEST.LOG, appended to or (fresh) begun anew; false when it cannot be
// written, and then the lines go to the screen alone.
bool open_log(bool fresh);

}  // namespace ltcheck
