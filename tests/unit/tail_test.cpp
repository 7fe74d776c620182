#include <gtest/gtest.h>

#include <string>

#include "far_fixture.h"
#include "shared.h"
#include "launcher/tail.h"

using namespace std::string_literals;

namespace {

constexpr uint16_t kPsp = 0x1800;

struct TailCase {
    const char* what;
    std::string psp_tail;  // length byte, then the bytes from 81h on
    std::string expected;  // the copy's text, without its CR
};
void PrintTo(const TailCase& c, std::ostream* os) { *os << c.what; }

class CommandTailCopy : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTailCopy, CopiesUpToCrOr79) {
    const TailCase& c = GetParam();
    poison(kPsp, 'T');
    put_bytes(kPsp, 0x80, c.psp_tail);
    struct {
        CommandTail tail;
        // A char array needs no alignment, so it starts directly behind the tail and catches the
        // first byte written too far.
        char after[8];
    } t{};
    memset(t.after, 0x77, sizeof t.after);
    copy_command_tail(kPsp, t.tail);
    // This one is an ASSERT because the following checks use the length as an index into text.
    ASSERT_EQ(t.tail.length, c.expected.size()) << c.what;
    EXPECT_EQ(std::string(t.tail.text, t.tail.length), c.expected) << c.what;
    EXPECT_EQ(t.tail.text[t.tail.length], '\r') << c.what;
    EXPECT_EQ(std::string(t.after, 8), std::string(8, 0x77)) << c.what << ": wrote past the copy";
}

// "\x0A" stands apart from "ABC" because a hex escape would take those letters as further digits.
const TailCase kTails[] = {
    {"empty", "\x00\r"s, ""},
    {"' A B'", "\x04 A B\r"s, " A B"},
    {"length 10, CR after 3", "\x0A" "ABC\rDEFGHIJ"s, "ABC"},
    {"79 fit", "\x4F"s + std::string(79, 'x') + "\r", std::string(79, 'x')},
    {"80 are cut to 79", "\x50"s + std::string(80, 'x') + "\r", std::string(79, 'x')},
    {"127 without CR", "\x7F"s + std::string(127, 'y'), std::string(79, 'y')},
};

INSTANTIATE_TEST_SUITE_P(Cases, CommandTailCopy, ::testing::ValuesIn(kTails), ByWhat());

}  // namespace
