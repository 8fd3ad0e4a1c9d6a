// The switching module on its bundle definition: the form logic of both
// forms, the published books, the tasks, and what accepting, discarding
// and deleting a rule ask of the event module.
#include "modules/alarms/switchingmodule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/msgboxflags.h"
#include "tests/modules/alarms/switching_fixture.h"
#include "tests/support/watchdog.h"

namespace {

using switchtest::R;

// Drives a running module the way a user does, through tasks and form items, and then looks at the
// form, the stored rules, the message boxes and the recorded event calls. Each test gets its own
// module, while the language table is shared by the suite. Both bases have a member named Run, so
// the using declaration picks the fixture's and keeps plain calls to Run unambiguous.
class SwitchingModuleTest : public ::testing::Test, public switchtest::SwitchingModuleFixture {
protected:
    using SwitchingModuleFixture::Run;
    // The language table is loaded once for the suite, before the first module is built, and
    // cleared after the last test so that later suites do not inherit it.
    static void SetUpTestSuite() { switchtest::LoadLanguages("en"); }
    static void TearDownTestSuite() { MLStringTable::ClearGlobal(); }

    void SetUp() override
    {
        // Each test starts with the standard variables and a password. Without the password a
        // message rule would be refused with "SwitchPasswordMissing" before the point a test is
        // after.
        Publish(switchtest::StandardVariables());
        // The password of command messages, from the project.
        ReadProject("<AccRights><User><Def_Message Plain='Secret4Pump'/></User></AccRights>");
    }

    // A new rule of that type, open in the form.
    void NewRule(const std::string& type)
    {
        // The type is set first because it decides which other items are present. Items set
        // afterwards thus land in a form that shows them.
        Task("NewSwitch");
        UserSets("SwitchType", type);
    }
    // Accepts the open rule; the calls the event module got.
    std::vector<std::string> Accept()
    {
        // Drops the calls made so far, so the result holds just what the accept caused. An empty
        // result means that the rule was refused before the event module was touched.
        events.Take();
        Task("Accept");
        return events.Take();
    }
    std::vector<std::string> BoxKeys()
    {
        std::vector<std::string> keys;
        for (const switchtest::Box& b : view.TakeBoxes())
            keys.push_back(b.key);
        return keys;
    }

