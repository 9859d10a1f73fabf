// What each kind of lookup that may load another system's copy leaves in
// that copy, by the state of the other system: alive (the copy is its
// database of now), held down here (never loaded: the last states stay for
// the recovery), gone quiet (the load fails and the old records stay, stale)
// and a holder killed in the middle of the load (the next holder finds the
// old records, nothing of the half load, and a sound segment). And what a
// load makes of the replies as they come: numbered by this release's cache
// server, in any order, unnumbered from an older release, or not making one
// whole copy (nothing swapped in, one line in the event log).
#include "AutoQdbLock.h"
#include "BaseAddr.h"
#include "CachedDb.h"
#include "CopyStaging.h"
#include "DbMgr.h"
#include "SharedManagerPipe.h"
#include "ShmMgr.h"
#include "TwoSystemsFixture.h"
#include "platform/NamedPipeName.h"
#include "CopyParts.h"
#include "ProxyPostOffice.h"
#include "flg.h"
#include "qdberr.h"
#include "qdbmes.h"
#include "systems.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

using qdbfixture::System;

namespace {

struct LookupKind {
    const char* name;
    std::function<void()> run;  // a lookup of NODEA's copy that may load it
};

const std::vector<LookupKind>& Lookups() {
    static const std::vector<LookupKind> kinds = {
        {"flag test", [] { flg_test("NODEA", "anything", 0); }},
        {"system state", [] { sys_getstate("NODEA", "NODEB"); }},
        {"stamp", [] { getDbTime("NODEA", kCacheUseOrLoad); }},
    };
    return kinds;
}

// The copy of NODEA as held here, without loading it: which of the flags
// "old" and "fresh" it holds, whether its stamp is valid, and the segment
// walk's fault count.
std::string HeldRecords() {
    AUTO_QDB_LOCK(lk);
    lk.lock(-1);
    DbMgr* copy = ShmMgr::findDbMgr("NODEA", 0);
    if (copy == nullptr) return "no copy";
    std::string out = flg::find(copy, "old") ? "old" : "-";
    out += flg::find(copy, "fresh") ? " fresh" : " -";
    out += copy->tStamp.valid() ? " valid" : " stale";
    std::string report;
    const int faults = cfgstore::WalkSegment(&report);
    return out + " faults=" + std::to_string(faults) + (faults ? "\n" + report : "");
}

// True once fd gives a byte within ms.
bool ByteWithin(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    return ::poll(&p, 1, ms) == 1 && ::read(fd, &c, 1) == 1;
}

class CopyLoadTwoSystems : public qdbfixture::TwoSystemsFixture {
protected:
    void SetUp() override {
        TwoSystemsFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const System* s : {&b_, &a_}) {
            const std::string other = s == &a_ ? b_.name : a_.name;
            ASSERT_EQ(ClientOf(*s, [&] { return Result(sys_create(nullptr, other.c_str())); }), "0/0");
        }
        ASSERT_TRUE(WaitForLine(daemons_["NODEA"], "qdb: cache update 'A' result"));
        ASSERT_TRUE(WaitForLine(daemons_["NODEB"], "qdb: cache update 'A' result"));
        // B holds A's copy with "old"; A then moves on to "fresh" while it
        // holds B dead, so B's copy misses it and is stale.
        ASSERT_EQ(ClientOfA([] { return Result(flg_create(nullptr, "old")); }), "0/0");
        ASSERT_EQ(ClientOfB([] {
            getDbTime("NODEA", kCacheForceReload);
            return HeldRecords();
        }), "old - valid faults=0");
        ASSERT_EQ(ClientOfA([] {
            std::string out = Result(sys_setstate(nullptr, "NODEB", 'D', "away")) + " ";
            out += Result(flg_remove(nullptr, "old")) + " " + Result(flg_create(nullptr, "fresh")) + " ";
            return out + Result(sys_setstate(nullptr, "NODEB", 'A', "back"));
        }), "0/0 0/0 0/0 0/0");
        ASSERT_TRUE(WaitForLine(daemons_["NODEB"], "qdb: cache update 'A' result", 3)) << Out(daemons_["NODEB"]);
        ASSERT_EQ(ClientOfB(HeldRecords), "old - stale faults=0");
    }
    int Served() { return cfgtest::Count(Out(daemons_["NODEA"]), "qdb: cache request from NODEB served"); }

