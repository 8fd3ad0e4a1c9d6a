/*
 * Checks a library of SMS providers and SMS centres that is read from and written back to an XML
 * options file. The first tests stay in memory: LoadText fills the library, the families are read
 * or changed, and Serialize is compared with expected text. The OptionsFile fixture then loads a
 * real file from a temporary folder and drives Save through success, failing steps, stale files
 * and several writers. The last group covers how a user's copy is seeded from a program directory
 * and opened. A failed load must leave a library that cannot save, and a failed save must leave
 * the old file as it was.
 */
#include "modules/contacts/optiondeflibrary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "framework/book.h"
#include "platform/files.h"
#include "tests/modules/contacts/bundleforms.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/tempdir.h"

namespace {

using contactstest::AddProvider;
using contactstest::ProviderBook;

// Serves both as the expected output of a library built in code and as input for loading, so a
// change in indentation, attribute order or escaping shows up in more than one test. The name "A
// &amp; B" makes the text pass through escaping in both directions. The OptionsFile tests also
// start from this text on disk.
const char* const kGolden = R"(<?xml version="1.0" encoding="iso-8859-1"?>
<NALOOptionDef>
 <OptionDef Version="2.0.2.136">
  <OptionFamily Name="SmsProviderFamily">
   <SmsProvider Name="Example TAP" Editable="1" Line="PSTN">
    <Dialin _="0100000001"/>
    <Type _="Script"/>
    <NumberFormat _="national"/>
    <Script _="D1_TAP"/>
    <SMS_ISDN _="X.75-T.70"/>
    <Pager_ISDN _="X.75-T.70"/>
    <SMS_Media _="SMS"/>
   </SmsProvider>
   <SmsProvider Name="A &amp; B" Editable="0" Line=""/>
  </OptionFamily>
  <OptionFamily Name="IncomingSMSCenter">
   <Default Id="49"/>
   <Provider Id="49" Name="Deutschland" Editable="0">
    <SMSC2 Name="Net B" Value="0100000002"/>
   </Provider>
   <Provider Id="43" Name="Oesterreich" Editable="1">
    <SMSC1 Name="" Value=""/>
    <SMSC2 Name="" Value=""/>
    <SMSC3 Name="" Value=""/>
   </Provider>
  </OptionFamily>
 </OptionDef>
</NALOOptionDef>
)";

// Reads in binary mode so that line ends are compared byte for byte. A file that cannot be opened
// gives an empty string, the same as an empty file, so tests that care about the difference ask
// std::filesystem::exists.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content and writes straight into the file, without the temporary file that a
// library save goes through. The stream closes on return, so a load right after it sees the full
// text.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The golden library built in memory, not read.
std::string GoldenFromModel()
{
    std::string error;
    OptionDefLibrary library;
    // Two empty families to fill: a skeleton file.
    EXPECT_EQ(library.LoadText("<NALOOptionDef><OptionDef><OptionFamily Name=\"SmsProviderFamily\"/>"
                               "<OptionFamily Name=\"IncomingSMSCenter\"/></OptionDef></NALOOptionDef>",
                               error),
              0)
        << error;
    // Sets each field that has an element in the golden text, so a field dropped by the writer
    // makes the comparison fail.
    SmsProviderEntry tap;
    tap.Name = "Example TAP";
    tap.Editable = true;
    tap.Line = "PSTN";
    tap.Dialin = "0100000001";
    tap.Type = "Script";
    tap.NumberFormat = "national";
    tap.Script = "D1_TAP";
    tap.SmsIsdn = "X.75-T.70";
    tap.PagerIsdn = "X.75-T.70";
    tap.SmsMedia = "SMS";
    library.GetSmsProviderFamily()->Append(tap);
    // Only the name is set. The other fields keep their defaults, which must come out as
    // Editable="0" and Line="" with no child elements.
    SmsProviderEntry bare;
    bare.Name = "A & B";
    library.GetSmsProviderFamily()->Append(bare);

    IncomingSMSCenter* centres = library.GetIncomingSmsCenter();
    centres->SetDefaultId("49");
    SmsCenterEntry germany;
    germany.Id = "49";
    germany.Name = "Deutschland";
    // The arrays count from 0 and the elements from 1, so index 1 becomes SMSC2: Name="Net B"
    // Value="0100000002".
    germany.Number[1] = "0100000002";
    germany.CenterName[1] = "Net B";
    // The number decides whether an element is written for a centre that is not editable. With
    // Number[2] empty this name is dropped, and the golden text has no SMSC3 below Id 49.
    germany.CenterName[2] = "name without a number";
    centres->Append(germany);
    SmsCenterEntry austria;
    austria.Id = "43";
    austria.Name = "Oesterreich";
    // Being editable is what makes this centre write SMSC1 to SMSC3 although no number or name was
    // set.
    austria.Editable = true;
    centres->Append(austria);
    return library.Serialize();
}

