// The example host of the integrator's guide (testbed/example), run as an
// integrator would first run it: it says the guest ran only when it did.
#include <gtest/gtest.h>

#include <string>

#include "dosbox.h"
#include "screen_texts.h"
#include "shared.h"

namespace {

const std::string kRan = "EXAMPLE: the guest ran: it made C:\\3D\\DE07DATA.3D\r\n";
const std::string kNotRun = "EXAMPLE: the guest did not run: no C:\\3D\\DE07DATA.3D\r\n";

struct Case {
    const char* name;
    bool guest;        // C:\3D\C3.VKT is there
    bool launcher;     // LAUNCH.EXE below the utility
    bool as_utility;   // the example is the utility itself
    std::string shown; // what the user saw, the example's line last
    const char* utility_log;  // the stand-in's line for the example's return code
};

const Case kCases[] = {
    {"GuestRuns", true, true, false, kRunning + kReturning + kRan, "RAN EXAMPLE.EXE RC=0"},
    // a file from an earlier run is no sign: the example deletes it first
    {"GuestMissing", false, true, false, kRunning + kErrorRunning + kReturn + kReturning + kNotRun,
     "RAN EXAMPLE.EXE RC=1"},
    {"NoLauncher", true, false, false, "EXAMPLE: no launcher: INT 16h AX=3353h gave 3353\r\n",
     "RAN EXAMPLE.EXE RC=2"},
    // the launcher answers any program that calls while the utility runs,
    // the utility too
    {"ExampleIsTheUtility", true, true, true, kRunning + kReturning + kRan, nullptr},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ExampleHost : public ::testing::TestWithParam<Case> {};

TEST_P(ExampleHost, SaysWhetherTheGuestRan) {
    const Case& c = GetParam();
    Dosbox s;
    s.put(dos_program("LAUNCH.EXE"), "LAUNCH.EXE");
    s.put(dos_program(c.as_utility ? "EXAMPLE.EXE" : "QRLUTL.EXE"), "QRLUTL.EXE");
    s.put(dos_program("EXAMPLE.EXE"), "EXAMPLE.EXE");
    s.make_dir("3D\\3DSYS");
    if (c.guest) s.put(dos_program("C3.VKT"), "3D\\C3.VKT");
    s.write("3D\\DE07DATA.3D", "from an earlier run\r\n");
    s.env("GUEST_FILES", "C DEF_DATA.3D");
    if (!c.guest) {
        // the ENTER that answers "Error running Corvista!"
        s.put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
        s.write("CFG.TXT", "KEYS 1C0D\r\n");
        s.cmd("TBHELP CFG.TXT > NUL");
    }
    if (c.as_utility) s.cmd("LAUNCH.EXE > OUT.TXT");
    else s.cmd(std::string(c.launcher ? "LAUNCH.EXE" : "QRLUTL.EXE") + " /RUN EXAMPLE.EXE > OUT.TXT");
    s.errorlevel_to("C:\\RC.TXT");
    s.run();
    EXPECT_EQ(s.read("OUT.TXT"), c.shown);
    if (c.utility_log) EXPECT_NE(s.read("UTIL.LOG").find(c.utility_log), std::string::npos) << s.read("UTIL.LOG");
    else EXPECT_EQ(s.rc("C:\\RC.TXT"), 0) << "the example's return code is the launcher's 0 here";
    const std::string guest = s.read("GUEST.LOG");
    EXPECT_EQ(guest.find("EXIT") != std::string::npos, c.guest && c.launcher) << guest;
    EXPECT_EQ(s.exists("3D\\DE07DATA.3D"), c.guest || !c.launcher);
}
INSTANTIATE_TEST_SUITE_P(Rows, ExampleHost, ::testing::ValuesIn(kCases), ByName());

}  // namespace
