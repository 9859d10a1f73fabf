// Table files: whole-file replacement that survives a kill at any moment and
// a full file system, reads bounded by the caller's buffer, directory lists.
#include "ChildReport.h"
#include "TableRecord.h"
#include "qdberr.h"
#include "qdbfile.h"
#include "qdbpaths.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using cfgtest::ChildResult;
using cfgtest::RunChild;

namespace {

// Each test gets its own root under a temporary directory. pQdb_rootdir points into root_'s
// buffer, so root_ must not change while a test runs. The destructor nulls the pointer before
// root_ is destroyed. sys_ is declared first, because root_'s initializer calls sys_.Path().
class TableFiles : public ::testing::Test {
protected:
    TableFiles() : root_(sys_.Path() + "/root") {
        fs::create_directories(root_);
        pQdb_rootdir = root_.data();
        // The kept error is cleared on entry and exit, so Kept() shows only what the current test
        // produced.
        qdberrclr();
    }
    ~TableFiles() override {
        pQdb_rootdir = nullptr;
        qdberrclr();
    }
    std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
    void Put(const std::string& rel, const std::string& bytes) {
        fs::create_directories(fs::path(Path(rel)).parent_path());
        std::ofstream(Path(rel), std::ios::binary) << bytes;
    }
    // Qdb_errbuf may be null when nothing is kept, and it is read then as empty.
    static std::string Kept() { return Qdb_errbuf ? Qdb_errbuf : ""; }
    // Entries of a directory other than the table files themselves.
    std::vector<std::string> Leftovers(const std::string& rel) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Path(rel)))
            if (e.path().filename().string().rfind(".tmp", 0) == 0) names.push_back(e.path().filename());
        return names;
    }

    hvtest::TempSystemDir sys_;
    std::string root_;
};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    // Masks to the permission and set-id bits. A failed stat gives 0, so a missing file never
    // matches an expected mode.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

// A new file is made 0600 in directories made 0700. A file that already exists keeps its own mode,
// here 0640, across a replacement. A length of 0 with null data writes an empty file.
TEST_F(TableFiles, WriteMakesTheDirectoryAndKeepsTheFileMode) {
    const std::string text = "line one\nline two\n";
    ASSERT_EQ(qdbwritefile("subsys/app/resources/typ", "instances", static_cast<int>(text.size()), text.data()), 0);
    EXPECT_EQ(cfgtest::ReadFile(Path("subsys/app/resources/typ/instances")), text);
    EXPECT_EQ(ModeOf(Path("subsys/app/resources/typ/instances")), 0600u);
    EXPECT_EQ(ModeOf(Path("subsys/app/resources/typ")), 0700u);

    ::chmod(Path("subsys/app/resources/typ/instances").c_str(), 0640);
    ASSERT_EQ(qdbwritefile("subsys/app/resources/typ", "instances", 3, "new"), 0);
    EXPECT_EQ(cfgtest::ReadFile(Path("subsys/app/resources/typ/instances")), "new");
    EXPECT_EQ(ModeOf(Path("subsys/app/resources/typ/instances")), 0640u);
    ASSERT_EQ(qdbwritefile("config", "flg", 0, nullptr), 0);
    EXPECT_EQ(cfgtest::ReadFile(Path("config/flg")), "");
    EXPECT_TRUE(Leftovers("subsys/app/resources/typ").empty());
}

