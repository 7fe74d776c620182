// The field test kit LTEST.IMG of tools/make-disks.sh on the real kernel,
// run as its README.TXT tells a person to: from its disk in A:, and copied
// to C:\LTEST with DOS's COPY for the runs with the disk prompts, whose
// disks (QRLSWAP1.IMG, QRLSWAP2.IMG, PROGRAM.IMG) the person puts in at
// LTEST's pause and at the launcher's prompts. Every check passes, the
// tally says so, the log is all that stays, and nothing is left resident.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "lane.h"

namespace {

struct KitCase {
    const char* name;
    const char* command;  // what the person types
    int drives;
    bool copied;          // the kit copied to C:\LTEST first
    int disk_runs;        // 0, or 1 for TWO / ONE
    bool upper_memory = false;  // the boot disk with upper memory: a run with LH
};
void PrintTo(const KitCase& c, std::ostream* os) { *os << c.name; }

const KitCase kKits[] = {
    {"FromAOneDrive", "call A:\\LTEST C:", 1, false, 0},
    {"FromATwoDrives", "call A:\\LTEST C:", 2, false, 0},
    // a shell of its own, with the environment it inherits
    {"FromAUnderCommandC", "command /c A:\\LTEST.BAT C:", 2, false, 0},
    {"TwoDrive", "call LTEST C: TWO", 2, true, 1},
    {"SingleDriveOneDrive", "call LTEST C: ONE", 1, true, 1},
    {"SingleDriveTwoDrives", "call LTEST C: ONE", 2, true, 1},
    // FreeCOM's LH leaves the UMB link on after any program: the kit holds
    // the launcher to that, not to the mode before LTEST
    {"LoadHighFromA", "call A:\\LTEST C:", 1, false, 0, true},
    {"LoadHighTwoDrive", "call LTEST C: TWO", 2, true, 1, true},
};

class FieldKit : public ::testing::TestWithParam<KitCase> {
protected:
    void SetUp() override {
        if (GetParam().upper_memory)
            REALDOS_SKIP_WITHOUT_UMB_BOOT_IMAGE();
        else
            REALDOS_SKIP_WITHOUT_BOOT_IMAGE();
    }
};

}  // namespace

