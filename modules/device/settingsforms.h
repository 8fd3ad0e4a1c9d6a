// The logic of the device settings forms that does not depend on the
// module's thread: which items follow the network type and the two
// "advanced" flags, how SMS are sent on a network, the dialling prefixes of
// a country, the international demo number and when it may be copied into
// the sender numbers.  The form calls go to the forms a finder gives by id,
// so the rules run against recording fakes as well as the real windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modules/interfaces/eventbookif.h"

class CountryLibrary;
class FormIf;
class FormItem;

// The form window of a form id, null when the module has no such form (or
// its window does not exist): the rules on it are then left out.
using FormFinder = std::function<FormIf*(const std::string& formId)>;

// What the network-dependent items look at.
struct NetworkView {
    std::string network;            // "Analog", "GSM", "ISDN", "ISDN+FAX" or empty
    bool advancedLocation = false;  // the advanced GSM items of "LocationSettings" are asked for
    bool advancedPredial = false;   // the dial prefixes of "PredialSettings" are asked for
    // The network came with a project read, not with a product the user
    // chose: an item the network lacks keeps what the project holds, its row
    // hidden, rather than going at the next save.
    bool asRead = false;
};

// One item that follows the network view: made present or absent (a
// Dynamic item, FormIf::SetItemPresent; on a network read with the project,
// one the network lacks is hidden instead, FormIf::ShowItem, and keeps its
// presence) or shown or hidden (its row, FormIf::ShowItem) as its rule
// says; of a base id with one variant per network, the variant of the
// network is made the present one (FormIf::SelectVariant; the rule is not
// asked).
struct NetworkItemRule {
    enum Action { Present, Show, Variant };
    const char* form;
    const char* item;
    Action action;
    bool (*rule)(const NetworkView&);
};

// Every such item, in the order the forms get them.
const std::vector<NetworkItemRule>& NetworkItemRules();

// "GSM" sends through the device's own GSM module (0); every other network,
// the empty one included, through a provider over the line (1).
SmsMode SmsModeForNetwork(const std::string& network);

// The network reported by "LocationSettings": every rule of the table, the
// variant of "SettingsAreaCode" for the network, and the layouts of the
// five forms of the module that change with it.
void ApplyNetworkView(const FormFinder& forms, const NetworkView& view);
// After one of the "More"/"Less" buttons: only the shown rows (the Show
// rules) of "LocationSettings" and "PredialSettings", and their layouts.
void ApplyAdvancedItems(const FormFinder& forms, const NetworkView& view);

// The international prefix and the trunk prefix of the country with that
// calling code; false (both left alone) for an empty or unknown code.
bool CountryPrefixes(const CountryLibrary& countries, const std::string& callingCode, std::string& countryPrefix,
                     std::string& areaPrefix);

// "+" country "-" area "-" phone, then "-" extension when there is one; an
// empty area or phone shows as "???".
std::string DemoNumber(const std::string& countryCode, const std::string& areaCode, const std::string& phoneNumber,
                       const std::string& extension);
// Whether a change of "LocationSettings" (item id, empty when the form
// reported all its values) concerns the demo number on that network.
bool ConcernsDemoNumber(const std::string& changedItemId, const std::string& network);
// Whether the demo number may go into a sender number item: only a number
// the item itself accepts (its format and its length), never one with "???"
// or the commas of a dialling pause, nor one too long for it.
bool IsCopyableNumber(const std::string& demo, const FormItem& target);
// The three sender numbers of "BasicSettings" that the automatic numbers fill.
const std::vector<const char*>& AutomaticNumberItems();

// The mail server form's warning: a server is named but no sender address.
bool IsSenderMissing(const std::string& smtpServer, const std::string& sender);

class DeviceProducts;
class Entity;
class FormDef;

// The definition of a form id, null when the module has none.
using FormDefFinder = std::function<const FormDef*(const std::string& formId)>;

// What a form report leaves the module to do on its own thread.
struct FormChangeEffects {
    bool productsChanged = false;  // the main product changed: the product list, the task states, the publish
    bool smsModeSet = false;       // the event module is told smsMode
    SmsMode smsMode = 1;
    bool notifyUsers = false;  // the settings users get a copy of the entity
};

// The logic the device settings forms run when they report a change: the
// main product, the items that follow the network, the country's prefixes,
// the demo number and the automatic sender numbers, the mail sender
// warning, DHCP and ESMTP.  It keeps what lives only in the module: the
// network type, the automatic-numbers flag and the two advanced flags.
class SettingsFormLogic {
public:
    SettingsFormLogic(DeviceProducts& products, FormFinder forms, FormDefFinder definitions);

    // A form's report: its entity and the id of the changed item (empty when
    // the form reported all its values).
    //
    // The network ("SettingsNetwork", never edited by the user) is the
    // module's own: it comes from the values the module gives the form (a
    // project read, the main product), which fromForm clear marks. A report
    // of the form only applies it again, so a report the form sent before
    // it was given newer values cannot bring an older network back.
    FormChangeEffects OnEntityChanged(const Entity& entity, const std::string& changedId, bool fromForm = true);

    // The tasks "SettingsAdvancedMore"/"Less" and "PredialAdvancedMore"/"Less".
    void SetAdvancedLocation(bool on);
    void SetAdvancedPredial(bool on);

    // The main product's network onto "LocationSettings", each product's in
    // key order ("SettingsNetwork" set and reported again).
    void ShowProductNetworks();

    // The values given next come with a project read (true) or a new
    // project: see NetworkView::asRead, which the user's choice of another
    // product ends.
    void ReadingProject(bool read) { m_view.asRead = read; }

    const std::string& Network() const { return m_view.network; }
    bool AutomaticNumbers() const { return m_autoNumbers; }
    const NetworkView& View() const { return m_view; }

private:
    void OnModem(const Entity& entity, const std::string& changedId, bool fromForm, FormChangeEffects& effects);
    void OnLocation(const Entity& entity, const std::string& changedId, FormChangeEffects& effects);
    void OnBasic(const Entity& entity, const std::string& changedId);
    void OnIsp(const Entity& entity, const std::string& changedId);
    void OnMailserver(const Entity& entity, const std::string& changedId);
    void OnPredial(const Entity& entity, const std::string& changedId);
    void CopyDemoNumber(const std::string& demo);

    DeviceProducts& m_products;
    FormFinder m_forms;
    FormDefFinder m_definitions;
    NetworkView m_view{"Analog", false, false};
    bool m_autoNumbers = false;
};
