/*
 * Checks the four books of the event module (handlers, states, message job templates and incoming
 * call triggers) by calling their operations directly and looking at stored values, offered
 * choices, list refreshes and the handler book handed to the recording user. The fixture tests
 * start with empty books bound to the forms and in SMS mode 0. Variables, messages and contacts
 * reach the books through the Take calls, and projects through the forms, where each ReadProject
 * is followed by AfterProjectRead to fill in what the project does not store. Table tests without
 * a fixture cover the functions that take a stored template or a job text apart.
 */
#include "modules/alarms/eventbooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/zuxmlproject.h"
#include "tests/modules/alarms/eventbooks_fixture.h"
#include "tests/support/xmltext.h"

namespace {

using eventtest::EventBooksFixture;

// The byte 0xAE marks the start of a reference in a subject; a ";" closes it. Project texts in
// ISO-8859-1 spell it "&#xae;".
const std::string kMark(1, '\xAE');

// GoogleTest makes a new object for each test, so no books, recorded calls or refresh counts carry
// over.
class EventBooksTest : public ::testing::Test, public EventBooksFixture { };

// Binding gives each book its name and the key pattern of its form. The books are empty, so NewKey
// shows the first number of each: handlers, states and templates count from 0, triggers from 1.
TEST_F(EventBooksTest, TheFourFormsOfTheBundleTakeTheirBooks)
{
    EXPECT_EQ(bindResult, 0);
    EXPECT_EQ(books.GetHandlers().GetName(), "EventHandlerBook");
    EXPECT_EQ(books.GetStates().GetName(), "EventStateBook");
    EXPECT_EQ(books.GetTemplates().GetName(), "MJTBook");
    EXPECT_EQ(books.GetTriggers().GetName(), "ICTBook");
    // New keys as the forms make them.
    EXPECT_EQ(books.GetHandlers().NewKey(), "EH_0");
    EXPECT_EQ(books.GetStates().NewKey(), "ES_0");
    EXPECT_EQ(books.GetTemplates().NewKey(), "MJT_0");
    EXPECT_EQ(books.GetTriggers().NewKey(), "No1");
    // A long handler read from a project is never cut by its edit.
    const FormItem* jobs = forms.Find("EventHandler")->form.FindItem("EventHandlerJobs");
    ASSERT_NE(jobs, nullptr);
    // A MaxLength of 0 or less sets no limit on the text.
    EXPECT_LE(jobs->MaxLength, 0);
}

// The first append makes the handler, the second adds its text after the first without a
// separator; the line break between the jobs comes from the caller's own "\r\n". Each append
// publishes the book and refreshes the list once.
TEST_F(EventBooksTest, TwoAppendsMakeOneHandlerWithBothTextsAndPublishEachTime)
{
    books.AppendEventHandlerJobs("Alarm_0", "<Set _=\"/P/A\" value=\"1\"/>\r\n");
    books.AppendEventHandlerJobs("Alarm_0", "<SendMail _=\"MessageJobTemplates/Alarm_0\"/>\r\n");
    EXPECT_EQ(Keys(books.GetHandlers()), (std::vector<std::string>{"Alarm_0"}));
    const std::string both = "<Set _=\"/P/A\" value=\"1\"/>\r\n<SendMail _=\"MessageJobTemplates/Alarm_0\"/>\r\n";
    EXPECT_EQ(Value(books.GetHandlers(), "Alarm_0", "EventHandlerJobs"), both);
    ASSERT_EQ(user.calls.size(), 2u);
    // The second publication already carries both texts, so the book is handed out after the
    // change.
    EXPECT_EQ(user.calls[1], (std::vector<std::string>{"Alarm_0=" + both}));
    EXPECT_EQ(List("EventHandler").refreshes, 2);

    // Without a name the handler is offered by its key.
    EXPECT_EQ(Window("ICT").selections["ICTEventHandler"], (FormIf::ChoiceMap{{"Alarm_0", "Alarm_0"}}));
    books.SetEventHandlerName("Alarm_0", "Boiler");
    EXPECT_EQ(Value(books.GetHandlers(), "Alarm_0", "EventHandlerName"), "Boiler");
    // Naming the handler is a change of the book as well and is published, as the third call.
    EXPECT_EQ(user.calls.size(), 3u);
    // The state and trigger forms and lists offer the handler by name.
    for (const char* form : {"EventState", "ICT"}) {
        SCOPED_TRACE(form);
        const std::string item = std::string(form) == "ICT" ? "ICTEventHandler" : "EventStateEventHandler";
        EXPECT_EQ(Window(form).selections[item], (FormIf::ChoiceMap{{"Alarm_0", "Boiler"}}));
        EXPECT_EQ(List(form).columns[item], (FormIf::ChoiceMap{{"Alarm_0", "Boiler"}}));
    }

    // Clearing empties the jobs but keeps the handler, so states and triggers that start it still
    // find it.
    books.ClearEventHandlerJobs("Alarm_0");
    EXPECT_EQ(Value(books.GetHandlers(), "Alarm_0", "EventHandlerJobs"), "");
    books.ClearEventHandlerJobs("Alarm_9");  // no such handler: nothing is made
    EXPECT_EQ(books.GetHandlers().size(), 1u);

    books.DeleteEventHandler("Alarm_9");
    // Still the three calls from before: neither the two clears nor the deletion of an unknown
    // handler publishes anything.
    EXPECT_EQ(user.calls.size(), 3u);
    books.DeleteEventHandler("Alarm_0");
    EXPECT_TRUE(books.GetHandlers().empty());
    ASSERT_EQ(user.calls.size(), 4u);
    // The deletion is published after the handler has gone, so the user sees an empty book, and
    // the choices of the state form are emptied too.
    EXPECT_TRUE(user.calls[3].empty());
    EXPECT_TRUE(Window("EventState").selections["EventStateEventHandler"].empty());
}

// SetEventState takes no handler, because the state starts the one with its own key. The path is
// looked up in the variable book taken before, so "Temp" gives "/PROC/Temp".
TEST_F(EventBooksTest, AStateStartsTheHandlerOfItsOwnKeyAndWatchesItsVariablesPath)
{
    const Book variables = eventtest::Variables({{"Temp", "/PROC/Temp"}, {"Door", "/IO/DI1"}});
    books.TakeVariableBook(&variables);
    // The form offers the variables by name, and the list gets the same choices for its column.
    EXPECT_EQ(Window("EventState").selections["EventStateVariable"].at("Door"), "Name of Door");
    EXPECT_EQ(List("EventState").columns["EventStateVariable"].size(), 2u);

    books.SetEventState("Alarm_3", "Temp", "both", "TRUE");
    EXPECT_EQ(Value(books.GetStates(), "Alarm_3", "EventStateEventHandler"), "Alarm_3");
    EXPECT_EQ(Value(books.GetStates(), "Alarm_3", "EventStateVariable"), "Temp");
    EXPECT_EQ(Value(books.GetStates(), "Alarm_3", "EventStateState"), "both");
    EXPECT_EQ(Value(books.GetStates(), "Alarm_3", "EventStateEnabled"), "TRUE");
    EXPECT_EQ(Value(books.GetStates(), "Alarm_3", "EventStateVariablePath"), "/PROC/Temp");
    EXPECT_TRUE(user.calls.empty());  // states are not published

    // The same key again replaces the values.
    books.SetEventState("Alarm_3", "Door", "low", "FALSE");
    // Still one state, and its path has moved with the variable from "/PROC/Temp" to "/IO/DI1".
    EXPECT_EQ(books.GetStates().size(), 1u);
    EXPECT_EQ(Value(books.GetStates(), "Alarm_3", "EventStateVariablePath"), "/IO/DI1");
    EXPECT_EQ(Value(books.GetStates(), "Alarm_3", "EventStateState"), "low");

    books.DeleteEventState("Alarm_3");
    EXPECT_TRUE(books.GetStates().empty());
}

// Follows one state through three variable books: one with its variable, one without it, and one
// where the variable is back under another path. Validity shows whether the variable is known; the
// path changes only when there is a new one to take.
TEST_F(EventBooksTest, AStateWhoseVariableIsGoneKeepsItsPathAndShowsInvalid)
{
    const Book before = eventtest::Variables({{"Temp", "/PROC/Temp"}});
    books.TakeVariableBook(&before);
    books.SetEventState("Alarm_1", "Temp", "high", "TRUE");
    books.SetEventState("Alarm_2", "", "high", "TRUE");  // no variable: left alone
    ASSERT_TRUE(books.GetStates().GetEntity("Alarm_1").IsValid());
    // Counted after the states are set, so that the differences below come from the variable books
    // alone.
    const int refreshes = List("EventState").refreshes;

    const Book after = eventtest::Variables({{"Door", "/IO/DI1"}});
    books.TakeVariableBook(&after);
    EXPECT_EQ(Value(books.GetStates(), "Alarm_1", "EventStateVariablePath"), "/PROC/Temp")
        << "kept for the project to be written back as it was";
    EXPECT_FALSE(books.GetStates().GetEntity("Alarm_1").IsValid());
    EXPECT_EQ(List("EventState").refreshes, refreshes + 1);

    // The variable back: the path follows.
    const Book again = eventtest::Variables({{"Temp", "/PROC/Temp2"}});
    books.TakeVariableBook(&again);
    EXPECT_EQ(Value(books.GetStates(), "Alarm_1", "EventStateVariablePath"), "/PROC/Temp2");
    EXPECT_TRUE(books.GetStates().GetEntity("Alarm_1").IsValid());

    // Nothing changed: no refresh.
    const int settled = List("EventState").refreshes;
    // The same book once more finds nothing to change, so the list is left as it is.
    books.TakeVariableBook(&again);
    EXPECT_EQ(List("EventState").refreshes, settled);
}

// Mode 0 turns SMS into GSMSMS, mode 1 turns GSMSMS into SMS, and mode 2 leaves both as given.
// Transmissions that are not short messages pass unchanged in the modes they are tried in.
TEST_F(EventBooksTest, TemplatesAdaptShortMessagesToTheSmsMode)
{
    const struct {
        SmsMode mode;
        std::string given;
        std::string stored;
    } cases[] = {
        {0, "SMS", "GSMSMS"},
        {0, "GSMSMS", "GSMSMS"},
        {0, "SMTP", "SMTP"},
        {0, "CityRuf", "CityRuf"},
        {1, "SMS", "SMS"},
        {1, "GSMSMS", "SMS"},
        {1, "SMTP", "SMTP"},
        {1, "TextFax", "TextFax"},
        {2, "SMS", "SMS"},
        {2, "GSMSMS", "GSMSMS"},
        {2, "Express-Email", "Express-Email"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.given);
        // The rule is checked twice: on the function itself, and through the book, which must
        // apply it when a template is stored.
        EXPECT_EQ(AdaptTransmission(c.given, c.mode), c.stored);
        // The mode has to be set before the template, which is stored by the mode in force. The
        // cases share the key Alarm_0, so each one replaces the template of the one before.
        books.SetSmsMode(c.mode);
        books.SetMessageJobTemplate("Alarm_0", "Contact_0", c.given, "Message_0");
        EXPECT_EQ(Value(books.GetTemplates(), "Alarm_0", "MJTTransmission"), c.stored);
    }
}

// A template stores references and not the texts: the recipient is the address path plus the
// contact's key, and subject and body are paths below the messages path. The preview alone holds
// the message's text.
TEST_F(EventBooksTest, ATemplateTakesItsRecipientAndTheMessagesReferences)
{
    const Book messages = eventtest::Messages();
    // The message book must be there before the template is set, since the preview and the kind of
    // message come from it.
    books.TakeMessageBook(&messages);
    books.SetMessageJobTemplate("Alarm_0", "Contact_3", "SMTP", "Message_0");
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_0", "MJTDestination"), "Contact_3");
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_0", "MJTDestinationPath"), "AddressBook/Contact_3");
    // The subject is a marked reference closed by ";", while the body is the bare path.
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_0", "MJTSubject"), kMark + "/D/UserTemplates/Message_0/Subject;");
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_0", "MJTBody"), "/D/UserTemplates/Message_0/Body");
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_0", "MJTSubjectPreview"), "Boiler hot");
    // The sender is filled in without being passed.
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_0", "MJTSender"), "MySelf");

    books.SetMessageJobTemplate("Switch_1", "OA", "SMS", "Message_1");
    // "OA" is no contact but gets its path in the same way as one.
    EXPECT_EQ(Value(books.GetTemplates(), "Switch_1", "MJTDestinationPath"), "AddressBook/OA");
    EXPECT_EQ(Value(books.GetTemplates(), "Switch_1", "MJTTransmission"), "GSMSMS");
    EXPECT_EQ(Value(books.GetTemplates(), "Switch_1", "MJTSubject"), kMark + "/D/UserTemplates/Message_1/Subject;");
    // Message_1 is a short message, so the template gets a subject reference but no body item at
    // all.
    EXPECT_FALSE(books.GetTemplates().GetEntity("Switch_1").IsPresent("MJTBody"));
    EXPECT_TRUE(user.calls.empty());  // templates are not published

    books.DeleteMessageJobTemplate("Alarm_0");
    EXPECT_EQ(Keys(books.GetTemplates()), (std::vector<std::string>{"Switch_1"}));
}

// A new mode rewrites the stored short message templates of the other code and leaves SMTP alone.
// The list is refreshed once per change of mode, however many templates were rewritten.
TEST_F(EventBooksTest, SmsModeChangesOnlyTheOtherShortCodeAndOnlyOnce)
{
    books.SetMessageJobTemplate("Alarm_0", "Contact_0", "GSMSMS", "Message_1");
    books.SetMessageJobTemplate("Alarm_1", "Contact_0", "SMTP", "Message_0");
    books.SetMessageJobTemplate("Alarm_2", "Contact_0", "SMS", "Message_1");  // mode 0: stored as GSMSMS
    const int refreshes = List("MJT").refreshes;

    books.SetSmsMode(0);  // the mode the module starts in: nothing happens
    EXPECT_EQ(List("MJT").refreshes, refreshes);
    // count is used because operator[] would itself add an empty entry for the item.
    EXPECT_EQ(Window("MJT").selections.count("MJTTransmission"), 0u);

    books.SetSmsMode(1);
    EXPECT_EQ(books.GetSmsMode(), 1);
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_0", "MJTTransmission"), "SMS");
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_1", "MJTTransmission"), "SMTP");
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_2", "MJTTransmission"), "SMS");
    // Two templates changed, Alarm_0 and Alarm_2, but the list was refreshed once.
    EXPECT_EQ(List("MJT").refreshes, refreshes + 1);
    // The form offers every transmission of the map again.
    EXPECT_EQ(Window("MJT").selections["MJTTransmission"], mixins.GetTransmissions());

    // Emptied so that any choice offered by the next call would be seen.
    Window("MJT").selections.clear();
    books.SetSmsMode(1);  // the second time changes nothing
    EXPECT_EQ(List("MJT").refreshes, refreshes + 1);
    EXPECT_TRUE(Window("MJT").selections.empty());
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_0", "MJTTransmission"), "SMS");

    // The way back works the same: the SMS stored by mode 1 becomes GSMSMS again, and SMTP is
    // still untouched.
    books.SetSmsMode(0);
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_0", "MJTTransmission"), "GSMSMS");
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_1", "MJTTransmission"), "SMTP");
}

// A trigger's key is "No" plus the lowest free number. Deleting by caller id removes one trigger
// per call, the first in the order of the book, which sorts keys as text.
TEST_F(EventBooksTest, TriggersGetTheLowestFreeNumberAndTheFirstOfACallerGoesFirst)
{
    // No1 .. No10; No2 and No10 share the caller id 555.
    for (int n = 1; n <= 10; ++n)
        books.AddIncomingCallTrigger(n == 2 || n == 10 ? "555" : "10" + std::to_string(n),
                                     "Switch_" + std::to_string(n % 3));
    // The loop gives No1 the caller "101" and No3 "103", while No2 and No10 get "555". The
    // handlers go round by the remainder, so No3 starts Switch_0 and No4 Switch_1.
    EXPECT_EQ(books.GetTriggers().size(), 10u);
    EXPECT_EQ(Value(books.GetTriggers(), "No1", "ICTCallerId"), "101");
    EXPECT_EQ(Value(books.GetTriggers(), "No10", "ICTCallerId"), "555");

    // "No10" sorts before "No2": it goes, "No2" stays.
    books.DeleteIncomingCallTriggerByCallerId("555");
    EXPECT_EQ(books.GetTriggers().FindEntity("No10"), nullptr);
    ASSERT_NE(books.GetTriggers().FindEntity("No2"), nullptr);
    // An unknown caller changes nothing but the list is shown again.
    const int refreshes = List("ICT").refreshes;
    books.DeleteIncomingCallTriggerByCallerId("999");
    EXPECT_EQ(books.GetTriggers().size(), 9u);
    EXPECT_EQ(List("ICT").refreshes, refreshes + 1);

    // The same caller twice gives two triggers; the freed number is taken again.
    books.AddIncomingCallTrigger("555", "Switch_7");
    EXPECT_EQ(Value(books.GetTriggers(), "No10", "ICTEventHandler"), "Switch_7");
    EXPECT_EQ(books.GetTriggers().size(), 10u);
}

// Switch_0 has the triggers No1, No3 and No4. No3 and No4 stand next to each other, so a loop that
// skipped the entry after a removed one would leave No4 behind.
TEST_F(EventBooksTest, RemovingTheTriggersOfAHandlerRemovesEveryOne)
{
    books.AddIncomingCallTrigger("111", "Switch_0");
    books.AddIncomingCallTrigger("222", "Switch_1");
    books.AddIncomingCallTrigger("333", "Switch_0");
    books.AddIncomingCallTrigger("444", "Switch_0");
    books.DeleteIncomingCallTriggerByHandler("Switch_0");
    EXPECT_EQ(Keys(books.GetTriggers()), (std::vector<std::string>{"No2"}));
    // With no trigger left for the handler, the same call changes nothing.
    books.DeleteIncomingCallTriggerByHandler("Switch_0");
    EXPECT_EQ(Keys(books.GetTriggers()), (std::vector<std::string>{"No2"}));
}

// Both functions work on the stored texts alone, without any book, so a template can be shown
// before messages and contacts are known.
TEST(EventTemplateReadTest, MessageNameAndDestinationFromWhatTheTemplateStored)
{
    const std::string path = "/D/UserTemplates";
    // A marked subject loses its "/Subject;" ending, and the name is what follows the last
    // messages path: "/D/UserTemplates/Message_2/Subject;" is cut to "/D/UserTemplates/Message_2"
    // and gives "Message_2". Without the mark the subject is returned whole, even if it looks like
    // a path. The body counts only when the subject is empty.
    const struct {
        std::string subject;
        std::string body;
        std::string name;
    } cases[] = {
        {kMark + "/D/UserTemplates/Message_2/Subject;", "", "Message_2"},
        {kMark + "/D/UserTemplates/Message_2/Subject;", "/D/UserTemplates/Message_2/Body", "Message_2"},
        {"", "Message_7", "Message_7"},  // no subject: the body whole
        {"", "", ""},
        {"Plain subject", "", "Plain subject"},  // no reference mark: the text itself
        {"/D/UserTemplates/Message_2/Subject", "", "/D/UserTemplates/Message_2/Subject"},
        // A reference without "/Subject" names the message without its ";".
        {kMark + "/D/UserTemplates/Message_4;", "", "Message_4"},
        // A reference that ends at the messages path names no message.
        {kMark + "/D/UserTemplates", "", ""},
        {kMark + "/D/UserTemplates/", "", ""},
        {kMark + "/D/UserTemplates/Subject;", "", ""},
        // The last occurrence of the path counts.
        {kMark + "/D/UserTemplates/D/UserTemplates/M_1/Subject;", "", "M_1"},
        // Not under the messages path: the cut subject, whatever the lengths.
        {kMark + "/X/Subject;", "", kMark + "/X"},
        {kMark + "/Elsewhere/Templates/Message_2/Subject;", "", kMark + "/Elsewhere/Templates/Message_2"},
        {kMark, "", kMark},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageNameOfTemplate(c.subject, c.body, path), c.name) << c.subject << " | " << c.body;

    // The destination is whatever follows the last "/", so "A/B/C" gives "C". Without a slash it
    // is the whole text, and after a closing slash it is empty.
    const struct {
        std::string recipient;
        std::string destination;
    } recipients[] = {
        {"AddressBook/Contact_3", "Contact_3"},
        {"OA", "OA"},
        {"AddressBook/OA", "OA"},
        {"A/B/C", "C"},
        {"AddressBook/", ""},
        {"", ""},
    };
    for (const auto& r : recipients)
        EXPECT_EQ(DestinationOfRecipient(r.recipient), r.destination) << r.recipient;
}

// The project stores recipient, subject and body but neither destination nor message name; those
// two are worked out after the read. No message or address book has been taken here, so they come
// from the stored texts alone.
TEST_F(EventBooksTest, AReadProjectGivesTheTemplatesTheirDestinationAndMessageBack)
{
    const std::string text = Quoted("<?xml version='1.0' encoding='iso-8859-1'?><ZUVO><NALO><Settings>"
                                    "<MessageJobTemplates>"
                                    " <Alarm_1 Name='Alarm_1' _='SMTP'><Recipient _='AddressBook/Contact_3'/>"
                                    "  <Sender _='AddressBook/MySelf'/>"
                                    "  <Subject _='&#xae;/D/UserTemplates/Message_2/Subject;'/>"
                                    "  <Body _='/D/UserTemplates/Message_2/Body'/></Alarm_1>"
                                    " <MJT_0 Name='MJT_0' _='GSMSMS'><Recipient _='OA'/>"
                                    "  <Subject _='Hello'/></MJT_0>"
                                    " <MJT_1 Name='MJT_1' _='SMTP'><Recipient _='AddressBook/Contact_1'/>"
                                    "  <Subject _='&#xae;/D/UserTemplates/Message_5;'/></MJT_1>"
                                    "</MessageJobTemplates>"
                                    "<EventHandler><EH_0 Name='Test'><Set _='/P/A' value='1'/></EH_0></EventHandler>"
                                    "</Settings></NALO></ZUVO>");
    ZuXMLProject project;
    project.LoadText(text);
    // The read fills the items the project holds. AfterProjectRead builds on them, so it has to
    // come second.
    forms.ReadProject(project);
    books.AfterProjectRead();

    const struct {
        std::string key;
        std::string destination;
        std::string message;
    } cases[] = {
        {"Alarm_1", "Contact_3", "Message_2"},
        {"MJT_0", "OA", "Hello"},
        {"MJT_1", "Contact_1", "Message_5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Value(books.GetTemplates(), c.key, "MJTDestination"), c.destination);
        EXPECT_EQ(Value(books.GetTemplates(), c.key, "MJTMessageName"), c.message);
    }
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_1", "MJTSender"), "MySelf");
    EXPECT_EQ(Value(books.GetTemplates(), "MJT_0", "MJTTransmission"), "GSMSMS");
    // Searched for and not compared whole, because the handler's text may come back with other
    // white space around its jobs.
    EXPECT_NE(Value(books.GetHandlers(), "EH_0", "EventHandlerJobs").find("<Set _=\"/P/A\" value=\"1\"/>"),
              std::string::npos);
    // The read ends with a publication.
    ASSERT_EQ(user.calls.size(), 1u);
    EXPECT_EQ(Window("ICT").selections["ICTEventHandler"], (FormIf::ChoiceMap{{"EH_0", "Test"}}));
}

// A contact counts as gone when it stood in the address book before and is missing from the new
// one. Its templates then lose destination and recipient and become invalid. "OA" is not a contact
// and stays, while "None" ends with both values empty.
TEST_F(EventBooksTest, AContactThatIsGoneClearsDestinationAndRecipientButTheSenderStays)
{
    const Book before = eventtest::Contacts({"Contact_0", "Contact_1"});
    mixins.SetAddressBook(&before);
    // TakeAddressBook is given no book; it works with the one the mix-in holds, so SetAddressBook
    // must come first.
    books.TakeAddressBook();
    books.SetMessageJobTemplate("Alarm_0", "Contact_0", "SMTP", "Message_0");
    books.SetMessageJobTemplate("Alarm_1", "Contact_1", "SMTP", "Message_0");
    books.SetMessageJobTemplate("Alarm_2", "OA", "SMTP", "Message_0");
    books.SetMessageJobTemplate("Alarm_3", "None", "SMTP", "Message_0");
    const int refreshes = List("MJT").refreshes;

    const Book contacts = eventtest::Contacts({"Contact_1"});
    mixins.SetAddressBook(&contacts);
    books.TakeAddressBook();

    const struct {
        std::string key;
        std::string destination;
        std::string recipient;
    } cases[] = {
        {"Alarm_0", "", ""},  // the deleted contact: the device must not send to it any more
        {"Alarm_1", "Contact_1", "AddressBook/Contact_1"},
        {"Alarm_2", "OA", "AddressBook/OA"},
        {"Alarm_3", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Value(books.GetTemplates(), c.key, "MJTDestination"), c.destination);
        EXPECT_EQ(Value(books.GetTemplates(), c.key, "MJTDestinationPath"), c.recipient);
    }
    EXPECT_FALSE(books.GetTemplates().GetEntity("Alarm_0").IsValid());
    EXPECT_EQ(List("MJT").refreshes, refreshes + 1);
    // Destination choices: the contacts, "OA" and "None", for form and list.
    EXPECT_EQ(Window("MJT").selections["MJTDestination"].size(), 3u);
    EXPECT_EQ(List("MJT").columns["MJTDestination"].size(), 3u);
    EXPECT_EQ(Window("MJT").selections["MJTTransmission"], mixins.GetTransmissions());

    // Nothing broken any more: no refresh.
    books.TakeAddressBook();
    EXPECT_EQ(List("MJT").refreshes, refreshes + 1);

    // A read project comes back without the deleted contact.
    ZuXMLProject project;
    project.LoadText("<ZUVO><NALO><Settings/></NALO></ZUVO>");
    // The destination is worked out from the recipient on reading. Had only the destination been
    // cleared, the stored "AddressBook/Contact_0" would bring Contact_0 back here.
    books.GetTemplates().WriteProject(project);
    forms.ReadProject(project);
    books.AfterProjectRead();
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_0", "MJTDestination"), "");
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_1", "MJTDestination"), "Contact_1");
}

// Each field narrows the next: the destination decides which transmissions are offered, the
// transmission which messages, and the message fills subject and body. TemplateChanged is given
// the changed item and does the step that belongs to it.
TEST_F(EventBooksTest, TheTemplateFormFollowsDestinationTransmissionAndMessage)
{
    const Book contacts = eventtest::Contacts({"Contact_0"});
    mixins.SetAddressBook(&contacts);
    const Book messages = eventtest::Messages();
    books.TakeMessageBook(&messages);
    FormEntry* entry = forms.Find("MJT");
    ASSERT_NE(entry, nullptr);
    // The record stands outside the book, as one still being edited; TemplateChanged reads its
    // values and writes to the window.
    Entity mjt("MJT_0", &entry->form);
    const FormItem* destination = entry->form.FindItem("MJTDestination");
    const FormItem* transmissionItem = entry->form.FindItem("MJTTransmission");
    const FormItem* message = entry->form.FindItem("MJTMessageName");
    ASSERT_TRUE(destination && transmissionItem && message);
    ChoiceForm& form = Window("MJT");

    mjt.SetValue("MJTDestination", "OA");
    books.TemplateChanged(mjt, destination);
    // "OA" is offered every transmission of the map, whereas Contact_0 below has only an e-mail
    // address and is offered SMTP alone.
    EXPECT_EQ(form.selections["MJTTransmission"], mixins.GetTransmissions());
    ASSERT_EQ(form.texts.size(), 1u);
    EXPECT_EQ(form.texts[0], (ChoiceForm::ItemValue{"MJTDestinationPath", "AddressBook/OA", true}));
    // Choosing a destination does not touch the messages yet; they wait for the transmission.
    EXPECT_EQ(form.selections.count("MJTMessageName"), 0u);

    mjt.SetValue("MJTDestination", "Contact_0");
    books.TemplateChanged(mjt, destination);
    EXPECT_EQ(form.selections["MJTTransmission"], (FormIf::ChoiceMap{{"SMTP", "SMTP"}}));
    EXPECT_EQ(form.texts.back().value, "AddressBook/Contact_0");

    mjt.SetValue("MJTTransmission", "GSMSMS");
    books.TemplateChanged(mjt, transmissionItem);
    // GSMSMS offers the short message and SMTP, below, the mail; each replaces the choice of the
    // other.
    EXPECT_EQ(form.selections["MJTMessageName"], (FormIf::ChoiceMap{{"Message_1", "Name of Message_1"}}));
    mjt.SetValue("MJTTransmission", "SMTP");
    books.TemplateChanged(mjt, transmissionItem);
    EXPECT_EQ(form.selections["MJTMessageName"], (FormIf::ChoiceMap{{"Message_0", "Name of Message_0"}}));
    // Up to here only choices and one text were set. Subject, body and previews are written once a
    // message is chosen.
    EXPECT_TRUE(form.properties.empty());

    mjt.SetValue("MJTMessageName", "Message_0");
    books.TemplateChanged(mjt, message);
    ASSERT_EQ(form.properties.size(), 4u);
    EXPECT_EQ(form.properties[2],
              (ChoiceForm::ItemValue{"MJTSubject", kMark + "/D/UserTemplates/Message_0/Subject;", true}));

    // The whole record: all three steps, and the layout each time.
    form.selections.clear();
    form.texts.clear();
    const int layouts = form.layouts;
    // No item means that the whole record is shown, so no step can be left out.
    books.TemplateChanged(mjt, nullptr);
    EXPECT_EQ(form.selections.count("MJTTransmission"), 1u);
    EXPECT_EQ(form.selections.count("MJTMessageName"), 1u);
    EXPECT_EQ(form.texts.size(), 1u);
    EXPECT_EQ(form.layouts, layouts + 1);

    // A record of another form is left alone.
    Entity handler("EH_0", &forms.Find("EventHandler")->form);
    form.selections.clear();
    books.TemplateChanged(handler, nullptr);
    EXPECT_TRUE(form.selections.empty());
}

// An entry is recognised in two ways: by a key that begins like those of the alarm and switching
// modules, or because it was made through the calls those modules use. A trigger's own key says
// nothing, so a trigger is also judged by the handler it starts.
TEST_F(EventBooksTest, EntriesOfTheAlarmAndSwitchingModulesAreRecognised)
{
    // Neither "Ventilate" nor "MJT_4" has a telling key, so these two are known only because they
    // came through the calls.
    books.AppendEventHandlerJobs("Ventilate", "<Set _=\"/P/F\" value=\"1\"/>");  // a command-word handler
    books.SetMessageJobTemplate("MJT_4", "OA", "SMTP", "Message_0");
    books.AddIncomingCallTrigger("555", "Ventilate");
    // Added straight to the book, as an entry of the user's own, and therefore not recognised.
    books.GetHandlers().AddEntity(new Entity("EH_0", books.GetHandlers().GetFormDef()));
    // With an empty key the book picks the next one itself: No2, since No1 is taken by the trigger
    // above.
    auto* own = new Entity("", books.GetTriggers().GetFormDef());
    own->SetValue("ICTEventHandler", "EH_0");
    books.GetTriggers().AddEntity(own);  // No2, made here
    auto* read = new Entity("", books.GetTriggers().GetFormDef());
    read->SetValue("ICTEventHandler", "Switch_3");
    books.GetTriggers().AddEntity(read);  // No3, as a read project holds it

    // Alarm_2, Switch_0 and Switch_5 are in none of the books here, so for them the key is enough.
    // No9 does not exist and has no handler to judge by; an unknown form gives false whatever the
    // key.
    const struct {
        std::string form;
        std::string key;
        bool derived;
    } cases[] = {
        {"EventHandler", "Ventilate", true},
        {"EventHandler", "EH_0", false},
        {"EventHandler", "Alarm_2", true},
        {"EventHandler", "Switch_0", true},
        {"EventState", "Alarm_2", true},
        {"EventState", "ES_0", false},
        {"MJT", "MJT_4", true},
        {"MJT", "Switch_5", true},
        {"MJT", "MJT_0", false},
        {"ICT", "No1", true},
        {"ICT", "No2", false},
        {"ICT", "No3", true},
        {"ICT", "No9", false},
        {"Other", "Alarm_2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(books.IsDerived(c.form, c.key), c.derived) << c.form << " " << c.key;

    // Deleting the handler also forgets that it was made through the calls, so a later one of that
    // name counts as the user's own.
    books.DeleteEventHandler("Ventilate");
    EXPECT_FALSE(books.IsDerived("EventHandler", "Ventilate"));
    books.AfterReset();
    EXPECT_FALSE(books.IsDerived("MJT", "MJT_4"));
    // The reset forgets the remembered entries but not the rule for keys.
    EXPECT_TRUE(books.IsDerived("MJT", "Alarm_4"));
}

// The event module writes its entries back as it read them: a state whose
// variable and a template whose contact it does not know (the books not
// come yet, or the project lacks them) keep their path and recipient, and
// an alarm's entries rebuilt unchanged (as Cancel on its form rebuilds
// them: removed, then set anew) stay where they stand, before the
// switching rule's.
TEST_F(EventBooksTest, EntriesComeBackAsTheyWereReadWhateverIsKnownAndWhateverIsRebuilt)
{
    const Book messages = eventtest::Messages();
    books.TakeMessageBook(&messages);
    const Book known = eventtest::Variables({{"Var_0", "/Process/PV/Variable_0"}});
    books.TakeVariableBook(&known);
    // Used twice, first to make the entries and later to rebuild them, so both passes set exactly
    // the same values. Contact_9 is in no address book of this test.
    auto makeAlarm = [&] {
        books.SetEventState("Alarm_0", "Var_0", "both", "TRUE");
        books.AppendEventHandlerJobs("Alarm_0", "<SendMail _=\"MessageJobTemplates/Alarm_0\"/>\r\n");
        books.SetEventHandlerName("Alarm_0", "Level");
        books.SetMessageJobTemplate("Alarm_0", "Contact_9", "SMTP", "Message_0");
    };
    makeAlarm();
    // The switching rule's entries are made after the alarm's, so a rebuild that moved the alarm
    // behind them would change the written text.
    books.AppendEventHandlerJobs("Switch_0", "<SendMail _=\"MessageJobTemplates/Switch_0\"/>\r\n");
    books.SetMessageJobTemplate("Switch_0", "OA", "SMTP", "Message_0");
    ZuXMLProject project;
    project.LoadText("<ZUVO><NALO><Settings/></NALO></ZUVO>");
    forms.WriteProject(project);
    const std::string written = project.GetFileText();
    // Makes sure that the text used for comparison holds the path and the recipient at all;
    // otherwise the steps below could agree on a project that lacks them.
    ASSERT_NE(written.find("/Process/PV/Variable_0"), std::string::npos) << written;
    ASSERT_NE(written.find("AddressBook/Contact_9"), std::string::npos) << written;

    forms.ReadProject(project);
    books.AfterProjectRead();
    const Book none = eventtest::Variables({});
    const Book contacts = eventtest::Contacts({"Contact_0"});
    // The steps build on each other: each starts from the books as the step before left them, and
    // after each one the project is written and compared whole.
    const struct {
        const char* after;
        std::function<void()> step;
    } steps[] = {
        {"the read", [] {}},
        {"a variable book without the variable",
         [&] {
             books.TakeVariableBook(&none);
             // The state is marked invalid, yet the comparison after this step still demands its
             // old path in the project.
             EXPECT_FALSE(books.GetStates().GetEntity("Alarm_0").IsValid());
         }},
        {"an address book without the contact",
         [&] {
             // Contact_9 was in no address book taken so far, so it is unknown and not deleted,
             // and its recipient stays. The test above, where a contact stood in the earlier book,
             // shows the other case, in which the recipient is cleared.
             mixins.SetAddressBook(&contacts);
             books.TakeAddressBook();
         }},
        {"the variable back", [&] { books.TakeVariableBook(&known); }},
        {"the alarm's entries rebuilt",
         [&] {
             books.DeleteEventHandler("Alarm_0");
             books.DeleteEventState("Alarm_0");
             books.DeleteMessageJobTemplate("Alarm_0");
             makeAlarm();
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.after);
        s.step();
        forms.WriteProject(project);
        EXPECT_EQ(project.GetFileText(), written);
    }
}

// A stored subject that no choice of a message gives (text around the
// reference, a text of its own, the mark as a UTF-8 file spells it) is
// written back as it was read, whether the message book comes and whether
// the template is shown; the user's choice of a message makes the subject
// its reference.
TEST_F(EventBooksTest, ASubjectNoChoiceGivesStaysAsReadUntilTheUserChoosesAMessage)
{
    // Alarm_0 has text around its reference, Alarm_1 the mark as the two bytes C2 AE, Alarm_2 a
    // text of its own, and Alarm_3 a reference without "/Subject". Alarm_4 is the plain form that
    // choosing Message_0 gives, for comparison.
    const std::string text = Quoted("<?xml version='1.0' encoding='iso-8859-1'?><ZUVO><NALO><Settings>"
                                    "<MessageJobTemplates>"
                                    " <Alarm_0 _='SMTP'><Recipient _='AddressBook/Contact_0'/>"
                                    "  <Sender _='AddressBook/MySelf'/>"
                                    "  <Subject _='Alarm: &#xae;/D/UserTemplates/Message_0/Subject; now'/>"
                                    "  <Body _='/D/UserTemplates/Message_0/Body'/></Alarm_0>"
                                    " <Alarm_1 _='SMTP'><Recipient _='AddressBook/Contact_0'/>"
                                    "  <Sender _='AddressBook/MySelf'/>"
                                    "  <Subject _='&#xc2;&#xae;/D/UserTemplates/Message_0/Subject;'/></Alarm_1>"
                                    " <Alarm_2 _='SMTP'><Recipient _='OA'/><Sender _='AddressBook/MySelf'/>"
                                    "  <Subject _='Hello'/><Body _='/D/Elsewhere'/></Alarm_2>"
                                    " <Alarm_3 _='SMTP'><Recipient _='OA'/><Sender _='AddressBook/MySelf'/>"
                                    "  <Subject _='&#xae;/D/UserTemplates/Message_0;'/></Alarm_3>"
                                    " <Alarm_4 _='SMTP'><Recipient _='OA'/><Sender _='AddressBook/MySelf'/>"
                                    "  <Subject _='&#xae;/D/UserTemplates/Message_0/Subject;'/>"
                                    "  <Body _='/D/UserTemplates/Message_0/Body'/></Alarm_4>"
                                    "</MessageJobTemplates>"
                                    "</Settings></NALO></ZUVO>");
    ZuXMLProject project;
    project.LoadText(text);
    // The comparison uses the project's own text after loading and not the literal, whose layout
    // may differ from what the project gives out.
    const std::string read = project.GetFileText();
    forms.ReadProject(project);
    books.AfterProjectRead();
    const Book messages = eventtest::Messages();
    FormEntry* entry = forms.Find("MJT");
    ASSERT_NE(entry, nullptr);
    // The message book comes twice because a second pass would work on whatever the first had
    // altered.
    const struct {
        const char* after;
        std::function<void()> step;
    } steps[] = {
        {"the read", [] {}},
        {"the message book", [&] { books.TakeMessageBook(&messages); }},
        {"the message book again", [&] { books.TakeMessageBook(&messages); }},
        {"each template shown",
         [&] {
             // Showing a template passes no changed item, and this must not count as a choice of a
             // message, though the message name is set for the form.
             for (auto& [key, mjt] : books.GetTemplates())
                 books.TemplateChanged(*mjt, nullptr);
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.after);
        s.step();
        forms.WriteProject(project);
        EXPECT_EQ(project.GetFileText(), read);
    }
    // The plain reference shows the message's previews.
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_4", "MJTSubjectPreview"), "Boiler hot");

    Entity& chosen = books.GetTemplates().GetEntity("Alarm_0");
    chosen.SetValue("MJTMessageName", "Message_0");
    // Here the message item is passed, which marks the user's own choice; now the reference
    // replaces the stored subject together with the text around it.
    books.TemplateChanged(chosen, entry->form.FindItem("MJTMessageName"));
    EXPECT_EQ(Value(books.GetTemplates(), "Alarm_0", "MJTSubject"), kMark + "/D/UserTemplates/Message_0/Subject;");
    forms.WriteProject(project);
    EXPECT_NE(project.GetFileText().find("<Subject _=\"&#xae;/D/UserTemplates/Message_0/Subject;\"/>"),
              std::string::npos);
    // Alarm_0 was the only template with this text, so its absence shows that the old subject has
    // gone.
    EXPECT_EQ(project.GetFileText().find("Alarm: "), std::string::npos);
}

// CheckJobText returns an empty string for a good text and otherwise a message naming the line. It
// is strict about form (double quotes, closed elements, no loose text, known entities) but does
// not judge the element names, so "<A/>" passes.
TEST(EventJobTextTest, OnlyWellFormedJobsPass)
{
    // Nothing and mere white space are good, since a handler may have no jobs. Text between or
    // inside elements is refused, comments are let through and an XML declaration is not.
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"", true},
        {"  \r\n ", true},
        {"<SendMail _=\"MessageJobTemplates/Alarm_0\"/>", true},
        {"<Set _=\"/P/A\" value=\"1\"/>\r\n <SendMail _=\"M/K\">\r\n  <OnError _=\"Alarm_1\"/>\r\n </SendMail>\r\n",
         true},
        {"<Set _=\"/P/A\" value=\"\xAE~/P1;\"/>", true},
        {"<Set _=\"a &amp; b\"/>", true},
        {"<!-- note --><Set _=\"x\"/>", true},
        {"<SendMail _=\"a\">", false},           // not closed
        {"<A></B>", false},                      // closes another element
        {"</A>", false},                         // closes nothing
        {"<A _=\"x/>", false},                   // value not closed
        {"<A _='x'/>", false},                   // single quotes
        {"<A _=x/>", false},                     // no quotes
        {"abc", false},                          // text would be lost
        {"<A/>junk", false},                     // text after the jobs
        {"<A>text</A>", false},                  // text inside
        {"<A _=\"1\" _=\"2\"/>", false},         // attribute twice
        {"<A _=\"&foo;\"/>", false},             // unknown entity
        {"<A _=\"a & b\"/>", false},             // bare ampersand
        {"<?xml version=\"1.0\"?><A/>", false},  // declaration
        {"<A _=\"1\"b=\"2\"/>", false},          // no blank between attributes
        {"<1A/>", false},                        // bad name
        {"<A _=\"<\"/>", false},
        {"<!-- open <A/>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckJobText(c.text).empty(), c.ok) << c.text << " -> " << CheckJobText(c.text);
    EXPECT_EQ(CheckJobText("<A/>\r\n<B>\r\n"), "line 2: <B> is not closed");
}

}  // namespace

namespace {

// Takes handler, trigger and state through a write, a reset and a read, and then writes them again
// to see that nothing has shifted on the way.
TEST_F(EventBooksTest, HandlerJobsComeBackFromTheProjectAsTheyWentAndPassTheCheck)
{
    // The second job has an element inside it, so the nesting must survive the project as well as
    // the plain job.
    const std::string jobs
        = "<Set _=\"/Process/IO/DO1\" value=\"1\"/>\r\n"
          "<SendMail _=\"MessageJobTemplates/Alarm_0\">\r\n <OnError _=\"Alarm_1\"/>\r\n</SendMail>\r\n";
    books.AppendEventHandlerJobs("Alarm_0", jobs);
    books.SetEventHandlerName("Alarm_0", "Boiler");
    books.AddIncomingCallTrigger("0301234*", "Alarm_0");
    books.SetEventState("Alarm_0", "Temp", "both", "TRUE");
    ZuXMLProject project;
    project.LoadText("<ZUVO><NALO><Settings/></NALO></ZUVO>");
    forms.WriteProject(project);
    const std::string written = project.GetFileText();
    EXPECT_NE(written.find("<IncomingCallTrigger>"), std::string::npos) << written;
    // The caller id goes into the nameless attribute "_" and the handler into "event"; the "*" is
    // kept as an ordinary character.
    EXPECT_NE(written.find("<No1 _=\"0301234*\" event=\"Alarm_0\"/>"), std::string::npos) << written;
    EXPECT_NE(written.find("<ProcessVar"), std::string::npos) << written;

    // forms.Reset empties the books and AfterReset lets EventBooks follow. The check below makes
    // sure that what is found later came from the project and was not left over.
    forms.Reset();
    books.AfterReset();
    ASSERT_TRUE(books.GetHandlers().empty());
    forms.ReadProject(project);
    books.AfterProjectRead();
    const std::string back = Value(books.GetHandlers(), "Alarm_0", "EventHandlerJobs");
    // The text read back must pass the check that the user's own input has to pass, or an
    // unchanged handler could not be accepted again.
    EXPECT_EQ(CheckJobText(back), "") << back;
    EXPECT_NE(back.find("<Set _=\"/Process/IO/DO1\" value=\"1\"/>"), std::string::npos) << back;
    EXPECT_NE(back.find("<OnError _=\"Alarm_1\"/>"), std::string::npos) << back;
    EXPECT_EQ(Value(books.GetHandlers(), "Alarm_0", "EventHandlerName"), "Boiler");
    EXPECT_EQ(Value(books.GetTriggers(), "No1", "ICTCallerId"), "0301234*");
    EXPECT_EQ(Value(books.GetTriggers(), "No1", "ICTEventHandler"), "Alarm_0");
    EXPECT_EQ(Value(books.GetStates(), "Alarm_0", "EventStateState"), "both");
    EXPECT_EQ(Value(books.GetStates(), "Alarm_0", "EventStateEventHandler"), "Alarm_0");

    // Written again, the project is the same.
    ZuXMLProject again;
    // A new project with the same empty settings, so the equality cannot come from text left by
    // the first write.
    again.LoadText("<ZUVO><NALO><Settings/></NALO></ZUVO>");
    forms.WriteProject(again);
    EXPECT_EQ(again.GetFileText(), written);
}

}  // namespace
