// Every project file the tests and the benchmark make or ship, opened by the
// real program from the command line as a double click opens it, and saved
// the way a user saves: at once (no module shown, at a few delays after the
// open), and after visiting every module and form and opening and
// cancelling the first entry's form in every list. The saved file holds
// every element of the original with its attributes and text; looking and
// cancelling leave what the modules hold as the open left it, so that
// quitting asks nothing the open did not ask.
//
// Rules by which a saved file may differ from the file read: it may hold
// more (what the modules add of their own, after the sections read, which
// keep their order), and the generator stamp of the program that changed
// the project last is rewritten on every load. A file the program wrote
// itself, opened again by any road and saved without an edit, is the same
// file byte for byte but for that stamp.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTableView>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/services.h"
#include "core/threads.h"
#include "forms/formitemcheck.h"
#include "framework/moduleregistry.h"
#include "modules/contacts/messagemodule.h"
#include "modules/project/projectmodule.h"
#include "shell/listwnd.h"
#include "shell/mainframe.h"
#include "tests/app/projectcorpus.h"
#include "tests/app/realprogram.h"
#include "tests/support/generatedproject.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;
using namespace realprogram;

namespace {

const fs::path kSource = NALO_SOURCE_DIR;

struct CorpusFile {
    std::string name;  // the file's name, its extension telling its kind
    std::string text;
    std::vector<std::string> boxes;  // the boxes that opening it shows
};

// A project with a section of every module: the benchmark's books and the
// settings of the device, its lines, its log and its incoming calls.
std::string EverySection()
{
    std::string text = generatedproject::MakeProject(3);
    const std::string more
        = "   <USER><BoxName _=\"Pump station\"/><BoxNumber _=\"7\"/><AccountQuery _=\"*101#\"/></USER>\r\n"
          "   <Location><CountryCode _=\"49\"/><AreaCode _=\"30\"/><PhoneNumber _=\"1234567\"/>"
          "<DialRules _=\"Pulse,WaitForDialTone\"/><LocalDialPrefix _=\"0\"/></Location>\r\n"
          "   <ISP><Modem><RemotePhoneNumber _=\"030123\"/></Modem><PPPComm><PPPUserName _=\"pump\"/></PPPComm>"
          "<SMTP><mailserver_name _=\"mail.example.org\"/></SMTP><POP3><mailserver_name _=\"pop.example.org\"/>"
          "</POP3></ISP>\r\n"
          "   <LogDefinition><Login _=\"0\"/><Event _=\"0\"/></LogDefinition>\r\n"
          "   <IncomingCallTrigger><Trigger_0 _=\"030999\" event=\"EH_0\"/></IncomingCallTrigger>\r\n"
          "   <SMS_Provider><GSM Name=\"GSM\" Editable=\"0\"/></SMS_Provider>\r\n"
          "   <IncomingSMSCenter Id=\"centre\"><SMSC1 _=\"+491722270333\" Name=\"Centre one\"/></IncomingSMSCenter>\r\n"
          "   <TimeServer><Server _=\"time.example.org\"/></TimeServer>\r\n"
          "   <Comments><Text _=\"kept in the file only\"/></Comments>\r\n";
    text.insert(text.find("  </Settings>"), more);
    return text;
}

// Empty texts the forms cannot show as they show any other value: of check
// boxes whose device default is empty (the automatic numbers, DHCP, every
// message's signature, every alarm's state), of a drop-down with no empty
// choice (an ISDN modem's protocol), on an ISDN modem.
std::string StoredEmptyValues()
{
    std::string text = generatedproject::MakeProject(3);
    const auto replaceAll = [&text](const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replaceAll("UseSignature=\"1\"", "UseSignature=\"\"");
    replaceAll("Enabled=\"TRUE\" Recipient", "Enabled=\"\" Recipient");
    replaceAll("Name=\"DG-100\" Path=\"C42\"", "Name=\"DI-200\"");
    replaceAll("<ConfigVersion _=\"2\"/>",
               "<ConfigVersion _=\"2\"/><Product _=\"DI-200\"/><Network _=\"ISDN\"/><AutoNumber _=\"\"/>"
               "<UseDHCP _=\"\"/>");
    text.insert(text.find("  </Settings>"), "   <ISP><Modem><ModemProtocol _=\"\"/></Modem></ISP>\r\n");
    return text;
}

std::vector<CorpusFile> Corpus()
{
    std::vector<CorpusFile> files;
    files.push_back({"NewProject.ZuXLT", ReadFile(kSource / "resources/programdir/Templates/NewProject.ZuXLT"), {}});
    for (const HostileFile& hostile : HostileFiles())
        files.push_back(
            {std::string(hostile.name) + ".ZuXML", ProjectText(hostile.settings, hostile.advanced), hostile.boxes});
    files.push_back({"generated-100.ZuXML", generatedproject::MakeProject(100), {}});
    files.push_back({"every-section.ZuXML", EverySection(), {}});
    files.push_back({"stored-empty-values.ZuXML", StoredEmptyValues(), {}});
    return files;
}

// How the project is saved after the open.
enum class Road { AtOnce, AfterLooking };

struct Case {
    CorpusFile file;
    Road road;
};

std::string RoadName(Road road) { return road == Road::AtOnce ? "at_once" : "after_looking"; }

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (const CorpusFile& file : Corpus())
        for (Road road : {Road::AtOnce, Road::AfterLooking})
            cases.push_back({file, road});
    return cases;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.file.name << " " << RoadName(c.road); }

// A save rewrites the stamp of the program that changed the project last.
bool Rewritten(const std::string& path)
{
    return path.rfind("/ZUVO/NALO/Settings/Advanced/Generator/Modifier", 0) == 0;
}

// The sections of the settings, in the file's order.
std::vector<std::string> Sections(const std::string& text)
{
    std::vector<std::string> out;
    xmlistream document(text);
    const xmltag* settings = document.GetRoot();
    for (const char* step : {"ZUVO", "NALO", "Settings"})
        settings = settings ? settings->FindChild(step) : nullptr;
    if (settings == nullptr)
        return out;
    for (const xmltag* child : settings->Children())
        if (child->GetKind() == xmltag_def::KindElem && !child->markup)
            out.push_back(child->GetName());
    return out;
}

std::string Listed(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : " ") + name;
    return out;
}

