// The one open file: its handle lives in console_state.current_handle, so no
// operation takes a handle. A buffer starts a segment (seg:0000), which
// keeps every call at three arguments, all in registers.
#pragma once
#include <stdint.h>

bool file_open(const char* name);
bool file_create(const char* name);
bool file_close();  // false when DOS refused the Close
bool file_read(uint16_t count, uint16_t seg, uint16_t* moved);
bool file_write(uint16_t count, uint16_t seg, uint16_t* moved);
