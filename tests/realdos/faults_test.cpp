// Critical errors and the Break key on the real kernel, as a person makes
// them: a drive emptied where a disk should be (at the swap-out, while DOS
// loads the guest, at the read-back), DOS's question answered Abort, Retry,
// Fail or Ignore; the Break key at each disk prompt, at the error reports,
// during the swap with BREAK=ON and while the guest waits for a key.
// Whatever happens, the host comes back intact under the utility, and each
// disk holds its own directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lane.h"

namespace {

// Where the person makes DOS fail. An emptied drive at the swap disk's
// prompt fails the swap-out; at the program disk's, the change to the
// guest's directory, which comes just before the guest's load (the load
// itself never meets an emptied drive: the directory is read first); at a
// swap disk's after the guest, the read-back. A sector of C3.VKT that
// cannot be read fails the load itself (QEMU's floppies give no read
// errors, only empty drives: that one is on the hard disk).
enum class Point { SwapOut, GuestDirectory, GuestLoad, ReadBack };
const char* point_name(Point p) {
    return p == Point::SwapOut          ? "SwapOut"
           : p == Point::GuestDirectory ? "GuestDirectory"
           : p == Point::GuestLoad      ? "GuestLoad"
                                        : "ReadBack";
}

struct Emptied {
    char drive = 0;          // the drive the person emptied, 0 when none
    std::string label;       // the disk taken out
    bool put_back = false;
};

// The person empties the drive at the point instead of putting the disk in.
struct Spoiler {
    Lane& m;
    Point point;
    Emptied out;

    // true when it dealt with the event
    bool at(const Event& e) {
        if (m.mode == Mode::SingleDrive && e.kind == Event::DiskPrompt) {
            const bool here = (point == Point::SwapOut && e.nth == 1) ||
                              (point == Point::GuestDirectory && e.label == "CORVISTAPRG") ||
                              (point == Point::ReadBack && e.nth == 4);
            if (!here) return false;
            m.prompts.push_back(e.label);
            empty('A', e.label);
            m.pause(m.think);
            m.key("ret");
            return true;
        }
        if (m.mode == Mode::TwoDrive && e.kind == Event::DiskPrompt && e.nth == 1 &&
            (point == Point::SwapOut || point == Point::GuestDirectory)) {
            m.prompts.push_back(e.label);
            if (point == Point::SwapOut) empty('A', "QRLSWAP1");
            else {
                m.insert("QRLSWAP1");
                empty('B', "CORVISTAPRG");
            }
            m.pause(m.think);
            m.key("ret");
            return true;
        }
        // TwoDrive reads the swap disk back without a prompt: it is taken
        // out while the guest waits
        if (m.mode == Mode::TwoDrive && e.kind == Event::GuestWaits && point == Point::ReadBack) {
            empty('A', "QRLSWAP1");
            m.pause(m.think);
            m.key("ret");
            return true;
        }
        return false;
    }
    void empty(char drive, const std::string& label) {
        m.eject(drive);
        out = {drive, label, false};
    }
    // The disk goes back where it was taken from.
    void put_back() {
        if (!out.drive || out.put_back) return;
        m.change(out.drive, m.image(out.label));
        out.put_back = true;
    }
    // At a prompt the person puts in the disk it asks for: A: is full again.
    void prompt_seen() {
        if (out.drive == 'A') out.put_back = true;
        put_back();
    }
};

// ------------------------------------------------------ critical errors

// The sector of \3D's directory that holds C3.VKT's entry cannot be read:
// DOS meets it only when the guest's load looks for the program. The
// entry is put behind 61 others, four sectors past \3DSYS's, which the
// swap file's name is looked up by. (A bad sector in the program itself
// is no case for FreeDOS 2040: its EXEC starts what it read, whatever the
// answer; seen as "Divide error" from a program started at the prompt.)
void guest_entry_unreadable(Lane& m) {
    const std::string guest = m.read("3D\\C3.VKT");
    m.remove("3D\\C3.VKT");
    for (int i = 0; i < 61; ++i) {
        const std::string name = "FILL" + std::to_string(i) + ".TXT";
        m.write("3D\\" + name, "");
        m.own_3d.insert(name);
    }
    m.put(dos_program("C3.VKT"), "3D\\C3.VKT");
    const auto sectors = m.sectors_on_c("3D");
    ASSERT_GT(sectors.size(), 4u);
    m.bad_sector_on_c(sectors[4]);
    ASSERT_EQ(guest.size(), m.read("3D\\C3.VKT").size());
}

struct CriticalCase {
    Mode mode;
    Point point;
    char answer;  // a r f i
};
std::string case_name(const CriticalCase& c) {
    const char* a = c.answer == 'a' ? "Abort" : c.answer == 'r' ? "Retry" : c.answer == 'f' ? "Fail" : "Ignore";
    return std::string(mode_name(c.mode)) + point_name(c.point) + a;
}
void PrintTo(const CriticalCase& c, std::ostream* os) { *os << case_name(c); }

std::vector<CriticalCase> critical_cases() {
    std::vector<CriticalCase> all;
    for (Mode m : {Mode::SingleDrive, Mode::TwoDrive})
        for (Point p : {Point::SwapOut, Point::GuestDirectory, Point::ReadBack})
            for (char a : {'a', 'r', 'f', 'i'}) all.push_back({m, p, a});
    for (char a : {'a', 'r', 'f', 'i'}) all.push_back({Mode::HardDisk, Point::GuestLoad, a});
    return all;
}

class CriticalError : public RealDosRows<CriticalCase> {};

}  // namespace

