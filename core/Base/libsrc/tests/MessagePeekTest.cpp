// The message peek: the receiver that a message's class code and to-address
// lead to, read in place from its bytes, and every form that the peek leaves
// to the full decoder (null) because it cannot decide it the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BaseAddrEnt.h"
#include "IoString.h"
#include "MessagePeek.h"
#include "PeekPktCtrl.h"
#include "PipeInitMsg.h"
#include "PipePktBufr.h"
#include "PipeTransportTestSupport.h"
#include "RuntimeTestClasses.h"
#include "RuntimeTestSupport.h"

namespace {

using Bytes = std::vector<char>;

// The stream of one message as its packets carry it.
Bytes DataOf(PipePktCtrl& c) {
    c.SetOffset(0);
    Bytes out;
    for (BasePktBufrPtr p = c.GetFirstPktBufr(); p.GetPtr() != nullptr; p = c.GetNextPktBufr()) {
        const char* at = p->GetSendRecvAddr() + PipePktBufr::HeaderSize;
        out.insert(out.end(), at, at + p->GetDataBufrSize());
    }
    return out;
}

Bytes StreamOf(const BasePtr& obj) {
    PipePktCtrlPtr c(new PipePktCtrl());
    obj->Serialize(*c.GetPtr());
    return DataOf(*c.GetPtr());
}

// A class code, then a first field holding field in the pointer form.
Bytes Crafted(std::uint32_t code, BasePtr field) {
    PipePktCtrlPtr c(new PipePktCtrl());
    SpclSerialInt wire(code);
    _serialize(*c.GetPtr(), wire);
    _serialize(*c.GetPtr(), field);
    return DataOf(*c.GetPtr());
}

// A class code, then a first field of a length word and the bytes given.
Bytes CraftedField(std::uint32_t code, std::uint32_t length, const Bytes& bytes) {
    Bytes out = Crafted(code, BasePtr());
    out.resize(out.size() - 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(length >> (8 * i)));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

struct MessagePeek : ::testing::Test {
    RuntimeScope scope{"NODEA", 1};
    BaseWorld world;
    PipeHeadPtr far{new PipeHead()};
    RecordingRcvr local;

    void SetUp() override { far->GetAddrEntLst().Append(BaseAddrEntPtr(new BaseAddrEnt("FAR", 5, 6, 0, far.GetPtr()))); }
    static BaseAddrPtr Far() { return BaseAddrPtr(new BaseAddr("FAR", 5, 6)); }
    static BaseMsgRcvr* Peek(Bytes bytes) {
        PeekPktCtrl c(bytes.data(), static_cast<int>(bytes.size()));
        return PeekDispatchReceiver(c);
    }
};

}  // namespace

TEST_F(MessagePeek, TheReceiverIsTheOneDispatchChooses) {
    const BaseAddrPtr here(local.GetAddrPtr());
    BaseMsgPtr request(new PingReqMsg(Far(), 3));
    request->SetFrmAddr(BaseAddrPtr(new BaseAddr("NODEA", 4242, 1)));
    struct Case {
        const char* what;
        BaseMsgPtr msg;
        BaseMsgRcvr* expected;
    };
    for (const Case& c : {Case{"a message to the pipe's peer", BaseMsgPtr(new BulkMsg(Far(), 1, "x")), far.GetPtr()},
                          Case{"a derived class", BaseMsgPtr(new SubNoticeMsg(Far(), 2)), far.GetPtr()},
                          Case{"a request", request, far.GetPtr()},
                          Case{"a receiver of this process", BaseMsgPtr(new NoticeMsg(here, 4)), &local},
                          Case{"a host without a route", BaseMsgPtr(new NoticeMsg(BaseAddrPtr(new BaseAddr("NOWHERE", 1, 1)), 5)),
                               nullptr}}) {
        EXPECT_EQ(Peek(StreamOf(c.msg)), c.expected) << c.what;
        // The full decoder and the dispatch step agree.
        PipePktCtrlPtr stream(new PipePktCtrl(PacketFromWire(PacketsOfMsg(c.msg, 1).at(0))));
        const BaseMsgPtr built(DecodeStream(*stream.GetPtr()));
        ASSERT_TRUE(built.Ok()) << c.what;
        EXPECT_EQ(built->GetMsgRcvrAddr(), c.expected) << c.what;
    }
}

TEST_F(MessagePeek, WhatThePeekCannotDecideTheSameWayIsLeftToTheFullDecoder) {
    BaseMsgPtr init(new PipeInitMsg("NODEB", 7, 7, 520));
    init->SetToAddr(Far());
    BaseMsgPtr wrapper(new WrapperMsg(BasePtr(new NoticeMsg(Far(), 1))));
    wrapper->SetToAddr(Far());
    const Bytes toFar = StreamOf(BaseMsgPtr(new BulkMsg(Far(), 1, "x")));
    const auto codeThen = [&](Bytes code) {
        code.insert(code.end(), toFar.begin() + 2, toFar.end());
        return code;
    };
    const Bytes truncatedAddr(toFar.begin(), toFar.begin() + 9);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    for (const Case& c : {
             Case{"no bytes", {}},
             Case{"a class code cut short", {'\x80'}},
             Case{"a class code beyond any int", codeThen({'\xFF', '\xFF', '\xFF', '\xFF', '\x0F'})},
             Case{"an unregistered class code", codeThen({'\x7F'})},
             Case{"a value class at the top", codeThen({static_cast<char>(BaseAddr::ClassCode)})},
             Case{"a local class at the top", codeThen({static_cast<char>(PipeHead::ClassCode)})},
             Case{"a pipe control message", StreamOf(init)},
             Case{"a message that dispatches another", StreamOf(wrapper)},
             Case{"the s-expression form", StreamOf(BasePtr(BaseMsgPtr(new BulkMsg(Far(), 1, "x"))->GetIoItemFrom()))},
             Case{"no to-address", StreamOf(BaseMsgPtr(new BulkMsg(BaseAddrPtr(), 1, "x")))},
             Case{"a to-address that is no address", Crafted(BulkMsg::ClassCode, BasePtr(new IoString("FAR")))},
             Case{"a to-address of a local class", CraftedField(BulkMsg::ClassCode, 1, {static_cast<char>(PipeHead::ClassCode)})},
             Case{"a to-address of an unknown class", CraftedField(BulkMsg::ClassCode, 3, {'\x7F', 'a', 'b'})},
             Case{"a to-address longer than the message", CraftedField(BulkMsg::ClassCode, 400, {'\x02', '\x03'})},
             Case{"a to-address cut short", truncatedAddr},
         }) {
        EXPECT_EQ(Peek(c.bytes), nullptr) << c.what;
    }
}
