// What each context of an adapter holds now. The adapter's registry address
// list is its configuration; a switch changes the live address of one
// context (one entry of that list) and leaves the list as it is, so the
// address a switched context holds is recorded here, in
// $HV_SYSTEM_DIR/run/ipcontexts/<adapter>. A record is valid for one boot and
// one adapter's identity (its interface index and its link-layer address, so
// that an adapter made again under the same index is another one); any
// other is ignored, as is one that does not parse.
//
// The record file is its own lock (flock), held from Open to the object's
// end, so that the switches of one adapter run one after another. Save
// locks the new file before it replaces the old one, so the lock holds
// across it (a switch saves before and after it changes the kernel); Erase
// removes the file the lock is on, so it is the holder's last step. Open,
// once it holds the lock, checks that the path still names the file it
// locked and takes the file the path names now when not.
//
// A switch records what it is about to do (a pending switch) before it
// changes the kernel, and replaces that with what the context holds once it
// is done; a pending switch found by the next holder of the lock was
// interrupted, and is completed or undone before anything else. So is the
// NetBIOS hook: the process it runs as is recorded (pid and start time)
// before it may run, and forgotten with the next write once it has ended; a
// hook found recorded by the next holder may still run, and is stopped
// before anything else.
#pragma once

#include "RouteNetlink.h"
#include "platform/ProcessIdentity.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ipslib {

struct ContextState {
    bool holds = false;          // false: the context's address was taken off
    std::uint32_t address = 0;   // network order, when it holds one
    std::string label;           // the label its address carries (or will)
    int prefix = -1;             // its prefix length; -1 when not recorded
};

// A switch of one context begun: the live address it takes off (none when
// `from.address` is 0) and the one it puts on (none when `to.address` is 0),
// each with its prefix and label.
struct PendingSwitch {
    unsigned context = 0;
    InterfaceAddress from;
    InterfaceAddress to;
};

class ContextRecord {
public:
    ContextRecord() = default;
    ~ContextRecord();
    ContextRecord(const ContextRecord&) = delete;
    ContextRecord& operator=(const ContextRecord&) = delete;

    // Opens (creating) and locks the adapter's record, reading it when it
    // was written for this boot and this identity (one printable word):
    // 0 or an errno value (EINVAL for a name that is no printable word of
    // at most 15 bytes; EBADMSG, the lock held, for a record of this boot
    // and identity that does not parse, unless takeDamaged: then it is
    // taken as empty).
    int Open(const std::string& adapter, const std::string& identity, bool takeDamaged = false);

    // The recorded state of a context; false when nothing is recorded.
    bool Find(unsigned context, ContextState* state) const;
    // True when a context other than `context` is recorded holding it.
    bool HeldElsewhere(unsigned context, std::uint32_t address) const;
    // A label that is no printable word of at most 15 bytes is kept as the
    // adapter's name.
    void Set(unsigned context, const ContextState& state);
    // The switch begun and not finished, if any; set before the kernel is
    // changed (and saved), cleared with the state it ended in.
    const std::optional<PendingSwitch>& Pending() const { return pending_; }
    void SetPending(const PendingSwitch& pending) { pending_ = pending; }
    void ClearPending() { pending_.reset(); }
    // The NetBIOS hook started and not seen to end, if any: the leader of
    // its process group.
    const std::optional<portlib::platform::ProcessIdentity>& Hook() const { return hook_; }
    void SetHook(const portlib::platform::ProcessIdentity& hook) { hook_ = hook; }
    void ClearHook() { hook_.reset(); }
    // Writes the record as a new file, locks it and renames it over the old
    // one, so the lock stays held: 0 or an errno value (then the old file
    // and its lock stay).
    int Save();
    // Removes the record while it is locked (after the registry was seeded
    // from the kernel, which then is the truth): 0 or an errno value. The
    // last step under the lock.
    int Erase();

    // Reads the record as Open does, without creating it and without
    // waiting: a shared lock is tried and let go again, so that a record a
    // switch holds now is not read. 0, ENOENT (no record), EWOULDBLOCK (a
    // switch holds it), EBADMSG (of this boot and identity, damaged) or
    // another errno value. Nothing is changed, nothing stays locked.
    int Inspect(const std::string& adapter, const std::string& identity);

    static std::string Directory();

private:
    // Reads the locked file and parses it for this identity: 0, EBADMSG or
    // an errno value.
    int ReadLocked(const std::string& identity, bool takeDamaged);
    // *ours set when the stamp is this boot's and this identity's.
    bool Parse(const std::string& text, bool* ours);
    std::string Format() const;
    std::string Path() const;

    int fd_ = -1;
    std::string adapter_;
    std::string stamp_;  // "boot <id> <identity>"
    std::map<unsigned, ContextState> contexts_;
    std::optional<PendingSwitch> pending_;
    std::optional<portlib::platform::ProcessIdentity> hook_;
};

}  // namespace ipslib
