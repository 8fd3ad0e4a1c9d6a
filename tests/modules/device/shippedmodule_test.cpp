// The device settings module's definition in the built-in bundle and the
// shipped settings file: its links, its options and the formats of its
// forms.
#include "tests/modules/device/shippedmodule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mlstring.h"
#include "framework/settingsfile.h"
#include "modules/device/definitionvalues.h"

namespace {

using devicetest::Shipped;

// Checks the shipped definition along two paths: raw elements and attributes read from the
// module's XML, and parsed form items asked for their validation and hiding. Two of the tests also
// fill placeholders straight from the settings file, to compare the results with the module and
// with the language table. The parsed module is shared and read-only, so the tests do not depend
// on their order.
TEST(ShippedDeviceModule, SettingsUsersAreNotifiedInLinkOrderTheEventModuleIncluded)
{
    ASSERT_NE(Shipped().Module(), nullptr);
    std::vector<std::string> users;
    // Links come back in document order, and the vector comparison below is sensitive to it: the
    // same ids in another order fail.
    for (const xmltag* link : definition::Elements(Shipped().Module(), "Link")) {
        if (definition::Attr(link, "Interface") == "DeviceSettingsUserIf")
            users.push_back(definition::Attr(link, "ModuleId"));
    }
    // The event module (4) shows and hides itself on the products too.
    EXPECT_EQ(users, (std::vector<std::string>{"12", "10", "6", "1", "2", "3", "4", "8", "9"}));
}

TEST(ShippedDeviceModule, TheOptionsComeFromTheSettingsFile)
{
    const xmltag* options = definition::Element(Shipped().Module(), "Options");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(definition::Attr(options, "CountriesFile"), "NALOCountries.xml");
    EXPECT_EQ(definition::Attr(options, "Process"), "/Process");
    EXPECT_EQ(definition::Attr(definition::Element(options, "ProductDefinition"), "File"), "NALOProducts.xml");
    EXPECT_EQ(definition::Attr(definition::Element(options, "Firmware"), "Version"), "2.0.0.0");
    // The factory-reset code is no built-in secret: it comes from the
    // settings file, nine digits.
    const std::string code = definition::Attr(definition::Element(options, "FactoryReset"), "Code");
    // The length and the character check work together: nine characters with a letter among them
    // pass this line but fail the next one.
    EXPECT_EQ(code.size(), 9u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
    // Filling the placeholder separately shows that the module's attribute holds the value from
    // the settings file.
    const SettingsFile settings(devicetest::SourceFile("resources/programdir/nalo.ini"));
    EXPECT_EQ(settings.Substitute("%%ModemSettings/FactoryResetCode%%"), code);
    // The raw bundle is searched before any placeholder is filled, so a code written directly into
    // it would be found here.
    EXPECT_EQ(devicetest::SourceFile("resources/builtin/bundle.xml").find(code), std::string::npos);
}

TEST(ShippedDeviceModule, TheNewerFirmwareWarningNamesTheOptionsVersion)
{
    const SettingsFile settings(devicetest::SourceFile("resources/programdir/nalo.ini"));
    const std::string table = settings.Substitute(devicetest::SourceFile("resources/builtin/languages.xml"));
    // The search is for the exact opening tag, so a change to its attributes or spacing also ends
    // the test at the assertion below.
    const size_t at = table.find("<MLString Name=\"MsgBox.ProjectFirmwareVersionGreater.Text\">");
    ASSERT_NE(at, std::string::npos);
    // Cutting the entry out keeps a match in some other message from satisfying the checks.
    // Without a closing tag the length would be clamped and the entry would run to the end of the
    // table.
    const std::string entry = table.substr(at, table.find("</MLString>", at) - at);
    EXPECT_NE(entry.find("newer than 2.0.0.0 "), std::string::npos) << entry;
    EXPECT_NE(entry.find("neuer als 2.0.0.0 "), std::string::npos) << entry;
    EXPECT_EQ(entry.find("%%"), std::string::npos) << entry;
}

TEST(ShippedDeviceModule, TheMsnAcceptsANumberOrAStarAndNothingElse)
{
    // The cases cover a star alone, digits alone, and mixtures of the two: "*" and "123456" pass,
    // while "12*" and "*1" fail, as does empty input.
    const FormItem& msn = Shipped().Item("LocationSettings", "SettingsIsdnMsn");
    const struct {
        const char* value;
        bool valid;
    } cases[] = {
        {"*", true},    {"0", true},   {"123456", true}, {"", false},   {"**", false},
        {"12*", false}, {"*1", false}, {"12abc", false}, {"x*", false}, {"1 2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(msn.IsValid(c.value), c.valid) << "'" << c.value << "'";
}

TEST(ShippedDeviceModule, TheFormsOfTheModuleInTheirOrder)
{
    std::vector<std::string> ids;
    // The ids are taken from the XML because the parsed forms sit in a map sorted by id, which has
    // lost the document order.
    for (const xmltag* form : definition::Elements(definition::Element(Shipped().Module(), "Forms"), "FormDef"))
        ids.push_back(definition::Attr(form, "Id"));
    EXPECT_EQ(ids,
              (std::vector<std::string>{"Modem", "ModemProperties", "Product", "LocationSettings", "PredialSettings",
                                        "BasicSettings", "SettingsDevice", "IspSettings", "Mailserver", "DateTimeSync",
                                        "PasswordSettings"}));
    // Every secret of the forms hides what is typed.
    for (const auto& [form, item] : std::vector<std::pair<const char*, const char*>>{
             {"IspSettings", "SettingsPppPassword"},
             {"Mailserver", "SettingsSmtpPassword"},
             {"Mailserver", "SettingsPop3Password"},
             {"PasswordSettings", "SettingsPasswordLocalDefault"},
             {"PasswordSettings", "SettingsPasswordRemoteDefault"},
             {"LocationSettings", "SettingsGSMPin"},
         })
        EXPECT_TRUE(Shipped().Item(form, item).Hidden) << item;
}

}  // namespace
