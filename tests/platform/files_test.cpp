// File lookup by the program's single-byte names, and the program directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/programdir.h"
#include "tests/support/endedprocess.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp_.Path().empty());
        dir_ = temp_.Path().string();
    }
    // native: the name on disk (UTF-8)
    void Touch(const std::string& native, const std::string& content)
    {
        fs::path p = fs::path(dir_) / native;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    std::string Read(const std::string& rel)
    {
        std::string bytes;
        return platform::ReadFileBytes(dir_ + "/" + rel, bytes) ? bytes : "<none>";
    }
    TempDir temp_{"nalo-files"};
    std::string dir_;
};

// Only a regular file is read, and no further than the size it had when
// it was opened: a fifo without a writer, a device that never ends and a
// folder are refused at once, and nothing is read into bytes.
TEST_F(FilesTest, OnlyARegularFileIsReadAndNoFurtherThanItsSize)
{
    Touch("plain.ZuXML", "<ZUVO/>\r\n");
    Touch("empty.ZuXML", "");
    fs::create_directory(fs::path(dir_) / "folder.ZuXML");
    ASSERT_EQ(::mkfifo((fs::path(dir_) / "fifo.ZuXML").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", fs::path(dir_) / "zero.ZuXML");
    fs::create_symlink("/dev/urandom", fs::path(dir_) / "random.ZuXML");
    fs::create_symlink(fs::path(dir_) / "plain.ZuXML", fs::path(dir_) / "link.ZuXML");
    const struct {
        const char* name;
        platform::FileRead result;
        const char* bytes;
    } cases[] = {
        {"plain.ZuXML", platform::FileRead::Read, "<ZUVO/>\r\n"},
        {"empty.ZuXML", platform::FileRead::Read, ""},
        {"link.ZuXML", platform::FileRead::Read, "<ZUVO/>\r\n"},
        {"missing.ZuXML", platform::FileRead::Missing, "untouched"},
        {"folder.ZuXML", platform::FileRead::NotAFile, "untouched"},
        {"fifo.ZuXML", platform::FileRead::NotAFile, "untouched"},
        {"zero.ZuXML", platform::FileRead::NotAFile, "untouched"},
        {"random.ZuXML", platform::FileRead::NotAFile, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = "untouched";
        EXPECT_EQ(platform::ReadRegularFile(dir_ + "/" + c.name, bytes), c.result);
        EXPECT_EQ(bytes, c.bytes);
    }
}

// A file the user may not read is told apart from one that is missing; the
// super-user, who may read it, asks as nobody in a child process.
TEST_F(FilesTest, AFileWithoutTheRightToReadItIsUnreadable)
{
    Touch("private.ZuXML", "secret");
    const std::string path = dir_ + "/private.ZuXML";
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        std::string bytes = "untouched";
        const platform::FileRead result = platform::ReadRegularFile(path, bytes);
        ::_exit(result == platform::FileRead::Unreadable && bytes == "untouched" ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot become nobody, 11: not refused as unreadable";
}

TEST_F(FilesTest, NamesAreFoundWhateverTheCaseAndSeparator)
{
    Touch("Templates/Basic.ZuXLT", "basic");
    Touch("pair.txt", "lower");
    Touch("PAIR.TXT", "upper");
    Touch("\xC3\x84nderung.xml", "umlaut");  // "Ä" on disk in UTF-8
    struct Case {
        std::string name;  // program text (ISO-8859-1)
        std::string content;
    } cases[] = {
        {"Templates/Basic.ZuXLT", "basic"},
        {"templates\\basic.zuxlt", "basic"},
        {"TEMPLATES/BASIC.ZUXLT", "basic"},
        {"pair.txt", "lower"},  // an exact match is preferred
        {"PAIR.TXT", "upper"},
        {"\xC4nderung.xml", "umlaut"},  // "Ä" in ISO-8859-1
        {"\xE4nderung.XML", "umlaut"},  // "ä"
        {"Templates/Missing.ZuXLT", "<none>"},
        {"Nowhere/Basic.ZuXLT", "<none>"},
        {"Templates", "<none>"},  // a directory is no file
        {"", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.name), c.content);
    }
    EXPECT_EQ(platform::ResolvePath(dir_ + "/templates\\BASIC.zuxlt"), dir_ + "/Templates/Basic.ZuXLT");
    EXPECT_EQ(platform::ResolvePath(dir_ + "/\xE4nderung.xml"), dir_ + "/\xC4nderung.xml");
}

TEST_F(FilesTest, WholeFilesAreRead)
{
    std::string big(300000, 'x');
    big += "\r\nend";
    Touch("big.txt", big);
    EXPECT_EQ(Read("big.txt"), big);
    Touch("empty.txt", "");
    EXPECT_EQ(Read("empty.txt"), "");
}

TEST_F(FilesTest, AReplacedFileIsTheOneALinkNamesAndAWriteProtectedOneStays)
{
    Touch("log.txt", "old");
    ASSERT_EQ(::symlink("log.txt", (dir_ + "/link.txt").c_str()), 0);
    std::string reason;
    ASSERT_EQ(platform::ReplaceFileContents(dir_ + "/link.txt", "new", reason), 0) << reason;
    EXPECT_EQ(Read("log.txt"), "new");
    EXPECT_TRUE(fs::is_symlink(dir_ + "/link.txt"));
    // A link to itself is no file to follow: the path stays as it is.
    ASSERT_EQ(::symlink("loop.txt", (dir_ + "/loop.txt").c_str()), 0);
    EXPECT_EQ(platform::FollowLinks(dir_ + "/loop.txt"), dir_ + "/loop.txt");

    fs::permissions(dir_ + "/log.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(platform::ReplaceFileContents(dir_ + "/link.txt", "newer", reason), 1);
    EXPECT_NE(reason.find("open"), std::string::npos) << reason;
    EXPECT_EQ(Read("log.txt"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 3);
}

// Steps of a replacement as the system does them, but for the owner changes
// (each recorded; refused as the system refuses an ordinary user) and the
// names taken for the temporary file (the first `taken` of them found made
// already by someone else).
class OwnerOps : public platform::FileOps {
public:
    struct Change {
        uid_t owner;
        gid_t group;
        bool operator==(const Change&) const = default;
    };
    bool refuseOwner = false;  // a change that names an owner
    bool refuseGroup = false;  // a change of the group alone
    int taken = 0;
    std::vector<Change> changes;
    std::vector<std::string> created;

    bool ChangeOwner(int fd, uid_t owner, gid_t group) override
    {
        changes.push_back({owner, group});
        if (owner != static_cast<uid_t>(-1) ? refuseOwner : refuseGroup) {
            errno = EPERM;
            return false;
        }
        return FileOps::ChangeOwner(fd, owner, group);
    }
    int Create(const std::string& path) override
    {
        created.push_back(path);
        if (static_cast<int>(created.size()) <= taken)
            std::ofstream(path, std::ios::binary) << "another save's";
        return FileOps::Create(path);
    }
};

struct FileLogRecorder {
    FileLogRecorder()
    {
        platform::SetFileLogHook([this](const std::string& line) { lines.push_back(line); });
    }
    ~FileLogRecorder() { platform::SetFileLogHook({}); }
    std::vector<std::string> lines;
};

// A file in a team folder keeps its owner and group when a member saves it;
// where the system lets the saving user keep the group only, it keeps that,
// and the log says what it lost. The save itself never fails on it. Run by
// the super-user, the old file belongs to someone else and the owners on
// disk are checked too; an ordinary user's own file shows the same steps.
TEST_F(FilesTest, AReplacedFileKeepsItsOwnerAndGroupWhereTheSystemLetsIt)
{
    const bool superUser = ::geteuid() == 0;
    const uid_t oldOwner = superUser ? 1234 : ::geteuid();
    const gid_t oldGroup = superUser ? 5678 : ::getegid();
    const uid_t none = static_cast<uid_t>(-1);
    struct Case {
        const char* what;
        bool refuseOwner;
        bool refuseGroup;
        std::vector<OwnerOps::Change> changes;
        uid_t owner;  // of the new file
        gid_t group;
        std::string logged;  // in the log line, "" for none
    } cases[] = {
        {"owner and group kept", false, false, {{oldOwner, oldGroup}}, oldOwner, oldGroup, ""},
        {"group alone kept",
         true,
         false,
         {{oldOwner, oldGroup}, {none, oldGroup}},
         ::geteuid(),
         oldGroup,
         "keeps its group " + std::to_string(oldGroup) + " but could not be given back its owner "
             + std::to_string(oldOwner)},
        {"neither kept",
         true,
         true,
         {{oldOwner, oldGroup}, {none, oldGroup}},
         ::geteuid(),
         ::getegid(),
         "could not be given back its owner " + std::to_string(oldOwner) + " nor its group "
             + std::to_string(oldGroup)},
    };
    const std::string path = dir_ + "/team.ZuXML";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Touch("team.ZuXML", "old");
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
        if (superUser) {
            ASSERT_EQ(::chown(path.c_str(), oldOwner, oldGroup), 0);
        }
        OwnerOps ops;
        ops.refuseOwner = c.refuseOwner;
        ops.refuseGroup = c.refuseGroup;
        FileLogRecorder log;
        std::string reason;
        ASSERT_EQ(platform::ReplaceFileContents(path, "new", reason, &ops), 0) << reason;
        EXPECT_EQ(Read("team.ZuXML"), "new");
        EXPECT_EQ(ops.changes, c.changes);
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
        if (c.logged.empty()) {
            EXPECT_TRUE(log.lines.empty()) << log.lines.front();
        } else {
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_NE(log.lines[0].find(path), std::string::npos) << log.lines[0];
            EXPECT_NE(log.lines[0].find(c.logged), std::string::npos) << log.lines[0];
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1) << "no temporary file left";
    }
}

std::string Octal(unsigned mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return text;
}

// The super-user acting as an ordinary user (effective ids) while it lives.
class ActingAs {
public:
    ActingAs(uid_t user, gid_t group) : user_(::geteuid()), group_(::getegid())
    {
        acting_ = ::setegid(group) == 0 && ::seteuid(user) == 0;
    }
    ~ActingAs()
    {
        if (::seteuid(user_) != 0 || ::setegid(group_) != 0)
            std::abort();
    }
    bool Acting() const { return acting_; }

private:
    uid_t user_;
    gid_t group_;
    bool acting_;
};

// A replaced file keeps the whole of its mode, the set-user, set-group and
// sticky bits too, and has it while its content is written. A change of
// owner clears the set-user bit, and the set-group bit of a file its group
// may run, so the mode comes after it; a write by an ordinary user clears
// them too. Run by the super-user, it saves someone else's file and then,
// acting as that user, the user's own.
TEST_F(FilesTest, AReplacedFileKeepsItsSpecialModeBits)
{
    const bool superUser = ::geteuid() == 0;
    const uid_t oldOwner = superUser ? 1234 : ::geteuid();
    const gid_t oldGroup = superUser ? 5678 : ::getegid();
    const std::string path = dir_ + "/tool.sh";
    if (superUser) {
        ASSERT_EQ(::chown(dir_.c_str(), oldOwner, oldGroup), 0);
    }
    for (const bool byOwner : {false, true}) {
        if (byOwner && !superUser)
            break;  // the first round was the owner's
        SCOPED_TRACE(byOwner ? "saved by its owner" : "saved by the super-user");
        // 02644: set-group without the group's run bit, which a change of
        // owner leaves; 01644: a plain file with the sticky bit.
        for (const unsigned mode : {02644u, 01644u, 02755u, 03755u, 04755u, 06775u, 0600u}) {
            SCOPED_TRACE(Octal(mode));
            Touch("tool.sh", "old");
            ASSERT_EQ(::chown(path.c_str(), oldOwner, oldGroup), 0);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            struct stat st;
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            if ((st.st_mode & 07777) != mode)
                GTEST_SKIP() << "this system does not give a plain file the mode " << Octal(mode) << " (it has "
                             << Octal(st.st_mode & 07777) << ")";
            unsigned whileWritten = 0;
            auto write = [&whileWritten](int fd, platform::FileOps& ops) {
                struct stat temporary;
                if (::fstat(fd, &temporary) == 0)
                    whileWritten = temporary.st_mode & 07777;
                return ops.Write(fd, "new", 3);
            };
            std::string reason;
            int replaced = -1;
            if (byOwner) {
                ActingAs owner(oldOwner, oldGroup);
                if (!owner.Acting())
                    GTEST_SKIP() << "the super-user cannot act as user " << oldOwner << " here";
                replaced = platform::ReplaceFile(path, write, reason);
            } else {
                replaced = platform::ReplaceFile(path, write, reason);
            }
            ASSERT_EQ(replaced, 0) << reason;
            EXPECT_EQ(Read("tool.sh"), "new");
            // Open to no more readers than the old file while it is written.
            EXPECT_EQ(Octal(whileWritten), Octal(mode));
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(Octal(st.st_mode & 07777), Octal(mode));
            EXPECT_EQ(st.st_uid, oldOwner);
            EXPECT_EQ(st.st_gid, oldGroup);
            EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1) << "no temporary file left";
        }
    }
}

// Another save of this process may hold the first name for its temporary
// file (or one that ended left it): the save takes the next name and leaves
// that file alone.
TEST_F(FilesTest, ASaveWhoseTemporaryNameIsTakenTakesTheNextName)
{
    const std::string path = dir_ + "/busy.ZuXML";
    Touch("busy.ZuXML", "old");
    OwnerOps ops;
    ops.taken = 2;
    std::string reason;
    ASSERT_EQ(platform::ReplaceFileContents(path, "new", reason, &ops), 0) << reason;
    EXPECT_EQ(Read("busy.ZuXML"), "new");
    ASSERT_EQ(ops.created.size(), 3u);
    EXPECT_NE(ops.created[0], ops.created[1]);
    EXPECT_NE(ops.created[1], ops.created[2]);
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(ops.created[n]);
        EXPECT_EQ(
            ops.created[n].rfind(path + ".~" + platform::MachineName() + "-" + std::to_string(::getpid()) + "-", 0),
            0u);
        std::string bytes;
        ASSERT_TRUE(platform::ReadFileBytes(platform::FromNativePath(ops.created[n]), bytes));
        EXPECT_EQ(bytes, "another save's");
    }
    EXPECT_FALSE(fs::exists(ops.created[2]));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 3);
}

// A process of this user that runs while the object lives.
class RunningProcess {
public:
    RunningProcess() : m_pid(::fork())
    {
        if (m_pid == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~RunningProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid;
};

std::string LeftBy(const std::string& machine, long pid)
{
    return "box.ZuXML.~" + machine + "-" + std::to_string(pid) + "-0";
}

// Whether a temporary file is a leftover is the system's answer about its
// process: only a process that is gone left it; one that runs, also one of
// another user whom this process may not ask, may still be saving, and so
// may this very process, whatever the answer.
TEST_F(FilesTest, OnlyTemporariesOfProcessesThatAreGoneAreLeftovers)
{
    const std::string here = platform::MachineName();
    const struct {
        long pid;
        platform::ProcessAnswer answer;
        bool kept;
    } cases[] = {
        {101, platform::ProcessAnswer::Runs, true},
        {102, platform::ProcessAnswer::NoSuchProcess, false},
        {103, platform::ProcessAnswer::NotPermitted, true},
        {::getpid(), platform::ProcessAnswer::NoSuchProcess, true},
    };
    for (const auto& c : cases)
        Touch(LeftBy(here, c.pid), "<ZUVO");
    const int removed = platform::RemoveLeftoverTemporaries(dir_ + "/box.ZuXML", [&](long pid) {
        for (const auto& c : cases)
            if (c.pid == pid)
                return c.answer;
        ADD_FAILURE() << "asked about " << pid;
        return platform::ProcessAnswer::Runs;
    });
    EXPECT_EQ(removed, 1);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(dir_ + "/" + LeftBy(here, c.pid)), c.kept) << c.pid;
}

// The system's answers themselves: this process and a child of it run, an
// ended process is gone, another user's process runs but may not be asked.
// A folder where a wrong removal would succeed: the other user's question
// is asked (by the super-user's child that became nobody) of the parent.
TEST_F(FilesTest, TheSystemSaysWhichProcessesRun)
{
    const std::string here = platform::MachineName();
    const pid_t ended = EndedProcess();
    const RunningProcess running;
    ASSERT_GT(running.Pid(), 0);
    EXPECT_EQ(platform::AskWhetherProcessRuns(::getpid()), platform::ProcessAnswer::Runs);
    EXPECT_EQ(platform::AskWhetherProcessRuns(running.Pid()), platform::ProcessAnswer::Runs);
    EXPECT_EQ(platform::AskWhetherProcessRuns(ended), platform::ProcessAnswer::NoSuchProcess);
    const std::vector<std::string> kept = {LeftBy(here, ::getpid()), LeftBy(here, running.Pid())};
    for (const std::string& name : kept)
        Touch(name, "<ZUVO");
    Touch(LeftBy(here, ended), "<ZUVO");
    EXPECT_EQ(platform::RemoveLeftoverTemporaries(dir_ + "/box.ZuXML"), 1);
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(dir_ + "/" + name)) << name;
    EXPECT_FALSE(fs::exists(dir_ + "/" + LeftBy(here, ended)));

    if (::geteuid() != 0) {
        struct stat init;
        if (::stat("/proc/1", &init) != 0 || init.st_uid == ::geteuid())
            GTEST_SKIP() << "no process of another user to ask about";
        EXPECT_EQ(platform::AskWhetherProcessRuns(1), platform::ProcessAnswer::NotPermitted);
        Touch(LeftBy(here, 1), "<ZUVO");
        EXPECT_EQ(platform::RemoveLeftoverTemporaries(dir_ + "/box.ZuXML"), 0);
        EXPECT_TRUE(fs::exists(dir_ + "/" + LeftBy(here, 1)));
        return;
    }
    // The super-user may ask about anyone: a child that is nobody asks about
    // the test process, beside a temporary of it in a folder open to all.
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        if (platform::AskWhetherProcessRuns(parent) != platform::ProcessAnswer::NotPermitted)
            ::_exit(11);
        ::_exit(platform::RemoveLeftoverTemporaries(dir_ + "/box.ZuXML") == 0 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot become nobody, 11: answer, 12: removed";
    EXPECT_TRUE(fs::exists(dir_ + "/" + LeftBy(here, parent)));
}

// A shared folder: a temporary of another machine stays, also one whose
// machine's name is as long as this one's and differs in one letter only.
TEST_F(FilesTest, TemporariesOfAMachineOneLetterApartStay)
{
    const std::string here = platform::MachineName();
    const pid_t ended = EndedProcess();
    std::vector<std::string> kept;
    for (size_t at : std::set<size_t>{0, here.size() / 2, here.size() - 1}) {
        std::string other = here;
        other[at] = other[at] == 'x' ? 'y' : 'x';
        kept.push_back(LeftBy(other, ended));
        Touch(kept.back(), "<ZUVO");
    }
    Touch(LeftBy(here, ended), "<ZUVO");
    EXPECT_EQ(platform::RemoveLeftoverTemporaries(dir_ + "/box.ZuXML"), 1);
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(dir_ + "/" + name)) << name;
}

// Whom a file's mode binds: a user, as the system answers for that user;
// the super-user, whom the system lets write anything, by the write bits.
TEST(WriteProtectedTest, TheSuperUserIsHeldToTheWriteBits)
{
    struct Case {
        unsigned mode;
        bool superUser;
        bool writableForUser;
        bool isProtected;
    } cases[] = {
        {0444, true, true, true},   {0644, true, true, false},  {0464, true, true, false},  {0446, true, true, false},
        {0444, false, false, true}, {0644, false, false, true}, {0444, false, true, false}, {0644, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.superUser ? " super-user" : " user"));
        EXPECT_EQ(platform::WriteProtectedByMode(c.mode, c.superUser, c.writableForUser), c.isProtected);
    }
    EXPECT_FALSE(platform::WriteProtected("/nonexistent-folder/none.txt"));
}

