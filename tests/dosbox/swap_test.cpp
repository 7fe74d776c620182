// The swap store on the real code in DOSBox, through SWAPDRV.EXE: files,
// pieces, prompts, the write error report, the fatal stop on a bad
// read-back, and the parts' check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/far.h"
#include "dosbox.h"
#include "screen_texts.h"
#include "swaprun/checksum.h"
#include "swaprun/plan.h"

namespace {

namespace fs = std::filesystem;

const std::string kFirst = kSwap1 + kInserted;
const std::string kSecond = kSwap2 + kInserted;
const std::string kErrorReport = kErrorWriting + kReturn;

// The driver's fill: word j of the block.
std::string pattern(size_t from, size_t bytes) {
    std::string s;
    for (size_t j = from / 2; j < (from + bytes) / 2; ++j) {
        uint16_t w = (uint16_t)(j * 40503u + (j >> 16) * 12345u + 0x1234);
        s += (char)w;
        s += (char)(w >> 8);
    }
    return s;
}

// A driver line "KEY=value"; the messages have no '='.
std::string field(const std::string& out, const std::string& key) {
    for (auto& l : lines(out))
        if (l.rfind(key + "=", 0) == 0) return l.substr(key.size() + 1);
    return "";
}

std::string without_fields(const std::string& out) {
    std::string m;
    size_t start = 0;
    while (start < out.size()) {
        size_t eol = out.find("\r\n", start);
        size_t end = eol == std::string::npos ? out.size() : eol + 2;
        std::string l = out.substr(start, end - start);
        size_t eq = l.find('='), sp = l.find(' ');
        bool is_field = eq != std::string::npos && (sp == std::string::npos || eq < sp);
        if (!is_field) m += l;
        start = end;
    }
    return m;
}

template <class C>
std::string name_of(const ::testing::TestParamInfo<C>& info) {
    std::string n;
    for (const char* p = info.param.what; *p; ++p) n += isalnum((unsigned char)*p) ? *p : '_';
    return n;
}

// " K=1C0D,..." with one CR for each prompt in `screen`.
std::string crs(const std::string& screen) {
    std::string keys;
    for (size_t at = 0; (at = screen.find("[ENTER] when", at)) != std::string::npos; ++at)
        keys += keys.empty() ? " K=1C0D" : ",1C0D";
    return keys;
}

struct Swap : Dosbox {
    Swap() { setup(); }
    explicit Swap(const std::string& name) : Dosbox(name) { setup(); }
    void setup() {
        put(dos_program("SWAPDRV.EXE"), "SWAPDRV.EXE");
        mount_folder('A', "a", true);
    }
    void system_directory() { fs::create_directories(c() / "3D" / "3DSYS"); }
    // The swap leaves its drive current; the batch lines need C:.
    void drive(const std::string& args, bool keep_rc = true) {
        cmd("C:\\SWAPDRV " + args + " >> C:\\OUT.TXT");
        if (keep_rc) errorlevel_to("C:\\RC.TXT");
        cmd("c:");
    }
    // The resident test helper under the driver, with its config; dump()
    // after the driver lines writes its log.
    void helper(const std::string& config) {
        put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
        write("CFG.TXT", config + "DUMPTO C:\\LOG.TXT\r\n");
        cmd("TBHELP C:\\CFG.TXT > NUL");
    }
    void dump() { cmd("C:\\TBHELP /DUMP C:\\LOG.TXT > NUL"); }
    std::vector<std::string> log() const { return lines(read("LOG.TXT")); }
    // CX of every Read or Write of a swap piece: those start at offset 0 and
    // never go to the console.
    std::vector<std::string> pieces(const std::string& fn) const {
        std::vector<std::string> out;
        for (auto& l : log())
            if (l.rfind("21 " + fn, 0) == 0 && l.find("DX=0000") != std::string::npos &&
                l.find("BX=0001") == std::string::npos)
                out.push_back(l.substr(l.find("CX=") + 3, 4));
        return out;
    }
    std::string out() const { return read("OUT.TXT"); }
    std::string messages() const { return without_fields(out()); }
    std::string get(const std::string& key) const { return field(out(), key); }
};

struct ModeCase {
    const char* what;
    const char* args;
    std::string prompts;  // what the screen shows, in order
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.what; }

class RoundTrip : public ::testing::TestWithParam<ModeCase> {};

// A CR for every prompt waits in the buffer from the start.
TEST_P(RoundTrip, BytesComeBackEqualAfterThePromptsOfTheMode) {
    const ModeCase& c = GetParam();
    Swap s;
    s.system_directory();
    s.drive(std::string(c.args) + crs(c.prompts));
    s.run();
    EXPECT_EQ(s.get("OUT"), "OK") << s.out();
    EXPECT_EQ(s.get("IN"), "DONE");
    EXPECT_EQ(s.get("BYTES"), "EQUAL");
    EXPECT_EQ(s.get("HANDLE"), "0000");
    EXPECT_EQ(s.messages(), c.prompts);
    EXPECT_EQ(s.rc("RC.TXT"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RoundTrip,
    ::testing::Values(ModeCase{"hard disk small", "F=00 P=0123", ""},
                      ModeCase{"hard disk half a megabyte", "F=00 P=8000", ""},
                      ModeCase{"hard disk empty block", "F=00 P=0", ""},
                      ModeCase{"two drives", "F=10 P=6001", kFirst},
                      ModeCase{"two drives by bit 5", "F=20 P=8000", kFirst},
                      ModeCase{"single drive one file", "F=40 P=4000", kFirst + kFirst},
                      ModeCase{"single drive exactly the first disk", "F=40 P=5000", kFirst + kFirst},
                      ModeCase{"single drive split", "F=40 P=8000", kFirst + kSecond + kFirst + kSecond},
                      ModeCase{"single drive wins over two", "F=70 P=5001",
                               kFirst + kSecond + kFirst + kSecond}),
    name_of<ModeCase>);

// SingleDrive's swap-out: the first file holds the first disk's 327,680
// bytes, the second file the rest, if any.
struct SplitCase {
    const char* what;
    const char* args;
    std::string screen;
    size_t second;  // the second file's bytes; 0: there is none
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.what; }

class SingleDriveSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SingleDriveSplit, FirstFileIsTheFirstDiskTheSecondTheRest) {
    const SplitCase& c = GetParam();
    Swap s;
    s.drive(c.args);
    s.run();
    EXPECT_EQ(s.get("OUT"), "OK");
    EXPECT_EQ(s.messages(), c.screen) << "a second-disk prompt only for a second file";
    const std::string first = s.read("A:\\SWAP1___.VKT");
    EXPECT_EQ(first.size(), 327680u);
    EXPECT_TRUE(first == pattern(0, 327680)) << "first file is the block";
    if (!c.second) {
        EXPECT_FALSE(s.exists("A:\\SWAP2___.VKT"));
        return;
    }
    const std::string second = s.read("A:\\SWAP2___.VKT");
    EXPECT_EQ(second.size(), c.second);
    EXPECT_TRUE(second == pattern(327680, c.second)) << hex(second.substr(0, 32));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SingleDriveSplit,
    ::testing::Values(SplitCase{"exactly the first disk", "F=40 P=5000 O K=1C0D", kFirst, 0},
                      SplitCase{"one paragraph more", "F=40 P=5001 O K=1C0D,1C0D", kFirst + kSecond, 16},
                      SplitCase{"a larger block", "F=40 P=8000 O K=1C0D,1C0D", kFirst + kSecond,
                                524288 - 327680}),
    name_of<SplitCase>);

TEST(HardDisk, SwapFileIsTheRawBlockAndIsDeletedAfterTheReadBack) {
    Swap s;
    s.system_directory();
    s.drive("S=01 P=1801 O");  // swap out only: the file stays
    s.drive("P=1801");
    s.run();
    EXPECT_EQ(s.messages(), "") << "no prompt on the hard disk";
    EXPECT_TRUE(s.read("\\3D\\3DSYS\\SWAP_01.VKT") == pattern(0, 0x18010));
    EXPECT_FALSE(s.exists("\\3D\\3DSYS\\SWAP___.VKT"));
    EXPECT_EQ(lines(s.out()).back(), "BYTES=EQUAL");
}

TEST(HardDisk, OldSwapFileIsCutByTheCreate) {
    for (const char* paras : {"0", "0002"}) {
        Swap s(std::string("HardDisk.OldSwapFile") + paras);
        s.system_directory();
        s.write("\\3D\\3DSYS\\SWAP___.VKT", std::string(100000, 'x'));
        s.drive(std::string("O P=") + paras);
        s.run();
        EXPECT_EQ(s.get("OUT"), "OK");
        EXPECT_EQ(hex(s.read("\\3D\\3DSYS\\SWAP___.VKT")), hex(pattern(0, std::stoul(paras, nullptr, 16) * 16)));
    }
}

struct StationCase {
    const char* what;
    const char* args;
    std::vector<std::string> files;
};
void PrintTo(const StationCase& c, std::ostream* os) { *os << c.what; }

class Station : public ::testing::TestWithParam<StationCase> {};

TEST_P(Station, CodeIsInEverySwapName) {
    const StationCase& c = GetParam();
    Swap s;
    s.system_directory();
    s.drive(std::string(c.args) + " O K=1C0D,1C0D");
    s.run();
    EXPECT_EQ(s.get("OUT"), "OK");
    for (auto& f : c.files) EXPECT_TRUE(s.exists(f)) << f;
}

INSTANTIATE_TEST_SUITE_P(
    Names, Station,
    ::testing::Values(StationCase{"AB hard disk", "S=AB P=10", {"\\3D\\3DSYS\\SWAP_AB.VKT"}},
                      StationCase{"AB floppies", "S=AB F=40 P=5010", {"A:\\SWAP1_AB.VKT", "A:\\SWAP2_AB.VKT"}},
                      StationCase{"none hard disk", "S=0 P=10", {"\\3D\\3DSYS\\SWAP___.VKT"}},
                      StationCase{"none floppies", "S=0 F=40 P=5010", {"A:\\SWAP1___.VKT", "A:\\SWAP2___.VKT"}}),
    name_of<StationCase>);

TEST(Station, NamesLineShowsAllThree) {
    Swap s;
    s.system_directory();
    s.drive("NAMES S=AB O P=1");
    s.drive("NAMES S=0 O P=1");
    s.run();
    std::vector<std::string> names;
    for (auto& l : lines(s.out()))
        if (l.rfind("NAMES=", 0) == 0) names.push_back(l.substr(6));
    EXPECT_EQ(names, (std::vector<std::string>{
                         "\\3D\\3DSYS\\SWAP_AB.VKT A:\\SWAP1_AB.VKT A:\\SWAP2_AB.VKT",
                         "\\3D\\3DSYS\\SWAP___.VKT A:\\SWAP1___.VKT A:\\SWAP2___.VKT"}));
}

struct KeyCase {
    const char* what;
    const char* keys;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

// The first-disk prompt of a TwoDrive swap-out; a 'b' typed after the keys
// must still wait afterwards: nothing empties the buffer.
class PromptKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PromptKeys, OnlyACarriageReturnAnswers) {
    Swap s;
    s.drive(std::string("F=10 P=10 O K=") + GetParam().keys + ",3062");
    s.run();
    EXPECT_EQ(s.messages(), kFirst);
    EXPECT_EQ(s.get("OUT"), "OK");
    EXPECT_EQ(s.get("KEYLEFT"), "3062");
}

INSTANTIATE_TEST_SUITE_P(Console, PromptKeys,
                         ::testing::Values(KeyCase{"enter", "1C0D"}, KeyCase{"keypad enter", "E00D"},
                                           KeyCase{"ctrl M", "320D"},
                                           KeyCase{"others dropped first", "1E61,3B00,4800,0300,011B,1C0D"}),
                         name_of<KeyCase>);

TEST(WriteError, NoSystemDirectoryReportsInTwoLinesThenTakesKeysUntilEnter) {
    Swap s;  // no \3D\3DSYS on C:
    s.drive("P=0800 K=1E61,3B00,1C0D,3062");
    s.run();
    EXPECT_EQ(s.messages(), kErrorReport);
    EXPECT_EQ(s.get("OUT"), "FAILED");
    EXPECT_EQ(s.get("HANDLE"), "0000");
    EXPECT_EQ(s.get("KEYLEFT"), "3062");
    EXPECT_EQ(s.get("BYTES"), "EQUAL") << "the block is still in place";
}

TEST(WriteError, SystemDriveThatCannotBeSelected) {
    Swap s;
    s.system_directory();
    s.drive("D=Q P=0800 K=1C0D");
    s.run();
    EXPECT_EQ(s.messages(), kErrorReport);
    EXPECT_EQ(s.get("OUT"), "FAILED");
    EXPECT_FALSE(s.exists("\\3D\\3DSYS\\SWAP___.VKT")) << "nothing on another drive";
}

// A 1.44 MB FAT image with about 40 KB free: the second 32 KB piece of a
// 64 KB block is cut short.
TEST(WriteError, FloppyThatFillsUpMidPiece) {
    Dosbox t;
    t.put(dos_program("SWAPDRV.EXE"), "SWAPDRV.EXE");
    fs::path img = t.dir() / "full.img", filler = t.dir() / "FILLER.BIN", left = t.dir() / "LEFT.BIN";
    std::ofstream(filler, std::ios::binary) << std::string(1457664 - 40960, 'f');
    ASSERT_EQ(std::system(("mformat -C -i " + img.string() + " -f 1440 :: && mcopy -i " + img.string() +
                           " " + filler.string() + " ::FILLER.BIN")
                              .c_str()),
              0);
    t.imgmount('A', img, "floppy");
    t.cmd("SWAPDRV F=10 P=1000 K=1C0D,1C0D > C:\\OUT.TXT");
    t.run();
    std::string out = t.read("OUT.TXT");
    EXPECT_EQ(without_fields(out), kFirst + kErrorReport);
    EXPECT_EQ(field(out, "OUT"), "FAILED");
    EXPECT_EQ(field(out, "HANDLE"), "0000");
    EXPECT_EQ(field(out, "BYTES"), "EQUAL");
    ASSERT_EQ(std::system(("mcopy -n -i " + img.string() + " ::SWAP1___.VKT " + left.string()).c_str()), 0)
        << "the partly written file stays";
    std::ifstream in(left, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_GT(got.size(), 32768u);
    EXPECT_LT(got.size(), 65536u);
    EXPECT_TRUE(got == pattern(0, got.size()));
}

struct BadFileCase {
    const char* what;
    std::string bytes;  // put over the swap file before the read-back
};
void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.what; }

// Hard disk: a swap file that is short or not this block's ends the run.
class BadReadBack : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadReadBack, EndsInTheFatalStop) {
    Swap s;
    s.system_directory();
    s.write("OTHER.BIN", GetParam().bytes);
    s.drive("P=1801 K=1E61 C=OTHER.BIN,\\3D\\3DSYS\\SWAP___.VKT");
    s.run();
    EXPECT_EQ(s.get("OUT"), "OK");
    EXPECT_EQ(s.messages(), kFatal);
    EXPECT_EQ(s.get("IN"), "") << "swap_in did not return";
    EXPECT_EQ(s.rc("RC.TXT"), 0);
}

std::string one_byte_changed() {
    std::string b = pattern(0, 0x18010);
    b[0x18010 - 3] ^= 0x40;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    HardDisk, BadReadBack,
    ::testing::Values(BadFileCase{"short by a paragraph", pattern(0, 0x18000)},
                      BadFileCase{"empty", ""},
                      BadFileCase{"same length other image", pattern(0x10, 0x18010)},
                      BadFileCase{"one byte changed in the last piece", one_byte_changed()}),
    name_of<BadFileCase>);

TEST(HardDisk, LongerFileOfTheSameImageIsReadBack) {
    Swap s;
    s.system_directory();
    s.write("LONGER.BIN", pattern(0, 0x18010) + "tail");
    s.drive("P=1801 C=LONGER.BIN,\\3D\\3DSYS\\SWAP___.VKT");
    s.run();
    EXPECT_EQ(s.get("IN"), "DONE");
    EXPECT_EQ(s.get("BYTES"), "EQUAL");
}

class FatalKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FatalKey, AnyWaitingKeyEndsTheProcess) {
    Swap s;
    s.system_directory();
    s.write("SHORT.BIN", "");
    s.drive(std::string("P=10 C=SHORT.BIN,\\3D\\3DSYS\\SWAP___.VKT K=") + GetParam().keys);
    s.run();
    EXPECT_EQ(s.messages(), kFatal);
    EXPECT_EQ(s.rc("RC.TXT"), 0);
}

