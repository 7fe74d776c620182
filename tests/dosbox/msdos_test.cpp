// What MS-DOS does that DOSBox does not, modelled by the test helper: its
// console driver holds a Break key until DOS's next console call
// (HOLDBREAK), its Open File refuses a sharing field above deny none
// (OPENCHECK); and a DOS that does not show where it keeps the current
// PSP (21h/5D06h refused, or pointing at a word that is not the current
// PSP). Also the caller's whole ESP across a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosbox.h"
#include "screen_texts.h"
#include "shared.h"

namespace {

struct Scenario : Dosbox {
    // guest: where the test guest goes; false leaves it out (the start
    // error report). swap_dir: false leaves out \3D\3DSYS (the write error
    // report).
    Scenario(Mode m, bool guest = true, bool swap_dir = true) {
        put(dos_program("LAUNCH.EXE"), "LAUNCH.EXE");
        put(dos_program("QRLUTL.EXE"), "QRLUTL.EXE");
        put(dos_program("HOST.EXE"), "HOST.EXE");
        put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
        put(dos_program("HPROBE.EXE"), "HPROBE.EXE");
        mode_disks(*this, m, guest, swap_dir);
        env("HOST_FLAGS", mode_flags(m));
        // the first disk's ten pieces and one more: a second swap disk
        env("HOST_PARAS", m == Mode::SingleDrive ? "5100" : "1C00");
    }
    void helper(const std::string& keys, const std::string& lines) {
        write("CFG.TXT", "LOGSIZE 48\r\nKEYTICKS 37\r\nKEYS" + keys + "\r\n" + lines + "DUMPTO C:\\EXHAUST.LOG\r\n");
        cmd("TBHELP CFG.TXT > NUL");
    }
    // The launcher, then a program's console status check in the shell.
    void launch() {
        cmd("LAUNCH.EXE /RUN HOST.EXE > OUT.TXT");
        errorlevel_to("C:\\RC.TXT");
        cmd("C:\\HPROBE.EXE N > C:\\PROBE.TXT");
        cmd("C:\\TBHELP.EXE /DUMP C:\\HELPER.LOG > NUL");
        run();
    }
};

// MS-DOS's console driver holds the Break key (the BIOS gives it as 0000h,
// which the launcher's waits pass over; a BREAK rule holds one at a call
// of the launcher's) until the next console call of anyone's. The launcher
// takes it while its own INT 23h is in place: the host's console call
// after the run, and the program after a fatal stop, raise nothing. Where
// the launcher shows a message after the Break, its Display String takes
// it already; after the last one (the write error report, the last disk
// prompt, the read-back, the fatal stop) only the launcher's own console
// status check does.
struct HeldCase {
    const char* name;
    Mode mode;
    std::string keys;
    std::string lines = "";  // more helper lines
    std::string shown = "";  // the launcher's screen, for the rows that end in a report
    bool guest = true, swap_dir = true;
    bool fatal = false;      // the launcher ends at its fatal stop
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

// SingleDrive's five prompts: the first disk, the second, the program
// disk, then the first and second again at the read-back.
std::string break_before_enter(int k, int prompts) { return enters(k - 1) + " 0000" + enters(prompts - k + 1); }

const HeldCase kHeld[] = {
    {"WriteErrorReport", Mode::HardDisk, " 0000 1C0D", "", kRunning + kErrorWriting + kReturn, true, false},
    {"StartErrorReport", Mode::HardDisk, " 0000 1C0D", "", kRunning + kErrorRunning + kReturn + kReturning, false},
    {"TwoDrivePrompt", Mode::TwoDrive, " 0000 1C0D"},
    {"SingleDrivePrompt1", Mode::SingleDrive, break_before_enter(1, 5)},
    {"SingleDrivePrompt2", Mode::SingleDrive, break_before_enter(2, 5)},
    {"SingleDrivePrompt3", Mode::SingleDrive, break_before_enter(3, 5)},
    {"SingleDrivePrompt4", Mode::SingleDrive, break_before_enter(4, 5)},
    {"SingleDrivePrompt5", Mode::SingleDrive, break_before_enter(5, 5)},
    // BREAK=OFF: DOS looks for it at no disk call; after the read-back's
    // first piece the launcher shows nothing more
    {"HardDiskSwapOut", Mode::HardDisk, "", "TARGET LAUNCH.EXE\r\nBREAK 40 1\r\n"},
    {"HardDiskReadBack", Mode::HardDisk, "", "TARGET LAUNCH.EXE\r\nBREAK 3F 1\r\n"},
    // the guest cuts the swap file: the read-back stops, the Break is the key
    {"FatalStop", Mode::HardDisk, " 0000", "", kRunning + kReturning + kFatal, true, true, true},
};

class HeldBreak : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldBreak, IsTakenByTheLauncherAndNeverReachesTheHostOrTheShell) {
    const HeldCase& c = GetParam();
    Scenario s(c.mode, c.guest, c.swap_dir);
    if (c.fatal) s.env("GUEST_DO", "SHORT");
    s.helper(c.keys, "HOLDBREAK\r\n" + c.lines);
    s.launch();
    auto dos = s.read("HELPER.LOG"), log = s.read("HOST.LOG"), out = s.read("OUT.TXT");
    auto context = out + log + dos;

