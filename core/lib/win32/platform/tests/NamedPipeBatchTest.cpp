// Batch reads and writes of whole messages on real SOCK_SEQPACKET sockets:
// order, the kept tail, oversize messages, a peer that hangs up, a write the
// socket takes only part of.
#include "PipeTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

using namespace portlib::platform;
using pipetest::Payload;
using pipetest::WriteAll;

namespace {

class PipeBatch : public ::testing::Test {
protected:
    // SOCK_SEQPACKET keeps message boundaries, so each send is one message that the batch reads
    // can count.
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv_), 0); }
    void TearDown() override {
        // Tests that close an end set it to -1, so it is not closed a second time here.
        for (int& fd : sv_)
            if (fd >= 0) PipeClose(fd);
    }
    int Writer() const { return sv_[0]; }
    int Reader() const { return sv_[1]; }
    static void NonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

    // Room for n messages of size bytes each.
    struct Slots {
        // One buffer is cut into n slots of size bytes each. The slots point into bytes, so that
        // vector must not grow after this.
        Slots(std::size_t n, std::size_t size) : bytes(n * size), slots(n) {
            for (std::size_t i = 0; i < n; ++i) slots[i] = {bytes.data() + i * size, size};
        }
        // length is what the read put in the slot, not the slot's room.
        std::string Message(std::size_t i) const { return {slots[i].buf, slots[i].length}; }
        std::vector<char> bytes;
        std::vector<PipeBatchSlot> slots;
    };

    // Every message readable now, batch by batch: the messages, the batch sizes.
    std::vector<std::string> ReadAllNow(std::size_t bound, std::vector<std::size_t>* batches) {
        std::vector<std::string> out;
        Slots room(bound, 520);
        for (;;) {
            std::size_t got = 0;
            const int rc = PipeReadBatch(Reader(), room.slots.data(), bound, &got);
            // The loop ends only here, so the reader must be non-blocking or the call waits once
            // the queue is empty. Each slot holds 520 bytes.
            if (rc == HV_ERROR_NO_DATA) return out;
            if (rc != 0) {
                ADD_FAILURE() << "batch read failed with " << rc;
                return out;
            }
            batches->push_back(got);
            for (std::size_t i = 0; i < got; ++i) out.push_back(room.Message(i));
        }
    }

    int sv_[2] = {-1, -1};
};

TEST_F(PipeBatch, MessagesArriveOnceAndInOrderAcrossTheBound) {
    NonBlocking(Reader());
    std::vector<std::string> sent;
    for (unsigned i = 0; i < 40; ++i) {
        // Sizes run 1 + (i*37) % 520, from 1 to 520 bytes (i = 14 gives 519), so each fits a
        // 520-byte slot. Forty messages read 16 at a time come as 16, 16, 8.
        sent.push_back(i == 7 ? std::string() : Payload(1 + (i * 37) % 520, i));
        // An empty message is a message, not the end of the stream.
        if (sent.back().empty())
            ASSERT_EQ(::send(Writer(), "", 0, MSG_NOSIGNAL), 0);
        else
            ASSERT_EQ(WriteAll(Writer(), sent.back()), 0);
    }
    std::vector<std::size_t> batches;
    EXPECT_EQ(ReadAllNow(16, &batches), sent);
    EXPECT_EQ(batches, (std::vector<std::size_t>{16, 16, 8}));
}

