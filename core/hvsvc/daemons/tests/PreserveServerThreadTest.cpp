// The object-persistence server on its own thread, over the real pipe, with
// the portability library's client and raw clients that break the protocol.
#include "ServiceTestSupport.h"

#include "PauseGate.h"
#include "PreserveClient.h"
#include "PreservePipeIo.h"
#include "PreserveServer.h"
#include "ServiceHold.h"

#include "platform/NamedPipeConnect.h"
#include "platform/NamedPipeMode.h"
#include "platform/NamedPipeName.h"
#include "platform/PollUntil.h"
#include "platform/NamedMutex.h"
#include "platform/OwnerEvent.h"
#include "platform/SharedSegment.h"
#include "platform/Win32Error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The creator of the shared segment below runs in a process of its own. It is
// forked while the server thread runs, so the child execs this test program
// again at once (nothing but exec is safe in a child of a threaded process)
// and does its work from this initializer, before any test starts.
constexpr const char* kCreatorVar = "HVSVC_TEST_SHM_CREATOR";
const bool creatorRan = [] {
    const char* name = std::getenv(kCreatorVar);
    if (name == nullptr) return false;
    portlib::platform::SharedSegment seg;
    const bool ok = seg.Create(name, 4096) == 0 && seg.Publish() == 0 && portlib::PreserveShm(name) == 0;
    ::_exit(ok ? 0 : 1);
}();

using namespace hvsvctest;
using portlib::PreservePipeIo;
namespace pp = portlib::platform;

constexpr int kNotFound = static_cast<int>(portlib::kPreserveStatusNotFound);
constexpr int kFailed = static_cast<int>(portlib::kPreserveStatusFailed);

// A raw connection: requests built word by word, replies read as they come.
class RawClient {
public:
    RawClient() { EXPECT_EQ(pp::PipeConnect(portlib::kPreservePipeName, {2000, pp::PipeReadMode::Byte, false}, &fd_), 0); }
    ~RawClient() { pp::PipeClose(fd_); }
    void Words(std::initializer_list<std::uint32_t> words) {
        for (std::uint32_t w : words) Check(PreservePipeIo::WriteWord(fd_, w));
    }
    void Bytes(const std::string& bytes) { Check(PreservePipeIo::Write(fd_, bytes.data(), bytes.size())); }
    // A client that breaks the protocol may find the connection gone before
    // it has sent everything.
    void MayBeDropped() { mayBeDropped_ = true; }
    void Name(const std::string& name) {
        Words({static_cast<std::uint32_t>(name.size() + 1)});
        Bytes(std::string(name.c_str(), name.size() + 1));
    }
    // The next word, or the read's error in *rc.
    std::uint32_t Word(int* rc = nullptr) {
        portlib::DWORD w = 0;
        const int r = PreservePipeIo::ReadWord(fd_, &w);
        if (rc != nullptr) *rc = r;
        EXPECT_TRUE(rc != nullptr || r == 0) << r;
        return w;
    }
    // True when the server closed the connection without another byte.
    bool Dropped() {
        int rc = 0;
        Word(&rc);
        return rc == pp::HV_ERROR_BROKEN_PIPE;
    }
    int fd() const { return fd_; }

private:
    void Check(int rc) { EXPECT_TRUE(rc == 0 || (mayBeDropped_ && rc == pp::HV_ERROR_NO_DATA)) << rc; }

    int fd_ = -1;
    bool mayBeDropped_ = false;
};

struct NamedDump {
    std::uint32_t count = 0;
    std::vector<std::pair<std::string, std::int32_t>> records;  // name, refs
};

NamedDump DumpNamed(std::uint32_t command) {
    RawClient c;
    c.Words({portlib::kPreserveMagic, command, 0});
    EXPECT_EQ(c.Word(), portlib::kPreserveMagic);
    EXPECT_EQ(c.Word(), 0u);
    EXPECT_EQ(c.Word(), 0u);
    NamedDump d;
    d.count = c.Word();
    for (std::uint32_t i = 0; i < d.count && i < 1000; ++i) {
        char name[264];
        EXPECT_EQ(PreservePipeIo::ReadExact(c.fd(), name, sizeof name), 0);
        c.Word();  // handle
        d.records.emplace_back(std::string(name, strnlen(name, sizeof name)), static_cast<std::int32_t>(c.Word()));
    }
    return d;
}

class PreserveServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        thread_ = std::thread([this] { result_ = PreserveServer(gate_, 300).Run(); });
        ASSERT_TRUE(WaitUntil([] {
            int fd = -1;
            if (pp::PipeConnect(portlib::kPreservePipeName, {}, &fd) != 0) return false;
            pp::PipeClose(fd);
            return true;
        }));
    }
    void TearDown() override {
        gate_.Stop();
        thread_.join();
    }
    using PreserveServer = hvsvc::PreserveServer;

    hvtest::TempSystemDir sys_;
    hvsvc::PauseGate gate_;
    std::thread thread_;
    int result_ = -1;
};

TEST_F(PreserveServerTest, PidIsCountedAndItsStatusFollowsTheProcess) {
    Child probe = Spawn({HV_PROBE_BIN, "wait"});
    const pid_t pid = probe.pid;
    EXPECT_EQ(portlib::PreserveProcId(pid, 0, nullptr), 0);
    EXPECT_EQ(portlib::PreserveProcId(pid, 0, nullptr), 0);
    EXPECT_EQ(portlib::IsProcIdPreserved(pid), 0);
    EXPECT_EQ(portlib::QueryProcIdStatus(pid, 0, nullptr), 259);
    {
        RawClient c;  // one entry, count 2
        c.Words({portlib::kPreserveMagic, portlib::kPreserveDumpPids, 0});
        EXPECT_EQ(c.Word(), portlib::kPreserveMagic);
        EXPECT_EQ(c.Word(), 0u);
        EXPECT_EQ(c.Word(), 0u);
        ASSERT_EQ(c.Word(), 1u);
        EXPECT_EQ(c.Word(), static_cast<std::uint32_t>(pid));
        c.Word();
        EXPECT_EQ(c.Word(), 2u);
    }
    // The process ends (and is reaped by its parent, the test): its code is
    // not this server's to read.
    Reap(probe);
    {
        RawClient c;
        c.Words({portlib::kPreserveMagic, portlib::kPreservePidStatus, 0, static_cast<std::uint32_t>(pid)});
        EXPECT_EQ(c.Word(), portlib::kPreserveMagic);
        EXPECT_EQ(c.Word(), portlib::kPreserveStatusFailed);
        EXPECT_EQ(c.Word(), portlib::kPreserveFlagErrorWord);
        EXPECT_EQ(c.Word(), 50u);
    }
    EXPECT_EQ(portlib::QueryProcIdStatus(::getpid() + 0, 0, nullptr), kNotFound);  // never held
    EXPECT_EQ(portlib::ClearProcId(pid), 0);
    EXPECT_EQ(portlib::ClearProcId(pid), 0);
    EXPECT_EQ(portlib::ClearProcId(pid), kNotFound);
    EXPECT_EQ(portlib::IsProcIdPreserved(pid), kNotFound);
    EXPECT_EQ(portlib::CleanUpProcIds(), 0);
    // No such process: the open's error comes back.
    char text[32] = {};
    EXPECT_EQ(portlib::PreserveProcId(0x3FFFFFF0, sizeof text, text), kNotFound);
}

TEST_F(PreserveServerTest, SharedMemoryOutlivesItsCreatorUntilAForcedClear) {
    // The creator holds it through the server and ends.
    ASSERT_FALSE(creatorRan);
    // The child's environment is made here: the child only execs.
    std::vector<std::string> envText{std::string(kCreatorVar) + "=hvsvc-seg"};
    for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t creator = ::fork();
    if (creator == 0) {
        ::execle("/proc/self/exe", "PreserveServerCreator", static_cast<char*>(nullptr), envp.data());
        ::_exit(127);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(creator, &st, 0), creator);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    pp::SharedSegment seen;
    ASSERT_EQ(seen.Attach("hvsvc-seg"), 0);
    seen.Detach();
    EXPECT_EQ(portlib::PreserveShm("hvsvc-seg"), 0);
    EXPECT_EQ(portlib::PreserveShm("hvsvc-seg"), 0);
    NamedDump d = DumpNamed(portlib::kPreserveDumpShm);
    ASSERT_EQ(d.count, 10u);
    EXPECT_EQ(d.records[0], std::make_pair(std::string("hvsvc-seg"), 3));
    // One forced clear lets it go at once; it is gone with its last handle.
    EXPECT_EQ(portlib::ClearShm("hvsvc-seg", 1), 0);
    EXPECT_EQ(portlib::IsShmPreserved("hvsvc-seg"), kNotFound);
    EXPECT_EQ(portlib::ClearShm("hvsvc-seg", 0), kNotFound);
    EXPECT_EQ(seen.Attach("hvsvc-seg"), ENOENT);
    EXPECT_EQ(DumpNamed(portlib::kPreserveDumpShm).records[0], std::make_pair(std::string(), 0));
}

