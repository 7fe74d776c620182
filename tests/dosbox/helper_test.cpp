// The resident test helper on the real binaries: scripted keys, actions at
// key reads, injected failures and short writes, the log of what reaches
// DOS, DOS 2.x register loss after EXEC, the end of a run that has no keys
// left, and what DOS and TSRs do to one target program on a real PC:
// critical errors, Ctrl-Break, clobbered upper register halves. HPROBE.EXE
// reports what a program sees.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "dosbox.h"
#include "shared.h"

namespace {

// Base of the helper scenarios. load, probe and dump line up commands for one DOSBox session that
// starts with run(), so the files they redirect to, and log() and out(), have something to read
// after run() and not before.
struct Helper : Dosbox {
    Helper() {
        put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
        put(dos_program("HPROBE.EXE"), "HPROBE.EXE");
    }
    // The script has one fixed name, so a scenario can load one configuration this way. A test
    // that needs a second one writes another file and hands it over with /CONFIG, as the KEYTICKS
    // test does. INST.TXT keeps what the installer said.
    void load(const std::string& config) {
        write("CFG.TXT", config);
        cmd("TBHELP CFG.TXT > INST.TXT");
    }
    // The output is redirected with a plain '>', which starts the file afresh. Two probes in one
    // scenario need different names for out, or the later one wipes the earlier one's lines.
    void probe(const std::string& args, const std::string& out = "P.TXT") {
        cmd("HPROBE " + args + " > " + out);
    }
    // LOG.TXT is the file log() reads, so a test that checks the log has to call this after its
    // probes and before run(). What TBHELP itself prints goes to DUMP.TXT and stays out of the
    // log.
    void dump() { cmd("TBHELP /DUMP C:\\LOG.TXT > DUMP.TXT"); }
    std::vector<std::string> log() const { return lines(read("LOG.TXT")); }
    std::vector<std::string> out(const std::string& f = "P.TXT") const { return lines(read(f)); }
};

using Lines = std::vector<std::string>;

// The patterns match whole lines, one after another in this order, with
// any other lines in between. '#' stands for one hex digit.
::testing::AssertionResult in_order(const Lines& log, const Lines& patterns) {
    // The position is kept from one pattern to the next, so a log line can satisfy one pattern at
    // most: listing the same pattern twice asks for two such lines.
    size_t at = 0;
    for (const auto& p : patterns) {
        // Each '#' becomes a class of one upper-case hex digit and regex punctuation is escaped,
        // so "(21 4B)" is matched as text and not taken for a group. "T=00A#" accepts 00A0 to
        // 00AF.
        std::string re;
        for (char c : p) {
            if (c == '#') re += "[0-9A-F]";
            else if (std::string("\\^$|()[]{}*+?.").find(c) != std::string::npos) re += std::string("\\") + c;
            else re += c;
        }
        // The whole line has to match, so a pattern without " FAIL" or "SHORT=0010" does not
        // accept a line that has it. Taking the earliest match is enough: it leaves the most lines
        // for the patterns still to come.
        std::regex r(re);
        while (at < log.size() && !std::regex_match(log[at], r)) ++at;
        // A missing line and one that stands too early look the same here, because the search does
        // not go back. The full log is printed so that the two can be told apart.
        if (at == log.size()) {
            std::string all;
            for (auto& l : log) all += l + "\n";
            return ::testing::AssertionFailure() << "no line '" << p << "' in order in:\n" << all;
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// Searching backwards from position 0 can find the prefix at the start of the line and nowhere
// else. in_order puts up with extra lines, so tests add this count where a surplus or an absence
// matters.
size_t count_prefix(const Lines& log, const std::string& prefix) {
    size_t n = 0;
    for (auto& l : log) n += l.rfind(prefix, 0) == 0;
    return n;
}

TEST(HelperKeys, ArriveInOrderAndPeeksLeaveThem) {
    Helper s;
    // LF line ends, a comment, two KEYS lines, keys with character code 0
    s.load("; keys\nKEYS 1E61 3B00\n\nkeys E00D 320D 0000\n");
    // The two P see 1E61 without taking it, K takes it, and so PX and KX meet 3B00. The last K
    // returns 0000, which has to count as a key and not as "no key".
    s.probe("P P K PX KX K K K");
    s.dump();
    s.run();
    EXPECT_EQ(s.read("INST.TXT"), "TBHELP installed\r\n");
    EXPECT_EQ(s.out(), (Lines{"P 1E61", "P 1E61", "K 1E61", "PX 3B00", "KX 3B00", "K E00D",
                              "K 320D", "K 0000"}));
    EXPECT_EQ(s.read("DUMP.TXT"), "DUMPED\r\n");
    // K shows up as function 00h and KX as 10h. The shell's EXEC of the probe is the first line
    // expected and its result the last, as the probe runs in between.
    EXPECT_TRUE(in_order(s.log(), {"21 4B AL=00 BX=#### CX=0000 DX=#### NAME=HPROBE.EXE",
                                   "16 00 -> 1E61", "16 10 -> 3B00", "16 00 -> E00D",
                                   "16 00 -> 320D", "16 00 -> 0000", "   -> AX=#### CF=0 (21 4B)"}));
    // K, KX, K, K and K make five reads; the three peeks add nothing.
    EXPECT_EQ(count_prefix(s.log(), "16 "), 5u) << "polls are not logged";
}

// With no KEYS line the helper has to let INT 16h through: the first P finds nothing, Q puts 1E61
// into the BIOS buffer, P sees it there and K empties the buffer again.
TEST(HelperKeys, WithoutKeysLinesTheBiosAnswers) {
    Helper s;
    s.load("NOLOG\r\n");
    s.probe("P Q:1E61 P K P");
    s.run();
    EXPECT_EQ(s.out(), (Lines{"P NONE", "Q", "P 1E61", "K 1E61", "P NONE"}));
}

// A BIOS tick is about 55 ms, so 275 makes 5 ticks. The P straight after the first key has to find
// nothing, which shows that a peek honours the delay too and that the delay starts anew for the
// second key.
TEST(HelperKeys, DelayHoldsEachKeyBack) {
    Helper s;
    s.load("KEYDELAY 275\r\nKEYS 1E61 1E62\r\n");  // 5 ticks
    s.probe("T K T P K T");
    s.run();
    Lines o = s.out();
    ASSERT_EQ(o.size(), 6u) << s.read("P.TXT");
    EXPECT_EQ(o[1], "K 1E61");
    EXPECT_EQ(o[3], "P NONE") << "the second key is not there yet";
    EXPECT_EQ(o[4], "K 1E62");
    int t0 = std::stoi(o[0].substr(2)), t1 = std::stoi(o[2].substr(2)), t2 = std::stoi(o[5].substr(2));
    EXPECT_GE(t1 - t0, 5);
    // One tick less than the delay is accepted, since the clock may move on between the return of
    // the first key and the T that notes t1.
    EXPECT_GE(t2 - t1, 4);
    EXPECT_LE(t2 - t0, 30) << "held back far longer than asked";
}

// KEYTICKS: each key read, scripted or the BIOS's, comes as if the person
// had taken so long; a peek takes no time.
TEST(HelperKeys, KeyticksMovesTheClockOnAtEachRead) {
    Helper s;
    s.load("KEYTICKS 200\r\nKEYS 1E61\r\n");
    s.probe("T K T P T", "SCRIPT.TXT");
    s.write("BIOS.CFG", "KEYTICKS 200\r\n");
    // The new script has no KEYS line, so from here on reads go to the BIOS. The second probe
    // therefore supplies its own key with Q and checks that KEYTICKS works on that path as well.
    s.cmd("TBHELP /CONFIG BIOS.CFG > NUL");
    s.probe("Q:1E62 T K T");
    s.run();
    Lines script = s.out("SCRIPT.TXT"), bios = s.out();
    ASSERT_EQ(script.size(), 5u) << s.read("SCRIPT.TXT");
    ASSERT_EQ(bios.size(), 4u) << s.read("P.TXT");
    EXPECT_EQ(script[1], "K 1E61");
    EXPECT_EQ(bios[2], "K 1E62");
    // Cuts off the two characters "T " and reads the decimal tick count.
    auto t = [](const std::string& l) { return std::stoi(l.substr(2)); };
    // Each pair is the T before and the T after one key read, first the scripted one, then the
    // BIOS's. The jump is 200; up to five ticks more are left for real time passing meanwhile.
    for (auto [from, to] : {std::pair{t(script[0]), t(script[2])}, {t(bios[1]), t(bios[3])}}) {
        EXPECT_GE(to - from, 200);
        EXPECT_LE(to - from, 205);
    }
    EXPECT_LE(t(script[4]) - t(script[2]), 3) << "a peek takes no time";
}

// TICKSET: just before the nth call of a function the BIOS count is set,
// as if the clock had got there; the BIOS runs on from it, and past
// midnight (1800B0h ticks) from 0.
TEST(HelperKeys, TicksetSetsTheClockAtTheNthCall) {
    Helper s;
    // 1800A0h is 16 ticks short of midnight at 1800B0h, and the key is held back for 21, so the
    // read of the key has to carry the count over midnight.
    s.load("TICKS\r\nKEYDELAY 1100\r\nKEYS 1E61\r\nTICKSET 19 2 1800A0\r\n");  // 21 ticks
    s.probe("D:1 T D:1 T K T");
    s.dump();
    s.run();
    Lines o = s.out();
    ASSERT_EQ(o.size(), 6u) << s.read("P.TXT");
    auto t = [](const std::string& l) { return std::stoi(l.substr(2)); };
    // T gives the low word of the count, so 1800A0h reads as A0h, 160 in decimal. The next check
    // allows two ticks for the time until T runs.
    EXPECT_GE(t(o[3]), 0xA0) << "set at the second call";
    EXPECT_LE(t(o[3]), 0xA2);
    EXPECT_EQ(o[4], "K 1E61");
    // If T read 160 before the key, 176 - 160 = 16 ticks are left until midnight and 21 - 16 = 5
    // remain after it, so at least 5 is expected. A count that had not gone back to 0 would stand
    // near 181 and break the upper limit of 30.
    EXPECT_GE(t(o[5]), 21 - (0xB0 - t(o[3]))) << "on from 0 after midnight";
    EXPECT_LE(t(o[5]), 30) << "on from 0 after midnight";
    // The TICKSET line comes before the second 19h line, and that line already carries the new
    // time: the clock is set before the call is stamped.
    EXPECT_TRUE(in_order(s.log(), {
        "21 19 AL=00 BX=#### CX=#### DX=#### T=#### -> AX=#### CF=0",
        "TICKSET 001800A0",
        "21 19 AL=00 BX=#### CX=#### DX=#### T=00A# -> AX=#### CF=0",
    }));
    // The count is set once, at the second call, and not again at later ones.
    EXPECT_EQ(count_prefix(s.log(), "TICKSET"), 1u);
}

// Both rows get one scripted key. One then asks for another with a read, the other keeps peeking,
// and either has to be ended by the helper.
struct ExhaustCase {
    const char* what;
    const char* probe;  // runs out of keys one way or the other
};
void PrintTo(const ExhaustCase& c, std::ostream* os) { *os << c.what; }

class HelperExhausted : public ::testing::TestWithParam<ExhaustCase> {};

TEST_P(HelperExhausted, EndsTheProgramWith255AndDumps) {
    Helper s;
    // DUMPTO names the file the helper writes on its own when the keys run out. The later /DUMP
    // goes to LOG.TXT, so what was logged at that moment and what followed can be checked apart.
    s.load("KEYS 1E61\r\nDUMPTO C:\\EX.LOG\r\n");
    s.probe(GetParam().probe);
    s.errorlevel_to("RC.TXT");
    // A second program in the same session shows that ending the first one left DOS and the helper
    // usable. T reads no key, so it does not meet the empty script again.
    s.probe("T", "AFTER.TXT");
    s.dump();
    RunResult r = s.run();
    EXPECT_EQ(s.rc("RC.TXT"), 255) << GetParam().what;
    // The probe holds its lines back and writes them late, so even the line for the key it did get
    // is lost when it is ended.
    EXPECT_EQ(s.read("P.TXT"), "") << "ended before its output";
    EXPECT_TRUE(in_order(lines(s.read("EX.LOG")), {"16 00 -> 1E61", "KEYS EXHAUSTED"}));
    EXPECT_EQ(s.out("AFTER.TXT").size(), 1u) << "the next program runs normally";
    // The shell's EXEC returns with carry clear, as after a normal exit, and the EXEC of the next
    // probe is logged after it.
    EXPECT_TRUE(in_order(s.log(), {"KEYS EXHAUSTED", "   -> AX=#### CF=0 (21 4B)",
                                   "21 4B AL=00 BX=#### CX=0000 DX=#### NAME=HPROBE.EXE"}))
        << "the helper carries on";
    // A program that loops on peeks would not end by itself, so the time is limited as well as the
    // exit code checked.
    EXPECT_LT(r.seconds, 10);
}

// No DOS call from INT 16h while DOS is busy: the action is skipped, and
// so is the dump when the keys run out; the process still ends.
TEST(HelperKeys, NothingOfDosWhileInDos) {
    Helper s;
    s.write("A.TXT", "a");
    s.load("KEYS 1C0D 1C0D\r\nACTION 1 RENAME A.TXT B.TXT\r\nACTION 2 RENAME A.TXT C.TXT\r\n"
           "DUMPTO C:\\EX.LOG\r\n");
    // I:1 makes DOS look busy and I:0 free again. Key 1 comes while busy: its rename is skipped,
    // but the key is still delivered. Key 2 comes while free, and A.TXT becomes C.TXT. The third K
    // finds no key and DOS busy, so the program ends with 255 and EX.LOG is not written.
    s.probe("I:1 K I:0 K I:1 K");
    s.errorlevel_to("RC.TXT");
    // The first probe was ended with DOS still marked busy by its last I:1. This one takes the
    // mark back before /DUMP has to write a file.
    s.probe("I:0", "FREE.TXT");
    s.dump();
    s.run();
    EXPECT_EQ(s.rc("RC.TXT"), 255);
    EXPECT_FALSE(s.exists("EX.LOG"));
    EXPECT_TRUE(s.exists("C.TXT"));
    EXPECT_FALSE(s.exists("B.TXT"));
    EXPECT_TRUE(in_order(s.log(), {"ACTION 1 SKIPPED INDOS", "16 00 -> 1C0D",
                                   "ACTION 2 RENAME A.TXT C.TXT -> AX=0000 CF=0", "16 00 -> 1C0D",
                                   "KEYS EXHAUSTED", "   -> AX=#### CF=0 (21 4B)"}));
}

// The order of the rows matters: the test names below are chosen by index.
const ExhaustCase kExhaust[] = {
    {"a read after the last key", "K K"},
    {"a program that only polls", "K L"},
};
// Index 0 is named Reading and every other index Polling. A third row would get the name Polling a
// second time, and gtest wants the names in a suite to be different.
INSTANTIATE_TEST_SUITE_P(Cases, HelperExhausted, ::testing::ValuesIn(kExhaust),
                         [](const auto& info) { return info.index ? "Polling" : "Reading"; });

TEST(HelperActions, HappenJustBeforeTheirKeyIsReturned) {
    Helper s;
    s.mount_folder('A', "a", true);
    s.write("A:\\DISK1.TAG", "1");
    s.write("A:\\GONE.TXT", "g");
    s.write("A:\\DATA.TXT", "moved across drives");
    // Keys are counted from 1, and one key may have several actions, which run in the order of
    // their lines, as key 3 shows. MOVE takes a file from A: to C:, which a DOS rename cannot do.
    s.load(
        "KEYS 1C0D 1C0D 1C0D\r\n"
        "ACTION 2 RENAME A:\\DISK1.TAG A:\\DISK2.TAG\r\n"
        "ACTION 3 DELETE A:\\GONE.TXT\r\n"
        "ACTION 3 MOVE A:\\DATA.TXT C:\\MOVED.TXT\r\n");
    // An open on either side of a key read pins down the moment of the action. The lines come out
    // in this order: 0, 2, 4, 5, 6 and 8 are opens, 1, 3 and 7 are keys.
    s.probe("O:A:\\DISK1.TAG K O:A:\\DISK1.TAG K O:A:\\DISK1.TAG O:A:\\DISK2.TAG O:A:\\GONE.TXT K "
            "O:A:\\GONE.TXT");
    s.dump();
    s.run();
    Lines o = s.out();
    ASSERT_EQ(o.size(), 9u) << s.read("P.TXT");
    // AX holds a file handle when an open succeeds, so just the ending "CF=0" is compared. The
    // line count was asserted first because a line that is not there could not be indexed.
    EXPECT_EQ(o[2].substr(o[2].size() - 4), "CF=0") << "first key: nothing renamed yet";
    // 0002 is the DOS error for a file not found: the old name is gone.
    EXPECT_EQ(o[4], "O AX=0002 CF=1") << "renamed with the second key";
    EXPECT_EQ(o[5].substr(o[5].size() - 4), "CF=0");
    EXPECT_EQ(o[6].substr(o[6].size() - 4), "CF=0") << "not deleted before the third key";
    EXPECT_EQ(o[8], "O AX=0002 CF=1");
    EXPECT_TRUE(s.exists("A:\\DISK2.TAG"));
    EXPECT_FALSE(s.exists("A:\\DATA.TXT"));
    EXPECT_EQ(s.read("MOVED.TXT"), "moved across drives");
    EXPECT_TRUE(in_order(s.log(), {
        "16 00 -> 1C0D",
        "ACTION 2 RENAME A:\\DISK1.TAG A:\\DISK2.TAG -> AX=0000 CF=0",
        "16 00 -> 1C0D",
        "ACTION 3 DELETE A:\\GONE.TXT -> AX=0000 CF=0",
        "ACTION 3 MOVE A:\\DATA.TXT C:\\MOVED.TXT -> AX=0000 CF=0",
        "16 00 -> 1C0D",
    }));
    // Function 56h is the DOS rename. The action itself is in the log as an ACTION line, so a
    // logged 56h would count it twice.
    EXPECT_EQ(count_prefix(s.log(), "21 56"), 0u) << "the helper's own calls are not logged";
}

TEST(HelperFaults, NthCallFailsAndTheOthersPass) {
    Helper s;
    s.write("A.TXT", "a");
    // call 1 of 4Bh is the shell's EXEC of HPROBE, 2 the probe's own
    s.load("FAIL 3D 2 0005\r\nFAIL 3C 1 0003\r\nFAIL 4B 2 0008\r\n");
    // Opens and creates are counted apart: the second O fails and the others pass, and the first C
    // fails although it follows three opens. What comes after E: is the child's command line, so T
    // would print a line if the child did start.
    s.probe("O:A.TXT O:A.TXT O:A.TXT C:NEW.TXT C:NEW.TXT Z E:C:\\HPROBE.EXE T");
    s.dump();
    s.run();
    Lines o = s.out();
    ASSERT_EQ(o.size(), 8u) << s.read("P.TXT");
    EXPECT_EQ(o[0].substr(o[0].size() - 4), "CF=0");
    EXPECT_EQ(o[1], "O AX=0005 CF=1");
    EXPECT_EQ(o[2].substr(o[2].size() - 4), "CF=0");
    EXPECT_EQ(o[3], "C AX=0003 CF=1");
    EXPECT_EQ(o[4].substr(o[4].size() - 4), "CF=0");
    EXPECT_EQ(o[6], "E NOSTART");
    EXPECT_TRUE(s.exists("NEW.TXT"));
    EXPECT_TRUE(in_order(s.log(), {
        "21 3D AL=00 BX=0000 CX=0000 DX=#### NAME=A.TXT -> AX=#### CF=0",
        "21 3D AL=00 BX=0000 CX=0000 DX=#### NAME=A.TXT FAIL -> AX=0005 CF=1",
        "21 3D AL=00 BX=0000 CX=0000 DX=#### NAME=A.TXT -> AX=#### CF=0",
        "21 3C AL=00 BX=0000 CX=0000 DX=#### NAME=NEW.TXT FAIL -> AX=0003 CF=1",
        "21 3C AL=00 BX=0000 CX=0000 DX=#### NAME=NEW.TXT -> AX=#### CF=0",
        "21 4B AL=00 BX=#### CX=#### DX=#### NAME=C:\\HPROBE.EXE FAIL -> AX=0008 CF=1",
    }));
    EXPECT_EQ(count_prefix(s.log(), "21 4B"), 2u) << "no child ran";
}

TEST(HelperFaults, ShortWriteCutsTheNthWrite) {
    Helper s;
    // The limit is decimal: 16 bytes, which the probe and the log show as 10h. As with a full disk
    // under DOS, the short write comes back with carry clear, and a program notices it just by
    // comparing AX with CX.
    s.load("SHORTWRITE 2 16\r\n");
    s.probe("C:OUT.DAT W:100 W:100 W:10 Z");
    s.dump();
    s.run();
    EXPECT_EQ(s.out(), (Lines{"C AX=0005 CF=0", "W AX=0064 CF=0 CX=0064",
                              "W AX=0010 CF=0 CX=0064", "W AX=000A CF=0 CX=000A", "Z"}));
    // 100 bytes, then 16 of 100, then 10: 126.
    EXPECT_EQ(s.read("OUT.DAT").size(), 126u);
    EXPECT_TRUE(in_order(s.log(), {
        "21 40 AL=00 BX=0005 CX=0064 DX=#### -> AX=0064 CF=0",
        "21 40 AL=00 BX=0005 CX=0064 DX=#### SHORT=0010 -> AX=0010 CF=0",
        "21 40 AL=00 BX=0005 CX=000A DX=#### -> AX=000A CF=0",
    }));
}

TEST(HelperLog, ShowsAChildsCallsInsideItsExec) {
    Helper s;
    s.load("KEYS 1C0D\r\n");
    // Everything after E: belongs to the child, so O:CHILD.TXT and K are run by the second HPROBE
    // and not by the first.
    s.probe("O:PARENT.TXT E:C:\\HPROBE.EXE O:CHILD.TXT K");
    s.dump();
    s.run();
    // The parent writes out its own line before the EXEC, so the child's two lines stand between
    // it and "E RC=00". Without that, the lines would come out in another order.
    EXPECT_EQ(s.out(), (Lines{"O AX=0002 CF=1", "O AX=0002 CF=1", "K 1C0D", "E RC=00", "END"}));
    // An EXEC is logged without its result, since the child's calls come before it. The result
    // follows as a line of its own that names the call, "(21 4B)", first for the inner EXEC and
    // then for the shell's. 4Ch does not return and so has no result at all.
    EXPECT_TRUE(in_order(s.log(), {
        "21 4B AL=00 BX=#### CX=0000 DX=#### NAME=HPROBE.EXE",
        "21 4A AL=## BX=#### CX=#### DX=#### -> AX=#### CF=0",
        "21 3D AL=00 BX=0000 CX=0000 DX=#### NAME=PARENT.TXT -> AX=0002 CF=1",
        "21 40 AL=00 BX=0001 CX=#### DX=#### -> AX=#### CF=0",
        "21 4B AL=00 BX=#### CX=#### DX=#### NAME=C:\\HPROBE.EXE",
        "21 4A AL=## BX=#### CX=#### DX=#### -> AX=#### CF=0",
        "21 3D AL=00 BX=0000 CX=0000 DX=#### NAME=CHILD.TXT -> AX=0002 CF=1",
        "16 00 -> 1C0D",
        "21 4C AL=00 BX=#### CX=#### DX=####",
        "   -> AX=#### CF=0 (21 4B)",
        "21 4D AL=00 BX=#### CX=#### DX=#### -> AX=0000 CF=0",
        "21 4C AL=00 BX=#### CX=#### DX=####",
        "   -> AX=#### CF=0 (21 4B)",
    }));
    EXPECT_EQ(count_prefix(s.log(), "21 FB"), 0u) << "nor the private function";
}

// The launcher runs on the stack just below its pending EXEC frame while
// the utility runs; a helper that kept its own return frame there would be
// run over.
TEST(HelperLog, KeepsNothingBelowTheCallersFrame) {
    Helper s;
    s.load("KEYS 1C0D\r\n");
    // S and K are run by the child, while the parent's EXEC is still pending. K makes the helper
    // log and deliver a key in that state too.
    s.probe("U:C:\\HPROBE.EXE S K");
    s.errorlevel_to("RC.TXT");
    s.dump();
    s.run();
    // DOSBox, like DOS, keeps the parent's registers right there, so they
    // come back spoilt; the return itself must still work.
    Lines o = s.out();
    ASSERT_EQ(o.size(), 4u) << s.read("P.TXT");
    EXPECT_EQ(o[1], "K 1C0D");
    // The comparison stops after the carry flag, because the list of changed registers behind it
    // depends on what the child left on the stack.
    EXPECT_EQ(o[2].substr(0, 6), "U CF=0");
    EXPECT_EQ(o[3], "END");
    EXPECT_EQ(s.rc("RC.TXT"), 0);
    EXPECT_TRUE(in_order(s.log(), {"21 4B AL=00 BX=#### CX=#### DX=#### NAME=C:\\HPROBE.EXE",
                                   "16 00 -> 1C0D", "   -> AX=#### CF=0 (21 4B)",
                                   "   -> AX=#### CF=0 (21 4B)"}));
}

TEST(HelperLog, NologKeepsKeysOnly) {
    Helper s;
    s.load("NOLOG\r\nKEYS 1E61\r\n");
    s.probe("O:A.TXT K");
    s.dump();
    s.run();
    // The whole log is compared: neither the open nor the shell's EXEC of the probe may appear,
    // but the key read does.
    EXPECT_EQ(s.log(), (Lines{"16 00 -> 1E61"}));
}

// TICKS: each request and each key read carries the BIOS tick count of
// the moment it reached the helper.
TEST(HelperLog, TicksStampRequestsAndKeys) {
    Helper s;
    s.load("TICKS\r\nKEYDELAY 275\r\nKEYS 1E61\r\n");  // 5 ticks
    s.probe("D:1 T K D:1 T");
    s.dump();
    s.run();
    Lines o = s.out();
    ASSERT_EQ(o.size(), 5u) << s.read("P.TXT");
    int t1 = std::stoi(o[1].substr(2)), t2 = std::stoi(o[4].substr(2));
    std::vector<int> calls, keys;
    // The stamps in the log are hexadecimal, while T prints decimal, so the two are brought
    // together with base 16 here.
    std::regex call("21 19 AL=00 BX=.{4} CX=.{4} DX=.{4} T=([0-9A-F]{4}) -> AX=.{4} CF=0"),
        key("16 00 -> 1E61 T=([0-9A-F]{4})");
    std::smatch m;
    for (auto& l : s.log()) {
        if (std::regex_match(l, m, call)) calls.push_back(std::stoi(m[1], nullptr, 16));
        if (std::regex_match(l, m, key)) keys.push_back(std::stoi(m[1], nullptr, 16));
    }
    ASSERT_EQ(calls.size(), 2u) << s.read("LOG.TXT");
    ASSERT_EQ(keys.size(), 1u) << s.read("LOG.TXT");
    // The five moments have to follow one another: first call, t1, key, second call, t2. The key's
    // stamp lies at least 5 ticks after t1, so it marks when the key was handed out and not when
    // the read began.
    EXPECT_LE(calls[0], t1);
    EXPECT_GE(keys[0] - t1, 5) << "the key waited out its delay";
    EXPECT_LE(keys[0], calls[1]);
    EXPECT_LE(calls[1], t2);
    EXPECT_LE(t2 - calls[0], 30);
}

TEST(HelperLog, FullLogCountsWhatItDropped) {
    Helper s;
    s.load("\r\n");
    // One 19h line has 51 characters, so 400 of them need more than 20000 bytes and cannot fit
    // into the 12288 that the default log may take.
    s.probe("D:400");
    s.dump();
    s.run();
    Lines log = s.log();
    // log.back() and log[1] below need lines to be there, so an empty log ends the test at this
    // point.
    ASSERT_FALSE(log.empty());
    EXPECT_LE(s.read("LOG.TXT").size(), 12288u);
    std::smatch m;
    std::regex dropped("DROPPED ([0-9]+)");
    ASSERT_TRUE(std::regex_match(log.back(), m, dropped)) << log.back();
    // shell's EXEC, 4Ah, 400 x 19h, the output write, 4Ch, the EXEC's result
    EXPECT_EQ(log.size() - 1 + std::stoul(m[1]), 405u);
    // The second line is still the probe's first call: a full log keeps its oldest lines and drops
    // the new ones.
    EXPECT_EQ(log[1].substr(0, 5), "21 4A");
}

// The largest log: it reaches past the 64 KB of the helper's segment.
TEST(HelperLog, LogsizeMakesRoom) {
    Helper s;
    s.load("LOGSIZE 63\r\n");
    s.probe("D:400");
    s.dump();
    s.run();
    Lines log = s.log();
    // The same 405 lines as in the test above, this time with none dropped and so without a
    // DROPPED line at the end.
    EXPECT_EQ(log.size(), 405u);
    EXPECT_EQ(count_prefix(log, "21 19 AL=00 BX=0000 CX=0000 DX=0000 -> AX=1902 CF=0"), 400u);
}

TEST(HelperControl, ClearAndConfigStartOver) {
    Helper s;
    s.write("A.TXT", "a");
    s.load("KEYS 1E61\r\nFAIL 3D 1 0005\r\n");
    s.write("CFG2.TXT", "KEYS 2E63\r\n");
    // FIRST.TXT does not exist, yet the probe sees error 5 and not 2: the injected failure answers
    // before DOS can.
    s.probe("O:FIRST.TXT K", "P1.TXT");
    // /CLEAR keeps the script and winds it back: the key 1E61 comes again, and the next open is
    // again the first one and fails. The log is emptied, which takes FIRST.TXT out of it.
    s.cmd("TBHELP /CLEAR > CLEAR.TXT");
    s.probe("O:A.TXT K", "P2.TXT");
    // /CONFIG replaces the script, so no FAIL is left and the open succeeds. It does not empty the
    // log: the second probe's lines are still there in the dump.
    s.cmd("TBHELP /CONFIG CFG2.TXT > CONF.TXT");
    s.probe("O:A.TXT K", "P3.TXT");
    s.dump();
    // Installing again has to be refused with code 1. It comes after the dump, so it cannot
    // disturb the log under test.
    s.cmd("TBHELP CFG.TXT > AGAIN.TXT");
    s.errorlevel_to("RC.TXT");
    s.run();
    EXPECT_EQ(s.out("P1.TXT"), (Lines{"O AX=0005 CF=1", "K 1E61"}));
    EXPECT_EQ(s.out("P2.TXT"), (Lines{"O AX=0005 CF=1", "K 1E61"})) << "counters and keys reset";
    EXPECT_EQ(s.out("P3.TXT"), (Lines{"O AX=0005 CF=0", "K 2E63"})) << "new script";
    EXPECT_EQ(s.read("CLEAR.TXT"), "CLEARED\r\n");
    EXPECT_EQ(s.read("CONF.TXT"), "CONFIGURED\r\n");
    EXPECT_EQ(s.read("AGAIN.TXT"), "TBHELP already installed\r\n");
    EXPECT_EQ(s.rc("RC.TXT"), 1);
    Lines log = s.log();
    EXPECT_EQ(s.read("LOG.TXT").find("FIRST.TXT"), std::string::npos) << "cleared";
    EXPECT_EQ(count_prefix(log, "21 4B"), 2u) << "the second and third probe, nothing of TBHELP";
    EXPECT_TRUE(in_order(log, {"21 3D AL=00 BX=0000 CX=0000 DX=#### NAME=A.TXT FAIL -> AX=0005 CF=1",
                               "16 00 -> 1E61", "   -> AX=#### CF=0 (21 4B)",
                               "21 3D AL=00 BX=0000 CX=0000 DX=#### NAME=A.TXT -> AX=#### CF=0",
                               "16 00 -> 2E63", "   -> AX=#### CF=0 (21 4B)"}));
}

TEST(HelperControl, RefusesBadConfigAndAbsentResident) {
    Helper s;
    // Nothing is resident yet. The scenario installs by hand and without load(), because it needs
    // the state before an installation and a configuration that is refused.
    s.cmd("TBHELP /DUMP C:\\LOG.TXT > NOTRES.TXT");
    // G is no hex digit. The good first line shows that the message counts lines from 1 and names
    // the one at fault.
    s.write("BAD.TXT", "KEYS 1C0D\r\nKEYS 1C0G\r\n");
    s.cmd("TBHELP BAD.TXT > BAD.OUT");
    s.errorlevel_to("RC.TXT");
    s.cmd("TBHELP /CLEAR > NOTRES2.TXT");
    s.run();
    EXPECT_EQ(s.read("NOTRES.TXT"), "TBHELP not resident\r\n");
    EXPECT_EQ(s.read("BAD.OUT"), "TBHELP: BAD.TXT: bad line 2\r\n");
    EXPECT_EQ(s.rc("RC.TXT"), 1);
    EXPECT_EQ(s.read("NOTRES2.TXT"), "TBHELP not resident\r\n") << "the bad config installed nothing";
}

// expected is the probe's full output, compared line by line. The blank at the end of a CHANGED
// list is part of it.
struct Dos2Case {
    const char* what;
    const char* config;
    const char* probe;
    Lines expected;
};
void PrintTo(const Dos2Case& c, std::ostream* os) { *os << c.what; }

class HelperDos2 : public ::testing::TestWithParam<Dos2Case> {};

TEST_P(HelperDos2, ClobbersEverythingButCsIp) {
    const Dos2Case& c = GetParam();
    Helper s;
    s.load(c.config);
    s.probe(c.probe);
    s.errorlevel_to("RC.TXT");
    s.run();
    EXPECT_EQ(s.out(), c.expected) << c.what;
    // The probe must come to its normal end even where the registers were spoilt.
    EXPECT_EQ(s.rc("RC.TXT"), 0) << c.what;
}

// U relies on its registers after the EXEC and reports those that changed; E gets by without them
// and reports the child's code. The failed EXEC loses the same registers, and the line "D" is
// missing because no child ran. It is call 2 of 4Bh, as the shell's EXEC of the probe is call 1.
const Dos2Case kDos2[] = {
    {"registers trusted, DOS 2.x", "DOS2\r\n", "U:C:\\HPROBE.EXE D:1",
     {"D", "U CF=0 CHANGED=SS SP DS ES FS GS BP SI DI BX CX DX ", "END"}},
    {"a failed EXEC, DOS 2.x", "DOS2\r\nFAIL 4B 2 0002\r\n", "U:C:\\HPROBE.EXE D:1",
     {"U CF=1 CHANGED=SS SP DS ES FS GS BP SI DI BX CX DX ", "END"}},
    {"robust EXEC, DOS 2.x", "DOS2\r\n", "E:C:\\HPROBE.EXE D:1", {"D", "E RC=00", "END"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, HelperDos2, ::testing::ValuesIn(kDos2), ByWhat());

TEST(HelperDos2, OffItPassesOnWhatDosReturns) {
    Helper s;
    // This probe has to come before load(): it records what DOSBox does with no helper resident,
    // and the same probe is then compared with it.
    s.probe("U:C:\\HPROBE.EXE D:1", "BARE.TXT");
    s.load("\r\n");
    s.probe("U:C:\\HPROBE.EXE D:1");
    s.run();
    // DOSBox hands back the child's FS and CX; the helper adds nothing.
    EXPECT_EQ(s.out("BARE.TXT"), (Lines{"D", "U CF=0 CHANGED=FS CX ", "END"}));
    EXPECT_EQ(s.out(), s.out("BARE.TXT"));
}

// What DOS and TSRs do on a real PC, on the calls of the target: HPROBE.EXE
// is the target, OTHER.EXE (the same program) is not.
struct Target : Helper {
    // The same binary under a second name: where the two behave differently, the helper told them
    // apart by the name given to TARGET.
    Target() {
        put(dos_program("HPROBE.EXE"), "OTHER.EXE");
        write("A.TXT", "a");
    }
};

// The CS the helper learnt for each run of the target, in order.
std::vector<std::string> target_cs(const Lines& log) {
    // The segment is kept as text, since it is compared with other log text. The length of the
    // result tells how often the target was started.
    std::vector<std::string> cs;
    std::regex re("TARGET HPROBE\\.EXE CS=([0-9A-F]{4})");
    std::smatch m;
    for (auto& l : log)
        if (std::regex_match(l, m, re)) cs.push_back(m[1]);
    return cs;
}

// out has to be the probe's complete output, while log holds patterns for in_order, which allows
// other lines in between. An empty out stands for a program that was ended before it wrote its
// lines.
struct ModeCase {
    std::string what;
    std::string config;  // after "TARGET HPROBE.EXE"
    std::string probe;
    int rc;
    Lines out, log;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.what; }

class HelperCrit : public ::testing::TestWithParam<ModeCase> {};
class HelperBreak : public ::testing::TestWithParam<ModeCase> {};

// Shared by the critical error and the Ctrl-Break cases: one run of the target under the row's
// configuration, then its output, exit code and log.
void run_mode(const ModeCase& c) {
    Target s;
    // One row opens A:\X.TXT to see its drive reported as AL=00, so the drive and the file are set
    // up for every row.
    s.mount_folder('A', "a");
    s.write("A:\\X.TXT", "x");
    // TARGET goes first because a CRITERR line with no TARGET before it is refused.
    s.load(std::string("TARGET HPROBE.EXE\r\n") + c.config);
    s.probe(c.probe);
    s.errorlevel_to("RC.TXT");
    s.dump();
    s.run();
    EXPECT_EQ(s.out(), c.out) << c.what;
    EXPECT_EQ(s.rc("RC.TXT"), c.rc) << c.what;
    Lines log = s.log();
    EXPECT_TRUE(in_order(log, c.log)) << c.what;
    // The helper's own handlers see the target's CS in the caller's frame.
    auto cs = target_cs(log);
    // Exactly one run is expected; the loop below relies on cs[0].
    ASSERT_EQ(cs.size(), 1u) << c.what;
    // Lines beginning with "24 " or "23 " come from the helper's own handlers. In rows where the
    // probe brings its own handler there are none, and the loop checks nothing.
    for (auto& l : log)
        if (l.rfind("24 ", 0) == 0 || l.rfind("23 ", 0) == 0)
            EXPECT_NE(l.find(" CS=" + cs[0] + " "), std::string::npos) << l;
}

// A probe's own INT 24h handler checks what DOS puts on its stack: the nine
// registers of the caller and its INT 21h frame (WRONG= lists what is not
// the caller's), AH AL DI, and the block-device header at BP:SI.
TEST_P(HelperCrit, RaisesAsDosAndActsOnTheAnswer) { run_mode(GetParam()); }

// After the function and call number, CRITERR takes AH, the error for DI and how often to raise
// it. Bits 3, 4 and 5 of AH allow Fail, Retry and Ignore: 38h allows all three, 18h no Ignore, 28h
// no Retry, 30h no Fail. A refused answer turns into Fail, or into Abort where Fail is not allowed
// either. The digits after H: are the probe's successive answers, 0 Ignore, 1 Retry, 2 Abort, 3
// Fail. An ignored open leaves AX=3D00 and opens nothing, so the next open gets handle 6.
const ModeCase kCrit[] = {
    {"Ignore: success without DOS", "CRITERR 3D 2\r\n", "H:0 R:A.TXT R:A.TXT R:A.TXT", 0,
     {"H", "R AX=0005 CF=0", "24 N=1 AH=38 AL=02 DI=0002 ATTR=0000 WRONG=", "R AX=3D00 CF=0",
      "R AX=0006 CF=0"},
     {"21 3D AL=00 BX=B1B2 CX=C1C2 DX=#### NAME=A.TXT -> AX=0005 CF=0",
      "21 3D AL=00 BX=B1B2 CX=C1C2 DX=#### NAME=A.TXT", "CRIT 3D AH=38 AL=02 DI=0002",
      "CRIT 3D AL=00 IGNORE -> AX=3D00 CF=0",
      "21 3D AL=00 BX=B1B2 CX=C1C2 DX=#### NAME=A.TXT -> AX=0006 CF=0"}},
    {"Retry: the call goes to DOS", "CRITERR 3D 1\r\n", "H:1 R:A.TXT", 0,
     {"H", "24 N=1 AH=38 AL=02 DI=0002 ATTR=0000 WRONG=", "R AX=0005 CF=0"},
     {"CRIT 3D AH=38 AL=02 DI=0002", "CRIT 3D AL=01 RETRY", "   -> AX=0005 CF=0 (21 3D)"}},
    {"Retry: raised again while times last", "CRITERR 3D 1 38 0002 3\r\n", "H:1 R:A.TXT", 0,
     {"H", "24 N=3 AH=38 AL=02 DI=0002 ATTR=0000 WRONG=", "R AX=0005 CF=0"},
     {"CRIT 3D AH=38 AL=02 DI=0002", "CRIT 3D AL=01 RETRY", "CRIT 3D AH=38 AL=02 DI=0002",
      "CRIT 3D AL=01 RETRY", "CRIT 3D AH=38 AL=02 DI=0002", "CRIT 3D AL=01 RETRY",
      "   -> AX=0005 CF=0 (21 3D)"}},
    {"Fail after a Retry, the error and drive of the path", "CRITERR 3D 1 38 0015 3\r\n",
     "H:13 R:A:\\X.TXT", 0,
     {"H", "24 N=2 AH=38 AL=00 DI=0015 ATTR=0000 WRONG=", "R AX=0053 CF=1"},
     {"CRIT 3D AH=38 AL=00 DI=0015", "CRIT 3D AL=01 RETRY", "CRIT 3D AH=38 AL=00 DI=0015",
      "CRIT 3D AL=03 FAIL -> AX=0053 CF=1"}},
    {"Abort ends the program with code 2", "CRITERR 3D 1\r\n", "H:2 R:A.TXT", 2, {},
     {"CRIT 3D AH=38 AL=02 DI=0002", "CRIT 3D AL=02 ABORT", "   -> AX=#### CF=0 (21 4B)"}},
    {"a write sets AH bit 0", "CRITERR 40 1\r\n", "H:3 C:NEW.TXT W:10", 0,
     {"H", "C AX=0005 CF=0", "24 N=1 AH=39 AL=02 DI=0002 ATTR=0000 WRONG=", "W AX=0053 CF=1 CX=000A"},
     {"21 40 AL=00 BX=0005 CX=000A DX=####", "CRIT 40 AH=39 AL=02 DI=0002",
      "CRIT 40 AL=03 FAIL -> AX=0053 CF=1"}},
    {"Ignore of a write: every byte reported written", "CRITERR 40 1\r\n", "H:0 C:NEW.TXT W:10", 0,
     {"H", "C AX=0005 CF=0", "24 N=1 AH=39 AL=02 DI=0002 ATTR=0000 WRONG=", "W AX=000A CF=0 CX=000A"},
     {"21 40 AL=00 BX=0005 CX=000A DX=####", "CRIT 40 AH=39 AL=02 DI=0002",
      "CRIT 40 AL=00 IGNORE -> AX=000A CF=0"}},
    {"Ignore or Retry not allowed: Fail", "CRITERR 3D 1 18\r\nCRITERR 3D 2 28\r\n",
     "H:01 R:A.TXT R:A.TXT", 0,
     {"H", "24 N=1 AH=18 AL=02 DI=0002 ATTR=0000 WRONG=", "R AX=0053 CF=1",
      "24 N=1 AH=28 AL=02 DI=0002 ATTR=0000 WRONG=", "R AX=0053 CF=1"},
     {"CRIT 3D AL=00 FAIL -> AX=0053 CF=1", "CRIT 3D AL=01 FAIL -> AX=0053 CF=1"}},
    {"Fail not allowed (DOS 3.0): Abort", "CRITERR 3D 1 30\r\n", "H:3 R:A.TXT", 2, {},
     {"CRIT 3D AH=30 AL=02 DI=0002", "CRIT 3D AL=03 ABORT"}},
    {"Ignore not allowed, nor Fail: Abort", "CRITERR 3D 1 10\r\n", "H:0 R:A.TXT", 2, {},
     {"CRIT 3D AH=10 AL=02 DI=0002", "CRIT 3D AL=00 ABORT"}},
    {"the helper's own handler answers from its list", "CRITANSWER 1 3\r\nCRITERR 3D 1 38 0002 3\r\n",
     "R:A.TXT", 0, {"R AX=0053 CF=1"},
     {"CRIT 3D AH=38 AL=02 DI=0002", "24 AH=38 AL=02 DI=0002 CS=#### -> AL=01", "CRIT 3D AL=01 RETRY",
      "CRIT 3D AH=38 AL=02 DI=0002", "24 AH=38 AL=02 DI=0002 CS=#### -> AL=03",
      "CRIT 3D AL=03 FAIL -> AX=0053 CF=1"}},
    {"its last answer again once the list is used up", "CRITANSWER 1\r\nCRITERR 3D 1 38 0002 2\r\n",
     "R:A.TXT", 0, {"R AX=0005 CF=0"},
     {"24 AH=38 AL=02 DI=0002 CS=#### -> AL=01", "CRIT 3D AL=01 RETRY",
      "24 AH=38 AL=02 DI=0002 CS=#### -> AL=01", "CRIT 3D AL=01 RETRY", "   -> AX=0005 CF=0 (21 3D)"}},
    {"without a list it fails the call", "CRITERR 3D 1\r\n", "R:A.TXT", 0, {"R AX=0053 CF=1"},
     {"24 AH=38 AL=02 DI=0002 CS=#### -> AL=03", "CRIT 3D AL=03 FAIL -> AX=0053 CF=1"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, HelperCrit, ::testing::ValuesIn(kCrit), ByWhat());

// Ctrl-Break before the call, on the caller's stack with its registers; a
// resumed call is counted once (the FAIL takes the third call). Each case
// also with FreeDOS's frame, which the probe's handler is told to expect:
// the stub between its own frame and the caller's.
TEST_P(HelperBreak, RaisesBeforeTheCall) { run_mode(GetParam()); }

// In the first row the break hits the second open. Were the resumed call counted again, it would
// be the third and FAIL would take it; instead it returns handle 6 and the third R fails. An empty
// WRONG= means that the handler found the caller's registers and frame as expected. The last row
// has no B:, so the helper's own handler answers.
const ModeCase kBreak[] = {
    {"IRET: the call goes on", "BREAK 3D 2\r\nFAIL 3D 3 0005\r\n", "B:I R:A.TXT R:A.TXT R:A.TXT", 0,
     {"B", "R AX=0005 CF=0", "23 N=1 WRONG=", "R AX=0006 CF=0", "R AX=0005 CF=1"},
     {"21 3D AL=00 BX=B1B2 CX=C1C2 DX=#### NAME=A.TXT -> AX=0005 CF=0", "BREAK 3D", "BREAK 3D -> IRET",
      "21 3D AL=00 BX=B1B2 CX=C1C2 DX=#### NAME=A.TXT -> AX=0006 CF=0",
      "21 3D AL=00 BX=B1B2 CX=C1C2 DX=#### NAME=A.TXT FAIL -> AX=0005 CF=1"}},
    {"RETF with CF clear: the call goes on", "BREAK 3D 1\r\n", "B:C R:A.TXT", 0,
     {"B", "23 N=1 WRONG=", "R AX=0005 CF=0"},
     {"BREAK 3D", "BREAK 3D -> RETF CF=0", "21 3D AL=00 BX=B1B2 CX=C1C2 DX=#### NAME=A.TXT -> AX=0005 CF=0"}},
    {"RETF with CF set: ends with code 1", "BREAK 3D 1\r\n", "B:S R:A.TXT", 1, {},
     {"BREAK 3D", "BREAK 3D -> RETF CF=1 ABORT", "   -> AX=#### CF=0 (21 4B)"}},
    {"the helper's own handler aborts", "BREAK 3D 1\r\n", "R:A.TXT", 1, {},
     {"BREAK 3D", "23 CS=#### -> RETF CF=1", "BREAK 3D -> RETF CF=1 ABORT"}},
};
// Doubles the table: four rows become eight, the second half run with the other frame.
std::vector<ModeCase> with_freedos_frame(const std::vector<ModeCase>& rows) {
    std::vector<ModeCase> all = rows;
    // The loop runs over rows and not over all, which grows inside it, and takes a copy of each
    // row so that it can be changed.
    for (ModeCase c : rows) {
        c.what += ", FreeDOS's frame";
        c.config = "BREAKFRAME FREEDOS\r\n" + c.config;
        // The letter goes behind the handler's mode: "B:I R:A.TXT" becomes "B:IF R:A.TXT". A row
        // without B: keeps its probe, since no handler of the probe's has to be told.
        size_t b = c.probe.find("B:");
        if (b != std::string::npos) c.probe.insert(b + 3, "F");
        all.push_back(c);
    }
    return all;
}
INSTANTIATE_TEST_SUITE_P(Cases, HelperBreak,
                         ::testing::ValuesIn(with_freedos_frame({std::begin(kBreak), std::end(kBreak)})), ByWhat());

// The probe's handler that expects the other DOS's frame finds it wrong.
TEST(HelperBreak, TheProbeTellsTheFramesApart) {
    // The counterpart to the cases above: it shows that an empty WRONG= there means something. The
    // helper raises its default frame first, and the probe expects the FreeDOS one and then the
    // default.
    Target s;
    s.load("TARGET HPROBE.EXE\r\nBREAK 3D 1\r\nBREAK 3D 2\r\n");
    s.probe("B:IF R:A.TXT B:I R:A.TXT");
    s.write("FD.CFG", "TARGET HPROBE.EXE\r\nBREAKFRAME FREEDOS\r\nBREAK 3D 1\r\nBREAK 3D 2\r\n");
    // The new configuration starts the call counts again, so the opens of the second probe are
    // once more calls 1 and 2, and both meet a break.
    s.cmd("TBHELP /CONFIG FD.CFG > NUL");
    s.probe("B:I R:A.TXT B:IF R:A.TXT", "FD.TXT");
    s.run();
    // Within each probe the first handler expects the wrong frame and lists what differs, and the
    // second finds nothing wrong. The open goes on in either case, with handles 5 and 6.
    EXPECT_EQ(s.out(), (Lines{"B", "23 N=1 WRONG=IP CS FL ST ", "R AX=0005 CF=0", "B", "23 N=1 WRONG=",
                              "R AX=0006 CF=0"}));
    EXPECT_EQ(s.out("FD.TXT"), (Lines{"B", "23 N=1 WRONG=IP CS FL ", "R AX=0005 CF=0", "B", "23 N=1 WRONG=",
                                      "R AX=0006 CF=0"}));
}

// CRITBREAK: the helper's own INT 24h handler meets a ^C in its question,
// as MS-DOS 4.00's shell does, and DOS raises INT 23h over the handler's
// own INT 21h frame (the handler's segment where the interrupted call's CS
// lies, in either DOS's frame). IRET or RETF with CF clear: the question
// is answered as usual; abort ends the current process.
struct CritBreakCase {
    // Becomes part of the gtest name, where only letters, digits and underscores are fit. The
    // wording with blanks and colons is kept in what.
    const char* name;
    std::string what, config, probe;
    int rc;
    Lines out, log;
    bool own_23;  // the helper's own INT 23h handler is called
};
void PrintTo(const CritBreakCase& c, std::ostream* os) { *os << c.what; }
// the second: the helper's BREAKFRAME
class HelperCritBreak : public ::testing::TestWithParam<std::tuple<CritBreakCase, std::string>> {};

TEST_P(HelperCritBreak, RaisesInTheQuestionAndActsOnTheAnswer) {
    const auto& [c, frame] = GetParam();
    Target s;
    s.load(std::string("TARGET HPROBE.EXE\r\nBREAKFRAME ") + frame + "\r\n" + c.config);
    std::string probe = c.probe;
    // With FreeDOS's frame the probe's handler has to be told, as in with_freedos_frame. Rows
    // without B: are left as they are.
    if (size_t b = probe.find("B:"); b != std::string::npos && frame == "FREEDOS")
        probe.insert(b + 3, "F");
    // Notes the segment of the INT 24h handler that a program finds when it starts, which is the
    // helper's own. This is a run of HPROBE.EXE too, so the target is learnt twice and the probe
    // under test is cs[1].
    s.probe("G:24", "SEG.TXT");
    s.probe(probe);
    s.errorlevel_to("RC.TXT");
    s.dump();
    s.run();
    Lines log = s.log();
    EXPECT_EQ(s.rc("RC.TXT"), c.rc) << c.what;
    EXPECT_EQ(s.out(), c.out) << c.what;
    EXPECT_TRUE(in_order(log, c.log)) << c.what;
    Lines seg = s.out("SEG.TXT");
    // seg[0] is read in the loop below, so the one line has to be there.
    ASSERT_EQ(seg.size(), 1u);
    size_t own = 0;
    auto cs = target_cs(log);
    ASSERT_EQ(cs.size(), 2u);
    for (auto& l : log) {
        // the question is the target's, once the handler's frame is gone
        if (l.rfind("24 AH=", 0) == 0) EXPECT_NE(l.find(" CS=" + cs[1] + " "), std::string::npos) << l;
        // From "23 CS=1234 -> ..." this takes "CS=1234" and compares it with the segment behind
        // the first five characters of the G line. It differs from the check in run_mode, where
        // the interrupted call is the target's.
        if (l.rfind("23 CS=", 0) == 0) {
            ++own;
            EXPECT_EQ(l.substr(3, 7), "CS=" + seg[0].substr(5)) << "the interrupted call is the handler's own";
        }
    }
    // Without this count a run in which the helper's handler was not called would pass the loop
    // unnoticed.
    EXPECT_EQ(own, c.own_23 ? 1u : 0u) << c.what;
}

// The list after WRONG= is expected here: the interrupted call is the INT 24h handler's, so the
// registers and the return address are not the probe's. In the last row the first question is
// answered with Retry undisturbed, the second meets the break and is then answered with Retry as
// well, so the probe's handler counts N=1.
const CritBreakCase kCritBreak[] = {
    {"OwnHandlerAborts", "the helper's own INT 23h aborts: no answer, the program ends",
     "CRITERR 3D 1\r\nCRITBREAK 1\r\n", "R:A.TXT", 1, {},
     {"CRIT 3D AH=38 AL=02 DI=0002", "24 BREAK", "23 CS=#### -> RETF CF=1", "24 BREAK -> RETF CF=1 ABORT",
      "   -> AX=#### CF=0 (21 4B)"},
     true},
    {"Iret", "IRET: then the answer", "CRITANSWER 1\r\nCRITERR 3D 1\r\nCRITBREAK 1\r\n", "B:I R:A.TXT", 0,
     {"B", "23 N=1 WRONG=AX SI DI BP IP CS FL ", "R AX=0005 CF=0"},
     {"CRIT 3D AH=38 AL=02 DI=0002", "24 BREAK", "24 BREAK -> IRET", "24 AH=38 AL=02 DI=0002 CS=#### -> AL=01",
      "CRIT 3D AL=01 RETRY", "   -> AX=0005 CF=0 (21 3D)"},
     false},
    {"RetfCarryClear", "RETF with CF clear: then the answer", "CRITANSWER 3\r\nCRITERR 3D 1\r\nCRITBREAK 1\r\n",
     "B:C R:A.TXT", 0, {"B", "23 N=1 WRONG=AX SI DI BP IP CS FL ", "R AX=0053 CF=1"},
     {"24 BREAK", "24 BREAK -> RETF CF=0", "24 AH=38 AL=02 DI=0002 CS=#### -> AL=03",
      "CRIT 3D AL=03 FAIL -> AX=0053 CF=1"},
     false},
    {"OnlyTheNthQuestion", "only in the nth question", "CRITANSWER 1\r\nCRITERR 3D 1 38 0002 2\r\nCRITBREAK 2\r\n",
     "B:I R:A.TXT", 0,
     {"B", "23 N=1 WRONG=AX SI DI BP IP CS FL ", "R AX=0005 CF=0"},
     {"CRIT 3D AH=38 AL=02 DI=0002", "24 AH=38 AL=02 DI=0002 CS=#### -> AL=01", "CRIT 3D AL=01 RETRY",
      "CRIT 3D AH=38 AL=02 DI=0002", "24 BREAK", "24 BREAK -> IRET", "24 AH=38 AL=02 DI=0002 CS=#### -> AL=01",
      "CRIT 3D AL=01 RETRY", "   -> AX=0005 CF=0 (21 3D)"},
     false},
};
INSTANTIATE_TEST_SUITE_P(Cases, HelperCritBreak,
                         ::testing::Combine(::testing::ValuesIn(kCritBreak), ::testing::Values("MSDOS", "FREEDOS")),
                         [](const auto& info) {
                             // Gives names such as Iret_FREEDOS. The inner parentheses join "_" to
                             // a std::string first; two plain char pointers could not be added.
                             return std::get<0>(info.param).name + ("_" + std::get<1>(info.param));
                         });

// The target is learnt at each EXEC of HPROBE.EXE and forgotten when it
// ends: OTHER.EXE, loaded where it was, or its parent, is not touched.
// CRITERR counts the target's calls only, across its runs.
TEST(HelperTarget, OnlyTheTargetsCallsCount) {
    // The target's opens are numbered across its runs: P1 makes number 1, P3 number 2, the child
    // in P4 numbers 3 and 4. So P3 and the child's second open fail, and the opens of OTHER count
    // for nothing.
    Target s;
    s.load("TARGET HPROBE.EXE\r\nCRITERR 3D 2\r\nCRITERR 3D 4\r\n");
    s.cmd("HPROBE R:A.TXT > P1.TXT");
    s.cmd("OTHER R:A.TXT R:A.TXT > P2.TXT");
    s.cmd("HPROBE R:A.TXT > P3.TXT");
    // OTHER opens the file itself and then runs HPROBE with the other two opens. The child's first
    // open returns 6, as handle 5 is already in use by its parent.
    s.cmd("OTHER R:A.TXT E:C:\\HPROBE.EXE R:A.TXT R:A.TXT > P4.TXT");
    s.cmd("OTHER R:A.TXT > P5.TXT");
    s.dump();
    s.run();
    EXPECT_EQ(s.out("P1.TXT"), (Lines{"R AX=0005 CF=0"}));
    EXPECT_EQ(s.out("P2.TXT"), (Lines{"R AX=0005 CF=0", "R AX=0006 CF=0"}));
    EXPECT_EQ(s.out("P3.TXT"), (Lines{"R AX=0053 CF=1"}));
    EXPECT_EQ(s.out("P4.TXT"),
              (Lines{"R AX=0005 CF=0", "R AX=0006 CF=0", "R AX=0053 CF=1", "E RC=00", "END"}));
    EXPECT_EQ(s.out("P5.TXT"), (Lines{"R AX=0005 CF=0"}));
    Lines log = s.log();
    auto cs = target_cs(log);
    ASSERT_EQ(cs.size(), 3u);
    // With equal load addresses a helper that went by the segment alone would take the OTHER runs
    // for the target.
    EXPECT_EQ(cs[0], cs[1]) << "both runs from the shell load at one place, as OTHER does";
    EXPECT_NE(cs[2], cs[0]) << "the child is loaded above its parent";
    EXPECT_EQ(count_prefix(log, "CRIT 3D AH="), 2u);
}

// A careless TSR on the target's INT 10h, 16h and 21h calls: the upper
// halves and FS GS are garbage, the low halves (and DS ES) what the BIOS or
// DOS returned, the same as for a program that is not the target.
class HelperClobber : public ::testing::TestWithParam<const char*> {};

// The parameter is an extra line for the configuration: with KEYS the helper answers INT 16h
// itself, without it the BIOS does, and the registers have to be spoilt on both paths.
TEST_P(HelperClobber, SpoilsTheUpperHalvesOfTheTarget) {
    Target s;
    s.load(std::string("TARGET HPROBE.EXE\r\nCLOBBER\r\n") + GetParam());
    // X prints one line for each of its three calls. OTHER runs the same calls for comparison,
    // under the same configuration.
    s.cmd("HPROBE X > P1.TXT");
    s.cmd("OTHER X > P2.TXT");
    s.run();
    Lines target = s.out("P1.TXT"), other = s.out("P2.TXT");
    ASSERT_EQ(target.size(), 3u) << s.read("P1.TXT");
    ASSERT_EQ(other.size(), 3u) << s.read("P2.TXT");
    // 34 characters are seven words of four digits with six blanks between them. The groups are
    // the call, the low halves, the high halves and FS with GS.
    std::regex re("(X..) LOW=(.{34}) HIGH=(.{34}) (FS=.... GS=....) DS ES KEPT");
    for (size_t i = 0; i < 3; ++i) {
        std::smatch t, o;
        ASSERT_TRUE(std::regex_match(target[i], t, re)) << target[i];
        ASSERT_TRUE(std::regex_match(other[i], o, re)) << other[i];
        EXPECT_EQ(t[1], o[1]);
        EXPECT_EQ(t[2], o[2]) << t[1] << ": the low halves as returned";
        // The first four words with their blanks take 20 characters; SI, DI and BP are what is
        // left.
        EXPECT_EQ(o[2].str().substr(20), "5152 D1D2 B3B4") << "SI DI BP kept";
        EXPECT_EQ(t[3], "BAD0 BAD1 BAD2 BAD3 BAD4 BAD5 BAD6") << t[1];
        EXPECT_EQ(t[4], "FS=BAD7 GS=BAD8") << t[1];
        // The values the probe itself had put there are still in place, so the helper left this
        // program's registers alone.
        EXPECT_EQ(o[3], "5A00 5A01 5A02 5A03 5A04 5A05 5A06") << o[1] << ": not the target";
        EXPECT_EQ(o[4], "FS=5A07 GS=5A08") << o[1];
    }
}
// As with the exhausted keys, the name depends on the index, so a third value would need a name of
// its own.
INSTANTIATE_TEST_SUITE_P(Cases, HelperClobber, ::testing::Values("", "KEYS 1E61\r\n"),
                         [](const auto& info) { return info.index ? "WithKeys" : "WithoutKeys"; });

TEST(HelperTarget, RefusesBadLines) {
    struct Bad {
        const char* config;
        const char* said;
    };
    // Each refused row has one fault: a call number or repeat count of 0, a value too large for a
    // byte, a missing or surplus argument, an unknown word. The line number in the message shows
    // that the lines before it were accepted.
    const Bad bad[] = {
        {"NOLOG\r\nCRITERR 3D 1\r\n", "bad line 2"},  // no TARGET
        {"TARGET A.EXE\r\nTARGET B.EXE\r\n", "bad line 2"},
        {"TARGET A.EXE\r\nCRITERR 3D 0\r\n", "bad line 2"},
        {"TARGET A.EXE\r\nCRITERR 3D 1 100\r\n", "bad line 2"},
        {"TARGET A.EXE\r\nCRITERR 3D 1 38 0002 0\r\n", "bad line 2"},
        {"TARGET A.EXE\r\nBREAK 3D 1 38\r\n", "bad line 2"},
        {"BREAKFRAME\r\n", "bad line 1"},
        {"NOLOG\r\nBREAKFRAME DRDOS\r\n", "bad line 2"},
        {"CRITBREAK 0\r\n", "bad line 1"},
        {"CRITBREAK 1 2\r\n", "bad line 1"},
        {"TICKS 1\r\n", "bad line 1"},
        {"TICKSET 19 1 1800B0\r\n", "bad line 1"},  // the BIOS never gets there
        {"TICKSET 19 0 0\r\n", "bad line 1"},
        {"TICKSET 19 1\r\n", "bad line 1"},
        {"CRITANSWER 1 100\r\n", "bad line 1"},
        {"CLOBBER\r\nTARGET A.EXE\r\n", "TBHELP installed"},  // last: it stays
    };
    Helper s;
    // The installs share one session, and a refused one has to leave nothing resident. Were one
    // accepted by mistake, the rows after it would be told "already installed" and fail as well,
    // so the first failure is the one to look at.
    for (size_t i = 0; i < std::size(bad); ++i) {
        std::string n = std::to_string(i);
        s.write("B" + n + ".CFG", bad[i].config);
        s.cmd("TBHELP B" + n + ".CFG > B" + n + ".OUT");
    }
    s.run();
    for (size_t i = 0; i < std::size(bad); ++i)
        EXPECT_NE(s.read("B" + std::to_string(i) + ".OUT").find(bad[i].said), std::string::npos)
            << bad[i].config << s.read("B" + std::to_string(i) + ".OUT");
}

}  // namespace
