// The message module on its thread, started with its definition from the
// shipped bundle: project read and write, the variable book, the form's
// report of an edit, the tasks, the location texts and the products, and
// what it publishes to the modules that send messages.
#include "modules/contacts/messagemodule.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/zuxmlproject.h"
#include "tests/modules/contacts/messagetest.h"
#include "tests/support/moduleharness.h"
#include "tests/support/nullmanager.h"
#include "tests/support/uifakes.h"
#include "tests/support/watchdog.h"
#include "tests/support/xmltext.h"

namespace {

using moduletest::RecordingForm;

const std::string R(1, '\xae');  // the reference mark

// The view: the form records, the module's visibility and the menu's task
// states are kept.
class MessageView : public FakeView {
public:
    int CreateFormWnd(FormIf*& out, ZuvoConsoleIf*) override
    {
        // The module gets the address of a member, so the view has to outlive the module that
        // reports to this form.
        out = &recording;
        return 0;
    }
    int ShowModule(UIModuleIf*, bool show) override
    {
        // The module calls the view from its own thread while the test reads the records from
        // another, so writers and readers take the same lock.
        std::lock_guard<std::mutex> g(m);
        shown.push_back(show);
        return 0;
    }
    int EnableMenuTask(const std::string& id, bool on) override
    {
        std::lock_guard<std::mutex> g(m);
        menu[id] = on;
        return 0;
    }
    bool Menu(const std::string& id)
    {
        std::lock_guard<std::mutex> g(m);
        // The index operator adds a missing id with the value false, so a task whose state was not
        // reported reads as disabled.
        return menu[id];
    }
    std::vector<bool> Shown()
    {
        std::lock_guard<std::mutex> g(m);
        return shown;
    }

    RecordingForm recording;

private:
    std::mutex m;
    std::map<std::string, bool> menu;
    std::vector<bool> shown;
};

// A module behind a "MessageBookUserIf" link: the keys and names of every
// publication.
class MessageUser : public ModuleThread, public MessageBookUserIf {
public:
    int SetMessageBook(const Book* book) override
    {
        // The book is turned into text during the call and its pointer is not kept, so the module
        // may change the book afterwards. An empty book is recorded as an empty line and still
        // counts as a publication.
        std::string line;
        for (const auto& [key, message] : *book)
            line += (line.empty() ? "" : ",") + key + "=" + message->GetProperty("MessageName").GetValue();
        std::lock_guard<std::mutex> g(m);
        publications.push_back(line);
        return 0;
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> g(m);
        std::vector<std::string> out;
        // The swap empties the record under the lock, so each call returns just the publications
        // since the previous one.
        out.swap(publications);
        return out;
    }

private:
    std::mutex m;
    std::vector<std::string> publications;
};

// The location texts stand beside the messages under the same parent, which is why reading has to
// tell them apart. Message_0 is short and carries its signature at the end of Subject; Message_1
// is a mail with its lines in Body and no signature.
const char* const kProject
    = "<ZUVO><NALO><Settings><UserTemplates>"
      "<LocationText hidden='1'><Email _='Pumping station A'/><SMS _='Site A'/></LocationText>"
      "<Message_0 Name='Pump' Type='SMS' UseSignature='1'>"
      "<Subject _='Pump &#xae;/Process/P1; at &#xae;/TIMES/Time; / &#xae;/D/UserTemplates/LocationText/SMS;'/>"
      "</Message_0>"
      "<Message_1 Name='Report' Type='Mail' UseSignature='0'><Subject _='Report &#xae;/TIMES/Date;'/>"
      "<Body><E _='Level &#xae;/Process/P1;'/></Body></Message_1>"
      "</UserTemplates></Settings></NALO></ZUVO>";

class MessageModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { messagetest::LoadLanguages("en"); }
    static void TearDownTestSuite() { MLStringTable::ClearGlobal(); }

    void SetUp() override
    {
        // The index operator creates the user on first use. A std::map does not move its elements
        // when others are added, so the addresses given to the manager stay valid.
        for (int id : {3, 4, 10})
            manager.modules[id] = &users[id];
        // The users have to be entered in the manager before the start, so that the module finds
        // its links from the beginning. The Run that follows lets the startup finish before a test
        // acts.
        harness.Start(new MessageModule(), moduletest::ModuleDefOf(moduletest::BundleText(), 6), view, &manager);
        harness.Run();
        project.Parse(Quoted(kProject));

        variableForm = [] {
            xmlistream doc(Quoted("<FormDef Id='Variable'><FormGroup>"
                                  " <FormItem Id='VariableId' Key='1'/><FormItem Id='VariableName'/>"
                                  " <FormItem Id='VariablePath'/><FormItem Id='VariableDevice'/>"
                                  "</FormGroup></FormDef>"));
            FormDef form;
            for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
                form.ReadXml(doc, it);
            return form;
        }();
        variables.SetFormDef(variableForm);
        auto* tank = new Entity("Variable_0", variables.GetFormDef());
        tank->SetValue("VariableName", "Tank");
        // This is the path that the messages of kProject refer to, which lets their references
        // turn into {Tank} once the module gets this book.
        tank->SetValue("VariablePath", "/Process/P1");
        variables.AddEntity(tank);
    }