TEST(OptionDefLibrary, SerialisesTheFileFormatExactly)
{
    // Empty values write no element, an empty line an empty attribute; a
    // centre that is not editable writes only the numbers it has, an
    // editable one all three.
    EXPECT_EQ(GoldenFromModel(), kGolden);
}

TEST(OptionDefLibrary, LoadingAndSerialisingGivesTheTextBack)
{
    OptionDefLibrary library;
    std::string error;
    ASSERT_EQ(library.LoadText(kGolden, error), 0) << error;
    // Holds because the golden text is already in the writer's own layout and carries the version
    // it writes. Input in another layout is normalised instead, as the load table shows.
    EXPECT_EQ(library.Serialize(), kGolden);

    const SmsProvider* providers = library.GetSmsProviderFamily();
    ASSERT_NE(providers, nullptr);
    ASSERT_EQ(providers->Entries().size(), 2u);
    EXPECT_EQ(providers->Entries()[0]->Id, "Example TAP");  // the name until a book names it
    EXPECT_EQ(providers->Entries()[1]->Name, "A & B");
    EXPECT_TRUE(providers->Entries()[1]->Dialin.empty());
    const SmsCenterEntry& germany = library.GetIncomingSmsCenter()->Entries()[0];
    // The file has only SMSC2 for this centre. It must land in slot 1 by its element name and not
    // move up into the first free slot.
    EXPECT_TRUE(germany.Number[0].empty());
    EXPECT_EQ(germany.Number[1], "0100000002");
    EXPECT_TRUE(germany.Number[2].empty());
}

// What a load gives: whether it succeeds and what a save of it writes.
struct LoadCase {
    const char* name;
    std::string text;
    bool loads;
    // The expected FamilyCount, which takes in only families the library understands. Foreign ones
    // are kept in the text but not counted, and after a failed load the count is 0.
    size_t families;
    const char* serialisedHas;  // a part of the serialised text, when loaded
};

