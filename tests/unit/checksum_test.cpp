// The swap parts' check (the host twin of the asm loop; swap_test.cpp
// compares the two in DOSBox): what it is, that pieces add up to the part,
// that no change within one dword escapes it, which damage it sees and
// which exchanged words it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "far_fixture.h"
#include "shared.h"
#include "swaprun/checksum.h"
#include "swaprun/plan.h"

namespace {

constexpr uint16_t kSeg = 0x1000;  // room for 640 KB below the host array's end
using Words = std::vector<uint16_t>;

Words random_words(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Words w(n);
    for (auto& x : w) x = (uint16_t)gen();
    return w;
}

void put_words(uint16_t seg, const Words& w) {
    for (size_t i = 0; i < w.size(); ++i) far_write16((uint16_t)(seg + (i >> 3)), (uint16_t)((i & 7) * 2), w[i]);
}

// One paragraph's step as checksum.h describes it: five instructions in
// 64 bits, the carry or borrow of one going into the next, the names
// exchanged at the end. `seen`, if given, gets each value an instruction
// leaves.
void described_step(int64_t& x, int64_t& y, const int64_t (&d)[4], std::vector<uint32_t>* seen = nullptr) {
    int64_t c = 0;
    auto op = [&](int64_t& r, int sign, int64_t v) {
        int64_t t = r + sign * (v + c);
        c = t < 0 || t > 0xFFFFFFFF;
        r = t & 0xFFFFFFFF;
        if (seen) seen->push_back((uint32_t)r);
    };
    op(x, +1, d[2]);
    op(x, -1, d[1]);
    op(y, -1, x);
    op(x, -1, d[3]);
    op(y, +1, d[0]);
    std::swap(x, y);
}

// The check over a whole part at once.
SwapCheck described(const Words& w) {
    auto dword = [&](size_t i) -> int64_t { return w[i] | (int64_t)w[i + 1] << 16; };
    int64_t x = 0, y = 0;
    for (size_t p = 0; p < w.size(); p += 8) {
        const int64_t d[4] = {dword(p), dword(p + 2), dword(p + 4), dword(p + 6)};
        described_step(x, y, d);
    }
    return {(uint32_t)x, (uint32_t)y};
}

// The launcher's way: each part from {0, 0}, piece by piece.
std::vector<SwapCheck> part_checks(const Words& w, SwapMode mode) {
    put_words(kSeg, w);
    std::vector<SwapCheck> checks;
    uint32_t left = (uint32_t)w.size() * 2, part = first_part(left, mode);
    uint16_t seg = kSeg;
    while (left) {
        SwapCheck c{};
        for (uint32_t in_part = part; in_part;) {
            uint16_t n = piece_size(in_part);
            checksum_add(c, seg, (uint16_t)(n >> 4));
            in_part -= n;
            left -= n;
            seg = (uint16_t)(seg + kPieceParas);
        }
        checks.push_back(c);
        part = left;
    }
    return checks;
}

SwapCheck twin(const Words& w) { return part_checks(w, SwapMode::HardDisk).at(0); }

TEST(Checksum, EqualsItsDescriptionOnEitherEntryAndAtEveryPieceSize) {
    // odd and even counts enter the loop's two paragraphs; FFFh is the
    // largest piece
    for (uint16_t paras : {1, 2, 3, 4, 5, 0x7FF, 0x800, 0x801, 0xFFF, 0x1000, 0x17FF, 0x5001}) {
        Words w = random_words(paras * 8u, paras);
        SwapCheck t = twin(w), d = described(w);
        EXPECT_EQ(t.sum1, d.sum1) << paras << " paragraphs";
        EXPECT_EQ(t.sum2, d.sum2) << paras << " paragraphs";
    }
    Words ff(0x1000 * 8, 0xFFFF);
    EXPECT_TRUE(twin(ff) == described(ff));
}

TEST(Checksum, PiecesOfAnySizeAddUpToTheWhole) {
    Words w = random_words(0x2000 * 8, 3);
    put_words(kSeg, w);
    SwapCheck c{};
    uint16_t seg = kSeg;
    for (uint16_t n : {1, 2, 3, 0xFFF, 0x800, 7, 0x7F4}) {
        checksum_add(c, seg, n);
        seg = (uint16_t)(seg + n);
    }
    ASSERT_EQ(seg, kSeg + 0x2000);
    EXPECT_TRUE(c == described(w));
}

TEST(Checksum, NoParagraphsLeaveTheCheckAlone) {
    poison(kSeg);
    for (SwapCheck start : {SwapCheck{0, 0}, SwapCheck{0x12345678, 0x9ABCDEF0}}) {
        SwapCheck c = start;
        checksum_add(c, kSeg, 0);
        EXPECT_TRUE(c == start);
    }
}

TEST(Checksum, EverySingleBitCounts) {
    Words w = random_words(0x800 * 8, 11);
    SwapCheck base = twin(w);
    for (size_t bit : {0u, 15u, 16u, 127u, 12345u, 262143u}) {
        Words f = w;
        f[bit / 16] ^= (uint16_t)(1 << bit % 16);
        EXPECT_FALSE(twin(f) == base) << bit;
    }
}

struct SwapCase {
    const char* what;
    uint32_t block, a, b;  // bytes: block size, the two words' offsets
    uint16_t va, vb;       // their values
    SwapMode mode;
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.what; }

class Exchanged : public ::testing::TestWithParam<SwapCase> {};

// The stale image differs from the written one only by the two words.
TEST_P(Exchanged, WordsChangeTheCheckOfTheirParts) {
    const SwapCase& c = GetParam();
    Words w = random_words(c.block / 2, c.a ^ c.b);
    w[c.a / 2] = c.va;
    w[c.b / 2] = c.vb;
    auto written = part_checks(w, c.mode);
    std::swap(w[c.a / 2], w[c.b / 2]);
    auto stale = part_checks(w, c.mode);
    ASSERT_EQ(written.size(), stale.size());
    // a part that holds one of the words
    uint32_t first = first_part(c.block, c.mode);
    for (size_t i = 0; i < written.size(); ++i) {
        if ((c.a < first) == (i == 0) || (c.b < first) == (i == 0)) {
            EXPECT_FALSE(written[i] == stale[i]) << "part " << i + 1;
        }
    }
    EXPECT_EQ(written.size(), c.mode == SwapMode::SingleDrive && c.block > first ? 2u : 1u);
}

constexpr uint32_t k640 = 655360, kSplit = kFirstDiskBytes;

// 8000h is the difference with the most factors of two; "hi" is the upper
// word of a dword. Several cases would pass a plain Fletcher sum over
// dwords, which weighs upper words only modulo 2^16.
INSTANTIATE_TEST_SUITE_P(
    Table, Exchanged,
    ::testing::Values(
        SwapCase{"same dword", k640, 100, 102, 0x1234, 0x4321, SwapMode::HardDisk},
        SwapCase{"same dword 8000h apart", k640, 0, 2, 0x0000, 0x8000, SwapMode::HardDisk},
        SwapCase{"adjacent dwords lo lo", k640, 200, 204, 0x0001, 0x8001, SwapMode::HardDisk},
        SwapCase{"adjacent dwords hi hi", k640, 202, 206, 0x0000, 0x8000, SwapMode::HardDisk},
        SwapCase{"adjacent dwords hi lo", k640, 202, 204, 0x7FFF, 0xFFFF, SwapMode::HardDisk},
        SwapCase{"hi words two dwords apart", 4096, 2, 10, 0x0000, 0x8000, SwapMode::HardDisk},
        SwapCase{"hi words 256 dwords apart", 65536, 6, 6 + 1024, 0x1200, 0x1300, SwapMode::HardDisk},
        SwapCase{"hi words 256 KB apart", k640, 2, 2 + 262144, 0x5555, 0x5556, SwapMode::HardDisk},
        SwapCase{"lo words 512 KB apart", k640, 0, 524288, 0x0000, 0x8000, SwapMode::HardDisk},
        SwapCase{"first and last word", k640, 0, k640 - 2, 0xFFFF, 0x0000, SwapMode::HardDisk},
        SwapCase{"across a piece", k640, 32766, 32768, 0x8000, 0x0000, SwapMode::HardDisk},
        SwapCase{"across a piece one dword on", k640, 32764, 32772, 0xABCD, 0x2BCD, SwapMode::HardDisk},
        SwapCase{"across the last piece", 0x17FF0, 32766, 0x17FEE, 0x0000, 0x8000, SwapMode::HardDisk},
        SwapCase{"at the first disk's end in one part", k640, kSplit - 2, kSplit, 1, 2, SwapMode::HardDisk},
        SwapCase{"at the first disk's end in two parts", k640, kSplit - 2, kSplit, 1, 2, SwapMode::SingleDrive},
        SwapCase{"far apart in two parts", k640, 6, k640 - 10, 0x0000, 0x8000, SwapMode::SingleDrive},
        SwapCase{"within the second part", k640, kSplit + 2, kSplit + 6, 0x0000, 0x8000,
                 SwapMode::SingleDrive},
        SwapCase{"two drives one part", 0x60000, 2, 0x10002, 0x0000, 0x8000, SwapMode::TwoDrive}),
    ByWhat());

// A paragraph's check from a check and the paragraph's four dwords.
SwapCheck step(SwapCheck before, const uint32_t (&d)[4]) {
    for (uint16_t k = 0; k < 4; ++k) far_write32(kSeg, (uint16_t)(k * 4), d[k]);
    checksum_add(before, kSeg, 1);
    return before;
}

// States and dwords at the edges of wrapping as often as anywhere else.
struct Picker {
    std::mt19937 gen{17};
    uint32_t operator()() {
        static const uint32_t edges[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
        return gen() % 2 ? (uint32_t)gen() : edges[gen() % 6] + (uint32_t)(gen() % 3) - 1;
    }
};

// What a later paragraph cannot take back: any change within one dword
// gives its paragraph another check.
TEST(Checksum, AChangedDwordAlwaysChangesItsParagraphsCheck) {
    Picker pick;
    for (int i = 0; i < 200000; ++i) {
        uint32_t d[4] = {pick(), pick(), pick(), pick()}, e[4] = {d[0], d[1], d[2], d[3]};
        SwapCheck before{pick(), pick()};
        e[i % 4] = pick();
        if (e[i % 4] == d[i % 4]) continue;
        ASSERT_FALSE(step(before, d) == step(before, e)) << i;
    }
}

// The sums a step starts from and those its five instructions leave.
std::vector<uint32_t> passed_through(SwapCheck before, const uint32_t (&d)[4]) {
    std::vector<uint32_t> seen{before.sum1, before.sum2};
    int64_t x = before.sum1, y = before.sum2;
    const int64_t dw[4] = {d[0], d[1], d[2], d[3]};
    described_step(x, y, dw, &seen);
    return seen;
}

// Two different checks come together again in a step only where one of
// them is at 0 or FFFFFFFFh, before the step or within it: never among
// random states, and at the edges only so.
TEST(Checksum, DifferentChecksMeetAgainOnlyAtTheEdgeOfWrapping) {
    Picker pick;
    std::mt19937 gen(5);
    int met = 0;
    for (int i = 0; i < 400000; ++i) {
        bool edges = i % 2;
        auto value = [&] { return edges ? pick() : (uint32_t)gen(); };
        uint32_t d[4] = {value(), value(), value(), value()};
        SwapCheck a{value(), value()}, b = a;
        b.sum1 += (uint32_t)(gen() % 3) - 1;
        b.sum2 += (uint32_t)(gen() % 3) - 1;
        if (a == b || !(step(a, d) == step(b, d))) continue;
        ASSERT_TRUE(edges) << i;
        ++met;
        auto on_edge = [](uint32_t v) { return v == 0 || v == 0xFFFFFFFF; };
        auto pa = passed_through(a, d), pb = passed_through(b, d);
        EXPECT_TRUE(std::any_of(pa.begin(), pa.end(), on_edge) || std::any_of(pb.begin(), pb.end(), on_edge)) << i;
    }
    EXPECT_GT(met, 0) << "the edges were not reached";
}

// The kinds of damage a read-back can show, each in an image of its own
// kind: random words, zeros, or the launcher's own source text.
enum class Image { Random, Zeros, Text };
struct DamageCase {
    const char* what;
    Image image;
    uint32_t block;
    std::function<void(Words&)> damage;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

Words image_of(Image kind, uint32_t block) {
    if (kind == Image::Random) return random_words(block / 2, block);
    Words w(block / 2, 0);
    if (kind == Image::Text) {
        const char* text = "Moving the host's block to its swap file(s) and back. ";
        for (size_t i = 0; i < block; ++i) ((uint8_t*)w.data())[i] = (uint8_t)text[i % 54];
    }
    return w;
}

auto changed_byte(uint32_t at, uint8_t to) {
    return [=](Words& w) { ((uint8_t*)w.data())[at] = to; };
}
auto exchanged(uint32_t a, uint32_t b, uint16_t va, uint16_t vb) {
    return [=](Words& w) {
        w[a / 2] = vb;
        w[b / 2] = va;
    };
}
// `bytes` from `from` written again `by` bytes on, as a misplaced transfer
// would leave them
auto shifted(uint32_t from, uint32_t bytes, int by) {
    return [=](Words& w) {
        uint8_t* b = (uint8_t*)w.data();
        std::vector<uint8_t> copy(b + from, b + from + bytes);
        std::copy(copy.begin(), copy.end(), b + from + by);
    };
}

class Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damage, ChangesTheCheck) {
    const DamageCase& c = GetParam();
    Words w = image_of(c.image, c.block);
    SwapCheck written = twin(w);
    Words read = w;
    c.damage(read);
    ASSERT_NE(read, w) << "the case damages nothing";
    EXPECT_FALSE(twin(read) == written);
}

constexpr uint32_t k64 = 65536;

const DamageCase kDamage[] = {
        DamageCase{"a byte in zeros", Image::Zeros, k64, changed_byte(1000, 1)},
        DamageCase{"the last byte in zeros", Image::Zeros, k64, changed_byte(k64 - 1, 0x80)},
        DamageCase{"a byte of text", Image::Text, k64, changed_byte(33333, 'x')},
        DamageCase{"a random byte", Image::Random, k640, changed_byte(500001, 0)},
        DamageCase{"a zero dword turned FFFFFFFF", Image::Zeros, k64, [](Words& w) { w[100] = w[101] = 0xFFFF; }},
        DamageCase{"a sector of zeros read as FFh", Image::Random, k64,
                   [](Words& w) { std::fill(w.begin() + 2048, w.begin() + 2304, 0xFFFF); }},
        DamageCase{"adjacent words in zeros", Image::Zeros, k64, exchanged(300, 302, 0, 1)},
        DamageCase{"upper words 8000h apart in zeros", Image::Zeros, k64, exchanged(2, 6, 0x8000, 0)},
        DamageCase{"words of text far apart", Image::Text, k64, exchanged(100, 40000, 'a' | 'b' << 8, 'c' | 'd' << 8)},
        DamageCase{"random words a sector apart", Image::Random, k640, exchanged(1000, 1512, 0x1234, 0x4321)},
        DamageCase{"a sector one byte on", Image::Random, k64, shifted(4096, 512, 1)},
        DamageCase{"a sector one word on", Image::Random, k64, shifted(4096, 512, 2)},
        DamageCase{"a sector one sector on", Image::Random, k64, shifted(4096, 512, 512)},
        DamageCase{"text one paragraph on", Image::Text, k64, shifted(8192, 4096, 16)},
        DamageCase{"a piece one dword back", Image::Random, k640, shifted(32768, 32768, -4)}};
INSTANTIATE_TEST_SUITE_P(Table, Damage, ::testing::ValuesIn(kDamage), ByWhat());

// The mates checksum.h names: the dword at P+0 weighs as the one at P+24,
// P+12 as P+36, so their lower words exchanged leave the check as it was,
// in random words as in zeros; four bytes short of the mate they are seen.
TEST(Checksum, MatesLowerWordsExchangedGoUnseen) {
    const size_t p = 8 * 10;  // words
    for (Image kind : {Image::Random, Image::Zeros})
        for (size_t a : {p, p + 6}) {
            const size_t mate = a + 12, short_of_it = a + 10;
            Words w = image_of(kind, 4096);
            w[a] = 0x1111;
            w[mate] = w[short_of_it] = 0x2222;
            SwapCheck written = twin(w);
            std::swap(w[a], w[mate]);
            EXPECT_TRUE(twin(w) == written) << a;
            std::swap(w[a], w[mate]);
            std::swap(w[a], w[short_of_it]);
            EXPECT_FALSE(twin(w) == written) << a;
        }
}

// Every other exchange of two words up to 128 bytes apart is seen, from
// each of 16 words in a row, in zeros, random words and text, unless the
// words differ by a multiple of 4000h (checksum.h's rare case).
TEST(Checksum, ExchangesNearByAreSeenButForMates) {
    const uint16_t pairs[][2] = {{0, 1}, {1, 2}, {0, 0xFFFF}, {0x00FF, 0xFF00}, {0x0101, 0x0202},
                                 {0x7FFF, 0x8000}, {0x1234, 0x4321}, {0, 0x0100}};
    auto mates = [](size_t a, size_t b) {  // words; b > a
        size_t at = a % 8 / 2 * 4;       // the dword's place in its paragraph
        return a % 2 == b % 2 && b - a == 12 && (at == 0 || at == 12);
    };
    for (Image kind : {Image::Zeros, Image::Random, Image::Text}) {
        const Words image = image_of(kind, 2048);
        for (auto& v : pairs)
            for (size_t a = 256; a < 272; ++a)
                for (size_t b = a + 1; b <= a + 64; ++b) {
                    if (mates(a, b)) continue;
                    Words w = image;
                    w[a] = v[0];
                    w[b] = v[1];
                    SwapCheck written = twin(w);
                    std::swap(w[a], w[b]);
                    ASSERT_FALSE(twin(w) == written) << (int)kind << " " << a << " " << b << " " << v[0];
                }
    }
}

}  // namespace
