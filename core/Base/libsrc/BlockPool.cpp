#include "BlockPool.h"

#include <new>

namespace {

constexpr std::size_t kStep = 16;
constexpr std::size_t kClasses = BlockPool::MaxSize / kStep;

struct FreeBlock {
    FreeBlock* next;
};

// Blocks kept per class: at most MaxKeptBytes of each class.
constexpr int LimitOf(std::size_t c) { return static_cast<int>(BlockPool::MaxKeptBytes / ((c + 1) * kStep)); }

// Plain thread-local words, valid for the thread's whole life (also while
// other thread-local objects are destroyed).
constinit thread_local FreeBlock* heads[kClasses] __attribute__((tls_model("initial-exec"))) = {};
// How many more blocks of each class the thread may keep: 0 until the pool is
// armed and again once it is drained, so that Give's common way tests one
// word and the first block (or any after the drain) takes the slow way.
constinit thread_local int room[kClasses] __attribute__((tls_model("initial-exec"))) = {};
// 0 not yet armed, 1 armed (the drain runs at thread end), 2 drained.
constinit thread_local int state __attribute__((tls_model("initial-exec"))) = 0;

// The class of size (0 for 1..16 bytes), or kClasses when not kept: 0 and
// sizes above MaxSize (size - 1 wraps for 0).
std::size_t ClassOf(std::size_t size) {
    const std::size_t c = (size - 1) / kStep;
    return c < kClasses ? c : kClasses;
}

void FreeAll() {
    for (std::size_t c = 0; c < kClasses; ++c) {
        while (heads[c] != nullptr) {
            FreeBlock* b = heads[c];
            heads[c] = b->next;
            ::operator delete(static_cast<void*>(b));
        }
        room[c] = 0;
    }
}

// Frees the thread's blocks when the thread ends; later releases go straight
// to the heap.
struct Drain {
    ~Drain() {
        FreeAll();
        state = 2;
    }
};
thread_local Drain drain;

}  // namespace

void* BlockPool::Take(std::size_t size) noexcept {
    const std::size_t c = ClassOf(size);
    if (c == kClasses) return ::operator new(size, std::nothrow);
    if (FreeBlock* b = heads[c]) {
        heads[c] = b->next;
        ++room[c];
        return b;
    }
    // The whole class's size, so that the block serves any size of it.
    return ::operator new((c + 1) * kStep, std::nothrow);
}

namespace {

// Give's way for all but a block that fits the room of an armed pool: the
// heap, or the first block, which arms the drain and opens every class's room.
// Out of line, so that the common way saves no registers.
[[gnu::noinline]] void GiveSlowly(void* block, std::size_t c) noexcept {
    if (c == kClasses || state != 0) {
        ::operator delete(block);  // too big, drained, or its class is full
        return;
    }
    Drain* volatile armed = &drain;  // the first use arms the drain at thread end
    static_cast<void>(armed);
    state = 1;
    for (std::size_t k = 0; k < kClasses; ++k) room[k] = LimitOf(k);
    FreeBlock* b = static_cast<FreeBlock*>(block);
    b->next = heads[c];
    heads[c] = b;
    --room[c];
}

}  // namespace

void BlockPool::Give(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    const std::size_t c = ClassOf(size);
    if (c == kClasses || room[c] <= 0) {
        GiveSlowly(block, c);
        return;
    }
    FreeBlock* b = static_cast<FreeBlock*>(block);
    b->next = heads[c];
    heads[c] = b;
    --room[c];
}

int BlockPool::KeptBlocks(std::size_t size) noexcept {
    const std::size_t c = ClassOf(size);
    return c == kClasses || state != 1 ? 0 : LimitOf(c) - room[c];
}
