// The serial pipe head against a peer played on a pty: the connection and its
// reports, heartbeats and the peer's address, a PipeInitMsg written again
// after a lost ACK, a restarted peer, duplicates, and a device that goes away.
#include <gtest/gtest.h>

#include "CommAgentEnt.h"
#include "MxrAdminReportCommPathStatusReqMsg.h"
#include "MxrAdminReportOutConnCompleteReqMsg.h"
#include "PipeDeRegMsg.h"
#include "PipeHeartBeatMsg.h"
#include "PipeInitMsg.h"
#include "PipeRegMsg.h"
#include "TTYCAMsgRcvr.h"
#include "TTYCAMsgRcvrAddHostSM.h"
#include "TTYLinkFixture.h"
#include "platform/tests/TempSystemDir.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

using ttytest::LinkFixture;

namespace {

using Status = PipeHead::HeartBeatStatus;

struct SerialHead : LinkFixture {
    std::vector<Status> StatusReports() {
        std::vector<Status> out;
        for (auto& m : recorder->Of(MxrAdminReportCommPathStatusReqMsg::ClassCode))
            out.push_back(MxrAdminReportCommPathStatusReqMsgPtr(m)->GetHbStatus());
        return out;
    }
    int Count(int code) { return static_cast<int>(recorder->Of(code).size()); }
    // Connected and alive: the peer's PipeInitMsg and one heartbeat.
    void Alive() {
        PeerConnects();
        peer.Send(BaseMsgPtr(new PipeHeartBeatMsg()));
        Settle();
        ASSERT_EQ(head->GetHbStatus(), PipeHead::ALIVE);
    }
    // A heartbeat from the peer every second for ms.
    void BeatFor(unsigned ms) {
        for (unsigned t = 0; t < ms; t += 1000) {
            peer.Send(BaseMsgPtr(new PipeHeartBeatMsg()));
            Advance(1000);
        }
    }
};

// With an event log of its own.
struct SerialHeadLogged : SerialHead {
    hvtest::TempSystemDir sys;
    std::string EventLog() const {
        std::ifstream f(sys.Path() + "/log/eventlog");
        std::stringstream text;
        text << f.rdbuf();
        return text.str();
    }
    static size_t CountOf(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

}  // namespace

// The head's path is to NODEB. A peer that introduces itself as anyone else
// (a third system on a miswired line, this system, nobody) is refused and
// reported, by doublings when it insists; whatever it sends, the path stays
// down: no report to the administrator, nothing to the manager, no route.
TEST_F(SerialHeadLogged, APeerNamingAnotherSystemThanThePathsIsRefusedAndThePathStaysDown) {
    // This system and nobody once each, then a third system that insists.
    const std::vector<std::string> names = [] {
        std::vector<std::string> v{"NODEA", ""};
        v.insert(v.end(), 38, "NODEC");
        return v;
    }();
    for (const std::string& name : names) {
        peer.Send(BaseMsgPtr(new PipeInitMsg(bStr(name.c_str()), 4242, 7, 520)));
        peer.Send(BaseMsgPtr(new PipeHeartBeatMsg()));
        peer.Send(BaseMsgPtr(new PipeRegMsg(bStr(name.c_str()), 0, 0, 1)));
    }
    ASSERT_TRUE(SettleUntil([&] { return EventLog().find("32 faults of this peer so far") != std::string::npos; }))
        << EventLog();
    Advance(5000);
    const std::string log = EventLog();
    for (const char* name : {"NODEA", "", "NODEC"})
        EXPECT_NE(log.find(std::string("naming host \"") + name + "\" refused: the path's system is \"NODEB\""),
                  std::string::npos)
            << name << "\n" << log;
    // 40 refusals: four whole, then the counts 8, 16 and 32.
    EXPECT_EQ(CountOf(log, "PipeInitMsg on "), 7u) << log;
    EXPECT_EQ(CountOf(log, "ttyagent"), 7u) << log;
    EXPECT_EQ(head->GetConnectionStatus(), TTYPipeHead::NOTCONNECTED);
    EXPECT_NE(head->GetHbStatus(), PipeHead::ALIVE);
    EXPECT_EQ(head->GetRemHostName(), "");
    EXPECT_EQ(Count(MxrAdminReportCommPathStatusReqMsg::ClassCode), 0);
    EXPECT_EQ(Count(MxrAdminReportOutConnCompleteReqMsg::ClassCode), 0);
    EXPECT_EQ(Count(PipeRegMsg::ClassCode), 0);
    EXPECT_EQ(head->GetRegisteredAddress(), 0);
    BaseAddrEntLstIter it(head->GetAddrEntLst());
    for (BaseAddrEntPtr row = it.First(); row.GetPtr() != nullptr; row = it.Next())
        ADD_FAILURE() << "a route for " << row->GetHost();
    // The path's own system, in any case of letters, is taken on the same line.
    peer.Send(BaseMsgPtr(new PipeInitMsg(bStr("nodeb"), 4242, 7, 520)));
    peer.Send(BaseMsgPtr(new PipeHeartBeatMsg()));
    ASSERT_TRUE(SettleUntil([&] { return head->GetHbStatus() == PipeHead::ALIVE; }));
    EXPECT_EQ(head->GetConnectionStatus(), TTYPipeHead::CONNECTED);
    EXPECT_EQ(StatusReports(), std::vector<Status>{PipeHead::ALIVE});
    EXPECT_EQ(Count(PipeRegMsg::ClassCode), 1);
}

TEST_F(SerialHead, ThePeersInitConnectsAndReportsOnceThenHeartbeatsBringItUp) {
    PeerConnects();
    EXPECT_EQ(head->GetConnectionStatus(), TTYPipeHead::CONNECTED);
    EXPECT_EQ(head->GetRemHostName(), "NODEB");
    EXPECT_EQ(head->GetRemPid(), 4242);
    ASSERT_EQ(Count(MxrAdminReportOutConnCompleteReqMsg::ClassCode), 1);
    const MxrAdminReportOutConnCompleteReqMsgPtr done(recorder->Of(MxrAdminReportOutConnCompleteReqMsg::ClassCode)[0]);
    EXPECT_EQ(done->GetRemAlias(), "NODEB");
    EXPECT_EQ(done->GetDevicePath(), bStr(line.slavePath.c_str()));
    // The init packet was answered, and this side beats.
    EXPECT_EQ(peer.Of(TTYReplyMsg::ClassCode).size(), 1u);
    EXPECT_GE(peer.Of(PipeHeartBeatMsg::ClassCode).size(), 1u);
    EXPECT_EQ(head->GetHbStatus(), PipeHead::INITIALIZING);
    peer.Send(BaseMsgPtr(new PipeHeartBeatMsg()));
    Settle();
    EXPECT_EQ(head->GetHbStatus(), PipeHead::ALIVE);
    EXPECT_EQ(StatusReports(), std::vector<Status>{PipeHead::ALIVE});
    ASSERT_EQ(Count(PipeRegMsg::ClassCode), 1);
    EXPECT_EQ(PipeRegMsgPtr(recorder->Of(PipeRegMsg::ClassCode)[0])->GetHost(), "NODEB");
    EXPECT_EQ(head->GetRegisteredAddress(), 1);
}

TEST_F(SerialHead, SilenceMakesItDeadOnceAndABeatBringsItBackWithOneRegistration) {
    Alive();
    BeatFor(5000);
    EXPECT_EQ(head->GetHbStatus(), PipeHead::ALIVE);
    Advance(3010);  // 1 s x 3 misses + 10 ms
    EXPECT_EQ(head->GetHbStatus(), PipeHead::DEAD);
    Advance(30000);
    EXPECT_EQ(StatusReports(), (std::vector<Status>{PipeHead::ALIVE, PipeHead::DEAD}));
    EXPECT_EQ(Count(PipeDeRegMsg::ClassCode), 1);
    EXPECT_EQ(head->GetRegisteredAddress(), 0);
    peer.Send(BaseMsgPtr(new PipeHeartBeatMsg()));
    Settle();
    EXPECT_EQ(StatusReports(), (std::vector<Status>{PipeHead::ALIVE, PipeHead::DEAD, PipeHead::ALIVE}));
    EXPECT_EQ(Count(PipeRegMsg::ClassCode), 2);
}

TEST_F(SerialHead, TheInitWrittenAgainAfterALostAckIsOnlyAnswered) {
    const std::string init = peer.Bytes(BaseMsgPtr(new PipeInitMsg(bStr("NODEB"), 4242, 7, 520)));
    peer.Write(init);
    Settle();
    peer.Answer(TTYReplyMsg::ACK, FirstOf(PipeInitMsg::ClassCode));
    peer.Send(BaseMsgPtr(new PipeHeartBeatMsg()));
    Settle();
    ASSERT_EQ(head->GetHbStatus(), PipeHead::ALIVE);
    const BasePtr adptr = head->GetPollAdptrPtr();
    // Twice: once while the delivered message is remembered by the
    // reassembly, once after it was forgotten (a busy line).
    for (int round = 0; round < 2; ++round) {
        BeatFor(15000);
        if (round == 1) head->GetRcvAssembly().Clear();
        peer.Write(init);
        Settle();
        EXPECT_EQ(head->GetPollAdptrPtr().GetPtr(), adptr.GetPtr()) << round;
        EXPECT_EQ(peer.Of(PipeInitMsg::ClassCode).size(), 1u) << round;
        EXPECT_EQ(Count(MxrAdminReportOutConnCompleteReqMsg::ClassCode), 1) << round;
        EXPECT_EQ(StatusReports(), std::vector<Status>{PipeHead::ALIVE}) << round;
        EXPECT_EQ(Count(PipeRegMsg::ClassCode), 1) << round;
        EXPECT_EQ(TTYReplyMsgPtr(ttytest::MsgOf(peer.Of(TTYReplyMsg::ClassCode).back().pkt))->GetReply(),
                  TTYReplyMsg::ACK);
    }
}

// PipeInitMsgs arriving while the path is alive, each with a message number
// of its own: those of the connected agent (a new one, copies) are only
// answered; a new agent (a restart) makes this side start its half again,
// once, without the path going down; an old copy of the agent before it
// changes nothing. Whatever comes, the path stays ALIVE, the manager's row
// names the agent connected last, and the head's address rows do not grow.
struct InitCase {
    const char* what;
    std::vector<long> pids;  // of the PipeInitMsgs, in order
    std::size_t ourInits;    // PipeInitMsgs this side writes for them
    long connected;          // the peer's pid afterwards
    int deRegs;              // PipeDeRegMsgs to the manager
    int regs;                // PipeRegMsgs to the manager, the first one included
};

struct SerialHeadInits : SerialHead, ::testing::WithParamInterface<InitCase> {};

TEST_P(SerialHeadInits, OnlyANewAgentRestartsThisSideAndThePathStaysAlive) {
    const InitCase& c = GetParam();
    Alive();
    const BasePtr adptr = head->GetPollAdptrPtr();
    const auto ourInits = peer.Of(PipeInitMsg::ClassCode).size();
    const int rows = head->GetAddrEntLst().GetItemCnt();
    for (long pid : c.pids) {
        peer.Write(peer.Bytes(BaseMsgPtr(new PipeInitMsg(bStr("NODEB"), pid, 7, 520))) +
                   peer.Bytes(BaseMsgPtr(new PipeHeartBeatMsg()), true));
        Advance(500);
    }
    EXPECT_EQ(peer.Of(PipeInitMsg::ClassCode).size(), ourInits + c.ourInits);
    EXPECT_EQ(head->GetRemPid(), c.connected);
    EXPECT_EQ(head->GetPollAdptrPtr().GetPtr(), adptr.GetPtr());
    EXPECT_EQ(head->GetHbStatus(), PipeHead::ALIVE);
    EXPECT_EQ(StatusReports(), std::vector<Status>{PipeHead::ALIVE});
    EXPECT_EQ(Count(PipeDeRegMsg::ClassCode), c.deRegs);
    EXPECT_EQ(Count(PipeRegMsg::ClassCode), c.regs);
    if (c.regs > 1) {
        EXPECT_EQ(PipeRegMsgPtr(recorder->Of(PipeRegMsg::ClassCode).back())->GetPid(), c.connected);
    }
    EXPECT_EQ(head->GetAddrEntLst().GetItemCnt(), rows);
    // The path goes down only when the heartbeats stop: 1 s x 3 misses.
    Advance(3010);
    EXPECT_EQ(StatusReports(), (std::vector<Status>{PipeHead::ALIVE, PipeHead::DEAD}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialHeadInits,
    ::testing::Values(InitCase{"a new one of the connected agent", {4242}, 0, 4242, 0, 1},
                      InitCase{"three more of it", {4242, 4242, 4242}, 0, 4242, 0, 1},
                      InitCase{"a restarted agent, then copies of its own", {5151, 5151, 5151}, 1, 5151, 1, 2},
                      InitCase{"a restarted agent, then an old copy of the one before", {5151, 4242, 5151}, 1, 5151,
                               1, 2}),
    [](const ::testing::TestParamInfo<InitCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// This side's PipeInitMsg given up unanswered: the connected agent's next one
// has it written once more (the peer may never have had it), and nothing
// else; a later one changes nothing.
TEST_F(SerialHead, AGivenUpInitIsWrittenOnceMoreForTheConnectedAgent) {
    PeerConnects();
    head->SetPipeInitAbandoned(1);
    const auto ourInits = peer.Of(PipeInitMsg::ClassCode).size();
    for (int round = 0; round < 2; ++round) {
        PeerConnects();
        EXPECT_EQ(peer.Of(PipeInitMsg::ClassCode).size(), ourInits + 1) << round;
        EXPECT_EQ(head->GetPipeInitAbandoned(), 0);
        EXPECT_EQ(Count(MxrAdminReportOutConnCompleteReqMsg::ClassCode), 1);
        EXPECT_EQ(head->GetHbStatus(), PipeHead::INITIALIZING);
    }
    EXPECT_TRUE(StatusReports().empty());
}

// The peer's first PipeInitMsg says it is listening now: this side's own,
// still unanswered (written while nobody listened), is written again at
// once, not at the next try 15 s later; once answered, it is not.
TEST_F(SerialHead, ThePeersFirstInitHasOursWrittenAgainAtOnce) {
    Settle();
    const TTYPktBufrPtr ours = FirstOf(PipeInitMsg::ClassCode);
    ASSERT_TRUE(ours.Ok());
    ASSERT_EQ(Writes(ours->GetPktCtrlId()), 1);
    PeerConnects();
    EXPECT_TRUE(SettleUntil([&] { return Writes(ours->GetPktCtrlId()) == 2; }));
    peer.Answer(TTYReplyMsg::ACK, ours);
    Settle();
    PeerConnects(5151);  // a new agent: one new PipeInitMsg of ours, nothing written again
    Settle();
    EXPECT_EQ(Writes(ours->GetPktCtrlId()), 2);
    EXPECT_EQ(peer.Of(PipeInitMsg::ClassCode).size(), 3u);
}

// The peer comes only after this end's PipeInitMsg was written nine times
// unanswered (an agent started well before its peer's machine booted): the
// write that the peer's arrival brings must not be the one that gives it up,
// or the peer, whose own init this end answered, would never have this end's
// and the path would stay down. The peer has all the tries again.
TEST_F(SerialHead, ThePeerArrivingAfterNineUnansweredWritesStillGetsOurInit) {
    Settle();
    const TTYPktBufrPtr ours = FirstOf(PipeInitMsg::ClassCode);
    ASSERT_TRUE(ours.Ok());
    for (int i = 0; i < 9; ++i) Advance(TTYSendMsgSM::ReplyTimeoutMs);
    ASSERT_EQ(Writes(ours->GetPktCtrlId()), 10);
    PeerConnects();
    EXPECT_TRUE(SettleUntil([&] { return Writes(ours->GetPktCtrlId()) == 11; }));
    EXPECT_EQ(head->GetPipeInitAbandoned(), 0);
    Advance(TTYSendMsgSM::ReplyTimeoutMs);
    EXPECT_EQ(Writes(ours->GetPktCtrlId()), 12);
    peer.Answer(TTYReplyMsg::ACK, ours);
    Settle();
    TTYSendMsgSMLstIter it(Adptr()->GetSendMsgSMLst());
    for (TTYSendMsgSMPtr sm = it.First(); sm.GetPtr() != nullptr; sm = it.Next())
        EXPECT_NE(sm->GetTtyPktBufrPtr()->GetPktCtrlId(), ours->GetPktCtrlId());
    EXPECT_EQ(head->GetPipeInitAbandoned(), 0);
}

// What the peer writes at once and this end takes in one read, in order: an
// answer to this end's own PipeInitMsg, the peer's PipeInitMsg (of the
// agent's life the line knows, or of a new one under the same pid and
// thread). Both agents starting at once put an answer and an init in one
// read, in either order; a NACK and a later ACK of the same packet meet
// after a damaged write. Whatever the order, no message reaches a send that
// has ended, none goes unhandled, an ACK ends the send, and a NACK has it
// written once more unless an ACK follows.
enum class Piece { Ack, Nack, Init, InitOfANewLife };
struct OneReadCase {
    const char* what;
    std::vector<Piece> pieces;
    int writesOfOurs;  // how often this end's first PipeInitMsg was written, in all
    bool oursEnded;    // its send has ended
    size_t initsWritten;  // this end's PipeInitMsgs
};
struct SerialHeadOneRead : SerialHead, ::testing::WithParamInterface<OneReadCase> {};

TEST_P(SerialHeadOneRead, EveryOrderOfAnswersAndInitsIsTakenWithoutAStrayMessage) {
    const OneReadCase& c = GetParam();
    Settle();
    const TTYPktBufrPtr ours = FirstOf(PipeInitMsg::ClassCode);
    ASSERT_TRUE(ours.Ok());
    std::string bytes;
    for (Piece piece : c.pieces) {
        switch (piece) {
        case Piece::Ack:
        case Piece::Nack:
            bytes += peer.Bytes(BaseMsgPtr(new TTYReplyMsg(BaseAddrPtr(),
                                                           piece == Piece::Ack ? TTYReplyMsg::ACK : TTYReplyMsg::NACK,
                                                           ours->GetPktCtrlId(), ours->GetPktId())),
                                true);
            break;
        case Piece::InitOfANewLife:
            peer.life = 9;
            [[fallthrough]];
        case Piece::Init:
            bytes += peer.Bytes(BaseMsgPtr(new PipeInitMsg(bStr("NODEB"), 4242, 7, 520)));
            break;
        }
    }
    testing::internal::CaptureStderr();
    peer.Write(bytes);
    Settle();
    const int writes = Writes(ours->GetPktCtrlId());
    bool pending = false;
    TTYSendMsgSMLstIter it(Adptr()->GetSendMsgSMLst());
    for (TTYSendMsgSMPtr sm = it.First(); sm.GetPtr() != nullptr; sm = it.Next())
        pending = pending || sm->GetTtyPktBufrPtr()->GetPktCtrlId() == ours->GetPktCtrlId();
    // An ended send writes nothing more when its time-out would have come.
    Advance(TTYSendMsgSM::ReplyTimeoutMs + 1000);
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reports.find("Bad target address"), std::string::npos) << reports;
    EXPECT_EQ(reports.find("not processed"), std::string::npos) << reports;
    EXPECT_EQ(writes, c.writesOfOurs);
    EXPECT_EQ(!pending, c.oursEnded);
    if (c.oursEnded) {
        EXPECT_EQ(Writes(ours->GetPktCtrlId()), c.writesOfOurs);
    }
    std::set<unsigned short> inits;
    for (const auto& frame : peer.Of(PipeInitMsg::ClassCode)) inits.insert(frame.pkt->GetPktCtrlId());
    EXPECT_EQ(inits.size(), c.initsWritten);
    // Each init of a new agent connects the path once.
    const auto connects = std::count(c.pieces.begin(), c.pieces.end(), Piece::Init) +
                          std::count(c.pieces.begin(), c.pieces.end(), Piece::InitOfANewLife);
    EXPECT_EQ(Count(MxrAdminReportOutConnCompleteReqMsg::ClassCode), connects);
    EXPECT_EQ(head->GetConnectionStatus() == TTYPipeHead::CONNECTED, connects > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialHeadOneRead,
    ::testing::Values(OneReadCase{"an ACK then the peer's init", {Piece::Ack, Piece::Init}, 1, true, 1},
                      OneReadCase{"the peer's init then an ACK", {Piece::Init, Piece::Ack}, 1, true, 1},
                      OneReadCase{"a NACK then an ACK", {Piece::Nack, Piece::Ack}, 1, true, 1},
                      OneReadCase{"an ACK then a NACK", {Piece::Ack, Piece::Nack}, 1, true, 1},
                      OneReadCase{"a NACK then the peer's init", {Piece::Nack, Piece::Init}, 2, false, 1},
                      OneReadCase{"the peer's init then a NACK", {Piece::Init, Piece::Nack}, 2, false, 1},
                      OneReadCase{"a NACK, the peer's init, an ACK", {Piece::Nack, Piece::Init, Piece::Ack}, 1, true,
                                  1},
                      OneReadCase{"the peer's init, a NACK, an ACK", {Piece::Init, Piece::Nack, Piece::Ack}, 1, true,
                                  1},
                      OneReadCase{"the peer's init, then one of its next life",
                                  {Piece::Init, Piece::InitOfANewLife},
                                  1,
                                  true,
                                  2}),
    [](const ::testing::TestParamInfo<OneReadCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// A machine that reboots starts its agent with the same pid and numbers its
// messages from the start again: its first PipeInitMsg is byte for byte the
// one delivered before. Once the path was declared dead it is a new start,
// not a retransmission to be ignored.
TEST_F(SerialHead, ARebootedPeersIdenticalInitAfterTheDeathIsANewStart) {
    const std::string init = peer.Bytes(BaseMsgPtr(new PipeInitMsg(bStr("NODEB"), 4242, 7, 520)));
    peer.Write(init);
    Settle();
    peer.Send(BaseMsgPtr(new PipeHeartBeatMsg()));
    Settle();
    ASSERT_EQ(head->GetHbStatus(), PipeHead::ALIVE);
    Advance(3010);  // silence: 1 s x 3 misses
    ASSERT_EQ(head->GetHbStatus(), PipeHead::DEAD);
    const auto ourInits = peer.Of(PipeInitMsg::ClassCode).size();

    peer.Write(init);
    Settle();
    EXPECT_EQ(Count(MxrAdminReportOutConnCompleteReqMsg::ClassCode), 2) << "the new start was not taken";
    EXPECT_EQ(peer.Of(PipeInitMsg::ClassCode).size(), ourInits + 1) << "this side did not start its half again";
    peer.Send(BaseMsgPtr(new PipeHeartBeatMsg()));
    Settle();
    EXPECT_EQ(head->GetHbStatus(), PipeHead::ALIVE);
    EXPECT_EQ(StatusReports(), (std::vector<Status>{PipeHead::ALIVE, PipeHead::DEAD, PipeHead::ALIVE}));
    EXPECT_EQ(Count(PipeRegMsg::ClassCode), 2);
}

// An agent that starts again under the pid and thread of its previous life
// (a pid namespace, a machine booted again) while the path is alive numbers
// its messages from the start again: its first PipeInitMsg is its previous
// life's but for the life number its packets carry. It is a new peer: this
// side starts its half again, once, and the path stays ALIVE; an old copy of
// the previous life's PipeInitMsg changes nothing. Every packet this side
// writes carries its own life number.
TEST_F(SerialHead, AnAgentRestartedUnderItsOldPidAndThreadIsANewPeer) {
    const BaseMsgPtr init(new PipeInitMsg(bStr("NODEB"), 4242, 7, 520));
    peer.life = 0x1111;
    const unsigned short firstId = peer.nextId;
    const std::string firstLife = peer.Bytes(init);
    peer.Write(firstLife);
    peer.Send(BaseMsgPtr(new PipeHeartBeatMsg()));
    Settle();
    ASSERT_EQ(head->GetHbStatus(), PipeHead::ALIVE);
    BeatFor(2000);
    const auto ourInits = peer.Of(PipeInitMsg::ClassCode).size();

    peer.life = 0x2222;
    peer.nextId = firstId;  // numbered from the start again
    peer.Write(peer.Bytes(init));
    peer.Send(BaseMsgPtr(new PipeHeartBeatMsg()));
    Settle();
    EXPECT_EQ(peer.Of(PipeInitMsg::ClassCode).size(), ourInits + 1) << "the new life was not taken";
    EXPECT_EQ(Count(MxrAdminReportOutConnCompleteReqMsg::ClassCode), 2);
    // An old copy of the previous life's, then the new life's heartbeats.
    peer.Write(firstLife);
    Settle();
    BeatFor(4000);
    EXPECT_EQ(peer.Of(PipeInitMsg::ClassCode).size(), ourInits + 1);
    EXPECT_EQ(head->GetHbStatus(), PipeHead::ALIVE);
    EXPECT_EQ(StatusReports(), std::vector<Status>{PipeHead::ALIVE});
    EXPECT_EQ(Count(PipeRegMsg::ClassCode), 1);
    for (const auto& f : peer.frames) EXPECT_EQ(f.pkt->GetSenderLife(), TTYPipeHead::OwnLife());
    EXPECT_NE(TTYPipeHead::OwnLife(), 0);
}

TEST_F(SerialHead, AMessageWrittenAgainAfterALostAckIsDeliveredOnce) {
    Alive();
    // An ordinary message for this process: the recorder's address.
    BaseMsgPtr note(new PipeHeartBeatMsg());
    const std::string bytes = peer.Bytes(BaseMsgPtr(new MxrAdminReportCommPathStatusReqMsg(
        BaseAddrPtr(new LogicalAddr(BaseAddr::GetCurrentHost(), LogicalAddr::MXRADMIN)), 9, bStr("X"), bStr("D"),
        PipeHead::ALIVE)));
    const int before = Count(MxrAdminReportCommPathStatusReqMsg::ClassCode);
    peer.Write(bytes);
    Settle();
    peer.Write(bytes);  // its ACK was lost
    Settle();
    EXPECT_EQ(Count(MxrAdminReportCommPathStatusReqMsg::ClassCode), before + 1);
    const auto answers = peer.Of(TTYReplyMsg::ClassCode);
    ASSERT_GE(answers.size(), 2u);
    EXPECT_EQ(TTYReplyMsgPtr(ttytest::MsgOf(answers.back().pkt))->GetReply(), TTYReplyMsg::ACK);
}

TEST_F(SerialHead, ADamagedPacketIsRefusedAndItsResendDeliveredOnce) {
    Alive();
    const int before = Count(MxrAdminReportCommPathStatusReqMsg::ClassCode);
    std::string bytes = peer.Bytes(BaseMsgPtr(new MxrAdminReportCommPathStatusReqMsg(
        BaseAddrPtr(new LogicalAddr(BaseAddr::GetCurrentHost(), LogicalAddr::MXRADMIN)), 9, bStr("X"), bStr("D"),
        PipeHead::DEAD)));
    std::string damaged = bytes;
    damaged[30] = static_cast<char>(damaged[30] ^ 0x40);
    peer.Write(damaged);
    Settle();
    EXPECT_EQ(Count(MxrAdminReportCommPathStatusReqMsg::ClassCode), before);
    ASSERT_FALSE(peer.Of(TTYReplyMsg::ClassCode).empty());
    EXPECT_EQ(TTYReplyMsgPtr(ttytest::MsgOf(peer.Of(TTYReplyMsg::ClassCode).back().pkt))->GetReply(), TTYReplyMsg::NACK);
    peer.Write(bytes);
    Settle();
    EXPECT_EQ(Count(MxrAdminReportCommPathStatusReqMsg::ClassCode), before + 1);
}

TEST_F(SerialHead, ADeviceThatGoesAwayHangsUpAndTheSetUpRetriesEvery15Seconds) {
    Alive();
    ::close(line.master);
    line.master = -1;
    Settle();
    EXPECT_FALSE(head->GetPollAdptrPtr().Ok());
    EXPECT_EQ(StatusReports(), (std::vector<Status>{PipeHead::ALIVE, PipeHead::DEAD}));
    EXPECT_EQ(Count(PipeDeRegMsg::ClassCode), 1);
    // A new set-up of the path is pending and tries every 15 s.
    ASSERT_EQ(TTYCAMsgRcvr::GetAddHostSMLst().GetItemCnt(), 1);
    const TTYCAMsgRcvrAddHostSMPtr sm(TTYCAMsgRcvrAddHostSMLstIter(TTYCAMsgRcvr::GetAddHostSMLst()).First());
    EXPECT_EQ(sm->GetDevicePath(), bStr(line.slavePath.c_str()));
    EXPECT_EQ(sm->GetTriedOnce(), 1);
    EXPECT_EQ(world.GetTimerManager().GetMSecsToNextTimer() <= 15000u, true);
    // No spinning on the dead line: nothing is polled for it any more.
    EXPECT_EQ(world.GetPollManager().GetPollAdptrLst().GetItemCnt(), 0);
    BasePtr item;
    while (TTYCAMsgRcvr::GetAddHostSMLst().Remove(item)) item = BasePtr();
}

// A peer that keeps announcing routes it may not: the first reports whole,
// then the count as it doubles; a route of its own behind them is taken.
TEST_F(SerialHead, RefusedAnnouncementsAreReportedByDoublingsAndTheLineServesOn) {
    Alive();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 40; ++i) peer.Send(BaseMsgPtr(new PipeRegMsg(BaseAddr::GetCurrentHost(), 0, 0, 1)));
    peer.Send(BaseMsgPtr(new PipeRegMsg(bStr("NODEB"), 99, 99, 1)));
    // The line is read in order: once the last announcement's route is
    // taken, every refused one before it has been handled.
    const bool taken = SettleUntil([this] {
        BaseAddrEntLstIter it(head->GetAddrEntLst());
        for (BaseAddrEntPtr row = it.First(); row.GetPtr() != nullptr; row = it.Next())
            if (row->GetHost() == bStr("NODEB") && row->GetPid() == 99) return true;
        return false;
    });
    const std::string reports = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (char c : reports) lines += c == '\n' ? 1 : 0;
    // Four whole, then the counts 8, 16 and 32.
    EXPECT_EQ(lines, 7u) << reports;
    EXPECT_NE(reports.find("32 faults of this peer so far"), std::string::npos) << reports;
    EXPECT_TRUE(taken);
    EXPECT_EQ(head->GetHbStatus(), PipeHead::ALIVE);
}
