// Run requests end to end: launcher, utility stand-in, reference host,
// test guest and test helper, each the real binary in DOSBox. The host
// checks itself after every run (testbed/host/README.md); the helper feeds
// the keys at the prompts, renames files on A: to stand for disk changes
// and logs what reaches DOS (testbed/helper/README.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dosbox.h"
#include "screen_texts.h"
#include "shared.h"

namespace {

// Helper log lines that begin with prefix and contain every one of parts.
std::vector<std::string> calls(const std::string& log, const std::string& prefix,
                               const std::vector<std::string>& parts = {}) {
    std::vector<std::string> out;
    for (auto& l : lines(log)) {
        if (l.rfind(prefix, 0) != 0) continue;
        bool all_there = true;
        for (auto& p : parts) all_there = all_there && l.find(p) != std::string::npos;
        if (all_there) out.push_back(l);
    }
    return out;
}

// The launcher starts the utility stand-in, which starts the host; the
// host's settings are environment variables. Messages, the host's verdict
// and anything the guest prints share one redirected standard output (the
// children inherit the handle, and with it the file position), so OUT.TXT
// holds them in the order they were shown.
struct Scenario : Dosbox {
    std::string helper_config;
    bool helper = false;
    // Under CLOBBER: every BIOS and DOS call of the launcher comes back
    // with garbage in the upper register halves and FS/GS.
    bool clobbered = false;

    Scenario() {
        put(dos_program("LAUNCH.EXE"), "LAUNCH.EXE");
        put(dos_program("QRLUTL.EXE"), "QRLUTL.EXE");
        put(dos_program("HOST.EXE"), "HOST.EXE");
    }
    void host(const std::string& name, const std::string& value) { env("HOST_" + name, value); }
    void guest_at(const std::string& dir) { put(dos_program("C3.VKT"), dir + "\\C3.VKT"); }
    // Loads the helper; without any KEYS line it leaves INT 16h alone. An
    // empty KEYS line makes any key read end the run at once.
    void keys(const std::string& config) {
        helper = true;
        helper_config += config + "\r\n";
    }

    // The mode's usual disks and its HostFlags.
    void layout(Mode m) {
        mode_disks(*this, m);
        host("FLAGS", mode_flags(m));
    }

