// The product library against a small definition file: what is read, the
// lookups, the Product entities and the VariableType entities of a product.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/book.h"
#include "modules/device/productlibrary.h"
#include "modules/device/variabletypelib.h"
#include "tests/modules/device/definitiontests.h"

namespace {

// Reads a small definition text into a ProductLibrary before each test and checks the lookups, the
// derived values and the entities written into books. ProductLibraryTest writes the text to a
// file, and the tests query or change the library read from it. ApplyDetection and SetPath alter
// the library's own records, so their order within a test matters. The XML declaration must be the
// very first characters of the text. The "xml" delimiter is needed because the text contains a
// closing parenthesis followed by a quote, as in "RS232 (Host)", which would end a plain raw
// string.
const char* const ProductsFixture = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment is passed over -->
<NALOProductDef>
 <ProductDef Version="3">
  <ProductFamily Name="AX (Analog modem, Test)" NetworkType="Analog" ProductLine="Test" Extension="0">
   <Product Name="AX-1" Version="2">
    <VariableTypes>
     <VariableType Device="Mainboard" Name="P" Type="P" Path="PV" Group="System" Class="PROC" FirstIndex="0" LastIndex="34" Access="R" ValueMin="0" ValueMax="1" AutoCreate="0"/>
     <VariableType Device="MBDIO" Name="I" Type="I" Path="MB/IO" Group="Inputs" Class="IO" LastIndex="1" ZeroIsClosed="1" Access="R" ValueMax="1" AutoCreate="1"/>
     <Note Name="not a type"/>
    </VariableTypes>
    <Modules>
     <Module Name="Modem0" Type="AX-1"/>
     <Module Name="COM1" Type="RS232 (Host)"/>
    </Modules>
    <Other/>
    <VariableTypes>
     <VariableType Device="MBDIO" Name="Q" Type="Q" Path="MB/IO" Group="Outputs" Class="IO" LastIndex="2" Access="RW" ValueMax="1" AutoCreate="1"/>
     <VariableType Device="MBAIO" Name="AI" Type="AI" Path="MB/A" Group="Inputs" Class="IO" LastIndex="0" Access="R" ValueMin="-1.9" ValueMax="4294967295" AutoCreate="1"/>
    </VariableTypes>
    <Modules>
     <Module Name="COM2" Type="RS485"/>
     <Module Name="XCOM9" Type="RS232"/>
    </Modules>
   </Product>
  </ProductFamily>
  <ProductFamily Name="GX (GSM modem, Test)" NetworkType="GSM" ProductLine="Other line" Extension="yes">
   <Product Name="GX-1">
    <VariableTypes>
     <VariableType Device="Mainboard" Name="GSM Account" Type="System" SubType="GSM Account" Path="/GSM/Account" Group="System" Class="PROC" LastIndex="0" Access="R" ValueMax="65535" AutoCreate="1"/>
    </VariableTypes>
    <Modules><Module Name="Modem0" Type="GX-1"/></Modules>
   </Product>
   <Product Name="GX-2"/>
  </ProductFamily>
  <ProductFamily Name="IX (ISDN modem, Test)" NetworkType="ISDN" Extension="0"/>
  <productfamily Name="not read either"/>
  <ProductFamily Name="XX (I/O extension, Test)" ProductLine="Test" Extension="2">
   <Product Name="XX-8">
    <VariableTypes>
     <VariableType Device="XX-8" Name="I" Type="I" Group="Inputs" Class="IO" LastIndex="7" ZeroIsClosed="1" Access="R" ValueMax="1" AutoCreate="1"/>
    </VariableTypes>
    <Modules><Module Name="XX-8" Type="XX8-I/O"/></Modules>
    <Detections>
     <Detection Name="C40" Type="XX8-I/O" Path="C40"/>
     <Detection Name="C42" Type="XX8-I/O" Path="C42"/>
     <Detection Name="C4e" Type="XX8-I/O" Path="C4e"/>
    </Detections>
   </Product>
   <Product Name="XX-4">
    <Detections><Detection Name="C42" Type="XX4-I/O" Path="C42"/></Detections>
   </Product>
  </ProductFamily>
 </ProductDef>
</NALOProductDef>
)xml";

// GoogleTest builds a new fixture object for each test, so a path set on a product in one test is
// gone in the next.
class ProductLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read gives 0 on success. A fatal failure in SetUp also keeps the test body from running,
        // so the tests can rely on a filled library.
        ASSERT_EQ(library.Read(deftest::WriteFixture("products-fixture.xml", ProductsFixture)), 0);
    }
    // For lookups that should succeed. An unknown name is recorded as a failure and yields an
    // empty static product, so the test goes on without dereferencing null.
    const Product& Get(const std::string& name)
    {
        const Product* product = library.FindProduct(name);
        EXPECT_NE(product, nullptr) << name;
        static const Product none;
        return product ? *product : none;
    }

    ProductLibrary library;
};

