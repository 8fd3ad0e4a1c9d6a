/*
 * Runs the whole OptionsModule in a harness against a real options.xml in a temporary folder and
 * checks when that file changes. Start() writes the file before the module starts, Distribute()
 * hands the module a project, and Task() and UserSets() play the user. The harness has to run
 * after such a step before a test looks at the result, which most helpers do themselves. The file
 * is expected to change on Accept, on a confirmed delete and on leaving the centre form, but not
 * when a project is read or written, on Discard, or when it is broken or write-protected.
 */
#include "modules/contacts/optionsmodule.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "framework/zuxmlproject.h"
#include "tests/modules/contacts/contactsmodules_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace {

using contactstest::ContactsView;
using moduletest::BundleText;
using moduletest::ModuleDefOf;

// Tests compare this text byte for byte with the file, so its spacing matters as well. Without
// project providers "Shipped" gets the key SmsProvider_0 and "Mine" SmsProvider_1; only "Mine" can
// be edited.
const char* const kOptions = R"(<?xml version="1.0" encoding="iso-8859-1"?>
<NALOOptionDef>
 <OptionDef Version="2.0.2.136">
  <OptionFamily Name="SmsProviderFamily">
   <SmsProvider Name="Shipped" Editable="0" Line="PSTN">
    <Dialin _="000000001"/>
   </SmsProvider>
   <SmsProvider Name="Mine" Editable="1" Line="ISDN">
    <Dialin _="000000002"/>
   </SmsProvider>
  </OptionFamily>
  <OptionFamily Name="IncomingSMSCenter">
   <Default Id="49"/>
   <Provider Id="49" Name="Deutschland" Editable="1">
    <SMSC1 Name="A" Value="000000011"/>
   </Provider>
   <Provider Id="43" Name="Oesterreich" Editable="1">
    <SMSC1 Name="B" Value="000000021"/>
   </Provider>
  </OptionFamily>
 </OptionDef>
</NALOOptionDef>
)";

// Binary mode keeps line ends as they are on disk, which the exact comparisons need. A file that
// cannot be opened gives an empty string.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class OptionsModuleTest : public ::testing::Test {
protected:
    void Start(const std::string& optionsText = kOptions)
    {
        path = dir / "options.xml";
        // The stream is a temporary and closes at the end of this statement, so the whole text is
        // on disk before the module is started on the folder.
        std::ofstream(path, std::ios::binary) << optionsText;
        auto* module = new OptionsModule();
        module->SetOptionsFolder(dir.Path().string());
        h.Start(module, ModuleDefOf(BundleText(), 11), view);
    }
    // A project distributed as the project module does it.
    void Distribute(ZuXMLProject& project)
    {
        // The order is that of a real distribution: the module is reset, the project's providers
        // are merged, then the project is read. A failing ASSERT leaves only this helper, and the
        // calling test goes on.
        ASSERT_EQ(h.module->NewProject(), 0);
        ASSERT_EQ(h.module->MergeProjectSmsProviders(project), 0);
        ASSERT_EQ(h.module->ReadProject(project), 0);
        h.Run();
    }
    ZuXMLProject Project(const std::string& settings)
    {
        ZuXMLProject project;
        project.LoadText("<ZUVO><NALO><Settings>" + settings + "</Settings></NALO></ZUVO>");
        return project;
    }
    std::vector<std::string> Providers()
    {
        std::vector<std::string> out;
        // The lambda fills the list by reference while the harness runs, so the list is complete
        // only after Run() has returned. Entries come in key order, as in "Mine=Mine/1" for key,
        // name and editable flag.
        h.Run([&] {
            for (const auto& [key, e] : h.module->GetProviderBook())
                out.push_back(key + "=" + e->GetProperty("SmsProviderName").GetValue() + "/"
                              + e->GetProperty("SmsProviderEditable").GetValue());
        });
        return out;
    }
    // Runs the harness after the task, so a check placed right after Task() sees its effects.
    void Task(const std::string& id)
    {
        h.module->OnTask(id, std::string());
        h.Run();
    }
    moduletest::RecordingForm& ProviderForm() { return view.Form(1); }
    // The user opens the provider "Mine" of the SMS gateways for an edit and
    // types a new dial-in number into its form.
    void EditMinesDialin()
    {
        Task("SmsOutGateways");
        // This key is right only when the project brings no providers of its own. A project
        // provider named "Mine" would keep its own key after the merge.
        h.module->OnSelectionChanged("SmsProvider_1");  // "Mine"
        EditDialinAgain();
    }
    // Selects nothing itself and relies on the provider chosen before. That selection has to
    // survive a Discard for the Accept test to reach "Mine" again.
    void EditDialinAgain()
    {
        Task("EditSmsProvider");
        ProviderForm().UserSets("SmsProviderDialin", "000000777");
        h.Run();
    }
    moduletest::RecordingForm& CentreForm() { return view.Form(2); }

    // Members are destroyed in reverse order: the harness goes first, while the view and the
    // folder still exist, and the watchdog goes last.
    TestWatchdog dog{"options module"};
    TempDir dir;
    std::string path;
    ContactsView view;
    moduletest::ModuleHarness<OptionsModule> h;
};

