// Runs a real DOS kernel in QEMU for one test: a copy of a DOS boot floppy
// in A: (its CONFIG.SYS puts the shell on C:), a hard-disk image as C:,
// one or two floppy drives, and a person at the machine: the text screen
// is read, keys are typed, floppies are changed and emptied through QEMU's
// monitor (QMP on QEMU's standard input and output). C:\AUTOEXEC.BAT runs
// the test's lines and ends QEMU with QEXIT.EXE, which writes to the port
// of QEMU's isa-debug-exit device.
//
// The boot disk is named by REALDOS_BOOT_IMAGE (the environment, else the
// CMake cache variable of that name); a hard disk formatted by that DOS
// may be given as REALDOS_HARD_DISK, a template copied for each test (one
// FAT partition, found from the partition table). Without a boot disk the
// tests are skipped: REALDOS_SKIP_WITHOUT_BOOT_IMAGE(). REALDOS_UMB_BOOT_IMAGE
// names the same DOS's boot disk with a memory manager that gives upper
// memory (tools/make-umb-bootdisk.sh), which a test asks for with
// upper_memory(); those tests are skipped without it:
// REALDOS_SKIP_WITHOUT_UMB_BOOT_IMAGE().
//
// Nothing of the boot disk is kept outside the test's own folder
// ($DOSBOX_SCENARIO_ROOT/realdos/<Suite>.<Test>), which is left on disk
// for debugging: the images, qemu.log and screens.txt, every screen seen.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The settings; "" when not given.
std::string realdos_boot_image();
std::string realdos_umb_boot_image();
std::string realdos_hard_disk();
std::string realdos_how_to();      // the line a skipped test shows
std::string realdos_umb_how_to();  // the same for the upper-memory tests

#define REALDOS_SKIP_WITHOUT_BOOT_IMAGE() \
    do {                                  \
        if (realdos_boot_image().empty()) GTEST_SKIP() << realdos_how_to(); \
    } while (0)
#define REALDOS_SKIP_WITHOUT_UMB_BOOT_IMAGE() \
    do {                                      \
        if (realdos_umb_boot_image().empty()) GTEST_SKIP() << realdos_umb_how_to(); \
    } while (0)

// Fixtures of the tests that boot DOS: skipped without a boot disk.
class RealDosTest : public ::testing::Test {
protected:
    void SetUp() override { REALDOS_SKIP_WITHOUT_BOOT_IMAGE(); }
};
template <class Row>
class RealDosRows : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override { REALDOS_SKIP_WITHOUT_BOOT_IMAGE(); }
};

// The 80x25 text screen, one string per row, trailing blanks cut.
struct Screen {
    std::vector<std::string> rows;
    bool operator==(const Screen& o) const { return rows == o.rows; }
    bool operator!=(const Screen& o) const { return rows != o.rows; }
    // The non-blank rows, the last n of them (all when n = 0).
    std::vector<std::string> last(size_t n = 0) const;
    bool shows(const std::string& text) const;
    std::string text() const;
    // The screen as it would be without the Breaks DOS took in the middle
    // of a display: each "^C" and the row break after it undone.
    Screen without_breaks() const;
};

// What a person at the machine reacts to: the screen's last lines.
struct Event {
    enum Kind {
        DiskPrompt,   // "Please insert disk labeled <label> in drive A:", "Press [ENTER] ..."
        ErrorReport,  // "Press [ENTER] to return to Quorel"; label: the error line
        Fatal,        // "Fatal error has occurred. Press any key!"
        Critical,     // DOS's Abort, Retry ... question; label: the error line
        Phantom,      // DOS asks for the disk of drive B: in the one drive
        ShellBreak,   // the shell's "Terminate batch ...?" after a Break
        Pause,        // "Press any key to continue" (PAUSE)
        GuestWaits,   // the test guest's "C3.VKT waits for a key"
        BenchMark,    // TIMER MARK's "BENCH MARK <label>"; label: the rest
    };
    Kind kind;
    std::string label;
    int nth = 0;  // 1 for the first event of its kind in the run
};
const char* kind_name(Event::Kind k);
void PrintTo(const Event& e, std::ostream* os);
// What the screen's last lines ask of the person, if anything (nth is 0).
bool event_on(const Screen& s, Event& e);

class RealDos {
public:
    using path = std::filesystem::path;

    explicit RealDos(const std::string& name);
    RealDos();  // "<Suite>.<Test>"
    ~RealDos();
    RealDos(const RealDos&) = delete;
    RealDos& operator=(const RealDos&) = delete;

    path dir() const { return dir_; }

    // ---- before boot()
    // Boots from REALDOS_UMB_BOOT_IMAGE, the boot disk with upper memory.
    void upper_memory() { umb_ = true; }
    // A PC of the launcher's time, for benchmarks: QEMU counts
    // instructions (icount: 2^shift ns each, kept to real time) and C:
    // moves at most hd_bps bytes a second (QEMU's throttling). Floppies
    // stay unthrottled: period_bench.cpp says why.
    void period_pc(int shift, long hd_bps) {
        icount_shift_ = shift;
        hd_bps_ = hd_bps;
    }
    // The PC's floppy drives: 1 (B: is DOS's phantom of A:) or 2.
    void floppy_drives(int n) { drives_ = n; }
    // The disk in B: at boot (two drives); A: holds the boot disk.
    void at_boot_in_b(const path& image) { boot_b_ = image; }
    void config(const std::string& line) { config_.push_back(line); }  // added to CONFIG.SYS
    // D:, a hard disk that is a copy of C: as it stands at boot(), not
    // throttled: the processor's time beside period_pc()'s C:.
    void second_hard_disk() { d_drive_ = true; }
    void cmd(const std::string& line) { lines_.push_back(line); }        // added to AUTOEXEC.BAT
    void env(const std::string& name, const std::string& value) { cmd("set " + name + "=" + value); }
    // Records the errorlevel into dos_file as "RC=N" (the DOSBox harness's lines).
    void errorlevel_to(const std::string& dos_file);