// A path on disk (UTF-8) becomes single-byte text only when every
// character is one of ISO-8859-1; any other is refused, the text untouched.
TEST(NativePathTest, OnlyPathsWithinLatin1BecomeText)
{
    struct Case {
        std::string native;
        bool ok;
        std::string text;
    } cases[] = {
        {"/home/a/Plain.ZuXML", true, "/home/a/Plain.ZuXML"},
        {"/home/a/M\xC3\xBCller.ZuXML", true, "/home/a/M\xFCller.ZuXML"},  // "\u00fc"
        {"/home/\xC2\xA0/\xC3\xBF.ZuXML", true, "/home/\xA0/\xFF.ZuXML"},  // the ends of the set
        {"/home/a/\xE2\x82\xAC.ZuXML", false, ""},                         // "\u20ac"
        {"/home/\xE6\x97\xA5\xE6\x9C\xAC/p.ZuXML", false, ""},             // CJK
        {"/home/a/\xC4\x80.ZuXML", false, ""},                             // "\u0100"
        {"/home/a/\xF0\x9F\x98\x80.ZuXML", false, ""},                     // beyond the BMP
        {"/home/a/\xFC.ZuXML", false, ""},                                 // no UTF-8
        {"/home/a/\xC3", false, ""},                                       // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        std::string text = "untouched";
        EXPECT_EQ(platform::NativePathToText(c.native, text), c.ok);
        EXPECT_EQ(text, c.ok ? c.text : std::string("untouched"));
    }
}

TEST(ProgramDirectoryTest, IsTheExecutablesDirectoryUnlessSet)
{
    std::string own = platform::ProgramDirectory();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.back(), '/');
    EXPECT_TRUE(fs::exists(platform::ToNativePath(own) + "platform_tests"));
    platform::SetProgramDirectory("/tmp/elsewhere");
    EXPECT_EQ(platform::ProgramDirectory(), "/tmp/elsewhere/");
    platform::SetProgramDirectory("");
    EXPECT_EQ(platform::ProgramDirectory(), own);
}

}  // namespace

TEST(SameIgnoringCase, TheCaseOfIso88591LettersDoesNotCount)
{
    const struct {
        std::string a;
        std::string b;
        bool same;
    } cases[] = {
        {"ZuXML", "zuxml", true},
        {"", "", true},
        {"\xC4rger", "\xE4RGER", true},  // Ä / ä
        {"stra\xDF"
         "e",
         "STRA\xDF"
         "E",
         true},                   // ß has no capital of its own
        {"\xF7", "\xD7", false},  // the division and multiplication signs are no letters
        {"abc", "abd", false},
        {"abc", "abcd", false},
        {"[a]", "{A}", false},  // brackets and braces are no letters
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}
