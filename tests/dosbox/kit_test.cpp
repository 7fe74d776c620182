// The field test kit LTEST.IMG of tools/make-disks.sh, run in DOSBox as a
// user would: the image mounted as A: (or copied to a directory of C: with
// DOS's own COPY), LTEST.BAT called from the [autoexec]. What it showed is
// read back from its log d:\LTEST.LOG, which gets every line the screen
// gets; where LTEST stops before its first run, from its standard output
// (COMMAND /C ... > file; DOSBox loses such a redirection after the first
// one inside the batch file, and the full runs make none).
//
// After every run: nothing of the kit on the disk but the log, and nothing
// resident. The second is seen by a probe, the test guest run before and
// after LTEST: it logs where DOS loaded it and the INT 21h and INT 16h
// vectors, and any block or vector left behind changes that.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dosbox.h"
#include "shared.h"
#include "shell.h"

namespace fs = std::filesystem;

namespace {

bool has(const std::vector<std::string>& all, const std::string& line) {
    return std::find(all.begin(), all.end(), line) != all.end();
}

std::string last_line(const std::string& text) {
    auto all = lines(text);
    return all.empty() ? "" : all.back();
}

// The eight checks of a hard-disk run on C:.
std::vector<std::string> hard_disk_run(int n, const std::string& station) {
    const std::string r = "PASS  run " + std::to_string(n) + ": ";
    return {
        r + "LAUNCH.EXE started QRLUTL.EXE, which started HOST.EXE",
        r + "the launcher answered the service check (5348)",
        r + "the guest C:\\3D\\C3.VKT ran in C:\\3D",
        station.empty() ? r + "the guest's files kept their names (no station code)"
                        : r + "the guest's files got station code " + station + ": DE" + station + "DATA.3D 3DCONF" +
                              station + ".3DS",
        r + "the host came back unchanged (HOST INTACT)",
        r + "the screen showed the launcher's lines (1 line)",
        r + "the swap file is deleted and C:\\3D is current again",
        r + "LAUNCH.EXE left nothing resident (vectors, memory)",
    };
}

std::vector<std::string> full_pass(const std::vector<std::string>& disk_run = {}) {
    std::vector<std::string> all = {"PASS  setup: C:\\3D made, the kit's programs copied into it"};
    for (auto& l : hard_disk_run(1, "")) all.push_back(l);
    for (auto& l : hard_disk_run(2, "07")) all.push_back(l);
    for (auto& l : disk_run) all.push_back(l);
    all.push_back("PASS  cleanup: C:\\3D removed; C:\\LTEST.LOG is all that stays");
    return all;
}

// A scenario with the kit's images made by the README's command, the
// probe on C: and, unless told otherwise, LTEST.IMG as A:. Several images
// mounted at once need the tests' images, whose FATs lie apart
// (disks_test.cpp says why). DOSBox gives no upper memory unless asked
// for: the kit's LH run comes only where DOS has some free.
struct Kit {
    Dosbox s;
    fs::path disks, image;
    std::set<std::string> own = {"PROBE.EXE", "P1.LOG", "P2.LOG"};  // the test's files on C:

    enum class A { Image, Folder, None };
    explicit Kit(A a = A::Image, bool several_images = false, bool upper_memory = false) {
        s.option("dos", "umb", upper_memory ? "true" : "false");
        disks = s.dir() / "disks";
        auto made = shell(std::string("tools/make-disks.sh ") + (several_images ? "--dosbox " : "") + disks.string());
        EXPECT_EQ(made.status, 0) << made.output;
        image = disks / "LTEST.IMG";
        if (a == A::Image) s.imgmount('A', image, "floppy");
        // the image's files in a folder mounted as a floppy drive
        if (a == A::Folder)
            EXPECT_EQ(std::system(
                          ("mcopy -s -i " + quoted(image) + " ::* " + quoted(s.mount_folder('A', "a", true))).c_str()),
                      0);
        s.put(dos_program("C3.VKT"), "PROBE.EXE");
    }
    // The test guest with its default log, renamed: no setting of its own,
    // so the environment is the same for both.
    void probe(int n) {
        s.cmd("C:\\PROBE.EXE");
        s.cmd("ren C:\\GUEST.LOG P" + std::to_string(n) + ".LOG");
    }
    void replace(const std::string& name, const fs::path& with) {
        ASSERT_EQ(std::system(("mcopy -o -i " + quoted(image) + " " + quoted(with) + " ::" + name).c_str()), 0);
    }
    void remove(const std::string& name) {
        ASSERT_EQ(std::system(("mdel -i " + quoted(image) + " ::" + name).c_str()), 0);
    }
    std::string log() const { return s.read("LTEST.LOG"); }