TEST(OptionDefLibrary, LoadTable)
{
    const std::string head
        = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<NALOOptionDef>\n <OptionDef Version=\"1\">\n";
    const std::string foot = " </OptionDef>\n</NALOOptionDef>\n";
    const std::string provider
        = "  <OptionFamily Name=\"SmsProviderFamily\">\n"
          "   <SmsProvider Name=\"P\" Editable=\"1\" Line=\"PSTN\"><Dialin _=\"1\"/></SmsProvider>\n"
          "  </OptionFamily>\n";
    // The cut cases below are prefixes of this text that end just before a closing tag, so
    // elements are still open and the load must fail even though complete data came before the
    // cut.
    const std::string whole = head + provider + foot;
    const LoadCase cases[] = {
        {"whole file", whole, true, 1, "<Dialin _=\"1\"/>"},
        {"empty text", "", false, 0, nullptr},
        {"only blanks and line ends", " \r\n\r\n", false, 0, nullptr},
        {"cut in a family", whole.substr(0, whole.find("</SmsProvider>")), false, 0, nullptr},
        {"cut after the family", whole.substr(0, whole.find(" </OptionDef>")), false, 0, nullptr},
        {"no root", "<OtherRoot><OptionDef/></OtherRoot>", false, 0, nullptr},
        {"root without OptionDef", "<NALOOptionDef><Other/></NALOOptionDef>", false, 0, nullptr},
        {"empty OptionDef", head + foot, true, 0, "<OptionDef Version=\"2.0.2.136\"/>"},
        {"a foreign family is kept in its place",
         head + "  <OptionFamily Name=\"NewerFamily\">\n   <Thing A=\"1\"><Inner _=\"x\"/></Thing>\n  </OptionFamily>\n"
             + provider + foot,
         true, 1,
         "  <OptionFamily Name=\"NewerFamily\">\n   <Thing A=\"1\">\n    <Inner _=\"x\"/>\n   </Thing>\n"
         "  </OptionFamily>\n  <OptionFamily Name=\"SmsProviderFamily\">"},
        {"another element below OptionDef is kept", head + provider + "  <Extra Name=\"e\"/>\n" + foot, true, 1,
         "</OptionFamily>\n  <Extra Name=\"e\"/>\n </OptionDef>"},
        {"a family element of another letter case is kept, not read",
         head + "  <OptionFamily Name=\"smsproviderfamily\"/>\n" + foot, true, 0,
         "<OptionFamily Name=\"smsproviderfamily\"/>"},
        {"two provider families", head + provider + provider + foot, true, 2,
         "</OptionFamily>\n  <OptionFamily Name=\"SmsProviderFamily\">"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        OptionDefLibrary library;
        std::string error;
        const int result = library.LoadText(c.text, error);
        EXPECT_EQ(result == 0, c.loads) << error;
        EXPECT_EQ(library.FamilyCount(), c.families);
        // Has to come before the text search, because serialisedHas is null in the failing cases.
        if (!c.loads) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        const std::string text = library.Serialize();
        EXPECT_NE(text.find(c.serialisedHas), std::string::npos) << text;
        // What is kept survives a second round.
        OptionDefLibrary again;
        ASSERT_EQ(again.LoadText(text, error), 0) << error;
        // The first output may differ in layout from the input, but from then on the text must be
        // stable. Otherwise each load and save would change the file further.
        EXPECT_EQ(again.Serialize(), text);
    }
}

TEST(OptionDefLibrary, TheFirstOfTwoProviderFamiliesIsTheOneInUse)
{
    OptionDefLibrary library;
    std::string error;
    ASSERT_EQ(library.LoadText("<NALOOptionDef><OptionDef>"
                               "<OptionFamily Name=\"SmsProviderFamily\"><SmsProvider Name=\"first\"/></OptionFamily>"
                               "<OptionFamily Name=\"SmsProviderFamily\"><SmsProvider Name=\"second\"/></OptionFamily>"
                               "</OptionDef></NALOOptionDef>",
                               error),
              0);
    // Both families stay in the library, but the getter hands out only the first, so edits made
    // through it never reach the second.
    ASSERT_NE(library.GetSmsProviderFamily(), nullptr);
    EXPECT_EQ(library.GetSmsProviderFamily()->First()->Name, "first");
    EXPECT_EQ(library.GetIncomingSmsCenter(), nullptr);
    // A value that no load could have produced, to show that the output argument is left alone
    // when there is no centre family.
    std::string defaultId = "untouched";
    EXPECT_EQ(library.GetIncomingSmsCenterChoices(defaultId), nullptr);
    EXPECT_EQ(defaultId, "untouched");
}

TEST(OptionDefLibrary, EditableIsANumberOtherThanZero)
{
    // The leading number counts: "7x" reads as 7 and "-3" is not zero, so both are editable. "yes"
    // has no leading digits and reads as zero, as does an attribute that is empty or not there.
    const struct {
        const char* attribute;
        bool editable;
    } cases[] = {
        {"Editable=\"1\"", true},  {"Editable=\"2\"", true},    {"Editable=\"-3\"", true}, {"Editable=\"7x\"", true},
        {"Editable=\"0\"", false}, {"Editable=\"yes\"", false}, {"Editable=\"\"", false},  {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        OptionDefLibrary library;
        std::string error;
        // The same attribute goes into an SMS provider and a centre, so one table proves that both
        // families read it by the same rule.
        ASSERT_EQ(library.LoadText(std::string("<NALOOptionDef><OptionDef><OptionFamily Name=\"SmsProviderFamily\">"
                                               "<SmsProvider Name=\"P\" ")
                                       + c.attribute
                                       + "/></OptionFamily><OptionFamily Name=\"IncomingSMSCenter\">"
                                         "<Provider Id=\"49\" "
                                       + c.attribute + "/></OptionFamily></OptionDef></NALOOptionDef>",
                                   error),
                  0);
        EXPECT_EQ(library.GetSmsProviderFamily()->First()->Editable, c.editable);
        EXPECT_EQ(library.GetIncomingSmsCenter()->Entries()[0].Editable, c.editable);
        // Written back as "1" or "0".
        const std::string text = library.Serialize();
        // Name="P" ties the search to the SMS provider, since the centre in this input has no such
        // name. An input of "7x" must come back as plain "1".
        EXPECT_NE(text.find(c.editable ? "Name=\"P\" Editable=\"1\"" : "Name=\"P\" Editable=\"0\""), std::string::npos);
    }
}

TEST(OptionDefLibrary, ProviderChildrenOfOtherNamesAreSkipped)
{
    OptionDefLibrary library;
    std::string error;
    // Three near misses: a Provider element where SmsProvider is expected, Dialin given as an
    // attribute, and dialin in lower case. None of them may fill a field, while the Type element
    // after them must still be read.
    ASSERT_EQ(library.LoadText("<NALOOptionDef><OptionDef><OptionFamily Name=\"SmsProviderFamily\">"
                               "<Provider Name=\"not a provider\"/>"
                               "<SmsProvider Name=\"P\" Dialin=\"attribute, not element\"><dialin _=\"x\"/>"
                               "<Type _=\"SMS\"/></SmsProvider>"
                               "</OptionFamily></OptionDef></NALOOptionDef>",
                               error),
              0);
    SmsProvider* family = library.GetSmsProviderFamily();
    ASSERT_EQ(family->Entries().size(), 1u);
    EXPECT_EQ(family->First()->Dialin, "");
    EXPECT_EQ(family->First()->Type, "SMS");
    // First puts the walk on the only entry, so the step after it runs off the end and gives null.
    // The skipped Provider element must not turn up here.
    EXPECT_EQ(family->Next(), nullptr);
}

TEST(OptionDefLibrary, CentresFollowTheDefaultId)
{
    OptionDefLibrary library;
    std::string error;
    ASSERT_EQ(library.LoadText("<NALOOptionDef><OptionDef><OptionFamily Name=\"IncomingSMSCenter\">"
                               "<Default Id=\"41\"/>"
                               "<Provider Id=\"49\" Name=\"Deutschland\" Editable=\"1\"><SMSC1 Name=\"A\" Value=\"1\"/>"
                               "</Provider>"
                               "<Provider Id=\"49\" Name=\"second of the same Id\"/>"
                               "<Provider Id=\"43\" Name=\"Oesterreich\"/>"
                               "<Default Id=\"49\"/>"
                               "</OptionFamily></OptionDef></NALOOptionDef>",
                               error),
              0);
    IncomingSMSCenter* centres = library.GetIncomingSmsCenter();
    EXPECT_EQ(centres->GetDefaultId(), "49");  // the later "Default" wins
    std::string defaultId;
    auto choices = library.GetIncomingSmsCenterChoices(defaultId);
    ASSERT_NE(choices, nullptr);
    EXPECT_EQ(defaultId, "49");
    // The map is sorted by Id, so 43 comes before 49 although the file has them the other way
    // round. Of the two centres with Id 49 the first gives the name.
    EXPECT_EQ(*choices, (std::map<std::string, std::string>{{"43", "Oesterreich"}, {"49", "Deutschland"}}));

    bool editable = false;
    // n2 starts with a value so that the test can tell "overwritten with empty" from "not
    // touched". The default centre has no SMSC2, so a centre that is found must clear it.
    std::string n1, m1, n2 = "kept", m2, n3, m3;
    centres->GetDefaultCenter(editable, n1, m1, n2, m2, n3, m3);
    EXPECT_TRUE(editable);
    EXPECT_EQ(n1, "1");
    EXPECT_EQ(m1, "A");
    EXPECT_EQ(n2, "");

    // The arguments are pairs of number and name, the same order in which GetDefaultCenter returns
    // them, so "33" is the third number and "c" its name.
    centres->SetDefaultCenterNumbers("11", "a", "22", "b", "33", "c");
    EXPECT_EQ(centres->Entries()[0].Number[2], "33");
    EXPECT_EQ(centres->Entries()[1].Number[2], "");  // only the first of the Id

    // With no matching centre the getter leaves its output arguments as they were, the setter
    // changes nothing, and IsDefaultEditable answers false. A caller must therefore set its
    // variables before the call. The unmatched Id itself is still stored and written.
    centres->SetDefaultId("1");  // no centre has it
    editable = true;
    n1 = "kept";
    centres->GetDefaultCenter(editable, n1, m1, n2, m2, n3, m3);
    EXPECT_TRUE(editable);
    EXPECT_EQ(n1, "kept");
    EXPECT_FALSE(centres->IsDefaultEditable());
    centres->SetDefaultCenterNumbers("x", "x", "x", "x", "x", "x");
    EXPECT_EQ(centres->Entries()[0].Number[0], "11");
    EXPECT_NE(library.Serialize().find("<Default Id=\"1\"/>"), std::string::npos);
}

TEST(OptionDefLibrary, TakesTheProviderBookInKeyOrder)
{
    OptionDefLibrary library;
    std::string error;
    ASSERT_EQ(library.LoadText("<NALOOptionDef><OptionDef><OptionFamily Name=\"SmsProviderFamily\">"
                               "<SmsProvider Name=\"Shipped\" Editable=\"0\" Line=\"ISDN\"/>"
                               "<SmsProvider Name=\"Old\" Editable=\"1\"/>"
                               "</OptionFamily></OptionDef></NALOOptionDef>",
                               error),
              0);
    SmsProvider* family = library.GetSmsProviderFamily();

    // A null book means there is nothing to take over, so the loaded providers stay. This differs
    // from a book without providers, which empties the family at the end of this test.
    family->SetFromBook(nullptr);
    EXPECT_EQ(family->Entries().size(), 2u);

    // Five providers go in and three come out. The editable ones are taken, and of those marked
    // "0" only "Shipped" stays, which the loaded file also holds as not editable. "Old" is in the
    // file but not in the book, so it goes.
    Book book = ProviderBook();
    AddProvider(book, "SmsProvider_2", "Two", "PSTN");
    AddProvider(book, "SmsProvider_10", "Ten", "ISDN_FAX");
    AddProvider(book, "SmsProvider_3", "Shipped", "ISDN", "0");
    AddProvider(book, "GSM", "GSM", "", "0");                    // from a project: not built in here
    AddProvider(book, "SmsProvider_4", "Foreign", "PSTN", "0");  // from a project as well
    book.FindEntity("SmsProvider_2")->SetValue("SmsProviderDialin", "0100000009");
    family->SetFromBook(&book);
    ASSERT_EQ(family->Entries().size(), 3u);
    // Keys are compared as text, where '1' sorts before '2', so SmsProvider_10 precedes
    // SmsProvider_2. The Id is now the book's key and no longer the provider's name.
    EXPECT_EQ(family->Entries()[0]->Id, "SmsProvider_10");  // key order as text gives it
    EXPECT_EQ(family->Entries()[1]->Id, "SmsProvider_2");
    EXPECT_EQ(family->Entries()[1]->Dialin, "0100000009");
    EXPECT_TRUE(family->Entries()[1]->Editable);
    EXPECT_EQ(family->Entries()[2]->Name, "Shipped");
    EXPECT_FALSE(family->Entries()[2]->Editable);

    // Deleting the last provider empties the family.
    Book empty = ProviderBook();
    family->SetFromBook(&empty);
    EXPECT_TRUE(family->Entries().empty());
    EXPECT_EQ(family->First(), nullptr);
}

// ---------------------------------------------------------------- the file

// File steps that fail at one step, as a full disk or a read-only folder do.
class FailingOps : public ZuXMLProject::FileOps {
public:
    enum Step { FailNone, FailCreate, FailWrite, FailSync, FailClose, FailRename };
    explicit FailingOps(Step s) : step(s) { }
    int Create(const std::string& path) override
    {
        if (step == FailCreate) {
            errno = EACCES;
            return -1;
        }
        return FileOps::Create(path);
    }
    bool Write(int fd, const char* data, size_t size) override
    {
        if (step == FailWrite) {
            // Half of the data is really written before the failure, so a partial temporary file
            // exists and the save has to clear it away.
            FileOps::Write(fd, data, size / 2);
            errno = ENOSPC;
            return false;
        }
        return FileOps::Write(fd, data, size);
    }
    bool Sync(int fd) override
    {
        if (step == FailSync) {
            errno = EIO;
            return false;
        }
        return FileOps::Sync(fd);
    }
    bool Close(int fd) override
    {
        // The descriptor is closed for real before the failure is reported, so the test itself
        // leaks none.
        bool ok = FileOps::Close(fd);
        if (step == FailClose) {
            errno = EIO;
            return false;
        }
        return ok;
    }
    bool Rename(const std::string& from, const std::string& to) override
    {
        // By this step the temporary file is complete, and the failure leaves it under its own
        // name. The save must still remove it and keep the old target.
        if (step == FailRename) {
            errno = EXDEV;
            return false;
        }
        return FileOps::Rename(from, to);
    }
    Step step;
};

class OptionsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir / "options.xml";
        WriteFile(path, kGolden);
        std::string error;
        // A fatal failure here keeps the test body from running, so the tests can rely on a loaded
        // library with both families that remembers path as its file.
        ASSERT_EQ(library.Load(path, error), 0) << error;
    }
    // A change that makes the text differ from the file.
    void Change(const std::string& name)
    {
        // Needs a provider family in the library, which the golden text supplies. A save after a
        // successful one does nothing unless the text has changed, so tests call this to make the
        // file steps run.
        SmsProviderEntry e;
        e.Name = name;
        library.GetSmsProviderFamily()->Append(e);
    }
    // The names in the folder: no temporary file is left beside the file.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, and the tests compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir dir;
    std::string path;
    OptionDefLibrary library;
};

