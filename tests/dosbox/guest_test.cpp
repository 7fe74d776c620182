// The guest start on the real code in DOSBox: GSTART sets the state up as
// the launcher and the run sequence would and calls
// enter_guest_directory and start_guest; the test guest C3.VKT logs what it
// got. The resident test helper feeds keys, logs DOS calls and stands for
// DOS 2.x.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosbox.h"
#include "shared.h"

namespace {

const char kProgramPrompt[] =
    "Please insert disk labeled CORVISTAPRG in drive A:\r\nPress [ENTER] when disk is inserted\r\n";
const char kStartError[] = "\r\nError running Corvista!\r\nPress [ENTER] to return to Quorel\r\n";

int index_of(const std::vector<std::string>& log, const std::string& prefix, const std::string& part = "") {
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind(prefix, 0) == 0 && log[i].find(part) != std::string::npos) return (int)i;
    return -1;
}

struct Scenario : Dosbox {
    // 'a' and ENTER answer a prompt or a report; F1 is left for GSTART to
    // read afterwards, which shows how many keys were taken.
    explicit Scenario(const std::string& config = "KEYS 1E61 1C0D 3B00\r\n") {
        put(dos_program("GSTART.EXE"), "GSTART.EXE");
        put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
        write("HELP.CFG", config);
        env("GUEST_MARK", "copied-env-42");
        cmd("TBHELP HELP.CFG > NUL");
    }
    void guest_at(const std::string& dir) { put(dos_program("C3.VKT"), dir + "C3.VKT"); }
    void start(const std::string& tail = "FIRST.TXT SECOND.DAT") {
        cmd("C:\\GSTART.EXE " + tail + " > C:\\OUT.TXT");
        errorlevel_to("C:\\RC.TXT");
        // The guest's directory stays current, as after a real run.
        cmd("C:\\TBHELP.EXE /DUMP C:\\LOG.TXT > NUL");
        run();
    }
    std::string guest() const { return read("GUEST.LOG"); }
    std::string driver() const { return read("GSTART.LOG"); }
    std::vector<std::string> dos() const { return lines(read("LOG.TXT")); }
};

struct DriveCase {
    const char* what;
    const char* flags;         // HostFlags
    const char* system_drive;  // GS_DRIVE
    const char* cwd;           // where the guest runs
    bool prompt;               // program-disk prompt shown (and ENTER taken)
};

void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.what; }

class RunDrive : public ::testing::TestWithParam<DriveCase> {};

// Every drive holds \3D\C3.VKT, so only the guest's own log tells which
// one it was started from.
TEST_P(RunDrive, GuestStartsFromItsDirectoryOnTheModesDrive) {
    const DriveCase& c = GetParam();
    Scenario s;
    s.guest_at("3D\\");
    for (char d : {'A', 'B', 'D'}) {
        s.mount_folder(d, std::string(1, d), d != 'D');
        s.guest_at(std::string(1, d) + ":\\3D\\");
    }
    s.env("GS_FLAGS", c.flags);
    s.env("GS_DRIVE", c.system_drive);
    s.cmd("D:");
    s.start();
    EXPECT_EQ(field(s.guest(), "CWD"), c.cwd) << c.what;
    EXPECT_EQ(field(s.driver(), "ENTER"), std::string("OK DRIVE=") + c.cwd[0]) << c.what;
    EXPECT_EQ(field(s.driver(), "START"), "OK");
    EXPECT_EQ(s.read("OUT.TXT"), c.prompt ? kProgramPrompt : "") << c.what;
    // The prompt waits for ENTER: 'a' is passed over, F1 stays.
    EXPECT_EQ(field(s.driver(), "NEXTKEY"), c.prompt ? "3B00" : "1E61") << c.what;
    if (c.prompt) {
        auto log = s.dos();
        int enter = index_of(log, "16 00 -> 1C0D"), exec = index_of(log, "21 4B", "NAME=C3.VKT");
        ASSERT_GE(enter, 0);
        EXPECT_LT(enter, exec) << "the guest starts after the prompt was answered";
    }
}

const DriveCase kDrives[] = {
    {"HardDisk: system drive C", "00", "C", "C:\\3D", false},
    {"HardDisk: system drive D", "00", "D", "D:\\3D", false},
    {"TwoDrive by bit 4", "10", "C", "B:\\3D", false},
    {"TwoDrive by bit 5", "20", "C", "B:\\3D", false},
    {"SingleDrive", "40", "C", "A:\\3D", true},
    {"SingleDrive wins over bit 4", "50", "C", "A:\\3D", true},
};