    void launch() {
        if (clobbered) {
            helper = true;
            helper_config += "TARGET LAUNCH.EXE\r\nCLOBBER\r\n";
        }
        if (helper) {
            put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
            write("CFG.TXT", helper_config + "DUMPTO C:\\EXHAUST.LOG\r\n");
            cmd("TBHELP CFG.TXT > NUL");
        }
        // A run leaves C:'s current directory at \3D: absolute names after it.
        cmd("LAUNCH.EXE /RUN HOST.EXE > OUT.TXT");
        errorlevel_to("C:\\RC.TXT");
        if (helper) cmd("C:\\TBHELP.EXE /DUMP C:\\HELPER.LOG > NUL");
        run();
    }
    std::string out() const { return read("OUT.TXT"); }
    std::string log() const { return read("HOST.LOG"); }
    std::string guest() const { return read("GUEST.LOG"); }
    std::string dos() const { return read("HELPER.LOG"); }
    std::string util() const { return read("UTIL.LOG"); }
    void expect_keys_not_used_up() const {
        EXPECT_FALSE(exists("EXHAUST.LOG")) << "a prompt more than the script knows\n" << out();
        EXPECT_TRUE(calls(dos(), "KEYS EXHAUSTED").empty());
    }
    long size_of(const std::string& dos_path) const {
        std::error_code ec;
        auto n = std::filesystem::file_size(host_path(dos_path), ec);
        return ec ? -1 : (long)n;
    }
};

// ------------------------------------------------------------- the service

struct CheckCase {
    const char* flags;
    const char* reply;
};
const CheckCase kChecks[] = {{"00", "3353"}, {"40", "3353"}, {"80", "5348"}, {"8F", "5348"},
                             {"90", "5346"}, {"A0", "5346"}, {"C0", "5346"}};

class ServiceCheck : public ::testing::TestWithParam<bool> {};

// The reply depends on HostFlags alone, whoever asks; nothing else changes.
TEST_P(ServiceCheck, RepliesByHostFlagsForAnyCaller) {
    Scenario s;
    std::string list;
    for (auto& c : kChecks) list += std::string(list.empty() ? "" : ",") + c.flags;
    s.host("CHECK", list);
    s.host("RUNS", "0");
    if (GetParam()) s.host("BADCALLER", "1");
    s.launch();
    auto log = s.log();
    for (auto& c : kChecks)
        EXPECT_TRUE(has_line(log, std::string("CHECK ") + c.flags + "=" + c.reply + " SAME"))
            << c.flags << "\n" << log;
    EXPECT_EQ(s.out(), "");
    EXPECT_EQ(s.rc("C:\\RC.TXT"), 0);
}
INSTANTIATE_TEST_SUITE_P(Callers, ServiceCheck, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FailingCallerCheck" : "GenuineHost"; });

// One host session walks every HostFlags value.
TEST(ServiceCheckAll, EveryHostFlagsValue) {
    Scenario s;
    s.host("CHECK", "ALL");
    s.host("RUNS", "0");
    s.launch();
    auto log = s.log();
    for (int v = 0; v < 256; ++v) {
        const char* reply = !(v & 0x80) ? "3353" : (v & 0x70) ? "5346" : "5348";
        char line[32];
        std::snprintf(line, sizeof line, "CHECK %02X=%s SAME", v, reply);
        EXPECT_TRUE(has_line(log, line)) << line;
    }
}

// Every other call goes to the BIOS with the caller's registers: a key put
// in the buffer with AH=05h comes back through AH=01h and AH=00h.
TEST(PassThrough, KeyboardCallsAndOtherFunctionsReachTheBios) {
    Scenario s;
    s.host("CALLS", "3300,0100,0500,0100,0000,0100,3345,3354");
    s.host("RUNS", "0");
    s.launch();
    auto log = s.log();
    EXPECT_EQ(field(log, "CALL 3300"), "3300 FL=0A87 SAME") << log;
    // the host's CX (0C22h) is the key it stuffs
    auto peek = values(log, "CALL 0100");
    ASSERT_EQ(peek.size(), 3u) << log;
    EXPECT_EQ(peek[0], "0100 FL=0AC7 SAME") << "ZF set: no key yet";
    EXPECT_EQ(field(log, "CALL 0500"), "0500 FL=0A87 SAME") << "AL=0: stored";
    EXPECT_EQ(peek[1], "0C22 FL=0A87 SAME") << "ZF clear: the key waits";
    EXPECT_EQ(field(log, "CALL 0000"), "0C22 FL=0A87 SAME");
    EXPECT_EQ(peek[2].substr(0, 12), "0100 FL=0AC7") << "taken: empty again";
    EXPECT_EQ(field(log, "CALL 3345"), "3345 FL=0A87 SAME");
    EXPECT_EQ(field(log, "CALL 3354"), "3354 FL=0A87 SAME");
    EXPECT_EQ(s.out(), "");
}

// The helper sits below the launcher: its scripted key comes up through
// the launcher's INT 16h, to a peek and then to a read.
TEST(PassThrough, ScriptedKeyOfTheHandlerBelowReachesTheHost) {
    Scenario s;
    s.keys("KEYS 1E61");
    s.host("CALLS", "0100,0000");
    s.host("RUNS", "0");
    s.launch();
    auto log = s.log();
    EXPECT_EQ(field(log, "CALL 0100"), "1E61 FL=0A87 SAME") << log;
    EXPECT_EQ(field(log, "CALL 0000"), "1E61 FL=0A87 SAME");
    EXPECT_EQ(calls(s.dos(), "16 00 -> 1E61").size(), 1u) << s.dos();
}

// A run request whose S:0000h does not lead back to S touches nothing.
TEST(CallerCheck, FailingCheckMakesNoScreenCallAndNoRun) {
    Scenario s;
    s.layout(Mode::HardDisk);
    s.keys("KEYS");
    s.host("BADCALLER", "1");
    s.launch();
    auto log = s.log();
    EXPECT_EQ(field(log, "SERVICE"), "5348") << "the service is there\n" << log;
    EXPECT_EQ(field(log, "CALLS"), "0") << log;
    EXPECT_EQ(s.out(), kIntact) << "no standby screen, no message";
    EXPECT_EQ(s.guest(), "") << "no guest";
    auto dos = s.dos();
    EXPECT_TRUE(calls(dos, "21 3C", {"SWAP"}).empty()) << dos;
    EXPECT_TRUE(calls(dos, "21 49").empty()) << dos;
    EXPECT_EQ(field(log, "DRIVE"), "C");
    EXPECT_EQ(field(log, "DIR_C"), "\\");
}

// From inside the screen query the launcher is busy: a service check and a
// run request both reach the handler below, which leaves AX alone, and no
// second run starts (it would call the screen service at depth 2).
TEST(Busy, RequestsFromInsideTheScreenServiceReachThePreviousHandler) {
    Scenario s;
    s.layout(Mode::HardDisk);
    s.keys("KEYS");
    s.host("NEST", "1");
    s.launch();
    auto log = s.log();
    EXPECT_EQ(field(log, "NEST3353"), "3353") << "5348 would be the service's answer\n" << log;
    EXPECT_EQ(field(log, "NEST3344"), "3344");
    EXPECT_EQ(field(log, "CALLS"), "2");
    for (auto& c : values(log, "SVC")) EXPECT_NE(c.find("DEPTH=1"), std::string::npos) << c;
    EXPECT_EQ(s.out(), kRunning + kReturning + kIntact);
    EXPECT_EQ(calls(s.guest(), "EXIT").size(), 1u);
}

// The host's checks can fail: its own redraw handler damages a register,
// the pattern, a vector and its image after the launcher has put it all
// back, and the verdict names each of them.
TEST(HostChecks, DamageAfterTheRunIsReported) {
    Scenario s;
    s.layout(Mode::HardDisk);
    s.keys("KEYS");
    s.host("PARAS", "1000");
    s.host("SPOIL", "F");
    s.launch();
    auto log = s.log();
    EXPECT_EQ(s.out(), kRunning + kReturning + "HOST CHANGED: ESI VECTORS BLOCK IMAGE\r\n") << log;
    EXPECT_EQ(field(log, "VECTORS"), "60 ");
    EXPECT_EQ(field(log, "BLOCK"), "1 BAD FROM 0001");
    EXPECT_NE(s.util().find("RAN HOST.EXE RC=1"), std::string::npos) << s.util();
}

// ----------------------------------------------------------- complete runs

struct RunCase {
    const char* name;
    Mode mode;
    const char* flags;
    const char* paras;
    std::vector<std::string> helper;  // keys and disk changes
    std::string shown;
};

// SingleDrive: the guest waits on A:\PRG and the swap files are renamed
// away, so each file is there only after the prompt that asks for its disk.
const std::vector<std::string> kTwoSwapDisks = {
    "KEYS 1C0D 1C0D 1C0D 1C0D 1C0D",
    "ACTION 2 RENAME A:\\SWAP1___.VKT A:\\SWAP1.OUT",
    "ACTION 3 RENAME A:\\SWAP2___.VKT A:\\SWAP2.OUT",
    "ACTION 3 RENAME A:\\PRG A:\\3D",
    "ACTION 4 RENAME A:\\3D A:\\PRG",
    "ACTION 4 RENAME A:\\SWAP1.OUT A:\\SWAP1___.VKT",
    "ACTION 5 RENAME A:\\SWAP1___.VKT A:\\SWAP1.OUT",
    "ACTION 5 RENAME A:\\SWAP2.OUT A:\\SWAP2___.VKT",
};
const std::vector<std::string> kOneSwapDisk = {
    "KEYS 1C0D 1C0D 1C0D",
    "ACTION 2 RENAME A:\\SWAP1___.VKT A:\\SWAP1.OUT",
    "ACTION 2 RENAME A:\\PRG A:\\3D",
    "ACTION 3 RENAME A:\\3D A:\\PRG",
    "ACTION 3 RENAME A:\\SWAP1.OUT A:\\SWAP1___.VKT",
};

const RunCase kRuns[] = {
    {"HardDisk", Mode::HardDisk, "80", "1800", {"KEYS"}, kRunning + kReturning + kIntact},
    {"HardDiskBit7Clear", Mode::HardDisk, "00", "0800", {"KEYS"}, kRunning + kReturning + kIntact},
    // both EXECs (the utility's, the guest's) lose every register but CS:IP
    {"HardDiskUnderDos2", Mode::HardDisk, "80", "1800", {"KEYS", "DOS2"}, kRunning + kReturning + kIntact},
    {"TwoDrive", Mode::TwoDrive, "90", "1800", {"KEYS 1C0D"},
     kRunning + kSwap1 + kInserted + kReturning + kIntact},
    {"TwoDriveBit7Clear", Mode::TwoDrive, "20", "0800", {"KEYS 1C0D"},
     kRunning + kSwap1 + kInserted + kReturning + kIntact},
    {"SingleDriveTwoDisks", Mode::SingleDrive, "C0", "5100", kTwoSwapDisks,
     kRunning + kSwap1 + kInserted + kSwap2 + kInserted + kProgram + kInserted + kReturning + kSwap1 +
         kInserted + kSwap2 + kInserted + kIntact},
    {"SingleDriveOneDiskBit7Clear", Mode::SingleDrive, "40", "1800", kOneSwapDisk,
     kRunning + kSwap1 + kInserted + kProgram + kInserted + kReturning + kSwap1 + kInserted + kIntact},
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Each case also under a TSR that keeps only the 16-bit halves of what it
// uses: the same runs, the same checks. Such a row's name ends in
// "Clobbered".
struct ClobberedName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<std::tuple<Row, bool>>& info) const {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Clobbered" : "");
    }
};

class CompleteRun : public ::testing::TestWithParam<std::tuple<RunCase, bool>> {};

TEST_P(CompleteRun, PromptsInOrderAndTheHostComesBackIntact) {
    const auto& [c, clobbered] = GetParam();
    Scenario s;
    s.clobbered = clobbered;
    if (c.mode == Mode::SingleDrive) {
        s.mount_folder('A', "a", true);
        s.guest_at("A:\\PRG");
    } else {
        s.layout(c.mode);
    }
    s.host("FLAGS", c.flags);
    s.host("PARAS", c.paras);
    for (auto& h : c.helper) s.keys(h);
    s.launch();
    auto log = s.log();
    EXPECT_EQ(s.out(), c.shown) << log;
    s.expect_keys_not_used_up();
    EXPECT_TRUE(has_line(log, "HOST INTACT")) << log;
    EXPECT_EQ(field(log, "BLOCK"), "OK");
    EXPECT_EQ(field(log, "OWNER").substr(0, 4), field(log, "OWNER").substr(9, 4)) << "owner is the host";
    EXPECT_EQ(calls(s.guest(), "EXIT").size(), 1u) << "the guest ran once";
    long block = std::stol(c.paras, nullptr, 16) * 16;
    switch (c.mode) {
    case Mode::HardDisk:
        EXPECT_EQ(field(s.guest(), "CWD"), "C:\\3D");
        EXPECT_FALSE(s.exists("3D\\3DSYS\\SWAP___.VKT")) << "deleted after the read-back";
        break;
    case Mode::TwoDrive:
        EXPECT_EQ(field(s.guest(), "CWD"), "B:\\3D");
        EXPECT_EQ(s.size_of("A:\\SWAP1___.VKT"), block) << "stays on its disk";
        break;
    case Mode::SingleDrive:
        EXPECT_EQ(field(s.guest(), "CWD"), "A:\\3D");
        if (block > 327680) {
            EXPECT_EQ(s.size_of("A:\\SWAP1.OUT"), 327680);
            EXPECT_EQ(s.size_of("A:\\SWAP2___.VKT"), block - 327680);
        } else {
            EXPECT_EQ(s.size_of("A:\\SWAP1___.VKT"), block);
        }
        break;
    }
    for (auto& a : calls(s.dos(), "ACTION")) EXPECT_NE(a.find("CF=0"), std::string::npos) << a;
    EXPECT_EQ(s.rc("C:\\RC.TXT"), 0);
}
INSTANTIATE_TEST_SUITE_P(Modes, CompleteRun, ::testing::Combine(::testing::ValuesIn(kRuns), ::testing::Bool()),
                         ClobberedName());

// A floppy drive without a change line lets DOS take a disk changed within
// two seconds of its last access for the old one. So after a disk prompt's
// ENTER the launcher leaves the drive alone until 37 BIOS ticks after the
// prompt was shown, and no longer than that: the helper stamps each call
// and key read with the tick count. A prompt is shown from the first of
// its three displays (the prefix, the disk's label, the suffix); the first
// call after the ENTER that touches a disk is the one that waits. Across
// midnight the count goes from 1800AFh back to 0 (the helper's TICKSET
// puts the clock there, and does the BIOS's wrap that DOSBox leaves out):
// the wait must not end at the wrap. It ends later, when the low word has
// passed the prompt's by 37 once more.
struct WaitCase {
    const char* name;
    Mode mode;
    const char* paras;
    std::vector<std::string> helper;
    int key_delay_ms;  // each ENTER so long after the key read begins
    bool midnight = false;  // the prompt shown less than 37 ticks before midnight
};

const WaitCase kWaits[] = {
    {"TwoDriveEnterAtOnce", Mode::TwoDrive, "1800", {"KEYS 1C0D"}, 0},
    // about 19 ticks: the wait counts from the prompt, not from the ENTER
    {"TwoDriveEnterAfterOneSecond", Mode::TwoDrive, "1800", {"KEYS 1C0D"}, 1000},
    {"TwoDriveEnterAfterThreeSeconds", Mode::TwoDrive, "1800", {"KEYS 1C0D"}, 3000},
    {"SingleDriveTwoDisksEnterAtOnce", Mode::SingleDrive, "5100", kTwoSwapDisks, 0},
    // at the first display of the standby screen, 20 ticks before midnight
    {"TwoDriveAcrossMidnight", Mode::TwoDrive, "1800", {"KEYS 1C0D", "TICKSET 09 1 18009C"}, 0, true},
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class DiskPromptWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(DiskPromptWait, NoDiskCallUntil37TicksAfterThePrompt) {
    const WaitCase& c = GetParam();
    Scenario s;
    if (c.mode == Mode::SingleDrive) {
        s.mount_folder('A', "a", true);
        s.guest_at("A:\\PRG");
        s.host("FLAGS", "C0");
    } else {
        s.layout(c.mode);
    }
    s.host("PARAS", c.paras);
    s.keys("LOGSIZE 48\r\nTICKS\r\nKEYDELAY " + std::to_string(c.key_delay_ms));
    for (auto& h : c.helper) s.keys(h);
    s.launch();
    ASSERT_TRUE(has_line(s.log(), "HOST INTACT")) << s.log();
    s.expect_keys_not_used_up();

    static const std::set<std::string> kDiskCalls = {"0D", "36", "39", "3A", "3B", "3C", "3D", "3E", "3F",
                                                     "40", "41", "43", "47", "4B", "4E", "4F", "56", "5B", "6C"};
    auto stamp = [](const std::string& l) {
        size_t at = l.find(" T=");
        return at == std::string::npos ? -1 : std::stoi(l.substr(at + 3, 4), nullptr, 16);
    };
    // the low words of the count; midnight takes it from 00AFh to 0
    auto since = [](int later, int earlier) {
        int d = (later - earlier + 0x10000) % 0x10000;
        return d >= 0x8000 ? d - 0x10000 + 0xB0 : d;
    };
    std::vector<std::string> log = lines(s.dos());
    ASSERT_EQ(s.dos().find("DROPPED"), std::string::npos);
    size_t prompts = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind("16 00 -> 1C0D", 0) != 0) continue;
        ++prompts;
        int key = stamp(log[i]), shown = -1, next = -1;
        for (size_t j = i, n = 0; j-- > 0 && shown < 0;)
            if (log[j].rfind("21 09 ", 0) == 0 && ++n == 3) shown = stamp(log[j]);
        std::string call;
        for (size_t j = i + 1; j < log.size() && next < 0; ++j)
            if (log[j].rfind("21 ", 0) == 0 && log[j].size() > 5 && kDiskCalls.count(log[j].substr(3, 2)))
                next = stamp(log[j]), call = log[j];
        ASSERT_TRUE(key >= 0 && shown >= 0 && next >= 0) << "prompt " << prompts << "\n" << s.dos();
        std::string at = "prompt " + std::to_string(prompts) + ": ENTER " + std::to_string(since(key, shown)) +
                         " ticks after it was shown, then " + call;
        if (c.key_delay_ms == 0) ASSERT_LT(since(key, shown), 37) << at << ": the ENTER came too late to test";
        EXPECT_GE(since(next, shown), 37) << at;
        // and no longer than needed; across midnight until the low word
        // is 37 past the prompt's again
        int due = std::max(since(key, shown), 37);
        if (c.midnight) {
            ASSERT_TRUE(shown < 0xB0 && 0xB0 - shown < 37) << at << ": midnight must come inside the wait";
            due = 0xB0 + 37;
        }
        EXPECT_LE(since(next, shown) - due, 5) << at;
    }
    EXPECT_EQ(prompts, c.helper.front() == "KEYS 1C0D" ? 1u : 5u);
    if (c.midnight) EXPECT_EQ(lines_starting(s.dos(), "TICKSET "), std::vector<std::string>{"TICKSET 0018009C"});
}
INSTANTIATE_TEST_SUITE_P(Runs, DiskPromptWait, ::testing::ValuesIn(kWaits), ByName());

