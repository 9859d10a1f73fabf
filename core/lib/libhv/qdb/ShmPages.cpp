/*
 * Lays out the segment as a header followed by equal pages numbered from 0, and moves chains of
 * pages between a free list and callers, each page's next index linking a chain and -1 ending it.
 * Every walk of a chain goes through Walk, which stops at a bad index or a loop.
 */
#include "ShmPages.h"

#include "qdberr.h"

#include <cstring>

using namespace qdbshm;

// The old header is zeroed, then every page joins the free list in index order (0→1→…→last→-1) and
// the used list starts empty.
ShmPages ShmPages::Format(void* base, std::uint32_t size) {
    ShmPages pages(base);
    SegHeader* h = pages.header();
    std::memset(h, 0, sizeof *h);
    h->layoutVersion = kLayoutVersion;
    h->pagesAllocated = static_cast<std::int32_t>((size - kSegHeaderSize) / kPageSize);
    h->usedList = -1;
    h->freeList = 0;
    for (std::int32_t n = 0; n < h->pagesAllocated; ++n) {
        PageHeader* p = pages.pgPtr(n);
        p->next = n + 1 < h->pagesAllocated ? n + 1 : -1;
        p->type = FREE;
        p->objSiz = 0;
        p->freeCnt = -1;
    }
    return pages;
}

// The stored page count must equal the count this size gives, so a header written for another size
// fails.
bool ShmPages::HeaderFits(const void* base, std::size_t size) {
    if (size < kMinSegmentSize || size > kMaxSegmentSize) return false;
    const auto* h = static_cast<const SegHeader*>(base);
    return h->pagesAllocated == static_cast<std::int32_t>((size - kSegHeaderSize) / kPageSize);
}

PageHeader* ShmPages::pgPtr(std::int32_t n) const {
    if (!validPage(n)) return nullptr;
    return reinterpret_cast<PageHeader*>(base_ + kSegHeaderSize + static_cast<std::ptrdiff_t>(kPageSize) * n);
}

// True only from the segment base to the end of its last page, header included.
bool ShmPages::isShared(const void* p) const {
    if (base_ == nullptr) return false;
    const char* c = static_cast<const char*>(p);
    return c >= base_ && c < base_ + kSegHeaderSize + static_cast<std::ptrdiff_t>(kPageSize) * pagesAllocated();
}

// An invalid index, or more steps than the segment has pages (possible only in a loop), is
// reported as corruption and ends the walk.
bool ShmPages::Walk::Step(std::int32_t n) {
    ShmPages pages(base_);
    if (!pages.validPage(n) || ++visited_ > pages.pagesAllocated()) {
        hv_err(__FILE__, __LINE__, 21, 284, "Database corrupted-loop in page list\n");
        return false;
    }
    return true;
}

// Takes the first k free pages as one chain, or returns -1 and changes nothing. With free list
// 0→1→2→3, givePages(2) walks to page 1, makes 2 the free head, ends page 1's next with -1 and
// returns 0.
std::int32_t ShmPages::givePages(std::int32_t k) const {
    SegHeader* h = header();
    if (k < 1 || k > h->pagesAllocated) return -1;
    // Find the k-th page first, so that a short pool gives nothing away.
    Walk walk(*this);
    std::int32_t last = h->freeList;
    for (std::int32_t i = 1; i <= k; ++i) {
        if (last < 0) return -1;
        if (!walk.Step(last)) return -1;
        if (i < k) last = pgPtr(last)->next;
    }
    std::int32_t first = h->freeList;
    PageHeader* lastPage = pgPtr(last);
    h->freeList = lastPage->next;
    lastPage->next = -1;
    return first;
}

// Each page of the chain is marked FREE, then the chain's last page is pointed at the old free
// head, so the whole chain goes in front of the list.
void ShmPages::returnPages(std::int32_t first) const {
    if (first < 0) return;
    Walk walk(*this);
    std::int32_t n = first;
    for (;;) {
        if (!walk.Step(n)) return;
        PageHeader* p = pgPtr(n);
        p->type = FREE;
        p->freeCnt = -1;
        if (p->next < 0) break;
        n = p->next;
    }
    pgPtr(n)->next = header()->freeList;
    header()->freeList = first;
}

// An element may be freed only when it lies in the segment, its tag matches and the caller's
// typeOk holds; each failure is reported under the caller's name and error number.
bool ShmPages::checkFree(const void* p, std::int32_t tag, const char* who, int nonShared, int badType,
                         bool typeOk) const {
    if (!isShared(p)) {
        hv_err(__FILE__, __LINE__, 25, nonShared, QDB_INT, "%s:  attempt to free non-shared, ptr=0x%x\n", who,
               static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)));
        return false;
    }
    if (static_cast<const ElemHeader*>(p)->tag != tag || !typeOk) {
        hv_err(__FILE__, __LINE__, 25, badType, QDB_INT, "%s:  storage type inconsistency, ptr=0x%x\n", who,
               static_cast<unsigned>(offOf(p)));
        return false;
    }
    return true;
}
