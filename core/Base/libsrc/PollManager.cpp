#include "PollManager.h"

#include <algorithm>
#include <new>

#include "BasePtrLstIter.h"
#include "FuncInfo.h"
#include "MxrAssert.h"

#define POLLMGR_FRAME(func, parms) MXR_FRAME("PollManager", (func), (parms), "PollManager.c")

using portlib::platform::FdKind;

namespace {
template <class T>
void EraseValue(std::vector<T>& v, const T& x) {
    v.erase(std::remove(v.begin(), v.end(), x), v.end());
}
}  // namespace

PollManager::PollManager()
    : PollfdPtr(nullptr),
      PollAdptrWorkLst(nullptr),
      PollfdCnt(0),
      turnCnt(0),
      turnPos(0),
      inTurn(false),
      serving(false),
      lastTurnCnt(0),
      nextSeq(0),
      turnNo(0),
      pollsSinceKernel(0) {
    POLLMGR_FRAME("PollManager", 0);
}

PollManager::~PollManager() {
    POLLMGR_FRAME("~PollManager", 0);
    DeRegisterAll();
    delete[] PollfdPtr;
    delete[] PollAdptrWorkLst;
}

void PollManager::Grow(int needed) {
    POLLMGR_FRAME("Grow", 1);
    const int cnt = needed + 5;
    hv::pollfd* tmpPollFdPtr = new (std::nothrow) hv::pollfd[cnt];
    MXR_ASSERT(tmpPollFdPtr != 0, "tmpPollFdPtr != 0", "PollManager");
    auto** tmpAdptrLst = new (std::nothrow) BasePollAdptr*[cnt];
    MXR_ASSERT(tmpAdptrLst != 0, "tmpAdptrLst != 0", "PollManager");
    for (int i = 0; i < cnt; ++i) tmpPollFdPtr[i] = {-1, 0, 0};
    for (int i = 0; i < lastTurnCnt; ++i) tmpPollFdPtr[i] = PollfdPtr[i];
    delete[] PollfdPtr;
    delete[] PollAdptrWorkLst;
    PollfdPtr = tmpPollFdPtr;
    PollAdptrWorkLst = tmpAdptrLst;
    PollfdCnt = cnt;
}

// Sets one of m's flags and keeps the list of members with it set in step.
// The list's order does not count (a poll sorts what it serves): the last
// one takes the place of one that leaves.
template <class Member>
void SetListed(Member& m, bool Member::*flag, std::vector<Member*>& listed, bool on) {
    if (m.*flag == on) return;
    m.*flag = on;
    if (on) {
        listed.push_back(&m);
        return;
    }
    auto it = std::find(listed.begin(), listed.end(), &m);
    if (it == listed.end()) return;
    *it = listed.back();
    listed.pop_back();
}

void PollManager::SetWritable(Member& m, bool on) { SetListed(m, &Member::writable, writable, on); }

void PollManager::SetReadable(Member& m, bool on) { SetListed(m, &Member::readable, readable, on); }

// The bookkeeping below runs several times a turn and opens no trace frame
// (a frame costs a test on entry and exit, and a full call frame besides); a
// traced run still shows every poll and every adapter served in it.
void PollManager::Apply(Member& m, int fd, short events) {
    // Learned by the adapter once for its descriptor (again only when it
    // forgets it).
    const FdKind kind = fd < 0                     ? FdKind::Invalid
                        : fd == m.adptr->KnownFd ? m.adptr->KnownKind
                                                 : m.adptr->FdKindOf(fd);
    if (fd != m.fd) {
        if (m.fd >= 0) {
            if (m.inSet >= 0) waitSet.Remove(m.fd, m.inSet);
            EraseValue(byFd[static_cast<std::size_t>(m.fd)], &m);
        }
        m.inSet = -1;
        m.blocked = false;
        SetReadable(m, false);  // expected on the descriptor it no longer shows
        m.fd = fd;
        if (fd >= 0) {
            if (static_cast<std::size_t>(fd) >= byFd.size()) byFd.resize(static_cast<std::size_t>(fd) + 1);
            byFd[static_cast<std::size_t>(fd)].push_back(&m);
        }
    }
    if (kind != m.kind) m.blocked = false;
    m.kind = kind;
    m.events = events;
    // A pipe, or a stream socket, can take bytes until a write says
    // otherwise: no need to ask the kernel (and to tell it each time the
    // wish comes and goes).
    const bool streams = m.kind == FdKind::Pipe || m.kind == FdKind::NetSocket;
    const bool assume = m.tells && streams && (events & POLLOUT) != 0 && !m.blocked;
    const short want = assume ? static_cast<short>(events & ~POLLOUT) : events;
    if (fd >= 0 && (want != m.inSet || kind != m.inSetKind)) {
        waitSet.Put(fd, want, m.kind, m.inSet);
        m.inSet = want;
        m.inSetKind = kind;
    }
    SetWritable(m, assume);
}

