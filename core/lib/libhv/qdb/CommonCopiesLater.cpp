/*
 * Defers the COMMON state copies a thread makes until a lock is let go, using a thread-local stack
 * of keepers. The constructor makes itself the innermost keeper and links the previous one in
 * before_. Keep appends to whichever keeper is innermost on the calling thread. Send unlinks this
 * keeper, then sends each kept copy as an 'E'/'f' remote request within the reply bound. Each
 * refusal is logged with the pending error text, flattened to one line by PendingReason.
 */
#include "CommonCopiesLater.h"

#include "qdberr.h"
#include "qdbmes.h"
#include "ReplyWaitCap.h"

#include <string>

namespace cfgstore {

namespace {
thread_local CommonCopiesLater* t_keeper = nullptr;

// The pending error as the reason of another message: each report's own
// text, without its prefix and number, on one line.
std::string PendingReason() {
    const std::string all = Qdb_errbuf != nullptr ? Qdb_errbuf : "";
    std::string out;
    std::size_t from = 0;
    while (from < all.size()) {
        std::size_t end = all.find('\n', from);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(from, end - from);
        from = end + 1;
        // Drops everything up to and including the ") " that follows "(No. ", so "x (No. 7) lost"
        // becomes "lost".
        if (const std::size_t no = line.find("(No. "); no != std::string::npos) {
            const std::size_t close = line.find(") ", no);
            if (close != std::string::npos) line.erase(0, close + 2);
        }
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.empty()) continue;
        out += (out.empty() ? "" : "; ") + line;
    }
    // An empty buffer, or one with only blank lines, still gives a readable reason.
    return out.empty() ? "no answer" : out;
}
}  // namespace

CommonCopiesLater::CommonCopiesLater() : before_(t_keeper) { t_keeper = this; }

CommonCopiesLater::~CommonCopiesLater() {
    // Only a keeper that is still innermost restores its predecessor; after Send has unlinked it,
    // t_keeper is left alone.
    if (t_keeper == this) t_keeper = before_;
}

bool CommonCopiesLater::Keep(const std::string& system, const std::string& text) {
    if (t_keeper == nullptr) return false;
    t_keeper->kept_.push_back({system, text});
    return true;
}

int CommonCopiesLater::Send(unsigned replyMs) {
    // Unlinking first means copies made while sending go to an outer keeper, or out at once,
    // rather than into the list being sent.
    if (t_keeper == this) t_keeper = before_;
    std::vector<Copy> copies;
    // The swap empties kept_, so a second Send has nothing to send.
    copies.swap(kept_);
    const ReplyWaitCap cap(replyMs);
    int rc = 0;
    for (const Copy& c : copies) {
        if (qdbsendremote(nullptr, c.system.c_str(), 'E', 'f', "%s", c.text.c_str()) == 0) continue;
        rc = -1;
        hv_err(__FILE__, __LINE__, 3, 0, "the COMMON state copy for machine \"%s\" was not taken within %u ms: %s\n",
               c.system.c_str(), replyMs, PendingReason().c_str());
        // Cleared so that the next failure's reason holds only its own reports.
        qdberrclr();
    }
    return rc;
}

}  // namespace cfgstore
