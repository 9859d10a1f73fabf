// The daemon's answers: '$' text, or '!' with the error number and text.
#include "qdberr.h"
#include "qdbmes.h"
#include "qdbpaths.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Without a reply mailbox, or with kQdbNoReply, nothing is sent and the callers below return 0.
bool WantsReply(const MessagePtr& request) {
    if (!request.Ok()) return false;
    const bStr mbox = request->GetReplyToMbox();
    return mbox.StrLen() > 0 && mbox != kQdbNoReply;
}

// Sends once, and once more after 4 seconds; a second failure is printed.
// The reply names replyMbox as its own reply-to mailbox.
int SendReply(const MessagePtr& request, const std::string& data, const char* replyMbox) {
    const bStr sys = request->GetReplyToSys(), mbox = request->GetReplyToMbox();
    const char* local = pQdb_uname ? pQdb_uname : "";
    auto send = [&] {
        return qdbsendmes(0, local, replyMbox, sys.StrVal(), mbox.StrVal(), data.data(),
                          static_cast<int>(data.size()));
    };
    if (send() == 0) return 0;
    // The first failure's error is cleared, so qdberrcheck prints only the second attempt's error.
    qdberrclr();
    ::sleep(4);
    if (send() == 0) return 0;
    qdberrcheck();
    return -1;
}

}  // namespace

int qdbsendret(const MessagePtr& request, const char* format, ...) {
    if (!WantsReply(request)) return 0;
    std::string text;
    if (format != nullptr) {
        va_list args, copy;
        va_start(args, format);
        va_copy(copy, args);
        // The length is measured on a copy of the argument list, because vsnprintf consumes the
        // list it reads. Example: "ok %d" with 7 gives n=4, a 5-byte buffer with its terminator,
        // and then the 4-character text "ok 7".
        const int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        // A format that yields nothing or fails leaves the text empty, and a bare "$" is still
        // sent.
        if (n > 0) {
            text.assign(static_cast<std::size_t>(n) + 1, '\0');
            std::vsnprintf(text.data(), text.size(), format, args);
            text.resize(static_cast<std::size_t>(n));
        }
        va_end(args);
    }
    return cfgstore::SendReturn(request, gps(kPathDaemonMailbox), text);
}

int cfgstore::SendReturn(const MessagePtr& request, const char* replyMbox, const std::string& text) {
    if (!WantsReply(request)) return 0;
    // The text is cut to what a reply may hold.
    std::string data = "$";
    // The '$' takes one byte, so the text is kept to kQdbMesMax - 1 bytes and the whole message to
    // kQdbMesMax.
    data.append(text, 0, std::min(text.size(), static_cast<std::size_t>(kQdbMesMax - 1)));
    hv_debug(__FILE__, __LINE__, "mes.qdbsendret", "send RET message to sys=%s mb=%s",
             request->GetReplyToSys().StrVal(), request->GetReplyToMbox().StrVal());
    return SendReply(request, data, replyMbox);
}

int qdbsenderr(const MessagePtr& request) {
    if (!WantsReply(request)) return 0;
    std::string data = "!";
    // The error number travels as a single char after '!'; the text that follows fills at most
    // kQdbMesMax - 2 bytes.
    data += static_cast<char>(Qdb_errno);
    if (Qdb_errbuf != nullptr) data.append(Qdb_errbuf, std::min<std::size_t>(std::strlen(Qdb_errbuf), kQdbMesMax - 2));
    return SendReply(request, data, gps(kPathDaemonMailbox));
}
