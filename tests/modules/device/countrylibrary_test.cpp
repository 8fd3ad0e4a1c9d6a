// The country table against a small file: rows of any element name, the
// dropped "0" row, and the first of two rows with one calling code.
#include <gtest/gtest.h>

#include "modules/device/countrylibrary.h"
#include "tests/modules/device/definitiontests.h"

namespace {

// Checks how the country table is read, first with the row of code "0" dropped and then with it
// kept. Both reads go into one library, so the second also shows that a read replaces the earlier
// rows: 3 rows become 4, not 7.
const char* const CountriesFixture = R"xml(<NALOCountryDef version="7">
 <Countries>
  <Country Name="Sansibar" Value="255" CountryPrefix="000" AreaPrefix="0"/>
  <Land Name="Deutschland" Value="49" CountryPrefix="00" AreaPrefix="0"/>
  <Country Name="Tansania" Value="255" AreaPrefix="0"/>
  <Country Name="Other" Value="0" CountryPrefix="00"/>
 </Countries>
</NALOCountryDef>
)xml";

TEST(CountryLibrary, FirstRowOfACallingCodeWinsAndZeroIsDropped)
{
    const std::string file = deftest::WriteFixture("countries-fixture.xml", CountriesFixture);
    CountryLibrary library;
    ASSERT_EQ(library.Read(file, false), 0);
    ASSERT_EQ(library.GetCountries().size(), 3u);
    EXPECT_EQ(library.GetCountries()[1].Name, "Deutschland");
    // Tansania has no CountryPrefix, which reads as an empty text. Its row stays in the list
    // although a search for 255 finds Sansibar.
    EXPECT_EQ(library.GetCountries()[2].CountryPrefix, "");
    const Country* zanzibar = library.FindByValue("255");
    ASSERT_NE(zanzibar, nullptr);
    EXPECT_EQ(zanzibar->Name, "Sansibar");
    EXPECT_EQ(zanzibar->CountryPrefix, "000");
    EXPECT_EQ(library.FindByValue("0"), nullptr);
    // Codes are compared whole: "4" does not find "49".
    EXPECT_EQ(library.FindByValue("4"), nullptr);
    // One name per code, so three rows give two entries.
    const auto names = library.GetNameMap();
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"255", "Sansibar"}, {"49", "Deutschland"}}));

    ASSERT_EQ(library.Read(file, true), 0);
    ASSERT_EQ(library.GetCountries().size(), 4u);
    ASSERT_NE(library.FindByValue("0"), nullptr);
    EXPECT_EQ(library.FindByValue("0")->Name, "Other");
}

}  // namespace