TEST_F(OptionsFile, AnUnchangedTextIsWrittenOnce)
{
    EXPECT_EQ(library.Save(), 0);  // the first save writes whatever the file holds
    EXPECT_EQ(FileText(path), library.Serialize());
    EXPECT_EQ(library.Save(), 1);
    std::filesystem::remove(path);
    // The comparison is with the text of the last successful save and not with the disk, so a file
    // deleted from outside is not created again until the library changes. A result of 0 means
    // written, 1 means nothing was written.
    EXPECT_EQ(library.Save(), 1);  // the text has not changed since
    EXPECT_FALSE(std::filesystem::exists(path));
    Change("New");
    EXPECT_EQ(library.Save(), 0);
    EXPECT_EQ(FileText(path), library.Serialize());
}

TEST_F(OptionsFile, AFailedStepKeepsTheOldFileAndIsReportedAndTriedAgain)
{
    const FailingOps::Step steps[] = {FailingOps::FailCreate, FailingOps::FailWrite, FailingOps::FailSync,
                                      FailingOps::FailClose, FailingOps::FailRename};
    for (FailingOps::Step step : steps) {
        SCOPED_TRACE(step);
        const std::string before = FileText(path);
        // The step's number makes the name differ in each round, for example "New 1" for
        // FailCreate, so each save has a new text to write.
        Change("New " + std::to_string(step));
        FailingOps ops(step);
        library.SetFileOps(&ops);
        std::string error;
        // The result 1 is also what an unchanged text gives, so the error text is what tells a
        // failure from a save that had nothing to do.
        EXPECT_EQ(library.Save(&error), 1);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(FileText(path), before);
        EXPECT_EQ(Names(), std::vector<std::string>{"options.xml"});
        // The same text is written at the next save once the steps work.
        library.SetFileOps(nullptr);
        error.clear();
        // A result of 0 shows that the failed attempt did not count its text as saved. Had it done
        // so, this save would see no change and return 1.
        EXPECT_EQ(library.Save(&error), 0) << error;
        EXPECT_EQ(FileText(path), library.Serialize());
    }
}

