// The rules of the device settings forms: the items that follow the network
// type and the advanced flags, the SMS mode, the country's prefixes, the
// demo number and which demo numbers may become sender numbers.
#include "modules/device/settingsforms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/device/countrylibrary.h"
#include "tests/modules/device/definitiontests.h"
#include "tests/modules/device/formrecorder.h"
#include "tests/modules/device/shippedmodule.h"

namespace {

using devicetest::RecordingForms;

const std::vector<std::string> kForms
    = {"ModemProperties", "LocationSettings", "PredialSettings", "BasicSettings", "IspSettings", "Mailserver"};

TEST(NetworkType, EachNetworkGivesItsItemsAndItsSmsMode)
{
    // "1"/"0": the last presence the form was given; "-": none given.
    const struct {
        const char* network;
        SmsMode sms;
        const char* pin;
        const char* dialRules;
        const char* waitForTone;
        const char* extension;
        const char* isdnProtocol;
        const char* msn;
        const char* gsmRegistration;
        const char* areaCode;  // the variant shown
        bool asRead;           // the network came with a project read
        const char* pinShown;  // whether the PIN's row shows
    } cases[] = {
        {"GSM", 0, "1", "0", "0", "0", "0", "0", "1", "GSM", false, "1"},
        {"Analog", 1, "0", "1", "1", "1", "0", "0", "0", "Analog", false, "1"},
        {"ISDN", 1, "0", "0", "0", "1", "1", "1", "0", "ISDN", false, "1"},
        {"ISDN+FAX", 1, "0", "0", "0", "1", "1", "1", "0", "ISDN+FAX", false, "1"},
        // A project without a network, or with one no form knows: no item
        // loses the presence the project gave it (none of its values is
        // dropped on the next save), the area code shows as on an analog
        // line; without a network, saved as on that line, the line's items
        // come in, so that the file saved reads the same again.
        {"", 1, "-", "1", "1", "1", "-", "-", "-", "Analog", false, "0"},
        {"Satellite", 1, "-", "-", "-", "-", "-", "-", "-", "Analog", false, "-"},
        // The network a project was read with: its items come in, those it
        // lacks keep what the project holds, their rows hidden, until the
        // user chooses a product (the file saved on the analog line of a
        // project without a network keeps its PIN at every save).
        {"Analog", 1, "-", "1", "1", "1", "-", "-", "-", "Analog", true, "0"},
        {"GSM", 0, "1", "-", "-", "-", "-", "-", "1", "GSM", true, "1"},
        {"ISDN", 1, "-", "-", "-", "1", "1", "1", "-", "ISDN", true, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("network '") + c.network + "'" + (c.asRead ? " read" : ""));
        RecordingForms forms(kForms);
        ApplyNetworkView(forms.Finder(), NetworkView{c.network, false, false, c.asRead});
        EXPECT_EQ(SmsModeForNetwork(c.network), c.sms);
        auto& location = forms["LocationSettings"];
        EXPECT_EQ(location.Last("Present SettingsGSMPin"), c.pin);
        EXPECT_EQ(location.Last("Show SettingsGSMPin"), c.pinShown);
        EXPECT_EQ(location.Last("Present SettingsDialRules"), c.dialRules);
        EXPECT_EQ(location.Last("Present SettingsWaitForDialTone"), c.waitForTone);
        EXPECT_EQ(location.Last("Present SettingsExtensionNumber"), c.extension);
        EXPECT_EQ(location.Last("Present SettingsIsdnMsn"), c.msn);
        EXPECT_EQ(location.Last("Present SettingsIsdnMsnInfo"), c.msn);
        EXPECT_EQ(location.Last("Variant SettingsAreaCode"), c.areaCode);
        EXPECT_EQ(forms["IspSettings"].Last("Present SettingsIsdnProtocol"), c.isdnProtocol);
        EXPECT_EQ(forms["ModemProperties"].Last("Present GSMRegistration"), c.gsmRegistration);
        EXPECT_EQ(forms["ModemProperties"].Last("Present GSMOperator"), c.gsmRegistration);
        // Without the advanced flags only the "More" buttons show.
        EXPECT_EQ(location.Last("Show SettingsAdvancedMoreButton"), std::string(c.network) == "GSM" ? "1" : "0");
        EXPECT_EQ(location.Last("Show SettingsAdvancedLessButton"), "0");
        EXPECT_EQ(location.Last("Show SettingsGSMAccountQuery"), "0");
        EXPECT_EQ(forms["PredialSettings"].Last("Show PredialAdvancedMoreButton1"), "1");
        EXPECT_EQ(forms["PredialSettings"].Last("Show SettingsCountryPrefix"), "0");
        // Every form the network changes is laid out again, once, last.
        for (const char* id : {"LocationSettings", "PredialSettings", "BasicSettings", "IspSettings", "Mailserver"})
            EXPECT_EQ(forms[id].lines.back(), "Layout") << id;
        EXPECT_TRUE(forms["ModemProperties"].Last("Layout") == "-");
    }
}

TEST(NetworkType, EveryItemTheRulesNameIsAnItemOfItsShippedForm)
{
    for (const NetworkItemRule& rule : NetworkItemRules()) {
        const FormDef& form = devicetest::Shipped().Form(rule.form);
        bool found = form.FindItem(rule.item) != nullptr;
        if (rule.action == NetworkItemRule::Variant)
            found = form.FindItem(std::string(rule.item) + "|GSM") != nullptr;
        EXPECT_TRUE(found) << rule.form << "/" << rule.item;
        // Presence is for Dynamic items only.
        if (found && rule.action == NetworkItemRule::Present) {
            EXPECT_TRUE(form.FindItem(rule.item)->Dynamic) << rule.item;
        }
    }
}

TEST(AdvancedItems, EachMoreButtonGivesWayToItsLessButton)
{
    const struct {
        const char* network;
        bool location;
        bool predial;
        const char* more;
        const char* less;
        const char* query;
        const char* predialMore;
        const char* prefixes;
    } cases[] = {
        {"GSM", false, false, "1", "0", "0", "1", "0"},    {"GSM", true, false, "0", "1", "1", "1", "0"},
        {"GSM", true, true, "0", "1", "1", "0", "1"},      {"Analog", true, true, "0", "0", "0", "0", "1"},
        {"Analog", false, false, "0", "0", "0", "1", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.network) + (c.location ? " location" : "") + (c.predial ? " predial" : ""));
        RecordingForms forms(kForms);
        ApplyAdvancedItems(forms.Finder(), NetworkView{c.network, c.location, c.predial});
        auto& location = forms["LocationSettings"];
        auto& predial = forms["PredialSettings"];
        EXPECT_EQ(location.Last("Show SettingsAdvancedMoreButton"), c.more);
        EXPECT_EQ(location.Last("Show SettingsAdvancedLessButton"), c.less);
        EXPECT_EQ(location.Last("Show SettingsGSMAccountQuery"), c.query);
        EXPECT_EQ(predial.Last("Show PredialAdvancedMoreButton1"), c.predialMore);
        EXPECT_EQ(predial.Last("Show PredialAdvancedMoreButton2"), c.predialMore);
        for (const char* id : {"SettingsLocalDialPrefix", "SettingsLongDialPrefix", "SettingsInternalDialPrefix",
                               "SettingsCountryPrefix", "SettingsAreaPrefix", "PredialAdvancedLessButton1",
                               "PredialAdvancedLessButton2"})
            EXPECT_EQ(predial.Last(std::string("Show ") + id), c.prefixes) << id;
        // Only rows are shown and hidden: presence stays as the network left it.
        EXPECT_EQ(location.Last("Present SettingsGSMPin"), "-");
        EXPECT_TRUE(forms["IspSettings"].lines.empty());
        EXPECT_EQ(location.lines.back(), "Layout");
        EXPECT_EQ(predial.lines.back(), "Layout");
    }
}