INSTANTIATE_TEST_SUITE_P(Console, FatalKey,
                         ::testing::Values(KeyCase{"enter", "1C0D"}, KeyCase{"letter", "1E61"},
                                           KeyCase{"function key", "3B00"}),
                         name_of<KeyCase>);

// The asm loop that ships against the host twin the unit tests examine,
// on the same bytes in the swap's own pieces.
std::string twin_sum(const std::string& bytes) {
    constexpr uint16_t kSeg = 0x1000;
    for (size_t i = 0; i < bytes.size(); ++i)
        far_write8((uint16_t)(kSeg + (i >> 4)), (uint16_t)(i & 15), (uint8_t)bytes[i]);
    SwapCheck c{};
    uint16_t seg = kSeg;
    for (uint32_t left = (uint32_t)bytes.size(); left;) {
        uint16_t n = piece_size(left);
        checksum_add(c, seg, (uint16_t)(n >> 4));
        left -= n;
        seg = (uint16_t)(seg + kPieceParas);
    }
    char text[20];
    snprintf(text, sizeof text, "%08X,%08X", c.sum1, c.sum2);
    return text;
}

// SUM ONE=v: a block that is 0 but for one word v, each word in turn, where
// the borrows the loop passes between its sums come from v alone.
TEST(Checksum, AsmLoopGivesTheTwinsSums) {
    Swap s;
    const unsigned sizes[] = {0, 1, 2, 3, 4, 5, 0x7FF, 0x800, 0x801, 0xFFF, 0x1000, 0x17FF, 0x8000};
    std::vector<std::string> expected;
    for (unsigned p : sizes) {
        char arg[40];
        snprintf(arg, sizeof arg, "SUM P=%X", p);
        s.drive(arg, false);
        expected.push_back(twin_sum(pattern(0, p * 16)));
    }
    for (unsigned p : {0xFFF, 0x8000}) {
        char arg[40];
        snprintf(arg, sizeof arg, "SUM FF P=%X", p);
        s.drive(arg, false);
        expected.push_back(twin_sum(std::string(p * 16, '\xFF')));
    }
    for (unsigned p : {1, 2, 3}) {
        s.drive("SUM ONE=A5C3 P=" + std::to_string(p), false);
        for (unsigned w = 0; w < p * 8; ++w) {
            std::string one(p * 16, '\0');
            one[2 * w] = '\xC3';
            one[2 * w + 1] = '\xA5';
            expected.push_back(twin_sum(one));
        }
    }
    s.run();
    std::vector<std::string> got;
    for (auto& l : lines(s.out()))
        if (l.rfind("SUM=", 0) == 0) got.push_back(l.substr(4));
    EXPECT_EQ(got, expected);
}