    // C:, through mtools. DOS paths as "3D\\C3.VKT" (no drive letter).
    void put(const path& host_file, const std::string& dos_path);
    void write(const std::string& dos_path, const std::string& bytes);
    void make_dir(const std::string& dos_dir);
    void remove(const std::string& dos_path);
    std::string read(const std::string& dos_path) const;  // "" if missing
    bool exists(const std::string& dos_path) const;
    std::set<std::string> files_on_c(const std::string& dos_dir = "") const;
    int rc(const std::string& dos_file) const;  // -1 if absent
    // The image's sectors (512 bytes, from the start of the image) that
    // hold a file of C:, in the file's order.
    std::vector<long> sectors_on_c(const std::string& dos_path) const;
    // A sector of C: that cannot be read, a disk error DOS meets (through
    // QEMU's blkdebug): before boot().
    void bad_sector_on_c(long sector) { bad_sectors_.push_back(sector); }
    path hard_disk() const { return hd_; }
    long hard_disk_offset() const { return hd_offset_; }

    // The floppy images of tools/make-disks.sh, written for this test:
    // "QRLSWAP1", "QRLSWAP2", "PROGRAM", "LTEST", "LAUNCH"; also any blank
    // disk named here ("OTHER" ...) is made on first use, label = name.
    path disk(const std::string& name);

    // ---- running
    // Starts QEMU; false (with a failure) when it did not come up.
    bool boot();
    bool running();
    Screen screen();  // also kept for screens.txt; empty rows when QEMU is gone
    // sendkey: "ret", "ctrl-pause", "a" ...; the next key comes after the
    // hold time (QEMU's default is 100 ms)
    void key(const std::string& qcode, int hold_ms = 0);
    // A key that answers DOS's question on the screen. DOS may empty the
    // keyboard buffer before it reads the answer, so a key typed as the
    // question shows can be lost: while the screen stays as it was and no
    // key waits in the BIOS's buffer, the key goes again every `patience`
    // seconds, a few times at the most.
    void answer(const std::string& qcode, double patience = 2);
    // Interrupt vector n from the vector table, segment:offset.
    uint32_t vector(int n);
    void change(char drive, const path& image);
    // Bytes read and written so far, by QEMU's count, for each hard disk:
    // "C", "D" (its floppy controller counts nothing).
    struct Moved {
        long long read = 0, written = 0;
    };
    std::map<std::string, Moved> moved();
    void eject(char drive);
    void pause(double seconds);

    // Runs until QEMU ends or the time is up, calling on() for each new
    // event. An event is new when the screen changed since the last one.
    // Returns QEMU's exit status: 2n + 1 for QEXIT n; -1 on the timeout
    // (a failure), after which QEMU is stopped.
    int run(const std::function<void(const Event&)>& on, double seconds);
    double seconds() const;  // since boot()
    // Every row any screen showed, in order of first showing.
    const std::vector<std::string>& seen() const { return seen_; }
    bool seen_line(const std::string& row) const;
    bool seen_text(const std::string& part) const;
    // The events in the order they came ("DiskPrompt QRLSWAP1").
    const std::vector<std::string>& events() const { return events_; }

    void stop();  // ends QEMU now

private:
    std::string qmp(const std::string& json);  // the reply line
    std::string hmp(const std::string& command);
    bool read_line(std::string& line, double seconds);
    bool key_waiting();  // in the BIOS's keyboard buffer
    void prepare_boot_disk();
    void prepare_hard_disk();
    std::string c_image_arg() const;  // C:'s partition as mtools' -i takes it

    path dir_, boot_, hd_, disks_;
    long hd_offset_ = 0;
    int drives_ = 2;
    bool umb_ = false;
    int icount_shift_ = -1;
    long hd_bps_ = 0;
    path boot_b_;
    std::vector<std::string> config_, lines_;
    bool d_drive_ = false;
    std::vector<long> bad_sectors_;
    path in_drive_[2];  // the image in A: and B:, empty when none
    int pid_ = -1, to_qemu_ = -1, from_qemu_ = -1;
    int status_ = -2;
    std::string pending_;
    std::chrono::steady_clock::time_point started_;
    std::vector<std::string> seen_, events_;
    std::set<std::string> seen_set_;
    Screen last_screen_;
    FILE* transcript_ = nullptr;
};

// mtools on a FAT image: the volume label ("" if none) and every file and
// directory, "DIR/" for a directory, "DIR/NAME.EXT" for what is in it.
// offset: where the FAT volume starts in the image (a partition's start).
std::string volume_label(const std::filesystem::path& image, long offset = 0);
// Gives a floppy image the label, and a \3D directory when it has none.
void volume_name(const std::filesystem::path& image, const std::string& label);
std::set<std::string> files_in(const std::filesystem::path& image, long offset = 0);
std::string file_of(const std::filesystem::path& image, const std::string& name, long offset = 0);
