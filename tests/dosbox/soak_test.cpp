// Many runs in one host session: after every run the memory control
// blocks, the handle tables of every process and vectors 00h-BFh must be as
// the first run left them (the reference host's HOST_SOAK, see
// testbed/host/README.md). One disk layout serves all three modes: the
// launcher asks for disks but cannot tell one from another, so ENTER keys
// the host puts in the BIOS buffer answer its prompts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "dosbox.h"
#include "shared.h"

namespace {

struct Soak : Dosbox {
    Soak() {
        put(dos_program("LAUNCH.EXE"), "LAUNCH.EXE");
        put(dos_program("QRLUTL.EXE"), "QRLUTL.EXE");
        put(dos_program("HOST.EXE"), "HOST.EXE");
        // HardDisk: C:\3D\3DSYS and C:\3D; TwoDrive: A: and B:\3D;
        // SingleDrive: A:\3D.
        make_dir("3D\\3DSYS");
        mount_folder('A', "a", true);
        mount_folder('B', "b");
        for (auto dir : {"3D", "A:\\3D", "B:\\3D"}) put(dos_program("C3.VKT"), std::string(dir) + "\\C3.VKT");
        env("HOST_SOAK", "1");
        put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
    }
    // The test helper under the launcher; each key read comes two seconds
    // later by the BIOS clock, so the launcher's wait after a disk prompt
    // (37 ticks) is already over and hundreds of prompts take no time.
    void helper(const std::string& config) {
        write("CFG.TXT", config + "\r\nKEYTICKS 37\r\n");
        cmd("TBHELP CFG.TXT > NUL");
    }
    RunResult launch() {
        cmd("LAUNCH.EXE /RUN HOST.EXE > OUT.TXT");
        errorlevel_to("C:\\RC.TXT");
        return run(110);
    }
    std::string log() const { return read("HOST.LOG"); }
};

// Many runs of HardDisk, TwoDrive (one ENTER: the swap disk) and
// SingleDrive with a block past 327,680 bytes (five: two swap disks out,
// the program disk, two swap disks in), in turn; 200 of them, and 30 under
// a TSR that keeps only the 16-bit halves of what it uses: every BIOS and
// DOS call of the launcher comes back with garbage in the upper register
// halves and FS/GS.
struct SoakCase {
    const char* name;
    int runs;
    const char* helper;
};
void PrintTo(const SoakCase& c, std::ostream* os) { *os << c.name; }

class Runs : public ::testing::TestWithParam<SoakCase> {};

TEST_P(Runs, LeaveMemoryHandlesAndVectorsAsTheFirst) {
    const SoakCase& c = GetParam();
    const int runs = c.runs;
    Soak s;
    s.helper(c.helper);
    s.env("HOST_RUNS", std::to_string(runs));
    s.env("HOST_MODES", "80,90:1,C0:5");
    s.env("HOST_PARAS", "5100");
    auto result = s.launch();
    std::printf("%d runs in %.1f s of DOSBox\n", runs, result.seconds);
    RecordProperty("seconds", std::to_string(result.seconds));
    auto log = s.log();

    EXPECT_EQ(count_lines(s.read("OUT.TXT"), "HOST INTACT"), runs) << log.substr(0, 3000);
    EXPECT_EQ(count_lines(log, "HOST INTACT"), runs) << "every run checks itself";
    auto soak = lines_starting(log, "SOAK ");
    ASSERT_EQ(soak.size(), (size_t)runs + 1) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    for (int n = 1; n <= runs; ++n) EXPECT_EQ(soak[n - 1], "SOAK " + std::to_string(n) + " SAME");
    EXPECT_EQ(soak.back(), "SOAK RUNS=" + std::to_string(runs) + " SAME=" + std::to_string(runs - 1));
    EXPECT_TRUE(lines_starting(log, "SOAKDIFF").empty());
    EXPECT_EQ(lines_starting(log, "KEYSLEFT=0").size(), (size_t)(runs - (runs + 2) / 3)) << "every prompt answered";

    // What was compared: a chain that ends in 'Z', holding the host's block
    // under its own name, and the launcher's handle table with nothing
    // open beyond the five it inherited.
    auto blocks = lines_starting(log, "SOAKMCB ");
    ASSERT_GE(blocks.size(), 4u) << log.substr(0, 3000);
    EXPECT_EQ(blocks.back().substr(13, 1), "Z") << blocks.back();
    bool host_block = false;
    for (auto& b : blocks) host_block = host_block || (b.find(" 5100 HOST") != std::string::npos);
    EXPECT_TRUE(host_block);
    auto handles = lines_starting(log, "SOAKJFT ");
    ASSERT_GE(handles.size(), 3u) << "host, utility, launcher";
    std::string launcher = handles[2];  // "SOAKJFT pppp 14 h0 h1 ... h19"
    std::string none;
    for (int i = 5; i < 20; ++i) none += " FF";
    ASSERT_EQ(launcher.size(), 15u + 20 * 3) << launcher;
    EXPECT_EQ(launcher.substr(15 + 5 * 3), none) << launcher;

    // runs 1, 4, 7 ... on the hard disk, 2, 5 ... on two drives
    auto guest = s.read("GUEST.LOG");
    EXPECT_EQ(count_lines(guest, "CWD=C:\\3D"), (runs + 2) / 3);
    EXPECT_EQ(count_lines(guest, "CWD=B:\\3D"), (runs + 1) / 3);
    EXPECT_EQ(count_lines(guest, "CWD=A:\\3D"), runs / 3);
    EXPECT_FALSE(s.exists("3D\\3DSYS\\SWAP___.VKT"));
    EXPECT_NE(s.read("UTIL.LOG").find("RAN HOST.EXE RC=0"), std::string::npos) << s.read("UTIL.LOG");
    EXPECT_EQ(s.rc("C:\\RC.TXT"), 0);
}
INSTANTIATE_TEST_SUITE_P(Soak, Runs,
                         ::testing::Values(SoakCase{"TwoHundred", 200, "NOLOG"},
                                           SoakCase{"ThirtyUnderARegisterClobberingTsr", 30,
                                                    "NOLOG\r\nTARGET LAUNCH.EXE\r\nCLOBBER"}),
                         ByName());

// The check itself: a block, a handle and INT 60h that the host leaves
// behind after run 2 show in run 3, each with its first difference.
TEST(Soak, LeftoversAfterARunAreReported) {
    Soak s;
    s.env("HOST_RUNS", "3");
    s.env("HOST_SOAKSPOIL", "2");
    s.launch();
    auto log = s.log();
    auto soak = lines_starting(log, "SOAK ");
    EXPECT_EQ(soak, (std::vector<std::string>{"SOAK 1 SAME", "SOAK 2 SAME", "SOAK 3 CHANGED", "SOAK RUNS=3 SAME=1"}))
        << log;
    auto mcb = lines_starting(log, "SOAKDIFF MCB ");
    ASSERT_EQ(mcb.size(), 1u) << log;
    auto head = lines_starting(log, "HOST S=");
    ASSERT_EQ(head.size(), 1u);
    std::string psp = head[0].substr(head[0].find("PSP=") + 4, 4);
    // the host's one-paragraph block, where free memory was
    std::regex block(" NOW [0-9A-F]{4} M " + psp + " 0001 HOST.... WAS [0-9A-F]{4} [MZ] 0000 ");
    EXPECT_TRUE(std::regex_search(mcb[0], block)) << mcb[0];
    auto jft = lines_starting(log, "SOAKDIFF JFT ");
    ASSERT_EQ(jft.size(), 1u);
    EXPECT_EQ(jft[0].substr(0, 23), "SOAKDIFF JFT 0 NOW " + psp) << "the host's own table: " << jft[0];
    EXPECT_EQ(lines_starting(log, "SOAKDIFF VECTORS"), std::vector<std::string>{"SOAKDIFF VECTORS 60"});
    EXPECT_EQ(count_lines(log, "HOST INTACT"), 3) << "each run on its own is intact";
}

}  // namespace
