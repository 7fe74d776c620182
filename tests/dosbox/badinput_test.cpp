// Bad input as tables of cases, on the real binaries in DOSBox: command
// tails of every length, PATH elements of every length, environments
// without their double NUL in reach, station codes, host data whose caller
// check fails. Each table runs in one DOSBox session from a batch file;
// the utility stand-in, the reference host and the test helper log each
// case. Where the launcher's own memory could be overrun, the utility
// stand-in reads the bytes just past the buffer (UTIL_PEEK) and they must
// be what the program image holds.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dosbox.h"
#include "shared.h"
#include "screen_texts.h"
#include "launcher/state.h"

namespace {

std::string hex2(unsigned v) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// Where the launcher's start-up buffers lie in its image, and the image as
// built, to know what the bytes behind a buffer must be.
struct Image {
    unsigned boot = 0, boot_names = 0;
    std::string bin;  // from offset 0400h of the image
    Image() : boot(launcher_symbol("boot")), boot_names(launcher_symbol("boot_names")),
              bin(slurp(dos_program("launch.bin"))) {}
    unsigned at(size_t field_offset) const { return boot + (unsigned)field_offset; }
    // The PEEK line of the utility stand-in: the two words at an offset.
    std::string peek(unsigned off) const {
        auto b = [&](unsigned o) { return (unsigned char)bin.at(o - 0x400); };
        return "SS=" + hex4(b(off) | b(off + 1) << 8) + " SP=" + hex4(b(off + 2) | b(off + 3) << 8);
    }
    // The layout the test assumes is the one the build made.
    void expect_layout() const {
        ASSERT_NE(boot, 0u);
        ASSERT_NE(boot_names, 0u);
        ASSERT_EQ(bin.substr(boot_names + offsetof(BootNames, utility_name) - 0x400, 11), std::string("QRLUTL.EXE\0", 11));
        ASSERT_EQ(bin.substr(at(offsetof(BootState, candidate)) - 0x400, 11), std::string("QRLUTL.EXE\0", 11));
    }
};

std::string hex_peek(const std::string& peek_line) { return peek_line.substr(5, 15); }  // "SS=.... SP=...."

struct Session : Dosbox {
    std::string batch;
    Session() { put(dos_program("LAUNCH.EXE"), "LAUNCH.EXE"); }
    void line(const std::string& l) { batch += l + "\r\n"; }
    void helper() {
        put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
        write("HELP.CFG", "LOGSIZE 40\r\n");
        cmd("TBHELP C:\\HELP.CFG > NUL");
    }
    // The helper's log of the case so far into a file of its own, then a
    // fresh log for the next.
    void dump(const std::string& file) {
        line("C:\\TBHELP.EXE /DUMP " + file + " > NUL");
        line("C:\\TBHELP.EXE /CLEAR > NUL");
    }
    RunResult go(int timeout = 110) {
        write("CASES.BAT", batch);
        cmd("call C:\\CASES.BAT");
        return run(timeout);
    }
};

// ------------------------------------------------------------ command tails

struct TailCase {
    std::string starter;   // LSTART's arguments after the program
    std::string expected;  // the utility's TAIL= line
};

std::string tail_line(const std::string& text) {
    std::string h = hex2((unsigned)text.size());
    for (unsigned char c : text) h += " " + hex2(c);
    return h + " 0D";
}

// Length byte n and n characters, with the CR behind them while it fits:
// the utility gets the first 79 (M1). Then length bytes that say more or
// less than the text holds.
std::vector<TailCase> tail_cases() {
    std::vector<TailCase> cases;
    for (int n = 0; n <= 127; ++n)
        cases.push_back({"R" + std::to_string(n) + " x", tail_line(std::string(n < 79 ? n : 79, 'x'))});
    cases.push_back({"L0 ABC", tail_line("")});
    cases.push_back({"L5 ABCDEFGHIJ", tail_line("ABCDE")});
    cases.push_back({"L127 ABC", tail_line("ABC")});
    cases.push_back({"L100 " + std::string(90, 'Q'), tail_line(std::string(79, 'Q'))});
    cases.push_back({"L78 " + std::string(78, 'Z'), tail_line(std::string(78, 'Z'))});
    cases.push_back({"L80 " + std::string(80, 'Z'), tail_line(std::string(79, 'Z'))});
    // length bytes no tail can hold
    cases.push_back({"L128 ABC", tail_line("ABC")});
    cases.push_back({"L200 " + std::string(100, 'W'), tail_line(std::string(79, 'W'))});
    cases.push_back({"L255 ABC", tail_line("ABC")});
    return cases;
}

TEST(BadInput, CommandTailsOfEveryLength) {
    Image image;
    ASSERT_NO_FATAL_FAILURE(image.expect_layout());
    const unsigned behind = image.at(offsetof(BootState, tail) + sizeof(CommandTail));
    Session s;
    s.put(dos_program("LSTART.EXE"), "LSTART.EXE");
    s.put(dos_program("QRLUTL.EXE"), "QRLUTL.EXE");
    s.env("UTIL_PEEK", hex4(behind));
    auto cases = tail_cases();
    for (auto& c : cases) s.line("LSTART.EXE LAUNCH.EXE " + c.starter + " >> C:\\STARTS.TXT");
    s.go();

    auto log = s.read("UTIL.LOG");
    auto tails = lines_starting(log, "TAIL="), peeks = lines_starting(log, "PEEK ");
    ASSERT_EQ(tails.size(), cases.size()) << log.substr(0, 2000);
    ASSERT_EQ(peeks.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(tails[i].substr(5), cases[i].expected) << cases[i].starter.substr(0, 12);
        EXPECT_EQ(hex_peek(peeks[i]), image.peek(behind)) << "past the tail copy: " << cases[i].starter.substr(0, 12);
    }
    auto starts = lines(s.read("STARTS.TXT"));
    EXPECT_EQ(starts, std::vector<std::string>(cases.size(), "STARTED RC=0")) << "the launcher returns 0 each time";
}

// ----------------------------------------------------------- PATH elements

// An element of n characters that names C:\B or C:\BB ("C:\B\.\.\." ...),
// or for the shortest the root or current directory of C:, which do not
// hold the utility; with_backslash ends it in '\'.
struct PathCase {
    int n;
    bool with_backslash;
    std::string elem;
    std::string dir;  // where the utility is found through it, if anywhere
};

PathCase element(int n, bool with_backslash) {
    PathCase c{n, with_backslash, "", ""};
    const char* shortest[] = {"", ".", "C:", "C:.", "C:\\."};
    const char* shortest_bs[] = {"", "\\", ".\\", "C:\\", "C:.\\"};
    if (n <= 4) {
        c.elem = (with_backslash ? shortest_bs : shortest)[n];
        return c;
    }
    // the '\' at the end takes one character of n
    c.dir = (n - with_backslash) % 2 ? "C:\\BB" : "C:\\B";
    c.elem = c.dir;
    while ((int)c.elem.size() + with_backslash < n) c.elem += "\\.";
    if (with_backslash) c.elem += "\\";
    return c;
}

// The launcher's opens of candidates (access mode 2) in one case's helper
// log: between its own start and its start of the utility.
std::vector<std::string> candidates(const std::string& helper_log) {
    std::vector<std::string> names;
    bool inside = false;
    for (auto& l : lines(helper_log)) {
        if (l.rfind("21 4B", 0) == 0) {
            if (inside) break;
            inside = l.find("NAME=LAUNCH.EXE") != std::string::npos;
            continue;
        }
        if (inside && l.rfind("21 3D AL=02", 0) == 0) {
            auto at = l.find("NAME=") + 5;
            names.push_back(l.substr(at, l.find(" ->", at) - at) + (l.find("CF=0") != std::string::npos ? "+" : "-"));
        }
    }
    return names;
}

// An element that leaves no room for '\', the name and its NUL in the
// 104-byte candidate (over 92 characters, or 93 ending in '\') is passed
// over and the next one is tried (M2); every shorter one is tried as it
// stands. DOSBox itself refuses names past about 80 characters, so the
// longest that are tried fail to open and the next element wins.
TEST(BadInput, PathElementsOfEveryLength) {
    Image image;
    ASSERT_NO_FATAL_FAILURE(image.expect_layout());
    const unsigned behind = image.at(offsetof(BootState, candidate) + sizeof(BootState::candidate));
    Session s;
    s.helper();
    for (auto dir : {"B", "BB", "C"}) s.put(dos_program("QRLUTL.EXE"), std::string(dir) + "\\QRLUTL.EXE");
    s.make_dir("U");
    s.make_dir("H");
    s.env("UTIL_PEEK", hex4(behind));
    std::vector<PathCase> cases;
    for (int n = 0; n <= 200; ++n) cases.push_back(element(n, false));
    for (int n : {1, 2, 3, 4, 5, 6, 60, 81, 92, 93, 94, 95, 104, 105, 200}) cases.push_back(element(n, true));
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_EQ((int)cases[i].elem.size(), cases[i].n) << cases[i].elem;
        s.line("set UTIL_LOG=C:\\U\\" + std::to_string(i) + ".LOG");
        s.line("set PATH=" + cases[i].elem + ";C:\\C");
        s.line("LAUNCH.EXE > NUL");
        s.dump("C:\\H\\" + std::to_string(i) + ".LOG");
    }
    auto result = s.go();
    std::printf("%zu PATH cases in %.1f s\n", cases.size(), result.seconds);