TEST_F(OptionsModuleTest, AProjectReadMergesItsProvidersAndWritesNothingToTheOptionsFile)
{
    Start();
    // "Mine" is also in the options file, so the two are matched by name: the key stays the
    // project's, but Editable becomes 1 as in the file. "Shipped" is unknown to the project and
    // gets the new key SmsProvider_0.
    ZuXMLProject project = Project("<SMS_Provider><GSM/><Foreign Name=\"Foreign\" Editable=\"0\" Line=\"PSTN\"/>"
                                   "<Mine Name=\"Mine\" Editable=\"0\" Line=\"PSTN\"/></SMS_Provider>"
                                   "<IncomingSMSCenter Id=\"43\"><SMSC1 _=\"000000099\" Name=\"Own\"/>"
                                   "</IncomingSMSCenter>");
    Distribute(project);
    EXPECT_EQ(Providers(),
              (std::vector<std::string>{"Foreign=Foreign/0", "GSM=GSM/0", "Mine=Mine/1", "SmsProvider_0=Shipped/0"}));
    // The providers stay where the project holds them.
    std::vector<std::string> left;
    project.ListChildNames("/D", left);
    EXPECT_EQ(left, (std::vector<std::string>{"SMS_Provider", "IncomingSMSCenter"}));
    EXPECT_EQ(view.List(0).Keys(), (std::vector<std::string>{"Foreign", "GSM", "Mine", "SmsProvider_0"}));
    EXPECT_EQ(FileText(path), kOptions);
    // One entry in the folder means that no temporary or backup file was created beside
    // options.xml.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    // The next write gives the project its providers back, and its own centre.
    ZuXMLProject written = Project("");
    ASSERT_EQ(h.module->WriteProject(written), 0);
    std::vector<std::string> providers;
    written.ListChildNames("/D/SMS_Provider", providers);
    EXPECT_EQ(providers, (std::vector<std::string>{"Foreign", "GSM", "Mine", "SmsProvider_0"}));
    // The project's own country and number win over the file's, which has 49 as its default and
    // 000000021 as the number for 43.
    EXPECT_EQ(written.GetValue("/ZUVO/NALO/Settings/IncomingSMSCenter/Id"), "43");
    EXPECT_EQ(written.GetValue("/ZUVO/NALO/Settings/IncomingSMSCenter/SMSC1/_"), "000000099");
    EXPECT_EQ(FileText(path), kOptions);
}

TEST_F(OptionsModuleTest, AcceptWritesTheFileDiscardDoesNotAndDeletingTheLastProviderEmptiesTheFamily)
{
    Start();
    ZuXMLProject project = Project("");
    Distribute(project);
    EditMinesDialin();
    Task("Discard");
    EXPECT_EQ(FileText(path), kOptions);

    EditDialinAgain();
    Task("Accept");
    std::string text = FileText(path);
    // The searched text spans a line break and its indentation, so it proves that the new number
    // stands in the entry of "Mine" and not in another one.
    EXPECT_NE(text.find("<SmsProvider Name=\"Mine\" Editable=\"1\" Line=\"ISDN\">\n    <Dialin _=\"000000777\"/>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<SmsProvider Name=\"Shipped\" Editable=\"0\""), std::string::npos);

    // The answer has to be waiting before the task runs, because deleting asks the user first.
    view.AnswerNext(UIModuleThread::AnswerYes);
    Task("DeleteSmsProvider");
    EXPECT_EQ(Providers(), (std::vector<std::string>{"SmsProvider_0=Shipped/0"}));
    text = FileText(path);
    EXPECT_EQ(text.find("Name=\"Mine\""), std::string::npos) << text;
    // A failed save would have added its box after the question, as the last one.
    EXPECT_NE(view.Boxes().back(), "OptionsSaveFailed");
}

TEST_F(OptionsModuleTest, DeletingEveryProviderLeavesAnEmptyFamily)
{
    // The family holds a single provider, so deleting it exercises the step from one entry to
    // none.
    Start("<NALOOptionDef><OptionDef><OptionFamily Name=\"SmsProviderFamily\">"
          "<SmsProvider Name=\"Only\" Editable=\"1\" Line=\"PSTN\"/></OptionFamily></OptionDef></NALOOptionDef>");
    ZuXMLProject project = Project("");
    Distribute(project);
    Task("SmsOutGateways");
    h.module->OnSelectionChanged("SmsProvider_0");
    view.AnswerNext(UIModuleThread::AnswerYes);
    Task("DeleteSmsProvider");
    EXPECT_TRUE(Providers().empty());
    // The family element stays in the file as a self-closed tag instead of vanishing with its last
    // provider.
    EXPECT_NE(FileText(path).find("<OptionFamily Name=\"SmsProviderFamily\"/>"), std::string::npos) << FileText(path);
}

