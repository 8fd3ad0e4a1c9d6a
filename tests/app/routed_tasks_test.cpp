// Every task of the shipped bundle's task panes does something in its
// module: the module routes it, or it names one of the module's forms (or
// an editing command of one); and a click reaches it (no shown task stands
// in a fixed group). The modules whose tasks are built are listed
// below; a module class joins the list once it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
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

}  // namespace

TEST(RoutedTasksTest, EveryTaskOfTheShippedBundleIsRoutedOrNamesAFormAndTakesAClick)
{
    TestWatchdog dog("routed tasks");
    TempDir dir("nalo-routes");
    for (const char* name : {"nalo.ini", "options.xml"})
        fs::copy_file(fs::path(NALO_SOURCE_DIR) / "resources/programdir" / name, dir.Path() / name);
    ModuleClassFactory classes;
    RegisterProjectModules(classes);
    RegisterDeviceModules(classes);
    RegisterProcessModules(classes);
    RegisterContactsModules(classes);
    RegisterAlarmsModules(classes);
    ASSERT_EQ(ImageLib::Create(dir.Path().string() + "/", ImageLib::FileThenBuiltin), 0);
    NaloModuleManager* manager = nullptr;
    ASSERT_EQ(NaloModuleManager::Create(manager, "nalo.ini", 0, &classes), 0);
    ASSERT_EQ(manager->StartAndWait(true, -1), 0);
    ModuleMap modules;
    manager->GetModules(modules);

    std::set<std::string> checked;
    for (const auto& [id, module] : modules) {
        const ModuleDef* def = nullptr;
        ASSERT_EQ(manager->GetModuleDef(id, def), 0);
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

    ASSERT_EQ(manager->Stop(true), 0);
    manager->Release();
    MLStringTable::ClearGlobal();
    ImageLib::Destroy();
}
