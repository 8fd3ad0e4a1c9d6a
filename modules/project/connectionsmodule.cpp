/*
 * Runs the connection form: it keeps the user's settings, starts the console that talks to the
 * device, and shows the state of the link. Public calls become messages, and Dispatch runs them in
 * the module's thread or passes them to the base class. Form changes go through HandleEntity into
 * string members, which the connection procedures read when a connect starts. Console states
 * arrive in HandleStateChanged, and together with the chosen kind they decide which items
 * UpdateForm shows and enables. HandleStartUI must have succeeded before the console can be used,
 * and StopConsole ends it.
 */
#include "modules/project/connectionsmodule.h"

#include <utility>

#include "console/zuvoconsole.h"
#include "core/messages.h"
#include "core/xml.h"
#include "framework/defreader.h"
#include "framework/entity.h"
#include "framework/optionreader.h"
#include "framework/zuxmlproject.h"

namespace {

using ProductsCall = Call<ConnectionsModule::IdProducts, std::unique_ptr<Book>, std::string>;
using SettingsChangedCall = Call<ConnectionsModule::IdSettingsChanged, Entity>;
using ReadProjectCall = Call<ConnectionsModule::IdReadProject, const ZuXMLProject&>;
using NewProjectCall = Call<ConnectionsModule::IdNewProject>;
using ActivateCall = Call<ConnectionsModule::IdActivate>;
using DeactivateCall = Call<ConnectionsModule::IdDeactivate>;
using TaskCall = Call<ConnectionsModule::IdTask, std::string, std::string>;
using AnnounceCall = Call<ConnectionsModule::IdAnnouncePublicObject, std::string, PublicObject*>;
using EntityChangedCall = Call<ConnectionsModule::IdEntityChanged, std::unique_ptr<Entity>, const FormItem*>;

const char* const kFormId = "Connections";

// The ten picture and text items, one pair per kind name.
const struct {
    const char* kind;
    const char* picture;
    const char* text;
} kKindItems[] = {
    {"Local", "ConnectionPicLocal", "ConnectionTextLocal"},
    {"Remote", "ConnectionPicRemote", "ConnectionTextRemote"},
    {"IP", "ConnectionPicIp", "ConnectionTextIp"},
    {"TransmodeRemote", "ConnectionPicTransmodeRemote", "ConnectionTextTransmodeRemote"},
    {"TransmodeLocal", "ConnectionPicTransmodeLocal", "ConnectionTextTransmodeLocal"},
};

// An empty text counts as no number. The callers rely on this before std::stoi and std::stol,
// which throw when there is nothing to convert.
bool IsDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- helpers

bool IsDottedQuad(const std::string& text)
{
    int parts = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t dot = text.find('.', from);
        const std::string part = text.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        // The order matters: digits and length are checked first, so std::stoi sees one to three
        // digits and cannot throw. An empty part fails as well, so "1.2.3." is refused at its last
        // part. Leading zeros pass: "007" counts as 7.
        if (!IsDigits(part) || part.size() > 3 || std::stoi(part) > 255)
            return false;
        if (++parts > 4)
            return false;
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
    // Refuses texts with too few parts: "1.2.3" leaves the loop with parts at 3.
    return parts == 4;
}

// Writes port only on success; a refused text leaves the caller's value as it was.
bool ParseTcpPort(const std::string& text, uint16_t& port)
{
    // Five digits at most keep std::stol in range. "65536" passes here and fails the range test
    // below, while "00080" gives 80.
    if (!IsDigits(text) || text.size() > 5)
        return false;
    const long value = std::stol(text);
    if (value < 1 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// Both lists are separated by '|' and paired by position. A pair replaces the first occurrence of
// its pattern, and later pairs see the result of earlier ones: "A-B" with patterns "A|B" and
// replacements "x|y" becomes "x-B", then "x-y".
std::string ReplacePnpPatterns(std::string name, const std::string& patterns, const std::string& replacements)
{
    if (patterns.empty() || replacements.empty())
        return name;
    std::size_t startA = 0;
    std::size_t startB = 0;
    // The first search starts at 1, so a '|' at the very front belongs to the first entry instead
    // of ending an empty one.
    std::size_t searchA = 1;
    std::size_t searchB = 1;
    // Every round moves both starts forward, so the walk ends.
    for (;;) {
        const std::size_t sepA = patterns.find('|', searchA);
        const std::size_t sepB = replacements.find('|', searchB);
        // The shorter list ends the walk, and the last round takes the whole rest of both:
        // patterns "A|B|C" with replacements "x|y" look for "B|C" as one text in round two.
        const bool last = sepA == std::string::npos || sepB == std::string::npos;
        const std::string pattern = last ? patterns.substr(startA) : patterns.substr(startA, sepA - startA);
        const std::string replacement = last ? replacements.substr(startB) : replacements.substr(startB, sepB - startB);
        // An empty entry, as in "A||C", must be skipped: find would report an empty text at
        // position 0 and the replacement would land in front of the name.
        if (!pattern.empty()) {
            const std::size_t at = name.find(pattern);
            if (at != std::string::npos)
                name.replace(at, pattern.size(), replacement);
        }
        if (last)
            break;
        startA = sepA + 1;
        startB = sepB + 1;
        searchA = sepA + 1;
        searchB = sepB + 1;
    }
    return name;
}

// Returns what follows the fourth backslash, further backslashes included: "a\b\c\d\e\f" gives
// "e\f". With fewer than four, a fixed text is returned, which FillModemList then shows as the
// port's name. A text that ends with the fourth backslash gives an empty result, which names no
// port.
std::string ProductIdOfPnp(const std::string& pnpText)
{
    std::size_t at = 0;
    for (int n = 0; n < 4; ++n) {
        at = pnpText.find('\\', at);
        if (at == std::string::npos)
            return "modem without productID";
        ++at;
    }
    return pnpText.substr(at);
}

// ---------------------------------------------------------------- construction

ConnectionsModule::ConnectionsModule()
    : ConsoleUserModule({
        .transactionFailed = IdTransactionFailed,
        .stateChanged = IdStateChanged,
        .modemScanFinished = IdModemScanFinished,
        .portReopened = IdPortReopened,
        .tcpConnected = IdTcpConnected,
        .localConnected = IdLocalConnected,
        .portClosed = IdPortClosed,
        .loggedIn = IdLoggedIn,
        .remoteConnected = IdRemoteConnected,
        .remoteDisconnected = IdRemoteDisconnected,
        .transModeStarted = IdTransModeStarted,
    })
{
    AddOwnTaskRoutes();
}

ConnectionsModule::~ConnectionsModule()
{
    // A console that outlived the module's thread (its end step never ran).
    StopConsole();
}

// May be called repeatedly: OnExit and the destructor both do, and the cleared pointer makes the
// second call do nothing. The thread is stopped before its reference is released, and m_console is
// cleared along with it so that steps testing it no longer use the console.
void ConnectionsModule::StopConsole()
{
    if (m_consoleThread) {
        m_consoleThread->Stop(true);
        m_consoleThread->Release();
        m_consoleThread = nullptr;
        m_console = nullptr;
    }
}

// ---------------------------------------------------------------- stubs

int ConnectionsModule::Activate() { return ActivateCall::Post(this); }
int ConnectionsModule::Deactivate() { return DeactivateCall::Post(this); }
int ConnectionsModule::OnTask(const std::string& taskId, const std::string& parameter)
{
    return TaskCall::Post(this, taskId, parameter);
}
// The entity's ownership travels with the message. The item is passed as a plain pointer, so it
// must still exist when the message is handled.
int ConnectionsModule::OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item)
{
    return EntityChangedCall::Post(this, std::move(entity), item);
}
int ConnectionsModule::AnnouncePublicObject(const std::string& name, PublicObject* object)
{
    return AnnounceCall::Post(this, name, object);
}
// Sent, not posted: the message carries just a reference, so the caller's project has to stay
// alive until the module has run the call.
int ConnectionsModule::ReadProject(const ZuXMLProject& project) { return ReadProjectCall::Send(this, project); }
int ConnectionsModule::NewProject() { return NewProjectCall::Send(this); }

// Takes ownership of the book at once, so the caller must not delete it; Dispatch frees it.
int ConnectionsModule::OnProducts(Book* products, std::string pnpText)
{
    return ProductsCall::Post(this, std::unique_ptr<Book>(products), std::move(pnpText));
}
int ConnectionsModule::OnSettingsChanged(Entity entity) { return SettingsChangedCall::Post(this, std::move(entity)); }

// ---------------------------------------------------------------- dispatch

int ConnectionsModule::Dispatch(MsgBase* msg)
{
    switch (msg->GetId()) {
    case ProductsCall::Id:
        return ProductsCall::Unpack(msg, [&](std::unique_ptr<Book>& products, const std::string& pnp) {
            products.reset();  // only the identification is used
            HandleProducts(pnp);
        });
    // Answered here with 0 so that they do not reach the base class.
    case SettingsChangedCall::Id:
    case ReadProjectCall::Id:
    case NewProjectCall::Id:
        return 0;  // the connection settings are not part of the project
    case ActivateCall::Id:
        HandleActivate();
        return 0;
    case DeactivateCall::Id:
        HandleDeactivate();
        return 0;
    case TaskCall::Id:
        return TaskCall::Forward(msg, this, &ConnectionsModule::RouteTask);
    case AnnounceCall::Id:
        return AnnounceCall::Unpack(
            msg, [&](const std::string& name, PublicObject* object) { HandlePublicObject(name, object); });
    case EntityChangedCall::Id:
        return EntityChangedCall::Unpack(
            msg, [&](std::unique_ptr<Entity>& entity, const FormItem* item) { HandleEntity(std::move(entity), item); });
    default:
        return ConsoleUserModule::Dispatch(msg);
    }
}

// ---------------------------------------------------------------- definition, start and end

int ConnectionsModule::ReadModuleDef(xmlistream& reader)
{
    ModuleThread::ReadModuleDef(reader);
    xmltag* element = reader.GetCursor();
    if (element == nullptr)
        return 0;
    // Members keep their earlier values when there is no element to read. A fixed rate containing
    // "none" switches the fixed rate off, just as an empty one does.
    OptionReader(element->FindChild("Options"), "ConnectionsModule")
        .Text("FixedTransmodeBaudrate", m_fixedBaud)
        .Text("PnpSelectTrigger", m_pnpSelectTrigger)
        .Text("PnpStringToBeReplaced", m_pnpToBeReplaced)
        .Text("PnpStringReplaceWith", m_pnpReplaceWith);
    // An empty option (the installation names no rate) is no fixed rate.
    m_fixedBaudInUse = !m_fixedBaud.empty() && m_fixedBaud.find("none") == std::string::npos;
    ReadFormsAndTasks(reader);
    return 0;
}

// Returns 1 when the console cannot be created or started; the module then has neither
// m_consoleThread nor m_console set by this step.
int ConnectionsModule::HandleStartUI()
{
    const int r = ProjectUser::HandleStartUI();
    UpdateTasks();
    // Link numbers run from 0 until one has no module. A link that does not resolve is left out,
    // but the search goes on behind it.
    for (int n = 0; GetLinkedModuleId(ConnectionUserIf::LinkName, n) >= 0; ++n) {
        if (ConnectionUserIf* user = ResolveLink<ConnectionUserIf>(n))
            m_connectionUsers.push_back(user);
    }
    m_forms.Reset();

    ZuvoConsole* console = nullptr;
    if (CreateZuvoConsole(console, 0) != 0 || console == nullptr)
        return 1;
    // Setup comes before the start, while the console's thread is not yet running.
    if (m_consoleSetup)
        m_consoleSetup(*console);
    // A console that failed to start is released here because m_consoleThread does not hold it
    // yet, so StopConsole would not find it.
    if (console->StartAndWait(true, -1) != 0) {
        console->Release();
        return 1;
    }
    m_consoleThread = console;
    UseConsole(console);  // its broadcast, which reaches this module too, finds it taken
    if (m_view)
        m_view->ApplyConnectDelays(console);
    // Comes last so that the other modules receive a console that is already running and set up.
    if (m_manager)
        m_manager->Broadcast("ZuvoConsoleIf", console);
    return r;
}

int ConnectionsModule::OnExit()
{
    // The console reports its results to this module, so it is stopped before the base class ends
    // the module.
    StopConsole();
    return ProjectUser::OnExit();
}

// ---------------------------------------------------------------- tasks and activation

void ConnectionsModule::AddOwnTaskRoutes()
{
    // The two Advanced tasks change just the layout; the values of hidden items stay in the
    // settings and are still used by a connect.
    AddTaskRoutes({
        {"OpenConnectionForm",
         [this](const std::string&) {
             m_forms.Select(kFormId);
             HandleActivate();
         }},
        {"AdvancedLess",
         [this](const std::string&) {
             m_advanced = false;
             UpdateForm();
         }},
        {"AdvancedMore",
         [this](const std::string&) {
             m_advanced = true;
             UpdateForm();
         }},
        {"FindModems", [this](const std::string&) { ScanModems(); }},
        {"ConnectionConnect", [this](const std::string&) { Connect(); }},
        {"ConnectionDisconnect", [this](const std::string&) { Disconnect(); }},
        {"ConnectionAbort", [this](const std::string&) { Abort(); }},
    });
}

void ConnectionsModule::HandleActivate()
{
    // Set before UpdateTasks, which switches "OpenConnectionForm" off while the module is active.
    m_active = true;
    m_forms.Select(kFormId);
    if (m_view) {
        m_view->ShowForm(m_forms.GetCurrentForm());
        m_view->ShowTasks(GetId(), m_taskWindow);
        m_view->SelectModuleIcon(GetId());
    }
    UpdateTasks();
    if (FormIf* form = m_forms.GetCurrentForm())
        form->FocusFirstItem();
    // The ports are listed at the first activation. Later ones keep the list, along with names
    // found by a modem search; if no port was found, the next activation asks again.
    if (m_ports.Count() == 0 && m_console) {
        m_console->ListComPorts(m_ports);
        FillModemList(std::string());
    }
}

void ConnectionsModule::HandleDeactivate()
{
    m_active = false;
    UpdateTasks();
    if (m_view)
        m_view->ActivateModule(nullptr);
}

// Connecting is possible when no link is up, coming up or being hung up. m_transModeActive is
// tested separately because the port is closed during the hand-over, when the console's state
// alone need not show that the line is in use.
bool ConnectionsModule::IsConnectEnabled() const
{
    return !(m_state.IsLocalConnected() || m_state.IsRemoteConnected() || m_transModeActive
             || m_state.IsDisconnectingRemote() || m_state.IsConnectingLocal() || m_state.IsConnectingRemote());
}

bool ConnectionsModule::IsDisconnectEnabled() const
{
    // Covers the two kinds without a further stage. KindTransmodeLocal is left out, since its port
    // is given up as part of the procedure.
    if (m_state.IsConnected() && (m_kind == KindLocal || m_kind == KindIp))
        return true;
    // Every dialled link can be hung up, also one that is up after a login
    // or in the transparent kind, unless its hand-over to other software runs.
    return m_state.IsRemoteConnected() && !m_state.IsDisconnectingRemote() && !m_transModeActive;
}

int ConnectionsModule::UpdateTasks()
{
    SetTaskState("OpenConnectionForm", !m_active);
    SetTaskState("ConnectionConnect", IsConnectEnabled());
    SetTaskState("ConnectionDisconnect", IsDisconnectEnabled());
    return UIModuleThread::UpdateTasks();
}

void ConnectionsModule::HandleStateChanged(const ZuvoConsoleState& state)
{
    // Stored first: the tasks and the form are both worked out from m_state.
    m_state = state;
    UpdateTasks();
    UpdateForm();
}

// ---------------------------------------------------------------- form values

FormIf* ConnectionsModule::Form()
{
    // The form is looked up once and then remembered. If it does not exist yet, the pointer stays
    // null and the next call tries again, so callers have to test the result.
    if (m_form == nullptr)
        m_form = m_forms.GetForm(kFormId);
    return m_form;
}

// Translates the kind's name into m_kind and the item groups it needs. The groups and m_baudFree
// are reset first, so nothing remains from the previous kind. An unknown name leaves every group
// off and m_kind unchanged.
void ConnectionsModule::ApplyKind(const std::string& kindText)
{
    m_modemGroup = m_remoteGroup = m_ipGroup = m_authGroup = m_transmodeGroup = false;
    m_baudFree = true;
    if (kindText == "Local") {
        m_kind = KindLocal;
        m_modemGroup = m_authGroup = true;
    } else if (kindText == "Remote") {
        m_kind = KindRemote;
        m_modemGroup = m_remoteGroup = m_authGroup = true;
    } else if (kindText == "IP") {
        m_kind = KindIp;
        m_ipGroup = true;
    } else if (kindText == "TransmodeRemote") {
        m_kind = KindTransmodeRemote;
        m_modemGroup = m_remoteGroup = m_authGroup = m_transmodeGroup = true;
    } else if (kindText == "TransmodeLocal") {
        m_kind = KindTransmodeLocal;
        m_modemGroup = m_authGroup = m_transmodeGroup = true;
    }
    FormIf* form = Form();
    const bool transmodeKind = kindText == "TransmodeRemote" || kindText == "TransmodeLocal";
    // With a fixed rate, the form gets both rates and port 2, and the settings follow through
    // KeepFixedBaud even when there is no form. Clearing m_baudFree makes EnableSettings lock
    // these items and HandleEntity repeat the values.
    if (transmodeKind && m_fixedBaudInUse) {
        if (form) {
            form->SetItemText("ConnectionBaudrateLocal", m_fixedBaud);
            form->SetItemText("ConnectionBaudrateTransmode", m_fixedBaud);
            form->SetItemInt(
                m_kind == KindTransmodeRemote ? "ConnectionPortTransmodeRemote" : "ConnectionPortTransmodeLocal", 2);
        }
        KeepFixedBaud();
        m_baudFree = false;
    }
    if (form) {
        form->SetGroupImageSuffix("ConnectionModemLocal", kindText);
        // Compares all five pairs with the kind, so the pair of the previous kind disappears when
        // the new one appears.
        for (const auto& items : kKindItems) {
            form->SetItemPresent(items.picture, kindText == items.kind);
            form->SetItemPresent(items.text, kindText == items.kind);
        }
    }
    UpdateForm();
}

// Must match what ApplyKind writes into the form. The trans mode port is set for the current kind;
// the other kind keeps its own. m_kind must therefore be up to date before the call.
void ConnectionsModule::KeepFixedBaud()
{
    m_baudLocal = m_fixedBaud;
    m_baudTransmode = m_fixedBaud;
    std::string& port = m_kind == KindTransmodeRemote ? m_portTransmodeRemote : m_portTransmodeLocal;
    port.assign(1, '2');
}

// Copies changed form values into the settings. A null item stands for a report of all items, and
// a null entity is handed on to the base class without touching the settings.
void ConnectionsModule::HandleEntity(std::unique_ptr<Entity> entity, const FormItem* item)
{
    Form();
    if (!entity) {
        UIModuleThread::HandleEntityChanged(std::move(entity), item);
        return;
    }
    auto concerns = [&](const char* id) { return item == nullptr || item->Id == id; };
    // The kind comes before the other values because it sets m_kind and m_baudFree, on which the
    // fixed rate below depends.
    if (concerns("ConnectionType"))
        ApplyKind(entity->GetProperty("ConnectionType").GetValue());
    // The id serves both as item id and as property name, so a new text setting needs one more row
    // here.
    const struct {
        const char* id;
        std::string* setting;
    } texts[] = {
        {"ConnectionModemLocal", &m_modemLocal},
        {"ConnectionBaudrateLocal", &m_baudLocal},
        {"ConnectionDataBitsLocal", &m_dataBitsLocal},
        {"ConnectionParityLocal", &m_parityLocal},
        {"ConnectionStopBitsLocal", &m_stopBitsLocal},
        {"ConnectionATInit", &m_atInit},
        {"ConnectionPhoneNumber", &m_phoneNumber},
        {"ConnectionIPAdress", &m_ipAddress},
        {"ConnectionIPPort", &m_ipPort},
        {"ConnectionPortTransmodeLocal", &m_portTransmodeLocal},
        {"ConnectionPortTransmodeRemote", &m_portTransmodeRemote},
        {"ConnectionBaudrateTransmode", &m_baudTransmode},
        {"ConnectionDataBitsTransmode", &m_dataBitsTransmode},
        {"ConnectionParityTransmode", &m_parityTransmode},
        {"ConnectionStopBitsTransmode", &m_stopBitsTransmode},
        {"ConnectionHandshakeTransmode", &m_handshakeTransmode},
        {"ConnectionKeeptimeTransmode", &m_keepTimeTransmode},
        {"ConnectionAuthUser", &m_authUser},
        {"ConnectionAuthPass", &m_authPassword},
    };
    for (const auto& t : texts) {
        if (concerns(t.id))
            *t.setting = entity->GetProperty(t.id).GetValue();
    }
    // A report of every item holds the rates from before the kind imposed
    // its fixed one on the form: the settings follow the form.
    if (!m_baudFree)
        KeepFixedBaud();
    if (concerns("ConnectionToneDial"))
        m_toneDial = entity->GetProperty("ConnectionToneDial").GetBool();
    if (concerns("ConnectionWaitForDialTone"))
        m_waitForDialTone = entity->GetProperty("ConnectionWaitForDialTone").GetBool();
    // Last, because the entity is moved away and its properties cannot be read afterwards.
    UIModuleThread::HandleEntityChanged(std::move(entity), item);
}

// ---------------------------------------------------------------- layout

std::string ConnectionsModule::StateText() const
{
    // The first match wins, so the order counts: a link that is still coming up reads "connecting"
    // whatever the kind. An empty text means that no case applies.
    const ZuvoConsoleState& s = m_state;
    if (s.IsOffline())
        return "offline";
    if (s.IsConnectingRemote() || s.IsConnectingLocal())
        return "connecting";
    // Stands before the "connected" test: a transparent dialled link with its remote side up reads
    // "startTransmode", and the KindTransmodeRemote condition below remains for when it is not up.
    if (s.IsRemoteConnected() && m_kind == KindTransmodeRemote && !s.IsDisconnectingRemote())
        return "startTransmode";
    if (s.IsLocalConnected() && m_kind == KindTransmodeLocal)
        return "startTransmode";
    if ((s.IsConnected() && (m_kind == KindLocal || m_kind == KindIp))
        || (s.IsRemoteConnected() && m_kind == KindRemote && !s.IsDisconnectingRemote())
        || (s.IsConnected() && m_kind == KindTransmodeRemote && !s.IsDisconnectingRemote()))
        return "connected";
    if (s.IsDisconnectingRemote())
        return "disconnecting";
    return std::string();
}

// Works out the whole layout anew from the groups, m_advanced and the console state, so it can be
// called after any change to them. Without a form it does nothing.
void ConnectionsModule::UpdateForm()
{
    FormIf* form = Form();
    if (form == nullptr)
        return;
    const bool a = m_advanced;
    // An item is shown when its group belongs to the kind and, for the finer settings, when
    // m_advanced is set. "Remote" without advanced shows the modem list, the search and the phone
    // number but hides tone dialling and the password. The local rate is hidden for the trans mode
    // kinds because they open the port with the trans mode rate. The keep time is left to
    // KindTransmodeLocal, the one trans mode kind without the remote group.
    const struct {
        const char* id;
        bool shown;
    } rows[] = {
        {"AdvancedLessButton", a && !m_ipGroup},
        {"AdvancedMoreButton", !a && !m_ipGroup},
        {"ConnectionFindModems", m_modemGroup},
        {"ConnectionModemLocal", m_modemGroup},
        {"ConnectionBaudrateLocal", m_modemGroup && a && !m_transmodeGroup},
        {"ConnectionDataBitsLocal", false},
        {"ConnectionParityLocal", false},
        {"ConnectionStopBitsLocal", false},
        {"ConnectionHandshakeLocal", false},
        {"ConnectionPhoneNumber", m_remoteGroup},
        {"ConnectionToneDial", m_remoteGroup && a},
        {"ConnectionWaitForDialTone", m_remoteGroup && a},
        {"ConnectionATInit", m_remoteGroup && a},
        {"ConnectionIPAdress", m_ipGroup},
        {"ConnectionIPPort", m_ipGroup},
        {"ConnectionPortTransmodeLocal", m_transmodeGroup && m_kind == KindTransmodeLocal},
        {"ConnectionPortTransmodeRemote", m_transmodeGroup && m_kind == KindTransmodeRemote},
        {"ConnectionBaudrateTransmode", m_transmodeGroup},
        {"ConnectionDataBitsTransmode", m_transmodeGroup && a},
        {"ConnectionParityTransmode", m_transmodeGroup && a},
        {"ConnectionStopBitsTransmode", m_transmodeGroup && a},
        {"ConnectionHandshakeTransmode", m_transmodeGroup && a},
        {"ConnectionKeeptimeTransmode", m_transmodeGroup && a && !m_remoteGroup},
        {"ConnectionAuthUser", false},
        {"ConnectionAuthPass", m_authGroup && a},
        {"ConnectButton", IsConnectEnabled()},
        {"DisconnectButton", IsDisconnectEnabled()},
        {"AbortButton", m_state.IsConnectingRemote()},
        {"ModemConnectionState", true},
    };
    for (const auto& row : rows)
        form->ShowItem(row.id, row.shown);
    form->SetItemText("ModemConnectionState", StateText());
    form->UpdateLayout();
    // The settings are locked while a link is up or coming up and during a modem search, so they
    // cannot change under a running procedure.
    EnableSettings(!(m_state.IsLocalConnected() || m_state.IsRemoteConnected() || m_state.IsConnectingLocal()
                     || m_state.IsConnectingRemote())
                   && !m_scanning);
}

// The parameter covers the settings in general. Rates, formats and trans mode ports also need
// m_baudFree, so with a fixed rate in "TransmodeLocal" they stay locked while the modem list and
// password remain open.
void ConnectionsModule::EnableSettings(bool e)
{
    FormIf* form = Form();
    if (form == nullptr)
        return;
    const bool f = e && m_baudFree;
    const struct {
        const char* id;
        bool enabled;
    } rows[] = {
        {"ConnectionType", e},
        {"ConnectButton", e},
        {"ConnectionModemLocal", e},
        {"ConnectionBaudrateLocal", f},
        {"ConnectionFindModems", e},
        {"ConnectionDataBitsLocal", f},
        {"ConnectionParityLocal", f},
        {"ConnectionStopBitsLocal", f},
        {"ConnectionHandshakeLocal", false},
        {"ConnectionPhoneNumber", e},
        {"ConnectionToneDial", e},
        {"ConnectionWaitForDialTone", e},
        {"ConnectionATInit", e},
        {"ConnectionIPAdress", e},
        {"ConnectionIPPort", e},
        {"ConnectionAuthUser", false},
        {"ConnectionAuthPass", e},
        {"ConnectionPortTransmodeLocal", f && m_kind == KindTransmodeLocal},
        {"ConnectionPortTransmodeRemote", f && m_kind == KindTransmodeRemote},
        {"ConnectionBaudrateTransmode", f},
        {"ConnectionDataBitsTransmode", f},
        {"ConnectionParityTransmode", f},
        {"ConnectionStopBitsTransmode", f},
        {"ConnectionHandshakeTransmode", f},
        {"ConnectionKeeptimeTransmode", e},
    };
    for (const auto& row : rows)
        form->EnableItem(row.id, row.enabled);
    form->UpdateLayout();
}

// ---------------------------------------------------------------- modems

void ConnectionsModule::FillModemList(const std::string& productId)
{
    // Builds the list and picks a port in one pass, by rising rank: the first port, the first port
    // with a name, the first whose text contains the trigger. With ports 1 (no name), 2 (named)
    // and 3 (trigger), select goes from 1 to 2 to 3. The port that productId belongs to beats them
    // all.
    auto choices = std::make_unique<FormIf::ChoiceMap>();
    std::string select;
    bool named = false;
    bool triggered = false;
    for (CCommPortInfo* port = m_ports.First(); port != nullptr; port = m_ports.Next()) {
        const std::string name = LookupEnumName(port->m_port, ComPortNames);
        const std::string value = std::to_string(static_cast<int>(port->m_port));
        if (select.empty())
            select = value;
        // The identification belongs to the port in use, so only that one is named. Setting both
        // flags keeps later ports from taking the selection, and the assignment overrides an
        // earlier one.
        if (!productId.empty() && value == m_modemLocal) {
            port->SetName(productId);
            named = triggered = true;
            select = m_modemLocal;
        }
        std::string display = name;
        std::string modem = port->GetName();
        if (!modem.empty()) {
            // Only the shown text is rewritten: the port keeps the name it
            // was given, so a later fill (each product identification) does
            // not replace and double the same name again.
            modem = ReplacePnpPatterns(modem, m_pnpToBeReplaced, m_pnpReplaceWith);
            // Windows captions take a single '&' as the mark of an access key; doubled, it is
            // shown as a character. "A&B" becomes "A&&B" in the shown text.
            const std::size_t amp = modem.find('&');
            if (amp != std::string::npos)
                modem.insert(amp, 1, '&');
            display = name + ": " + modem;
            // The trigger is sought in the finished text, after the replacements, so it has to
            // match the rewritten name. An empty trigger is found in any text, which makes the
            // first named port win.
            if (display.find(m_pnpSelectTrigger) != std::string::npos) {
                if (!triggered) {
                    named = triggered = true;
                    select = value;
                }
            } else if (!named) {
                named = true;
                select = value;
            }
        }
        (*choices)[value] = display;
    }
    // Without a form the list is dropped, but the choice still reaches m_modemLocal below.
    if (FormIf* form = Form()) {
        form->SetItemSelection("ConnectionModemLocal", std::move(choices), select);
        form->SetItemText("ConnectionModemLocal", select);
    }
    // Keeps the setting equal to the form's selection. With no ports it becomes empty, and Connect
    // then asks for a modem instead of opening a port.
    m_modemLocal = select;
}

void ConnectionsModule::ScanModems()
{
    if (!Begin("Transaction.ModemScan"))
        return;
    // Set before UpdateForm, which locks the settings while a search runs; HandleModemScanFinished
    // clears it again.
    m_scanning = true;
    UpdateForm();
    m_console->ScanModems();
}

void ConnectionsModule::HandleModemScanFinished(bool ok, std::unique_ptr<CCommPortInfoContainer> ports,
                                                const ErrorFrame&)
{
    End();
    // Cleared whether or not the search succeeded, and before UpdateForm, since otherwise the
    // settings would stay locked.
    m_scanning = false;
    UpdateForm();
    if (ok && ports) {
        // Replaces the whole list, including names that a product identification gave to ports
        // earlier. A failed search keeps the old list.
        m_ports = *ports;
        FillModemList(std::string());
        // The search ends with its result, also when nothing answered.
        bool found = false;
        for (CCommPortInfo* port = m_ports.First(); port != nullptr; port = m_ports.Next())
            found = found || !port->GetName().empty();
        // text key: MsgBox.ScanFound.Text
        // text key: MsgBox.ScanFound.Title
        // text key: MsgBox.ScanNothingFound.Text
        // text key: MsgBox.ScanNothingFound.Title
        Box(found ? "ScanFound" : "ScanNothingFound", MsgBoxIconInformation);
    } else {
        Box("ScanFailure", MsgBoxIconError | MsgBoxTopmost);
    }
}

void ConnectionsModule::HandleProducts(const std::string& pnpText)
{
    // The product text names the modem list entry of the local port, so it is used when the local
    // port is connected and no remote link is up. Otherwise a device reached by phone would give
    // its name to the local port.
    if (!m_state.IsLocalConnected() || m_state.IsRemoteConnected())
        return;
    FillModemList(ProductIdOfPnp(pnpText));
}
