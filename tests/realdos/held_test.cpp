// On the real kernel, what MS-DOS showed: a Break key at the fatal stop
// reaches no shell, and the guest's opens in every sharing mode under a
// station code reach DOS as deny none and open.
#include <gtest/gtest.h>

#include <string>

#include "lane.h"

namespace {

class Held : public RealDosTest {};

// The guest cuts the swap file, so the read-back stops at the fatal
// message; the person presses the Break key there. The launcher ends, and
// the batch file goes on to its end without the shell's question.
TEST_F(Held, BreakAtTheFatalStopReachesNoShell) {
    Lane m(Mode::HardDisk);
    m.launch("SHORT");
    int fatal = 0;
    const int status = m.go([&](const Event& e) {
        if (e.kind != Event::Fatal) return false;
        ++fatal;
        m.pause(1);
        m.key("ctrl-pause");
        return true;
    });
    EXPECT_EQ(status, 1) << "QEXIT: the batch file ran to its end\n" << joined(m.events());
    EXPECT_EQ(fatal, 1) << joined(m.events());
    EXPECT_FALSE(m.seen_text("Terminate batch")) << joined(m.seen());
    EXPECT_EQ(m.rc("RC.TXT"), 0);
}

// Compatibility, deny all, deny write, deny read and deny none with the
// inherit bit: each opens the station's file.
TEST_F(Held, TheGuestOpensInEverySharingMode) {
    Lane m(Mode::HardDisk, 2, "07");
    m.guest_calls = "C DEF_DATA.3D,C 3DCONFIG.3DS,O02 DEF_DATA.3D,O12 DEF_DATA.3D,O22 DEF_DATA.3D,"
                    "O32 DEF_DATA.3D,OC2 DEF_DATA.3D";
    m.launch();
    const int status = m.go();
    EXPECT_EQ(status, 1) << joined(m.events());
    m.expect_host_intact();
    m.expect_guest_ran();
    const std::string g = m.guest_log();
    for (const char* mode : {"02", "12", "22", "32", "C2"}) {
        const std::string line = field(g, std::string("FILE O") + mode + " DE07DATA.3D AX");
        EXPECT_TRUE(line.ends_with(" CF=0")) << mode << "\n" << g;
    }
}

}  // namespace
