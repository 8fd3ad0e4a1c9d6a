/*
 * Checks the table of texts in several languages: loading it from XML, looking up a key in the
 * current language, expanding references between texts, and reading keys from an XML stream. A
 * lookup goes from the key to the text of the current language, then expands the references inside
 * it and replaces the line marks. The table and the current language are shared by the whole
 * process, so the fixture resets both around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/mlstring.h"

namespace {

// In a raw string the \n marks stay as a backslash and a letter, and turning them into line breaks
// is left to the lookup. Ref combines a known, an unknown and an unclosed reference, while the
// Cycle and Self entries refer back to themselves.
const char* kTable = R"XML(<?xml version="1.0" encoding="iso-8859-1"?>
<MLStringTable>
 <MLString Name="OnlyGerman"><String Lang="de" Value="Nur deutsch"/></MLString>
 <MLString Name="Both"><String Lang="de" Value="Gr&#xfc;&#xdf;e"/><String Lang="en" Value="Hello"/></MLString>
 <MLString Name="Lines"><String Lang="de" Value="A\nB"/><String Lang="en" Value="A\nB\nC"/></MLString>
 <MLString Name="Ref"><String Lang="de" Value="[\{Both}] [\{Unknown}] [\{Both"/><String Lang="en" Value="[\{Both}] [\{Unknown}] [\{Both"/></MLString>
 <MLString Name="Deep"><String Lang="de" Value="(\{Ref})"/><String Lang="en" Value="(\{Ref})"/></MLString>
 <MLString Name="First"><String Lang="de" Value="one"/><String Lang="de" Value="two"/></MLString>
 <MLString Name="First"><String Lang="de" Value="three"/></MLString>
 <MLString Name="CycleA"><String Lang="de" Value="a\{CycleB}"/></MLString>
 <MLString Name="CycleB"><String Lang="de" Value="b\{CycleA}"/></MLString>
 <MLString Name="Self"><String Lang="de" Value="s\{Self}\{Self}"/></MLString>
 <MLString Name="Twice"><String Lang="de" Value="\{Both}+\{Both}"/></MLString>
 <MLString><String Value="no name"/></MLString>
 <Other Name="Ignored"/>
</MLStringTable>
)XML";

class MLStringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing comes first because a later load does not replace keys that are already there.
        MLStringTable::ClearGlobal();
        ASSERT_EQ(MLStringTable::LoadGlobal(kTable), 0);
        MLString::SetLanguage("de");
    }
    void TearDown() override
    {
        MLStringTable::ClearGlobal();
        MLString::SetLanguage("de");
    }
};

// A reference back to a key still being expanded stays as written: CycleA gives "a", then CycleB
// gives "b", and the inner \{CycleA} is left alone, making "ab\{CycleA}". Twice shows that
// repeating a key side by side is not a cycle, since both places are expanded.
TEST_F(MLStringTest, LookupTable)
{
    struct Case {
        const char* lang;
        const char* key;
        const char* sep;
        // The expected bytes are Latin-1. Literals are split after \xdf because the following "e"
        // is a hex digit and would otherwise be read as part of the escape.
        std::string text;
    } cases[] = {
        {"de", "OnlyGerman", "\n", "Nur deutsch"},
        {"en", "OnlyGerman", "\n", "OnlyGerman"},  // no fallback to another language
        {"de", "Both", "\n",
         "Gr\xfc\xdf"
         "e"},
        {"en", "Both", "\n", "Hello"},
        {"de", "Lines", "\n", "A\nB"},
        {"en", "Lines", "\r\n", "A\r\nB\r\nC"},
        {"de", "Ref", "\n",
         "[Gr\xfc\xdf"
         "e] [Unknown] [\\{Both"},
        {"en", "Deep", "\n", "([Hello] [Unknown] [\\{Both)"},
        {"de", "First", "\n", "one"},  // first String of a language, first definition of a key
        {"de", "CycleA", "\n", "ab\\{CycleA}"},
        {"de", "CycleB", "\n", "ba\\{CycleB}"},
        {"de", "Self", "\n", "s\\{Self}\\{Self}"},
        {"de", "Twice", "\n",
         "Gr\xfc\xdf"
         "e+Gr\xfc\xdf"
         "e"},
        {"de", "Unknown", "\n", "Unknown"},
        {"de", "Ignored", "\n", "Ignored"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(MLString::SetLanguage(c.lang));
        EXPECT_EQ(MLString(c.key).Text(c.sep), c.text) << c.lang << " " << c.key;
    }
    EXPECT_TRUE(MLString::IsKnownKey("Both"));
    EXPECT_FALSE(MLString::IsKnownKey(""));  // the entry without Name is stored but never found
    EXPECT_FALSE(MLString::IsKnownKey("Ignored"));
    EXPECT_EQ(MLStringTable::Instance().Size(), 11u);  // ten names and the empty one
}

TEST_F(MLStringTest, LaterLoadsOnlyAddKeys)
{
    EXPECT_EQ(MLStringTable::LoadGlobal(
                  "<MLStringTable><MLString Name=\"Both\"><String Lang=\"de\" Value=\"new\"/></MLString>"
                  "<MLString Name=\"Added\"><String Lang=\"de\" Value=\"added\"/></MLString></MLStringTable>"),
              0);
    EXPECT_EQ(MLString("Added").ToString(), "added");
    EXPECT_NE(MLString("Both").ToString(), "new");
    // A broken file reports 1 and keeps what it added before the failure.
    EXPECT_EQ(MLStringTable::LoadGlobal("<MLStringTable><MLString Name=\"X\"/><Bad &x></MLStringTable>"), 1);
    // An undefined entity fails the load just as broken markup does.
    EXPECT_EQ(MLStringTable::Instance().Load("<MLStringTable><MLString Name=\"Y\" V=\"&nope;\"/></MLStringTable>"), 1);
}

TEST_F(MLStringTest, LiteralsLanguageAndReading)
{
    // The text belongs to the object, but its reference is resolved through the global table.
    MLString lit("K", "x\\{Both}y");
    EXPECT_TRUE(lit.HasReferences());
    EXPECT_EQ(lit.ToString(),
              "xGr\xfc\xdf"
              "ey");
    EXPECT_EQ(lit.texts.size(), 3u);  // de, en, fr
    // Without any text the key itself is shown.
    MLString keyOnly("Key.Only", nullptr);
    MLString::SetLanguage("en");
    EXPECT_EQ(keyOnly.ToString(), "Key.Only");
    // A refused language leaves the current one unchanged, so "en" is still set below, even though
    // texts has a place for French.
    EXPECT_FALSE(MLString::SetLanguage("fr"));
    EXPECT_FALSE(MLString::SetLanguage("xx"));
    EXPECT_EQ(MLString::GetLanguage(), "en");
    EXPECT_EQ(MLString("Both").TextOr("fb"), "Hello");
    EXPECT_EQ(lit.TextOr("fb"), "fb");  // its own texts do not count
    // The cast picks the constructor for a C string; a null pointer becomes an empty key.
    EXPECT_EQ(MLString(static_cast<const char*>(nullptr)).GetKey(), "");

    xmlistream doc("<R a=\"Both\" b=\"Nope\"/>");
    MLString known, unknown("K", "held");
    // Each attribute value is taken as a key: "Both" is found in the table, while "Nope" is not
    // and only replaces the key of unknown.
    doc >> XmlHead("R") >> XmlAttr("a") >> known >> XmlAttr("b") >> unknown;
    EXPECT_EQ(known.ToString(), "Hello");
    EXPECT_EQ(unknown.GetKey(), "Nope");
    EXPECT_EQ(unknown.ToString(), "held");  // an unknown key keeps the old texts
}

// One thread reads a text while another keeps switching the language. Each reading must be
// entirely German or entirely English.
TEST_F(MLStringTest, LanguageSwitchesWhileOtherThreadsRead)
{
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, reads{0};
    std::thread reader([&] {
        // The time limit ends the reader even if the switching loop takes long.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!stop && std::chrono::steady_clock::now() < deadline) {
            std::string t = MLString("Both").ToString();
            if (t != "Hello"
                && t
                    != "Gr\xfc\xdf"
                       "e")
                ++bad;
            ++reads;
        }
    });
    // Switch until the reader has seen a good number of texts (bounded by its deadline).
    for (int i = 0; reads < 2000 && i < 10000000; ++i)
        MLString::SetLanguage(i % 2 ? "en" : "de");
    stop = true;
    // The reader uses the local atomics by reference, so it has to finish before they go out of
    // scope.
    reader.join();
    EXPECT_EQ(bad, 0);
    // Without at least one reading, the zero count of bad texts would prove nothing.
    EXPECT_GT(reads, 0);
}

}  // namespace