    EXPECT_EQ(lines_starting(dos, "BREAK HELD").size(), 1u) << "the Break key was pressed once\n" << context;
    // raised once, at a console call while the launcher ran, and ignored there
    auto raised = lines_starting(dos, "BREAK 0");
    ASSERT_EQ(raised.size(), 2u) << context;
    EXPECT_TRUE(raised[1].ends_with(" -> IRET")) << raised[1];
    EXPECT_TRUE(lines_starting(dos, "23 CS=").empty()) << "a handler not the launcher's got it\n" << dos;
    EXPECT_EQ(s.read("PROBE.TXT"), "N AL=00\r\n") << "the next program's console call\n" << dos;
    EXPECT_FALSE(s.exists("EXHAUST.LOG")) << "a prompt more than the keys\n" << context;
    if (c.fatal) {
        EXPECT_EQ(out, c.shown) << context;
        return;
    }
    EXPECT_EQ(lines_starting(log, "CONSOLE=").size(), 1u) << "the host's console call came back\n" << context;
    EXPECT_TRUE(has_line(log, "HOST INTACT")) << context;
    if (!c.shown.empty()) EXPECT_EQ(out, c.shown + kIntact) << context;
    EXPECT_EQ(s.rc("C:\\RC.TXT"), 0);
}
INSTANTIATE_TEST_SUITE_P(Rows, HeldBreak, ::testing::ValuesIn(kHeld), ByName());

// The guest's opens under a station code, in every sharing mode, on a DOS
// whose Open File refuses a sharing field above deny none: each reaches
// DOS as deny none with its access and inherit bits, and opens.
TEST(DenyNone, TheGuestOpensInEveryModeUnderAStationCode) {
    Scenario s(Mode::HardDisk);
    const std::vector<std::pair<std::string, std::string>> modes = {
        {"00", "40"}, {"12", "42"}, {"22", "42"}, {"32", "42"}, {"42", "42"}, {"A2", "C2"}, {"80", "C0"}};
    // the guest runs in C:\3D; its list holds some 120 characters
    std::string files;
    for (auto& m : modes) files += (files.empty() ? "" : ",") + std::string("O") + m.first + " DEF_DATA.3D";
    s.write("3D\\DE07DATA.3D", "station file");
    s.env("HOST_STATION", "07");
    s.env("GUEST_FILES", files);
    s.helper("", "OPENCHECK\r\n");
    s.launch();
    auto dos = s.read("HELPER.LOG"), guest = s.read("GUEST.LOG");
    std::vector<std::string> opens;
    for (auto& l : lines_starting(dos, "21 3D "))
        if (l.find(" NAME=DE07DATA.3D ") != std::string::npos) opens.push_back(l);
    ASSERT_EQ(opens.size(), modes.size()) << dos;
    for (size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(opens[i].substr(0, 11), "21 3D AL=" + modes[i].second) << "asked " << modes[i].first;
        EXPECT_TRUE(opens[i].ends_with(" CF=0")) << opens[i];
    }
    EXPECT_TRUE(has_line(s.read("HOST.LOG"), "HOST INTACT")) << guest;
}

// The helper's OPENCHECK is what the row above leans on: without the
// launcher, a deny mode with the deny-none bit ORed in is refused.
TEST(DenyNone, TheHelperRefusesWhatMsDosRefuses) {
    Dosbox s;
    s.put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
    s.put(dos_program("C3.VKT"), "GUEST.EXE");
    s.write("A.TXT", "a");
    s.write("CFG.TXT", "OPENCHECK\r\n");
    s.env("GUEST_FILES", "O40 A.TXT,O52 A.TXT,O62 A.TXT,O72 A.TXT,O42 A.TXT");
    s.cmd("TBHELP CFG.TXT > NUL");
    s.cmd("GUEST.EXE > NUL");
    s.cmd("TBHELP /DUMP C:\\HELPER.LOG > NUL");
    s.run();
    std::vector<std::string> results;
    for (auto& l : lines_starting(s.read("HELPER.LOG"), "21 3D "))
        if (l.find(" NAME=A.TXT ") != std::string::npos)
            results.push_back(l.substr(9, 2) + (l.ends_with(" FAIL -> AX=000C CF=1") ? " REFUSED" : " OPENED"));
    EXPECT_EQ(results, (std::vector<std::string>{"40 OPENED", "52 REFUSED", "62 REFUSED", "72 REFUSED", "42 OPENED"}))
        << s.read("HELPER.LOG");
}

// A DOS that does not show where it keeps the current PSP: the launcher
// says so in a line, starts nothing, hooks nothing and returns 1.
struct SdaCase {
    const char* name;
    const char* helper;
};
void PrintTo(const SdaCase& c, std::ostream* os) { *os << c.name; }
const SdaCase kSda[] = {
    {"Refused", "FAIL 5D 1 0001\r\n"},
    {"NotTheCurrentPsp", "SDA ZERO\r\n"},
};

class UnknownCurrentPsp : public ::testing::TestWithParam<SdaCase> {};

TEST_P(UnknownCurrentPsp, StartsNothingAndSaysSo) {
    Scenario s(Mode::HardDisk);
    s.write("CFG.TXT", std::string(GetParam().helper));
    s.cmd("TBHELP CFG.TXT > NUL");
    s.cmd("C:\\HPROBE.EXE G:16 > C:\\BEFORE.TXT");
    s.cmd("LAUNCH.EXE /RUN HOST.EXE > OUT.TXT");
    s.errorlevel_to("C:\\RC.TXT");
    s.cmd("C:\\HPROBE.EXE G:16 > C:\\AFTER.TXT");
    s.cmd("C:\\TBHELP.EXE /DUMP C:\\HELPER.LOG > NUL");
    s.run();
    auto dos = s.read("HELPER.LOG");
    EXPECT_EQ(s.read("OUT.TXT"), "LAUNCH.EXE cannot run: this DOS does not show where it keeps its current PSP\r\n")
        << dos;
    EXPECT_EQ(s.rc("C:\\RC.TXT"), 1);
    EXPECT_FALSE(s.exists("UTIL.LOG")) << "the utility was started";
    EXPECT_FALSE(s.read("BEFORE.TXT").empty());
    EXPECT_EQ(s.read("AFTER.TXT"), s.read("BEFORE.TXT")) << "INT 16h as before";
}
INSTANTIATE_TEST_SUITE_P(Rows, UnknownCurrentPsp, ::testing::ValuesIn(kSda), ByName());

// A 32-bit host may keep something in ESP's upper half: it comes back
// from a service check and from a run.
TEST(CallerStack, TheUpperHalfOfEspComesBack) {
    Scenario s(Mode::HardDisk);
    s.env("HOST_ESPHIGH", "5E5E");
    s.env("HOST_CHECK", "80,00");
    s.helper("", "");
    s.launch();
    auto log = s.read("HOST.LOG");
    EXPECT_TRUE(has_line(log, "HOST INTACT")) << log;
    auto checks = lines_starting(log, "CHECK ");
    ASSERT_EQ(checks.size(), 2u) << log;
    for (auto& c : checks) EXPECT_NE(c.find(" SAME"), std::string::npos) << c;
    auto out = lines_starting(log, "OUT ");
    ASSERT_EQ(out.size(), 1u) << log;
    EXPECT_TRUE(out[0].ends_with(" ESPHIGH=5E5E")) << out[0];
}

}  // namespace