TEST(RunsInARow, TwoRunsBothComeBackIntact) {
    Scenario s;
    s.layout(Mode::HardDisk);
    s.keys("KEYS");
    s.host("RUNS", "2");
    s.host("PARAS", "1200");
    s.launch();
    EXPECT_EQ(s.out(), kRunning + kReturning + kIntact + kRunning + kReturning + kIntact) << s.log();
    EXPECT_EQ(calls(s.guest(), "EXIT").size(), 2u);
    EXPECT_EQ(values(s.log(), "BLOCK"), (std::vector<std::string>{"OK", "OK"}));
    EXPECT_EQ(s.rc("C:\\RC.TXT"), 0);
    EXPECT_TRUE(s.util().find("RAN HOST.EXE RC=0") != std::string::npos) << s.util();
}

// ------------------------------------------------------------ failures

// Runs that come back: the host continues unchanged, whatever failed.
struct FailCase {
    const char* name;
    void (*disks)(Scenario&);
    std::string shown;
    bool freed;  // the block was freed (only once the guest directory is entered)
    const char* kept = "";  // a swap file that stays, of 64 KB
};

const FailCase kComeBack[] = {
    {"WriteError",  // no \3D\3DSYS: the create fails
     [](Scenario& s) {
         s.make_dir("3D");
         s.guest_at("3D");
     },
     kRunning + kErrorWriting + kReturn + kIntact, false},
    {"MissingGuestDirectory",  // B: without \3D: no message at all
     [](Scenario& s) {
         s.mount_folder('A', "a", true);
         s.mount_folder('B', "b");
         s.make_dir("B:\\OTHER");
         s.host("FLAGS", "90");
     },
     kRunning + kSwap1 + kInserted + kIntact, false, "A:\\SWAP1___.VKT"},
    {"MissingGuest",  // C:\3D without C3.VKT
     [](Scenario& s) { s.make_dir("3D\\3DSYS"); },
     kRunning + kErrorRunning + kReturn + kReturning + kIntact, true},
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class FailureComesBack : public ::testing::TestWithParam<std::tuple<FailCase, bool>> {};

// Each case takes exactly one ENTER: at its error report, or at the
// first-disk prompt; each also under the clobbering TSR.
TEST_P(FailureComesBack, ReportedAndTheHostContinuesUnchanged) {
    const auto& [c, clobbered] = GetParam();
    Scenario s;
    s.clobbered = clobbered;
    c.disks(s);
    s.keys("KEYS 1C0D");
    s.host("PARAS", "1000");
    s.launch();
    auto log = s.log();
    EXPECT_EQ(s.out(), c.shown) << log;
    EXPECT_TRUE(has_line(log, "HOST INTACT")) << log;
    s.expect_keys_not_used_up();
    EXPECT_EQ(s.guest(), "") << "no guest ran";
    auto dos = s.dos();
    EXPECT_EQ(calls(dos, "21 49").size(), c.freed ? 1u : 0u) << dos;
    EXPECT_EQ(calls(dos, "16 00 -> 1C0D").size(), 1u) << "one ENTER taken";
    if (*c.kept) EXPECT_EQ(s.size_of(c.kept), 0x10000) << "the swap file stays";
    EXPECT_EQ(s.rc("C:\\RC.TXT"), 0);
}
INSTANTIATE_TEST_SUITE_P(Rows, FailureComesBack, ::testing::Combine(::testing::ValuesIn(kComeBack), ::testing::Bool()),
                         ClobberedName());

// Runs that cannot bring the block back end the launcher with the fatal
// message after any key; the host is never resumed.
struct FatalCase {
    const char* name;
    const char* guest_does;
    std::string shown;
};
const FatalCase kFatal_[] = {
    // the block cannot be had again at its segment: before the standby screen
    {"GuestStaysResident", "TSR", kRunning + kFatal},
    // the read-back fails, or finds bytes that are not the host's
    {"SwapFileShortened", "SHORT", kRunning + kReturning + kFatal},
    {"SwapFileReplaced", "REPLACE", kRunning + kReturning + kFatal},
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class FatalStop : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalStop, FatalMessageAndTheHostIsNotResumed) {
    const FatalCase& c = GetParam();
    Scenario s;
    s.layout(Mode::HardDisk);
    s.env("GUEST_DO", c.guest_does);
    s.keys("KEYS 3920");  // any key ends it: a space here
    s.host("PARAS", "1000");
    s.launch();
    auto log = s.log();
    EXPECT_EQ(s.out(), c.shown) << log;
    EXPECT_EQ(s.out().find("HOST"), std::string::npos);
    EXPECT_EQ(field(log, "CALLS"), "") << "the host never got control back\n" << log;
    EXPECT_EQ(calls(s.dos(), "16 00 -> 3920").size(), 1u) << s.dos();
    s.expect_keys_not_used_up();
    EXPECT_EQ(s.rc("C:\\RC.TXT"), 0) << "the launcher ends with 0";
    EXPECT_NE(s.guest().find(std::string(c.guest_does)), std::string::npos) << s.guest();
}
INSTANTIATE_TEST_SUITE_P(Rows, FatalStop, ::testing::ValuesIn(kFatal_), ByName());

// --------------------------------------------------------------- vectors

// The guest sees the start-up vectors in 00h-BFh (not the host's INT 60h
// hook) and the host's entries in C0h-FFh; what it writes to 60h is gone
// afterwards, what it writes to F1h stays.
TEST(Vectors, LowOnesComeBackHighOnesAreLeftAlone) {
    Scenario s;
    s.layout(Mode::HardDisk);
    s.keys("KEYS");
    s.env("GUEST_DO", "VEC");
    s.launch();
    auto log = s.log();
    auto g = s.guest();
    auto head = calls(log, "HOST S=");
    ASSERT_EQ(head.size(), 1u) << log;
    std::string screen = head[0].substr(head[0].find("SCREEN=") + 7, 4);
    auto vec = field(g, "VEC 60");  // "xxxx:xxxx F1=ssss:oooo"
    ASSERT_FALSE(vec.empty()) << g;
    EXPECT_NE(vec.substr(0, 4), screen) << "the host's INT 60h hook is out while the guest runs: " << vec;
    EXPECT_EQ(vec.substr(13, 4), screen) << "the host's INT F1h hook stays in place: " << vec;
    EXPECT_EQ(field(log, "VECTORS"), "SAME") << log;
    EXPECT_EQ(field(log, "VECHI"), " F1=C3C3:00F1");
    EXPECT_EQ(field(log, "HIGHHOOK"), "OTHER");
    EXPECT_EQ(s.out(), kRunning + kReturning + kIntact) << log;
}

// ----------------------------------------------------- drive and directory

struct DriveCase {
    const char* name;
    Mode mode;
    const char* keys;
    const char* drive;  // current drive afterwards
    const char* guest_dir_key;
};
const DriveCase kDrives[] = {
    {"HardDiskSystemDrive", Mode::HardDisk, "KEYS", "D", "DIR_D"},
    {"TwoDriveReturnDrive", Mode::TwoDrive, "KEYS 1C0D", "D", "DIR_B"},
    {"SingleDriveReturnDrive", Mode::SingleDrive, "KEYS 1C0D 1C0D 1C0D", "D", "DIR_A"},
};

void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.name; }

