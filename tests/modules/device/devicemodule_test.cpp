// The device settings module on its thread: the device's system answer
// gives its boxes (key, flags, default), console calls, products and task
// states; a poll refreshes only the properties; resets, failures and the
// form reports that reach other modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/zuxmlproject.h"
#include "tests/modules/device/devicemodule_fixture.h"
#include "tests/support/watchdog.h"

namespace {

using namespace std::chrono_literals;

using devicetest::DeviceModuleTest;
using devicetest::SystemTree;
using Lines = std::vector<std::string>;

const std::string kProducts = "Products [DG-100,DX-8I4Q] 'NALO ALARM MODEM'";

class SystemAnswers : public DeviceModuleTest {
protected:
    // The module reads the system configuration; the device answers.
    Lines Request(const std::string& text, int errNo = 0)
    {
        m_module->ReadSystemConfiguration();
        Sync();
        EXPECT_EQ(m_journal.Take(), (Lines{"Begin Transaction.GetSystemConfiguration", "Get ''"}));
        return Answer(text, errNo);
    }
};

TEST_F(SystemAnswers, EachAnswerGivesItsBoxesConsoleCallsAndProducts)
{
    TestWatchdog dog("system answers");
    const std::string disconnect = "Begin Transaction.DisconnectLocal";
    const struct {
        const char* label;
        std::string text;
        int errNo;
        const char* mainProduct;
        bool busy;
        Lines calls;
        Lines book;
    } cases[] = {
        {"equal firmware", SystemTree("2.0.0.0", "DG-100"), 0, "", false, {"End", kProducts}, {"DG-100", "DX-8I4Q"}},
        {"older firmware",
         SystemTree("1.9.9.9", "DG-100"),
         0,
         "",
         false,
         {"End", "Box ProjectFirmwareVersion 0x10040010 1", disconnect, "Disconnect"},
         {}},
        {"newer firmware",
         SystemTree("2.1", "DG-100"),
         0,
         "",
         false,
         {"End", "Box ProjectFirmwareVersionGreater 0x40010 1", kProducts},
         {"DG-100", "DX-8I4Q"}},
        {"no firmware",
         SystemTree("-", "DG-100"),
         0,
         "",
         false,
         {"End", "Box ProjectFirmwareVersionGreater 0x40010 1", kProducts},
         {"DG-100", "DX-8I4Q"}},
        {"unknown product",
         SystemTree("2.0.0.0", "ZZ-1"),
         0,
         "",
         false,
         {"End", "Box ProductNotSupported 0x10040010 1", disconnect, "Disconnect"},
         {}},
        {"empty product",
         SystemTree("2.0.0.0", ""),
         0,
         "",
         false,
         {"End", "Box ProductNotSupported 0x10040010 1", disconnect, "Disconnect"},
         {}},
        {"console busy for the disconnect",
         SystemTree("2.0.0.0", "ZZ-1"),
         0,
         "",
         true,
         {"End", "Box ProductNotSupported 0x10040010 1", disconnect + " busy"},
         {}},
        {"login asked for",
         "<Error/>",
         -1098,
         "",
         false,
         {"End", disconnect, "ClosePort", "Box LoginFailure 0x10040010 1"},
         {}},
        {"an error answer without the tree", "<Error/>", -2196, "", false, {"End"}, {}},
        {"the project's own product",
         SystemTree("2.0.0.0", "DG-100"),
         0,
         "DG-100",
         false,
         {"End", kProducts},
         {"DG-100", "DX-8I4Q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Run([&] {
            m_module->Products().EmptyBook();
            m_module->Products().SetMainProductName(c.mainProduct);
        });
        const Lines calls = [&] {
            m_module->ReadSystemConfiguration();
            Sync();
            m_journal.Take();
            m_console.busy = c.busy;
            return Answer(c.text, c.errNo);
        }();
        m_console.busy = false;
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(BookNames(), c.book);
    }
}

TEST_F(SystemAnswers, DecliningTheMergeKeepsTheProjectsProductUntilTheNewProjectExists)
{
    TestWatchdog dog("merge");
    Run([&] { m_module->Products().SelectMainProduct("DA-100", ""); });
    m_journal.Take();
    m_view.AnswerBox("ProjectConnectProjectMerge", 7);
    EXPECT_EQ(Request(SystemTree("2.0.0.0", "DG-100")),
              (Lines{"End", "Box ProjectConnectProjectMerge 0x40024 1", "Project NewProject"}));
    // The user may still decline the new project: nothing changed yet.
    EXPECT_EQ(Main(), "DA-100");
    EXPECT_EQ(BookNames(), (Lines{"DA-100"}));
    // The new project is made: now the device's product is the main one.
    m_module->NewProject();
    Sync();
    EXPECT_EQ(Main(), "DG-100");

    // Yes takes the device's products at once.
    Run([&] { m_module->Products().SetMainProductName("KA-10"); });
    m_journal.Take();
    m_view.AnswerBox("ProjectConnectProjectMerge", 6);
    EXPECT_EQ(Request(SystemTree("2.0.0.0", "DG-100")),
              (Lines{"End", "Box ProjectConnectProjectMerge 0x40024 1", kProducts}));
    EXPECT_EQ(BookNames(), (Lines{"DG-100", "DX-8I4Q"}));
}

TEST_F(SystemAnswers, GsmQualityBoundariesOnTheModemProperties)
{
    TestWatchdog dog("gsm bars");
    const struct {
        const char* quality;  // "-": none reported
        const char* present;
        const char* bars;
    } cases[] = {
        {"99", "1", "0"}, {"0", "1", "1"},    {"15", "1", "3"}, {"31", "1", "5"},
        {"50", "1", ""},  {"65535", "1", ""}, {"x", "1", ""},   {"-", "0", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        devicetest::RecordingForm* properties = m_view.Form("ModemProperties");
        ASSERT_NE(properties, nullptr);
        Run([&] { properties->lines.clear(); });
        const std::string quality
            = std::string(c.quality) == "-" ? "" : "<Quality _=\"" + std::string(c.quality) + "\"/>";
        Request(SystemTree("2.0.0.0", "DG-100", "<GSM><Reg _=\"1\"/><Operator _=\"Net\"/>" + quality + "</GSM>"));
        Run([&] {
            EXPECT_EQ(properties->Last("Present GSMQuality"), c.present);
            EXPECT_EQ(properties->Last("Text GSMQuality"), c.bars);
            EXPECT_EQ(properties->Last("Text ModemName"), "NALO ALARM MODEM");
            EXPECT_EQ(properties->Last("Number RamSize"), "4.000000 3");
        });
    }
}

TEST_F(SystemAnswers, APollRefreshesOnlyThePropertiesAndAFailureShowsItsBox)
{
    TestWatchdog dog("poll");
    Connect();
    Run([&] { m_module->Products().SelectMainProduct("DA-100", ""); });
    m_journal.Take();
    m_module->OnTask("PollModemStatus", "");
    Sync();
    EXPECT_EQ(m_journal.Take(), (Lines{"Begin Transaction.PollModemStatus", "Get ''"}));
    // Newer firmware and another product: no warning, no question, no
    // detection, no publish.
    EXPECT_EQ(Answer(SystemTree("2.1", "DG-100", "<GSM><Reg _=\"1\"/><Quality _=\"31\"/></GSM>")), (Lines{"End"}));
    EXPECT_EQ(Main(), "DA-100");
    EXPECT_EQ(BookNames(), (Lines{"DA-100"}));
    Run([&] { EXPECT_EQ(m_view.Form("ModemProperties")->Last("Text GSMQuality"), "5"); });

    m_module->OnTask("PollModemStatus", "");
    Sync();
    m_journal.Take();
    m_module->OnTransactionFailed(MLString("Transaction.PollModemStatus"), ErrorFrame(-10006, "OK"));
    Sync();
    EXPECT_EQ(m_journal.Take(), (Lines{"End", "Box Transaction.PollModemStatus.Failure 0x10000000 1"}));
}

class Resets : public DeviceModuleTest { };

TEST_F(Resets, AnsweredNoBusyOrWithAnErrorTheLinkIsHandledAsItShould)
{
    TestWatchdog dog("resets");
    Connect();
    m_journal.Take();
    m_view.AnswerBox("ModemReset", 7);
    m_module->OnTask("Reset", "");
    Sync();
    EXPECT_EQ(m_journal.Take(), (Lines{"Box ModemReset 0x10000034 1"}));

    m_view.AnswerBox("ModemReset", 6);
    m_console.busy = true;
    m_module->OnTask("Reset", "");
    Sync();
    EXPECT_EQ(m_journal.Take(), (Lines{"Box ModemReset 0x10000034 1", "Begin Transaction.Reset busy"}));
    m_console.busy = false;

    m_module->OnTask("Reset", "");
    Sync();
    EXPECT_EQ(m_journal.Take(), (Lines{"Box ModemReset 0x10000034 1", "Begin Transaction.Reset", "Reset 0 ''"}));
    // An error answer disconnects all the same.
    m_module->OnReset(ErrorFrame(-2299, "OK"));
    Sync();
    EXPECT_EQ(m_journal.Take(), (Lines{"End", "Begin Transaction.DisconnectLocal", "Disconnect"}));
    // A failed close is acknowledged with OK and an error icon.
    m_module->OnPortClosed(false, ErrorFrame(-10015, "OK"));
    Sync();
    EXPECT_EQ(m_journal.Take(), (Lines{"End", "Box CloseFailed 0x40010 1"}));

    // The factory reset sends the settings file's code.
    m_view.AnswerBox("FactoryReset", 6);
    m_module->OnTask("FactoryReset", "");
    Sync();
    EXPECT_EQ(m_journal.Take(),
              (Lines{"Box FactoryReset 0x10000034 1", "Begin Transaction.FactoryReset", "Reset 1 '123456789'"}));
    m_module->OnTransactionFailed(MLString("Transaction.FactoryReset"), ErrorFrame(-10006, "OK"));
    Sync();
    EXPECT_EQ(m_journal.Take(), (Lines{"End", "Box Transaction.FactoryReset.Failure 0x10000000 1"}));
}

TEST_F(DeviceModuleTest, TheDeviceTasksFollowTheConnection)
{
    TestWatchdog dog("tasks");
    for (const char* task : {"Reset", "FactoryReset", "PollModemStatus", "ModemProperties"})
        EXPECT_FALSE(m_view.MenuEnabled(task)) << task;
    Connect();
    for (const char* task : {"Reset", "FactoryReset", "PollModemStatus", "ModemProperties"})
        EXPECT_TRUE(m_view.MenuEnabled(task)) << task;
    Run([&] {
        EXPECT_EQ(m_view.Form("Modem")->Last("Text ModemConnection"), "connected");
        EXPECT_EQ(m_view.Form("Modem")->Last("Enable ModemProduct"), "0");
    });
    Connect(false);
    EXPECT_FALSE(m_view.MenuEnabled("Reset"));
    Run([&] { EXPECT_EQ(m_view.Form("Modem")->Last("Text ModemConnection"), "offline"); });
}

TEST_F(DeviceModuleTest, TheHeaderNamesTheFormAnActivationShows)
{
    TestWatchdog dog("header");
    std::string modem;
    Run([&] { modem = m_module->GetForms().Find("Modem")->form.Name.ToString(); });
    ASSERT_NE(m_view.Header(), modem);
    // The activation shows the modem form, and the header names it.
    m_module->Activate();
    Sync();
    EXPECT_EQ(m_view.Header(), modem);
}

TEST_F(DeviceModuleTest, TheMainProductReachesTheEventModuleAndItsNetworkTheSmsMode)
{
    TestWatchdog dog("products");
    const FormDef& modem = devicetest::Shipped().Form("Modem");
    auto entity = std::make_unique<Entity>(&modem);
    entity->SetValue("ModemProductFamily", "DG (GSM modem, Dorvan)");
    entity->SetValue("ModemProduct", "DG-100");
    m_module->OnEntityChanged(std::move(entity), modem.FindItem("ModemProduct"));
    Sync();
    // The event module (4) is a settings user: it hears of the products.
    EXPECT_EQ(m_journal.Take(), (Lines{"Products [DG-100] ''"}));
    Run([&] { EXPECT_EQ(m_view.Form("LocationSettings")->Last("Text SettingsNetwork"), "GSM"); });
    // The location form reports the network it was given.
    const FormDef& location = devicetest::Shipped().Form("LocationSettings");
    auto report = std::make_unique<Entity>(&location);
    report->SetValue("SettingsNetwork", "GSM");
    m_module->OnEntityChanged(std::move(report), location.FindItem("SettingsNetwork"));
    Sync();
    EXPECT_EQ(m_journal.Take(), (Lines{"SmsMode 0", "Settings LocationSettings"}));
    EXPECT_TRUE(m_view.MenuEnabled("LocationSettings"));
}

// The project module collects the project from the module's windows right
// after the start, and on a busy machine the windows have not reported back
// by then. A new form window holds its defaults with the items of every
// network present; what the module writes then is a new record's, an analog
// line's: none of another network's items.
TEST_F(DeviceModuleTest, WrittenBeforeItsWindowsReportTheProjectHoldsANewRecordsNetworkItems)
{
    TestWatchdog dog("new windows");
    m_view.newWindows = true;
    StartModule(&m_console);
    ZuXMLProject project;
    ASSERT_EQ(m_module->WriteProject(project), 0);
    const struct {
        const char* path;
        bool written;
    } items[] = {
        {"/D/ISP/Modem/ModemProtocol", false},  // ISDN
        {"/D/USER/Pin1", false},                // GSM
        {"/D/ISP/PPPComm/AuthentFlags", true},  // every network's
    };
    for (const auto& item : items) {
        bool found = false;
        project.GetItemValue(item.path, nullptr, &found);
        EXPECT_EQ(found, item.written) << item.path;
    }
}

// A project read whose main product is new gives the location form the
// product's network, after the network the project held, none included; the
// items of a network follow the network the form holds and the project is
// written with, so that the file saved and read again keeps its items. Those
// the network lacks are hidden, never made absent: what the project holds of
// them stays until the user chooses a product.
TEST_F(DeviceModuleTest, AProjectReadTakesTheItemsOfTheNetworkItsProductGivesTheLocationForm)
{
    TestWatchdog dog("project network");
    // "1"/"0": the last presence the location form was given after the read
    // ("-": none), then whether the row shows.
    const struct {
        const char* product;
        const char* network;  // the project's, nullptr for none
        const char* shown;    // the network the location form is given last
        const char* dialRules;
        const char* dialRulesShown;
        const char* pin;
        const char* pinShown;
    } cases[] = {
        {"DA-200", nullptr, "Analog", "1", "1", "-", "0"},
        {"DA-200", "GSM", "Analog", "1", "1", "1", "0"},
        {"DG-100", nullptr, "GSM", "1", "0", "1", "1"},
        {"DG-100", "Analog", "GSM", "1", "0", "1", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " on " + (c.network ? c.network : "no network"));
        StartModule(&m_console);
        Run([&] {
            for (auto& form : m_view.forms)
                form->lines.clear();
        });
        ZuXMLProject project;
        project.Parse(std::string("<ZUVO><NALO><Settings><Advanced><Settings><Product _=\"") + c.product + "\"/>"
                      + (c.network ? std::string("<Network _=\"") + c.network + "\"/>" : std::string())
                      + "</Settings></Advanced></Settings></NALO></ZUVO>");
        ASSERT_EQ(m_module->ReadProject(project), 0);
        Sync();
        Run([&] {
            const devicetest::RecordingForm* location = m_view.Form("LocationSettings");
            ASSERT_NE(location, nullptr);
            EXPECT_EQ(location->Last("Text SettingsNetwork"), c.shown);
            EXPECT_EQ(location->Last("Present SettingsDialRules"), c.dialRules);
            EXPECT_EQ(location->Last("Present SettingsWaitForDialTone"), c.dialRules);
            EXPECT_EQ(location->Last("Show SettingsDialRules"), c.dialRulesShown);
            EXPECT_EQ(location->Last("Present SettingsGSMPin"), c.pin);
            EXPECT_EQ(location->Last("Show SettingsGSMPin"), c.pinShown);
        });
    }
}

}  // namespace
