// Download, the compatibility probe and upload, end to end against the
// simulated device over loopback TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/framereader.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "modules/project/projectmodule.h"
#include "tests/modules/project/modulewiring.h"
#include "tests/support/consolemoduletest.h"
#include "tests/support/linkedfakes.h"
#include "tests/support/watchdog.h"

namespace projecttest {
namespace {

using namespace std::chrono_literals;
using namespace moduletest;

// The device's answer of a database, as the console hands it on.
std::string AnswerOf(const SimElement& database)
{
    // Renames a copy, so the simulator's database keeps its own root name. The result is fed to
    // ImportConfig to build the project a download should give.
    SimElement d = database;
    d.name = "D";
    return "<GetConfig>" + WriteSimElement(d);
}

// The device fails the nth request of a command.
SimFailureRule Fail(const char* command, int nth, SimFailure kind, int code = -1099)
{
    // nth counts from 1 over all requests of that command, the probe included. For a first
    // download GetConfig 1 is the probe, 2 is USER, 3 is TEMPLATE and 4 is EVENTS.
    SimFailureRule rule;
    rule.command = command;
    rule.nth = nth;
    rule.kind = kind;
    rule.code = code;
    return rule;
}

// The requests of one kind that reached the device, with their "_" value.
std::vector<std::string> Requests(DeviceSimulator& sim, const std::string& command)
{
    // Covers what the recorder holds since its last Clear, in order of arrival. Repeated requests
    // stay in the list, so tests can check counts as well as order.
    std::vector<std::string> out;
    for (const SimRequest& r : sim.Recorder().All()) {
        if (r.command != command)
            continue;
        // The marker is three characters long, so the value starts at at + 3 and ends before the
        // next quote: _="USER" gives "USER". A request without the marker gives an empty string.
        const size_t at = r.bytes.find("_=\"");
        const size_t end = at == std::string::npos ? at : r.bytes.find('"', at + 3);
        std::string value = at == std::string::npos ? std::string() : r.bytes.substr(at + 3, end - at - 3);
        if (command == "Set") {
            // For "Set" the written value is added after an equals sign, which turns a stop
            // request into "/Process/Program/Mode=Stop". Each Set is taken to carry a value
            // attribute.
            const size_t v = r.bytes.find("value=\"");
            value += "=" + r.bytes.substr(v + 7, r.bytes.find('"', v + 7) - v - 7);
        }
        out.push_back(value);
    }
    return out;
}

// Adds a filled device and an open link to the module fixture. The helpers read the module's state
// on its own thread, while the device's side is checked through the simulator's recorder.
class ProjectTransfer : public ProjectModuleTest {
protected:
    // A device whose databases hold one section each (USER two).
    static SimConfig Device(std::vector<SimFailureRule> failures = {})
    {
        SimConfig config;
        // The rules are part of the configuration, so they are in place before the simulator
        // starts. Without an argument the device answers normally.
        config.device.failures = std::move(failures);
        return config;
    }
    // Needs the simulator that StartModule creates. An ASSERT in here leaves only this helper, not
    // the test that called it, but the test is still marked as failed.
    void FillDevice()
    {
        SimStation& d = m_sim->Device();
        SimElement user("D");
        user.Add(SimElement("USER")).AddValue("BoxName", "Station 7");
        // These settings are what the probe asks for under "USER/Advanced/Settings". The Product
        // value later becomes the title of the downloaded project.
        SimElement& advanced = user.Add(SimElement("Advanced"));
        SimElement& settings = advanced.Add(SimElement("Settings"));
        settings.AddValue("ConfigVersion", "2");
        settings.AddValue("Product", "ALARM-MODEM-A");
        ASSERT_EQ(d.StoreDatabase("USER", user), 0);
        // Database name to the section it holds. The names differ: an edit under /D/AddressBook,
        // for instance, belongs to the TEMPLATE database and is uploaded there.
        const std::map<std::string, std::string> sections = {{"TEMPLATE", "AddressBook"},
                                                             {"EVENTS", "EventHandler"},
                                                             {"LOG", "LogDefinition"},
                                                             {"PROCCFG", "ProcessVars"},
                                                             {"ISP", "ISP"}};
        for (const auto& [database, section] : sections) {
            SimElement db("D");
            db.Add(SimElement(section)).AddValue("Entry", database + " value");
            ASSERT_EQ(d.StoreDatabase(database, db), 0);
        }
    }
    // The order matters: the simulator must exist before it is filled, the databases are in place
    // before the link, and the module must know the console before Connect waits for it to see the
    // link.
    void Start(SimConfig config = Device())
    {
        StartModule(true, std::move(config));
        FillDevice();
        Publish();
        Connect();
        // Marks all entries as valid, so that an upload does not stop at the ZuXMLNotValid box.
        m_module->SetAllValid(true);
        // Drops what the start-up left in the recorder and the journal, so that a test can compare
        // whole lists of requests and boxes.
        m_sim->Recorder().Clear();
        m_journal.Take();
    }
    std::string Value(const std::string& path)
    {
        std::string value;
        Run([&] { value = m_module->GetDocument().GetItemValue(path, nullptr); });
        return value;
    }
    // The sections the module would upload, keyed by database. It is a multimap because one
    // database can hold several sections, as USER does on the filled device.
    std::multimap<std::string, std::string> Sections()
    {
        std::multimap<std::string, std::string> sections;
        Run([&] { m_module->GetDocument().BuildUploadSections(sections, m_module->GetDatabaseAssignment()); });
        return sections;
    }
    // The console's state changes while the link stays (a login between
    // two downloads): no new link.
    void StateChangesWhileConnected()
    {
        // Both reports say that the link is up and differ only in the login flag. They are handed
        // straight to the module, without the console taking part.
        ZuvoConsoleState state;
        state.m_localConnected = true;
        state.m_loggingIn = true;
        m_module->OnStateChanged(state);
        state.m_loggingIn = false;
        m_module->OnStateChanged(state);
        Run([] {});
    }
    // Tries to begin a transaction and ends it at once if that worked, so a free console is left
    // free. While another user's transaction is open, busy stays true.
    bool ConsoleFree()
    {
        bool busy = true;
        m_console->BeginTransaction(&m_helper, MLString("Transaction.Test"), busy);
        if (!busy)
            m_console->EndTransaction(&m_helper);
        return !busy;
    }
};

// The failing fourth request is EVENTS. All seven requests are still sent, and the only trace of
// the refused database is that its section is not in the project.
TEST_F(ProjectTransfer, DownloadReadsSixDatabasesInOrderAndSkipsAPathNotFound)
{
    TestWatchdog dog("download");
    // The third database request is answered "path not found".
    Start(Device({Fail("GetConfig", 4, SimFailure::Error, -1498)}));
    Task("Download");
    // Waits for the box because the answers arrive after Task has returned; the Run that follows
    // lets the module finish its remaining work.
    ASSERT_TRUE(m_journal.WaitFor("Box DownloadSuccess"));
    Run([] {});
    EXPECT_EQ(
        Requests(*m_sim, "GetConfig"),
        (std::vector<std::string>{"USER/Advanced/Settings", "USER", "TEMPLATE", "EVENTS", "LOG", "PROCCFG", "ISP"}));
    // Compares the whole list: the database that was not found must not bring up a box of its own.
    EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{"Box DownloadSuccess"});

