// addrswitch <Address> <SubnetMask> <NetCard> <Context>: moves one IPv4
// address of an adapter (its context: the Context-th of its registry address
// list, 0 the first) to a new address and mask while the system runs; its
// other addresses stay. The registry settings stay as they are. The whole
// switch, from its check to its record, holds the adapter's record lock: a
// refused switch changes nothing, and an address that cannot be added puts
// the old one back.
// Exit 0 switched; 1 usage or unreadable settings; 2 the address change was
// refused; 3 the NetBIOS hook refused (context 0 only).
#include "HelpOption.h"
#include "IpAddressLib.h"
#include "IpText.h"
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
    if (!change.Prepare(address, mask, context, card)) return 2;
    if (context == 0 && !ipslib::SetNbtIpAddress("0.0.0.0", mask, card)) return 3;
    if (!change.Apply()) {
        // The old address is back: NetBIOS learns it again.
        const ipslib::IpChange& c = change.Change();
        if (context == 0 && c.live)
            (void)ipslib::SetNbtIpAddress(ipslib::DottedQuad(c.current.address).c_str(),
                                          ipslib::DottedQuad(ipslib::PrefixMask(c.current.prefix)).c_str(), card);
        return 2;
    }
    // NetBIOS learns of the new address before the record, the last step
    // under the lock, lets the next switch of this adapter begin.
    const bool told = context != 0 || ipslib::SetNbtIpAddress(address, mask, card);
    if (!change.Record()) return 2;
    return told ? 0 : 3;
}
