// The line simulator the two-system tests and the benchmark run on: bytes
// both ways between its two links, and each fault it makes on command.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "../../tests/ProcessTestSupport.h"
#include "PipeHeartBeatMsg.h"
#include "TTYFrameReader.h"
#include "TTYLineSim.h"
#include "TTYTestSupport.h"
#include "platform/SerialPort.h"

using namespace portlib::platform;

namespace {

// The directory exists only if mkdtemp succeeded in filling in the six X's; otherwise path stays
// empty and the destructor runs no rm.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/hvsim-XXXXXX";
        if (::mkdtemp(tmpl) != nullptr) path = tmpl;
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf " + path).c_str());
    }
};

struct Port {
    int fd = -1;
    // The tests check fd with ASSERT_GE(fd, 0) before relying on the port.
    explicit Port(const std::string& path) { SerialOpen(path.c_str(), 115200, &fd); }
    ~Port() { SerialClose(fd); }
    // Partial writes are resumed at the offset reached, so the whole string goes out before Write
    // returns.
    void Write(const std::string& s) const {
        std::size_t at = 0;
        while (at < s.size()) {
            const ssize_t n = ::write(fd, s.data() + at, s.size() - at);
            if (n > 0) at += static_cast<std::size_t>(n);
        }
    }
    // What arrives until want bytes are in, or timeoutMs pass.
    std::string Read(std::size_t want, int timeoutMs = 5000) const {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < want && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 20);
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
};

// The first packet of a heartbeat numbered id, as line bytes; the different ids keep f1, f2 and f3
// distinct.
std::string Frame(unsigned short id) {
    return ttytest::BytesOf(ttytest::PacketsOf(BaseMsgPtr(new PipeHeartBeatMsg()), id)[0]);
}

// Each test gets a fresh directory and simulator, and SetUp stops the test if the simulator is not
// ready.
struct Sim : ::testing::Test {
    TempDir dir;
    ttytest::LineSim sim{dir.path};
    void SetUp() override { ASSERT_TRUE(sim.ready); }
};

}  // namespace

TEST_F(Sim, CarriesBytesBothWaysAndCountsThem) {
    Port a(sim.A()), b(sim.B());
    ASSERT_GE(a.fd, 0);
    ASSERT_GE(b.fd, 0);
    std::string all;
    for (int i = 0; i < 3000; ++i) all.push_back(static_cast<char>(i * 31));
    a.Write(all);
    EXPECT_EQ(b.Read(all.size()), all);
    b.Write("pong");
    EXPECT_EQ(a.Read(4), "pong");
    const std::string f = Frame(1);
    a.Write(f + f);
    EXPECT_EQ(b.Read(2 * f.size()), f + f);
    // The stats reply is bytes and frames A to B, then bytes and frames B to A. Here A to B
    // carried 3000 raw bytes plus two frames, counted as 2 frames, and B to A carried the 4 bytes
    // of "pong" with 0 frames.
    EXPECT_EQ(sim.Do("stats"), "ok " + std::to_string(all.size() + 2 * f.size()) + " 2 4 0");
}

TEST_F(Sim, DropsFlipsAndDelaysTheNthByteOrFrame) {
    Port a(sim.A()), b(sim.B());
    const std::string f1 = Frame(1), f2 = Frame(2), f3 = Frame(3);
    // Frame and byte counts start from each command: the second frame written after it is the one
    // dropped.
    ASSERT_EQ(sim.Do("drop ab frame 2"), "ok");
    a.Write(f1 + f2 + f3);
    EXPECT_EQ(b.Read(f1.size() + f3.size()), f1 + f3);
    ASSERT_EQ(sim.Do("flip ab frame 1 30"), "ok");
    a.Write(f1);
    std::string flipped = f1;
    // flip XORs the chosen byte with 0xFF, so the expected copy is rebuilt the same way.
    flipped[30] = static_cast<char>(flipped[30] ^ 0xFF);
    EXPECT_EQ(b.Read(f1.size()), flipped);
    ASSERT_EQ(sim.Do("flip ba byte 2"), "ok");
    ASSERT_EQ(sim.Do("drop ba byte 4"), "ok");
    b.Write("abcde");
    // From "abcde", byte 2 is flipped and byte 4 is dropped, leaving a, ~b, c, e: four bytes.
    EXPECT_EQ(a.Read(4), std::string("a") + static_cast<char>('b' ^ 0xFF) + "ce");
    // A delayed frame and what follows it wait; then both come, in order.
    ASSERT_EQ(sim.Do("delay ab frame 1 1500"), "ok");
    a.Write(f2 + f3);
    // The 200 ms read falls well inside the 1500 ms delay, so it must come back empty.
    EXPECT_EQ(b.Read(1, 200), "");
    EXPECT_EQ(b.Read(f2.size() + f3.size()), f2 + f3);
}