INSTANTIATE_TEST_SUITE_P(Modes, RunDrive, ::testing::ValuesIn(kDrives), ByWhat());

TEST(GuestStart, GetsAnEmptyTailTheLaunchersEnvironmentAndItsFcbs) {
    Scenario s;
    s.guest_at("3D\\");
    s.start("FIRST.TXT SECOND.DAT");
    auto log = s.guest();
    EXPECT_EQ(field(log, "TAIL"), "00 0D") << "the driver's own tail is not passed on";
    EXPECT_EQ(field(log, "MARK"), "copied-env-42");
    // DOS parsed the driver's tail into its FCBs; the guest gets copies.
    EXPECT_EQ(field(log, "FCB1"), "00 46 49 52 53 54 20 20 20 54 58 54");
    EXPECT_EQ(field(log, "FCB2"), "00 53 45 43 4F 4E 44 20 20 44 41 54");
    EXPECT_NE(index_of(lines(log), "EXIT"), -1) << log;
    EXPECT_EQ(s.rc("RC.TXT"), 0);
    EXPECT_EQ(s.read("OUT.TXT"), "");
}

TEST(GuestStart, MissingGuestDirectoryFailsWithoutAMessage) {
    Scenario s;
    s.guest_at("OTHER\\");
    s.start();
    EXPECT_EQ(field(s.driver(), "ENTER"), "FAIL DRIVE=C");
    EXPECT_EQ(field(s.driver(), "START"), "NONE");
    EXPECT_EQ(s.read("OUT.TXT"), "");
    EXPECT_FALSE(s.exists("GUEST.LOG"));
    EXPECT_EQ(field(s.driver(), "NEXTKEY"), "1E61") << "no key was waited for";
}

TEST(GuestStart, MissingGuestShowsTheStartErrorAndWaitsForEnter) {
    Scenario s;
    s.write("3D\\README.TXT", "no guest here");
    s.start();
    EXPECT_EQ(field(s.driver(), "ENTER"), "OK DRIVE=C");
    EXPECT_EQ(field(s.driver(), "START"), "FAIL");
    EXPECT_EQ(s.read("OUT.TXT"), kStartError);
    EXPECT_EQ(field(s.driver(), "NEXTKEY"), "3B00") << "'a' passed over, ENTER taken";
    auto log = s.dos();
    int exec = index_of(log, "21 4B", "NAME=C3.VKT"), enter = index_of(log, "16 00 -> 1C0D");
    ASSERT_GE(exec, 0);
    EXPECT_GT(enter, exec) << "the wait comes after the failed start";
}

// With a station code the filter sits between the guest and DOS: the guest
// finds the rewritten names in its buffers, DOS gets shared opens.
TEST(GuestStart, GuestsFilesGoThroughTheFilter) {
    Scenario s;
    s.guest_at("3D\\");
    s.write("3D\\DE07DATA.3D", "station data");
    s.write("3D\\3DCONF07.3DS", "station config");
    s.env("GS_STATION", "07");
    s.env("GUEST_FILES", "O2 C:\\3D\\DEF_DATA.3D,C ..\\def_data.3d,O0 3dconfig.3ds");
    s.start();
    auto log = lines(s.guest());
    EXPECT_NE(index_of(log, "FILE O2 C:\\3D\\DE07DATA.3D AX=", "CF=0"), -1) << s.guest();
    EXPECT_NE(index_of(log, "FILE C ..\\de07data.3d AX=", "CF=0"), -1) << s.guest();
    EXPECT_NE(index_of(log, "FILE O0 3dconf07.3ds AX=", "CF=0"), -1) << s.guest();
    auto dos = s.dos();
    EXPECT_NE(index_of(dos, "21 3D AL=42 ", "NAME=C:\\3D\\DE07DATA.3D "), -1);
    EXPECT_NE(index_of(dos, "21 3C AL=00 ", "NAME=..\\de07data.3d "), -1);
    EXPECT_NE(index_of(dos, "21 3D AL=40 ", "NAME=3dconf07.3ds "), -1);
    EXPECT_EQ(s.read("3D\\DE07DATA.3D"), "station data") << "opened, not created";
    EXPECT_TRUE(s.exists("DE07DATA.3D"));
    EXPECT_FALSE(s.exists("DEF_DATA.3D"));
}

