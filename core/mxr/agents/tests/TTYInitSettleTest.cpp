// Two real serial agents (TTYTwoSystems.h) handed PipeInitMsgs they do not
// expect: old copies of the other end's while that end has given its own up,
// a new one while both are connected, a retransmission, a restarted peer.
// Whatever comes, the path settles ALIVE within a few heartbeat intervals,
// the PipeInitMsgs the agents write stay few, no DEAD comes (five misses at
// one second), and the agents' address rows do not grow.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "PipeInitMsg.h"
#include "TTYPktCtrl.h"
#include "TTYTestSupport.h"
#include "TTYTwoSystems.h"

using namespace ttytest;

namespace {

// "Sending ctrlid X pktid Y ClassCode C": the agent's writes of PipeInitMsgs,
// retransmissions included.
int InitWrites(const std::string& out) {
    return Count(out, " ClassCode " + std::to_string(static_cast<int>(PipeInitMsg::ClassCode)) + "\n");
}

// The address rows the agent's pipe head had after each PipeInitMsg it took.
std::vector<int> AddressRows(const std::string& out) {
    std::vector<int> rows;
    const std::string tag = "address rows ";
    for (std::size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 1))
        rows.push_back(std::atoi(out.c_str() + at + tag.size()));
    return rows;
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

// The line's frame count one way ("stats": bytes and frames each way).
unsigned long long Frames(LineSim& sim, bool ab) {
    unsigned long long bytesAb = 0, framesAb = 0, bytesBa = 0, framesBa = 0;
    std::sscanf(sim.Do("stats").c_str(), "ok %llu %llu %llu %llu", &bytesAb, &framesAb, &bytesBa, &framesBa);
    return ab ? framesAb : framesBa;
}

struct InitSettle;

struct SettleCase {
    const char* name;
    // Brings the path to where the case starts.
    std::function<void(InitSettle&)> prepare;
    // Does what the case names; back once the agent it concerns saw it.
    std::function<void(InitSettle&)> event;
    // B's own side may report DEAD: its agent was killed (a real hang-up).
    bool bMayDie;
};

struct InitSettle : SerialTwoSystems, ::testing::WithParamInterface<SettleCase> {
    void Configure() override {
        pathMisses = "5";
        // Fifteen seconds for an answer, scaled down: an agent gives its
        // PipeInitMsg up after about 3 s.
        for (System* s : {&a, &b}) {
            s->agentArgs = {"-t", "-i", "1", "-k", "5"};
            s->agentEnv = {{"HV_TEST_TIME_SCALE", "0.02"}};
        }
    }
    void Connected() {
        MakePath();
        ASSERT_TRUE(BothAlive(1, 30000)) << a.Events() << b.Events();
    }
    // The last status each side's watcher printed is ALIVE.
    static bool LastAlive(const System& s) {
        const std::string ev = s.Events();
        const std::size_t alive = ev.rfind(" ALIVE\n");
        const std::size_t dead = ev.rfind(" DEAD\n");
        return alive != std::string::npos && (dead == std::string::npos || dead < alive);
    }
};

TEST_P(InitSettle, ThePathSettlesAliveWithFewInitsAndNoDeath) {
    const SettleCase& c = GetParam();
    c.prepare(*this);
    if (HasFatalFailure()) return;
    const int initsA = InitWrites(a.AgentOut());
    const int initsB = InitWrites(b.AgentOut());
    c.event(*this);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntil([&] { return LastAlive(a) && LastAlive(b); }, 30000)) << a.Events() << b.Events();
    // Four more heartbeats each way at least (one a second), then the count.
    const unsigned long long ab = Frames(*sim, true);
    const unsigned long long ba = Frames(*sim, false);
    EXPECT_TRUE(WaitUntil([&] { return Frames(*sim, true) >= ab + 4 && Frames(*sim, false) >= ba + 4; }, 15000));
    EXPECT_TRUE(LastAlive(a) && LastAlive(b)) << a.Events() << b.Events();
    EXPECT_EQ(a.Dead(), 0) << a.Events();
    if (!c.bMayDie) {
        EXPECT_EQ(b.Dead(), 0) << b.Events();
    }
    // Its own and one written again at most, a retransmission or two on a
    // slow machine; a loop writes hundreds.
    EXPECT_LE(InitWrites(a.AgentOut()) - initsA, 4) << a.AgentOut();
    EXPECT_LE(InitWrites(b.AgentOut()) - (c.bMayDie ? 0 : initsB), 4) << b.AgentOut();
    for (System* s : {&a, &b}) {
        const std::vector<int> rows = AddressRows(s->AgentOut());
        ASSERT_FALSE(rows.empty()) << s->AgentOut();
        // The connected agent's row and, once the path was ALIVE, the route
        // to its host: never one more per PipeInitMsg taken.
        EXPECT_LE(*std::max_element(rows.begin(), rows.end()), 2) << s->host << " " << s->AgentOut();
    }
    EXPECT_EQ(Cross(200, 'q'), "intact");
}