TEST_F(PipeBatch, AKeptTailIsServedBeforeTheMessagesBehindIt) {
    NonBlocking(Reader());
    const std::string big = Payload(700, 1);
    ASSERT_EQ(WriteAll(Writer(), big), 0);
    for (unsigned i = 0; i < 3; ++i) ASSERT_EQ(WriteAll(Writer(), Payload(20, 10 + i)), 0);
    char head[520];
    std::size_t got = 0;
    // The 700-byte message gives its first 520 bytes here and keeps a 180-byte tail.
    ASSERT_EQ(PipeRead(Reader(), head, sizeof head, &got), HV_ERROR_MORE_DATA);

    // A slot shorter than the tail goes on as a short read goes on.
    Slots room(4, 100);
    // This batch holds only the next 100 bytes of the tail, although three small messages are
    // queued. The next batch takes the last 80 bytes (from byte 620), and only then do the
    // messages behind it come.
    ASSERT_EQ(PipeReadBatch(Reader(), room.slots.data(), 4, &got), 0);
    ASSERT_EQ(got, 1u);
    EXPECT_EQ(room.slots[0].result, HV_ERROR_MORE_DATA);
    EXPECT_EQ(room.Message(0), big.substr(520, 100));
    ASSERT_EQ(PipeReadBatch(Reader(), room.slots.data(), 4, &got), 0);
    ASSERT_EQ(got, 1u);
    EXPECT_EQ(room.slots[0].result, 0);
    EXPECT_EQ(room.Message(0), big.substr(620));

    ASSERT_EQ(PipeReadBatch(Reader(), room.slots.data(), 4, &got), 0);
    ASSERT_EQ(got, 3u);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(room.Message(i), Payload(20, 10 + i));
}

TEST_F(PipeBatch, AnOversizeMessageIsReportedAndTheNextOnesFollowInOrder) {
    NonBlocking(Reader());
    // The 600-byte message is placed first, in the middle, and last, against 520-byte slots.
    for (std::size_t oversize : {0u, 2u, 4u}) {
        for (unsigned i = 0; i < 5; ++i) ASSERT_EQ(WriteAll(Writer(), Payload(i == oversize ? 600 : 50, i)), 0);
        Slots room(8, 520);
        std::size_t got = 0;
        ASSERT_EQ(PipeReadBatch(Reader(), room.slots.data(), 8, &got), 0);
        ASSERT_EQ(got, 5u) << "oversize at " << oversize;
        for (unsigned i = 0; i < 5; ++i) {
            if (i == oversize) {
                // Its slot reports the error with no bytes, and the messages on either side keep
                // their places.
                EXPECT_EQ(room.slots[i].result, HV_ERROR_INVALID_DATA);
                EXPECT_EQ(room.slots[i].length, 0u);
            } else {
                EXPECT_EQ(room.slots[i].result, 0);
                EXPECT_EQ(room.Message(i), Payload(50, i)) << "message " << i << ", oversize at " << oversize;
            }
        }
        // Nothing of it is left to be taken for a message.
        ASSERT_EQ(PipeReadBatch(Reader(), room.slots.data(), 8, &got), HV_ERROR_NO_DATA);
    }
}

TEST_F(PipeBatch, APeerThatWritesABatchAndLeavesHasEveryMessageReadFirst) {
    // A blocking reader: it waits for each first message, and then for the end.
    pipetest::Child child([this] {
        ::close(Reader());
        std::vector<std::string> bodies;
        std::vector<PipeBatchMessage> batch;
        for (unsigned i = 0; i < 30; ++i) bodies.push_back(Payload(300, i));
        // Each message is given in two pieces, its first 8 bytes and the rest, and is read back as
        // one 300-byte message.
        for (const std::string& b : bodies) batch.push_back({b.data(), 8, b.data() + 8, b.size() - 8});
        std::size_t done = 0;
        while (done < batch.size()) {
            std::size_t sent = 0;
            // A batch may take only part of what it is given; sent says how many messages went,
            // and the loop goes on from there.
            if (PipeWriteBatch(Writer(), batch.data() + done, batch.size() - done, &sent) != 0) return 1;
            done += sent;
        }
        return 0;
    });
    ::close(sv_[0]);
    sv_[0] = -1;
    // The parent's writer is closed and the child waited for first, so all 30 messages are queued
    // and the child's exit leaves no writer. The reads drain the messages, then see the hang-up as
    // HV_ERROR_BROKEN_PIPE.
    ASSERT_EQ(child.Wait(), 0);
    Slots room(16, 520);
    std::vector<std::string> got;
    int rc = 0;
    for (;;) {
        std::size_t n = 0;
        rc = PipeReadBatch(Reader(), room.slots.data(), 16, &n);
        if (rc != 0) break;
        for (std::size_t i = 0; i < n; ++i) got.push_back(room.Message(i));
    }
    EXPECT_EQ(rc, HV_ERROR_BROKEN_PIPE);
    ASSERT_EQ(got.size(), 30u);
    for (unsigned i = 0; i < 30; ++i) EXPECT_EQ(got[i], Payload(300, i)) << "message " << i;
    std::size_t n = 0;
    EXPECT_EQ(PipeReadBatch(Reader(), room.slots.data(), 16, &n), HV_ERROR_BROKEN_PIPE) << "and stays so";
}

