// Two stations on one disk: two DOSBox processes share one folder as C:,
// each with the launcher, the reference host and the test guest, station
// codes 01 and 02, twenty runs each at the same time. Each station must
// keep to its own swap file and its own guest files, and both hosts must
// come back intact every time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "dosbox.h"
#include "shared.h"

namespace {

constexpr int kRuns = 20;
const std::string kGuestFiles = "C C:\\3D\\DEF_DATA.3D,C C:\\3D\\3DCONFIG.3DS,O0 C:\\3D\\3DSYS\\SWAP_";

// "HOST INTACT" or "HOST CHANGED: ...", one a run.
int verdicts_in(const std::string& host_log) {
    int n = 0;
    for (auto& l : lines(host_log)) n += l == "HOST INTACT" || l.rfind("HOST CHANGED", 0) == 0;
    return n;
}

// A station's own files in the shared C: carry its code.
void set_up(Dosbox& s, const std::string& code) {
    s.env("HOST_STATION", code);
    s.env("HOST_FLAGS", "80");
    s.env("HOST_RUNS", std::to_string(kRuns));
    s.env("HOST_PARAS", "4000");
    s.env("HOST_LOG", "C:\\HOST" + code + ".LOG");
    s.env("UTIL_LOG", "C:\\UTIL" + code + ".LOG");
    s.env("GUEST_LOG", "C:\\GUEST" + code + ".LOG");
    // the guest also opens its station's swap file: it is there while it runs
    s.env("GUEST_FILES", kGuestFiles + code + ".VKT");
    s.write("CFG" + code + ".TXT", "LOGSIZE 53\r\nKEYS\r\nDUMPTO C:\\EXH" + code + ".LOG\r\n");
    s.cmd("TBHELP CFG" + code + ".TXT > NUL");
    s.cmd("LAUNCH.EXE /RUN HOST.EXE > OUT" + code + ".TXT");
    s.errorlevel_to("C:\\RC" + code + ".TXT");
    s.cmd("C:\\TBHELP.EXE /DUMP C:\\HELP" + code + ".LOG > NUL");
}

TEST(TwoStations, OneDiskTwentyRunsEachAtTheSameTime) {
    Dosbox one("TwoStations.01"), two("TwoStations.02");
    two.share_c(one);
    for (auto [name, to] : {std::pair{"LAUNCH.EXE", "LAUNCH.EXE"}, {"QRLUTL.EXE", "QRLUTL.EXE"},
                            {"HOST.EXE", "HOST.EXE"}, {"TBHELP.EXE", "TBHELP.EXE"}, {"C3.VKT", "3D\\C3.VKT"}})
        one.put(dos_program(name), to);
    one.make_dir("3D\\3DSYS");
    set_up(one, "01");
    set_up(two, "02");

    // Both start together; a watcher notes when each host's verdicts come.
    std::atomic<int> running{2};
    std::vector<std::pair<double, int>> verdicts[2];
    auto start = std::chrono::steady_clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::thread watcher([&] {
        int seen[2] = {0, 0};
        while (running > 0) {
            for (int i = 0; i < 2; ++i) {
                int n = verdicts_in(one.read(i ? "HOST02.LOG" : "HOST01.LOG"));
                if (n != seen[i]) verdicts[i].push_back({seconds(), seen[i] = n});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::thread a([&] { one.run(120); --running; });
    std::thread b([&] { two.run(120); --running; });
    a.join();
    b.join();
    watcher.join();

    for (const std::string code : {"01", "02"}) {
        SCOPED_TRACE("station " + code);
        std::string other = code == "01" ? "02" : "01";
        std::string host = one.read("HOST" + code + ".LOG");
        EXPECT_EQ(count_lines(host, "HOST INTACT"), kRuns) << host;
        EXPECT_EQ(count_lines(one.read("OUT" + code + ".TXT"), "HOST INTACT"), kRuns);
        EXPECT_EQ(one.rc("C:\\RC" + code + ".TXT"), 0);
        EXPECT_FALSE(one.exists("EXH" + code + ".LOG")) << "a prompt";

        // The guest's creates and opens, with the names DOS got back in its
        // buffers: every run its own files, and its own swap file there.
        std::string guest = one.read("GUEST" + code + ".LOG");
        EXPECT_EQ(count_lines(guest, "EXIT"), kRuns) << guest;
        std::regex own_files("FILE (C C:\\\\3D\\\\DE" + code + "DATA\\.3D|C C:\\\\3D\\\\3DCONF" + code +
                             "\\.3DS|O0 C:\\\\3D\\\\3DSYS\\\\SWAP_" + code + "\\.VKT) AX=[0-9A-F]{4} CF=0");
        int files = 0;
        for (auto& l : lines(guest))
            if (l.rfind("FILE ", 0) == 0) {
                EXPECT_TRUE(std::regex_match(l, own_files)) << l;
                ++files;
            }
        EXPECT_EQ(files, 3 * kRuns);

        // What reached DOS: no name of the other station's, none unstamped;
        // the log holds the first runs (it is smaller than twenty).
        std::string dos = one.read("HELP" + code + ".LOG");
        int swaps_created = 0, swaps_deleted = 0, data_created = 0;
        for (auto& l : lines(dos)) {
            if (l.find("NAME=") == std::string::npos) continue;
            std::string name = l.substr(l.find("NAME=") + 5);
            name = name.substr(0, name.find(' '));
            EXPECT_EQ(name.find(other), std::string::npos) << l;
            EXPECT_EQ(name.find("SWAP__"), std::string::npos) << l;
            EXPECT_EQ(name.find("DEF_DATA"), std::string::npos) << l;
            EXPECT_EQ(name.find("3DCONFIG"), std::string::npos) << l;
            swaps_created += l.rfind("21 3C", 0) == 0 && name == "\\3D\\3DSYS\\SWAP_" + code + ".VKT";
            swaps_deleted += l.rfind("21 41", 0) == 0 && name == "\\3D\\3DSYS\\SWAP_" + code + ".VKT";
            data_created += l.rfind("21 3C", 0) == 0 && name == "C:\\3D\\DE" + code + "DATA.3D";
        }
        EXPECT_GE(swaps_created, 8) << dos;
        EXPECT_GE(swaps_deleted, swaps_created - 1);
        EXPECT_GE(data_created, swaps_created - 1);
        printf("station %s: %d runs intact, swap file created %d times in the helper's log\n", code.c_str(),
               count_lines(host, "HOST INTACT"), swaps_created);

        EXPECT_TRUE(one.exists("3D\\DE" + code + "DATA.3D"));
        EXPECT_TRUE(one.exists("3D\\3DCONF" + code + ".3DS"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(one.host_path("3D\\3DSYS"))) << "a swap file left behind";
    EXPECT_FALSE(one.exists("3D\\DEF_DATA.3D"));

    // The sessions overlapped: each station got verdicts while the other
    // was between its first and its last.
    for (int i = 0; i < 2; ++i) {
        auto& me = verdicts[i];
        auto& them = verdicts[1 - i];
        ASSERT_FALSE(me.empty() || them.empty());
        int inside = 0;
        for (auto& [t, n] : me) inside += t > them.front().first && t < them.back().first;
        printf("station 0%d: verdicts seen %zu times, %d while the other ran\n", i + 1, me.size(), inside);
        EXPECT_GE(inside, kRuns / 4) << "the two stations did not run at the same time";
    }
}

}  // namespace
