// Two systems on one machine, joined by a serial path over the line
// simulator: each with its own system directory and host name, its manager
// (hvmanager), its serial agent (ttyagent -t, heartbeats as the fixture
// says) and a path watcher (hvpo watch); the path made on each side with
// hvpo create-path.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/ProcessTestSupport.h"
#include "TTYLineSim.h"
#include "platform/tests/TempSystemDir.h"

namespace ttytest {

using namespace mxrtest;

inline const char* AgentBin() { return HV_TTYAGENT_BIN; }

// How long a test waits for an event of a path or its programs (a start, a
// registration, ALIVE or DEAD, a port opened or closed): far beyond what an
// idle machine needs, so that a loaded one still sees the event.
inline constexpr int kPathEventMs = 60000;

inline int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct System {
    // The agent's heartbeat options, and what its environment adds.
    std::vector<std::string> agentArgs{"-t", "-i", "1", "-k", "3"};
    EnvOverrides agentEnv;
    int agentStarts = 0;
    hvtest::TempSystemDir sys;
    std::string host;
    std::unique_ptr<ManagerProcess> manager;
    std::unique_ptr<ChildProcess> agent;
    std::unique_ptr<ChildProcess> watch;

    explicit System(const std::string& h) : host(h) {}
    EnvOverrides Env() const { return {{"HV_SYSTEM_DIR", sys.Path()}, {"MXRHOSTNAME", host}}; }
    void Start() {
        manager = std::make_unique<ManagerProcess>(sys.Path(), host);
        ASSERT_TRUE(manager->WaitListening(kPathEventMs)) << manager->child.Err();
        StartAgent();
        if (::testing::Test::HasFatalFailure()) return;
        watch = std::make_unique<ChildProcess>(std::vector<std::string>{PoBin(), "watch"}, Env(),
                                               sys.Path() + "/watch.out", sys.Path() + "/watch.err");
        ASSERT_TRUE(WaitUntil([&] { return watch->Out().find("watching") != std::string::npos; }, kPathEventMs))
            << watch->Err();
    }
    // The agent (again: a new process, its output in files of its own);
    // back once it registered with the manager.
    void StartAgent() {
        std::vector<std::string> argv{AgentBin()};
        argv.insert(argv.end(), agentArgs.begin(), agentArgs.end());
        EnvOverrides env = Env();
        env.insert(env.end(), agentEnv.begin(), agentEnv.end());
        const std::string base = sys.Path() + "/agent" + (agentStarts++ == 0 ? "" : std::to_string(agentStarts));
        agent = std::make_unique<ChildProcess>(argv, env, base + ".out", base + ".err");
        ASSERT_TRUE(WaitUntil([&] { return AgentOut().find("retVal(tagNum)=") != std::string::npos; }, kPathEventMs))
            << AgentOut() << agent->Err();
    }
    // hvpo with these words; its exit code (its output in *out).
    int Hvpo(const std::vector<std::string>& words, std::string* out = nullptr) {
        std::vector<std::string> argv{PoBin()};
        argv.insert(argv.end(), words.begin(), words.end());
        static int n = 0;
        const std::string base = sys.Path() + "/hvpo" + std::to_string(++n);
        ChildProcess po(argv, Env(), base + ".out", base + ".err");
        const int rc = po.Wait(kPathEventMs);
        if (out != nullptr) *out = po.Out();
        return rc;
    }
    std::string AgentOut() const { return agent ? agent->Out() : ""; }
    std::string AgentErr() const { return agent ? agent->Err() : ""; }
    std::string Events() const { return watch ? watch->Out() : ""; }
    int Alive() const { return Count(Events(), " ALIVE\n"); }
    int Dead() const { return Count(Events(), " DEAD\n"); }
    int Registrations() const { return Count(AgentOut(), "with the manager (PipeRegMsg)"); }
    void Stop() {
        if (watch) watch->Stop();
        if (agent) agent->Stop();
        manager.reset();
    }
};

struct SerialTwoSystems : ::testing::Test {
    hvtest::TempSystemDir simDir;
    std::unique_ptr<ttytest::LineSim> sim;
    System a{"NODEA"};
    System b{"NODEB"};
    // The path's heartbeat misses (its interval is 1 s).
    std::string pathMisses = "3";

    // Before anything starts: the agents' options, for example.
    virtual void Configure() {}
    void SetUp() override {
        Configure();
        sim = std::make_unique<ttytest::LineSim>(simDir.Path());
        ASSERT_TRUE(sim->ready);
        a.Start();
        b.Start();
    }
    void TearDown() override {
        a.Stop();
        b.Stop();
        sim.reset();
    }
    // The path on both sides: A's port open first, then B's.
    void MakePath() {
        MakePathOnA();
        if (HasFatalFailure()) return;
        MakePathOnB();
    }
    void MakePathOnA() {
        ASSERT_EQ(a.Hvpo({"create-path", "-k", "TTY", "-i", "1", "-m", pathMisses, "-b", "115200", "NODEB", "NODEA",
                          "NODEB", sim->A()}),
                  0);
        ASSERT_TRUE(WaitUntil([&] { return a.AgentErr().find("open successful") != std::string::npos; }, kPathEventMs));
    }
    void MakePathOnB() {
        ASSERT_EQ(b.Hvpo({"create-path", "-k", "TTY", "-i", "1", "-m", pathMisses, "-b", "115200", "NODEA", "NODEB",
                          "NODEA", sim->B()}),
                  0);
    }
    bool BothAlive(int times, int timeoutMs) {
        return WaitUntil([&] { return a.Alive() >= times && b.Alive() >= times; }, timeoutMs);
    }
    // A text of n bytes sent from A to mailbox MB of B; what B received.
    // beforeSend runs once the mailbox is there, just before A sends.
    std::string Cross(std::size_t n, char seed, const std::function<void()>& beforeSend = {}) {
        EXPECT_EQ(b.Hvpo({"create", "MB"}), 0);
        if (beforeSend) beforeSend();
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>(seed + i % 26));
        EXPECT_EQ(a.Hvpo({"send", "-h", "NODEB", "MB", text}), 0);
        std::string got;
        EXPECT_EQ(b.Hvpo({"receive", "MB"}, &got), 0);
        if (!got.empty() && got.back() == '\n') got.pop_back();
        EXPECT_EQ(b.Hvpo({"empty", "MB"}), 0);  // once only
        return got == text ? "intact" : "damaged: " + std::to_string(got.size()) + " bytes";
    }
};

}  // namespace ttytest
