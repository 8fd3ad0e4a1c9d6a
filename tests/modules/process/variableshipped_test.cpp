// The variables the shipped definitions give: every product's and every PLC
// device type's types become variables with unique keys and names, and each
// variable is re-derived from the very type it was made from, which the
// definitions allow by keeping (Type, SubType) unique per product and per
// device type.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "framework/book.h"
#include "framework/entity.h"
#include "modules/device/productlibrary.h"
#include "modules/device/variabletypelib.h"
#include "modules/process/plcdefinitionlib.h"
#include "modules/process/variablebooks.h"
#include "tests/modules/device/definitiontests.h"
#include "tests/modules/process/variabletest.h"

using namespace variabletest;

namespace {

class TypeLibrary : public VariableTypeLib {
public:
    explicit TypeLibrary(const std::string& prefix) : VariableTypeLib(prefix)
    {
        m_localBook.SetFormDef(VariableTypeForm());
    }
    int SetTypeForm(const FormDef*) override { return 0; }
};

// The types of the library, published into fresh books; checks what every
// variable made of them must hold.
void CheckVariablesOf(const TypeLibrary& library, const std::string& what)
{
    std::set<std::pair<std::string, std::string>> kinds;
    for (const auto& [key, type] : library.GetLocalBook()) {
        const auto kind = std::make_pair(type->GetProperty("VariableTypeName").GetValue(),
                                         type->GetProperty("VariableTypeSubType").GetValue());
        EXPECT_TRUE(kinds.insert(kind).second) << what << ": " << kind.first << "/" << kind.second;
    }

    VariableBooks books;
    books.Variables().SetFormDef(VariableForm());
    books.Types().SetFormDef(VariableTypeForm());
    books.AdoptVariableForm();
    books.SetDeviceNames([](const std::string& key) { return "Dev(" + key + ")"; });
    books.TakeVariableTypes(std::make_unique<Book>(library.GetLocalBook()));

    // One variable of every type that is not made by itself, as a user
    // would create it.
    for (const auto& [key, type] : books.Types())
        if (!type->GetProperty("VariableTypeAutoCreate").GetBool()
            && type->GetProperty("VariableTypeType").GetValue() != "P")
            books.Variables().AddEntity(books.CreateFromType("", false, *type, -1).release());
    std::map<std::string, std::string> madeFrom;
    for (const auto& [key, variable] : books.Variables())
        madeFrom[key] = variable->GetProperty("VariableType").GetValue();
    books.RebuildVariables();

    std::set<std::string> names;
    for (const auto& [key, variable] : books.Variables()) {
        EXPECT_EQ(variable->GetProperty("VariableType").GetValue(), madeFrom[key]) << what << " " << key;
        EXPECT_TRUE(names.insert(variable->GetProperty("VariableName").GetValue()).second)
            << what << ": " << variable->GetProperty("VariableName").GetValue();
        EXPECT_FALSE(variable->GetProperty("VariablePath").GetValue().empty()) << what << " " << key;
    }
}

TEST(ShippedVariablesTest, EveryProductsTypesGiveDistinctVariables)
{
    ProductLibrary products;
    ASSERT_EQ(products.Read(deftest::Shipped("NALOProducts.xml")), 0);
    int checked = 0;
    for (const ProductFamily& family : products.GetFamilies())
        for (const Product& product : family.Products) {
            TypeLibrary library("ProductVar_");
            product.CreateVariableTypeEntities("Product_0", "/Process", library);
            CheckVariablesOf(library, product.Name);
            ++checked;
        }
    EXPECT_GT(checked, 10);
}

TEST(ShippedVariablesTest, EveryPlcDeviceTypesTypesGiveDistinctVariables)
{
    PlcDefinitionLib plc;
    ASSERT_EQ(plc.Read(deftest::Shipped("NALOPLC.xml")), 0);
    int checked = 0;
    for (const PlcManufacturerDef& manufacturer : plc.GetManufacturers())
        for (const PlcBusDef& bus : manufacturer.Buses)
            for (const PlcDeviceTypeDef& device : bus.DeviceTypes) {
                TypeLibrary library("PlcVar_");
                device.CreateVariableTypeEntities("Plc_0", device.Type, "/Process/PLC", library);
                CheckVariablesOf(library, manufacturer.Name + "/" + bus.Name + "/" + device.Name);
                ++checked;
            }
    EXPECT_GT(checked, 3);
}

}  // namespace
