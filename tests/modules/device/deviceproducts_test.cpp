// The project's products: the main product chosen on the form "Modem", the
// variable types of the products, and the states of the module's tasks.
#include "modules/device/deviceproducts.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/entity.h"
#include "framework/zuxmlproject.h"
#include "modules/device/variabletypelib.h"
#include "tests/modules/device/definitiontests.h"
#include "tests/modules/device/shippedmodule.h"

namespace {

// The library side of the module, without its publish.
class Library : public VariableTypeLib {
public:
    Library() : VariableTypeLib("ProductVar_") { }
    int SetTypeForm(const FormDef*) override { return 0; }
};

class Products : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(products.Library().Read(deftest::Shipped("NALOProducts.xml")), 0);
        products.GetBook().SetFormDef(devicetest::Shipped().Form("Product"));
    }
    // (name, path) of every product in key order.
    std::vector<std::pair<std::string, std::string>> Entities() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [key, e] : products.GetBook())
            out.emplace_back(e->GetProperty("ProductName").GetValue(), e->GetProperty("ProductPath").GetValue());
        return out;
    }
    void AddExtension(const std::string& slot)
    {
        Product* x = products.Library().FindProduct("DX-8I4Q");
        ASSERT_NE(x, nullptr);
        x->SetPath(slot);
        products.Library().WriteProductEntity(products.GetBook(), x, false);
    }

    DeviceProducts products;
};

using Book2 = std::vector<std::pair<std::string, std::string>>;

TEST_F(Products, TheMainProductReplacesOnlyTheFirstEntity)
{
    EXPECT_TRUE(products.SelectMainProduct("DA-100", "DA (Analog modem, Dorvan)"));
    AddExtension("C44");
    EXPECT_EQ(Entities(), (Book2{{"DA-100", ""}, {"DX-8I4Q", "C44"}}));
    // The same product again changes nothing.
    EXPECT_FALSE(products.SelectMainProduct("DA-100", "DA (Analog modem, Dorvan)"));
    EXPECT_TRUE(products.SelectMainProduct("DG-100", "DG (GSM modem, Dorvan)"));
    EXPECT_EQ(Entities(), (Book2{{"DG-100", ""}, {"DX-8I4Q", "C44"}}));
    EXPECT_EQ(products.NetworkTypes(), (std::vector<std::string>{"GSM"}));
    // An unknown name still becomes the main product, the book stays.
    EXPECT_TRUE(products.SelectMainProduct("ZZ-1", "DG (GSM modem, Dorvan)"));
    EXPECT_EQ(products.MainProductName(), "ZZ-1");
    EXPECT_EQ(Entities(), (Book2{{"DG-100", ""}, {"DX-8I4Q", "C44"}}));
    // An empty product of a family keeps the book; empty both empties it.
    EXPECT_TRUE(products.SelectMainProduct("", "DG (GSM modem, Dorvan)"));
    EXPECT_EQ(Entities().size(), 2u);
    EXPECT_TRUE(products.SelectMainProduct("DA-100", ""));
    EXPECT_TRUE(products.SelectMainProduct("", ""));
    EXPECT_TRUE(products.GetBook().empty());
    EXPECT_TRUE(products.NetworkTypes().empty());
}

TEST_F(Products, AMainProductReadFromAProjectIsReplacedNotJoined)
{
    // As a saved project holds it: the name only, no extension flag.
    ZuXMLProject project;
    project.Parse("<ZUVO><NALO><Settings><Advanced><Books><ProductBook><Product_0 Name=\"DG-200\"/>"
                  "</ProductBook></Books></Advanced></Settings></NALO></ZUVO>");
    products.GetBook().ReadProject(project);
    ASSERT_EQ(Entities(), (Book2{{"DG-200", ""}}));
    // The modem form's choice of the same product, as when the form is shown.
    EXPECT_TRUE(products.SelectMainProduct("DG-200", "DG (GSM modem, Dorvan)"));
    EXPECT_EQ(Entities(), (Book2{{"DG-200", ""}}));
    AddExtension("C42");
    EXPECT_TRUE(products.SelectMainProduct("DG-100", "DG (GSM modem, Dorvan)"));
    EXPECT_EQ(Entities(), (Book2{{"DG-100", ""}, {"DX-8I4Q", "C42"}}));
}