    // One reply of a peer that plays NODEA's cache server: a part of the
    // copy, numbered as this release numbers it, or unnumbered as an older
    // release sent it.
    struct Sent {
        int part;
        bool numbered = true;
    };
    static std::vector<Sent> Numbered(const std::vector<int>& parts) {
        std::vector<Sent> out;
        for (int p : parts) out.push_back({p, true});
        return out;
    }
    struct Loaded {
        std::string result;  // "rc/errno" and the copy held after the load
        std::vector<std::string> refusals;  // the event log's lines on it
    };
    // NODEA's daemon stops (once A's parts are read), so that the cache
    // requests stay for a peer played here; B then loads A's copy, waiting
    // at most waitMs, and the peer answers that request with A's parts as
    // `sent` says, over the managers as a cache server does.
    Loaded LoadFromPlayedPeer(const std::vector<Sent>& sent, unsigned waitMs) {
        if (texts_.empty()) {
            texts_ = PartsOfA();
            EXPECT_EQ(Stop(daemons_["NODEA"]), 0);
        }
        // Only what this load adds to the event log is its own.
        const std::size_t before = cfgtest::ParseEventLog(cfgtest::ReadFile(b_.dir + "/log/eventlog")).size();
        // The load's child is made only once the peer's is: a fork while
        // another thread forks may copy a lock held, and hang.
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        cfgtest::ChildResult peer;
        std::thread run([&] {
            peer = cfgtest::RunChild([&] {
                ::alarm(60);
                (void)!::write(ready[1], "r", 1);
                a_.Enter();
                ProxyPostOffice proxy;
                MessagePtr request = proxy.RcvFromMbox(cfgstore::kCacheServerMailbox, 1);
                if (!request.Ok() || request->GetLastErr() != Message::OKAY) return 4;
                // Sent whatever the loader makes of them: one that refused the
                // copy has removed its mailbox. An older release named its
                // daemon's mailbox as every reply's reply-to mailbox.
                for (const Sent& s : sent) {
                    MessagePtr reply(new Message());
                    const std::string data = "$" + texts_[static_cast<std::size_t>(std::min(s.part, cfgstore::kCacheReplyCount - 1))];
                    reply->SetDataStr(bStr::FromBytes(data.data(), static_cast<int>(data.size())));
                    reply->SetReplyToSys(bStr("NODEA"));
                    reply->SetReplyToMbox(bStr(s.numbered ? cfgstore::CachePartMailbox(s.part).c_str() : "configuration"));
                    proxy.SendToMboxAsynch(request->GetReplyToSys(), request->GetReplyToMbox(), reply);
                }
                return 0;
            });
        });
        EXPECT_TRUE(ByteWithin(ready[0], 60000));
        cfgtest::ChildResult load = cfgtest::RunChild([&] {
            ::alarm(60);
            b_.Enter();
            qdbfixture::StartClient();
            AUTO_QDB_LOCK(lk);
            lk.lock(-1);
            const int rc = cfgstore::LoadCopyWithin("NODEA", ShmMgr::findDbMgr("NODEA", 0), waitMs);
            const std::string out = qdbfixture::ResultAndErrno(rc);
            lk.release();
            cfgtest::Note(out + " " + HeldRecords() + (HeldSystem("NODEB") ? " NODEB" : " -"));
            return 0;
        });
        run.join();
        for (int fd : ready) ::close(fd);
        EXPECT_EQ(peer.exitCode, 0) << peer.err;
        EXPECT_EQ(load.exitCode, 0) << load.err << Logs();
        Loaded out{load.note, {}};
        const std::vector<cfgtest::EventLine> lines = cfgtest::ParseEventLog(cfgtest::ReadFile(b_.dir + "/log/eventlog"));
        for (std::size_t i = std::min(before, lines.size()); i < lines.size(); ++i) {
            const cfgtest::EventLine& e = lines[i];
            const std::size_t at = e.text.find("the copy of system \"NODEA\" is not loaded");
            if (at != std::string::npos) out.refusals.push_back(e.text.substr(at));
        }
        return out;
    }
    // The nine parts of A's database as its cache server sends them.
    std::vector<std::string> PartsOfA() {
        const std::string joined = ClientOfA([] {
            std::vector<std::string> texts;
            std::string out;
            if (cfgstore::CacheReplies(&texts, 10000) == 0)
                for (const std::string& t : texts) out += t + '\x1e';
            return out;
        });
        std::vector<std::string> parts;
        for (std::size_t at = 0, end; (end = joined.find('\x1e', at)) != std::string::npos; at = end + 1)
            parts.push_back(joined.substr(at, end - at));
        EXPECT_EQ(parts.size(), static_cast<std::size_t>(cfgstore::kCacheReplyCount));
        return parts;
    }
    // Whether NODEA's copy as held here has a record of system.
    static bool HeldSystem(const char* system) {
        AUTO_QDB_LOCK(lk);
        lk.lock(-1);
        DbMgr* copy = ShmMgr::findDbMgr("NODEA", 0);
        return copy != nullptr && systems::find(copy, system) != nullptr;
    }
    std::vector<std::string> texts_;  // A's parts, read while its daemon ran
};

