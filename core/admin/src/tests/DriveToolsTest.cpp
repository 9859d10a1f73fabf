/*
 * Runs the drivelist and dismounter tools as child processes against two real ext4 images and
 * checks their exact output, files and exit statuses. SetUp makes each image with mkfs.ext4,
 * attaches it to a loop device and saves a drive map naming those devices under letters. Each
 * fixture test calls a tool and reads what it printed, and TearDown detaches the devices. A
 * fixture test is skipped, not failed, where mkfs.ext4 or a loop device is unavailable. The last
 * two tests need no fixture: they check the dismounter's argument checks and its mapping from
 * Win32 error numbers to exit statuses.
 */
#include "AdminTestDir.h"
#include "DismountExit.h"
#include "DriveMap.h"
#include "ToolRun.h"
#include "platform/ErrnoWin32.h"
#include "platform/FileSystemProbe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using hvtoolstest::RunArgv;
using hvtoolstest::RunTool;

// Given to the first image by mkfs.ext4 -U; the serial expected for E: below, 0xdeadbeef, is
// written with the same last eight hex digits.
constexpr const char* kUuid = "01234567-89ab-cdef-0123-4567deadbeef";
// 6 << 20 is 6 MiB (6291456 bytes), inside each 16 MiB image.
constexpr off_t kProbeOffset = 6 << 20;  // past the file system's own blocks

// Returns standard output only when the shell exits 0, otherwise an empty string, so each caller
// tests one value.
std::string Shell(const std::string& command) {
    const auto r = RunArgv({"/bin/sh", "-c", command});
    return r.exitCode == 0 ? r.out : std::string();
}

// Two 16 MiB images, both ext4 (the first labelled, the second not), on
// loop devices of their own; E: and F: fixed, G: the first again as
// removable, H: a device that does not exist.
class DriveTools : public admintest::SystemDirTest {
protected:
    // Each image is made and attached before DriveMap::Save, so the letters name devices that
    // exist. A skip leaves the unattached entries of loops_ empty, and TearDown passes over empty
    // entries.
    void SetUp() override {
        SystemDirTest::SetUp();
        for (int i = 0; i < 2; ++i) {
            images_[i] = dir_ + "/disk" + std::to_string(i) + ".img";
            const std::string options = i == 0 ? std::string(" -L VOLONE -U ") + kUuid : "";
            // The trailing echo prints ok only when both truncate and the quiet mkfs.ext4 succeed,
            // so one comparison covers both steps.
            if (Shell("truncate -s 16M " + images_[i] + " && mkfs.ext4 -q -F" + options + " " + images_[i] +
                      " && echo ok") != "ok\n")
                GTEST_SKIP() << "mkfs.ext4 is not available";
            std::string dev = Shell("losetup -f --show " + images_[i]);
            if (dev.empty()) GTEST_SKIP() << "cannot attach a loop device here (needs root)";
            dev.pop_back();
            loops_[i] = dev;
        }
        // E: and G: share the first device, G: as removable; H: names a path that is never
        // created.
        ASSERT_EQ(portlib::DriveMap::Save({{'E', loops_[0], portlib::HV_DRIVE_FIXED},
                                           {'F', loops_[1], portlib::HV_DRIVE_FIXED},
                                           {'G', loops_[0], portlib::HV_DRIVE_REMOVABLE},
                                           {'H', dir_ + "/nodevice", portlib::HV_DRIVE_FIXED}}),
                  0);
    }
    void TearDown() override {
        for (const std::string& dev : loops_)
            if (!dev.empty()) Shell("losetup -d " + dev);
        SystemDirTest::TearDown();
    }
    // Text after the last '/', e.g. "/dev/loop3" gives "loop3"; with no '/', rfind returns npos,
    // npos + 1 wraps to 0 and the whole string comes back.
    static std::string Name(const std::string& dev) { return dev.substr(dev.rfind('/') + 1); }
    // Four bytes at the probe offset, read through the loop device's cache
    // (kept while the device stays open somewhere).
    static std::string ReadThrough(int fd) {
        char buf[4] = {};
        EXPECT_EQ(::pread(fd, buf, 4, kProbeOffset), 4);
        return std::string(buf, 4);
    }
    // Writes into the image file itself, not through the loop device, so a reader that already has
    // the device open can keep seeing the old bytes from the device's cache.
    void WriteBehindDevice(int i, const char* four) {
        const int fd = ::open(images_[i].c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, four, 4, kProbeOffset), 4);
        ::fsync(fd);
        ::close(fd);
    }
    std::string images_[2];
    std::string loops_[2];
};