// The sections the file read holds stand in the saved file in the order
// read; what the modules add of their own follows them.
void ExpectSectionsInTheOrderRead(const std::string& name, const std::string& read, const std::string& saved,
                                  const std::string& when)
{
    const std::vector<std::string> before = Sections(read);
    const std::vector<std::string> after = Sections(saved);
    std::vector<std::string> kept;
    for (const std::string& section : after)
        if (std::find(before.begin(), before.end(), section) != before.end())
            kept.push_back(section);
    EXPECT_EQ(Listed(kept), Listed(before)) << name << " saved " << when << ": " << Listed(after);
    const std::vector<std::string> first(after.begin(), after.begin() + kept.size());
    EXPECT_EQ(Listed(first), Listed(kept)) << name << " saved " << when << ": a section added stands among those read";
}

// The real program with a project of the corpus, and its saves.
class CorpusProgramTest : public RealProgramTest {
protected:
    CorpusProgramTest() : RealProgramTest("corpus") { }

    // The main menu's entry of the task.
    QAction* MenuAction(const std::string& taskId)
    {
        for (const auto& [id, command] : View().TaskMenu().GetCommands())
            if (command.menuItem && command.action && command.menuItem->GetTaskId() == taskId)
                return command.action;
        return nullptr;
    }

    // Saves as a user saves, by the menu entry of the task ("SaveProject",
    // Ctrl+S, or "SaveProjectAs", Ctrl+Shift+S, naming the file). The file
    // written is taken away first, so that its coming back tells the save
    // has run. The text saved.
    std::string SaveBy(const std::string& taskId, const fs::path& file, const std::string& what)
    {
        fs::remove(file);
        QAction* save = MenuAction(taskId);
        if (save == nullptr) {
            ADD_FAILURE() << "no menu entry to save";
            return {};
        }
        services_.nextPath = file.string();
        if (!Pump([&] { return save->isEnabled(); })) {
            ADD_FAILURE() << what << ": saving is not offered" << Dump();
            return {};
        }
        save->trigger();
        if (!Pump([&] { return fs::exists(file) && fs::file_size(file) > 0; })) {
            ADD_FAILURE() << what << ": nothing was saved" << Dump();
            return {};
        }
        return ReadFile(file);
    }

    // The open from the command line, until the title names the file (a
    // template: until the project is shown untitled).
    void OpenAs(const std::string& name)
    {
        ASSERT_TRUE(Pump([&] { return View().Title().Subtitle().ToString().find(name) != std::string::npos; }))
            << View().Title().Subtitle().ToString();
    }
};

class ProjectCorpusTest : public CorpusProgramTest, public ::testing::WithParamInterface<Case> {
protected:
    bool Titled() const { return fs::path(GetParam().file.name).extension() == ".ZuXML"; }

    // Ctrl+S for a project file, which writes the file opened; a template
    // has no file yet, Ctrl+Shift+S names one.
    std::string Save(const std::string& when)
    {
        return SaveBy(Titled() ? "SaveProject" : "SaveProjectAs", Titled() ? original_ : dir_ / "saved.ZuXML",
                      GetParam().file.name + " " + when);
    }

    void ExpectEverythingKept(const std::string& saved, const std::string& when)
    {
        if (saved.empty())
            return;  // the save has failed already
        ExpectSectionsInTheOrderRead(GetParam().file.name, GetParam().file.text, saved, when);
        const std::vector<std::string> missing = MissingElements(GetParam().file.text, saved, Rewritten);
        if (missing.empty())
            return;
        // What the saved file holds in that place instead.
        const std::string path = missing.front().substr(0, missing.front().find(' '));
        std::vector<ElementAt> elements;
        CollectElements(xmlistream(saved).GetRoot(), "", elements);
        std::string there;
        for (const ElementAt& element : elements) {
            if (element.path != path)
                continue;
            there += "\n  ";
            for (const auto& [name, value] : element.attributes)
                there += name + "=\"" + value + "\" ";
            if (!element.text.empty())
                there += "text \"" + element.text + "\"";
        }
        ADD_FAILURE() << GetParam().file.name << " saved " << when << " lost " << missing.size()
                      << " elements, the first: " << missing.front()
                      << "\nthe saved file holds there:" << (there.empty() ? std::string(" nothing") : there);
    }

    // The open from the command line, until the title names the file.
    void Open() { OpenAs(Titled() ? original_.filename().string() : std::string()); }

    // Every module and every form its pane names, and in every list the
    // form of the first entry, opened by a double click and left with
    // Cancel.
    void LookEverywhere()
    {
        VisitEveryModuleAndForm("corpus", [this] { CancelTheFirstEntry(); });
    }
    void CancelTheFirstEntry()
    {
        auto* list = dynamic_cast<ListWnd*>(View().CurrentModuleWindow());
        if (list == nullptr || list->RowCount() == 0)
            return;
        const std::string key(list->Row(0).Key());
        ClickListRow(key, true);
        if (HasFatalFailure())
            return;
        // A list whose entries open no form to cancel (the variable types)
        // stays as it is.
        if (!Pump([&] { return ShownForm() != nullptr && TaskOffered("Discard"); }, std::chrono::seconds(3)))
            return;
        PressCancel();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    }

    // The project as the modules hold it, as quitting collects it to ask
    // whether it changed.
    std::string ModulesData()
    {
        return OnModule<ProjectModule>(kProjectModule, [](ProjectModule& m) {
            m.CollectProjectData();
            return m.GetDocument().GetFileText();
        });
    }

    fs::path original_;
};

