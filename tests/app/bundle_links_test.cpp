// Every link of the shipped bundle leads to a module that offers the
// interface the link names, found through the name the interface carries.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "framework/modulemanager.h"
#include "framework/moduleregistry.h"
#include "framework/modulethread.h"
#include "framework/projectuser.h"
#include "modules/alarms/alarmsmodules.h"
#include "modules/contacts/contactsmodules.h"
#include "modules/device/devicemodules.h"
#include "modules/interfaces/addressbookuserif.h"
#include "modules/interfaces/connectionuserif.h"
#include "modules/interfaces/devicelibif.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/eventbookif.h"
#include "modules/interfaces/messagebookuserif.h"
#include "modules/interfaces/optionsmoduleif.h"
#include "modules/interfaces/variablebookif.h"
#include "modules/interfaces/variabletypelibif.h"
#include "modules/process/processmodules.h"
#include "modules/project/projectmodules.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;

namespace {

// The n-th link of an interface resolved and converted: true when the
// module behind it offers the interface.
using Resolver = std::function<bool(ModuleThread&, int n)>;

// Makes one map entry per interface type: the key is the type's own LinkName, and the lambda fixes
// the type for ResolveLink at compile time. This is how a name read at run time leads to a typed
// call. Two types with the same LinkName would leave only the first in the map.
template <class... Ifs>
std::map<std::string, Resolver> ResolversOf()
{
    return {{Ifs::LinkName, [](ModuleThread& m, int n) { return m.ResolveLink<Ifs>(n) != nullptr; }}...};
}

// An interface that the bundle starts to link must be added to this list, or the test below stops
// at its name.
const std::map<std::string, Resolver>& LinkInterfaces()
{
    static const auto table
        = ResolversOf<ProjectModuleIf, ProjectUserIf, ConnectionUserIf, DeviceSettingsIf, DeviceSettingsUserIf,
                      VariableTypeLibIf, VariableTypeLibUserIf, DeviceLibUserIf, VariableBookIf, VariableBookUserIf,
                      AddressBookUserIf, MessageBookUserIf, EventBookIf, EventBookUserIf, OptionsModuleIf,
                      SmsProviderBookUserIf>();
    return table;
}

TEST(BundleLinksTest, EveryLinkOfTheShippedBundleResolvesToAModuleOfferingItsInterface)
{
    TestWatchdog dog("bundle links");
    TempDir dir("nalo-links");
    for (const char* name : {"nalo.ini", "options.xml"})
        fs::copy_file(fs::path(NALO_SOURCE_DIR) / "resources/programdir" / name, dir.Path() / name);
    // The manager gets this factory by address, so it is filled before Create and outlives the
    // manager, which is released at the end of the test.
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
    ASSERT_EQ(modules.size(), 12u);

    int links = 0;
    for (const auto& [id, module] : modules) {
        // ResolveLink counts within one interface, not over the module's whole list: links A, B, A
        // are asked for as A 0, B 0, A 1.
        std::map<std::string, int> seen;  // links so far per interface
        for (const auto& [interfaceName, target] : module->GetLinks()) {
            ++links;
            int n = seen[interfaceName]++;
            auto resolver = LinkInterfaces().find(interfaceName);
            // Has to be fatal, because the next check dereferences the iterator.
            ASSERT_NE(resolver, LinkInterfaces().end())
                << "module " << id << ": no interface carries the link name " << interfaceName;
            // Not fatal, so one run reports every link that fails to resolve. The target id serves
            // the message only.
            EXPECT_TRUE(resolver->second(*module, n))
                << "module " << id << ": link " << interfaceName << " #" << n << " to module " << target;
        }
    }
    // Without this total the loop would also pass for modules that list no links at all.
    EXPECT_EQ(links, 49) << "the shipped bundle's links";

    // The string form stays for callers that have only the name.
    ModuleThread* variables = modules.at(9);
    EXPECT_EQ(variables->ResolveLink<VariableBookUserIf>("VariableBookUserIf", 1),
              variables->ResolveLink<VariableBookUserIf>(1));
    // The index starts at 0, so four links are 0 to 3 and 4 is the first one past the end.
    EXPECT_EQ(variables->ResolveLink<VariableBookUserIf>(4), nullptr) << "four users only";
    EXPECT_EQ(variables->ResolveLink<VariableBookIf>(), nullptr) << "no such link";

    // The modules are stopped before the manager is released, and the global text table and image
    // library go last.
    ASSERT_EQ(manager->Stop(true), 0);
    manager->Release();
    MLStringTable::ClearGlobal();
    ImageLib::Destroy();
}

}  // namespace