    // The probe found DOS and the vectors as before LTEST.
    void expect_nothing_resident() const {
        const std::string before = s.read("P1.LOG"), after = s.read("P2.LOG");
        ASSERT_FALSE(before.empty());
        for (const char* key : {"PARENT=", "INT21=", "ENV="}) {
            auto b = lines_starting(before, key), a = lines_starting(after, key);
            EXPECT_EQ(a, b) << key << "\n" << log();
        }
    }
    // What is on C: besides the test's own files.
    std::set<std::string> left_on_c() const {
        std::set<std::string> names;
        for (auto& e : fs::recursive_directory_iterator(s.c())) {
            std::string rel = fs::relative(e.path(), s.c()).string();
            if (!own.count(rel)) names.insert(rel);
        }
        return names;
    }
};

}  // namespace

// ------------------------------------------------------------ the image

TEST(KitImage, HoldsTheKitWithDosTexts) {
    // a folder of its own: MakeDisks.* write build/disks at the same time
    Dosbox box;
    const fs::path dir = box.dir() / "disks";
    auto r = shell("tools/make-disks.sh " + dir.string());
    ASSERT_EQ(r.status, 0) << r.output;
    const fs::path img = dir / "LTEST.IMG";
    ASSERT_TRUE(fs::exists(img));
    EXPECT_EQ((long)fs::file_size(img), kFloppyBytes);
    EXPECT_NE(capture("mdir -i " + quoted(img) + " ::").find("Volume in drive : is LTEST"), std::string::npos);

    EXPECT_EQ(listing(img), (std::set<std::string>{"LAUNCH.EXE", "QRLUTL.EXE", "HOST.EXE", "LTCHECK.EXE", "LTEST.BAT",
                                            "README.TXT", "3D", "3D/C3.VKT"}));
    const fs::path dos = fs::path(BUILD_DIR) / "dos";
    for (const char* p : {"LAUNCH.EXE", "QRLUTL.EXE", "HOST.EXE", "LTCHECK.EXE"})
        EXPECT_TRUE(file_in(img, p) == slurp(dos / p)) << p;
    EXPECT_TRUE(file_in(img, "3D/C3.VKT") == slurp(dos / "C3.VKT"));

    // The texts: their sources with CR LF, plain ASCII, at most 78 columns.
    for (const char* t : {"LTEST.BAT", "README.TXT"}) {
        SCOPED_TRACE(t);
        const std::string text = file_in(img, t);
        const auto src = lines(slurp(fs::path(SOURCE_DIR) / "testbed/kit" / t));
        ASSERT_FALSE(text.empty());
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
            EXPECT_TRUE((unsigned char)text[i] < 0x80) << "byte " << i;
        }
        EXPECT_EQ(lines(text), src);
        for (auto& l : lines(text)) EXPECT_LE(l.size(), 78u) << l;
    }
}

// ------------------------------------------------------- the full runs

// From A:, started in a directory of C: that LTEST must give back.
TEST(FieldKit, AllChecksPassOnTodaysLauncher) {
    Kit k;
    k.own.insert("WORK");
    k.own.insert("CWD.TXT");
    k.s.cmd("md C:\\WORK");
    k.s.cmd("cd \\WORK");
    k.probe(1);
    k.s.cmd("call A:\\LTEST.BAT");
    k.s.cmd("cd > C:\\CWD.TXT");
    k.probe(2);
    k.s.run(90);

    const std::string log = k.log();
    EXPECT_EQ(checks(log), full_pass()) << log;
    EXPECT_EQ(last_line(log), "LTEST: 18 passed, 0 failed") << log;
    auto all = lines(log);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], full_pass().back()) << "no list of failures";
    for (auto& l : all)
        if (l.rfind("PASS", 0) == 0 || l.rfind("FAIL", 0) == 0 || l.rfind("LTEST:", 0) == 0)
            EXPECT_LE(l.size(), 78u) << l;
    EXPECT_EQ(k.left_on_c(), std::set<std::string>{"LTEST.LOG"});
    EXPECT_EQ(lines(k.s.read("CWD.TXT")), std::vector<std::string>{"C:\\WORK"});
    k.expect_nothing_resident();
    EXPECT_TRUE(has(all, "LTEST: DOS has no upper memory free (UMBs): no run with LH")) << log;
    // the details: each program's log and the screen, per run
    for (const char* detail : {"  H.LOG| HOST INTACT", "  G.LOG| FILE C DE07DATA.3D AX=0005 CF=0",
                               "  U.LOG| RAN HOST.EXE RC=0", "  screen| Returning to Quorel....Please standby"})
        EXPECT_TRUE(has(lines(log), detail)) << detail << "\n" << log;
}

