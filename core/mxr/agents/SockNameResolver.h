// The addresses of the names the socket agent deals in (the remote aliases
// of its paths), learnt off the loop: a helper thread calls the resolver,
// which may take seconds (a name server that does not answer), and hands
// each answer back through the world's inbox. The loop only ever reads what
// is known; a name not known yet is asked for and the caller tries again
// when the answer is in (connect set-ups waiting for it are told at once).
// A dotted IPv4 address is its own answer and needs no thread.
//
// A name is asked again (Refresh) at most every few seconds and never twice
// at once, so neither strangers nor failing connects can queue look-ups
// faster than the resolver answers them. The helper thread starts with the
// first look-up, takes no signals, and ends on its own once the world that
// started it has gone. A thread that cannot start (no memory, the process's
// thread limit) is reported to the event log and started again by a later
// look-up, at most once a second; the agent serves on meanwhile.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "BaseMsgRcvr.h"

class SockNameResolver : public BaseMsgRcvr {
    MXR_LOCAL_CLASS(SockNameResolver, BaseMsgRcvr);
    MXR_FIELDS();

public:
    // The look-up the helper thread makes: a name's IPv4 address in network
    // byte order, 0 when it does not resolve.
    using Lookup = std::uint32_t (*)(const char* name);
    // How long an answer stands before Refresh asks again.
    static constexpr int RefreshGapMs = 5000;

    SockNameResolver();
    ~SockNameResolver() override;

    // The loop's thread. True with *addr when an answer for name is known
    // (0: it does not resolve); false when none is yet, and one is asked for.
    bool Known(const std::string& name, std::uint32_t* addr);
    // Asks for a fresh answer for name, unless one is under way or the last
    // one is younger than RefreshGapMs.
    void Refresh(const std::string& name);
    // Answers taken in from the helper thread so far.
    std::uint64_t GetAnswered() const;

    // The helper thread's wake-up: the answers waiting are taken in.
    enMsgResult MsgHdlr(const BaseMsgPtr& msg, const BasePktCtrlPtr& ctrl) override;

    // The look-up of every resolver from now on (tests put a slow one in);
    // null puts the system's resolver back.
    static void SetLookup(Lookup lookup);
    // Tests: while set, the helper thread fails to start as a full process
    // would make it fail.
    static void SetThreadStartFails(bool fails);

    // Whether the report that name resolves only to a loopback address is
    // still to be written: true once for each answer (a new answer that
    // differs makes it due again).
    bool LoopbackReportDue(const std::string& name);

    // What the loop and the helper thread share (SockNameResolver.cpp).
    struct Shared;

private:
    struct Entry {
        std::uint32_t addr = 0;
        bool known = false;
        bool asking = false;
        bool loopbackReported = false;
        std::int64_t answeredAtMs = 0;
    };
    void Ask(const std::string& name, Entry& entry);
    // Starts the helper thread; false (reported) when it cannot start.
    bool StartThread();
    void TakeAnswers();

    std::map<std::string, Entry> Names;
    std::shared_ptr<Shared> State;
    std::uint64_t Answered = 0;
    std::int64_t NextStartMs = 0;  // no start tried before then after a failed one
    bool StartFailed = false;      // the last start failed (reported once)
};
MXR_COMPANIONS(SockNameResolver);