    int found_in_element = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const PathCase& c = cases[i];
        std::string what = "n=" + std::to_string(c.n) + (c.with_backslash ? " ending in '\\'" : "");
        std::string util = s.read("U\\" + std::to_string(i) + ".LOG");
        auto got = candidates(s.read("H\\" + std::to_string(i) + ".LOG"));
        std::string candidate = c.elem + (c.with_backslash ? "" : "\\") + "QRLUTL.EXE";
        bool fits = candidate.size() + 1 <= 104;
        // the current directory first, then this element unless it is
        // passed over, then C:\C unless the element opened
        ASSERT_GE(got.size(), 2u) << what;
        EXPECT_EQ(got.front(), "QRLUTL.EXE-") << what;
        bool opened = false;
        if (fits) {
            EXPECT_EQ(got[1].substr(0, got[1].size() - 1), candidate.substr(0, 80)) << what;
            opened = got[1].back() == '+';
        }
        std::vector<std::string> tail(got.begin() + 1 + fits, got.end());
        EXPECT_EQ(tail, opened ? std::vector<std::string>{} : std::vector<std::string>{"C:\\C\\QRLUTL.EXE+"})
            << what << (fits ? "" : ": passed over");
        EXPECT_EQ(field(util, "PROGRAM"), (opened ? c.dir : "C:\\C") + "\\QRLUTL.EXE") << what;
        found_in_element += opened;
        // the empty tail's length byte and CR, then its zeros: untouched
        EXPECT_EQ(hex_peek(lines_starting(util, "PEEK ").at(0)), "SS=0D00 SP=0000") << what;
    }
    EXPECT_GE(found_in_element, 60) << "elements up to DOSBox's own limit open";
}

