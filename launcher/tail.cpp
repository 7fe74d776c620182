/*
 * Copies the PSP's command tail, with tail.length as both count and write index, so it must come
 * in as 0.
 */
#include "console/far.h"
#include "launcher/startup.h"

BOOT_LATE void copy_command_tail(uint16_t psp, CommandTail& tail) {
    uint8_t n = far_read8(psp, 0x80);
    for (uint8_t i = 0; i < n && tail.length < sizeof(tail.text) - 1; ++i) {
        uint8_t ch = far_read8(psp, (uint16_t)(0x81 + i));
        if (ch == '\r') break;
        tail.text[tail.length++] = (char)ch;
    }
    // The CR is not counted in length.
    tail.text[tail.length] = '\r';
}
