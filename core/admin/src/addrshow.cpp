// addrshow [-a] <Net Card name>: lists the adapter's configured addresses
// (its registry address list, the positions addrswitch's Context counts),
// "<address> <mask>" a line, while both lists have entries; without -a the
// first (the adapter's own) is left out. It lists and changes nothing: a
// switch of the adapter that was interrupted is said on the standard error
// stream with the commands that settle it. Exit 0, or 1 for usage or
// unreadable settings.
#include "AdapterSettings.h"
#include "ContextRecord.h"
#include "HelpOption.h"
#include "IpAddressLib.h"

#include <cstdio>
#include <cstring>

namespace {

int Usage(std::FILE* to = stderr) {
    std::fputs("Usage: addrshow [-a] <Net Card name>\n", to);
    return 1;
}

// What the adapter's address record says that a listing of the
// configuration does not: a switch left unsettled, or a record that
// cannot tell what the addresses hold.
void SayRecordState(const char* card) {
    unsigned context = 0;
    switch (ipslib::LookAtRecord(card, &context)) {
    case ipslib::RecordLook::Interrupted:
        std::fprintf(stderr,
                     "addrshow: a switch of %s context %u was interrupted; the next addrswitch of %s, or hvreg "
                     "adapters, settles it\n",
                     card, context, card);
        break;
    case ipslib::RecordLook::Damaged:
        std::fprintf(stderr,
                     "addrshow: the address record %s/%s is damaged; hvreg adapters takes the present addresses of "
                     "%s as its configuration\n",
                     ipslib::ContextRecord::Directory().c_str(), card, card);
        break;
    case ipslib::RecordLook::Unreadable:
        std::fprintf(stderr, "addrshow: the address record of %s cannot be read: whether a switch was interrupted "
                             "cannot be told\n",
                     card);
        break;
    case ipslib::RecordLook::Clean:
    case ipslib::RecordLook::Running: break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (portlib::AsksForHelp(argc, argv)) {
        Usage(stdout);
        return 0;
    }
    if (argc < 2) return Usage();
    bool all = false;
    const char* card = argv[1];
    if (argc >= 3) {
        if (std::strcmp(argv[1], "-a") != 0) return Usage();
        all = true;
        card = argv[2];
    }
    ipslib::AdapterSettings s;
    if (!ipslib::GetAdapterSettings(card, &s)) {
        std::fprintf(stderr, "addrshow: the settings of adapter %s cannot be read\n", card);
        return 1;
    }
    for (std::size_t i = all ? 0 : 1; i < s.addresses.size() && i < s.masks.size(); ++i)
        std::printf("%s %s\n", s.addresses[i].c_str(), s.masks[i].c_str());
    std::fflush(stdout);
    SayRecordState(card);
    return 0;
}
