// The filing of a copy load's replies: numbered replies by their part in any
// order, unnumbered ones (an older release) by position, and every stream
// that makes no whole copy refused with the reason.
#include "CachedDb.h"
#include "CopyParts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cfgstore::CachePartMailbox;
using cfgstore::CopyParts;

// A reply as the loader sees it: its reply-to mailbox and its text.
struct Reply {
    std::string replyTo, text;
};

// The replies of parts, numbered, with "text<part>" as their text.
std::vector<Reply> Numbered(const std::vector<int>& order) {
    std::vector<Reply> out;
    for (int part : order) out.push_back({CachePartMailbox(part), "text" + std::to_string(part)});
    return out;
}

// What filing the replies gives: "whole" and the texts by part, else
// "refused: <fault>" or "missing: <parts>".
std::string FileAll(const std::vector<Reply>& replies) {
    CopyParts parts;
    for (const Reply& r : replies) {
        std::string fault;
        if (!parts.File(r.replyTo, r.text, &fault)) return "refused: " + fault;
    }
    if (!parts.Complete()) return "missing: " + parts.Missing();
    std::string out = "whole";
    for (int i = 0; i < cfgstore::kCacheReplyCount; ++i) out += " " + parts.Text(i);
    return out;
}

const std::string kWhole = "whole text0 text1 text2 text3 text4 text5 text6 text7 text8";

TEST(CopyParts, NumberedRepliesAreFiledByTheirPartInAnyOrder) {
    for (const std::vector<int>& order : std::vector<std::vector<int>>{
             {0, 1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 5, 1, 2, 3, 4, 6, 7, 8}, {4, 0, 8, 1, 7, 2, 6, 3, 5}})
        EXPECT_EQ(FileAll(Numbered(order)), kWhole) << ::testing::PrintToString(order);
}

TEST(CopyParts, UnnumberedRepliesOfAnOlderReleaseAreTakenByPosition) {
    std::vector<Reply> replies;
    for (int i = 0; i < cfgstore::kCacheReplyCount; ++i) replies.push_back({"configuration", "text" + std::to_string(i)});
    EXPECT_EQ(FileAll(replies), kWhole);
    replies.pop_back();
    EXPECT_EQ(FileAll(replies), "missing: paths");
}

TEST(CopyParts, AStreamThatMakesNoWholeCopyIsRefusedWithItsReason) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        std::string expected;
    };
    std::vector<Reply> twice = Numbered({0, 1, 2, 3, 4});
    twice.push_back({CachePartMailbox(4), "again"});
    std::vector<Reply> numberedAfterUnnumbered = {{"configuration", "t"}, {CachePartMailbox(1), "t"}};
    std::vector<Reply> unnumberedAfterNumbered = Numbered({0});
    unnumberedAfterNumbered.push_back({"configuration", "t"});
    const std::vector<Case> cases = {
        {"a part twice", twice, "refused: part 4 (instances) came twice"},
        {"a part the copy does not have", {{CachePartMailbox(9), "t"}},
         "refused: a reply names a part the copy does not have (\"cacheServer.9\")"},
        {"no number", {{"cacheServer.", "t"}}, "refused: a reply names a part the copy does not have (\"cacheServer.\")"},
        {"not a number", {{"cacheServer.1x", "t"}},
         "refused: a reply names a part the copy does not have (\"cacheServer.1x\")"},
        {"a long number", {{"cacheServer.0001", "t"}},
         "refused: a reply names a part the copy does not have (\"cacheServer.0001\")"},
        {"a name cut and made printable", {{"cacheServer.\n" + std::string(60, 'x'), "t"}},
         "refused: a reply names a part the copy does not have (\"cacheServer.." + std::string(27, 'x') + "\")"},
        {"numbered after unnumbered", numberedAfterUnnumbered, "refused: a numbered reply came among unnumbered ones"},
        {"unnumbered after numbered", unnumberedAfterNumbered, "refused: an unnumbered reply came among numbered ones"},
        {"parts missing", Numbered({8, 0, 1, 2, 3, 4, 6}), "missing: flags, equivalencies"},
        {"nothing", {}, "missing: stamp, systems, applications, resource types, instances, flags, dependencies, "
                        "equivalencies, paths"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileAll(c.replies), c.expected) << c.name;
}

}  // namespace