TEST_P(ProjectCorpusTest, TheSavedFileHoldsEveryElementOfTheFileOpened)
{
    TestWatchdog dog("project corpus", std::chrono::seconds(250));
    const Case& c = GetParam();
    original_ = dir_ / c.file.name;
    std::ofstream(original_, std::ios::binary) << c.file.text;
    services_.Forget();
    ASSERT_NO_FATAL_FAILURE(StartProgram({original_.string()}));
    ASSERT_NO_FATAL_FAILURE(Open());
    if (c.road == Road::AtOnce) {
        // No module shown: saved as soon as saving is offered, then opened
        // again and saved after a moment, and after the program has come to
        // rest.
        ExpectEverythingKept(Save("at once"), "at once");
        std::ofstream(original_, std::ios::binary) << c.file.text;
        ASSERT_TRUE(App().OpenDocumentFile(original_.string()));
        Settle(std::chrono::milliseconds(100));
        ExpectEverythingKept(Save("100 ms after the open"), "100 ms after the open");
        std::ofstream(original_, std::ios::binary) << c.file.text;
        ASSERT_TRUE(App().OpenDocumentFile(original_.string()));
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        ExpectEverythingKept(Save("after idle"), "after idle");
        std::vector<std::string> boxes;
        for (int open = 0; open < 3; ++open)
            boxes.insert(boxes.end(), c.file.boxes.begin(), c.file.boxes.end());
        EXPECT_EQ(services_.Boxes(), boxes) << Dump();
        EndProgram();
        return;
    }
    ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    const std::string opened = ModulesData();
    LookEverywhere();
    if (HasFatalFailure())
        return;
    // Merely looking changed nothing: what the modules hold is what they
    // held after the open, so that quitting asks nothing the open did not
    // ask already (a project handed over on the command line counts as
    // changed until it is saved).
    const std::string looked = ModulesData();
    if (looked != opened) {
        size_t at = 0;
        while (at < looked.size() && at < opened.size() && looked[at] == opened[at])
            ++at;
        const size_t line = opened.rfind('\n', at) == std::string::npos ? 0 : opened.rfind('\n', at) + 1;
        ADD_FAILURE() << c.file.name << " " << RoadName(c.road)
                      << ": looking changed the project, quitting would ask whether to save it; from\n"
                      << opened.substr(line, 300) << "\nto\n"
                      << looked.substr(line, 300);
    }
    ExpectEverythingKept(Save(RoadName(c.road)), RoadName(c.road));
    // Saved, it is left without a question.
    services_.answers["ProjectModifyQuitApp"] = 7;  // when asked anyway: "No", do not save
    ASSERT_NO_FATAL_FAILURE(Quit());
    EXPECT_FALSE(services_.Shown("ProjectModifyQuitApp")) << Dump();
}

INSTANTIATE_TEST_SUITE_P(Files, ProjectCorpusTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.file.name + "_" + RoadName(info.param.road);
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// The text without the stamp of the program that changed the project last
// (the element's line), which every load rewrites.
std::string WithoutModifier(const std::string& text)
{
    const size_t at = text.find("<Modifier");
    if (at == std::string::npos)
        return text;
    const size_t begin = text.rfind('\n', at) + 1;
    const size_t close = text.find("</Modifier>", at);
    const size_t end = text.find('\n', close == std::string::npos ? at : close);
    return text.substr(0, begin) + text.substr(end == std::string::npos ? text.size() : end + 1);
}

// The program's own file, opened and saved again without an edit, is the
// same file: every file of the corpus written once by Save As, opened again
// on each road a user opens a file by (the command line, the Open dialog,
// the recent files of the File menu), and saved again once the program is
// idle.
enum class OpenRoad { CommandLine, OpenDialog, RecentFiles };

std::string OpenRoadName(OpenRoad road)
{
    switch (road) {
    case OpenRoad::CommandLine:
        return "command_line";
    case OpenRoad::OpenDialog:
        return "open_dialog";
    case OpenRoad::RecentFiles:
        return "recent_files";
    }
    return {};
}

struct OwnFileCase {
    CorpusFile file;
    OpenRoad road;
};

std::vector<OwnFileCase> OwnFileCases()
{
    std::vector<OwnFileCase> cases;
    for (const CorpusFile& file : Corpus())
        for (OpenRoad road : {OpenRoad::CommandLine, OpenRoad::OpenDialog, OpenRoad::RecentFiles})
            cases.push_back({file, road});
    return cases;
}

class RoadProgramTest : public CorpusProgramTest {
protected:
    // The running program is asked to open the file by the Open dialog or
    // the recent files of the File menu.
    void AskToOpen(const fs::path& file, OpenRoad road)
    {
        if (road == OpenRoad::OpenDialog) {
            QAction* open = MenuAction("LoadProject");
            ASSERT_NE(open, nullptr) << "no menu entry to open a project";
            ASSERT_TRUE(Pump([&] { return open->isEnabled(); })) << "opening is not offered" << Dump();
            services_.nextPath = file.string();
            open->trigger();
            return;
        }
        QMenu* recent = RecentFilesMenu();
        ASSERT_NE(recent, nullptr) << "no recent files in the menu";
        QAction* entry = nullptr;
        for (QAction* action : recent->actions())
            if (entry == nullptr && action->text().contains(QString::fromStdString(file.filename().string())))
                entry = action;
        ASSERT_NE(entry, nullptr) << "the recent files do not name " << file.filename();
        entry->trigger();
    }

    // The program started on the road, with the file open and the program
    // idle.
    void OpenOnTheRoad(const fs::path& file, OpenRoad road)
    {
        if (road == OpenRoad::CommandLine) {
            ASSERT_NO_FATAL_FAILURE(StartProgram({file.string()}));
        } else {
            ASSERT_NO_FATAL_FAILURE(StartProgram());
            ASSERT_TRUE(WaitUntilQuiet()) << Dump();
            ASSERT_NO_FATAL_FAILURE(AskToOpen(file, road));
        }
        // The window's title names the file (the view's subtitle may name
        // the module shown).
        ASSERT_TRUE(Pump([&] {
            return App().Frame()->windowTitle().contains(QString::fromStdString(file.filename().string()));
        })) << App().Frame()->windowTitle().toStdString()
            << Dump();
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    }
};

class OwnFileTest : public RoadProgramTest, public ::testing::WithParamInterface<OwnFileCase> { };

void PrintTo(const OwnFileCase& c, std::ostream* out) { *out << c.file.name << " " << OpenRoadName(c.road); }

TEST_P(OwnFileTest, SavedAgainWithoutAnEditItIsTheSameFile)
{
    TestWatchdog dog("own file saved again");
    const CorpusFile& file = GetParam().file;
    const fs::path original = dir_ / file.name;
    const fs::path own = dir_ / "own.ZuXML";
    std::ofstream(original, std::ios::binary) << file.text;
    ASSERT_NO_FATAL_FAILURE(StartProgram({original.string()}));
    const bool titled = original.extension() == ".ZuXML";
    ASSERT_NO_FATAL_FAILURE(OpenAs(titled ? original.filename().string() : std::string()));
    ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    const std::string written = SaveBy("SaveProjectAs", own, file.name + " written");
    ASSERT_FALSE(written.empty());
    ExpectSectionsInTheOrderRead(file.name, file.text, written, "as the program's own file");
    // Quit as a user quits, which keeps the file among the recent ones.
    services_.answers["ProjectModifyQuitApp"] = 7;  // when asked anyway: "No", do not save
    ASSERT_NO_FATAL_FAILURE(Quit());

    ASSERT_NO_FATAL_FAILURE(OpenOnTheRoad(own, GetParam().road));
    const std::string again = SaveBy("SaveProject", own, file.name + " saved again");
    ASSERT_FALSE(again.empty());
    EndProgram();

    // The first line that differs, and a few after it, of each.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(WithoutModifier(text));
        for (std::string line; std::getline(in, line) && out.size() < 100000;)
            out.push_back(line);
        return out;
    };
    const std::vector<std::string> before = lines(written);
    const std::vector<std::string> after = lines(again);
    if (before == after)
        return;
    size_t at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at])
        ++at;
    std::string from, to;
    for (size_t i = at; i < at + 4; ++i) {
        from += i < before.size() ? "\n  " + before[i] : "";
        to += i < after.size() ? "\n  " + after[i] : "";
    }
    ADD_FAILURE() << file.name << " opened by " << OpenRoadName(GetParam().road)
                  << ": saved again, the file differs from the one written (" << written.size() << " and "
                  << again.size() << " bytes) at line " << at + 1 << "; written:" << from << "\nsaved again:" << to;
}

