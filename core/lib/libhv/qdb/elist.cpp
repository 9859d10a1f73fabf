/*
 * Keeps a chain of posted events in the shared segment. Each elist record holds a class, a type, a
 * post time and an ignore period, and is linked forward and backward by segment offsets with the
 * newest at the head. postevent refuses a repeat of the same class and type while its ignore
 * period runs; otherwise it refreshes the match or pushes a new record through addevent. getevents
 * writes a chain as 0x02-separated text and addevents reads that text back. Every walk goes
 * through ForEachEvent, and the clock can be replaced through setClock.
 */
#include "elist.h"

#include "DbMgr.h"
#include "ShmMgr.h"
#include "TableRecord.h"
#include "qdberr.h"
#include "qdbpaths.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/WholeNumber.h"

namespace {

std::time_t SystemClock() { return std::time(nullptr); }
// Atomic so that a clock set by one thread is seen by now() in the others; it starts as the system
// clock.
std::atomic<elist::Clock> g_clock{SystemClock};

elist* EventAt(ShmOff off) {
    auto* e = QdbPages().at<elist>(off);
    // An offset that maps to nothing, or to a record with another tag, ends a walk instead of
    // being read as an event.
    return e != nullptr && e->h.tag == ELIST ? e : nullptr;
}

// The bound of every walk along a chain.
std::int32_t MaxEvents() {
    // Pages allocated times the records a page can hold: 10 pages with room for 40 each allow 400
    // steps, so a chain that loops back still stops.
    return QdbPages().pagesAllocated() * (qdbshm::kPageData / static_cast<std::int32_t>(sizeof(elist)));
}

template <class Fn>
void ForEachEvent(ShmOff head, Fn fn) {
    std::int32_t steps = 0;
    for (elist* e = EventAt(head); e != nullptr && ++steps <= MaxEvents(); e = EventAt(e->frwd)) fn(e);
}

}  // namespace

// A null clock puts back the system clock, so now() always has a function to call.
void elist::setClock(Clock clock) { g_clock.store(clock ? clock : SystemClock); }
std::time_t elist::now() { return g_clock.load()(); }

void* elist::operator new(std::size_t size, DbMgr& db) noexcept {
    // Null when the database is full; because this operator is noexcept, the new-expression then
    // yields null without running the constructor.
    return db.mem().getFreeElem(static_cast<std::int32_t>(size), ELIST, nullptr);
}

void elist::operator delete(void* p) {
    if (p == nullptr || !QdbPages().checkFree(p, ELIST, "elist", 955, 551)) return;
    cfgstore::FreeRecord(p);
}

// Matches the placement new, so a throwing constructor gives the record back through the same
// checked path.
void elist::operator delete(void* p, DbMgr&) { operator delete(p); }

elist::elist() : frwd(kNullOff), bkwd(kNullOff), evclass(kNullOff), evtype(kNullOff), timout(0), posttime(0) {}

elist::~elist() {
    cfgstore::ClearRecordText(&evclass);
    cfgstore::ClearRecordText(&evtype);
}

elist* elist::get_frwd() const { return EventAt(frwd); }
const char* elist::get_post_class() const { return cfgstore::RecordText(evclass); }
const char* elist::get_post_type() const { return cfgstore::RecordText(evtype); }

// Returns 0, -1 for a null db or head, or hv_err's result when the record or its texts find no
// room; in that case nothing is linked.
int elist::addevent(DbMgr* db, ShmOff* head, const char* cls, const char* typ, int timeout, long post) {
    if (db == nullptr || head == nullptr) return -1;
    elist* e = new (*db) elist();
    if (e == nullptr) return hv_err(__FILE__, __LINE__, 23, 886, QDB_INT, "no room for event %s:%s", cls, typ);
    if (cfgstore::SetRecordText(db, &e->evclass, cls, true) != 0 || cfgstore::SetRecordText(db, &e->evtype, typ, true) != 0) {
        // The texts are set before linking, so a failure frees a record that the chain never saw.
        delete e;
        return hv_err(__FILE__, __LINE__, 23, 886, QDB_INT, "no room for event %s:%s", cls, typ);
    }
    e->timout = timeout;
    e->posttime = static_cast<std::uint32_t>(post);
    const ShmOff self = QdbPages().offOf(e);
    e->frwd = *head;
    // The new head keeps the kNullOff bkwd from its constructor; only the former head gets a back
    // link.
    if (elist* old = EventAt(*head)) old->bkwd = self;
    *head = self;
    return 0;
}

