// Every task of the shipped bundle's task panes does something in its
// module: the module routes it, or it names one of the module's forms (or
// an editing command of one); and a click reaches it (no shown task stands
// in a fixed group). The modules whose tasks are built are listed
// below; a module class joins the list once it is. And every English text
// of the panes is written in one style.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "framework/moduledef.h"
#include "framework/modulemanager.h"
#include "framework/moduleregistry.h"
#include "framework/taskdef.h"
#include "framework/uimodulethread.h"
#include "modules/alarms/alarmsmodules.h"
#include "modules/contacts/contactsmodules.h"
#include "modules/device/devicemodules.h"
#include "modules/process/processmodules.h"
#include "modules/project/projectmodules.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;

namespace {

// The module classes whose tasks are checked.
const std::set<std::string> kChecked
    = {"ProjectModule", "ConnectionsModule", "MonitorModule", "MessageModule", "DeviceSettingsModule",
       "EventModule",   "AddressBookModule", "OptionsModule", "PlcModule",     "VariableModule",
       "AlarmModule",   "SwitchingModule"};

// The shipped bundle's modules started on their definitions, as the
// program starts them.
class RoutedTasksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"nalo.ini", "options.xml"})
            fs::copy_file(fs::path(NALO_SOURCE_DIR) / "resources/programdir" / name, dir_.Path() / name);
        RegisterProjectModules(classes_);
        RegisterDeviceModules(classes_);
        RegisterProcessModules(classes_);
        RegisterContactsModules(classes_);
        RegisterAlarmsModules(classes_);
        ASSERT_EQ(ImageLib::Create(dir_.Path().string() + "/", ImageLib::FileThenBuiltin), 0);
        ASSERT_EQ(NaloModuleManager::Create(manager_, "nalo.ini", 0, &classes_), 0);
        ASSERT_EQ(manager_->StartAndWait(true, -1), 0);
        manager_->GetModules(modules_);
    }
    void TearDown() override
    {
        if (manager_) {
            EXPECT_EQ(manager_->Stop(true), 0);
            manager_->Release();
        }
        MLStringTable::ClearGlobal();
        ImageLib::Destroy();
    }

    TestWatchdog dog_{"shipped task panes"};
    TempDir dir_{"nalo-routes"};
    ModuleClassFactory classes_;
    NaloModuleManager* manager_ = nullptr;
    ModuleMap modules_;
};

// The words of the panes' English texts that keep their capital inside a
// text: names and abbreviations.
const std::set<std::string> kNames = {"SMS", "PLC", "XML", "ZuXML", "Nalo", "Pemto", "Rilax", "Dorvan"};

// What is wrong with the text as an English task or group name: it begins
// with a capital and every later word with a small letter, but for names
// ("New project", "Delete contact", "SMS providers"). Empty when nothing.
std::string StyleFault(const std::string& text)
{
    std::istringstream words(text);
    std::string word;
    for (int at = 0; words >> word; ++at) {
        std::string bare = word;
        while (!bare.empty() && !std::isalnum(static_cast<unsigned char>(bare.back())))
            bare.pop_back();
        if (bare.empty() || !std::isalpha(static_cast<unsigned char>(bare[0])))
            continue;
        const bool capital = std::isupper(static_cast<unsigned char>(bare[0])) != 0;
        if (at == 0 && !capital)
            return "begins with a small letter";
        if (at > 0 && capital && kNames.count(bare) == 0)
            return "\"" + bare + "\" is capitalised inside the text";
    }
    return std::string();
}

}  // namespace

TEST_F(RoutedTasksTest, EveryTaskOfTheShippedBundleIsRoutedOrNamesAFormAndTakesAClick)
{
    std::set<std::string> checked;
    for (const auto& [id, module] : modules_) {
        const ModuleDef* def = nullptr;
        ASSERT_EQ(manager_->GetModuleDef(id, def), 0);
        ASSERT_NE(def, nullptr);
        if (kChecked.count(def->GetClass()) == 0)
            continue;
        auto* ui = dynamic_cast<UIModuleThread*>(module);
        ASSERT_NE(ui, nullptr) << def->GetClass();
        int tasks = 0;
        for (const auto& group : ui->GetTaskDef().GetGroups()) {
            for (const auto& item : group->GetItems()) {
                if (item->Type != TaskItem::TypeCommand)
                    continue;  // the Details rows are texts, no tasks
                ++tasks;
                // A group that cannot be collapsed ignores clicks: a task
                // there could be reached by keys alone.
                EXPECT_FALSE(group->DontHide && !item->Invisible)
                    << def->GetClass() << ": task \"" << item->TaskId << "\" stands in the fixed group \"" << group->Id
                    << "\", which ignores clicks";
                EXPECT_TRUE(ui->HandlesTask(item->TaskId))
                    << def->GetClass() << " (module " << id << "): task \"" << item->TaskId << "\" of group \""
                    << group->Id << "\" is neither routed nor a form of the module";
            }
        }
        EXPECT_GT(tasks, 0) << def->GetClass() << ": no tasks to check";
        checked.insert(def->GetClass());
    }
    EXPECT_EQ(checked, kChecked) << "every listed class is in the shipped bundle";
}

// A task pane shows its groups' titles and their entries (the forms' among
// them) in one style: the first word capitalised, the others not, but for
// names. A text of the other style ("New Contact" beside "New alarm")
// fails here.
TEST_F(RoutedTasksTest, EveryEnglishTextOfTheShippedTaskPanesIsInOneStyle)
{
    ASSERT_TRUE(MLString::SetLanguage("en"));
    int texts = 0;
    for (const auto& [id, module] : modules_) {
        const ModuleDef* def = nullptr;
        ASSERT_EQ(manager_->GetModuleDef(id, def), 0);
        auto* ui = dynamic_cast<UIModuleThread*>(module);
        if (ui == nullptr || kChecked.count(def->GetClass()) == 0)
            continue;
        for (const auto& group : ui->GetTaskDef().GetGroups()) {
            if (group->Id == "Details")
                continue;  // the rows the module fills with an item's texts
            std::vector<std::pair<std::string, std::string>> shown = {{"group " + group->Id, group->Name.ToString()}};
            for (const auto& item : group->GetItems())
                if (item->Type == TaskItem::TypeCommand)
                    shown.emplace_back("task " + item->TaskId, item->Name.ToString());
            for (const auto& [what, text] : shown) {
                ++texts;
                const std::string fault = StyleFault(text);
                EXPECT_TRUE(fault.empty()) << def->GetClass() << ", " << what << ": \"" << text << "\" " << fault;
            }
        }
    }
    EXPECT_GT(texts, 100) << "the panes' texts were not found";
}
