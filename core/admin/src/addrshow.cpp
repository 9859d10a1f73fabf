// addrshow [-a] <Net Card name>: lists what each position (context) of an
// adapter's configured address list holds now, "<address> <mask>" a line:
// its configured address until addrswitch switched it, then the one it
// switched to ("0.0.0.0" when taken off). Without -a the first (the
// adapter's own) is left out. A switch that was interrupted is completed or
// undone first, as the next switch would. Exit 0, or 1 for usage, unreadable
// settings or an address record that cannot be read.
#include "AdapterSettings.h"
#include "HelpOption.h"
#include "IpAddressLib.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

int Usage(std::FILE* to = stderr) {
    std::fputs("Usage: addrshow [-a] <Net Card name>\n", to);
    return 1;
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
    std::vector<std::pair<std::string, std::string>> held;
    ipslib::ContextSwitch record;
    bool unknown = false;
    // What settling an interrupted switch says goes to the standard error
    // stream: the standard output is the list.
    std::fflush(stdout);
    const int out = ::dup(STDOUT_FILENO);
    if (out >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
    const bool opened = record.Open(card, &unknown) != 0;
    std::fflush(stdout);
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::close(out);
    }
    if (opened) {
        held = record.Held(s);
    } else if (unknown) {
        // Not in the kernel: nothing of it was switched.
        for (std::size_t i = 0; i < s.addresses.size() && i < s.masks.size(); ++i)
            held.emplace_back(s.addresses[i], s.masks[i]);
    } else {
        std::fflush(stdout);
        std::fprintf(stderr, "addrshow: what the addresses of %s hold now cannot be told\n", card);
        return 1;
    }
    for (std::size_t i = all ? 0 : 1; i < held.size(); ++i)
        std::printf("%s %s\n", held[i].first.c_str(), held[i].second.c_str());
    return 0;
}