TEST(NetworkType, FormsWithoutAWindowAreLeftOut)
{
    RecordingForms forms({"LocationSettings"});
    ApplyNetworkView(forms.Finder(), NetworkView{"GSM", true, true});
    ApplyAdvancedItems(forms.Finder(), NetworkView{"GSM", true, true});
    EXPECT_EQ(forms["LocationSettings"].Last("Present SettingsGSMPin"), "1");
}

TEST(Country, TheCallingCodeGivesTheCountrysPrefixes)
{
    CountryLibrary countries;
    ASSERT_EQ(countries.Read(deftest::Shipped("NALOCountries.xml"), false), 0);
    const struct {
        const char* code;
        bool found;
        const char* countryPrefix;
        const char* areaPrefix;
    } cases[] = {
        {"49", true, "00", "0"},      {"61", true, "0011", "0"},      {"1", true, "011", "1"},
        {"240", true, "00", ""},  // an empty trunk prefix empties the item
        {"0", false, "kept", "kept"}, {"999", false, "kept", "kept"}, {"", false, "kept", "kept"},
    };
    for (const auto& c : cases) {
        std::string country = "kept";
        std::string area = "kept";
        EXPECT_EQ(CountryPrefixes(countries, c.code, country, area), c.found) << c.code;
        EXPECT_EQ(country, c.countryPrefix) << c.code;
        EXPECT_EQ(area, c.areaPrefix) << c.code;
    }
}

