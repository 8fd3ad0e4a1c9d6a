/*
 * Drives the event module on its harness and checks what it keeps in its books and what it asks of
 * the forms, the menu and the message boxes. A test makes calls as another module would, or runs
 * tasks as a user would, and then uses Run before it looks at what they caused. The module's own
 * state is read inside a Run callback, while the recording view and forms are read directly. The
 * recorder's log and the list of boxes grow during a test, so a check on one step first empties
 * the log or notes the number of boxes.
 */
#include "modules/alarms/eventmodule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/consolestate.h"
#include "framework/msgboxflags.h"
#include "framework/zuxmlproject.h"
#include "tests/modules/alarms/eventmodule_fixture.h"
#include "tests/support/watchdog.h"
#include "tests/support/xmltext.h"

namespace {

using eventtest::EventModuleFixture;

// Both bases have a member called Run, since testing::Test has a private one of its own. Without
// the using declaration an unqualified Run in a test would be ambiguous and would not compile.
class EventModuleTest : public ::testing::Test, public EventModuleFixture {
protected:
    using EventModuleFixture::Run;
};

// A missing record gives a marker instead of an empty text, for example "<no Alarm_1>". An
// expected "" therefore also proves that the record exists and that just the property is empty.
std::string Value(Book& book, const std::string& key, const std::string& id)
{
    const Entity* e = book.FindEntity(key);
    return e ? e->GetProperty(id).GetValue() : "<no " + key + ">";
}

TEST_F(EventModuleTest, TheOtherModulesCallsRunInTheOrderPosted)
{
    TestWatchdog dog("event book calls");
    EventBookIf& events = *module;
    // The two job texts for one handler are joined in call order, Set before SendMail. The second
    // call must neither replace the first nor add a second handler.
    events.AppendEventHandlerJobs("Alarm_0", "<Set _=\"/P/A\" value=\"1\"/>");
    events.AppendEventHandlerJobs("Alarm_0", "<SendMail _=\"MessageJobTemplates/Alarm_0\"/>");
    events.SetEventHandlerName("Alarm_0", "Boiler");
    events.SetEventState("Alarm_0", "Temp", "both", "TRUE");
    // This has to come before SetSmsMode, because the test needs a template that was stored in
    // mode 0 and is then converted.
    events.SetMessageJobTemplate("Alarm_0", "OA", "SMS", "Message_0");
    events.SetSmsMode(1);
    // The repeated call must leave the converted template alone, so SMS is still expected after
    // it.
    events.SetSmsMode(1);
    events.AddIncomingCallTrigger("555", "Switch_0");
    events.AddIncomingCallTrigger("555", "Switch_0");
    // Deleting by handler must leave no 555 trigger, although the same one was added twice. The
    // 777 trigger added next is then the sole record and gets the key No1.
    events.DeleteIncomingCallTriggerByHandler("Switch_0");
    events.AddIncomingCallTrigger("777", "Alarm_0");
    Run([&] {
        EventBooks& books = module->GetBooks();
        EXPECT_EQ(books.GetHandlers().size(), 1u);
        EXPECT_EQ(Value(books.GetHandlers(), "Alarm_0", "EventHandlerJobs"),
                  "<Set _=\"/P/A\" value=\"1\"/><SendMail _=\"MessageJobTemplates/Alarm_0\"/>");
        EXPECT_EQ(Value(books.GetStates(), "Alarm_0", "EventStateEventHandler"), "Alarm_0");
        // Stored as GSMSMS in mode 0, back to SMS by the first mode 1.
        EXPECT_EQ(Value(books.GetTemplates(), "Alarm_0", "MJTTransmission"), "SMS");
        EXPECT_EQ(books.GetSmsMode(), 1);
        EXPECT_EQ(books.GetTriggers().size(), 1u);
        EXPECT_EQ(Value(books.GetTriggers(), "No1", "ICTCallerId"), "777");
    });
    // The choice map goes from the handler's key, which the state stores, to the name the user
    // sees. The name was set after the handler's first jobs, so the form must have followed that
    // later change.
    EXPECT_EQ(Form("EventState").Choices("EventStateEventHandler"), (FormIf::ChoiceMap{{"Alarm_0", "Boiler"}}));
}

TEST_F(EventModuleTest, ThePublishedBooksReachTheTemplates)
{
    TestWatchdog dog("published books");
    module->SetSmsMode(1);
    module->SetMessageJobTemplate("Alarm_0", "Contact_0", "SMTP", "Message_0");
    // This template points at the contact that the second address book lacks, while Alarm_0 keeps
    // one that is in both.
    module->SetMessageJobTemplate("Alarm_1", "Contact_9", "SMTP", "Message_0");
    Run();  // sent calls overtake posted ones
    const Book before = eventtest::Contacts({"Contact_0", "Contact_9"});
    const Book contacts = eventtest::Contacts({"Contact_0"});  // Contact_9 deleted
    const Book messages = eventtest::Messages();
    const Book variables = eventtest::Variables({{"Temp", "/PROC/Temp"}});
    // The first book knows both contacts, so the second one is a real deletion for Alarm_1 and not
    // a contact that was unknown from the start.
    EXPECT_EQ(module->SetAddressBook(&before), 0);
    EXPECT_EQ(module->SetAddressBook(&contacts), 0);  // sent: copied before it returns
    EXPECT_EQ(module->SetMessageBook(&messages), 0);
    EXPECT_EQ(module->OnVariableBook(&variables, 10), 0);
    Run([&] {
        EventBooks& books = module->GetBooks();
        EXPECT_EQ(Value(books.GetTemplates(), "Alarm_0", "MJTSubjectPreview"), "Boiler hot");
        // Losing the contact empties the destination and its path but keeps the template: a
        // removed record would give "<no Alarm_1>" here.
        EXPECT_EQ(Value(books.GetTemplates(), "Alarm_1", "MJTDestination"), "");
        EXPECT_EQ(Value(books.GetTemplates(), "Alarm_1", "MJTDestinationPath"), "");
        EXPECT_EQ(books.GetVariables().size(), 1u);
        EXPECT_EQ(books.GetAddressPath(), "AddressBook");
        EXPECT_EQ(module->GetMessagesPath(), "/D/UserTemplates");
    });
    EXPECT_EQ(Form("MJT").Choices("MJTDestination").size(), 3u);
    EXPECT_EQ(Form("EventState").Choices("EventStateVariable").size(), 1u);
}

TEST_F(EventModuleTest, TheModuleIsShownWhileTheProductBookHoldsAProduct)
{
    TestWatchdog dog("products");
    Book empty("ProductBook", "Product_", 0);
    Book one = eventtest::Contacts({"Product_0"});  // any book with one record
    // The module is given heap copies that the test does not delete, so the two local books remain
    // the test's own.
    module->OnProducts(new Book(empty), "");
    module->OnProducts(new Book(one), "");
    module->OnProducts(nullptr, "");
    module->OnSettingsChanged(Entity());
    Run();
    // The one false comes first. Neither the null book nor the settings call may hide the module
    // again once a product was there.
    EXPECT_EQ(view.Shown(), (std::vector<bool>{false, true, true}));
}

// Which of the module's tasks the task states leave enabled (main menu).
std::vector<std::string> EnabledTasks(eventtest::EventView& view)
{
    std::vector<std::string> enabled;
    // The result keeps the order of this list, and the tests compare whole vectors, so their
    // expected names must follow the same order. A task that is not listed here goes unnoticed.
    for (const char* task : {"Accept", "Discard", "NewEventHandler", "EditEventHandler", "DeleteEventHandler",
                             "TestEventHandler", "NewEventState", "EditEventState", "NewICT"}) {
        if (view.Menu(task))
            enabled.push_back(task);
    }
    return enabled;
}

TEST_F(EventModuleTest, TaskStatesFollowTheLinkTheFormTheEditAndTheSelection)
{
    TestWatchdog dog("task states");
    using V = std::vector<std::string>;
    // A handler made here (the alarm module's would only be shown).
    Task("NewEventHandler");
    // Accepting stores the new handler as EH_0, the key selected below, and ends the edit, which
    // would otherwise leave just Accept and Discard enabled.
    Task("Accept");
    ZuvoConsoleState linked;
    linked.m_localConnected = true;
    ZuvoConsoleState remote;
    remote.m_remoteConnected = true;

    Select("EventHandler", "EH_0");
    // A handler is selected but there is no link yet, so TestEventHandler is the one handler task
    // still missing.
    EXPECT_EQ(EnabledTasks(view), (V{"NewEventHandler", "EditEventHandler", "DeleteEventHandler"}));
    module->OnStateChanged(linked);
    Run();
    EXPECT_EQ(EnabledTasks(view), (V{"NewEventHandler", "EditEventHandler", "DeleteEventHandler", "TestEventHandler"}));
    // The default state drops the local link first, so the remote link alone has to enable the
    // test task.
    module->OnStateChanged(ZuvoConsoleState());
    module->OnStateChanged(remote);
    Run();
    EXPECT_TRUE(view.Menu("TestEventHandler"));
    // Open for editing: only Accept and Discard.
    Task("EditEventHandler");
    EXPECT_EQ(EnabledTasks(view), (V{"Accept", "Discard"}));
    Task("Discard");
    EXPECT_TRUE(view.Menu("TestEventHandler"));
    // Another form: its own tasks.
    Select("EventState", "");
    // The key is empty, so editing and deleting are off and just the task that makes a new entry
    // remains.
    EXPECT_EQ(EnabledTasks(view), (V{"NewEventState"}));
    Select("ICT", "");
    EXPECT_EQ(EnabledTasks(view), (V{"NewICT"}));
    // Nothing selected in the handlers: no test.
    Select("EventHandler", "");
    EXPECT_EQ(EnabledTasks(view), (V{"NewEventHandler"}));
}

// The last call the view got (the task pane's Details follow it).
std::string LastViewCall(const std::vector<std::string>& log)
{
    // Searches from the end and skips entries of other windows, such as "List.SetBook". The
    // comparison of rfind with 0 means "starts with". A log without a view call gives an empty
    // text.
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->rfind("View.", 0) == 0)
            return *it;
    return std::string();
}

