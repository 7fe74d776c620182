// The period-PC bench: FreeDOS in QEMU with the guest's clock tied to the
// count of instructions (-icount: shift 7 is 7.8 MIPS, 8 is 3.9), C: moving
// 1 MB/s by QEMU's throttling, and D:, a copy of C: that is not throttled.
// In one boot, round after round: the plain program, the swap store
// without and with its check, and whole launcher runs in hard-disk mode,
// on C: and again on D:; then the plain program and a TwoDrive run on the
// floppies. Times come from the BIOS tick inside DOS, refined by the timer
// chip's counter (tb_clock(): TIMER.EXE, PLAINIO's and SWAPDRV's BENCH=
// with CLOCK, the host's HOST_TIME); the bytes each one moved on a hard
// disk from QEMU's counts, read at TIMER MARK lines; on a floppy, which
// QEMU does not count, the block's.
//
// Two models. Throttled: the time on C:, where QEMU's throttle lets the
// processor work between requests. Added: the processor time (on D:) plus
// the bytes at the disk's rate, as on a PC whose processor waits for each
// transfer: 1 MB/s for a hard disk, 45 KB/s for a floppy. QEMU 7.2's floppy
// controller stops the guest's clock while it transfers, so floppy times
// inside DOS are processor time alone and the floppy figures are in the
// added model only. The floppies are not throttled: a throttled floppy
// only leaves the guest's clock behind the host's, and while it catches
// up, icount's alignment runs the guest at full speed, so that the next
// throttled transfers on C: take a third more of the guest's time.
//
// A benchmark: it fails only when something did not run or came back
// wrong, never on a time. Settings (environment):
//   PERIOD_SHIFT   the icount shift (default 7)
//   PERIOD_ROUNDS  rounds (default 5)
//   PERIOD_REPS    swaps or runs per hard-disk figure (default 6; D: takes
//                  twice as many, floppies one)
//   PERIOD_PARAS   the block, paragraphs in hex (default 7000: 448 KB; with
//                  FreeCOM as the shell about 492 KB are free, too little
//                  for 512 KB and the launcher beside it)
//   PERIOD_OUT     where the figures go, "name=value" lines (default
//                  period-<shift>.txt in the test's folder)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dosbox.h"
#include "realdos.h"

namespace {

int setting(const char* name, int fallback, int base = 10) {
    const char* v = std::getenv(name);
    return v && *v ? (int)std::strtol(v, nullptr, base) : fallback;
}

constexpr double kClock = 1.0 / 1193182;  // seconds: the timer chip's clock, tb_clock()
constexpr double kHardDiskRate = 1048576, kFloppyRate = 46080;  // bytes a second

// What one run of a program moved on a drive, from the TIMER MARK before
// it to the one after.
long long moved_between(const RealDos::Moved& a, const RealDos::Moved& b) {
    return (b.read - a.read) + (b.written - a.written);
}

long long file_bytes(const std::string& program) {
    std::ifstream f(dos_program(program), std::ios::binary | std::ios::ate);
    return ((long long)f.tellg() + 511) / 512 * 512;  // as DOS reads it, in sectors
}

struct Spread {
    double min, median, max;
};
Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return {NAN, NAN, NAN};
    double m = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return {v.front(), m, v.back()};
}

// The "CLOCKS=n" and "RUNCLOCKS=n" of a result file, in order.
std::vector<long> clocks(const std::string& text) {
    std::vector<long> out;
    for (auto& l : lines(text)) {
        if (l.rfind("CLOCKS=", 0) == 0) out.push_back(std::stol(l.substr(7)));
        if (l.rfind("RUNCLOCKS=", 0) == 0) out.push_back(std::stol(l.substr(10)));
    }
    return out;
}

class PeriodBench : public RealDosTest {};

}  // namespace