// The launcher's questions get the case's answer; Retry with the disk put
// back goes on as if nothing had happened. Abort, Fail and Ignore are Fail for
// the launcher's own calls: at the swap-out the write error report with
// nothing freed and nothing written; at the guest's directory no message
// and nothing freed (the swap files stay where they were written); at the
// guest's load the start error report, then the read-back; at the
// read-back that disk's prompt again. The bad sector stays bad: a second
// question at a Retry is answered Fail. The host's own look at a drive left
// empty (after the silent return) the person answers Retry with the disk
// back in. The host comes back intact every time.
TEST_P(CriticalError, HostBackAndTheDisksTheirOwn) {
    const CriticalCase& c = GetParam();
    Lane m(c.mode);
    m.guest_waits = true;
    if (c.point == Point::GuestLoad) guest_entry_unreadable(m);
    m.launch();
    Spoiler spoil{m, c.point};
    // The run's own critical-error handler is in the vector table from the
    // run's start to its end: a question asked while it is there is the
    // launcher's, one asked after it the host's own.
    uint32_t run_handler = 0;
    int host_questions = 0;
    const int status = m.go([&](const Event& e) {
        if (!run_handler && (e.kind == Event::DiskPrompt || e.kind == Event::Critical)) run_handler = m.vector(0x24);
        if (spoil.at(e)) return true;
        if (e.kind == Event::Critical) {
            const bool launchers = m.vector(0x24) == run_handler;
            if (launchers) m.criticals.push_back(e.label);
            else ++host_questions;
            char answer = c.answer;
            // the bad sector stays bad at the retry
            if (c.point == Point::GuestLoad && m.criticals.size() > 1) answer = 'f';
            if (!launchers) answer = 'r';
            if (answer == 'r') {
                spoil.put_back();
                m.pause(m.think);
            }
            m.answer(std::string(1, answer));
            return true;
        }
        // a person who sees the report puts the disk back before ENTER
        if (e.kind == Event::ErrorReport) spoil.put_back();
        if (e.kind == Event::DiskPrompt) spoil.prompt_seen();
        return false;
    });
    EXPECT_EQ(status, 1) << "QEXIT: the batch file ran to its end";
    ASSERT_FALSE(m.criticals.empty()) << joined(m.events());
    const char drive = c.point == Point::GuestLoad ? 'C' : spoil.out.drive;
    EXPECT_NE(m.criticals[0].find(std::string("drive ") + drive + ":"), std::string::npos) << m.criticals[0];
    if (c.point == Point::GuestLoad && c.answer == 'r')
        EXPECT_GE(m.criticals.size(), 2u) << "the sector is bad again at the retry";
    // the host's own look at the drive left empty after a silent return
    if (c.point != Point::GuestDirectory || c.answer == 'r') EXPECT_EQ(host_questions, 0);

    const bool goes_on = c.answer == 'r' && c.point != Point::GuestLoad;
    std::vector<std::string> prompts = complete_prompts(c.mode), reports;
    bool guest = true;
    if (!goes_on && c.point == Point::SwapOut) {
        prompts = {"QRLSWAP1"};
        reports = {"Error writing SWAP file!"};
        guest = false;
    }
    if (!goes_on && c.point == Point::GuestDirectory) {
        prompts.resize(c.mode == Mode::SingleDrive ? 3 : 1);
        guest = false;
    }
    if (!goes_on && c.point == Point::GuestLoad) {
        reports = {"Error running Corvista!"};
        guest = false;
    }
    if (!goes_on && c.point == Point::ReadBack) {
        auto at = std::find(prompts.begin() + 1, prompts.end(), "QRLSWAP1");
        prompts.insert(at, "QRLSWAP1");
    }
    EXPECT_EQ(m.prompts, prompts) << joined(m.events());
    EXPECT_EQ(m.reports, reports) << joined(m.events());
    m.expect_host_intact();
    if (guest) m.expect_guest_ran();
    else m.expect_no_guest();
    if (!goes_on && c.point == Point::SwapOut) {
        m.expect_disk("QRLSWAP1", {});
        m.expect_disk("CORVISTAPRG", {{"3D/", -1}, {"3D/C3.VKT", -1}});
        if (c.mode == Mode::SingleDrive) m.expect_disk("QRLSWAP2", {});
    } else {
        m.expect_disks_own(m.host_bytes(), guest);
    }
    m.expect_nothing_resident();
}
INSTANTIATE_TEST_SUITE_P(Rows, CriticalError, ::testing::ValuesIn(critical_cases()),
                         [](const auto& info) { return case_name(info.param); });