TEST_F(ProductLibraryTest, ReadsFamiliesAndProductsInFileOrder)
{
    std::vector<std::string> modems, extensions, products, gsm, none;
    // The flag picks extension families when true and the others when false.
    library.GetFamilyNames(false, modems);
    library.GetFamilyNames(true, extensions);
    library.GetProductNames(false, products);
    library.GetFamilyProductNames("GX (GSM modem, Test)", gsm);
    library.GetFamilyProductNames("no such family", none);
    // "Extension" "yes" counts as clear, "2" as set; a family without
    // products is still offered.
    EXPECT_EQ(modems,
              (std::vector<std::string>{"AX (Analog modem, Test)", "GX (GSM modem, Test)", "IX (ISDN modem, Test)"}));
    EXPECT_EQ(extensions, std::vector<std::string>{"XX (I/O extension, Test)"});
    // The names run on across the modem families; the IX family adds none because it has no
    // product.
    EXPECT_EQ(products, (std::vector<std::string>{"AX-1", "GX-1", "GX-2"}));
    EXPECT_EQ(gsm, (std::vector<std::string>{"GX-1", "GX-2"}));
    EXPECT_TRUE(none.empty());
    // The network type stands on the family element and is handed down to its products. The XX
    // family lacks the attribute, which gives an empty string.
    EXPECT_EQ(Get("GX-1").NetworkType, "GSM");
    EXPECT_EQ(Get("XX-8").NetworkType, "");
}

TEST_F(ProductLibraryTest, EveryListElementAddsToTheProduct)
{
    const Product& ax = Get("AX-1");
    // Two types come from the first VariableTypes element and two from the second. The Note
    // element in the first is skipped, which puts Q at index 2.
    ASSERT_EQ(ax.VariableTypes.size(), 4u);
    EXPECT_EQ(ax.VariableTypes[2].Name, "Q");
    EXPECT_EQ(ax.VariableTypes[1].ZeroIsClosed, 1);
    // Q has no ZeroIsClosed attribute, which reads as 0.
    EXPECT_EQ(ax.VariableTypes[2].ZeroIsClosed, 0);
    // The text "-1.9" loses its fraction; it is not rounded to -2.
    EXPECT_EQ(ax.VariableTypes[3].ValueMin, -1);
    // This is 2^32 - 1, which a signed 32-bit integer could not hold.
    EXPECT_EQ(ax.VariableTypes[3].ValueMax, 4294967295);
    EXPECT_FALSE(ax.VariableTypes[0].AutoCreate);
    EXPECT_TRUE(ax.VariableTypes[1].AutoCreate);
    ASSERT_EQ(ax.Modules.size(), 4u);
    EXPECT_EQ(ax.Path, "");
}

TEST_F(ProductLibraryTest, DerivedValuesOfAProduct)
{
    // COM1's type "RS232 (Host)" shows up in the description as plain "RS232", and COM2 adds
    // "RS485". Modem0 is no port and adds nothing.
    const Product& ax = Get("AX-1");
    // "XCOM9" has "COM" only after its first character.
    EXPECT_EQ(ax.GetInterfaceDesc(), "RS232|RS485");
    EXPECT_EQ(ax.GetCOMPortCount(), 2);
    // I 0..1, Q 0..2, AI 0..0; the "Mainboard" process values do not count.
    EXPECT_EQ(ax.GetIOPorts(), "6");
    // A range counts LastIndex - FirstIndex + 1, so AX-1 above has 2 + 3 + 1 = 6. With nothing to
    // count the result is an empty string, not "0": GX-1 has just a "Mainboard" type and GX-2 has
    // no types.
    EXPECT_EQ(Get("GX-1").GetIOPorts(), "");
    EXPECT_EQ(Get("GX-2").GetIOPorts(), "");
    EXPECT_EQ(Get("GX-2").GetInterfaceDesc(), "");
    EXPECT_EQ(Get("XX-8").GetIOPorts(), "8");
}