// The line drivelist prints for a fixed ext4 drive: the serial in decimal (0xdeadbeef prints as
// 3735928559), then the limit and flags taken from FileSystemTraits for ext4 rather than written
// out.
std::string Described(const char* volume, std::uint32_t serial) {
    std::uint32_t limit = 0, flags = 0;
    portlib::platform::FileSystemTraits("ext4", &limit, &flags);
    return std::string("DRIVE_FIXED ") + volume + " " + std::to_string(serial) + " " + std::to_string(limit) + " " +
           std::to_string(flags) + " ext4";
}

TEST_F(DriveTools, DrivelistDescribesEachLetter) {
    struct Case {
        const char* letter;
        std::string line;
    } cases[] = {
        {"e", Described("VOLONE", 0xdeadbeefu)},
        {"G", "NONE NONE 0 0 0 NONE"},  // not fixed
        {"H", "NONE NONE 0 0 0 NONE"},  // its device is missing
        {"c", "NONE NONE 0 0 0 NONE"},  // outside D-Z yet described
    };
    for (const Case& c : cases) {
        const auto r = RunTool("drivelist", {"-v", c.letter});
        EXPECT_EQ(r.exitCode, 0) << c.letter;
        EXPECT_EQ(r.out, c.line) << c.letter;
    }
    // Only the prefix is compared, since the second image's serial comes from the UUID mkfs.ext4
    // picks itself.
    const auto f = RunTool("drivelist", {"-v", "F"});
    EXPECT_EQ(f.out.rfind("DRIVE_FIXED NONE ", 0), 0u) << f.out;  // unlabelled

    const std::string list = dir_ + "/drives.txt";
    // With -a present the -v letter has no effect: nothing goes to standard output and the file
    // gets the full list.
    auto r = RunTool("drivelist", {"-v", "e", "-a", list});  // -a wins
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string text = Read(list);
    std::string expected;
    // The file holds one line per letter D to Z, "X: " and the description; F reuses the line
    // captured from -v F above.
    for (char l = 'D'; l <= 'Z'; ++l) {
        expected += std::string(1, l) + ": ";
        expected += l == 'E' ? Described("VOLONE", 0xdeadbeefu) : l == 'F' ? f.out : "NONE NONE 0 0 0 NONE";
        expected += "\n";
    }
    EXPECT_EQ(text, expected);
}

