// The simple alarm module: absent from the built-in bundle; on a bundle of
// its own its alarms live in memory only.
#include "modules/alarms/easyalarmmodule.h"

#include <gtest/gtest.h>

#include <string>

#include "core/xml.h"
#include "framework/moduledef.h"
#include "framework/msgboxflags.h"
#include "framework/zuxmlproject.h"
#include "tests/modules/alarms/eventbooks_fixture.h"
#include "tests/modules/alarms/switching_fixture.h"
#include "tests/support/watchdog.h"
#include "tests/support/xmltext.h"

namespace {

// A bundle that defines the module, with the ids its texts are made for.
const char* const kBundle
    = "<BundleDef><ModuleDef ModuleId='20' Class='EasyAlarmModule' Image='Alarm.png'>"
      " <Link Interface='ProjectModuleIf' ModuleId='1'/>"
      " <TaskDef><TaskGroup Id='EasyAlarm'>"
      "  <TaskItem TaskId='NewEasyAlarm' Image='New.PNG'/>"
      "  <TaskItem TaskId='DuplicateEasyAlarm' Image='DuplicateAddress.PNG'/>"
      "  <TaskItem TaskId='EditEasyAlarm' Image='Edit.PNG' Default='1'/>"
      "  <TaskItem TaskId='DeleteEasyAlarm' Image='Delete.PNG'/>"
      " </TaskGroup></TaskDef>"
      " <Forms><FormDef Id='EasyAlarm'><FormGroup Id='EasyAlarm'>"
      "  <FormItem Id='EasyAlarmId' Path='/D/EasyAlarms/*' Key='1' Invisible='1'/>"
      "  <FormItem Id='EasyAlarmDestination' Type='Selection' Path='/D/EasyAlarms/*/Destination' Attribute='1'/>"
      "  <FormItem Id='EasyAlarmTransmission' Type='Selection' Path='/D/EasyAlarms/*/Transmission' Attribute='1'/>"
      "  <FormItem Id='EasyAlarmMessage' Path='/D/EasyAlarms/*/Message' Attribute='1'/>"
      "  <FormItem Id='EasyAlarmPort0' Type='Check' Path='/D/EasyAlarms/*/Port0' Attribute='1' Default='0'>"
      "   <FormSelection Name='Unchecked' Value='0'/><FormSelection Name='Checked' Value='1'/>"
      "  </FormItem>"
      " </FormGroup>"
      " <FormGroup Id='EasyAlarmButtons' Header='none'><FormItem Id='Wizard' Type='Buttons' Translate='Edit'>"
      "  <FormSelection Name='OK' Value='Accept'/><FormSelection Name='Cancel' Value='Discard'/>"
      " </FormItem></FormGroup>"
      " </FormDef></Forms>"
      "</ModuleDef></BundleDef>";

// Reads every module definition of the built-in bundle and compares its class, so the module would
// be found under whatever id it was listed.
TEST(EasyAlarmModuleTest, TheBuiltInBundleDefinesNoSimpleAlarmModule)
{
    xmlistream doc(moduletest::BundleText());
    doc >> XmlHead("BundleDef");
    int modules = 0;
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it) {
        // Children that are not module definitions, or not elements at all, are passed over and
        // not counted.
        if (it->first != "ModuleDef" || it->second->GetKind() != xmltag_def::KindElem)
            continue;
        ModuleDef def;
        def.Read(doc, it);
        EXPECT_NE(def.GetClass(), "EasyAlarmModule") << "module " << def.GetModuleId();
        ++modules;
    }
    // Without this count the test would also pass on a bundle that could not be read, because the
    // loop would then compare nothing.
    EXPECT_GT(modules, 10);
}