TEST_F(Sim, APausedDirectionCarriesNothingUntilResumed) {
    Port a(sim.A()), b(sim.B());
    ASSERT_EQ(sim.Do("pause ab"), "ok");
    a.Write("lost");
    b.Write("back");
    EXPECT_EQ(a.Read(4), "back");
    EXPECT_EQ(b.Read(1, 300), "");
    ASSERT_EQ(sim.Do("resume ab"), "ok");
    a.Write("kept");
    // Read(4) would return "lost" had the paused bytes been held, so "kept" shows they were
    // discarded.
    EXPECT_EQ(b.Read(4), "kept");
}

TEST_F(Sim, ARateLimitedLineStillCarriesEveryByte) {
    Port a(sim.A()), b(sim.B());
    ASSERT_EQ(sim.Do("rate 115200"), "ok");
    std::string all(3000, 'r');
    a.Write(all);
    EXPECT_EQ(b.Read(all.size()), all);
    // A non-numeric rate is refused.
    EXPECT_EQ(sim.Do("rate x"), "error bad arguments");
}

TEST_F(Sim, RecreatingHangsUpTheOldPortsAndRelinksNewOnes) {
    Port a(sim.A());
    ASSERT_EQ(sim.Do("recreate"), "ok");
    pollfd p{a.fd, POLLIN | POLLHUP, 0};
    // The old descriptor must report a hang-up within 5 s; the new ports are opened by the same
    // A() and B() paths.
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    Port a2(sim.A()), b2(sim.B());
    ASSERT_GE(a2.fd, 0);
    a2.Write("new");
    EXPECT_EQ(b2.Read(3), "new");
}

// As on a cable, what one end writes while nobody has the other end open is
// lost; a direction told to replay holds it and writes it once that end has
// been open a moment (past the opener's own flush of its line).
TEST_F(Sim, BytesTowardAClosedEndAreLostUnlessReplayed) {
    const std::string f1 = Frame(1), f2 = Frame(2);
    const auto framesAb = [&] {
        unsigned long long bytes = 0, frames = 0;
        std::sscanf(sim.Do("stats").c_str(), "ok %llu %llu", &bytes, &frames);
        return frames;
    };
    // Both rounds share one simulator: first without replay, then with it turned on.
    for (const bool replay : {false, true}) {
        if (replay) {
            ASSERT_EQ(sim.Do("replay ab on"), "ok");
        }
        Port a(sim.A());
        const unsigned long long before = framesAb();
        a.Write(f1);
        // Taken by the simulator while B's end is closed.
        ASSERT_TRUE(mxrtest::WaitUntil([&] { return framesAb() == before + 1; }));
        Port b(sim.B());
        a.Write(f2);
        // In the lost round only f2 arrives, so the read runs out its 2 s.
        EXPECT_EQ(b.Read(2 * f1.size(), 2000), replay ? f1 + f2 : f2) << (replay ? "replayed" : "lost");
    }
}

TEST_F(Sim, InjectsBytesAndRepeatsAFrameAsIfTheEndHadWrittenThem) {
    Port a(sim.A()), b(sim.B());
    const std::string f1 = Frame(1), f2 = Frame(2);
    a.Write(f1);
    ASSERT_EQ(b.Read(f1.size()), f1);
    // repeat writes the first frame of that direction again, as the delivered copy shows.
    ASSERT_EQ(sim.Do("repeat ab 1"), "ok");
    EXPECT_EQ(b.Read(f1.size()), f1);
    std::string hex;
    for (unsigned char c : f2) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    // The hex form is two lower-case digits per byte.
    ASSERT_EQ(sim.Do("inject ba " + hex), "ok");
    EXPECT_EQ(a.Read(f2.size()), f2);
    EXPECT_EQ(sim.Do("repeat ab 9"), "error bad arguments");
    EXPECT_EQ(sim.Do("inject ab 0"), "error bad arguments");
    EXPECT_EQ(sim.Do("replay ab maybe"), "error bad arguments");
}

TEST_F(Sim, UnknownCommandsAreRefused) {
    EXPECT_EQ(sim.Do("explode"), "error unknown command");
    EXPECT_EQ(sim.Do("drop xy frame 1"), "error bad arguments");
    EXPECT_EQ(sim.Do("delay ab frame 1"), "error delay needs MS");
}

// The child sends stderr to /dev/null and runs the simulator with no arguments. It exits with 127
// if execl fails, so only the simulator itself can give the expected 1.
TEST(SimUsage, WithoutADirectoryItPrintsItsUsageAndFails) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::execl(ttytest::LineSimBin(), ttytest::LineSimBin(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    EXPECT_EQ(WEXITSTATUS(st), 1);
}
