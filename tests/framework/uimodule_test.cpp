/*
 * Drives a module with one contact form on its own thread, against fake view, form, list and task
 * windows. The fixture starts the module and waits until the view is ready; the tests then post
 * commands through Run and compare the book's records, the list's rows and the recorded window
 * calls. Taking the log also empties it, so tests take it just before a step to see that step's
 * calls alone. Answers to message boxes are queued before the command that asks. One test needs no
 * module: it sorts task ids into commands from a plain list of form ids.
 */
#include "framework/uimodulethread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/messages.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/projectuser.h"
#include "framework/zuxmlproject.h"
#include "tests/framework/projectforms.h"
#include "tests/support/hangguard.h"
#include "tests/support/moduleharness.h"
#include "tests/support/uifakes.h"
#include "tests/support/watchdog.h"

namespace {

// A project user with one book-bound form.
class ContactModule : public ProjectUser {
public:
    // The form goes in first, then the book is bound to it under the form's id. The binding holds
    // a pointer to the member book, so the book has to stay in place while the forms are in use.
    // The prefix and the 0 show in the generated keys: the first record becomes Contact_0, the
    // next Contact_1.
    ContactModule() : book("AddressBook", "Contact_", 0)
    {
        m_forms.Add(projecttest::ContactForm());
        m_forms.BindBook("Contact", &book);
    }
    // The module deletes itself, so it has to be created with new, and the pointer must not be
    // used after this call.
    int Release() override
    {
        delete this;
        return 0;
    }
    // Only counts the calls, so that a test can tell whether a command published the books or left
    // them alone.
    int PublishBooks() override
    {
        ++published;
        return 0;
    }

    Book book;
    int published = 0;
};

class UIModuleTest : public ::testing::Test {
protected:
    // Start comes before Init, which hands over the view. The tests use the view's form and list
    // at once, so the setup does not return before the view has reported itself ready.
    void SetUp() override
    {
        module = new ContactModule();
        module->SetId(2);
        ASSERT_EQ(module->Start(), 0);
        module->Init(nullptr, &view);
        // The wait is bounded, so a module that never gets ready fails the test instead of hanging
        // it. A promise gives out its future only once, so no test can ask for this one again.
        ASSERT_EQ(view.ready.get_future().wait_for(kHangGuard), std::future_status::ready);
    }
    // The thread is stopped before Release deletes the object it runs on. The view is a member of
    // the fixture and therefore outlives the module.
    void TearDown() override
    {
        module->Stop(true);
        module->Release();
    }

    // Runs fn on the module's thread after everything posted before it, and
    // the posted activation and focus reports of the command; fails instead
    // of hanging.
    void Run(const std::function<void()>& fn) { moduletest::RunOn(*module, fn); }

    // A new record named name, accepted; returns its key.
    std::string AddContact(const std::string& name)
    {
        // Filled on the module's thread through the captured reference. This works because Run
        // returns only after the function has run. The key is read after Accept, when the new
        // record is the selected one.
        std::string key;
        Run([&] {
            module->NewEntity("");
            view.form->shown->SetValue("Name", name);
            module->Accept();
            key = module->GetForms().GetSelectedKey();
        });
        return key;
    }

    FakeView view;
    ContactModule* module = nullptr;
};

TEST_F(UIModuleTest, WindowsAreCreatedBeforeModuleReady)
{
    std::vector<std::string> log = view.rec.Take();
    // Gives the position of the first matching log line, or -1 if there is none.
    auto at = [&log](const std::string& line) {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i] == line)
                return static_cast<int>(i);
        return -1;
    };
    ASSERT_GE(at("View.ModuleReady"), 0);
    // Presence is checked apart from the order: a missing step has position -1, which would pass
    // as earlier than ModuleReady.
    for (const char* step : {"View.CreateTaskWnd", "View.CreateFormWnd", "View.CreateListWnd", "List.SetForm"}) {
        EXPECT_GE(at(step), 0) << step;
        EXPECT_LT(at(step), at("View.ModuleReady")) << step;
    }
}