    // The rules of most tests: Switch_0 calls from 555 switch the pump on,
    // Switch_1 is the command "Pump_on" with a level parameter.
    static constexpr const char* kRules
        = "<Advanced><Books><SwitchBook>"
          "<Switch_0 Type='CallerId' CallerId='555' Mode='Value' Variable='Pump' Value='1' ConfirmContact='None'/>"
          "<Switch_1 Type='SMS' Command='Pump_on' Mode='Parameter' Variable1='Level' Variable2='None'"
          " ConfirmContact='None'/>"
          "</SwitchBook></Books></Advanced>"
          "<AccRights><User><Def_Message Plain='Secret4Pump'/></User></AccRights>";
};

// Plays one long session in a single form. A step lists only the items it is about, so an item it
// leaves out is not checked there.
TEST_F(SwitchingModuleTest, TheItemsShownFollowTypeModeAndVariables)
{
    TestWatchdog dog("switch form presence");
    Task("NewSwitch");
    moduletest::RecordingForm& form = Form();
    // Without a type the form offers neither kind of mode, no variable and no confirmation.
    for (const char* id : {"SwitchCallerId", "SwitchCommand", "SwitchConfirmContact", "SwitchVariable",
                           "SwitchVariable1", "SwitchMode|CallerId", "SwitchMode|Message"})
        EXPECT_FALSE(form.Present(id)) << "untyped: " << id;

    // The steps build on each other, so their order matters. When SwitchVariable1 becomes "None",
    // for instance, SwitchVariable2 still holds "Speed" from the step before, and yet items 2 to 4
    // must vanish. "Gone" names a variable the book does not have: its kind is unknown, so neither
    // value item appears.
    const struct {
        const char* item;
        const char* value;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } steps[] = {
        {"SwitchType",
         "CallerId",
         {"SwitchCallerId", "SwitchCallerIdHint", "SwitchMode|CallerId", "SwitchConfirmContact", "SwitchVariable"},
         {"SwitchCommand", "SwitchMessagePreview", "SwitchMode|Message", "SwitchVariable1"}},
        {"SwitchVariable", "Pump", {"SwitchValue|Bit"}, {"SwitchValue|Int"}},
        {"SwitchVariable", "Level", {"SwitchValue|Int"}, {"SwitchValue|Bit"}},
        {"SwitchVariable", "Gone", {}, {"SwitchValue|Int", "SwitchValue|Bit"}},
        {"SwitchType",
         "SMS",
         {"SwitchCommand", "SwitchMessagePreview", "SwitchMode|Message", "SwitchVariable1"},
         {"SwitchCallerId", "SwitchMode|CallerId", "SwitchVariable", "SwitchVariable2"}},
        {"SwitchVariable1", "Level", {"SwitchVariable2"}, {"SwitchVariable3"}},
        {"SwitchVariable2", "Speed", {"SwitchVariable3"}, {"SwitchVariable4"}},
        {"SwitchVariable1", "None", {}, {"SwitchVariable2", "SwitchVariable3", "SwitchVariable4"}},
        {"SwitchMode|Message",
         "None",
         {"SwitchConfirmContact"},
         {"SwitchVariable", "SwitchVariable1", "SwitchValue|Int", "SwitchValue|Bit"}},
        {"SwitchMode|Message", "Value", {"SwitchVariable"}, {"SwitchVariable1"}},
    };
    // Each failure names the step and the item, since one wrong step can make the later ones fail
    // too.
    for (const auto& step : steps) {
        UserSets(step.item, step.value);
        for (const char* id : step.present)
            EXPECT_TRUE(form.Present(id)) << step.item << "=" << step.value << ": " << id;
        for (const char* id : step.absent)
            EXPECT_FALSE(form.Present(id)) << step.item << "=" << step.value << ": " << id;
    }
}

// Type and mode both change the choices, so the map is fetched again after the changes. "OA" is
// offered once the rule is a message, and "None" is withdrawn once the mode is "None", as a rule
// that sets nothing must at least answer.
TEST_F(SwitchingModuleTest, TheConfirmationContactsFollowTypeAndMode)
{
    TestWatchdog dog("confirmation contacts");
    NewRule("CallerId");
    FormIf::ChoiceMap contacts = Form().Choices("SwitchConfirmContact");
    EXPECT_EQ(contacts.count("OA"), 0u) << "a caller gets no answer to a call";
    EXPECT_EQ(contacts.count("None"), 1u);
    UserSets("SwitchType", "SMS");
    UserSets("SwitchMode|Message", "None");
    contacts = Form().Choices("SwitchConfirmContact");
    EXPECT_EQ(contacts.count("OA"), 1u);
    EXPECT_EQ(contacts.count("None"), 0u) << "a status request is answered";
    // The sender is answered the way the command came.
    UserSets("SwitchConfirmContact", "OA");
    // With "OA" chosen the transmission is filled in by the module and locked, while the message
    // to send remains the user's choice.
    EXPECT_FALSE(Form().Enabled("SwitchConfirmTransmission"));
    EXPECT_EQ(Form().Text("SwitchConfirmTransmission"), "SMS");
    EXPECT_TRUE(Form().Present("SwitchConfirmMessageName"));
}

TEST_F(SwitchingModuleTest, OnlyWritableVariablesAreOfferedAndOnlyTheLaterOnesMayStayUnused)
{
    TestWatchdog dog("variable filter");
    // Temp is missing because its access is "R", while Speed with "RWA" is in. No task is run
    // first: the choices are there as soon as SetUp has published the variables.
    const FormIf::ChoiceMap writable
        = {{"Level", "Name of Level"}, {"Pump", "Name of Pump"}, {"Speed", "Name of Speed"}};
    EXPECT_EQ(Form().Choices("SwitchVariable"), writable);
    EXPECT_EQ(Form().Choices("SwitchVariable1"), writable);
    // The first parameter has no "None", since a parameter rule needs at least one variable. The
    // later three offer it, and the list shows it as an empty cell instead of the text from the
    // form.
    FormIf::ChoiceMap optional = writable;
    optional["None"] = "(Don't use)";
    for (const char* id : {"SwitchVariable2", "SwitchVariable3", "SwitchVariable4"}) {
        EXPECT_EQ(Form().Choices(id), optional) << id;
        EXPECT_EQ(List().Column(id).at("None"), "") << id;
    }
}

// The value of a variable with only its first value given gets no range:
// the variable allows any value from there up (the check before accepting
// judges it); a variable with both ends gives the value its range.
TEST_F(SwitchingModuleTest, OnlyAVariableWithBothEndsGivesTheValueARange)
{
    TestWatchdog dog("value range");
    // Replaces the book from SetUp. Floor begins at 10 and has no last value, Level has both ends.
    Publish(switchtest::Variables({{"Floor", "/Process/P/Floor", "RW", false, "10", ""},
                                   {"Level", "/Process/P/Level", "RW", false, "0", "100"}}));
    NewRule("CallerId");
    UserSets("SwitchVariable", "Floor");
    EXPECT_TRUE(Form().Present("SwitchValue|Int"));
    // An empty text stands for no range at all. Level comes second to show that a range is set
    // after a variable without one, in the same open form.
    EXPECT_EQ(Form().Range("SwitchValue|Int"), "");
    UserSets("SwitchVariable", "Level");
    EXPECT_EQ(Form().Range("SwitchValue|Int"), "0..100");
}

// Follows one password change through three places: the stored rules, a rule opened for editing
// and a rule that is being made.
TEST_F(SwitchingModuleTest, ThePasswordReachesThePreviewsOfMessageRulesOnly)
{
    TestWatchdog dog("password previews");
    ReadProject(kRules);
    // The parts are password, command and parameter. Variable1 is Level and gives "P1", while
    // Variable2 is "None" and gives nothing.
    EXPECT_EQ(Stored("Switch_1", "SwitchMessagePreview"), "Secret4Pump Pump_on P1");
    Task("IncomingSettings");
    // Setting the item is enough, no accept is needed. The stored rules take over the new password
    // at once.
    UserSets("SettingsPassword", "Other4Pump", "IncomingSettings");
    EXPECT_EQ(Stored("Switch_1", "SwitchMessagePreview"), "Other4Pump Pump_on P1");
    // A caller rule has no command to send, so its preview stays empty whatever the password is.
    EXPECT_EQ(Stored("Switch_0", "SwitchMessagePreview"), "");
    // The open form shows the new password too.
    Select("Switch_1");
    Task("EditSwitch");
    EXPECT_EQ(Form().Text("SwitchMessagePreview"), "Other4Pump Pump_on P1");
    // Ends the edit, so that the new rule below starts from a form that is not being edited.
    Task("Discard");
    // A new rule's preview follows its command and parameters.
    NewRule("SMS");
    UserSets("SwitchCommand", "Road_on");
    EXPECT_EQ(Form().Text("SwitchMessagePreview"), "Other4Pump Road_on");
    UserSets("SwitchVariable1", "Level");
    EXPECT_EQ(Form().Text("SwitchMessagePreview"), "Other4Pump Road_on P1");
    // Mode "None" takes no parameters, so "P1" drops out although Level had been chosen for
    // SwitchVariable1 just before.
    UserSets("SwitchMode|Message", "None");
    EXPECT_EQ(Form().Text("SwitchMessagePreview"), "Other4Pump Road_on");
}

TEST_F(SwitchingModuleTest, TheRingCounterHintAndTheAnswerProviderFollowTheirSettings)
{
    TestWatchdog dog("incoming settings");
    Task("IncomingSettings");
    // The hint belongs to the value 0 alone of the two tried here. Setting 3 afterwards shows that
    // it also goes away again.
    UserSets("SettingsRingCounter", "0", "IncomingSettings");
    EXPECT_TRUE(Form("IncomingSettings").Present("SettingsRingCounterHint"));
    UserSets("SettingsRingCounter", "3", "IncomingSettings");
    EXPECT_FALSE(Form("IncomingSettings").Present("SettingsRingCounterHint"));

    // Stands in for the settings another module would send: one item is enough here. The
    // definition is declared outside the loop because the entities built on it refer to it.
    FormDef network;
    {
        xmlistream doc(Quoted("<FormDef Id='Network'><FormGroup Id='N'><FormItem Id='SettingsNetwork'/>"
                              "</FormGroup></FormDef>"));
        for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
            network.ReadXml(doc, it);
    }
    const struct {
        const char* net;
        const char* provider;
    } cases[] = {{"GSM", "GSM"}, {"Analog", "AnnyWay"}, {"ISDN", "AnnyWay"}, {"ISDN+FAX", "AnnyWay"}};
    for (const auto& c : cases) {
        // A fresh entity for each case, which goes out of scope at the end of the turn. Run comes
        // before that, so the module has dealt with it by then.
        Entity settings(&network);
        settings.SetValue("SettingsNetwork", c.net);
        module->OnSettingsChanged(settings);
        Run();
        // The form is not reopened between the cases, so this also shows that an open settings
        // form follows the network type.
        EXPECT_EQ(Form("IncomingSettings").Text("SettingsSMSAnswerProvider"), c.provider) << c.net;
    }
}

// The handler of a caller rule is named by the rule's key, here "Switch_0" as the first rule of an
// empty book. Old triggers go before the new one is added, so accepting again leaves one trigger
// and not two. The template is deleted last because this rule confirms to nobody.
TEST_F(SwitchingModuleTest, AcceptingANewCallerRuleBuildsItsEntriesInOrder)
{
    TestWatchdog dog("new caller rule");
    NewRule("CallerId");
    UserSets("SwitchCallerId", "555");
    UserSets("SwitchVariable", "Pump");
    UserSets("SwitchValue|Bit", "1");
    EXPECT_EQ(Accept(),
              (std::vector<std::string>{"DeleteTriggers|Switch_0", "AddTrigger|555|Switch_0",
                                        "Append|Switch_0|<Set _=\"/Process/IO/DO/P1\" value=\"1\"/>\r\n",
                                        "DeleteTemplate|Switch_0"}));
    EXPECT_FALSE(Editing());
    EXPECT_EQ(Stored("Switch_0", "SwitchCallerId"), "555");
}

TEST_F(SwitchingModuleTest, ARefusedRuleStaysOpenWithTheUsersValues)
{
    TestWatchdog dog("refused rules");
    // Provides the entries the new rules collide with: the caller id "555" and the command
    // "Pump_on".
    ReadProject(kRules);
    // The event module publishes its handlers: one made there by hand.
    Book handlers = switchtest::Variables({{"Boiler", "", "R"}});
    module->SetEventHandlerBook(&handlers);
    // Commands are compared without regard to case and across the two message types: "PUMP_ON" as
    // SMS and "pump_on" as e-mail both meet the stored "Pump_on". "boiler" meets the handler
    // "Boiler" in the same way, but is refused with another box.
    const struct {
        const char* type;
        const char* item;
        const char* value;
        const char* box;
    } cases[] = {
        {"SMS", "SwitchCommand", "PUMP_ON", "SwitchAmbiguousCommand"},
        {"Express-Email", "SwitchCommand", "pump_on", "SwitchAmbiguousCommand"},
        {"CallerId", "SwitchCallerId", "555", "SwitchAmbiguousCallerId"},
        {"SMS", "SwitchCommand", "Switch_0", "SwitchKeyReserved"},
        {"Express-Email", "SwitchCommand", "boiler", "SwitchKeyReserved"},
        {"SMS", "SwitchCommand", "", "SwitchCommandInvalid"},
        {"CallerId", "SwitchCallerId", "", "SwitchCallerIdInvalid"},
    };
    for (const auto& c : cases) {
        NewRule(c.type);
        UserSets(c.item, c.value);
        view.TakeBoxes();
        // The check comes before the first call, so a refused rule leaves the event module as it
        // was.
        EXPECT_EQ(Accept(), std::vector<std::string>()) << c.value;
        const std::vector<switchtest::Box> boxes = view.TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.value;
        EXPECT_EQ(boxes[0].key, c.box);
        EXPECT_EQ(boxes[0].flags, MsgBoxIconError | MsgBoxTopmost | MsgBoxNoChoice);
        EXPECT_TRUE(Editing()) << c.value;
        // The value is read from the window, as the refused one must not have reached the book.
        EXPECT_EQ(FormValue(c.item), c.value) << "the user's value stays";
        // The refused rule is still open at this point. Discard closes it, so the next case begins
        // with a new one.
        Task("Discard");
    }
}

TEST_F(SwitchingModuleTest, ACallerIdForEveryCallerIsAskedForEachTime)
{
    TestWatchdog dog("caller for all");
    NewRule("CallerId");
    UserSets("SwitchCallerId", "*");
    UserSets("SwitchVariable", "Pump");
    UserSets("SwitchValue|Bit", "1");
    // The answer is set before the accept that raises the question. "No" must act like a refusal:
    // no calls, and the form stays open.
    view.Answer(MsgBoxNoResult);
    EXPECT_EQ(Accept(), std::vector<std::string>());
    std::vector<switchtest::Box> boxes = view.TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].key, "SwitchCallerIdMatchesAll");
    // The mask singles out the part of the flags that holds the choice of buttons, so other flags
    // may be set as well. The default answer is "No", so a rule for every caller needs a
    // deliberate "Yes".
    EXPECT_EQ(boxes[0].flags & MsgBoxNoChoiceMask, unsigned(MsgBoxNoChoice));
    EXPECT_EQ(boxes[0].defaultAnswer, int(MsgBoxNoResult));
    EXPECT_TRUE(Editing());
    view.Answer(MsgBoxYesResult);
    // The question comes again on the second accept, as the first answer is not remembered. The
    // four calls are those of a plain caller rule: clear the triggers, add one, append the job,
    // delete the template.
    EXPECT_EQ(Accept().size(), 4u);
    EXPECT_FALSE(Editing());
}

