// The shape of a swap: pieces, the SingleDrive split, the station code in
// the swap names, and which disk prompts a mode shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "far_fixture.h"
#include "shared.h"
#include "swaprun/plan.h"
#include "swaprun/swap.h"

namespace {

// The piece loop of the swap store, on the numbers alone.
std::vector<uint32_t> pieces(uint32_t count) {
    std::vector<uint32_t> out;
    // The loop ends only if each piece is non-zero and no larger than the rest; a larger one would
    // wrap the unsigned count.
    while (count) {
        uint16_t n = piece_size(count);
        out.push_back(n);
        count -= n;
    }
    return out;
}

std::vector<uint32_t> times(int n, uint32_t size) { return std::vector<uint32_t>(n, size); }

struct PieceCase {
    const char* what;
    uint32_t count;
    std::vector<uint32_t> expected;
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.what; }

class Pieces : public ::testing::TestWithParam<PieceCase> {};

// A piece is 32768 bytes while at least 65536 remain, and whatever is left then goes out as one
// piece. For 98288, the first piece leaves 65520, which is below the limit and becomes the last.
TEST_P(Pieces, ThirtyTwoKilobytesWhileSixtyFourRemain) {
    EXPECT_EQ(pieces(GetParam().count), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, Pieces,
    ::testing::Values(PieceCase{"nothing", 0, {}},
                      PieceCase{"one paragraph", 16, {16}},
                      PieceCase{"just under 64K", 65520, {65520}},
                      PieceCase{"exactly 64K", 65536, {32768, 32768}},
                      PieceCase{"64K and a paragraph", 65552, {32768, 32784}},
                      PieceCase{"just under 96K", 98288, {32768, 65520}},
                      PieceCase{"exactly 96K", 98304, times(3, 32768)},
                      PieceCase{"first disk", 327680, times(10, 32768)},
                      PieceCase{"half a megabyte", 524288, times(16, 32768)}),
    ByWhat());

TEST(Pieces, NoneRunsPastItsSegment) {
    // 800h paragraphs per piece from offset 0: a piece may reach FFF0h.
    for (uint32_t count = 0; count <= 0xA0000; count += 16)
        for (uint32_t n : pieces(count)) ASSERT_LE(n, 65520u) << count;
}

struct SplitCase {
    const char* what;
    SwapMode mode;
    uint32_t count;
    uint32_t first;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.what; }

class Split : public ::testing::TestWithParam<SplitCase> {};

// Only SingleDrive has the limit of 327680 bytes: a count of 327696 leaves 16 bytes outside the
// first part. The other modes return the count as it is.
TEST_P(Split, FirstFileHoldsAtMostTheFirstDisk) {
    EXPECT_EQ(first_part(GetParam().count, GetParam().mode), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Split,
    ::testing::Values(SplitCase{"single small", SwapMode::SingleDrive, 200000, 200000},
                      SplitCase{"single exactly the disk", SwapMode::SingleDrive, 327680, 327680},
                      SplitCase{"single one paragraph more", SwapMode::SingleDrive, 327696, 327680},
                      SplitCase{"single large", SwapMode::SingleDrive, 600000, 327680},
                      SplitCase{"single empty", SwapMode::SingleDrive, 0, 0},
                      SplitCase{"two drives never split", SwapMode::TwoDrive, 600000, 600000},
                      SplitCase{"hard disk never splits", SwapMode::HardDisk, 600000, 600000}),
    ByWhat());

struct Names {
    std::string hd, a1, a2;
    // The defaulted comparison covers all three strings, so one EXPECT_EQ checks a complete set of
    // names.
    bool operator==(const Names&) const = default;
};

// The stamp changes shared names that outlive the test and stay until the next stamp. The result
// holds copies, each ending at the first NUL in its buffer.
Names stamped(uint16_t station) {
    swaprun_state.station_id = station;
    stamp_swap_names();
    return {swaprun_names.hd_swap_name, swaprun_names.floppy_swap1, swaprun_names.floppy_swap2};
}

TEST(SwapNames, StationCodeGoesBeforeTheDot) {
    EXPECT_EQ(stamped('A' | 'B' << 8),
              (Names{"\\3D\\3DSYS\\SWAP_AB.VKT", "A:\\SWAP1_AB.VKT", "A:\\SWAP2_AB.VKT"}));
}

TEST(SwapNames, NoStationPutsTheUnderscoresBack) {
    // A real code is stamped first, so the underscores expected below must have been written for
    // station 0 and not just left in place.
    stamped('A' | 'B' << 8);
    // Of the three underscores the first is fixed; the other two are the places of the code.
    EXPECT_EQ(stamped(0), (Names{"\\3D\\3DSYS\\SWAP___.VKT", "A:\\SWAP1___.VKT", "A:\\SWAP2___.VKT"}));
}

TEST(SwapNames, BytesAreCopiedWithoutAnyCheck) {
    stamped(0x2A7E);  // '~' then '*'
    EXPECT_EQ(std::string(swaprun_names.floppy_swap1), "A:\\SWAP1_~*.VKT");
    stamped(0x0041);  // a NUL high byte ends the name early, as given
    EXPECT_EQ(std::string(swaprun_names.hd_swap_name), "\\3D\\3DSYS\\SWAP_A");
    // The code occupies indexes 15 and 16, so the NUL is at 16 and the extension still follows it
    // in the buffer.
    EXPECT_EQ(swaprun_names.hd_swap_name[17], '.');
    // Puts the underscores back so that no later test meets the shortened names.
    stamped(0);
}

struct PromptCase {
    const char* what;
    DiskPrompt which;
    bool hard, two, single;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.what; }

class Prompts : public ::testing::TestWithParam<PromptCase> {};

// HardDisk shows none of the three prompts, TwoDrive only the one for the first swap, and
// SingleDrive all of them.
TEST_P(Prompts, ShownOnlyWhereTheDiskChanges) {
    const PromptCase& c = GetParam();
    EXPECT_EQ(prompt_applies(c.which, SwapMode::HardDisk), c.hard);
    EXPECT_EQ(prompt_applies(c.which, SwapMode::TwoDrive), c.two);
    EXPECT_EQ(prompt_applies(c.which, SwapMode::SingleDrive), c.single);
}

INSTANTIATE_TEST_SUITE_P(Table, Prompts,
                         ::testing::Values(PromptCase{"first swap", DiskPrompt::FirstSwap, false, true, true},
                                           PromptCase{"second swap", DiskPrompt::SecondSwap, false, false, true},
                                           PromptCase{"program", DiskPrompt::Program, false, false, true}),
                         ByWhat());

}  // namespace
