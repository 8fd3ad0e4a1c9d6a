// The system information of a device answer: its values, the comparison of
// firmware versions, and product detection into the ProductBook.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/xml.h"
#include "framework/book.h"
#include "modules/device/productlibrary.h"
#include "modules/device/systeminfo.h"
#include "tests/modules/device/definitiontests.h"

namespace {

// Reduces a comparison result to -1, 0 or 1, so that the table fixes the direction and not the
// size of a difference: 7 gives 1 - 0 = 1, and -7 gives 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

TEST(SystemInfoVersions, ComparesThePartsAsNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"2.0.0.0", "2.0.0.0", 0},   {"2.0.1.1", "2.0.0.0", 1},  {"1.9.9.9", "2.0.0.0", -1},
        {"2.0.0", "2.0.0.0", -1},                                 // a beginning of the other
        {"2.0.0.0", "2.0.0", 1},     {"2.0.10.0", "2.0.9.0", 1},  // as text "2.0.10.0" would come first
        {"2.0.9.0", "2.0.10.0", -1}, {"10.0.0.0", "2.0.0.0", 1},  // newer, not refused
        {"2.0.0.1", "2.0.0.0.5", 1}, {"2.00.0.0", "2.0.0.0", 0}, {"2.0.0.0b", "2.0.0.0a", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(SystemInfo::CompareVersions(c.a, c.b)), c.sign) << c.a << " / " << c.b;
    // An empty version counts as newer: exactly 1.
    EXPECT_EQ(SystemInfo::CompareVersions("", "2.0.0.0"), 1);
    // An empty text on either side gives 1, so swapping the arguments does not flip the sign here.
    // The comparison is therefore no sorting order for lists that may hold empty versions.
    EXPECT_EQ(SystemInfo::CompareVersions("2.0.0.0", ""), 1);
}

// The slot C42 stands before Modem0 on purpose, to show that the modem comes first in the book
// whatever the order in the answer. The file system size carries trailing letters to show that the
// leading digits are still read.
const char* const Answer = R"xml(<Get>
 <SYSTEM>
  <PNP_String _="NALO-PNP 7"/>
  <SerialNo _="SN-0042"/>
  <FreeFileSize _="1048576"/>
  <BoxMode _="3"/>
  <Hardware>
   <RAM><Size _="8388608"/></RAM>
   <FileSystem><Size _="2097152bytes"/></FileSystem>
   <Modules>
    <C42 _="XX8-I/O"/>
    <Modem0 _="AX-1"/>
    <COM1 _="RS232 (Host)"/>
    <C0 _="IO-Bus"/>
    <C44 _="ZZ-I/O"/>
    <C400 _="XX8-I/O"/>
    <c40 _="XX8-I/O"/>
   </Modules>
  </Hardware>
  <Firmware><Version _="2.0.10.0"/><Date _="2006-05-04"/></Firmware>
  <GSM><Reg _="registered"/><Operator _="Net One"/><Quality _="23"/><State _="ready"/><Account _="12.50"/></GSM>
 </SYSTEM>
</Get>
)xml";

// AX-1 has no Detections and is recognised by the value of Modem0. XX-8 is recognised by slot and
// type together, in three possible slots, so one product can turn up more than once in a single
// answer.
const char* const Products = R"xml(<NALOProductDef><ProductDef>
 <ProductFamily Name="AX" NetworkType="Analog" Extension="0">
  <Product Name="AX-1"><Modules><Module Name="Modem0" Type="AX-1"/></Modules></Product>
 </ProductFamily>
 <ProductFamily Name="XX" Extension="1">
  <Product Name="XX-8">
   <VariableTypes><VariableType Device="XX-8" Name="I" Type="I" LastIndex="7"/></VariableTypes>
   <Detections>
    <Detection Name="C40" Type="XX8-I/O" Path="C40"/>
    <Detection Name="C42" Type="XX8-I/O" Path="C42"/>
    <Detection Name="C4e" Type="XX8-I/O" Path="C4e"/>
   </Detections>
  </Product>
 </ProductFamily>
</ProductDef></NALOProductDef>
)xml";

class Detection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // WriteFixture puts the products into a file because the library reads from files. A
        // failed ASSERT in SetUp keeps the test body from running on an empty library.
        ASSERT_EQ(library.Read(deftest::WriteFixture("detection-products.xml", Products)), 0);
        book.SetFormDef(deftest::ProductForm());
    }
    // (name, path) of every entity in key order.
    std::vector<std::pair<std::string, std::string>> Entities() const
    {
        // Copies name and path out of the book, so that a test can compare its whole content and
        // order in one step.
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [key, entity] : book)
            out.emplace_back(entity->GetProperty("ProductName").GetValue(),
                             entity->GetProperty("ProductPath").GetValue());
        return out;
    }

    ProductLibrary library;
    Book book{"ProductBook", "Product_", 0};
    SystemInfo info;
};