TEST_F(OptionsModuleTest, TheCentresAreSavedWhenTheFormIsLeft)
{
    Start();
    ZuXMLProject project = Project("");
    Distribute(project);
    Task("SmsInGateways");
    // Choosing the country fills in its number, and the edit that follows goes into that country's
    // entry. Country 43 is editable in this options text.
    CentreForm().UserSets("IncomingSmsCenterName", "43");
    h.Run();
    EXPECT_EQ(CentreForm().Text("IncomingSmsCenterSMSC1"), "000000021");
    CentreForm().UserSets("IncomingSmsCenterSMSC1", "000000022");
    h.Run();
    EXPECT_EQ(FileText(path), kOptions);  // not at every choice and keystroke
    // Going to another page is what saves the form. The new default and the edited number must
    // both be in the file afterwards.
    Task("OptionsStartPage");
    const std::string text = FileText(path);
    EXPECT_NE(text.find("<Default Id=\"43\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<SMSC1 Name=\"B\" Value=\"000000022\"/>"), std::string::npos) << text;
}

TEST_F(OptionsModuleTest, ABrokenOptionsFileIsToldAndNeverWrittenOver)
{
    // The first 200 characters end inside the first provider, so the closing tags are missing and
    // the text cannot be parsed.
    const std::string cut = std::string(kOptions).substr(0, 200);
    Start(cut);
    h.Run();
    const std::vector<std::string> boxes = view.Boxes();
    // ASSERT and not EXPECT, since front() on an empty vector is undefined.
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), "OptionsFileBroken");
    // The broken file yields no provider to edit, so the project brings an editable one. Accept
    // then has something to save, and the file must still hold the cut text.
    ZuXMLProject project = Project("<SMS_Provider><P Name=\"P\" Editable=\"1\"/></SMS_Provider>");
    Distribute(project);
    Task("SmsOutGateways");
    h.module->OnSelectionChanged("P");
    Task("EditSmsProvider");
    Task("Accept");
    EXPECT_EQ(FileText(path), cut);
}

// The options file may be a link or write-protected: an accepted change is
// written to the file a link names and the link stays; a write-protected
// file is refused with the box and nothing is renamed over it.
struct OptionsFileCase {
    const char* name;
    bool link;
    bool writeProtected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Failure messages then show the case's name instead of its raw bytes.
void PrintTo(const OptionsFileCase& c, std::ostream* out) { *out << c.name; }

class OptionsFileOnDisk : public OptionsModuleTest, public ::testing::WithParamInterface<OptionsFileCase> { };

TEST_P(OptionsFileOnDisk, AnAcceptedChangeIsWrittenAsAProjectIsSaved)
{
    namespace fs = std::filesystem;
    const OptionsFileCase& c = GetParam();
    // Created in each case, also without a link, so that the entry count at the end is the same
    // for all four.
    fs::create_directories(dir / "kept");
    const std::string real = c.link ? dir / "kept/options.xml" : dir / "options.xml";
    if (c.link) {
        // A relative target is resolved from the folder the link lies in. The link points to
        // nothing until Start() writes through it and so creates the real file.
        ASSERT_EQ(::symlink("kept/options.xml", (dir / "options.xml").c_str()), 0);
    }
    Start();  // through the link
    ASSERT_EQ(FileText(real), kOptions);
    // Has to come after Start(), which still needs to write the file.
    if (c.writeProtected)
        fs::permissions(real, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The inode identifies the file itself. A new file renamed over the old one would have another
    // inode even if its text were the same.
    struct stat before;
    ASSERT_EQ(::stat(real.c_str(), &before), 0);
    ZuXMLProject project = Project("");
    Distribute(project);

    EditMinesDialin();
    Task("Accept");

    const std::string text = FileText(real);
    const std::vector<std::string> boxes = view.Boxes();
    const bool told = std::find(boxes.begin(), boxes.end(), "OptionsSaveFailed") != boxes.end();
    if (c.writeProtected) {
        EXPECT_EQ(text, kOptions);
        EXPECT_TRUE(told);
        struct stat after;
        ASSERT_EQ(::stat(real.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "a file was renamed over the write-protected one";
    } else {
        EXPECT_NE(text.find("<Dialin _=\"000000777\"/>"), std::string::npos) << text;
        EXPECT_FALSE(told);
    }
    // Saving through a link must not replace the link with a plain file.
    EXPECT_EQ(fs::is_symlink(dir / "options.xml"), c.link);
    EXPECT_TRUE(fs::is_regular_file(real));
    // Nothing else is left beside the files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "kept"), {}), c.link ? 1 : 0);
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Files, OptionsFileOnDisk,
                         ::testing::Values(OptionsFileCase{"PlainFile", false, false},
                                           OptionsFileCase{"LinkToAFileElsewhere", true, false},
                                           OptionsFileCase{"WriteProtectedFile", false, true},
                                           OptionsFileCase{"LinkToAWriteProtectedFile", true, true}),
                         [](const ::testing::TestParamInfo<OptionsFileCase>& info) { return info.param.name; });

}  // namespace