namespace {

// The helper's HOLDBREAK on its own: the Break key (0000h) is held over a
// disk call and raised at the next console call, once.
TEST(HoldBreak, TheHelperRaisesAHeldBreakAtTheNextConsoleCallOnly) {
    Dosbox s;
    s.put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
    s.put(dos_program("HPROBE.EXE"), "HPROBE.EXE");
    s.write("CFG.TXT", "HOLDBREAK\r\nKEYS 0000\r\n");
    s.cmd("TBHELP CFG.TXT > NUL");
    s.cmd("HPROBE B:I K D:1 N N > OUT.TXT");
    s.cmd("TBHELP /DUMP C:\\HELPER.LOG > NUL");
    s.run();
    std::vector<std::string> seen;
    for (auto& l : lines(s.read("HELPER.LOG")))
        if (l.rfind("BREAK", 0) == 0 || l.rfind("16 00", 0) == 0 || l.rfind("21 0B", 0) == 0 || l.rfind("21 19", 0) == 0)
            seen.push_back(l.substr(0, l.find(" -> AX=")));
    EXPECT_EQ(seen, (std::vector<std::string>{"16 00 -> 0000", "BREAK HELD", "21 19 AL=00 BX=0000 CX=0000 DX=0000",
                                              "BREAK 0B", "BREAK 0B -> IRET", "21 0B AL=00 BX=0000 CX=0000 DX=0000",
                                              "21 0B AL=00 BX=0000 CX=0000 DX=0000"}))
        << s.read("HELPER.LOG");
    EXPECT_NE(s.read("OUT.TXT").find("N AL=00\r\nN AL=00"), std::string::npos) << s.read("OUT.TXT");
}

}  // namespace