void PollManager::Refresh(Member& m) {
    hv::pollfd p{-1, 0, 0};
    m.adptr->PopulatePollInfo(&p);
    Apply(m, p.fd, p.events);
}

void PollManager::AddToTurn(Member& m, short revents, std::vector<Member*>& into) {
    if (m.turnMark != turnNo) {
        m.turnMark = turnNo;
        m.turnEvents = revents;
        into.push_back(&m);
    } else {
        m.turnEvents = static_cast<short>(m.turnEvents | revents);
    }
}

BasePollAdptr::enWork PollManager::PollForWork(int timeoutMs, bool mustAskKernel) {
    POLLMGR_FRAME("PollForWork", 2);
    MXR_ASSERT(!inTurn, "!inTurn", "PollManager");
    // Traced, the list is asked as it always was.
    const int n = FuncInfo::MayTrace() ? PollAdptrLst.GetItemCnt() : registeredCnt;
    if (n > PollfdCnt) Grow(n);

    inTurn = true;
    turnCnt = 0;
    ++turnNo;
    // One adapter may de-register another (or itself) while it fills in
    // its entry: an adapter de-registered during the poll is kept alive
    // until it ends (DeRegister), and one no longer registered is skipped.
    if (!everyPoll.empty() || !dirty.empty()) {
        asked.clear();
        for (Member* m : everyPoll) asked.emplace_back(m->adptr, m->seq);
        RefreshAsked();
    }

    // Output assumed possible, or input expected, is work at hand: no
    // waiting. A poll that may not wait then asks the kernel only once in
    // PollsPerKernelLook (the others, and the turn's wait, ask when their
    // time comes).
    bool askKernel = true;
    int wait = timeoutMs;
    if (!writable.empty() || !readable.empty()) {
        wait = 0;
        if (timeoutMs == 0 && !mustAskKernel && ++pollsSinceKernel < PollsPerKernelLook) askKernel = false;
    }
    news.clear();
    if (askKernel) {
        pollsSinceKernel = 0;
        // A failed wait is not reported: the adapters are served all the same.
        static_cast<void>(waitSet.Wait(news, wait));
    }

    turn.clear();
    for (const portlib::platform::DescriptorNews& nw : news) {
        if (nw.fd < 0 || static_cast<std::size_t>(nw.fd) >= byFd.size()) continue;
        for (Member* m : byFd[static_cast<std::size_t>(nw.fd)])
            AddToTurn(*m, static_cast<short>(nw.revents & (m->events | POLLERR | POLLHUP)), turn);
    }
    for (Member* m : readable) AddToTurn(*m, static_cast<short>(POLLIN & m->events), turn);
    for (Member* m : writable) AddToTurn(*m, POLLOUT, turn);
    for (Member* m : everyPoll) AddToTurn(*m, 0, turn);
    // Into registration order. A turn serves a handful of adapters, mostly
    // in order already: an insertion sort does it in a few comparisons.
    for (std::size_t i = 1; i < turn.size(); ++i) {
        Member* const m = turn[i];
        std::size_t j = i;
        for (; j > 0 && turn[j - 1]->seq > m->seq; --j) turn[j] = turn[j - 1];
        turn[j] = m;
    }

    turnSeq.resize(turn.size());
    turnAssumed.resize(turn.size());
    for (Member* m : turn) {
        // Entries with no news for an adapter that tells its changes have
        // nothing to serve (a descriptor shared with another adapter).
        if (m->tells && m->turnEvents == 0) continue;
        PollAdptrWorkLst[turnCnt] = m->adptr;
        PollfdPtr[turnCnt] = {m->fd, m->events, m->turnEvents};
        turnSeq[turnCnt] = m->seq;
        turnAssumed[turnCnt] = static_cast<unsigned char>((m->writable ? 1 : 0) | (m->blocked ? 2 : 0));
        ++turnCnt;
    }
    // Entries of the last poll beyond this one's are never ready.
    for (int i = turnCnt; i < lastTurnCnt; ++i) PollfdPtr[i] = {-1, 0, 0};
    lastTurnCnt = turnCnt;

    serving = true;
    BasePollAdptr::enWork result = BasePollAdptr::NOWORK;
    for (turnPos = 0; turnPos < turnCnt; ++turnPos) {
        BasePollAdptr* a = Adptr(turnPos);
        if (a == nullptr) continue;
        const short revents = PollfdPtr[turnPos].revents;
        const BasePollAdptr::enWork work = a->ProcessRevents(&PollfdPtr[turnPos]);
        if (work != BasePollAdptr::NOWORK) result = BasePollAdptr::DIDWORK;
        // Only a pipe taken to be writable, or one waiting to be, may change
        // its way of waiting here.
        const unsigned char mode = turnAssumed[turnPos];
        if (mode == 0 || ((mode & 1) && work != BasePollAdptr::NOWORK) || ((mode & 2) && !(revents & POLLOUT)))
            continue;
        Member* found = Find(a);
        if (found == nullptr || found->seq != turnSeq[turnPos] || found->dirty) continue;
        Member& m = *found;
        if ((mode & 1) && work == BasePollAdptr::NOWORK && m.writable) {
            // It wanted to write and could not: the kernel says when it can.
            m.blocked = true;
            Apply(m, m.fd, m.events);
        } else if (m.blocked && (revents & POLLOUT)) {
            m.blocked = false;
            Apply(m, m.fd, m.events);
        }
    }
    EndTurn();
    asked.clear();
    return result;
}