TEST_F(CopyLoadTwoSystems, ASystemHeldDownIsNeverLoadedItsLastRecordsStay) {
    ASSERT_EQ(ClientOfB([] { return Result(sys_setstate(nullptr, "NODEA", 'D', "lost")); }), "0/0");
    const int served = Served();
    for (const LookupKind& k : Lookups())
        EXPECT_EQ(ClientOfB([&k] {
            k.run();
            qdberrclr();
            return HeldRecords();
        }), "old - stale faults=0") << k.name;
    EXPECT_EQ(Served(), served);
}

TEST_F(CopyLoadTwoSystems, ALoadThatGetsNoAnswerKeepsTheOldRecordsStale) {
    // A's manager keeps "cacheServer": the request is taken in and nobody
    // answers it.
    Stop(daemons_["NODEA"]);
    EXPECT_EQ(ClientOfB([] {
        ::alarm(60);
        AUTO_QDB_LOCK(lk);
        lk.lock(-1);
        const int rc = cfgstore::LoadCopyWithin("NODEA", ShmMgr::findDbMgr("NODEA", 0), 1000);
        const std::string out = qdbfixture::ResultAndErrno(rc);
        lk.release();
        return out + " " + HeldRecords();
    }), "-1/9 old - stale faults=0");
}

TEST_F(CopyLoadTwoSystems, ALoadUnderTheLockWhileNoManagerListensFailsInItsWaitAndFreesTheLock) {
    // A holder of B's database lock loads A's copy while B's manager cannot
    // be reached (its socket moved away, as before a host that waits for
    // this very lock listens): the load fails within its wait, the copy
    // stays stale, and the lock is free for another process while the
    // holder still lives.
    std::string socket;
    ASSERT_EQ(portlib::platform::PipeNameToPath(GetMxrPipeName(), &socket, b_.dir), 0);
    int up[2], go[2];
    ASSERT_EQ(::pipe(up), 0);
    ASSERT_EQ(::pipe(go), 0);
    cfgtest::ChildResult holder;
    std::thread run([&] {
        holder = cfgtest::RunChild([&] {
            ::alarm(60);
            b_.Enter();
            qdbfixture::StartClient();
            AUTO_QDB_LOCK(lk);
            lk.lock(-1);
            (void)!::write(up[1], "l", 1);
            if (!ByteWithin(go[0], 60000)) return 3;
            const long failedBefore = SharedManagerPipe::FailedConnects();
            const int rc = cfgstore::LoadCopyWithin("NODEA", ShmMgr::findDbMgr("NODEA", 0), 1000);
            const std::string out = qdbfixture::ResultAndErrno(rc);
            const bool triedManager = SharedManagerPipe::FailedConnects() > failedBefore;
            lk.release();
            (void)!::write(up[1], "r", 1);
            cfgtest::Note(out + (triedManager ? " tried" : " not tried"));
            // Alive until the other process had the lock.
            return ByteWithin(go[0], 60000) ? 0 : 4;
        });
    });
    const bool locked = ByteWithin(up[0], 60000);
    const bool moved = locked && ::rename(socket.c_str(), (socket + ".away").c_str()) == 0;
    (void)!::write(go[1], "g", 1);
    const bool released = ByteWithin(up[0], 60000);
    if (moved) ::rename((socket + ".away").c_str(), socket.c_str());
    const std::string after = released ? ClientOfB(HeldRecords) : "";
    (void)!::write(go[1], "d", 1);
    run.join();
    for (int fd : {up[0], up[1], go[0], go[1]}) ::close(fd);
    ASSERT_TRUE(moved) << socket;
    EXPECT_TRUE(released) << holder.err;
    EXPECT_EQ(holder.exitCode, 0) << holder.err;
    EXPECT_EQ(holder.note, "-1/9 tried");
    EXPECT_EQ(after, "old - stale faults=0");
}

