// Ends the emulator the real-kernel tests run DOS in: QEXIT [n] writes n
// (decimal, default 0) to the port of QEMU's isa-debug-exit device, which
// exits with status 2n + 1. DOS's buffers are written out first, so the
// disks hold what the programs wrote. Elsewhere the port is nothing: the
// program says so and returns 1.
#include "testbed/lib/tb.h"

extern "C" void debug_exit(uint8_t code);

extern "C" uint8_t tb_main(uint16_t) {
    const char* tail = tb_tail();
    while (*tail == ' ') ++tail;
    uint8_t code = (uint8_t)tb_parse_dec(tail);
    dos_disk_reset();
    debug_exit(code);
    tb_puts("QEXIT: no QEMU debug-exit device at port F4h\r\n");
    return 1;
}
