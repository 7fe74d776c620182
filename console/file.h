// The one open file: its handle lives in console_state.current_handle, so no
// operation takes a handle. Buffers are far (segment:offset).
#pragma once
#include <stdint.h>

bool file_open(const char* name);
bool file_create(const char* name);
bool file_close();  // false when DOS refused the Close
bool file_read(uint16_t count, uint16_t seg, uint16_t off, uint16_t* moved);
bool file_write(uint16_t count, uint16_t seg, uint16_t off, uint16_t* moved);