    // The project is the device's store without the missing database, with
    // this program's Modifier stamp.
    ZuXMLProject expected;
    // EVENTS is left out on purpose, as the device refused it.
    for (const char* database : {"USER", "TEMPLATE", "LOG", "PROCCFG", "ISP"})
        expected.ImportConfig(AnswerOf(m_sim->Device().Database(database)));
    expected.SetModifierStamp("Nalo", "Nalo Configuration Tool");
    bool same = false;
    std::string got;
    // Comparison and text are both taken in one step on the module's thread, so the text printed
    // on a mismatch belongs to the document that was compared.
    Run([&] {
        same = m_module->GetDocument().IsEqual(expected);
        got = m_module->GetDocument().GetFileText();
    });
    EXPECT_TRUE(same) << got << "\n---\n" << expected.GetFileText();
    // The file name is a fixed marker for a project read from the device, while the title checked
    // below comes from its Product value.
    EXPECT_EQ(FileName(), "RUX");
    // A fresh download counts as unmodified, so there is nothing to save yet and the menu task
    // stays disabled.
    EXPECT_FALSE(Changed());
    EXPECT_FALSE(m_view.MenuEnabled("SaveProject"));
    EXPECT_TRUE(m_journal.WaitFor("SetDocument ALARM-MODEM-A (not saved)|ALARM-MODEM-A (not saved)"));
    EXPECT_TRUE(m_view.rec.Has(m_journal.Peek(), "ReadSystemConfiguration"));
    EXPECT_TRUE(ConsoleFree());
}

// What the device's system configuration brings a module (its product)
// goes into the document at the next collection, never into the
// download's own: the device is asked only once every user wrote its share
// of the downloaded project. Asked before, its answer raced those writes,
// and where the product landed in the file depended on which came first.
TEST_F(ProjectTransfer, TheDeviceIsAskedForItsSystemOnlyOnceEveryShareOfTheDownloadIsWritten)
{
    TestWatchdog dog("system after the shares", 60s);
    Start();
    Task("Download");
    // This request is the last step of interest, so once it is in the journal the writes before it
    // must be there too.
    ASSERT_TRUE(m_journal.WaitFor("ReadSystemConfiguration"));
    Run([] {});
    const std::vector<std::string> lines = m_journal.Take();
    const auto box = std::find(lines.begin(), lines.end(), "Box DownloadSuccess");
    ASSERT_NE(box, lines.end());
    // The search starts at the success box, so that a request logged earlier could not be mistaken
    // for the one that follows the download.
    const auto asked = std::find(box, lines.end(), "ReadSystemConfiguration");
    ASSERT_NE(asked, lines.end());
    // Splits the journal at the request: "before" runs from the box up to it, "after" begins with
    // the request itself.
    std::vector<std::string> before(box, asked), after(asked, lines.end());
    for (const char* write : {"Write 2", "Write 3", "Write 5", "Write 9", "Write 11"}) {
        // Each user writes its share exactly once between the box and the request, and none
        // afterwards.
        EXPECT_EQ(std::count(before.begin(), before.end(), write), 1) << write;
        EXPECT_EQ(std::count(after.begin(), after.end(), write), 0) << write;
    }
}

TEST_F(ProjectTransfer, OnlyTheFirstDownloadOfALinkProbes)
{
    TestWatchdog dog("probe");
    Start();
    Task("Download");
    ASSERT_TRUE(m_journal.WaitFor("Box DownloadSuccess"));
    // The module sees two state reports with the link still up. If it took either for a new link,
    // the next download would probe again.
    StateChangesWhileConnected();
    Task("Download");
    // Counts the boxes, because WaitFor would be satisfied at once by the line of the first
    // download.
    ASSERT_TRUE(WaitUntil([&] { return m_journal.With("Box DownloadSuccess").size() == 2; }));
    Run([] {});
    std::vector<std::string> requests = Requests(*m_sim, "GetConfig");
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "USER/Advanced/Settings"), 1) << requests.size();
    // Seven requests for the first download, which are the probe and six databases, and six for
    // the second: 13 in all.
    EXPECT_EQ(requests.size(), 13u);

    // A new link, however it was made, is probed again.
    m_sim->Recorder().Clear();
    bool busy = true;
    // The helper holds a transaction while the port is closed, so the module cannot start one of
    // its own in between.
    m_console->BeginTransaction(&m_helper, MLString("Transaction.Test"), busy);
    ASSERT_FALSE(busy);
    m_console->ClosePort();
    // The disabled Download task shows that the module has noticed the lost link. Reconnecting
    // before that could hide the change from it.
    ASSERT_TRUE(WaitUntil([&] { return !m_view.MenuEnabled("Download"); }));
    m_console->EndTransaction(&m_helper);
    // Still true from the first link; without the reset Connect would take the old value for the
    // new connection.
    m_helper.connected = false;
    Connect();
    Task("Download");
    ASSERT_TRUE(WaitUntil([&] { return m_journal.With("Box DownloadSuccess").size() == 3; }));
    requests = Requests(*m_sim, "GetConfig");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "USER/Advanced/Settings");
}