namespace {

// Every AL an open can have, through the shipped filter (FILTDRV): with a
// station code the sharing field becomes deny none and the rest stays;
// without one the filter is never installed and AL reaches DOS as given.
struct ModeMapCase {
    const char* name;
    const char* station;
    int (*expect)(int al);
};
void PrintTo(const ModeMapCase& c, std::ostream* os) { *os << c.name; }
const ModeMapCase kModeMaps[] = {
    {"StationCode", "07", [](int al) { return (al & 0x8F) | 0x40; }},
    {"NoStationCode", "", [](int al) { return al; }},
};

class OpenModes : public ::testing::TestWithParam<ModeMapCase> {};

TEST_P(OpenModes, ReachDosAsTheTableSays) {
    const ModeMapCase& c = GetParam();
    Dosbox s;
    s.put(dos_program("FILTDRV.EXE"), "FILTDRV.EXE");
    s.put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
    s.write("A.TXT", "a");
    s.write("CFG.TXT", "LOGSIZE 40\r\n");
    if (*c.station) s.env("FD_STATION", c.station);
    s.cmd("TBHELP CFG.TXT > NUL");
    s.cmd("FILTDRV.EXE A=A.TXT > OUT.TXT");
    s.cmd("TBHELP /DUMP C:\\HELPER.LOG > NUL");
    s.run();
    std::vector<int> reached;
    for (auto& l : lines_starting(s.read("HELPER.LOG"), "21 3D "))
        if (l.find(" NAME=A.TXT ") != std::string::npos) reached.push_back(std::stoi(l.substr(9, 2), nullptr, 16));
    ASSERT_EQ(reached.size(), 256u) << s.read("OUT.TXT");
    for (int al = 0; al < 256; ++al) EXPECT_EQ(reached[al], c.expect(al)) << "AL " << std::hex << al;
}
INSTANTIATE_TEST_SUITE_P(Rows, OpenModes, ::testing::ValuesIn(kModeMaps), ByName());

}  // namespace