TEST_F(ProductLibraryTest, FindsExtensionProductsBySlotAndType)
{
    // Both extension products list slot C42, so the type decides between them. Slot and type must
    // both match: XX-8 has the right type but no entry for C44, hence null further down.
    EXPECT_EQ(library.FindExtensionProduct("C42", "XX8-I/O"), library.FindProduct("XX-8"));
    EXPECT_EQ(library.FindExtensionProduct("C42", "XX4-I/O"), library.FindProduct("XX-4"));
    EXPECT_EQ(library.FindExtensionProduct("C42", "XX2-I/O"), nullptr);
    EXPECT_EQ(library.FindExtensionProduct("C44", "XX8-I/O"), nullptr);
    EXPECT_TRUE(library.IsExtensionProduct(Get("XX-4")));
    EXPECT_FALSE(library.IsExtensionProduct(Get("AX-1")));

    Product& xx = *library.FindProduct("XX-8");
    // A slot the product does not list is refused and leaves the path as it was.
    EXPECT_FALSE(xx.ApplyDetection("C44", "XX8-I/O"));
    EXPECT_EQ(xx.Path, "");
    EXPECT_TRUE(xx.ApplyDetection("C4e", "XX8-I/O"));
    EXPECT_EQ(xx.Path, "C4e");
    // Accepting a detection also fills the path of the product's type, for which the file gives
    // none.
    EXPECT_EQ(xx.VariableTypes[0].Path, "C4e");
}

TEST_F(ProductLibraryTest, FamilyOfThisVeryRecord)
{
    const Product* gx = library.FindProduct("GX-2");
    EXPECT_EQ(library.GetFamilyName(gx), "GX (GSM modem, Test)");
    EXPECT_EQ(library.GetProductLine(gx), "Other line");
    // The family is found by the address of the record, not by its name, so an equal copy belongs
    // to no family and gets an empty string.
    const Product copy = *gx;
    EXPECT_EQ(library.GetFamilyName(&copy), "");
    EXPECT_EQ(library.GetProductLine(nullptr), "");
}

TEST_F(ProductLibraryTest, WritesProductEntities)
{
    Book book("ProductBook", "Product_", 0);
    book.SetFormDef(deftest::ProductForm());
    ASSERT_TRUE(library.WriteProductEntity(book, library.FindProduct("AX-1"), false));
    Product* xx = library.FindProduct("XX-8");
    xx->ApplyDetection("C42", "XX8-I/O");
    library.WriteProductEntity(book, xx, false);
    ASSERT_EQ(book.size(), 2u);
    const Entity& main = book.GetEntity("Product_0");
    EXPECT_EQ(main.GetProperty("ProductName").GetValue(), "AX-1");
    EXPECT_EQ(main.GetProperty("ProductNetType").GetValue(), "Analog");
    EXPECT_EQ(main.GetProperty("ProductInterfaceDesc").GetValue(), "RS232|RS485");
    EXPECT_EQ(main.GetProperty("ProductCOMPortCount").GetValue(), "2");
    EXPECT_EQ(main.GetProperty("ProductIOPorts").GetValue(), "6");
    EXPECT_EQ(main.GetProperty("ProductExtension").GetValue(), "0");
    const Entity& extension = book.GetEntity("Product_1");
    EXPECT_EQ(extension.GetProperty("ProductPath").GetValue(), "C42");
    // The file's Extension "2" is written as "1": the flag is kept as set or clear, not as the
    // number read.
    EXPECT_EQ(extension.GetProperty("ProductExtension").GetValue(), "1");

    // A new main product replaces the first entity and takes its key again.
    EXPECT_TRUE(library.WriteProductEntity(book, library.FindProduct("GX-1"), true));
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(book.GetEntity("Product_0").GetProperty("ProductName").GetValue(), "GX-1");
    EXPECT_EQ(book.GetEntity("Product_1").GetProperty("ProductName").GetValue(), "XX-8");
    // Null together with replace is accepted and leaves both entities in the book.
    EXPECT_TRUE(library.WriteProductEntity(book, nullptr, true));
    EXPECT_EQ(book.size(), 2u);

    // Detection found only an extension, which comes first in key order: a
    // main product written with replace leaves it, and so does the next.
    Book found("ProductBook", "Product_", 0);
    found.SetFormDef(deftest::ProductForm());
    library.WriteProductEntity(found, xx, false);
    EXPECT_TRUE(library.WriteProductEntity(found, library.FindProduct("AX-1"), true));
    // XX-8 took Product_0. AX-1 found no main product to replace and became Product_1, so GX-1 now
    // takes the place of AX-1 under that key.
    EXPECT_TRUE(library.WriteProductEntity(found, library.FindProduct("GX-1"), true));
    std::map<std::string, std::string> names;
    for (const auto& [key, entity] : found)
        names[key] = entity->GetProperty("ProductName").GetValue();
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"Product_0", "XX-8"}, {"Product_1", "GX-1"}}));
}

class TypeLibrary : public VariableTypeLib {
public:
    TypeLibrary() : VariableTypeLib("ProductVar_") { }
    // Does nothing: the test puts the form into the local book itself, which lets it try the case
    // without a form first.
    int SetTypeForm(const FormDef*) override { return 0; }
};