TEST_F(CopyLoadTwoSystems, AHolderKilledInTheMiddleOfALoadLeavesTheOldRecordsAndASoundSegment) {
    for (const char* place : {"copy-load-reply", "copy-swap"})
        for (const LookupKind& k : Lookups()) {
            SCOPED_TRACE(std::string(k.name) + " killed at " + place);
            cfgtest::ChildResult r = cfgtest::RunChild([&] {
                b_.Enter();
                qdbfixture::StartClient();
                ::setenv("HV_CRASH_AT", place, 1);
                k.run();
                return 0;
            });
            EXPECT_EQ(r.signal, SIGKILL) << r.err;
            // The next holder gets the lock abandoned: the half load is gone,
            // the old records are there, stale.
            EXPECT_EQ(ClientOfB(HeldRecords), "old - stale faults=0");
        }
    // And the next lookup loads the copy whole.
    EXPECT_EQ(ClientOfB([] {
        flg_test("NODEA", "anything", 0);
        qdberrclr();
        return HeldRecords();
    }), "- fresh valid faults=0");
}

TEST_F(CopyLoadTwoSystems, TheCacheServerNumbersEachOfItsRepliesAndKeepsTheirTextsAsBefore) {
    // The number rides in the reply-to mailbox; the data are the part's
    // text as ever, which is all that a loader of an older release reads.
    const std::vector<std::string> parts = PartsOfA();
    EXPECT_EQ(ClientOfB([&parts] {
        ::alarm(60);
        ProxyPostOffice proxy;
        const std::string mbox = cfgstore::NextReplyMailbox();
        if (proxy.CreateMailBox(mbox.c_str()) != Message::OKAY) return std::string("no mailbox");
        if (qdbsendmes(0, "NODEB", mbox.c_str(), "NODEA", cfgstore::kCacheServerMailbox, "@m", 2) != 0)
            return std::string("not sent");
        std::string out;
        for (int i = 0; i < cfgstore::kCacheReplyCount; ++i) {
            MessagePtr reply = proxy.RcvFromHostMbox("NODEA", mbox.c_str());
            if (!reply.Ok() || reply->GetLastErr() != Message::OKAY) break;
            out += std::string(out.empty() ? "" : " ") + reply->GetReplyToMbox().StrVal();
            if (std::string(reply->GetDataStr().View()) != "$" + parts.at(static_cast<std::size_t>(i)))
                out += "(other text)";
        }
        proxy.RemoveMailBox(mbox.c_str());
        return out;
    }), "cacheServer.0 cacheServer.1 cacheServer.2 cacheServer.3 cacheServer.4 cacheServer.5 cacheServer.6 "
        "cacheServer.7 cacheServer.8");
}

