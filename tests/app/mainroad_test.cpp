// The real program on the main road, as a user walks it: the application
// object started as main starts it (offscreen, fresh user settings in a
// temporary folder, the built-in bundle), the simulated device
// `nalo-devsim` as its device over the pseudo-terminal and over TCP. The
// module area must fill the window on every start (the start-up is raced
// many times), the switch bar reaches every module, and a project goes
// from the device into a form, into a file, back out of the file and into
// the device again. With NALO_SCREENSHOTS=DIR every step leaves a picture
// in DIR.
//
// Each step of the road is one small function of the fixture; a module
// that joins the road adds its own step and one line to the road test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextDocument>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "forms/formitemcheck.h"
#include "forms/formitemcombobox.h"
#include "forms/formitemedit.h"
#include "modules/alarms/alarmmodule.h"
#include "modules/alarms/eventmodule.h"
#include "modules/alarms/switchingmodule.h"
#include "modules/contacts/addressbookmodule.h"
#include "modules/contacts/messagemodule.h"
#include "modules/process/plcmodule.h"
#include "modules/process/variablemodule.h"
#include "shell/listwnd.h"
#include "shell/mainframe.h"
#include "shell/moduleswitchwnd.h"
#include "shell/taskwnd.h"
#include "shell/xmlviewwnd.h"
#include "tests/app/realprogram.h"
#include "tests/shell/modulefakes.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;
using namespace realprogram;

namespace {

// The handler the road makes in the event module.
const char* const kRoadHandlerName = "Road handler";
const char* const kRoadHandlerJob = "<Set _=\"/Process/IO/DO1\" value=\"1\"/>";
// The switching rule the road makes: the command and the password of
// command messages.
const char* const kRoadCommand = "Road_on";
const char* const kRoadPassword = "Road4Pump";
const char* const kRoadSwitchJob = "<SendMail _=\"MessageJobTemplates/Switch_0\"/>\r\n";

// The road writes its values straight into the widgets (the installer's
// jobs in installerjobs_test.cpp type them).
class MainRoadTest : public RealProgramTest {
protected:
    MainRoadTest() : RealProgramTest("mainroad") { }

    // ------------------------------------------------------------ what the road does

    // Runs a task of the shown task pane as a click on it does. A module
    // shows its pane from its own thread, so the pane may come a little
    // after the switch.
    void RunTask(const std::string& taskId)
    {
        TaskBarControl* group = nullptr;
        TaskItem* item = nullptr;
        Pump([&] {
            auto* pane = dynamic_cast<TaskWnd*>(View().CurrentTaskWindow());
            if (pane == nullptr)
                return false;
            for (TaskBarControl* g : pane->Groups()) {
                if (TaskItem* i = g->Group().FindItem(taskId)) {
                    group = g;
                    item = i;
                    return true;
                }
            }
            return false;
        });
        ASSERT_NE(item, nullptr) << "no task " << taskId << " in the shown task pane";
        group->InvokeItem(item);
        QApplication::processEvents();
    }

    // Picks the entry of that value in a selection list, as the user does.
    void Choose(const std::string& itemId, const std::string& value)
    {
        ASSERT_TRUE(Pump([&] {
            auto* box = ItemWindow<FormItemComboBox>(itemId);
            if (box == nullptr)
                return false;
            for (int i = 0; i < box->count(); ++i)
                if (box->itemData(i, FormItemComboBox::ValueRole).toString().toStdString() == value)
                    return true;
            return false;
        })) << itemId
            << " offers no " << value;
        auto* box = ItemWindow<FormItemComboBox>(itemId);
        for (int i = 0; i < box->count(); ++i) {
            if (box->itemData(i, FormItemComboBox::ValueRole).toString().toStdString() == value) {
                box->setCurrentIndex(i);
                emit box->activated(i);
                break;
            }
        }
        QApplication::processEvents();
    }