class DriveAfterRun : public ::testing::TestWithParam<DriveCase> {};

// The host runs from C:. HardDisk has its system drive on D: (the return
// drive C: must not win); the floppy modes return to D:. The guest's drive
// keeps "\3D" as its current directory.
TEST_P(DriveAfterRun, CurrentDriveAndGuestDirectory) {
    const DriveCase& c = GetParam();
    Scenario s;
    s.mount_folder('D', "d");
    if (c.mode == Mode::HardDisk) {
        s.make_dir("D:\\3D\\3DSYS");
        s.guest_at("D:\\3D");
        s.host("SYSDRV", "D");
        s.host("RETDRV", "C");
    } else {
        s.layout(c.mode);
        s.make_dir("D:\\X");
        s.host("RETDRV", "D");
    }
    s.keys(c.keys);
    s.launch();
    auto log = s.log();
    EXPECT_EQ(field(log, "BEFORE_DRIVE"), "C");
    EXPECT_EQ(field(log, "DRIVE"), c.drive) << log;
    EXPECT_EQ(field(log, c.guest_dir_key), "\\3D") << log;
    EXPECT_EQ(field(log, "DIR_C"), "\\");
    EXPECT_TRUE(has_line(log, "HOST INTACT")) << log;
    s.expect_keys_not_used_up();
}
INSTANTIATE_TEST_SUITE_P(Modes, DriveAfterRun, ::testing::ValuesIn(kDrives), ByName());

