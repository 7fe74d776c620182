// A run request on the real kernel, set up as a user's PC would be: the
// launcher, the utility stand-in and the reference host on C:, the swap
// and program disks of tools/make-disks.sh, and a person who answers the
// prompts. The test guest and the host log to C:, which stays in its
// drive; the test guest run before and after the launcher as PROBE.EXE
// shows whether anything stayed resident.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dosbox.h"
#include "realdos.h"
#include "shared.h"

// The prompts of a complete run, in order: SingleDrive with the host's
// block larger than one swap disk holds.
inline std::vector<std::string> complete_prompts(Mode m) {
    if (m == Mode::HardDisk) return {};
    if (m == Mode::TwoDrive) return {"QRLSWAP1"};
    return {"QRLSWAP1", "QRLSWAP2", "CORVISTAPRG", "QRLSWAP1", "QRLSWAP2"};
}

struct Lane : RealDos {
    Mode mode = Mode::HardDisk;
    std::string station;                       // "" or two characters
    double think = 3.0;                        // from a disk put in to its ENTER
    std::map<std::string, std::filesystem::path> by_label;  // the person's disks
    std::vector<std::string> prompts;         // labels, in the order asked
    std::vector<std::string> reports;         // the error lines of the reports
    std::vector<std::string> criticals;       // the error lines of DOS's questions
    Screen at_end;                            // the screen when the batch pauses after the run
    bool guest_waits = false;                 // GUEST_DO=KEY: the guest waits for a key
    std::string guest_calls = "C DEF_DATA.3D,C 3DCONFIG.3DS";  // GUEST_FILES
    std::set<std::string> own_3d = {"3DSYS/", "C3.VKT"};  // HardDisk: C:\3D before the run
    bool program_has_guest = true;
    bool load_high = false;                   // LH LAUNCH.EXE, as a user loads it high

    // Sets up C: and the disks for the mode; two drives hold the program
    // disk in B: (TwoDrive) or a disk of the person's own (OTHER).
    Lane(Mode m, int drives = 2, const std::string& station_code = "") : mode(m), station(station_code) {
        floppy_drives(drives);
        for (const char* p : {"LAUNCH.EXE", "QRLUTL.EXE", "HOST.EXE"}) put(dos_program(p), p);
        put(dos_program("C3.VKT"), "PROBE.EXE");
        by_label = {{"QRLSWAP1", disk("QRLSWAP1")}, {"QRLSWAP2", disk("QRLSWAP2")}, {"CORVISTAPRG", disk("PROGRAM")}};
        if (drives == 2) at_boot_in_b(m == Mode::TwoDrive ? disk("PROGRAM") : disk("OTHER"));
        if (m == Mode::HardDisk) {
            make_dir("3D\\3DSYS");
            put(dos_program("C3.VKT"), "3D\\C3.VKT");
        }
        env("HOST_FLAGS", m == Mode::HardDisk ? "80" : m == Mode::TwoDrive ? "90" : "C0");
        // 324 KB: more than the 327,680 bytes the first swap disk takes, so
        // SingleDrive asks for QRLSWAP2
        if (m == Mode::SingleDrive) env("HOST_PARAS", "5100");
        if (!station.empty()) env("HOST_STATION", station);
    }

    // The person's program disk is labelled CORVISTAPRG and has \3D, but no
    // C3.VKT in it.
    void program_disk_without_guest() {
        const auto img = disk("NOGUEST");
        volume_name(img, "CORVISTAPRG");
        by_label["CORVISTAPRG"] = img;
        if (mode == Mode::TwoDrive) at_boot_in_b(img);
        program_has_guest = false;
    }

    // The drive the guest runs from, and its files' names.
    char guest_drive() const { return mode == Mode::HardDisk ? 'C' : mode == Mode::TwoDrive ? 'B' : 'A'; }
    std::string swap_name(int part) const {
        const std::string code = station.empty() ? "__" : station;
        return mode == Mode::HardDisk ? "SWAP_" + code + ".VKT" : "SWAP" + std::to_string(part) + "_" + code + ".VKT";
    }
    std::set<std::string> guest_files() const {
        if (station.empty()) return {"DEF_DATA.3D", "3DCONFIG.3DS"};
        return {"DE" + station + "DATA.3D", "3DCONF" + station + ".3DS"};
    }

    // The lines of the batch file: probe, the run, its errorlevel, a PAUSE
    // (the person reads the screen), probe again. extra_guest: more words
    // for GUEST_DO.
    void launch(const std::string& extra_guest = "") {
        env("GUEST_LOG", "C:\\P1.LOG");
        cmd("C:\\PROBE.EXE");
        env("GUEST_LOG", "C:\\GUEST.LOG");
        env("GUEST_FILES", guest_calls);
        if (guest_waits || !extra_guest.empty())
            env("GUEST_DO", std::string(guest_waits ? "KEY" : "") + (guest_waits && !extra_guest.empty() ? " " : "") +
                                extra_guest);
        cmd(std::string(load_high ? "LH " : "") + "LAUNCH.EXE /RUN HOST.EXE");
        errorlevel_to("C:\\RC.TXT");
        cmd("C:");
        cmd("cd \\");
        cmd("set GUEST_DO=");
        cmd("set GUEST_FILES=");
        cmd("pause");
        env("GUEST_LOG", "C:\\P2.LOG");
        cmd("C:\\PROBE.EXE");
    }

