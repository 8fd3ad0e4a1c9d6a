/*
 * Keeps the settings forms in step with one another: a change in one form, given as an entity and
 * the id of the changed item, sets texts, presence, visibility and layout in the others.
 * OnEntityChanged is the way in and picks a handler by the entity's form. The handlers share
 * m_view, which holds the network and the advanced switches, and m_autoNumbers, which the basic
 * form sets and the location form uses. The rule table says which items depend on the view, and
 * what the module has to do beyond the forms goes back in FormChangeEffects.
 */
#include "modules/device/settingsforms.h"

#include <memory>
#include <utility>

#include "core/mlstring.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/formitem.h"
#include "framework/uiif.h"
#include "modules/device/countrylibrary.h"
#include "modules/device/deviceproducts.h"

namespace {

bool IsGsm(const NetworkView& v) { return v.network == "GSM"; }
bool IsAnalog(const NetworkView& v) { return v.network == "Analog"; }
// True for an empty or unknown name as well, not only for the wired networks. ApplyRules keeps
// that from mattering: it swaps an empty name for "Analog" and skips Present rules on an unknown
// one.
bool IsNotGsm(const NetworkView& v) { return v.network != "GSM"; }
bool IsIsdn(const NetworkView& v) { return v.network == "ISDN" || v.network == "ISDN+FAX"; }
bool AdvancedPredial(const NetworkView& v) { return v.advancedPredial; }
bool PlainPredial(const NetworkView& v) { return !v.advancedPredial; }
// This and PlainGsm are both false off GSM, so neither the "more" nor the "less" button of the
// location form shows there. They are opposites only while the network is "GSM".
bool AdvancedGsm(const NetworkView& v) { return v.advancedLocation && IsGsm(v); }
bool PlainGsm(const NetworkView& v) { return !v.advancedLocation && IsGsm(v); }

const char* const kLocation = "LocationSettings";
const char* const kPredial = "PredialSettings";

// The forms whose layout the network view changes, in this order.
const char* const kNetworkForms[]
    = {"LocationSettings", "PredialSettings", "BasicSettings", "IspSettings", "Mailserver"};

// The networks the location form has items for.
bool IsKnownNetwork(const std::string& network)
{
    return network == "Analog" || network == "GSM" || network == "ISDN" || network == "ISDN+FAX";
}

// Runs the rule table over the forms. With showOnly set, rules that touch presence or variants are
// left out and only rows are shown or hidden. Layouts are not updated here; each caller does that
// once all rules have run.
void ApplyRules(const FormFinder& forms, const NetworkView& view, bool showOnly)
{
    // A project with a network the forms do not know tells nothing about
    // which of its values apply: the items keep the presence the project
    // gave them, and the area code shows as on an analog line (the network a
    // location form starts with). One without a network is shown, and
    // saved, on that analog line. The items a network has come in (at their
    // defaults where the project lacks them); those it lacks go only when
    // the user chose the network (a product): on the network a project was
    // read with, or the analog line of one without, they keep what the
    // project holds, their rows hidden, so that neither looking at the
    // project nor saving it again drops a value it holds.
    const bool known = IsKnownNetwork(view.network);
    NetworkView line = view;
    if (view.network.empty())
        line.network = "Analog";
    // Take SettingsGSMPin on the network "Analog". While the view is as read, its presence is left
    // alone and only its row is hidden; once the user has chosen an analog product, the item is
    // removed.
    const bool keeps = view.asRead || view.network.empty();
    for (const NetworkItemRule& r : NetworkItemRules()) {
        if (showOnly && r.action != NetworkItemRule::Show)
            continue;
        if (r.action == NetworkItemRule::Present && !IsKnownNetwork(line.network))
            continue;
        FormIf* form = forms(r.form);
        if (form == nullptr)
            continue;
        const bool on = r.rule(r.action == NetworkItemRule::Present ? line : view);
        switch (r.action) {
        case NetworkItemRule::Present:
            if (on || !keeps)
                form->SetItemPresent(r.item, on);
            // When items may be removed, the row is switched on even for an item that has just
            // gone. Presence alone then decides, and a row hidden while the project was as read
            // does not stay hidden once its item comes back.
            form->ShowItem(r.item, on || !keeps);
            break;
        case NetworkItemRule::Show:
            form->ShowItem(r.item, on);
            break;
        case NetworkItemRule::Variant:
            // The variant follows the network's name and not the rule's result, so "ISDN+FAX"
            // selects a variant of its own name rather than that of "ISDN".
            form->SelectVariant(r.item, known ? view.network : std::string("Analog"));
            break;
        }
    }
}

}  // namespace