TEST_F(Products, AProductReadFromAProjectNamesTheLineOfItsLibraryRecord)
{
    const std::string saved = "<ZUVO><NALO><Settings><Advanced><Books><ProductBook><Product_0 Name=\"DG-100\"/>"
                              "<Product_1 Name=\"DX-8I4Q\" Path=\"C42\"/><Product_2 Name=\"ZZ-1\"/>"
                              "</ProductBook></Books></Advanced></Settings></NALO></ZUVO>";
    ZuXMLProject project;
    project.Parse(saved);
    products.GetBook().ReadProject(project);
    EXPECT_TRUE(products.NetworkTypes().empty());
    products.CompleteReadProducts();
    // The modem's line only; the extension module and an unknown name have none.
    EXPECT_EQ(products.NetworkTypes(), (std::vector<std::string>{"GSM"}));
    // The type is no item of the project: what is written stays as read.
    ZuXMLProject written;
    written.Parse(saved);
    products.GetBook().WriteProject(written);
    EXPECT_EQ(written.GetFileText(), project.GetFileText());
}

TEST_F(Products, ADeclinedMergeTakesTheDevicesProductOnlyWithTheNewProject)
{
    products.SelectMainProduct("DA-100", "");
    products.AwaitNewProject("DG-100");
    // Until the new project exists the project's product stays: the user
    // may still decline the new project.
    EXPECT_EQ(products.MainProductName(), "DA-100");
    EXPECT_EQ(products.AwaitedProduct(), "DG-100");
    EXPECT_TRUE(products.TakeAwaitedProduct());
    EXPECT_EQ(products.MainProductName(), "DG-100");
    EXPECT_FALSE(products.TakeAwaitedProduct());  // once only
    EXPECT_EQ(products.MainProductName(), "DG-100");

    // A new project the user declined: the next request forgets the wait.
    products.AwaitNewProject("KA-10");
    products.ForgetAwaitedProduct();
    EXPECT_FALSE(products.TakeAwaitedProduct());
    EXPECT_EQ(products.MainProductName(), "DG-100");
}

TEST_F(Products, AnEmptiedBookAlsoLeavesTheProject)
{
    products.SelectMainProduct("DA-100", "");
    AddExtension("C42");
    ZuXMLProject project;
    products.GetBook().WriteProject(project);
    const FormDef& form = devicetest::Shipped().Form("Product");
    ASSERT_EQ(std::unique_ptr<Entity>(project.ReadBookEntity(&form, 1)) != nullptr, true);

    // A detection that finds only the modem: the module in "C42" goes.
    Book detected("ProductBook", "Product_", 0);
    detected.SetFormDef(form);
    products.Library().WriteProductEntity(detected, products.Library().FindProduct("DA-100"), false);
    products.TakeDetected(detected);
    products.GetBook().WriteProject(project);
    EXPECT_EQ(std::unique_ptr<Entity>(project.ReadBookEntity(&form, 1)), nullptr);
    ASSERT_EQ(Entities(), (Book2{{"DA-100", ""}}));

    products.SelectMainProduct("", "");
    products.GetBook().WriteProject(project);
    EXPECT_EQ(std::unique_ptr<Entity>(project.ReadBookEntity(&form, 0)), nullptr);
}