// Only the first match, which is the newest, is consulted. Returns 1 while it is still being
// ignored, 0 when posted or refreshed, and otherwise addevent's result.
int elist::postevent(DbMgr* db, ShmOff* head, const char* cls, const char* typ, int timeout) {
    if (timeout < 0) timeout = static_cast<int>(pQdb_event_ign_period);
    const std::time_t t = now();
    elist* match = nullptr;
    ForEachEvent(*head, [&](elist* e) {
        if (match == nullptr && std::strcmp(e->get_post_class(), cls) == 0 && std::strcmp(e->get_post_type(), typ) == 0)
            match = e;
    });
    if (match != nullptr) {
        // Unsigned seconds: a post time ahead of the clock counts as now.
        if (static_cast<long long>(match->posttime) + timeout > static_cast<long long>(t)) return 1;
        // With posttime 1000 and timeout 60, a post at 1059 returns 1; a post at 1060 reaches here
        // and restarts the period from 1060.
        match->posttime = static_cast<std::uint32_t>(t);
        match->timout = timeout;
        return 0;
    }
    return addevent(db, head, cls, typ, timeout, static_cast<long>(t));
}

// Records are collected first and freed only after the walk, because ForEachEvent reads each
// record's frwd after calling fn.
void elist::clearevents(ShmOff* head) {
    std::vector<elist*> all;
    ForEachEvent(*head, [&](elist* e) { all.push_back(e); });
    *head = kNullOff;
    for (elist* e : all) delete e;
}

int elist::listevents(const ShmOff* head, std::string& out) {
    if (head == nullptr) return hv_err(__FILE__, __LINE__, 23, 886, QDB_ARGS, "list pointer is NULL");
    const std::time_t t = now();
    ForEachEvent(*head, [&](elist* e) {
        std::time_t posted = e->get_post_time();
        std::tm tmv {};
        ::localtime_r(&posted, &tmv);
        char when[32];
        std::strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y", &tmv);
        const long long since = static_cast<long long>(t) - static_cast<long long>(posted);
        char suffix[64] = ".";
        // A timout of 60 on an event posted 20 seconds ago gives " ignored for 40 secs."; after
        // the period the line ends with a plain period.
        if (since <= e->timout)
            std::snprintf(suffix, sizeof suffix, " ignored for %u secs.", static_cast<unsigned>(e->timout - since));
        char line[1200];
        std::snprintf(line, sizeof line, "\tevent \"%s:%s\" at %s%s\n", e->get_post_class(), e->get_post_type(), when,
                      suffix);
        out += line;
    });
    return 0;
}

// Groups are separated by 0x02 as well as fields, so a reader must take four pieces per event, as
// addevents does.
void elist::getevents(const ShmOff* head, std::string& out) {
    bool first = true;
    ForEachEvent(*head, [&](elist* e) {
        if (!first) out += '\x02';
        first = false;
        out += e->get_post_class();
        out += '\x02';
        out += e->get_post_type();
        out += '\x02';
        out += std::to_string(e->posttime);
        out += '\x02';
        out += std::to_string(e->timout);
    });
}

namespace {

// The next piece of an events text (up to 0x02, newline or the end); null
// when none is left.
char* NextPiece(char** p) {
    // The text is split in place: the separator becomes a terminator and *p moves past it, or
    // becomes null at the end. For example, "a\x02b" yields "a", then "b", then null.
    if (*p == nullptr) return nullptr;
    char* start = *p;
    char* end = start + std::strcspn(start, "\x02\n");
    *p = *end != '\0' ? end + 1 : nullptr;
    *end = '\0';
    return start;
}

}  // namespace

int elist::addevents(DbMgr* db, ShmOff* head, char* text) {
    // The chain is built newest first: the groups are added in reverse so
    // that a text read back lists the events in the order it was written.
    struct Group {
        const char *cls, *typ;
        long long post, timeout;
    };
    std::vector<Group> groups;
    for (char* p = text; p != nullptr && *p != '\0';) {
        char* c = NextPiece(&p);
        char* t = NextPiece(&p);
        char* when = NextPiece(&p);
        char* to = NextPiece(&p);
        // Parsing stops at the first incomplete or empty group; the groups read before it are
        // still added.
        if (c == nullptr || t == nullptr || when == nullptr || to == nullptr || !*c || !*t || !*when || !*to) break;
        Group g{c, t, 0, 0};
        // The post time must fit in unsigned 32 bits and the timeout in a signed 32-bit int,
        // matching the casts made when they are stored.
        if (!portlib::platform::ParseWholeNumber<long long>(when, 0, 0xFFFFFFFFLL, &g.post) ||
            !portlib::platform::ParseWholeNumber<long long>(to, -0x7FFFFFFFLL, 0x7FFFFFFFLL, &g.timeout))
            break;
        groups.push_back(g);
    }
    // The first failed add returns -1; groups added before it stay in the chain.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
        if (addevent(db, head, it->cls, it->typ, static_cast<int>(it->timeout), static_cast<long>(it->post)) != 0)
            return -1;
    return 0;
}