    MessageModule& Module() { return *harness.module; }
    // What the module's book holds, read on its thread.
    std::string Stored(const std::string& key, const std::string& id)
    {
        // This value comes back when no message has the key, which keeps a missing message apart
        // from one with an empty text.
        std::string value = "(none)";
        // The book belongs to the module's thread, so it is read there. The lambda writes to a
        // local by reference, which relies on Run returning after the lambda has finished.
        harness.Run([&] {
            const Book& book = Module().GetMessages().GetBook();
            auto found = book.Find(key);
            if (found != book.end())
                value = found->second->FindProperty(id)->GetValue();
        });
        return value;
    }
    std::vector<std::string> Keys()
    {
        std::vector<std::string> keys;
        harness.Run([&] {
            for (const auto& [key, message] : Module().GetMessages().GetBook())
                keys.push_back(key);
        });
        return keys;
    }
    void ReadProject()
    {
        // The read has its effect on the module's thread; Run waits for it, so tests can look at
        // the book and the publications straight away.
        Module().ReadProject(project);
        harness.Run();
    }
    // Every user got the same publications.
    std::vector<std::string> Published()
    {
        // Take empties the records, so a call whose result is ignored serves to drop earlier
        // publications before the step under test.
        std::vector<std::string> first = users[3].Take();
        for (int id : {4, 10})
            EXPECT_EQ(users[id].Take(), first) << "user " << id;
        return first;
    }

    // Members are destroyed in reverse order: the harness goes before the manager, the users and
    // the view, which its module was started with and may still call while it ends. The watchdog,
    // declared first, goes last.
    TestWatchdog dog{"message module"};
    MessageView view;
    std::map<int, MessageUser> users;
    LinkedModulesManager manager;
    moduletest::ModuleHarness<MessageModule> harness;
    ZuXMLProject project;
    FormDef variableForm;
    Book variables{"VariableBook", "Variable_"};
};

TEST_F(MessageModuleTest, AProjectIsReadWithoutItsLocationTextsAndPublished)
{
    // Whatever was published during the start is dropped, so the next check sees the publication
    // of the read alone.
    Published();
    ReadProject();
    EXPECT_EQ(Keys(), (std::vector<std::string>{"Message_0", "Message_1"}));
    EXPECT_EQ(Published(), (std::vector<std::string>{"Message_0=Pump,Message_1=Report"}));
    // The previews come with the read, the variables' names with their book.
    EXPECT_EQ(Stored("Message_0", "MessageBodyPreview|SMS"), "Pump " + R + "/Process/P1; at {Time}");
    // The reference still counts until the variable's name replaces it.
    EXPECT_EQ(Stored("Message_0", "MessageBodyCount"), std::to_string(160 - 22 - 3 - 6));
    // No separate Run is needed after this call, because Stored goes through the module's thread
    // itself.
    EXPECT_EQ(Module().OnVariableBook(&variables, 97), 0);
    // The text outside the macros is "Pump " with 5 and " at " with 4 characters, which leaves 160
    // - 9 - 3 - 6 = 142. Before, the 13 characters of the unresolved reference counted too, making
    // 22 and leaving 129. The 3 is the separator " / " and the 6 is "Site A".
    EXPECT_EQ(Stored("Message_0", "MessageBodyCount"), std::to_string(160 - 9 - 3 - 6));
    EXPECT_EQ(Stored("Message_0", "MessageBodyPreview|SMS"), "Pump {Tank} at {Time}");
    EXPECT_EQ(Stored("Message_1", "MessageBodyPreview|Mail"), "Level {Tank}");
    // The new variable names lead to another publication although the keys and message names in it
    // are the same.
    EXPECT_EQ(Published(), (std::vector<std::string>{"Message_0=Pump,Message_1=Report"}));
    // The insertion menu of the three text items, the variable among the
    // built-in macros (no GSM product: no GSM macros).
    for (const char* id : {"MessageBodyPreview|SMS", "MessageSubjectPreview", "MessageBodyPreview|Mail"}) {
        const auto menu = view.recording.Menu(id);
        EXPECT_EQ(menu.count("Tank"), 1u) << id;
        EXPECT_EQ(menu.count("Modem|Date and Time|Date"), 1u) << id;
        EXPECT_EQ(menu.count("Modem|GSM|GSM Operator"), 0u) << id;
    }

    // Written back, the location texts stay as they were.
    ZuXMLProject written;
    // The target starts with the same content, as a project on disk would, so the checks show what
    // writing changes and what it leaves alone.
    written.Parse(Quoted(kProject));
    EXPECT_EQ(Module().WriteProject(written), 0);
    const std::string text = written.GetFileText();
    EXPECT_NE(text.find("<LocationText hidden=\"1\">"), std::string::npos) << text;
    // A Name attribute here would mean that the location texts had been written as if they were a
    // message.
    EXPECT_EQ(text.find("<LocationText hidden=\"1\" Name"), std::string::npos) << text;
    EXPECT_NE(text.find("<Subject _=\"Pump &#xae;/Process/P1; at &#xae;/TIMES/Time; / "
                        "&#xae;/D/UserTemplates/LocationText/SMS;\"/>"),
              std::string::npos)
        << text;
}