std::vector<std::string> times(int n, const std::string& cx) { return std::vector<std::string>(n, cx); }

struct PieceCase {
    const char* what;
    const char* args;
    std::vector<std::string> writes;  // CX of each piece, hex
};
void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.what; }

class Pieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(Pieces, ReachDosAsPlanned) {
    const PieceCase& c = GetParam();
    Swap s;
    s.system_directory();
    s.helper("KEYS 1C0D 1C0D 1C0D 1C0D\r\n");
    s.drive(c.args);
    s.dump();
    s.run();
    EXPECT_EQ(s.get("BYTES"), "EQUAL") << s.out();
    EXPECT_EQ(s.pieces("40"), c.writes);
    EXPECT_EQ(s.pieces("3F"), c.writes) << "read back in the same pieces";
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, Pieces,
    ::testing::Values(PieceCase{"under 64K in one", "P=0FFF", {"FFF0"}},
                      PieceCase{"exactly 64K in two halves", "P=1000", {"8000", "8000"}},
                      PieceCase{"under 96K in 32K and the rest", "P=17FF", {"8000", "FFF0"}},
                      PieceCase{"exactly 96K in three", "P=1800", {"8000", "8000", "8000"}},
                      PieceCase{"between 64K and 96K", "P=1400", {"8000", "C000"}},
                      PieceCase{"first disk then sixteen bytes", "F=40 P=5001",
                                [] {
                                    auto v = times(10, "8000");
                                    v.push_back("0010");
                                    return v;
                                }()},
                      PieceCase{"two drives never split", "F=10 P=6000",
                                [] {
                                    auto v = times(10, "8000");
                                    v.push_back("8000");
                                    v.push_back("8000");
                                    return v;
                                }()}),
    name_of<PieceCase>);

