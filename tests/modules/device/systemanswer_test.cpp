// The device settings module's verdict on the device's system answer, the
// signal bars of its GSM quality and the form of its properties.
#include "modules/device/systemanswer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/xml.h"
#include "modules/device/productlibrary.h"
#include "modules/device/systeminfo.h"
#include "tests/modules/device/definitiontests.h"
#include "tests/modules/device/formrecorder.h"

namespace {

using devicetest::RecordingForm;

// 99 gives "0" while an unusable reading gives an empty text, so the two results must stay
// distinct. The rows sit on both edges of the bands: 1 and 8 give two bars, 9 and 17 three, 18 and
// 30 four, and 31 alone reaches five.
TEST(GsmQuality, BarsFollowTheSignalAndAnythingElseShowsNone)
{
    // Blanks around the number, a plus sign, "-0" and leading zeros are accepted, but text behind
    // the digits or a blank between them is not. 65567 is 65536 + 31, so it would pass for a full
    // signal of 31 if the number were cut to 16 bits before the range check.
    const struct {
        const char* quality;
        const char* bars;
    } cases[] = {
        {"99", "0"},
        {"0", "1"},
        {"1", "2"},
        {"8", "2"},
        {"9", "3"},
        {"15", "3"},
        {"17", "3"},
        {"18", "4"},
        {"30", "4"},
        {"31", "5"},
        {"32", ""},
        {"50", ""},
        {"98", ""},
        {"100", ""},
        {" 15", "3"},
        {"15 ", "3"},
        {"+15", "3"},
        {"-0", "1"},
        {"00031", "5"},
        // Out of range: no bars rather than the two a cut to 16 bits gave.
        {"65535", ""},
        {"65567", ""},
        {"-1", ""},
        {"-32768", ""},
        {"999999", ""},
        // No number: no bars rather than the one of a reading that gives 0.
        {"", ""},
        {"abc", ""},
        {"15dBm", ""},
        {"1 5", ""},
        {"+", ""},
        {"0x1f", ""},
    };
    // The quotes in the message keep the rows " 15", "15 " and "" recognisable when one of them
    // fails.
    for (const auto& c : cases)
        EXPECT_EQ(GsmQualityBars(c.quality), c.bars) << "'" << c.quality << "'";
}

// Builds a system answer with the given firmware and modem product. "-" leaves the element out,
// while "" writes it with an empty value, so a missing and an empty product can be tested apart.
// Both texts are pasted in unescaped and must therefore hold no quotes or other XML markup.
std::string Answer(const std::string& firmware, const std::string& product)
{
    std::string tree = "<Get><SYSTEM><Hardware><Modules>";
    if (product != "-")
        tree += "<Modem0 _=\"" + product + "\"/>";
    // The C40 slot is written in both cases, so with product "-" the tree still has a filled
    // Modules element and lacks just Modem0.
    tree += "<C40 _=\"DX8I4Q-I/O\"/></Modules></Hardware>";
    if (firmware != "-")
        tree += "<Firmware><Version _=\"" + firmware + "\"/></Firmware>";
    return tree + "</SYSTEM></Get>";
}

TEST(SystemAnswer, TheChecksComeInTheirOrderAndTheirFirstRefusalWins)
{
    ProductLibrary library;
    // The rows below rely on this file knowing DG-100 and not ZZ-1, so a failed read ends the test
    // here.
    ASSERT_EQ(library.Read(deftest::Shipped("NALOProducts.xml")), 0);
    using V = SystemAnswerVerdict;
    // The text member is a std::string because Answer returns a temporary; a plain pointer into it
    // would dangle once the table is built.
    const struct {
        const char* label;
        std::string text;
        int errNo;
        const char* mainProduct;
        V::Step step;
        bool newer;
    } cases[] = {
        {"login asked for, whatever the text", Answer("2.0.0.0", "DG-100"), -1098, "", V::LoginRefused, false},
        {"an error answer without the tree", "<Error ErrNo=\"-2196\"/>", -2196, "", V::NoSystemTree, false},
        {"an empty answer", "", 0, "", V::NoSystemTree, false},
        {"a tree that does not parse", "<Get><SYSTEM><Firmware><Version _=\"2.0", 0, "", V::Unreadable, false},
        {"equal firmware, a new project", Answer("2.0.0.0", "DG-100"), 0, "", V::Accept, false},
        {"equal firmware, the project's product", Answer("2.0.0.0", "DG-100"), 0, "DG-100", V::Accept, false},
        {"another product than the project's", Answer("2.0.0.0", "DG-100"), 0, "DA-100", V::AskMerge, false},
        {"older firmware", Answer("1.9.9.9", "DG-100"), 0, "", V::FirmwareRefused, false},
        {"older firmware before an unknown product", Answer("1.9.9.9", "ZZ-1"), 0, "", V::FirmwareRefused, false},
        {"newer firmware goes on", Answer("2.1", "DG-100"), 0, "", V::Accept, true},
        {"no firmware counts as newer", Answer("-", "DG-100"), 0, "", V::Accept, true},
        {"newer firmware and a merge", Answer("2.0.1.0", "DG-100"), 0, "KA-10", V::AskMerge, true},
        {"newer firmware, unknown product", Answer("2.1", "ZZ-1"), 0, "", V::ProductRefused, true},
        {"an unknown product", Answer("2.0.0.0", "ZZ-1"), 0, "DG-100", V::ProductRefused, false},
        {"an empty product", Answer("2.0.0.0", ""), 0, "", V::ProductRefused, false},
        {"no slot Modem0", Answer("2.0.0.0", "-"), 0, "", V::ProductRefused, false},
    };
    for (const auto& c : cases) {
        const V v = JudgeSystemAnswer(c.text, c.errNo, "2.0.0.0", library, c.mainProduct);
        EXPECT_EQ(v.step, c.step) << c.label;
        // The newer flag is checked apart from the step, because it must survive a later refusal:
        // "2.1" with ZZ-1 gives ProductRefused and still reports newer firmware. Verdicts reached
        // before the firmware check leave it false.
        EXPECT_EQ(v.firmwareNewer, c.newer) << c.label;
    }
    // In the merge case the verdict carries the product the device reported, DG-100, and not the
    // project's DA-100.
    EXPECT_EQ(JudgeSystemAnswer(Answer("2.0.0.0", "DG-100"), 0, "2.0.0.0", library, "DA-100").deviceProduct, "DG-100");
}

// The verdict must depend on the version passed in and not on a fixed one.
TEST(SystemAnswer, TheLowestFirmwareComesFromTheOption)
{
    ProductLibrary library;
    ASSERT_EQ(library.Read(deftest::Shipped("NALOProducts.xml")), 0);
    EXPECT_EQ(JudgeSystemAnswer(Answer("2.0.0.0", "DG-100"), 0, "2.1.0.0", library, "").step,
              SystemAnswerVerdict::FirmwareRefused);
    EXPECT_TRUE(JudgeSystemAnswer(Answer("2.1.0.0", "DG-100"), 0, "2.0.5.0", library, "").firmwareNewer);
    // Without a lowest version every device counts as newer.
    EXPECT_TRUE(JudgeSystemAnswer(Answer("1.0.0.0", "DG-100"), 0, "", library, "").firmwareNewer);
    // The three outcomes are also checked without an answer around them. An empty device version
    // gives Newer, which is why an answer without a Firmware element passes the firmware check.
    EXPECT_EQ(CheckFirmware("2.0.0.0", "2.0.0.0"), FirmwareCheck::Equal);
    EXPECT_EQ(CheckFirmware("1.9.9.9", "2.0.0.0"), FirmwareCheck::Older);
    EXPECT_EQ(CheckFirmware("", "2.0.0.0"), FirmwareCheck::Newer);
}

// An empty search text must leave the input alone. A standard string search finds "" at position
// 0, so without that special case the first row would become "XNALO ALARM MODEM". Replacing by
// nothing keeps the blank in front, hence "NALO ".
TEST(SystemAnswer, OnlyTheFirstOccurrenceOfThePnpTextIsReplaced)
{
    const struct {
        const char* text;
        const char* search;
        const char* with;
        const char* expected;
    } cases[] = {
        {"NALO ALARM MODEM", "", "X", "NALO ALARM MODEM"},
        {"NALO ALARM MODEM", "ALARM", "Alarm", "NALO Alarm MODEM"},
        {"AB AB", "AB", "C", "C AB"},
        {"NALO", "MODEM", "X", "NALO"},
        {"NALO MODEM", "MODEM", "", "NALO "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceFirst(c.text, c.search, c.with), c.expected) << c.text << " / " << c.search;
}

// Reads a fixed answer into a SystemInfo, with the given GSM element placed as a child of SYSTEM;
// "" gives an answer without one. The sizes are bytes chosen to give exact kilobytes: 2048 / 1024
// = 2, 1536 / 1024 = 1.5 and 8388608 / 1024 = 8192.
SystemInfo Info(const std::string& gsm)
{
    SystemInfo info;
    info.Read(xmlistream("<Get><SYSTEM><PNP_String _=\"P\"/><SerialNo _=\"SN-9\"/><FreeFileSize _=\"1536\"/>"
                         "<Hardware><RAM><Size _=\"8388608\"/></RAM><FileSystem><Size _=\"2048\"/></FileSystem>"
                         "</Hardware><Firmware><Version _=\"2.0.0.0\"/></Firmware>"
                         + gsm + "</SYSTEM></Get>"));
    return info;
}

// The recorder keeps the calls in order, so this test fixes their sequence as well as their
// values.
TEST(ModemProperties, MemoryInKilobytesAndTheGsmItemsOnlyWithARegistration)
{
    RecordingForm form;
    ShowModemProperties(form,
                        Info("<GSM><Reg _=\"1\"/><Operator _=\"Net\"/><Quality _=\"15\"/>"
                             "<State _=\"ready\"/><Account _=\"9.50\"/></GSM>"),
                        "Shown name");
    // All five GSM items are hidden first, then each one with a value is shown right before its
    // text is set. This way a form that is filled again keeps no item from an earlier device.
    // Quality 15 arrives as its bars, "3", and Layout comes last, after the presence of the items
    // is settled.
    EXPECT_EQ(form.lines,
              (std::vector<std::string>{
                  "Text ModemName Shown name",
                  "Number FileSize 2.000000 3",
                  "Number FreeFileSize 1.500000 3",
                  "Number RamSize 8192.000000 3",
                  "Text SerialNo SN-9",
                  "Text FirmwareVersion 2.0.0.0",
                  "Present GSMQuality 0",
                  "Present GSMStatus 0",
                  "Present GSMAccount 0",
                  "Present GSMRegistration 0",
                  "Present GSMOperator 0",
                  "Present GSMOperator 1",
                  "Text GSMOperator Net",
                  "Present GSMRegistration 1",
                  "Text GSMRegistration 1",
                  "Present GSMQuality 1",
                  "Text GSMQuality 3",
                  "Present GSMStatus 1",
                  "Text GSMStatus ready",
                  "Present GSMAccount 1",
                  "Text GSMAccount 9.50",
                  "Layout",
              }));
}

// Since the items are hidden before they are shown, the last Present call for an item is the one
// that counts, and that is what the rows compare.
TEST(ModemProperties, GsmItemsFollowWhatTheDeviceReports)
{
    // The registration opens the GSM items: without it operator, quality and state stay hidden
    // even when reported. With it the operator is shown although the quality 99 row has none,
    // while the status needs a State. A missing quality hides its item, but an unusable one such
    // as "n/a" shows it with empty text.
    const struct {
        const char* label;
        std::string gsm;
        const char* quality;  // the last "Present GSMQuality" and "Text GSMQuality", "-" for none
        const char* qualityText;
        const char* operatorPresent;
        const char* statusPresent;
    } cases[] = {
        {"no GSM tree", "", "0", "-", "0", "0"},
        {"no registration, whatever else", "<GSM><Operator _=\"Net\"/><Quality _=\"15\"/><State _=\"x\"/></GSM>", "0",
         "-", "0", "0"},
        {"no quality", "<GSM><Reg _=\"1\"/><Operator _=\"Net\"/></GSM>", "0", "-", "1", "0"},
        {"quality 99", "<GSM><Reg _=\"1\"/><Quality _=\"99\"/></GSM>", "1", "0", "1", "0"},
        {"quality out of range", "<GSM><Reg _=\"1\"/><Quality _=\"65535\"/><State _=\"s\"/></GSM>", "1", "", "1", "1"},
        {"quality no number", "<GSM><Reg _=\"1\"/><Quality _=\"n/a\"/></GSM>", "1", "", "1", "0"},
    };
    for (const auto& c : cases) {
        RecordingForm form;
        ShowModemProperties(form, Info(c.gsm), "P");
        EXPECT_EQ(form.Last("Present GSMQuality"), c.quality) << c.label;
        EXPECT_EQ(form.Last("Text GSMQuality"), c.qualityText) << c.label;
        EXPECT_EQ(form.Last("Present GSMOperator"), c.operatorPresent) << c.label;
        EXPECT_EQ(form.Last("Present GSMStatus"), c.statusPresent) << c.label;
        // Layout must close the sequence even when no GSM item is shown.
        EXPECT_EQ(form.lines.back(), "Layout") << c.label;
    }
}

}  // namespace
