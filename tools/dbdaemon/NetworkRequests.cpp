/*
 * Serves the path-table requests of type 'B'. The payload is split at \x01 into fields, each
 * command checks its field count and formats, and every result goes through Answer: -1 becomes an
 * error reply, and any other value is sent back as a decimal.
 */
#include "NetworkRequests.h"

#include "platform/WholeNumber.h"
#include "network.h"
#include "qdberr.h"
#include "qdbfile.h"
#include "qdbmes.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The fields of a record, split at \x01.
std::vector<std::string> Fields(const std::string& text) {
    // The list starts with one empty field, so n separators give n+1 fields: "a\x01" gives "a" and
    // "".
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '\x01')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// A decimal number that is wholly one.
bool Number(const std::string& text, int* value) {
    return portlib::platform::ParseWholeNumber<int>(text, -2147483647, 2147483647, value);
}

void Answer(const MessagePtr& request, int rc) {
    // A generic reason is added only when the failed call set none.
    if (rc == -1) {
        if (Qdb_errno == 0) hv_err(23, 0, QDB_ARGS, "path request failed");
        qdbsenderr(request);
        qdberrclr();
        return;
    }
    qdbsendret(request, "%d", rc);
}

}  // namespace

void ServeNetworkRequest(const MessagePtr& request, char command, const std::string& payload) {
    const std::vector<std::string> f = Fields(payload);
    switch (command) {
    case 'a': {
        int baud = 0, prio = 0, hbI = 0, hbM = 0;
        // 'a' needs exactly seven fields: fields 0 and 1, field 2 of one byte, and four whole
        // decimals in fields 3 to 6.
        if (f.size() != 7 || f[2].size() != 1 || !Number(f[3], &baud) || !Number(f[4], &prio) ||
            !Number(f[5], &hbI) || !Number(f[6], &hbM)) {
            hv_err(23, 0, QDB_ARGS, "malformed path create request");
            Answer(request, -1);
            return;
        }
        // An empty second field is passed as a null pointer.
        Answer(request, net_create(nullptr, f[0].c_str(), f[1].empty() ? nullptr : f[1].c_str(),
                                   static_cast<unsigned char>(f[2][0]), baud, prio, hbI, hbM));
        return;
    }
    // Any nonzero net_sync result is mapped to -1, so it is answered as an error.
    case 'b': Answer(request, net_sync(nullptr) == 0 ? 0 : -1); return;
    case 'c':
        if (f.size() != 2) {
            hv_err(23, 0, QDB_ARGS, "malformed path remove request");
            Answer(request, -1);
            return;
        }
        // Either field left empty is passed as a null pointer.
        Answer(request, net_remove(nullptr, f[0].empty() ? nullptr : f[0].c_str(), f[1].empty() ? nullptr : f[1].c_str()));
        return;
    default:
        hv_err(23, 0, QDB_ARGS, "path request '%c' not served by this daemon", command);
        Answer(request, -1);
    }
}
