// Upper memory (DOSBox's umb=true, 63 KB in one block at D000h): the
// launcher loaded high by LOADHIGH, each allocation strategy in force with
// the UMBs linked before the launcher starts, a host loaded high, a guest
// that changes the mode, and DOS refusing the mode calls. The host must
// come back intact at its segment, and it logs the allocation strategy and
// the UMB link (21h/5800h, 5802h) before its run and after it: a changed
// mode is a verdict item (ALLOC) of its own. It also walks the memory
// chain just before its run and just after (HOST_SOAK): every block must
// be as before, and with the UMBs linked the walk goes on through upper
// memory. After the run, not after the launcher: DOS frees a block the
// launcher kept when the launcher ends.
//
// Where each program lies is DOSBox's choice, and each row says it, as the
// premise of the row: DOSBox's "low memory only" (00h-02h) walks the
// linked chain on into the UMB, so best and last fit put the launcher
// (whose header asks for its own block only) up there; the utility and
// the host ask for all memory and get the largest free block, the low one
// unless only upper memory may be used (40h-42h).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dosbox.h"
#include "screen_texts.h"
#include "shared.h"

namespace {

// "ss:l" as the programs log it after "ALLOC=": "00ss UMB=0l"; none is
// DOS's own first fit in low memory, the UMBs out of the chain.
std::string mode_text(const std::string& setting) {
    if (setting.empty()) return "0000 UMB=00";
    return "00" + setting.substr(0, 2) + " UMB=0" + setting.substr(3, 1);
}

// A chain as the host logs it ("SOAKMCB ssss T oooo size name"), each run
// of adjacent free blocks as one: DOS joins them only at a later Allocate.
// The blocks from 9FFFh on (DOS's own, which links the UMBs in, and upper
// memory) only when upper.
struct Block {
    long seg, owner, size;
    std::string name;
    bool operator==(const Block&) const = default;
};
std::vector<Block> chain(const std::string& log, const std::string& tag, bool upper) {
    std::vector<Block> out;
    for (auto& l : lines_starting(log, tag)) {
        Block b{std::stol(l.substr(8, 4), nullptr, 16), std::stol(l.substr(15, 4), nullptr, 16),
                std::stol(l.substr(20, 4), nullptr, 16), l.substr(25)};
        if (b.seg >= 0x9FFF && !upper) break;
        if (!b.owner) b.name.clear();
        if (!b.owner && !out.empty() && !out.back().owner && out.back().seg + out.back().size + 1 == b.seg)
            out.back().size += b.size + 1;
        else
            out.push_back(b);
    }
    return out;
}
long upper_free(const std::vector<Block>& blocks) {
    long n = 0;
    for (auto& b : blocks) n += b.seg >= 0xA000 && !b.owner ? b.size : 0;
    return n;
}
std::string text(const std::vector<Block>& blocks) {
    std::ostringstream o;
    for (auto& b : blocks) o << std::hex << b.seg << " " << b.owner << " " << b.size << " " << b.name << "\n";
    return o.str();
}

// The memory chain as the host walked it just before its run and just
// after (HOST_SOAK): every block as it was, and the same free upper memory.
// With the UMBs linked the walk goes through upper memory; where the row
// leaves the link changed, only the low part is compared.
void expect_chain_as_before(const std::string& log) {
    const bool linked = field(log, "BEFORE_ALLOC").find("UMB=01") != std::string::npos;
    const bool same_link = field(log, "ALLOC").find(field(log, "BEFORE_ALLOC") + " ") == 0;
    auto before = chain(log, "SOAKWAS ", same_link), after = chain(log, "SOAKMCB ", same_link);
    ASSERT_FALSE(before.empty()) << log;
    EXPECT_EQ(text(after), text(before)) << "the chain after the run, against before it";
    EXPECT_EQ(upper_free(after), upper_free(before)) << "free upper memory, paragraphs";
    if (linked && same_link) EXPECT_GT(upper_free(before), 0) << "the walk went through upper memory\n" << log;
}

struct Scenario : Dosbox {
    explicit Scenario(Mode m, const std::string& helper_lines = "") {
        put(dos_program("LAUNCH.EXE"), "LAUNCH.EXE");
        put(dos_program("QRLUTL.EXE"), "QRLUTL.EXE");
        put(dos_program("HOST.EXE"), "HOST.EXE");
        put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
        mode_disks(*this, m);
        env("HOST_FLAGS", mode_flags(m));
        const std::string keys = "KEYS" + enters(m == Mode::HardDisk ? 0 : m == Mode::TwoDrive ? 1 : 3);
        // a block any UMB here could hold; the keys two seconds after each
        // prompt by the BIOS clock, so the disk wait is over at once; a
        // fatal stop's key read finds none and ends the launcher
        env("HOST_PARAS", "0800");
        env("HOST_SOAK", "1");
        write("CFG.TXT", "LOGSIZE 40\r\nKEYTICKS 37\r\n" + keys + "\r\n" + helper_lines +
                             "DUMPTO C:\\EXHAUST.LOG\r\n");
        cmd("TBHELP CFG.TXT > NUL");
    }
    // before: "LH" (LOADHIGH), "ss:l" (MEMMODE before the launcher) or "".
    void launch(const std::string& before) {
        std::string line = "LAUNCH.EXE /RUN HOST.EXE > OUT.TXT";
        if (before == "LH") {
            line = "LH " + line;
        } else if (!before.empty()) {
            put(dos_program("MEMMODE.EXE"), "MEMMODE.EXE");
            cmd("MEMMODE " + before + " > MEMMODE.TXT");
        }
        cmd(line);
        errorlevel_to("C:\\RC.TXT");
        // what the launcher leaves behind it
        if (before != "LH" && !before.empty()) cmd("C:\\MEMMODE.EXE > C:\\AFTER.TXT");
        cmd("C:\\TBHELP.EXE /DUMP C:\\HELPER.LOG > NUL");
        run();
    }
};

std::string shown(Mode m) {
    switch (m) {
    case Mode::HardDisk: return kRunning + kReturning + kIntact;
    case Mode::TwoDrive: return kRunning + kSwap1 + kInserted + kReturning + kIntact;
    case Mode::SingleDrive:
        return kRunning + kSwap1 + kInserted + kProgram + kInserted + kReturning + kSwap1 + kInserted + kIntact;
    }
    return "";
}

struct UmbCase {
    const char* name;
    Mode mode;
    const char* before;  // "LH", "ss:l" set before the launcher starts, or ""
    const char* util;    // UTIL_MODE: set by the utility before the host starts
    const char* where;   // launcher, utility, host: H in upper memory, L low
    const char* guest_does = "";  // GUEST_DO: the mode the guest leaves
    const char* leaves = "";      // that mode, "ss:l"
    bool no_umb = false;          // umb=false: no upper memory at all
    const char* paras = "";       // HOST_PARAS, when not the one a UMB could hold
};
void PrintTo(const UmbCase& c, std::ostream* os) { *os << c.name; }

const UmbCase kUmbRuns[] = {
    {"LoadHighHardDisk", Mode::HardDisk, "LH", "", "HLL"},
    {"LoadHighTwoDrive", Mode::TwoDrive, "LH", "", "HLL"},
    {"LoadHighSingleDrive", Mode::SingleDrive, "LH", "", "HLL"},
    // LOADHIGH with nothing to load into: a plain start, the mode untouched
    {"LoadHighWithoutUpperMemory", Mode::HardDisk, "LH", "", "LLL", "", "", true},
    {"FirstFitLowOnly", Mode::HardDisk, "00:1", "", "LLL"},
    {"BestFitLowOnly", Mode::HardDisk, "01:1", "", "HLL"},
    {"LastFitLowOnly", Mode::HardDisk, "02:1", "", "HLL"},
    // a launcher in upper memory starts the utility in first fit from low
    // memory, the link as found: the children load low whatever the mode
    {"FirstFitHighOnly", Mode::HardDisk, "40:1", "", "HLL"},
    {"BestFitHighOnly", Mode::HardDisk, "41:1", "", "HLL"},
    {"LastFitHighOnly", Mode::HardDisk, "42:1", "", "HLL"},
    // a host that grows its block past what any UMB holds: loaded high it
    // could not, loaded low it does
    {"HostGrowsUnderHighOnly", Mode::HardDisk, "40:1", "", "HLL", "", "", false, "5100"},
    {"FirstFitHighFirst", Mode::HardDisk, "80:1", "", "HLL"},
    {"BestFitHighFirst", Mode::HardDisk, "81:1", "", "HLL"},
    {"LastFitHighFirst", Mode::HardDisk, "82:1", "", "HLL"},
    {"HostLoadedHighHardDisk", Mode::HardDisk, "", "40:1", "LLH"},
    {"HostLoadedHighSingleDrive", Mode::SingleDrive, "", "40:1", "LLH"},
    {"GuestLeavesLastFitUnderLoadHigh", Mode::HardDisk, "LH", "", "HLL", "LASTFIT", "02:1"},
    {"GuestUnlinksUnderBestFitHigh", Mode::HardDisk, "41:1", "", "HLL", "UNLINKUMB", "00:0"},
    {"GuestLeavesHighFirstUnlinkedUnderLastFitHigh", Mode::HardDisk, "42:1", "", "HLL", "UNLINKUMB UMBFIRST",
     "80:0"},
};

class UmbRun : public ::testing::TestWithParam<UmbCase> {};

TEST_P(UmbRun, HostBackIntactAtItsSegmentAndTheModeAsBefore) {
    const UmbCase& c = GetParam();
    Scenario s(c.mode);
    if (*c.util) s.env("UTIL_MODE", c.util);
    if (*c.guest_does) s.env("GUEST_DO", c.guest_does);
    if (c.no_umb) s.option("dos", "umb", "false");
    if (*c.paras) s.env("HOST_PARAS", c.paras);
    s.launch(c.before);
    auto log = s.read("HOST.LOG"), util = s.read("UTIL.LOG"), guest = s.read("GUEST.LOG");
    auto context = log + util + guest;

    EXPECT_EQ(s.read("OUT.TXT"), shown(c.mode)) << context;
    EXPECT_NE(log.find("\r\nHOST INTACT"), std::string::npos) << context;
    // what the row sets, and under a launcher in upper memory first fit
    // from low memory with the link as it was
    std::string before = std::string(c.before) == "LH" ? (c.no_umb ? "" : "80:1") : c.before;
    if (c.where[0] == 'H') before = "00:" + before.substr(3, 1);
    if (*c.util) before = c.util;
    EXPECT_EQ(field(log, "BEFORE_ALLOC"), mode_text(before)) << "the mode the host starts with\n" << context;
    EXPECT_EQ(field(log, "ALLOC"), mode_text(before) + " SAME") << context;

    long psp = hex_word(field(log, "HOST S"), "PSP");
    ASSERT_GT(psp, 0) << context;
    EXPECT_EQ(hex_word(field(log, "HOSTBLOCK"), "SEG"), psp) << context;
    EXPECT_NE(field(log, "HOSTBLOCK").find(" CHAIN"), std::string::npos) << context;
    expect_chain_as_before(log);

    // the launcher from the utility's parent, the utility's own PSP, the host's
    auto parent = field(util, "PARENT");
    const long at[3] = {std::stol(parent.substr(0, 4), nullptr, 16), hex_word(parent, "PSP"), psp};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(at[i] >= 0xA000 ? 'H' : 'L', c.where[i])
            << (i == 0 ? "launcher" : i == 1 ? "utility" : "host") << " at " << std::hex << at[i] << "\n" << util;
    if (*c.util) EXPECT_NE(util.find("MODE SET ALLOC=" + mode_text(c.util)), std::string::npos) << util;
    if (*c.before && std::string(c.before) != "LH")
        EXPECT_EQ(s.read("AFTER.TXT"), "ALLOC=" + mode_text(c.before) + "\r\n") << "the mode put back at the end";
    if (*c.leaves) EXPECT_EQ(field(guest, "LEAVES ALLOC"), mode_text(c.leaves)) << "the guest changed it\n" << guest;
    EXPECT_NE(guest.find("\r\nEXIT"), std::string::npos) << "the guest ran\n" << guest;
    EXPECT_FALSE(s.exists("EXHAUST.LOG")) << "a prompt more than the keys";
    EXPECT_EQ(s.rc("C:\\RC.TXT"), 0);
}
INSTANTIATE_TEST_SUITE_P(Rows, UmbRun, ::testing::ValuesIn(kUmbRuns), ByName());

// DOS refusing mode calls (the helper's FAIL 58 n: the nth 21h/58h call
// of anyone's). Under LOADHIGH they come so: the launcher's start-up read
// and its first fit for the utility (1, 2), the host's two reads (3, 4),
// the launcher's (5, 6), the guest's (7, 8), the launcher's link and
// strategy for the Allocate (9, 10) and its two to put the mode back (11,
// 12), the host's reads after (13, 14), the launcher's strategy put back
// at its end (15); a value DOS refused to give is not put back, which
// leaves out a call. Each row says which
// calls must be the refused ones, so a changed order shows.
struct RefusedCase {
    const char* name;
    const char* before;
    std::vector<int> fail;              // nth calls of 58h refused
    std::vector<std::string> refused;   // what each was, in order
    const char* after;                  // the host's ALLOC= line after the run
    std::string verdict;
    const char* guest_do = "";          // GUEST_DO: the mode the guest leaves
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

const RefusedCase kRefused[] = {
    // as on a DOS before 5, which has no link calls, with the UMBs linked
    // by LOADHIGH all the same
    {"LinkCallsRefused", "LH", {4, 6, 8, 9, 13}, {"AL=02", "AL=02", "AL=02", "AL=03 BX=0000", "AL=02"},
     "0000 UMB=FF SAME", kIntact},
    // the UMBs stay in the chain: first fit from low memory still finds the block
    {"UnlinkRefused", "LH", {9}, {"AL=03 BX=0000"}, "0000 UMB=01 SAME", kIntact},
    // the guest leaves high memory first (its set and its two reads are
    // calls 9 to 11), and it stays in force: DOS offers upper memory
    // first, and the launcher holds what it offers there until the host's
    // segment comes
    {"StrategyRefused", "LH", {13}, {"AL=01 BX=0000"}, "0000 UMB=01 SAME", kIntact, "UMBFIRST"},
    // the block is back; only the mode could not be put back, and the host says so
    {"PutBackRefused", "LH", {11, 12}, {"AL=03 BX=0001", "AL=01 BX=0000"}, "0000 UMB=00 CHANGED",
     "HOST CHANGED: ALLOC\r\n"},
    // no mode call at all, in DOS's own first fit
    {"AllRefused", "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
     {"AL=00", "AL=02", "AL=00", "AL=02", "AL=00", "AL=02", "AL=03 BX=0000", "AL=01 BX=0000", "AL=00", "AL=02"},
     "00FF UMB=FF SAME", kIntact},
};

class RefusedModeCall : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedModeCall, HostBackAtItsSegment) {
    const RefusedCase& c = GetParam();
    std::string fails;
    for (int n : c.fail) fails += "FAIL 58 " + std::to_string(n) + " 0001\r\n";
    Scenario s(Mode::HardDisk, fails);
    if (*c.guest_do) s.env("GUEST_DO", c.guest_do);
    s.launch(c.before);
    auto log = s.read("HOST.LOG"), dos = s.read("HELPER.LOG");
    EXPECT_EQ(s.read("OUT.TXT"), kRunning + kReturning + c.verdict) << log;
    EXPECT_EQ(field(log, "BLOCK"), "OK") << log;
    long psp = hex_word(field(log, "HOST S"), "PSP");
    EXPECT_EQ(hex_word(field(log, "HOSTBLOCK"), "SEG"), psp) << log;
    EXPECT_EQ(field(log, "ALLOC"), c.after) << log;
    expect_chain_as_before(log);
    std::vector<std::string> failed;
    for (auto& l : lines_starting(dos, "21 58 "))
        if (l.find(" FAIL -> AX=0001 CF=1") != std::string::npos) failed.push_back(l);
    ASSERT_EQ(failed.size(), c.refused.size()) << dos;
    for (size_t i = 0; i < failed.size(); ++i)
        EXPECT_EQ(failed[i].find("21 58 " + c.refused[i]), 0u) << failed[i];
    EXPECT_EQ(s.rc("C:\\RC.TXT"), 0);
}
INSTANTIATE_TEST_SUITE_P(Rows, RefusedModeCall, ::testing::ValuesIn(kRefused), ByName());

}  // namespace
