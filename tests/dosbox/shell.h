// Runs the project's shell commands from a test: the command line as the
// README gives it, with the test's build tree and a bounded time.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "shared.h"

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

// Where the PATH finds a tool.
inline std::string which(const std::string& tool) {
    std::string p = capture("command -v " + tool);
    return p.substr(0, p.find('\n'));
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The floppy images tools/make-disks.sh writes, and what is in them.
constexpr long kFloppyBytes = 1474560;

// The names in a FAT image, as mdir lists them recursively: "3D/C3.VKT",
// directories included.
inline std::set<std::string> listing(const std::filesystem::path& image) {
    std::set<std::string> names;
    for (auto& l : lines(capture("mdir -b -/ -i " + quoted(image) + " ::"))) {
        std::string n = l.rfind("::/", 0) == 0 ? l.substr(3) : l;
        if (!n.empty() && n.back() == '/') n.pop_back();
        if (!n.empty()) names.insert(n);
    }
    return names;
}

// A file of a FAT image, through mtools.
inline std::string file_in(const std::filesystem::path& image, const std::string& name) {
    return capture("mcopy -n -i " + quoted(image) + " ::" + name + " -");
}
