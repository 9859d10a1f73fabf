/*
 * Carries out both ends of the still-waiting question. The worker sends '?' from a fresh private
 * mailbox to the sender's reply mailbox and treats only a one-byte "$" in return as yes. The
 * sender answers such a question with "$" between its receives. The worker's send is confirmed, so
 * a mailbox that is gone fails at once. Its receive is bounded by a ReplyDeadline that removes the
 * worker's mailbox when the time passes.
 */
#include "RequesterWaits.h"

#include "ProxyPostOffice.h"
#include "QdbStartup.h"
#include "ReplyDeadline.h"
#include "TableRecord.h"
#include "qdberr.h"
#include "qdbmes.h"
#include "qdbpaths.h"
#include "platform/TestTimeScale.h"

#include <cstring>

namespace cfgstore {

namespace {

// A system or mailbox name as a request carries it: 1 to 255 printable
// characters (it reached this system from another one).
bool PlainName(const char* name) {
    // A null or empty name fails, as does any byte outside 33 to 126, which rules out spaces and
    // control characters.
    const std::size_t n = name != nullptr ? std::strlen(name) : 0;
    if (n == 0 || n > 255) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(name[i]) < 33 || static_cast<unsigned char>(name[i]) > 126) return false;
    return true;
}

}  // namespace

bool IsStillWaitingAsk(const bStr& data) { return data.StrLen() == 1 && data.StrPtr()[0] == kStillWaitingAsk; }

bool RequesterStillWaits(const char* system, const char* mailbox, std::string* why) {
    if (!PlainName(system) || !PlainName(mailbox)) {
        *why = "the request names no valid reply mailbox";
        return false;
    }
    qdbpinit();
    ProxyPostOffice proxy;
    const std::string own = NextReplyMailbox();
    if (proxy.CreateMailBox(own.c_str()) != Message::OKAY) {
        *why = "the mailbox " + own + " for the sender's answer cannot be made";
        return false;
    }
    MessagePtr ask(new Message());
    ask->SetDataStr(bStr::FromBytes(&kStillWaitingAsk, 1));
    ask->SetReplyToSys(bStr(pQdb_uname ? pQdb_uname : ""));
    ask->SetReplyToMbox(bStr(own.c_str()));
    // A confirmed send: a sender that gave up has removed its mailbox.
    if (proxy.SendToMbox(system, mailbox, ask) != Message::OKAY) {
        proxy.RemoveMailBox(own.c_str());
        *why = std::string("its sender on machine \"") + system + "\" no longer waits (mailbox " + mailbox + " is gone)";
        return false;
    }
    const unsigned waitMs = portlib::platform::ScaledMs(kRequesterAnswerMs);
    MessagePtr answer;
    {
        // The deadline ends with this scope, before the mailbox is removed below; its watcher may
        // already have removed it, which is what ends a receive that is still waiting.
        ReplyDeadline deadline(own, waitMs);
        answer = proxy.RcvFromHostMbox(system, own.c_str());
    }
    proxy.RemoveMailBox(own.c_str());
    // An error, the no-such-mailbox that follows a timeout, and any data other than exactly "$"
    // all count as no.
    if (answer.Ok() && answer->GetLastErr() == Message::OKAY) {
        const bStr data = answer->GetDataStr();
        if (data.StrLen() == 1 && data.StrPtr()[0] == '$') return true;
    }
    *why = std::string("its sender on machine \"") + system + "\" did not say within " + std::to_string(waitMs) +
           " ms that it still waits";
    return false;
}

void AnswerStillWaiting(const MessagePtr& ask, const char* system, const char* mailbox) {
    const bStr from = ask->GetReplyToSys(), to = ask->GetReplyToMbox();
    // A question is ignored unless it came from the system the request went to and names a plain
    // reply mailbox.
    if (std::strcmp(from.StrVal(), system) != 0 || !PlainName(to.StrVal())) return;
    SavedError keep;
    // A failed answer is cleared, so it does not become the caller's error.
    if (qdbsendmes(0, pQdb_uname ? pQdb_uname : "", mailbox, system, to.StrVal(), "$", 1) != 0) qdberrclr();
}

}  // namespace cfgstore
