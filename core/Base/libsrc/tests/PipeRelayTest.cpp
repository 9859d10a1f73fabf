// A process that relays between two pipes (an agent between its manager and
// a peer): a message that arrives whole in one packet leaves through the
// pipe its address leads to as the packet it arrived in, without being
// built, under this process's own message number, and never overtakes a
// message that arrived before it on its way through the dispatch step. What
// the relay cannot pass on that way (a receiver of its own, a to-address
// that does not decode) it builds and handles as before; a body it did not
// read is refused by the next process's decoder, which answers the sender.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BaseAddr.h"
#include "BaseErrMsg.h"
#include "MsgIo.h"
#include "PipePktBufr.h"
#include "PipeInitMsg.h"
#include "PostOfficeSendToMboxReqMsg.h"
#include "PipeTransportTestSupport.h"
#include "RuntimeTestClasses.h"
#include "RuntimeTestSupport.h"

namespace {

// Two endpoints in a manager world: packets arrive through "in" (the test
// writes them on in.b); the peer at out.b introduced itself as FAR, so
// messages to FAR leave through "out", where the test reads them.
struct PipeRelayFixture : ::testing::Test {
    RuntimeScope scope{"NODEA", 1};
    BaseWorld world;
    SockPair in, out;
    TestPipeHeadPtr inHead;
    PipeHeadPtr outHead;
    RawReader far;

    void SetUp() override {
        inHead = new TestPipeHead(in.TakeA());
        outHead = new PipeHead(out.TakeA());
        ASSERT_EQ(inHead->Initialize(), 0);
        ASSERT_EQ(outHead->Initialize(), 0);
        ASSERT_TRUE(PipeInitMsgPtr(ReadFar()).Ok());
        ASSERT_TRUE(WriteMsgRaw(out.b, BaseMsgPtr(new PipeInitMsg("FAR", 5, 6, 520)), 1));
        ASSERT_TRUE(RunUntil(world, [&] { return outHead->GetAddrEntLst().GetItemCnt() == 1; }));
    }
    BaseMsgPtr ToFar(int n, std::size_t size) {
        return BaseMsgPtr(new BulkMsg(BaseAddrPtr(new BaseAddr("FAR", 5, 6)), n, Payload(size, n)));
    }
    // The next message written to FAR, running the loop meanwhile.
    BasePtr ReadFar() {
        BasePtr got;
        RunUntil(world, [&] {
            got = far.Read(out.b, 0);
            return got.GetPtr() != nullptr || far.failed;
        });
        return got;
    }
    // The next packet written to FAR as it went on the wire.
    std::vector<char> ReadFarPacket() {
        std::vector<char> buf(520);
        RunUntil(world, [&] {
            hv::strbuf d{520, 0, buf.data()};
            int flags = 0;
            if (hv::getmsg(out.b, nullptr, &d, &flags) != 0) return false;
            buf.resize(static_cast<std::size_t>(d.len));
            return true;
        });
        return buf;
    }
    bool WriteIn(std::vector<char> wire) {
        hv::strbuf d{0, static_cast<int>(wire.size()), wire.data()};
        return hv::putmsg(in.b, nullptr, &d, 0) == 0;
    }
};

unsigned short IdOf(const std::vector<char>& wire) {
    return wire.size() >= 4 ? PipePktBufr::ReadHeader(wire.data()).ctrlId : 0;
}

}  // namespace

TEST_F(PipeRelayFixture, AOnePacketMessageLeavesAsItArrivedUnderThisProcesssNumber) {
    struct Case {
        const char* what;
        std::size_t payload;
        int trailing;  // bytes behind the message inside its packet
    };
    int n = 0;
    for (const Case c : {Case{"a short message", 10, 0}, Case{"a full packet", 480, 0},
                         Case{"bytes behind the message", 40, 6}}) {
        const BaseMsgPtr msg = ToFar(++n, c.payload);
        std::vector<char> wire = PacketsOfMsg(msg, 4321).at(0);
        if (c.trailing > 0) {
            wire.insert(wire.end(), static_cast<std::size_t>(c.trailing), 'x');
            const auto size = static_cast<unsigned short>(wire.size());
            wire[0] = static_cast<char>(size & 0xFF);
            wire[1] = static_cast<char>(size >> 8);
        }
        const unsigned short before = PipeHead::GetNextIdVal();
        ASSERT_TRUE(WriteIn(wire)) << c.what;
        const std::vector<char> left = ReadFarPacket();
        // Numbered by this process, not by the sender; otherwise the packet
        // as it arrived, the bytes behind the message too (it was not built).
        EXPECT_EQ(IdOf(left), static_cast<unsigned short>(before + 1)) << c.what;
        std::vector<char> expected = wire;
        expected[2] = static_cast<char>(IdOf(left) & 0xFF);
        expected[3] = static_cast<char>(IdOf(left) >> 8);
        EXPECT_EQ(left, expected) << c.what;
    }
    EXPECT_EQ(inHead->hups, 0);
}

