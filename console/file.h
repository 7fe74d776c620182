// The one open file: its handle lives in console_state.current_handle, so no
// operation takes a handle. A buffer starts a segment (seg:0000).
#pragma once
#include <stdint.h>

#include "console/dos.h"
#include "console/state.h"

bool file_open(const char* name);
bool file_create(const char* name);
bool file_close();  // false when DOS refused the Close
// function: 3F00h read, 4000h write; the buffer is seg:0000. Nothing asked or
// nothing open fails without DOS; nothing moved fails. Always inline: four
// arguments out of line would put one on the stack, which the launcher's
// near calls do not allow.
[[gnu::always_inline]] inline bool file_transfer(uint16_t function, uint16_t count, uint16_t seg, uint16_t* moved) {
    uint16_t h = console_state.current_handle;
    if (!count || !h || !dos_transfer(function, h, count, seg, 0, moved)) return false;
    return *moved != 0;
}
inline bool file_read(uint16_t count, uint16_t seg, uint16_t* moved) { return file_transfer(0x3F00, count, seg, moved); }
inline bool file_write(uint16_t count, uint16_t seg, uint16_t* moved) { return file_transfer(0x4000, count, seg, moved); }