struct DrivesReadCase {
    const char* name;
    Mode mode;
    const char* keys;
    char sysdrv, retdrv;
    std::string read;  // the drives whose directory the host reads, before and after
};
const DrivesReadCase kDrivesRead[] = {
    {"HardDisk", Mode::HardDisk, "KEYS", 'C', 'D', "C"},
    {"HardDiskOnD", Mode::HardDisk, "KEYS", 'D', 'C', "CD"},
    {"TwoDrive", Mode::TwoDrive, "KEYS 1C0D", 'D', 'C', "ABC"},
    {"SingleDrive", Mode::SingleDrive, "KEYS 1C0D 1C0D 1C0D", 'C', 'D', "ACD"},
};

void PrintTo(const DrivesReadCase& c, std::ostream* os) { *os << c.name; }

class DrivesRead : public ::testing::TestWithParam<DrivesReadCase> {};

// A: to D: are all there, yet the host reads the current directory only of
// the drives its run uses and of the one it asked from: on a PC with one
// floppy drive B: is A:'s phantom, and any read of it stops for a disk.
TEST_P(DrivesRead, OnlyTheDrivesTheRunUses) {
    const DrivesReadCase& c = GetParam();
    Scenario s;
    s.mount_folder('D', "d");
    if (c.mode == Mode::HardDisk) s.mount_folder('A', "a", true);
    if (c.mode != Mode::TwoDrive) s.mount_folder('B', "b");
    s.layout(c.mode);
    if (c.mode == Mode::HardDisk) {
        s.make_dir(std::string(1, c.sysdrv) + ":\\3D\\3DSYS");
        s.guest_at(std::string(1, c.sysdrv) + ":\\3D");
    }
    s.host("SYSDRV", std::string(1, c.sysdrv));
    s.host("RETDRV", std::string(1, c.retdrv));
    s.keys(std::string("LOGSIZE 48\r\n") + c.keys);
    s.launch();
    auto log = s.log();
    ASSERT_TRUE(has_line(log, "HOST INTACT")) << log;
    s.expect_keys_not_used_up();
    for (const char* tag : {"BEFORE_DIR_", "DIR_"}) {
        std::string read;
        for (auto& l : lines(log))
            if (l.rfind(tag, 0) == 0 && l.size() > strlen(tag)) read += l[strlen(tag)];
        EXPECT_EQ(read, c.read) << tag << "\n" << log;
    }
    // nor did anyone else read another: 21h/47h with DL = 1 for A:
    auto dos = s.dos();
    EXPECT_TRUE(calls(dos, "DROPPED").empty());
    std::string named;
    for (auto& l : calls(dos, "21 47", {" DX="})) {
        unsigned dl = std::stoul(l.substr(l.find(" DX=") + 6, 2), nullptr, 16);
        if (dl && named.find((char)('A' + dl - 1)) == std::string::npos) named += (char)('A' + dl - 1);
    }
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, c.read) << dos;
}
INSTANTIATE_TEST_SUITE_P(Modes, DrivesRead, ::testing::ValuesIn(kDrivesRead), ByName());

// Drive letters are taken as upper case: 'c' - 'A' is drive 34, which DOS
// will not select. A lower-case system drive in HardDisk mode is a write
// error (the swap drive did not become current); a lower-case return drive
// in the floppy modes leaves A:, where the swap disk was read back,
// current. A letter the mode does not use changes nothing.
struct LowerCaseCase {
    const char* name;
    Mode mode;
    const char* keys;
    const char *sysdrv, *retdrv;
    std::string shown;
    const char* drive;  // current drive afterwards
    bool guest_ran;
    const char* selected;  // the Select Disk DOS refused: DX=0022h for 'c', 0023h for 'd'
};
const LowerCaseCase kLowerCase[] = {
    {"HardDiskSystemDrive", Mode::HardDisk, "KEYS 1C0D", "c", "C", kRunning + kErrorWriting + kReturn + kIntact, "C",
     false, "DX=0022"},
    {"HardDiskReturnDrive", Mode::HardDisk, "KEYS", "C", "d", kRunning + kReturning + kIntact, "C", true, nullptr},
    {"TwoDriveReturnDrive", Mode::TwoDrive, "KEYS 1C0D", "C", "d", kRunning + kSwap1 + kInserted + kReturning + kIntact,
     "A", true, "DX=0023"},
    {"SingleDriveReturnDrive", Mode::SingleDrive, "KEYS 1C0D 1C0D 1C0D", "C", "d",
     kRunning + kSwap1 + kInserted + kProgram + kInserted + kReturning + kSwap1 + kInserted + kIntact, "A", true,
     "DX=0023"},
    {"TwoDriveSystemDrive", Mode::TwoDrive, "KEYS 1C0D", "c", "D", kRunning + kSwap1 + kInserted + kReturning + kIntact,
     "D", true, nullptr},
};

void PrintTo(const LowerCaseCase& c, std::ostream* os) { *os << c.name; }

class LowerCaseDrive : public ::testing::TestWithParam<LowerCaseCase> {};

TEST_P(LowerCaseDrive, IsNotTakenForItsCapital) {
    const LowerCaseCase& c = GetParam();
    Scenario s;
    s.mount_folder('D', "d");
    s.make_dir("D:\\X");
    s.layout(c.mode);
    s.host("SYSDRV", c.sysdrv);
    s.host("RETDRV", c.retdrv);
    s.keys(c.keys);
    s.launch();
    auto log = s.log();
    EXPECT_EQ(s.out(), c.shown) << log;
    EXPECT_EQ(field(log, "BEFORE_DRIVE"), "C");
    EXPECT_EQ(field(log, "DRIVE"), c.drive) << log;
    EXPECT_TRUE(has_line(log, "HOST INTACT")) << log;
    s.expect_keys_not_used_up();
    EXPECT_EQ(calls(s.guest(), "EXIT").size(), c.guest_ran ? 1u : 0u) << s.guest();
    auto dos = s.dos();
    size_t refused = calls(dos, "21 0E", {"DX=0022"}).size() + calls(dos, "21 0E", {"DX=0023"}).size();
    EXPECT_EQ(refused, c.selected ? 1u : 0u) << dos;
    if (c.selected) EXPECT_EQ(calls(dos, "21 0E", {c.selected}).size(), 1u) << dos;
    EXPECT_EQ(calls(dos, "21 3C", {"SWAP"}).size(), c.guest_ran ? 1u : 0u) << "no swap file without the drive\n" << dos;
}
INSTANTIATE_TEST_SUITE_P(Rows, LowerCaseDrive, ::testing::ValuesIn(kLowerCase), ByName());

// ---------------------------------------------------------------- screen

struct ScreenCase {
    const char* reply;
    const char* id;
    std::vector<std::string> calls;  // "AX CL" of each ScreenService call
};
const ScreenCase kScreens[] = {
    {"06", "08", {"3323 00", "0306 07", "0306 06"}},
    {"06", "05", {"3323 00", "0306 07", "0306 06"}},
    {"06", "07", {"3323 00", "0306 07", "0306 06"}},
    {"06", "03", {"3323 00", "0306 02", "0306 06"}},
    {"03", "08", {"3323 00", "000C 03"}},
    {"03", "03", {"3323 00", "000C 03"}},
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << "reply " << c.reply << " id " << c.id; }

class Screen : public ::testing::TestWithParam<ScreenCase> {};