    void Type(const std::string& itemId, const std::string& text)
    {
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemEdit>(itemId) != nullptr; })) << itemId;
        QLineEdit* line = ItemWindow<FormItemEdit>(itemId)->LineEditor();
        ASSERT_NE(line, nullptr) << itemId;
        line->setText(QString::fromLatin1(text.c_str()));
        QApplication::processEvents();
    }

    // ------------------------------------------------------------ the steps of the road

    // The files of the user's recent-file list stand in the File menu, and
    // choosing one opens it.
    void StepRecentFilesInTheFileMenu(const fs::path& file)
    {
        QMenu* recent = RecentFilesMenu();
        ASSERT_NE(recent, nullptr) << "no recent files in the menu";
        QAction* entry = recent->actions().first();
        EXPECT_NE(entry->text().toStdString().find(file.filename().string()), std::string::npos)
            << entry->text().toStdString();
        EXPECT_TRUE(entry->isEnabled());
        EXPECT_TRUE(recent->menuAction()->isEnabled());
        entry->trigger();
        ASSERT_TRUE(Pump([&] {
            return View().Title().Subtitle().ToString().find(file.filename().string()) != std::string::npos;
        })) << View().Title().Subtitle().ToString();
        Shot("recent-file");
    }

    void StepSwitchBarReachesEveryModule()
    {
        SwitchTo(kProjectModule);
        QWidget* projectPage = View().CurrentModuleWindow();
        ASSERT_NE(projectPage, nullptr);
        for (const ModuleSwitchEntry& entry : View().Switch().Entries()) {
            // A module without a picture has an empty cell; the road reaches
            // it through its tasks.
            if (entry.m_moduleId == 0 || !entry.m_visible || entry.m_picture.isNull())
                continue;
            ASSERT_FALSE(entry.m_rect.isEmpty()) << "module " << entry.m_moduleId << " has no icon on screen";
            windowtest::Mouse(View().Switch(), QEvent::MouseMove, entry.m_rect.center());
            windowtest::Click(View().Switch(), entry.m_rect.center());
            QEvent leave(QEvent::Leave);  // the mouse moves on
            QApplication::sendEvent(&View().Switch(), &leave);
            ASSERT_TRUE(Pump([&] { return Shows(entry.m_moduleId); })) << "module " << entry.m_moduleId;
            Pump([] { return false; }, std::chrono::milliseconds(50));
            ExpectModuleAreaFilled("module " + std::to_string(entry.m_moduleId));
            // Nothing of the project's page stays behind on another module.
            if (entry.m_moduleId != kProjectModule) {
                EXPECT_FALSE(projectPage->isVisible()) << "module " << entry.m_moduleId;
            }
            ExpectNoRawKeys("module " + std::to_string(entry.m_moduleId));
            Shot("module-" + std::to_string(entry.m_moduleId));
        }
        SwitchTo(kProjectModule);
    }

    // The new project at start is a transaction without traffic: its title
    // and its end are two lines of the communication log.
    void StepEveryEventIsALineOfItsOwn()
    {
        ASSERT_TRUE(Pump([&] { return Count("LOG Transaction finished") > 0; })) << Dump();
        EXPECT_EQ(Count("LOG " + MLString("Transaction.NewProject").ToString()), 1u) << Dump();
        for (const std::string& line : LogLines()) {
            EXPECT_TRUE(line == "LOG Transaction finished" || line.find("Transaction finished") == std::string::npos)
                << line;
        }
    }

    void StepConnectOverThePseudoTerminal()
    {
        SwitchTo(kConnectionsModule);
        Choose("ConnectionType", "Local");
        Choose("ConnectionModemLocal", std::to_string(kSimPort));
        ExpectNoRawKeys("connections form");
        Shot("connect-serial");
        RunTask("ConnectionConnect");
        ASSERT_TRUE(Pump([&] { return Connected(); })) << Dump();
        ExpectTheFormShowsTheLink();
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        Shot("connected-serial");
        RunTask("ConnectionDisconnect");
        ASSERT_TRUE(Pump([&] { return !Connected(); })) << Dump();
    }

    // The connections form follows the link: its state says connected and
    // its button disconnects.
    void ExpectTheFormShowsTheLink()
    {
        EXPECT_TRUE(Pump([&] {
            auto* state = ItemWindow<FormItemComboBox>("ModemConnectionState");
            return state && state->GetText(true) == "connected";
        })) << (ItemWindow<FormItemComboBox>("ModemConnectionState")
                    ? ItemWindow<FormItemComboBox>("ModemConnectionState")->GetText(true)
                    : std::string("no state item"));
    }

    void StepConnectOverTcp()
    {
        SwitchTo(kConnectionsModule);
        Choose("ConnectionType", "IP");
        Type("ConnectionIPAdress", sim_.TcpHost());
        Type("ConnectionIPPort", sim_.TcpPort());
        ExpectNoRawKeys("connections form over TCP");
        Shot("connect-tcp");
        RunTask("ConnectionConnect");
        ASSERT_TRUE(Pump([&] { return Connected(); })) << Dump();
        ExpectTheFormShowsTheLink();
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        Shot("connected-tcp");
    }

    void StepDownload()
    {
        SwitchTo(kProjectModule);
        // The connected device's product came into the project on connect:
        // the download replaces that change ("No": do not save first).
        services_.answers["ProjectModifyDownload"] = 7;
        RunTask("Download");
        ASSERT_TRUE(Pump([&] { return Logged("LOG Transaction finished") && !View().Info().IsBusy(); })) << Dump();
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        // The project read from the device is named in the title and the
        // header.
        const std::string named = MLString("ProjectModule.NewRUX").ToString();
        EXPECT_TRUE(Pump([&] {
            return app_->Frame()->windowTitle().toStdString().find(named) != std::string::npos
                && View().Title().Subtitle().ToString().find(named) != std::string::npos;
        })) << app_->Frame()->windowTitle().toStdString()
            << " / " << View().Title().Subtitle().ToString();
        Shot("downloaded");
    }

    // A log book comes from the device as one line; the XML view shows it
    // one element a line.
    void StepReadALogBook()
    {
        SwitchTo(kMonitorModule);
        RunTask("ModemLogBookShowLogin");
        XmlViewWnd* view = nullptr;
        ASSERT_TRUE(Pump([&] {
            view = dynamic_cast<XmlViewWnd*>(View().CurrentModuleWindow());
            return view && !view->Editor()->toPlainText().isEmpty();
        })) << Dump();
        EXPECT_GT(view->Editor()->document()->blockCount(), 1) << view->Editor()->toPlainText().toStdString();
        ExpectModuleAreaFilled("log book");
        Shot("logbook");
    }

    // The variable module: its icon opens the list of variables, its task
    // of the types shows theirs; every text on the way is a text.
    void StepOpenTheVariables()
    {
        SwitchTo(kVariableModule);
        ASSERT_TRUE(Pump([&] { return View().CurrentModuleWindow() != nullptr; })) << Dump();
        QWidget* variables = View().CurrentModuleWindow();
        ExpectModuleAreaFilled("variables");
        ExpectNoRawKeys("variables");
        Shot("variables");
        RunTask("VariableType");
        ASSERT_TRUE(Pump([&] { return View().CurrentModuleWindow() != variables; })) << Dump();
        ExpectModuleAreaFilled("variable types");
        ExpectNoRawKeys("variable types");
        Shot("variable-types");
        RunTask("Variable");
        ASSERT_TRUE(Pump([&] { return View().CurrentModuleWindow() == variables; })) << Dump();
    }

    // The switching module: the password of command messages on the form of
    // the incoming settings makes the module's share of the project whole.
    void StepSetTheCommandPassword()
    {
        SwitchTo(kSwitchingModule);
        ExpectModuleAreaFilled("switch list");
        ExpectNoRawKeys("switch list");
        Shot("switch-list");
        RunTask("IncomingSettings");
        Type("SettingsPassword", kRoadPassword);
        Choose("SettingsRingCounter", "0");
        EXPECT_TRUE(Pump([&] {
            FormItemRow* hint = ShownForm() ? ShownForm()->FindRow("SettingsRingCounterHint") : nullptr;
            return hint && hint->IsPresent();
        })) << "no hint for a device that does not answer";
        ExpectModuleAreaFilled("incoming settings");
        ExpectNoRawKeys("incoming settings");
        Shot("switch-incoming-settings");
        Choose("SettingsRingCounter", "2");
        EXPECT_TRUE(Pump([&] {
            auto count = View().InvalidCounts().find(kSwitchingModule);
            return count == View().InvalidCounts().end() || count->second == 0;
        })) << "the password leaves the module invalid";
    }

    // A new SMS rule that answers the sender with the road's message, a
    // status request; accepted, it is a handler of the event module.
    void StepNewSwitchingRule()
    {
        SwitchTo(kSwitchingModule);
        RunTask("Switch");
        RunTask("NewSwitch");
        Choose("SwitchType", "CallerId");
        ExpectNoRawKeys("caller rule");
        Shot("switch-caller-form");
        Choose("SwitchType", "SMS");
        // The module shows the command's row in answer to the type.
        ASSERT_TRUE(Pump([&] {
            FormItemRow* row = ShownForm() ? ShownForm()->FindRow("SwitchCommand") : nullptr;
            return row && row->IsPresent();
        })) << Dump();
        Type("SwitchCommand", kRoadCommand);
        Choose("SwitchMode|Message", "None");
        Choose("SwitchConfirmContact", "OA");
        const std::string message = FirstChoice("SwitchConfirmMessageName");
        ASSERT_FALSE(message.empty()) << "no message to confirm with";
        Choose("SwitchConfirmMessageName", message);
        ExpectModuleAreaFilled("switch form");
        ExpectNoRawKeys("switch form");
        Shot("switch-form");
        RunTask("Accept");
        ASSERT_TRUE(Pump([&] { return SwitchRuleOf(kRoadCommand) == "Switch_0"; })) << Dump();
        ASSERT_TRUE(Pump([&] { return EventHandlerJobs(kRoadCommand) == kRoadSwitchJob; }))
            << EventHandlerJobs(kRoadCommand);
        ExpectModuleAreaFilled("switch list with the rule");
        Shot("switch-accepted");
        ASSERT_TRUE(Pump([&] { return View().AllValid(); })) << "the project stays invalid";
    }

    // The key of the switching rule of that command ("" when there is none).
    std::string SwitchRuleOf(const std::string& command)
    {
        auto* module = Module<SwitchingModule>(kSwitchingModule);
        if (module == nullptr)
            return "<no module>";
        auto done = std::make_shared<std::promise<std::string>>();
        std::future<std::string> key = done->get_future();
        module->RunOnThread([module, command, done] {
            std::string found;
            for (const auto& [k, rule] : module->GetSwitchBook())
                if (rule->GetProperty("SwitchCommand").GetValue() == command)
                    found = k;
            done->set_value(found);
        });
        // The module may wait for a window (an accept reads the form) before
        // it answers: the windows go on meanwhile.
        if (!Pump([&] { return key.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
            return "<no answer>";
        return key.get();
    }

    void StepTheDeviceHoldsTheSwitchingRule()
    {
        const std::string state = ReadFile(stateFile_);
        const size_t handlers = state.find("<EventHandler>");
        ASSERT_NE(handlers, std::string::npos) << state.substr(0, 2000);
        // The rule's handler, named or not (a handler the switching module
        // makes carries no name of its own).
        size_t handler = state.find("<" + std::string(kRoadCommand) + ">", handlers);
        if (handler == std::string::npos)
            handler = state.find("<" + std::string(kRoadCommand) + " ", handlers);
        ASSERT_NE(handler, std::string::npos) << state.substr(handlers, 600);
        EXPECT_NE(state.substr(handler, 200).find("<SendMail _=\"MessageJobTemplates/Switch_0\"/>"), std::string::npos)
            << state.substr(handler, 200);
        const size_t templates = state.find("<MessageJobTemplates>");
        ASSERT_NE(templates, std::string::npos) << state.substr(0, 2000);
        EXPECT_NE(state.find("<Switch_0", templates), std::string::npos) << state.substr(templates, 600);
        const size_t book = state.find("<SwitchBook");
        ASSERT_NE(book, std::string::npos) << state.substr(0, 2000);
        EXPECT_NE(state.find("Command=\"" + std::string(kRoadCommand) + "\"", book), std::string::npos)
            << state.substr(book, 400);
        EXPECT_NE(state.find("<Def_Message Plain=\"" + std::string(kRoadPassword) + "\""), std::string::npos)
            << "the password of command messages";
    }

    // The rule is deleted here (and its handler with it); the download after
    // it gives both back.
    void StepDeleteTheSwitchingRule()
    {
        SwitchTo(kSwitchingModule);
        RunTask("Switch");
        Module<SwitchingModule>(kSwitchingModule)->OnSelectionChanged("Switch_0");
        Pump([] { return false; }, std::chrono::milliseconds(100));
        RunTask("DeleteSwitch");  // "Switch.DeleteItem": Yes, its default
        ASSERT_TRUE(Pump([&] { return SwitchRuleOf(kRoadCommand).empty(); })) << Dump();
        ASSERT_TRUE(Pump([&] { return EventHandlerJobs(kRoadCommand) == "<none>"; })) << EventHandlerJobs(kRoadCommand);
    }

    void StepTheSwitchingRuleComesBack()
    {
        ASSERT_TRUE(Pump([&] { return SwitchRuleOf(kRoadCommand) == "Switch_0"; })) << Dump();
        EXPECT_EQ(EventHandlerJobs(kRoadCommand), kRoadSwitchJob);
        SwitchTo(kSwitchingModule);
        RunTask("Switch");
        Shot("switch-downloaded");
    }

    void StepChangeALogBookSetting()
    {
        SwitchTo(kMonitorModule);
        RunTask("ModemLogBookSettings");
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemCheck>("LogBookEvent") != nullptr; })) << Dump();
        FormItemCheck* check = ItemWindow<FormItemCheck>("LogBookEvent");
        const bool was = check->isChecked();
        check->click();
        QApplication::processEvents();
        ASSERT_NE(check->isChecked(), was);
        changedTo_ = check->GetText(true);
        ExpectModuleAreaFilled("log book settings");
        ExpectNoRawKeys("log book settings");
        Shot("changed");
    }

    // The message module: a new SMS text with a macro, accepted; it is kept
    // in the device's notation.
    void StepWriteAMessage()
    {
        SwitchTo(kMessageModule);
        ExpectModuleAreaFilled("message list");
        ExpectNoRawKeys("message list");
        Shot("messages");
        RunTask("NewMessage");
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemEdit>("MessageName") != nullptr; })) << Dump();
        Type("MessageName", "Road alarm");
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemEdit>("MessageBodyPreview|SMS") != nullptr; })) << Dump();
        QPlainTextEdit* text = ItemWindow<FormItemEdit>("MessageBodyPreview|SMS")->TextEditor();
        ASSERT_NE(text, nullptr);
        text->setPlainText(QStringLiteral("Pump {Date} failed"));
        QApplication::processEvents();
        ExpectModuleAreaFilled("message form");
        ExpectNoRawKeys("message form");
        Shot("message");
        RunTask("Accept");
        ASSERT_TRUE(Pump([&] { return StoredMessage("Road alarm") == kRoadMessage; }))
            << StoredMessage("Road alarm") << MacroNames();
        Shot("message-accepted");
    }

    // The device's text of the message of that name in the message
    // module's book ("" when there is none), read on the module's thread.
    std::string StoredMessage(const std::string& name)
    {
        auto* module = Module<MessageModule>(kMessageModule);
        if (module == nullptr)
            return "(no message module)";
        auto text = std::make_shared<std::promise<std::string>>();
        std::future<std::string> answer = text->get_future();
        module->RunOnThread([module, name, text] {
            std::string found;
            for (const auto& [key, message] : module->GetMessages().GetBook())
                if (message->GetProperty("MessageName").GetValue() == name)
                    found = message->FindProperty("MessageBody|SMS")->GetValue();
            text->set_value(found);
        });
        if (!PumpUntilReady(answer))
            return "(no answer)";
        return answer.get();
    }

    std::string MacroNames()
    {
        auto* module = Module<MessageModule>(kMessageModule);
        auto text = std::make_shared<std::promise<std::string>>();
        std::future<std::string> answer = text->get_future();
        module->RunOnThread([module, text] {
            std::string found;
            for (const auto& [name, path] : module->GetMessages().Macros().NameToPath())
                found += name + "=" + path + "\n";
            text->set_value(found);
        });
        if (!PumpUntilReady(answer))
            return "(no answer)";
        return answer.get();
    }

    void StepTheDeviceHoldsTheMessage()
    {
        const std::string state = ReadFile(stateFile_);
        const size_t message = state.find("Name=\"Road alarm\"");
        ASSERT_NE(message, std::string::npos) << state.substr(0, 2000);
        const size_t subject = state.find("<Subject", message);
        ASSERT_NE(subject, std::string::npos) << state.substr(message, 400);
        const std::string tail = state.substr(subject, 60);
        EXPECT_NE(tail.find("Pump &#xae;/TIMES/Date; failed"), std::string::npos) << tail;
    }

    // A new download brings the message back from the device, shown with
    // its macro.
    void StepADownloadGivesTheMessageBack()
    {
        SwitchTo(kProjectModule);
        services_.answers["ProjectModifyDownload"] = 7;  // "No": do not save first
        const size_t finished = Count("LOG Transaction finished");
        RunTask("Download");
        ASSERT_TRUE(Pump([&] { return Count("LOG Transaction finished") > finished && !View().Info().IsBusy(); }))
            << Dump();
        ASSERT_TRUE(Pump([&] { return StoredMessage("Road alarm") == kRoadMessage; })) << StoredMessage("Road alarm");
        SwitchTo(kMessageModule);
        Shot("message-downloaded");
    }

    // The device settings module shows the detected modem; the location's
    // phone number is changed on its form.
    void StepChangeADeviceSetting()
    {
        // The module shows what the device reported after the download
        // first: the detected modem decides which items the location has.
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        SwitchTo(kDeviceSettingsModule);
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemComboBox>("ModemProduct") != nullptr; })) << Dump();
        EXPECT_TRUE(Pump([&] { return ItemWindow<FormItemComboBox>("ModemProduct")->GetText(true) == "DG-200"; }))
            << ItemWindow<FormItemComboBox>("ModemProduct")->GetText(true);
        ExpectNoRawKeys("modem form");
        Shot("device-modem");
        RunTask("ModemProperties");
        ExpectModuleAreaFilled("modem properties");
        ExpectNoRawKeys("modem properties");
        Shot("device-properties");
        RunTask("LocationSettings");
        // A GSM modem: its network code and the number make the location
        // whole.
        Type("SettingsAreaCode|GSM", "171");
        Type("SettingsPhoneNumber", kPhoneNumber);
        EXPECT_TRUE(Pump([&] { return View().AllValid(); })) << "the location stays invalid";
        ExpectModuleAreaFilled("location settings");
        ExpectNoRawKeys("location settings");
        Shot("device-location");
    }

    // The event module: a new handler with a name and a job, accepted; the
    // lists of the module's other forms are looked at on the way.
    void StepNewEventHandler()
    {
        SwitchTo(kEventModule);
        for (const char* form : {"EventState", "MJT", "ICT"}) {
            RunTask(form);
            ExpectModuleAreaFilled(form);
            ExpectNoRawKeys(form);
            Shot(std::string("event-list-") + form);
        }
        RunTask("EventHandler");
        RunTask("NewEventHandler");
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemEdit>("EventHandlerJobs") != nullptr; })) << Dump();
        Type("EventHandlerName", kRoadHandlerName);
        QPlainTextEdit* jobs = ItemWindow<FormItemEdit>("EventHandlerJobs")->TextEditor();
        ASSERT_NE(jobs, nullptr);
        jobs->setPlainText(QString::fromLatin1(kRoadHandlerJob));
        QApplication::processEvents();
        ExpectNoRawKeys("event handler form");
        Shot("event-handler-form");
        RunTask("Accept");
        ASSERT_TRUE(Pump([&] { return EventHandlerJobs("EH_0") == kRoadHandlerJob; })) << EventHandlerJobs("EH_0");
        ExpectModuleAreaFilled("event handlers");
        Shot("event-handlers");
        // The new handler is valid: the upload may go.
        ASSERT_TRUE(Pump([&] { return View().AllValid(); })) << "the project stays invalid";
    }

    // The jobs of a handler in the event module's book ("<none>" without it).
    std::string EventHandlerJobs(const std::string& key)
    {
        auto* module = Module<EventModule>(kEventModule);
        if (module == nullptr)
            return "<no module>";
        auto done = std::make_shared<std::promise<std::string>>();
        std::future<std::string> jobs = done->get_future();
        module->RunOnThread([module, key, done] {
            const Entity* handler = module->GetBooks().GetHandlers().FindEntity(key);
            done->set_value(handler ? handler->GetProperty("EventHandlerJobs").GetValue() : "<none>");
        });
        if (!PumpUntilReady(jobs))
            return "<no answer>";
        return jobs.get();
    }

    // A download after the upload gives the handler back.
    void StepDownloadGivesTheHandlerBack()
    {
        SwitchTo(kEventModule);
        RunTask("EventHandler");
        RunTask("DeleteEventHandler");  // gone here, still on the device
        StepDownload();
        ASSERT_TRUE(Pump([&] { return EventHandlerJobs("EH_0").find("<Set") != std::string::npos; }))
            << EventHandlerJobs("EH_0");
        EXPECT_NE(EventHandlerJobs("EH_0").find("value=\"1\""), std::string::npos) << EventHandlerJobs("EH_0");
    }

    // A stored alarm's item in the alarm module's book ("<none>" without
    // the alarm), read on the module's thread.
    std::string StoredAlarm(const std::string& key, const std::string& itemId)
    {
        // The windows go on while the module answers: an accept in progress
        // may wait for one of them.
        return OnModule<AlarmModule>(kAlarmModule, [&key, &itemId](AlarmModule& m) {
            const Entity* alarm = m.GetAlarms().FindEntity(key);
            return alarm ? alarm->GetProperty(itemId).GetValue() : std::string("<none>");
        });
    }

    // A mail text, then an alarm on a binary variable of the station that
    // sends it to the road's contact by e-mail and retries itself: a
    // handler, a message job template and an event state on the variable.
    void StepNewAlarm()
    {
        SwitchTo(kMessageModule);
        RunTask("NewMessage");
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemEdit>("MessageName") != nullptr; })) << Dump();
        Choose("MessageType", "Mail");
        Type("MessageName", "Road mail");
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemEdit>("MessageSubjectPreview") != nullptr; })) << Dump();
        Type("MessageSubjectPreview", "Door open");
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemEdit>("MessageBodyPreview|Mail") != nullptr; })) << Dump();
        QPlainTextEdit* body = ItemWindow<FormItemEdit>("MessageBodyPreview|Mail")->TextEditor();
        ASSERT_NE(body, nullptr);
        body->setPlainText(QStringLiteral("The door is open."));
        QApplication::processEvents();
        RunTask("Accept");
        ASSERT_TRUE(Pump([&] {
            auto it = View().InvalidCounts().find(kMessageModule);
            return it == View().InvalidCounts().end() || it->second == 0;
        })) << "the mail stays invalid";

        SwitchTo(kAlarmModule);
        ExpectModuleAreaFilled("alarm list");
        ExpectNoRawKeys("alarm list");
        Shot("alarms");
        RunTask("NewAlarm");
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemEdit>("AlarmName") != nullptr; })) << Dump();
        Type("AlarmName", kRoadAlarmName);
        Choose("AlarmTrigger", "Variable");
        // A binary variable of the station: an edge, no thresholds.
        ASSERT_TRUE(Pump([&] { return !Offered("AlarmVariableName").empty(); })) << Dump();
        for (const std::string& key : Offered("AlarmVariableName")) {
            Choose("AlarmVariableName", key);
            if (Pump(
                    [&] {
                        FormItemRow* row = ShownForm() ? ShownForm()->FindRow("AlarmState|Binary") : nullptr;
                        return row != nullptr && row->IsPresent() && !row->IsHidden();
                    },
                    std::chrono::milliseconds(500))) {
                roadAlarmVariable_ = key;
                break;
            }
        }
        ASSERT_FALSE(roadAlarmVariable_.empty()) << "the station offers no binary variable";
        Choose("AlarmState|Binary", "both");
        ASSERT_TRUE(Pump([&] { return !Offered("AlarmDestination").empty(); })) << Dump();
        Choose("AlarmDestination", Offered("AlarmDestination").front());
        Choose("AlarmTransmission", "SMTP");
        ASSERT_TRUE(Pump([&] { return !Offered("AlarmMessageName").empty(); })) << Dump();
        Choose("AlarmMessageName", Offered("AlarmMessageName").front());
        Choose("AlarmCascadeAlarm", "Alarm_0");  // retry: (Retry)
        ExpectModuleAreaFilled("alarm form");
        ExpectNoRawKeys("alarm form");
        Shot("alarm");
        RunTask("Accept");
        // The accept converts the alarm through the event module: slow
        // under the sanitizers on a loaded machine.
        ASSERT_TRUE(Pump([&] { return StoredAlarm("Alarm_0", "AlarmName") == kRoadAlarmName; }))
            << StoredAlarm("Alarm_0", "AlarmName");
        // The event module holds the alarm's handler, which retries itself.
        ASSERT_TRUE(Pump([&] {
            return EventHandlerJobs("Alarm_0").find("OnError _=\"Alarm_0\"") != std::string::npos;
        })) << EventHandlerJobs("Alarm_0");
        ExpectModuleAreaFilled("alarms");
        Shot("alarm-accepted");
        ASSERT_TRUE(Pump([&] { return View().AllValid(); })) << "the project stays invalid";
    }

    void StepTheDeviceHoldsTheAlarm()
    {
        const std::string state = ReadFile(stateFile_);
        const size_t handlers = state.find("<EventHandler>");
        ASSERT_NE(handlers, std::string::npos) << state.substr(0, 3000);
        const size_t handler = state.find("<Alarm_0 Name=\"" + std::string(kRoadAlarmName) + "\"", handlers);
        ASSERT_NE(handler, std::string::npos) << state.substr(handlers, 600);
        EXPECT_NE(state.find("<SendMail _=\"MessageJobTemplates/Alarm_0\"", handler), std::string::npos)
            << state.substr(handler, 300);
        EXPECT_NE(state.find("<OnError _=\"Alarm_0\"/>", handler), std::string::npos) << state.substr(handler, 300);
        const size_t templates = state.find("<MessageJobTemplates>");
        ASSERT_NE(templates, std::string::npos) << state.substr(0, 3000);
        EXPECT_NE(state.find("<Alarm_0", templates), std::string::npos) << state.substr(templates, 600);
        // The event state watches the marker itself.
        const size_t states = state.find("<EventStates>");
        ASSERT_NE(states, std::string::npos) << state.substr(0, 3000);
        const size_t alarmState = state.find("<Alarm_0", states);
        ASSERT_NE(alarmState, std::string::npos) << state.substr(states, 600);
        const std::string stateText = state.substr(alarmState, 300);
        EXPECT_NE(stateText.find("both"), std::string::npos) << stateText;
        // The alarm itself, in the user's settings.
        const size_t book = state.find("<AlarmBook>");
        ASSERT_NE(book, std::string::npos) << state.substr(0, 3000);
        EXPECT_NE(state.find("Name=\"" + std::string(kRoadAlarmName) + "\"", book), std::string::npos)
            << state.substr(book, 400);
    }

    // The download before gave the alarm back.
    void StepTheAlarmComesBack()
    {
        ASSERT_TRUE(Pump([&] { return StoredAlarm("Alarm_0", "AlarmName") == kRoadAlarmName; }))
            << StoredAlarm("Alarm_0", "AlarmName");
        EXPECT_EQ(StoredAlarm("Alarm_0", "AlarmTrigger"), "Variable");
        EXPECT_EQ(StoredAlarm("Alarm_0", "AlarmVariableName"), roadAlarmVariable_);
        EXPECT_EQ(StoredAlarm("Alarm_0", "AlarmState|Binary"), "both");
        EXPECT_EQ(StoredAlarm("Alarm_0", "AlarmTransmission"), "SMTP");
        EXPECT_EQ(StoredAlarm("Alarm_0", "AlarmCascadeAlarm"), "Alarm_0");
        EXPECT_NE(EventHandlerJobs("Alarm_0").find("MessageJobTemplates/Alarm_0"), std::string::npos)
            << EventHandlerJobs("Alarm_0");
        SwitchTo(kAlarmModule);
        Shot("alarms-downloaded");
    }

    void StepSaveAs(const fs::path& file)
    {
        SwitchTo(kProjectModule);
        services_.nextPath = file.string();
        RunTask("SaveProjectAs");
        ASSERT_TRUE(Pump([&] { return fs::exists(file) && fs::file_size(file) > 0; })) << Dump();
        ASSERT_TRUE(Pump([&] {
            return app_->Frame()->windowTitle().contains(QString::fromStdString(file.filename().string()));
        })) << app_->Frame()->windowTitle().toStdString();
        Shot("saved");
    }

    void StepOpen(const fs::path& file)
    {
        SwitchTo(kProjectModule);
        RunTask("NewProject");
        Pump([] { return false; }, std::chrono::milliseconds(200));
        // The new project is read from the connected device's system.
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        services_.nextPath = file.string();
        // The new project took the connected device's product.
        services_.answers["ProjectModifyLoadProject"] = 7;
        RunTask("LoadProject");
        ASSERT_TRUE(Pump([&] {
            return View().Title().Subtitle().ToString().find(file.filename().string()) != std::string::npos;
        })) << View().Title().Subtitle().ToString();
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        SwitchTo(kMonitorModule);
        RunTask("ModemLogBookSettings");
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemCheck>("LogBookEvent") != nullptr; }));
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemCheck>("LogBookEvent")->GetText(true) == changedTo_; }))
            << "the opened project lost the change";
        SwitchTo(kDeviceSettingsModule);
        RunTask("LocationSettings");
        ASSERT_TRUE(Pump([&] {
            auto* phone = ItemWindow<FormItemEdit>("SettingsPhoneNumber");
            return phone && phone->GetText(true) == kPhoneNumber;
        })) << "the opened project lost the phone number";
        Shot("opened");
    }

    void StepUpload()
    {
        SwitchTo(kProjectModule);
        const size_t finished = Count("LOG Transaction finished");
        // The modules settle the opened project's references one after
        // another (contacts, messages, variables): the upload comes once the
        // view says every module is valid, as the switch bar shows it.
        if (!Pump([&] { return View().AllValid(); })) {
            for (const auto& [module, count] : View().InvalidCounts())
                EXPECT_EQ(count, 0) << "module " << module << " holds invalid entries before the upload:\n"
                                    << InvalidEntries(module);
        }
        RunTask("Upload");
        ASSERT_TRUE(Pump([&] { return Count("LOG Transaction finished") > finished && !View().Info().IsBusy(); }))
            << Dump();
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        Shot("uploaded");
    }

    void StepTheDeviceHoldsTheChange()
    {
        const std::string state = ReadFile(stateFile_);
        const size_t handlers = state.find("<EventHandler>");
        ASSERT_NE(handlers, std::string::npos) << state.substr(0, 2000);
        const size_t handler = state.find("<EH_0 Name=\"" + std::string(kRoadHandlerName) + "\"", handlers);
        ASSERT_NE(handler, std::string::npos) << state.substr(handlers, 600);
        EXPECT_NE(state.find("<Set _=\"/Process/IO/DO1\" value=\"1\"/>", handler), std::string::npos)
            << state.substr(handler, 300);
        const size_t log = state.find("LogDefinition");
        ASSERT_NE(log, std::string::npos) << state.substr(0, 2000);
        const size_t event = state.find("Event", log);
        ASSERT_NE(event, std::string::npos) << state.substr(log, 600);
        const std::string tail = state.substr(event, 40);
        EXPECT_EQ(tail.rfind("Event _=\"" + changedTo_ + "\"", 0), 0u) << tail;
        // The device settings module's change too.
        EXPECT_NE(state.find("PhoneNumber _=\"" + std::string(kPhoneNumber) + "\""), std::string::npos)
            << state.substr(0, 2000);
    }

    // Whether the address book's list shows a cell of that text.
    bool ContactListHas(const std::string& text)
    {
        auto* module = Module<AddressBookModule>(kAddressBookModule);
        FormEntry* entry = module ? module->GetForms().Find("Contact") : nullptr;
        auto* list = entry ? dynamic_cast<ListWnd*>(entry->list) : nullptr;
        if (list == nullptr)
            return false;
        for (int r = 0; r < list->RowCount(); ++r)
            for (const std::string& cell : list->Row(r).Cells())
                if (cell == text)
                    return true;
        return false;
    }

    // The address book: a new contact with an e-mail address, accepted.
    void StepAddAContact()
    {
        SwitchTo(kAddressBookModule);
        RunTask("NewAddress");
        Type("ContactName", "Road Contact");
        Type("ContactEmail", "road@example.org");
        ExpectNoRawKeys("contact");
        Shot("contact");
        RunTask("Accept");
        ASSERT_TRUE(Pump([&] { return ContactListHas("road@example.org"); })) << Dump();
        ExpectModuleAreaFilled("address book");
        Shot("addressbook");
    }

    void StepTheDeviceHoldsTheContact()
    {
        const std::string state = ReadFile(stateFile_);
        const size_t book = state.find("AddressBook");
        ASSERT_NE(book, std::string::npos) << state.substr(0, 2000);
        EXPECT_NE(state.find("road@example.org", book), std::string::npos) << state.substr(book, 600);
    }

    // The download before gave the contact back from the device.
    void StepTheContactComesBack()
    {
        ASSERT_TRUE(Pump([&] { return ContactListHas("road@example.org"); })) << Dump();
    }

    // The PLC module's bus and stations: "family product: station,station".
    std::string PlcBooks()
    {
        return OnModule<PlcModule>(kPlcModule, [](PlcModule& m) {
            std::string out;
            if (const Entity* bus = m.BusBook().FindEntity("Bus1"))
                out = bus->GetProperty("BusFamily").GetValue() + " " + bus->GetProperty("BusProduct").GetValue();
            out += ":";
            for (const auto& [key, station] : m.PlcBook())
                out += " " + key;
            return out;
        });
    }
    // The key and the value of the variable at a device path ("" when none).
    std::pair<std::string, std::string> VariableAt(const std::string& path)
    {
        std::string key;
        const std::string value = OnModule<VariableModule>(kVariableModule, [&key, path](VariableModule& m) {
            for (const auto& [k, v] : m.Books().Variables())
                if (v->GetProperty("VariablePath").GetValue() == path) {
                    key = k;
                    return v->GetProperty("VariableValue").GetValue();
                }
            return std::string();
        });
        return {key, value};
    }

    // The PLC module: a PLC system with one bus is chosen on the bus form;
    // the station list then holds its default station, whose form is
    // looked at.
    void StepConfigureThePlc()
    {
        SwitchTo(kPlcModule);
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemComboBox>("BusFamily") != nullptr; })) << Dump();
        ExpectModuleAreaFilled("plc bus");
        ExpectNoRawKeys("plc bus");
        Shot("plc-bus");
        Choose("BusFamily", "Zuvotec");
        ASSERT_TRUE(Pump([&] {
            auto* product = ItemWindow<FormItemComboBox>("BusProduct");
            return product && product->GetText(true) == "Zuvo-Bus" && ItemWindow<FormItemComboBox>("BusBaudrate");
        })) << Dump();
        ExpectNoRawKeys("plc bus of a system");
        Shot("plc-bus-zuvotec");
        RunTask("Plc");
        ASSERT_TRUE(Pump([&] { return PlcBooks() == "Zuvotec Zuvo-Bus: Device_0"; })) << PlcBooks();
        ASSERT_TRUE(Pump([&] { return dynamic_cast<ListWnd*>(View().CurrentModuleWindow()) != nullptr; })) << Dump();
        ExpectModuleAreaFilled("plc stations");
        ExpectNoRawKeys("plc stations");
        Shot("plc-stations");
        Module<PlcModule>(kPlcModule)->OnSelectionChanged("Device_0");
        RunTask("EditPlc");
        ASSERT_TRUE(Pump([&] { return ItemWindow<FormItemEdit>("PlcName") != nullptr; })) << Dump();
        ExpectModuleAreaFilled("plc station");
        ExpectNoRawKeys("plc station");
        Shot("plc-station");
        RunTask("Accept");
        ASSERT_TRUE(Pump([&] { return dynamic_cast<ListWnd*>(View().CurrentModuleWindow()) != nullptr; })) << Dump();
        EXPECT_TRUE(Pump([&] { return View().AllValid(); })) << "the PLC leaves the project invalid";
    }

    // The station variable of the road: key and path ("" when there is none).
    std::pair<std::string, std::string> StationVariable()
    {
        std::string key;
        const std::string path = OnModule<VariableModule>(kVariableModule, [&key](VariableModule& m) {
            for (const auto& [k, v] : m.Books().Variables())
                if (v->GetProperty("VariableDevice").GetValue() == "Device_0"
                    && v->GetProperty("VariablePermanent").GetValue() != "1") {
                    key = k;
                    return v->GetProperty("VariablePath").GetValue();
                }
            return std::string();
        });
        return {key, path};
    }

    // The variable module: a marker of the station becomes a variable.
    void StepAddAStationVariable()
    {
        SwitchTo(kVariableModule);
        const std::string flagType = OnModule<VariableModule>(kVariableModule, [](VariableModule& m) {
            for (const auto& [k, t] : m.Books().Types())
                if (t->GetProperty("VariableTypeDevice").GetValue() == "Device_0"
                    && t->GetProperty("VariableTypeName").GetValue() == "F")
                    return k;
            return std::string();
        });
        ASSERT_FALSE(flagType.empty()) << "the station offers no markers";
        RunTask("NewVariable");
        Choose("VariableType", flagType);
        Type("VariableName", "Road flag");
        Type("VariableIndex", "3");
        ExpectNoRawKeys("station variable");
        Shot("station-variable");
        RunTask("Accept");
        ASSERT_TRUE(Pump([&] { return !StationVariable().first.empty(); })) << Dump();
        EXPECT_TRUE(Pump([&] { return View().AllValid(); })) << "the station variable leaves the project invalid";
    }

    void StepTheDeviceHoldsThePlc()
    {
        const std::string state = ReadFile(stateFile_);
        const size_t bus = state.find("<Bus Name=\"Bus1\"");
        ASSERT_NE(bus, std::string::npos) << state.substr(0, 2000);
        EXPECT_NE(state.find("family=\"Zuvotec\"", bus), std::string::npos) << state.substr(bus, 300);
        EXPECT_NE(state.find("<Device Name=\"Device_0\"", bus), std::string::npos) << state.substr(bus, 300);
    }

    // The variable module polls the uploaded station's state from the
    // device and sets an output there.
    void StepPollAndSetAValue()
    {
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        SwitchTo(kVariableModule);
        RunTask("PollValues");
        ASSERT_TRUE(Pump([&] { return VariableAt("/Process/Bus1/Device_0/DeviceState").second == "1"; }))
            << VariableAt("/Process/Bus1/Device_0/DeviceState").first << Dump();
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        const auto [key, path] = StationVariable();
        ASSERT_FALSE(key.empty()) << "no station variable";
        EXPECT_EQ(VariableAt(path).second, "0");
        Module<VariableModule>(kVariableModule)->OnSelectionChanged(key);
        Pump([] { return false; }, std::chrono::milliseconds(100));
        RunTask("SetValue");
        ASSERT_TRUE(Pump([&] { return VariableAt(path).second == "1"; })) << path << Dump();
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        const std::string state = ReadFile(stateFile_);
        const std::string element = path.substr(path.rfind('/') + 1);
        EXPECT_NE(state.find("<" + element + " _=\"1\"/>"), std::string::npos) << element << state.substr(0, 2000);
        ExpectModuleAreaFilled("polled variables");
        Shot("variables-polled");
    }

    // A download gives the bus, the station and its variable back.
    void StepThePlcComesBack()
    {
        ASSERT_TRUE(Pump([&] { return PlcBooks() == "Zuvotec Zuvo-Bus: Device_0"; })) << PlcBooks();
        EXPECT_TRUE(Pump([&] { return !StationVariable().first.empty(); })) << "the station variable is lost";
    }

    // After OK in the options dialog every text on screen is in the new
    // language: the menus, the title, the task pane, the form and the
    // switch bar.
    void StepChangeTheLanguage(const std::string& language)
    {
        SwitchTo(kConnectionsModule);
        services_.languageOnOk = language;
        View().ShowOptions(nullptr, 0, Module<TaskUserIf>(kProjectModule));
        ASSERT_TRUE(Pump([&] { return MLString::GetLanguage() == language; }));
        Pump([] { return false; }, std::chrono::milliseconds(300));
        Shot("language-" + language);
        for (const ModuleSwitchEntry& entry : View().Switch().Entries())
            if (entry.m_moduleId != 0) {
                EXPECT_EQ(entry.m_label.ToString(), ModuleLabel(entry.m_moduleId)) << entry.m_moduleId;
            }
        ExpectNoRawKeys("language " + language);
        services_.languageOnOk.clear();
    }

    std::string ModuleLabel(int moduleId)
    {
        const ModuleDef* def = nullptr;
        Manager()->GetModuleDef(moduleId, def);
        if (def == nullptr)
            return std::string();
        return def->GetToolBarName().ToString().empty() ? def->GetName().ToString() : def->GetToolBarName().ToString();
    }

    void StepQuit()
    {
        // A project that was just uploaded and saved quits without asking.
        services_.answers["ProjectModifyQuitApp"] = 7;  // "No": do not save
        app_->RequestClose();
        ASSERT_TRUE(Pump([&] { return ended_; })) << Dump();
        EXPECT_EQ(app_->Frame(), nullptr);
        EndProgram();
    }

    static constexpr const char* kPhoneNumber = "7654321";
    // The road's message in the device's notation: the date macro as its
    // reference.
    inline static const std::string kRoadMessage = "Pump \xae/TIMES/Date; failed";
    static constexpr const char* kRoadAlarmName = "Road door";
    std::string roadAlarmVariable_;  // the variable the road's alarm watches
    std::string changedTo_;          // the value the road gave the log book setting
};