// The table is built once, on the first call, and then shared. An item may have one rule only for
// each thing it changes, since a later rule would override an earlier one. The "less" and "more"
// rows use opposing predicates so that the two kinds of button never show together.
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

// An empty or unknown network gets the same mode as the wired ones, since only the exact name
// "GSM" is told apart.
SmsMode SmsModeForNetwork(const std::string& network) { return network == "GSM" ? 0 : 1; }

// All rules run before any layout, because a rule for one form may stand anywhere in the table and
// each layout should see its form's final items.
void ApplyNetworkView(const FormFinder& forms, const NetworkView& view)
{
    ApplyRules(forms, view, false);
    for (const char* id : kNetworkForms) {
        if (FormIf* form = forms(id))
            form->UpdateLayout();
    }
}

// For the "more" and "less" switches: it changes no presence and no variant, so opening or closing
// the advanced rows neither adds nor drops a value. Updating two layouts is enough because the
// table's Show rules name only these two forms; one for another form would need its layout updated
// here.
void ApplyAdvancedItems(const FormFinder& forms, const NetworkView& view)
{
    ApplyRules(forms, view, true);
    for (const char* id : {kLocation, kPredial}) {
        if (FormIf* form = forms(id))
            form->UpdateLayout();
    }
}

// Both outputs are written only when the result is true. On false they keep what the caller put
// in, so the result has to be checked before they are used.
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

// The area code has one value per network, addressed as "SettingsAreaCode|" and the network. On
// "GSM", a change of "SettingsAreaCode|Analog" therefore does not concern the number shown. An
// empty changed id stands for the whole form; without a network there is no area code to read, so
// nothing concerns it.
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
    // A negative MaxLength is taken as 0, since converting it straight to size_t would turn it
    // into a huge limit. The plus sign and the dashes count too: "+49-221-123456" has 14
    // characters and does not fit an item of 13.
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

// ---------------------------------------------------------------- form logic

SettingsFormLogic::SettingsFormLogic(DeviceProducts& products, FormFinder forms, FormDefFinder definitions)
    : m_products(products), m_forms(std::move(forms)), m_definitions(std::move(definitions))
{
}

namespace {

// An empty id means that the form reports as a whole, which counts as a change of every item. A
// handler that must react to a real edit only has to compare the id itself, as OnPredial does.
bool Reported(const std::string& changedId, const char* id) { return changedId.empty() || changedId == id; }

const std::string& Value(const Entity& entity, const std::string& id) { return entity.GetProperty(id).GetValue(); }

}  // namespace

// Handles one entity and returns what is left for the module to do. The "Modem" form returns
// early, so its changes are told through productsChanged and not through notifyUsers. Entities of
// forms without a handler here still ask for the users to be notified, as long as they have a form
// id.
FormChangeEffects SettingsFormLogic::OnEntityChanged(const Entity& entity, const std::string& changedId, bool fromForm)
{
    FormChangeEffects effects;
    const FormDef* form = entity.GetFormDef();
    const std::string formId = form ? form->Id : std::string();
    if (formId == "Modem") {
        OnModem(entity, changedId, fromForm, effects);
        return effects;
    }
    if (formId == "LocationSettings") {
        // Values given by the module bring their network along. A form's own report does not
        // change it: there the network stays as the last such values or the last product choice
        // left it. This has to precede OnLocation, which takes the network from m_view and not
        // from the entity.
        if (!fromForm)
            m_view.network = Value(entity, "SettingsNetwork");
        OnLocation(entity, changedId, effects);
    } else if (formId == "BasicSettings")
        OnBasic(entity, changedId);
    else if (formId == "IspSettings")
        OnIsp(entity, changedId);
    else if (formId == "Mailserver")
        OnMailserver(entity, changedId);
    else if (formId == "PredialSettings")
        OnPredial(entity, changedId);
    effects.notifyUsers = !formId.empty();
    return effects;
}