TEST_F(PreserveServerTest, MissingOrWrongKindObjectsAnswerWithTheError) {
    pp::NamedMutex mutex;
    ASSERT_EQ(mutex.CreateOrOpen("hvsvc-mx"), 0);
    struct Case {
        std::uint32_t command;
        const char* name;
        std::uint32_t error;
    };
    const std::string tooLong(230, 'm');
    const Case cases[] = {{portlib::kPreserveStoreShm, "no-such-object", 2},
                          {portlib::kPreserveStoreEvent, "hvsvc-mx", 6},  // a mutex, not an event
                          {portlib::kPreserveStoreMutex, tooLong.c_str(), 206}};
    for (const Case& c : cases) {
        RawClient raw;
        raw.Words({portlib::kPreserveMagic, c.command, 0});
        raw.Name(c.name);
        EXPECT_EQ(raw.Word(), portlib::kPreserveMagic);
        EXPECT_EQ(raw.Word(), portlib::kPreserveStatusNotFound) << c.name;
        EXPECT_EQ(raw.Word(), portlib::kPreserveFlagErrorWord);
        EXPECT_EQ(raw.Word(), c.error) << c.name;
    }
    EXPECT_EQ(DumpNamed(portlib::kPreserveDumpEvents).count, 0u);  // nothing was added
    EXPECT_EQ(portlib::PreserveMutex("hvsvc-mx"), 0);
    EXPECT_EQ(portlib::IsMutexPreserved("hvsvc-mx"), 0);
    EXPECT_EQ(portlib::ClearMutex("hvsvc-mx", 0), 0);
}

TEST_F(PreserveServerTest, TheEleventhObjectGrowsTheTableToTwenty) {
    std::vector<std::unique_ptr<pp::OwnerEvent>> events;
    for (int i = 0; i < 11; ++i) {
        events.push_back(std::make_unique<pp::OwnerEvent>());
        const std::string name = "ev" + std::to_string(i);
        ASSERT_EQ(events.back()->Create(name), 0);
        EXPECT_EQ(portlib::ProcessObjCmd(portlib::kPreserveStoreEvent, name.c_str(), 0, nullptr, 0), 0);
    }
    const NamedDump d = DumpNamed(portlib::kPreserveDumpEvents);
    ASSERT_EQ(d.count, 20u);
    int used = 0;
    for (const auto& [name, refs] : d.records) used += refs == 1 && !name.empty();
    EXPECT_EQ(used, 11);
    EXPECT_EQ(d.records[10].first, "ev10");
    EXPECT_EQ(d.records[19], std::make_pair(std::string(), 0));
}

// Each breaks the protocol: the server drops that connection and serves the next.
TEST_F(PreserveServerTest, ProtocolBreakersLoseTheirConnectionOnly) {
    struct Case {
        const char* what;
        std::function<void(RawClient&)> send;
    };
    const std::uint32_t M = portlib::kPreserveMagic;
    const std::vector<Case> cases = {
        {"bad magic", [&](RawClient& c) { c.Words({0xDEADBEEF, portlib::kPreserveQueryShm, 0}); }},
        {"unknown command", [&](RawClient& c) { c.Words({M, 0x2000001, 0}); }},
        {"listing of an unknown table", [&](RawClient& c) { c.Words({M, 0x6000005, 0}); }},
        {"short header, then silence", [&](RawClient& c) { c.Words({M, portlib::kPreserveQueryShm}); }},
        {"length 0", [&](RawClient& c) { c.Words({M, portlib::kPreserveStoreShm, 0, 0}); }},
        {"length 265", [&](RawClient& c) {
             c.Words({M, portlib::kPreserveStoreShm, 0, 265});
             c.Bytes(std::string(264, 'a') + '\0');
         }},
        {"name without its NUL", [&](RawClient& c) {
             c.Words({M, portlib::kPreserveStoreShm, 0, 4});
             c.Bytes("abcd");
         }},
        {"NUL inside the name", [&](RawClient& c) {
             c.Words({M, portlib::kPreserveStoreShm, 0, 4});
             c.Bytes(std::string("a\0b\0", 4));
         }},
        {"silent client", [&](RawClient&) {}},
    };
    for (const Case& k : cases) {
        RawClient c;
        c.MayBeDropped();
        k.send(c);
        EXPECT_TRUE(c.Dropped()) << k.what;
        EXPECT_EQ(portlib::IsShmPreserved("x"), kNotFound) << "after " << k.what;
    }
    // A client that leaves before its reply costs nothing either.
    {
        RawClient c;
        c.Words({M, portlib::kPreserveDumpShm, 0});
    }
    EXPECT_EQ(portlib::IsShmPreserved("x"), kNotFound);
}