INSTANTIATE_TEST_SUITE_P(Files, OwnFileTest, ::testing::ValuesIn(OwnFileCases()),
                         [](const ::testing::TestParamInfo<OwnFileCase>& info) {
                             std::string name = info.param.file.name + "_" + OpenRoadName(info.param.road);
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

}  // namespace

// The log books' settings as a file holds them, read on every road and
// saved without an edit: what the file said stays (a value equal to the
// device's default, "1", goes as every such value goes; a place the file
// lacks stays empty), and the boxes show it: ticked for "1" and a missing
// place, unticked for "0", and an empty text, which no box can show, held
// as read and shown invalid. The file is opened on one road, saved at once,
// saved again after the form was shown, then opened on another road and
// saved again: the same file each time but for the stamp.
struct LogBookCase {
    const char* name;
    // Login, Event, JobReport, IncomingMessage, FailedIncomingCall:
    // nullptr for no place.
    std::array<const char*, 5> values;
    OpenRoad first;
    OpenRoad second;
};

constexpr std::array<const char*, 5> kLogBookItems
    = {"Login", "Event", "JobReport", "IncomingMessage", "FailedIncomingCall"};

std::string LogBookSection(const std::array<const char*, 5>& values)
{
    std::string section;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i])
            section += std::string("<") + kLogBookItems[i] + " _=\"" + values[i] + "\"/>";
    return section.empty() ? section : "<LogDefinition>" + section + "</LogDefinition>";
}

// The section as a saved file holds it, its elements a line each.
std::string LogBookSectionOf(const std::string& text)
{
    xmlistream document(text);
    const xmltag* section = document.GetRoot();
    for (const char* step : {"ZUVO", "NALO", "Settings", "LogDefinition"})
        section = section ? section->FindChild(step) : nullptr;
    if (section == nullptr)
        return "(none)";
    std::string out;
    for (const xmltag* child : section->Children()) {
        if (child->markup || child->GetName().empty())
            continue;
        const xmltag* value = child->FindChild("_");
        out += child->GetName() + "=" + (value ? "\"" + value->text + "\"" : std::string("(no value)")) + "\n";
    }
    return out;
}

