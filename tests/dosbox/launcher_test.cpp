// The launcher's start and end on the real binary: finding the utility,
// the command tail it gets, the return code, the resident size and the
// keyboard vector.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dosbox.h"
#include "shared.h"
#include "console/layout.h"

namespace {

// Offset of a symbol in the launcher's image, from its ELF.
unsigned symbol(const std::string& name) {
    unsigned value = launcher_symbol(name);
    EXPECT_NE(value, 0u) << name;
    return value;
}

struct Scenario : Dosbox {
    Scenario() {
        put(dos_program("LAUNCH.EXE"), "LAUNCH.EXE");
        put(dos_program("LSTART.EXE"), "LSTART.EXE");
    }
    void utility_at(const std::string& dir) { put(dos_program("QRLUTL.EXE"), dir + "QRLUTL.EXE"); }
    void launch(const std::string& line = "LAUNCH.EXE") {
        cmd(line + " > OUT.TXT");
        errorlevel_to("RC.TXT");
    }
    std::string log() const { return read("UTIL.LOG"); }
};

// Start-up code lies over the host's vector snapshot, which a run writes:
// a run request that comes before the utility's EXEC (a TSR's, or a stray
// one) is passed on to the handler below, never carried out. The helper
// raises it just before the launcher's resize and its first open.
TEST(Startup, RunRequestBeforeTheUtilityStartsIsPassedOn) {
    Scenario s;
    s.utility_at("");
    s.put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
    s.write("CFG.TXT", "TARGET LAUNCH.EXE\r\nREQUEST 4A 1\r\nREQUEST 3D 1\r\n");
    s.cmd("TBHELP CFG.TXT > NUL");
    s.launch();
    s.cmd("TBHELP /DUMP C:\\HELPER.LOG > NUL");
    s.run();
    auto dos = s.read("HELPER.LOG");
    // PASSED: the helper's own INT 16h hook, below the launcher's, saw it.
    EXPECT_EQ(lines_starting(dos, "REQUEST "),
              (std::vector<std::string>{"REQUEST 4A", "REQUEST 4A -> AX=3344 PASSED", "REQUEST 3D",
                                        "REQUEST 3D -> AX=3344 PASSED"}))
        << dos;
    EXPECT_EQ(field(s.log(), "PROGRAM"), "C:\\QRLUTL.EXE") << "the utility still starts";
    EXPECT_EQ(s.rc("RC.TXT"), 0);
}

// Where the utility is looked for: the current directory, then PATH, then
// the launcher's own directory once PATH is used up; nothing without a
// PATH variable, and silently with return code 1 when nothing is found.
struct LocateCase {
    const char* name;
    std::vector<const char*> utilities;  // directories that hold QRLUTL.EXE
    const char* path;                    // nullptr: no PATH variable
    const char* launcher = "LAUNCH.EXE";
    const char* found = nullptr;         // the PROGRAM= the utility logs; nullptr: not started
    const char* read_only = nullptr;     // a directory whose QRLUTL.EXE cannot be opened for writing
};
void PrintTo(const LocateCase& c, std::ostream* os) { *os << c.name; }

const LocateCase kLocates[] = {
    {"CurrentDirectoryWinsOverPath", {"", "BIN\\"}, "C:\\BIN", "LAUNCH.EXE", "C:\\QRLUTL.EXE"},
    {"FirstPathElementThatHoldsItWins", {"B\\", "C\\"}, "C:\\NOPE;C:\\B\\;C:\\C", "LAUNCH.EXE", "C:\\B\\QRLUTL.EXE"},
    {"OwnDirectoryAfterPathIsUsedUp", {"QRL\\"}, "C:\\NOPE;C:\\OTHER", "C:\\QRL\\LAUNCH.EXE", "C:\\QRL\\QRLUTL.EXE"},
    {"NoPathVariableMeansNotFoundEvenBesideTheLauncher", {"QRL\\"}, nullptr, "C:\\QRL\\LAUNCH.EXE"},
    // DOSBox run as root opens read-only files for writing, on folders and
    // on FAT images alike; an immutable host file refuses it.
    {"ReadOnlyUtilityIsPassedOver", {"A\\", "B\\"}, "C:\\A;C:\\B", "LAUNCH.EXE", "C:\\B\\QRLUTL.EXE", "A\\"},
    {"NothingFoundExitsWithOneAndNoOutput", {}, "C:\\NOPE"},
};

class Locate : public ::testing::TestWithParam<LocateCase> {};

TEST_P(Locate, FindsTheUtilityOrEndsSilently) {
    const LocateCase& c = GetParam();
    Scenario s;
    std::string launcher = c.launcher;
    if (launcher != "LAUNCH.EXE") s.put(dos_program("LAUNCH.EXE"), launcher.substr(3));
    for (const char* dir : c.utilities) s.utility_at(dir);
    std::string ro;
    if (c.read_only) {
        ro = s.host_path(std::string(c.read_only) + "QRLUTL.EXE").string();
        if (std::system(("chattr +i " + ro + " 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "this file system cannot make " << ro << " immutable";
    }
    if (c.path) s.env("PATH", c.path);
    else s.cmd("set PATH=");
    s.launch(launcher);
    s.run();
    if (c.read_only) std::system(("chattr -i " + ro).c_str());
    if (c.found) {
        EXPECT_EQ(field(s.log(), "PROGRAM"), c.found);
        EXPECT_EQ(s.rc("RC.TXT"), 0);
    } else {
        EXPECT_FALSE(s.exists("UTIL.LOG"));
        EXPECT_EQ(s.read("OUT.TXT"), "") << "not found is silent";
        EXPECT_EQ(s.rc("RC.TXT"), 1);
    }
}
INSTANTIATE_TEST_SUITE_P(Rows, Locate, ::testing::ValuesIn(kLocates), ByName());

struct TailCase {
    const char* what;
    std::string command;   // after the program name
    std::string expected;  // TAIL= line: length byte, text, CR
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.what; }

class Tail : public ::testing::TestWithParam<TailCase> {};

TEST_P(Tail, ReachesTheUtility) {
    const TailCase& c = GetParam();
    Scenario s;
    s.utility_at("");
    s.launch(c.command);
    s.run();
    EXPECT_EQ(field(s.log(), "TAIL"), c.expected) << c.what;
    EXPECT_EQ(s.rc("RC.TXT"), 0);
}

std::string x79() {
    std::string h = "4F";
    for (int i = 0; i < 79; ++i) h += " 78";
    return h + " 0D";
}

const TailCase kTails[] = {
    {"empty", "LAUNCH.EXE", "00 0D"},
    {"blank A blank B", "LAUNCH.EXE A B", "04 20 41 20 42 0D"},
    {"length 10, CR after 3", "LSTART.EXE LAUNCH.EXE L10 ABC", "03 41 42 43 0D"},
    {"127 characters keep the first 79", "LSTART.EXE LAUNCH.EXE R127 x", x79()},
};

INSTANTIATE_TEST_SUITE_P(Cases, Tail, ::testing::ValuesIn(kTails), ByWhat());

TEST(Run, UtilityReturnCodeDoesNotLeakAndKeyboardVectorComesBack) {
    Scenario s;
    s.utility_at("");
    s.env("UTIL_RC", "5");
    s.cmd("QRLUTL.EXE");  // alone: the vector before the launcher
    s.launch();
    s.cmd("QRLUTL.EXE");  // alone again: after it
    s.run();
    auto log = s.log();
    EXPECT_EQ(s.rc("RC.TXT"), 0);
    std::string before = field(log, "INT16", 0), during = field(log, "INT16", 1), after = field(log, "INT16", 2);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before, after);
    EXPECT_NE(before, during) << "the service is hooked while the utility runs";
}

TEST(Run, ResidentBlockIsTheResizeAndExecStackIsAt3F0) {
    Scenario s;
    s.utility_at("");
    unsigned state = symbol("console_state");
    char peek[16];
    std::snprintf(peek, sizeof peek, "%X", state + CN_UTILITY_SLOT);  // launcher SS, then SP
    s.env("UTIL_PEEK", peek);
    s.launch();
    s.run();

    // (L + slack) / 16 + 1 with L the last resident byte after 0400h: the
    // run state's end, the start-up code lying over it and the snapshot;
    // the slack the link was given (cmake/dos.cmake)
    long code_data = (long)symbol("resident_end") - 0x400;
    long expected = (code_data - 1 + (long)symbol("resident_extra")) / 16 + 1;
    auto log = s.log();
    auto block = field(log, "PARENT");
    ASSERT_NE(block.find("BLOCK="), std::string::npos) << log;
    EXPECT_EQ(std::stol(block.substr(block.find("BLOCK=") + 6)), expected);

    auto peek_line = log.substr(log.find("PEEK"));
    std::string image = peek_line.substr(peek_line.find("IMAGE=") + 6, 4);
    EXPECT_EQ(peek_line.substr(0, peek_line.find(" IMAGE")), "PEEK SS=" + image + " SP=03F0");
}

TEST(Run, FcbsAndEnvironmentReachTheUtility) {
    Scenario s;
    s.utility_at("");
    s.launch("LAUNCH.EXE FIRST.TXT SECOND.DAT");
    s.run();
    auto log = s.log();
    EXPECT_EQ(field(log, "FCB1"), "00 46 49 52 53 54 20 20 20 54 58 54");
    EXPECT_EQ(field(log, "FCB2"), "00 53 45 43 4F 4E 44 20 20 44 41 54");
}

}  // namespace

namespace {

// The launcher's own path is looked for behind the first 4,096 bytes of
// the environment only; the starter makes environments of any size.
TEST(Locate, OwnDirectoryNeedsTheDoubleNulWithin4096Bytes) {
    for (auto [size, expected] : {std::pair{100, "STARTED RC=0"}, std::pair{4000, "STARTED RC=0"},
                                  std::pair{4200, "STARTED RC=1"}, std::pair{9000, "STARTED RC=1"}}) {
        Dosbox s("Locate.EnvLimit" + std::to_string(size));
        s.put(dos_program("LSTART.EXE"), "LSTART.EXE");
        s.put(dos_program("LAUNCH.EXE"), "QRL\\LAUNCH.EXE");
        s.put(dos_program("QRLUTL.EXE"), "QRL\\QRLUTL.EXE");
        s.cmd("LSTART.EXE C:\\QRL\\LAUNCH.EXE E" + std::to_string(size) + " C:\\NOPE > OUT.TXT");
        s.run();
        EXPECT_EQ(lines(s.read("OUT.TXT")), std::vector<std::string>{expected}) << size;
        EXPECT_EQ(s.exists("UTIL.LOG"), std::string(expected) == "STARTED RC=0") << size;
    }
}

}  // namespace

namespace {

// With the resident test helper underneath: what reaches DOS, and faults.
struct Helped : Scenario {
    explicit Helped(const std::string& config) {
        put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
        write("HELP.CFG", "LOGSIZE 32\r\n" + config);
        cmd("TBHELP C:\\HELP.CFG > NUL");
    }
    void launch_and_dump(const std::string& line) {
        launch(line);
        cmd("TBHELP /DUMP C:\\HELP.LOG > NUL");
    }
    std::vector<std::string> log_lines(const std::string& prefix) const {
        return lines_starting(read("HELP.LOG"), prefix);
    }
};

std::string name_of(const std::string& line) {
    auto at = line.find("NAME=");
    return at == std::string::npos ? "" : line.substr(at + 5, line.find(" ->", at) - at - 5);
}

TEST(Locate, CandidatesAreOpenedReadWriteInOrderAndClosed) {
    Helped s("");
    s.utility_at("B\\");
    s.env("PATH", "C:\\A;;C:\\B;C:\\LATER");
    s.launch_and_dump("LAUNCH.EXE");
    s.run();
    std::vector<std::string> names;
    for (auto& l : s.log_lines("21 3D AL=02"))
        if (name_of(l).find("QRLUTL") != std::string::npos) names.push_back(name_of(l));
    EXPECT_EQ(names, (std::vector<std::string>{"QRLUTL.EXE", "C:\\A\\QRLUTL.EXE", "\\QRLUTL.EXE",
                                               "C:\\B\\QRLUTL.EXE"}));
    EXPECT_EQ(field(s.log(), "PROGRAM"), "C:\\B\\QRLUTL.EXE");
    // the handle of the successful test is closed before the utility starts
    auto log = s.read("HELP.LOG");
    auto opened = log.find("NAME=C:\\B\\QRLUTL.EXE -> AX=");
    ASSERT_NE(opened, std::string::npos) << log;
    std::string handle = log.substr(opened + 27, 4);
    auto close = log.find("21 3E AL=00 BX=" + handle, opened);
    auto exec = log.find("21 4B AL=00", opened);
    EXPECT_LT(close, exec) << log;
}

TEST(Run, FailedResizeStartsNothingAndReturnsOne) {
    Helped s("FAIL 4A 1 0008\r\n");
    s.utility_at("");
    s.launch_and_dump("LAUNCH.EXE");
    s.run();
    EXPECT_EQ(s.rc("RC.TXT"), 1);
    EXPECT_FALSE(s.exists("UTIL.LOG"));
    EXPECT_EQ(s.read("OUT.TXT"), "");
    ASSERT_EQ(s.log_lines("21 4A").size(), 1u);
    EXPECT_NE(s.log_lines("21 4A")[0].find("FAIL"), std::string::npos);
    EXPECT_TRUE(s.log_lines("21 3D").empty()) << "the utility was looked for";
}

TEST(Run, FailedUtilityStartReturnsOneWithTheVectorBack) {
    // the shell's EXEC of QRLUTL.EXE is the first, of LAUNCH.EXE the second,
    // the launcher's own the third
    Helped s("FAIL 4B 3 0002\r\n");
    s.utility_at("");
    s.cmd("QRLUTL.EXE");
    s.launch_and_dump("LAUNCH.EXE");
    s.cmd("QRLUTL.EXE");
    s.run();
    EXPECT_EQ(s.rc("RC.TXT"), 1);
    EXPECT_EQ(s.read("OUT.TXT"), "");
    auto log = s.log();
    std::string before = field(log, "INT16", 0), after = field(log, "INT16", 1);
    ASSERT_FALSE(before.empty()) << log;
    EXPECT_EQ(before, after);
    EXPECT_EQ(field(log, "INT16", 2), "") << "the utility ran under the launcher";
    auto execs = s.log_lines("21 4B");
    ASSERT_GE(execs.size(), 3u);
    EXPECT_NE(execs[2].find("NAME=QRLUTL.EXE FAIL"), std::string::npos) << execs[2];
}

}  // namespace
