// Two systems joined by a serial path over the line simulator
// (TTYTwoSystems.h), agents beating every second, three misses: the path
// under the simulator's faults.
#include <signal.h>

#include <chrono>
#include <thread>

#include "PipeInitMsg.h"
#include "TTYTwoSystems.h"

using namespace ttytest;


TEST_F(SerialTwoSystems, ThePathComesUpOnBothSidesAndCarriesA5KBMessageIntact) {
    MakePath();
    EXPECT_TRUE(BothAlive(1, kPathEventMs)) << a.Events() << b.Events();
    std::string out;
    EXPECT_EQ(a.Hvpo({"host-up", "NODEB"}, &out), 0) << out;
    EXPECT_EQ(Cross(5000, 'A'), "intact");
    EXPECT_EQ(a.Registrations(), 1);
    EXPECT_EQ(b.Registrations(), 1);
}

TEST_F(SerialTwoSystems, AFlippedByteIsRefusedResentAndDeliveredOnce) {
    MakePath();
    ASSERT_TRUE(BothAlive(1, kPathEventMs));
    // The next frames from A, armed just before the send: among them the
    // message's, whatever heartbeats and acknowledgements go first (frames
    // shorter than the offset pass untouched). Six flips stay below the
    // sender's ten tries of one packet.
    EXPECT_EQ(Cross(2000, 'a',
                    [&] {
                        for (int n = 1; n <= 6; ++n)
                            ASSERT_EQ(sim->Do("flip ab frame " + std::to_string(n) + " 40"), "ok");
                    }),
              "intact");
    // The agent's line may reach its log a little after the message.
    EXPECT_TRUE(WaitUntil([&] { return Count(a.AgentOut(), "Got a NACK") >= 1; }, kPathEventMs)) << a.AgentOut();
    EXPECT_EQ(a.Dead() + b.Dead(), 0);
}

TEST_F(SerialTwoSystems, ALostAckOfTheFirstInitNeitherKillsThePathNorRegistersTwice) {
    // B's first answers, among them every ACK of A's PipeInitMsg (the first
    // thing A writes once it hears B, next to its first heartbeats).
    ASSERT_EQ(sim->Do("drop ba answers 4"), "ok");
    MakePath();
    ASSERT_TRUE(BothAlive(1, kPathEventMs)) << a.Events() << b.Events();
    // A writes its PipeInitMsg again after 15 s; B only answers it.
    const std::string initCode = " ClassCode " + std::to_string(static_cast<int>(PipeInitMsg::ClassCode)) + "\n";
    ASSERT_TRUE(WaitUntil([&] { return Count(a.AgentOut(), initCode) >= 3; }, kPathEventMs)) << a.AgentOut();
    ASSERT_TRUE(WaitUntil([&] { return b.AgentOut().find("received again") != std::string::npos ||
                                       b.AgentOut().find("Duplicate of delivered") != std::string::npos; },
                          kPathEventMs))
        << b.AgentOut();
    EXPECT_EQ(a.Dead() + b.Dead(), 0) << a.Events() << b.Events();
    EXPECT_EQ(a.Registrations(), 1);
    EXPECT_EQ(b.Registrations(), 1);
    EXPECT_EQ(a.Alive(), 1);
    EXPECT_EQ(b.Alive(), 1);
}

TEST_F(SerialTwoSystems, APausedLineGoesDeadAndComesBackWithOneRegistration) {
    MakePath();
    ASSERT_TRUE(BothAlive(1, kPathEventMs));
    ASSERT_EQ(sim->Do("pause ab"), "ok");
    ASSERT_EQ(sim->Do("pause ba"), "ok");
    // Once hbInterval x hbMaxMiss have passed without a heartbeat.
    EXPECT_TRUE(WaitUntil([&] { return a.Dead() == 1 && b.Dead() == 1; }, kPathEventMs)) << a.Events() << b.Events();
    ASSERT_EQ(sim->Do("resume ab"), "ok");
    ASSERT_EQ(sim->Do("resume ba"), "ok");
    EXPECT_TRUE(BothAlive(2, kPathEventMs)) << a.Events() << b.Events();
    EXPECT_EQ(a.Registrations(), 2);
    EXPECT_EQ(b.Registrations(), 2);
    EXPECT_EQ(Cross(100, 'k'), "intact");
}

// A stall of this system's own agent (SIGSTOP, a paused machine) past the
// heartbeat bound, while the peer's heartbeats wait on the line: once it runs
// again the agent reads them before its watch decides, so this side declares
// no death (the peer's view of the stalled side is its own). Twice.
TEST_F(SerialTwoSystems, AStalledAgentFindsThePeersHeartbeatsWaitingAndFailsNoPath) {
    MakePath();
    ASSERT_TRUE(BothAlive(1, kPathEventMs)) << a.Events() << b.Events();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(::kill(a.agent->Pid(), SIGSTOP), 0);
        // B missed A's heartbeats for the whole bound (1 s x 3): so long has
        // A heard nothing either. A second and a half more, well past it.
        const bool peerSawTheStall = WaitUntil([&] { return b.Dead() == round + 1; }, kPathEventMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(::kill(a.agent->Pid(), SIGCONT), 0);
        ASSERT_TRUE(peerSawTheStall) << b.Events();
        // A's heartbeats reach B again: A runs and has read its line.
        ASSERT_TRUE(WaitUntil([&] { return b.Alive() >= round + 2; }, kPathEventMs)) << b.Events();
        EXPECT_EQ(a.Dead(), 0) << a.Events();
        EXPECT_EQ(a.Alive(), 1) << a.Events();
    }
}

TEST_F(SerialTwoSystems, RecreatedPtysAreOpenedAgainAndTheDeletedPathClosedForGood) {
    MakePath();
    ASSERT_TRUE(BothAlive(1, kPathEventMs));
    ASSERT_EQ(sim->Do("recreate"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return Count(a.AgentErr(), "open successful") == 2 && Count(b.AgentErr(), "open successful") == 2; },
                          kPathEventMs))
        << a.AgentErr() << b.AgentErr();
    EXPECT_TRUE(BothAlive(2, kPathEventMs)) << a.Events() << b.Events();
    EXPECT_EQ(Cross(300, 'r'), "intact");
    // Deleted: the port is closed and never opened again.
    const std::string device = std::filesystem::read_symlink(sim->A()).string();
    auto holds = [&](pid_t pid) {
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
            if (std::filesystem::read_symlink(fd.path(), ec).string() == device) return true;
        return false;
    };
    ASSERT_TRUE(holds(a.agent->Pid()));
    EXPECT_EQ(a.Hvpo({"delete-path", "-k", "TTY", "NODEB", "NODEA", "NODEB", sim->A()}), 0);
    EXPECT_TRUE(WaitUntil([&] { return !holds(a.agent->Pid()); }, kPathEventMs));
    ASSERT_EQ(sim->Do("recreate"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return Count(b.AgentErr(), "open successful") == 3; }, kPathEventMs));
    EXPECT_EQ(Count(a.AgentErr(), "open successful"), 2);
}
