// The project's shell commands as a user first meets them: --help prints
// the usage and does nothing else, an unknown option is an error with the
// usage on standard error, and the install step asks only for what its
// command needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dosbox.h"
#include "shared.h"
#include "shell.h"

namespace fs = std::filesystem;

namespace {

struct Command {
    const char* name;  // test name
    const char* line;  // the command, without the option
    const char* usage; // what its usage starts with
};

const Command kCommands[] = {
    {"Demo", "./demo.sh", "usage: ./demo.sh"},
    {"Watch", "./demo.sh --watch", "usage: ./demo.sh --watch"},
    {"Test", "./test.sh", "usage: ./test.sh"},
    {"Build", "cmake/build.sh", "usage: cmake/build.sh"},
    {"InstallDeps", "cmake/install-deps.sh", "usage: cmake/install-deps.sh"},
    {"MakeDisks", "tools/make-disks.sh", "usage: tools/make-disks.sh"},
    {"Figures", "tools/figures.sh", "usage: tools/figures.sh"},
};

void PrintTo(const Command& c, std::ostream* os) { *os << c.line; }

}  // namespace

class Usage : public ::testing::TestWithParam<Command> {};

// Quick, and nothing built, installed or started: no line of the build's,
// the install's or DOSBox's.
TEST_P(Usage, HelpPrintsTheUsageOnStandardOutputAndExitsZero) {
    const Command& c = GetParam();
    auto r = shell(std::string(c.line) + " --help 2>/dev/null", 20);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(starts(r.output, c.usage)) << r.output;
    for (const char* busy : {"build:", "install-deps:", "starting DOSBox", "figures: measuring"})
        EXPECT_EQ(r.output.find(busy), std::string::npos) << busy << "\n" << r.output;
    r = shell(std::string(c.line) + " --help 2>&1 >/dev/null", 20);
    EXPECT_EQ(r.output, "") << "nothing on standard error";
}

TEST_P(Usage, UnknownOptionIsAnErrorWithTheUsageOnStandardError) {
    const Command& c = GetParam();
    auto r = shell(std::string(c.line) + " --no-such-option 2>&1 >/dev/null", 20);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("--no-such-option"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.usage), std::string::npos) << r.output;
    r = shell(std::string(c.line) + " --no-such-option 2>/dev/null", 20);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, "") << "nothing on standard output";
}

INSTANTIATE_TEST_SUITE_P(Commands, Usage, ::testing::ValuesIn(kCommands), ByName());

// Each profile asks for its own packages. Not root and with nothing on the
// PATH, the install step names what it would install and stops.
struct Profile {
    const char* name;
    const char* profile;
    const char* packages;
};

void PrintTo(const Profile& p, std::ostream* os) { *os << p.profile; }

class InstallProfile : public ::testing::TestWithParam<Profile> {};

TEST_P(InstallProfile, NamesOnlyWhatItsCommandNeeds) {
    const Profile& p = GetParam();
    const fs::path bin = scenario_root() / ("InstallProfile." + std::string(p.name));
    fs::remove_all(bin);
    fs::create_directories(bin);
    for (const char* tool : {"bash", "env", "awk"}) fs::create_symlink(which(tool), bin / tool);
    std::ofstream(bin / "id") << "#!/bin/sh\necho 1000\n";
    fs::permissions(bin / "id", fs::perms::owner_all);

    auto r = shell("PATH=" + bin.string() + " bash cmake/install-deps.sh " + p.profile);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("sudo apt-get install --no-install-recommends " + std::string(p.packages) + "\n"),
              std::string::npos)
        << r.output;
}

// The test profile's GoogleTest and dosfstools are looked for where Debian
// keeps them, not on the PATH: they are found or not by this machine.
INSTANTIATE_TEST_SUITE_P(
    Commands, InstallProfile,
    ::testing::Values(Profile{"Demo", "demo", "g++ cmake make dosbox mtools coreutils"},
                      Profile{"Watch", "watch", "xvfb imagemagick x11-utils"},
                      Profile{"DemoAndWatch", "demo watch",
                              "g++ cmake make dosbox mtools coreutils xvfb imagemagick x11-utils"}), ByName());