TEST_F(ProjectTransfer, AProbeErrorShowsOnlyIncompatibleUntilTheNextConnection)
{
    TestWatchdog dog("incompatible");
    // The first GetConfig is the probe, so the error hits it and no database is requested.
    Start(Device({Fail("GetConfig", 1, SimFailure::Error, -1099)}));
    // Makes the project modified. The expected boxes show that the incompatible device is reported
    // without first asking about the changes.
    Edit("mine");
    Task("Download");
    ASSERT_TRUE(m_journal.WaitFor("Box IncompatibleModemProject"));
    StateChangesWhileConnected();
    Task("Download");
    Run([] {});
    EXPECT_EQ(m_journal.With("Box"),
              (std::vector<std::string>{"Box IncompatibleModemProject", "Box IncompatibleModemProject"}));
    // Two attempts but a single request: the module remembers the result of the probe and answers
    // the second attempt without the device.
    EXPECT_EQ(Requests(*m_sim, "GetConfig").size(), 1u);
    EXPECT_EQ(Value("/D/USER/BoxName"), "mine");
    EXPECT_EQ(m_view.FlagsOf("IncompatibleModemProject"), 0x40u | 0x40000u | 0x10000000u);

    // Reports a new connection to the module directly, which clears the remembered result. The
    // failure rule covered only the first request, so the next probe succeeds.
    m_module->OnConnected();
    // The project is modified, so the download asks first. "No" lets it go on without saving; with
    // no answer prepared the box would be cancelled.
    m_view.AnswerBox("ProjectModifyDownload", UIModuleThread::AnswerNo);
    Task("Download");
    ASSERT_TRUE(m_journal.WaitFor("Box DownloadSuccess"));
    // One request from the failed probe and seven from the full download.
    EXPECT_EQ(Requests(*m_sim, "GetConfig").size(), 8u);
}

