// Complete runs on the real kernel, in each mode, on a PC with one floppy
// drive and with two, with a station code and without, the disks changed
// as a person does (about three seconds before ENTER) and quickly (half a
// second); a host that freed its environment; the resident size.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "lane.h"

namespace {

struct RunCase {
    const char* name;
    Mode mode;
    int drives;
    const char* station;
    double think;
    bool b_empty;  // two drives, nothing in B:
    bool a_read;   // DOS has just read the disk in A: (the boot disk)
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const RunCase kRuns[] = {
    {"HardDiskOneDrive", Mode::HardDisk, 1, "", 3, false, false},
    {"HardDiskTwoDrives", Mode::HardDisk, 2, "", 3, false, false},
    {"HardDiskStation", Mode::HardDisk, 2, "07", 3, false, false},
    {"HardDiskTwoDrivesBEmpty", Mode::HardDisk, 2, "", 3, true, false},
    {"TwoDrive", Mode::TwoDrive, 2, "", 3, false, false},
    {"TwoDriveStation", Mode::TwoDrive, 2, "07", 3, false, false},
    // the person has just looked at the disk in A:, then changes it quickly
    {"TwoDriveQuick", Mode::TwoDrive, 2, "", 0.5, false, true},
    {"SingleDriveOneDrive", Mode::SingleDrive, 1, "", 3, false, false},
    {"SingleDriveOneDriveStation", Mode::SingleDrive, 1, "07", 3, false, false},
    {"SingleDriveTwoDrives", Mode::SingleDrive, 2, "", 3, false, false},
    {"SingleDriveTwoDrivesStation", Mode::SingleDrive, 2, "07", 3, false, false},
    {"SingleDriveTwoDrivesBEmpty", Mode::SingleDrive, 2, "", 3, true, false},
    // each disk is taken for the one before unless the launcher waits
    {"SingleDriveQuick", Mode::SingleDrive, 2, "", 0.5, false, false},
    {"SingleDriveOneDriveQuick", Mode::SingleDrive, 1, "07", 0.5, false, false},
};

class CompleteRun : public RealDosRows<RunCase> {};

}  // namespace

// Every prompt in order and nothing else asked; the guest ran where the
// mode puts it with its files named for the station; the host came back
// intact; each disk holds its own directory; nothing stayed resident.
TEST_P(CompleteRun, HostBackAndEachDiskItsOwn) {
    const RunCase& c = GetParam();
    Lane m(c.mode, c.drives, c.station);
    if (c.b_empty) m.at_boot_in_b({});
    m.think = c.think;
    m.guest_waits = true;
    if (c.a_read) m.cmd("dir A:>NUL");
    m.launch();
    Screen at_guest;
    const int status = m.go([&](const Event& e) {
        if (e.kind != Event::GuestWaits) return false;
        at_guest = m.screen();
        m.key("ret");
        return true;
    });
    EXPECT_EQ(status, 1) << "QEXIT: the batch file ran to its end";
    EXPECT_EQ(m.prompts, complete_prompts(c.mode)) << joined(m.events());
    EXPECT_EQ(m.reports, std::vector<std::string>{});
    EXPECT_TRUE(at_guest.shows("Running Corvista II {tm}.....Please standby")) << at_guest.text();
    EXPECT_TRUE(m.at_end.shows("Returning to Quorel....Please standby")) << m.at_end.text();
    m.expect_host_intact();
    m.expect_guest_ran();
    EXPECT_EQ(field(m.guest_log(), "KEY"), "0D") << "the guest read the key the person typed";
    m.expect_disks_own(m.host_bytes(), true);
    m.expect_nothing_resident();
    RecordProperty("seconds", (int)m.seconds());
}
INSTANTIATE_TEST_SUITE_P(Rows, CompleteRun, ::testing::ValuesIn(kRuns), ByName());

// ------------------------------------------------- freed environment

class FreedEnvironment : public RealDosRows<Mode> {};

// The environment, freed before the run, is the free block just below the
// host's: it stays free and the host's block comes back where it was.
TEST_P(FreedEnvironment, HostBackWhereItWasAndTheBlockStillFree) {
    Lane m(GetParam());
    m.env("HOST_FREEENV", "1");
    m.launch();
    EXPECT_EQ(m.go(), 1);
    EXPECT_EQ(m.prompts, complete_prompts(GetParam()));
    const std::string log = m.host_log();
    m.expect_host_intact();
    m.expect_guest_ran();
    std::string head;
    for (auto& l : lines(log))
        if (l.rfind("HOST S=", 0) == 0) head = l;
    ASSERT_FALSE(head.empty()) << log;
    const unsigned psp = std::stoul(word(head, "PSP"), nullptr, 16), paras = std::stoul(word(head, "PARAS"), nullptr, 16);
    const std::string freed = field(log, "FREEENV");
    ASSERT_EQ(freed.substr(0, 3), "OK ") << log;
    EXPECT_EQ(word(freed, "OWNER"), "0000") << freed;
    EXPECT_EQ(word(freed, "NEXT"), hex4(psp - 1)) << "just below the host's MCB: " << freed;
    EXPECT_EQ(field(log, "ENVBLOCK"), "FREE" + freed.substr(freed.find(" MCB="))) << log;
    EXPECT_EQ(field(log, "HOSTBLOCK"), "SAME SEG=" + hex4(psp) + " MCB=" + hex4(psp - 1) + " OWNER=" + hex4(psp) +
                                           " SIZE=" + hex4(paras) + " NEXT=" + hex4(psp + paras) + " CHAIN")
        << log;
    m.expect_disks_own(m.host_bytes(), true);
}
INSTANTIATE_TEST_SUITE_P(Modes, FreedEnvironment,
                         ::testing::Values(Mode::HardDisk, Mode::TwoDrive, Mode::SingleDrive), mode_row);

// ------------------------------------------------------- resident size

class ResidentSize : public RealDosTest {};

// The block the launcher keeps while the utility runs, as the utility
// stand-in reads it from its parent's MCB, is the size the build computes
// for LAUNCH.EXE (mzwrite, asked again with the build's arguments).
TEST_F(ResidentSize, WhatTheUtilityReadsIsWhatTheBuildPrints) {
    Lane run(Mode::HardDisk);
    const std::string dos = DOS_OUT;
    const std::string line = std::string(MZWRITE) + " " + dos + "/launch.bin " + (run.dir() / "LAUNCH.MZ").string() +
                             " --extra " LAUNCH_RESIZE_EXTRA " --symbols " + dos + "/launch.elf";
    std::string printed;
    if (FILE* p = popen(line.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) printed += buf;
        pclose(p);
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(printed, m, std::regex("resident ([0-9]+) paragraphs"))) << line << "\n" << printed;
    const std::string built = m[1];

    run.env("HOST_RUNS", "0");
    run.cmd("LAUNCH.EXE /RUN HOST.EXE");
    EXPECT_EQ(run.go(), 1);
    std::string block;
    for (auto& l : lines(run.util_log())) {
        size_t at = l.find(" BLOCK=");
        if (l.rfind("PARENT=", 0) == 0 && at != std::string::npos)
            block = l.substr(at + 7, l.find_first_not_of("0123456789", at + 7) - at - 7);
    }
    EXPECT_EQ(block, built) << run.util_log();
    RecordProperty("paragraphs", block);
}
