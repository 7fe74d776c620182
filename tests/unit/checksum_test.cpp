// The swap parts' check: Fletcher-32 over 16-bit words, grown piece by piece.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "far_fixture.h"
#include "swaprun/checksum.h"

namespace {

constexpr uint16_t kSeg = 0x3000;

// Fletcher-32 as usually written: both sums reduced after every word; an
// odd byte at the end counts as a word with a zero high byte.
uint32_t textbook(const std::string& bytes) {
    uint32_t s1 = 0, s2 = 0;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t w = (uint8_t)bytes[i] | (i + 1 < bytes.size() ? (uint8_t)bytes[i + 1] << 8 : 0);
        s1 = (s1 + w) % 65535;
        s2 = (s2 + s1) % 65535;
    }
    return s2 << 16 | s1;
}

std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, 0);
    for (char& c : s) c = (char)gen();
    return s;
}

// FFFFh and 0 are one residue; the textbook form writes 0.
uint32_t residues(uint32_t sum) {
    uint32_t lo = sum & 0xFFFF, hi = sum >> 16;
    return (hi == 0xFFFF ? 0 : hi) << 16 | (lo == 0xFFFF ? 0 : lo);
}

uint32_t sum_of(const std::string& bytes, uint32_t start = 0) {
    put_bytes(kSeg, 0, bytes);
    return residues(checksum_add(start, kSeg, (uint16_t)(bytes.size() / 16)));
}

TEST(Checksum, ReferenceGivesThePublishedValues) {
    EXPECT_EQ(textbook("abcde"), 0xF04FC729u);
    EXPECT_EQ(textbook("abcdef"), 0x56502D2Au);
    EXPECT_EQ(textbook("abcdefgh"), 0xEBE19591u);
}

TEST(Checksum, NothingLeavesTheSumAlone) {
    EXPECT_EQ(checksum_add(0, kSeg, 0), 0u);
    EXPECT_EQ(checksum_add(0x12345678, kSeg, 0), 0x12345678u);
}

TEST(Checksum, EqualsFletcher32AcrossTheFoldingPoints) {
    // 45 paragraphs are folded at once; the cases sit on either side.
    for (uint16_t paras : {1, 2, 44, 45, 46, 90, 91, 1000, 4095}) {
        std::string data = random_bytes(paras * 16u, paras);
        EXPECT_EQ(sum_of(data), textbook(data)) << paras << " paragraphs";
    }
}

TEST(Checksum, LargestWordsDoNotOverflow) {
    std::string ff(4095 * 16, '\xFF');
    EXPECT_EQ(sum_of(ff), textbook(ff));
    std::string fe(4095 * 16, '\xFE');
    EXPECT_EQ(sum_of(fe), textbook(fe));
}

TEST(Checksum, LargestWordsOnTopOfLargeSumsDoNotOverflow) {
    std::string prefix;
    for (unsigned seed = 0;; ++seed) {
        prefix = random_bytes(16, seed);
        uint32_t t = textbook(prefix);
        if ((t & 0xFFFF) >= 0xF000 && t >> 16 >= 0xF000) break;
    }
    std::string ff(4095 * 16, '\xFF');
    EXPECT_EQ(sum_of(ff, textbook(prefix)), textbook(prefix + ff));
}

TEST(Checksum, PiecesAddUpToTheWhole) {
    std::string data = random_bytes(3 * 65520, 7);
    uint32_t s = 0;
    for (int i = 0; i < 3; ++i) s = sum_of(data.substr(i * 65520, 65520), s);
    EXPECT_EQ(s, textbook(data));
}

TEST(Checksum, SeesOrderAndSingleBits) {
    std::string data = random_bytes(32768, 11);
    data[100] = 'a';
    data[20000] = 'b';
    uint32_t base = sum_of(data);
    std::string swapped = data;
    std::swap(swapped[100], swapped[20000]);
    EXPECT_NE(sum_of(swapped), base);
    std::string pieces_swapped = data.substr(16384) + data.substr(0, 16384);
    EXPECT_NE(sum_of(pieces_swapped), base);
    for (size_t bit : {0u, 7u, 12345u, 262143u}) {
        std::string flipped = data;
        flipped[bit / 8] = (char)(flipped[bit / 8] ^ (1 << bit % 8));
        EXPECT_NE(sum_of(flipped), base) << bit;
    }
}

}  // namespace