TEST(Console, ScriptedKeysReachThePromptsThroughInt16) {
    Swap s;
    s.helper("KEYS 1E61 3B00 0300 1C0D 1C0D\r\n");
    s.drive("F=40 P=6000 O");
    s.dump();
    s.run();
    EXPECT_EQ(s.messages(), kFirst + kSecond);
    std::vector<std::string> reads;
    for (auto& l : s.log())
        if (l.rfind("16 ", 0) == 0) reads.push_back(l);
    EXPECT_EQ(reads, (std::vector<std::string>{"16 00 -> 1E61", "16 00 -> 3B00", "16 00 -> 0300",
                                               "16 00 -> 1C0D", "16 00 -> 1C0D"}));
}

TEST(Console, PromptWithoutEnterWaitsOnAndDropsEveryOtherKey) {
    Swap s;
    s.helper("KEYS 1E61 3B00 011B\r\n");  // no ENTER: the helper ends the driver
    s.drive("F=10 P=10 O");
    s.dump();
    s.run();
    EXPECT_EQ(s.messages(), kFirst);
    EXPECT_EQ(s.get("OUT"), "") << "the swap never went on";
    EXPECT_EQ(s.rc("RC.TXT"), 255);
}

// TwoDrive: the swap disk is taken out after the swap-out (the driver
// renames the file away); at the third key of the read-back it is back.
TEST(TwoDrive, WrongDiskBringsThePromptAgainUntilTheFileOpens) {
    Swap s;
    s.helper("KEYS 1C0D 1C0D 1C0D\r\nACTION 3 RENAME A:\\KEEP.VKT A:\\SWAP1___.VKT\r\n");
    s.drive("F=10 P=2000 R=A:\\SWAP1___.VKT,A:\\KEEP.VKT");
    s.dump();
    s.run();
    EXPECT_EQ(s.messages(), kFirst + kFirst + kFirst) << "swap-out, then twice at the read-back";
    EXPECT_EQ(s.get("IN"), "DONE");
    EXPECT_EQ(s.get("BYTES"), "EQUAL");
    int failed_opens = 0;
    for (auto& l : s.log())
        if (l.rfind("21 3D", 0) == 0 && l.find("NAME=A:\\SWAP1___.VKT") != std::string::npos &&
            l.find("CF=1") != std::string::npos)
            ++failed_opens;
    EXPECT_EQ(failed_opens, 2);
}