TEST_F(EventModuleTest, LeavingTheModuleAsksAboutAnOpenEntryAndFollowsTheAnswer)
{
    TestWatchdog dog("deactivation");
    const struct {
        const char* what;
        bool open;
        int answer;
        const char* activated;  // the view's last call
        bool stillOpen;
    } cases[] = {
        {"nothing open", false, 0, "View.ActivateModule none", false},
        {"Yes accepts", true, MsgBoxYesResult, "View.ActivateModule none", false},
        {"No discards", true, MsgBoxNoResult, "View.ActivateModule none", false},
        {"Cancel stays", true, MsgBoxCancelResult, "View.ActivateModule self", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row opens a new state, and the row with nothing open discards it again before the
        // module is left.
        Task("NewEventState");
        if (!c.open)
            Task("Discard");
        if (c.open)
            view.Answer(c.answer);
        // Boxes add up over the rows, so the check below compares with this count. Taking the log
        // here keeps the calls made by opening the entry out of LastViewCall.
        const size_t boxes = view.Boxes().size();
        view.rec.Take();
        module->Deactivate();
        Run();
        const auto log = view.rec.Take();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(LastViewCall(log), c.activated);
        if (c.open) {
            // Asked although nothing was changed: Yes, No and Cancel, default Yes.
            ASSERT_EQ(view.Boxes().size(), boxes + 1);
            EXPECT_EQ(view.Boxes().back().key, "AcceptChangesOrCancel");
            EXPECT_EQ(view.Boxes().back().flags, unsigned(MsgBoxYesNoCancel));
            EXPECT_EQ(view.Boxes().back().defaultAnswer, int(MsgBoxYesResult));
        } else {
            EXPECT_EQ(view.Boxes().size(), boxes);
        }
        // After Cancel the entry is still being edited, so the loop discards it to leave nothing
        // open behind the row.
        Run([&] { EXPECT_EQ(module->GetForms().IsEditing(), c.stillOpen); });
        if (c.stillOpen)
            Task("Discard");
    }
    Run([&] {
        // Yes kept the new state, No dropped its own.
        EXPECT_EQ(module->GetBooks().GetStates().size(), 1u);
    });
}

TEST_F(EventModuleTest, AHandlerWithMalformedJobsIsRefusedAndStaysOpen)
{
    TestWatchdog dog("job check");
    Task("NewEventHandler");
    // The key is given when the entry is opened, before any Accept.
    Run([&] { EXPECT_EQ(module->GetForms().GetSelectedKey(), "EH_0"); });
    moduletest::RecordingForm& form = Form("EventHandler");
    form.UserSets("EventHandlerJobs", "<Set _=\"/P/A\" value=\"1\">");  // never closed
    Run();
    Task("Accept");
    EXPECT_EQ(view.BoxKeys().back(), "EventHandlerJobsInvalid");
    Run([&] {
        EXPECT_TRUE(module->GetForms().IsEditing());
        // The expected text is empty and not "<no EH_0>": the record is already in the book while
        // it is edited, but the refused jobs must not reach it.
        EXPECT_EQ(Value(module->GetBooks().GetHandlers(), "EH_0", "EventHandlerJobs"), "");
    });
    // Leaving the module while the refused text is open: Yes is refused
    // too, the module stays.
    view.Answer(MsgBoxYesResult);
    view.rec.Take();
    module->Deactivate();
    Run();
    EXPECT_EQ(LastViewCall(view.rec.Take()), "View.ActivateModule self");
    // Neither refusal may lose what the user typed, so that it can be corrected in place.
    EXPECT_EQ(FormValue("EventHandler", "EventHandlerJobs"), "<Set _=\"/P/A\" value=\"1\">");

    form.UserSets("EventHandlerJobs", "<Set _=\"/P/A\" value=\"1\"/>");
    Run();
    Task("Accept");
    Run([&] {
        EXPECT_FALSE(module->GetForms().IsEditing());
        EXPECT_EQ(Value(module->GetBooks().GetHandlers(), "EH_0", "EventHandlerJobs"), "<Set _=\"/P/A\" value=\"1\"/>");
    });
    // The accepted handler is offered to the states.
    EXPECT_EQ(Form("EventState").Choices("EventStateEventHandler").count("EH_0"), 1u);
}

TEST_F(EventModuleTest, AnEntryOfTheAlarmModuleIsShownButNotEdited)
{
    TestWatchdog dog("read-only entries");
    // A handler that comes in through this call belongs to the other module, unlike one made by
    // the NewEventHandler task.
    module->AppendEventHandlerJobs("Alarm_0", "<SendMail _=\"MessageJobTemplates/Alarm_0\"/>");
    module->SetEventHandlerName("Alarm_0", "Boiler");
    Run();
    Select("EventHandler", "Alarm_0");
    Task("EditEventHandler");
    moduletest::RecordingForm& form = Form("EventHandler");
    EXPECT_EQ(view.BoxKeys().back(), "EventEntryReadOnly");
    EXPECT_FALSE(form.Enabled("EventHandlerJobs"));
    EXPECT_FALSE(form.Enabled("EventHandlerName"));
    for (const std::string& line : form.Log())
        EXPECT_NE(line, "enable Wizard 0");  // OK and Cancel end the view
    EXPECT_FALSE(view.Menu("Accept"));
    EXPECT_TRUE(view.Menu("Discard"));
    Run([&] { EXPECT_TRUE(module->IsShownOnly()); });

    // An accept (the form's OK) keeps the entry as its owner made it.
    form.UserSets("EventHandlerName", "Changed here");
    Run();
    // The menu has Accept disabled, but the form's OK can still lead here. The accept must end the
    // view and drop "Changed here".
    Task("Accept");
    Run([&] {
        EXPECT_FALSE(module->GetForms().IsEditing());
        EXPECT_FALSE(module->IsShownOnly());
        EXPECT_EQ(Value(module->GetBooks().GetHandlers(), "Alarm_0", "EventHandlerName"), "Boiler");
    });
    // The view had disabled the form's fields. They must be usable again afterwards, since the
    // same form serves the handlers made here.
    EXPECT_TRUE(form.Enabled("EventHandlerJobs"));

    // Leaving while it is shown asks nothing.
    Task("EditEventHandler");
    const size_t boxes = view.Boxes().size();
    view.rec.Take();
    module->Deactivate();
    Run();
    EXPECT_EQ(LastViewCall(view.rec.Take()), "View.ActivateModule none");
    EXPECT_EQ(view.Boxes().size(), boxes);

    // A handler made here is edited as usual.
    Task("NewEventHandler");
    Run([&] { EXPECT_FALSE(module->IsShownOnly()); });
    EXPECT_TRUE(form.Enabled("EventHandlerJobs"));
}

TEST_F(EventModuleTest, AStateMadeInTheFormWatchesThePathOfItsVariable)
{
    TestWatchdog dog("state from the form");
    const Book variables = eventtest::Variables({{"Temp", "/PROC/Temp"}});
    // The variables have to be known before the state picks one, because the path is looked up
    // from the variable's name: Temp gives "/PROC/Temp".
    module->OnVariableBook(&variables, 10);
    Task("NewEventState");
    Form("EventState").UserSets("EventStateVariable", "Temp");
    Run();
    Task("Accept");
    Run([&] {
        EventBooks& books = module->GetBooks();
        ASSERT_EQ(books.GetStates().size(), 1u);
        EXPECT_EQ(Value(books.GetStates(), "ES_0", "EventStateVariablePath"), "/PROC/Temp");
        EXPECT_TRUE(books.GetStates().GetEntity("ES_0").IsValid());
    });
}

}  // namespace

