// What the tests of both lanes share: readers of the programs' logs, the
// launcher's three modes, keys for the test helper, and names for the rows
// of parameterised tests, so that each CTest line is one short line.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "dosbox.h"

// ---- logs: "KEY=value" lines, as the host, the utility stand-in, the test
// guest and the drivers write them

// The lines that start with key + "=", without it.
inline std::vector<std::string> values(const std::string& log, const std::string& key) {
    std::vector<std::string> out;
    for (auto& l : lines(log))
        if (l.rfind(key + "=", 0) == 0) out.push_back(l.substr(key.size() + 1));
    return out;
}
// The nth of them, "" when there are fewer.
inline std::string field(const std::string& log, const std::string& key, size_t nth = 0) {
    auto v = values(log, key);
    return nth < v.size() ? v[nth] : "";
}
inline bool has_line(const std::string& text, const std::string& line) {
    for (auto& l : lines(text))
        if (l == line) return true;
    return false;
}
// How many lines are that line.
inline int count_lines(const std::string& text, const std::string& line) {
    int n = 0;
    for (auto& l : lines(text)) n += l == line;
    return n;
}
// The word after "key=" inside a line, up to the next blank.
inline std::string word(const std::string& line, const std::string& key) {
    size_t at = line.find(key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 1;
    return line.substr(at, line.find(' ', at) - at);
}
// A register in a line of the test helper's log, " AL=xx" or " BX=xxxx".
inline std::string reg(const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? "" : line.substr(at + name.size() + 2, name == "AL" ? 2 : 4);
}
// The four hex digits after "key=" inside a line as a number, or -1.
inline long hex_word(const std::string& line, const std::string& key) {
    size_t at = line.find(key + "=");
    if (at == std::string::npos || at + key.size() + 5 > line.size()) return -1;
    return std::stol(line.substr(at + key.size() + 1, 4), nullptr, 16);
}
// The field kit's check lines, in order: "PASS  ..." and "FAIL  ...".
inline std::vector<std::string> checks(const std::string& log) {
    std::vector<std::string> out;
    for (auto& l : lines(log))
        if (l.rfind("PASS  ", 0) == 0 || l.rfind("FAIL  ", 0) == 0) out.push_back(l);
    return out;
}
// One line each, for failure messages.
inline std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (auto& l : v) s += l + "\n";
    return s;
}
inline bool starts(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }
inline std::string hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

// ---- host files and commands

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
// Standard output of a command (mtools, nm, ImageMagick), standard error
// dropped; its exit status into *status when asked (-1: it did not end).
inline std::string capture(const std::string& line, int* status = nullptr) {
    std::string out;
    FILE* p = popen((line + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}
// A symbol's value in the launcher's ELF, as nm gives it; 0 when none.
inline unsigned launcher_symbol(const std::string& name) {
    unsigned value = 0;
    for (auto& l : lines(capture("nm " + dos_program("launch.elf").string()))) {
        unsigned v;
        char type, sym[200];
        if (std::sscanf(l.c_str(), "%x %c %199s", &v, &type, sym) == 3 && name == sym) value = v;
    }
    return value;
}

// ---- the launcher's modes, by HostFlags bits 4-6

enum class Mode { HardDisk, TwoDrive, SingleDrive };

inline const char* mode_name(Mode m) {
    return m == Mode::HardDisk ? "HardDisk" : m == Mode::TwoDrive ? "TwoDrive" : "SingleDrive";
}
inline void PrintTo(Mode m, std::ostream* os) { *os << mode_name(m); }
// HostFlags for the mode, bit 7 set: the host asks for the service.
inline const char* mode_flags(Mode m) { return m == Mode::HardDisk ? "80" : m == Mode::TwoDrive ? "90" : "C0"; }
// The usual disks of a mode in DOSBox: HardDisk with \3D\3DSYS and the
// guest in \3D on C:, TwoDrive with the swap floppy in A: and the guest on
// B:\3D, SingleDrive with everything on the floppy in A:. guest false
// leaves the guest out (HardDisk keeps C:\3D), swap_dir false \3D\3DSYS.
inline void mode_disks(Dosbox& s, Mode m, bool guest = true, bool swap_dir = true) {
    switch (m) {
    case Mode::HardDisk:
        s.make_dir(swap_dir ? "3D\\3DSYS" : "3D");
        if (guest) s.put(dos_program("C3.VKT"), "3D\\C3.VKT");
        break;
    case Mode::TwoDrive:
        s.mount_folder('A', "a", true);
        s.mount_folder('B', "b");
        if (guest) s.put(dos_program("C3.VKT"), "B:\\3D\\C3.VKT");
        break;
    case Mode::SingleDrive:
        s.mount_folder('A', "a", true);
        if (guest) s.put(dos_program("C3.VKT"), "A:\\3D\\C3.VKT");
        break;
    }
}

// ---- the test helper

// n times ENTER, as the helper's KEYS line takes them.
inline std::string enters(int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) keys += " 1C0D";
    return keys;
}

// ---- rows of parameterised tests

// A row's words as a test name: whatever is not a letter or a digit is '_'.
inline std::string row_name(const std::string& what) {
    std::string n;
    for (char c : what) n += std::isalnum((unsigned char)c) ? c : '_';
    return n;
}
// Name generators for INSTANTIATE_TEST_SUITE_P: a row by its `name`, by
// its `what`, or a Mode by its name.
struct ByName {
    template <class C>
    std::string operator()(const ::testing::TestParamInfo<C>& info) const {
        return info.param.name;
    }
};
struct ByWhat {
    template <class C>
    std::string operator()(const ::testing::TestParamInfo<C>& info) const {
        return row_name(info.param.what);
    }
};
inline std::string mode_row(const ::testing::TestParamInfo<Mode>& info) { return mode_name(info.param); }