TEST_F(SwitchingModuleTest, EditingReadsTheStoredRuleSoACallerRuleLeavesNoTrigger)
{
    TestWatchdog dog("caller to message");
    ReadProject(kRules);
    Select("Switch_0");
    Task("EditSwitch");
    // The module notes the handler of the stored rule when editing starts. It needs that name
    // later, because by the time of the accept the form holds the new type and command.
    EXPECT_EQ(module->GetPendingHandlerKey(), "Switch_0");
    UserSets("SwitchType", "SMS");
    UserSets("SwitchCommand", "Open");
    UserSets("SwitchMode|Message", "Value");
    UserSets("SwitchVariable", "Pump");
    UserSets("SwitchValue|Bit", "0");
    // The old handler "Switch_0" goes first. Triggers are then cleared for the new handler and for
    // the old one, so that the number 555 no longer leads anywhere. No trigger is added, since a
    // message rule is found by its command. The template call uses the rule's key, which the
    // change of type does not touch.
    EXPECT_EQ(Accept(),
              (std::vector<std::string>{"DeleteHandler|Switch_0", "DeleteTriggers|Open", "DeleteTriggers|Switch_0",
                                        "Append|Open|<Set _=\"/Process/IO/DO/P1\" value=\"0\"/>\r\n",
                                        "DeleteTemplate|Switch_0"}));
    // Cleared by the accept, so the next rule cannot delete a handler that is not its own.
    EXPECT_EQ(module->GetPendingHandlerKey(), "");

    // A duplicate has its original's command until the user changes it:
    // its accept must not take the original's handler.
    Select("Switch_1");
    Task("DuplicateSwitch");
    UserSets("SwitchCommand", "Pump_two");
    const std::vector<std::string> calls = Accept();
    ASSERT_FALSE(calls.empty());
    // The first call is the clearing of triggers, with no handler deleted before it: a duplicate
    // counts as a new rule without an old handler.
    EXPECT_EQ(calls[0], "DeleteTriggers|Pump_two");
    for (const std::string& call : calls)
        EXPECT_NE(call, "DeleteHandler|Pump_on");
}