// ------------------------------------------------------------- environment

// The launcher's own path is looked for only when the double NUL starts at
// offset 4,095 or below (the second NUL may stand at 4,096); the starter
// places it exactly.
TEST(BadInput, DoubleNulAtTheEdgeOfTheSearch) {
    struct Case {
        int at;
        const char* outcome;
    };
    const Case cases[] = {{100, "STARTED RC=0"},  {4093, "STARTED RC=0"}, {4094, "STARTED RC=0"},
                          {4095, "STARTED RC=0"}, {4096, "STARTED RC=1"}, {4097, "STARTED RC=1"},
                          {8000, "STARTED RC=1"}};
    Session s;
    s.put(dos_program("LSTART.EXE"), "LSTART.EXE");
    s.put(dos_program("LAUNCH.EXE"), "QRL\\LAUNCH.EXE");
    s.put(dos_program("QRLUTL.EXE"), "QRL\\QRLUTL.EXE");
    for (auto& c : cases)
        s.line("LSTART.EXE C:\\QRL\\LAUNCH.EXE N" + std::to_string(c.at) + " C:\\NOPE >> C:\\OUT.TXT");
    s.go();
    auto out = lines(s.read("OUT.TXT"));
    ASSERT_EQ(out.size(), std::size(cases)) << s.read("OUT.TXT");
    int found = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i], cases[i].outcome) << "double NUL at " << cases[i].at;
        found += out[i] == "STARTED RC=0";
    }
    auto programs = lines_starting(s.read("UTIL.LOG"), "PROGRAM=");
    EXPECT_EQ(programs, std::vector<std::string>(found, "PROGRAM=C:\\QRL\\QRLUTL.EXE"));
}