// SingleDrive: where the first disk is asked for, a disk with only the
// second file does not do.
TEST(SingleDrive, DiskWithOnlyTheSecondFileBringsTheFirstPromptAgain) {
    Swap s;
    s.helper("KEYS 1C0D 1C0D 1C0D 1C0D 1C0D\r\nACTION 4 RENAME A:\\KEEP.VKT A:\\SWAP1___.VKT\r\n");
    s.drive("F=40 P=6000 R=A:\\SWAP1___.VKT,A:\\KEEP.VKT");
    s.dump();
    s.run();
    EXPECT_EQ(s.messages(), kFirst + kSecond + kFirst + kFirst + kSecond);
    EXPECT_EQ(s.get("BYTES"), "EQUAL");
}

// M5: another image of the same length under a swap name (one word
// differs) is read, found out by its check, and that part's prompt comes
// again; at that key the right disk is back.
struct ReplacedCase {
    const char* what;
    const char* flags;
    const char* file;  // the part that is replaced
    size_t from, bytes;
    int keys, change_at;
    std::string screen;
};
void PrintTo(const ReplacedCase& c, std::ostream* os) { *os << c.what; }

class ReplacedFloppy : public ::testing::TestWithParam<ReplacedCase> {};

// A wrong image of part `file` lies under its name at the read-back: the
// helper takes it out (to WRONG.VKT) and puts the right one back at the
// prompt that comes with key number `change_at`.
void expect_wrong_image_taken_out(const char* flags, const char* file, int keys_pressed, int change_at,
                                  const std::string& wrong, const std::string& screen) {
    const std::string f = std::string("A:\\") + file, at = std::to_string(change_at);
    Swap s;
    s.write("A:\\OTHER.VKT", wrong);
    std::string keys = "KEYS";
    for (int i = 0; i < keys_pressed; ++i) keys += " 1C0D";
    s.helper(keys + "\r\nACTION " + at + " RENAME " + f + " A:\\WRONG.VKT\r\nACTION " + at +
             " RENAME A:\\KEEP.VKT " + f + "\r\n");
    s.drive(std::string("F=") + flags + " P=6000 R=" + f + ",A:\\KEEP.VKT R=A:\\OTHER.VKT," + f);
    s.dump();
    s.run();
    EXPECT_EQ(s.messages(), screen);
    EXPECT_EQ(s.get("IN"), "DONE");
    EXPECT_EQ(s.get("BYTES"), "EQUAL");
    EXPECT_TRUE(s.read("A:\\WRONG.VKT") == wrong) << "the wrong image was taken out at the prompt";
}