// Every call on the host's own stack; the redraw keeps the host's CH.
TEST_P(Screen, QuerySwitchAndRedraw) {
    const ScreenCase& c = GetParam();
    Scenario s;
    s.layout(Mode::HardDisk);
    s.keys("KEYS");
    s.host("REPLY", c.reply);
    s.host("ID", c.id);
    s.launch();
    auto log = s.log();
    auto got = values(log, "SVC");
    ASSERT_EQ(got.size(), c.calls.size()) << log;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].substr(0, 7), c.calls[i]) << i;
        EXPECT_EQ(got[i].substr(8, 3), "OWN") << got[i];
    }
    EXPECT_NE(got.back().find("CH=0C"), std::string::npos) << got.back();
    EXPECT_TRUE(has_line(log, "HOST INTACT")) << log;
}
INSTANTIATE_TEST_SUITE_P(Replies, Screen, ::testing::ValuesIn(kScreens), [](const auto& info) {
    return std::string("Reply") + info.param.reply + "Id" + info.param.id;
});

// --------------------------------------------------------------- stations

const char kGuestFiles[] = "O2 C:\\3D\\DEF_DATA.3D,C def_data.3d,O0 3DCONFIG.3DS,O12 MYDEF_DATA.3DX";

// The station code goes into the swap file's name; while the guest runs its
// data and configuration files get per-station names and every open asks
// for deny-none sharing, as DOS receives the calls (the helper sits below
// the launcher's filter). The swap store's own calls never pass the filter.
TEST(Station, NamesAndSharingAsDosReceivesThem) {
    Scenario s;
    s.layout(Mode::HardDisk);
    s.write("3D\\DE07DATA.3D", "data");
    s.keys("KEYS");
    s.host("STATION", "07");
    s.env("GUEST_FILES", kGuestFiles);
    s.launch();
    auto dos = s.dos();
    const std::string swap = "NAME=\\3D\\3DSYS\\SWAP_07.VKT";
    EXPECT_EQ(calls(dos, "21 3C", {swap}).size(), 1u) << dos;
    auto swap_open = calls(dos, "21 3D", {swap});
    ASSERT_EQ(swap_open.size(), 1u);
    EXPECT_NE(swap_open[0].find("AL=02"), std::string::npos) << swap_open[0];
    EXPECT_EQ(calls(dos, "21 41", {swap}).size(), 1u);
    EXPECT_EQ(calls(dos, "21 3D AL=42", {"NAME=C:\\3D\\DE07DATA.3D", "CF=0"}).size(), 1u) << dos;
    EXPECT_EQ(calls(dos, "21 3C AL=00", {"CX=0000", "NAME=de07data.3d"}).size(), 1u);
    EXPECT_EQ(calls(dos, "21 3D AL=40", {"NAME=3DCONF07.3DS"}).size(), 1u);
    EXPECT_EQ(calls(dos, "21 3D AL=42", {"NAME=MYDE07DATA.3DX"}).size(), 1u);
    EXPECT_TRUE(calls(dos, "21 3", {"DEF_DATA"}).empty()) << "no name reaches DOS unchanged";
    EXPECT_NE(s.guest().find("FILE O2 C:\\3D\\DE07DATA.3D AX="), std::string::npos) << s.guest();
    EXPECT_FALSE(s.exists("3D\\3DSYS\\SWAP_07.VKT"));
    EXPECT_TRUE(has_line(s.log(), "HOST INTACT"));
}

TEST(Station, WithoutACodeNothingIsRewritten) {
    Scenario s;
    s.layout(Mode::HardDisk);
    s.keys("KEYS");
    s.env("GUEST_FILES", kGuestFiles);
    s.launch();
    auto dos = s.dos();
    EXPECT_EQ(calls(dos, "21 3C", {"NAME=\\3D\\3DSYS\\SWAP___.VKT"}).size(), 1u) << dos;
    EXPECT_EQ(calls(dos, "21 3D AL=02", {"NAME=C:\\3D\\DEF_DATA.3D"}).size(), 1u);
    EXPECT_EQ(calls(dos, "21 3C AL=00", {"NAME=def_data.3d"}).size(), 1u);
    EXPECT_EQ(calls(dos, "21 3D AL=00", {"NAME=3DCONFIG.3DS"}).size(), 1u);
    EXPECT_EQ(calls(dos, "21 3D AL=12", {"NAME=MYDEF_DATA.3DX"}).size(), 1u);
    EXPECT_TRUE(has_line(s.log(), "HOST INTACT"));
}

// On a floppy the swap file stays, under its station name.
TEST(Station, TwoDriveSwapFileKeepsTheStationName) {
    Scenario s;
    s.layout(Mode::TwoDrive);
    s.keys("KEYS 1C0D");
    s.host("STATION", "AB");
    s.host("PARAS", "1000");
    s.launch();
    EXPECT_EQ(s.size_of("A:\\SWAP1_AB.VKT"), 0x10000) << s.dos();
    EXPECT_FALSE(s.exists("A:\\SWAP1___.VKT"));
    EXPECT_TRUE(has_line(s.log(), "HOST INTACT"));
}

struct CodeCase {
    const char* hex;  // HOST_STATION: the two bytes in memory order
    const char* what;
};
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.what; }

const CodeCase kRefused[] = {
    {"x4100", "NulInTheHighByte"}, {"x0041", "NulInTheLowByte"}, {"x2E41", "Dot"},
    {"x5C41", "Backslash"},        {"x2041", "Space"},           {"x0741", "ControlCharacter"},
    {"x2A41", "Star"},             {"x417C", "BarSecond"},
};

class RefusedStation : public ::testing::TestWithParam<CodeCase> {};

// The error report and ENTER, then straight to the wind-up: no standby
// screen, nothing written, freed or started; the host gets the redraw.
TEST_P(RefusedStation, ReportedAndNothingHappens) {
    Scenario s;
    s.layout(Mode::HardDisk);
    s.keys("KEYS 1C0D");
    s.host("STATION", GetParam().hex);
    s.launch();
    auto log = s.log();
    EXPECT_EQ(s.out(), kErrorRunning + kReturn + kIntact) << log;
    s.expect_keys_not_used_up();
    auto dos = s.dos();
    EXPECT_EQ(calls(dos, "16 00 -> 1C0D").size(), 1u) << dos;
    EXPECT_TRUE(calls(dos, "21 3", {"SWAP"}).empty()) << dos;
    EXPECT_TRUE(calls(dos, "21 49").empty());
    EXPECT_TRUE(calls(dos, "21 48").empty());
    EXPECT_TRUE(calls(dos, "21 4B", {"C3.VKT"}).empty());
    EXPECT_EQ(s.guest(), "");
    EXPECT_EQ(values(log, "SVC").size(), 2u);
    EXPECT_EQ(field(log, "SVC", 1).substr(0, 7), "000C 03") << log;
    EXPECT_EQ(field(log, "DIR_C"), "\\") << "no change of directory";
}
INSTANTIATE_TEST_SUITE_P(Codes, RefusedStation, ::testing::ValuesIn(kRefused), ByWhat());

struct AcceptedCase {
    const char* hex;
    const char* what;
    std::string name;  // the two characters in the swap file's name
};
void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.what; }
const AcceptedCase kAccepted[] = {
    {"x7E21", "TildeBang", "~!"},
    {"x2D5F", "DashUnderscore", "-_"},
    {"x7B7D", "Braces", "{}"},
};

class AcceptedStation : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedStation, RunsUnderItsName) {
    Scenario s;
    s.layout(Mode::HardDisk);
    s.keys("KEYS");
    s.host("STATION", GetParam().hex);
    s.launch();
    EXPECT_EQ(s.out(), kRunning + kReturning + kIntact);
    auto created = calls(s.dos(), "21 3C", {"NAME=\\3D\\3DSYS\\SWAP_" + GetParam().name + ".VKT"});
    EXPECT_EQ(created.size(), 1u) << s.dos();
}
INSTANTIATE_TEST_SUITE_P(Codes, AcceptedStation, ::testing::ValuesIn(kAccepted), ByWhat());

