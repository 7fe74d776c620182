// The swap parts' check (the host twin of the asm loop; swap_test.cpp
// compares the two in DOSBox): what it is, that pieces add up to the part,
// and which exchanged words it sees.
#include <gtest/gtest.h>

#include <algorithm>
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

// The check as checksum.h describes it, over a whole part at once: each
// paragraph's reads with their signs, sum2 after the third and the
// seventh, the words outside the part 0.
SwapCheck described(const Words& w) {
    const long n = (long)w.size();
    auto word = [&](long i) -> uint32_t { return i >= 0 && i < n ? w[i] : 0; };
    auto dword = [&](long i) { return word(i) | word(i + 1) << 16; };  // low half at word i
    struct Read {
        int at, sign;
    };
    const Read first[] = {{-1, -1}, {0, 1}, {4, 1}}, second[] = {{2, -1}, {6, -1}, {1, 1}, {3, 1}};
    SwapCheck c{};
    auto take = [&](long p, const Read& r) { c.sum1 += (uint32_t)r.sign * dword(p + r.at); };
    for (long p = 0; p < n; p += 8) {
        for (auto& r : first) take(p, r);
        c.sum2 += c.sum1;
        for (auto& r : second) take(p, r);
        c.sum2 += c.sum1;
        take(p, {5, -1});
    }
    take(n, {-1, -1});  // the u0 after the last paragraph
    return c;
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

// What a word weighs: (sum1, sum2) of a part that is 0 but for a 1 there.
SwapCheck weight(uint16_t paras, uint32_t word) {
    Words w(paras * 8u, 0);
    w.at(word) = 1;
    return twin(w);
}

// The weights of every word of an `n`-paragraph part, from those of a
// paragraph's eight words: a word m paragraphs from the start weighs what
// the same word of an (n - m)-paragraph part weighs, and sum2 grows by
// 2 * sum1 a paragraph. Checked on small parts first.
std::vector<uint64_t> all_weights(uint32_t n, uint32_t modulus_mask) {
    SwapCheck one[8];
    for (uint32_t j = 0; j < 8; ++j) {
        one[j] = weight(1, j);
        for (uint16_t len : {2, 3, 7}) {
            SwapCheck far = weight(len, j), shifted = weight((uint16_t)(len + 2), 16 + j);
            EXPECT_EQ(far.sum1, one[j].sum1) << j;
            EXPECT_EQ(far.sum2, one[j].sum2 + 2u * (len - 1) * one[j].sum1) << j;
            EXPECT_TRUE(shifted == far) << j;
        }
    }
    std::vector<uint64_t> keys;
    for (uint32_t m = 0; m < n; ++m)
        for (uint32_t j = 0; j < 8; ++j) {
            uint32_t s1 = one[j].sum1, s2 = one[j].sum2 + 2u * (n - m - 1) * s1;
            keys.push_back((uint64_t)(s1 & modulus_mask) << 32 | (s2 & modulus_mask));
        }
    return keys;
}

// Two exchanged words differing by d change the sums by d times the
// difference of their weights; d has at most 15 factors of two, so the
// check sees the exchange when the weights differ modulo 2^17.
TEST(Checksum, EveryWordOfHalfAMegabyteHasItsOwnWeightsModulo2To17) {
    auto keys = all_weights(0x8000, 0x1FFFF);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

// Over 512 KB, the blind spot that checksum.h names: only differences of
// 8000h at four distances around 512 KB.
TEST(Checksum, In640KBOnlyThe8000hExchangesAround512KBGoUnseen) {
    const uint32_t n = k640 / 16;
    auto keys = all_weights(n, 0x3FFFF);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "modulo 2^18";

    keys = all_weights(n, 0x1FFFF);
    std::vector<std::pair<uint64_t, uint32_t>> by_key;
    for (uint32_t i = 0; i < keys.size(); ++i) by_key.push_back({keys[i], i});
    std::sort(by_key.begin(), by_key.end());
    std::vector<uint32_t> distances;
    for (size_t i = 1; i < by_key.size(); ++i)
        if (by_key[i].first == by_key[i - 1].first)
            distances.push_back(2 * (by_key[i].second - by_key[i - 1].second));
    std::sort(distances.begin(), distances.end());
    distances.erase(std::unique(distances.begin(), distances.end()), distances.end());
    EXPECT_EQ(distances, (std::vector<uint32_t>{524280, 524284, 524292, 524296}));

    Words w = random_words(k640 / 2, 5);  // one such pair, as it shows
    w[6] = 0x0000;
    w[262146] = 0x8000;
    SwapCheck written = twin(w);
    std::swap(w[6], w[262146]);
    EXPECT_TRUE(twin(w) == written);
}

}  // namespace
