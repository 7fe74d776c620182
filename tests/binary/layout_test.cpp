// The start-up code lies over the host's vector snapshot and the run state
// behind it, which only a run writes (cmake/dos.ld). The resize keeps
// (L + slack) / 16 + 1 paragraphs from the PSP and DOS writes a memory
// control block right behind them, so whatever runs or is read after the
// resize must lie below that block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

struct Symbol {
    unsigned value, size;
    char type;
    std::string name;
};

std::vector<Symbol> symbols() {
    std::vector<Symbol> out;
    FILE* p = popen(("nm -n -S " + std::string(LAUNCH_ELF)).c_str(), "r");
    char line[512];
    while (p && fgets(line, sizeof line, p)) {
        // "value [size] type name"
        char a[64], b[64], c[64], d[400];
        int k = std::sscanf(line, "%63s %63s %63s %399s", a, b, c, d);
        if (k == 4) out.push_back({(unsigned)std::stoul(a, nullptr, 16), (unsigned)std::stoul(b, nullptr, 16), c[0], d});
        else if (k == 3) out.push_back({(unsigned)std::stoul(a, nullptr, 16), 0, b[0], c});
    }
    if (p) pclose(p);
    return out;
}

struct Layout : ::testing::Test {
    std::vector<Symbol> all = symbols();
    std::map<std::string, unsigned> at;
    unsigned block_end = 0;  // segment offset of the MCB DOS writes
    void SetUp() override {
        for (auto& s : all) at[s.name] = s.value;
        for (auto n : {"host_vectors", "host_vectors_size", "swaprun_state", "swaprun_state_size", "resident_end",
                       "boot", "boot_kept_end", "image_end",
                       "launcher_start", "dos_entry", "resident_extra"})
            ASSERT_TRUE(at.count(n)) << n;
        unsigned last = at["resident_end"] - 1 - 0x400;
        // the slack the link was given, the one the launcher's resize was built with
        ASSERT_EQ(at["resident_extra"], (unsigned)DOS_RESIZE_EXTRA);
        unsigned paras = (last + DOS_RESIZE_EXTRA) / 16 + 1;
        block_end = paras * 16 - 0x100;  // the image starts 100h bytes after the PSP
    }
    std::string between(unsigned from, unsigned to) const {
        std::string s;
        for (auto& x : all)
            if (x.size && x.value >= from && x.value < to) s += " " + x.name;
        return s;
    }
};

TEST_F(Layout, ResidentEndIsTheRunStatesEnd) {
    EXPECT_EQ(at["host_vectors_size"], 768u);
    EXPECT_EQ(at["swaprun_state"], at["host_vectors"] + 768);
    // or the start-up code's where it does not fit under the two
    unsigned run_end = at["swaprun_state"] + at["swaprun_state_size"];
    ASSERT_TRUE(at.count("boot_late_end"));
    EXPECT_EQ(at["resident_end"], std::max(run_end, at["boot_late_end"]));
    // nothing sized but start-up code and data from the snapshot on
    for (auto& x : all)
        if (x.size && x.value < at["host_vectors"]) EXPECT_LE(x.value + x.size, at["host_vectors"]) << x.name;
}

TEST_F(Layout, EverythingUsedAfterTheResizeLiesBelowTheMemoryControlBlock) {
    EXPECT_LE(at["boot_kept_end"], block_end);
    // launcher_start makes the resize and goes on with the search
    EXPECT_GE(at["launcher_start"], at["host_vectors"]);
    for (auto& x : all)
        if (x.size && x.value < at["boot_kept_end"]) EXPECT_LE(x.value + x.size, block_end) << x.name;
    std::printf("memory control block at %04Xh, used up to %04Xh, image to %04Xh\n", block_end,
                at["boot_kept_end"], at["image_end"]);
}

// It may lie under what a run writes: no run starts before the utility,
// the service being busy until the EXEC and the caller's stack segment
// not being a host's (Startup.RunRequestBeforeTheUtilityStartsIsPassedOn).
TEST_F(Layout, WhatTheUtilitysExecReadsLiesBelowTheBlock) {
    EXPECT_GE(at["boot"], at["host_vectors"]);
    EXPECT_LE(at["boot"] + 104 + 81, at["boot_kept_end"]);
    EXPECT_LE(at["boot_kept_end"], block_end);
}

TEST_F(Layout, AboveTheBlockOnlyWhatRunsBeforeTheResize) {
    // the keyboard hook, the start-up vector snapshot and the segments of
    // the run handlers and the file filter, and the message of a DOS that
    // does not show its current PSP; nothing else
    for (auto& x : all)
        if (x.size && x.value >= at["boot_kept_end"] && x.value < at["image_end"])
            EXPECT_TRUE(x.name.find("install_service") != std::string::npos ||
                        x.name.find("hook_keyboard") != std::string::npos ||
                        x.name.find("prepare_run_handlers") != std::string::npos ||
                        x.name.find("prepare_file_filter") != std::string::npos || x.name == "no_psp_word")
                << x.name;
    EXPECT_NE(between(at["boot_kept_end"], at["image_end"]), "");
}

// swaprun/swap.cpp stores only AH of the function each piece's call takes:
// AL is 0 because its pass starts as zeros, which the image holds below
// the host snapshot only (what lies behind it starts as start-up code).
TEST_F(Layout, TheSwapPassStartsAsZerosInTheImage) {
    const Symbol* pass = nullptr;
    for (auto& x : all)
        if (x.name.rfind("_ZL4pass", 0) == 0) pass = &x;
    ASSERT_NE(pass, nullptr) << "no pass of swaprun/swap.cpp";
    EXPECT_LE(pass->value + pass->size, at["host_vectors"]);
    std::ifstream bin(LAUNCH_BIN, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
    ASSERT_GE(image.size(), pass->value + pass->size - 0x400);
    EXPECT_EQ(image.substr(pass->value - 0x400, pass->size), std::string(pass->size, '\0'));
}

}  // namespace