const SettleCase kCases[] = {
    {"StaleCopiesOfTheOthersInitWhileItGaveItsOwnUp",
     [](InitSettle& t) {
         // What A writes while B's end is closed waits in the line for B.
         ASSERT_EQ(t.sim->Do("replay ab on"), "ok");
         t.MakePathOnA();
         if (::testing::Test::HasFatalFailure()) return;
         ASSERT_TRUE(WaitUntil([&] { return t.a.AgentOut().find("ABANDONING Send") != std::string::npos; }, 20000))
             << t.a.AgentOut();
     },
     [](InitSettle& t) { t.MakePathOnB(); },
     false},
    {"ANewInitOfTheConnectedAgent", [](InitSettle& t) { t.Connected(); },
     [](InitSettle& t) {
         // A's agent runs its loop on its main thread: pid and thread alike;
         // its packets carry its life number, which B's trace names.
         const long pid = t.a.agent->Pid();
         const std::string who = "from pid " + std::to_string(pid) + " thread " + std::to_string(pid) + " life ";
         const std::string bOut = t.b.AgentOut();
         const std::size_t at = bOut.find(who);
         ASSERT_NE(at, std::string::npos) << bOut;
         const auto life = static_cast<unsigned short>(std::atoi(bOut.c_str() + at + who.size()));
         const int before = Count(bOut, "(the connected peer) received again");
         const int size = TTYPktCtrl().GetMaxPktSize();
         const BaseMsgPtr init(new PipeInitMsg(bStr("NODEA"), pid, pid, static_cast<unsigned>(size)));
         ASSERT_EQ(t.sim->Do("inject ab " + Hex(BytesOf(PacketsOf(init, 40000, false, life)[0]))), "ok");
         ASSERT_TRUE(
             WaitUntil([&] { return Count(t.b.AgentOut(), "(the connected peer) received again") > before; }))
             << t.b.AgentOut();
     },
     false},
    {"ARetransmission", [](InitSettle& t) { t.Connected(); },
     [](InitSettle& t) {
         const auto seen = [&] {
             const std::string out = t.b.AgentOut();
             return Count(out, "Duplicate of delivered") + Count(out, "(the connected peer) received again");
         };
         const int before = seen();
         // A's first frame was its PipeInitMsg: the very bytes again.
         ASSERT_EQ(t.sim->Do("repeat ab 1"), "ok");
         ASSERT_TRUE(WaitUntil([&] { return seen() > before; })) << t.b.AgentOut();
     },
     false},
    {"ARestartedPeer", [](InitSettle& t) { t.Connected(); },
     [](InitSettle& t) {
         ::kill(t.b.agent->Pid(), SIGKILL);
         t.b.agent->Wait(5000);
         t.b.StartAgent();
         ASSERT_TRUE(WaitUntil([&] { return t.a.AgentOut().find("a new peer") != std::string::npos; }))
             << t.a.AgentOut();
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, InitSettle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SettleCase>& info) { return info.param.name; });

}  // namespace