// The family decides which products are offered, the product decides the network. A report naming
// only the family renews the list and stops there; the main product changes only with a report of
// "ModemProduct" or of the whole form. Without a modem form the selection still takes place, and
// just the display steps are left out.
void SettingsFormLogic::OnModem(const Entity& entity, const std::string& changedId, bool fromForm,
                                FormChangeEffects& effects)
{
    FormIf* modem = m_forms("Modem");
    if (Reported(changedId, "ModemProductFamily") && modem) {
        auto names = std::make_unique<std::vector<std::string>>();
        m_products.Library().GetFamilyProductNames(Value(entity, "ModemProductFamily"), *names);
        // The form takes over the list through the moved pointer. A family the library does not
        // know gives an empty list, so products of the previous family are not offered any longer.
        modem->SetItemList("ModemProduct", std::move(names), std::string());
        modem->NotifyChange("ModemProduct");
    }
    if (Reported(changedId, "ModemProduct")) {
        const std::string& product = Value(entity, "ModemProduct");
        if (m_products.SelectMainProduct(product, Value(entity, "ModemProductFamily"))) {
            // Another product in the form: the user's choice of a network.
            if (fromForm)
                m_view.asRead = false;
            effects.productsChanged = true;
            // Must come after asRead is cleared, because this call applies the network rules at
            // once. With the flag still set, the items of the previous network would be hidden but
            // kept.
            ShowProductNetworks();
        }
        if (modem) {
            // Depends on a product name being there at all, not on whether the selection has just
            // changed.
            modem->ShowItem("ModemLocationSettingsButton", !product.empty());
            modem->UpdateLayout();
        }
    }
}

// Carries the products' networks into the view and the location form. If there are several, each
// overwrites the one before, and the last listed stays. Without a location form, or without any
// network, the view keeps the network it had.
void SettingsFormLogic::ShowProductNetworks()
{
    FormIf* location = m_forms("LocationSettings");
    if (location == nullptr)
        return;
    bool given = false;
    for (const std::string& net : m_products.NetworkTypes()) {
        m_view.network = net;
        location->SetItemText("SettingsNetwork", net);
        location->NotifyChange("SettingsNetwork");
        given = true;
    }
    // The items of the network follow it now, not only at the form's report:
    // a project collected before that report holds them as the form does.
    if (given)
        ApplyNetworkView(m_forms, m_view);
}

// Three independent parts, each run only if its items are concerned: the network rules with the
// SMS mode, the dial prefixes of the country, and the composed phone number. A report of the whole
// form runs them all, apart from the copy to the sender numbers.
void SettingsFormLogic::OnLocation(const Entity& entity, const std::string& changedId, FormChangeEffects& effects)
{
    if (Reported(changedId, "SettingsNetwork")) {
        effects.smsModeSet = true;
        effects.smsMode = SmsModeForNetwork(m_view.network);
        // The rules alone are enough here, since the loop at the end of the method updates the
        // layouts anyway.
        ApplyRules(m_forms, m_view, false);
    }
    if (Reported(changedId, "SettingsCountryCode")) {
        std::string countryPrefix;
        std::string areaPrefix;
        // A country code that is empty or not in the library leaves the prefixes as they are, so
        // values entered by hand are not blanked.
        if (CountryPrefixes(m_products.Countries(), Value(entity, "SettingsCountryCode"), countryPrefix, areaPrefix)) {
            if (FormIf* predial = m_forms("PredialSettings")) {
                predial->SetItemText("SettingsCountryPrefix", countryPrefix);
                predial->SetItemText("SettingsAreaPrefix", areaPrefix);
            }
        }
    }
    const std::string& net = m_view.network;
    if (ConcernsDemoNumber(changedId, net)) {
        const std::string demo
            = DemoNumber(Value(entity, "SettingsCountryCode"), Value(entity, "SettingsAreaCode|" + net),
                         Value(entity, "SettingsPhoneNumber"), Value(entity, "SettingsExtensionNumber"));
        if (FormIf* location = m_forms("LocationSettings"))
            location->SetItemText("SettingsPhoneNumberDemo", demo);
        // The sender numbers follow the user's edit of the location only: a
        // form's first report after a project read (no changed item) shows
        // what the project holds, and showing it must not rewrite numbers the
        // project stores otherwise.
        if (m_autoNumbers && !changedId.empty())
            CopyDemoNumber(demo);
    }
    for (const char* id : kNetworkForms) {
        if (FormIf* form = m_forms(id))
            form->UpdateLayout();
    }
}