PollManager::Member* PollManager::FindInMap(BasePollAdptr* adptr) {
    // Registered here and, later, with another manager too.
    auto it = members.find(adptr);
    return it != members.end() ? &it->second : nullptr;
}

void PollManager::RefreshSole() {
    // One adapter to ask: no other record in the list that a
    // de-registration while it is asked could take away.
    Member& m = *dirty.front();
    dirty.clear();
    m.dirty = false;
    Refresh(m);
}

void PollManager::RefreshListed() {
    for (Member* m : dirty) {
        m->dirty = false;
        asked.emplace_back(m->adptr, m->seq);
    }
    dirty.clear();
    // One adapter may de-register another (or itself) while it fills in its
    // entry: it is kept alive until the poll ends (DeRegister).
    for (const auto& [adptr, seq] : asked) {
        Member* m = Find(adptr);
        if (m != nullptr && m->seq == seq) Refresh(*m);
    }
}

void PollManager::RefreshChanged() {
    POLLMGR_FRAME("RefreshChanged", 0);
    MXR_ASSERT(!inTurn, "!inTurn", "PollManager");
    if (dirty.empty() || !everyPoll.empty()) return;
    // A poll of its own that serves nobody: adapters de-registered while
    // they are asked stay alive until it ends.
    inTurn = true;
    turnCnt = 0;
    ++turnNo;
    asked.clear();
    RefreshAsked();
    asked.clear();
    // Nobody was served: only the adapters retired meanwhile are released
    // (a traced run shows the end of the poll as it always did).
    if (anyRetired || FuncInfo::MayTrace()) {
        EndTurn();
        return;
    }
    inTurn = false;
}

void PollManager::EndTurn() {
    // Out of the turn first: destructors run by the releases below may
    // de-register other adapters or start a new poll later.
    inTurn = false;
    serving = false;
    turnCnt = 0;
    turnPos = 0;
    if (!anyRetired && !FuncInfo::MayTrace()) return;
    anyRetired = false;
    BasePtr gone;
    while (turnRetired.Remove(gone)) gone = BasePtr();
}