TEST_P(ReplacedFloppy, IsAskedForAgainAndTheRightDiskReadsBack) {
    const ReplacedCase& c = GetParam();
    std::string other = pattern(c.from, c.bytes);
    other[c.bytes / 2] ^= 1;
    expect_wrong_image_taken_out(c.flags, c.file, c.keys, c.change_at, other, c.screen);
}

INSTANTIATE_TEST_SUITE_P(
    Check, ReplacedFloppy,
    ::testing::Values(ReplacedCase{"two drives", "10", "SWAP1___.VKT", 0, 0x60000, 2, 2, kFirst + kFirst},
                      ReplacedCase{"single drive first part", "40", "SWAP1___.VKT", 0, 327680, 5, 4,
                                   kFirst + kSecond + kFirst + kFirst + kSecond},
                      ReplacedCase{"single drive second part", "40", "SWAP2___.VKT", 327680, 0x60000 - 327680,
                                   5, 5, kFirst + kSecond + kFirst + kSecond + kSecond}),
    name_of<ReplacedCase>);

struct FaultCase {
    const char* what;
    const char* config;
    const char* args;
    std::string screen;
    const char* out;  // the driver's OUT= line, "" when it never came
    bool was_open;    // a file to close before the message
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

// Injected faults: the file is closed before the report or the fatal stop.
class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, EndsInItsReportWithTheFileClosedFirst) {
    const FaultCase& c = GetParam();
    Swap s;
    s.system_directory();
    s.helper(c.config);
    s.drive(c.args);
    s.dump();
    s.run();
    EXPECT_EQ(s.messages(), c.screen);
    EXPECT_EQ(s.get("OUT"), c.out);
    EXPECT_EQ(s.get("IN"), "");
    // Between the failed call and the first message: a Close, nothing else.
    auto log = s.log();
    size_t failed = 0;
    while (failed < log.size() && log[failed].find("FAIL ->") == std::string::npos &&
           log[failed].find("SHORT=") == std::string::npos)
        ++failed;
    ASSERT_LT(failed + 2, log.size()) << s.read("LOG.TXT");
    if (c.was_open) EXPECT_EQ(log[++failed].substr(0, 5), "21 3E");
    EXPECT_EQ(log[failed + 1].substr(0, 5), "21 09");
}

INSTANTIATE_TEST_SUITE_P(
    Injected, Fault,
    ::testing::Values(
        FaultCase{"create fails", "KEYS 1C0D\r\nFAIL 3C 1 0005\r\n", "P=0100", kErrorReport, "FAILED", false},
        FaultCase{"second write fails", "KEYS 1C0D\r\nFAIL 40 2 0005\r\n", "P=1800", kErrorReport, "FAILED", true},
        FaultCase{"write cut short", "KEYS 1C0D\r\nSHORTWRITE 1 1000\r\n", "P=1800", kErrorReport, "FAILED", true},
        FaultCase{"second floppy write fails", "KEYS 1C0D 1C0D 1C0D\r\nFAIL 40 11 0005\r\n", "F=40 P=6000",
                  kFirst + kSecond + kErrorReport, "FAILED", true},
        FaultCase{"read fails", "KEYS 1E61\r\nFAIL 3F 2 0005\r\n", "P=1800", kFatal, "OK", true},
        FaultCase{"close after the write fails", "KEYS 1C0D\r\nFAIL 3E 1 0006\r\n", "P=1800", kErrorReport,
                  "FAILED", false},
        FaultCase{"floppy close after the write fails", "KEYS 1C0D 1C0D\r\nFAIL 3E 1 0006\r\n", "F=10 P=1800",
                  kFirst + kErrorReport, "FAILED", false},
        FaultCase{"hard disk open fails", "KEYS 1E61\r\nFAIL 3D 1 0002\r\n", "P=1800", kFatal, "OK", false}),
    name_of<FaultCase>);