TEST_F(ProjectTransfer, ANewLinkDuringTheProbeGivesItUpAndFreesTheConsole)
{
    TestWatchdog dog("new link while probing");
    Start(Device({Fail("GetConfig", 1, SimFailure::NoAnswer)}));
    Task("Download");  // the probe's request hangs
    // Waits until the request has reached the device, so that the new link really arrives while
    // the probe is open.
    ASSERT_TRUE(WaitUntil([&] { return !Requests(*m_sim, "GetConfig").empty(); }));
    m_module->OnConnected();
    Run([] {});
    // The unanswered probe must not keep its transaction, or no later download or upload could
    // begin.
    EXPECT_TRUE(ConsoleFree());
    // A probe given up because of a new link is not reported to the user, neither as a failure nor
    // as an incompatible device.
    EXPECT_TRUE(m_journal.With("Box").empty());
}

TEST_F(ProjectTransfer, ADeviceThatNamesNoProductStillGivesTheProjectATitle)
{
    TestWatchdog dog("download without product");
    Start();
    // Replaces the USER database by one whose settings have a ConfigVersion but no Product, so the
    // title has to fall back to a general text.
    SimElement user("D");
    user.Add(SimElement("USER")).AddValue("BoxName", "Station 8");
    user.Add(SimElement("Advanced")).Add(SimElement("Settings")).AddValue("ConfigVersion", "2");
    ASSERT_EQ(m_sim->Device().StoreDatabase("USER", user), 0);
    Task("Download");
    ASSERT_TRUE(m_journal.WaitFor("Box DownloadSuccess"));
    // The file name marker does not depend on the product; only the title does.
    EXPECT_EQ(FileName(), "RUX");
    EXPECT_TRUE(m_journal.WaitFor(
        "SetDocument Project read from the modem (not saved)|Project read from the modem (not saved)"));
    // The Details name the project as the title does.
    Run([] {});
    EXPECT_EQ(m_view.task->Detail("Help"), "Project read from the modem (not saved)");
}

TEST_F(ProjectTransfer, ADownloadThatFailsMidwayKeepsTheProjectAndFreesTheConsole)
{
    TestWatchdog dog("failed download");
    // USER and TEMPLATE have already been answered when EVENTS gets no reply, so a partial result
    // exists that must not reach the project.
    Start(Device({Fail("GetConfig", 4, SimFailure::NoAnswer)}));
    Edit("mine");
    m_view.AnswerBox("ProjectModifyDownload", UIModuleThread::AnswerNo);
    Task("Download");
    // This box comes up when the console gives up waiting. A device that answers with an error
    // leads to "Box DownloadFailed" instead.
    ASSERT_TRUE(m_journal.WaitFor("Box Transaction.Download.Failure"));
    Run([] {});
    EXPECT_EQ(Value("/D/USER/BoxName"), "mine");
    // The edit is still unsaved after the failure, so the project must go on counting as modified.
    EXPECT_TRUE(Changed());
    EXPECT_EQ(FileName(), "New Project (not saved)");
    EXPECT_TRUE(ConsoleFree());
    // The space after "Read" matters: it matches "Read 2" and the like but not
    // "ReadSystemConfiguration". No user may have been given a project to read.
    EXPECT_TRUE(m_journal.With("Read ").empty());
}

