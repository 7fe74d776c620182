// The floppy images of tools/make-disks.sh: what the command writes (disks
// laid out as DOS's FORMAT lays them out, each with a serial number of its
// own), how it treats old images, a missing build and a missing mtools, and
// a complete SingleDrive run in DOSBox from the images themselves.
//
// How the run uses the images: LAUNCH.EXE is taken out of LAUNCH.IMG onto
// C:, and PROGRAM.IMG is drive A:, the one floppy drive of SingleDrive
// mode: the launcher writes and reads its swap files on that FAT12 image
// and starts the guest from its \3D. DOSBox 0.74 cannot put
// another image into a mounted drive (several images per drive work for CD
// images only, and Ctrl+F4 needs a window), and its FAT driver spoils images
// when files are copied between two images, deleted or renamed into another
// directory while a run goes on. So the disk changes are renames in A:'s
// root by the test helper, at the ENTER of each prompt: a swap file carries
// its own name only while its disk is in the drive. The two labelled swap
// disks are checked as the command writes them.
// The driver also keeps the FAT sector it read last for all image drives,
// known by its number alone: with LAUNCH.IMG mounted beside PROGRAM.IMG the
// first swap write on A: would take the other's FAT for A:'s. So the run
// mounts one image, and the tests that mount several ask the command for
// images with each FAT at sectors of its own (--dosbox).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dosbox.h"
#include "shared.h"
#include "screen_texts.h"
#include "shell.h"

namespace fs = std::filesystem;