// What an earlier program left beside the file does not stop a save: the
// fixed-named temporary file of an older version stays (whose it is cannot
// be told), that of an ended process of this machine goes.
TEST_F(OptionsFile, AStaleTemporaryFileDoesNotBlockASave)
{
    // Supplies a process number that belonged to a real process which has now ended. The waitpid
    // below is essential: until the child is collected, its number still exists in the system and
    // it could pass for a running process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string ended = "options.xml.~" + platform::MachineName() + "-" + std::to_string(child) + "-0";
    for (const std::string& name : {std::string("options.xml.temp"), ended}) {
        // The files are made read-only as well. On POSIX, removing a file needs write permission
        // on the folder and not on the file, so this must not keep the ended process's file from
        // being cleared.
        WriteFile(dir / name, "left over from a crash");
        ::chmod((dir / name).c_str(), 0444);
    }
    Change("New");
    std::string error;
    EXPECT_EQ(library.Save(&error), 0) << error;
    EXPECT_EQ(FileText(path), library.Serialize());
    EXPECT_EQ(Names(), (std::vector<std::string>{"options.xml", "options.xml.temp"}));
}

// Two programs of one user save the options at once: each write ends with
// the whole text of one of them, and none fails on the other's temporary
// file.
TEST_F(OptionsFile, WritersAtOnceEachWriteTheirWholeText)
{
    // Four threads replace the same file 30 times each, 120 writes in all. Each text is 256 KiB of
    // a single letter, so a file that is cut or holds parts of two texts equals none of the four.
    constexpr int kWriters = 4, kRounds = 30;
    std::vector<std::string> texts;
    for (int w = 0; w < kWriters; ++w)
        texts.push_back(std::string(256 * 1024, static_cast<char>('a' + w)));
    // Sized before the threads start, and each thread adds only to its own element, so no lock is
    // needed. The values are read after all threads have been joined.
    std::vector<int> failures(kWriters, 0);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // w is captured by value because the loop goes on changing it while the thread runs. The
        // rest is captured by reference and outlives the threads, which are joined below.
        writers.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                std::string error;
                failures[w] += platform::ReplaceFileContents(path, texts[w], error);
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(failures[w], 0) << "writer " << w;
    const std::string last = FileText(path);
    EXPECT_NE(std::find(texts.begin(), texts.end(), last), texts.end()) << "a mixed or cut text";
    EXPECT_EQ(Names(), std::vector<std::string>{"options.xml"});
}

