// The logic the device settings forms run on a report, against recording
// forms and the shipped form definitions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/entity.h"
#include "modules/device/deviceproducts.h"
#include "modules/device/settingsforms.h"
#include "tests/modules/device/definitiontests.h"
#include "tests/modules/device/formrecorder.h"
#include "tests/modules/device/shippedmodule.h"

namespace {

using devicetest::Shipped;

class FormLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(products.Library().Read(deftest::Shipped("NALOProducts.xml")), 0);
        ASSERT_EQ(products.Countries().Read(deftest::Shipped("NALOCountries.xml"), false), 0);
        products.GetBook().SetFormDef(Shipped().Form("Product"));
    }
    // An entity of a shipped form at its defaults, with these values.
    static Entity Of(const std::string& form, const std::vector<std::pair<std::string, std::string>>& values)
    {
        Entity e(&Shipped().Form(form));
        for (const auto& [id, value] : values)
            e.SetValue(id, value);
        return e;
    }
    FormChangeEffects Report(const Entity& e, const std::string& changed) { return logic.OnEntityChanged(e, changed); }
    // The values the module gave the form itself (a project read).
    FormChangeEffects Give(const Entity& e) { return logic.OnEntityChanged(e, std::string(), false); }

    DeviceProducts products;
    devicetest::RecordingForms forms{{"Modem", "ModemProperties", "LocationSettings", "PredialSettings",
                                      "BasicSettings", "IspSettings", "Mailserver"}};
    SettingsFormLogic logic{products, forms.Finder(),
                            [](const std::string& id) -> const FormDef* { return &Shipped().Form(id); }};
};

TEST_F(FormLogic, AFamilyListsItsProductsAndAProductBecomesTheMainOne)
{
    const std::string gsm = "DG (GSM modem, Dorvan)";
    auto effects = Report(Of("Modem", {{"ModemProductFamily", gsm}}), "ModemProductFamily");
    EXPECT_EQ(forms["Modem"].Last("List ModemProduct").rfind("[DG-100,", 0), 0u)
        << forms["Modem"].Last("List ModemProduct");
    EXPECT_EQ(forms["Modem"].Last("Notify"), "ModemProduct");
    EXPECT_FALSE(effects.productsChanged);
    EXPECT_FALSE(effects.notifyUsers);  // the settings users hear nothing of "Modem"

    effects = Report(Of("Modem", {{"ModemProductFamily", gsm}, {"ModemProduct", "DG-100"}}), "ModemProduct");
    EXPECT_TRUE(effects.productsChanged);
    EXPECT_FALSE(effects.notifyUsers);
    EXPECT_EQ(products.MainProductName(), "DG-100");
    EXPECT_EQ(forms["LocationSettings"].Last("Text SettingsNetwork"), "GSM");
    EXPECT_EQ(forms["LocationSettings"].Last("Notify"), "SettingsNetwork");
    EXPECT_EQ(forms["Modem"].Last("Show ModemLocationSettingsButton"), "1");

    // The same modem again changes and publishes nothing.
    forms["LocationSettings"].lines.clear();
    effects = Report(Of("Modem", {{"ModemProductFamily", gsm}, {"ModemProduct", "DG-100"}}), "");
    EXPECT_FALSE(effects.productsChanged);
    EXPECT_TRUE(forms["LocationSettings"].lines.empty());

    // Clearing family and product empties the book and hides the button.
    effects = Report(Of("Modem", {}), "ModemProduct");
    EXPECT_TRUE(effects.productsChanged);
    EXPECT_TRUE(products.GetBook().empty());
    EXPECT_EQ(forms["Modem"].Last("Show ModemLocationSettingsButton"), "0");
}