// Each case must leave the old contents and report. "blocked" is a file, so the directory cannot
// be made. A directory cannot be renamed over, and its temporary must still be removed. A negative
// length is refused as an argument error.
TEST_F(TableFiles, FailedWritesKeepTheOldFileAndReport) {
    Put("config/systems", "old");
    Put("blocked", "a file where a directory should be");
    EXPECT_EQ(qdbwritefile("blocked/sub", "x", 1, "x"), -1);
    EXPECT_EQ(Qdb_errno, QDB_UNIX);
    EXPECT_NE(Kept().find("(No. 1295) mkdirp(" + Path("blocked/sub") + ") failed"), std::string::npos) << Kept();
    qdberrclr();

    fs::create_directories(Path("config/dir"));  // a directory cannot be replaced by a file
    EXPECT_EQ(qdbwritefile("config", "dir", 3, "new"), -1);
    EXPECT_NE(Kept().find("rename(" + Path("config/dir") + ") failed"), std::string::npos) << Kept();
    EXPECT_TRUE(fs::is_directory(Path("config/dir")));
    EXPECT_TRUE(Leftovers("config").empty());
    EXPECT_EQ(cfgtest::ReadFile(Path("config/systems")), "old");
    qdberrclr();

    EXPECT_EQ(qdbwritefile("config", "systems", -1, "x"), -1);
    EXPECT_EQ(Qdb_errno, QDB_ARGS);
}

