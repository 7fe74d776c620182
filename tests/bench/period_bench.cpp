// The period-PC bench: FreeDOS in QEMU made a PC of the launcher's time
// (icount at a fixed speed, checked by a timed loop inside DOS; C:
// throttled to 1 MB/s), timed inside DOS by the BIOS tick, one boot a
// speed: the plain program, the swap store without and with the check, and
// a whole launcher run in hard-disk mode, each for the same block, several
// rounds. A benchmark, not a test: it is run by tests/bench/period_pc.sh
// (never by CTest) and prints a table; it fails only when a run does not
// give its figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "realdos.h"
#include "shared.h"

namespace {

constexpr int kRounds = 5;
constexpr int kSwaps = 4;               // swaps a round: 2 MB moved, two seconds at 1 MB/s
constexpr const char* kParas = "4000";  // 256 KB: FreeCOM leaves 495 KB free
constexpr long kBlockBytes = 0x4000L * 16;
constexpr long kDiskBps = 1048576;
constexpr double kTickMs = 54.925;

long ticks_in(const std::string& text) {
    auto v = values(text, "TICKS");
    return v.empty() ? -1 : std::stol(v[0], nullptr, 16);
}

// ms a round of each; the whole run's is one swap out and in.
struct Figures {
    double mips = 0;
    std::vector<double> plain, nocheck, check, run;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One boot: C: throttled to 1 MB/s, or not (the processor's time alone).
Figures measure(int shift, bool throttled) {
    Figures f;
    RealDos m("PeriodPc.Shift" + std::to_string(shift) + (throttled ? "Throttled" : "Processor"));
    m.period_pc(shift, throttled ? kDiskBps : 0, 0);
    for (const char* p : {"PLAINIO.EXE", "SWAPDRV.EXE", "SWAPNC.EXE", "LAUNCH.EXE", "QRLUTL.EXE", "HOST.EXE"})
        m.put(dos_program(p), p);
    m.make_dir("3D\\3DSYS");
    m.put(dos_program("C3.VKT"), "3D\\C3.VKT");
    m.cmd("C:\\PLAINIO LOOP=40 > C:\\LOOP.TXT");
    m.env("HOST_FLAGS", "80");
    m.env("HOST_PARAS", kParas);
    const std::string bench = std::string(" P=") + kParas + " BENCH=" + std::to_string(kSwaps);
    for (int r = 0; r < kRounds; ++r) {
        const std::string n = std::to_string(r);
        m.cmd("C:\\PLAINIO" + bench + " > C:\\P" + n + ".TXT");
        m.cmd("C:\\SWAPNC" + bench + " > C:\\N" + n + ".TXT");
        m.cmd("C:\\SWAPDRV" + bench + " > C:\\S" + n + ".TXT");
        m.cmd("C:\\LAUNCH.EXE /RUN HOST.EXE > C:\\R" + n + ".TXT");
        m.cmd("C:");
        m.cmd("cd \\");
    }
    if (!m.boot()) return f;
    EXPECT_EQ(m.run([](const Event&) {}, 1500), 1) << "QEXIT";
    long loop = ticks_in(m.read("LOOP.TXT"));
    EXPECT_GT(loop, 0) << m.read("LOOP.TXT");
    if (loop > 0) f.mips = 40.0 / (loop * kTickMs / 1000.0);
    for (int r = 0; r < kRounds; ++r) {
        const std::string n = std::to_string(r);
        for (auto [file, into] : {std::pair{"P", &f.plain}, std::pair{"N", &f.nocheck}, std::pair{"S", &f.check}}) {
            long t = ticks_in(m.read(std::string(file) + n + ".TXT"));
            EXPECT_GE(t, 0) << file << n << ": " << m.read(std::string(file) + n + ".TXT");
            if (t >= 0) into->push_back(t * kTickMs);
        }
        EXPECT_NE(m.read("R" + n + ".TXT").find("HOST INTACT"), std::string::npos) << m.read("R" + n + ".TXT");
    }
    for (const std::string& t : values(m.read("HOST.LOG"), "RUNTICKS")) f.run.push_back(std::stol(t, nullptr, 16) * kTickMs);
    EXPECT_EQ(f.run.size(), (size_t)kRounds);
    return f;
}

std::string spread(const std::vector<double>& v) {
    if (v.empty()) return "-";
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    char b[64];
    std::snprintf(b, sizeof b, "%.0f / %.0f / %.0f", *lo, median(v), *hi);
    return b;
}

}  // namespace

// The two models: throttled (QEMU lets the processor work while a request
// waits out the throttle) and added (the processor's time of an
// unthrottled boot plus the transfer at 1 MB/s).
TEST(PeriodPc, Bench) {
    if (std::string(getenv("REALDOS_BOOT_IMAGE") ? getenv("REALDOS_BOOT_IMAGE") : "").empty())
        GTEST_SKIP() << "no boot disk: set REALDOS_BOOT_IMAGE";
    const double transfer_ms = 2.0 * kBlockBytes * kSwaps * 1000.0 / kDiskBps;  // a round's
    const double run_transfer_ms = transfer_ms / kSwaps;
    std::printf("\n%d rounds of %d swaps of %ld KB out and in (a whole run: one), C: at 1 MB/s; ms a round, "
                "min / median / max; ratios of the medians to the plain program's\n\n",
                kRounds, kSwaps, kBlockBytes / 1024);
    std::printf("| speed (timed loop) | figure | throttled ms | ratio | processor ms | added ratio |\n"
                "|---|---|---|---|---|---|\n");
    for (int shift : {7, 8}) {
        Figures t = measure(shift, true), c = measure(shift, false);
        const double tp = median(t.plain), cp = median(c.plain);
        auto line = [&](const char* what, const std::vector<double>& tv, const std::vector<double>& cv, double tr,
                        double tplain, double cplain) {
            std::printf("| %.1f MIPS | %s | %s | %.3f | %s | %.3f |\n", t.mips, what, spread(tv).c_str(),
                        tplain > 0 ? median(tv) / tplain : 0, spread(cv).c_str(),
                        (median(cv) + tr) / (cplain + tr));
        };
        line("plain program", t.plain, c.plain, transfer_ms, tp, cp);
        line("swap store without the check", t.nocheck, c.nocheck, transfer_ms, tp, cp);
        line("swap store with the check", t.check, c.check, transfer_ms, tp, cp);
        line("whole hard-disk run", t.run, c.run, run_transfer_ms, tp / kSwaps, cp / kSwaps);
    }
}