TEST_F(PipeRelayFixture, OnePacketMessagesKeepTheirPlaceBehindAMessageOfManyPackets) {
    // Handed over in one go, as a reader that takes several packets in one
    // read hands them: the long message goes through the dispatch step, and
    // the short ones behind it must not overtake it.
    std::vector<std::vector<char>> wires = PacketsOfMsg(ToFar(1, 1500), 11);
    ASSERT_EQ(wires.size(), 3u);
    for (int k = 2; k <= 5; ++k) wires.push_back(PacketsOfMsg(ToFar(k, 20), static_cast<unsigned short>(10 + k)).at(0));
    for (const std::vector<char>& wire : wires) {
        BasePktBufrPtr pkt = PacketFromWire(wire);
        ASSERT_EQ(inHead->ProcessIncomingPktBufr(pkt), 0);
    }
    std::vector<int> order;
    for (int k = 1; k <= 5; ++k) {
        const BulkMsgPtr m(ReadFar());
        ASSERT_TRUE(m.Ok()) << "message " << k;
        EXPECT_EQ(std::string(static_cast<const char*>(m->data)), Payload(static_cast<std::size_t>(m->data.StrLen()), m->n));
        order.push_back(m->n);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

namespace {

// The packet of a one-packet message with bytes behind it: whoever builds
// the message and packs it again leaves them out.
std::vector<char> WithBytesBehind(std::vector<char> wire, int count) {
    wire.insert(wire.end(), static_cast<std::size_t>(count), 'z');
    const auto size = static_cast<unsigned short>(wire.size());
    wire[0] = static_cast<char>(size & 0xFF);
    wire[1] = static_cast<char>(size >> 8);
    return wire;
}

// What reached FAR of one message: its number, and whether it left with the
// bytes behind it that it arrived with.
struct Reached {
    int n;
    bool asArrived;
    bool operator==(const Reached&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Reached& r) { return out << r.n << (r.asArrived ? "u" : "b"); }

}  // namespace

TEST_F(PipeRelayFixture, PassedAndBuiltMessagesOfOneConnectionArriveOnceInOrder) {
    // Each message's pipe messages; message 6 is for a receiver here.
    using Wires = std::vector<std::vector<char>>;
    const auto messages = [this](RecordingRcvr& local) {
        std::vector<Wires> out;
        const auto onePacket = [&](int n) { out.push_back(Wires{WithBytesBehind(PacketsOfMsg(ToFar(n, 20), 100).at(0), 3)}); };
        onePacket(1);
        out.push_back(PacketsOfMsg(ToFar(2, 1200), 101));  // three packets: built
        onePacket(3);
        out.push_back(Wires{PacketsOfMsg(BasePtr(ToFar(4, 20)->GetIoItemFrom()), 102).at(0)});  // an s-expression: built
        onePacket(5);
        out.push_back(Wires{PacketsOfMsg(BaseMsgPtr(new NoticeMsg(BaseAddrPtr(local.GetAddrPtr()), 6)), 103).at(0)});
        onePacket(7);
        return out;
    };
    struct Case {
        const char* what;
        bool oneAtATime;  // each message written once the one before has left
        std::vector<Reached> reached;
    };
    // One message at a time, the relay alternates between passing on
    // unbuilt and building. All at once, they come in one read: behind a
    // message that goes through the dispatch step the others are built too,
    // so that none overtakes it.
    const Case cases[] = {
        {"one at a time", true, {{1, true}, {2, false}, {3, true}, {4, false}, {5, true}, {7, true}}},
        {"all at once", false, {{1, true}, {2, false}, {3, false}, {4, false}, {5, false}, {7, false}}},
    };
    int wiresIn = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRcvr local;
        std::vector<Reached> reached;
        PipePktCtrlPtr assembling;
        const auto readOne = [&] {
            for (;;) {
                const std::vector<char> wire = ReadFarPacket();
                if (wire.size() < 8u) return false;
                BasePktBufrPtr pkt = PacketFromWire(wire);
                if (!assembling.Ok())
                    assembling = new PipePktCtrl(pkt);
                else
                    assembling->PutPktBufr(pkt);
                if (!assembling->AllThere()) continue;
                const BulkMsgPtr m(DecodeStream(*assembling.GetPtr()));
                if (!m.Ok()) return false;
                reached.push_back({m->n, wire.size() > PacketsOfMsg(BasePtr(m), IdOf(wire)).back().size()});
                assembling = PipePktCtrlPtr();
                return true;
            }
        };
        const auto all = messages(local);
        for (std::size_t k = 0; k < all.size(); ++k) {
            for (const auto& w : all[k]) ASSERT_TRUE(WriteIn(w));
            wiresIn += static_cast<int>(all[k].size());
            if (!c.oneAtATime) continue;
            if (k == 5)
                ASSERT_TRUE(RunUntil(world, [&] { return !local.seen.empty(); }));
            else
                ASSERT_TRUE(readOne()) << "message " << k + 1;
        }
        while (reached.size() < 6) ASSERT_TRUE(readOne()) << "after " << reached.size() << " messages";
        EXPECT_EQ(reached, c.reached);
        ASSERT_TRUE(RunUntil(world, [&] { return !local.seen.empty(); }));
        EXPECT_EQ(NoticeMsgPtr(local.seen[0].msg)->n, 6);
        // Nothing more, nothing left counted against the marks.
        RunUntil(world, [] { return false; }, 100);
        EXPECT_EQ(far.Read(out.b, 0).GetPtr(), nullptr);
        for (const Seen& seen : local.seen) EXPECT_EQ(seen.msg.GetPtr(), local.seen[0].msg.GetPtr());
    }
    EXPECT_EQ(outHead->GetTogoBytes(), 0u);
    EXPECT_EQ(inHead->GetAssemblyBytes(), 0u);
    EXPECT_EQ(inHead->packetsIn, wiresIn);
}

TEST_F(PipeRelayFixture, AToAddressThatDoesNotDecodeOrLeadsHereIsNotPassedOn) {
    // The sender, behind the connection the messages arrive on.
    ASSERT_TRUE(WriteMsgRaw(in.b, BaseMsgPtr(new PipeInitMsg("NODEA", 4242, 1, 520)), 1));
    ASSERT_TRUE(RunUntil(world, [&] { return inHead->GetAddrEntLst().GetItemCnt() == 1; }));
    RecordingRcvr local;
    BaseMsgPtr noAddress(new PingReqMsg(BaseAddrPtr(), 2));
    noAddress->SetFrmAddr(BaseAddrPtr(new BaseAddr("NODEA", 4242, 1)));
    std::vector<char> notAnAddress = PacketsOfMsg(noAddress, 201).at(0);
    // The to-address's length word 0 becomes that of a PipeHead's code:
    // a class that is never built from a peer's bytes.
    const std::size_t at = PipePktBufr::HeaderSize + (PingReqMsg::ClassCode < 0x80 ? 1 : 2);
    ASSERT_EQ(std::vector<char>(notAnAddress.begin() + static_cast<long>(at), notAnAddress.begin() + static_cast<long>(at) + 4),
              std::vector<char>(4, '\0'));
    notAnAddress[at] = 1;
    notAnAddress.insert(notAnAddress.begin() + static_cast<long>(at) + 4, static_cast<char>(PipeHead::ClassCode));
    notAnAddress[0] = static_cast<char>(notAnAddress.size());
    StderrCapture err;
    ASSERT_TRUE(WriteIn(PacketsOfMsg(BaseMsgPtr(new NoticeMsg(BaseAddrPtr(local.GetAddrPtr()), 1)), 200).at(0)));
    ASSERT_TRUE(WriteIn(notAnAddress));
    ASSERT_TRUE(WriteIn(PacketsOfMsg(ToFar(3, 20), 202).at(0)));
    // Only the last one reaches FAR; the first reaches the receiver here.
    const BulkMsgPtr reached(ReadFar());
    ASSERT_TRUE(reached.Ok());
    EXPECT_EQ(reached->n, 3);
    ASSERT_TRUE(RunUntil(world, [&] { return !local.seen.empty(); }));
    EXPECT_EQ(NoticeMsgPtr(local.seen[0].msg)->n, 1);
    // The request was refused here and its sender answered, as before.
    BasePtr answer;
    RawReader near;
    ASSERT_TRUE(RunUntil(world, [&] {
        answer = near.Read(in.b, 0);
        // (The relay's own introduction comes first.)
        return answer.GetPtr() != nullptr && !PipeInitMsgPtr(answer).Ok();
    }));
    EXPECT_TRUE(BaseErrMsgPtr(answer).Ok());
    EXPECT_NE(err.Text().find("message generation failed"), std::string::npos);
}

namespace {

// FAR's manager as a process of its own on out.b: its endpoint decodes what the relay
// passes on, as any process does; what it writes on stderr goes to errFd.
[[noreturn]] void FarProcess(int fd, int errFd) {
    for (int other = 3; other < 1024; ++other)
        if (other != fd && other != errFd) ::close(other);
    ::dup2(errFd, 2);
    static RuntimeScope farScope{"FAR", 1};
    BaseWorld farWorld;
    farWorld.SetDfltPollTimer(20);
    PipeHeadPtr head(new PipeHead(fd));
    if (head->Initialize() != 0) ::_exit(10);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end && head->GetPollAdptrPtr().Ok()) farWorld.Run();
    ::_exit(0);
}

}  // namespace

// A request whose body the relay did not read: the next process's decoder
// refuses it and answers its sender, through the relay, as the relay
// answered it before; one that cannot be answered is refused there too.
TEST(PipeRelayProcesses, ABodyPassedOnUnreadIsRefusedByTheNextDecoderAndItsSenderAnswered) {
    RuntimeScope scope{"NODEA", 1};
    BaseWorld world;
    SockPair in, out;
    char errPath[] = "/tmp/relay_far_err_XXXXXX";
    const int errFd = ::mkstemp(errPath);
    ASSERT_GE(errFd, 0);
    ::unlink(errPath);
    const pid_t child = ::fork();
    if (child == 0) FarProcess(out.b, errFd);
    out.CloseB();
    TestPipeHeadPtr inHead(new TestPipeHead(in.TakeA()));
    PipeHeadPtr outHead(new PipeHead(out.TakeA()));
    ASSERT_EQ(inHead->Initialize(), 0);
    ASSERT_EQ(outHead->Initialize(), 0);
    ASSERT_TRUE(WriteMsgRaw(in.b, BaseMsgPtr(new PipeInitMsg("NODEA", 4242, 1, 520)), 1));
    ASSERT_TRUE(RunUntil(world, [&] {
        return inHead->GetAddrEntLst().GetItemCnt() == 1 && outHead->GetAddrEntLst().GetItemCnt() == 1;
    }));
    // A letter whose class code says BaseMsg, in a request: the letter's code
    // becomes an address's, a class the field may not hold.
    BaseMsgPtr request(new PostOfficeSendToMboxReqMsg(BaseAddrPtr(new BaseAddr("FAR", 0, 0)), bStr("box"),
                                                      BaseMsgPtr(new BaseMsg())));
    request->SetFrmAddr(BaseAddrPtr(new BaseAddr("NODEA", 4242, 1)));
    std::vector<char> foreign = PacketsOfMsg(request, 300).at(0);
    ASSERT_EQ(foreign[foreign.size() - 5], static_cast<char>(BaseMsg::ClassCode));
    foreign[foreign.size() - 5] = static_cast<char>(BaseAddr::ClassCode);
    // The same cut short: nothing names its sender any more.
    std::vector<char> cut = PacketsOfMsg(request, 301).at(0);
    cut.resize(cut.size() - 2);
    cut[0] = static_cast<char>(cut.size());
    for (std::vector<char>* wire : {&cut, &foreign}) {
        hv::strbuf d{0, static_cast<int>(wire->size()), wire->data()};
        ASSERT_EQ(hv::putmsg(in.b, nullptr, &d, 0), 0);
    }
    BasePtr answer;
    RawReader near;
    ASSERT_TRUE(RunUntil(
        world,
        [&] {
            answer = near.Read(in.b, 0);
            return answer.GetPtr() != nullptr && !PipeInitMsgPtr(answer).Ok();
        },
        10000));
    const BaseErrMsgPtr err(answer);
    ASSERT_TRUE(err.Ok());
    // Passed on unbuilt: the relay reported nothing of its own.
    EXPECT_EQ(inHead->packetsIn, 3);
    RunUntil(world, [] { return false; }, 200);
    EXPECT_EQ(near.Read(in.b, 0).GetPtr(), nullptr) << "one answer only";
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string farErr(4096, '\0');
    const ssize_t n = ::pread(errFd, farErr.data(), farErr.size(), 0);
    ::close(errFd);
    farErr.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    std::size_t refused = 0;
    for (std::size_t at = farErr.find("message generation failed"); at != std::string::npos;
         at = farErr.find("message generation failed", at + 1))
        ++refused;
    EXPECT_EQ(refused, 2u) << farErr;
}