// M12: on a floppy a Read that fails at the read-back (a bad sector, the
// user's Fail at "Data error") is a disk to ask for again, like one whose
// file does not open; the part is then read from its start.
struct FloppyReadCase {
    const char* what;
    const char* config;
    const char* args;
    std::string screen;
};
void PrintTo(const FloppyReadCase& c, std::ostream* os) { *os << c.what; }

class FloppyReadFails : public ::testing::TestWithParam<FloppyReadCase> {};

TEST_P(FloppyReadFails, BringsThatPartsPromptAgainAndReadsItWhole) {
    const FloppyReadCase& c = GetParam();
    Swap s;
    s.helper(c.config);
    s.drive(c.args);
    s.dump();
    s.run();
    EXPECT_EQ(s.messages(), c.screen);
    EXPECT_EQ(s.get("IN"), "DONE");
    EXPECT_EQ(s.get("BYTES"), "EQUAL");
}

INSTANTIATE_TEST_SUITE_P(
    Injected, FloppyReadFails,
    ::testing::Values(FloppyReadCase{"two drives first piece", "KEYS 1C0D 1C0D\r\nFAIL 3F 1 001F\r\n",
                                     "F=10 P=1800", kFirst + kFirst},
                      FloppyReadCase{"two drives last piece", "KEYS 1C0D 1C0D\r\nFAIL 3F 3 001F\r\n",
                                     "F=10 P=6000", kFirst + kFirst},
                      FloppyReadCase{"single drive second part",
                                     "KEYS 1C0D 1C0D 1C0D 1C0D 1C0D\r\nFAIL 3F 11 001F\r\n", "F=40 P=6000",
                                     kFirst + kSecond + kFirst + kSecond + kSecond}),
    name_of<FloppyReadCase>);

TEST(HardDisk, OldSwapFileIsEmptyWhenTheFirstWriteFails) {
    Swap s;
    s.system_directory();
    s.write("\\3D\\3DSYS\\SWAP___.VKT", std::string(100000, 'x'));
    s.helper("KEYS 1C0D\r\nFAIL 40 1 0005\r\n");
    s.drive("P=0100");
    s.dump();
    s.run();
    EXPECT_EQ(s.messages(), kErrorReport);
    EXPECT_TRUE(s.exists("\\3D\\3DSYS\\SWAP___.VKT"));
    EXPECT_EQ(s.read("\\3D\\3DSYS\\SWAP___.VKT").size(), 0u) << "cut by the create";
    bool create_seen = false;
    for (auto& l : s.log())
        if (l.rfind("21 3C", 0) == 0 && l.find("CX=0000") != std::string::npos &&
            l.find("NAME=\\3D\\3DSYS\\SWAP___.VKT") != std::string::npos)
            create_seen = true;
    EXPECT_TRUE(create_seen) << "Create File with normal attributes";
}

struct FileCase {
    const char* what;
    const char* config;
    std::vector<std::string> steps;  // step, result, bytes moved (FFFF: untouched), slot
    int writes, reads, closes;       // calls that reach DOS on the file
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

// The single-handle rules, step by step (see file_rules in SWAPDRV).
class FileAccess : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileAccess, FollowsItsRules) {
    const FileCase& c = GetParam();
    Swap s;
    s.helper(c.config);
    s.drive("FILE");
    s.dump();
    s.run();
    std::vector<std::string> steps;
    for (auto& l : lines(s.out()))
        if (l.rfind("STEP ", 0) == 0) steps.push_back(l.substr(5));
    EXPECT_EQ(steps, c.steps);
    int writes = 0, reads = 0, closes = 0;
    for (auto& l : s.log()) {
        bool file = l.find("BX=0005") != std::string::npos;
        writes += file && l.rfind("21 40", 0) == 0;
        reads += file && l.rfind("21 3F", 0) == 0;
        closes += l.rfind("21 3E", 0) == 0;
    }
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(closes, c.closes) << "a second close does nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FileAccess,
    ::testing::Values(
        FileCase{"plain",
                 "",
                 {"a OK FFFF HANDLE=0005",      // create
                  "b FAILED FFFF HANDLE=0005",  // write of 0: no DOS
                  "c OK 0020 HANDLE=0005", "d OK 0010 HANDLE=0005",
                  "e OK 0000 HANDLE=0000",      // close
                  "f OK 0000 HANDLE=0000",      // close again
                  "g FAILED FFFF HANDLE=0000",  // write with nothing open: no DOS
                  "h FAILED FFFF HANDLE=0000",  // open of a missing file leaves the slot
                  "i OK FFFF HANDLE=0005",
                  "j FAILED FFFF HANDLE=0005",  // read of 0: no DOS
                  "k OK 0030 HANDLE=0005",      // fewer bytes than asked: ok
                  "l FAILED 0000 HANDLE=0005",  // end of file
                  "m FAILED 0000 HANDLE=0000"}, // read after close: no DOS
                 2, 2, 2},
        FileCase{"short writes",
                 "SHORTWRITE 1 16\r\nSHORTWRITE 2 0\r\n",
                 {"a OK FFFF HANDLE=0005", "b FAILED FFFF HANDLE=0005",
                  "c OK 0010 HANDLE=0005",      // cut to 16 bytes: ok with its count
                  "d FAILED 0000 HANDLE=0005",  // nothing written: failed
                  "e OK 0000 HANDLE=0000", "f OK 0000 HANDLE=0000", "g FAILED FFFF HANDLE=0000",
                  "h FAILED FFFF HANDLE=0000", "i OK FFFF HANDLE=0005", "j FAILED FFFF HANDLE=0005",
                  "k OK 0010 HANDLE=0005", "l FAILED 0000 HANDLE=0005", "m FAILED 0000 HANDLE=0000"},
                 2, 2, 2}),
    name_of<FileCase>);

