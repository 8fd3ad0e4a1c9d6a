// The project document as a whole: the file format byte for byte, loads and
// saves that fail without harm, section merge and import, upload blocks,
// line elements and configuration lists.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/formitem.h"
#include "framework/zuxmlproject.h"
#include "platform/files.h"
#include "tests/support/endedprocess.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

const std::string kGoldenDir = std::string(NALO_SOURCE_DIR) + "/tests/framework/golden/projectfile";
// The same as the program names it (its path text is single-byte).
const std::string kGoldenText = platform::FromNativePath(kGoldenDir);

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The temporary directory with a count of what is in it.
class ProjectDir : public TempDir {
public:
    ProjectDir() : TempDir("projfile") { }
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(Path()), {})); }
};

// The document that the golden file holds, built through the document's own
// operations.
void BuildGoldenDocument(ZuXMLProject& doc)
{
    doc.SetItemValue("/D/USER/BoxName", "Alarm & <Modem> \"1\" 'A'", nullptr);
    doc.SetItemValue("/D/USER/Note", "first\r\nsecond", nullptr);
    FormItem name;
    name.Path = "/D/MessageBook/*/Name";
    name.Attribute = true;
    FormItem text;
    text.Path = "/D/MessageBook/*/Text";
    text.LTag = true;
    doc.SetKeyedItemValue(&name, "Message_0", "Stra\xadsse");
    doc.SetKeyedItemValue(&text, "Message_0", "Level \xaeVar1; reached \xe4\x1b\r\nsecond line");
    doc.SetCreatorStamp("Nalo", "Nalo Configurator");
    doc.SetModifierStamp("Old", "Older");
    doc.SetModifierStamp("Nalo", "Nalo Configurator");
}

ZuXMLProject Loaded(const std::string& text)
{
    ZuXMLProject doc;
    doc.LoadText(text);
    return doc;
}

}  // namespace

// ---------------------------------------------------------------- file format

TEST(ProjectFile, GoldenFileIsWrittenByteForByteAndSurvivesLoadAndSave)
{
    const std::string golden = ReadBytes(kGoldenDir + "/escapes.ZuXML");
    ASSERT_FALSE(golden.empty());

    ZuXMLProject built;
    BuildGoldenDocument(built);
    EXPECT_EQ(built.GetFileText(), golden);

    ZuXMLProject loaded;
    std::string error;
    ASSERT_EQ(loaded.LoadFile(kGoldenText + "/escapes.ZuXML", error), 0) << error;
    EXPECT_EQ(loaded.GetItemValue("/D/USER/Note", nullptr), "first\r\nsecond");
    ProjectDir dir;
    ASSERT_EQ(loaded.SaveToFile(dir / "copy.ZuXML", error), 0) << error;
    EXPECT_EQ(ReadBytes(dir / "copy.ZuXML"), golden);

    std::ostringstream stream;
    EXPECT_EQ(loaded.SaveToStream(stream), 0);
    EXPECT_EQ(stream.str(), golden);
}

TEST(ProjectFile, EveryByteOfAValueSurvivesSaveAndLoad)
{
    std::string value;
    for (int b = 1; b < 256; ++b)
        value += static_cast<char>(b);
    ZuXMLProject doc;
    doc.SetItemValue("/D/USER/All", value, nullptr);
    std::string file = doc.GetFileText();
    // No raw line break inside a line: every line ends in CR LF.
    for (size_t at = file.find('\n'); at != std::string::npos; at = file.find('\n', at + 1))
        ASSERT_EQ(file[at - 1], '\r') << at;
    EXPECT_EQ(file.find('\r'), file.find("\r\n"));
    std::istringstream in(file);
    ZuXMLProject back;
    back.LoadStream(in);
    EXPECT_EQ(back.GetItemValue("/D/USER/All", nullptr), value);
    EXPECT_EQ(back.GetFileText(), file);
}

TEST(ProjectFile, OnlyTheProjectElementIsKeptAndWritten)
{
    // A stray top-level element that sorts before "ZUVO" would otherwise be
    // what the next save writes.
    ZuXMLProject doc = Loaded("<?xml version=\"1.0\"?><AAA/><ZUVO><NALO><Settings><USER/></Settings></NALO></ZUVO>");
    EXPECT_EQ(doc.GetFileText(),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZUVO>\r\n <NALO>\r\n  <Settings>\r\n"
              "   <USER/>\r\n  </Settings>\r\n </NALO>\r\n</ZUVO>\r\n");
}

// ---------------------------------------------------------------- failing loads

