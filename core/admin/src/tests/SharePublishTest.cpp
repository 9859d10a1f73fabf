/*
 * Runs the sharepublish tool on share definition files and checks what lands in the share store,
 * the Samba include file it writes and its error and warning text, then checks the helpers behind
 * that text on their own: access-list mapping, share-name comparison, include placement and
 * descriptor validation. The SharePublish fixture points the Samba configuration setting at a file
 * of the test's own before any run; Publish writes the definitions to one file and runs the tool,
 * and Shares reads the store back. Descriptor builds access lists byte by byte for the mapping
 * cases. Two tests start a private smbd in a network namespace and check that it lists, reads and
 * writes as published, skipping where Samba or root is unavailable.
 */
#include "AdminTestDir.h"
#include "RegHV.h"
#include "SambaAccess.h"
#include "SambaLab.h"
#include "SambaReload.h"
#include "SambaShareFile.h"
#include "SecurityDescriptor.h"
#include "ShareName.h"
#include "ShareStore.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using hvadmin::ShareRecord;
using hvadmin::ShareStore;
using hvtoolstest::RunTool;

// Owner S-1-5-32-544, a DACL granting S-1-1-0 everything.
std::vector<std::uint8_t> GoodDescriptor() {
    // Used whole as a known-good descriptor; the tests below change single bytes or hex digits of
    // a copy, never the layout.
    return {1,    0,    0x04, 0x80, 20, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0, 36, 0, 0, 0,
            // owner SID
            1,    2,    0,    0,    0,  0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0,
            // ACL: revision 2, size 28, one entry
            2,    0,    28,   0,    1,  0, 0, 0,
            // access-allowed entry, size 20, mask, SID S-1-1-0
            0,    0,    20,   0,    0xff, 0x01, 0x1f, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
}

// A self-relative descriptor holding only a discretionary list of these
// entries (a null list without entries at all).
struct Sid {
    // Printed as S-1-<authority>-<subs>, e.g. kAdmins {5, {32, 544}} as S-1-5-32-544; Descriptor
    // writes the authority as six bytes, so it may use up to 48 bits.
    std::uint64_t authority;
    std::vector<std::uint32_t> subs;
};
// Type and flags are written as given, so cases can use kinds of entry the mapper does not know.
struct Entry {
    std::uint8_t type, flags;
    std::uint32_t mask;
    Sid sid;
};
// Lays out a 20-byte header and then one ACL, whose 8-byte header carries revision 2, its total
// size and the entry count. The header's last field is the ACL's offset, 20, pointing just past
// the header itself. E.g. one entry for kEveryone takes 8 + 8 + 4 = 20 bytes, so the ACL is 28 and
// the whole descriptor 48.
std::vector<std::uint8_t> Descriptor(const std::vector<Entry>& entries, bool nullList = false) {
    // Little-endian; v is cut to its low 16 bits, so a size over 65535 would wrap.
    auto put16 = [](std::vector<std::uint8_t>* b, std::size_t v) {
        b->push_back(static_cast<std::uint8_t>(v));
        b->push_back(static_cast<std::uint8_t>(v >> 8));
    };
    // Low half first, keeping the little-endian order.
    auto put32 = [&](std::vector<std::uint8_t>* b, std::uint32_t v) {
        put16(b, v & 0xffff);
        put16(b, v >> 16);
    };
    std::vector<std::uint8_t> acl;
    for (const Entry& e : entries) {
        acl.push_back(e.type);
        acl.push_back(e.flags);
        // Entry size: 4 bytes of type, flags and size, 4 of mask, 8 of SID header and 4 per
        // sub-authority; kAdmins with two gives 24.
        put16(&acl, 8 + 8 + 4 * e.sid.subs.size());
        put32(&acl, e.mask);
        // SID revision 1, then the count of sub-authorities.
        acl.push_back(1);
        acl.push_back(static_cast<std::uint8_t>(e.sid.subs.size()));
        for (int shift : {40, 32, 24, 16, 8, 0})  // the authority, big-endian
            acl.push_back(static_cast<std::uint8_t>(e.sid.authority >> shift));
        for (std::uint32_t sub : e.sid.subs) put32(&acl, sub);
    }
    std::vector<std::uint8_t> sd{1, 0, 0x04, 0x80};
    for (int i = 0; i < 12; ++i) sd.push_back(0);  // no owner, group or system list
    // The list's offset; 0 marks the null list, and the descriptor ends right after it.
    put32(&sd, nullList ? 0 : 20);
    if (nullList) return sd;
    sd.insert(sd.end(), {2, 0});
    // The ACL size counts its own 8-byte header plus every entry.
    put16(&sd, 8 + acl.size());
    put16(&sd, entries.size());
    sd.insert(sd.end(), {0, 0});
    sd.insert(sd.end(), acl.begin(), acl.end());
    return sd;
}

const Sid kEveryone{1, {0}}, kAdmins{5, {32, 544}}, kUsers{5, {32, 545}}, kGuests{5, {32, 546}},
    kCreatorOwner{3, {0}};
// Masks reused by the cases; in the mapping test kRead alone leaves a share read-only, while
// kChange lets everyone write.
constexpr std::uint32_t kFull = 0x001F01FF, kRead = 0x001200A9, kChange = 0x001301BF;

// One definition line: name, type, permissions and maximum uses (here 0, 0 and 4294967295, the
// largest 32-bit value), path, then the remark up to its \x02 end mark, a space and the descriptor
// in hex or NONE. The remark may hold spaces and newlines, since only \x02 ends it.
std::string Share(const std::string& name, const std::string& path, const std::string& remark,
                  const std::string& descriptor) {
    return name + " 0 0 4294967295 " + path + " " + remark + "\x02 " + descriptor + "\n";
}

class SharePublish : public admintest::SystemDirTest {
protected:
    // no-smb.conf does not exist until a test writes it, so a run can meet a missing
    // configuration.
    void SetUp() override {
        SystemDirTest::SetUp();
        // smbcontrol is pointed at a configuration of the test's own, never
        // at the machine's smbd.
        SetSambaConfig(dir_ + "/no-smb.conf");
    }
    // Stores the path under Shares/SambaConfig; the ASSERT returns only from this helper, so the
    // caller carries on after a failure that is still recorded.
    static void SetSambaConfig(const std::string& path) {
        ASSERT_EQ(portlib::RegHVSetStr("Shares", "SambaConfig", path.c_str(), portlib::HV_REG_SZ), 0);
    }
    // Every call rewrites the same file, defs, in the test directory and passes its path.
    hvtoolstest::ToolResult Publish(const std::string& text) {
        return RunTool("sharepublish", {Write("defs", text)});
    }
    // Shares in store order; a failed load is recorded and whatever was read is returned.
    std::vector<ShareRecord> Shares() {
        std::vector<ShareRecord> shares;
        EXPECT_EQ(ShareStore::Load(&shares), 0);
        return shares;
    }
};

TEST_F(SharePublish, EmptyFileSucceedsWithoutWritingShares) {
    // Blank and whitespace-only lines define no share: exit 0, and the store file is never
    // created.
    const auto r = Publish(" \n\t\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(ShareStore::Path()));
}

TEST_F(SharePublish, KeepsEveryFieldAndReplacesAShareOfTheSameName) {
    const std::string hex = hvadmin::BytesToHex(GoodDescriptor());
    std::string lower = hex;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Lower-case hex for LOGS; its remark starts with two spaces after the separating one and ends
    // in a tab.
    auto r = Publish(Share("DATA", "/srv/old", "old", "NONE") +
                     Share("LOGS", "/srv/logs", "  Team logs,\n  two lines\t", lower));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Lower-case data replaces DATA. Its remark text starts after " \n\n", which is dropped, and
    // the upper-case hex follows \x02 with no space.
    r = Publish("data 1 7 12 /srv/new \n\nnew remark\x02" + hex);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const auto shares = Shares();
    ASSERT_EQ(shares.size(), 2u);
    // The replacement goes after LOGS rather than into DATA's old place.
    EXPECT_EQ(shares[0].name, "LOGS");
    // Leading blanks are stripped from the remark; the inner newline and the trailing tab are
    // kept.
    EXPECT_EQ(shares[0].remark, "Team logs,\n  two lines\t");
    EXPECT_EQ(shares[0].descriptor, GoodDescriptor());  // lower-case hex reads as written
    EXPECT_EQ(shares[0].maxUses, 4294967295u);
    EXPECT_EQ(shares[1].name, "data");  // replaced, not added beside the old one
    EXPECT_EQ(shares[1].path, "/srv/new");
    EXPECT_EQ(shares[1].remark, "new remark");
    EXPECT_EQ(shares[1].type, 1u);
    EXPECT_EQ(shares[1].permissions, 7u);
    EXPECT_EQ(shares[1].maxUses, 12u);
    EXPECT_EQ(shares[1].descriptor, GoodDescriptor());
}

TEST_F(SharePublish, NamesDifferingInCaseAreOneShareAndTheIncludeIsChecked) {
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // The dotless ı folds to I, so ıpc$ matches IPC$; the run fails at that line, after ÄRGER was
    // already stored.
    auto r = Publish(Share("ÄRGER", "/srv/one", "first", "NONE") + Share("ıpc$", "/srv/x", "", "NONE"));
    EXPECT_EQ(r.exitCode, 1);  // a name the file server keeps for itself, in another case
    EXPECT_NE(r.err.find("The share name \"ıpc$\" cannot be served: it is a name the file server keeps"),
              std::string::npos)
        << r.err;
    // ärger matches the stored ÄRGER and replaces it: one share, with the new spelling and path.
    r = Publish(Share("ärger", "/srv/two", "second", "NONE"));
    ::unsetenv("LC_ALL");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto shares = Shares();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0].name, "ärger");
    EXPECT_EQ(shares[0].path, "/srv/two");

    // The configuration the reload reads must end with the include.
    if (hvadmin::SmbcontrolPath().empty()) GTEST_SKIP() << "Samba is not installed: no configuration is checked";
    EXPECT_NE(r.err.find("The Samba configuration " + dir_ + "/no-smb.conf cannot be read"), std::string::npos)
        << r.err;
    const std::string include = "include = " + hvadmin::SambaShareFile::Path() + "\n";
    // The include is followed by another setting, so it is refused as not the last.
    Write("no-smb.conf", "[global]\n" + include + "\tserver string = S\n");
    r = Publish(Share("B", "/srv/b", "", "NONE"));
    EXPECT_NE(r.err.find("The Samba configuration " + dir_ + "/no-smb.conf is not as the shares need: its line "
                         "\"include = " + hvadmin::SambaShareFile::Path() + "\" is not the last"),
              std::string::npos)
        << r.err;
    Write("no-smb.conf", "[global]\n\tserver string = S\n" + include);
    // With the include last and the share's path an existing directory, nothing at all is printed.
    r = Publish(Share("B", dir_, "", "NONE"));
    EXPECT_EQ(r.err, "");
}