// A new record is in the book as soon as its edit opens, before any Accept. Discard therefore has
// to take it out again and also clear the selection, which the empty selected key shows.
TEST_F(UIModuleTest, NewThenDiscardLeavesBookAndListEmpty)
{
    Run([&] {
        module->NewEntity("");
        EXPECT_EQ(module->book.size(), 1u);
        EXPECT_TRUE(module->GetForms().IsEditing());
        module->Discard();
    });
    EXPECT_TRUE(module->book.empty());
    EXPECT_TRUE(view.list->rows.empty());
    EXPECT_FALSE(module->GetForms().IsEditing());
    EXPECT_EQ(module->GetForms().GetSelectedKey(), "");
}

TEST_F(UIModuleTest, AcceptUpdatesTheRowAndARefusedAcceptKeepsTheEdit)
{
    const std::string first = AddContact("Ann");
    const std::string second = AddContact("Bob");
    EXPECT_EQ(first, "Contact_0");
    EXPECT_EQ(second, "Contact_1");
    EXPECT_EQ(view.list->rows, (std::map<std::string, std::string>{{"Contact_0", "Ann"}, {"Contact_1", "Bob"}}));
    // Drops the calls made while adding the two contacts, so that the log below holds only those
    // of the refused Accept.
    view.rec.Take();

    // Renaming Bob to Ann's key is refused: the edit stays open and the user is told.
    int result = 0;
    // The empty key stands for the selected record, here Bob, who was accepted last. The form's
    // record then gets the key Contact_0, which Ann already has, and Accept answers 2.
    Run([&] {
        module->EditEntity("");
        view.form->shown->GetKeyProperty().SetValue("Contact_0");
        view.form->shown->SetValue("Name", "Clash");
        result = module->Accept();
    });
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(module->GetForms().IsEditing());
    std::vector<std::string> log = view.rec.Take();
    EXPECT_TRUE(view.rec.Has(log, "View.PostMessageBox KeyExists"));
    EXPECT_FALSE(view.rec.Has(log, "List.UpdateRow Contact_1"));
    // The form shows a record that already says "Clash", while the book's record keeps "Bob" until
    // an Accept succeeds.
    EXPECT_EQ(module->book.GetEntity("Contact_1").GetProperty("Name").GetValue(), "Bob");
    EXPECT_EQ(view.list->rows["Contact_1"], "Bob");

    // The same edit goes on: giving the record its own key back is enough for Accept. The name
    // typed before the refusal was kept, so the row changes from "Bob" to "Clash".
    Run([&] {
        view.form->shown->GetKeyProperty().SetValue("Contact_1");
        result = module->Accept();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(view.list->rows["Contact_1"], "Clash");
    EXPECT_FALSE(module->GetForms().IsEditing());
}

TEST_F(UIModuleTest, AnEndedEditGivesTheDetailsBackToTheModule)
{
    // The pane shows the task last clicked ("OK") until the module sets its
    // Details again: an ended edit sets them to the module's own, hidden
    // until a field has the focus.
    view.rec.Take();
    // The Accept inside AddContact is what ends the edit here.
    AddContact("Ann");
    const std::vector<std::string> log = view.rec.Take();
    EXPECT_TRUE(view.rec.Has(log, "Task.SetDetail Name off"));
    EXPECT_TRUE(view.rec.Has(log, "Task.SetDetail Help off"));
    EXPECT_EQ(view.task->Detail("Name"), MLString(".Name").ToString());
}

// The Validate line tells the state of the field the Details name: a field
// that a choice made appear, and reports itself empty although required,
// changes nothing under the choice; once it has the focus its state shows.
TEST_F(UIModuleTest, TheValidateLineFollowsTheFocusedFieldOnly)
{
    const FormDef& form = module->GetForms().Find("Contact")->form;
    const FormItem* choice = form.FindItem("Email");
    const FormItem* appeared = form.FindItem("Phone");
    ASSERT_TRUE(choice && appeared);
    // Opens an edit, so that the form has a record while the focus and state reports come in.
    Run([&] { module->NewEntity(""); });
    module->OnItemFocused(choice);
    module->OnValidateState(FormItem::ValideGood, "Contact", 0, choice);
    // The reports above are made from the test's thread. An empty Run returns only after what was
    // posted before it is done, so the state read next is settled.
    Run([] {});
    EXPECT_EQ(view.task->validState.load(), FormItem::ValideGood);
    module->OnValidateState(FormItem::ValideEmptyObligatory, "Contact", 1, appeared);
    Run([] {});
    EXPECT_EQ(view.task->validState.load(), FormItem::ValideGood) << "the new field's state stands under the choice";
    // The same report as before is sent again, now with the focus on its field, and this time it
    // has to reach the Validate line.
    module->OnItemFocused(appeared);
    module->OnValidateState(FormItem::ValideEmptyObligatory, "Contact", 1, appeared);
    Run([] {});
    EXPECT_EQ(view.task->validState.load(), FormItem::ValideEmptyObligatory);
    Run([&] { module->Discard(); });
}

TEST_F(UIModuleTest, DeleteAnsweredNoChangesNothing)
{
    AddContact("Ann");
    const int publishedBefore = module->published;
    // The answer is queued first because the question comes up while the module's thread is inside
    // DeleteEntity.
    view.Answer(UIModuleThread::AnswerNo);
    Run([&] { module->DeleteEntity("", true); });
    EXPECT_EQ(module->book.size(), 1u);
    EXPECT_EQ(view.list->rows.size(), 1u);
    // A refused deletion must not publish the books; the confirmed one below publishes them
    // exactly once.
    EXPECT_EQ(module->published, publishedBefore);

    view.Answer(UIModuleThread::AnswerYes);
    Run([&] { module->DeleteEntity("", true); });
    EXPECT_TRUE(module->book.empty());
    EXPECT_TRUE(view.list->rows.empty());
    EXPECT_EQ(module->published, publishedBefore + 1);
}

// The rows build on each other and their order matters. Cancel leaves the edit open for the second
// row; No drops that edit and keeps "Ann"; the third row opens a new edit, and Yes stores
// "Changed".
TEST_F(UIModuleTest, SwitchingAwayAsksAboutChangedEdits)
{
    AddContact("Ann");
    struct Case {
        int answer;
        std::string activation;  // what the view is told
        bool stillEditing;
        std::string stored;
    } cases[] = {
        {2, "View.ActivateModule self", true, "Ann"},  // Cancel keeps the module shown
        {UIModuleThread::AnswerNo, "View.ActivateModule none", false, "Ann"},
        {UIModuleThread::AnswerYes, "View.ActivateModule none", false, "Changed"},
    };
    for (const Case& c : cases) {
        Run([&] { module->Activate(); });
        Run([&] {
            // After the Cancel row the edit is still open, so a new one is started only when there
            // is none.
            if (!module->GetForms().IsEditing())
                module->EditEntity("");
            view.form->shown->SetValue("Name", "Changed");
            // Setting the value on the record does not by itself go through the module. This call
            // reports the change, and Deactivate asks only about an edit that was changed, as the
            // unchanged edit at the end shows.
            module->HandleEntityChanged(nullptr, module->GetForms().GetCurrent()->form.FindItem("Name"));
        });
        // Removes the calls made by Activate and the edit, so that an activation found below comes
        // from Deactivate.
        view.rec.Take();
        view.Answer(c.answer);
        Run([&] { module->Deactivate(); });
        std::vector<std::string> log = view.rec.Take();
        EXPECT_TRUE(view.rec.Has(log, "View.MessageBox AcceptChangesOrCancel")) << c.answer;
        EXPECT_TRUE(view.rec.Has(log, c.activation)) << c.answer;
        EXPECT_FALSE(view.rec.Has(log, "View.ShowList")) << "an inactive module shows nothing";
        // There may be no current form, so the pointer is tested before its editing flag is read.
        EXPECT_EQ(module->GetForms().GetCurrent() && module->GetForms().GetCurrent()->editing, c.stillEditing);
        EXPECT_EQ(module->book.GetEntity("Contact_0").GetProperty("Name").GetValue(), c.stored) << c.answer;
    }

    // An unchanged open edit is discarded without asking.
    Run([&] { module->EditEntity(""); });
    // No change is reported for this edit and no answer is queued, since the module is expected to
    // leave without a question.
    view.rec.Take();
    Run([&] { module->Deactivate(); });
    std::vector<std::string> log = view.rec.Take();
    EXPECT_FALSE(view.rec.Has(log, "View.MessageBox AcceptChangesOrCancel"));
    EXPECT_TRUE(view.rec.Has(log, "View.ActivateModule none"));
}

// Reading a project and resetting to a new one each publish once, so the counter goes from 1 to 2,
// even though the reset leaves the book empty.
TEST_F(UIModuleTest, ProjectReadAndResetPublishTheBooks)
{
    ZuXMLProject doc;
    doc.Parse(projecttest::ReadGolden("project_roundtrip.xml"));
    view.rec.Take();
    // Called straight from the test's thread, not through Run. The book and the rows are compared
    // right after it returns, so the loading has to be complete by then.
    ASSERT_EQ(module->ReadProject(doc), 0);
    EXPECT_EQ(module->book.size(), 3u);  // the hidden record is not loaded
    EXPECT_EQ(view.list->rows.size(), 3u);
    EXPECT_EQ(module->published, 1);

    ZuXMLProject written;
    ASSERT_EQ(module->WriteProject(written), 0);
    // A record read from the first document must turn up as an element under the book's own
    // element in the second, which started out blank.
    EXPECT_NE(written.FindPathConst("/ZUVO/NALO/Settings/AddressBook/My_Key"), nullptr);

    ASSERT_EQ(module->NewProject(), 0);
    EXPECT_TRUE(module->book.empty());
    EXPECT_TRUE(view.list->rows.empty());
    EXPECT_EQ(module->published, 2);
}

// Reports both windows as destroyed while the fake objects still exist, then checks that the
// form's entry has dropped its pointers. Records and form definition belong to the module and must
// survive the loss of the windows.
TEST_F(UIModuleTest, ForgottenWindowsLeaveNoDanglingPointers)
{
    AddContact("Ann");
    FormIf* form = view.form.get();
    ListIf* list = view.list.get();
    ASSERT_EQ(module->OnFormDestroyed(form), 0);
    ASSERT_EQ(module->OnListDestroyed(list), 0);
    Run([&] {
        FormEntry* entry = module->GetForms().Find("Contact");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->window, nullptr);
        EXPECT_EQ(entry->list, nullptr);
        // The book's entities and the form definition are still usable.
        EXPECT_EQ(module->book.GetEntity("Contact_0").GetProperty("Name").GetValue(), "Ann");
        EXPECT_NE(entry->form.FindItem("Name"), nullptr);
        // Both calls would normally reach the form and the list. With the pointers cleared they
        // have to skip the windows, yet Reset still empties the book.
        module->GetForms().RefreshWindows();
        module->GetForms().Reset();
    });
    EXPECT_TRUE(module->book.empty());
}

TEST(UIModuleTaskTest, TaskIdsAreClassifiedInTheSharedOrder)
{
    using Command = UIModuleThread::TaskCommand;
    // Three of these ids are chosen to collide with commands: "Edit" and "Accept" are command
    // words themselves, and "ProjectFromTemplate" begins like the "Project" of the task
    // "NewProject".
    const std::vector<std::string> forms = {"Contact", "Group", "Edit", "ProjectFromTemplate", "Accept"};
    // A prefix such as New counts only when the rest is a listed form id. "NewProject" leaves
    // "Project", which is not listed, so the whole text is taken as a form id; "Edit" leaves
    // nothing and is shown as a form.
    const struct {
        const char* taskId;
        Command expected;
    } cases[] = {
        {"NewContact", {Command::New, "Contact"}},
        {"DuplicateGroup", {Command::Duplicate, "Group"}},
        {"EditContact", {Command::Edit, "Contact"}},
        {"DeleteGroup", {Command::Delete, "Group"}},
        // The editing commands come before a form of the same id ...
        {"NewEdit", {Command::New, "Edit"}},
        {"Edit", {Command::ShowForm, "Edit"}},
        {"NewProjectFromTemplate", {Command::New, "ProjectFromTemplate"}},
        // ... and before "Accept", even when a form is called so.
        {"Accept", {Command::Accept, ""}},
        {"Discard", {Command::Discard, ""}},
        // Whole form ids only; everything else is a form id.
        {"NewProject", {Command::ShowForm, "NewProject"}},
        {"New", {Command::ShowForm, "New"}},
        {"newContact", {Command::ShowForm, "newContact"}},
        {"Contact", {Command::ShowForm, "Contact"}},
        {"", {Command::ShowForm, ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UIModuleThread::ClassifyTask(c.taskId, forms), c.expected) << c.taskId;
    // With no forms no rest can match, so even "NewContact" is taken as a form id.
    EXPECT_EQ(UIModuleThread::ClassifyTask("NewContact", {}), (Command{Command::ShowForm, "NewContact"}));
}

// One running story, where each step starts from the state the last one left. New and Duplicate
// create Contact_0 and Contact_1, the refused deletion keeps both, and the confirmed one leaves a
// single record.
TEST_F(UIModuleTest, RunTaskCallsTheEditingCommandsAndShowsForms)
{
    struct Step {
        const char* taskId;
        int answer;  // queued message box answer, 0: none
        int status;
        size_t records;
        bool editing;
        const char* logged;  // a window call the task makes, "" for none
    } steps[] = {
        {"NewContact", 0, 0, 1, true, "Form.SetEntity Contact_0"},
        {"Accept", 0, 0, 1, false, "List.UpdateRow Contact_0"},
        {"EditContact", 0, 0, 1, true, "View.ShowForm"},
        {"Discard", 0, 0, 1, false, "View.ShowList"},
        {"DuplicateContact", 0, 0, 2, true, "Form.SetEntity Contact_1"},
        {"Accept", 0, 0, 2, false, "List.UpdateRow Contact_1"},
        {"Contact", 0, 0, 2, false, "View.ShowList"},
        {"DeleteContact", UIModuleThread::AnswerNo, 0, 2, false, "View.MessageBox Contact.DeleteItem"},
        {"NoSuchForm", 0, 1, 2, false, ""},
        {"DeleteContact", UIModuleThread::AnswerYes, 0, 1, false, "View.MessageBox Contact.DeleteItem"},
    };
    // An inactive module shows nothing, so it is activated first; otherwise the window calls named
    // in the table would not appear.
    Run([&] { module->Activate(); });
    for (const Step& s : steps) {
        SCOPED_TRACE(s.taskId);
        view.rec.Take();
        if (s.answer)
            view.Answer(s.answer);
        // Starts at a value that no step expects, so a command that never ran cannot pass for a
        // success.
        int status = -1;
        Run([&] { status = module->RunTask(s.taskId); });
        const std::vector<std::string> log = view.rec.Take();
        EXPECT_EQ(status, s.status);
        EXPECT_EQ(module->book.size(), s.records);
        EXPECT_EQ(module->GetForms().IsEditing(), s.editing);
        // Holds for every step, the unknown form included: a failed task leaves the current form
        // as it was.
        EXPECT_EQ(module->GetForms().GetCurrentFormId(), "Contact");
        if (*s.logged) {
            EXPECT_TRUE(view.rec.Has(log, s.logged));
        }
    }
}

}  // namespace

TEST_F(UIModuleTest, TheRouteTableRunsItsRowsAndLeavesEveryOtherTaskToRunTask)
{
    TestWatchdog dog("task routes");
    std::vector<std::string> ran;
    Run([&] {
        // The handlers write to a local of this test by reference, so they may run only while the
        // test body lasts.
        module->AddTaskRoutes({
            {"Ping", [&](const std::string& parameter) { ran.push_back("Ping " + parameter); }},
            {"Pong", [&](const std::string&) { ran.push_back("Pong"); }},
        });
        // A second route for the same task replaces the first one: routing "Pong" must leave only
        // "Pong again" in the list.
        module->AddTaskRoutes({{"Pong", [&](const std::string&) { ran.push_back("Pong again"); }}});
        const struct {
            const char* task;
            bool handled;
        } handles[] = {
            {"Ping", true},   {"Pong", true},    {"Contact", true},  {"NewContact", true},  {"DeleteContact", true},
            {"Accept", true}, {"Discard", true}, {"Unknown", false}, {"NewUnknown", false}, {"", false},
        };
        // Routed names count as handled, and so do the editing commands and form ids that RunTask
        // can carry out. "NewUnknown" has a command's prefix but no form behind it.
        for (const auto& c : handles)
            EXPECT_EQ(module->HandlesTask(c.task), c.handled) << c.task;
        EXPECT_EQ(module->RouteTask("Ping", "p1"), 0);
        EXPECT_EQ(module->RouteTask("Pong", "p2"), 0);
        EXPECT_EQ(module->RouteTask("", "p3"), 1) << "no task";
        EXPECT_EQ(module->RouteTask("Unknown", "p4"), 1) << "RunTask: no such form, nothing changes";
        EXPECT_EQ(module->RouteTask("Contact", ""), 0) << "RunTask shows the form";
    });
    // Exactly two entries: the tasks without a route ran no handler, and "Ping" received its
    // parameter.
    EXPECT_EQ(ran, (std::vector<std::string>{"Ping p1", "Pong again"}));
}