TEST_F(ProjectTransfer, AnAbortedDownloadKeepsTheFileNameInTheTitle)
{
    TestWatchdog dog("aborted download title");
    Start(Device({Fail("GetConfig", 4, SimFailure::NoAnswer)}));
    const std::string file = (m_programDir.Path() / "mine.ZuXML").string();
    {
        // The inner block closes the stream, so the file is completely written before the module
        // opens it.
        std::ofstream out(file, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZUVO>\r\n <NALO>\r\n  <Settings>\r\n   <USER>\r\n"
               "    <BoxName _=\"mine\"/>\r\n   </USER>\r\n  </Settings>\r\n </NALO>\r\n</ZUVO>\r\n";
    }
    Task("RecentFiles", file);
    ASSERT_TRUE(m_journal.WaitFor("SetDocument " + file + "|mine.ZuXML|recent"));
    // Drops the title line of the loading, so that the loop at the end sees only what the download
    // does to the title.
    m_journal.Take();
    // The project was just loaded and is unmodified, so no question comes first and no answer has
    // to be prepared.
    Task("Download");
    ASSERT_TRUE(m_journal.WaitFor("Box Transaction.Download.Failure"));
    Run([] {});
    EXPECT_EQ(FileName(), file);
    EXPECT_FALSE(Changed());
    // The download may set the title again or not at all; each line it does write must still name
    // the file.
    for (const std::string& line : m_journal.With("SetDocument "))
        EXPECT_EQ(line, "SetDocument " + file + "|mine.ZuXML|recent");
}

TEST_F(ProjectTransfer, ADatabaseTheDeviceRefusesKeepsTheProject)
{
    TestWatchdog dog("refused database");
    // The third database answers with a device error other than "path not
    // found": nothing of the partial read replaces the project.
    Start(Device({Fail("GetConfig", 4, SimFailure::Error, -3199)}));
    // The edit marks the project, so the checks below can tell the old document from one replaced
    // by the partial read.
    Edit("mine");
    m_view.AnswerBox("ProjectModifyDownload", UIModuleThread::AnswerNo);
    Task("Download");
    // The device did answer, so this is the module's own failure box and not the one for a failed
    // transaction.
    ASSERT_TRUE(m_journal.WaitFor("Box DownloadFailed"));
    Run([] {});
    EXPECT_EQ(Value("/D/USER/BoxName"), "mine");
    EXPECT_TRUE(Changed());
    EXPECT_EQ(FileName(), "New Project (not saved)");
    EXPECT_TRUE(ConsoleFree());
}

TEST_F(ProjectTransfer, AFailedAutomaticLoginEndsTheDownloadWhateverItsCode)
{
    TestWatchdog dog("login");
    // Request 1 is the probe and is answered; request 2, for USER, hangs and keeps the download
    // open.
    Start(Device({Fail("GetConfig", 2, SimFailure::NoAnswer)}));
    Task("Download");  // the probe goes through, the first database hangs
    // Two requests mean that the probe is over and the download itself is waiting, which is the
    // state the login error has to hit.
    ASSERT_TRUE(WaitUntil([&] { return Requests(*m_sim, "GetConfig").size() >= 2; }));
    // The error is handed to the module directly. The download has to end because of it, with the
    // failure box and a released console.
    m_module->OnLoggedIn(ErrorFrame(-2094, "Login"));
    ASSERT_TRUE(m_journal.WaitFor("Box Transaction.Download.Failure"));
    EXPECT_TRUE(ConsoleFree());
}

TEST_F(ProjectTransfer, UploadStopsWritesEachBlockRunsAndReadsBackTheSame)
{
    TestWatchdog dog("upload");
    Start();
    // The edits touch three databases: USER, TEMPLATE through AddressBook, and ISP. Comments
    // belongs to none of them, so it must not appear in any request.
    Run([&] {
        auto& doc = const_cast<ZuXMLProject&>(m_module->GetDocument());
        doc.SetItemValue("/D/USER/BoxName", "Uploaded", nullptr);
        doc.SetItemValue("/D/AddressBook/Contact_1/Name", "Anna", nullptr);
        doc.SetItemValue("/D/ISP/Provider", "Net", nullptr);
        doc.SetItemValue("/D/Comments/Text", "not for the device", nullptr);
    });
    // Builds a small password form by hand, because the entity needs a definition with these
    // items. The definition is declared first and so outlives the entity that points to it.
    FormDef passwords;
    passwords.Id = "PasswordSettings";
    FormGroup group;
    for (const char* id : {"SettingsPasswordLocalDefault", "SettingsPasswordRemoteDefault"}) {
        group.Items.emplace_back();
        group.Items.back().Id = id;
    }
    passwords.AddGroup(group);
    Entity entity(&passwords);
    entity.SetValue("SettingsPasswordLocalDefault", "local-secret");
    entity.SetValue("SettingsPasswordRemoteDefault", "remote-secret");
    m_module->OnSettingsChanged(entity);
    // Taken before the upload, as the reference for the blocks sent and later for the sections
    // read back.
    const std::multimap<std::string, std::string> sections = Sections();
    Task("Upload");
    ASSERT_TRUE(m_journal.WaitFor("Box UploadSuccess"));
    Run([] {});
    std::vector<std::string> order;
    for (const SimRequest& r : m_sim->Recorder().All())
        order.push_back(r.command);
    // The program is stopped before the first block and started after the last one, so the device
    // does not run on a half-written configuration.
    EXPECT_EQ(order, (std::vector<std::string>{"Set", "SetConfig", "SetConfig", "SetConfig", "Set"}));
    EXPECT_EQ(Requests(*m_sim, "Set"),
              (std::vector<std::string>{"/Process/Program/Mode=Stop", "/Process/Program/Mode=Run"}));
    // The blocks follow the sorted keys of the multimap, not the order in which the values were
    // edited.
    EXPECT_EQ(Requests(*m_sim, "SetConfig"), (std::vector<std::string>{"ISP", "TEMPLATE", "USER"}));
    // Each block is the database's sections between "<D>" and "</D>" lines.
    std::map<std::string, std::string> blocks;
    // Joins the sections of one database in the order the multimap keeps them, since they travel
    // together in one block.
    for (const auto& [database, text] : sections)
        blocks[database] += text;
    size_t n = 0;
    for (const SimRequest& r : m_sim->Recorder().All()) {
        if (r.command != "SetConfig")
            continue;
        // The nth SetConfig in the recorder belongs to the nth name in the filtered list, so n
        // moves on only for requests of that kind.
        const std::string database = Requests(*m_sim, "SetConfig")[n++];
        EXPECT_NE(r.bytes.find("<D>\r\n" + blocks[database] + "</D>\r\n"), std::string::npos) << database;
    }
    EXPECT_EQ(m_sim->Device().ProgramMode(), "Run");
    EXPECT_TRUE(ConsoleFree());
    // The console gets the user name first, then the password of the
    // device settings' form for a local link.
    EXPECT_EQ(m_console->LoginData(), std::vector<std::string>{"|local-secret"});

    // Read back: no probe after a good upload, and the same sections.
    m_sim->Recorder().Clear();
    // The edited project may still count as modified after the upload, so an answer is ready in
    // case the download asks.
    m_view.AnswerBox("ProjectModifyDownload", UIModuleThread::AnswerNo);
    Task("Download");
    ASSERT_TRUE(m_journal.WaitFor("Box DownloadSuccess"));
    Run([] {});
    const std::vector<std::string> readBack = Requests(*m_sim, "GetConfig");
    ASSERT_FALSE(readBack.empty());
    // The list begins with the database itself and not with "USER/Advanced/Settings", which shows
    // that the probe was skipped.
    EXPECT_EQ(readBack.front(), "USER");
    std::multimap<std::string, std::string> again = Sections();
    // Each section that was uploaded must come back with the same text. The check goes one way
    // only, since the device also returns databases that were not part of the upload.
    for (const auto& [database, text] : sections) {
        bool found = false;
        auto range = again.equal_range(database);
        for (auto it = range.first; it != range.second; ++it)
            found = found || it->second == text;
        EXPECT_TRUE(found) << text;
    }
}

// How an upload fails: the boxes and the device's program afterwards.
struct UploadFailure {
    // Also serves as the test's name in gtest, so it may hold only letters, digits and
    // underscores.
    const char* name;
    SimFailureRule rule;
    // The complete list in the order shown. The last entry matters twice: the test waits for it,
    // and it decides whether the program is expected to run again.
    std::vector<std::string> boxes;
};

class UploadFailures : public ProjectTransfer, public ::testing::WithParamInterface<UploadFailure> { };

TEST_P(UploadFailures, TheDeviceRunsAgainOrTheUserIsToldItIsStopped)
{
    const UploadFailure& c = GetParam();
    TestWatchdog dog(c.name);
    Start(Device({c.rule}));
    Run([&] {
        auto& doc = const_cast<ZuXMLProject&>(m_module->GetDocument());
        // Edits in two databases, so that there are at least two blocks and a rule for the second
        // SetConfig has one to hit.
        doc.SetItemValue("/D/USER/BoxName", "Uploaded", nullptr);
        doc.SetItemValue("/D/ISP/Provider", "Net", nullptr);
    });
    Task("Upload");
    // Waiting for the last expected box means the earlier ones are already in the journal.
    ASSERT_TRUE(m_journal.WaitFor(c.boxes.back()));
    // A restart may follow the last box: probing the console before it began
    // would take the console from it.
    const bool runsAgain = c.boxes.back() != "Box ProgramStopped";
    if (runsAgain) {
        ASSERT_TRUE(WaitUntil([&] { return m_sim->Device().ProgramMode() == "Run"; }));
    }
    // Polled because the transaction may end a little after the last box.
    ASSERT_TRUE(WaitUntil([&] { return ConsoleFree(); }));
    Run([] {});
    // The exact list also rules out surplus boxes, such as a warning about a stopped program that
    // in fact runs again.
    EXPECT_EQ(m_journal.With("Box"), c.boxes);
    const std::vector<std::string> sets = Requests(*m_sim, "Set");
    ASSERT_FALSE(sets.empty());
    // Whatever fails, the first request is the stop and the last one the attempt to start again.
    EXPECT_EQ(sets.front(), "/Process/Program/Mode=Stop");
    EXPECT_EQ(sets.back(), "/Process/Program/Mode=Run");
    // Told that the program is stopped, or it runs (a refused "Run" may
    // still have run it: the module cannot know).
    if (runsAgain) {
        EXPECT_EQ(m_sim->Device().ProgramMode(), "Run");
    }
}

// Set 1 is the "Stop" and Set 2 the "Run", so the rules for them hit the beginning and the end of
// an upload. The SetConfig rules hit the blocks in between.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadFailures,
    ::testing::Values(
        UploadFailure{"SecondBlockTimesOut",
                      Fail("SetConfig", 2, SimFailure::NoAnswer),
                      {"Box Transaction.Upload.Failure"}},
        UploadFailure{"BlockRefused", Fail("SetConfig", 1, SimFailure::Error, -1196), {"Box UploadFailed"}},
        // The blocks are posted with "Stop" and reach the device,
        // but a device that did not stop took them while running.
        UploadFailure{"StopRefused", Fail("Set", 1, SimFailure::Error, -2196), {"Box UploadFailed"}},
        UploadFailure{"RunRefused",
                      Fail("Set", 2, SimFailure::Error, -2196),
                      {"Box UploadFailed", "Box ProgramStopped"}}),
    [](const ::testing::TestParamInfo<UploadFailure>& info) { return std::string(info.param.name); });