TEST(ProjectFile, AFailedLoadLeavesTheOpenProjectUnchanged)
{
    const std::string golden = ReadBytes(kGoldenDir + "/escapes.ZuXML");
    ZuXMLProject doc;
    doc.SetItemValue("/D/USER/BoxName", "open project", nullptr);
    const std::string before = doc.GetFileText();
    ProjectDir dir;

    struct Case {
        const char* what;
        std::string content;  // empty: no file at all
    } cases[] = {
        {"missing file", ""},
        {"malformed", "<?xml version=\"1.0\"?>\r\n<ZUVO>\r\n <NALO <Settings/>\r\n</ZUVO>\r\n"},
        {"unknown entity", "<ZUVO><NALO><Settings><USER _=\"&bogus;\"/></Settings></NALO></ZUVO>"},
        {"declaration only", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"},
        {"not a project", "<Book Name=\"AddressBook\"/>\r\n"},
    };
    for (const Case& c : cases) {
        std::string path = dir / "p.ZuXML";
        fs::remove(path);
        if (!c.content.empty())
            WriteBytes(path, c.content);
        std::string error;
        EXPECT_EQ(doc.LoadFile(path, error), 1) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(doc.GetFileText(), before) << c.what;
        if (!c.content.empty()) {
            EXPECT_THROW(doc.LoadText(c.content), xmlexception) << c.what;
            EXPECT_EQ(doc.GetFileText(), before) << c.what;
        }
    }

    // A file cut off anywhere before its last closing tag is complete.
    size_t complete = golden.rfind("</ZUVO>") + std::string("</ZUVO>").size();
    for (size_t cut = 0; cut < complete; ++cut) {
        std::istringstream in(golden.substr(0, cut));
        EXPECT_THROW(doc.LoadStream(in), xmlexception) << "cut at " << cut;
        ASSERT_EQ(doc.GetFileText(), before) << "cut at " << cut;
    }

    std::ifstream unreadable(dir / "does-not-exist");
    EXPECT_THROW(doc.LoadStream(unreadable), xmlexception);
    EXPECT_EQ(doc.GetFileText(), before);
}

// ---------------------------------------------------------------- failing saves

namespace {

// Writes half of the data, then fails like a full disk.
class FailingOps : public ZuXMLProject::FileOps {
public:
    enum Step { WriteStep, SyncStep, CloseStep, RenameStep };
    explicit FailingOps(Step s) : step(s) { }
    bool Write(int fd, const char* data, size_t size) override
    {
        if (step != WriteStep)
            return FileOps::Write(fd, data, size);
        FileOps::Write(fd, data, size / 2);
        errno = ENOSPC;
        return false;
    }
    bool Sync(int fd) override
    {
        if (step != SyncStep)
            return FileOps::Sync(fd);
        errno = EIO;
        return false;
    }
    bool Close(int fd) override
    {
        bool closed = FileOps::Close(fd);
        if (step == CloseStep) {
            errno = EIO;
            return false;
        }
        return closed;
    }
    bool Rename(const std::string& from, const std::string& to) override
    {
        if (step != RenameStep)
            return FileOps::Rename(from, to);
        errno = EXDEV;
        return false;
    }
    Step step;
};

}  // namespace

TEST(ProjectFile, AFailedSaveKeepsThePreviousFileAndSaysSo)
{
    ProjectDir dir;
    const std::string path = dir / "box.ZuXML";
    const std::string old = ReadBytes(kGoldenDir + "/escapes.ZuXML");
    ZuXMLProject doc;
    doc.SetItemValue("/D/USER/BoxName", "new project", nullptr);

    // The reference of what was saved before stays until a save succeeds.
    ZuXMLProject before;
    before.SetItemValue("/D/USER/BoxName", "old project", nullptr);
    ProjectReference saved;
    saved.Take(before);

    for (auto step : {FailingOps::WriteStep, FailingOps::SyncStep, FailingOps::CloseStep, FailingOps::RenameStep}) {
        WriteBytes(path, old);
        FailingOps ops(step);
        std::string error;
        EXPECT_EQ(doc.SaveToFile(path, error, &ops, &saved), 1) << step;
        EXPECT_TRUE(saved.Matches(before)) << step;
        EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
        EXPECT_EQ(ReadBytes(path), old) << step;
        EXPECT_EQ(dir.Entries(), 1u) << "temporary file left behind at step " << step;
    }

    // A folder that cannot exist: its parent is a regular file.
    std::string error;
    EXPECT_EQ(doc.SaveToFile(dir / "box.ZuXML/inner.ZuXML", error), 1);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(path), old);

    // The good save replaces the file and keeps its permissions.
    ::chmod(path.c_str(), 0640);
    ASSERT_EQ(doc.SaveToFile(path, error, nullptr, &saved), 0) << error;
    EXPECT_EQ(ReadBytes(path), doc.GetFileText());
    EXPECT_TRUE(saved.Matches(doc));
    EXPECT_FALSE(saved.Matches(before));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.Entries(), 1u);
}