// Copied to C:\KIT with COPY, as README.TXT says, run from there, scratch
// directory on D:.
TEST(FieldKit, RunsFromACopiedDirectoryOnAnotherDrive) {
    Kit k(Kit::A::None);
    k.s.imgmount('E', k.image, "floppy");
    k.s.mount_folder('D', "d");
    k.own.insert("KIT");
    k.own.insert("CWD.TXT");
    k.s.cmd("md C:\\KIT");
    k.s.cmd("copy E:\\*.* C:\\KIT > NUL");
    k.s.cmd("copy E:\\3D\\C3.VKT C:\\KIT > NUL");
    k.s.cmd("cd \\KIT");
    k.probe(1);
    k.s.cmd("call LTEST D:");
    k.s.cmd("cd > C:\\CWD.TXT");
    k.probe(2);
    k.s.run(90);

    const std::string log = k.s.read("D:\\LTEST.LOG");
    auto want = full_pass();
    for (auto& l : want)
        for (size_t at; (at = l.find("C:\\")) != std::string::npos;) l[at] = 'D';
    EXPECT_EQ(checks(log), want) << log;
    EXPECT_EQ(last_line(log), "LTEST: 18 passed, 0 failed") << log;
    std::set<std::string> on_d;
    for (auto& e : fs::recursive_directory_iterator(k.s.dir() / "d")) on_d.insert(e.path().filename().string());
    EXPECT_EQ(on_d, std::set<std::string>{"LTEST.LOG"});
    std::set<std::string> kit_files;
    for (auto& e : fs::directory_iterator(k.s.c() / "KIT")) kit_files.insert(e.path().filename().string());
    EXPECT_EQ(kit_files, (std::set<std::string>{"C3.VKT", "HOST.EXE", "LAUNCH.EXE", "LTCHECK.EXE", "LTEST.BAT",
                                                "QRLUTL.EXE", "README.TXT"}));
    EXPECT_EQ(lines(k.s.read("CWD.TXT")), std::vector<std::string>{"C:\\KIT"});
    k.expect_nothing_resident();
}

// ------------------------------------------------------------ the faults