TEST_F(ProductLibraryTest, VariableTypeEntitiesOfAProduct)
{
    TypeLibrary types;
    library.FindProduct("AX-1")->CreateVariableTypeEntities("Product_0", "/Process", types);
    EXPECT_TRUE(types.GetLocalBook().empty()) << "no entities before the form has arrived";

    types.GetLocalBook().SetFormDef(deftest::VariableTypeForm());
    library.FindProduct("AX-1")->CreateVariableTypeEntities("Product_0", "/Process", types);
    // The calls add to one book, so the keys run on: four types of AX-1, one of GX-1 and one of
    // XX-8 make ProductVar_0 to ProductVar_5.
    library.FindProduct("GX-1")->CreateVariableTypeEntities("Product_1", "/Process", types);
    Product* xx = library.FindProduct("XX-8");
    // The path must be set before the entities are made, because it becomes part of theirs:
    // "/Process" and "C42" give "/Process/C42".
    xx->SetPath("C42");
    xx->CreateVariableTypeEntities("Product_2", "/Process", types);

    const Book& book = types.GetLocalBook();
    ASSERT_EQ(book.size(), 6u);
    struct Row {
        const char* key;
        const char* device;
        const char* name;
        const char* type;
        const char* path;
        const char* zeroIsClosed;
        const char* autoCreate;
        // First and last value come from ValueMin and ValueMax, not from the index range: Q has
        // LastIndex 2 but a last value of 1.
        const char* firstValue;
        const char* lastValue;
        int hidden;
    } rows[] = {
        {"ProductVar_0", "Product_0", "P", "P", "/Process/PV", "0", "0", "0", "1", 2},
        {"ProductVar_1", "Product_0", "I", "I", "/Process/MB/IO", "1", "1", "0", "1", 0},
        {"ProductVar_2", "Product_0", "Q", "Q", "/Process/MB/IO", "0", "1", "0", "1", 0},
        {"ProductVar_3", "Product_0", "AI", "AI", "/Process/MB/A", "0", "1", "-1", "4294967295", 0},
        // Name and Type change places; a "System" path stays absolute.
        {"ProductVar_4", "Product_1", "System", "GSM Account", "/GSM/Account", "0", "1", "0", "65535", 0},
        {"ProductVar_5", "Product_2", "I", "I", "/Process/C42", "1", "1", "0", "1", 0},
    };
    for (const Row& row : rows) {
        const Entity* entity = book.FindEntity(row.key);
        ASSERT_NE(entity, nullptr) << row.key;
        // The device is the key of the product entity passed in, not the file's Device attribute
        // such as "MBDIO".
        EXPECT_EQ(entity->GetProperty("VariableTypeDevice").GetValue(), row.device) << row.key;
        EXPECT_EQ(entity->GetProperty("VariableTypeName").GetValue(), row.name) << row.key;
        EXPECT_EQ(entity->GetProperty("VariableTypeType").GetValue(), row.type) << row.key;
        EXPECT_EQ(entity->GetProperty("VariableTypePath").GetValue(), row.path) << row.key;
        EXPECT_EQ(entity->GetProperty("VariableTypeZeroIsClosed").GetValue(), row.zeroIsClosed) << row.key;
        EXPECT_EQ(entity->GetProperty("VariableTypeAutoCreate").GetValue(), row.autoCreate) << row.key;
        EXPECT_EQ(entity->GetProperty("VariableTypeFirstValue").GetValue(), row.firstValue) << row.key;
        EXPECT_EQ(entity->GetProperty("VariableTypeLastValue").GetValue(), row.lastValue) << row.key;
        EXPECT_EQ(entity->GetHidden(), row.hidden) << row.key;
    }
    const Entity& gsm = book.GetEntity("ProductVar_4");
    // SubType keeps its value while Name and Type change places, so "GSM Account" stands in both
    // VariableTypeType and VariableTypeSubType.
    EXPECT_EQ(gsm.GetProperty("VariableTypeSubType").GetValue(), "GSM Account");
    EXPECT_EQ(gsm.GetProperty("VariableTypeGroup").GetValue(), "System");
    EXPECT_EQ(gsm.GetProperty("VariableTypeClass").GetValue(), "PROC");
    EXPECT_EQ(gsm.GetProperty("VariableTypeAccess").GetValue(), "R");
    // The file leaves FirstIndex out for this type; it is written as 0.
    EXPECT_EQ(gsm.GetProperty("VariableTypeFirstIndex").GetValue(), "0");
    EXPECT_EQ(book.GetEntity("ProductVar_0").GetProperty("VariableTypeLastIndex").GetValue(), "34");
}

}  // namespace