TEST(ProjectFile, ASaveWritesTheFileALinkNamesAndLeavesAWriteProtectedFileAlone)
{
    ProjectDir dir;
    const std::string old = ReadBytes(kGoldenDir + "/escapes.ZuXML");
    ZuXMLProject doc;
    doc.SetItemValue("/D/USER/BoxName", "new project", nullptr);
    const std::string real = dir / "real.ZuXML";
    WriteBytes(real, old);
    // A relative link, and an absolute one to that link.
    ASSERT_EQ(::symlink("real.ZuXML", (dir / "link.ZuXML").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "link.ZuXML").c_str(), (dir / "outer.ZuXML").c_str()), 0);
    std::string error;
    ASSERT_EQ(doc.SaveToFile(dir / "outer.ZuXML", error), 0) << error;
    EXPECT_EQ(ReadBytes(real), doc.GetFileText());
    EXPECT_TRUE(fs::is_symlink(dir / "outer.ZuXML"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.ZuXML"));
    EXPECT_EQ(dir.Entries(), 3u);

    // A file that cannot be opened for writing is not replaced, also through
    // a link; the super-user is held to its mode as well.
    WriteBytes(real, old);
    ::chmod(real.c_str(), 0444);
    for (const char* name : {"real.ZuXML", "outer.ZuXML"}) {
        SCOPED_TRACE(name);
        error.clear();
        EXPECT_EQ(doc.SaveToFile(dir / name, error), 1);
        EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
        EXPECT_EQ(ReadBytes(real), old);
        EXPECT_TRUE(fs::is_symlink(dir / "outer.ZuXML"));
        EXPECT_EQ(dir.Entries(), 3u);
    }
    ::chmod(real.c_str(), 0644);
}

// A folder may be shared by several machines: a temporary file names its
// machine, and a save removes only those of this machine's processes that
// have ended. Another machine's save may still run, whatever runs here.
TEST(ProjectFile, ASaveRemovesWhatThisMachinesEndedSavesLeftBesideTheFile)
{
    ProjectDir dir;
    const std::string path = dir / "box.ZuXML";
    const std::string here = platform::MachineName();
    const std::string ended = std::to_string(EndedProcess());
    const std::string running = std::to_string(::getppid());
    const std::vector<std::string> gone = {
        "box.ZuXML.~" + here + "-" + ended + "-0",
        "box.ZuXML.~" + here + "-" + ended + "-17",
    };
    const std::vector<std::string> kept = {
        "box.ZuXML.~" + here + "-" + running + "-0",      // a save that may still run
        "box.ZuXML.~other-host-" + ended + "-0",          // another machine's save
        "box.ZuXML.~" + here + ".other-" + ended + "-0",  // another machine's whose name begins as this one's
        "box.ZuXML.~" + here + "-2-" + ended + "-0",      // and another's
        "box.ZuXML.~" + ended + "-0",                     // no machine named: whose it is is unknown
        "box.ZuXML.~" + here + "-" + ended + "-x",        // not a temporary file's name
        "box.ZuXML.~" + here + "-" + ended,               // nor this
        "other.ZuXML.~" + here + "-" + ended + "-0",      // another file's
        "box.ZuXML",
    };
    for (const std::string& name : gone)
        WriteBytes(dir / name, "<ZUVO><NA");
    for (const std::string& name : kept)
        WriteBytes(dir / name, "<ZUVO/>");
    ZuXMLProject doc;
    doc.SetItemValue("/D/USER/BoxName", "saved", nullptr);
    std::string error;
    ASSERT_EQ(doc.SaveToFile(path, error), 0) << error;
    for (const std::string& name : gone)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_EQ(dir.Entries(), kept.size());
}

// A save whose process ends half-way (as when it is killed) leaves its
// temporary file; the next save on the same machine removes it.
TEST(ProjectFile, WhatASaveEndedHalfWayLeftIsRemovedByTheNextSave)
{
    ProjectDir dir;
    const std::string path = dir / "box.ZuXML";
    ZuXMLProject doc;
    doc.SetItemValue("/D/USER/BoxName", "saved", nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        class EndingOps : public ZuXMLProject::FileOps {
        public:
            bool Write(int fd, const char* data, size_t size) override
            {
                FileOps::Write(fd, data, size / 2);
                ::_exit(0);
            }
        } ops;
        std::string error;
        doc.SaveToFile(path, error, &ops);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(dir.Entries(), 1u) << "the ended save left no temporary file";
    std::string error;
    ASSERT_EQ(doc.SaveToFile(path, error), 0) << error;
    EXPECT_EQ(ReadBytes(path), doc.GetFileText());
    EXPECT_EQ(dir.Entries(), 1u) << "the ended save's temporary file is left";
}

namespace {

// Records the pieces a save writes; fails the write of one of them (counted
// from 1) like a full disk, after writing nothing of it.
class RecordingOps : public ZuXMLProject::FileOps {
public:
    explicit RecordingOps(size_t failing = 0) : failAt(failing) { }
    bool Write(int fd, const char* data, size_t size) override
    {
        pieces.emplace_back(data, size);
        if (pieces.size() == failAt) {
            errno = ENOSPC;
            return false;
        }
        return FileOps::Write(fd, data, size);
    }
    std::vector<std::string> pieces;
    size_t failAt;
};

// A document of several pieces whose file text has a CR LF across the end
// of its first piece: a value at its start is padded until one does.
ZuXMLProject SeveralPieces()
{
    ZuXMLProject doc;
    doc.SetItemValue("/D/A/Pad", "x", nullptr);
    FormItem name;
    name.Path = "/D/Book/*/Name";
    name.Attribute = true;
    for (int i = 0; i < 7000; ++i)
        doc.SetKeyedItemValue(&name, "Entry_" + std::to_string(i), "the name of entry " + std::to_string(i));
    for (size_t pad = 2; pad < 200; ++pad) {
        const std::string text = doc.GetFileText();
        if (text[ZuXMLProject::kFilePiece - 1] == '\r' && text[ZuXMLProject::kFilePiece] == '\n')
            break;
        doc.SetItemValue("/D/A/Pad", std::string(pad, 'x'), nullptr);
    }
    return doc;
}

}  // namespace

// A save writes the file in pieces as the text is written: the file is the
// text GetFileText gives, byte for byte, and the saved state is the
// document's also when a CR LF falls across two pieces.  A write that fails
// in the middle is the last one tried, and its error is the one reported.
TEST(ProjectFile, ALargeDocumentIsSavedPieceByPiece)
{
    ProjectDir dir;
    const std::string path = dir / "large.ZuXML";
    const ZuXMLProject doc = SeveralPieces();
    const std::string text = doc.GetFileText();
    ASSERT_GT(text.size(), 4 * ZuXMLProject::kFilePiece);
    ASSERT_EQ(text.substr(ZuXMLProject::kFilePiece - 1, 2), "\r\n");

    RecordingOps ops;
    ProjectReference saved;
    std::string error;
    ASSERT_EQ(doc.SaveToFile(path, error, &ops, &saved), 0) << error;
    EXPECT_EQ(ReadBytes(path), text);
    ASSERT_EQ(ops.pieces.size(), (text.size() + ZuXMLProject::kFilePiece - 1) / ZuXMLProject::kFilePiece);
    for (size_t i = 0; i + 1 < ops.pieces.size(); ++i)
        EXPECT_EQ(ops.pieces[i].size(), ZuXMLProject::kFilePiece) << "piece " << i;
    EXPECT_EQ(ops.pieces[0].back(), '\r');
    EXPECT_TRUE(saved.Matches(doc));
    ZuXMLProject changed(doc);
    changed.SetItemValue("/D/A/Pad", "other", nullptr);
    EXPECT_FALSE(saved.Matches(changed));
    ProjectReference whole;
    whole.Take(doc);
    EXPECT_TRUE(whole.Matches(doc));
    EXPECT_EQ(dir.Entries(), 1u);

    RecordingOps failing(2);
    EXPECT_EQ(changed.SaveToFile(path, error, &failing, &saved), 1);
    EXPECT_EQ(failing.pieces.size(), 2u);
    EXPECT_NE(error.find(std::string("(write: ") + std::strerror(ENOSPC) + ")"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(path), text);
    EXPECT_TRUE(saved.Matches(doc));
    EXPECT_EQ(dir.Entries(), 1u);
}

// The saved state's digest, taken from the file text in pieces cut anywhere
// (a CR LF cut between two pieces included), is the one taken from the whole
// text: the copy's text, with "\n" for each CR LF; a text with a line feed
// on its own is none a save writes, at any cut.
TEST(ProjectReferenceTest, TheFileTextsDigestDoesNotDependOnItsPieces)
{
    const std::string texts[] = {
        "",           "\r", "\r\n",     "a\r\nb\r\n", "\r\n\r\n",     "a\r\r\nb\r",
        "x\rx\r\n\r", "\n", "a\nb\r\n", "a\r\n\n",    "\r\n\r\r\n\n",
    };
    for (const std::string& text : texts) {
        // The copy's text as a CR LF file reads.
        std::string copy;
        bool crLf = true;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n')
                crLf = crLf && i > 0 && text[i - 1] == '\r';
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                continue;
            copy += text[i];
        }
        for (size_t first = 0; first <= text.size(); ++first)
            for (size_t second = first; second <= text.size(); ++second) {
                SCOPED_TRACE(::testing::PrintToString(text) + " cut at " + std::to_string(first) + ", "
                             + std::to_string(second));
                ProjectReference::FileTextDigest digest;
                digest.Add(std::string_view(text).substr(0, first));
                digest.Add(std::string_view(text).substr(first, second - first));
                digest.Add(std::string_view(text).substr(second));
                Digest128 result;
                ASSERT_EQ(digest.Result(result), crLf);
                if (crLf) {
                    EXPECT_EQ(result, TextDigest::Of(copy));
                }
            }
    }
}

TEST(ProjectFile, AStreamThatFailsIsReported)
{
    ZuXMLProject doc;
    doc.SetItemValue("/D/USER/BoxName", "x", nullptr);
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_EQ(doc.SaveToStream(broken), 1);
}

// ---------------------------------------------------------------- sections

TEST(ProjectSections, MergeAndImportReplaceOnlyTheSectionsTheyHold)
{
    const std::string start
        = "<ZUVO><NALO><Settings><USER Old=\"1\"><BoxName _=\"old\"/></USER><ISP><Provider _=\"keep\"/></ISP>"
          "</Settings></NALO></ZUVO>";
    ZuXMLProject doc = Loaded(start);
    doc.ImportConfig("<GetConfig>\r\n<D>\r\n<USER><Serial _=\"42\"/></USER>\r\n<Location><Code _=\"49\"/></Location>"
                     "\r\n</D>\r\n");
    EXPECT_EQ(doc.GetItemValue("/D/USER/Serial", nullptr), "42");
    EXPECT_EQ(doc.GetItemValue("/D/USER/BoxName", nullptr), "");
    FormItem oldAttribute;
    oldAttribute.Attribute = true;
    EXPECT_EQ(doc.GetItemValue("/D/USER/Old", &oldAttribute), "");
    EXPECT_EQ(doc.GetItemValue("/D/ISP/Provider", nullptr), "keep");
    EXPECT_EQ(doc.GetItemValue("/D/Location/Code", nullptr), "49");

    // An answer that cannot be read changes nothing.
    const std::string before = doc.GetFileText();
    EXPECT_THROW(doc.ImportConfig("<GetConfig><D><USER _=\"&nope;\"/></D>"), xmlexception);
    EXPECT_EQ(doc.GetFileText(), before);
    doc.ImportConfig("<GetConfig><D/>");
    EXPECT_EQ(doc.GetFileText(), before);

    doc.MergeSettingsText("<ZUVO><NALO><Settings><ISP><Provider _=\"merged\"/></ISP></Settings></NALO></ZUVO>");
    EXPECT_EQ(doc.GetItemValue("/D/ISP/Provider", nullptr), "merged");
    EXPECT_EQ(doc.GetItemValue("/D/USER/Serial", nullptr), "42");
    const std::string merged = doc.GetFileText();
    EXPECT_THROW(doc.MergeSettingsText("<ZUVO><NALO><Settings><ISP _=\"&#x;\"/>"), xmlexception);
    doc.MergeSettingsText("");
    EXPECT_EQ(doc.GetFileText(), merged);
}

// The names of the children of "Settings", in the order the file has them.
std::string SectionNames(const ZuXMLProject& doc)
{
    std::string names;
    const xmlistream file(doc.GetFileText());
    for (const xmltag* section : file.FindPathConst("/ZUVO/NALO/Settings")->Children())
        names += (names.empty() ? "" : " ") + section->GetName();
    return names;
}

TEST(ProjectSections, AProjectTextKeepsItsOrderAndADeviceAnswerTheDocuments)
{
    // A document that holds sections of its own before a text is merged.
    const std::string start = "<ZUVO><NALO><Settings><Advanced><A _=\"1\"/></Advanced><Location><L _=\"2\"/>"
                              "</Location><ISP><I _=\"3\"/></ISP></Settings></NALO></ZUVO>";
    const std::string text = "<?xml version=\"1.0\"?><ZUVO><NALO><Settings><USER><U _=\"4\"/></USER>"
                             "<Location><L _=\"5\"/></Location><Advanced><A _=\"6\"/></Advanced></Settings>"
                             "</NALO></ZUVO>";
    const std::string answer = "<GetConfig><D><USER><U _=\"7\"/></USER><Location><L _=\"8\"/></Location>"
                               "<ISP><I _=\"9\"/></ISP></D>";
    const struct {
        const char* what;
        std::function<void(ZuXMLProject&)> merge;
        const char* order;
    } cases[] = {
        {"a settings text", [&](ZuXMLProject& d) { d.MergeSettingsText(text); }, "USER Location Advanced ISP"},
        {"a text naming a section twice",
         [](ZuXMLProject& d) {
             d.MergeSettingsText("<ZUVO><NALO><Settings><ISP/><USER/><ISP><I _=\"x\"/></ISP></Settings></NALO></ZUVO>");
         },
         "ISP USER Advanced Location"},
        {"a device answer", [&](ZuXMLProject& d) { d.ImportConfig(answer); }, "Advanced Location ISP USER"},
    };
    for (const auto& c : cases) {
        ZuXMLProject doc = Loaded(start);
        c.merge(doc);
        EXPECT_EQ(SectionNames(doc), c.order) << c.what;
    }
    // The merged file read again keeps its order: the program's own file
    // merged once more is the same text.
    ZuXMLProject once = Loaded(start);
    once.MergeSettingsText(text);
    ZuXMLProject again = Loaded(start);
    again.MergeSettingsText(once.GetFileText());
    EXPECT_EQ(again.GetFileText(), once.GetFileText());
}

TEST(ProjectSections, UploadBlocksComeByDatabaseThenSectionName)
{
    ZuXMLProject doc = Loaded(
        "<ZUVO><NALO><Settings><UserTemplates><T _=\"u\"/></UserTemplates><USER><BoxName _=\"b\"/></USER>"
        "<Comments _=\"c\"/><AddressBook><C1 Name=\"Bob\"/></AddressBook><EventHandler/></Settings></NALO></ZUVO>");
    const std::map<std::string, std::string> assignment
        = {{"AddressBook", "TEMPLATE"}, {"EventHandler", "EVENTS"}, {"USER", "USER"}, {"UserTemplates", "TEMPLATE"}};
    std::multimap<std::string, std::string> sections{{"stale", "entry"}};
    EXPECT_EQ(doc.BuildUploadSections(sections, assignment), 0);
    std::vector<std::pair<std::string, std::string>> got(sections.begin(), sections.end());
    std::vector<std::pair<std::string, std::string>> want = {
        {"EVENTS", "<EventHandler/>\r\n"},
        {"TEMPLATE", "<AddressBook>\r\n <C1 Name=\"Bob\"/>\r\n</AddressBook>\r\n"},
        {"TEMPLATE", "<UserTemplates>\r\n <T _=\"u\"/>\r\n</UserTemplates>\r\n"},
        {"USER", "<USER>\r\n <BoxName _=\"b\"/>\r\n</USER>\r\n"},
    };
    EXPECT_EQ(got, want);
}

TEST(ProjectSections, ALineOf398CharactersBeforeItsLineEndIsFlagged)
{
    // " <BoxName _=\"" + value + "\"/>" is the value's length plus 16.
    for (auto [length, flagged] : {std::pair{396, 0}, {397, 0}, {398, 1}, {1000, 1}}) {
        ZuXMLProject doc;
        doc.SetItemValue("/D/USER/BoxName", std::string(static_cast<size_t>(length) - 16, 'x'), nullptr);
        std::multimap<std::string, std::string> sections;
        EXPECT_EQ(doc.BuildUploadSections(sections, {{"USER", "USER"}}), flagged) << length;
        ASSERT_EQ(sections.size(), 1u);
        EXPECT_NE(sections.begin()->second.find(" <BoxName"), std::string::npos);
    }
}

TEST(ProjectSections, BuildingUploadBlocksWaitsForTheDocumentLock)
{
    ZuXMLProject doc;
    doc.SetItemValue("/D/USER/BoxName", "b", nullptr);
    std::atomic<bool> done{false};
    doc.GetLock().Enter();
    std::thread builder([&] {
        std::multimap<std::string, std::string> sections;
        doc.BuildUploadSections(sections, {{"USER", "USER"}});
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    doc.GetLock().Leave();
    builder.join();
    EXPECT_TRUE(done.load());
}

// ---------------------------------------------------------------- line elements

TEST(ProjectLineElements, RandomLinesWithReferencesAcrossTheCutsReadBackWhole)
{
    std::mt19937 random(20261215);
    const std::vector<std::string> atoms = {"a",
                                            "Z",
                                            " ",
                                            "&",
                                            "<",
                                            "\"",
                                            "\x01",
                                            "\xe4",
                                            "\xad",
                                            "\xaeVar1;",
                                            "\xaeLongMacroName_42;",
                                            "\xae"
                                            "Date;"};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        int lines = 1 + static_cast<int>(random() % 3);
        for (int l = 0; l < lines; ++l) {
            if (l)
                text += "\r\n";
            size_t length = random() % 1001;
            std::string line;
            while (line.size() < length)
                line += atoms[random() % atoms.size()];
            text += line;
        }
        std::string xml = TextToLineElements(text);
        ASSERT_EQ(LineElementsToText(xml), text) << "round " << round;
        // Every piece stays within the limit and holds whole references.
        xmlistream pieces(xml);
        for (const xmltag* piece : pieces.GetRoot()->Children()) {
            const xmltag* value = piece->FindChild("_");
            ASSERT_NE(value, nullptr);
            xmlostream escape("\r\n", " ");
            std::string escaped = escape.Escape(value->text);
            EXPECT_LE(escaped.size(), 369u);
            size_t macros = 0;
            for (size_t at = value->text.find('\xae'); at != std::string::npos; at = value->text.find('\xae', at + 1))
                ++macros;
            size_t ends = 0;
            for (size_t at = value->text.find('\xae'); at != std::string::npos; at = value->text.find('\xae', at + 1))
                ends += value->text.find(';', at) != std::string::npos;
            EXPECT_EQ(macros, ends) << "a macro reference split at a cut";
        }
    }
}

TEST(ProjectLineElements, CutsNeverSplitAReference)
{
    struct Case {
        std::string piece;
        size_t cut;
    } cases[] = {
        {"", 0},          {"plain", 5}, {"ab&amp;", 7}, {"ab&am", 2}, {"ab&#xae;Var", 2}, {"ab&#xae;Var;cd", 14},
        {"&#xae;Var", 0},
    };
    for (const Case& c : cases) {
        size_t cut = 99;
        EXPECT_EQ(FindLineCut(c.piece, cut), c.cut > 0) << c.piece;
        EXPECT_EQ(cut, c.cut) << c.piece;
    }
}

TEST(ProjectLineElements, ALineThatCannotBeCutIsRefusedNotTruncated)
{
    // A macro reference longer than a whole piece leaves no place to cut.
    const std::string text = "\xae" + std::string(400, 'n') + ";";
    EXPECT_THROW(TextToLineElements(text), xmlexception);

    ZuXMLProject doc;
    doc.LoadText("<ZUVO><NALO><Settings><Job><E _=\"old\"/></Job></Settings></NALO></ZUVO>");
    const std::string before = doc.GetFileText();
    FormItem item;
    item.Id = "Job";
    item.Path = "/D/Job";
    item.LTag = true;
    EXPECT_THROW(doc.SetItemValue(&item, text), xmlexception);
    EXPECT_EQ(doc.GetFileText(), before);
}

// ---------------------------------------------------------------- configuration lists

TEST(ProjectConfigList, SectionsAreJoinedFromTheFilesTheListNames)
{
    std::ifstream list(kGoldenDir + "/cnf/box.cnf", std::ios::binary);
    ZuXMLProject doc;
    doc.AssembleFromFiles(list, kGoldenText + "/cnf/box");
    // ISP from its file, USER from the first [..-USER] section's first
    // FileName (found without regard to case, "\" as "/"); the missing file,
    // the name outside the folder, the repeated section and key are skipped.
    EXPECT_EQ(doc.GetFileText(),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZUVO>\r\n <NALO>\r\n  <Settings>\r\n"
              "   <ISP>\r\n    <Provider _=\"one\"/>\r\n   </ISP>\r\n"
              "   <USER>\r\n    <BoxName _=\"Stra&#xdf;e &amp; Co\"/>\r\n   </USER>\r\n"
              "  </Settings>\r\n </NALO>\r\n</ZUVO>\r\n");
}

TEST(ProjectConfigList, ALineTooLongFailsAndLeavesTheProject)
{
    ProjectDir dir;
    fs::create_directory(dir / "box");
    WriteBytes(dir / "box/long.xml", "<USER _=\"" + std::string(4090, 'x') + "\"/>\r\n");
    ZuXMLProject doc;
    doc.SetItemValue("/D/USER/BoxName", "open project", nullptr);
    const std::string before = doc.GetFileText();

    std::istringstream dataList("[USER]\r\nFileName=long.xml\r\n");
    EXPECT_THROW(doc.AssembleFromFiles(dataList, dir / "box"), xmlexception);
    EXPECT_EQ(doc.GetFileText(), before);

    std::istringstream longList("[USER]\r\nNote=" + std::string(4096, 'n') + "\r\n");
    EXPECT_THROW(doc.AssembleFromFiles(longList, dir / "box"), xmlexception);
    EXPECT_EQ(doc.GetFileText(), before);

    // Only missing files: an empty project.
    std::istringstream missing("[USER]\r\nFileName=none.xml\r\n");
    doc.AssembleFromFiles(missing, dir / "box");
    EXPECT_EQ(doc.GetItemValue("/D/USER/BoxName", nullptr), "");
}

// ---------------------------------------------------------------- places emptied by defaults

TEST(ProjectPlaces, DefaultsEmptyTheirPlaceAndKeepWhatBelongsToOthers)
{
    ZuXMLProject doc;
    // A shared text keeps the other item's part.
    FormItem tone;
    tone.Path = "/D/Location/DialRules(Tone*|Pulse*)";
    tone.ZuXMLDefault = "Tone";
    FormItem wait;
    wait.Path = "/D/Location/DialRules(*,WaitForDialTone|*,NoWaitForDialTone)";
    doc.SetItemValue(&tone, "Pulse");
    doc.SetItemValue(&wait, ",NoWaitForDialTone");
    doc.SetItemValue(&tone, "Tone");
    EXPECT_EQ(doc.GetItemValue("/D/Location/DialRules", nullptr), ",NoWaitForDialTone");

    // Content and line-element places set to their default or to empty text
    // lose their content.
    FormItem content;
    content.Path = "/D/PLC/Bus/$";
    content.ZuXMLDefault = "<Empty/>\r\n";
    FormItem lines;
    lines.Path = "/D/Msg/Text";
    lines.LTag = true;
    for (const std::string& value : {content.ZuXMLDefault, std::string()}) {
        doc.SetItemValue(&content, "<A _=\"1\"/>");
        doc.SetItemValue(&content, value);
        EXPECT_EQ(doc.GetItemValue("/D/PLC/Bus/A", nullptr), "") << value;
        doc.SetItemValue(&lines, "a\r\nb");
        doc.SetItemValue(&lines, "");
        EXPECT_EQ(doc.GetItemValue(&lines), "");
    }

    // A value item's default removes its "_", not the elements of other items below it.
    doc.SetItemValue("/D/USER/Box", "v", nullptr);
    doc.SetItemValue("/D/USER/Box/Child", "c", nullptr);
    doc.SetItemValue("/D/USER/Box", "", nullptr);
    EXPECT_EQ(doc.GetItemValue("/D/USER/Box", nullptr), "");
    EXPECT_EQ(doc.GetItemValue("/D/USER/Box/Child", nullptr), "c");
}

// ---------------------------------------------------------------- the saved state

// A document whose reading cursor a test can move, as the document's own
// reads do.
class CursorProject : public ZuXMLProject {
public:
    CursorProject() = default;
    explicit CursorProject(const ZuXMLProject& document) : ZuXMLProject(document) { }
    using xmlistream::operator>>;
};

// The reference kept of the last saved state answers "changed?" exactly as a
// copy of the document taken then would.
TEST(ProjectReferenceTest, AnswersAsACopyOfTheDocumentWould)
{
    const std::string project = "<ZUVO><NALO><Settings><A n=\"1\"/><A n=\"2\"/><B _=\"b\"/></Settings></NALO></ZUVO>";
    struct Case {
        const char* what;
        std::string taken;  // the document when the reference is taken
        bool cursorAway;    // its cursor then inside the tree, not on the root
        std::string now;    // the document it is compared with
        bool same;
    };
    const Case cases[] = {
        {"both empty", "", false, "", true},
        {"empty, then a project", "", false, project, false},
        {"a comment only against an empty document", "<!-- c -->", false, "", false},
        {"the same project", project, false, project, true},
        {"the same project, read from within", project, true, project, true},
        {"only blanks and a comment differ", project, false,
         "<ZUVO> <NALO><Settings><A  n = \"1\" /><A n=\"2\"/><!-- c --><B _=\"b\"/></Settings></NALO></ZUVO>", true},
        {"equally named entries swapped", project, false,
         "<ZUVO><NALO><Settings><A n=\"2\"/><A n=\"1\"/><B _=\"b\"/></Settings></NALO></ZUVO>", false},
        {"one value changed", project, false,
         "<ZUVO><NALO><Settings><A n=\"1\"/><A n=\"2\"/><B _=\"c\"/></Settings></NALO></ZUVO>", false},
        {"an entry gone", project, false, "<ZUVO><NALO><Settings><A n=\"1\"/><B _=\"b\"/></Settings></NALO></ZUVO>",
         false},
        // The file holds the project, a copy's text the element before it.
        {"another element before the project", "<A/>" + project, false, "<A/>", true},
        {"another element before the project, against the project", "<A/>" + project, false, project, false},
        {"values with line breaks",
         "<ZUVO><NALO><Settings><T _=\"a&#x0d;&#x0a;b&#x0a;\">x&#x0d;</T>"
         "</Settings></NALO></ZUVO>",
         false,
         "<ZUVO><NALO><Settings><T _=\"a&#x0d;&#x0a;b&#x0a;\">x&#x0d;</T>"
         "</Settings></NALO></ZUVO>",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CursorProject taken;
        taken.Parse(c.taken);
        if (c.cursorAway)
            taken >> XmlHead("ZUVO") >> XmlHead("NALO");
        const ZuXMLProject copy(taken);
        ProjectReference reference;
        reference.Take(taken);
        ZuXMLProject now;
        now.Parse(c.now);
        EXPECT_EQ(reference.Matches(now), c.same);
        EXPECT_EQ(reference.Matches(now), now.IsEqual(copy));
        // Taken from the file text a save writes, it answers the same.
        ProjectReference written;
        written.TakeWritten(taken, taken.GetFileText());
        EXPECT_EQ(written.Matches(now), c.same);
        EXPECT_EQ(written.Matches(taken), taken.IsEqual(copy));
        reference.Clear();
        EXPECT_EQ(reference.Matches(now), now.IsEqual(ZuXMLProject()));
    }
}

// Handing a document's tree over gives what the assignment gives, and the
// other document is left empty.
TEST(ProjectReferenceTest, AHandedOverTreeIsReadLikeAnAssignedOne)
{
    const std::string project = "<ZUVO><NALO><Settings><USER><BoxName _=\"box\"/></USER></Settings></NALO></ZUVO>";
    CursorProject source(Loaded(project));
    source.SetFlag(true);
    source >> XmlHead("ZUVO") >> XmlHead("NALO");  // a cursor and read positions inside the tree
    const ZuXMLProject assigned(source);

    CursorProject target(Loaded("<ZUVO><NALO><Settings><Old/></Settings></NALO></ZUVO>"));
    target.TakeOver(source);
    EXPECT_EQ(target.ToString(), assigned.ToString());
    EXPECT_EQ(target.GetFileText(), assigned.GetFileText());
    EXPECT_TRUE(target.GetFlag());
    EXPECT_EQ(target.GetItemValue("/D/USER/BoxName", nullptr), "box");
    // Read from the start, as a copy is.
    std::string box;
    target >> XmlHead("ZUVO") >> XmlHead("NALO") >> XmlHead("Settings") >> XmlHead("USER") >> XmlHead("BoxName")
        >> XmlAttr("_") >> box;
    EXPECT_EQ(box, "box");
    EXPECT_FALSE(source.GetRoot()->HasChildren());
    EXPECT_TRUE(source.IsEqual(ZuXMLProject()));
}
