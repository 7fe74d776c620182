#include "console/dos.h"
#include "console/sections.h"
#include "launcher/locator.h"

BOOT_LATE bool utility_exists(const char* candidate) {
    uint16_t handle;
    if (!dos_open(candidate, OPEN_READ_WRITE, &handle)) return false;
    dos_close(handle);
    return true;
}