// The limits come from the form's definition, so nothing is copied without one. Each item is
// judged by itself: if the number fits two of them and is too long for the third, the two change
// and the third stays.
void SettingsFormLogic::CopyDemoNumber(const std::string& demo)
{
    FormIf* basic = m_forms("BasicSettings");
    const FormDef* definition = m_definitions ? m_definitions("BasicSettings") : nullptr;
    if (basic == nullptr || definition == nullptr)
        return;
    for (const char* id : AutomaticNumberItems()) {
        // A demo number with "???", a dial pause or too many digits is no
        // number the device can send from: the item keeps its value.
        const FormItem* item = definition->FindItem(id);
        if (item != nullptr && IsCopyableNumber(demo, *item))
            basic->SetItemText(id, demo);
    }
}

void SettingsFormLogic::OnBasic(const Entity& entity, const std::string& changedId)
{
    // Taken from every report, whichever item changed, because OnLocation relies on the flag
    // later. Switching it on only locks the number items; the numbers themselves follow with the
    // next edit of the location.
    m_autoNumbers = entity.GetProperty("SettingsAutoNumbers").GetBool();
    if (FormIf* basic = m_forms("BasicSettings")) {
        for (const char* id : AutomaticNumberItems())
            basic->EnableItem(id, !m_autoNumbers);
    }
    if (Reported(changedId, "SettingsEmail")) {
        if (FormIf* mail = m_forms("Mailserver")) {
            Property sender = entity.GetProperty("SettingsEmail");
            // The property is handed over as a whole and not only as text. A report of the full
            // form does this as well, so the sender address on the mail server form then follows
            // the one stored here.
            mail->SetItemProperty("SettingsEmailSender", sender);
        }
    }
}

void SettingsFormLogic::OnIsp(const Entity& entity, const std::string& changedId)
{
    FormIf* isp = m_forms("IspSettings");
    if (isp == nullptr)
        return;
    if (Reported(changedId, "SettingsUseDHCP")) {
        // The DNS addresses are part of the form only while DHCP is off. They are taken out rather
        // than just hidden.
        const bool manual = !entity.GetProperty("SettingsUseDHCP").GetBool();
        isp->SetItemPresent("SettingsPrimaryDNS", manual);
        isp->SetItemPresent("SettingsSecondaryDNS", manual);
    }
    isp->UpdateLayout();
}

void SettingsFormLogic::OnMailserver(const Entity& entity, const std::string& changedId)
{
    FormIf* mail = m_forms("Mailserver");
    if (mail == nullptr)
        return;
    if (Reported(changedId, "SettingsSmtpFlags")) {
        // Only the exact value "ESMTP" brings in the user name and password; any other, an empty
        // one included, takes both items out.
        const bool esmtp = Value(entity, "SettingsSmtpFlags") == "ESMTP";
        mail->SetItemPresent("SettingsSmtpUsername", esmtp);
        mail->SetItemPresent("SettingsSmtpPassword", esmtp);
    }
    // Checked on every report, since either the server name or the sender can settle it. With a
    // server and no sender the hint appears; filling in the sender or clearing the server removes
    // it.
    if (IsSenderMissing(Value(entity, "SettingsSmtpServerName"), Value(entity, "SettingsEmailSender"))) {
        mail->SetItemText("SettingsNoEmailSender", MLString("NaloText.EmailSenderMissing").ToString());
        mail->SetItemPresent("SettingsNoEmailSender", true);
    } else {
        mail->SetItemPresent("SettingsNoEmailSender", false);
    }
    mail->UpdateLayout();
}

void SettingsFormLogic::OnPredial(const Entity& entity, const std::string& changedId)
{
    // Requires the exact id, so a report of the whole form does nothing. Otherwise just showing a
    // project would replace its long-distance prefix with the local one. A long-distance prefix
    // entered afterwards stays until the local one is edited again.
    if (changedId != "SettingsLocalDialPrefix")
        return;
    if (FormIf* predial = m_forms("PredialSettings")) {
        predial->SetItemText("SettingsLongDialPrefix", Value(entity, "SettingsLocalDialPrefix"));
        predial->UpdateLayout();
    }
}

// The switch is remembered on every network but shows an effect only on "GSM". Set on an analog
// line, it opens the advanced rows as soon as the rules run again with a GSM network.
void SettingsFormLogic::SetAdvancedLocation(bool on)
{
    m_view.advancedLocation = on;
    ApplyAdvancedItems(m_forms, m_view);
}

// Unlike the location switch, this one works on any network, as its rules look at nothing but the
// flag. The flag has to be set before the items are applied, because they are worked out from
// m_view.
void SettingsFormLogic::SetAdvancedPredial(bool on)
{
    m_view.advancedPredial = on;
    ApplyAdvancedItems(m_forms, m_view);
}