TEST(DemoNumber, TheInternationalNumberAndWhenItBecomesASenderNumber)
{
    const FormItem& sms = devicetest::Shipped().Item("BasicSettings", "SettingsSmsNumber");  // 24 characters
    const FormItem& fax = devicetest::Shipped().Item("BasicSettings", "SettingsFaxNumber");  // 20 characters
    const FormItem& box = devicetest::Shipped().Item("BasicSettings", "SettingsBoxNumber");
    const struct {
        const char* country;
        const char* area;
        const char* phone;
        const char* extension;
        const char* demo;
        bool toSms;
        bool toFax;
    } cases[] = {
        {"49", "30", "1234567", "12", "+49-30-1234567-12", true, true},
        {"49", "30", "1234567", "", "+49-30-1234567", true, true},
        {"49", "", "", "", "+49-?\?\?-?\?\?", false, false},
        {"49", "30", "", "", "+49-30-?\?\?", false, false},
        {"49", "30", "12,34", "", "+49-30-12,34", false, false},                     // a dial pause
        {"49", "30", "1234567890123", "", "+49-30-1234567890123", false, false},     // 13 digits
        {"49", "12345", "123456789012", "", "+49-12345-123456789012", true, false},  // 22 characters
        {"49", "30", "1234567", "12345", "+49-30-1234567-12345", false, false},      // a five-digit extension
        {"", "30", "1234567", "", "+-30-1234567", false, false},
    };
    for (const auto& c : cases) {
        const std::string demo = DemoNumber(c.country, c.area, c.phone, c.extension);
        EXPECT_EQ(demo, c.demo);
        EXPECT_EQ(IsCopyableNumber(demo, sms), c.toSms) << demo;
        EXPECT_EQ(IsCopyableNumber(demo, fax), c.toFax) << demo;
        EXPECT_EQ(IsCopyableNumber(demo, box), c.toSms) << demo;
    }
    // Each item the automatic numbers fill is a phone number of the shipped form.
    for (const char* id : AutomaticNumberItems())
        EXPECT_EQ(devicetest::Shipped().Item("BasicSettings", id).Type, FormItem::TypePhone) << id;
}

TEST(DemoNumber, OnlyTheItemsItIsMadeOfConcernIt)
{
    const struct {
        const char* item;
        const char* network;
        bool concerns;
    } cases[] = {
        {"", "Analog", true},
        {"SettingsCountryCode", "Analog", true},
        {"SettingsAreaCode|Analog", "Analog", true},
        {"SettingsAreaCode|GSM", "Analog", false},  // another network's variant
        {"SettingsAreaCode|GSM", "GSM", true},
        {"SettingsPhoneNumber", "ISDN", true},
        {"SettingsExtensionNumber", "ISDN", true},
        {"SettingsGSMPin", "GSM", false},
        {"", "", false},  // no network yet
        {"SettingsPhoneNumber", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConcernsDemoNumber(c.item, c.network), c.concerns) << c.item << " on " << c.network;
}

TEST(Mailserver, TheSenderWarningNeedsAServerWithoutSender)
{
    EXPECT_TRUE(IsSenderMissing("mail.example.com", ""));
    EXPECT_FALSE(IsSenderMissing("mail.example.com", "box@example.com"));
    EXPECT_FALSE(IsSenderMissing("", ""));
}

}  // namespace