    // The person: a disk prompt is answered with the disk it names, ENTER
    // think seconds later; a report with ENTER; the PAUSE after the run
    // with a key, the screen kept. Anything else is a failure here, answered
    // so that the run goes on: Fail at DOS's question, a key for the
    // phantom drive, No at the shell's break question.
    void usual(const Event& e) {
        switch (e.kind) {
        case Event::DiskPrompt:
            prompts.push_back(e.label);
            insert(e.label);
            pause(think);
            key("ret");
            break;
        case Event::ErrorReport:
            reports.push_back(e.label);
            key("ret");
            break;
        case Event::Pause:
            at_end = screen();
            key("spc");
            break;
        case Event::GuestWaits:
            key("ret");
            break;
        case Event::Critical:
            criticals.push_back(e.label);
            ADD_FAILURE() << "DOS asks: " << e.label << "\n" << screen().text();
            key("f");
            break;
        case Event::Phantom:
            ADD_FAILURE() << "DOS asks to change disks for the other drive: " << e.label << "\n" << screen().text();
            key("spc");
            break;
        case Event::ShellBreak:
            ADD_FAILURE() << "the shell's break question: " << e.label << "\n" << screen().text();
            key("n");
            break;
        case Event::Fatal:
            reports.push_back(e.label);
            ADD_FAILURE() << "fatal stop\n" << screen().text();
            key("ret");
            break;
        }
    }
    void insert(const std::string& label) {
        auto it = by_label.find(label);
        if (it == by_label.end()) {
            ADD_FAILURE() << "a prompt for a disk the person does not have: " << label;
            return;
        }
        change('A', it->second);
    }

    // Boots and runs to the end; the handler sees every event first and
    // returns true when it has dealt with it.
    int go(const std::function<bool(const Event&)>& handle = nullptr, double seconds = 120) {
        if (!boot()) return -1;
        return run(
            [&](const Event& e) {
                if (!handle || !handle(e)) usual(e);
            },
            seconds);
    }

    // ---- what a run left

    std::string host_log() const { return read("HOST.LOG"); }
    std::string guest_log() const { return read("GUEST.LOG"); }
    std::string util_log() const { return read("UTIL.LOG"); }
    std::filesystem::path image(const std::string& label) const { return by_label.at(label); }

    // The host came back and found itself intact, under the utility, which
    // ended as it should, and the launcher returned 0.
    void expect_host_intact() const {
        const std::string log = host_log();
        auto all = lines(log);
        EXPECT_TRUE(!all.empty() && all.back() == "HOST INTACT") << log;
        EXPECT_TRUE(has_line(util_log(), "RAN HOST.EXE RC=0")) << util_log();
        EXPECT_EQ(rc("RC.TXT"), 0);
        EXPECT_TRUE(at_end.shows("HOST INTACT")) << at_end.text();
    }
    // The guest ran to its end from \3D of its drive.
    void expect_guest_ran() const {
        const std::string g = guest_log();
        const std::string d(1, guest_drive());
        EXPECT_EQ(field(g, "PROGRAM"), d + ":\\3D\\C3.VKT") << g;
        EXPECT_EQ(field(g, "CWD"), d + ":\\3D") << g;
        EXPECT_TRUE(has_line(g, "EXIT")) << g;
        for (auto& f : guest_files()) EXPECT_NE(g.find("FILE C " + f + " AX="), std::string::npos) << f << "\n" << g;
    }
    void expect_no_guest() const { EXPECT_EQ(guest_log(), "") << "the guest ran"; }

    // The test guest as a probe before and after: the same parent, the same
    // place in memory, the same INT 21h and INT 16h.
    void expect_nothing_resident() const {
        const std::string before = read("P1.LOG"), after = read("P2.LOG");
        ASSERT_FALSE(before.empty()) << "no probe before the run";
        for (const char* key : {"PARENT=", "INT21=", "ENV="})
            EXPECT_EQ(lines_starting(after, key), lines_starting(before, key)) << key;
    }

    // Each floppy with its own label and nothing but its own files: the
    // swap disks their parts of the host's block (bytes: its size), the
    // program disk \3D with the guest and, when it ran there, its files.
    void expect_disks_own(long bytes, bool guest_ran) const {
        const long first = mode == Mode::SingleDrive ? std::min(bytes, 327680L) : bytes;
        if (mode == Mode::HardDisk) {
            std::set<std::string> want = own_3d;
            if (guest_ran)
                for (auto& f : guest_files()) want.insert(f);
            EXPECT_EQ(files_on_c("3D"), want) << "the swap file is deleted, the guest's files made";
            return;
        }
        expect_disk("QRLSWAP1", {{swap_name(1), first}});
        if (mode == Mode::SingleDrive) {
            std::map<std::string, long> two;
            if (bytes > first) two[swap_name(2)] = bytes - first;
            expect_disk("QRLSWAP2", two);
        }
        std::map<std::string, long> prg = {{"3D/", -1}};
        if (program_has_guest) prg["3D/C3.VKT"] = -1;
        if (guest_ran)
            for (auto& f : guest_files()) prg["3D/" + f] = 0;
        expect_disk("CORVISTAPRG", prg);
    }
    // size -1: any (a directory, the guest)
    void expect_disk(const std::string& label, const std::map<std::string, long>& want) const {
        const auto img = image(label);
        EXPECT_EQ(volume_label(img), label) << img;
        std::set<std::string> names, want_names;
        for (auto& f : files_in(img)) names.insert(f);
        for (auto& [n, size] : want) want_names.insert(n);
        EXPECT_EQ(names, want_names) << label;
        for (auto& [n, size] : want)
            if (size >= 0 && names.count(n))
                EXPECT_EQ((long)file_of(img, n).size(), size) << label << " " << n;
    }
    // The host's block as its log gives it (PARAS=), in bytes.
    long host_bytes() const {
        for (auto& l : lines(host_log())) {
            size_t at = l.find(" PARAS=");
            if (l.rfind("HOST ", 0) == 0 && at != std::string::npos)
                return 16L * std::stol(l.substr(at + 7, 4), nullptr, 16);
        }
        return -1;
    }
};
