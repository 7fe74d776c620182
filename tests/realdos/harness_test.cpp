// The lane's own tools on the real kernel: DOS runs the test's lines from
// C:, QEXIT's code comes out as QEMU's status, the screen is read, keys
// and the Break key reach DOS, floppies changed and emptied through the
// monitor are what DOS finds, and mtools reads back what DOS wrote. How
// the screen is read, from fixtures, needs no QEMU and always runs.
#include <gtest/gtest.h>

#include "realdos.h"
#include "shared.h"

namespace {

class Harness : public RealDosTest {};

std::string first_line(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// ---- reading the screen, without QEMU

const std::string kStandby = "Running Corvista II {tm}.....Please standby";
const std::string kInserted = "Press [ENTER] when disk is inserted";
std::string prompt(const std::string& label) { return "Please insert disk labeled " + label + " in drive A:"; }

// A screen of 25 rows whose first rows are these.
Screen screen_of(std::vector<std::string> rows) {
    rows.resize(25);
    return Screen{rows};
}

// The launcher shows a prompt in three Display String calls: "Please
// insert disk labeled ", the label, " in drive A:\r\nPress [ENTER] when disk
// is inserted\r\n". A Break that DOS takes in one of them shows "^C" and a
// new line, and DOS shows that piece again from its start.
struct ScreenCase {
    const char* name;
    std::vector<std::string> rows;
    Event::Kind kind;
    std::string label;
};
const ScreenCase kScreens[] = {
    {"WholePrompt", {kStandby, prompt("QRLSWAP1"), kInserted}, Event::DiskPrompt, "QRLSWAP1"},
    {"BreakAfterThePrompt",
     {kStandby, prompt("QRLSWAP1"), kInserted, "^C", prompt("QRLSWAP2"), kInserted},
     Event::DiskPrompt,
     "QRLSWAP2"},
    {"BreakInThePrefix", {kStandby, "Please ins^C", prompt("QRLSWAP1"), kInserted}, Event::DiskPrompt, "QRLSWAP1"},
    // the answered prompt above must not be taken for this one
    {"BreakBeforeTheLabel",
     {kStandby, prompt("QRLSWAP1"), kInserted, "Please insert disk labeled ^C", "QRLSWAP2 in drive A:", kInserted},
     Event::DiskPrompt,
     "QRLSWAP2"},
    {"BreakInTheLabel",
     {kStandby, prompt("QRLSWAP1"), kInserted, "Please insert disk labeled QRLS^C", "QRLSWAP2 in drive A:",
      kInserted},
     Event::DiskPrompt,
     "QRLSWAP2"},
    {"BreakBeforeTheSuffix",
     {kStandby, "Please insert disk labeled CORVISTAPRG^C", " in drive A:", kInserted},
     Event::DiskPrompt,
     "CORVISTAPRG"},
    {"BreakInTheSuffix",
     {kStandby, "Please insert disk labeled QRLSWAP2 in dr^C", " in drive A:", kInserted},
     Event::DiskPrompt,
     "QRLSWAP2"},
    {"BreakInTheSuffixsSecondRow",
     {kStandby, prompt("QRLSWAP1"), "Press [EN^C", " in drive A:", kInserted},
     Event::DiskPrompt,
     "QRLSWAP1"},
    {"BreakInTheErrorReport",
     {kStandby, "", "Error writing SWAP file!", "Press [EN^C", "", "Press [ENTER] to return to Quorel"},
     Event::ErrorReport,
     "Error writing SWAP file!"},
    {"FatalStop",
     {"Returning to Quorel....Please standby", "", "Fatal error has occurred. Press any key!"},
     Event::Fatal,
     "Fatal error has occurred. Press any key!"},
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class ScreenEvent : public ::testing::TestWithParam<ScreenCase> {};

}  // namespace

TEST_P(ScreenEvent, FoundWhereverABreakSplitTheText) {
    const ScreenCase& c = GetParam();
    Event e{};
    ASSERT_TRUE(event_on(screen_of(c.rows), e)) << screen_of(c.rows).text();
    EXPECT_EQ(kind_name(e.kind), std::string(kind_name(c.kind)));
    EXPECT_EQ(e.label, c.label);
}
INSTANTIATE_TEST_SUITE_P(Screens, ScreenEvent, ::testing::ValuesIn(kScreens), ByName());

// A ^C below a report or a prompt already answered, with nothing shown
// after it yet, is no new event; nor is a line DOS is still showing.
TEST(ScreenEvent, NoneWhileTheBreakIsTheLastThingShownOrALineIsHalfShown) {
    for (const auto& rows : std::vector<std::vector<std::string>>{
             {kStandby, "", "Error writing SWAP file!", "", "Press [ENTER] to return to Quorel", "^C"},
             {kStandby, prompt("QRLSWAP1"), kInserted, "^C"},
             {"Returning to Quorel....Please standby", "", "Fatal error has occurred"},
         }) {
        Event e{};
        EXPECT_FALSE(event_on(screen_of(rows), e)) << kind_name(e.kind) << "\n" << screen_of(rows).text();
    }
}

// Undone, a prompt a Break split reads as the prompt shown whole, so the
// run counts it once; a ^C between rows goes with its row break.
TEST(ScreenWithoutBreaks, ReadsAsShownWhole) {
    const Screen whole = screen_of({kStandby, prompt("QRLSWAP2"), kInserted});
    for (const auto& rows : std::vector<std::vector<std::string>>{
             {kStandby, "Please insert disk labeled ^C", "QRLSWAP2 in drive A:", kInserted},
             {kStandby, "Please insert disk labeled QRLSWAP2 in drive A:", "Press [ENTER] when disk is inserted^C",
              " in drive A:", kInserted},
             {kStandby, "^C", prompt("QRLSWAP2"), kInserted},
         }) {
        const Screen undone = screen_of(rows).without_breaks();
        EXPECT_EQ(undone.last(), whole.last()) << screen_of(rows).text();
    }
    const Screen no_break = screen_of({kStandby, prompt("QRLSWAP2"), kInserted});
    EXPECT_EQ(no_break.without_breaks().last(), no_break.last());
    EXPECT_EQ(screen_of({"Press any key to continue . . .^C", "", "Control-Break pressed."}).without_breaks().last(),
              (std::vector<std::string>{"Press any key to continue . . .", "Control-Break pressed."}));
}

TEST_F(Harness, RunsTheLinesFromCAndEndsWithQexitsCode) {
    RealDos m;
    m.cmd("echo written by DOS> C:\\OUT.TXT");
    m.cmd("echo SHOWN ON THE SCREEN");
    m.cmd("pause");
    m.cmd("C:\\QEXIT 5");
    ASSERT_TRUE(m.boot());
    Screen at_pause;
    int pauses = 0;
    const int status = m.run(
        [&](const Event& e) {
            ASSERT_EQ(e.kind, Event::Pause) << e.label;
            ++pauses;
            at_pause = m.screen();
            m.key("spc");
        },
        60);
    EXPECT_EQ(status, 11) << "QEXIT 5: 2 x 5 + 1";
    EXPECT_EQ(pauses, 1);
    EXPECT_TRUE(at_pause.shows("SHOWN ON THE SCREEN")) << at_pause.text();
    EXPECT_EQ(first_line(m.read("OUT.TXT")), "written by DOS");
    EXPECT_TRUE(m.seen_line("SHOWN ON THE SCREEN"));
    EXPECT_LT(m.seconds(), 30);
}

// Two drives: each disk put in is the one DOS reads (its label), a file
// DOS writes is in that image, and an emptied drive is a critical error.
TEST_F(Harness, FloppiesChangedAndEmptiedAreWhatDosFinds) {
    RealDos m;
    const auto one = m.disk("QRLSWAP1"), two = m.disk("QRLSWAP2");
    m.at_boot_in_b(m.disk("OTHER"));
    m.cmd("pause");
    m.cmd("vol A:>C:\\VOL1.TXT");
    m.cmd("echo on QRLSWAP1> A:\\MARK.TXT");
    m.cmd("pause");
    m.cmd("vol A:>C:\\VOL2.TXT");
    m.cmd("vol B:>C:\\VOLB.TXT");
    m.cmd("pause");
    m.cmd("dir A: > C:\\EMPTY.TXT");
    ASSERT_TRUE(m.boot());
    std::vector<std::string> criticals;
    const int status = m.run(
        [&](const Event& e) {
            if (e.kind == Event::Pause && e.nth == 1) m.change('A', one);
            else if (e.kind == Event::Pause && e.nth == 2) m.change('A', two);
            else if (e.kind == Event::Pause && e.nth == 3) m.eject('A');
            else if (e.kind == Event::Critical) {
                criticals.push_back(e.label);
                m.answer("f");
                return;
            } else ADD_FAILURE() << kind_name(e.kind) << " " << e.label;
            // DOS takes a disk changed within two seconds for the old one
            m.pause(2.5);
            m.key("spc");
        },
        90);
    EXPECT_EQ(status, 1);
    EXPECT_NE(m.read("VOL1.TXT").find("QRLSWAP1"), std::string::npos) << m.read("VOL1.TXT");
    EXPECT_NE(m.read("VOL2.TXT").find("QRLSWAP2"), std::string::npos) << m.read("VOL2.TXT");
    EXPECT_NE(m.read("VOLB.TXT").find("OTHER"), std::string::npos) << m.read("VOLB.TXT");
    EXPECT_EQ(first_line(file_of(one, "MARK.TXT")), "on QRLSWAP1");
    EXPECT_EQ(files_in(two), std::set<std::string>{});
    ASSERT_FALSE(criticals.empty()) << "dir of the emptied drive";
    EXPECT_NE(criticals[0].find("A:"), std::string::npos) << criticals[0];
}

// One drive: B: is DOS's phantom of A:, and DOS asks for its disk.
TEST_F(Harness, OneDrivePcHasAPhantomB) {
    RealDos m;
    m.floppy_drives(1);
    m.cmd("vol B:>C:\\VOLB.TXT");
    ASSERT_TRUE(m.boot());
    int phantoms = 0;
    const int status = m.run(
        [&](const Event& e) {
            ASSERT_EQ(e.kind, Event::Phantom) << e.label;
            ++phantoms;
            m.key("spc");
        },
        60);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(phantoms, 1);
}

// The Break key at a batch file's PAUSE: the shell asks whether to end it.
TEST_F(Harness, BreakKeyReachesDos) {
    RealDos m;
    m.cmd("pause");
    m.cmd("echo went on> C:\\ON.TXT");
    ASSERT_TRUE(m.boot());
    std::vector<std::string> got;
    const int status = m.run(
        [&](const Event& e) {
            got.push_back(kind_name(e.kind));
            if (e.kind == Event::Pause) m.key("ctrl-pause");
            if (e.kind == Event::ShellBreak) m.key("n");
        },
        60);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(got, (std::vector<std::string>{"Pause", "ShellBreak"}));
    EXPECT_EQ(first_line(m.read("ON.TXT")), "went on");
}