TEST_F(SharePublish, ConcurrentRepublishesOfOneNameAllSucceed) {
    const std::string defs = Write("same", Share("SAME", "/srv/same", "again", "NONE"));
    // Each run replaces the share under the store's one lock: none of them
    // finds the name gone between its delete and its add.
    std::vector<int> codes(16, -2);
    std::vector<std::thread> runs;
    // Each thread writes only its own element and copies defs, so the threads share only the file
    // on disk.
    for (int& code : codes) runs.emplace_back([&code, defs] { code = RunTool("sharepublish", {defs}).exitCode; });
    for (std::thread& t : runs) t.join();
    for (int code : codes) EXPECT_EQ(code, 0);
    // Sixteen replacements of one name leave one share.
    EXPECT_EQ(Shares().size(), 1u);
}

// Each case publishes FIRST, a bad SECOND and, unless the bad line ends the file, THIRD; the run
// must stop at SECOND with exit 1, leaving FIRST alone in the store and in the served file.
TEST_F(SharePublish, ABadShareEndsTheRunAndKeepsWhatWasPublishedBefore) {
    const std::string good = Share("FIRST", "/srv/a", "kept", "NONE");
    const std::string after = Share("THIRD", "/srv/c", "never tried", "NONE");
    std::string descriptorOutside = hvadmin::BytesToHex(GoodDescriptor());
    // Hex digit 8 is the high digit of byte 4, the byte the descriptor-check cases at the end also
    // change for the owner offset.
    descriptorOutside[8] = 'F';  // owner offset far past the end
    // Length cases sit one past the limits accepted by the next test: a 260-character name or
    // remark, a path of 260 with its slash. In "number too big" the name argument carries an extra
    // field, so the type reads 4294967296, one past the 32-bit range; "binary junk" is built with
    // length 9 so its NUL bytes stay in the string.
    struct Case {
        const char* what;
        std::string second;
        const char* message;
        bool last = false;  // the file ends with it
    } cases[] = {
        {"odd hex", Share("SECOND", "/b", "r", "0102030"), "Error converting security descriptor string"},
        {"non-hex digit", Share("SECOND", "/b", "r", "01G2"), "Error converting security descriptor string"},
        {"descriptor refused", Share("SECOND", "/b", "r", descriptorOutside), "security descriptor is invalid"},
        {"not a descriptor", Share("SECOND", "/b", "r", "00112233"), "security descriptor is invalid"},
        {"name too long", Share(std::string(260, 'N'), "/b", "r", "NONE"), "Bad share name field"},
        {"path too long", Share("SECOND", "/" + std::string(259, 'p'), "r", "NONE"), "Bad path field"},
        {"remark too long", Share("SECOND", "/b", std::string(260, 'r'), "NONE"), "Bad remark field"},
        {"truncated", "SECOND 0 0", "Bad maximum uses field", true},
        {"no end of remark", "SECOND 0 0 1 /b a remark without its end\n", "Bad remark field", true},
        {"no descriptor", "SECOND 0 0 1 /b remark\x02 \n", "Bad security descriptor field", true},
        {"number too big", Share("SECOND 4294967296", "/b", "r", "NONE"), "Bad type field"},
        {"binary junk", std::string("\x7f" "ELF\x01\x00\x00\xff\xfe", 9), "Bad share name field"},
        // What the file server's configuration cannot carry.
        {"name ending a section", Share("a]b", "/b", "r", "NONE"), "The share name \"a]b\" cannot be served: it holds ']'"},
        {"name opening a section", Share("[global", "/b", "r", "NONE"), "The share name \"[global\" cannot be served"},
        {"name the server keeps", Share("Global", "/b", "r", "NONE"),
         "The share name \"Global\" cannot be served: it is a name the file server keeps for itself"},
        {"name substituted", Share("S%U", "/b", "r", "NONE"), "it holds '%'"},
        {"name not text", Share("S\xff", "/b", "r", "NONE"),
         "Error converting share name multi byte string to wide character string: the name \"S\xff\" is not text"},
        {"relative path", Share("SECOND", "srv/b", "r", "NONE"),
         "The path \"srv/b\" of share SECOND cannot be served: it is not an absolute path"},
        {"path substituted", Share("SECOND", "/srv/%U", "r", "NONE"), "of share SECOND cannot be served: it holds '%'"},
        {"remark with a control byte", Share("SECOND", "/b", "red \x1b[0m", "NONE"),
         "The remark of share SECOND cannot be served: it holds a control character"},
        {"remark joining the next line", Share("SECOND", "/b", "ends \\\n", "NONE"),
         "The remark of share SECOND cannot be served: it ends with '\\'"},
        {"remark substituted", Share("SECOND", "/b", "100%U", "NONE"), "it holds '%'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty store.
        std::filesystem::remove(ShareStore::Path());
        const auto r = Publish(good + c.second + (c.last ? "" : after));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A conversion error only where a text does not convert.
        if (std::string(c.message).find("multi byte string") == std::string::npos) {
            EXPECT_EQ(r.err.find("multi byte string"), std::string::npos) << r.err;
        }
        EXPECT_NE(r.err.find("Unable to add/Update File Share " + dir_ + "/defs information"), std::string::npos);
        const auto shares = Shares();
        ASSERT_EQ(shares.size(), 1u);
        EXPECT_EQ(shares[0].name, "FIRST");
        const std::string served = Read(hvadmin::SambaShareFile::Path());
        EXPECT_NE(served.find("\n[FIRST]\n"), std::string::npos) << served;
        // Exactly one '[' means only FIRST's section was written: neither SECOND nor THIRD reached
        // the file.
        EXPECT_EQ(std::count(served.begin(), served.end(), '['), 1) << served;
    }
}

TEST_F(SharePublish, LimitsAreInclusiveAndTheRemarkMayBeEmpty) {
    // Name 259, path 259 with its slash, remark 259 characters: each one under the lengths the
    // test above refuses.
    const auto r = Publish(Share(std::string(259, 'N'), "/" + std::string(258, 'p'), std::string(259, 'r'), "NONE") +
                           Share("EMPTY", "/e", "", "NONE"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto shares = Shares();
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0].remark.size(), 259u);
    // An empty remark is stored as empty.
    EXPECT_EQ(shares[1].remark, "");
}

// Every share nobody may connect to is reported by every run that changes
// the shares, whichever run stored it; a path that is not there is warned
// about, and the share published all the same.
TEST_F(SharePublish, EveryShareServedToNobodyIsReportedAndAMissingPathWarned) {
    // The include is the last line, so no configuration warning joins the output below.
    Write("no-smb.conf", "[global]\ninclude = " + hvadmin::SambaShareFile::Path() + "\n");
    auto r = Publish(Share("KEPT", dir_, "", "NONE") + Share("LATER", dir_, "", "NONE") +
                     "SHUT 0 0 0 " + dir_ + " closed\x02 NONE\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "\nShare SHUT is served to nobody: its maximum uses are 0");

    // Damaged in the store by hand: a descriptor that does not read, and a
    // name the file server cannot take.
    std::string store = Read(ShareStore::Path());
    // 13 and 10 are the lengths of "security=NONE" and "name=LATER"; find takes the first
    // security=NONE, which belongs to KEPT, stored first.
    store.replace(store.find("security=NONE"), 13, "security=00112233");
    store.replace(store.find("name=LATER"), 10, "name=LA]TER");
    Write("shares", store);
    const std::string file = Write("a-file", "x");
    // Path warnings cover only this run's shares and come first; then each share served to nobody
    // is reported in store order, KEPT, LA]TER and SHUT, though an earlier run stored them.
    r = Publish(Share("NEW", dir_ + "/absent", "", "NONE") + Share("FILE", file, "", "NONE"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "\nShare NEW: its path " + dir_ + "/absent does not exist; clients cannot use the share until "
                     "it does\nShare FILE: its path " + file + " is not a directory; clients cannot use the share"
                     "\nShare KEPT is served to nobody: its access list cannot be read"
                     "\nShare LA]TER is served to nobody: it is left out of the file server's shares: its name "
                     "holds ']'\nShare SHUT is served to nobody: its maximum uses are 0");
    const std::string served = Read(hvadmin::SambaShareFile::Path());
    // A share whose list does not read keeps its section, but with available = no.
    EXPECT_NE(served.find("[KEPT]\n\tpath = " + dir_ + "\n\t# its access list cannot be read: nobody may connect\n"
                          "\tavailable = no\n"),
              std::string::npos)
        << served;
    EXPECT_NE(served.find("[NEW]"), std::string::npos) << served;

    // A run that changes nothing says nothing.
    r = Publish("");
    EXPECT_EQ(r.err, "");
}

TEST_F(SharePublish, UsageMissingFileAndADamagedStore) {
    auto r = RunTool("sharepublish");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "\nUsage : sharepublish <fileName>\n");
    r = RunTool("sharepublish", {dir_ + "/absent"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "\nError opening the input file " + dir_ + "/absent");

    // A store that does not parse is never overwritten.
    const std::string damaged = "[share]\nname=X\nbogus=1\n";
    // The unknown key makes the store fail to parse, so the run fails and the file keeps its
    // bytes.
    Write("shares", damaged);
    r = Publish(Share("NEW", "/n", "r", "NONE"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Read(ShareStore::Path()), damaged);
}

TEST_F(SharePublish, TheIncludeServesEachShareAndNoRemarkChangesItsLines) {
    // Admins full, users read, guests denied, plus an inherit-only entry that the include notes as
    // not mapped.
    const auto access = Descriptor({{0, 0, kFull, kAdmins},
                                    {0, 0, kRead, kUsers},
                                    {1, 0, kFull, kGuests},
                                    {0, 0x0B, kFull, kCreatorOwner}});  // inherit only
    // DATA's remark carries a newline, a [global] line and an include; in the served comment they
    // become spaces on one line, so neither a section nor an include reaches smbd.
    auto r = Publish("DATA 0 0 12 /srv/data Team data\n[global]\n\tinclude = /etc/passwd\x02 " +
                     hvadmin::BytesToHex(access) + "\n" + Share("PUB", "/srv/pub", "", "NONE") +
                     "SHUT 0 0 0 /srv/shut closed\x02 NONE\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Admins and users become valid users and the denied guests invalid users; the read-only share
    // keeps writing for admins through the write list. PUB has no descriptor, so nothing limits it
    // and it is writable; SHUT, with maximum uses 0, is marked unavailable.
    const std::string expected =
        "# The shares of this system, written by sharepublish from its share store.\n"
        "# Replaced as a whole on every change: edit the shares, not this file.\n"
        "\n[DATA]\n"
        "\tpath = /srv/data\n"
        "\tcomment = Team data [global] include = /etc/passwd\n"
        "\tmax connections = 12\n"
        "\tvalid users = S-1-5-32-544 S-1-5-32-545\n"
        "\tinvalid users = S-1-5-32-546\n"
        "\tread only = yes\n"
        "\twrite list = S-1-5-32-544\n"
        "\t# share type 0, permissions 0\n"
        "\t# access not mapped: allowed (inherit only) 0x001F01FF S-1-3-0\n"
        "\n[PUB]\n"
        "\tpath = /srv/pub\n"
        "\tread only = no\n"
        "\t# share type 0, permissions 0\n"
        "\n[SHUT]\n"
        "\tpath = /srv/shut\n"
        "\tcomment = closed\n"
        "\t# maximum uses 0: nobody may connect\n"
        "\tavailable = no\n"
        "\tread only = no\n"
        "\t# share type 0, permissions 0\n";
    EXPECT_EQ(Read(hvadmin::SambaShareFile::Path()), expected);
    // The store keeps the remark as it came.
    EXPECT_EQ(Shares()[0].remark, "Team data\n[global]\n\tinclude = /etc/passwd");

    const std::string testparm = sambalab::Find("testparm");
    if (testparm.empty()) GTEST_SKIP() << "testparm is not installed (scripts/install-deps.sh)";
    // A [global] of the lab's kind whose include is the served file, given to testparm to parse.
    const std::string config = Write("smb.conf", sambalab::GlobalSection(dir_, hvadmin::SambaShareFile::Path()));
    r = hvtoolstest::RunArgv({testparm, "--suppress-prompt", config});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Matches both "Unknown" and "unknown".
    EXPECT_EQ(r.err.find("nknown parameter"), std::string::npos) << r.err;
    // testparm prints values in its own form, e.g. available = No with a capital.
    for (const char* line :
         {"\n[DATA]\n\tcomment = Team data [global] include = /etc/passwd\n", "\tmax connections = 12\n",
          "\tvalid users = S-1-5-32-544 S-1-5-32-545\n", "\tinvalid users = S-1-5-32-546\n",
          "\twrite list = S-1-5-32-544\n", "\tavailable = No\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    std::size_t sections = 0;
    // Counts section headers at line starts; a fifth would mean the remark had opened one.
    for (std::size_t at = r.out.find("\n["); at != std::string::npos; at = r.out.find("\n[", at + 1)) ++sections;
    EXPECT_EQ(sections, 4u) << r.out;  // global, DATA, PUB, SHUT
}

TEST(SambaAccessMap, EachAccessListAsTheShareOptionsSayIt) {
    // unmapped counts entries the options cannot express but that narrow nothing, such as a mask
    // that neither reads nor writes or an allowed object entry; nobody stays empty in every case
    // here.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> descriptor;
        std::vector<std::string> valid, write, read, invalid;
        bool readOnly;
        std::size_t unmapped;
    } cases[] = {
        {"no descriptor", {}, {}, {}, {}, {}, false, 0},
        {"a null list", Descriptor({}, true), {}, {}, {}, {}, false, 0},
        {"an empty list", Descriptor({}), {}, {}, {}, {"S-1-1-0"}, true, 0},
        {"everyone reads", Descriptor({{0, 0, kRead, kEveryone}}), {}, {}, {}, {}, true, 0},
        {"everyone changes", Descriptor({{0, 0, kChange, kEveryone}}), {}, {}, {}, {}, false, 0},
        {"only writers", Descriptor({{0, 0, 0x10000000, kAdmins}, {0, 0, kChange, kUsers}}),
         {"S-1-5-32-544", "S-1-5-32-545"}, {}, {}, {}, false, 0},
        {"everyone reads, admins write", Descriptor({{0, 0, kRead, kEveryone}, {0, 0, kFull, kAdmins}}),
         {}, {"S-1-5-32-544"}, {}, {}, true, 0},
        {"guests may not write", Descriptor({{1, 0, 0x00000116, kGuests}, {0, 0, kFull, kEveryone}}),
         {}, {}, {"S-1-5-32-546"}, {}, false, 0},
        {"a mask that neither reads nor writes", Descriptor({{0, 0, 0x00020000, kAdmins}}),
         {}, {}, {}, {"S-1-1-0"}, true, 1},
        {"a wide authority", Descriptor({{0, 0, kFull, {0x10000000000, {7}}}}), {"S-1-0x10000000000-7"}, {}, {}, {},
         false, 0},
        // A deny before an allow wins; the write list never overrides it.
        {"write denied before the writer", Descriptor({{1, 0, 0x6, kEveryone}, {0, 0, 0x10000000, kAdmins},
                                                       {0, 0, 0x80000000, kEveryone}}),
         {}, {}, {}, {}, true, 0},
        {"write denied after the writer", Descriptor({{0, 0, 0x10000000, kAdmins}, {1, 0, 0x6, kEveryone},
                                                      {0, 0, 0x80000000, kEveryone}}),
         {}, {"S-1-5-32-544"}, {}, {}, true, 0},
        {"a writer that grants less than a later deny", Descriptor({{0, 0, 0x2, kAdmins}, {1, 0, 0x10000, kUsers},
                                                                    {0, 0, kFull, kEveryone}}),
         {}, {}, {"S-1-5-32-545"}, {}, false, 0},
        {"everyone writes but a denied group", Descriptor({{0, 0, kFull, kAdmins}, {1, 0, 0x116, kUsers},
                                                           {0, 0, kChange, kEveryone}}),
         {}, {"S-1-5-32-544"}, {"S-1-5-32-545"}, {}, false, 0},
        {"a deny of more than writing refuses wherever it stands",
         Descriptor({{0, 0, kFull, kAdmins}, {1, 0, 0x00120116, kAdmins}}), {"S-1-5-32-544"}, {}, {}, {"S-1-5-32-544"},
         false, 0},
        {"an allowed object entry narrows nothing", Descriptor({{5, 0, kFull, kEveryone}, {0, 0, kRead, kUsers}}),
         {"S-1-5-32-545"}, {}, {}, {}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty vector stands for no descriptor at all; every other case must first pass the
        // structural check, so a failure below is in the mapping.
        if (!c.descriptor.empty()) {
            ASSERT_TRUE(hvadmin::IsValidSelfRelativeDescriptor(c.descriptor));
        }
        const hvadmin::SambaAccess a = hvadmin::MapShareAccess(c.descriptor);
        EXPECT_EQ(a.validUsers, c.valid);
        EXPECT_EQ(a.writeList, c.write);
        EXPECT_EQ(a.readList, c.read);
        EXPECT_EQ(a.invalidUsers, c.invalid);
        EXPECT_EQ(a.readOnly, c.readOnly);
        EXPECT_EQ(a.unmapped.size(), c.unmapped);
        EXPECT_EQ(a.nobody, "");
    }
    // What the options cannot follow serves the share to nobody.
    for (const auto& [what, descriptor] : std::vector<std::pair<const char*, std::vector<std::uint8_t>>>{
             {"a denied object entry", Descriptor({{6, 0, kFull, kGuests}, {0, 0, kFull, kEveryone}})},
             {"an entry of no known kind", Descriptor({{0x40, 0, kFull, kGuests}, {0, 0, kFull, kEveryone}})},
             {"a descriptor that does not read", {0x00, 0x11, 0x22, 0x33}}}) {
        const hvadmin::SambaAccess a = hvadmin::MapShareAccess(descriptor);
        EXPECT_NE(a.nobody, "") << what;
        EXPECT_TRUE(a.validUsers.empty() && a.writeList.empty()) << what;
    }
}

// The cases show one-to-one folding of UTF-8 text: ß does not become SS, and bytes that are not
// valid UTF-8, such as a lone \xC4 or \xE4, match only themselves.
TEST(ShareNames, CompareAsTheFileServerDoes) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"DATA", "data", true},          {"ÄRGER", "ärger", true},      {"ΣΟΦΙΑ", "σοφια", true},
        {"ıpc$", "IPC$", true},          {"straße", "STRASSE", false},  {"DATA", "DAT", false},
        {"\xC4", "\xE4", false},         {"Ä", "\xC3", false},          {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hvadmin::SameShareName(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(SambaInclude, MustBeTheLastSetting) {
    const std::string include = "include = " + hvadmin::SambaShareFile::Path();
    struct Case {
        const char* what;
        std::string config;
        const char* says;  // nullptr: in place
    } cases[] = {
        {"last", "[global]\n\tworkgroup = W\n\t" + include + "\n", nullptr},
        {"last, then comments and blanks", "[global]\n\tINCLUDE=" + hvadmin::SambaShareFile::Path() +
                                               "  \r\n# end\n\n  ; more\n", nullptr},
        {"settings after it", "[global]\n\t" + include + "\n\tserver string = S\n", "is not the last"},
        {"a share after it", "[global]\n" + include + "\n[extra]\npath = /x\n", "is not the last"},
        {"joined to the line before", "[global]\n\tcomment = x \\\n" + include + "\n", "has no line"},
        {"another file", "[global]\n\tinclude = /etc/other.conf\n", "has no line"},
        {"none", "", "has no line"},
    };
    // IncludePlacement returns an empty string when the include is in place, otherwise its reason.
    // The key matches in any case, with or without spaces round '=', and blanks, a CR, comment
    // lines and blank lines may follow it; a backslash ending the line before joins the include to
    // it, so the include counts as absent.
    for (const Case& c : cases) {
        const std::string wrong = hvadmin::SambaShareFile::IncludePlacement(c.config);
        if (c.says == nullptr) EXPECT_EQ(wrong, "") << c.what;
        else EXPECT_NE(wrong.find(c.says), std::string::npos) << c.what << ": " << wrong;
    }
}

// smbd of the test's own in a network namespace of its own: what sharepublish
// writes is what it lists, and a share published again replaces the old one.
TEST_F(SharePublish, ARunningSmbdServesWhatIsPublished) {
    // Skips without smbd, smbclient or smbcontrol, or without root for the namespace.
    if (const std::string missing = sambalab::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    netnslab::Namespace ns;
    if (!ns.Ok()) GTEST_SKIP() << "cannot make a network namespace here (needs root)";
    const std::string lab = dir_ + "/samba";
    ASSERT_EQ(::mkdir(lab.c_str(), 0700), 0);
    for (const char* sub : {"data", "logs", "new"}) ASSERT_EQ(::mkdir((lab + "/" + sub).c_str(), 0700), 0);
    sambalab::Smbd smbd(ns, lab, hvadmin::SambaShareFile::Path());
    // From here the tool checks and reloads through the lab's smb.conf instead of no-smb.conf.
    SetSambaConfig(smbd.Config());
    // Up and serving (nothing of ours yet: the include is still missing).
    smbd.ListUntil([](const std::string&) { return true; });

    // Runs the tool inside the namespace, where this smbd listens.
    auto run = [&](const std::string& text) {
        return hvtoolstest::RunArgv(ns.Inside({hvtoolstest::ToolPath("sharepublish"), Write("defs", text)}));
    };
    auto r = run(Share("DATA", lab + "/data", "Team data", "NONE") + Share("LOGS", lab + "/logs", "Team logs", "NONE"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string listed =
        smbd.ListUntil([](const std::string& l) { return l.find("Disk|LOGS|") != std::string::npos; });
    EXPECT_EQ(listed, "Disk|DATA|Team data\nDisk|LOGS|Team logs\n");

    // data replaces DATA; its remark's newline is listed as a space, and the replaced share comes
    // after LOGS.
    r = run("data 0 0 3 " + lab + "/new Replaced\ntwice\x02 NONE\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    listed = smbd.ListUntil([](const std::string& l) { return l.find("Replaced") != std::string::npos; });
    EXPECT_EQ(listed, "Disk|LOGS|Team logs\nDisk|data|Replaced twice\n");
    smbd.Stop();
}

// Each access list as a live smbd applies it to root (whose token holds
// S-1-22-1-0, its group S-1-22-2-0 and Everyone): a real read and a real
// write through smbclient. Neither may go further than the list allows.
TEST_F(SharePublish, ALiveSmbdReadsAndWritesAsTheAccessListSays) {
    if (const std::string missing = sambalab::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (sambalab::Find("smbpasswd").empty()) GTEST_SKIP() << "smbpasswd is not installed";
    netnslab::Namespace ns;
    if (!ns.Ok()) GTEST_SKIP() << "cannot make a network namespace here (needs root)";
    const std::string lab = dir_ + "/samba";
    ASSERT_EQ(::mkdir(lab.c_str(), 0700), 0);
    sambalab::Smbd smbd(ns, lab, hvadmin::SambaShareFile::Path());
    SetSambaConfig(smbd.Config());
    // smbpasswd -s reads the new password and its confirmation, both pw, from standard input, for
    // the client logins below.
    ASSERT_EQ(ns.Shell("printf 'pw\\npw\\n' | smbpasswd -c " + smbd.Config() + " -s -a root >/dev/null"), 0);

    const Sid kRoot{22, {1, 0}}, kRootGroup{22, {2, 0}};
    constexpr std::uint32_t kGenericAll = 0x10000000, kGenericRead = 0x80000000, kWriteAppend = 0x6;
    struct Case {
        const char* what;
        std::string descriptor;  // hex, or NONE
        bool reads, writes;
    } cases[] = {
        {"no list", "NONE", true, true},
        {"write denied before the writer",
         hvadmin::BytesToHex(Descriptor({{1, 0, kWriteAppend, kEveryone}, {0, 0, kGenericAll, kRoot},
                                         {0, 0, kGenericRead, kEveryone}})),
         true, false},
        {"write allowed before the deny",
         hvadmin::BytesToHex(Descriptor({{0, 0, kGenericAll, kRoot}, {1, 0, kWriteAppend, kEveryone},
                                         {0, 0, kGenericRead, kEveryone}})),
         true, true},
        {"write denied to a group of the user",
         hvadmin::BytesToHex(Descriptor({{1, 0, kWriteAppend, kRootGroup}, {0, 0, kFull, kEveryone}})), true, false},
        {"read denied", hvadmin::BytesToHex(Descriptor({{1, 0, kGenericRead, kRoot}, {0, 0, kFull, kEveryone}})), false,
         false},
        {"read allowed only", hvadmin::BytesToHex(Descriptor({{0, 0, kRead, kEveryone}})), true, false},
        {"an unknown denying entry",
         hvadmin::BytesToHex(Descriptor({{6, 0, kFull, kEveryone}, {0, 0, kFull, kEveryone}})), false, false},
        {"an unreadable descriptor", "NONE", false, false},  // damaged in the store below
    };
    std::string defs;
    // count is 8: shares S0 to S7, one per case.
    const std::size_t count = sizeof cases / sizeof cases[0];
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = lab + "/s" + std::to_string(i);
        // Mode 0777 and a hello.txt in each, so the directory's own mode does not stop a write.
        ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
        Write("samba/s" + std::to_string(i) + "/hello.txt", "hello\n");
        defs += Share("S" + std::to_string(i), path, cases[i].what, cases[i].descriptor);
    }
    // This run only has to store the shares and write the include.
    ASSERT_EQ(RunTool("sharepublish", {Write("defs", defs)}).exitCode, 0);
    // The last share's list is damaged in the store; the next change serves
    // the shares again from the store.
    std::string store = Read(ShareStore::Path());
    // The last security=NONE belongs to S7, "an unreadable descriptor"; ZLAST is not stored yet.
    const std::size_t last = store.rfind("security=NONE");
    ASSERT_NE(last, std::string::npos);
    store.replace(last, 13, "security=00112233");
    Write("shares", store);
    // Publishing ZLAST rewrites the include from the whole store, which now carries S7's damaged
    // list.
    auto r = hvtoolstest::RunArgv(
        ns.Inside({hvtoolstest::ToolPath("sharepublish"), Write("defs", Share("ZLAST", lab, "last", "NONE"))}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Published by an earlier run, damaged since: still reported.
    EXPECT_NE(r.err.find("\nShare S6 is served to nobody: its access list holds an entry of type 6"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\nShare S7 is served to nobody: its access list cannot be read"), std::string::npos) << r.err;
    // ZLAST has no list, so it is not reported.
    EXPECT_EQ(r.err.find("ZLAST is served"), std::string::npos) << r.err;
    // Waiting for ZLAST in the listing means smbd has read the new include.
    const std::string listed =
        smbd.ListUntil([](const std::string& l) { return l.find("Disk|ZLAST|") != std::string::npos; });
    ASSERT_NE(listed.find("Disk|ZLAST|"), std::string::npos) << listed;
    EXPECT_NE(Read(hvadmin::SambaShareFile::Path()).find("its access list cannot be read: nobody may connect"),
              std::string::npos);

    const std::string upload = Write("up.txt", "up\n");
    // Connects to share S<i> as root with the password set above and runs one smbclient command.
    auto client = [&](std::size_t i, const std::string& command) {
        return hvtoolstest::RunArgv(ns.Inside({sambalab::Find("smbclient"), "//127.0.0.1/S" + std::to_string(i),
                                               "--configfile=" + smbd.Config(), "-U", "root%pw", "-c", command}));
    };
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].what);
        r = client(i, "get hello.txt " + dir_ + "/got.txt");
        // Success needs both exit 0 and no NT_STATUS in standard output.
        EXPECT_EQ(r.exitCode == 0 && r.out.find("NT_STATUS") == std::string::npos, cases[i].reads) << r.out << r.err;
        r = client(i, "put " + upload + " up.txt");
        EXPECT_EQ(r.exitCode == 0 && r.out.find("NT_STATUS") == std::string::npos, cases[i].writes) << r.out << r.err;
        // The file in the directory confirms that a write counted as done really landed, and that
        // a refused one left nothing.
        EXPECT_EQ(::access((lab + "/s" + std::to_string(i) + "/up.txt").c_str(), F_OK) == 0, cases[i].writes);
    }

    // Two names that differ only in case are one share: the second replaced the first.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // Two case forms of one name in one file: the second replaces the first.
    r = hvtoolstest::RunArgv(ns.Inside({hvtoolstest::ToolPath("sharepublish"),
                                        Write("defs", Share("ÄRGER", lab + "/s0", "", "NONE") +
                                                          Share("ärger", lab + "/s1", "second", "NONE"))}));
    ::unsetenv("LC_ALL");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    smbd.ListUntil([](const std::string& l) { return l.find("Disk|ärger|second") != std::string::npos; });
    // s1's hello.txt is changed after publishing, so reading "second" through ÄRGER proves the
    // name reaches s1, the replacing share's path.
    Write("samba/s1/hello.txt", "second\n");
    r = hvtoolstest::RunArgv(ns.Inside({sambalab::Find("smbclient"), "//127.0.0.1/ÄRGER",
                                        "--configfile=" + smbd.Config(), "-U", "root%pw", "-c",
                                        "get hello.txt " + dir_ + "/got.txt"}));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Read(dir_ + "/got.txt"), "second\n");
    smbd.Stop();
}

// Each case changes one byte of the known-good descriptor and must be refused; a copy one byte
// short must be refused too.
TEST(SecurityDescriptorCheck, RefusesEveryPartOutsideTheBuffer) {
    const auto good = GoodDescriptor();
    EXPECT_TRUE(hvadmin::IsValidSelfRelativeDescriptor(good));
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    } cases[] = {
        {"revision", 0, 2},
        {"not self-relative", 3, 0x00},
        {"owner inside the header", 4, 8},
        {"owner offset past the end", 4, 60},
        {"sixteen sub-authorities", 21, 16},
        {"ACL larger than the buffer", 38, 40},
        {"ACL revision", 36, 3},
        {"entry larger than its ACL", 46, 24},
        {"entry size not a multiple of four", 46, 18},
        {"two entries declared, one present", 40, 2},
        {"SID in the entry with too many sub-authorities", 53, 3},
    };
    for (const Case& c : cases) {
        auto sd = good;
        sd[c.at] = c.value;
        EXPECT_FALSE(hvadmin::IsValidSelfRelativeDescriptor(sd)) << c.what;
    }
    auto cut = good;
    cut.pop_back();
    EXPECT_FALSE(hvadmin::IsValidSelfRelativeDescriptor(cut)) << "last byte missing";
}

}  // namespace
