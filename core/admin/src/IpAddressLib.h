// The IP address library of the address tools: changes an adapter's IPv4
// addresses while the system runs (by route netlink) and reads and rewrites
// the adapter settings in the registry (AdapterSettings.h). Every function
// returns 1 on success and 0 on failure; what it prints goes to the
// standard output. One thread at a time.
//
// An adapter's n-th address (its context n) is the n-th entry of its
// registry address list, the list addrshow -a prints. A switch changes the
// live address of that context and leaves the list as configured; what a
// switched context holds since is recorded (ContextRecord.h). NetBIOS and
// the datagram receiver learn of a change of the first address through one
// hook (NetbiosHook.h); without one configured the hook succeeds doing
// nothing.
#pragma once

#include "AdapterSettings.h"
#include "ContextRecord.h"
#include "RouteNetlink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ipslib {

// A change checked and resolved: the context's live address now, and the
// label the new one gets (the one its context's address carries).
struct IpChange {
    std::uint32_t address = 0;  // network order; 0 takes the context's address off
    int prefix = 0;
    std::string adapter;
    unsigned ifindex = 0;
    unsigned context = 0;
    bool live = false;          // the context holds an address on the interface
    InterfaceAddress current;   // that address, when live
    std::string label;
};

// What a context holds once a switch ended (or an interrupted one was
// settled): the new address (or none, when it was to be taken off), its
// address as before, or none where the old one could not be put back.
enum class SwitchEnd { Switched, Unchanged, Lost };

// One switch of one context, from its check to its record under one hold
// of the adapter's record lock, so that no other switch of the adapter
// comes between. The record says what the switch is about to do before the
// kernel changes (Begin), and what the context holds once it is done
// (Finish); a switch interrupted in between is completed or undone by the
// next holder of the lock (Open).
class ContextSwitch {
public:
    // Locks the adapter's record and settles a switch that was interrupted:
    // a hook call it left running is stopped first (0 after the message when
    // it cannot be); when the kernel holds its new address the switch is
    // completed, else its old address is put back unless an adapter holds it
    // now; for the first address NetBIOS then learns what the context holds
    // (as it does after a hook call cut short with no switch pending), the
    // last hook call. 1, or 0 after the message (an adapter the kernel
    // does not know, or a name no record can have: *unknown set, nothing
    // printed). A damaged record of this boot is refused after the
    // message, unless takeDamaged (seeding, which removes it): then it is
    // taken as empty.
    int Open(const char* adapter, bool* unknown = nullptr, bool takeDamaged = false);
    // Removes the record, still locked, after Open (once the registry was
    // seeded from the kernel, which then is the truth): 0 or an errno value.
    int EraseRecord() { return record_.Erase(); }
    // Open, then the check: 1, or 0 after the message: a bad address or one
    // that cannot serve (loopback, multicast, broadcast, reserved, its
    // subnet's network or broadcast address), a mask with a hole or without
    // a network bit (0.0.0.0), an
    // adapter the kernel or the registry does not know, a context past the
    // end of its address list, or a new address this adapter holds in
    // another context or another adapter holds. Nothing changes.
    int Prepare(const char* address, const char* mask, unsigned context, const char* adapter);
    // Records the switch as begun: 1, or 0 after the message (then nothing
    // changed).
    int Begin();
    // The context's address goes (promote_secondaries set first, so that
    // the subnet's other addresses stay) and the new one comes, unless it is
    // 0.0.0.0; the same address and mask again is refreshed in place. The
    // new address is added only when no other adapter holds it (checked
    // again with the add, under a lock all adapters share). 1, or 0 after
    // the message; Finish says what the adapter holds either way.
    int Apply();
    // Tells the NetBIOS hook of the first address, the hook's process
    // recorded before it runs and forgotten once it has ended, so that a
    // hook call this process leaves behind (it was killed) is stopped by the
    // next holder of the lock. 1, or 0 after the message.
    int TellNetbios(const char* address, const char* mask);
    // Settles the switch as the kernel has it (an old address taken off
    // and no new one on is put back) and records what the context holds.
    // A record that cannot be written is said on the standard output; the
    // switch stays recorded as begun, and the next Open completes it.
    SwitchEnd Finish();
    const IpChange& Change() const { return change_; }

    // What each position of the configured list holds now, "address mask"
    // (an emptied one "0.0.0.0" and its mask), after Open.
    std::vector<std::pair<std::string, std::string>> Held(const AdapterSettings& settings) const;

private:
    // Makes the kernel and the record's state of the pending switch agree;
    // the pending switch stays in the record until it is saved. An old
    // address is put back as a switch adds one: under the directory lock,
    // and only when no adapter holds it (else the context is left empty and
    // that is said: Lost).
    SwitchEnd Settle(const PendingSwitch& pending);

    ContextRecord record_;
    IpChange change_;
};

// What a look at an adapter's address record finds, taken without its lock
// and changing nothing (addrshow): a switch (or its NetBIOS hook call) that
// was interrupted and waits to be settled, in *context; a switch running
// now; a damaged record; one that cannot be read. An adapter the kernel
// does not know has no record (Clean).
enum class RecordLook { Clean, Interrupted, Running, Damaged, Unreadable };
RecordLook LookAtRecord(const char* adapter, unsigned* context);

// A switch of one context in one call: Prepare, Apply and Record. Address
// "0.0.0.0" takes the context's address off the interface; any other
// replaces the context's address, or fills an emptied context. The
// adapter's other addresses stay as they are.
int SetIpAddress(const char* address, const char* mask, unsigned context, const char* adapter);

// The NetBIOS hook for the adapter's first address (outside a switch: its
// process is not recorded); on success, the result of InformBrowser for the
// adapter's NetBIOS device.
int SetNbtIpAddress(const char* address, const char* mask, const char* adapter);
// The datagram receiver's part, carried by the same hook: always 1.
int InformBrowser(const char* transportDevice);

// The NetBIOS device path of an adapter: "\Device\NetBT_<adapter>".
std::string NbtDevicePath(const std::string& adapter);

// Tcpip\Linkage's Bind (at most 1024 bytes): the last path component of
// each entry.
int GetBoundAdapters(std::vector<std::string>* adapters);
int GetFirstBoundAdapter(std::string* adapter);
// The n-th (from 1) entry of NetBT\Linkage's Export and its last component.
int GetNbtDevice(std::string* path, std::string* name, unsigned n);

// By text: found, the index and *notFound 0; else the count and *notFound 1.
int FindIpAddress(const std::string& adapter, const std::string& address, unsigned* index, int* notFound);
// By value (inet_addr) over the bound adapters in order.
int FindAdapterByAddress(const std::string& address, std::string* adapter, unsigned* index);

// Registry list edits; each fails when a list would not fit its 1024 bytes.
int AppendIpAddress(const std::string& adapter, const std::string& address, const std::string& mask);
int ReplaceIpAddress(const std::string& adapter, unsigned index, const std::string& address,
                     const std::string& mask);
int RemoveIpAddress(const std::string& adapter, unsigned index);

}  // namespace ipslib