// ------------------------------------------------ the host's own settings

// No \3D\3DSYS: the run fails at the swap-out, before the block is freed or
// the guest starts, so only the host itself can move its DTA or take the
// free block below it.
void write_error_run(Scenario& s) {
    s.make_dir("3D");
    s.guest_at("3D");
    s.keys("KEYS 1C0D");
}

struct DtaCase {
    const char* name;
    const char* setting;  // HOST_DTA
    const char* spoil;    // HOST_SPOIL: 10h makes the redraw move the DTA
    std::string verdict;
};
const DtaCase kDtas[] = {
    {"CheckedAndKept", "CHECK", "0", kIntact},
    {"CheckedAndMoved", "CHECK", "10", "HOST CHANGED: DTA\r\n"},
    {"LoggedAndMoved", "LOG", "10", kIntact},
};

void PrintTo(const DtaCase& c, std::ostream* os) { *os << c.name; }

class HostDta : public ::testing::TestWithParam<DtaCase> {};

// The host's DTA lies in its own image, is in effect at the call and is
// read back after it; only HOST_DTA=CHECK makes a moved one a failure.
TEST_P(HostDta, SetInTheImageBeforeTheRunAndComparedAfterIt) {
    const DtaCase& c = GetParam();
    Scenario s;
    write_error_run(s);
    s.host("DTA", c.setting);
    s.host("SPOIL", c.spoil);
    s.launch();
    auto log = s.log();
    auto head = calls(log, "HOST S=");
    ASSERT_EQ(head.size(), 1u) << log;
    std::string own = word(head[0], "DTA");
    ASSERT_EQ(own.size(), 9u) << head[0];
    EXPECT_EQ(own.substr(0, 5), word(head[0], "S") + ":") << "in the host's image";
    EXPECT_NE(own, hex4(std::stoul(word(head[0], "PSP"), nullptr, 16)) + ":0080");
    EXPECT_EQ(field(log, "BEFORE_DTA"), own) << log;
    auto after = field(log, "DTA");
    bool moved = std::string(c.spoil) == "10";
    if (moved) {
        EXPECT_EQ(after.substr(0, 5), own.substr(0, 5)) << after;
        EXPECT_NE(after.substr(0, 9), own) << after;
        EXPECT_EQ(after.substr(9), " CHANGED");
    } else {
        EXPECT_EQ(after, own + " SAME");
    }
    EXPECT_EQ(s.out(), kRunning + kErrorWriting + kReturn + c.verdict) << log;
    EXPECT_EQ(field(log, "ENVBLOCK"), "") << "the environment is kept";
}
INSTANTIATE_TEST_SUITE_P(Settings, HostDta, ::testing::ValuesIn(kDtas), ByName());

// HOST_FREEENV: the environment is freed before the first run and is the
// free block just below the host's; after a run the host finds it still
// free and its own block, a block of the chain, where it was.
// After a run with HOST_FREEENV and a block of 1000h paragraphs: the
// freed environment was the free block just below the host's and is free
// still, the host's block a block of the chain where it was.
void expect_freed_environment_below_the_host(const std::string& log) {
    auto head = calls(log, "HOST S=");
    ASSERT_EQ(head.size(), 1u) << log;
    unsigned psp = std::stoul(word(head[0], "PSP"), nullptr, 16);
    auto freed = field(log, "FREEENV");
    ASSERT_EQ(word(freed, "NEXT"), hex4(psp - 1)) << "just below the host's MCB: " << log;
    EXPECT_EQ(field(log, "ENVBLOCK"), "FREE" + freed.substr(freed.find(" MCB="))) << log;
    EXPECT_EQ(field(log, "HOSTBLOCK"), "SAME SEG=" + hex4(psp) + " MCB=" + hex4(psp - 1) + " OWNER=" + hex4(psp) +
                                           " SIZE=1000 NEXT=" + hex4(psp + 0x1000) + " CHAIN")
        << log;
}

TEST(HostFreeEnv, FreeBlockJustBelowTheHostsOwn) {
    Scenario s;
    write_error_run(s);
    s.host("FREEENV", "1");
    s.host("PARAS", "1000");
    s.launch();
    auto log = s.log();
    auto freed = field(log, "FREEENV");
    ASSERT_EQ(freed.substr(0, 3), "OK ") << log;
    EXPECT_EQ(hex4(std::stoul(word(freed, "SEG"), nullptr, 16) - 1), word(freed, "MCB")) << freed;
    EXPECT_EQ(word(freed, "OWNER"), "0000") << freed;
    expect_freed_environment_below_the_host(log);
    EXPECT_EQ(s.out(), kRunning + kErrorWriting + kReturn + kIntact) << log;
}

// The test guest's memory words, on their own: one guest links the UMBs and
// sets last fit and leaves both so; the next finds them, and its
// environment, allocated last fit, lies above its program block.
TEST(TestGuest, LeavesTheAllocatorLastFitWithTheUmbsLinked) {
    Dosbox s;
    s.put(dos_program("C3.VKT"), "3D\\C3.VKT");
    s.put(dos_program("GSTART.EXE"), "GSTART.EXE");  // DOS runs a .VKT only by EXEC
    s.cmd("set GUEST_DO=LINKUMB LASTFIT");
    s.cmd("C:\\GSTART.EXE");
    s.cmd("set GUEST_DO=");
    s.cmd("C:\\GSTART.EXE");
    s.run();
    auto log = s.read("GUEST.LOG");
    EXPECT_EQ(field(log, "ALLOC", 0), "0000 UMB=00") << log;
    EXPECT_EQ(calls(log, "LINKUMB CF=0").size(), 1u) << log;
    EXPECT_EQ(calls(log, "LASTFIT CF=0").size(), 1u);
    EXPECT_EQ(calls(log, "LEAVES ALLOC=0002 UMB=01").size(), 1u);
    EXPECT_EQ(field(log, "ALLOC", 1), "0002 UMB=01");
    std::string second = field(log, "PARENT", 1);
    ASSERT_EQ(second.size(), 13u) << log;
    EXPECT_GT(std::stoul(field(log, "ENV", 1), nullptr, 16), std::stoul(second.substr(9), nullptr, 16)) << log;
    EXPECT_EQ(calls(log, "EXIT").size(), 2u);
}

// ------------------------------------------- the guest's breaks and errors

// A Ctrl-Break or a critical error in one of the guest's own calls goes to
// the handler the launcher started with (here the helper's), unchanged: an
// Abort or a break ends the guest, a Fail reaches it; the run goes on and
// the host comes back.
struct GuestRaisedCase {
    const char* name;
    const char* config;
    const char* handler;  // the start-up handler's line, up to its CS
    const char* outcome;  // the helper's line for what became of the call
    bool guest_ends;
};
const GuestRaisedCase kGuestRaised[] = {
    {"CriticalErrorAbort", "CRITANSWER 2\r\nCRITERR 3D 1", "24 AH=38 AL=02 DI=0002 CS=", "CRIT 3D AL=02 ABORT", true},
    {"CriticalErrorFail", "CRITANSWER 3\r\nCRITERR 3D 1", "24 AH=38 AL=02 DI=0002 CS=",
     "CRIT 3D AL=03 FAIL -> AX=0053 CF=1", false},
    {"CtrlBreak", "BREAK 3D 1", "23 CS=", "BREAK 3D -> RETF CF=1 ABORT", true},
};
void PrintTo(const GuestRaisedCase& c, std::ostream* os) { *os << c.name; }