TEST_F(Products, VariableTypesFollowTheProductsOnceTheFormIsThere)
{
    Library library;
    products.SelectMainProduct("DA-100", "");
    AddExtension("C4e");
    // Before the variable module has sent its form nothing is made.
    products.RebuildProductTypes(library.GetLocalBook(), "/Process", library);
    EXPECT_TRUE(library.GetLocalBook().empty());

    library.GetLocalBook().SetFormDef(deftest::VariableTypeForm());
    // The library's record keeps whatever slot was applied last.
    products.Library().FindProduct("DX-8I4Q")->SetPath("C40");
    products.RebuildProductTypes(library.GetLocalBook(), "/Process", library);
    std::vector<std::string> paths;
    for (const auto& [key, e] : library.GetLocalBook()) {
        if (e->GetProperty("VariableTypeDevice").Is("Product_1"))
            paths.push_back(e->GetProperty("VariableTypePath").GetValue());
    }
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths)
        EXPECT_EQ(path, "/Process/C4e");
    const Entity& extension = products.GetBook().GetEntity("Product_1");
    EXPECT_TRUE(extension.GetProperty("ProductExtension").GetBool());
    EXPECT_FALSE(extension.GetProperty("ProductIOPorts").IsEmpty());

    // A rebuild starts from an empty book.
    const size_t count = library.GetLocalBook().size();
    products.RebuildProductTypes(library.GetLocalBook(), "/Process", library);
    EXPECT_EQ(library.GetLocalBook().size(), count);
}

TEST_F(Products, TaskStatesFollowTheConnectionTheEditAndTheSelection)
{
    const std::vector<std::string> forms
        = {"Modem",          "ModemProperties", "Product",    "LocationSettings", "PredialSettings", "BasicSettings",
           "SettingsDevice", "IspSettings",     "Mailserver", "DateTimeSync",     "PasswordSettings"};
    auto states = [&](bool connected, bool editing, const std::string& current, const std::string& key) {
        const auto list = DeviceTaskStates(DeviceTaskInputs{editing, current, key, connected, forms}, products);
        std::map<std::string, bool> last;
        for (const auto& [id, on] : list)
            last[id] = on;
        return last;
    };

    // An empty book: only "Modem" (and, connected, "ModemProperties").
    auto s = states(false, false, "Modem", "");
    EXPECT_TRUE(s["Modem"]);
    EXPECT_FALSE(s["ModemProperties"]);
    EXPECT_FALSE(s["LocationSettings"]);
    EXPECT_FALSE(s["NewProduct"]);
    EXPECT_FALSE(s["Reset"]);
    s = states(true, false, "Modem", "");
    EXPECT_TRUE(s["ModemProperties"]);
    EXPECT_TRUE(s["Reset"]);
    EXPECT_TRUE(s["PollModemStatus"]);
    EXPECT_TRUE(s["FactoryReset"]);

    // A main product of the product line that takes modules by hand.
    products.SelectMainProduct("DA-100", "");
    AddExtension("C42");
    s = states(false, false, "Product", "Product_0");
    EXPECT_TRUE(s["LocationSettings"]);
    EXPECT_TRUE(s["NewProduct"]);
    EXPECT_FALSE(s["EditProduct"]);  // the main product is no entity to edit
    s = states(false, false, "Product", "Product_1");
    EXPECT_TRUE(s["EditProduct"]);
    EXPECT_TRUE(s["DuplicateProduct"]);
    EXPECT_TRUE(s["DeleteProduct"]);
    s = states(true, false, "Product", "Product_1");  // not while connected
    EXPECT_FALSE(s["EditProduct"]);
    EXPECT_FALSE(s["NewProduct"]);

    // Editing a product: only Accept and Discard, no device tasks, no forms.
    s = states(true, true, "Product", "Product_1");
    EXPECT_TRUE(s["Accept"]);
    EXPECT_TRUE(s["Discard"]);
    EXPECT_FALSE(s["Reset"]);
    EXPECT_FALSE(s["Modem"]);
    EXPECT_FALSE(s["ModemProperties"]);
    EXPECT_FALSE(s["LocationSettings"]);

    // Another product line takes no modules by hand.
    products.SelectMainProduct("KA-10", "");
    EXPECT_FALSE(states(false, false, "Modem", "")["NewProduct"]);
    // "ModemProperties" comes last, after the forms.
    const auto list = DeviceTaskStates(DeviceTaskInputs{false, "Modem", "", true, forms}, products);
    EXPECT_EQ(list.back(), (std::pair<std::string, bool>{"ModemProperties", true}));
}

}  // namespace