TEST_F(SwitchingModuleTest, DiscardRebuildsTheStoredRuleAndDeleteRemovesItsEntries)
{
    TestWatchdog dog("discard and delete");
    ReadProject(kRules);
    Select("Switch_1");
    Task("EditSwitch");
    UserSets("SwitchCommand", "Changed");
    // Drops the calls made while editing, so the list below belongs to the discard.
    events.Take();
    Task("Discard");
    // Discard translates the stored rule again under its old handler. Old and new handler are both
    // "Pump_on", so the triggers are cleared once and not twice. The job refers to the first
    // parameter instead of holding a fixed value.
    EXPECT_EQ(events.Take(),
              (std::vector<std::string>{"DeleteHandler|Pump_on", "DeleteTriggers|Pump_on",
                                        "Append|Pump_on|<Set _=\"/Process/P/Level\" value=\"" + R + "~/P1;\"/>\r\n",
                                        "DeleteTemplate|Switch_1"}));
    EXPECT_EQ(Stored("Switch_1", "SwitchCommand"), "Pump_on");

    view.Answer(MsgBoxNoResult);
    // Needs no new selection: the rule stays selected after the discard.
    Task("DeleteSwitch");
    EXPECT_EQ(events.Take(), std::vector<std::string>());
    EXPECT_EQ(Stored("Switch_1", "SwitchCommand"), "Pump_on");
    view.Answer(MsgBoxYesResult);
    // Removes the box that was answered with "No", so the count below covers the second attempt
    // alone.
    view.TakeBoxes();
    Task("DeleteSwitch");
    const std::vector<switchtest::Box> boxes = view.TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "no second confirmation";
    EXPECT_EQ(boxes[0].key, "Switch.DeleteItem");
    EXPECT_EQ(boxes[0].flags, unsigned(MsgBoxYesNo));
    // The handler is named by the command, but template and triggers are deleted by the rule's
    // key. Mixing up the two names would leave entries behind for message rules.
    EXPECT_EQ(
        events.Take(),
        (std::vector<std::string>{"DeleteHandler|Pump_on", "DeleteTemplate|Switch_1", "DeleteTriggers|Switch_1"}));
    EXPECT_EQ(Stored("Switch_1", "SwitchCommand"), "<no Switch_1>");
}