TEST_F(OptionsFile, AReadOnlyFolderKeepsTheOldFileAndReports)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user; the failing create step is covered above";
    ::chmod(dir.Path().c_str(), 0555);
    // Without write permission on the folder no temporary file can be created. The options file
    // itself stays writable, so a save that wrote straight into it would succeed and be caught by
    // the comparison with the golden text.
    Change("New");
    std::string error;
    EXPECT_EQ(library.Save(&error), 1);
    ::chmod(dir.Path().c_str(), 0755);
    // The folder's mode is restored before any of the remaining checks, so it is writable again
    // whatever they find.
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FileText(path), kGolden);
}

TEST_F(OptionsFile, AFileThatDoesNotLoadIsNeverWrittenOver)
{
    // 300 characters end inside the first SmsProvider, with the root still open.
    const std::string cut = std::string(kGolden).substr(0, 300);
    const std::string cases[] = {"", cut, "<NotOptions/>"};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        WriteFile(path, text);
        OptionDefLibrary broken;
        std::string error;
        EXPECT_EQ(broken.Load(path, error), 1);
        EXPECT_NE(error.find(path), std::string::npos) << error;
        // The file name is taken over only when the load succeeds. That is what stops the save
        // below: the library has no file to write to, so the user's damaged text stays for repair.
        EXPECT_TRUE(broken.GetFileName().empty());
        EXPECT_EQ(broken.Save(), 1);
        EXPECT_EQ(FileText(path), text);
    }
    OptionDefLibrary missing;
    std::string error;
    EXPECT_EQ(missing.Load(dir / "none.xml", error), 1);
    EXPECT_EQ(missing.Save(), 1);
    // Neither the failed load nor the save after it may create the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.xml"));
}