TEST_F(FormLogic, TheNetworkDecidesTheSmsModeAndTheItems)
{
    auto effects = Give(Of("LocationSettings", {{"SettingsNetwork", "GSM"}}));
    EXPECT_TRUE(effects.smsModeSet);
    EXPECT_EQ(effects.smsMode, 0);
    EXPECT_TRUE(effects.notifyUsers);
    EXPECT_EQ(logic.Network(), "GSM");
    EXPECT_EQ(forms["LocationSettings"].Last("Present SettingsGSMPin"), "1");
    EXPECT_EQ(forms["LocationSettings"].Last("Present SettingsDialRules"), "0");
    EXPECT_EQ(forms["LocationSettings"].Last("Variant SettingsAreaCode"), "GSM");
    logic.SetAdvancedLocation(true);
    EXPECT_EQ(forms["LocationSettings"].Last("Show SettingsGSMAccountQuery"), "1");

    // A report the form sent before it was given the GSM network brings no
    // older network back: it applies the module's network again.
    effects = Report(Of("LocationSettings", {{"SettingsNetwork", "Analog"}}), "SettingsNetwork");
    EXPECT_EQ(effects.smsMode, 0);
    EXPECT_EQ(logic.Network(), "GSM");
    EXPECT_EQ(forms["LocationSettings"].Last("Present SettingsGSMPin"), "1");

    effects = Give(Of("LocationSettings", {{"SettingsNetwork", "Analog"}}));
    EXPECT_EQ(effects.smsMode, 1);
    EXPECT_EQ(forms["LocationSettings"].Last("Show SettingsGSMAccountQuery"), "0");
    EXPECT_EQ(forms["LocationSettings"].Last("Present SettingsDialRules"), "1");
    // Another item of the form leaves the event module alone.
    EXPECT_FALSE(Report(Of("LocationSettings", {{"SettingsNetwork", "Analog"}}), "SettingsPhoneNumber").smsModeSet);
}

TEST_F(FormLogic, TheCountryFillsThePrefixesAndTheDemoNumberFollows)
{
    Report(Of("LocationSettings", {{"SettingsNetwork", "Analog"}, {"SettingsCountryCode", "49"}}),
           "SettingsCountryCode");
    EXPECT_EQ(forms["PredialSettings"].Last("Text SettingsCountryPrefix"), "00");
    EXPECT_EQ(forms["PredialSettings"].Last("Text SettingsAreaPrefix"), "0");
    EXPECT_EQ(forms["LocationSettings"].Last("Text SettingsPhoneNumberDemo"), "+49-?\?\?-?\?\?");
    // An unknown code leaves the prefixes as they are.
    forms["PredialSettings"].lines.clear();
    Report(Of("LocationSettings", {{"SettingsNetwork", "Analog"}, {"SettingsCountryCode", "999"}}),
           "SettingsCountryCode");
    EXPECT_EQ(forms["PredialSettings"].Last("Text SettingsCountryPrefix"), "-");

    Report(Of("LocationSettings",
              {{"SettingsNetwork", "Analog"},
               {"SettingsCountryCode", "49"},
               {"SettingsAreaCode|Analog", "30"},
               {"SettingsPhoneNumber", "1234567"},
               {"SettingsExtensionNumber", "12"}}),
           "SettingsPhoneNumber");
    EXPECT_EQ(forms["LocationSettings"].Last("Text SettingsPhoneNumberDemo"), "+49-30-1234567-12");
    // No sender numbers while the automatic numbers are off.
    EXPECT_EQ(forms["BasicSettings"].Last("Text SettingsBoxNumber"), "-");
    // The demo stays while the network is still empty.
    Give(Of("LocationSettings", {{"SettingsNetwork", ""}}));
    forms["LocationSettings"].lines.clear();
    Report(Of("LocationSettings", {{"SettingsNetwork", ""}, {"SettingsPhoneNumber", "1"}}), "SettingsPhoneNumber");
    EXPECT_EQ(forms["LocationSettings"].Last("Text SettingsPhoneNumberDemo"), "-");
}