TEST_F(MainRoadTest, TheModuleAreaFillsTheWindowOnEveryStartAndAfterAResize)
{
    // The start-up races the module threads against the GUI thread: many
    // starts, each checked at two sizes; fewer (at least three) when their
    // time is up, as a start takes many times longer on a loaded machine.
    TestWatchdog dog("repeated start-up", std::chrono::seconds(240));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    for (int round = 0; round < 20 && (round < 3 || std::chrono::steady_clock::now() < end); ++round) {
        StartProgram();
        const std::string where = "start " + std::to_string(round);
        ExpectModuleAreaFilled(where);
        app_->Frame()->resize(900 + 17 * round, 700 + 11 * round);
        ExpectModuleAreaFilled(where + " after a resize");
        if (round == 0) {
            ExpectNoRawKeys(where);
            Shot("start");
        }
        EndProgram();
        if (HasFatalFailure() || HasFailure())
            break;
    }
}

TEST_F(MainRoadTest, AProjectGoesFromTheDeviceIntoAFileAndBackIntoTheDevice)
{
    TestWatchdog dog("the main road", std::chrono::seconds(240));
    stateFile_ = dir_ / "device.xml";
    ASSERT_TRUE(sim_.Start(stateFile_));
    // The user's settings give a serial port name to the pseudo-terminal.
    Store().WriteString("SerialPorts", "COM" + std::to_string(kSimPort), sim_.Pty());
    // A project the user had open before.
    const fs::path earlier = dir_ / "earlier.ZuXML";
    std::ofstream(earlier) << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZUVO>\r\n</ZUVO>\r\n";
    Store().WriteString("Recent File List", "File1", earlier.string());
    Store().Flush();
    StartProgram();
    ASSERT_TRUE(app_->Frame()->isVisible());
    ExpectModuleAreaFilled("start");
    Shot("start");
    StepEveryEventIsALineOfItsOwn();
    StepRecentFilesInTheFileMenu(earlier);

    StepSwitchBarReachesEveryModule();
    StepConnectOverThePseudoTerminal();
    StepConnectOverTcp();
    StepDownload();
    StepReadALogBook();
    StepOpenTheVariables();
    StepSetTheCommandPassword();
    StepChangeALogBookSetting();
    StepChangeADeviceSetting();
    StepNewEventHandler();
    StepWriteAMessage();
    StepAddAContact();
    StepNewSwitchingRule();
    StepConfigureThePlc();
    StepAddAStationVariable();
    StepNewAlarm();
    const fs::path file = dir_ / "road.ZuXML";
    StepSaveAs(file);
    StepOpen(file);
    StepUpload();
    StepTheDeviceHoldsTheChange();
    StepTheDeviceHoldsThePlc();
    StepPollAndSetAValue();
    StepTheDeviceHoldsTheMessage();
    StepTheDeviceHoldsTheAlarm();
    StepADownloadGivesTheMessageBack();
    StepTheAlarmComesBack();
    StepTheDeviceHoldsTheContact();
    StepTheDeviceHoldsTheSwitchingRule();
    StepDeleteTheSwitchingRule();
    StepDownloadGivesTheHandlerBack();
    StepThePlcComesBack();
    StepTheContactComesBack();
    StepTheSwitchingRuleComesBack();
    StepChangeTheLanguage("de");
    StepQuit();
}

TEST_F(MainRoadTest, ADeviceThatGoesWhileConnectedIsLoggedAsALostLink)
{
    TestWatchdog dog("lost link");
    stateFile_ = dir_ / "device.xml";
    ASSERT_TRUE(sim_.Start(stateFile_));
    StartProgram();
    StepConnectOverTcp();
    sim_.Stop(SIGKILL);
    ASSERT_TRUE(Pump([&] { return !Connected(); })) << Dump();
    EXPECT_TRUE(Pump([&] { return Logged("LOG " + MLString("MonitorModule.LinkLost").Text(std::string())); }))
        << Dump();
    Shot("link-lost");
    StepQuit();
}

}  // namespace