// A missing file is no error: 0 bytes and an empty string. kQdbReadMax - 1 bytes fit with the
// terminator, one more byte is refused, and the message gives MAX=500000.
TEST_F(TableFiles, ReadIsBoundedByTheBuffer) {
    std::vector<char> buf(kQdbReadMax, 'Z');
    EXPECT_EQ(qdbreadfile("config/missing", buf.data()), 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(Qdb_errno, 0);

    Put("config/big", std::string(kQdbReadMax - 1, 'b'));
    EXPECT_EQ(qdbreadfile("config/big", buf.data()), kQdbReadMax - 1);
    EXPECT_EQ(buf[kQdbReadMax - 1], '\0');
    EXPECT_EQ(buf[kQdbReadMax - 2], 'b');

    Put("config/big", std::string(kQdbReadMax, 'b'));
    EXPECT_EQ(qdbreadfile("config/big", buf.data()), -1);
    EXPECT_EQ(Qdb_errno, QDB_TABLESIZE);
    EXPECT_NE(Kept().find("read buffer overflow (MAX=500000) in table file " + Path("config/big") + " at line 1"),
              std::string::npos)
        << Kept();
    qdberrclr();
    // The line named is the one the limit falls in.
    Put("config/big", "a\nb\n" + std::string(kQdbReadMax, 'b'));
    EXPECT_EQ(qdbreadfile("config/big", buf.data()), -1);
    EXPECT_NE(Kept().find(" at line 3"), std::string::npos) << Kept();
    qdberrclr();

    // The internal form takes any buffer size.
    char small[8];
    Put("config/seven", "1234567");
    EXPECT_EQ(cfgstore::ReadTableFile("config/seven", small, sizeof small), 7);
    EXPECT_STREQ(small, "1234567");
    Put("config/eight", "12345678");
    EXPECT_EQ(cfgstore::ReadTableFile("config/eight", small, sizeof small), -1);
    qdberrclr();

}

// Nothing in a table file's place may block the reader or pass as a table.
TEST_F(TableFiles, ReadRefusesWhatIsNoRegularFileWithoutWaiting) {
    std::vector<char> buf(kQdbReadMax, 'Z');
    fs::create_directories(Path("config/adir"));
    ASSERT_EQ(::mkfifo(Path("config/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", Path("config/zero").c_str()), 0);
    // A directory, a FIFO and a symlink to a character device each fail with QDB_TABLEKIND and a
    // message naming the kind. A FIFO must be refused before any read that could block.
    for (const auto& [rel, kind] : std::vector<std::pair<std::string, std::string>>{
             {"config/adir", "a directory"}, {"config/fifo", "a FIFO"}, {"config/zero", "a character device"}}) {
        SCOPED_TRACE(rel);
        EXPECT_EQ(qdbreadfile(rel.c_str(), buf.data()), -1);
        EXPECT_EQ(Qdb_errno, QDB_TABLEKIND);
        EXPECT_NE(Kept().find("table file " + Path(rel) + " is " + kind + ", not a regular file"), std::string::npos)
            << Kept();
        qdberrclr();
    }
    Put("config/locked", "x");
    ::chmod(Path("config/locked").c_str(), 0);
    // Root is not stopped by mode 0, so the open failure can only be checked for other users.
    if (::geteuid() != 0) {
        EXPECT_EQ(qdbreadfile("config/locked", buf.data()), -1);
        EXPECT_EQ(Qdb_errno, QDB_TABLEREAD);
        EXPECT_NE(Kept().find("open(" + Path("config/locked") + ") failed"), std::string::npos) << Kept();
        qdberrclr();
    }
}

// A loaded table whose records are refused: what the event log says, and
// the file as it was kept beside it, once per text.
TEST_F(TableFiles, SkippedRecordsAreKeptOnceAndReportedWithoutFloodingTheLog) {
    // The callback accepts lines not starting with 'x' and reports the rest through hv_err, and
    // the loader skips each refused record.
    const auto load = [](const std::string& text) {
        cfgstore::LoadTableLines("config/flg", text.data(), text.size(), [](char* line) {
            if (line[0] != 'x') return 0;
            return hv_err(__FILE__, __LINE__, 23, 0, QDB_ARGS, "bad record %s", line);
        });
    };
    const auto keptCopies = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Path("config")))
            if (e.path().filename().string().rfind("flg.damaged.", 0) == 0) names.push_back(e.path().filename());
        return names;
    };
    const auto eventLog = [&] {
        std::ifstream in(sys_.Path() + "/log/eventlog", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Counts occurrences that may overlap, stepping one character past each match.
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    fs::create_directories(Path("config"));
    // A file of 100,000 damaged lines among good ones.
    std::string damaged = "good\n";
    for (int i = 0; i < 100000; ++i) damaged += "x" + std::to_string(i) + "\n";
    damaged += "last";
    load(damaged);
    std::string log = eventLog();
    EXPECT_LT(count(log, "the record is skipped"), 30u) << "one line each for a few, then a count";
    EXPECT_NE(log.find("records skipped at line 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, "
                       "21 and 99980 more, 100000 in all"),
              std::string::npos)
        << log.substr(0, 4000);
    EXPECT_NE(log.find("100000 in all (99981 more of its lines not reported one by one)"), std::string::npos);
    EXPECT_LT(log.size(), 20000u);
    ASSERT_EQ(keptCopies().size(), 1u);
    std::ifstream in(Path("config/" + keptCopies()[0]), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);

    // Loaded again (a start after a kill before any write): no second copy,
    // and the first one is not written again.
    struct stat before {};
    // The same inode and the same modification nanoseconds after reloading show that the existing
    // copy was neither rewritten nor replaced.
    ASSERT_EQ(::stat(Path("config/" + keptCopies()[0]).c_str(), &before), 0);
    load(damaged);
    EXPECT_EQ(keptCopies().size(), 1u);
    struct stat after {};
    ASSERT_EQ(::stat(Path("config/" + keptCopies()[0]).c_str(), &after), 0);
    EXPECT_EQ(std::make_pair(after.st_ino, after.st_mtim.tv_nsec), std::make_pair(before.st_ino, before.st_mtim.tv_nsec));
    // Another text under the copy's name (a clash of the hash) is never
    // replaced: the copy takes the next name.
    const std::string first = keptCopies()[0];
    // Different bytes under the copy's name must survive, and the new copy goes to the name with
    // ".1" added. The next lines restore the first copy so that the last check counts from one.
    Put("config/" + first, "other bytes");
    load(damaged);
    EXPECT_EQ(cfgtest::ReadFile(Path("config/" + first)), "other bytes");
    EXPECT_EQ(cfgtest::ReadFile(Path("config/" + first + ".1")), damaged);
    fs::remove(Path("config/" + first + ".1"));
    Put("config/" + first, damaged);
    // Damaged otherwise: a copy of its own, the first one stays.
    load("good\nx\n");
    EXPECT_EQ(keptCopies().size(), 2u);
    qdberrclr();
}

// Names are joined by the \x01 byte in no fixed order. Every entry starting with a dot, ".tmp"
// files included, is left out. A missing directory lists as empty, not as an error.
TEST_F(TableFiles, DirectoryListSkipsDotEntries) {
    std::vector<char> out(kQdbReadMax, 'Z');
    EXPECT_EQ(qdbreaddirent("subsys", out.data()), 0);
    EXPECT_STREQ(out.data(), "");
    fs::create_directories(Path("subsys/x"));
    fs::create_directories(Path("subsys/.hidden"));
    Put("subsys/y", "");
    Put("subsys/.tmp-1-2-3", "");
    ASSERT_EQ(qdbreaddirent("subsys", out.data()), 0);
    std::string got = out.data();
    EXPECT_TRUE(got == "x\x01y" || got == "y\x01x") << got;

    fs::create_directories(Path("empty"));
    ASSERT_EQ(qdbreaddirent("empty", out.data()), 0);
    EXPECT_STREQ(out.data(), "");

    char small[4];
    // A four-byte buffer is refused with -1 and left holding an empty string.
    EXPECT_EQ(cfgstore::ReadDirEntries("subsys", small, sizeof small), -1);
    EXPECT_STREQ(small, "");
    qdberrclr();

    EXPECT_EQ(qdbreaddirent("subsys/y", out.data()), -1);  // exists, but is no directory
    EXPECT_NE(Kept().find("opendir(" + Path("subsys/y") + ") failed"), std::string::npos) << Kept();
}

// A writer replaces one table file over and over and is killed at random
// moments: whatever moment it dies, the file is one whole version.
TEST_F(TableFiles, KilledWriterLeavesOldOrNewContent) {
    // The two versions differ in length and bytes (8192 'a' against 5003 bytes), so any mix of
    // them matches neither.
    const std::string a(8192, 'a'), b = std::string(5000, 'b') + "end";
    Put("config/systems", a);
    std::mt19937 rng(12345);
    for (int round = 0; round < 25; ++round) {
        // The writer reports each finished write; it is killed after a random
        // number of them, somewhere inside the next one.
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        pid_t pid = ::fork();
        // The child writes b, a, b, ... and sends one pipe byte after each finished write.
        if (pid == 0) {
            ::close(done[0]);
            for (int i = 0; i < 1000; ++i) {
                const std::string& next = i % 2 ? a : b;
                if (qdbwritefile("config", "systems", static_cast<int>(next.size()), next.data()) != 0) ::_exit(1);
                (void)!::write(done[1], "w", 1);
            }
            ::_exit(0);
        }
        ::close(done[1]);
        ASSERT_GT(pid, 0);
        char w;
        // Reading 0 to 40 bytes then killing makes the kill land after that many writes, possibly
        // inside the next one. The seed is fixed, so the rounds repeat the same way. The loop also
        // stops early if the pipe ends.
        for (int n = std::uniform_int_distribution<int>(0, 40)(rng); n > 0 && ::read(done[0], &w, 1) == 1; --n) {
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(done[0]);
        std::string now = cfgtest::ReadFile(Path("config/systems"));
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
}

// On a full file system the write fails, the old file stays whole and no
// temporary file is left behind. Runs in its own mount namespace.
TEST_F(TableFiles, FullFileSystemKeepsTheOldFile) {
    fs::create_directories(Path("small"));
    const std::string small = Path("small");
    ChildResult r = RunChild([&] {
        // A private mount namespace keeps the 64 KB tmpfs from showing outside this child. 20000
        // bytes fit in it and 100000 do not. Code 77 means these steps were not permitted; each
        // other code names the check that failed.
        if (::unshare(CLONE_NEWNS) != 0) return 77;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
        if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
        set_errinfo("writer", "qdb", 0, nullptr);
        std::string old(20000, 'o'), big(100000, 'n');
        if (qdbwritefile("small/config", "systems", static_cast<int>(old.size()), old.data()) != 0) return 10;
        if (qdbwritefile("small/config", "systems", static_cast<int>(big.size()), big.data()) != -1) return 11;
        if (Qdb_errno != QDB_UNIX) return 12;
        std::string kept = Qdb_errbuf ? Qdb_errbuf : "";
        if (kept.find("write(" + small + "/config/systems) failed") == std::string::npos) return 13;
        if (cfgtest::ReadFile(small + "/config/systems") != old) return 14;
        // Only "systems" may remain: a leftover temporary from the failed write would fail the
        // test.
        for (const auto& e : fs::directory_iterator(small + "/config"))
            if (e.path().filename() != "systems") return 15;
        return 0;
    });
    if (r.exitCode == 77) GTEST_SKIP() << "no permission for a private tmpfs";
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(TextUtil, StrscanSplitsFieldsInPlace) {
    char text[] = "a\x01" "b\nc";
    char* field = nullptr;
    char sep = 'x';
    // Each call ends the field in place, reports the separator it stopped at and returns the rest.
    // On the last field the separator is '\0' and the return is null.
    char* next = qdbstrscan(text, &field, &sep);
    EXPECT_STREQ(field, "a");
    EXPECT_EQ(sep, '\x01');
    next = qdbstrscan(next, &field, &sep);
    EXPECT_STREQ(field, "b");
    EXPECT_EQ(sep, '\n');
    next = qdbstrscan(next, &field, &sep);
    EXPECT_STREQ(field, "c");
    EXPECT_EQ(sep, '\0');
    EXPECT_EQ(next, nullptr);

    field = nullptr;
    sep = 'x';
    // Null input gives an empty field and null. Null out-parameters just skip a field, and two
    // separators in a row give an empty field.
    EXPECT_EQ(qdbstrscan(nullptr, &field, &sep), nullptr);
    EXPECT_STREQ(field, "");
    EXPECT_EQ(sep, '\0');

    char skip[] = "one\x01two";  // fields the caller skips
    EXPECT_STREQ(qdbstrscan(skip, nullptr, nullptr), "two");
    char empty[] = "\x01\x01";
    char* f = nullptr;
    char* rest = qdbstrscan(empty, &f, nullptr);
    EXPECT_STREQ(f, "");
    EXPECT_STREQ(rest, "\x01");
}

TEST(TextUtil, SavcpyAndSavcatTreatNullAsEmpty) {
    struct Case { const char* a; const char* b; const char* joined; };
    const Case cases[] = {{nullptr, nullptr, ""}, {nullptr, "text", "text"}, {"text", nullptr, "text"}, {"ab", "cd", "abcd"}};
    for (const Case& c : cases) {
        // qdbsavcat always returns a new allocation, with a null argument read as empty, and
        // qdbfreeit accepts null.
        char* s = qdbsavcat(c.a, c.b);
        EXPECT_STREQ(s, c.joined);
        EXPECT_NE(s, c.a);
        qdbfreeit(s);
    }
    char* copy = qdbsavcpy(nullptr);
    EXPECT_STREQ(copy, "");
    qdbfreeit(copy);
    qdbfreeit(nullptr);
}

TEST(TextUtil, FailedAllocationEndsWithThree) {
    hvtest::TempSystemDir sys;
    ChildResult r = RunChild([] {
        set_errinfo("alloc", "qdb", 0, nullptr);
        // Near the largest size_t the allocation fails, and the process ends with code 3 before
        // the note is written, so the note stays empty.
        void* p = qdbnalloc(~std::size_t{0} - 4096);
        cfgtest::Note(p ? "returned" : "null");
        return 0;
    });
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.note, "");
    EXPECT_NE(r.err.find("*ERROR* (No. 1047) qdbnalloc: malloc failure"), std::string::npos) << r.err;
}
