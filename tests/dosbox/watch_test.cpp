// The demo command as the README gives it: headless by default, and
// `--watch`, which saves a screenshot of the DOSBox window at each prompt.
// The screenshots are read as pixels: the text screen is 25 rows of equal
// height, so which rows hold text, and which rows show the same text as
// another, tell what each picture shows without reading it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dosbox.h"
#include "shell.h"

namespace fs = std::filesystem;

namespace {

struct Screen {
    int width = 0, height = 0;
    std::string rgb;  // 3 bytes a pixel, rows top down

    int cell() const { return height / 25; }
    std::string row(int r) const {
        const size_t line = (size_t)width * 3;
        return rgb.substr((size_t)r * cell() * line, (size_t)cell() * line);
    }
    // A text row: more lit pixels than the cursor's underline has.
    bool holds_text(int r) const {
        const std::string px = row(r);
        int lit = 0;
        for (size_t i = 0; i + 2 < px.size(); i += 3)
            lit += (unsigned char)px[i] > 100 || (unsigned char)px[i + 1] > 100 || (unsigned char)px[i + 2] > 100;
        return lit > 40;
    }
    std::set<int> text_rows() const {
        std::set<int> rows;
        for (int r = 0; r < 25; ++r)
            if (holds_text(r)) rows.insert(r);
        return rows;
    }
};

Screen load(const fs::path& png) {
    Screen s;
    std::istringstream(capture("identify -format '%w %h' " + quoted(png))) >> s.width >> s.height;
    s.rgb = capture("convert " + quoted(png) + " -depth 8 rgb:-");
    return s;
}

long pixels_apart(const Screen& a, const Screen& b) {
    long n = 0;
    for (size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3)
        n += a.rgb.compare(i, 3, b.rgb, i, 3) != 0;
    return n;
}

std::set<int> upto(int last) {
    std::set<int> s;
    for (int r = 0; r <= last; ++r) s.insert(r);
    return s;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// `./demo.sh`: the hard-disk run with station 07, headless; `--window`
// without a display takes the same road, and says so before DOSBox starts.
struct DemoCase {
    const char* line;
    const char* starting;  // the line shown before DOSBox starts
};
void PrintTo(const DemoCase& c, std::ostream* os) { *os << c.line; }

class Demo : public ::testing::TestWithParam<DemoCase> {};

TEST_P(Demo, HardDiskRunShowsItsStepsAndEndsIntact) {
    auto r = shell(GetParam().line);
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t starting = r.output.find(std::string(GetParam().starting) + "\n");
    EXPECT_NE(starting, std::string::npos) << r.output;
    EXPECT_LT(starting, r.output.find("== What the user saw")) << r.output;
    for (const char* part : {"== What the user saw, in order", "Running Corvista II {tm}.....Please standby",
                             "Returning to Quorel....Please standby", "CHECK 80=5348", "DE07DATA.3D",
                             "3DCONF07.3DS", "== The host's verdict\n  HOST INTACT"})
        EXPECT_TRUE(has(r.output, part)) << part << "\n" << r.output;
    EXPECT_FALSE(has(r.output, "Please insert disk")) << "no disk prompt in hard-disk mode";
}
INSTANTIATE_TEST_SUITE_P(Commands, Demo,
                         ::testing::Values(DemoCase{"./demo.sh", "demo: starting DOSBox, headless"},
                                           DemoCase{"unset DISPLAY; ./demo.sh --window",
                                                    "demo: no display (DISPLAY is not set): starting DOSBox headless"}),
                         [](const auto& info) { return info.index == 0 ? "Plain" : "WindowWithoutDisplay"; });

// `./demo.sh --watch`: without a display it runs under Xvfb.
TEST(Watch, ScreenshotAtEachPromptShowsItsLines) {
    const fs::path dir = scenario_root() / "Watch.Screenshots";
    fs::remove_all(dir);
    auto r = shell("unset DISPLAY; ./demo.sh --watch " + dir.string(), 540);
    if (r.status == 3 && has(r.output, "watch: missing")) GTEST_SKIP() << r.output;
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r.output, "HOST INTACT")) << r.output;

    const char* names[] = {"1-running-swap1", "2-swap2", "3-program", "4-returning-swap1", "5-swap2",
                           "6-host-back"};
    std::vector<Screen> s;
    for (const char* n : names) {
        const fs::path png = dir / (std::string(n) + ".png");
        ASSERT_TRUE(fs::exists(png)) << png << "\n" << r.output;
        s.push_back(load(png));
        ASSERT_GE(s.back().height, 25 * 8) << n;
        ASSERT_EQ(s.back().rgb.size(), (size_t)s.back().width * s.back().height * 3) << n;
    }

    // Each prompt adds its two lines below the standby line; the standby
    // screen after the guest starts from the top again; the host's verdict
    // comes last.
    const std::set<int> rows[] = {upto(2), upto(4), upto(6), upto(2), upto(4), upto(5)};
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].text_rows(), rows[i]) << names[i];
    // More than a blinking cursor (16 pixels) apart; "HOST INTACT" alone is ~380.
    for (size_t i = 1; i < s.size(); ++i)
        EXPECT_GT(pixels_apart(s[i - 1], s[i]), 100) << names[i - 1] << " and " << names[i];

    // Lines stay where they were written: nothing is redrawn until the
    // standby screen after the guest.
    for (int r = 0; r <= 2; ++r) {
        EXPECT_TRUE(s[0].row(r) == s[1].row(r)) << r;
        EXPECT_TRUE(s[1].row(r) == s[2].row(r)) << r;
        EXPECT_TRUE(s[3].row(r) == s[4].row(r)) << r;
        EXPECT_TRUE(s[4].row(r) == s[5].row(r)) << r;
    }
    EXPECT_TRUE(s[1].row(3) == s[2].row(3));
    EXPECT_TRUE(s[4].row(3) == s[5].row(3));

    // Same text, same pixels (compared whole, not printed): each disk's prompt line and the ENTER line.
    EXPECT_TRUE(s[0].row(1) == s[3].row(1)) << "QRLSWAP1 asked for before and after the guest";
    EXPECT_TRUE(s[1].row(3) == s[4].row(3)) << "QRLSWAP2 asked for before and after the guest";
    for (int r : {4, 6}) EXPECT_TRUE(s[2].row(2) == s[2].row(r)) << "Press [ENTER] line, row " << r;
    EXPECT_TRUE(s[0].row(0) != s[3].row(0)) << "Running... and Returning... differ";
    EXPECT_TRUE(s[0].row(1) != s[1].row(3)) << "QRLSWAP1 and QRLSWAP2 differ";
    EXPECT_TRUE(s[0].row(1) != s[2].row(5)) << "QRLSWAP1 and CORVISTAPRG differ";
    EXPECT_TRUE(s[5].row(5) != s[5].row(4)) << "the verdict is no prompt line";
}
