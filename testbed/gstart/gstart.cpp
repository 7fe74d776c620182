// Driver for the guest start: sets the state up as the launcher and the
// run sequence would, then enters the guest directory and starts C3.VKT
// with the launcher's own code. Its report goes to a file, so standard
// output holds only what the launcher's code shows.
//   GS_FLAGS    HostFlags, hex (default 0: HardDisk)
//   GS_DRIVE    the system drive letter (default C)
//   GS_STATION  two characters: the file filter goes in before the start
//   GS_LOG      report file (default C:\GSTART.LOG)
#include "console/cpu.h"
#include "console/state.h"
#include "launcher/state.h"
#include "host/state.h"
#include "swaprun/state.h"
#include "launcher/tail.h"
#include "swaprun/filter.h"
#include "swaprun/guest.h"
#include "testbed/guest/out.h"
#include "testbed/lib/tb.h"

static char buf[80];

extern "C" uint8_t tb_main(uint16_t psp) {
    console_state.process.own_psp = psp;
    if (tb_getenv("GS_FLAGS", buf, sizeof buf)) host_state.host_flags = (uint8_t)tb_parse_hex(buf);
    swaprun_state.system_drive = tb_getenv("GS_DRIVE", buf, sizeof buf) ? (uint8_t)buf[0] : 'C';
    if (tb_getenv("GS_STATION", buf, sizeof buf) && buf[0] && buf[1])
        swaprun_state.station_id = (uint16_t)((uint8_t)buf[0] | (uint8_t)buf[1] << 8);

    // As the launcher leaves them for the utility.
    copy_command_tail(psp, boot.tail);
    console_state.process.exec.environment = far_read16(psp, 0x2C);
    console_state.process.exec.tail = FarPointer{NEAR(&boot.tail), code_segment()};
    console_state.process.exec.fcb1 = FarPointer{0x5C, psp};
    console_state.process.exec.fcb2 = FarPointer{0x6C, psp};

    bool entered = enter_guest_directory();
    uint8_t drive = dos_current_disk();
    bool started = false;
    FarPointer int21 = vector_get(0x21);
    if (entered) {
        prepare_file_filter();  // the launcher does it at its start
        install_file_filter();
        started = start_guest();
        irq_disable();
        vector_set(0x21, int21);
        irq_enable();
    }
    uint16_t key = bios_key_waiting() ? bios_read_key() : 0;

    if (!tb_getenv("GS_LOG", buf, sizeof buf)) {
        const char def[] = "C:\\GSTART.LOG";
        for (uint16_t i = 0; i < sizeof def; ++i) buf[i] = def[i];
    }
    out(entered ? "ENTER=OK DRIVE=" : "ENTER=FAIL DRIVE=");
    out_char((char)('A' + drive));
    out_nl();
    out(!entered ? "START=NONE" : started ? "START=OK" : "START=FAIL");
    out_nl();
    out("NEXTKEY=");
    out_hex(key, 4);
    out_nl();
    out_flush(buf);
    return 0;
}
