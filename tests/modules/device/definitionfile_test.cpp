// Finding and parsing the definition files: the program directory before
// the built-in copy, a missing file read as empty, and a cut file refused
// with its name and the parser's error in the log.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "modules/device/countrylibrary.h"
#include "modules/device/productlibrary.h"
#include "tests/modules/device/definitiontests.h"

namespace {

// Puts the product and country libraries through the same checks by way of a table of readers, so
// a test can loop over them without knowing their types. The libraries in the table are shared by
// the tests, so a test reads a file before it counts rows. Read gives 0 for a good file and for
// one found nowhere, and 1 for a cut one.
struct Reader {
    const char* what;
    std::function<int(const std::string&)> read;  // the result of Read
    std::function<size_t()> rows;                 // what the library holds after it
};

ProductLibrary products;
CountryLibrary countries;

const Reader Readers[] = {
    {"products", [](const std::string& file) { return products.Read(file); },
     [] { return products.GetFamilies().size(); }},
    {"countries", [](const std::string& file) { return countries.Read(file, true); },
     [] { return countries.GetCountries().size(); }},
};

TEST(DefinitionFile, ACutFileIsRefusedAndLogged)
{
    // Matched to Readers by position, so a new reader needs its text at the same place. Each text
    // holds one row, hence the count of 1 below.
    const std::string good[] = {
        "<NALOProductDef><ProductDef><ProductFamily Name=\"F\"/></ProductDef></NALOProductDef>",
        "<NALOCountryDef><Countries><Country Name=\"A\" Value=\"1\"/></Countries></NALOCountryDef>",
    };
    for (size_t i = 0; i < std::size(Readers); ++i) {
        const Reader& reader = Readers[i];
        const std::string file = deftest::WriteFixture(std::string("cut-") + reader.what + ".xml", good[i]);
        // The good file fills the library first; otherwise the count of 0 after the cut file would
        // not show that the old rows are dropped.
        ASSERT_EQ(reader.read(file), 0) << reader.what;
        ASSERT_EQ(reader.rows(), 1u) << reader.what;

        // Made after the good read and gone at the end of the round, so the single line expected
        // belongs to this reader's cut file.
        deftest::LogRecorder log;
        // Overwrites the same file. Half the length ends inside the row's own element in both
        // texts, so the parser meets an unfinished tag.
        deftest::WriteFixture(file, good[i].substr(0, good[i].size() / 2));
        EXPECT_EQ(reader.read(file), 1) << reader.what;
        EXPECT_EQ(reader.rows(), 0u) << reader.what;
        const auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u) << reader.what;
        EXPECT_NE(lines[0].find("\"" + file + "\""), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(deftest::ProgramDir() + file), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("does not parse: "), std::string::npos) << lines[0];
    }
}

TEST(DefinitionFile, AFileFoundNowhereReadsAsEmpty)
{
    deftest::LogRecorder log;
    for (const Reader& reader : Readers) {
        EXPECT_EQ(reader.read("no-such-definitions.xml"), 0) << reader.what;
        EXPECT_EQ(reader.rows(), 0u) << reader.what;
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST(DefinitionFile, TheProgramDirectoryComesBeforeTheBuiltInCopy)
{
    CountryLibrary library;
    // This read has to come before the fixture of the same name is written, while the name still
    // leads to the built-in copy.
    ASSERT_EQ(library.Read(deftest::Shipped("NALOCountries.xml"), true), 0);
    ASSERT_GT(library.GetCountries().size(), 1u);
    deftest::WriteFixture("NALOCountries.xml",
                          "<NALOCountryDef><Countries><C Name=\"Own\" Value=\"9\"/>"
                          "</Countries></NALOCountryDef>");
    ASSERT_EQ(library.Read("NALOCountries.xml", true), 0);
    ASSERT_EQ(library.GetCountries().size(), 1u);
    EXPECT_EQ(library.GetCountries()[0].Name, "Own");
    // The program directory is shared by the whole run, so the file is removed to let later reads
    // of this name reach the built-in copy again.
    std::filesystem::remove(deftest::ProgramDir() + "NALOCountries.xml");
}

}  // namespace
