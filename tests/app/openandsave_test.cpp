// A consistent project opened by the real program from the command line and
// saved the way a user does it: at once, without showing another module;
// then an alarm's form opened and cancelled, and the program quit. The save
// holds every alarm's state and every event state's process path, and the
// cancelled form changes nothing, so Quit asks nothing. And a project opened
// on the command line and saved under a new name while the program still
// starts: the file saved is the file opened, whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/services.h"
#include "core/threads.h"
#include "core/xml.h"
#include "framework/moduleregistry.h"
#include "modules/project/connectionsmodule.h"
#include "modules/project/projectmodule.h"
#include "tests/app/projectcorpus.h"
#include "tests/app/realprogram.h"
#include "tests/support/generatedproject.h"
#include "tests/support/hangguard.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;
using namespace realprogram;

namespace {

// Three alarms on process variables and a switching rule, every entry as
// the program writes it: the alarms' event entries are those their
// conversion makes, and every reference names an entry of the project.
std::string SiteProject()
{
    std::ostringstream out;
    const char* const states[] = {"both", "high", "both"};
    out << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZUVO>\r\n <NALO>\r\n  <Settings>\r\n";
    out << "   <AddressBook>\r\n";
    for (int i = 0; i < 3; ++i)
        out << "    <Contact_" << i << " Name=\"Contact " << i << "\"><Email _=\"c" << i
            << "@example.org\"/><SMS_No _=\"17100" << i << "\"/></Contact_" << i << ">\r\n";
    out << "   </AddressBook>\r\n   <UserTemplates>\r\n";
    for (int i = 0; i < 3; ++i)
        out << "    <Message_" << i << " Name=\"Mail " << i << "\" Type=\"Mail\" UseSignature=\"1\"><Subject _=\"Door "
            << i << " open\"/><Body>The door " << i << " is open.</Body></Message_" << i << ">\r\n";
    out << "    <Message_3 Name=\"Text\" Type=\"SMS\" UseSignature=\"1\"><Subject _=\"Pump on\"/></Message_3>\r\n";
    out << "   </UserTemplates>\r\n   <EventHandler>\r\n";
    for (int i = 0; i < 3; ++i)
        out << "    <Alarm_" << i << " Name=\"Alarm " << i << "\"><SendMail _=\"MessageJobTemplates/Alarm_" << i
            << "\"/></Alarm_" << i << ">\r\n";
    out << "    <Switch_0 Name=\"Switch_0\"><SendMail _=\"MessageJobTemplates/Switch_0\"/></Switch_0>\r\n";
    out << "   </EventHandler>\r\n   <EventStates>\r\n";
    for (int i = 0; i < 3; ++i)
        out << "    <Alarm_" << i << " Var=\"Variable_" << i << "\"><Event _=\"Alarm_" << i
            << "\"/><Enabled _=\"TRUE\"/><ProcessVar _=\"/Process/PV/Variable_" << i << "\" flank=\"" << states[i]
            << "\"/></Alarm_" << i << ">\r\n";
    out << "   </EventStates>\r\n   <MessageJobTemplates>\r\n";
    for (int i = 0; i < 3; ++i)
        out << "    <Alarm_" << i << " _=\"SMTP\"><Recipient _=\"AddressBook/Contact_" << i
            << "\"/><Sender _=\"AddressBook/MySelf\"/><Subject _=\"\xae/D/UserTemplates/Message_" << i
            << "/Subject;\"/><Body _=\"/D/UserTemplates/Message_" << i << "/Body\"/></Alarm_" << i << ">\r\n";
    out << "    <Switch_0 _=\"SMS\"><Recipient _=\"AddressBook/Contact_0\"/><Sender _=\"AddressBook/MySelf\"/>"
           "<Subject _=\"\xae/D/UserTemplates/Message_3/Subject;\"/></Switch_0>\r\n";
    out << "   </MessageJobTemplates>\r\n   <ProcessVars>\r\n";
    for (int i = 0; i < 3; ++i)
        out << "    <Variable_" << i << " Name=\"Level " << i << "\"/>\r\n";
    out << "   </ProcessVars>\r\n";
    out << "   <Advanced>\r\n    <Settings><ConfigVersion _=\"2\"/></Settings>\r\n    <Books>\r\n"
           "     <ProductBook><Product_0 Name=\"DG-100\" Path=\"C42\"/></ProductBook>\r\n     <AlarmBook>\r\n";
    for (int i = 0; i < 3; ++i)
        out << "      <Alarm_" << i << " Name=\"Alarm " << i << "\" Trigger=\"Variable\" ProcessVar=\"Variable_" << i
            << "\" State=\"" << states[i] << "\" Enabled=\"TRUE\" Recipient=\"Contact_" << i
            << "\" _=\"SMTP\" Template=\"Message_" << i << "\" CascadeAlarm=\"None\"/>\r\n";
    out << "     </AlarmBook>\r\n     <SwitchBook>\r\n"
           "      <Switch_0 Type=\"SMS\" Command=\"Cmd0\" Mode=\"None\" ConfirmContact=\"Contact_0\""
           " ConfirmTransmission=\"SMS\" ConfirmMessage=\"Message_3\" Variable=\"None\"/>\r\n"
           "     </SwitchBook>\r\n    </Books>\r\n   </Advanced>\r\n";
    out << "  </Settings>\r\n </NALO>\r\n</ZUVO>\r\n";
    return out.str();
}

// The value of an attribute below the settings ("<none>" without it).
std::string At(const xmlistream& document, const std::string& path)
{
    const xmltag* found = document.FindPathConst("/ZUVO/NALO/Settings/" + path);
    return found ? found->text : "<none>";
}

// The program's connections module, whose console goes out to the other
// modules only once the gate is open: the console's arrival at the project
// module comes when the test wants it.
Event g_consoleGate;

class LateConsoleConnections : public ConnectionsModule {
public:
    LateConsoleConnections()
    {
        SetConsoleSetup([](ZuvoConsole&) { g_consoleGate.Enter(kHangGuardMs); });
    }
};

class OpenAndSaveTest : public RealProgramTest {
protected:
    OpenAndSaveTest() : RealProgramTest("openandsave") { }
};

TEST_F(OpenAndSaveTest, SavedAtOnceItKeepsWhatItHeldAndACancelledFormChangesNothing)
{
    TestWatchdog dog("open and save");
    const fs::path file = dir_ / "site.ZuXML";
    const std::string original = SiteProject();
    std::ofstream(file, std::ios::binary) << original;
    StartProgram({file.string()});
    // At once: the project module shows the file, and its save is the next
    // thing the user does.
    ClickTask("SaveProject");
    ASSERT_TRUE(Pump([&] { return ReadFile(file) != original; })) << Dump();
    const xmlistream saved(ReadFile(file));
    const char* const states[] = {"both", "high", "both"};
    for (int i = 0; i < 3; ++i) {
        const std::string key = "Alarm_" + std::to_string(i);
        EXPECT_EQ(At(saved, "Advanced/Books/AlarmBook/" + key + "/State"), states[i]) << key;
        EXPECT_EQ(At(saved, "EventStates/" + key + "/ProcessVar/_"), "/Process/PV/Variable_" + std::to_string(i))
            << key;
        EXPECT_EQ(At(saved, "EventStates/" + key + "/ProcessVar/flank"), states[i]) << key;
    }

    // Opening the first alarm's form and pressing Cancel changes nothing.
    ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    ClickModule(kAlarmModule);
    ClickListRow("Alarm_0");
    ClickTask("EditAlarm");
    PressCancel();
    ASSERT_FALSE(HasFatalFailure()) << Dump();
    // The entries the alarm's Cancel rebuilds reach the event and variable
    // modules as posted calls; the user's next click comes after they ran.
    ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    services_.Forget();
    Quit();
    EXPECT_FALSE(services_.Shown("ProjectModifyQuitApp")) << Dump();
}

// A contact added to the project opened on the command line is asked about
// before New Project replaces it; the question cancelled keeps the project
// and its contact.
TEST_F(OpenAndSaveTest, AnEditOfTheFileOpenedIsAskedAboutBeforeANewProjectReplacesIt)
{
    TestWatchdog dog("edit before new project");
    const fs::path file = dir_ / "site.ZuXML";
    std::ofstream(file, std::ios::binary) << SiteProject();
    StartProgram({file.string()});
    ClickModule(kAddressBookModule);
    AddContact("Ann");
    ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    services_.Forget();
    services_.answers["ProjectModifyNewProject"] = 2;  // Cancel
    ClickModule(kProjectModule);
    ClickTask("NewProject");
    ASSERT_TRUE(Pump([&] { return services_.Shown("ProjectModifyNewProject"); })) << Dump();
    ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    EXPECT_EQ(OnModule<ProjectModule>(kProjectModule, [](ProjectModule& m) { return m.GetFileName(); }), file.string());
    services_.answers["ProjectModifyQuitApp"] = 7;  // No: the program ends
    Quit();
}

// Opened on the command line while the program is still starting, and
// saved under a new name at once: the Save As comes right after the file's
// text, before the console (with which the project module takes the text
// up). The file saved holds every element of the file read, and the
// project is the file saved.
TEST_F(OpenAndSaveTest, ASaveAsGivenBeforeTheConsoleCameWritesTheFileOpenedWhole)
{
    TestWatchdog dog("early save as");
    const fs::path file = dir_ / "site.ZuXML";
    const fs::path saved = dir_ / "saved.ZuXML";
    // A GSM device's project with every kind of book, as the program saves it.
    const std::string original = generatedproject::MakeProject(3);
    std::ofstream(file, std::ios::binary) << original;
    ModuleClassFactory classes;
    classes.Register<LateConsoleConnections>("ConnectionsModule");
    RegisterModuleClasses(classes);  // the program's other classes
    classes_ = &classes;
    g_consoleGate.Reset();
    services_.nextPath = saved.string();
    // The program has handed the file's text to the project module when its
    // start returns; the user's Save As goes right behind it.
    const bool launched = LaunchProgram({file.string()});
    auto* project = launched ? Module<ProjectModule>(kProjectModule) : nullptr;
    if (project)
        project->OnTask("SaveProjectAs", std::string());
    g_consoleGate.Set();
    ASSERT_NE(project, nullptr) << "the program does not start";
    ASSERT_TRUE(Pump([&] { return Started() && SavedAs(saved); })) << Dump();
    ASSERT_TRUE(WaitUntilQuiet()) << Dump();
    const auto rewritten
        = [](const std::string& path) { return path.rfind("/ZUVO/NALO/Settings/Advanced/Generator/Modifier", 0) == 0; };
    EXPECT_EQ(MissingElements(original, ReadFile(saved), rewritten), std::vector<std::string>{}) << Dump();
    EXPECT_EQ(OnModule<ProjectModule>(kProjectModule, [](ProjectModule& m) { return m.GetFileName(); }),
              saved.string());
    EXPECT_TRUE(SavedAs(saved));
}

}  // namespace
