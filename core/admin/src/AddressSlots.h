// What each context of an adapter holds now. The adapter's registry address
// list is its configuration; a switch changes the live address at one
// position of that list and leaves the list as it is, so the address a
// switched position holds is recorded here, in
// $HV_SYSTEM_DIR/run/ipslots/<adapter>. A record is valid for one boot and
// one interface (its index); any other is ignored, as is one that does not
// parse. The record is locked (flock) from Open to the object's end, so that
// switches of one adapter's positions run one after another.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace ipslib {

struct AddressSlot {
    bool holds = false;          // false: the position was emptied
    std::uint32_t address = 0;   // network order, when it holds one
    std::string label;           // the label its address carries (or will)
};

class AddressSlots {
public:
    AddressSlots() = default;
    ~AddressSlots();
    AddressSlots(const AddressSlots&) = delete;
    AddressSlots& operator=(const AddressSlots&) = delete;

    // Opens (creating) and locks the adapter's record: 0 or an errno value
    // (EINVAL for a name that is no printable word of at most 15 bytes).
    int Open(const std::string& adapter, unsigned ifindex);

    // The recorded state of a position; false when nothing is recorded.
    bool Find(unsigned context, AddressSlot* slot) const;
    // True when a position other than `context` is recorded holding it.
    bool HeldElsewhere(unsigned context, std::uint32_t address) const;
    // A label that is no printable word of at most 15 bytes is kept as the
    // adapter's name.
    void Set(unsigned context, const AddressSlot& slot);
    // Rewrites the record in place (it is locked): 0 or an errno value.
    int Save();

    // Removes the adapter's record (after the registry was seeded from the
    // kernel, which then is the truth): 0 (also when there is none), or an
    // errno value.
    static int Forget(const std::string& adapter);
    static std::string Directory();

private:
    bool Parse(const std::string& text);
    std::string Format() const;

    int fd_ = -1;
    std::string adapter_;
    std::string stamp_;  // "boot <id> ifindex <n>"
    std::map<unsigned, AddressSlot> slots_;
};

}  // namespace ipslib