// Runs the module in a harness on the bundle above. The tests act through tasks and the recording
// form, as a user would, and look at the book and the menu afterwards.
class EasyAlarmBundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The id must be the ModuleId of the definition in kBundle.
        harness.Start(new EasyAlarmModule(), moduletest::ModuleDefOf(Quoted(kBundle), 20), view);
        module = harness.module;
    }
    // Run follows the task so that its effects are in place before the test checks them.
    void Task(const std::string& id)
    {
        module->OnTask(id, std::string());
        harness.Run();
    }
    // Looks the window up inside Run, where the module's forms may be touched, and casts it to the
    // recording form, whose UserSets and Choices stand in for the user.
    moduletest::RecordingForm& Form()
    {
        moduletest::RecordingForm* form = nullptr;
        harness.Run(
            [&] { form = dynamic_cast<moduletest::RecordingForm*>(module->GetForms().Find("EasyAlarm")->window); });
        EXPECT_NE(form, nullptr);
        return *form;
    }
    // Copies the keys inside Run, so the test compares its own list and not a book the module may
    // be changing.
    std::vector<std::string> Keys()
    {
        std::vector<std::string> keys;
        harness.Run([&] {
            for (const auto& [key, alarm] : module->GetAlarmBook())
                keys.push_back(key);
        });
        return keys;
    }

    switchtest::SwitchView view;
    moduletest::ModuleHarness<EasyAlarmModule> harness;
    EasyAlarmModule* module = nullptr;
};

TEST_F(EasyAlarmBundleTest, AlarmsLiveInMemoryOnly)
{
    TestWatchdog dog("simple alarms");
    const Book contacts = eventtest::Contacts({"Contact_0"});
    // Without contacts the destination would have nothing to offer.
    module->SetAddressBook(&contacts);
    Task("NewEasyAlarm");
    EXPECT_EQ(Form().Choices("EasyAlarmDestination"), (FormIf::ChoiceMap{{"Contact_0", "Name of Contact_0"}}));
    Form().UserSets("EasyAlarmDestination", "Contact_0");
    harness.Run();
    // The transmissions follow the chosen destination. The contacts of the fixture have an e-mail
    // address and nothing else, so SMTP is the only choice.
    EXPECT_EQ(Form().Choices("EasyAlarmTransmission"), (FormIf::ChoiceMap{{"SMTP", "SMTP"}}));
    Form().UserSets("EasyAlarmMessage", "Door open");
    harness.Run();
    Task("Accept");
    EXPECT_EQ(Keys(), (std::vector<std::string>{"EasyAlarm_0"}));

    // Nothing of it goes into the project, nothing comes out of one.
    ZuXMLProject project;
    // The project holds an alarm under another key, so both directions show: a read that took it
    // would add EasyAlarm_5 to the book, and a write that touched it would change the text.
    project.LoadText(Quoted("<ZUVO><NALO><Settings><EasyAlarms><EasyAlarm_5 Message='old'/></EasyAlarms>"
                            "</Settings></NALO></ZUVO>"));
    const std::string before = project.GetFileText();
    EXPECT_EQ(module->WriteProject(project), 0);
    EXPECT_EQ(project.GetFileText(), before);
    EXPECT_EQ(module->ReadProject(project), 0);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"EasyAlarm_0"}));

    // A new project empties the book; the next alarm is the first again.
    EXPECT_EQ(module->NewProject(), 0);
    EXPECT_EQ(Keys(), std::vector<std::string>());
    Task("NewEasyAlarm");
    EXPECT_EQ(Keys(), (std::vector<std::string>{"EasyAlarm_0"}));
}

// While a new alarm is being edited, Accept is offered and New is not; accepting turns this round.
// Delete is offered only as long as there is an alarm to delete.
TEST_F(EasyAlarmBundleTest, TheTasksFollowTheEditingState)
{
    TestWatchdog dog("simple alarm tasks");
    Task("NewEasyAlarm");
    EXPECT_TRUE(view.Menu("Accept"));
    EXPECT_FALSE(view.Menu("NewEasyAlarm"));
    Task("Accept");
    EXPECT_FALSE(view.Menu("Accept"));
    EXPECT_TRUE(view.Menu("NewEasyAlarm"));
    EXPECT_TRUE(view.Menu("DeleteEasyAlarm"));
    // The answer is set before the task that asks. Emptying the record of boxes makes the one box
    // counted below the question of the deletion.
    view.Answer(MsgBoxYesResult);
    view.TakeBoxes();
    Task("DeleteEasyAlarm");
    const std::vector<switchtest::Box> boxes = view.TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].key, "EasyAlarm.DeleteItem");
    EXPECT_EQ(Keys(), std::vector<std::string>());
    EXPECT_FALSE(view.Menu("DeleteEasyAlarm"));
}

}  // namespace
