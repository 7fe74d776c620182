#include "launcher/locator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "far_fixture.h"
#include "shared.h"
#include "console/state.h"
#include "launcher/state.h"

using namespace std::string_literals;

namespace {

std::vector<std::string> tried;
std::set<std::string> present;
const ConsoleState pristine = console_state;
const BootState pristine_boot = boot;
const BootNames pristine_names = boot_names;

constexpr uint16_t kPsp = 0x1000, kEnv = 0x2000;

}  // namespace

// It stands outside the unnamed namespace because only a function with external linkage can be
// called from another source file.
bool utility_exists(const char* candidate) {
    tried.push_back(candidate);
    return present.count(candidate) > 0;
}

namespace {

// Environment strings, the double NUL, a count of 1 and the program's path.
std::string environment(const std::vector<std::string>& vars, const std::string& own_path) {
    std::string e;
    for (auto& v : vars) e += v + '\0';
    // With no variables there is no string NUL to pair with the closing one, so it is added here
    // to keep the double NUL.
    if (vars.empty()) e += '\0';
    e += '\0';
    // The s suffix keeps the zero high byte of the count; as a C string the literal would end
    // after 01h.
    e += "\x01\x00"s + own_path + '\0';
    return e;
}

class Locator : public ::testing::Test {
protected:
    void SetUp() override {
        console_state = pristine;
        boot = pristine_boot;
        boot_names = pristine_names;
        console_state.process.own_psp = kPsp;
        far_write16(kPsp, 0x2C, kEnv);
        poison(kEnv, 'Q');
        tried.clear();
        present.clear();
    }
    bool run(const std::string& env_bytes) {
        put_bytes(kEnv, 0, env_bytes);
        return find_utility();
    }
};

TEST_F(Locator, CurrentDirectoryWinsOverPath) {
    present = {"QRLUTL.EXE", "C:\\BIN\\QRLUTL.EXE"};
    EXPECT_TRUE(run(environment({"PATH=C:\\BIN"}, "C:\\L\\LAUNCH.EXE")));
    EXPECT_EQ(tried, std::vector<std::string>{"QRLUTL.EXE"});
    EXPECT_STREQ(boot.candidate, "QRLUTL.EXE");
}

struct WalkCase {
    const char* what;
    std::vector<std::string> vars;
    std::string own_path;
    std::vector<std::string> expected;  // candidates after the bare name
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.what; }

class PathWalk : public Locator, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(PathWalk, TriesCandidatesInOrder) {
    const WalkCase& c = GetParam();
    // Nothing is in present, so the search cannot stop early and tried holds the full list of
    // candidates.
    EXPECT_FALSE(run(environment(c.vars, c.own_path)));
    std::vector<std::string> expected{"QRLUTL.EXE"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(tried, expected) << c.what;
}

// The lengths sit around the limit: 92 letters, an added '\\' and the 10 of QRLUTL.EXE make 103
// characters, the longest candidate these cases accept. An element of 93 fits only if it already
// ends in '\\', since 93 + 1 + 10 is 104.
const std::string k92(92, 'D'), k93(93, 'D'), k94(94, 'D'), k200(200, 'E');

// For the own directory the length includes its '\\', so 92 letters make the 93 that fit. An own
// path without a '\\' adds no candidate.
const WalkCase kWalks[] = {
    {"two elements, one with '\\'", {"PATH=C:\\BIN;C:\\UTIL\\"}, "C:\\QRL\\LAUNCH.EXE",
     {"C:\\BIN\\QRLUTL.EXE", "C:\\UTIL\\QRLUTL.EXE", "C:\\QRL\\QRLUTL.EXE"}},
    {"leading ';' is the root", {"PATH=;C:\\BIN"}, "C:\\LAUNCH.EXE",
     {"\\QRLUTL.EXE", "C:\\BIN\\QRLUTL.EXE", "C:\\QRLUTL.EXE"}},
    {"drive only", {"PATH=C:"}, "A:\\X\\L.EXE", {"C:\\QRLUTL.EXE", "A:\\X\\QRLUTL.EXE"}},
    {"blanks are kept", {"PATH=C:\\DOS; C:\\BIN"}, "C:\\L.EXE",
     {"C:\\DOS\\QRLUTL.EXE", " C:\\BIN\\QRLUTL.EXE", "C:\\QRLUTL.EXE"}},
    {"trailing ';' adds nothing", {"PATH=C:\\BIN;"}, "C:\\L\\L.EXE", {"C:\\BIN\\QRLUTL.EXE", "C:\\L\\QRLUTL.EXE"}},
    {"empty element between ';'", {"PATH=A;;B"}, "C:\\L.EXE",
     {"A\\QRLUTL.EXE", "\\QRLUTL.EXE", "B\\QRLUTL.EXE", "C:\\QRLUTL.EXE"}},
    {"'/' gets a '\\' too", {"PATH=C:/BIN/"}, "C:\\L.EXE", {"C:/BIN/\\QRLUTL.EXE", "C:\\QRLUTL.EXE"}},
    {"empty value", {"PATH="}, "C:\\Q\\L.EXE", {"C:\\Q\\QRLUTL.EXE"}},
    {"first match counts, even inside a name", {"MYPATH=C:\\X", "PATH=C:\\Y"}, "C:\\L.EXE",
     {"C:\\X\\QRLUTL.EXE", "C:\\QRLUTL.EXE"}},
    {"no PATH: own directory untried", {"COMSPEC=C:\\COMMAND.COM"}, "C:\\QRL\\LAUNCH.EXE", {}},
    {"own path without '\\'", {"PATH=X"}, "LAUNCH.EXE", {"X\\QRLUTL.EXE"}},
    {"element of 92 fits", {"PATH=" + k92}, "C:\\L.EXE", {k92 + "\\QRLUTL.EXE", "C:\\QRLUTL.EXE"}},
    {"element of 93 ending in '\\' fits", {"PATH=" + std::string(92, 'D') + "\\"}, "C:\\L.EXE",
     {std::string(92, 'D') + "\\QRLUTL.EXE", "C:\\QRLUTL.EXE"}},
    {"element of 93 without '\\' is skipped", {"PATH=" + k93 + ";C:\\B"}, "C:\\L.EXE",
     {"C:\\B\\QRLUTL.EXE", "C:\\QRLUTL.EXE"}},
    {"element of 200 is skipped", {"PATH=" + k200 + ";C:\\B"}, "C:\\L.EXE", {"C:\\B\\QRLUTL.EXE", "C:\\QRLUTL.EXE"}},
    {"own directory of 93 fits", {"PATH="}, k92 + "\\L.EXE", {k92 + "\\QRLUTL.EXE"}},
    {"own directory of 94 fails", {"PATH="}, k93 + "\\L.EXE", {}},
    {"own directory far too long fails", {"PATH="}, k200 + "\\" + k94 + "\\L.EXE", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PathWalk, ::testing::ValuesIn(kWalks), ByWhat());

TEST_F(Locator, StopsAtTheFirstCandidateThatOpens) {
    // The own directory holds the utility as well, so the last entry in tried shows that the
    // search ended at the PATH hit.
    present = {"C:\\UTIL\\QRLUTL.EXE", "C:\\QRL\\QRLUTL.EXE"};
    EXPECT_TRUE(run(environment({"PATH=C:\\BIN;C:\\UTIL;C:\\MORE"}, "C:\\QRL\\LAUNCH.EXE")));
    EXPECT_EQ(tried.back(), "C:\\UTIL\\QRLUTL.EXE");
    EXPECT_STREQ(boot.candidate, "C:\\UTIL\\QRLUTL.EXE");
}

TEST_F(Locator, OwnDirectoryAfterPathIsUsedUp) {
    present = {"C:\\QRL\\QRLUTL.EXE"};
    EXPECT_TRUE(run(environment({"PATH=C:\\BIN"}, "C:\\QRL\\LAUNCH.EXE")));
    EXPECT_STREQ(boot.candidate, "C:\\QRL\\QRLUTL.EXE");
}

// The own directory is a fallback for a PATH that was found and used up, not for a missing one.
TEST_F(Locator, NoPathMeansNotFoundEvenWithUtilityBesideLauncher) {
    present = {"C:\\QRL\\QRLUTL.EXE"};
    EXPECT_FALSE(run(environment({"COMSPEC=C:\\COMMAND.COM"}, "C:\\QRL\\LAUNCH.EXE")));
}

TEST_F(Locator, NoDoubleNulWithinLimitFailsWithoutReadingFurther) {
    // PATH comes first; then 5,000 bytes without a double NUL, then one.
    std::string e = "PATH=\0"s + std::string(5000, 'X') + '\0' + '\0' + "\x01\x00" + "C:\\Q\\L.EXE" + '\0';
    present = {"C:\\Q\\QRLUTL.EXE"};
    EXPECT_FALSE(run(e));
    EXPECT_EQ(tried, std::vector<std::string>{"QRLUTL.EXE"});
}

TEST_F(Locator, CandidateNeverRunsPastItsBuffer) {
    // the tail is the field right behind the candidate
    static_assert(offsetof(BootState, tail) == sizeof boot.candidate);
    for (auto& path : {"PATH=" + k200, "PATH=" + std::string(103, 'Z') + "\\", "PATH=" + std::string(104, 'Z')}) {
        // One test body runs several environments, so the globals and lists are reset by hand for
        // each.
        SetUp();
        // The marker is set after SetUp, which restores boot and would overwrite it.
        boot.tail.length = 0x5A;
        EXPECT_FALSE(run(environment({path}, k200 + "\\L.EXE")));
        EXPECT_EQ(boot.tail.length, 0x5A);
    }
}

}  // namespace
