// Connecting to the manager against a stand-in that the test puts on the
// manager's pipe name (a listener in a fresh system directory): it takes
// each connection, reads what the client sends first, and then answers or
// stays silent. Connect runs on a thread of its own; the test waits for it
// with deadlines far above any bound it sets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <unistd.h>

#include "ManagerPipeStandIn.h"
#include "PipeHead.h"
#include "ProcessTestSupport.h"
#include "SharedManagerPipe.h"
#include "SynchPipeHead.h"

using namespace mxrtest;

namespace {

// 2 s between attempts -> 20 ms, the 60 s wait for a first answer -> 600 ms.
constexpr const char* kScale = "0.01";
constexpr auto kFarAbove = std::chrono::seconds(30);

struct Scaled {
    // Before anything of this process reads the scale (it is read once).
    Scaled() { ::setenv("HV_TEST_TIME_SCALE", kScale, 1); }
    ~Scaled() { ::unsetenv("HV_TEST_TIME_SCALE"); }
};

struct ManagerStandIn : ::testing::Test, ManagerPipeStandIn {
    Scaled scaled;

    void SetUp() override { ASSERT_EQ(Listen(), 0); }
    int Take() { return ManagerPipeStandIn::Take(20000); }
    // The client began the first exchange: its connect record, then its
    // init message.
    static bool SaysHello(int fd) {
        if (ReadRaw(fd) != std::string(PipeHead::ConnectRecord, PipeHead::ConnectRecordLen)) return false;
        BaseMsgPtr init;
        return SynchPipeHead(dup(fd)).SynchRead(init) == 0 && PipeInitMsgPtr(init).Ok();
    }
    static void Answer(int fd) {
        ASSERT_EQ(SynchPipeHead(dup(fd)).SynchWrite(BaseMsgPtr(new PipeInitMsg("NODEA", 0, 0, 300))), 0);
    }
    // The client closed its end: the stand-in's next read fails.
    static bool HungUp(int fd) { return ReadRaw(fd) == "<failed>"; }
    // Waits for the Connect far beyond its bound. A client still stuck in
    // its read then gets a hang-up from the stand-in, so the test ends.
    bool Returns(std::future<SynchPipeHeadPtr>& connect) {
        if (connect.wait_for(kFarAbove) == std::future_status::ready) return true;
        CloseTaken();
        return false;
    }
};

std::future<SynchPipeHeadPtr> ConnectAsync(long boundMs) {
    return std::async(std::launch::async, [boundMs] {
        if (boundMs < 0) return SharedManagerPipe::Connect();
        SharedManagerPipe::Bound bound(static_cast<unsigned>(boundMs));
        return SharedManagerPipe::Connect();
    });
}

}  // namespace

// A stand-in that takes the connection and never answers (a stuck manager,
// one waiting for a lock the client holds, a stranger on the name): a
// bounded Connect gives up as if nobody had been there, counts the attempt
// as failed and keeps no descriptor of it.
TEST_F(ManagerStandIn, ABoundedConnectGivesUpOnASilentManager) {
    const int before = OpenDescriptors();
    const long failed = SharedManagerPipe::FailedConnects();
    auto connect = ConnectAsync(300);
    const int server = Take();
    ASSERT_NE(server, -1);
    EXPECT_TRUE(SaysHello(server)) << "the client reached the first exchange";
    ASSERT_TRUE(Returns(connect)) << "Connect still waits for the answer";
    EXPECT_FALSE(connect.get().Ok());
    EXPECT_GT(SharedManagerPipe::FailedConnects(), failed);
    EXPECT_TRUE(HungUp(server)) << "the half-made connection was closed";
    CloseTaken();
    EXPECT_EQ(OpenDescriptors(), before);
}

// A manager that answers is connected to, bounded or not, at the first
// attempt.
TEST_F(ManagerStandIn, AnAnsweringManagerIsConnectedBoundedOrNot) {
    for (const long boundMs : {-1L, 20000L}) {
        SCOPED_TRACE(boundMs < 0 ? "unbounded" : "bounded");
        const int before = OpenDescriptors();
        const long failed = SharedManagerPipe::FailedConnects();
        auto connect = ConnectAsync(boundMs);
        const int server = Take();
        ASSERT_NE(server, -1);
        ASSERT_TRUE(SaysHello(server));
        Answer(server);
        ASSERT_TRUE(Returns(connect));
        SynchPipeHeadPtr connection = connect.get();
        ASSERT_TRUE(connection.Ok());
        EXPECT_NE(connection->GetFileDscrpt(), -1);
        EXPECT_EQ(connection->GetOtherMaxPktSize(), 300u);
        EXPECT_EQ(SharedManagerPipe::FailedConnects(), failed);
        connection = SynchPipeHeadPtr();
        CloseTaken();
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

// Without a bound, a connection the manager never answers is given up after
// the (scaled) wait for a first answer and counted as a failed attempt; the
// client tries afresh, as it does while no manager listens, and connects to
// the manager that answers.
TEST_F(ManagerStandIn, AnUnboundedConnectLeavesASilentManagerAndTriesAgain) {
    const int before = OpenDescriptors();
    const long failed = SharedManagerPipe::FailedConnects();
    auto connect = ConnectAsync(-1);
    const int silent = Take();
    ASSERT_NE(silent, -1);
    ASSERT_TRUE(SaysHello(silent));
    EXPECT_TRUE(HungUp(silent)) << "the silent connection was left";
    EXPECT_GT(SharedManagerPipe::FailedConnects(), failed);
    const int answering = Take();
    ASSERT_NE(answering, -1);
    ASSERT_TRUE(SaysHello(answering));
    Answer(answering);
    ASSERT_TRUE(Returns(connect));
    SynchPipeHeadPtr connection = connect.get();
    ASSERT_TRUE(connection.Ok());
    EXPECT_EQ(connection->GetOtherMaxPktSize(), 300u);
    connection = SynchPipeHeadPtr();
    CloseTaken();
    EXPECT_EQ(OpenDescriptors(), before);
}
