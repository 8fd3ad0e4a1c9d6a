// The settings file's format and its placeholders.
#include <gtest/gtest.h>

#include <string>

#include "framework/settingsfile.h"

namespace {

// Each row parses its own file text and looks up one key, built as section, slash, name. The name
// is kept as written in the file, blanks included: "key = v " gives the name "key " with the value
// " v ".
TEST(SettingsFileTest, FileFormat)
{
    // A null value marks a setting the parser must not take in. Find answers such a key with the
    // empty string, the same text that the row "empty value" expects of a setting that is there.
    struct Case {
        const char* what;
        std::string file;
        const char* key;
        const char* value;  // nullptr: absent
    } cases[] = {
        {"setting in a section", "[Title]\r\nBgColor=0,0,128\r\n", "Title/BgColor", "0,0,128"},
        {"LF line ends", "[Title]\nBgColor=0,0,128\n", "Title/BgColor", "0,0,128"},
        {"mixed line ends", "[Title]\r\nA=1\nB=2\r\n", "Title/B", "2"},
        {"last line without line end", "[Title]\r\nBgColor=1\r\nTextColor=2", "Title/TextColor", nullptr},
        {"no line end at all", "[Title]", "Title/", nullptr},
        {"empty lines between", "[T]\r\n\r\n\r\nK=v\r\n\n\nL=w\n", "T/L", "w"},
        {"indented by a space", "[T]\r\n K=v\r\n", "T/ K", nullptr},
        {"indented by a tab", "[T]\r\n\tK=v\r\n", "T/\tK", nullptr},
        {"comment", "[T]\r\n;K=v\r\n", "T/;K", nullptr},
        {"before any section", "K=v\r\n[T]\r\n", "/K", nullptr},
        {"line without =", "[T]\r\nK\r\n", "T/K", nullptr},
        {"not trimmed", "[T]\r\nkey = v \r\n", "T/key ", " v "},
        {"further = in the value", "[T]\r\nK=a=b\r\n", "T/K", "a=b"},
        {"empty value", "[T]\r\nK=\r\n", "T/K", ""},
        {"first definition counts", "[T]\r\nK=1\r\nK=2\r\n", "T/K", "1"},
        {"first definition counts across sections", "[T]\r\nK=1\r\n[U]\r\n[T]\r\nK=2\r\n", "T/K", "1"},
        {"text after ] ignored", "[T] trailing\r\nK=v\r\n", "T/K", "v"},
        {"[ without ] keeps the section", "[T]\r\n[U\r\nK=v\r\n", "T/K", "v"},
        {"] on a later line does not count", "[T]\r\n[U\r\nK=v]\r\nL=w\r\n", "T/L", "w"},
        {"case-sensitive lookup", "[Title]\r\nBgColor=1\r\n", "title/bgcolor", nullptr},
        {"CR inside a line stays in the value", "[T]\r\nK=a\rb\r\n", "T/K", "a\rb"},
        {"CR before CR LF stays in the value", "[T]\r\nK=a\r\r\n", "T/K", "a\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsFile settings(c.file);
        if (c.value) {
            EXPECT_EQ(settings.Find(c.key), c.value);
        } else {
            // An absent key reads as empty text, not as an error, so callers need no separate test
            // for presence.
            EXPECT_EQ(settings.Find(c.key), "");
        }
    }
}

// Two missing keys from different sections must give references to one and the same string. A
// lookup that inserted an entry for each miss would return two addresses and fail here.
TEST(SettingsFileTest, FindNeverAddsAndAbsentKeysShareTheEmptyValue)
{
    SettingsFile settings("[A]\r\nK=v\r\n");
    const std::string& a = settings.Find("A/X");
    const std::string& b = settings.Find("B/Y");
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a, "");
    // A present key is still found after the two misses.
    EXPECT_EQ(settings.Find("A/K"), "v");
}

TEST(SettingsFileTest, Placeholders)
{
    // Inner holds a placeholder as its value and Markup holds quotes and angle brackets. They let
    // the table show that a value goes into the text exactly as stored.
    SettingsFile settings("[Title]\r\nBgColor=0,0,128\r\n[Bundle]\r\nBundleNameShort=Nalo\r\nEmpty=\r\n"
                          "[Nest]\r\nInner=%%Title/BgColor%%\r\nMarkup=<b a=\"1\">\r\n");
    // Markers pair up from left to right. In the row ending in "Nalo%%" the first four markers
    // enclose two keys, and the fifth has no partner and stays in the text.
    struct Case {
        std::string text, result;
    } cases[] = {
        {"<TitleBar BgColor=\"%%Title/BgColor%%\"/>", "<TitleBar BgColor=\"0,0,128\"/>"},
        {"%%Bundle/BundleNameShort%% and %%Bundle/BundleNameShort%%", "Nalo and Nalo"},
        {"[%%Bundle/Empty%%]", "[]"},
        {"[%%Bundle/Absent%%]", "[]"},
        {"100%% sure", "100%% sure"},  // one marker, no second: unchanged
        {"a %%Title/BgColor b", "a %%Title/BgColor b"},
        {"%%%%", ""},  // an empty key
        {"x%%%%y", "xy"},
        {"%%Nest/Inner%%", "%%Title/BgColor%%"},  // values are not substituted again
        {"%%Nest/Markup%%", "<b a=\"1\">"},       // nor escaped
        {"%%title/bgcolor%%", ""},
        {"%%Title/BgColor%%%%Bundle/BundleNameShort%%%%", "0,0,128Nalo%%"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(settings.Substitute(c.text), c.result);
    }
}

TEST(SettingsFileTest, EmptyFileGivesNoSettings)
{
    // With no settings at all a complete placeholder still disappears, leaving an empty attribute
    // instead of the marker text.
    SettingsFile settings("");
    EXPECT_EQ(settings.Find("Options/FileName"), "");
    EXPECT_EQ(settings.Substitute("<a b=\"%%Options/FileName%%\"/>"), "<a b=\"\"/>");
}

}  // namespace