TEST_F(CopyLoadTwoSystems, RepliesInAnyOrderOrUnnumberedFromAnOlderPeerLoadTheCopyWhole) {
    // Each part in a place where, taken by position, another table's loader
    // would get it: the flags and the systems swapped, then all reversed.
    const std::vector<std::pair<const char*, std::vector<Sent>>> cases = {
        {"flags before systems", Numbered({0, 5, 2, 3, 4, 1, 6, 7, 8})},
        {"all reversed", Numbered({8, 7, 6, 5, 4, 3, 2, 1, 0})},
        {"stamp last", Numbered({1, 2, 3, 4, 5, 6, 7, 8, 0})},
        {"unnumbered, in order", {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {5, false}, {6, false},
                                  {7, false}, {8, false}}},
    };
    for (const auto& [name, sent] : cases) {
        // The copy stale again: only a whole load makes it valid.
        ClientOfB([] {
            AUTO_QDB_LOCK(lk);
            lk.lock(-1);
            ShmMgr::findDbMgr("NODEA", 0)->tStamp = QdbDbTime{0, 0};
            return std::string();
        });
        const Loaded got = LoadFromPlayedPeer(sent, 30000);
        EXPECT_EQ(got.result, "0/0 - fresh valid faults=0 NODEB") << name;
        EXPECT_EQ(got.refusals, std::vector<std::string>{}) << name;
    }
}

TEST_F(CopyLoadTwoSystems, RepliesThatMakeNoWholeCopyLeaveTheOldCopyAndSaySoOnce) {
    std::vector<Sent> mixedKinds = Numbered({0, 1, 2});
    mixedKinds.push_back({3, false});
    const struct {
        const char* name;
        std::vector<Sent> sent;
        unsigned waitMs;
        std::string fault;
    } cases[] = {
        {"a part missing", Numbered({0, 1, 2, 3, 4, 6, 7, 8}), 3000, "flags did not come within 3 s"},
        {"a part twice", Numbered({0, 1, 2, 3, 4, 4, 5, 6, 7, 8}), 30000, "part 4 (instances) came twice"},
        {"a part the copy does not have", Numbered({0, 1, 2, 9, 3, 4, 5, 6, 7, 8}), 30000,
         "a reply names a part the copy does not have (\"cacheServer.9\")"},
        {"numbered and unnumbered", mixedKinds, 30000, "an unnumbered reply came among numbered ones"},
        {"unnumbered, one short", {{0, false}, {1, false}, {2, false}}, 3000,
         "resource types, instances, flags, dependencies, equivalencies, paths did not come within 3 s"},
    };
    for (const auto& c : cases) {
        const Loaded got = LoadFromPlayedPeer(c.sent, c.waitMs);
        EXPECT_EQ(got.result, "-1/9 old - stale faults=0 NODEB") << c.name;
        EXPECT_EQ(got.refusals, std::vector<std::string>{"the copy of system \"NODEA\" is not loaded: " + c.fault +
                                                         "; the copy held stays"})
            << c.name;
    }
}

TEST_F(CopyLoadTwoSystems, EachLookupOfAnAliveSystemLoadsItsDatabaseOfNow) {
    for (const LookupKind& k : Lookups()) {
        // Stale again before each kind.
        ClientOfB([] {
            AUTO_QDB_LOCK(lk);
            lk.lock(-1);
            ShmMgr::findDbMgr("NODEA", 0)->tStamp = QdbDbTime{0, 0};
            return std::string();
        });
        EXPECT_EQ(ClientOfB([&k] {
            k.run();
            qdberrclr();
            return HeldRecords();
        }), "- fresh valid faults=0") << k.name;
    }
}

}  // namespace