TEST_F(DriveTools, DrivelistUsageAndAnUnwritableFile) {
    const std::string usageHead = " : Insufficient number of parameters specified\n";
    // Each argument list is malformed in another way: none, -v without a letter, an unknown flag,
    // a digit for a letter, two bare letters.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-v"}, {"-x", "e"}, {"-v", "1"}, {"e", "f"}}) {
        const auto r = RunTool("drivelist", args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(usageHead), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("-a <filename>    :  All drives which are on hard disk"), std::string::npos);
    }
    const std::string bad = dir_ + "/missing/drives.txt";
    const auto r = RunTool("drivelist", {"-a", bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Unable to open the file " + bad + " for writing");
}

// The reset shows through a stale cache: the reader's view stays AAAA after BBBB lands in the
// file, and only after dismounter f: does the same descriptor read BBBB.
TEST_F(DriveTools, DismounterDropsTheCacheOfAVolumeNobodyUses) {
    WriteBehindDevice(1, "AAAA");
    const int reader = ::open(loops_[1].c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(ReadThrough(reader), "AAAA");
    WriteBehindDevice(1, "BBBB");
    EXPECT_EQ(ReadThrough(reader), "AAAA");  // the device's cache still has the old bytes
    const auto r = RunTool("dismounter", {"f:"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "\nResetting f:\n\rDone with f:\n\r");
    EXPECT_EQ(ReadThrough(reader), "BBBB");
    ::close(reader);
}

// unshare gives the shell a private mount namespace; cat waits on its standard input, keeping the
// shell and so the mount alive until the holder is destroyed.
TEST_F(DriveTools, DismounterLeavesAMountedVolumeAlone) {
    const std::string mnt = dir_ + "/mnt";
    ASSERT_EQ(::mkdir(mnt.c_str(), 0700), 0);
    // Mounted in a mount namespace of its own, held until the test ends.
    hvtoolstest::Holder holder({"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                                "mount " + loops_[0] + " " + mnt + " && echo ready && cat"});
    if (holder.FirstLine() != "ready") GTEST_SKIP() << "cannot mount in a private mount namespace here";
    const auto r = RunTool("dismounter", {"E:"});
    EXPECT_EQ(r.exitCode, 32);
    EXPECT_EQ(r.out, "\nResetting E:\n\r");
    EXPECT_EQ(r.err, "\n\rlock: The process cannot access the file because it is being used by another process. 32\n\r");
    // The mount is still listed in the holder's own mount table, so the dismounter left it in
    // place.
    const std::string mounts = Read("/proc/" + std::to_string(holder.Pid()) + "/mounts");
    EXPECT_NE(mounts.find(loops_[0] + " " + mnt), std::string::npos);

    // A letter the table does not have: the open's error.
    const auto none = RunTool("dismounter", {"[:"});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "\n\ropen: The system cannot find the file specified. 2\n\r");
}

TEST_F(DriveTools, DismounterWalksTheWholeDisksItMayTouch) {
    const std::string disks = Name(loops_[0]) + " " + Name(loops_[1]);
    // env sets HV_TEST_DISKS for the dismounter alone; with /a it resets each listed disk,
    // reported as PHYSICALDRIVE0 and PHYSICALDRIVE1 in the order the names are given.
    const auto r = RunArgv({"/usr/bin/env", "HV_TEST_DISKS=" + disks, hvtoolstest::ToolPath("dismounter"), "/a"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "\nResetting PHYSICALDRIVE0\n\rDone with PHYSICALDRIVE0\n\r"
              "\nResetting PHYSICALDRIVE1\n\rDone with PHYSICALDRIVE1\n\r");
    EXPECT_EQ(r.err, "");
}

// Every argument list here ends with exit 1 and the usage text at the start of standard output.
TEST(Dismounter, RefusesEverythingButOneVolumeOrAll) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"A:"}, {"z:"}, {"E"}, {"E:x"}, {"/B"}, {"E:", "F:"}}) {
        const auto r = RunTool("dismounter", args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out.rfind("Forces Windows NT(C) to unmount, reread, and reconstruct volume information.\n\r\n"
                              "dismounter [drive:] | [/A]\n\r\n",
                              0),
                  0u);
    }
}

// In these cases an error number below 254 other than 1 is its own status; 1117 gets 254, while 1,
// numbers from 254 up and negatives get 255, so status 1 stays for usage alone.
TEST(Dismounter, EveryErrorHasAStatusBelow256ThatIsNotUsage) {
    struct Case {
        int win32;
        int status;
    } cases[] = {
        {0, 0},     {2, 2},       {5, 5},     {32, 32},   {87, 87},   {183, 183}, {206, 206},
        {253, 253}, {1117, 254},  {1, 255},   {254, 255}, {255, 255}, {256, 255}, {2118, 255},
        {-5, 255},  {1024 + 2, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(hvadmin::DismounterExitCode(c.win32), c.status) << c.win32;

    // Every number the disk tools can report keeps a status of its own.
    std::map<int, int> seen;  // status -> number
    // For errno values 1 to 199, each translated Win32 number must give a status from 2 to 254,
    // and two different Win32 numbers may not share one; seen keeps the first number per status,
    // so errno values translating to one Win32 number pass.
    for (int err = 1; err < 200; ++err) {
        const int win32 = portlib::platform::Win32FromErrno(err);
        const int status = hvadmin::DismounterExitCode(win32);
        EXPECT_GT(status, 1) << "errno " << err;
        EXPECT_LT(status, 255) << "errno " << err << " gives " << win32 << ", which has no status of its own";
        const auto [it, fresh] = seen.emplace(status, win32);
        EXPECT_TRUE(fresh || it->second == win32) << win32 << " and " << it->second << " share " << status;
    }
}

}  // namespace
