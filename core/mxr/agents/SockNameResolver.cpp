/*
 * Resolves names on a helper thread while the loop only reads a map of answers. Known and Refresh
 * go through Ask, which queues the name in Shared and then either starts the thread or wakes it.
 * Serve takes names off the queue one at a time and resolves each one with the lock released. It
 * appends each answer and posts a single GenericTimeoutMsg per batch to the resolver through the
 * world's inbox. MsgHdlr then calls TakeAnswers, which updates the map and tells the waiting
 * set-up machines. Shared is held by shared_ptr on both sides, so the thread can outlive the
 * resolver.
 */
#include "SockNameResolver.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "BaseWorld.h"
#include "ClassDefine.h"
#include "GenericTimeoutMsg.h"
#include "SOCKCAMsgRcvrAddHostSM.h"
#include "SOCKCASetUpListenSM.h"
#include "SockNetConfig.h"
#include "SockTrace.h"
#include "WorldInbox.h"

MXR_LOCAL_CLASS_DEFINE(SockNameResolver);

namespace {

// Global and atomic, because tests set it from the loop while a helper thread may be reading it.
std::atomic<SockNameResolver::Lookup> g_lookup{nullptr};
std::atomic<bool> g_startFails{false};
constexpr std::int64_t kStartGapMs = 1000;

// A steady clock, so changes to the wall clock do not shorten or stretch the refresh and restart
// gaps.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// What the loop and the helper thread share; the thread holds it too, so it
// outlives a resolver whose world has gone.
struct SockNameResolver::Shared {
    std::mutex mu;
    std::condition_variable wake;
    std::deque<std::string> names;                               // to look up
    std::vector<std::pair<std::string, std::uint32_t>> answers;  // to take in
    // Many answers arriving in a row cost one posted message; TakeAnswers clears the flag when it
    // collects them.
    bool wakePosted = false;  // a wake-up is on its way to the loop
    bool ended = false;       // the resolver has gone: the thread ends
    // Set under the lock from the first queued name until the thread ends; Ask reads it to choose
    // between starting a thread and waking the running one.
    bool running = false;
    std::shared_ptr<WorldInbox> inbox;
    BaseAddrPtr loopSide;  // the resolver's address, for the wake-up
};

namespace {

void Serve(std::shared_ptr<SockNameResolver::Shared> shared);

}  // namespace

SockNameResolver::SockNameResolver() : State(std::make_shared<Shared>()) { MXR_METHOD_FRAME("SockNameResolver", 0); }

SockNameResolver::~SockNameResolver() {
    MXR_METHOD_FRAME("~SockNameResolver", 0);
    // What the loop handed the thread is let go of here, on the loop's thread.
    BaseAddrPtr loopSide;
    std::shared_ptr<WorldInbox> inbox;
    {
        std::lock_guard<std::mutex> hold(State->mu);
        State->ended = true;
        State->names.clear();
        loopSide = std::move(State->loopSide);
        inbox = std::move(State->inbox);
    }
    // Wakes an idle thread so that it sees ended and exits.
    State->wake.notify_all();
}

void SockNameResolver::SetLookup(Lookup lookup) { g_lookup.store(lookup); }
void SockNameResolver::SetThreadStartFails(bool fails) { g_startFails.store(fails); }

bool SockNameResolver::LoopbackReportDue(const std::string& name) {
    Entry& entry = Names[name];
    if (entry.loopbackReported) return false;
    entry.loopbackReported = true;
    return true;
}

bool SockNameResolver::Known(const std::string& name, std::uint32_t* addr) {
    in_addr dotted{};
    // A dotted address answers itself, gets no map entry and uses no thread.
    if (::inet_pton(AF_INET, name.c_str(), &dotted) == 1) {
        *addr = dotted.s_addr;
        return true;
    }
    Entry& entry = Names[name];
    // Ask does nothing if this name is already in flight, so repeated calls queue it only once.
    if (!entry.known) {
        Ask(name, entry);
        return false;
    }
    *addr = entry.addr;
    return true;
}

void SockNameResolver::Refresh(const std::string& name) {
    in_addr dotted{};
    // Empty names and dotted addresses are never looked up.
    if (name.empty() || ::inet_pton(AF_INET, name.c_str(), &dotted) == 1) return;
    Entry& entry = Names[name];
    // For example, an answer taken in at 10000 ms is not asked again at 13000 ms (a gap of 3000 <
    // 5000) but is asked again at 15500 ms. An unknown name is always passed on to Ask.
    if (entry.known && NowMs() - entry.answeredAtMs < RefreshGapMs) return;
    Ask(name, entry);
}

std::uint64_t SockNameResolver::GetAnswered() const { return Answered; }

void SockNameResolver::Ask(const std::string& name, Entry& entry) {
    // The asking flag keeps at most one look-up of a name in flight.
    if (entry.asking || name.empty()) return;
    BaseWorld* world = BaseWorld::GetWorldPtr();
    if (world == nullptr) return;
    std::shared_ptr<Shared> shared = State;
    bool start = false;
    {
        std::lock_guard<std::mutex> hold(shared->mu);
        // The inbox is opened on the first ask. loopSide is this resolver's own address, so the
        // helper's wake-ups reach MsgHdlr. If the inbox cannot be opened, asking stays false and a
        // later call tries again.
        if (!shared->inbox) {
            shared->inbox = world->OpenInbox();
            shared->loopSide = BaseAddrPtr(GetAddrPtr());
        }
        if (!shared->inbox) return;
        start = !shared->running;
        // After a failed start the next one waits its turn: the name is
        // asked again by a later look-up.
        if (start && NowMs() < NextStartMs) return;
        shared->names.push_back(name);
        // Set before the thread exists, so a following Ask wakes this thread rather than starting
        // a second one.
        shared->running = true;
    }
    // On a failed start the queue is emptied and asking is left false, so the name is asked again
    // by a later look-up.
    if (start && !StartThread()) {
        std::lock_guard<std::mutex> hold(shared->mu);
        shared->names.clear();
        shared->running = false;
        return;
    }
    // A newly started thread needs no notify: its first wait finds the name already queued.
    if (!start) shared->wake.notify_one();
    entry.asking = true;
}

bool SockNameResolver::StartThread() {
    // The thread takes no signal: it starts with all of them blocked, and
    // this thread's mask is put back whatever the start's outcome.
    sigset_t all;
    sigset_t before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    std::string failure;
    try {
        // The test switch throws the same kind of error that std::thread throws when it cannot
        // create a thread.
        if (g_startFails.load()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        // The thread is detached and holds its own reference to State, so it needs no join and
        // Shared lives as long as the thread.
        std::thread(Serve, State).detach();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (failure.empty()) {
        // The recovery is reported only after a failure was reported, so a normal first start
        // writes nothing.
        if (StartFailed) SockEventReport("sockagent: the name resolver thread has started");
        StartFailed = false;
        return true;
    }
    // For example, a start that fails at 5000 ms blocks any new start until 6000 ms; until then
    // Ask returns before queuing the name.
    NextStartMs = NowMs() + kStartGapMs;
    if (!StartFailed)
        SockEventReport("sockagent: the name resolver thread cannot start (" + failure +
                        "): no name is looked up until it does; tried again with the next look-up");
    StartFailed = true;
    return false;
}

BaseMsgRcvr::enMsgResult SockNameResolver::MsgHdlr(const BaseMsgPtr& msg, const BasePktCtrlPtr& ctrl) {
    MXR_METHOD_FRAME("MsgHdlr", 2);
    static_cast<void>(ctrl);
    // The helper's wake-ups are GenericTimeoutMsg; any other message is left to other handlers.
    if (!msg.Ok() || !msg->IsOfType(GenericTimeoutMsg::ClassCode)) return NOTPROCESSED;
    TakeAnswers();
    return PROCESSED;
}

void SockNameResolver::TakeAnswers() {
    std::vector<std::pair<std::string, std::uint32_t>> answers;
    {
        std::lock_guard<std::mutex> hold(State->mu);
        // The answers are swapped out under the lock and handled outside it. Clearing wakePosted
        // here makes the next answer post a fresh wake-up.
        answers.swap(State->answers);
        State->wakePosted = false;
    }
    const std::int64_t now = NowMs();
    std::vector<std::string> learnt;
    for (const auto& [name, addr] : answers) {
        Entry& entry = Names[name];
        // A new answer is news: set-ups waiting for it try now, and a
        // loopback answer is reported anew.
        if (!entry.known || entry.addr != addr) {
            entry.loopbackReported = false;
            if (addr != 0) learnt.push_back(name);
        }
        entry.addr = addr;
        entry.known = true;
        // With asking cleared, Refresh can ask for this name again once the gap has passed.
        entry.asking = false;
        entry.answeredAtMs = now;
        ++Answered;
    }
    // The set-ups are told only after every entry of the batch is updated, so any look-up they
    // make now finds all the new answers.
    for (const std::string& name : learnt) {
        SOCKCAMsgRcvrAddHostSM::AddressLearnt(bStr(name.c_str()));
        SOCKCASetUpListenSM::AddressLearnt(bStr(name.c_str()));
    }
}

namespace {

void Serve(std::shared_ptr<SockNameResolver::Shared> shared) {
    std::unique_lock<std::mutex> hold(shared->mu);
    for (;;) {
        // The thread sleeps until a name is queued or the resolver has gone.
        shared->wake.wait(hold, [&] { return shared->ended || !shared->names.empty(); });
        if (shared->ended) break;
        const std::string name = shared->names.front();
        shared->names.pop_front();
        // The lock is released during the look-up, which may take seconds, so the loop can queue
        // names and the destructor can set ended without waiting.
        hold.unlock();
        const SockNameResolver::Lookup lookup = g_lookup.load();
        const std::uint32_t addr = lookup != nullptr ? lookup(name.c_str()) : ResolveHostAddress(name.c_str());
        hold.lock();
        // If the resolver went during the look-up, the answer is dropped and the moved-out inbox
        // is never used.
        if (shared->ended) break;
        shared->answers.emplace_back(name, addr);
        if (!shared->wakePosted) {
            shared->wakePosted = true;
            BaseMsgPtr wake(new GenericTimeoutMsg(shared->loopSide));
            // A failed post means the world has gone, so the thread ends and leaves any queued
            // names unanswered.
            if (shared->inbox->Post(wake) != 0) break;  // the world has gone
        }
    }
    // Still under the lock, so the next Ask sees the thread gone and starts a new one.
    shared->running = false;
}

}  // namespace