class GuestRaised : public ::testing::TestWithParam<GuestRaisedCase> {};

TEST_P(GuestRaised, ReachesTheStartupHandlerUnchangedAndTheRunGoesOn) {
    const GuestRaisedCase& c = GetParam();
    Scenario s;
    s.layout(Mode::HardDisk);
    s.write("3D\\G.DAT", "guest's data");
    s.env("GUEST_FILES", "O0 C:\\3D\\G.DAT");
    s.keys("KEYS\r\nTARGET C3.VKT\r\n" + std::string(c.config));
    s.launch();
    auto log = s.log(), dos = s.dos();
    EXPECT_EQ(s.out(), kRunning + kReturning + kIntact) << log << dos;
    auto target = calls(dos, "TARGET C3.VKT CS=");
    ASSERT_EQ(target.size(), 1u) << dos;
    auto handler = calls(dos, c.handler);
    ASSERT_EQ(handler.size(), 1u) << dos;
    EXPECT_EQ(handler[0].substr(std::strlen(c.handler), 4), target[0].substr(17, 4)) << "the guest's own call";
    EXPECT_EQ(calls(dos, c.outcome).size(), 1u) << dos;
    EXPECT_EQ(calls(s.guest(), "EXIT").size(), c.guest_ends ? 0u : 1u) << s.guest();
    EXPECT_EQ(s.rc("C:\\RC.TXT"), 0);
}
INSTANTIATE_TEST_SUITE_P(Rows, GuestRaised, ::testing::ValuesIn(kGuestRaised), ByName());

// --------------------------------------------------------- real PCs' memory

// A host that freed its environment leaves a free block just below its
// own: Allocate offers that first. The block must still come back at its
// own segment, the lower block free again; in every mode.
class FreedEnvironment : public ::testing::TestWithParam<Mode> {};

TEST_P(FreedEnvironment, BlockComesBackAtItsSegmentAndTheLowerBlockIsFreeAgain) {
    Scenario s;
    s.layout(GetParam());
    s.keys(GetParam() == Mode::HardDisk ? "KEYS" : GetParam() == Mode::TwoDrive ? "KEYS 1C0D" : "KEYS 1C0D 1C0D 1C0D");
    s.host("FREEENV", "1");
    s.host("PARAS", "1000");
    s.launch();
    auto log = s.log();
    EXPECT_TRUE(has_line(log, "HOST INTACT")) << s.out() << log;
    expect_freed_environment_below_the_host(log);
    EXPECT_EQ(calls(s.guest(), "EXIT").size(), 1u) << "the guest ran";
    s.expect_keys_not_used_up();
    EXPECT_EQ(s.rc("C:\\RC.TXT"), 0);
}
INSTANTIATE_TEST_SUITE_P(Modes, FreedEnvironment,
                         ::testing::Values(Mode::HardDisk, Mode::TwoDrive, Mode::SingleDrive), mode_row);

// A guest that leaves last fit or linked UMBs behind: the host's block is
// allocated under the strategy it had, so it comes back where it was, and
// the host finds the allocator as it left it. Two runs: the second guest
// must find the state of before the first. The link goes back first, as a
// strategy may name UMBs: the last row starts from high-then-low first fit
// with the UMBs linked (left by a guest run before the launcher), so the
// launcher loads high and starts the utility in first fit from low memory
// with the UMBs still linked, which its guest undoes; its block would fit
// the free upper memory.
struct AllocatorCase {
    const char* name;
    const char* guest_does;
    const char* before = "";           // what the guest run before the launcher leaves
    const char* strategy = "0000";     // BX of 21h/5801h, that state
    const char* link = "0000";         // BX of 21h/5803h
    const char* paras = "1000";        // the host's block
};
const AllocatorCase kAllocators[] = {{"LastFit", "LASTFIT"},
                                     {"LinkedUmbs", "LINKUMB"},
                                     {"Both", "LINKUMB LASTFIT"},
                                     // a block the free upper memory could take
                                     {"UmbFirstLinkedBefore", "UNLINKUMB LASTFIT", "LINKUMB UMBFIRST", "0000", "0001", "0600"}};
void PrintTo(const AllocatorCase& c, std::ostream* os) { *os << c.name; }

class GuestLeavesAllocator : public ::testing::TestWithParam<AllocatorCase> {};

TEST_P(GuestLeavesAllocator, BlockComesBackWhereItWasAndTheStateAsBefore) {
    const AllocatorCase& c = GetParam();
    Scenario s;
    s.layout(Mode::HardDisk);
    s.keys("KEYS\r\nLOGSIZE 48");
    if (*c.before) {
        s.put(dos_program("C3.VKT"), "BEFORE.EXE");  // the shell starts no .VKT
        s.env("GUEST_LOG", "C:\\BEFORE.LOG");
        s.env("GUEST_DO", c.before);
        s.cmd("BEFORE.EXE > NUL");
        s.env("GUEST_LOG", "C:\\GUEST.LOG");
    }
    s.env("GUEST_DO", c.guest_does);
    s.host("RUNS", "2");
    s.host("PARAS", c.paras);
    s.launch();
    auto log = s.log(), g = s.guest();
    std::string state = std::string(c.strategy) + " UMB=" + std::string(c.link).substr(2);
    EXPECT_EQ(s.out(), kRunning + kReturning + kIntact + kRunning + kReturning + kIntact) << log << g;
    EXPECT_EQ(values(log, "BLOCK"), (std::vector<std::string>{"OK", "OK"})) << log;
    if (*c.before) EXPECT_EQ(field(s.read("BEFORE.LOG"), "LEAVES ALLOC"), "0080 UMB=01") << s.read("BEFORE.LOG");
    EXPECT_EQ(field(g, "ALLOC", 0), state) << g;
    EXPECT_EQ(field(g, "ALLOC", 1), state) << "put back before the host's block was taken\n" << g;
    EXPECT_EQ(calls(g, "LEAVES").size(), 2u) << g;
    // The launcher's own sets after each guest: the last two put back what
    // it found, the link first, then the strategy.
    // Up to the end of the host, as a launcher loaded high puts back its
    // own strategy at its end.
    std::vector<std::vector<std::string>> sets;
    bool in_guest = false, after_guest = false;
    for (const std::string& l : lines(s.dos())) {
        if (l.rfind("21 4B", 0) == 0 && l.find("C3.VKT") != std::string::npos) {
            in_guest = true;
            after_guest = false;
        } else if (l.find("(21 4B)") != std::string::npos) {
            if (in_guest) sets.emplace_back();
            after_guest = in_guest;
            in_guest = false;
        } else if (after_guest && (l.rfind("21 58 AL=01", 0) == 0 || l.rfind("21 58 AL=03", 0) == 0)) {
            sets.back().push_back(l.substr(0, 19));
        }
    }
    ASSERT_EQ(sets.size(), 2u) << s.dos();
    std::vector<std::string> back{"21 58 AL=03 BX=" + std::string(c.link), "21 58 AL=01 BX=" + std::string(c.strategy)};
    for (const auto& run : sets) {
        ASSERT_GE(run.size(), 2u) << s.dos();
        EXPECT_EQ(std::vector<std::string>(run.end() - 2, run.end()), back) << s.dos();
    }
    EXPECT_TRUE(calls(s.dos(), "DROPPED").empty());
    EXPECT_EQ(s.rc("C:\\RC.TXT"), 0);
}
INSTANTIATE_TEST_SUITE_P(Guests, GuestLeavesAllocator, ::testing::ValuesIn(kAllocators), ByName());

}  // namespace
