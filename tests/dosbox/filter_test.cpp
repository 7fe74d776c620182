// The file filter on the real code in DOSBox: FILTDRV installs it as the run
// sequence does and makes DOS calls through it; the test helper underneath
// logs what DOS receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "dosbox.h"
#include "shared.h"

namespace {

struct Scenario : Dosbox {
    Scenario() {
        put(dos_program("FILTDRV.EXE"), "FILTDRV.EXE");
        put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
        write("HELP.CFG", "; log only\r\n");
        cmd("TBHELP HELP.CFG > NUL");
    }
    void drive(const std::string& ops, const std::string& out) { cmd("FILTDRV.EXE " + ops + " >> " + out); }
    void finish() {
        cmd("TBHELP /DUMP C:\\LOG.TXT > NUL");
        run();
    }
    std::vector<std::string> dos() const { return lines(read("LOG.TXT")); }
};

// The driver's report line for an operation label, e.g. "O00".
std::string report(const std::string& out, const std::string& label, int nth = 0) {
    for (auto& l : lines(out))
        if (starts(l, label + " NAME=") && nth-- == 0) return l;
    return "";
}

// The helper's line for function `fn` ("3D") with NAME=name.
std::string dos_line(const std::vector<std::string>& log, const std::string& fn, const std::string& name) {
    for (auto& l : log)
        if (starts(l, "21 " + fn + " ") && l.find(" NAME=" + name + " ") != std::string::npos) return l;
    return "";
}

// Bytes below the caller's SP that the call wrote (FILTDRV's STACK=).
int stack_of(const std::string& report_line) {
    auto at = report_line.find("STACK=");
    return at == std::string::npos ? 1 << 16 : std::stoi(report_line.substr(at + 6));
}

struct Case {
    const char* what;
    const char* op;        // FILTDRV operation
    const char* label;     // its report label
    const char* fn;        // function DOS receives
    const char* name;      // name in the caller's buffer after the call = name DOS got
    const char* al;        // AL that reaches DOS
};

// Creates and opens with StationId '07'.
const Case kRewritten[] = {
    {"open, data file behind dirs, AL 0", "O00=C:\\3D\\DEF_DATA.3D", "O00", "3D", "C:\\3D\\DE07DATA.3D", "40"},
    {"open, config file, AL 2", "O02=3DCONFIG.3DS", "O02", "3D", "3DCONF07.3DS", "42"},
    // deny write becomes deny none; the access bits stay
    {"open, lower case, AL 12h", "O12=c:\\3d\\def_data.3d", "O12", "3D", "c:\\3d\\de07data.3d", "42"},
    {"create keeps AL and CX", "C=def_data.3d", "C", "3C", "de07data.3d", "25"},
    {"pattern inside a longer name", "O01=MYDEF_DATA.3DX", "O01", "3D", "MYDE07DATA.3DX", "41"},
    {"both patterns: data only", "O20=C:\\3DCONFIG.3DS\\DEF_DATA.3D", "O20", "3D", "C:\\3DCONFIG.3DS\\DE07DATA.3D", "40"},
    {"no pattern: name kept, mode still shared", "O00=C:\\3D\\OTHER.TXT", "O00", "3D", "C:\\3D\\OTHER.TXT", "40"},
};

// Other functions with matching names, which pass untouched.
const Case kPassed[] = {
    {"delete", "D=C:\\3D\\DEF_DATA.3D", "D", "41", "C:\\3D\\DEF_DATA.3D", "00"},
    {"find first", "F=C:\\3D\\3DCONFIG.3DS", "F", "4E", "C:\\3D\\3DCONFIG.3DS", "00"},
    {"create new", "N=C:\\N\\def_data.3d", "N", "5B", "C:\\N\\def_data.3d", "00"},
    {"extended open/create", "X=C:\\X\\DEF_DATA.3D", "X", "6C", "C:\\X\\DEF_DATA.3D", "00"},
};

std::string ops(const Case* begin, const Case* end) {
    std::string s;
    for (auto c = begin; c != end; ++c) s += (s.empty() ? "" : " ") + std::string(c->op);
    return s;
}

TEST(FileFilter, RewritesNamesAndSharesOpensAndPassesTheRest) {
    Scenario s;
    s.write("3D\\DE07DATA.3D", "station file");
    s.write("3D\\DEF_DATA.3D", "common file");
    s.write("3D\\3DCONFIG.3DS", "common config");
    s.write("3DCONF07.3DS", "station config");
    s.write("3D\\OTHER.TXT", "other");
    s.write("N\\KEEP", "");
    s.write("X\\KEEP", "");
    s.env("FD_STATION", "07");
    // Two runs: a command tail holds 127 characters.
    s.drive(ops(std::begin(kRewritten), std::begin(kRewritten) + 4), "OUT.TXT");
    s.drive(ops(std::begin(kRewritten) + 4, std::end(kRewritten)), "OUT.TXT");
    s.drive(ops(std::begin(kPassed), std::end(kPassed)) + " W=C:\\3D\\DEF_DATA.3D", "OUT.TXT");
    s.finish();
    std::string out = s.read("OUT.TXT");
    auto log = s.dos();
    ASSERT_EQ(lines(out).back(), "DONE") << out;

    // The least the caller's stack sees on a call that passes straight
    // through: its frame and what DOS and the helper keep there.
    int passed_stack = 1 << 16;
    for (auto& c : kPassed) passed_stack = std::min(passed_stack, stack_of(report(out, c.label)));
    ASSERT_LT(passed_stack, 1 << 16) << out;
    int nth_o00 = 0;
    for (auto& group : {std::vector<Case>(std::begin(kRewritten), std::end(kRewritten)),
                        std::vector<Case>(std::begin(kPassed), std::end(kPassed))}) {
        for (auto& c : group) {
            SCOPED_TRACE(c.what);
            std::string r = report(out, c.label, std::string(c.label) == "O00" ? nth_o00++ : 0);
            EXPECT_TRUE(starts(r, std::string(c.label) + " NAME=" + c.name + " ")) << r;
            EXPECT_NE(r.find(" KEPT "), std::string::npos) << "registers as the caller had them: " << r;
            // The filter's work runs on its own stack: the caller's stack sees
            // no more than on a call that passes straight through, give or
            // take a timer interrupt's frames (DOS enables interrupts). The
            // C++ work on the caller's stack would take some 90 bytes more.
            EXPECT_LE(stack_of(r), passed_stack + 24) << r;
            // a rename ran on the filter's stack; a call passed on left none
            EXPECT_TRUE(r.ends_with(std::string(c.fn) == "3C" || std::string(c.fn) == "3D" ? " IF=0" : " IF=-")) << r;
            std::string d = dos_line(log, c.fn, c.name);
            ASSERT_FALSE(d.empty()) << "DOS got no " << c.fn << " call with " << c.name;
            EXPECT_EQ(reg(d, "AL"), c.al) << d;
        }
    }
    // The opens of existing files reached the station's files.
    EXPECT_TRUE(starts(report(out, "O00"), "O00 NAME=C:\\3D\\DE07DATA.3D AX=") &&
                report(out, "O00").find("CF=0") != std::string::npos);
    EXPECT_NE(report(out, "O02").find("CF=0"), std::string::npos);
    // A create keeps CX too, and made the station's file.
    EXPECT_EQ(reg(dos_line(log, "3C", "de07data.3d"), "CX"), "0020");
    EXPECT_TRUE(s.exists("DE07DATA.3D"));
    EXPECT_FALSE(s.exists("DEF_DATA.3D"));
    // Delete, create new and extended create acted on the names as given.
    EXPECT_FALSE(s.exists("3D\\DEF_DATA.3D"));
    EXPECT_TRUE(s.exists("3D\\DE07DATA.3D"));
    EXPECT_TRUE(s.exists("N\\DEF_DATA.3D"));
    EXPECT_FALSE(s.exists("N\\DE07DATA.3D"));
    EXPECT_TRUE(s.exists("X\\DEF_DATA.3D"));
    EXPECT_FALSE(s.exists("X\\DE07DATA.3D"));
    EXPECT_EQ(reg(dos_line(log, "6C", "C:\\X\\DEF_DATA.3D"), "BX"), "0002");
    EXPECT_EQ(reg(dos_line(log, "6C", "C:\\X\\DEF_DATA.3D"), "DX"), "0011");

    // A write from a buffer holding a matching name writes it unchanged, and
    // the read puts it back; both reach DOS with AL as given.
    std::string text = std::string("C:\\3D\\DEF_DATA.3D") + '\0';
    EXPECT_EQ(s.read("RW.TMP"), text);
    for (auto label : {"W", "R"}) {
        std::string r = report(out, label);
        EXPECT_TRUE(starts(r, std::string(label) + " NAME=C:\\3D\\DEF_DATA.3D AX=0012 CF=0 KEPT")) << r;
    }
    bool write_seen = false, read_seen = false;
    for (auto& l : log) {
        write_seen |= starts(l, "21 40 AL=00 ") && reg(l, "CX") == "0012" && reg(l, "DX") == "0000";
        read_seen |= starts(l, "21 3F AL=00 ") && reg(l, "CX") == "0012" && reg(l, "DX") == "0100";
    }
    EXPECT_TRUE(write_seen && read_seen);
}

// A hook of the guest's may chain to the filter with interrupts enabled
// (an INT would have masked them); the filter masks them itself, as its
// stack takes one call at a time. FILTDRV's + enters it so; IF= is what
// the filter saved on its stack as it went to the rename.
TEST(FileFilter, MasksInterruptsForTheRenameWhenEnteredWithThemEnabled) {
    Scenario s;
    s.write("3D\\DE07DATA.3D", "station file");
    s.write("3D\\DEF_DATA.3D", "common file");
    s.env("FD_STATION", "07");
    s.drive("+O00=C:\\3D\\DEF_DATA.3D +C=def_data.3d +F=C:\\3D\\DEF_DATA.3D", "OUT.TXT");
    s.finish();
    std::string out = s.read("OUT.TXT");
    ASSERT_EQ(lines(out).back(), "DONE") << out;
    for (auto [label, name, saved] : {std::tuple{"O00", "C:\\3D\\DE07DATA.3D", "0"}, std::tuple{"C", "de07data.3d", "0"},
                                      std::tuple{"F", "C:\\3D\\DEF_DATA.3D", "-"}}) {
        std::string r = report(out, label);
        EXPECT_TRUE(starts(r, std::string(label) + " NAME=" + name + " ")) << r;
        EXPECT_NE(r.find(" CF=0 KEPT "), std::string::npos) << r;
        EXPECT_TRUE(r.ends_with(std::string(" IF=") + saved)) << r;
    }
}

TEST(FileFilter, HookedOnInt21WithThePreviousHandlerKept) {
    Scenario s;
    s.env("FD_STATION", "07");
    s.drive("", "OUT.TXT");
    s.cmd("FILTDRV.EXE >> OUT.TXT");  // the vector came back after the first
    s.finish();
    auto out = lines(s.read("OUT.TXT"));
    ASSERT_EQ(out.size(), 4u) << s.read("OUT.TXT");
    // INT21 BEFORE=ssss:oooo AFTER=... FILTER=... PREV=...
    auto field = [](const std::string& l, const std::string& k) {
        auto at = l.find(k + "=");
        return at == std::string::npos ? "" : l.substr(at + k.size() + 1, 9);
    };
    EXPECT_EQ(field(out[0], "AFTER"), field(out[0], "FILTER"));
    EXPECT_EQ(field(out[0], "PREV"), field(out[0], "BEFORE"));
    EXPECT_NE(field(out[0], "AFTER"), field(out[0], "BEFORE"));
    EXPECT_EQ(field(out[2], "BEFORE"), field(out[0], "BEFORE"));
}

TEST(FileFilter, WithoutStationIdNothingIsInstalled) {
    Scenario s;
    s.write("3D\\DEF_DATA.3D", "common file");
    s.drive("O00=C:\\3D\\DEF_DATA.3D O02=3DCONFIG.3DS C=def_data.3d", "OUT.TXT");
    s.finish();
    std::string out = s.read("OUT.TXT");
    auto first = lines(out).at(0);
    EXPECT_EQ(first.substr(first.find("AFTER=") + 6, 9), first.substr(first.find("BEFORE=") + 7, 9)) << first;
    auto log = s.dos();
    EXPECT_EQ(reg(dos_line(log, "3D", "C:\\3D\\DEF_DATA.3D"), "AL"), "00");
    EXPECT_EQ(reg(dos_line(log, "3D", "3DCONFIG.3DS"), "AL"), "02");
    auto create = dos_line(log, "3C", "def_data.3d");
    EXPECT_EQ(reg(create, "AL"), "25");
    EXPECT_EQ(reg(create, "CX"), "0020");
    EXPECT_TRUE(starts(report(out, "O00"), "O00 NAME=C:\\3D\\DEF_DATA.3D AX=")) << out;
    EXPECT_TRUE(s.exists("DEF_DATA.3D"));
    EXPECT_FALSE(s.exists("DE07DATA.3D"));
}

}  // namespace
