// The start-up code lies over the host's vector snapshot and behind it
// (cmake/dos.ld). The resize keeps (L + 1,500) / 16 + 1 paragraphs from the
// PSP and DOS writes a memory control block right behind them, so whatever
// runs or is read after the resize must lie below that block, and what the
// utility's EXEC reads must not lie under the snapshot a run writes.
#include <gtest/gtest.h>

#include <cstdio>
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
        for (auto n : {"host_vectors", "host_vectors_size", "resident_end", "boot", "boot_kept_end", "image_end",
                       "launcher_start", "dos_entry"})
            ASSERT_TRUE(at.count(n)) << n;
        unsigned last = at["resident_end"] - 1 - 0x400;
        unsigned paras = (last + 1500) / 16 + 1;
        block_end = paras * 16 - 0x100;  // the image starts 100h bytes after the PSP
    }
    std::string between(unsigned from, unsigned to) const {
        std::string s;
        for (auto& x : all)
            if (x.size && x.value >= from && x.value < to) s += " " + x.name;
        return s;
    }
};

TEST_F(Layout, ResidentEndIsTheSnapshotsEnd) {
    EXPECT_EQ(at["host_vectors_size"], 768u);
    EXPECT_EQ(at["resident_end"], at["host_vectors"] + 768);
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

TEST_F(Layout, WhatTheUtilitysExecReadsIsNotUnderTheSnapshot) {
    EXPECT_GE(at["boot"], at["resident_end"]);
    EXPECT_LE(at["boot"] + 104 + 81, at["boot_kept_end"]);
}

TEST_F(Layout, AboveTheBlockOnlyWhatRunsBeforeTheResize) {
    // the keyboard hook and the start-up vector snapshot; nothing else
    for (auto& x : all)
        if (x.size && x.value >= at["boot_kept_end"] && x.value < at["image_end"])
            EXPECT_TRUE(x.name.find("install_service") != std::string::npos ||
                        x.name.find("hook_keyboard") != std::string::npos)
                << x.name;
    EXPECT_NE(between(at["boot_kept_end"], at["image_end"]), "");
}

}  // namespace
