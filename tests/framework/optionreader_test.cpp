// The option reader: each kind of option read into its member, a missing
// one keeping the member's default, a malformed one keeping it as well and
// reported once.
#include "framework/optionreader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "core/xml.h"
#include "framework/modulemanager.h"

namespace {

// The process log, caught for one test and given back however it ends.
struct CaughtLog {
    std::vector<std::string> lines;
    CaughtLog()
    {
        // The hook holds a pointer to this object, so a copy or a move of it would leave the log
        // going to the first one.
        ModuleManagerThread::SetLogHook([this](const std::string& line) { lines.push_back(line); });
    }
    // An empty function takes the hook away before the vector it fills is gone, also when a failed
    // ASSERT leaves the test early.
    ~CaughtLog() { ModuleManagerThread::SetLogHook({}); }
};

// Big lies above 2147483647, the largest 32-bit int, and Spaced has a blank before its digit.
const char* const kOptions = "<Options Name='abc' Empty='' Key='Some.Key' Count='42' Negative='-7' Spaced=' 5'"
                             " Word='many' Big='99999999999' On='1' Off='0' Two='2' Yes='true'>"
                             "<Child Inner='in'/></Options>";

// Every apostrophe becomes a double quote, so a value in these texts cannot hold an apostrophe of
// its own.
std::string Quoted(std::string text)
{
    for (char& c : text)
        if (c == '\'')
            c = '"';
    return text;
}

}  // namespace

TEST(OptionReader, EveryKindReadsItsOptionAndAMissingOneKeepsTheDefault)
{
    CaughtLog log;
    xmlistream doc(Quoted(kOptions));
    OptionReader options(doc.GetRoot()->FindChild("Options"), "TestModule");

    struct TextCase {
        const char* name;
        std::string expected;
    };
    // The list takes its element type from the first entry, so only that one spells it out. An
    // empty text counts as a value and replaces the default.
    for (const TextCase& c : {TextCase{"Name", "abc"}, {"Empty", ""}, {"Missing", "default"}}) {
        std::string value = "default";
        options.Text(c.name, value);
        EXPECT_EQ(value, c.expected) << c.name;
    }
    MLString key("Default.Key");
    options.Key("Key", key);
    EXPECT_EQ(key.GetKey(), "Some.Key");
    MLString kept("Default.Key");
    options.Key("Missing", kept);
    EXPECT_EQ(kept.GetKey(), "Default.Key");

    struct IntCase {
        const char* name;
        int expected;
        bool reported;
    };
    // No option holds 8192, so finding it afterwards shows that the member was left alone.
    const IntCase ints[] = {
        {"Count", 42, false}, {"Negative", -7, false}, {"Missing", 8192, false}, {"Spaced", 8192, true},
        {"Word", 8192, true}, {"Big", 8192, true},     {"Empty", 8192, true},
    };
    for (const IntCase& c : ints) {
        log.lines.clear();
        int value = 8192;
        options.Int(c.name, value);
        EXPECT_EQ(value, c.expected) << c.name;
        // The check below reads the first line, so a wrong count has to end the test here.
        ASSERT_EQ(log.lines.size(), c.reported ? 1u : 0u) << c.name;
        if (c.reported) {
            EXPECT_NE(log.lines[0].find(std::string("TestModule/") + c.name), std::string::npos) << log.lines[0];
        }
    }

    struct BoolCase {
        const char* name;
        bool before;
        bool expected;
        bool reported;
    };
    // Where a value is to be read, the flag starts as its opposite: Two starts false and its 2
    // makes it true. The word true is refused.
    const BoolCase bools[] = {
        {"On", false, true, false},     {"Off", true, false, false}, {"Two", false, true, false},
        {"Missing", true, true, false}, {"Yes", false, false, true}, {"Empty", true, true, true},
    };
    for (const BoolCase& c : bools) {
        log.lines.clear();
        bool value = c.before;
        options.Bool(c.name, value);
        EXPECT_EQ(value, c.expected) << c.name;
        EXPECT_EQ(log.lines.size(), c.reported ? 1u : 0u) << c.name;
    }
    // Has asks for presence alone: Empty is there although Int and Bool refuse it.
    EXPECT_TRUE(options.Has("Empty"));
    EXPECT_FALSE(options.Has("Missing"));
}

TEST(OptionReader, ChildrenAndMissingElementsReadNothing)
{
    CaughtLog log;
    xmlistream doc(Quoted(kOptions));
    OptionReader options(doc.GetRoot()->FindChild("Options"), "TestModule");
    std::string inner = "default";
    options.Child("Child").Text("Inner", inner);
    EXPECT_EQ(inner, "in");

    // A missing child, an option that is no element, no element at all.
    for (OptionReader missing : {options.Child("Nothing"), options.Child("Name"), OptionReader(nullptr)}) {
        std::string text = "default";
        int number = 3;
        bool flag = true;
        // Options itself has Count 42 and Off 0, so a missing reader that fell back to its parent
        // would show as 42 and false.
        missing.Text("Inner", text).Int("Count", number).Bool("Off", flag);
        EXPECT_EQ(text, "default");
        EXPECT_EQ(number, 3);
        EXPECT_TRUE(flag);
        EXPECT_EQ(missing.Element(), nullptr);
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST(OptionReader, NumbersDoNotDependOnTheProcessLocale)
{
    // Copied into a string, as a later setlocale call may overwrite the text returned.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // where available: numbers read the same
    xmlistream doc(Quoted("<Options Count='1234' Negative='-5'/>"));
    int count = 0;
    int negative = 0;
    OptionReader(doc.GetRoot()->FindChild("Options")).Int("Count", count).Int("Negative", negative);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(count, 1234);
    EXPECT_EQ(negative, -5);
}