TEST_F(Detection, ReadsTheRecordAndTheProducts)
{
    // The stream is a named variable because ValueAtPath queries it again at the end; reading the
    // reply must leave the tree usable.
    xmlistream answer(Answer);
    info.ReadSystemReply(answer, &library, book);
    EXPECT_EQ(info.PNP_String, "NALO-PNP 7");
    EXPECT_EQ(info.SerialNo, "SN-0042");
    EXPECT_EQ(info.FreeFileSize, 1048576u);
    EXPECT_EQ(info.RamSize, 8388608u);
    // "2097152bytes" gives 2097152: the number ends at the first character that is no digit.
    EXPECT_EQ(info.FileSize, 2097152u);
    EXPECT_EQ(info.FirmwareVersion, "2.0.10.0");
    EXPECT_EQ(info.MainProductName, "AX-1");
    EXPECT_EQ(info.GSMRegistration, "registered");
    EXPECT_EQ(info.GSMOperator, "Net One");
    EXPECT_EQ(info.GSMQuality, "23");
    EXPECT_EQ(info.GSMStatus, "ready");
    EXPECT_EQ(info.GSMAccount, "12.50");
    // The modem first, then the one recognised extension slot; "C0",
    // "COM1", the unlisted type in "C44", "C400" and "c40" are passed over.
    EXPECT_EQ(Entities(), (std::vector<std::pair<std::string, std::string>>{{"AX-1", ""}, {"XX-8", "C42"}}));
    EXPECT_TRUE(book.FindEntity("Product_0") != nullptr);
    // The last step of the path, "_", names the attribute and not an element. A path that leads
    // nowhere, like Modem1, gives an empty text.
    EXPECT_EQ(SystemInfo::ValueAtPath(answer, "/Get/SYSTEM/Hardware/Modules/Modem0/_"), "AX-1");
    EXPECT_EQ(SystemInfo::ValueAtPath(answer, "/Get/SYSTEM/Hardware/Modules/Modem1/_"), "");
}

// The same info, book and library go through three detections, so anything left over from an
// earlier answer would show up in a later one.
TEST_F(Detection, ASecondDetectionStartsFromAnEmptyBook)
{
    info.DetectProducts(xmlistream(Answer), book, library);
    ASSERT_EQ(book.size(), 2u);
    info.DetectProducts(xmlistream("<Get><SYSTEM><Hardware><Modules><Modem0 _=\"AX-1\"/><C40 _=\"XX8-I/O\"/>"
                                   "<C4e _=\"XX8-I/O\"/></Modules></Hardware></SYSTEM></Get>"),
                        book, library);
    // The module no longer in "C42" is gone; one product in two slots gives
    // two entities, and the library's record keeps the last path.
    EXPECT_EQ(Entities(),
              (std::vector<std::pair<std::string, std::string>>{{"AX-1", ""}, {"XX-8", "C40"}, {"XX-8", "C4e"}}));
    // The library has one record per product, and each recognised slot overwrites its Path: first
    // C40, then C4e. The entities must hold their own path, or both would now show C4e.
    EXPECT_EQ(library.FindProduct("XX-8")->Path, "C4e");

    info.DetectProducts(xmlistream("<Get><SYSTEM><Hardware><Modules><Modem0 _=\"BX-9\"/>"
                                   "<C42 _=\"XX8-I/O\"/></Modules></Hardware></SYSTEM></Get>"),
                        book, library);
    // A modem the library does not know still becomes the main product name, but it gets no entity
    // in the book.
    EXPECT_EQ(info.MainProductName, "BX-9");
    EXPECT_EQ(Entities(), (std::vector<std::pair<std::string, std::string>>{{"XX-8", "C42"}}));
}

// A null library is allowed here, and missing elements give empty texts and 0 instead of failing.
TEST_F(Detection, AnAnswerWithoutTheTreeGivesEmptyValues)
{
    info.ReadSystemReply(xmlistream("<Get/>"), nullptr, book);
    EXPECT_EQ(info.FirmwareVersion, "");
    EXPECT_EQ(info.FreeFileSize, 0u);
    EXPECT_EQ(info.MainProductName, "");
    EXPECT_TRUE(book.empty());
}

}  // namespace
