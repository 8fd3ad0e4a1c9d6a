// The provider and consumer mix-ins of device libraries: device maps, the
// order and content of a publication, and the consumer's device names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/xml.h"
#include "framework/book.h"
#include "framework/modulemanagerif.h"
#include "framework/modulethread.h"
#include "modules/device/variabletypelib.h"
#include "tests/modules/device/definitiontests.h"
#include "tests/support/nullmanager.h"

namespace {

// A publication runs over the owner's books, so only the owner may start it,
// on its own thread: neither the interface nor the mix-in offers it to
// other threads.
template <class T>
concept OffersPublish = requires(T& library)
{
    // The expression is only checked, not run. Access counts as part of the check, so a Publish
    // that is not public makes the concept false instead of stopping the build.
    library.Publish();
};
// Making Publish public in either class breaks the build here. The test's own Library below opens
// it through a using-declaration, which leaves the base class closed.
static_assert(!OffersPublish<VariableTypeLibIf>);
static_assert(!OffersPublish<VariableTypeLib>);

// A library whose publication the test runs itself.
class Library : public VariableTypeLib {
public:
    explicit Library(const std::string& prefix) : VariableTypeLib(prefix) { }
    // Hands the form to the local book, which has none before this call. The pointer is
    // dereferenced unchecked, so it must not be null.
    int SetTypeForm(const FormDef* form) override
    {
        m_localBook.SetFormDef(*form);
        return 0;
    }
    using VariableTypeLib::Publish;
};

// Records every call of both consumer interfaces in one journal.
class Consumer : public VariableTypeLibUserIf, public DeviceLibUser {
public:
    // The journal is held by reference and may be shared by several consumers, which is how the
    // order of calls between them becomes visible. It must outlive the consumer.
    explicit Consumer(std::vector<std::string>& journal, const std::string& name) : m_journal(journal), m_name(name) { }
    // Notes the size of the list and passes it on to DeviceLibUser, which keeps the names that
    // DeviceName looks up later.
    int SetDevices(const VariableTypeLibIf* provider, const DeviceMap& devices) override
    {
        m_journal.push_back(m_name + ": devices " + std::to_string(devices.size()));
        return DeviceLibUser::SetDevices(provider, devices);
    }
    // Takes over the copied book. The size is noted before the move, since the pointer is null
    // afterwards, and a later publication frees the copy received earlier.
    int OnVariableTypes(const VariableTypeLibIf* library, std::unique_ptr<Book> types) override
    {
        m_journal.push_back(m_name + ": types " + std::to_string(types->size()));
        m_library = library;
        m_types = std::move(types);
        return 0;
    }
    int WriteDeviceVariables(const std::string& key, xmlostream&) override
    {
        m_journal.push_back(m_name + ": write " + key);
        return 0;
    }
    int ReadDeviceVariables(const std::string& key, const std::string& basePath, const xmltag*) override
    {
        m_journal.push_back(m_name + ": read " + key + " " + basePath);
        return 0;
    }

    std::vector<std::string>& m_journal;
    std::string m_name;
    const VariableTypeLibIf* m_library = nullptr;
    std::unique_ptr<Book> m_types;
};

// Adds a product and returns its key. The entity is built on the book's form, so the form must be
// set first; release() then hands its ownership to the book.
std::string AddProduct(Book& book, const std::string& name, const std::string& path)
{
    auto entity = std::make_unique<Entity>(book.GetFormDef());
    entity->SetValue("ProductName", name);
    entity->SetValue("ProductPath", path);
    return book.AddEntity(entity.release());
}

class DeviceLibraries : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The form comes before the products that are built on it. AX-1 gets an empty path and
        // XX-8 the slot C42, with the keys Product_0 and Product_1 in the order of adding.
        products.SetFormDef(deftest::ProductForm());
        AddProduct(products, "AX-1", "");
        AddProduct(products, "XX-8", "C42");
    }

    Book products{"ProductBook", "Product_", 0};
    std::vector<std::string> journal;
};

// With true, a path that is not empty is appended to the name: "XX-8" and "C42" give "XX-8-C42",
// while AX-1 without a path stays as it is. Each call replaces the former map, so an empty book
// empties it.
TEST_F(DeviceLibraries, DeviceMapNamesExtensionModulesWithTheirSlot)
{
    Library library("ProductVar_");
    library.BuildDeviceMap(products, true);
    EXPECT_EQ(library.GetDeviceMap(), (DeviceMap{{"Product_0", "AX-1"}, {"Product_1", "XX-8-C42"}}));
    // A station book gives plain display names, "ProductPath" or not.
    library.BuildDeviceMap(products, false);
    EXPECT_EQ(library.GetDeviceMap(), (DeviceMap{{"Product_0", "AX-1"}, {"Product_1", "XX-8"}}));
    library.BuildDeviceMap(Book("Empty", "Plc_", 0), false);
    EXPECT_TRUE(library.GetDeviceMap().empty());
}