TEST_F(PreserveServerTest, StopMagicEndsTheServerWithoutReply) {
    // Several requests on one connection are served in turn.
    RawClient c;
    c.Words({portlib::kPreserveMagic, portlib::kPreserveQueryPid, 0, 1});
    EXPECT_EQ(c.Word(), portlib::kPreserveMagic);
    EXPECT_EQ(c.Word(), portlib::kPreserveStatusNotFound);
    EXPECT_EQ(c.Word(), 0u);
    c.Words({portlib::kPreserveStopMagic, portlib::kPreserveQueryPid, 0});
    EXPECT_TRUE(c.Dropped());
    thread_.join();
    thread_ = std::thread([] {});
    EXPECT_EQ(result_, 0);
    int fd = -1;
    EXPECT_EQ(pp::PipeConnect(portlib::kPreservePipeName, {}, &fd), pp::HV_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(portlib::StopPreserveService(), pp::HV_ERROR_FILE_NOT_FOUND);
}

// A restarted service finds the database daemon still running (it adopts it)
// and holds the daemon's live segment and its lock from the moment it makes
// its server, before any worker runs (the process monitor may end the daemon
// at once, after an upgrade): when the daemon is then killed, the database is
// still there, and so is the word that a user of the lock died holding it. A
// name that nobody holds is not made.
TEST(PreserveServerStartTest, HoldsTheLiveSegmentsNamedAtStartAndMakesNoOther) {
    hvtest::TempSystemDir sys;
    pp::SharedSegment daemonView;
    ASSERT_EQ(daemonView.Create("HVNT-shm", 4096), 0);
    ASSERT_EQ(daemonView.Publish(), 0);
    static_cast<char*>(daemonView.Base())[0] = 'Q';
    pp::NamedMutex daemonLock;
    ASSERT_EQ(daemonLock.CreateOrOpen("HVNT-sem"), 0);
    // A user ends holding the lock, half-way through a change.
    std::thread([&daemonLock] { EXPECT_EQ(daemonLock.Lock(-1), pp::NamedMutex::WaitResult::Acquired); }).join();

    hvsvc::PauseGate gate;
    std::optional<hvsvc::PreserveServer> preserve;
    preserve.emplace(gate, 300, std::vector<std::string>{"HVNT-shm", "absent-shm"},
                     std::vector<std::string>{"HVNT-sem", "absent-sem"});
    daemonView.Detach();  // the daemon is ended before the server's thread runs
    daemonLock.Close();
    pp::SharedSegment again;
    ASSERT_EQ(again.Attach("HVNT-shm"), 0);
    EXPECT_EQ(static_cast<const char*>(again.Base())[0], 'Q');
    again.Detach();
    EXPECT_EQ(pp::SharedSegment().Attach("absent-shm"), ENOENT);
    {
        pp::NamedMutex next;  // the next daemon's
        ASSERT_EQ(next.Open("HVNT-sem"), 0);
        EXPECT_EQ(next.Lock(0), pp::NamedMutex::WaitResult::Abandoned);
        EXPECT_EQ(next.Unlock(), 0);
        EXPECT_EQ(pp::NamedMutex().Open("absent-sem"), ENOENT);
    }

    std::thread server([&preserve] { preserve->Run(); });
    ASSERT_TRUE(WaitUntil([] { return portlib::IsShmPreserved("HVNT-shm") != pp::HV_ERROR_FILE_NOT_FOUND; }));
    EXPECT_EQ(portlib::IsShmPreserved("HVNT-shm"), 0);
    EXPECT_EQ(portlib::IsShmPreserved("absent-shm"), kNotFound);
    EXPECT_EQ(portlib::IsMutexPreserved("HVNT-sem"), 0);
    EXPECT_EQ(portlib::IsMutexPreserved("absent-sem"), kNotFound);

    // The service's hold was the last one: the segment ends with the server.
    gate.Stop();
    server.join();
    EXPECT_EQ(pp::SharedSegment().Attach("HVNT-shm"), 0);  // the server still stands
    preserve.reset();
    EXPECT_EQ(pp::SharedSegment().Attach("HVNT-shm"), ENOENT);
}

// A database daemon whose manager is gone makes sure that the service holds
// its segment before it lets the segment go: a service that runs without the
// hold is asked for it, and for the segment's lock; one killed a moment before (its pipe's file left, no
// listener) is waited for while it is started again; where no service runs,
// or it closed its pipe, nothing is waited for.
TEST(ServiceHoldTest, TheDaemonEndsOnlyOnceTheServiceHoldsItsSegment) {
    hvtest::TempSystemDir sys;
    pp::SharedSegment daemonView;
    ASSERT_EQ(daemonView.Create("HVNT-shm", 4096), 0);
    ASSERT_EQ(daemonView.Publish(), 0);
    pp::NamedMutex daemonLock;
    ASSERT_EQ(daemonLock.CreateOrOpen("HVNT-sem"), 0);
    const auto never = [] { return false; };
    const auto await = [&never](int withinMs) {
        const std::int64_t start = pp::MonotonicNowMs();
        const bool held = cfgstore::AwaitServiceHold("HVNT-shm", "HVNT-sem", withinMs, never);
        return std::make_pair(held, pp::MonotonicNowMs() - start);
    };

    // No service: false at once.
    auto [held, tookMs] = await(20000);
    EXPECT_FALSE(held);
    EXPECT_LT(tookMs, 10000);

    // A service killed: its pipe's file stays, nobody listens.
    std::string pipe;
    ASSERT_EQ(pp::PipeNameToPath(portlib::kPreservePipeName, &pipe), 0);
    {
        std::filesystem::create_directories(std::filesystem::path(pipe).parent_path());
        const int s = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", pipe.c_str());
        ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::close(s);
    }
    std::tie(held, tookMs) = await(300);  // never started again: the bound ends the wait
    EXPECT_FALSE(held);
    EXPECT_GE(tookMs, 300);
    bool stopped = false;
    EXPECT_FALSE(cfgstore::AwaitServiceHold("HVNT-shm", "HVNT-sem", 60000, [&stopped] { return stopped = true; }));
    EXPECT_TRUE(stopped);

    // Started again while the daemon waits: it holds the segment and its
    // lock (which it did not hold at its start: the segment's daemon was
    // being made), and the daemon's end costs nothing, not even the word
    // that a user of the lock died holding it.
    std::thread([&daemonLock] { EXPECT_EQ(daemonLock.Lock(-1), pp::NamedMutex::WaitResult::Acquired); }).join();
    hvsvc::PauseGate gate;
    std::thread server([&gate] {
        ::usleep(500000);
        hvsvc::PreserveServer(gate, 300).Run();
    });
    std::tie(held, tookMs) = await(20000);
    EXPECT_TRUE(held);
    daemonView.Detach();
    EXPECT_EQ(pp::SharedSegment().Attach("HVNT-shm"), 0);
    EXPECT_EQ(portlib::IsShmPreserved("HVNT-shm"), 0);
    daemonLock.Close();
    EXPECT_EQ(portlib::IsMutexPreserved("HVNT-sem"), 0);
    {
        pp::NamedMutex next;  // the next daemon's
        EXPECT_EQ(next.Open("HVNT-sem"), 0);
        if (next.IsOpen()) {
            EXPECT_EQ(next.Lock(0), pp::NamedMutex::WaitResult::Abandoned);
            EXPECT_EQ(next.Unlock(), 0);
        }
    }
    gate.Stop();
    server.join();
}

}  // namespace