namespace {

std::string label(const fs::path& image) {
    const std::string head = " Volume in drive : is ";
    for (auto& l : lines(capture("mdir -i " + quoted(image) + " ::")))
        if (l.rfind(head, 0) == 0) return l.substr(head.size(), l.find_last_not_of(' ') + 1 - head.size());
    return "";
}

fs::path scratch(const std::string& name) {
    fs::path p = scenario_root() / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

struct ImageCase {
    const char* file;
    const char* label;
    std::set<std::string> names;
};
const ImageCase kImages[] = {
    {"LAUNCH.IMG", "QRLLAUNCH", {"LAUNCH.EXE", "README.TXT"}},
    {"QRLSWAP1.IMG", "QRLSWAP1", {}},
    {"QRLSWAP2.IMG", "QRLSWAP2", {}},
    {"PROGRAM.IMG", "CORVISTAPRG", {"3D", "3D/C3.VKT"}},
};

const char* const kAllImages[] = {"LAUNCH.IMG", "QRLSWAP1.IMG", "QRLSWAP2.IMG", "PROGRAM.IMG", "LTEST.IMG"};

// A value of minfo's boot sector listing, as "reserved (boot) sectors".
std::string boot_field(const fs::path& image, const std::string& key) {
    for (auto& l : lines(capture("minfo -i " + quoted(image) + " ::")))
        if (l.rfind(key + ": ", 0) == 0) return l.substr(key.size() + 2);
    return "";
}

// What DOS's FORMAT writes on a 1.44 MB disk; the serial numbers go to
// `serials`.
void expect_format_layout(const fs::path& dir, std::vector<std::string>& serials) {
    for (const char* f : kAllImages) {
        SCOPED_TRACE(f);
        const fs::path img = dir / f;
        EXPECT_EQ(boot_field(img, "reserved (boot) sectors"), "1");
        EXPECT_EQ(boot_field(img, "fats"), "2");
        EXPECT_EQ(boot_field(img, "sectors per fat"), "9");
        EXPECT_EQ(boot_field(img, "max available root directory slots"), "224");
        EXPECT_EQ(boot_field(img, "media descriptor byte"), "0xf0");
        EXPECT_EQ(boot_field(img, "cluster size"), "1 sectors");
        EXPECT_EQ(boot_field(img, "small size"), "2880 sectors");
        EXPECT_EQ(boot_field(img, "sectors per track"), "18");
        EXPECT_EQ(boot_field(img, "heads"), "2");
        EXPECT_EQ(hex(slurp(img).substr(0x26, 1)), "29") << "the extended boot record, with the serial number";
        serials.push_back(boot_field(img, "serial number"));
        EXPECT_EQ(serials.back().size(), 8u);
    }
}

bool all_different(const std::vector<std::string>& v) { return std::set<std::string>(v.begin(), v.end()).size() == v.size(); }

void expect_fresh_images(const fs::path& dir, const fs::path& dos) {
    for (auto& c : kImages) {
        SCOPED_TRACE(c.file);
        const fs::path img = dir / c.file;
        ASSERT_TRUE(fs::exists(img));
        EXPECT_EQ((long)fs::file_size(img), kFloppyBytes);
        EXPECT_EQ(label(img), c.label);
        EXPECT_EQ(listing(img), c.names);
    }
    // Compared whole, without printing binaries.
    EXPECT_TRUE(file_in(dir / "LAUNCH.IMG", "LAUNCH.EXE") == slurp(dos / "LAUNCH.EXE"));
    EXPECT_TRUE(file_in(dir / "PROGRAM.IMG", "3D/C3.VKT") == slurp(dos / "C3.VKT"));
    std::vector<std::string> serials;
    expect_format_layout(dir, serials);
    EXPECT_TRUE(all_different(serials)) << ::testing::PrintToString(serials);
}

}  // namespace

// The README's command line, as it stands.
TEST(MakeDisks, WritesTheFourLabelledImages) {
    auto r = shell("tools/make-disks.sh");
    ASSERT_EQ(r.status, 0) << r.output;
    const fs::path dir = fs::path(BUILD_DIR) / "disks";
    expect_fresh_images(dir, fs::path(BUILD_DIR) / "dos");

    // README.TXT: the README with CR LF line ends, line for line.
    const std::string text = file_in(dir / "LAUNCH.IMG", "README.TXT");
    const auto src = lines(slurp(fs::path(SOURCE_DIR) / "README.md"));
    ASSERT_FALSE(text.empty());
    size_t crlf = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
            ++crlf;
        }
    EXPECT_EQ(text.find("\r\r"), std::string::npos);
    EXPECT_EQ(crlf, src.size());
    const auto got = lines(text);
    ASSERT_EQ(got.size(), src.size());
    for (size_t i = 0; i < src.size(); ++i)
        if (std::all_of(src[i].begin(), src[i].end(), [](unsigned char ch) { return ch < 0x80; }))
            EXPECT_EQ(got[i], src[i]) << "line " << i + 1;
}

// Old images go: a file added to an image and an oversized old image leave
// no trace after the next run.
TEST(MakeDisks, ReplacesOldImagesInsteadOfAddingToThem) {
    const fs::path dir = scratch("MakeDisks.Replaces");
    auto r = shell("tools/make-disks.sh " + dir.string());
    ASSERT_EQ(r.status, 0) << r.output;
    std::ofstream(dir / "OLD.TXT") << "left over\r\n";
    for (const char* img : {"LAUNCH.IMG", "PROGRAM.IMG"})
        ASSERT_EQ(system(("mcopy -i " + quoted(dir / img) + " " + quoted(dir / "OLD.TXT") + " ::OLD.TXT").c_str()), 0);
    fs::resize_file(dir / "QRLSWAP1.IMG", 2 * kFloppyBytes);
    ASSERT_TRUE(listing(dir / "LAUNCH.IMG").count("OLD.TXT"));

    r = shell("tools/make-disks.sh " + dir.string());
    ASSERT_EQ(r.status, 0) << r.output;
    expect_fresh_images(dir, fs::path(BUILD_DIR) / "dos");
}