TEST_F(MessageModuleTest, AnEditDerivesTheDeviceTextsAndTheTypeSwitchesTheItems)
{
    ReadProject();
    // The variable book has to come before the edit, or {Tank} would be an unknown macro in the
    // text typed below.
    Module().OnVariableBook(&variables, 97);
    Module().OnSelectionChanged("Message_0");
    harness.Run();
    EXPECT_TRUE(view.Menu("EditMessage"));
    Module().OnTask("EditMessage", "");
    harness.Run();
    EXPECT_TRUE(view.Menu("Accept"));
    EXPECT_FALSE(view.Menu("NewMessage"));

    // The text has one known and one unknown macro, to show that the first is converted even
    // though the second makes the message invalid.
    view.recording.UserSets("MessageBodyPreview|SMS", "Tank {Tank} {Nothing}");
    harness.Run();
    // The unknown name is stored with its braces as typed, and the signature is still added behind
    // it as a reference to the location text.
    EXPECT_EQ(view.recording.Text("MessageBody|SMS"),
              "Tank " + R + "/Process/P1; {Nothing} / " + R + "/D/UserTemplates/LocationText/SMS;");
    EXPECT_TRUE(view.recording.Present("MessageReferenceError"));
    EXPECT_EQ(view.recording.Text("MessageReferenceError"), "INVALID VARIABLE(S) IN TEXT!");
    // Outside the braces are "Tank " and one blank, 6 characters, and the signature takes 9, which
    // leaves 145. The unknown macro is left out of the count like a known one.
    EXPECT_EQ(view.recording.Text("MessageBodyCount"), std::to_string(160 - 6 - 9));
    EXPECT_TRUE(view.recording.Present("MessageBodyCount"));

    // The switch happens inside the running edit: the items of the short text vanish, those of the
    // mail appear, and the signature preview changes from the SMS location text to the one for
    // mails.
    view.recording.UserSets("MessageType", "Mail");
    harness.Run();
    for (const char* id : {"MessageBodyPreview|SMS", "MessageBody|SMS", "MessageBodyCount"})
        EXPECT_FALSE(view.recording.Present(id)) << id;
    for (const char* id : {"MessageSubjectPreview", "MessageBodyPreview|Mail", "MessageSubject", "MessageBody|Mail"})
        EXPECT_TRUE(view.recording.Present(id)) << id;
    EXPECT_EQ(view.recording.Text("MessageSignaturePreview"), "Pumping station A");

    // Discarded: the stored message is as it was.
    Module().OnTask("Discard", "");
    harness.Run();
    EXPECT_EQ(Stored("Message_0", "MessageType"), "SMS");
    EXPECT_EQ(Stored("Message_0", "MessageBody|SMS"),
              "Pump " + R + "/Process/P1; at " + R + "/TIMES/Time; / " + R + "/D/UserTemplates/LocationText/SMS;");
    EXPECT_FALSE(view.Menu("Accept"));
    EXPECT_TRUE(view.Menu("NewMessage"));
}

