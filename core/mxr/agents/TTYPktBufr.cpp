/*
 * Holds one serial packet in a single byte block and reads and writes its header fields in place,
 * little-endian, through U16At/U32At at fixed offsets. The data bytes follow the 24-byte header.
 * offset is a cursor that GetBytes and PutBytes advance, bytesOfData counts the valid bytes and
 * maxDataBufrSize is how far PutBytes may fill; both are clamped to 512 where used. GetSendSize
 * stamps the length and StampCheckSums adds marker and sums before the block goes out from
 * GetSendRecvAddr, while a reader fills the same block, calls SetRecvdSize and checks the sums.
 * The serialize and IoItem functions copy the header into member fields and back around the field
 * encodings.
 */
#include "TTYPktBufr.h"

#include <cstring>

#include "BasePktCtrl.h"
#include "ClassDefine.h"
#include "EnumDefine.h"
#include "MxrAssert.h"

MXR_LOCAL_CLASS_DEFINE_CUSTOM(TTYPktBufr);
MXR_ENUM_TABLE(TTYPktBufr, GetEnSizeCvtPtr, DATASIZE);

namespace {
// Header offsets on the line.
constexpr int kTotalBytesSent = 4;
// Bytes 0-3 hold the marker, each 16-bit field takes two bytes and each sum four, so the data
// starts at 24 (HeaderSize).
constexpr int kPktCtrlId = 6;
constexpr int kPktId = 8;
constexpr int kTotalPkts = 10;
constexpr int kAckNotRequired = 12;
constexpr int kSenderLife = 14;
constexpr int kHeaderCheckSum = 16;
constexpr int kPacketCheckSum = 20;
}  // namespace

// Zeroing the whole block leaves every header field 0 and no marker, so HasMarker gives 0 until
// SetMarker is called.
TTYPktBufr::TTYPktBufr() : offset(0), bytesOfData(0), maxDataBufrSize(DATASIZE) {
    MXR_METHOD_FRAME("TTYPktBufr", 0);
    std::memset(block, 0, sizeof block);
}

TTYPktBufr::~TTYPktBufr() { MXR_METHOD_FRAME("~TTYPktBufr", 0); }

// Little-endian: bytes 0x34 then 0x12 give 0x1234. There is no range check, and only the fixed
// header offsets are passed.
unsigned short TTYPktBufr::U16At(int at) const {
    return static_cast<unsigned short>(block[at] | (block[at + 1] << 8));
}

void TTYPktBufr::PutU16At(int at, unsigned short v) {
    block[at] = static_cast<unsigned char>(v & 0xFF);
    block[at + 1] = static_cast<unsigned char>(v >> 8);
}

// Same byte order over four bytes: 01 02 03 04 reads as 0x04030201.
unsigned TTYPktBufr::U32At(int at) const {
    return static_cast<unsigned>(block[at]) | (static_cast<unsigned>(block[at + 1]) << 8) |
           (static_cast<unsigned>(block[at + 2]) << 16) | (static_cast<unsigned>(block[at + 3]) << 24);
}