// Each run gives every image a serial number of its own: floppies written
// from two runs' images are told apart by DOS too.
TEST(MakeDisks, SerialNumbersDifferPerImageAndPerRun) {
    const fs::path dir = scratch("MakeDisks.Serials");
    std::vector<std::string> serials;
    for (int run = 0; run < 2; ++run) {
        auto r = shell("tools/make-disks.sh " + dir.string());
        ASSERT_EQ(r.status, 0) << r.output;
        expect_format_layout(dir, serials);
    }
    EXPECT_EQ(serials.size(), 2 * std::size(kAllImages));
    EXPECT_TRUE(all_different(serials)) << ::testing::PrintToString(serials);
}

// The tests' images: the same files, but the FATs of the images that are
// mounted together start at sectors of their own (LAUNCH.IMG beside
// PROGRAM.IMG; a swap disk, PROGRAM.IMG and LTEST.IMG in the kit's disk
// runs).
TEST(MakeDisks, DosboxImagesHaveTheirFatsApart) {
    const fs::path dir = scratch("MakeDisks.Dosbox");
    auto r = shell("tools/make-disks.sh --dosbox " + dir.string());
    ASSERT_EQ(r.status, 0) << r.output;
    for (auto& c : kImages) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(label(dir / c.file), c.label);
        EXPECT_EQ(listing(dir / c.file), c.names);
    }
    auto fat_at = [&](const char* f) { return boot_field(dir / f, "reserved (boot) sectors"); };
    for (auto group : {std::vector<const char*>{"LAUNCH.IMG", "PROGRAM.IMG"},
                       std::vector<const char*>{"QRLSWAP1.IMG", "PROGRAM.IMG", "LTEST.IMG"},
                       std::vector<const char*>{"QRLSWAP2.IMG", "PROGRAM.IMG", "LTEST.IMG"}}) {
        std::vector<std::string> at;
        for (auto f : group) at.push_back(fat_at(f));
        EXPECT_TRUE(all_different(at)) << ::testing::PrintToString(at);
    }
    EXPECT_TRUE(file_in(dir / "PROGRAM.IMG", "3D/C3.VKT") == slurp(fs::path(BUILD_DIR) / "dos" / "C3.VKT"));
}

// A build tree without the DOS programs is built first.
TEST(MakeDisks, BuildsTheProgramsFirstWhenTheyAreMissing) {
    const fs::path root = scratch("MakeDisks.Builds");
    const fs::path build = root / "build";
    auto r = shell("BUILD_DIR=" + build.string() + " tools/make-disks.sh " + (root / "disks").string(), 600);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("building the DOS programs"), std::string::npos) << r.output;
    ASSERT_TRUE(fs::exists(build / "dos" / "LAUNCH.EXE"));
    expect_fresh_images(root / "disks", build / "dos");
}