TEST_F(SwitchingModuleTest, TheTasksFollowTheFormAndTheSelection)
{
    TestWatchdog dog("task states");
    ReadProject(kRules);
    // The menu states are checked on the activated module.
    module->Activate();
    Select("Switch_0");
    EXPECT_TRUE(view.Menu("EditSwitch"));
    EXPECT_TRUE(view.Menu("DeleteSwitch"));
    EXPECT_FALSE(view.Menu("Accept"));
    Task("EditSwitch");
    EXPECT_TRUE(view.Menu("Accept"));
    // While a rule is open a second one cannot be started. Accept and Discard take the place of
    // the tasks that need a selection.
    EXPECT_FALSE(view.Menu("NewSwitch"));
    Task("Discard");
    Task("IncomingSettings");
    // The settings take effect as they are set, so there is nothing to accept or discard.
    // EditSwitch is off too, although a rule was selected before the form was changed.
    EXPECT_FALSE(view.Menu("Accept"));
    EXPECT_FALSE(view.Menu("Discard"));
    EXPECT_TRUE(view.Menu("NewSwitch"));
    EXPECT_FALSE(view.Menu("EditSwitch"));
    // Accept and Discard do nothing to the settings.
    events.Take();
    // Sends the task although its menu entry is off, since a disabled entry alone would not stop a
    // task that arrives by another way.
    module->OnTask("Accept", "");
    Run();
    EXPECT_EQ(events.Take(), std::vector<std::string>());
}

