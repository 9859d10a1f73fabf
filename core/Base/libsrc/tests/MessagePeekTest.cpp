// The message peek: the receiver that a message's class code and to-address
// lead to, read in place from its bytes, and every form that the peek leaves
// to the full decoder (null) because it cannot decide it the same way; the
// to-address read in place agrees with the decoded one for every address
// form, cut short or with any byte changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BaseAddrEnt.h"
#include "BaseAddrPeek.h"
#include "BinaryFieldCodec.h"
#include "DynamicAddr.h"
#include "DynamicAddrEnt.h"
#include "IoString.h"
#include "LogicalAddr.h"
#include "LogicalAddrEnt.h"
#include "MessagePeek.h"
#include "PeekPktCtrl.h"
#include "PipeInitMsg.h"
#include "PipePktBufr.h"
#include "PipeTransportTestSupport.h"
#include "RuntimeTestClasses.h"
#include "RuntimeTestSupport.h"
#include "WireSpanReader.h"

namespace {

using Bytes = std::vector<char>;

// The stream of one message as its packets carry it.
Bytes DataOf(PipePktCtrl& c) {
    // Rewinds the control before walking it, then appends each packet's data bytes after its
    // HeaderSize-byte header, so the result is the message stream without packet framing.
    c.SetOffset(0);
    Bytes out;
    for (BasePktBufrPtr p = c.GetFirstPktBufr(); p.GetPtr() != nullptr; p = c.GetNextPktBufr()) {
        const char* at = p->GetSendRecvAddr() + PipePktBufr::HeaderSize;
        out.insert(out.end(), at, at + p->GetDataBufrSize());
    }
    return out;
}

Bytes StreamOf(const BasePtr& obj) {
    // Serializes obj into a fresh control and returns its stream, the form that the peek reads.
    PipePktCtrlPtr c(new PipePktCtrl());
    obj->Serialize(*c.GetPtr());
    return DataOf(*c.GetPtr());
}

// A class code, then a first field holding field in the pointer form.
Bytes Crafted(std::uint32_t code, BasePtr field) {
    // Writes only the class code in the count form and then field through the pointer serializer.
    // DecodedReceiver and the in-place read go no further than that first field.
    PipePktCtrlPtr c(new PipePktCtrl());
    SpclSerialInt wire(code);
    _serialize(*c.GetPtr(), wire);
    _serialize(*c.GetPtr(), field);
    return DataOf(*c.GetPtr());
}

// A class code, then a first field of a length word and the bytes given.
Bytes CraftedField(std::uint32_t code, std::uint32_t length, const Bytes& bytes) {
    // Starts from the stream with a null first field and replaces its last four bytes, taken here
    // as the field's length word, with length written least significant byte first: 400 becomes
    // 0x90 0x01 0x00 0x00. The given bytes follow, so the length can claim more bytes than are
    // present.
    Bytes out = Crafted(code, BasePtr());
    out.resize(out.size() - 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(length >> (8 * i)));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

struct MessagePeek : ::testing::Test {
    // Flag 1 makes this process the host's manager, as in AddressWorld below.
    RuntimeScope scope{"NODEA", 1};
    BaseWorld world;
    PipeHeadPtr far{new PipeHead()};
    RecordingRcvr local;

    // The far pipe's table has one row for FAR 5 6 that points back at the pipe, so that address
    // resolves to it.
    void SetUp() override { far->GetAddrEntLst().Append(BaseAddrEntPtr(new BaseAddrEnt("FAR", 5, 6, 0, far.GetPtr()))); }
    static BaseAddrPtr Far() { return BaseAddrPtr(new BaseAddr("FAR", 5, 6)); }
    // Returns the receiver the peek chooses, or null when it leaves the message to the full
    // decoder.
    static BaseMsgRcvr* Peek(const Bytes& bytes) {
        return PeekDispatchReceiver(bytes.data(), static_cast<int>(bytes.size()));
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
        // The peek on the bare stream must name the expected receiver, null included.
        EXPECT_EQ(Peek(StreamOf(c.msg)), c.expected) << c.what;
        // The full decoder and the dispatch step agree.
        PipePktCtrlPtr stream(new PipePktCtrl(PacketFromWire(PacketsOfMsg(c.msg, 1).at(0))));
        // The same message is then cut into its first packet and decoded whole, and the built
        // message must dispatch to that same receiver.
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
    // Keeps toFar's bytes after its first two, which this code treats as the bulk message's own
    // class code, and puts the given code in front, so only the code differs from a stream the
    // peek decides.
    const auto codeThen = [&](Bytes code) {
        code.insert(code.end(), toFar.begin() + 2, toFar.end());
        return code;
    };
    // The first nine bytes of toFar, labelled below as a to-address cut short.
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
        // Null means undecided here, so the message takes the full decoder's way.
        EXPECT_EQ(Peek(c.bytes), nullptr) << c.what;
    }
}

namespace {

// Today's long way for a to-address: the field decoded whole, then asked
// for its receiver (null when it does not decode to an address).
BaseMsgRcvr* DecodedReceiver(Bytes bytes) {
    // The long way reads the class code and then decodes the first field whole as a pointer. A
    // failed read or a null address gives null; otherwise the address's own receiver lookup
    // decides.
    PeekPktCtrl c(bytes.data(), static_cast<int>(bytes.size()));
    SpclSerialInt code;
    if (MxrMoveCount(c, code) != 0) return nullptr;
    BaseAddrPtr to;
    if (MxrMovePointer(c, to) != 0 || !to.Ok()) return nullptr;
    return to->GetMsgRcvrAddr();
}

// The in-place read of the to-address; undecided is reported as such.
struct InPlace {
    // decided is false when the in-place read leaves the field to the decoder, and rcvr then stays
    // null. decided true with a null rcvr means the address was read and leads to no receiver.
    bool decided;
    BaseMsgRcvr* rcvr;
};
InPlace ReadInPlace(const Bytes& bytes) {
    WireSpanReader in(bytes.data(), static_cast<long>(bytes.size()));
    std::uint32_t code = 0;
    InPlace out{false, nullptr};
    // The field is read only after the class code reads; a code that does not read leaves decided
    // false.
    if (in.Count(&code)) out.decided = PeekAddrFieldReceiver(in, &out.rcvr);
    return out;
}

// Routes and names of a process in the middle of a cluster: a pipe to one
// receiver of FAR, a pipe that serves all of NEAR, a pipe to another process
// of this host, the pipe to this host's manager (in an agent), and names
// served here.
struct AddressWorld {
    // Declared first, so the host name and manager flag are in place before the world, the pipes
    // and the receivers are built.
    RuntimeScope scope;
    BaseWorld world;
    PipeHeadPtr far{new PipeHead()};
    PipeHeadPtr near{new PipeHead()};
    PipeHeadPtr manager{new PipeHead()};
    PipeHeadPtr sibling{new PipeHead()};
    // Rows and uniqueness numbers apart, so that one is never read for the other.
    bool numbersApart = (DynamicAddrEnt::SetDynamicAddrUniqCursor(500), true);
    // Declared after numbersApart, so these receivers take uniqueness numbers from the cursor set
    // to 500. Declared above it, they would be built before that cursor is set.
    RecordingRcvr local;
    RecordingRcvr named;
    LogicalAddrEntPtr name;

    // managerFlg 0 makes an agent, which also gets a route for NODEA 0 0, this host's manager,
    // through the manager pipe; a manager gets no such row. NEAR's row with 0 and 0 serves that
    // whole host, and MXRADMIN stays served by named while name holds its entry.
    explicit AddressWorld(int managerFlg) : scope("NODEA", managerFlg) {
        far->GetAddrEntLst().Append(BaseAddrEntPtr(new BaseAddrEnt("FAR", 5, 6, 0, far.GetPtr())));
        near->GetAddrEntLst().Append(BaseAddrEntPtr(new BaseAddrEnt("NEAR", 0, 0, 0, near.GetPtr())));
        sibling->GetAddrEntLst().Append(BaseAddrEntPtr(new BaseAddrEnt("NODEA", 7, 8, 0, sibling.GetPtr())));
        if (managerFlg == 0)
            manager->GetAddrEntLst().Append(BaseAddrEntPtr(new BaseAddrEnt("NODEA", 0, 0, 0, manager.GetPtr())));
        name = LogicalAddrEntPtr(new LogicalAddrEnt(LogicalAddr::MXRADMIN, named.GetAddrPtr()));
    }
};

// Every address form the in-place read takes; mine is a receiver's address
// in this thread.
std::vector<std::pair<std::string, BasePtr>> AddressCases(const DynamicAddr& mine) {
    // elsewhere copies mine's row and uniqueness number but names host FAR, so only the host tells
    // it apart from mine.
    const auto pid = BaseAddr::GetCurrentPid();
    const auto tid = BaseAddr::GetCurrentTid();
    const std::string longHost(200, 'h');
    BasePtr elsewhere(new DynamicAddr(mine.GetIdx(), mine.GetUniq()));
    static_cast<DynamicAddr*>(elsewhere.GetPtr())->SetHost("FAR");
    const auto base = [](bStr host, long p, long t) { return BasePtr(new BaseAddr(host, p, t)); };
    const auto logical = [](bStr host, long p, long t, int name) {
        return BasePtr(new LogicalAddr(host, p, t, static_cast<LogicalAddr::enLogicalName>(name)));
    };
    // Hosts with and without routes, empty and unusual host strings, names inside and outside the
    // table, and rows live, reused and never used, so the comparison meets receivers found and not
    // found.
    return {
        {"base: a route to the receiver", base("FAR", 5, 6)},
        {"base: another receiver of that host", base("FAR", 5, 7)},
        {"base: a host served whole", base("NEAR", 9, 9)},
        {"base: a host without a route", base("NOWHERE", 1, 1)},
        {"base: a host differing in case", base("far", 5, 6)},
        {"base: this host's manager", base("NODEA", 0, 0)},
        {"base: this process", base("NODEA", pid, tid)},
        {"base: an empty host is this host", base("", 0, 0)},
        {"base: an empty host is this host's", base("", 7, 8)},
        {"base: another process of this host", base("NODEA", 7, 8)},
        {"base: negative pid and tid", base("FAR", -1, -2)},
        {"base: a host longer than a short count", base(bStr(longHost.c_str()), 5, 6)},
        {"base: a host with a NUL byte", base(bStr::FromBytes("FA\0R", 4), 5, 6)},
        {"logical: a name served here", logical("", 0, 0, LogicalAddr::MXRADMIN)},
        {"logical: a name not served here", logical("", 0, 0, LogicalAddr::MXRPOSTOFFICE)},
        {"logical: no such name", logical("", 0, 0, 0)},
        {"logical: a name beyond the table", logical("", 0, 0, 1 << 30)},
        {"logical: a negative name", logical("", 0, 0, -3)},
        {"logical: a name of this process", logical("NODEA", pid, tid, LogicalAddr::MXRADMIN)},
        {"logical: a name of another process here", logical("NODEA", pid + 1, 0, LogicalAddr::MXRADMIN)},
        {"logical: a name on a far host", logical("FAR", 5, 6, LogicalAddr::MXRADMIN)},
        {"logical: a name on an unknown host", logical("NOWHERE", 0, 0, LogicalAddr::MXRADMIN)},
        {"dynamic: a receiver of this thread", BasePtr(new DynamicAddr(mine.GetIdx(), mine.GetUniq()))},
        {"dynamic: a row reused",
         BasePtr(new DynamicAddr(mine.GetIdx(), static_cast<unsigned short>(mine.GetUniq() + 1)))},
        {"dynamic: a row never used", BasePtr(new DynamicAddr(60000, 1))},
        {"dynamic: a receiver on another host", elsewhere},
        {"logical: an empty host and another process", logical("", 7, 8, LogicalAddr::MXRPOSTOFFICE)},
    };
}

}  // namespace

TEST(MessagePeekInPlace, TheToAddressReadInPlaceLeadsWhereTheDecodedOneLeads) {
    // 0 builds an agent and 1 a manager; the routes for this host differ between the two, so every
    // case runs in both.
    for (int managerFlg : {0, 1}) {
        AddressWorld w(managerFlg);
        const DynamicAddr* mine = w.local.GetAddrPtr().GetPtr();
        ASSERT_NE(mine, nullptr);
        // Row and uniqueness number differ, so a read that took one for the other would not reach
        // the same receiver and would fail.
        ASSERT_NE(mine->GetIdx(), mine->GetUniq());
        int reached = 0;
        for (const auto& [what, addr] : AddressCases(*mine)) {
            const std::string label = what + (managerFlg ? " (manager)" : " (agent)");
            const Bytes bytes = Crafted(BulkMsg::ClassCode, addr);
            // The long way gives the expected receiver. The in-place read must decide every form
            // in the table and agree with it, and so must the whole peek.
            const BaseMsgRcvr* expected = DecodedReceiver(bytes);
            const InPlace read = ReadInPlace(bytes);
            EXPECT_TRUE(read.decided) << label;
            EXPECT_EQ(read.rcvr, expected) << label;
            EXPECT_EQ(MessagePeek::Peek(bytes), expected) << label;
            reached += expected != nullptr;
            // Cut short anywhere, or any byte of the address changed: the
            // peek still chooses what the long way chooses, or leaves it.
            const std::size_t field = Crafted(BulkMsg::ClassCode, BasePtr()).size() - 4;
            // Every prefix, from empty to one byte short, must give the long way's answer.
            for (std::size_t n = 0; n < bytes.size(); ++n) {
                const Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
                EXPECT_EQ(MessagePeek::Peek(cut), DecodedReceiver(cut)) << label << ", cut to " << n;
            }
            // Each of the field's first 24 bytes is set in turn to six values, from 0 through 0x7F
            // and 0x80 to 0xFF, and the peek must still match the long way.
            for (std::size_t at = field; at < bytes.size() && at < field + 24; ++at)
                for (char value : {'\x00', '\x01', '\x02', '\x7F', '\x80', '\xFF'}) {
                    Bytes changed = bytes;
                    changed[at] = value;
                    EXPECT_EQ(MessagePeek::Peek(changed), DecodedReceiver(changed))
                        << label << ", byte " << at << " = " << static_cast<int>(static_cast<unsigned char>(value));
                }
        }
        // The table reaches every kind of receiver, not just nothing.
        EXPECT_GE(reached, 10) << managerFlg;
    }
}

TEST(MessagePeekInPlace, OtherFieldsAreLeftToTheDecoder) {
    AddressWorld w(0);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    for (const Case& c : {
             Case{"a null to-address", Crafted(BulkMsg::ClassCode, BasePtr())},
             Case{"a field of another class", Crafted(BulkMsg::ClassCode, BasePtr(new IoString("FAR")))},
             Case{"a class that may not stand there", CraftedField(BulkMsg::ClassCode, 1, {static_cast<char>(PipeHead::ClassCode)})},
             Case{"a host cut short", CraftedField(BulkMsg::ClassCode, 9, {static_cast<char>(BaseAddr::ClassCode), '\x05', 'F', 'A'})},
         }) {
        // Each case must stay undecided: a null field, a field of a non-address class, a class
        // that may not stand there, and a host whose declared nine bytes are not all present.
        EXPECT_FALSE(ReadInPlace(c.bytes).decided) << c.what;
    }
}

TEST(MessagePeekInPlace, AnAddressReadAgainAfterAChangeLeadsWhereItLeadsNow) {
    AddressWorld w(0);
    struct Case {
        const char* what;
        BasePtr addr;
        std::function<void()> change;
    };
    // Held here so that a case can make other the name's server or drop gone, so that its row no
    // longer leads to a receiver.
    RecordingRcvrPtr other(new RecordingRcvr());
    RecordingRcvrPtr gone(new RecordingRcvr());
    const Case cases[] = {
        {"the name served by another receiver", BasePtr(new LogicalAddr(LogicalAddr::MXRADMIN)),
         [&] { w.name = LogicalAddrEntPtr(new LogicalAddrEnt(LogicalAddr::MXRADMIN, other->GetAddrPtr())); }},
        {"the name no longer served", BasePtr(new LogicalAddr(LogicalAddr::MXRADMIN)),
         [&] { w.name = LogicalAddrEntPtr(); }},
        {"a route gone", BasePtr(new BaseAddr("FAR", 5, 6)),
         [&] {
             // Empties the far pipe's table, so FAR 5 6 has no route left.
             BasePtr row;
             while (w.far->GetAddrEntLst().Remove(row)) row = BasePtr();
         }},
        {"a route through another pipe", BasePtr(new BaseAddr("NEAR", 3, 3)),
         [&] { w.far->GetAddrEntLst().Append(BaseAddrEntPtr(new BaseAddrEnt("NEAR", 3, 3, 5, w.far.GetPtr()))); }},
        {"the receiver gone", BasePtr(new DynamicAddr(gone->GetAddrPtr()->GetIdx(), gone->GetAddrPtr()->GetUniq())),
         [&] { gone = RecordingRcvrPtr(); }},
    };
    // Each address is peeked before and after its change and checked against the long way both
    // times.
    for (const Case& c : cases) {
        const Bytes bytes = Crafted(BulkMsg::ClassCode, c.addr);
        EXPECT_EQ(MessagePeek::Peek(bytes), DecodedReceiver(bytes)) << c.what << ", before";
        const BaseMsgRcvr* before = MessagePeek::Peek(bytes);
        c.change();
        EXPECT_EQ(MessagePeek::Peek(bytes), DecodedReceiver(bytes)) << c.what << ", after";
        // The change must alter the answer, so an answer kept from before the change would fail
        // here.
        EXPECT_NE(MessagePeek::Peek(bytes), before) << c.what << ": the change matters";
    }
}
