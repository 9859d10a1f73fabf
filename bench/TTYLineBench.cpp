// The serial line end to end: 1,000 messages of 1 KB from one serial pipe head
// to another over the line simulator (each side in its own process, as two
// agents), on a clean line and on one that flips a byte in 1% of the frames;
// every message must arrive once and intact. Beside it, the simulator alone
// carrying the same packets' bytes from port to port.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../core/mxr/agents/tests/TTYLineSim.h"
#include "../core/mxr/agents/tests/TTYTestSupport.h"
#include "BaseAddr.h"
#include "BaseAddrEnt.h"
#include "BaseMsg.h"
#include "BaseMsgRcvr.h"
#include "BaseWorld.h"
#include "ClassDefine.h"
#include "LogicalAddr.h"
#include "LogicalAddrEnt.h"
#include "PipeHeartBeatMsg.h"
#include "RatioReporter.h"
#include "TTYPipeHead.h"
#include "platform/SerialPort.h"

namespace {

// Number of messages in one round; the receiver reports only once this many distinct, intact
// sequence numbers have arrived.
constexpr int kMessages = 1000;
// Payload size of each message; SetBytesProcessed counts kMessages * kBytes payload bytes per
// iteration, not the bytes on the wire.
constexpr int kBytes = 1024;

}  // namespace

// One message of the benchmark: its number and 1 KB that depend on it.
class BenchLineMsg : public BaseMsg {
    MXR_CLASS(BenchLineMsg, BaseMsg);
    MXR_FIELDS(MXR_FIELD("seq", seq), MXR_FIELD("data", data));

public:
    BenchLineMsg() = default;
    // Fills data from Payload(s) and addresses the message to COMMAGENTMSGRCVR, the logical name
    // the receiving process registers its counter under.
    explicit BenchLineMsg(int s) : seq(s), data(Payload(s).c_str()) {
        SetToAddr(BaseAddrPtr(new LogicalAddr(LogicalAddr::COMMAGENTMSGRCVR)));
    }
    // The payload depends only on s, so the receiver can rebuild it to check the bytes. For s = 0
    // it cycles A, B, C, …; for s = 1 it starts at 'A' + 7 % 26 = 'H', then 'I'.
    static std::string Payload(int s) {
        std::string p(kBytes, '\0');
        for (int i = 0; i < kBytes; ++i) p[static_cast<std::size_t>(i)] = static_cast<char>('A' + (s * 7 + i) % 26);
        return p;
    }
    int seq = 0;
    bStr data;
};
MXR_COMPANIONS(BenchLineMsg);
MXR_CLASS_DEFINE(BenchLineMsg);

// The receiving side's count: each number once, its bytes intact. It also
// takes the reports for the administrator and the manager, which have none
// here.
class BenchLineRcvr : public BaseMsgRcvr {
    MXR_LOCAL_CLASS(BenchLineRcvr, BaseMsgRcvr);
    MXR_FIELDS();

public:
    // Only BenchLineMsg instances are counted; anything else, where the cast pointer is not Ok, is
    // dropped and still reported as PROCESSED.
    enMsgResult MsgHdlr(const BaseMsgPtr& msg, const BasePktCtrlPtr&) override {
        const BenchLineMsgPtr m(msg);
        if (!m.Ok()) return PROCESSED;
        // A damaged copy is counted but not entered in seen, so it never advances the round. A
        // second intact copy of a number already seen counts as a duplicate.
        if (!(m->data == BenchLineMsg::Payload(m->seq).c_str())) ++damaged;
        else if (!seen.insert(m->seq).second) ++duplicates;
        return PROCESSED;
    }
    std::set<int> seen;
    int duplicates = 0;
    int damaged = 0;
};
MXR_COMPANIONS(BenchLineRcvr);
MXR_LOCAL_CLASS_DEFINE(BenchLineRcvr);