TEST_F(SwitchingModuleTest, RulesAndSettingsGoBackToTheirProjectPlaces)
{
    TestWatchdog dog("project places");
    // The ring counter is added after the rules, so one project covers three places: the books,
    // the access rights and the user settings.
    ReadProject(std::string(kRules) + "<USER><RingCounter _='3'/></USER>");
    // An ISDN device answers its senders through the provider.
    FormDef network;
    {
        xmlistream doc(Quoted("<FormDef Id='Network'><FormGroup Id='N'><FormItem Id='SettingsNetwork'/>"
                              "</FormGroup></FormDef>"));
        for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
            network.ReadXml(doc, it);
    }
    Entity settings(&network);
    // The provider is not in the project that was read. It comes from the network type, so finding
    // it in the output shows that a derived setting is written as well.
    settings.SetValue("SettingsNetwork", "ISDN");
    module->OnSettingsChanged(settings);
    Run();
    ZuXMLProject project;
    EXPECT_EQ(module->WriteProject(project), 0);
    const std::string text = project.GetFileText();
    // The texts are cut off before the end of the element, so further attributes may follow. The
    // order of the attributes is part of the check.
    for (const char* expected : {
             "<Switch_0 Type=\"CallerId\" CallerId=\"555\" Mode=\"Value\" Variable=\"Pump\" Value=\"1\"",
             "<Switch_1 Type=\"SMS\" Command=\"Pump_on\" Mode=\"Parameter\" Variable1=\"Level\" Variable2=\"None\"",
             "<Def_Message Plain=\"Secret4Pump\"/>",
             "<RingCounter _=\"3\"/>",
             "<SMS_Provider _=\"AnnyWay\"/>",
         })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // A missing "<OA>" fails here too: find then gives npos, which is larger than any position.
    EXPECT_LT(text.find("<OA>"), text.find("<SMS_Provider")) << "the sender's entry holds the provider";
    // A hidden parameter is not stored.
    EXPECT_EQ(text.find("Variable3"), std::string::npos) << text;
}

