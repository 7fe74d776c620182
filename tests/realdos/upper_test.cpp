// LH LAUNCH on the real kernel with upper memory: the boot disk of
// REALDOS_UMB_BOOT_IMAGE (FreeDOS with JemmEx, tools/make-umb-bootdisk.sh;
// about 40 KB of upper memory blocks). FreeCOM's LH keeps "high memory
// first" and the UMB link on while the program runs, so without care the
// launcher's children go into upper memory too, where a host cannot grow
// its block. The launcher goes high; the utility and the host load low, in
// first fit from low memory with the link as LH left it, and the mode
// after the launcher has ended is what LH of any program leaves.
#include <gtest/gtest.h>

#include <string>

#include "lane.h"

namespace {

constexpr long kUpperMemory = 0xA000;

std::string line_starting(const std::string& log, const std::string& head) {
    for (auto& l : lines(log))
        if (l.rfind(head, 0) == 0) return l;
    return "";
}

struct HighCase {
    const char* name;
    Mode mode;
    int drives;
    const char* paras;  // HOST_PARAS: the block the host grows to after loading
};
void PrintTo(const HighCase& c, std::ostream* os) { *os << c.name; }

const HighCase kHigh[] = {
    {"HardDisk", Mode::HardDisk, 2, ""},
    // 324 KB: far more than any upper memory block holds
    {"HardDiskHostGrows", Mode::HardDisk, 2, "5100"},
    // SingleDrive's host takes 5100h paragraphs as well (lane.h)
    {"SingleDriveOneDrive", Mode::SingleDrive, 1, ""},
};

class LoadHigh : public ::testing::TestWithParam<HighCase> {
protected:
    void SetUp() override { REALDOS_SKIP_WITHOUT_UMB_BOOT_IMAGE(); }
};

}  // namespace

TEST_P(LoadHigh, LauncherHighUtilityAndHostLowHostIntact) {
    const HighCase& c = GetParam();
    Lane m(c.mode, c.drives);
    m.upper_memory();
    m.load_high = true;
    if (*c.paras) m.env("HOST_PARAS", c.paras);
    m.put(dos_program("MEMMODE.EXE"), "MEMMODE.EXE");
    // what LH gives a program and leaves after it, from one that does nothing
    m.cmd("LH C:\\MEMMODE.EXE > C:\\LHGIVES.TXT");
    m.cmd("C:\\MEMMODE.EXE > C:\\LHLEAVES.TXT");
    m.launch();
    m.cmd("C:\\MEMMODE.EXE > C:\\AFTER.TXT");
    EXPECT_EQ(m.go(), 1) << "QEXIT: the batch file ran to its end";
    const std::string host = m.host_log(), util = m.util_log(), context = host + util;

    EXPECT_EQ(m.read("LHGIVES.TXT"), "ALLOC=0080 UMB=01\r\n") << "the premise: LH loads high memory first, linked";
    EXPECT_EQ(m.prompts, complete_prompts(c.mode)) << joined(m.events());
    EXPECT_EQ(m.reports, std::vector<std::string>{});
    m.expect_host_intact();
    m.expect_guest_ran();
    m.expect_disks_own(m.host_bytes(), true);
    m.expect_nothing_resident();

    const std::string parent = line_starting(util, "PARENT=");
    const long launcher = hex_word(parent, "PARENT"), utility = hex_word(parent, "PSP");
    const long host_psp = hex_word(line_starting(host, "HOST S="), "PSP");
    EXPECT_GE(launcher, kUpperMemory) << "LH put the launcher into upper memory\n" << context;
    EXPECT_GT(utility, 0) << util;
    EXPECT_LT(utility, kUpperMemory) << "the utility loads low\n" << util;
    EXPECT_GT(host_psp, 0) << host;
    EXPECT_LT(host_psp, kUpperMemory) << "the host loads low\n" << host;
    if (*c.paras) EXPECT_EQ(hex_word(line_starting(host, "HOST S="), "PARAS"), std::stol(c.paras, nullptr, 16)) << host;
    // first fit from low memory, the link as LH left it
    EXPECT_EQ(field(host, "BEFORE_ALLOC"), "0000 UMB=01") << host;
    EXPECT_EQ(field(host, "ALLOC"), "0000 UMB=01 SAME") << host;
    EXPECT_EQ(m.read("AFTER.TXT"), m.read("LHLEAVES.TXT")) << "the mode after the launcher, as LH leaves it";
    RecordProperty("seconds", (int)m.seconds());
}
INSTANTIATE_TEST_SUITE_P(Rows, LoadHigh, ::testing::ValuesIn(kHigh), ByName());