// ------------------------------------------------------------ Break key

namespace {

enum class BreakAt { Prompt, WriteReport, WriteReportDriveEmpty, StartReport, AfterEnter, Guest };

struct BreakCase {
    const char* name;
    Mode mode;
    BreakAt at;
    int prompt = 0;        // Prompt, AfterEnter: which disk prompt (1 = first)
    bool break_on = false;  // BREAK=ON in CONFIG.SYS
};
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

const BreakCase kBreaks[] = {
    {"SingleDrivePrompt1", Mode::SingleDrive, BreakAt::Prompt, 1},
    {"SingleDrivePrompt2", Mode::SingleDrive, BreakAt::Prompt, 2},
    {"SingleDrivePrompt3", Mode::SingleDrive, BreakAt::Prompt, 3},
    {"SingleDrivePrompt4", Mode::SingleDrive, BreakAt::Prompt, 4},
    {"SingleDrivePrompt5", Mode::SingleDrive, BreakAt::Prompt, 5},
    {"TwoDrivePrompt", Mode::TwoDrive, BreakAt::Prompt, 1},
    {"TwoDrivePromptBreakOn", Mode::TwoDrive, BreakAt::Prompt, 1, true},
    {"SingleDriveWriteErrorReport", Mode::SingleDrive, BreakAt::WriteReport},
    {"TwoDriveWriteErrorReport", Mode::TwoDrive, BreakAt::WriteReport},
    // the disk left out: the wind-up meets the empty drive once more
    {"TwoDriveWriteErrorReportDriveEmpty", Mode::TwoDrive, BreakAt::WriteReportDriveEmpty},
    // the guest's load meets a bad sector of C:, or a program disk without it
    {"HardDiskStartErrorReport", Mode::HardDisk, BreakAt::StartReport},
    {"SingleDriveStartErrorReport", Mode::SingleDrive, BreakAt::StartReport},
    {"TwoDriveStartErrorReport", Mode::TwoDrive, BreakAt::StartReport},
    // right after ENTER, while the launcher writes or reads the swap disk
    {"SingleDriveSwapOutBreakOn", Mode::SingleDrive, BreakAt::AfterEnter, 1, true},
    {"SingleDriveSecondDiskBreakOn", Mode::SingleDrive, BreakAt::AfterEnter, 2, true},
    {"SingleDriveReadBackBreakOn", Mode::SingleDrive, BreakAt::AfterEnter, 4, true},
    {"TwoDriveSwapOutBreakOn", Mode::TwoDrive, BreakAt::AfterEnter, 1, true},
    {"HardDiskGuest", Mode::HardDisk, BreakAt::Guest},
    {"TwoDriveGuest", Mode::TwoDrive, BreakAt::Guest},
    {"SingleDriveGuest", Mode::SingleDrive, BreakAt::Guest},
    {"SingleDriveGuestBreakOn", Mode::SingleDrive, BreakAt::Guest, 0, true},
};

class BreakKey : public RealDosRows<BreakCase> {};

}  // namespace

