// Packet memory kept per thread: packets made on one thread and dropped on
// another, and threads that end with blocks kept.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "PipePktBufr.h"
#include "BlockPool.h"

TEST(BlockPoolThreads, PacketsDroppedOnAnotherThreadJoinItsBlocks) {
    std::vector<BasePktBufrPtr> made;
    for (int i = 0; i < 200; ++i) made.emplace_back(new PipePktBufr());
    int keptThere = -1;
    std::thread other([&made, &keptThere] {
        made.clear();
        keptThere = BlockPool::KeptBlocks(sizeof(PipePktBufr));
        // Reused there, then left kept when the thread ends (freed then).
        std::vector<BasePktBufrPtr> again;
        for (int i = 0; i < 150; ++i) again.emplace_back(new PipePktBufr());
    });
    other.join();
    EXPECT_EQ(keptThere, 200);
}

TEST(BlockPoolThreads, ThreadsMakeAndDropAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int round = 0; round < 200; ++round) {
                std::vector<BasePktBufrPtr> pkts;
                for (int i = 0; i < 20; ++i) {
                    pkts.emplace_back(new PipePktBufr());
                    pkts.back()->PutBytes("abc", 3);
                }
            }
            EXPECT_LE(BlockPool::KeptBlocks(sizeof(PipePktBufr)), static_cast<int>(BlockPool::MaxKeptBytes / sizeof(PipePktBufr)));
        });
    }
    for (std::thread& th : threads) th.join();
}

// A fresh thread keeps nothing until its first block comes back, then keeps
// each class up to its bound (MaxKeptBytes of it), the rest going to the heap;
// sizes beyond the kept classes are never kept.
TEST(BlockPoolThreads, AThreadKeepsAClassUpToItsBoundAndNoMore) {
    constexpr std::size_t size = BlockPool::MaxSize;
    constexpr int bound = static_cast<int>(BlockPool::MaxKeptBytes / size);
    int before = -1, atBound = -1, afterOneTaken = -1, afterOneMore = -1, smallClass = -1;
    int unkept[2] = {-1, -1};
    std::thread fresh([&] {
        before = BlockPool::KeptBlocks(size);
        std::vector<void*> blocks;
        for (int i = 0; i < bound + 10; ++i) blocks.push_back(BlockPool::Take(size));
        for (void* b : blocks) BlockPool::Give(b, size);
        atBound = BlockPool::KeptBlocks(size);
        void* again = BlockPool::Take(size);
        afterOneTaken = BlockPool::KeptBlocks(size);
        BlockPool::Give(again, size);
        BlockPool::Give(BlockPool::Take(size), size);
        afterOneMore = BlockPool::KeptBlocks(size);
        smallClass = BlockPool::KeptBlocks(16);
        BlockPool::Give(BlockPool::Take(size + 1), size + 1);
        BlockPool::Give(BlockPool::Take(0), 0);
        unkept[0] = BlockPool::KeptBlocks(size + 1);
        unkept[1] = BlockPool::KeptBlocks(0);
    });
    fresh.join();
    EXPECT_EQ(before, 0);
    EXPECT_EQ(atBound, bound);
    EXPECT_EQ(afterOneTaken, bound - 1);
    EXPECT_EQ(afterOneMore, bound);
    EXPECT_EQ(smallClass, 0);
    EXPECT_EQ(unkept[0], 0);
    EXPECT_EQ(unkept[1], 0);
}
