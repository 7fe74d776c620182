// The INT 16h and INT 21h pass-throughs run on every keystroke and on every
// DOS call of the guest: they must stay a handful of instructions.
#include "pass_through.h"

#include <gtest/gtest.h>

namespace {

std::string dump(const PassThrough& p) {
    std::string s;
    for (auto& i : p.instructions) s += "  " + i + "\n";
    return s;
}

TEST(PassThrough, KeyboardEntry) {
    auto p = pass_through(LAUNCH_ELF, "service_entry");
    ASSERT_TRUE(p.reached_far_jump) << dump(p);
    EXPECT_LE(p.instructions.size(), 6u) << dump(p);
    std::printf("INT 16h pass-through: %zu instructions\n%s", p.instructions.size(), dump(p).c_str());
}

TEST(PassThrough, FileFilterEntry) {
    auto p = pass_through(LAUNCH_ELF, "file_filter");
    ASSERT_TRUE(p.reached_far_jump) << dump(p);
    EXPECT_LE(p.instructions.size(), 5u) << dump(p);
    std::printf("INT 21h filter pass-through: %zu instructions\n%s", p.instructions.size(), dump(p).c_str());
}

}  // namespace