void PollManager::Register(const BasePollAdptrPtr& adptr) {
    POLLMGR_FRAME("Register", 1);
    auto* a = static_cast<BasePollAdptr*>(static_cast<const BasePtr&>(adptr).GetPtr());
    if (a == nullptr) return;
    PollAdptrLst.Append(adptr);
    ++registeredCnt;
    Member& m = members[a];
    // Registered twice, it is still served once per poll.
    if (m.registrations++ > 0) return;
    m.owner = this;
    m.adptr = a;
    a->Membership = &m;
    m.seq = nextSeq++;
    m.tells = a->TellsInterestChanges() != 0;
    // Its descriptor's kind is learned anew for this registration.
    a->ForgetFdKind();
    a->Manager = this;
    a->InputExpected = false;  // said again with its next read
    if (m.tells) {
        m.dirty = true;
        dirty.push_back(&m);
    } else {
        everyPoll.push_back(&m);
    }
}

void PollManager::Forget(Member& m) {
    POLLMGR_FRAME("Forget", 1);
    Apply(m, -1, 0);
    SetWritable(m, false);
    SetReadable(m, false);
    EraseValue(everyPoll, &m);
    if (m.dirty) EraseValue(dirty, &m);
    if (m.adptr->Manager == this) {
        m.adptr->Manager = nullptr;
        m.adptr->InputExpected = false;
    }
    if (m.adptr->Membership == &m) m.adptr->Membership = nullptr;
}

int PollManager::DeRegister(BasePollAdptr* adptr) {
    POLLMGR_FRAME("DeRegister", 1);
    if (adptr == nullptr) return 0;
    // Held across the removal: the list's reference may be the last one.
    BasePollAdptrPtr keep(adptr);
    if (!PollAdptrLst.RemoveItem(keep)) return 0;
    --registeredCnt;
    auto it = members.find(adptr);
    if (it != members.end() && --it->second.registrations == 0) {
        Forget(it->second);
        members.erase(it);
    }
    if (inTurn) {
        // Not to be called again in this poll (its own turn, if it is the one
        // being served, ends normally), kept alive until the poll ends.
        turnRetired.Append(keep);
        anyRetired = true;
        for (int i = serving ? turnPos : 0; i < turnCnt; ++i) {
            if (Adptr(i) == adptr) {
                PollAdptrWorkLst[i] = nullptr;
                PollfdPtr[i] = {-1, 0, 0};
                break;
            }
        }
    }
    return 1;
}

void PollManager::DeRegisterAll() {
    POLLMGR_FRAME("DeRegisterAll", 0);
    // One at a time: a destructor run by a release may de-register others.
    for (;;) {
        BasePtr first = BasePtrLstIter(PollAdptrLst).First();
        if (first.GetPtr() == nullptr) break;
        DeRegister(static_cast<BasePollAdptr*>(first.GetPtr()));
    }
}

bool PollManager::NothingAtHand() const {
    return everyPoll.empty() && dirty.empty() && writable.empty() && readable.empty() && !waitSet.MayHoldNews();
}

void PollManager::InterestChanged(BasePollAdptr* adptr) {
    Member* m = Find(adptr);
    if (m == nullptr || !m->tells || m->dirty) return;
    m->dirty = true;
    dirty.push_back(m);
}

void PollManager::InputExpected(BasePollAdptr* adptr, bool more) {
    Member* m = Find(adptr);
    // Only an adapter that tells its changes is served without news.
    if (m == nullptr || !m->tells) return;
    SetReadable(*m, more && m->fd >= 0);
}

BasePollAdptrLst& PollManager::GetPollAdptrLst() {
    POLLMGR_FRAME("GetPollAdptrLst", 0);
    return PollAdptrLst;
}

hv::pollfd* PollManager::GetPollfdPtr() const {
    POLLMGR_FRAME("GetPollfdPtr", 0);
    return PollfdPtr;
}

BasePollAdptr* const* PollManager::GetPollAdptrWorkLst() const {
    POLLMGR_FRAME("GetPollAdptrWorkLst", 0);
    return PollAdptrWorkLst;
}

int PollManager::GetPollfdCnt() const {
    POLLMGR_FRAME("GetPollfdCnt", 0);
    return PollfdCnt;
}