struct FaultCase {
    const char* name;
    const char* launcher;  // what the kit carries as LAUNCH.EXE
    const char* setting;   // set before LTEST, cleared after
    std::vector<std::string> failed;
    const char* tally;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const FaultCase kFaults[] = {
    // the file filter's rewrite left out
    {"NoStationCode",
     "LAUNCHNS.EXE",
     "",
     {"FAIL  run 2: station code 07 missing: the guest made DEF_DATA.3D 3DCONFIG.3DS"},
     "LTEST: 17 passed, 1 failed"},
    // INT 16h left pointing into the launcher's freed memory
    {"Int16LeftHooked",
     "LAUNCH16.EXE",
     "",
     {"FAIL  run 1: left resident: INT 16h (put back)", "FAIL  run 2: left resident: INT 16h (put back)"},
     "LTEST: 16 passed, 2 failed"},
    // the host finds a byte of its image changed after each run
    {"HostChanged",
     "LAUNCH.EXE",
     "HOST_SPOIL=8",
     {"FAIL  run 1: the host came back changed: IMAGE", "FAIL  run 2: the host came back changed: IMAGE"},
     "LTEST: 16 passed, 2 failed"},
    // a "launcher" that goes resident and starts nothing: the test guest
    {"StaysResident",
     "C3.VKT",
     "GUEST_DO=TSR",
     {"FAIL  run 1: LAUNCH.EXE did not start QRLUTL.EXE (no U.LOG)", "FAIL  run 1: HOST.EXE did not start (no H.LOG)",
      "FAIL  run 1: the guest ran as C:\\3D\\LAUNCH.EXE in C:\\3D",
      "FAIL  run 1: the host did not come back (no verdict in H.LOG)", "FAIL  run 1: screen line 1 is *",
      "FAIL  run 1: left resident: 2 memory blocks (freed)",
      "FAIL  run 2: LAUNCH.EXE did not start QRLUTL.EXE (no U.LOG)", "FAIL  run 2: HOST.EXE did not start (no H.LOG)",
      "FAIL  run 2: the guest ran as C:\\3D\\LAUNCH.EXE in C:\\3D",
      "FAIL  run 2: station code 07 missing: the guest made DEF_DATA.3D 3DCONFIG.3DS",
      "FAIL  run 2: the host did not come back (no verdict in H.LOG)", "FAIL  run 2: screen line 1 is *",
      "FAIL  run 2: left resident: 2 memory blocks (freed)"},
     "LTEST: 5 passed, 13 failed"},
    // the same with the name as MS-DOS 4.00 keeps it: a bare name is taken
    // only for the guest's own
    {"StaysResidentBareName",
     "C3.VKT",
     "GUEST_DO=TSR BARENAME",
     {"FAIL  run 1: LAUNCH.EXE did not start QRLUTL.EXE (no U.LOG)", "FAIL  run 1: HOST.EXE did not start (no H.LOG)",
      "FAIL  run 1: the guest ran as LAUNCH.EXE in C:\\3D",
      "FAIL  run 1: the host did not come back (no verdict in H.LOG)", "FAIL  run 1: screen line 1 is *",
      "FAIL  run 1: left resident: 2 memory blocks (freed)",
      "FAIL  run 2: LAUNCH.EXE did not start QRLUTL.EXE (no U.LOG)", "FAIL  run 2: HOST.EXE did not start (no H.LOG)",
      "FAIL  run 2: the guest ran as LAUNCH.EXE in C:\\3D",
      "FAIL  run 2: station code 07 missing: the guest made DEF_DATA.3D 3DCONFIG.3DS",
      "FAIL  run 2: the host did not come back (no verdict in H.LOG)", "FAIL  run 2: screen line 1 is *",
      "FAIL  run 2: left resident: 2 memory blocks (freed)"},
     "LTEST: 5 passed, 13 failed"},
    // the utility leaves last fit in force after the host: a changed
    // allocation mode, put back
    {"AllocationModeLeftChanged",
     "LAUNCH.EXE",
     "UTIL_LEAVE=02:0",
     {"FAIL  run 1: left resident: allocation mode (put back)", "FAIL  run 2: left resident: allocation mode (put back)"},
     "LTEST: 16 passed, 2 failed"},
};

class KitFault : public ::testing::TestWithParam<FaultCase> {};

// An expected line ending in '*' is a prefix (what a screen held before).
bool matches(const std::string& got, const std::string& want) {
    if (!want.empty() && want.back() == '*') return got.rfind(want.substr(0, want.size() - 1), 0) == 0;
    return got == want;
}

// Each failed check is reported on its line, listed again after the
// cleanup (each run clears the screen), and counted; the rest still pass,
// and nothing stays resident.
TEST_P(KitFault, IsReportedAndNothingStaysResident) {
    const FaultCase& c = GetParam();
    Kit k;
    k.replace("LAUNCH.EXE", dos_program(c.launcher));
    k.probe(1);
    const std::string setting = c.setting;
    if (!setting.empty()) k.s.cmd("set " + setting);
    k.s.cmd("call A:\\LTEST.BAT");
    if (!setting.empty()) k.s.cmd("set " + setting.substr(0, setting.find('=') + 1));
    k.probe(2);
    k.s.run(90);

    const std::string log = k.log();
    std::vector<std::string> failed;
    for (auto& l : checks(log))
        if (l.rfind("FAIL", 0) == 0) failed.push_back(l);
    ASSERT_EQ(failed.size(), c.failed.size()) << log;
    for (size_t i = 0; i < failed.size(); ++i) EXPECT_TRUE(matches(failed[i], c.failed[i])) << failed[i];
    EXPECT_EQ(last_line(log), c.tally) << log;
    // the tail: cleanup, the heading, the failures once more, the tally
    auto all = lines(log);
    auto at = std::find(all.begin(), all.end(), "PASS  cleanup: C:\\3D removed; C:\\LTEST.LOG is all that stays");
    ASSERT_NE(at, all.end()) << log;
    std::vector<std::string> tail(at + 1, all.end() - 1),
        again = {"LTEST: these checks failed; the details are in C:\\LTEST.LOG"};
    for (auto& f : failed) again.push_back("  " + f.substr(6));
    EXPECT_EQ(tail, again);
    EXPECT_EQ(k.left_on_c(), std::set<std::string>{"LTEST.LOG"});
    k.expect_nothing_resident();
}
INSTANTIATE_TEST_SUITE_P(Rows, KitFault, ::testing::ValuesIn(kFaults), ByName());

// -------------------------------------------------------- bad input

struct BadCase {
    const char* name;
    void (*prepare)(Kit&);
    Kit::A kit;
    const char* args;
    std::string shown;  // the check line
    std::string tally;
    std::set<std::string> left;  // on C: afterwards
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

void nothing(Kit&) {}

const BadCase kBad[] = {
    {"NoSuchDrive",
     nothing,
     Kit::A::Image,
     "Q:",
     "FAIL  setup: there is no drive Q: (or it cannot be read)",
     "LTEST: 0 passed, 1 failed",
     {}},
    {"NotADrive",
     nothing,
     Kit::A::Image,
     "C:\\WORK",
     "FAIL  setup: LTEST d: [TWO|ONE] wants a drive such as C:, not \"C:\\WORK\"",
     "LTEST: 0 passed, 1 failed",
     {}},
    {"NeitherTwoNorOne",
     nothing,
     Kit::A::Image,
     "C: THREE",
     "FAIL  setup: LTEST d: [TWO|ONE] - \"THREE\" is neither TWO nor ONE",
     "LTEST: 0 passed, 1 failed",
     {}},
    {"DiskRunFromA",
     nothing,
     Kit::A::Image,
     "C: TWO",
     "FAIL  setup: the disk runs need A: and B:; copy the kit to a hard disk first",
     "LTEST: 0 passed, 1 failed",
     {"LTEST.LOG"}},
    {"ProgramMissing",
     [](Kit& k) { k.remove("HOST.EXE"); },
     Kit::A::Image,
     "",
     "FAIL  setup: HOST.EXE is missing from the kit in A:\\",
     "LTEST: 0 passed, 1 failed",
     {"LTEST.LOG"}},
    {"GuestMissing",
     [](Kit& k) { k.remove("3D/C3.VKT"); },
     Kit::A::Image,
     "",
     "FAIL  setup: C3.VKT is missing from the kit in A:\\",
     "LTEST: 0 passed, 1 failed",
     {"LTEST.LOG"}},
    {"ToolMissing",
     [](Kit& k) { k.remove("LTCHECK.EXE"); },
     Kit::A::Image,
     "",
     "FAIL  setup: no LTCHECK.EXE here nor in A:\\ (run LTEST where the kit is)",
     "LTEST: 0 passed, 1 failed",
     {}},
    // a \3D that is not the kit's stays as it is
    {"ThreeDExists",
     [](Kit& k) { k.s.write("3D\\C3.VKT", "the user's own"); },
     Kit::A::Image,
     "",
     "FAIL  setup: C:\\3D exists (Corvista's?) and stays as it is; name another drive",
     "LTEST: 0 passed, 1 failed",
     {"LTEST.LOG", "3D", "3D/C3.VKT"}},
    // a run stopped after the setup, with a swap file and a guest's file left
    {"AfterAnInterruptedRun",
     [](Kit& k) {
         k.s.cmd("set HOST_SYSDRV=C:");
         k.s.cmd("A:\\LTCHECK START C: > NUL");
         k.s.cmd("set HOST_SYSDRV=");
         k.s.cmd("echo swap > C:\\3D\\3DSYS\\SWAP_07.VKT");
         k.s.cmd("echo data > C:\\3D\\DE07DATA.3D");
     },
     Kit::A::Image,
     "",
     "FAIL  setup: C:\\3D was left by an unfinished LTEST: removed, run LTEST again",
     "LTEST: 0 passed, 1 failed",
     {"LTEST.LOG"}},
    // nearly full: 10 KB left on a floppy image (the kit from a folder: with
    // two FAT images mounted, DOSBox 0.74 tells the second's free space wrong)
    {"DriveFull",
     [](Kit& k) {
         const fs::path img = k.s.dir() / "FULL.IMG";
         const fs::path big = k.s.dir() / "BIG.DAT";
         std::ofstream{big}.close();
         fs::resize_file(big, 1457664 - 10240);
         ASSERT_EQ(std::system(("mformat -C -f 1440 -v FULL -i " + quoted(img) + " :: && mcopy -i " + quoted(img) +
                                " " + quoted(big) + " ::BIG.DAT")
                                   .c_str()),
                   0);
         k.s.imgmount('B', img, "floppy");
     },
     Kit::A::Folder,
     "B:",
     "FAIL  setup: B: has 10 KB free; the kit needs ",
     "LTEST: 0 passed, 1 failed",
     {}},
};

class KitBadInput : public ::testing::TestWithParam<BadCase> {};

// One clear line and the tally, no hang (the run is bounded), nothing of
// the kit left but the log, nothing resident.
TEST_P(KitBadInput, OneClearLineAndNothingLeft) {
    const BadCase& c = GetParam();
    Kit k(c.kit);
    k.own.insert("OUT.TXT");
    c.prepare(k);
    k.probe(1);
    k.s.cmd(std::string("command /c A:\\LTEST.BAT ") + c.args + " > C:\\OUT.TXT");
    k.probe(2);
    k.s.run(60);

    const std::string out = k.s.read("OUT.TXT");
    auto shown = checks(out);
    ASSERT_EQ(shown.size(), 1u) << out;
    EXPECT_EQ(shown[0].substr(0, c.shown.size()), c.shown) << out;
    EXPECT_EQ(last_line(out), c.tally) << out;
    EXPECT_EQ(k.left_on_c(), c.left);
    if (c.left.count("3D/C3.VKT")) EXPECT_EQ(k.s.read("3D\\C3.VKT"), "the user's own");
    // the log, when there is one, says the same
    if (c.left.count("LTEST.LOG")) {
        ASSERT_FALSE(checks(k.log()).empty());
        EXPECT_EQ(checks(k.log()).back(), shown[0]);
        EXPECT_EQ(last_line(k.log()), c.tally);
    }
    k.expect_nothing_resident();
}
INSTANTIATE_TEST_SUITE_P(Rows, KitBadInput, ::testing::ValuesIn(kBad), ByName());

// After the interrupted run has been cleared away, the next LTEST runs in
// full; its log starts afresh.
TEST(FieldKit, RunsInFullAfterTheLeftoversAreRemoved) {
    Kit k;
    k.s.cmd("set HOST_SYSDRV=C:");
    k.s.cmd("A:\\LTCHECK START C: > NUL");
    k.s.cmd("set HOST_SYSDRV=");
    k.s.cmd("call A:\\LTEST.BAT");
    k.s.cmd("ren C:\\LTEST.LOG FIRST.LOG");
    k.s.cmd("call A:\\LTEST.BAT");
    k.s.run(90);
    const std::string first = k.s.read("FIRST.LOG");
    // the stopped run's lines stay in the log, the next run's follow
    EXPECT_EQ(checks(first), (std::vector<std::string>{
                                 "PASS  setup: C:\\3D made, the kit's programs copied into it",
                                 "FAIL  setup: C:\\3D was left by an unfinished LTEST: removed, run LTEST again"}))
        << first;
    EXPECT_EQ(last_line(first), "LTEST: 0 passed, 1 failed");
    EXPECT_EQ(checks(k.log()), full_pass()) << k.log();
    EXPECT_EQ(last_line(k.log()), "LTEST: 18 passed, 0 failed");
}

// ------------------------------------------------ a small environment

// LTEST sets no variable and LTCHECK gives each run its settings in an
// environment of its own, so a shell with little room passes as any other:
// COMMAND /C (its environment holds little more than it was given), the
// same with about 40 bytes left, and the first shell nearly full. The log
// says how full the shell that ran LTEST was.
struct RoomCase {
    const char* name;
    std::string batch;  // C:\ROOM.BAT, when the row needs one
    bool fill_first;    // ROOM.BAT fills the first shell's environment before the probe
    const char* command;
    int most_free;  // bytes left in that shell's environment: less than the settings take
};

void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }

std::string filled_shell() {
    std::string fill = "@echo off\r\n";
    for (int i = 0; i < 100; ++i) fill += "set F" + std::to_string(100 + i) + "=123456\r\n";
    // a little room again
    for (int i = 0; i < 5; ++i) fill += "set F" + std::to_string(100 + i) + "=\r\n";
    return fill;
}

const RoomCase kRoom[] = {
    {"CommandC", "", false, "command /c A:\\LTEST.BAT", 100},
    {"CommandCWithFortyBytesLeft",
     "@echo off\r\nset LTFILL=123456789012345678901234567890123456789012345678\r\ncall A:\\LTEST.BAT\r\n", false,
     "command /c C:\\ROOM.BAT", 40},
    {"ShellNearlyFull", filled_shell(), true, "call A:\\LTEST.BAT", 80},
};

class KitRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(KitRoom, AllChecksPassInAShellWithLittleRoom) {
    const RoomCase& c = GetParam();
    Kit k;
    if (!c.batch.empty()) {
        k.own.insert("ROOM.BAT");
        k.s.write("ROOM.BAT", c.batch);
    }
    if (c.fill_first) k.s.cmd("call C:\\ROOM.BAT > NUL");
    k.probe(1);
    k.s.cmd(c.command);
    k.probe(2);
    k.s.run(90);