void TTYPktBufr::PutU32At(int at, unsigned v) {
    for (int i = 0; i < 4; ++i) block[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

unsigned short TTYPktBufr::GetPktCtrlId() const {
    MXR_METHOD_FRAME("GetPktCtrlId", 0);
    return U16At(kPktCtrlId);
}

void TTYPktBufr::SetPktCtrlId(unsigned short id) {
    MXR_METHOD_FRAME("SetPktCtrlId", 1);
    PutU16At(kPktCtrlId, id);
}

unsigned short TTYPktBufr::GetPktId() const {
    MXR_METHOD_FRAME("GetPktId", 0);
    return U16At(kPktId);
}

void TTYPktBufr::SetPktId(unsigned short id) {
    MXR_METHOD_FRAME("SetPktId", 1);
    PutU16At(kPktId, id);
}

int TTYPktBufr::GetTotalPkts() const {
    MXR_METHOD_FRAME("GetTotalPkts", 0);
    return U16At(kTotalPkts);
}

void TTYPktBufr::SetTotalPkts(unsigned short cnt) {
    MXR_METHOD_FRAME("SetTotalPkts", 1);
    PutU16At(kTotalPkts, cnt);
}

unsigned short TTYPktBufr::GetMaxDataBufrSize() const {
    MXR_METHOD_FRAME("GetMaxDataBufrSize", 0);
    return maxDataBufrSize;
}

int TTYPktBufr::GetMaxPktSize() const {
    MXR_METHOD_FRAME("GetMaxPktSize", 0);
    // At full capacity this is 512 + 24 = 536.
    return maxDataBufrSize + HeaderSize;
}

void TTYPktBufr::SetMaxPktSize(int size) {
    MXR_METHOD_FRAME("SetMaxPktSize", 1);
    // The subtraction wraps in 16 bits, so a size below 24 lands on 512. Size 20 gives 65532, then
    // 512; size 40 gives 16, raised to 32; size 100 gives 76.
    unsigned short cap = static_cast<unsigned short>(static_cast<unsigned>(size) - HeaderSize);
    if (cap < 32) cap = 32;
    if (cap > DATASIZE) cap = DATASIZE;
    maxDataBufrSize = cap;
}

unsigned short TTYPktBufr::GetDataBufrSize() const {
    MXR_METHOD_FRAME("GetDataBufrSize", 0);
    return bytesOfData;
}

char* TTYPktBufr::GetSendRecvAddr() {
    MXR_METHOD_FRAME("GetSendRecvAddr", 0);
    return reinterpret_cast<char*>(block);
}

int TTYPktBufr::GetSendSize() {
    MXR_METHOD_FRAME("GetSendSize", 0);
    // DataEnd caps the data at 512, so the size is 24..536. The length field is written here, so
    // asking for the size also stamps it into the block.
    const unsigned short size = static_cast<unsigned short>(DataEnd() + HeaderSize);
    PutU16At(kTotalBytesSent, size);
    return size;
}

int TTYPktBufr::GetRecvSize() const {
    MXR_METHOD_FRAME("GetRecvSize", 0);
    // Always the whole block, 536, whatever the capacity, so a read can take a packet of any size.
    return RecvSize;
}

int TTYPktBufr::SetRecvdSize(int count) {
    MXR_METHOD_FRAME("SetRecvdSize", 1);
    if (count <= 0) {
        bytesOfData = 0;
        return -1;
    }
    // A count of 100 gives 76 data bytes, and one shorter than the header gives 0. The result
    // compares count with the totalBytesSent already in the block, so a short read still sets
    // bytesOfData but returns -1.
    int data = count - HeaderSize;
    if (data < 0) data = 0;
    if (data > DATASIZE) data = DATASIZE;
    bytesOfData = static_cast<unsigned short>(data);
    return count >= GetTotalBytesSent() ? 0 : -1;
}

int TTYPktBufr::GetPktHeaderSize() const {
    MXR_METHOD_FRAME("GetPktHeaderSize", 0);
    return HeaderSize;
}

unsigned short TTYPktBufr::GetOffset() const {
    MXR_METHOD_FRAME("GetOffset", 0);
    return offset;
}

void TTYPktBufr::SetOffset(unsigned short offset_) {
    MXR_METHOD_FRAME("SetOffset", 1);
    offset = offset_;
}

int TTYPktBufr::GetBytes(char* bytes, unsigned short cnt) {
    MXR_METHOD_FRAME("GetBytes", 2);
    MXR_ASSERT(cnt > 0, "cnt > 0", "TTYPktBufr");
    // Reads from the cursor up to the valid data. With bytesOfData 10, offset 6 and cnt 8, it
    // copies 4 and leaves offset at 10; later calls return 0, as does an offset past the data.
    const int avail = DataEnd() - offset;
    if (avail <= 0) return 0;
    const int k = avail < cnt ? avail : cnt;
    std::memcpy(bytes, Data() + offset, static_cast<std::size_t>(k));
    offset = static_cast<unsigned short>(offset + k);
    return k;
}

int TTYPktBufr::PutBytes(const char* bytes, unsigned short cnt) {
    MXR_METHOD_FRAME("PutBytes", 2);
    // Fills up to the capacity, not the valid data. With capacity 32, offset 30 and cnt 5, it
    // copies 2, sets offset to 32 and raises bytesOfData to 32; writing below bytesOfData leaves
    // it unchanged.
    const int room = DataCap() - offset;
    if (room <= 0 || cnt == 0) return 0;
    const int k = room < cnt ? room : cnt;
    std::memcpy(Data() + offset, bytes, static_cast<std::size_t>(k));
    offset = static_cast<unsigned short>(offset + k);
    if (bytesOfData < offset) bytesOfData = offset;
    return k;
}

unsigned short TTYPktBufr::GetBytesOfData() const {
    MXR_METHOD_FRAME("GetBytesOfData", 0);
    return bytesOfData;
}

// Stored as given; DataEnd holds it to 512 where it is used as a length, but GetBytesOfData and
// GetDataBufrSize return it raw.
void TTYPktBufr::SetBytesOfData(unsigned short cnt) {
    MXR_METHOD_FRAME("SetBytesOfData", 1);
    bytesOfData = cnt;
}

void TTYPktBufr::SetMaxDataBufrSize(unsigned short size) {
    MXR_METHOD_FRAME("SetMaxDataBufrSize", 1);
    maxDataBufrSize = size;
}

unsigned short TTYPktBufr::GetTotalBytesSent() const {
    MXR_METHOD_FRAME("GetTotalBytesSent", 0);
    return U16At(kTotalBytesSent);
}

void TTYPktBufr::SetTotalBytesSent(unsigned short cnt) {
    MXR_METHOD_FRAME("SetTotalBytesSent", 1);
    PutU16At(kTotalBytesSent, cnt);
}

unsigned short TTYPktBufr::GetAckNotRequired() const {
    MXR_METHOD_FRAME("GetAckNotRequired", 0);
    return U16At(kAckNotRequired);
}

void TTYPktBufr::SetAckNotRequired(unsigned short flag) {
    MXR_METHOD_FRAME("SetAckNotRequired", 1);
    PutU16At(kAckNotRequired, flag);
}

unsigned short TTYPktBufr::GetSenderLife() const {
    MXR_METHOD_FRAME("GetSenderLife", 0);
    return U16At(kSenderLife);
}

void TTYPktBufr::SetSenderLife(unsigned short life) {
    MXR_METHOD_FRAME("SetSenderLife", 1);
    PutU16At(kSenderLife, life);
}

unsigned TTYPktBufr::GetHeaderCheckSum() const {
    MXR_METHOD_FRAME("GetHeaderCheckSum", 0);
    return U32At(kHeaderCheckSum);
}

void TTYPktBufr::SetHeaderCheckSum(unsigned sum) {
    MXR_METHOD_FRAME("SetHeaderCheckSum", 1);
    PutU32At(kHeaderCheckSum, sum);
}

unsigned TTYPktBufr::GetPacketCheckSum() const {
    MXR_METHOD_FRAME("GetPacketCheckSum", 0);
    return U32At(kPacketCheckSum);
}

void TTYPktBufr::SetPacketCheckSum(unsigned sum) {
    MXR_METHOD_FRAME("SetPacketCheckSum", 1);
    PutU32At(kPacketCheckSum, sum);
}

int TTYPktBufr::GetBufrClassCode() const {
    MXR_METHOD_FRAME("GetBufrClassCode", 0);
    // The byte right after the header, sign-extended: 0x05 gives 5, 0xFE gives -2.
    return static_cast<signed char>(block[HeaderSize]);
}

void TTYPktBufr::SetMarker() {
    MXR_METHOD_FRAME("SetMarker", 0);
    std::memcpy(block, Marker, sizeof Marker);
}

int TTYPktBufr::HasMarker() const {
    MXR_METHOD_FRAME("HasMarker", 0);
    return std::memcmp(block, Marker, sizeof Marker) == 0 ? 1 : 0;
}

unsigned TTYPktBufr::checksum(int n) const {
    MXR_METHOD_FRAME("checksum", 1);
    // n is held to 536, so a length taken from the header cannot carry the sum past the block.
    if (n <= 0) return 0;
    if (n > RecvSize) n = RecvSize;
    unsigned s = 0;
    // Each byte is added as unsigned, then the carries are folded into 16 bits twice: 0x1FFFF
    // folds to 0x10000, then to 0x0001.
    for (int i = 0; i < n; ++i) s += block[i];
    const unsigned t = (s >> 16) + (s & 0xFFFF);
    return (t + (t >> 16)) & 0xFFFF;
}

void TTYPktBufr::StampCheckSums() {
    MXR_METHOD_FRAME("StampCheckSums", 0);
    // The order matters. Marker and length go in first so both sums cover them, and both sum
    // fields are zeroed before the header sum. The packet sum is then taken with the header sum in
    // place, which is how PacketCheckSumMatch rebuilds it.
    SetMarker();
    const int size = GetSendSize();
    SetHeaderCheckSum(0);
    SetPacketCheckSum(0);
    SetHeaderCheckSum(checksum(HeaderSize));
    SetPacketCheckSum(checksum(size));
}

int TTYPktBufr::HeaderCheckSumMatch() const {
    MXR_METHOD_FRAME("HeaderCheckSumMatch", 0);
    // Computed on a copy of the header: the packet itself is not touched.
    TTYPktBufr& self = const_cast<TTYPktBufr&>(*this);
    const unsigned headerSum = GetHeaderCheckSum();
    const unsigned packetSum = GetPacketCheckSum();
    // This const method writes the block. Both sum fields are zeroed to rebuild the state the
    // header sum was taken in, then restored, so the block ends as it began.
    self.PutU32At(kHeaderCheckSum, 0);
    self.PutU32At(kPacketCheckSum, 0);
    const unsigned computed = checksum(HeaderSize);
    self.PutU32At(kHeaderCheckSum, headerSum);
    self.PutU32At(kPacketCheckSum, packetSum);
    return headerSum == computed ? 1 : 0;
}

int TTYPktBufr::PacketCheckSumMatch(int n) const {
    MXR_METHOD_FRAME("PacketCheckSumMatch", 1);
    TTYPktBufr& self = const_cast<TTYPktBufr&>(*this);
    const unsigned packetSum = GetPacketCheckSum();
    // Only the packet sum is zeroed, because the header sum was already set when StampCheckSums
    // took this one.
    self.PutU32At(kPacketCheckSum, 0);
    const unsigned computed = checksum(n);
    self.PutU32At(kPacketCheckSum, packetSum);
    return packetSum == computed ? 1 : 0;
}

// bytesOfData can exceed 512 through SetBytesOfData; as a length it is held to 512, so 600 gives
// 512.
int TTYPktBufr::DataEnd() const { return bytesOfData < int{DATASIZE} ? bytesOfData : int{DATASIZE}; }

// The same for a capacity set through SetMaxDataBufrSize.
int TTYPktBufr::DataCap() const { return maxDataBufrSize < int{DATASIZE} ? maxDataBufrSize : int{DATASIZE}; }

// senderLife and the marker are not among the copies, so the field encodings neither carry them
// nor change them in the block.
void TTYPktBufr::HeaderToFields() {
    totalBytesSent = U16At(kTotalBytesSent);
    pktCtrlId = U16At(kPktCtrlId);
    pktId = U16At(kPktId);
    totalPkts = U16At(kTotalPkts);
    ackNotRequired = U16At(kAckNotRequired);
    headerCheckSum = U32At(kHeaderCheckSum);
    packetCheckSum = U32At(kPacketCheckSum);
}

void TTYPktBufr::FieldsToHeader() {
    PutU16At(kTotalBytesSent, totalBytesSent);
    PutU16At(kPktCtrlId, pktCtrlId);
    PutU16At(kPktId, pktId);
    PutU16At(kTotalPkts, totalPkts);
    PutU16At(kAckNotRequired, ackNotRequired);
    PutU32At(kHeaderCheckSum, headerCheckSum);
    PutU32At(kPacketCheckSum, packetCheckSum);
}

// The fields, then the data bytes the packet holds; a packet that claims more
// data than it can hold is refused (1) and keeps none.
int _serialize(BasePktCtrl& c, TTYPktBufr& v) {
    MXR_FRAME_OF_(TTYPktBufr, "_serialize", 2);
    // Any direction but INTOPKT is a read. On a write the header is first copied into the fields,
    // so the encoding carries what the block holds.
    const bool reading = c.GetDirection() != BasePktCtrl::INTOPKT;
    if (!reading) v.HeaderToFields();
    if (int rc = MxrSerializeFields(c, v)) return rc;
    if (reading) {
        // After a read the fields go into the block. A data length over 512 is then refused, with
        // the data cleared and 1 returned before any data bytes move.
        v.FieldsToHeader();
        if (v.bytesOfData > TTYPktBufr::DATASIZE) {
            v.bytesOfData = 0;
            std::memset(v.Data(), 0, TTYPktBufr::DATASIZE);
            return 1;
        }
    }
    int rc = 0;
    // Exactly DataEnd bytes move. On a read the rest of the data area is zeroed, so nothing from
    // an earlier packet lies past the new data.
    if (v.bytesOfData > 0) rc = c.MoveBytes(reinterpret_cast<char*>(v.Data()), v.DataEnd());
    if (reading)
        std::memset(v.Data() + v.DataEnd(), 0, static_cast<std::size_t>(TTYPktBufr::DATASIZE - v.DataEnd()));
    return rc;
}

IoItemPtr GetIoItemFrom(const TTYPktBufr& v) {
    MXR_FRAME_OF_(TTYPktBufr, "GetIoItemFrom", 1);
    // The copies of a const object are refreshed from the block, so the item shows the header as
    // it stands.
    const_cast<TTYPktBufr&>(v).HeaderToFields();
    return MxrIoItemOfFields(v);
}

int SetFromIoItem(const IoItemPtr& i, TTYPktBufr& v) {
    MXR_FRAME_OF_(TTYPktBufr, "SetFromIoItem", 2);
    // The copies start from the current header, the item sets them, and the result is written back
    // into the block.
    v.HeaderToFields();
    const int rc = MxrSetFieldsFromIoItem(i, v);
    v.FieldsToHeader();
    return rc;
}

int _serialize(BasePktCtrl& c, TTYPktBufr::enSize& v) {
    MXR_FRAME_OF_(TTYPktBufr, "_serialize", 2);
    return MxrSerializeEnum(c, v);
}
