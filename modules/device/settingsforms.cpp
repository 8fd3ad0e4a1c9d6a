#include "modules/device/settingsforms.h"

#include "framework/formitem.h"
#include "framework/uiif.h"
#include "modules/device/countrylibrary.h"

namespace {

bool IsGsm(const NetworkView& v) { return v.network == "GSM"; }
bool IsAnalog(const NetworkView& v) { return v.network == "Analog"; }
bool IsNotGsm(const NetworkView& v) { return v.network != "GSM"; }
bool IsIsdn(const NetworkView& v) { return v.network == "ISDN" || v.network == "ISDN+FAX"; }
bool AdvancedPredial(const NetworkView& v) { return v.advancedPredial; }
bool PlainPredial(const NetworkView& v) { return !v.advancedPredial; }
bool AdvancedGsm(const NetworkView& v) { return v.advancedLocation && IsGsm(v); }
bool PlainGsm(const NetworkView& v) { return !v.advancedLocation && IsGsm(v); }

const char* const kLocation = "LocationSettings";
const char* const kPredial = "PredialSettings";

// The forms whose layout the network view changes, in this order.
const char* const kNetworkForms[]
    = {"LocationSettings", "PredialSettings", "BasicSettings", "IspSettings", "Mailserver"};

void ApplyRules(const FormFinder& forms, const NetworkView& view, bool showOnly)
{
    for (const NetworkItemRule& r : NetworkItemRules()) {
        if (showOnly && r.action != NetworkItemRule::Show)
            continue;
        FormIf* form = forms(r.form);
        if (form == nullptr)
            continue;
        const bool on = r.rule(view);
        switch (r.action) {
        case NetworkItemRule::Present:
            form->SetItemPresent(r.item, on);
            break;
        case NetworkItemRule::Show:
            form->ShowItem(r.item, on);
            break;
        case NetworkItemRule::Variant:
            form->SelectVariant(r.item, view.network);
            break;
        }
    }
}

}  // namespace

const std::vector<NetworkItemRule>& NetworkItemRules()
{
    using R = NetworkItemRule;
    static const std::vector<NetworkItemRule> rules = {
        {"ModemProperties", "GSMRegistration", R::Present, IsGsm},
        {"ModemProperties", "GSMOperator", R::Present, IsGsm},
        {kLocation, "SettingsAreaCode", R::Variant, IsGsm},
        {kLocation, "SettingsDialRules", R::Present, IsAnalog},
        {kLocation, "SettingsWaitForDialTone", R::Present, IsAnalog},
        {kLocation, "SettingsExtensionNumber", R::Present, IsNotGsm},
        {kPredial, "PredialAdvancedLessButton1", R::Show, AdvancedPredial},
        {kPredial, "PredialAdvancedLessButton2", R::Show, AdvancedPredial},
        {kPredial, "SettingsLocalDialPrefix", R::Show, AdvancedPredial},
        {kPredial, "SettingsLongDialPrefix", R::Show, AdvancedPredial},
        {kPredial, "SettingsInternalDialPrefix", R::Show, AdvancedPredial},
        {kPredial, "SettingsCountryPrefix", R::Show, AdvancedPredial},
        {kPredial, "SettingsAreaPrefix", R::Show, AdvancedPredial},
        {kPredial, "PredialAdvancedMoreButton1", R::Show, PlainPredial},
        {kPredial, "PredialAdvancedMoreButton2", R::Show, PlainPredial},
        {kLocation, "SettingsGSMPin", R::Present, IsGsm},
        {kLocation, "SettingsAdvancedLessButton", R::Show, AdvancedGsm},
        {kLocation, "SettingsGSMAccountQuery", R::Show, AdvancedGsm},
        {kLocation, "SettingsAdvancedMoreButton", R::Show, PlainGsm},
        {"IspSettings", "SettingsIsdnProtocol", R::Present, IsIsdn},
        {kLocation, "SettingsIsdnMsn", R::Present, IsIsdn},
        {kLocation, "SettingsIsdnMsnInfo", R::Present, IsIsdn},
    };
    return rules;
}

SmsMode SmsModeForNetwork(const std::string& network) { return network == "GSM" ? 0 : 1; }

void ApplyNetworkView(const FormFinder& forms, const NetworkView& view)
{
    ApplyRules(forms, view, false);
    for (const char* id : kNetworkForms) {
        if (FormIf* form = forms(id))
            form->UpdateLayout();
    }
}

void ApplyAdvancedItems(const FormFinder& forms, const NetworkView& view)
{
    ApplyRules(forms, view, true);
    for (const char* id : {kLocation, kPredial}) {
        if (FormIf* form = forms(id))
            form->UpdateLayout();
    }
}

bool CountryPrefixes(const CountryLibrary& countries, const std::string& callingCode, std::string& countryPrefix,
                     std::string& areaPrefix)
{
    if (callingCode.empty())
        return false;
    const Country* country = countries.FindByValue(callingCode);
    if (country == nullptr)
        return false;
    countryPrefix = country->CountryPrefix;
    areaPrefix = country->AreaPrefix;
    return true;
}

std::string DemoNumber(const std::string& countryCode, const std::string& areaCode, const std::string& phoneNumber,
                       const std::string& extension)
{
    std::string demo = "+" + countryCode + "-" + (areaCode.empty() ? "???" : areaCode) + "-"
        + (phoneNumber.empty() ? "???" : phoneNumber);
    if (!extension.empty())
        demo += "-" + extension;
    return demo;
}

bool ConcernsDemoNumber(const std::string& changedItemId, const std::string& network)
{
    if (network.empty())
        return false;
    return changedItemId.empty() || changedItemId == "SettingsCountryCode"
        || changedItemId == "SettingsAreaCode|" + network || changedItemId == "SettingsPhoneNumber"
        || changedItemId == "SettingsExtensionNumber";
}

bool IsCopyableNumber(const std::string& demo, const FormItem& target)
{
    if (demo.size() > static_cast<size_t>(target.MaxLength < 0 ? 0 : target.MaxLength))
        return false;
    return target.IsValid(demo);
}

const std::vector<const char*>& AutomaticNumberItems()
{
    static const std::vector<const char*> items = {"SettingsBoxNumber", "SettingsFaxNumber", "SettingsSmsNumber"};
    return items;
}

bool IsSenderMissing(const std::string& smtpServer, const std::string& sender)
{
    return !smtpServer.empty() && sender.empty();
}