    const std::string log = k.log();
    EXPECT_EQ(checks(log), full_pass()) << log;
    EXPECT_EQ(last_line(log), "LTEST: 18 passed, 0 failed") << log;
    auto room = lines_starting(log, "shell environment: ");
    ASSERT_EQ(room.size(), 1u) << log;
    int used = 0, size = 0;
    ASSERT_EQ(std::sscanf(room[0].c_str(), "shell environment: %d of %d bytes used", &used, &size), 2) << room[0];
    EXPECT_LE(size - used, c.most_free) << room[0];
    EXPECT_EQ(k.left_on_c(), std::set<std::string>{"LTEST.LOG"});
    k.expect_nothing_resident();
}
INSTANTIATE_TEST_SUITE_P(Rows, KitRoom, ::testing::ValuesIn(kRoom), ByName());

// MS-DOS 4.00 keeps the guest's name behind its environment as EXEC got it,
// "C3.VKT" (the launcher starts it from its directory); the guest's current
// directory then shows where it ran.
TEST(FieldKit, TakesTheGuestsNameAsDosKeepsIt) {
    Kit k;
    k.probe(1);
    k.s.cmd("set GUEST_DO=BARENAME");
    k.s.cmd("call A:\\LTEST.BAT");
    k.s.cmd("set GUEST_DO=");
    k.probe(2);
    k.s.run(90);

    const std::string log = k.log();
    EXPECT_EQ(checks(log), full_pass()) << log;
    EXPECT_EQ(last_line(log), "LTEST: 18 passed, 0 failed") << log;
    EXPECT_EQ(lines_starting(log, "  G.LOG| PROGRAM="),
              (std::vector<std::string>{"  G.LOG| PROGRAM=C3.VKT", "  G.LOG| PROGRAM=C3.VKT"}))
        << log;
    k.expect_nothing_resident();
}

// ------------------------------------------------------ loaded high

// Upper memory free: a third run, with LH LAUNCH through the shell, and a
// last check of where the launcher's block lay. The launcher's header
// decides whether DOS can put it there: as built it asks for its own block
// and goes into upper memory; with a header that asks for all memory
// (maximum FFFFh) DOS loads it low, and the run passes all the same but for
// that check. The helper stands for the person who would press a key at a
// fatal stop, so a launcher that loses the host under LH fails fast.
// Before the run LTCHECK notes what LH of a program that does nothing
// leaves: DOSBox's LOADHIGH puts the mode back; a shell whose LH leaves
// the UMB link on (FreeCOM's; MEMMODE /C LH stands in for it as COMSPEC)
// leaves it so after the launcher too, and that is not counted.
struct HighCase {
    const char* name;
    bool all_memory;  // the header's allocation: minimum 0, maximum FFFFh
    std::string where;
    const char* comspec = "";  // the shell LH goes through; "": DOSBox's own
    std::string lh_leaves = "  LH of a program that does nothing: the allocation mode stays as it was";
    std::string resident = "PASS  run 3: LAUNCH.EXE left nothing resident (vectors, memory)";
};

void PrintTo(const HighCase& c, std::ostream* os) { *os << c.name; }

const HighCase kHigh[] = {
    {"AsBuilt", false, "PASS  run 3: LH loaded LAUNCH.EXE into upper memory, at "},
    {"HeaderAsksForAllMemory", true, "FAIL  run 3: LH loaded LAUNCH.EXE low, at "},
    {"ShellsLhLeavesTheLinkOn", false, "PASS  run 3: LH loaded LAUNCH.EXE into upper memory, at ", "C:\\MEMMODE.EXE",
     "  LH of a program that does nothing: it leaves the allocation strategy 00h, UMB link 01h",
     "PASS  run 3: LAUNCH.EXE left nothing resident (LH's own mode not counted)"},
};

class KitHigh : public ::testing::TestWithParam<HighCase> {};

TEST_P(KitHigh, SaysWhereTheLauncherLay) {
    const HighCase& c = GetParam();
    Kit k(Kit::A::Image, false, true);
    if (c.all_memory) {
        std::string exe = slurp(dos_program("LAUNCH.EXE"));
        ASSERT_GT(exe.size(), 0x20u);
        exe[0x0A] = exe[0x0B] = 0;
        exe[0x0C] = exe[0x0D] = (char)0xFF;
        const fs::path variant = k.s.dir() / "LAUNCH.EXE";
        std::ofstream(variant, std::ios::binary) << exe;
        k.replace("LAUNCH.EXE", variant);
    }
    for (const char* f : {"TBHELP.EXE", "CFG.TXT"}) k.own.insert(f);
    k.s.put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
    k.s.write("CFG.TXT", "NOLOG\r\nKEYS 1C0D\r\nDUMPTO C:\\EXHAUST.LOG\r\n");
    k.s.cmd("TBHELP CFG.TXT > NUL");
    if (*c.comspec) {
        k.own.insert("MEMMODE.EXE");
        k.s.put(dos_program("MEMMODE.EXE"), "MEMMODE.EXE");
        k.s.cmd(std::string("set COMSPEC=") + c.comspec);
    }
    k.probe(1);
    k.s.cmd("call A:\\LTEST.BAT");
    k.probe(2);
    k.s.run(90);

    const std::string log = k.log();
    auto run3 = hard_disk_run(3, "");
    run3.back() = c.resident;
    auto want = full_pass(run3);
    want.insert(want.end() - 1, c.where + "*");
    auto got = checks(log);
    ASSERT_EQ(got.size(), want.size()) << log;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(matches(got[i], want[i])) << got[i] << "\n" << log;
    EXPECT_EQ(last_line(log), c.all_memory ? "LTEST: 26 passed, 1 failed" : "LTEST: 27 passed, 0 failed");
    auto head = lines_starting(log, "-- run 3: ");
    ASSERT_EQ(head.size(), 1u) << log;
    EXPECT_EQ(head[0].rfind("-- run 3: HostFlags 80, LH; upper memory: ", 0), 0u) << head[0];
    EXPECT_EQ(lines_starting(log, "  LH of a program"), std::vector<std::string>{c.lh_leaves}) << log;
    EXPECT_FALSE(k.s.exists("EXHAUST.LOG")) << "a key more than a fatal stop takes";
    EXPECT_EQ(k.left_on_c(), std::set<std::string>{"LTEST.LOG"});
    k.expect_nothing_resident();
}
INSTANTIATE_TEST_SUITE_P(Rows, KitHigh, ::testing::ValuesIn(kHigh), ByName());

// ------------------------------------------------ the runs with disks

// The test helper stands for the person at the machine: it presses a key
// at LTEST's pause and ENTER at each of the launcher's prompts, and, for
// SingleDrive, changes the disk in A: by renaming the swap files there
// (see disks_test.cpp for why renames).
struct DiskCase {
    const char* name;
    Mode mode;  // TwoDrive: the program disk in B:
    const char* args;
    const char* helper;
    std::vector<std::string> run3;
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

const DiskCase kDiskRuns[] = {
    {"TwoDrive",
     Mode::TwoDrive,
     "C: TWO",
     "KEYS 1C0D 1C0D\r\n",
     {"PASS  run 3: LAUNCH.EXE started QRLUTL.EXE, which started HOST.EXE",
      "PASS  run 3: the launcher answered the service check (5346)",
      "PASS  run 3: the guest B:\\3D\\C3.VKT ran in B:\\3D", "PASS  run 3: the host came back unchanged (HOST INTACT)",
      "PASS  run 3: the screen showed the launcher's lines (1 line)", "PASS  run 3: C:\\3D is current again",
      "PASS  run 3: LAUNCH.EXE left nothing resident (vectors, memory)"}},
    // the pause, QRLSWAP1, QRLSWAP2, CORVISTAPRG, QRLSWAP1, QRLSWAP2
    {"SingleDrive",
     Mode::SingleDrive,
     "C: ONE",
     "KEYS 1C0D 1C0D 1C0D 1C0D 1C0D 1C0D\r\n"
     "ACTION 3 RENAME A:\\SWAP1___.VKT A:\\SWAP1.OUT\r\n"
     "ACTION 4 RENAME A:\\SWAP2___.VKT A:\\SWAP2.OUT\r\n"
     "ACTION 5 RENAME A:\\SWAP1.OUT A:\\SWAP1___.VKT\r\n"
     "ACTION 6 RENAME A:\\SWAP1___.VKT A:\\SWAP1.OUT\r\n"
     "ACTION 6 RENAME A:\\SWAP2.OUT A:\\SWAP2___.VKT\r\n",
     {"PASS  run 3: LAUNCH.EXE started QRLUTL.EXE, which started HOST.EXE",
      "PASS  run 3: the launcher answered the service check (5346)",
      "PASS  run 3: the guest A:\\3D\\C3.VKT ran in A:\\3D", "PASS  run 3: the host came back unchanged (HOST INTACT)",
      "PASS  run 3: the screen showed the launcher's lines (5 lines)", "PASS  run 3: C:\\3D is current again",
      "PASS  run 3: LAUNCH.EXE left nothing resident (vectors, memory)"}},
};

class KitDiskRun : public ::testing::TestWithParam<DiskCase> {};

TEST_P(KitDiskRun, PassesWithThePromptsAnswered) {
    const DiskCase& c = GetParam();
    Kit k(Kit::A::None, true);
    const bool two = c.mode == Mode::TwoDrive;
    k.s.imgmount('A', k.disks / (two ? "QRLSWAP1.IMG" : "PROGRAM.IMG"), "floppy");
    if (two) k.s.imgmount('B', k.disks / "PROGRAM.IMG", "floppy");
    k.s.imgmount('E', k.image, "floppy");
    for (const char* f : {"KIT", "TBHELP.EXE", "CFG.TXT"}) k.own.insert(f);
    k.s.put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
    k.s.write("CFG.TXT", std::string("NOLOG\r\n") + c.helper + "DUMPTO C:\\EXHAUST.LOG\r\n");
    k.s.cmd("TBHELP CFG.TXT > NUL");
    k.s.cmd("md C:\\KIT");
    k.s.cmd("copy E:\\*.* C:\\KIT > NUL");
    k.s.cmd("copy E:\\3D\\C3.VKT C:\\KIT > NUL");
    k.s.cmd("cd \\KIT");
    k.probe(1);
    k.s.cmd(std::string("call LTEST ") + c.args);
    k.probe(2);
    k.s.run(120);

    const std::string log = k.log();
    EXPECT_EQ(checks(log), full_pass(c.run3)) << log;
    EXPECT_EQ(last_line(log), "LTEST: 25 passed, 0 failed") << log;
    EXPECT_FALSE(k.s.exists("EXHAUST.LOG")) << "a prompt more than the person answered";
    std::set<std::string> left = k.left_on_c();
    for (auto it = left.begin(); it != left.end();) it = it->rfind("KIT", 0) == 0 ? left.erase(it) : std::next(it);
    EXPECT_EQ(left, std::set<std::string>{"LTEST.LOG"});
    k.expect_nothing_resident();
}
INSTANTIATE_TEST_SUITE_P(Rows, KitDiskRun, ::testing::ValuesIn(kDiskRuns), ByName());
