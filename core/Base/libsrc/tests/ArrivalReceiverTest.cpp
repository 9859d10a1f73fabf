// A one-packet message whose receiver the peek found when it arrived: one
// for this process is queued with that receiver, and the dispatch step hands
// it there without resolving its address again, unless something that can
// change the answer happened in between (the receiver gone, the name
// registered again, the address replaced, another message handled), when
// the address is resolved as for any message. One for another process goes
// to its endpoint at once; one that does not decode is dropped whole.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "BaseAddr.h"
#include "DynamicAddr.h"
#include "LogicalAddr.h"
#include "LogicalAddrEnt.h"
#include "PipeInitMsg.h"
#include "PipePktBufr.h"
#include "PipeTransportTestSupport.h"
#include "RuntimeTestClasses.h"
#include "RuntimeTestSupport.h"

namespace {

// A manager world with an endpoint that packets arrive on ("in", handed
// their packets directly, so that the test acts between arrival and
// dispatch), two receivers of this process, the name MXRADMIN served by
// the first, and an endpoint to FAR that takes only built messages.
struct ArrivalReceiver : ::testing::Test {
    RuntimeScope scope{"NODEA", 1};
    BaseWorld world;
    TestPipeHeadPtr inHead{new TestPipeHead()};
    SockPair out;
    TestPipeHeadPtr farHead;
    RecordingRcvrPtr first{new RecordingRcvr()};
    RecordingRcvrPtr second{new RecordingRcvr()};
    LogicalAddrEntPtr name;

    void SetUp() override {
        name = Serve(first);
        farHead = new TestPipeHead(out.TakeA());
        ASSERT_EQ(farHead->Initialize(), 0);
        BasePtr init;
        ASSERT_TRUE(RunUntil(world, [&] { return (init = ReadMsgRaw(out.b, 0)).GetPtr() != nullptr; }));
        ASSERT_TRUE(PipeInitMsgPtr(init).Ok());
        ASSERT_TRUE(WriteMsgRaw(out.b, BaseMsgPtr(new PipeInitMsg("FAR", 5, 6, 520)), 1));
        ASSERT_TRUE(RunUntil(world, [&] { return farHead->GetAddrEntLst().GetItemCnt() == 1; }));
        world.ProcessMessages();  // the dispatch gate is open
    }
    // MXRADMIN served by rcvr, through a copy of its address.
    static LogicalAddrEntPtr Serve(const RecordingRcvrPtr& rcvr) {
        const DynamicAddrPtr& own = rcvr->GetAddrPtr();
        return LogicalAddrEntPtr(
            new LogicalAddrEnt(LogicalAddr::MXRADMIN, BaseAddrPtr(new DynamicAddr(own->GetIdx(), own->GetUniq()))));
    }
    static BaseAddrPtr Named() { return BaseAddrPtr(new LogicalAddr(LogicalAddr::MXRADMIN)); }
    // Hands the one packet of msg to the endpoint as its adapter would.
    int Arrive(const BaseMsgPtr& msg, int cutBytes = 0) {
        std::vector<char> wire = PacketsOfMsg(msg, 77).at(0);
        if (cutBytes > 0) {
            wire.resize(wire.size() - static_cast<std::size_t>(cutBytes));
            const auto size = static_cast<unsigned short>(wire.size());
            wire[0] = static_cast<char>(size & 0xFF);
            wire[1] = static_cast<char>(size >> 8);
        }
        BasePktBufrPtr pkt = PacketFromWire(wire);
        return inHead->ProcessIncomingPktBufr(pkt);
    }
};

}  // namespace