// ----------------------------------------------------------- station codes

enum class Outcome { Runs, Refused, NameRefusedByDos };

struct StationCase {
    const char* code;  // HOST_STATION: x and the two bytes in memory order
    Outcome outcome;
    std::string name;  // the swap file's station characters when accepted
};

// With the existing rows of the run tests: letters and digits, every sign
// M4 allows, high bytes, and 0 for none; refused: each sign that DOS
// reserves, DEL, control characters, a NUL in either byte. DOSBox's own
// file system takes some high bytes (A0h, E5h) and refuses others (80h,
// FFh): then the launcher's create fails and it reports a write error.
const StationCase kStations[] = {
    {"x3039", Outcome::Runs, "09"},    {"x617A", Outcome::Runs, "az"},       {"x5A41", Outcome::Runs, "ZA"},
    {"xA0E5", Outcome::Runs, "\xA0\xE5"},
    {"x80FF", Outcome::NameRefusedByDos, "\x80\xFF"},
    {"x2324", Outcome::Runs, "#$"},    {"x2526", Outcome::Runs, "%&"},       {"x2728", Outcome::Runs, "'("},
    {"x2940", Outcome::Runs, ")@"},    {"x5E60", Outcome::Runs, "^`"},       {"x0000", Outcome::Runs, "__"},
    {"x7F41", Outcome::Refused, ""},   {"x2241", Outcome::Refused, ""},      {"x413A", Outcome::Refused, ""},
    {"x3F41", Outcome::Refused, ""},   {"x2B41", Outcome::Refused, ""},      {"x412C", Outcome::Refused, ""},
    {"x3B41", Outcome::Refused, ""},   {"x3D41", Outcome::Refused, ""},      {"x5B41", Outcome::Refused, ""},
    {"x415D", Outcome::Refused, ""},   {"x2F41", Outcome::Refused, ""},      {"x3C41", Outcome::Refused, ""},
    {"x413E", Outcome::Refused, ""},   {"xFF00", Outcome::Refused, ""},      {"x0080", Outcome::Refused, ""},
    {"x1F41", Outcome::Refused, ""},   {"x0D41", Outcome::Refused, ""},      {"x417F", Outcome::Refused, ""},
};