std::vector<LogBookCase> LogBookCases()
{
    const struct {
        const char* name;
        std::array<const char*, 5> values;
    } sections[] = {
        {"absent", {nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"empty", {"", "", "", "", ""}},
        {"off", {"0", "0", "0", "0", "0"}},
        {"on", {"1", "1", "1", "1", "1"}},
        {"mixed", {"0", "", "1", nullptr, "0"}},
    };
    const OpenRoad roads[] = {OpenRoad::CommandLine, OpenRoad::OpenDialog, OpenRoad::RecentFiles};
    std::vector<LogBookCase> cases;
    for (const auto& section : sections)
        for (size_t r = 0; r < std::size(roads); ++r)
            cases.push_back({section.name, section.values, roads[r], roads[(r + 1) % std::size(roads)]});
    return cases;
}

class LogBookSettingsTest : public RoadProgramTest, public ::testing::WithParamInterface<LogBookCase> {
protected:
    // What a save keeps of the section read.
    std::string Expected() const
    {
        std::array<const char*, 5> kept = GetParam().values;
        for (const char*& value : kept)
            if (value && std::string(value) == "1")
                value = nullptr;
        return LogBookSectionOf(ProjectText(LogBookSection(kept), ""));
    }

    // The monitor's log-book form shows each value as the file said.
    void ExpectTheBoxesShowTheFile(const std::string& when)
    {
        ASSERT_NO_FATAL_FAILURE(ClickModule(kMonitorModule));
        ASSERT_NO_FATAL_FAILURE(ClickTask("ModemLogBookSettings"));
        for (size_t i = 0; i < kLogBookItems.size(); ++i) {
            const std::string id = std::string("LogBook") + kLogBookItems[i];
            FormItemCheck* box = nullptr;
            ASSERT_TRUE(Pump([&] {
                box = ItemWindow<FormItemCheck>(id);
                return box && box->isVisible();
            })) << when
                << ": no box " << id << Dump();
            const char* value = GetParam().values[i];
            const bool ticked = value == nullptr || std::string(value) == "1";
            const bool held = value && std::string(value).empty();
            EXPECT_EQ(box->isChecked(), ticked) << when << ": " << id;
            EXPECT_EQ(box->HoldsStoredEmpty(), held) << when << ": " << id;
        }
        Shot(std::string("logbooks-") + GetParam().name);
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    }
};

void PrintTo(const LogBookCase& c, std::ostream* out)
{
    *out << c.name << " " << OpenRoadName(c.first) << " then " << OpenRoadName(c.second);
}

TEST_P(LogBookSettingsTest, AnUneditedSaveKeepsWhatTheFileSaid)
{
    TestWatchdog dog("log-book settings", std::chrono::seconds(250));
    const LogBookCase& c = GetParam();
    const fs::path file = dir_ / "logbooks.ZuXML";
    const std::string text = ProjectText(LogBookSection(c.values), "<Product _=\"DA-200\"/>");
    // Known to the recent files, as a file saved before is.
    if (c.first == OpenRoad::RecentFiles) {
        std::ofstream(file, std::ios::binary) << text;
        ASSERT_NO_FATAL_FAILURE(StartProgram({file.string()}));
        ASSERT_NO_FATAL_FAILURE(OpenAs(file.filename().string()));
        services_.answers["ProjectModifyQuitApp"] = 7;
        ASSERT_NO_FATAL_FAILURE(Quit());
    }
    std::ofstream(file, std::ios::binary) << text;
    ASSERT_NO_FATAL_FAILURE(OpenOnTheRoad(file, c.first));
    const std::string atOnce = SaveBy("SaveProject", file, "saved at once");
    ASSERT_FALSE(atOnce.empty());
    EXPECT_EQ(LogBookSectionOf(atOnce), Expected()) << "opened by " << OpenRoadName(c.first) << ", saved at once";
    ASSERT_NO_FATAL_FAILURE(ExpectTheBoxesShowTheFile("opened by " + OpenRoadName(c.first)));
    const std::string looked = SaveBy("SaveProject", file, "saved after the form was shown");
    EXPECT_EQ(WithoutModifier(looked), WithoutModifier(atOnce)) << "the form shown changed the file";
    services_.answers["ProjectModifyQuitApp"] = 7;
    ASSERT_NO_FATAL_FAILURE(Quit());

    ASSERT_NO_FATAL_FAILURE(OpenOnTheRoad(file, c.second));
    ASSERT_NO_FATAL_FAILURE(ExpectTheBoxesShowTheFile("reopened by " + OpenRoadName(c.second)));
    const std::string again = SaveBy("SaveProject", file, "saved again");
    EndProgram();
    EXPECT_EQ(WithoutModifier(again), WithoutModifier(atOnce))
        << "saved by " << OpenRoadName(c.first) << ", reopened by " << OpenRoadName(c.second);
}

INSTANTIATE_TEST_SUITE_P(Files, LogBookSettingsTest, ::testing::ValuesIn(LogBookCases()),
                         [](const ::testing::TestParamInfo<LogBookCase>& info) {
                             return std::string(info.param.name) + "_" + OpenRoadName(info.param.first) + "_then_"
                                 + OpenRoadName(info.param.second);
                         });

// The log-book form shown, one file opened after another: the box holds the
// value of the file open now, not the one the form held before, and an
// unedited save writes it as that file said (a value the box does not know,
// then an empty text, held each as read).
class LogBookFilesInTurnTest : public RoadProgramTest { };

TEST_F(LogBookFilesInTurnTest, TheShownBoxHoldsTheValueOfTheFileOpenedLast)
{
    TestWatchdog dog("log-book files in turn", std::chrono::seconds(250));
    const fs::path first = dir_ / "first.ZuXML";
    const fs::path second = dir_ / "second.ZuXML";
    std::ofstream(first, std::ios::binary)
        << ProjectText("<LogDefinition><Login _=\"2\"/></LogDefinition>", "<Product _=\"DA-200\"/>");
    std::ofstream(second, std::ios::binary)
        << ProjectText("<LogDefinition><Login _=\"\"/></LogDefinition>", "<Product _=\"DA-200\"/>");
    ASSERT_NO_FATAL_FAILURE(OpenOnTheRoad(first, OpenRoad::CommandLine));
    ASSERT_NO_FATAL_FAILURE(ClickModule(kMonitorModule));
    ASSERT_NO_FATAL_FAILURE(ClickTask("ModemLogBookSettings"));
    FormItemCheck* box = nullptr;
    ASSERT_TRUE(Pump([&] {
        box = ItemWindow<FormItemCheck>("LogBookLogin");
        return box && box->isVisible() && box->IsHolding();
    })) << "the box does not hold the first file's value"
        << Dump();
    EXPECT_FALSE(box->HoldsStoredEmpty());
    services_.answers["ProjectModifyQuitApp"] = 7;
    services_.answers["ProjectModifyLoadProject"] = 7;  // when asked: do not save the first
    ASSERT_NO_FATAL_FAILURE(AskToOpen(second, OpenRoad::OpenDialog));
    ASSERT_TRUE(Pump([&] {
        return App().Frame()->windowTitle().contains(QString::fromStdString(second.filename().string()));
    })) << Dump();
    ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    ASSERT_TRUE(Pump([&] {
        box = ItemWindow<FormItemCheck>("LogBookLogin");
        return box && box->HoldsStoredEmpty();
    })) << "the box does not hold the second file's empty text"
        << Dump();
    const std::string saved = SaveBy("SaveProject", second, "the second file saved");
    EndProgram();
    EXPECT_EQ(LogBookSectionOf(saved), "Login=\"\"\n");
}

// Every road that replaces the project waits for the modules: for their
// shares first (the collection, to ask about changes; a start from the
// command line has none to ask about), then for each to take the new
// project (the hand-over). While one module is slow in either wait the
// program shows the wait cursor, of its own (not a transaction's, nor the
// file dialog's), and it goes once the project is in place.
enum class Replacing { CommandLine, OpenDialog, RecentFiles, NewProject, Download };
enum class SlowWait { Collection, HandOver };

struct SlowCase {
    Replacing road;
    SlowWait wait;
};

std::string ReplacingName(Replacing road)
{
    switch (road) {
    case Replacing::CommandLine:
        return "CommandLine";
    case Replacing::OpenDialog:
        return "OpenDialog";
    case Replacing::RecentFiles:
        return "RecentFiles";
    case Replacing::NewProject:
        return "NewProject";
    case Replacing::Download:
        return "Download";
    }
    return "?";
}

std::string SlowCaseName(const SlowCase& c)
{
    return ReplacingName(c.road) + (c.wait == SlowWait::Collection ? "_Collection" : "_HandOver");
}

void PrintTo(const SlowCase& c, std::ostream* out) { *out << SlowCaseName(c); }

// The message module of the program, slow in one wait when the test asks
// for it: its share written for the collection, or its new project taken in
// the hand-over. It holds once, until the test lets it go.
struct SlowHold {
    std::atomic<int> armed{-1};  // a SlowWait, or -1
    Event entered;
    Event released;
};
SlowHold g_slow;

class SlowMessageModule : public MessageModule {
public:
    void HandleWriteProject(ZuXMLProject& project) override
    {
        Hold(SlowWait::Collection);
        MessageModule::HandleWriteProject(project);
    }
    void HandleNewProject() override
    {
        Hold(SlowWait::HandOver);
        MessageModule::HandleNewProject();
    }

private:
    static void Hold(SlowWait wait)
    {
        int expected = static_cast<int>(wait);
        if (!g_slow.armed.compare_exchange_strong(expected, -1))
            return;
        g_slow.entered.Set();
        g_slow.released.Enter(kHangGuardMs);
    }
};

class SlowModuleTest : public RoadProgramTest, public ::testing::WithParamInterface<SlowCase> {
protected:
    void SetUp() override
    {
        RoadProgramTest::SetUp();
        g_slow.armed = -1;
        g_slow.entered.Reset();
        g_slow.released.Reset();
        classes_.Register<SlowMessageModule>("MessageModule");
        RegisterModuleClasses(classes_);  // the program's other classes
        Driver::classes_ = &classes_;
    }
    void TearDown() override
    {
        g_slow.armed = -1;
        g_slow.released.Set();
        RoadProgramTest::TearDown();
    }
    void Arm() { g_slow.armed = static_cast<int>(GetParam().wait); }

    // The cursor over the window is the wait cursor, and one of the
    // program's waits shows it: the override cursors (taken off and put
    // back as they were) hold a wait cursor beyond the one a transaction
    // under way shows (the window busy) and the one of the start-up's
    // picture.
    bool ShowsItsWaitCursor()
    {
        std::vector<QCursor> shown;
        for (int i = 0; i < 100 && QApplication::overrideCursor() != nullptr; ++i) {
            shown.push_back(*QApplication::overrideCursor());
            QApplication::restoreOverrideCursor();
        }
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            QApplication::setOverrideCursor(*it);
        const int others = (App().Frame()->IsBusy() ? 1 : 0) + (CSplashWnd::Current() != nullptr ? 1 : 0);
        const auto waits
            = std::count_if(shown.begin(), shown.end(), [](const QCursor& c) { return c.shape() == Qt::WaitCursor; });
        return !shown.empty() && shown.front().shape() == Qt::WaitCursor && waits > others;
    }

    ModuleClassFactory classes_;
};

TEST_P(SlowModuleTest, TheWaitForASlowModuleShowsTheWaitCursor)
{
    TestWatchdog dog("wait cursor");
    const SlowCase& c = GetParam();
    const fs::path file = dir_ / "slow.ZuXML";
    const std::string text = ProjectText("<USER><BoxName _=\"Slow\"/></USER>", "<Product _=\"DA-200\"/>");
    std::ofstream(file, std::ios::binary) << text;
    if (c.road == Replacing::CommandLine) {
        // The file's project is handed over while the program starts.
        Arm();
        ASSERT_TRUE(LaunchProgram({file.string()})) << "the program does not start";
    } else {
        if (c.road == Replacing::Download) {
            ASSERT_NO_FATAL_FAILURE(StartDevice({"--product", "DA-200", "--no-gsm"}));
        }
        // Known to the recent files.
        ASSERT_NO_FATAL_FAILURE(StartProgram({file.string()}));
        ASSERT_NO_FATAL_FAILURE(OpenAs(file.filename().string()));
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        // Saved: nothing to ask about when it is replaced.
        ASSERT_FALSE(SaveBy("SaveProject", file, "saved").empty());
        if (c.road == Replacing::Download) {
            ClickModule(kConnectionsModule);
            PickEntry("ConnectionType", "IP");
            TypeInto("ConnectionIPAdress", sim_.TcpHost());
            TypeInto("ConnectionIPPort", sim_.TcpPort());
            ClickTask("ConnectionConnect");
            ASSERT_TRUE(Pump([&] { return Connected(); })) << Dump();
            ClickModule(kProjectModule);
            services_.answers["ProjectModifyDownload"] = 7;  // "No": do not save first
        }
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        ASSERT_EQ(QApplication::overrideCursor(), nullptr);
        Arm();
        if (c.road == Replacing::NewProject) {
            QAction* action = MenuAction("NewProject");
            ASSERT_NE(action, nullptr);
            action->trigger();
        } else if (c.road == Replacing::Download) {
            ClickTask("Download");
        } else {
            ASSERT_NO_FATAL_FAILURE(
                AskToOpen(file, c.road == Replacing::OpenDialog ? OpenRoad::OpenDialog : OpenRoad::RecentFiles));
        }
    }
    const bool held = Pump([] { return g_slow.entered.Enter(0) == 0; });
    // A collection that gave up on the module goes on without it: it asks
    // about the changes it cannot know (a box), and what follows shows the
    // cursor of its own waits.
    const bool shown = held
        && Pump([&] { return ShowsItsWaitCursor() && (c.wait != SlowWait::Collection || services_.Boxes().empty()); });
    const QCursor* cursor = QApplication::overrideCursor();
    const std::string seen = cursor == nullptr ? "no cursor" : "cursor " + std::to_string(cursor->shape());
    g_slow.released.Set();
    ASSERT_TRUE(held) << "the message module was not asked" << Dump();
    ASSERT_TRUE(shown) << "no wait cursor of the program's own while the message module was slow (" << seen << ")"
                       << Dump();
    // The project in place: the file's or the new one named in the title,
    // or the device's, told by its box.
    if (c.road == Replacing::Download) {
        ASSERT_TRUE(Pump([&] { return services_.Shown("DownloadSuccess"); })) << Dump();
    } else {
        const std::string title = c.road == Replacing::NewProject ? "New Project" : file.filename().string();
        ASSERT_TRUE(Pump([&] {
            return Started() && App().Frame()->windowTitle().contains(QString::fromStdString(title));
        })) << App().Frame()->windowTitle().toStdString()
            << Dump();
    }
    ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    EXPECT_TRUE(Pump([] { return QApplication::overrideCursor() == nullptr; })) << "the wait cursor stayed";
    // No box but the download's own (the question about the change the
    // connect made, its success).
    for (const std::string& box : services_.Boxes())
        EXPECT_TRUE(c.road == Replacing::Download && (box == "ProjectModifyDownload" || box == "DownloadSuccess"))
            << box << Dump();
    EndProgram();
}

INSTANTIATE_TEST_SUITE_P(Files, SlowModuleTest,
                         ::testing::Values(SlowCase{Replacing::CommandLine, SlowWait::HandOver},
                                           SlowCase{Replacing::OpenDialog, SlowWait::Collection},
                                           SlowCase{Replacing::OpenDialog, SlowWait::HandOver},
                                           SlowCase{Replacing::RecentFiles, SlowWait::Collection},
                                           SlowCase{Replacing::RecentFiles, SlowWait::HandOver},
                                           SlowCase{Replacing::NewProject, SlowWait::Collection},
                                           SlowCase{Replacing::NewProject, SlowWait::HandOver},
                                           SlowCase{Replacing::Download, SlowWait::Collection},
                                           SlowCase{Replacing::Download, SlowWait::HandOver}),
                         [](const ::testing::TestParamInfo<SlowCase>& info) { return SlowCaseName(info.param); });

// What a user may give the program as a project that no project can be read
// from, on every road that opens a file: a box that names what went wrong,
// no hang, bounded memory, nothing written, the thing itself untouched, and
// the user keeps a project to edit and save. After the command line that is
// the start-up's new project; after the Open dialog and the recent files the
// project that was open, with its unsaved edit.
enum class NoProject { Text, Empty, Folder, NoReadRight, Fifo, Zeros, Random };

struct NoProjectCase {
    const char* name;
    NoProject kind;
    OpenRoad road;
};

std::vector<NoProjectCase> NoProjectCases()
{
    const std::pair<const char*, NoProject> kinds[] = {
        {"text", NoProject::Text},          {"empty", NoProject::Empty},
        {"folder", NoProject::Folder},      {"no_read_right", NoProject::NoReadRight},
        {"fifo", NoProject::Fifo},          {"dev_zero", NoProject::Zeros},
        {"dev_urandom", NoProject::Random},
    };
    std::vector<NoProjectCase> cases;
    for (const auto& [name, kind] : kinds)
        for (OpenRoad road : {OpenRoad::CommandLine, OpenRoad::OpenDialog, OpenRoad::RecentFiles})
            cases.push_back({name, kind, road});
    return cases;
}

void PrintTo(const NoProjectCase& c, std::ostream* out) { *out << c.name << " " << OpenRoadName(c.road); }

class NoProjectTest : public RoadProgramTest, public ::testing::WithParamInterface<NoProjectCase> {
protected:
    // The thing at the path, and a description of it that its being read
    // does not change (type, size, content of a regular file).
    static void Make(const fs::path& path, NoProject kind)
    {
        switch (kind) {
        case NoProject::Text:
            std::ofstream(path, std::ios::binary) << "Notes of the site visit\r\nPump 2 replaced.\r\n";
            break;
        case NoProject::Empty:
            std::ofstream(path, std::ios::binary).flush();
            break;
        case NoProject::Folder:
            fs::create_directory(path);
            break;
        case NoProject::NoReadRight:
            // Not a project either: the super-user, who may read it, gets
            // the box of a file that is none.
            std::ofstream(path, std::ios::binary) << "private";
            fs::permissions(path, fs::perms::none);
            break;
        case NoProject::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case NoProject::Zeros:
            fs::create_symlink("/dev/zero", path);
            break;
        case NoProject::Random:
            fs::create_symlink("/dev/urandom", path);
            break;
        }
    }
    static std::string StateOf(const fs::path& path)
    {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(path, ec);
        std::string text = std::to_string(static_cast<int>(st.type())) + "/"
            + std::to_string(static_cast<unsigned>(st.permissions()));
        if (st.type() == fs::file_type::regular)
            text += "/" + ReadFile(path);
        return text;
    }
    static std::vector<std::string> Listing(const fs::path& dir)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The user's edit: a contact accepted in the address book.
    void AddTheContact()
    {
        ClickModule(kAddressBookModule);
        AddContact("Ann Installer");
    }
    // Saved under a new name, the edit is in the file.
    void ExpectSaveAsKeepsTheEdit(const std::string& what)
    {
        const fs::path saved = temp_.Path() / "kept.ZuXML";
        const std::string text = SaveBy("SaveProjectAs", saved, what);
        EXPECT_NE(text.find("\"Ann Installer\""), std::string::npos) << what << ": the contact is not in the file";
        fs::remove(saved);
    }
};

TEST_P(NoProjectTest, TheUserGetsABoxAndKeepsAProjectToSave)
{
    TestWatchdog dog("no project");
    const NoProjectCase& c = GetParam();
    const fs::path folder = temp_.Path() / "site";
    fs::create_directory(folder);
    const fs::path thing = folder / "site.ZuXML";
    ASSERT_NO_FATAL_FAILURE(Make(thing, c.kind));
    const std::string before = StateOf(thing);
    const std::vector<std::string> listed = Listing(folder);
    services_.Forget();

    if (c.road == OpenRoad::CommandLine) {
        ASSERT_NO_FATAL_FAILURE(StartProgram({thing.string()}));
    } else {
        if (c.road == OpenRoad::RecentFiles) {
            Store().WriteString("Recent File List", "File1", thing.string());
            Store().Flush();
        }
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        ASSERT_NO_FATAL_FAILURE(AddTheContact());
        ClickModule(kProjectModule);
        services_.answers["ProjectModifyLoadProject"] = 7;  // "No": go on without saving
        ASSERT_NO_FATAL_FAILURE(AskToOpen(thing, c.road));
    }
    ASSERT_TRUE(Pump([&] { return services_.Shown("ErrorLoadingProject"); })) << Dump();
    ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    const std::vector<std::string> boxes = services_.Boxes();
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "ErrorLoadingProject"), 1) << Dump();
    const std::vector<std::string> inserts = services_.Inserts();
    ASSERT_FALSE(inserts.empty());
    // What is no file, or may not be read, is named.
    if (c.kind == NoProject::Folder || c.kind == NoProject::Fifo || c.kind == NoProject::Zeros
        || c.kind == NoProject::Random || (c.kind == NoProject::NoReadRight && ::geteuid() != 0)) {
        EXPECT_NE(inserts.back().find(thing.filename().string()), std::string::npos) << inserts.back();
    }
    EXPECT_EQ(StateOf(thing), before);
    EXPECT_EQ(Listing(folder), listed) << "a file was written beside it";

    if (c.road == OpenRoad::CommandLine) {
        // The start-up's new project, as without a file.
        EXPECT_TRUE(App().Frame()->windowTitle().contains(QStringLiteral("New Project")))
            << App().Frame()->windowTitle().toStdString();
        ASSERT_NO_FATAL_FAILURE(AddTheContact());
    } else {
        // The project that was open, with its edit.
        EXPECT_FALSE(App().Frame()->windowTitle().contains(QStringLiteral("site.ZuXML")))
            << App().Frame()->windowTitle().toStdString();
        EXPECT_FALSE(KeyOf(kAddressBookModule, "Contact", "ContactName", "Ann Installer").empty())
            << "the contact is gone" << Dump();
    }
    // The edit is asked about at Quit (Cancel keeps the program), and Save
    // As writes it.
    services_.answers["ProjectModifyQuitApp"] = 2;
    App().RequestClose();
    EXPECT_TRUE(Pump([&] { return services_.Shown("ProjectModifyQuitApp"); })) << "Quit asked nothing" << Dump();
    ASSERT_FALSE(Ended()) << "the program ended with the user's edit";
    ClickModule(kProjectModule);
    ExpectSaveAsKeepsTheEdit(std::string(c.name) + " " + OpenRoadName(c.road));
    EXPECT_EQ(StateOf(thing), before);
    EndProgram();
    if (c.kind == NoProject::NoReadRight)
        fs::permissions(thing, fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(Files, NoProjectTest, ::testing::ValuesIn(NoProjectCases()),
                         [](const ::testing::TestParamInfo<NoProjectCase>& info) {
                             return std::string(info.param.name) + "_" + OpenRoadName(info.param.road);
                         });

// Every road that opens a file replaces the project in the same step: the
// modules' shares of the file opened are taken in as it is opened, so the
// first save without an edit, and the one after it, write the same records
// again whichever road opened the file.
class FirstSaveTest : public RoadProgramTest {
protected:
    // "module/form: n" of every book whose last write wrote records.
    std::string BooksWritten()
    {
        std::string written;
        for (int id : Modules())
            written += OnModule<UIModuleThread>(id, [id](UIModuleThread& module) {
                std::string out;
                for (const FormEntry& form : module.GetForms().GetEntries())
                    if (form.book != nullptr && form.book->RecordsLastWritten() > 0)
                        out += std::to_string(id) + "/" + form.form.Id + ": "
                            + std::to_string(form.book->RecordsLastWritten()) + " ";
                return out;
            });
        return written;
    }
    // What the first and the second unedited save wrote after the road.
    std::string Saves(const fs::path& file, OpenRoad road)
    {
        std::ofstream(file, std::ios::binary) << generatedproject::MakeProject(20);
        if (road == OpenRoad::RecentFiles) {
            Store().WriteString("Recent File List", "File1", file.string());
            Store().Flush();
        }
        OpenOnTheRoad(file, road);
        std::string written;
        for (const char* save : {"first save ", "second save "}) {
            if (SaveBy("SaveProject", file, save).empty() || !WaitUntilQuiet())
                ADD_FAILURE() << OpenRoadName(road) << ": " << save << "failed" << Dump();
            written += save + BooksWritten();
        }
        services_.answers["ProjectModifyQuitApp"] = 7;
        Quit();
        return written;
    }
};

TEST_F(FirstSaveTest, WritesTheSameRecordsWhicheverRoadOpenedTheFile)
{
    TestWatchdog dog("first saves");
    const fs::path file = dir_ / "generated.ZuXML";
    const std::string byDialog = Saves(file, OpenRoad::OpenDialog);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(Saves(file, OpenRoad::CommandLine), byDialog);
    EXPECT_EQ(Saves(file, OpenRoad::RecentFiles), byDialog);
}