TEST_F(MessageModuleTest, TaskStatesFollowEditingAndTheSelection)
{
    ReadProject();
    // The states build on one another, since the module keeps its state from row to row: editing
    // needs the selection made before it, and discarding needs the edit. The rows cannot be
    // reordered freely.
    struct State {
        const char* where;
        std::function<void()> reach;
        bool editing;
        bool selected;
    } states[] = {
        {"nothing selected", [] {}, false, false},
        {"a message selected", [&] { Module().OnSelectionChanged("Message_1"); }, false, true},
        {"editing", [&] { Module().OnTask("EditMessage", ""); }, true, true},
        {"discarded", [&] { Module().OnTask("Discard", ""); }, false, true},
        {"a new message", [&] { Module().OnTask("NewMessage", ""); }, true, true},
    };
    for (const State& state : states) {
        state.reach();
        harness.Run();
        // Accept and Discard belong to a running edit and NewMessage to the time outside one, so
        // they are opposites. The tasks on an existing message need a selection too, which is why
        // they stay off in the first row.
        EXPECT_EQ(view.Menu("Accept"), state.editing) << state.where;
        EXPECT_EQ(view.Menu("Discard"), state.editing) << state.where;
        EXPECT_EQ(view.Menu("NewMessage"), !state.editing) << state.where;
        for (const char* task : {"DuplicateMessage", "EditMessage", "DeleteMessage"})
            EXPECT_EQ(view.Menu(task), !state.editing && state.selected) << state.where << " " << task;
    }
}

TEST_F(MessageModuleTest, ADeletedMessageIsConfirmedPublishedAndItsKeyNotGivenAgain)
{
    ReadProject();
    Module().OnSelectionChanged("Message_0");
    harness.Run();
    Published();
    // "No" keeps the message.
    view.Answer(UIModuleThread::AnswerNo);
    // The answer is set before the task because the question comes up while the task runs, and the
    // test is then waiting in Run.
    Module().OnTask("DeleteMessage", "");
    harness.Run();
    EXPECT_TRUE(view.rec.Has(view.rec.Take(), "View.MessageBox Message.DeleteItem"));
    EXPECT_EQ(Keys().size(), 2u);

    view.Answer(UIModuleThread::AnswerYes);
    Module().OnTask("DeleteMessage", "");
    harness.Run();
    EXPECT_EQ(Keys(), (std::vector<std::string>{"Message_1"}));
    // Exactly one publication is expected since the records were emptied, so the refused deletion
    // must not have published anything.
    EXPECT_EQ(Published(), (std::vector<std::string>{"Message_1=Report"}));

    Module().OnTask("NewMessage", "");
    harness.Run();
    const std::vector<std::string> after = Keys();
    ASSERT_EQ(after.size(), 2u);
    // Message_0 is free again, but the new message gets the number after the highest one used. It
    // is in the book already, although the edit has not been accepted.
    EXPECT_EQ(after.back(), "Message_2");
}

TEST_F(MessageModuleTest, ProductsShowTheModuleAndTheLocationTextsTheirCounts)
{
    ReadProject();
    // With the variable known, 9 characters of Message_0 lie outside the macros. Without this book
    // the reference would count as well, and the sum at the end would not hold.
    Module().OnVariableBook(&variables, 97);
    // A book without products hides the module, which gives the false that is expected first in
    // the record of the view.
    Module().OnProducts(new Book("ProductBook", "Product_"), "");
    harness.Run();
    FormDef productForm = [] {
        xmlistream doc(Quoted("<FormDef Id='Product'><FormGroup><FormItem Id='ProductId' Key='1'/>"
                              "<FormItem Id='ProductNetType'/></FormGroup></FormDef>"));
        FormDef form;
        for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
            form.ReadXml(doc, it);
        return form;
    }();
    auto* products = new Book("ProductBook", "Product_");
    products->SetFormDef(productForm);
    auto* product = new Entity("Product_0", products->GetFormDef());
    product->SetValue("ProductNetType", "GSM");
    products->AddEntity(product);
    // The publications of the read, the variable book and the empty product book are dropped, so
    // the next check counts what the GSM product alone causes.
    Published();
    Module().OnProducts(products, "");
    harness.Run();
    EXPECT_EQ(view.Shown(), (std::vector<bool>{false, true}));
    // The product reaches the macro tables as well as the visibility: its net type GSM adds the
    // macros that were missing from the menu before.
    EXPECT_EQ(view.recording.Menu("MessageSubjectPreview").count("Modem|GSM|GSM Operator"), 1u);
    EXPECT_EQ(Published().size(), 1u);

    FormDef locationForm = [] {
        xmlistream doc(Quoted("<FormDef Id='LocationSettings'><FormGroup>"
                              "<FormItem Id='SettingsLocationTextSms'/></FormGroup></FormDef>"));
        FormDef form;
        for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
            form.ReadXml(doc, it);
        return form;
    }();
    Entity location(&locationForm);
    location.SetValue("SettingsLocationTextSms", "Site A, north");
    Module().OnSettingsChanged(location);
    harness.Run();
    // "Site A, north" has 13 characters where "Site A" had 6, so 160 - 9 - 3 - 13 = 135 remain.
    // The stored text refers to the location text by path and does not change.
    EXPECT_EQ(Stored("Message_0", "MessageBodyCount"), std::to_string(160 - 9 - 3 - 13));
    // The location texts are not published.
    EXPECT_TRUE(Published().empty());
}

}  // namespace
