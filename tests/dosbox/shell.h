// Runs the project's shell commands from a test: the command line as the
// README gives it, with the test's build tree and a bounded time.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct ShellResult {
    int status = -1;     // exit status; -1 when it did not end normally
    std::string output;  // standard output and standard error, interleaved
};

// Runs `line` with sh from the source tree, BUILD_DIR set to this build.
// The line travels in the environment, so it needs no quoting here.
inline ShellResult shell(const std::string& line, int timeout_seconds = 240) {
    setenv("TEST_SHELL_LINE", line.c_str(), 1);
    const std::string full = "cd '" SOURCE_DIR "' && BUILD_DIR='" BUILD_DIR "' timeout -k 5 " +
                             std::to_string(timeout_seconds) + " sh -c \"$TEST_SHELL_LINE\" 2>&1 </dev/null";
    ShellResult r;
    FILE* p = popen(full.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Output of a plain command (mtools, ImageMagick) run from anywhere.
inline std::string capture(const std::string& line) {
    std::string out;
    FILE* p = popen((line + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The floppy images tools/make-disks.sh writes, and what is in them.
constexpr long kFloppyBytes = 1474560;

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A file of a FAT image, through mtools.
inline std::string file_in(const std::filesystem::path& image, const std::string& name) {
    return capture("mcopy -n -i " + quoted(image) + " ::" + name + " -");
}