TEST(BadInput, StationCodesEndToEnd) {
    Session s;
    s.helper();
    s.put(dos_program("QRLUTL.EXE"), "QRLUTL.EXE");
    s.put(dos_program("HOST.EXE"), "HOST.EXE");
    s.put(dos_program("C3.VKT"), "3D\\C3.VKT");
    s.make_dir("3D\\3DSYS");
    s.make_dir("S");
    for (size_t i = 0; i < std::size(kStations); ++i) {
        std::string n = "C:\\S\\" + std::to_string(i);
        s.line("cd \\");
        s.line(std::string("set HOST_STATION=") + kStations[i].code);
        // an ENTER for the report of a refused code or a failed write
        s.line(std::string("set HOST_ENTERS=") + (kStations[i].outcome == Outcome::Runs ? "0" : "1"));
        s.line("set HOST_LOG=" + n + ".LOG");
        s.line("set GUEST_LOG=" + n + ".GST");
        s.line("LAUNCH.EXE /RUN HOST.EXE > " + n + ".OUT");
        s.dump(n + ".HLP");
    }
    s.go();

    for (size_t i = 0; i < std::size(kStations); ++i) {
        const StationCase& c = kStations[i];
        std::string n = "S\\" + std::to_string(i);
        auto dos = s.read(n + ".HLP");
        std::vector<std::string> swaps;
        for (auto& l : lines_starting(dos, "21 3C"))
            if (l.find("NAME=\\3D\\3DSYS\\SWAP") != std::string::npos) swaps.push_back(l);
        std::string shown = c.outcome == Outcome::Runs      ? kRunning + kReturning
                            : c.outcome == Outcome::Refused ? kErrorRunning + kReturn
                                                            : kRunning + kErrorWriting + kReturn;
        EXPECT_EQ(s.read(n + ".OUT"), shown + kIntact) << c.code;
        EXPECT_EQ(field(s.read(n + ".LOG"), "KEYSLEFT"), c.outcome == Outcome::Runs ? "" : "0")
            << c.code << ": ENTER taken";
        EXPECT_EQ(s.read(n + ".GST").find("EXIT") != std::string::npos, c.outcome == Outcome::Runs) << c.code;
        EXPECT_EQ(lines_starting(dos, "21 49").size(), c.outcome == Outcome::Runs ? 1u : 0u) << c.code << ": freed";
        if (c.outcome == Outcome::Refused) {
            EXPECT_TRUE(swaps.empty()) << c.code << "\n" << dos;
            EXPECT_TRUE(lines_starting(dos, "21 48").empty()) << c.code;
        } else {
            ASSERT_EQ(swaps.size(), 1u) << c.code << "\n" << dos;
            std::string name = "NAME=\\3D\\3DSYS\\SWAP_" + c.name + ".VKT -> ";
            EXPECT_NE(swaps[0].find(name + (c.outcome == Outcome::Runs ? "AX=0005 CF=0" : "AX=0003 CF=1")),
                      std::string::npos)
                << c.code << ": " << swaps[0];
        }
    }
}

// ------------------------------------------------------------ caller check

// The word at X:0004h (X from S:0000h) must be S. Every other value leaves
// the run undone and the host untouched; the service check answers anyway.
// X may lie elsewhere: through G the check passes and the run is made.
TEST(BadInput, CallerCheckTable) {
    struct Case {
        const char* caller;  // HOST_CALLER: S or G, and the XOR of S stored at X:0004h
        bool runs;
    };
    const Case cases[] = {{"S0001", false}, {"S0100", false}, {"S8000", false},
                          {"SFFFF", false}, {"G0001", false}, {"G0000", true}};
    Session s;
    s.put(dos_program("QRLUTL.EXE"), "QRLUTL.EXE");
    s.put(dos_program("HOST.EXE"), "HOST.EXE");
    s.put(dos_program("C3.VKT"), "3D\\C3.VKT");
    s.make_dir("3D\\3DSYS");
    s.make_dir("K");
    s.line("set HOST_CHECK=ALL");
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string n = "C:\\K\\" + std::to_string(i);
        s.line("cd \\");
        s.line(std::string("set HOST_CALLER=") + cases[i].caller);
        s.line("set HOST_LOG=" + n + ".LOG");
        s.line("set GUEST_LOG=" + n + ".GST");
        s.line("LAUNCH.EXE /RUN HOST.EXE > " + n + ".OUT");
    }
    s.go();
    const std::string shown = kRunning + kReturning;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::string n = "K\\" + std::to_string(i);
        auto log = s.read(n + ".LOG");
        EXPECT_EQ(s.read(n + ".OUT"), (c.runs ? shown : "") + "HOST INTACT\r\n") << c.caller << "\n" << log;
        EXPECT_EQ(field(log, "CALLS"), c.runs ? "2" : "0") << c.caller << ": screen service calls";
        EXPECT_EQ(s.read(n + ".GST").empty(), !c.runs) << c.caller;
        auto checks = lines_starting(log, "CHECK ");
        ASSERT_EQ(checks.size(), 256u) << c.caller;
        for (unsigned v = 0; v < 256; ++v) {
            const char* reply = !(v & 0x80) ? "3353" : (v & 0x70) ? "5346" : "5348";
            EXPECT_EQ(checks[v], "CHECK " + hex2(v) + "=" + reply + " SAME") << c.caller;
        }
    }
}

}  // namespace