// A Break in one of the launcher's own calls changes nothing: the run goes
// on (or to its report) and the host comes back, and the shell never asks
// to end its batch file. In the guest's wait it ends the guest, and the
// run goes on from there.
TEST_P(BreakKey, TheRunGoesOnAndTheHostComesBack) {
    const BreakCase& c = GetParam();
    Lane m(c.mode);
    m.guest_waits = true;
    if (c.break_on) m.config("BREAK=ON");
    // a swap-out long enough to be in when the Break comes
    if (c.at == BreakAt::AfterEnter && c.mode == Mode::TwoDrive) m.env("HOST_PARAS", "5100");
    m.launch();
    const bool reports = c.at == BreakAt::WriteReport || c.at == BreakAt::WriteReportDriveEmpty ||
                         c.at == BreakAt::StartReport;
    Spoiler spoil{m, Point::SwapOut};
    if (c.at == BreakAt::StartReport && c.mode == Mode::HardDisk) guest_entry_unreadable(m);
    if (c.at == BreakAt::StartReport && c.mode != Mode::HardDisk) m.program_disk_without_guest();
    int breaks = 0;
    const int status = m.go([&](const Event& e) {
        if (reports && c.at != BreakAt::StartReport && spoil.at(e)) return true;
        if (e.kind == Event::Critical && reports) {
            m.criticals.push_back(e.label);
            m.answer("f");
            return true;
        }
        if (e.kind == Event::ErrorReport && reports) {
            m.reports.push_back(e.label);
            if (c.at != BreakAt::WriteReportDriveEmpty) spoil.put_back();
            m.pause(1);
            m.key("ctrl-pause");
            ++breaks;
            m.pause(m.think);
            m.key("ret");
            return true;
        }
        if (e.kind == Event::DiskPrompt && reports) spoil.prompt_seen();
        if (e.kind == Event::DiskPrompt && e.nth == c.prompt && c.at == BreakAt::Prompt) {
            m.prompts.push_back(e.label);
            m.insert(e.label);
            m.pause(1);
            m.key("ctrl-pause");
            ++breaks;
            m.pause(m.think);
            m.key("ret");
            return true;
        }
        if (e.kind == Event::DiskPrompt && e.nth == c.prompt && c.at == BreakAt::AfterEnter) {
            m.prompts.push_back(e.label);
            m.insert(e.label);
            m.pause(m.think);
            // the Break follows ENTER by 10 ms, well inside the swap
            m.key("ret", 10);
            m.key("ctrl-pause");
            ++breaks;
            return true;
        }
        if (e.kind == Event::GuestWaits && c.at == BreakAt::Guest) {
            m.pause(0.5);
            m.key("ctrl-pause");
            ++breaks;
            return true;
        }
        return false;
    });
    EXPECT_EQ(status, 1) << "QEXIT: the batch file ran to its end";
    EXPECT_EQ(breaks, 1) << joined(m.events());
    // DOS took the Break in one of the launcher's calls and showed it.
    // After the start error report the standby screen clears it at once;
    // a Break left pending would show at the batch file's PAUSE, with the
    // shell's question.
    if (c.at != BreakAt::Guest && c.at != BreakAt::StartReport) EXPECT_TRUE(m.seen_text("^C")) << joined(m.seen());
    m.expect_host_intact();
    m.expect_nothing_resident();
    if (reports) {
        const bool write = c.at != BreakAt::StartReport;
        EXPECT_EQ(m.reports,
                  std::vector<std::string>{write ? "Error writing SWAP file!" : "Error running Corvista!"});
        EXPECT_EQ(m.prompts, write ? std::vector<std::string>{"QRLSWAP1"} : complete_prompts(c.mode));
        m.expect_no_guest();
        if (write) m.expect_disk("QRLSWAP1", {});
        else m.expect_disks_own(m.host_bytes(), false);
        return;
    }
    EXPECT_EQ(m.prompts, complete_prompts(c.mode)) << joined(m.events());
    EXPECT_EQ(m.reports, std::vector<std::string>{});
    EXPECT_EQ(m.criticals, std::vector<std::string>{});
    const std::string g = m.guest_log();
    if (c.at == BreakAt::Guest) {
        // the guest ended in its wait: its log stops there
        auto all = lines(g);
        EXPECT_TRUE(!all.empty() && all.back() == "KEY WAIT") << g;
        EXPECT_EQ(field(g, "PROGRAM"), std::string(1, m.guest_drive()) + ":\\3D\\C3.VKT") << g;
    } else {
        m.expect_guest_ran();
    }
    m.expect_disks_own(m.host_bytes(), true);
}
INSTANTIATE_TEST_SUITE_P(Rows, BreakKey, ::testing::ValuesIn(kBreaks), ByName());
