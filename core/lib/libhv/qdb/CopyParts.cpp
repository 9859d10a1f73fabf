#include "CopyParts.h"

#include "platform/WholeNumber.h"

namespace cfgstore {

namespace {

constexpr const char* kPartNames[kCacheReplyCount] = {
    "stamp", "systems", "applications", "resource types", "instances", "flags", "dependencies", "equivalencies",
    "paths",
};

std::string PartPrefix() { return std::string(kCacheServerMailbox) + "."; }

// The part a numbered reply-to mailbox names, or -1 when its number is not
// one of a copy's parts written as CachePartMailbox writes it.
int PartOf(const std::string& number) {
    int part = -1;
    if (!portlib::platform::ParseWholeNumber(number, 0, kCacheReplyCount - 1, &part)) return -1;
    return std::to_string(part) == number ? part : -1;
}

// A peer's text as a report may show it: cut, and printable.
std::string Shown(std::string text) {
    if (text.size() > 40) text.resize(40);
    for (char& c : text)
        if (c < 33 || c > 126) c = '.';
    return text;
}

}  // namespace

std::string CachePartMailbox(int part) { return PartPrefix() + std::to_string(part); }

bool CopyParts::File(const std::string& replyTo, std::string text, std::string* fault) {
    const std::string prefix = PartPrefix();
    const bool numbered = replyTo.compare(0, prefix.size(), prefix) == 0;
    int part = -1;
    if (numbered) {
        if (mode_ == Mode::kByPosition) {
            *fault = "a numbered reply came among unnumbered ones";
            return false;
        }
        part = PartOf(replyTo.substr(prefix.size()));
        if (part < 0) {
            *fault = "a reply names a part the copy does not have (\"" + Shown(replyTo) + "\")";
            return false;
        }
        mode_ = Mode::kNumbered;
    } else {
        if (mode_ == Mode::kNumbered) {
            *fault = "an unnumbered reply came among numbered ones";
            return false;
        }
        // An older release numbers nothing and sends the parts in order: the
        // position is all there is to go by. Such a stream, mixed up on the
        // way, can still hand one table's text to another's loader.
        mode_ = Mode::kByPosition;
        part = filed_;
        if (part >= kCacheReplyCount) {
            *fault = "more replies came than a copy has parts";
            return false;
        }
    }
    if (parts_[static_cast<std::size_t>(part)].has_value()) {
        *fault = "part " + std::to_string(part) + " (" + kPartNames[part] + ") came twice";
        return false;
    }
    parts_[static_cast<std::size_t>(part)] = std::move(text);
    ++filed_;
    return true;
}

std::string CopyParts::Missing() const {
    std::string out;
    for (int i = 0; i < kCacheReplyCount; ++i)
        if (!parts_[static_cast<std::size_t>(i)].has_value()) out += std::string(out.empty() ? "" : ", ") + kPartNames[i];
    return out;
}

const std::string& CopyParts::Text(int part) const {
    static const std::string kNone;
    if (part < 0 || part >= kCacheReplyCount || !parts_[static_cast<std::size_t>(part)].has_value()) return kNone;
    return *parts_[static_cast<std::size_t>(part)];
}

}  // namespace cfgstore