TEST_F(PeriodBench, OneBoot) {
    const int shift = setting("PERIOD_SHIFT", 7), rounds = setting("PERIOD_ROUNDS", 5),
              reps = setting("PERIOD_REPS", 6), d_reps = 2 * reps, paras = setting("PERIOD_PARAS", 0x7000, 16);
    RealDos pc("PeriodBench.shift" + std::to_string(shift));
    char block[8];
    std::snprintf(block, sizeof block, "%X", paras);
    const std::string p = std::string(" P=") + block;

    for (const char* f : {"LAUNCH.EXE", "QRLUTL.EXE", "HOST.EXE", "TIMER.EXE", "PLAINIO.EXE", "SWAPDRV.EXE",
                          "SWAPNC.EXE"})
        pc.put(dos_program(f), f);
    pc.make_dir("3D\\3DSYS");
    pc.put(dos_program("EMPTY.VKT"), "3D\\C3.VKT");
    // the swap disk, where the plain program writes too
    const auto swap_disk = pc.disk("QRLSWAP1");
    volume_name(swap_disk, "QRLSWAP1");
    ASSERT_EQ(std::system(("mmd -i '" + swap_disk.string() + "' ::3D/3DSYS").c_str()), 0);
    pc.floppy_drives(2);
    const auto program_disk = pc.disk("PROGRAM");  // the TwoDrive run's guest too
    ASSERT_EQ(std::system(("mcopy -o -i '" + program_disk.string() + "' '" + dos_program("EMPTY.VKT").string() +
                           "' ::3D/C3.VKT")
                              .c_str()),
              0);
    pc.at_boot_in_b(program_disk);
    pc.period_pc(shift, (long)kHardDiskRate);
    pc.second_hard_disk();

    // The host logs nowhere and the guest (EMPTY.VKT) ends at once, so that
    // a run's time is the launcher's and only the run moves bytes on the
    // drive it is measured on; each result goes to another drive, and the
    // launcher's own lines to the screen, as in a user's run.
    pc.cmd("set HOST_LOG=NUL");
    pc.cmd("TIMER MARK SETUP");
    pc.cmd("TIMER LOOP > D:\\LOOP.TXT");
    auto hard_disk_pass = [&](char d, char out, int n, int r) {
        const std::string to = std::string(" >> ") + out + ":\\" + d + ".TXT", tag = std::string(1, d) + "-";
        const std::string count = " BENCH=" + std::to_string(n) + " CLOCK";
        pc.cmd(std::string(1, d) + ":");
        pc.cmd("cd \\");
        pc.cmd(std::string("set HOST_SYSDRV=") + d);
        pc.cmd(std::string("set HOST_RETDRV=") + d);
        pc.cmd("set HOST_FLAGS=80");
        pc.cmd("set HOST_ENTERS=");
        pc.cmd("set HOST_PARAS=" + std::string(block));
        pc.cmd("set HOST_RUNS=" + std::to_string(n));
        pc.cmd("set HOST_TIME=" + std::string(1, out) + ":\\" + d + ".TXT");
        pc.cmd("TIMER MARK " + tag + "PLAIN-" + std::to_string(r));
        pc.cmd("PLAINIO" + p + count + to);
        pc.cmd("TIMER MARK " + tag + "NOCHECK-" + std::to_string(r));
        pc.cmd("SWAPNC" + p + count + to);
        pc.cmd("TIMER MARK " + tag + "CHECK-" + std::to_string(r));
        pc.cmd("SWAPDRV" + p + count + to);
        pc.cmd("TIMER MARK " + tag + "RUN-" + std::to_string(r));
        pc.cmd("LAUNCH.EXE /RUN HOST.EXE");
        pc.cmd(std::string(1, d) + ":");
        pc.cmd("cd \\");
    };
    for (int r = 1; r <= rounds; ++r) {
        hard_disk_pass('C', 'D', reps, r);
        hard_disk_pass('D', 'C', d_reps, r);
        // floppies: the plain program on A:, then a TwoDrive run (the swap
        // disk in A:, the program disk in B:) with its one prompt answered
        // at once by the host's ENTER
        pc.cmd("TIMER MARK F-PLAIN-" + std::to_string(r));
        pc.cmd("A:");
        pc.cmd("D:\\PLAINIO" + p + " BENCH=1 CLOCK >> C:\\F.TXT");
        pc.cmd("D:");
        pc.cmd("set HOST_FLAGS=90");
        pc.cmd("set HOST_ENTERS=1");
        pc.cmd("set HOST_RUNS=1");
        pc.cmd("set HOST_TIME=C:\\F.TXT");
        pc.cmd("TIMER MARK F-RUN-" + std::to_string(r));
        pc.cmd("LAUNCH.EXE /RUN HOST.EXE");
        pc.cmd("D:");
        pc.cmd("cd \\");
    }
    pc.cmd("TIMER MARK END");

    std::vector<std::pair<std::string, std::map<std::string, RealDos::Moved>>> marks;
    ASSERT_TRUE(pc.boot());
    const int status = pc.run(
        [&](const Event& e) {
            if (e.kind == Event::DiskPrompt) return;  // the host's ENTER answers it
            if (e.kind != Event::BenchMark) {
                ADD_FAILURE() << "unexpected: " << kind_name(e.kind) << " " << e.label << "\n" << pc.screen().text();
                pc.key(e.kind == Event::Critical ? "f" : "ret");
                return;
            }
            marks.push_back({e.label, pc.moved()});
            if (e.label == "SETUP") pc.change('A', swap_disk);
            pc.key("ret");
        },
        1800);
    ASSERT_EQ(status, 1) << "QEXIT: the batch file ran to its end";

    const std::string d_image = (pc.dir() / "hd-d.img").string();
    const std::string c_text = file_of(d_image, "C.TXT", pc.hard_disk_offset()), d_text = pc.read("D.TXT"),
                      f_text = pc.read("F.TXT"), loop = file_of(d_image, "LOOP.TXT", pc.hard_disk_offset());
    for (const auto* t : {&c_text, &d_text, &f_text})
        EXPECT_EQ(lines_starting(*t, "BYTES=EQUAL").size(), lines_starting(*t, "BYTES=").size()) << *t;
    for (const auto* t : {&c_text, &d_text, &f_text})
        for (auto& l : lines_starting(*t, "RUNCLOCKS="))
            EXPECT_EQ(l.substr(l.find(" RUNS=") + 6, l.find(" INTACT=") - l.find(" RUNS=") - 6),
                      l.substr(l.find(" INTACT=") + 8))
                << "runs that left the host intact: " << l;
    const std::vector<long> c = clocks(c_text), d = clocks(d_text), f = clocks(f_text);
    ASSERT_EQ(c.size(), 4u * rounds) << c_text;
    ASSERT_EQ(d.size(), 4u * rounds) << d_text;
    ASSERT_EQ(f.size(), 2u * rounds) << f_text;

    // bytes of each mark's program on a drive, loads of the programs
    // themselves (outside their times) taken off
    auto bytes = [&](const std::string& label, const std::string& drive, long long loads) {
        for (size_t i = 0; i + 1 < marks.size(); ++i)
            if (marks[i].first == label)
                return moved_between(marks[i].second[drive], marks[i + 1].second[drive]) - loads;
        ADD_FAILURE() << "no mark " << label;
        return 0LL;
    };
    const long long run_loads = file_bytes("LAUNCH.EXE") + file_bytes("QRLUTL.EXE") + file_bytes("HOST.EXE");

    long loop_clocks = 0;
    unsigned long long instructions = 0;
    std::sscanf(loop.c_str(), "LOOP=%ld N=%llu", &loop_clocks, &instructions);
    ASSERT_GT(loop_clocks, 0) << loop;
    const double mips = instructions / (loop_clocks * kClock) / 1e6;

    // per round: seconds a swap (or a run) in each model, and the ratios
    const char* items[] = {"PLAIN", "NOCHECK", "CHECK", "RUN"};
    const char* programs[] = {"PLAINIO.EXE", "SWAPNC.EXE", "SWAPDRV.EXE", nullptr};
    std::map<std::string, std::vector<double>> v;
    for (int r = 0; r < rounds; ++r) {
        const std::string n = "-" + std::to_string(r + 1);
        double thr[4], add[4];
        for (int i = 0; i < 4; ++i) {
            const long long loads = programs[i] ? file_bytes(programs[i]) : run_loads;
            const double b = (double)bytes(std::string("C-") + items[i] + n, "C", loads) / reps;
            thr[i] = c[4 * r + i] * kClock / reps;
            add[i] = d[4 * r + i] * kClock / d_reps + b / kHardDiskRate;
            v[std::string("bytes_") + items[i]].push_back(b);
        }
        v["plain_throttled_s"].push_back(thr[0]);
        v["plain_added_s"].push_back(add[0]);
        for (int i = 1; i < 4; ++i) {
            v[std::string(items[i]) + "_throttled"].push_back(thr[i] / thr[0]);
            v[std::string(items[i]) + "_added"].push_back(add[i] / add[0]);
        }
        v["share_throttled"].push_back((thr[2] - thr[1]) / thr[2]);
        v["share_added"].push_back((add[2] - add[1]) / add[2]);
        // floppies, which QEMU does not count: the block out and in, and the
        // guest; the run's one prompt waits 37 ticks (the launcher's own
        // wait for a drive without a change line), taken off
        const double fb_plain = 2.0 * 16 * paras, fb_run = fb_plain + file_bytes("EMPTY.VKT");
        const double hb_run = (double)bytes("F-RUN" + n, "D", run_loads);
        const double fplain = f[2 * r] * kClock + fb_plain / kFloppyRate,
                     frun = (f[2 * r + 1] - 37 * 65536) * kClock + fb_run / kFloppyRate + hb_run / kHardDiskRate;
        v["floppy_plain_s"].push_back(fplain);
        v["floppy_run_added"].push_back(frun / fplain);
    }

    std::ostringstream out;
    out << "shift=" << shift << "\nmips=" << mips << "\nrounds=" << rounds << "\nreps=" << reps
        << "\nparas=" << block << "\n";
    for (auto& [name, values] : v) {
        Spread s = spread(values);
        out << name << "=" << s.median << " " << s.min << " " << s.max << "\n";
    }
    const std::string path = std::getenv("PERIOD_OUT") && *std::getenv("PERIOD_OUT")
                                 ? std::getenv("PERIOD_OUT")
                                 : (pc.dir() / ("period-" + std::to_string(shift) + ".txt")).string();
    std::ofstream(path) << out.str();
    std::printf("%s", out.str().c_str());
}