TEST_P(FieldKit, AllChecksPass) {
    const KitCase& c = GetParam();
    RealDos m;
    if (c.upper_memory) m.upper_memory();
    m.floppy_drives(c.drives);
    const auto kit = m.disk("LTEST");
    const std::map<std::string, std::filesystem::path> disks = {
        {"QRLSWAP1", m.disk("QRLSWAP1")}, {"QRLSWAP2", m.disk("QRLSWAP2")}, {"CORVISTAPRG", m.disk("PROGRAM")}};
    if (c.drives == 2) m.at_boot_in_b(m.disk("OTHER"));
    m.put(dos_program("C3.VKT"), "PROBE.EXE");
    // the person puts the kit's disk in A: at the first pause
    m.cmd("pause");
    m.env("GUEST_LOG", "C:\\P1.LOG");
    m.cmd("C:\\PROBE.EXE");
    m.cmd("set GUEST_LOG=");
    if (c.copied) {
        m.cmd("md C:\\LTEST");
        m.cmd("copy A:\\*.* C:\\LTEST > NUL");
        m.cmd("copy A:\\3D\\C3.VKT C:\\LTEST > NUL");
        m.cmd("cd \\LTEST");
    }
    m.cmd(c.command);
    m.cmd("C:");
    m.cmd("cd \\");
    m.cmd("pause");
    m.env("GUEST_LOG", "C:\\P2.LOG");
    m.cmd("C:\\PROBE.EXE");
    const std::set<std::string> on_c_before = m.files_on_c();  // a given hard disk may hold more
    ASSERT_TRUE(m.boot());

    const bool one = std::string(c.command).find(" ONE") != std::string::npos;
    std::vector<std::string> prompts;
    Screen at_end;
    int pauses = 0;
    const int status = m.run(
        [&](const Event& e) {
            switch (e.kind) {
            case Event::Pause:
                ++pauses;
                if (pauses == 1) m.change('A', kit);
                // LTEST's own pause before the disk run: the disks it names
                if (pauses == 2 && c.disk_runs) {
                    if (!one) {
                        m.change('A', disks.at("QRLSWAP1"));
                        m.change('B', disks.at("CORVISTAPRG"));
                    }
                }
                at_end = m.screen();
                m.pause(3);
                m.key("spc");
                break;
            case Event::DiskPrompt:
                prompts.push_back(e.label);
                if (disks.count(e.label)) m.change('A', disks.at(e.label));
                else ADD_FAILURE() << "a prompt for " << e.label;
                m.pause(3);
                m.key("ret");
                break;
            default:
                ADD_FAILURE() << kind_name(e.kind) << " " << e.label << "\n" << m.screen().text();
                m.key(e.kind == Event::Critical ? "f" : e.kind == Event::ShellBreak ? "n" : "spc");
            }
        },
        180);
    EXPECT_EQ(status, 1) << "QEXIT: the batch file ran to its end";
    EXPECT_EQ(pauses, 2 + c.disk_runs);
    if (c.disk_runs) EXPECT_EQ(prompts, complete_prompts(one ? Mode::SingleDrive : Mode::TwoDrive));

    const std::string log = m.read("LTEST.LOG");
    const auto all = checks(log);
    int passed = 0;
    for (auto& l : all) {
        EXPECT_EQ(l.rfind("PASS  ", 0), 0u) << l;
        passed += l.rfind("PASS  ", 0) == 0;
    }
    const int runs = 2 + c.upper_memory + c.disk_runs;
    for (int r = 1; r <= runs; ++r) {
        int of_run = 0;
        for (auto& l : all) of_run += l.find("  run " + std::to_string(r) + ": ") != std::string::npos;
        EXPECT_GE(of_run, 7) << "run " << r << "\n" << log;
    }
    if (c.upper_memory) {
        int high = 0;
        for (auto& l : all) high += l.rfind("PASS  run 3: LH loaded LAUNCH.EXE into upper memory, at ", 0) == 0;
        EXPECT_EQ(high, 1) << log;
    }
    const auto tail = lines(log);
    ASSERT_FALSE(tail.empty()) << "no C:\\LTEST.LOG";
    EXPECT_EQ(tail.back(), "LTEST: " + std::to_string(passed) + " passed, 0 failed") << log;
    EXPECT_TRUE(at_end.shows("LTEST: " + std::to_string(passed) + " passed, 0 failed")) << at_end.text();

    // only the log stays (and the person's copy of the kit)
    std::set<std::string> left;
    for (auto& f : m.files_on_c())
        if (f.rfind("LTEST/", 0) != 0 || f == "LTEST/") left.insert(f);
    std::set<std::string> want = on_c_before;
    for (const char* f : {"AUTOEXEC.BAT", "COMMAND.COM", "QEXIT.EXE", "P1.LOG", "P2.LOG", "LTEST.LOG"}) want.insert(f);
    if (c.copied) want.insert("LTEST/");
    EXPECT_EQ(left, want);
    const std::string before = m.read("P1.LOG"), after = m.read("P2.LOG");
    for (const char* key : {"PARENT=", "INT21=", "ENV="})
        EXPECT_EQ(lines_starting(after, key), lines_starting(before, key)) << key;
    // the swap disks keep their swap files, each disk its own directory
    if (c.disk_runs) {
        EXPECT_EQ(volume_label(disks.at("QRLSWAP1")), "QRLSWAP1");
        EXPECT_EQ(files_in(disks.at("QRLSWAP1")), std::set<std::string>{"SWAP1___.VKT"});
        EXPECT_EQ(volume_label(disks.at("CORVISTAPRG")), "CORVISTAPRG");
        EXPECT_EQ(files_in(disks.at("CORVISTAPRG")), (std::set<std::string>{"3D/", "3D/C3.VKT"}));
        EXPECT_EQ(volume_label(disks.at("QRLSWAP2")), "QRLSWAP2");
        EXPECT_EQ(files_in(disks.at("QRLSWAP2")),
                  one ? std::set<std::string>{"SWAP2___.VKT"} : std::set<std::string>{});
    }
}
INSTANTIATE_TEST_SUITE_P(Rows, FieldKit, ::testing::ValuesIn(kKits), ByName());