TEST(OptionsFilePlace, TheUsersCopyIsSeededOnceFromTheProgramDirectory)
{
    TempDir program;
    TempDir home;
    WriteFile(program / "options.xml", kGolden);
    // The test does not create either of these two folder levels, so PrepareOptionsFile has to.
    const std::string folder = home / "config/Nalo";
    std::string path;
    std::string error;
    ASSERT_EQ(PrepareOptionsFile(folder, program.Path().string(), "options.xml", path, error), 0) << error;
    EXPECT_EQ(path, folder + "/options.xml");
    EXPECT_EQ(FileText(path), kGolden);

    // The user's copy is the user's from now on, whatever it holds.
    WriteFile(path, "");
    WriteFile(program / "options.xml", "<NALOOptionDef><OptionDef/></NALOOptionDef>");
    // The program's file has changed as well, so a second seeding would show in the user's copy.
    // The trailing slashes check that the joined path comes out the same, without a doubled
    // separator.
    ASSERT_EQ(PrepareOptionsFile(folder + "/", program.Path().string() + "/", "options.xml", path, error), 0);
    EXPECT_EQ(path, folder + "/options.xml");
    EXPECT_EQ(FileText(path), "");

    std::string none;
    EXPECT_EQ(PrepareOptionsFile(home / "other", program.Path().string(), "missing.xml", none, error), 1);
    // The path is filled in only on success, so a caller cannot go on with the name of a file that
    // was not seeded.
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(error.empty());
}