namespace {

struct Side {
    BaseWorld world;
    TTYPipeHeadPtr head;
    BenchLineRcvrPtr sink{new BenchLineRcvr()};
    LogicalAddrEntPtr admin;
    BaseAddrEntPtr manager;
    // peer: the system at the other end of the line (the path's system).
    bool Open(const std::string& link, const char* peer) {
        BaseWorld::SetDispatchReadyFlg(1);
        admin = new LogicalAddrEnt(LogicalAddr::MXRADMIN, BaseAddrPtr(sink->GetAddrPtr()));
        // A route for this host with pid 0 and tid 0 is what RouteTo takes as the host's manager
        // and relays other hosts through. Pointing it at the sink gives such lookups a receiver in
        // this process.
        manager = new BaseAddrEnt(BaseAddr::GetCurrentHost(), 0, 0, sink.GetPtr());
        world.SetDfltPollTimer(5);
        int fd = -1;
        // Returns false without creating the head when the port cannot be opened; Connected must
        // not be called then.
        if (portlib::platform::SerialOpen(link.c_str(), 115200, &fd) != 0) return false;
        head = new TTYPipeHead(fd, bStr(link.c_str()), 1, 5, 12);
        head->SetRemoteAlias(bStr(peer));
        // Open succeeds only when the head's Initialize returns 0; connecting happens later,
        // inside world.Run.
        return head->Initialize() == 0;
    }
    bool Connected() { return head->GetConnectionStatus() == TTYPipeHead::CONNECTED; }
};

// The receiving agent: counts until told to stop; after each full round of
// messages writes one line "delivered duplicates damaged" to report.
[[noreturn]] void Receiver(const std::string& link, int report, int stop) {
    ::setenv("MXRHOSTNAME", "BENCHB", 1);
    // The forked child inherits the parent's published host name. Setting an empty name clears it,
    // so the next lookup reads MXRHOSTNAME again and this process becomes BENCHB.
    BaseAddr::SetCurrentHost(bStr());
    Side b;
    if (!b.Open(link, "BENCHA")) ::_exit(2);
    BenchLineRcvrPtr rcvr(new BenchLineRcvr());
    // The local entry keeps COMMAGENTMSGRCVR bound to rcvr for the whole loop; every BenchLineMsg
    // is addressed there.
    LogicalAddrEntPtr name(new LogicalAddrEnt(LogicalAddr::COMMAGENTMSGRCVR, BaseAddrPtr(rcvr->GetAddrPtr())));
    for (;;) {
        b.world.Run();
        // A report is written only when all kMessages numbers have arrived intact. The counters
        // are then reset so the next round starts from zero.
        if (static_cast<int>(rcvr->seen.size()) >= kMessages) {
            const std::string line = std::to_string(rcvr->seen.size()) + " " + std::to_string(rcvr->duplicates) + " " +
                                     std::to_string(rcvr->damaged) + "\n";
            if (::write(report, line.data(), line.size()) < 0) ::_exit(3);
            rcvr->seen.clear();
            rcvr->duplicates = 0;
            rcvr->damaged = 0;
        }
        // Nothing is ever written to the stop pipe. poll reports it ready once the parent closes
        // its end in ~Line, and the child exits 0.
        pollfd p{stop, POLLIN, 0};
        if (::poll(&p, 1, 0) == 1) ::_exit(0);
    }
}

struct Line {
    std::string dir;
    ttytest::LineSim* sim = nullptr;
    ttytest::LineSim* bare = nullptr;  // a second line for the simulator alone
    std::string bareDir;
    Side a;
    pid_t child = -1;
    int report = -1;
    int stop = -1;
    bool ok = false;

    Line() {
        char t1[] = "/tmp/hvbench-line-XXXXXX";
        char t2[] = "/tmp/hvbench-bare-XXXXXX";
        if (::mkdtemp(t1) == nullptr || ::mkdtemp(t2) == nullptr) return;
        dir = t1;
        bareDir = t2;
        sim = new ttytest::LineSim(dir);
        bare = new ttytest::LineSim(bareDir);
        if (!sim->ready || !bare->ready) return;
        int rep[2], stp[2];
        if (::pipe(rep) != 0 || ::pipe(stp) != 0) return;
        // The fork comes before side A opens anything, so the child starts without the parent's
        // head or routes. Receiver never returns, so only the parent runs the code after this
        // block.
        child = ::fork();
        if (child == 0) {
            ::close(rep[0]);
            ::close(stp[1]);
            Receiver(sim->B(), rep[1], stp[0]);
        }
        ::close(rep[1]);
        ::close(stp[0]);
        report = rep[0];
        stop = stp[1];
        ::setenv("MXRHOSTNAME", "BENCHA", 1);
        BaseAddr::SetCurrentHost(bStr());
        if (!a.Open(sim->A(), "BENCHB")) return;
        // Runs the event loop at most 20000 times waiting for the handshake; ok stays false if the
        // line never connects, and every benchmark then skips.
        for (int i = 0; i < 20000 && !a.Connected(); ++i) a.world.Run();
        ok = a.Connected();
    }
    ~Line() {
        // Closing stop makes the child exit; waitpid then reaps it before the simulators are
        // deleted.
        if (child > 0) {
            ::close(stop);
            ::waitpid(child, nullptr, 0);
        }
        a.head->HupDetected();
        a.head = TTYPipeHeadPtr();
        delete sim;
        delete bare;
        std::system(("rm -rf " + dir + " " + bareDir).c_str());
    }

