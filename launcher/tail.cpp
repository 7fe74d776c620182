#include "console/dos_defs.h"
#include "console/far.h"
#include "launcher/tail.h"

BOOT_LATE void copy_command_tail(uint16_t psp, CommandTail& tail) {
    uint8_t n = far_read8(psp, PSP_TAIL);
    for (uint8_t i = 0; i < n && tail.length < sizeof(tail.text) - 1; ++i) {
        uint8_t ch = far_read8(psp, (uint16_t)(PSP_TAIL + 1 + i));
        if (ch == '\r') break;
        tail.text[tail.length++] = (char)ch;
    }
    tail.text[tail.length] = '\r';
}
