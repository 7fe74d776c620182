// The one open file: its handle lives in console_state.current_handle, so no
// operation takes a handle. A buffer starts a segment (seg:0000), which
// keeps every call at three arguments, all in registers.
#pragma once
#include <stdint.h>

bool file_open(const char* name);
bool file_create(const char* name);
bool file_close();  // false when DOS refused the Close
// fn: 3Fh read, 40h write; the buffer is seg:0000. The function rides in
// the count's upper half: a fourth argument would go on the stack, which
// the launcher's near calls do not allow.
bool file_move(uint32_t fn_count, uint16_t seg, uint16_t* moved);
inline bool file_transfer(uint8_t fn, uint16_t count, uint16_t seg, uint16_t* moved) {
    return file_move((uint32_t)fn << 16 | count, seg, moved);
}
inline bool file_read(uint16_t count, uint16_t seg, uint16_t* moved) { return file_transfer(0x3F, count, seg, moved); }
inline bool file_write(uint16_t count, uint16_t seg, uint16_t* moved) { return file_transfer(0x40, count, seg, moved); }