TEST_F(ArrivalReceiver, TheDispatchStepHandsALocalMessageWhereItsAddressLeadsNow) {
    struct Case {
        const char* what;
        std::function<BaseAddrPtr(ArrivalReceiver&)> to;
        std::function<void(ArrivalReceiver&)> between;
        // Which receiver handles it: 1 first, 2 second, 0 neither.
        int handledBy;
    };
    const auto nothing = [](ArrivalReceiver&) {};
    const Case cases[] = {
        {"by name, nothing between", [](ArrivalReceiver&) { return Named(); }, nothing, 1},
        {"by its own address, nothing between",
         [](ArrivalReceiver& t) { return BaseAddrPtr(t.first->GetAddrPtr()); }, nothing, 1},
        {"the named receiver gone", [](ArrivalReceiver&) { return Named(); },
         [](ArrivalReceiver& t) { t.first = RecordingRcvrPtr(); }, 0},
        {"the addressed receiver gone", [](ArrivalReceiver& t) { return BaseAddrPtr(t.first->GetAddrPtr()); },
         [](ArrivalReceiver& t) { t.first = RecordingRcvrPtr(); }, 0},
        {"the name registered again", [](ArrivalReceiver&) { return Named(); },
         [](ArrivalReceiver& t) { t.name = Serve(t.second); }, 2},
        {"the name's address changed in place", [](ArrivalReceiver&) { return Named(); },
         [](ArrivalReceiver& t) {
             const DynamicAddrPtr& to = t.second->GetAddrPtr();
             DynamicAddrPtr(t.name->GetAddrPtr())->SetIdx(to->GetIdx());
             DynamicAddrPtr(t.name->GetAddrPtr())->SetUniq(to->GetUniq());
         },
         2},
        {"the queued message's address replaced", [](ArrivalReceiver&) { return Named(); },
         [](ArrivalReceiver& t) {
             BaseMsgPtr(t.world.GetMsgList().PeekFirst())->SetToAddr(BaseAddrPtr(t.second->GetAddrPtr()));
         },
         2},
        {"another message handled, which registers the name again", [](ArrivalReceiver&) { return Named(); },
         [](ArrivalReceiver& t) {
             t.second->onDflt = [&t](RecordingRcvr&, const BaseMsgPtr&) {
                 t.name = Serve(t.second);
                 return BaseMsgRcvr::PROCESSED;
             };
             t.second->ReceiveMsg(BaseMsgPtr(new NoticeMsg(BaseAddrPtr(), 99)), BasePktCtrlPtr());
             t.second->numbers.clear();
         },
         2},
        {"an unrelated receiver made and gone", [](ArrivalReceiver&) { return Named(); },
         [](ArrivalReceiver&) { RecordingRcvrPtr other(new RecordingRcvr()); }, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        ArrivalReceiver& t = *this;
        if (!t.first.Ok()) t.first = new RecordingRcvr();
        t.name = Serve(t.first);
        t.first->numbers.clear();
        t.second->numbers.clear();
        t.second->onDflt = nullptr;
        const BaseMsgPtr msg(new NoticeMsg(c.to(t), ++n));
        ASSERT_EQ(Arrive(msg), 0) << c.what;
        ASSERT_EQ(world.GetMsgList().GetItemCnt(), 1) << c.what << ": queued for the dispatch step";
        c.between(t);
        world.ProcessMessages();
        EXPECT_EQ(world.GetMsgList().GetItemCnt(), 0) << c.what;
        const std::vector<int> once{n};
        const std::vector<int> none;
        EXPECT_EQ(t.first.Ok() ? t.first->numbers : none, c.handledBy == 1 ? once : none) << c.what;
        EXPECT_EQ(t.second->numbers, c.handledBy == 2 ? once : none) << c.what;
    }
}

TEST_F(ArrivalReceiver, AMessageForAnotherProcessOrOneThatDoesNotDecodeIsNeverQueued) {
    // For FAR: the endpoint takes it built, at once, and writes it.
    ASSERT_EQ(Arrive(BaseMsgPtr(new NoticeMsg(BaseAddrPtr(new BaseAddr("FAR", 5, 6)), 7))), 0);
    EXPECT_EQ(world.GetMsgList().GetItemCnt(), 0);
    BasePtr got;
    ASSERT_TRUE(RunUntil(world, [&] { return (got = ReadMsgRaw(out.b, 0)).GetPtr() != nullptr; }));
    EXPECT_EQ(NumberOf(BaseMsgPtr(got)), 7);
    // Its to-address read, its body cut: nothing is built, queued or handled,
    // and the next message goes where its address leads.
    EXPECT_EQ(Arrive(BaseMsgPtr(new NoticeMsg(Named(), 8)), 2), -1);
    EXPECT_EQ(world.GetMsgList().GetItemCnt(), 0);
    ASSERT_EQ(Arrive(BaseMsgPtr(new NoticeMsg(BaseAddrPtr(second->GetAddrPtr()), 9))), 0);
    world.ProcessMessages();
    EXPECT_TRUE(first->numbers.empty());
    EXPECT_EQ(second->numbers, std::vector<int>{9});
}