TEST_F(SwitchingModuleTest, TheProductsShowTheModuleAndGiveTheNetworkType)
{
    TestWatchdog dog("products");
    FormDef productForm;
    {
        xmlistream doc(Quoted("<FormDef Id='Product'><FormGroup Id='P'><FormItem Id='ProductId' Key='1'/>"
                              "<FormItem Id='ProductNetType'/></FormGroup></FormDef>"));
        for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
            productForm.ReadXml(doc, it);
    }
    // Allocated with new, as OnProducts takes a pointer. The test does not delete it.
    auto* products = new Book("ProductBook", "Product_", 0);
    products->SetFormDef(productForm);
    auto* gsm = new Entity("Product_0", products->GetFormDef());
    gsm->SetValue("ProductNetType", "GSM");
    products->AddEntity(gsm);
    module->OnProducts(products, "");
    // An empty book hides the module again. The two calls give the sequence true, false, and the
    // network type of the first book is kept.
    module->OnProducts(new Book(), "");
    Run();
    EXPECT_EQ(view.Shown(), (std::vector<bool>{true, false}));
    EXPECT_EQ(module->GetNetworkType(), "GSM");
    // On a GSM device no landline remark is shown.
    NewRule("SMS");
    EXPECT_FALSE(Form().Present("SwitchConfirmTransmissionText"));
}

}  // namespace