namespace {

// A state read from the project watches a variable that the first
// variable book lacks: it keeps the path read and shows as invalid. The
// variable published again, at the path read or at another, makes it
// valid; the list and the form show it so, with the variable's path, and
// the project holds that path.
TEST_F(EventModuleTest, AStateWhoseVariableIsPublishedAgainBecomesValidAndShowsItsPath)
{
    TestWatchdog dog("state whose variable comes back");
    const char* const kStates = "<ZUVO><NALO><Settings><EventStates>"
                                "<ES_0 Var='Temp'><Event _='EH_0'/><Enabled _='TRUE'/>"
                                "<ProcessVar _='/PROC/Temp' flank='both'/></ES_0>"
                                "</EventStates></Settings></NALO></ZUVO>";
    // The first row brings the variable back where it was, the second at a new path, which the
    // state then has to take over.
    const struct {
        const char* path;  // where the variable comes back
    } cases[] = {{"/PROC/Temp"}, {"/PROC/Temp2"}};
    const Book without = eventtest::Variables({{"Door", "/IO/DI1"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ZuXMLProject project;
        project.LoadText(Quoted(kStates));
        // Reading the project again at the start of a row puts the state back to "/PROC/Temp", so
        // the second row does not depend on what the first left behind.
        ASSERT_EQ(module->ReadProject(project), 0);
        ASSERT_EQ(module->OnVariableBook(&without, 10), 0);
        // The state as the user opens it from the list, and leaves it.
        auto open = [&] {
            Select("EventState", "ES_0");
            Task("EditEventState");
        };
        open();
        auto shownValid = [&] {
            bool valid = false;
            Run([&] {
                // This asks for the validity of the path item as the form shows it, while
                // storedValid asks for that of the whole record in the book. The two are checked
                // separately because the book could be right while the form is stale.
                Entity shown(&module->GetForms().Find("EventState")->form);
                Form("EventState").GetEntity(shown);
                valid = shown.GetProperty("EventStateVariablePath").IsValid();
            });
            return valid;
        };
        auto storedValid = [&] {
            bool valid = false;
            Run([&] { valid = module->GetBooks().GetStates().GetEntity("ES_0").IsValid(); });
            return valid;
        };
        EXPECT_EQ(FormValue("EventState", "EventStateVariablePath"), "/PROC/Temp");
        EXPECT_FALSE(shownValid());
        EXPECT_FALSE(storedValid());
        Task("Discard");

        const Book again = eventtest::Variables({{"Door", "/IO/DI1"}, {"Temp", c.path}});
        // Empties the log, so that a List.SetBook found below was caused by this variable book and
        // not by opening or discarding the entry.
        view.rec.Take();
        ASSERT_EQ(module->OnVariableBook(&again, 10), 0);
        Run();
        EXPECT_TRUE(storedValid());
        EXPECT_TRUE(view.rec.Has(view.rec.Take(), "List.SetBook")) << "the list shows it valid";
        open();
        EXPECT_EQ(FormValue("EventState", "EventStateVariablePath"), c.path);
        EXPECT_TRUE(shownValid());
        Task("Discard");

        ASSERT_EQ(module->WriteProject(project), 0);
        Run();
        // The closing quote after the path keeps "/PROC/Temp" from matching "/PROC/Temp2". Only
        // the second row can tell a newly written path from the one that was loaded.
        EXPECT_NE(project.GetFileText().find(std::string("<ProcessVar _=\"") + c.path + "\" flank=\"both\"/>"),
                  std::string::npos)
            << project.GetFileText();
    }
}

}  // namespace