struct StandbyCase {
    const char* what;
    const char* flags;
    std::string program_prompt;
};
void PrintTo(const StandbyCase& c, std::ostream* os) { *os << c.what; }

class Standby : public ::testing::TestWithParam<StandbyCase> {};

// show_standby clears the whole 80x25 window to grey on black and homes
// the cursor; the program-disk prompt only in SingleDrive; the guest's
// error report in its two lines.
TEST_P(Standby, ScreensPromptAndReport) {
    const StandbyCase& c = GetParam();
    Swap s;
    s.drive(std::string("CONSOLE F=") + c.flags + " K=1C0D,1C0D");
    s.run();
    EXPECT_EQ(s.messages(), "Running Corvista II {tm}.....Please standby\r\n" + c.program_prompt +
                                "\r\nError running Corvista!\r\nPress [ENTER] to return to Quorel\r\n"
                                "Returning to Quorel....Please standby\r\n");
    EXPECT_EQ(s.get("SCREEN"), "0FA0") << "every cell blank, attribute 07h";
    EXPECT_EQ(s.get("CURSOR"), "0000");
}

INSTANTIATE_TEST_SUITE_P(
    Console, Standby,
    ::testing::Values(StandbyCase{"hard disk", "00", ""}, StandbyCase{"two drives", "10", ""},
                      StandbyCase{"single drive", "40",
                                  "Please insert disk labeled CORVISTAPRG in drive A:\r\n"
                                  "Press [ENTER] when disk is inserted\r\n"}),
    name_of<StandbyCase>);

// M5 against a stale image whose only change is two exchanged words (the
// byte offsets in the file; words that were equal would leave the right
// image, and the cases fail). Word j and word j + 32768 of the fill differ
// by 8000h: upper words that far apart are what a plain sum over dwords
// would miss.
std::string exchanged(size_t from, size_t bytes, size_t a, size_t b) {
    std::string t = pattern(from, bytes);
    std::swap(t[a], t[b]);
    std::swap(t[a + 1], t[b + 1]);
    return t;
}

struct ExchangedCase {
    const char* what;
    const char* flags;
    const char* file;  // the part that is replaced
    size_t from, bytes, a, b;
    int keys, change_at;
    std::string screen;
};

void PrintTo(const ExchangedCase& c, std::ostream* os) { *os << c.what; }

// Floppies: the stale image is read, found out, and that part's prompt
// comes again; at that key the right disk is back.
class ExchangedFloppy : public ::testing::TestWithParam<ExchangedCase> {};

TEST_P(ExchangedFloppy, IsAskedForAgainAndTheRightDiskReadsBack) {
    const ExchangedCase& c = GetParam();
    expect_wrong_image_taken_out(c.flags, c.file, c.keys, c.change_at, exchanged(c.from, c.bytes, c.a, c.b),
                                 c.screen);
}

INSTANTIATE_TEST_SUITE_P(
    Check, ExchangedFloppy,
    ::testing::Values(ExchangedCase{"two drives upper words 64 KB apart", "10", "SWAP1___.VKT", 0, 0x60000, 2,
                                    0x10002, 2, 2, kFirst + kFirst},
                      ExchangedCase{"single drive first part same dword", "40", "SWAP1___.VKT", 0, 327680, 1000,
                                    1002, 5, 4, kFirst + kSecond + kFirst + kFirst + kSecond},
                      ExchangedCase{"single drive second part across a piece", "40", "SWAP2___.VKT", 327680,
                                    0x60000 - 327680, 0x7FFE, 0x8000, 5, 5,
                                    kFirst + kSecond + kFirst + kSecond + kSecond}),
    name_of<ExchangedCase>);

// The hard disk: the fatal stop.
INSTANTIATE_TEST_SUITE_P(
    Exchanged, BadReadBack,
    ::testing::Values(BadFileCase{"words of one dword", exchanged(0, 0x18010, 0x100, 0x102)},
                      BadFileCase{"words of adjacent dwords", exchanged(0, 0x18010, 0x102, 0x106)},
                      BadFileCase{"words across a piece", exchanged(0, 0x18010, 0x7FFE, 0x8000)},
                      BadFileCase{"upper words 64 KB apart", exchanged(0, 0x18010, 2, 0x10002)}),
    name_of<BadFileCase>);

}  // namespace