// A database is too large when its download answer, the blocks framed as
// the device frames them, would pass the console's limit; the sections of
// one database count together.
TEST(UploadSize, ADatabaseCountsWithItsSectionsAndTheAnswersFraming)
{
    // The text around the sections counts as well: 16 characters up to the first line end, 6 for
    // the closing D line and 12 for the closing tag, 34 in all.
    const size_t framing = std::string("<GetConfig><D>\r\n</D>\r\n</GetConfig>").size();
    const size_t limit = FrameReader::kDefaultMaxAnswer - framing;
    // The two TEMPLATE sections add up to exactly the limit, also when it is odd: 7 would split
    // into 3 and 4. USER reaches the limit with a single section.
    const std::multimap<std::string, std::string> fits = {{"TEMPLATE", std::string(limit / 2, 'a')},
                                                          {"TEMPLATE", std::string(limit - limit / 2, 'b')},
                                                          {"USER", std::string(limit, 'u')}};
    // Exactly at the limit still fits, and an empty result means that no database is too large.
    EXPECT_EQ(ProjectModule::DatabaseTooLargeToReadBack(fits), "");
    std::multimap<std::string, std::string> over = fits;
    // One more character, in a section of its own, takes USER over the limit, and the function
    // returns the name of that database.
    over.emplace("USER", "x");
    EXPECT_EQ(ProjectModule::DatabaseTooLargeToReadBack(over), "USER");
}

