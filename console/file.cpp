#include "console/file.h"

#include "console/dos.h"
#include "console/state.h"

// Open and create fill the slot only on success (the wrappers write the
// handle only when DOS gave one).
bool file_open(const char* name) { return dos_open(name, OPEN_READ_WRITE, &console_state.current_handle); }

bool file_create(const char* name) { return dos_create(name, &console_state.current_handle); }

// DOS writes the directory entry, the FAT and the last sector at Close, so
// a file just written is only complete when this succeeds.
bool file_close() {
    uint16_t h = console_state.current_handle;
    if (!h) return true;
    console_state.current_handle = 0;
    return dos_close(h);
}