TEST_F(DeviceLibraries, PublishSendsDeviceListsBeforeTypeCopies)
{
    Library library("ProductVar_");
    // The number given as name appears in the journal. "6" is registered for device lists alone,
    // "9" for both device lists and types.
    Consumer messages(journal, "6"), variables(journal, "9");
    library.AddTypeUser(&variables);
    library.AddDeviceUser(&messages);
    library.AddDeviceUser(&variables);
    library.BuildDeviceMap(products, true);

    // Before any form arrived: an empty book, the whole device map.
    library.Publish();
    // "9" was added as a type user before any device user, yet its types arrive last. A consumer
    // thus knows the device names before it receives types that refer to them.
    EXPECT_EQ(journal, (std::vector<std::string>{"6: devices 2", "9: devices 2", "9: types 0"}));
    EXPECT_EQ(variables.m_library, &library);
    EXPECT_EQ(variables.DeviceName("Product_1"), "XX-8-C42");

    FormDef form = deftest::VariableTypeForm();
    library.SetTypeForm(&form);
    // One entity is enough to tell the second publication from the first; its key takes the prefix
    // given to the library, hence "ProductVar_0".
    library.GetLocalBook().AddEntity();
    library.Publish();
    ASSERT_NE(variables.m_types, nullptr);
    ASSERT_EQ(variables.m_types->size(), 1u);
    EXPECT_EQ(variables.m_types->GetName(), "LocalVariableTypeBook");
    EXPECT_EQ(variables.m_types->begin()->first, "ProductVar_0");
    // The consumer's copy is its own: the library's book changes alone.
    library.GetLocalBook().Clear();
    EXPECT_EQ(variables.m_types->size(), 1u);
    ASSERT_NE(variables.m_types->GetFormDef(), nullptr);
    // The copy must own a form of its own as well. If it shared the library's, a later change
    // there would reach the consumer's entities.
    EXPECT_NE(variables.m_types->GetFormDef(), library.GetLocalBook().GetFormDef());

    journal.clear();
    xmlostream out;
    // Reading and writing device variables goes to the type users alone, so "6" has no line in the
    // journal. Key and base path arrive unchanged.
    library.WriteDeviceVariables("Device_0", out);
    library.ReadDeviceVariables("Device_0", "/Process/Bus1", nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"9: write Device_0", "9: read Device_0 /Process/Bus1"}));
}

// Lists are kept apart by provider, and a name is looked up across all of them. An unknown key
// gives an empty text.
TEST_F(DeviceLibraries, ConsumerKeepsOneListPerProvider)
{
    Library device("ProductVar_"), plc("PlcVar_");
    Consumer consumer(journal, "9");
    consumer.SetDevices(&device, DeviceMap{{"Product_0", "AX-1"}, {"Product_1", "XX-8-C42"}});
    consumer.SetDevices(&plc, DeviceMap{{"Device_0", "Boiler"}});
    EXPECT_EQ(consumer.DeviceName("Product_1"), "XX-8-C42");
    EXPECT_EQ(consumer.DeviceName("Device_0"), "Boiler");
    EXPECT_EQ(consumer.DeviceName("Device_9"), "");
    // A second list of the same provider replaces the first one whole.
    consumer.SetDevices(&device, DeviceMap{{"Product_0", "GX-1"}});
    EXPECT_EQ(consumer.DeviceName("Product_0"), "GX-1");
    EXPECT_EQ(consumer.DeviceName("Product_1"), "");
    // Replacing the list of one provider must not touch the other's, so Boiler is still found.
    EXPECT_EQ(consumer.DeviceName("Device_0"), "Boiler");
}

// Modules by id, the rest of the manager refused.
class Manager : public NullManager {
public:
    // The manager does not own these modules; they must live as long as it is used.
    std::map<int, ModuleThread*> modules;
    // An unknown id returns 1 and leaves the output pointer untouched, so a caller must check the
    // result before using it.
    int GetModule(int id, ModuleThread*& out) override
    {
        auto it = modules.find(id);
        if (it == modules.end())
            return 1;
        out = it->second;
        return 0;
    }
    int StartModules() override { return 1; }
};

// A module thread that is never started.
class Module : public ModuleThread {
public:
    // Releases nothing, as the modules of these tests are local variables that end with their
    // scope.
    int Release() override { return 0; }
};

// The manager hands out plain ModuleThread pointers, so the consumer interfaces have to be found
// on the object itself. That takes one object that is both module and consumer.
class ConsumerModule : public Module, public Consumer {
public:
    ConsumerModule(std::vector<std::string>& journal, const std::string& name) : Consumer(journal, name) { }
};

class OwnerModule : public Module, public Library {
public:
    OwnerModule() : Library("ProductVar_") { }
};

TEST_F(DeviceLibraries, UsersComeFromTheOwnersLinksInLinkOrder)
{
    // Consumers and manager are declared before the owner and so are destroyed after it; the owner
    // never holds pointers to modules that are already gone.
    ConsumerModule messages(journal, "6"), variables(journal, "9");
    Module plain;  // offers neither interface
    Manager manager;
    manager.modules = {{6, &messages}, {9, &variables}, {3, &plain}};
    OwnerModule owner;
    owner.SetManager(&manager);
    // The ids 9, 3, 12, 6 are out of numeric order to show that the links decide the sequence.
    // Module 3 lacks the interface and 12 does not exist; both are passed over without stopping
    // the links behind them.
    xmlistream definition("<ModuleDef><Link Interface=\"DeviceLibUserIf\" ModuleId=\"9\"/>"
                          "<Link Interface=\"VariableTypeLibUserIf\" ModuleId=\"9\"/>"
                          "<Link Interface=\"DeviceLibUserIf\" ModuleId=\"3\"/>"
                          "<Link Interface=\"DeviceLibUserIf\" ModuleId=\"12\"/>"
                          "<Link Interface=\"DeviceLibUserIf\" ModuleId=\"6\"/></ModuleDef>");
    definition >> XmlHead("ModuleDef");
    owner.ReadModuleDef(definition);
    // Resolving needs the links from the definition and the modules from the manager, so it must
    // follow SetManager and ReadModuleDef and come before Publish.
    owner.ResolveUsers(owner);
    owner.BuildDeviceMap(products, true);
    owner.Publish();
    // "6" implements the type interface too, but has no link for it and so gets no types: the link
    // decides, not the ability.
    EXPECT_EQ(journal, (std::vector<std::string>{"9: devices 2", "6: devices 2", "9: types 0"}));
}

}  // namespace