// DOS 2.x keeps only CS:IP over Load and Execute; both EXECs of the launcher
// reload everything else.
TEST(Dos2, GuestStartSurvivesClobberedRegisters) {
    Scenario s("DOS2\r\nKEYS 1E61 1C0D 3B00\r\n");
    s.guest_at("3D\\");
    s.start();
    EXPECT_NE(index_of(lines(s.guest()), "EXIT"), -1);
    EXPECT_EQ(field(s.driver(), "START"), "OK");
    EXPECT_EQ(field(s.driver(), "NEXTKEY"), "1E61");
    EXPECT_EQ(s.rc("RC.TXT"), 0);
}

TEST(Dos2, LauncherStillStartsTheUtilityAndTidiesUp) {
    Dosbox s;
    s.put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
    s.put(dos_program("LAUNCH.EXE"), "LAUNCH.EXE");
    s.put(dos_program("QRLUTL.EXE"), "QRLUTL.EXE");
    s.write("HELP.CFG", "DOS2\r\n");
    s.cmd("TBHELP HELP.CFG > NUL");
    s.cmd("QRLUTL.EXE");  // the keyboard vector before the launcher
    s.cmd("LAUNCH.EXE A B > OUT.TXT");
    s.errorlevel_to("RC.TXT");
    s.cmd("QRLUTL.EXE");  // and after it
    s.cmd("TBHELP /DUMP C:\\LOG.TXT > NUL");
    s.run();
    auto log = s.read("UTIL.LOG");
    EXPECT_EQ(field(log, "TAIL", 1), "04 20 41 20 42 0D") << log;
    EXPECT_EQ(s.rc("RC.TXT"), 0);
    std::string before = field(log, "INT16", 0), during = field(log, "INT16", 1), after = field(log, "INT16", 2);
    ASSERT_FALSE(before.empty());
    EXPECT_NE(during, before);
    EXPECT_EQ(after, before);
    // The helper did act: the launcher's EXEC went through it.
    EXPECT_NE(index_of(lines(s.read("LOG.TXT")), "21 4B", "QRLUTL.EXE"), -1);
}

// The test guest's own misbehaviours, which later scenarios rely on.
TEST(TestGuest, LeavesVectorsStaysResidentAndSpoilsTheSwapFile) {
    Dosbox s;
    s.put(dos_program("C3.VKT"), "3D\\C3.VKT");
    s.put(dos_program("GSTART.EXE"), "GSTART.EXE");  // DOS runs a .VKT only by EXEC
    std::string swap(1000, 'S');
    s.write("3D\\3DSYS\\SWAP_07.VKT", swap);
    s.write("3D\\3DSYS\\SWAP___.VKT", swap);
    s.cmd("set GUEST_DO=VEC SHORT");
    s.cmd("set GUEST_STATION=07");
    s.cmd("C:\\GSTART.EXE");
    s.cmd("set GUEST_DO=REPLACE VEC");
    s.cmd("set GUEST_STATION=");
    s.cmd("C:\\GSTART.EXE");
    s.cmd("set GUEST_DO=TSR");
    s.cmd("C:\\GSTART.EXE");
    s.cmd("set GUEST_DO=");
    s.cmd("C:\\GSTART.EXE");
    s.run();
    auto log = s.read("GUEST.LOG");
    // The second run finds what the first left in both halves of the table.
    EXPECT_NE(field(log, "VEC 60", 0), "C3C3:0060 F1=C3C3:00F1") << log;
    EXPECT_EQ(field(log, "VEC 60", 1), "C3C3:0060 F1=C3C3:00F1") << log;
    EXPECT_EQ(s.read("3D\\3DSYS\\SWAP_07.VKT"), swap.substr(0, 16));
    EXPECT_EQ(s.read("3D\\3DSYS\\SWAP___.VKT"), std::string(256, 'Z') + swap.substr(256));
    // Two runs in a row load at the same place, unless the first stays.
    std::string psp2 = field(log, "PARENT", 1), psp3 = field(log, "PARENT", 2), psp4 = field(log, "PARENT", 3);
    ASSERT_FALSE(psp4.empty()) << log;
    EXPECT_EQ(psp2, psp3);
    EXPECT_NE(psp3, psp4) << "the resident guest keeps its block";
}

}  // namespace