TEST_F(PipeBatch, APartialWriteLeavesTheRestToBeSentInOrderWhenWritable) {
    NonBlocking(Writer());
    NonBlocking(Reader());
    int small = 4096;
    // A small send buffer fills within a few batches of 520-byte messages, so a batch that is
    // taken only in part is likely.
    ASSERT_EQ(::setsockopt(Writer(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    std::vector<std::string> bodies;
    for (unsigned i = 0; i < 200; ++i) bodies.push_back(Payload(520, i));
    std::vector<PipeBatchMessage> batch;
    // A null, zero-length first piece makes each message only its body.
    for (const std::string& b : bodies) batch.push_back({nullptr, 0, b.data(), b.size()});

    std::size_t done = 0;
    bool sawPartial = false;
    std::vector<std::string> got;
    std::vector<std::size_t> batches;
    while (done < batch.size()) {
        std::size_t sent = 0;
        const std::size_t want = std::min<std::size_t>(kPipeBatchMax, batch.size() - done);
        const int rc = PipeWriteBatch(Writer(), batch.data() + done, want, &sent);
        if (rc == 0) {
            ASSERT_GE(sent, 1u);
            if (sent < want) sawPartial = true;
            done += sent;
            continue;
        }
        // When nothing at all is taken, the test expects HV_WSAEWOULDBLOCK with sent 0, not a
        // success of zero messages.
        ASSERT_EQ(rc, HV_WSAEWOULDBLOCK);
        ASSERT_EQ(sent, 0u);
        // Full: drain, then wait (bounded) for room.
        for (const std::string& m : ReadAllNow(16, &batches)) got.push_back(m);
        pollfd p{Writer(), POLLOUT, 0};
        // The 10 s bound keeps a socket that never gains room from hanging the test.
        ASSERT_EQ(::poll(&p, 1, 10000), 1);
    }
    EXPECT_TRUE(sawPartial) << "the socket never took only part of a batch";
    for (const std::string& m : ReadAllNow(16, &batches)) got.push_back(m);
    EXPECT_EQ(got, bodies);
}

TEST_F(PipeBatch, BadArgumentsAndEmptyMessagesAreRefused) {
    PipeBatchSlot slot{};
    std::size_t n = 7;
    EXPECT_EQ(PipeReadBatch(-1, &slot, 1, &n), HV_ERROR_INVALID_HANDLE);
    // n starts at 7, so this shows that a failed call still sets the count to 0.
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(PipeReadBatch(Reader(), &slot, 0, &n), HV_ERROR_INVALID_PARAMETER);
    const PipeBatchMessage empty{};
    const PipeBatchMessage one{"x", 1, nullptr, 0};
    const PipeBatchMessage pair[] = {one, empty};
    // An empty message refuses the whole batch: n stays 0 although the first message is valid.
    EXPECT_EQ(PipeWriteBatch(Writer(), pair, 2, &n), HV_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(n, 0u);
    ::close(sv_[1]);
    sv_[1] = -1;
    // SIGPIPE's default action ends the process, so reaching the expectation at all shows that the
    // write to a closed peer raised none.
    EXPECT_EQ(PipeWriteBatch(Writer(), &one, 1, &n), HV_ERROR_BROKEN_PIPE) << "and no SIGPIPE";
}

}  // namespace
