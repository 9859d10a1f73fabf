// addrswitch <Address> <SubnetMask> <NetCard> <Context>: moves one IPv4
// address of an adapter (its context: the Context-th of its registry address
// list, 0 the first) to a new address and mask while the system runs; its
// other addresses stay. The registry settings stay as they are. The whole
// switch, from its check to its record, holds the adapter's record lock: a
// refused switch changes nothing, and an address that cannot be added puts
// the old one back. The record says what the switch is about to do before
// the kernel changes, and the NetBIOS hook's process before it runs, so that
// a switch killed at any step is completed or undone by the next one (or by
// hvreg adapters), its hook call stopped first.
// Exit 0 switched; 1 usage or unreadable settings; 2 the switch was refused
// or failed, the context holding its address as before; 3 the NetBIOS hook
// refused (context 0 only); 4 the switch failed and the old address could
// not be put back: the context holds no address.
#include "HelpOption.h"
#include "IpAddressLib.h"
#include "IpText.h"
#include "TestKillPoint.h"
#include "platform/WholeNumber.h"

#include <cstdio>

namespace {

int Usage() {
    std::printf("Usage:   addrswitch <Address> <SubnetMask> <NetCard> <Context>\n"
                "Example: addrswitch 10.0.0.5 255.255.255.0 eth0 1\n"
                "         moves the second address of eth0 (as addrshow -a eth0 lists them)\n"
                "         to 10.0.0.5 with the mask 255.255.255.0\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (portlib::AsksForHelp(argc, argv)) {
        Usage();  // on standard output
        return 0;
    }
    if (argc < 5) return Usage();
    const char* address = argv[1];
    const char* mask = argv[2];
    const char* card = argv[3];
    unsigned context = 0;
    if (!portlib::platform::ParseWholeNumber(argv[4], 0u, 65535u, &context)) {
        std::printf("addrswitch: the context %s is not a number from 0 to 65535\n", argv[4]);
        return Usage();
    }
    ipslib::AdapterSettings settings;
    if (!ipslib::GetAdapterSettings(card, &settings)) {
        std::printf("addrswitch: the settings of adapter %s cannot be read\n", card);
        return 1;
    }
    ipslib::ContextSwitch change;
    if (!change.Prepare(address, mask, context, card) || !change.Begin()) return 2;
    ipslib::TestKillPoint("begun");
    if (context == 0 && !change.TellNetbios("0.0.0.0", mask)) {
        (void)change.Finish();  // nothing changed yet
        return 3;
    }
    if (!change.Apply()) {
        const ipslib::SwitchEnd end = change.Finish();
        // Taking an address off that had gone already leaves the context
        // empty, as a switch to 0.0.0.0 asks.
        if (end == ipslib::SwitchEnd::Switched) return 0;
        if (end == ipslib::SwitchEnd::Lost) return 4;
        // The old address is back: NetBIOS learns it again.
        const ipslib::IpChange& c = change.Change();
        if (context == 0 && c.live)
            (void)change.TellNetbios(ipslib::DottedQuad(c.current.address).c_str(),
                                     ipslib::DottedQuad(ipslib::PrefixMask(c.current.prefix)).c_str());
        return 2;
    }
    // NetBIOS learns of the new address before the record, the last step
    // under the lock, lets the next switch of this adapter begin.
    ipslib::TestKillPoint("applied");
    const bool told = context != 0 || change.TellNetbios(address, mask);
    ipslib::TestKillPoint("told");
    const ipslib::SwitchEnd end = change.Finish();
    ipslib::TestKillPoint("recorded");
    switch (end) {
        case ipslib::SwitchEnd::Switched: return told ? 0 : 3;
        case ipslib::SwitchEnd::Unchanged: return 2;
        case ipslib::SwitchEnd::Lost: return 4;
    }
    return 2;
}