TEST_F(FormLogic, AutomaticNumbersTakeOnlyAValidDemoNumber)
{
    Report(Of("BasicSettings", {{"SettingsAutoNumbers", "1"}}), "SettingsAutoNumbers");
    EXPECT_TRUE(logic.AutomaticNumbers());
    for (const char* id : {"SettingsBoxNumber", "SettingsFaxNumber", "SettingsSmsNumber"})
        EXPECT_EQ(forms["BasicSettings"].Last(std::string("Enable ") + id), "0") << id;

    Give(Of("LocationSettings", {{"SettingsNetwork", "ISDN"}}));
    auto location = [&](const std::string& area, const std::string& phone) {
        forms["BasicSettings"].lines.clear();
        Report(Of("LocationSettings",
                  {{"SettingsNetwork", "ISDN"},
                   {"SettingsCountryCode", "49"},
                   {"SettingsAreaCode|ISDN", area},
                   {"SettingsPhoneNumber", phone}}),
               "SettingsPhoneNumber");
    };
    location("30", "1234567");
    for (const char* id : {"SettingsBoxNumber", "SettingsFaxNumber", "SettingsSmsNumber"})
        EXPECT_EQ(forms["BasicSettings"].Last(std::string("Text ") + id), "+49-30-1234567") << id;
    // The location form's first report after a project read shows the demo
    // but leaves the sender numbers the project holds.
    forms["BasicSettings"].lines.clear();
    Report(Of("LocationSettings",
              {{"SettingsNetwork", "ISDN"},
               {"SettingsCountryCode", "49"},
               {"SettingsAreaCode|ISDN", "40"},
               {"SettingsPhoneNumber", "555"}}),
           "");
    EXPECT_EQ(forms["LocationSettings"].Last("Text SettingsPhoneNumberDemo"), "+49-40-555");
    for (const char* id : {"SettingsBoxNumber", "SettingsFaxNumber", "SettingsSmsNumber"})
        EXPECT_EQ(forms["BasicSettings"].Last(std::string("Text ") + id), "-") << id;
    // "???", a dial pause and too many digits stay out of the sender numbers.
    for (const auto& [area, phone] : std::vector<std::pair<std::string, std::string>>{
             {"", "1234567"}, {"30", ""}, {"30", "12,34"}, {"30", "1234567890123"}}) {
        location(area, phone);
        for (const char* id : {"SettingsBoxNumber", "SettingsFaxNumber", "SettingsSmsNumber"})
            EXPECT_EQ(forms["BasicSettings"].Last(std::string("Text ") + id), "-") << area << " " << phone;
    }
    // Too long for the fax number (20), still right for the SMS number (24).
    location("12345", "123456789012");
    EXPECT_EQ(forms["BasicSettings"].Last("Text SettingsFaxNumber"), "-");
    EXPECT_EQ(forms["BasicSettings"].Last("Text SettingsSmsNumber"), "+49-12345-123456789012");

    // Unchecked: the items can be edited again and keep their values.
    Report(Of("BasicSettings", {{"SettingsAutoNumbers", "0"}}), "SettingsAutoNumbers");
    EXPECT_EQ(forms["BasicSettings"].Last("Enable SettingsBoxNumber"), "1");
    forms["BasicSettings"].lines.clear();
    location("30", "7654321");
    EXPECT_EQ(forms["BasicSettings"].Last("Text SettingsBoxNumber"), "-");
}

TEST_F(FormLogic, SenderWarningDhcpEsmtpAndTheLongPrefix)
{
    // The sender address of the sender data goes to the mail server form.
    Report(Of("BasicSettings", {{"SettingsEmail", "box@example.com"}}), "SettingsEmail");
    EXPECT_EQ(forms["Mailserver"].Last("Property SettingsEmailSender"), "box@example.com 1");

    Report(Of("Mailserver", {{"SettingsSmtpServerName", "mail.example.com"}}), "SettingsSmtpServerName");
    EXPECT_EQ(forms["Mailserver"].Last("Present SettingsNoEmailSender"), "1");
    EXPECT_NE(forms["Mailserver"].Last("Text SettingsNoEmailSender"), "-");
    Report(Of("Mailserver", {{"SettingsSmtpServerName", "mail.example.com"}, {"SettingsEmailSender", "a@b.cd"}}),
           "SettingsPop3ServerName");
    EXPECT_EQ(forms["Mailserver"].Last("Present SettingsNoEmailSender"), "0");

    Report(Of("Mailserver", {{"SettingsSmtpFlags", "ESMTP"}}), "SettingsSmtpFlags");
    EXPECT_EQ(forms["Mailserver"].Last("Present SettingsSmtpUsername"), "1");
    EXPECT_EQ(forms["Mailserver"].Last("Present SettingsSmtpPassword"), "1");
    Report(Of("Mailserver", {{"SettingsSmtpFlags", "POPBeforeSMTP"}}), "SettingsSmtpFlags");
    EXPECT_EQ(forms["Mailserver"].Last("Present SettingsSmtpPassword"), "0");

    Report(Of("IspSettings", {{"SettingsUseDHCP", "0"}}), "SettingsUseDHCP");
    EXPECT_EQ(forms["IspSettings"].Last("Present SettingsPrimaryDNS"), "1");
    Report(Of("IspSettings", {{"SettingsUseDHCP", "1"}}), "");
    EXPECT_EQ(forms["IspSettings"].Last("Present SettingsSecondaryDNS"), "0");

    Report(Of("PredialSettings", {{"SettingsLocalDialPrefix", "0"}}), "SettingsLocalDialPrefix");
    EXPECT_EQ(forms["PredialSettings"].Last("Text SettingsLongDialPrefix"), "0");
    // A report of all values leaves the long prefix as the user set it.
    forms["PredialSettings"].lines.clear();
    EXPECT_TRUE(Report(Of("PredialSettings", {{"SettingsLocalDialPrefix", "9"}}), "").notifyUsers);
    EXPECT_TRUE(forms["PredialSettings"].lines.empty());
}

}  // namespace