// Uploads that send nothing and leave the console free.
struct Unsent {
    const char* name;
    // Runs on the module's thread and brings the project into the state that makes the upload
    // impossible.
    std::function<void(ZuXMLProject&)> prepare;
    bool allValid;
    // The only box expected, written with its "Box " prefix as it stands in the journal.
    std::string box;
};

class UnsentUploads : public ProjectTransfer, public ::testing::WithParamInterface<Unsent> { };

TEST_P(UnsentUploads, ShowTheirBoxAndSendNothing)
{
    const Unsent& c = GetParam();
    TestWatchdog dog(c.name);
    Start();
    // Replaces the value set by Start, so a case can play a project with invalid entries.
    m_module->SetAllValid(c.allValid);
    Run([&] { c.prepare(const_cast<ZuXMLProject&>(m_module->GetDocument())); });
    Task("Upload");
    // No waiting is needed: these uploads are turned down without the device, so the box is
    // already logged when Task returns.
    EXPECT_EQ(m_journal.With("Box"), std::vector<std::string>{c.box});
    // Not even the "Stop" may have gone out, so the device's program is never interrupted for an
    // upload that cannot happen.
    EXPECT_TRUE(m_sim->Recorder().All().empty());
    EXPECT_TRUE(ConsoleFree());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsentUploads,
                         ::testing::Values(
                             // A line of 400 characters with its CR LF.
                             Unsent{"LineTooLong",
                                    [](ZuXMLProject& doc) {
                                        doc.SetItemValue("/D/USER/BoxName", std::string(400, 'x'), nullptr);
                                    },
                                    true, "Box ZuXMLMaxLineLengthExceeded"},
                             // Invalid entries, and the user cancels the warning.
                             Unsent{"InvalidCancelled", [](ZuXMLProject&) {}, false, "Box ZuXMLNotValid"},
                             // Only sections the device has no database for.
                             Unsent{"NothingAssigned",
                                    [](ZuXMLProject& doc) {
                                        // Clears the new project first, because sections it
                                        // already has could belong to a database and make the
                                        // upload possible.
                                        doc.Clear();
                                        doc.SetItemValue("/D/Comments/Text", "kept in the file only", nullptr);
                                    },
                                    true, "Box UploadImpossible"},
                             // A database whose download answer the console
                             // would refuse: the project could not be read back.
                             Unsent{"TooLargeToReadBack",
                                    [](ZuXMLProject& doc) {
                                        std::string book = "<ZUVO><NALO><Settings><AddressBook>";
                                        const std::string name(200, 'n');
                                        // Each entry has its own element name, C0 to C20999, and
                                        // takes a little over 200 characters, so the address book
                                        // grows to about 4.5 million characters.
                                        for (int i = 0; i < 21000; ++i)
                                            book += "<C" + std::to_string(i) + " Name=\"" + name + "\"/>";
                                        // AddressBook is stored in the TEMPLATE database, which is
                                        // why the box names TEMPLATE and not the section.
                                        doc.LoadText(book + "</AddressBook></Settings></NALO></ZUVO>");
                                    },
                                    true, "Box UploadTooLarge: TEMPLATE"}),
                         [](const ::testing::TestParamInfo<Unsent>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace projecttest