TEST(OptionsFilePlace, OpeningSeedsLoadsAndGivesAFileWithoutProvidersItsFamily)
{
    TempDir program;
    TempDir home;
    WriteFile(program / "options.xml", "<NALOOptionDef><OptionDef><Kept/></OptionDef></NALOOptionDef>");
    OptionDefLibrary library;
    std::string error;
    ASSERT_EQ(OpenOptionsFile(library, home.Path().string(), program.Path().string(), "options.xml", error), 0)
        << error;
    EXPECT_EQ(library.GetFileName(), home / "options.xml");
    // The seeded file has no provider family, so opening has added an empty one. The text saved
    // below shows it placed after the elements that were already there.
    ASSERT_NE(library.GetSmsProviderFamily(), nullptr);
    EXPECT_EQ(library.Save(), 0);
    EXPECT_EQ(FileText(home / "options.xml"),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<NALOOptionDef>\n"
              " <OptionDef Version=\"2.0.2.136\">\n  <Kept/>\n"
              "  <OptionFamily Name=\"SmsProviderFamily\"/>\n"
              " </OptionDef>\n</NALOOptionDef>\n");

    // A cut user's copy stays as it is, and nothing is loaded.
    WriteFile(home / "options.xml", "<NALOOptionDef><OptionDef>");
    OptionDefLibrary cut;
    EXPECT_EQ(OpenOptionsFile(cut, home.Path().string(), program.Path().string(), "options.xml", error), 1);
    // Asking for a family to be provided does not create one in a library that failed to load.
    EXPECT_EQ(cut.ProvideSmsProviderFamily(), nullptr);
    EXPECT_EQ(cut.FamilyCount(), 0u);
    EXPECT_EQ(FileText(home / "options.xml"), "<NALOOptionDef><OptionDef>");
    EXPECT_EQ(OpenOptionsFile(cut, home.Path().string(), program.Path().string(), "", error), 1);
}

TEST(OptionsFilePlace, TheShippedCopyHoldsPlainExamples)
{
    OptionDefLibrary shipped;
    std::string error;
    // Loads the file from the source tree and not a test copy, so editing the shipped options can
    // break this test.
    ASSERT_EQ(shipped.Load(platform::FromNativePath(NALO_SOURCE_DIR) + "/resources/programdir/options.xml", error), 0)
        << error;
    ASSERT_NE(shipped.GetSmsProviderFamily(), nullptr);
    ASSERT_NE(shipped.GetIncomingSmsCenter(), nullptr);
    EXPECT_FALSE(shipped.GetSmsProviderFamily()->Entries().empty());
    for (const auto& entry : shipped.GetSmsProviderFamily()->Entries()) {
        SCOPED_TRACE(entry->Name);
        EXPECT_NE(entry->Name.find("Example"), std::string::npos);
        // Example numbers only: they begin with five zeros.
        EXPECT_EQ(entry->Dialin.rfind("00000", 0), 0u) << entry->Dialin;
    }
    std::string defaultId;
    auto choices = shipped.GetIncomingSmsCenterChoices(defaultId);
    ASSERT_NE(choices, nullptr);
    // The default must name one of the shipped centres. An Id that matches none would load without
    // an error and leave the user with no default centre.
    EXPECT_TRUE(choices->count(defaultId));
    for (const SmsCenterEntry& centre : shipped.GetIncomingSmsCenter()->Entries())
        for (const std::string& number : centre.Number)
            EXPECT_TRUE(number.empty() || number.rfind("00000", 0) == 0) << number;
}

}  // namespace
