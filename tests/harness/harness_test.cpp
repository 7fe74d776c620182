/*
 * Tests the harness by running real DOSBox processes on tiny machine-code programs with known
 * output, return code or hang. Results come back through files on C:, read from the host after
 * run(). It needs dosbox and timeout on the PATH, and for the floppy image also mformat and mcopy.
 */
#include "dosbox.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// mov ah,9; mov dx,msg; int 21h; mov ax,4C07h; int 21h; msg: "Hello from DOS",CR,LF,'$'
const std::string kHello = std::string("\xB4\x09\xBA\x0C\x01\xCD\x21\xB8\x07\x4C\xCD\x21", 12) +
                           "Hello from DOS\r\n$";

// Exits with the decimal number on its command line (mod 256).
const std::string kExitWithArg(
    "\xBE\x81\x00\x31\xDB\xAC\x3C\x20\x74\xFB\x2C\x30\x72\x10\x3C\x09\x77\x0C"
    "\x88\xC1\xB0\x0A\xF6\xE3\x00\xC8\x88\xC3\xEB\xE7\x88\xD8\xB4\x4C\xCD\x21",
    36);

const std::string kHang("\xEB\xFE", 2);  // jmp $

}  // namespace

TEST(Harness, RunsProgramCapturesOutputAndReturnCode) {
    Dosbox box;
    const fs::path host = box.dir() / "hello.bin";
    std::ofstream(host, std::ios::binary) << kHello;
    // Lower case on purpose: the names must land in upper case on disk, and the reads below must
    // find them in either case.
    box.put(host, "bin\\hello.com");
    ASSERT_TRUE(fs::is_regular_file(box.c() / "BIN" / "HELLO.COM"));

    box.cmd("BIN\\HELLO.COM > OUT.TXT");
    box.errorlevel_to("RC.TXT");
    box.run();

    EXPECT_EQ(box.read("out.txt"), "Hello from DOS\r\n") << hex(box.read("out.txt"));
    EXPECT_EQ(box.rc("RC.TXT"), 7) << box.read("RC.TXT");
    EXPECT_EQ(lines(box.read("OUT.TXT")), std::vector<std::string>{"Hello from DOS"});
}

// Batch file, not [autoexec], so that all 256 codes fit in one run.
TEST(Harness, ErrorlevelCaptureIsExactForEveryCode) {
    Dosbox box;
    box.write("EXITARG.COM", kExitWithArg);
    std::string bat;
    for (int n = 0; n <= 255; ++n) {
        bat += "EXITARG " + std::to_string(n) + "\r\n";
        // One file per code, so a capture that writes nothing shows up as -1 and not as its
        // neighbour's value.
        for (const auto& l : Dosbox::errorlevel_script("R\\" + std::to_string(n) + ".TXT"))
            bat += l + "\r\n";
    }
    box.write("ALL.BAT", bat);
    // A redirection does not create folders, so R must exist before the batch file runs.
    box.cmd("mkdir R");
    box.cmd("call ALL.BAT");
    // 256 codes times 29 lines make 7424 batch lines, so the limit is above the default 30 s.
    box.run(120);

    for (int n = 0; n <= 255; ++n) {
        const std::string f = "R\\" + std::to_string(n) + ".TXT";
        EXPECT_EQ(box.rc(f), n) << f << ": " << box.read(f);
    }
}

TEST(Harness, HangingProgramIsReportedAsTimeout) {
    Dosbox box;
    box.write("HANG.COM", kHang);
    box.cmd("HANG.COM");
    RunResult r;
    // Passes only if run() adds exactly one failure and its text contains "timed out".
    EXPECT_NONFATAL_FAILURE(r = box.run(5), "timed out");
    EXPECT_TRUE(r.timed_out);
    EXPECT_GE(r.seconds, 4.5);
    // 5 s until TERM plus 3 s until KILL is 8 s, with one to spare.
    EXPECT_LT(r.seconds, 9.0);
}

TEST(Harness, FloppyFolderIsReadableFromDos) {
    Dosbox box;
    // Must precede write(), which needs A: to be registered. The lower-case letter is converted.
    box.mount_folder('a', "a", true);
    box.write("A:\\X.TXT", "on the floppy\r\n");
    box.cmd("type A:\\X.TXT > OUT.TXT");
    box.run();
    EXPECT_EQ(box.read("OUT.TXT"), "on the floppy\r\n") << hex(box.read("OUT.TXT"));
}

TEST(Harness, FloppyImageIsReadableFromDos) {
    Dosbox box;
    const fs::path img = box.dir() / "disk.img";
    const fs::path src = box.dir() / "y.txt";
    std::ofstream(src, std::ios::binary) << "in the image\r\n";
    const std::string make = "mformat -C -f 1440 -i '" + img.string() + "' :: && mcopy -i '" +
                             img.string() + "' '" + src.string() + "' ::Y.TXT";
    // The image is filled from the host beforehand because write() cannot reach an image drive.
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    box.imgmount('b', img, "floppy");
    box.cmd("type B:\\Y.TXT > OUT.TXT");
    box.run();
    EXPECT_EQ(box.read("OUT.TXT"), "in the image\r\n") << hex(box.read("OUT.TXT"));
}