// Not root and no mtools: a message that says how, and no image.
TEST(MakeDisks, WithoutMtoolsSaysHowToInstallIt) {
    const fs::path root = scratch("MakeDisks.NoMtools");
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    for (const char* tool : {"bash", "env", "dirname", "realpath"})
        fs::create_symlink(which(tool), bin / tool);
    std::ofstream(bin / "id") << "#!/bin/sh\necho 1000\n";
    fs::permissions(bin / "id", fs::perms::owner_all);
    ASSERT_EQ(capture("PATH=" + bin.string() + " command -v mformat"), "");

    auto r = shell("PATH=" + bin.string() + " tools/make-disks.sh " + (root / "disks").string());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("mtools is missing"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("apt-get install mtools"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(root / "disks" / "LAUNCH.IMG"));
}

// ------------------------------------------------------------ the run


// Station 07, a block of 5100h paragraphs (331,776 bytes): two swap disks.
// Keys and disk changes, by the ENTER that answers each prompt.
const char* const kHelper =
    "NOLOG\r\n"
    "KEYS 1C0D 1C0D 1C0D 1C0D 1C0D\r\n"
    "ACTION 2 RENAME A:\\SWAP1_07.VKT A:\\SWAP1.OUT\r\n"   // QRLSWAP1 out, QRLSWAP2 in
    "ACTION 3 RENAME A:\\SWAP2_07.VKT A:\\SWAP2.OUT\r\n"   // CORVISTAPRG in
    "ACTION 4 RENAME A:\\SWAP1.OUT A:\\SWAP1_07.VKT\r\n"   // QRLSWAP1 in
    "ACTION 5 RENAME A:\\SWAP1_07.VKT A:\\SWAP1.OUT\r\n"   // QRLSWAP2 in
    "ACTION 5 RENAME A:\\SWAP2.OUT A:\\SWAP2_07.VKT\r\n"
    "DUMPTO C:\\EXHAUST.LOG\r\n";

TEST(DiskImages, CompleteSingleDriveRunFromTheImages) {
    Dosbox s;
    const fs::path disks = s.dir() / "disks";
    auto made = shell("tools/make-disks.sh " + disks.string());
    ASSERT_EQ(made.status, 0) << made.output;
    s.imgmount('A', disks / "PROGRAM.IMG", "floppy");
    s.write("LAUNCH.EXE", file_in(disks / "LAUNCH.IMG", "LAUNCH.EXE"));
    s.put(dos_program("QRLUTL.EXE"), "QRLUTL.EXE");
    s.put(dos_program("HOST.EXE"), "HOST.EXE");
    s.put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
    s.write("CFG.TXT", kHelper);
    s.env("HOST_FLAGS", "C0");
    s.env("HOST_PARAS", "5100");
    s.env("HOST_STATION", "07");
    s.env("GUEST_FILES", "C DEF_DATA.3D");
    s.cmd("TBHELP CFG.TXT > NUL");
    s.cmd("C:\\LAUNCH.EXE /RUN HOST.EXE > OUT.TXT");
    s.cmd("C:\\TBHELP.EXE /DUMP C:\\HELPER.LOG > NUL");
    s.run(60);

    const std::string log = s.read("HOST.LOG");
    EXPECT_EQ(s.read("OUT.TXT"), kRunning + kSwap1 + kInserted + kSwap2 + kInserted + kProgram + kInserted +
                                     kReturning + kSwap1 + kInserted + kSwap2 + kInserted + "HOST INTACT\r\n")
        << log;
    EXPECT_FALSE(s.exists("EXHAUST.LOG")) << "a prompt more than the script knows";
    auto has = [](const std::string& text, const std::string& line) {
        auto all = lines(text);
        return std::find(all.begin(), all.end(), line) != all.end();
    };
    EXPECT_TRUE(has(log, "BLOCK=OK")) << log;
    EXPECT_TRUE(has(log, "HOST INTACT")) << log;

    const std::string guest = s.read("GUEST.LOG");
    EXPECT_TRUE(has(guest, "PROGRAM=A:\\3D\\C3.VKT")) << guest;
    EXPECT_TRUE(has(guest, "CWD=A:\\3D")) << guest;
    EXPECT_TRUE(has(guest, "EXIT")) << guest;

    int actions = 0;
    for (auto& l : lines(s.read("HELPER.LOG")))
        if (l.rfind("ACTION", 0) == 0) {
            ++actions;
            EXPECT_NE(l.find("CF=0"), std::string::npos) << l;
        }
    EXPECT_EQ(actions, 5);

    // What the run left on the program disk's image.
    const fs::path prg = disks / "PROGRAM.IMG";
    EXPECT_EQ(label(prg), "CORVISTAPRG");
    EXPECT_EQ(listing(prg),
              (std::set<std::string>{"3D", "3D/C3.VKT", "3D/DE07DATA.3D", "SWAP1.OUT", "SWAP2_07.VKT"}));
    const std::string part1 = file_in(prg, "SWAP1.OUT"), part2 = file_in(prg, "SWAP2_07.VKT");
    EXPECT_EQ(part1.size(), 327680u);
    EXPECT_EQ(part2.size(), 331776u - 327680u);
    EXPECT_EQ(hex(part1.substr(0, 2)), "CD 20") << "the block begins with the host's PSP";
    EXPECT_TRUE(file_in(prg, "3D/C3.VKT") == slurp(dos_program("C3.VKT"))) << "the guest's file as it was";
}
