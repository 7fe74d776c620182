// Runs one DOSBox 0.74 scenario: a fresh host folder as drive C:, optional
// extra drives, an [autoexec] script, and a bounded run.
//
// Failures: run() reports a timeout, a DOSBox "Exit to error" and an
// oversized [autoexec] through ADD_FAILURE (non-fatal), so a test cannot
// silently ignore them; a test that expects a hang wraps run() in
// EXPECT_NONFATAL_FAILURE(..., "timed out") from <gtest/gtest-spi.h>.
// put() and dos_program() also ADD_FAILURE on a missing host file;
// read() and rc() never fail by themselves.
//
// The scenario folder is left on disk after the test, for debugging
// (dosbox.conf, dosbox.log, c/).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct RunResult {
    bool timed_out = false;
    double seconds = 0;  // wall time of the whole DOSBox run
};

class Dosbox {
public:
    using path = std::filesystem::path;

    // Scenario folder is $DOSBOX_SCENARIO_ROOT/<name> (default root: the
    // build's scenarios/), wiped first. Names must be unique across
    // tests that run in parallel; the default is "<Suite>.<Test>".
    explicit Dosbox(const std::string& name);
    Dosbox();

    path dir() const { return dir_; }
    path c() const { return dir_ / "c"; }

    // DOS paths are like "SUB\\PROG.COM" or "A:\\X.TXT" ('/' works too);
    // without a drive they address C:. Names are stored upper case, as DOS
    // programs would create them; lookups ignore case.
    void put(const path& host_file, const std::string& dos_path);
    void write(const std::string& dos_path, const std::string& bytes);
    std::string read(const std::string& dos_path) const;  // "" if missing
    bool exists(const std::string& dos_path) const;
    void make_dir(const std::string& dos_dir);  // and its parents
    path host_path(const std::string& dos_path) const;  // existing or would-be

    // Host folder <dir>/<name> mounted as drive (floppy: "-t floppy").
    path mount_folder(char drive, const std::string& name, bool floppy = false);
    // FAT image (e.g. from mformat/mcopy); type is "floppy" or "hdd".
    void imgmount(char drive, const path& image, const std::string& type);
    // C: is other's C: folder, for two DOSBox processes on one disk; put,
    // read etc. then address that folder, and c() stays unused.
    void share_c(const Dosbox& other);

    void cmd(const std::string& line);  // appended to [autoexec]
    void env(const std::string& name, const std::string& value);
    // Records the current errorlevel into dos_file as "RC=N" (exact, 0..255),
    // overwriting it. Costs about 0.9 KB of the 4 KB [autoexec] budget.
    void errorlevel_to(const std::string& dos_file);
    // The same lines, for use inside a batch file the test writes itself.
    static std::vector<std::string> errorlevel_script(const std::string& dos_file);
    int rc(const std::string& dos_file) const;  // -1 if absent/unparsable

    // Overrides a dosbox.conf value, e.g. option("dosbox", "memsize", "4").
    void option(const std::string& section, const std::string& key,
                const std::string& value);
    void cycles(const std::string& value) { option("cpu", "cycles", value); }
    void show_window(bool on) { show_window_ = on; }  // needs $DISPLAY

    RunResult run(int timeout_seconds = 30);

private:
    path drive_folder(char drive) const;

    path dir_;
    std::map<char, path> folders_;       // drive -> host folder (C: included)
    std::vector<std::string> mounts_;    // mount/imgmount lines after C:
    std::vector<std::string> lines_;     // user [autoexec] lines
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> conf_;
    bool show_window_ = false;
};

// <DOS_PROGRAMS_DIR>/<name>; the env var of that name wins over the build's
// default. ADD_FAILUREs if the file is missing.
std::filesystem::path dos_program(const std::string& name);
// "<Suite>.<Test>" of the running test, a parameterised one's '/' as '_'.
std::string current_test_name();
// Where scenario folders go: $DOSBOX_SCENARIO_ROOT, else the build's
// scenarios/.
std::filesystem::path scenario_root();

// Splits on CR LF or LF; a final line ending adds no empty line.
std::vector<std::string> lines(const std::string& text);
// The lines that begin with prefix, in order (log lines of one kind).
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix);
// "48 65 6C" style dump, for failure messages.
std::string hex(const std::string& bytes);
