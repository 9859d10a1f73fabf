// A letter's request as it goes on a pipe, byte for byte: every way of packing
// it makes the same packet, and reading the packet gives the request back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BaseAddr.h"
#include "BaseMsgPtr.h"
#include "LogicalAddr.h"
#include "Message.h"
#include "MxrTestSupport.h"
#include "PipePktBufr.h"
#include "PipePktCtrl.h"
#include "PostOfficeSendToMboxReqMsg.h"

using namespace mxrtest;

namespace {

using Bytes = std::vector<unsigned char>;

// The one packet of message number 7, header first (little-endian words:
// 87 bytes, message 7, packet 1 of 1), then the request's stream: each object
// field a 4-byte length word and the object from its one-byte class code,
// each text a one-byte length and its characters, the base's fields first.
const Bytes letterPacket = {
    0x57, 0x00, 0x07, 0x00, 0x01, 0x00, 0x01, 0x00,
    // PostOfficeSendToMboxReqMsg (91)
    0x5B,
    // to-address (19 bytes): LogicalAddr (30), host NODEB, pid 0, tid 0, the post office (5)
    0x13, 0x00, 0x00, 0x00, 0x1E, 0x05, 0x4E, 0x4F, 0x44, 0x45, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x05, 0x00, 0x00, 0x00,
    // from-address (15 bytes): BaseAddr (2), host NODEA, pid 4242, tid 77
    0x0F, 0x00, 0x00, 0x00, 0x02, 0x05, 0x4E, 0x4F, 0x44, 0x45, 0x41, 0x92, 0x10, 0x00, 0x00, 0x4D, 0x00, 0x00,
    0x00,
    // mailbox "inbox"
    0x05, 0x69, 0x6E, 0x62, 0x6F, 0x78,
    // the letter (26 bytes): Message (108), no to-address, reply to NODEA /
    // back, text "hello", LastErr OKAY
    0x1A, 0x00, 0x00, 0x00, 0x6C, 0x00, 0x00, 0x00, 0x00, 0x05, 0x4E, 0x4F, 0x44, 0x45, 0x41, 0x04, 0x62, 0x61,
    0x63, 0x6B, 0x05, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x00, 0x00, 0x00, 0x00};

struct LetterWire : ::testing::Test {
    RuntimeScope scope{"NODEA", 0};
    static constexpr unsigned short Number = 7;

    BaseMsgPtr Request() const {
        MessagePtr letter(new Message("hello"));
        letter->SetReplyToSys(bStr("NODEA"));
        letter->SetReplyToMbox(bStr("back"));
        const BaseAddrPtr po(new LogicalAddr(bStr("NODEB"), LogicalAddr::MXRPOSTOFFICE));
        auto* req = new PostOfficeSendToMboxReqMsg(po, bStr("inbox"), BaseMsgPtr(letter));
        req->SetFrmAddr(BaseAddrPtr(new BaseAddr(bStr("NODEA"), 4242, 77)));
        return BaseMsgPtr(req);
    }
};

int Collect(void* context, const char* bytes, int count) {
    auto* packets = static_cast<std::vector<Bytes>*>(context);
    packets->emplace_back(bytes, bytes + count);
    return 0;
}

// As a pipe writer takes a packet: its size, then its bytes.
Bytes SendBytes(BasePktBufr& pkt) {
    const int size = pkt.GetSendSize();
    const char* at = pkt.GetSendRecvAddr();
    return Bytes(at, at + size);
}

}  // namespace

TEST_F(LetterWire, EveryWayOfPackingMakesThePinnedPacket) {
    {
        SCOPED_TRACE("written as packed");
        PipePktCtrl c;
        std::vector<Bytes> packets;
        int writeRc = -9;
        ASSERT_EQ(c.PackAndWrite(*Request().GetPtr(), Number, Collect, &packets, &writeRc), PipePktCtrl::PACKED);
        EXPECT_EQ(writeRc, 0);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0], letterPacket);
    }
    {
        SCOPED_TRACE("handed over collected, then cut");
        PipePktCtrl c;
        PipePktCtrl::CollectedMessage msg;
        bool handedOver = false;
        ASSERT_EQ(c.PackCollected(*Request().GetPtr(), Number, &msg, &handedOver), PipePktCtrl::PACKED);
        ASSERT_TRUE(handedOver);
        ASSERT_EQ(msg.PacketCount(), 1);
        PipePktCtrl maker;
        BasePktBufrPtr pkt = maker.NewPktBufr();
        PipePktCtrl::MakeSlice(*pkt.GetPtr(), msg, 0);
        EXPECT_EQ(SendBytes(*pkt.GetPtr()), letterPacket);
        PipePktCtrl::GiveBack(msg);
    }
    {
        SCOPED_TRACE("packed into packet objects");
        PipePktCtrl c;
        ASSERT_EQ(c.Pack(*Request().GetPtr(), Number), PipePktCtrl::PACKED);
        BasePktBufrPtr first = c.GetFirstPktBufr();
        ASSERT_NE(first.GetPtr(), nullptr);
        EXPECT_EQ(SendBytes(*first.GetPtr()), letterPacket);
        EXPECT_EQ(c.GetNextPktBufr().GetPtr(), nullptr);
    }
}

TEST_F(LetterWire, ThePinnedPacketReadsBackAsTheRequest) {
    auto* received = new PipePktBufr();
    BasePktBufrPtr pkt(received);
    std::memcpy(received->GetSendRecvAddr(), letterPacket.data(), letterPacket.size());
    ASSERT_EQ(received->SetRecvdSize(static_cast<int>(letterPacket.size())), 0);
    BasePktCtrlPtr ctrl(new PipePktCtrl(pkt));
    ASSERT_EQ(ctrl->GetPktCtrlId(), Number);

    const BaseMsgPtr back(ctrl);
    ASSERT_NE(back.GetPtr(), nullptr);
    EXPECT_EQ(TextOf(back), TextOf(Request()));
    EXPECT_EQ(WireOf(back), WireOf(Request()));

    // This host's name, read twice, is the process's one copy of it; another
    // host's name is a copy of its own.
    PostOfficeSendToMboxReqMsgPtr req(back);
    ASSERT_TRUE(req.Ok());
    const bStr& thisHost = BaseAddr::GetCurrentHostRef();
    EXPECT_EQ(req->GetFrmAddr()->GetHost().StrPtr(), thisHost.StrPtr());
    MessagePtr letter(req->GetMsg());
    ASSERT_TRUE(letter.Ok());
    EXPECT_EQ(letter->GetReplyToSys().StrPtr(), thisHost.StrPtr());
    EXPECT_EQ(req->GetToAddr()->GetHost(), "NODEB");
    EXPECT_NE(req->GetToAddr()->GetHost().StrPtr(), thisHost.StrPtr());
}