    // Sends a round and runs until the receiver reports it; its line.
    std::string Round() {
        // Every message of the round is handed to the head before the loop runs, so the whole
        // round is queued at once and timing covers its complete delivery.
        for (int s = 0; s < kMessages; ++s)
            a.head->DfltMsgHdlr(BaseMsgPtr(new BenchLineMsg(s)), BasePktCtrlPtr());
        std::string line;
        for (;;) {
            a.world.Run();
            pollfd p{report, POLLIN, 0};
            // The report may arrive in pieces; bytes are accumulated until a newline is seen. A
            // read of 0 or less means the child closed its end, usually by exiting.
            if (::poll(&p, 1, 0) == 1) {
                char buf[128];
                const ssize_t n = ::read(report, buf, sizeof buf);
                if (n <= 0) return "receiver gone";
                line.append(buf, static_cast<std::size_t>(n));
                if (line.find('\n') != std::string::npos) return line;
            }
        }
    }
};

// Global so the plain benchmark functions can reach the one connected line built in main.
Line* line = nullptr;

void Check(benchmark::State& state, const std::string& got) {
    // A clean round reads "1000 0 0\n": all numbers delivered, no duplicates, none damaged.
    const std::string want = std::to_string(kMessages) + " 0 0\n";
    if (got != want) state.SkipWithError(("receiver reported " + got).c_str());
}

void BM_Line_Agents_Clean(benchmark::State& state) {
    if (!line->ok) return state.SkipWithError("line not connected");
    for (auto _ : state) Check(state, line->Round());
    // With the 3 iterations set in main, this records 3 × 1000 × 1024 = 3,072,000 bytes.
    state.SetBytesProcessed(state.iterations() * kMessages * kBytes);
}

void BM_Line_Agents_Corrupt1pct(benchmark::State& state) {
    if (!line->ok) return state.SkipWithError("line not connected");
    // Before the loop state.iterations() is 0, so the command's last argument is 7.
    line->sim->Do("corrupt ab 10 " + std::to_string(state.iterations() + 7));
    for (auto _ : state) Check(state, line->Round());
    // Sent after the timed loop so the corruption setting does not stay on the line for later
    // rounds.
    line->sim->Do("corrupt ab 0 1");
    state.SetBytesProcessed(state.iterations() * kMessages * kBytes);
}

// The same packets' bytes through a line of its own, port to port.
void BM_Line_SimulatorAlone(benchmark::State& state) {
    // The packet bytes are built once, outside the timed loop, so only the transfer between ports
    // is measured.
    std::string bytes;
    for (int s = 0; s < kMessages; ++s)
        for (auto& p : ttytest::PacketsOf(BaseMsgPtr(new BenchLineMsg(s)), static_cast<unsigned short>(s + 1)))
            bytes += ttytest::BytesOf(p);
    int a = -1, b = -1;
    if (portlib::platform::SerialOpen(line->bare->A().c_str(), 115200, &a) != 0 ||
        portlib::platform::SerialOpen(line->bare->B().c_str(), 115200, &b) != 0)
        return state.SkipWithError("cannot open the bare line");
    std::vector<char> buf(65536);
    for (auto _ : state) {
        std::size_t sent = 0, got = 0;
        // Writes and reads are interleaved so the receiving side drains while the sender still has
        // data. The poll waits 0 ms while sending and 10 ms after everything is sent. Only
        // positive read and write results advance the counts.
        while (got < bytes.size()) {
            if (sent < bytes.size()) {
                const ssize_t n = ::write(a, bytes.data() + sent, bytes.size() - sent);
                if (n > 0) sent += static_cast<std::size_t>(n);
            }
            pollfd p{b, POLLIN, 0};
            ::poll(&p, 1, sent < bytes.size() ? 0 : 10);
            const ssize_t n = ::read(b, buf.data(), buf.size());
            if (n > 0) got += static_cast<std::size_t>(n);
        }
    }
    portlib::platform::SerialClose(a);
    portlib::platform::SerialClose(b);
    // Counts payload bytes like the agent benchmarks, not the larger framed byte count, so the
    // printed ratios compare the same amount of data.
    state.SetBytesProcessed(state.iterations() * kMessages * kBytes);
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    // Built once, before any benchmark runs; its constructor forks the receiver and connects the
    // line, so all three benchmarks share one connection.
    line = new Line();
    benchmark::RegisterBenchmark("BM_Line_Agents_Clean", BM_Line_Agents_Clean)
        ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Line_Agents_Corrupt1pct", BM_Line_Agents_Corrupt1pct)
        ->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Line_SimulatorAlone", BM_Line_SimulatorAlone)
        ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("Agents over the simulator alone (1,000 x 1 KB):", {"BM_Line_"}, "Agents_Clean",
                         "SimulatorAlone");
    reporter.PrintRatios("", {"BM_Line_"}, "Agents_Corrupt1pct", "SimulatorAlone");
    // Deleting the line stops and reaps the child and removes both temporary directories.
    delete line;
    return 0;
}
