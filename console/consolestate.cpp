/*
 * Holds the name tables with their lookup, the connection state and the list of serial ports. The
 * state is a set of flags changed by events: the console applies an event at each step of
 * connecting, logging in, dialling or hanging up, then reads the flags to decide what an answer
 * means. The port list owns its entries and is walked with an internal cursor. The tables supply
 * texts that are also sent to the device, so their spelling is part of the protocol.
 */
#include "console/consolestate.h"

// The tables end at the entry with a null name. The value cannot mark the end, because 0 is a
// valid value in several of them.
const EnumName ComPortNames[]
    = {{0, "undefined"}, {1, "COM1"},   {2, "COM2"},   {3, "COM3"},   {4, "COM4"},   {5, "COM5"},   {6, "COM6"},
       {7, "COM7"},      {8, "COM8"},   {9, "COM9"},   {10, "COM10"}, {11, "COM11"}, {12, "COM12"}, {13, "COM13"},
       {14, "COM14"},    {15, "COM15"}, {16, "COM16"}, {17, "COM17"}, {18, "COM18"}, {19, "COM19"}, {20, "COM20"},
       {21, "COM21"},    {22, "COM22"}, {23, "COM23"}, {24, "COM24"}, {0, nullptr}};

// Here the value is the rate itself, with -1 for undefined.
const EnumName BaudRateNames[]
    = {{-1, "undefined"}, {1200, "1200"},   {2400, "2400"},     {4800, "4800"},     {9600, "9600"}, {19200, "19200"},
       {38400, "38400"},  {57600, "57600"}, {115200, "115200"}, {230400, "230400"}, {0, nullptr}};

const EnumName DataBitsNames[] = {{-1, "undefined"}, {5, "5"}, {6, "6"}, {7, "7"}, {8, "8"}, {0, nullptr}};

const EnumName SerialParityNames[] = {{-1, "undefined"}, {0, "N"}, {1, "O"}, {2, "E"}, {0, nullptr}};

// The values are codes and not counts: 1 stands for 1.5 stop bits and 0 for one stop bit.
const EnumName StopBitsNames[] = {{-1, "undefined"}, {0, "1"}, {1, "1.5"}, {2, "2"}, {0, nullptr}};

// StartTransMode sends these texts in its handshake attribute.
const EnumName HandshakeNames[]
    = {{0, "None"}, {1, "XONXOFF"}, {2, "XONXOFFPASS"}, {3, "RTSCTS"}, {4, "DTRDSR"}, {5, "HALF"},
       {6, "FULL"}, {7, "HALFX"},   {8, "FULLX"},       {9, "SUCOM"},  {10, "noDTR"}, {0, nullptr}};

// The Switch request carries the name of the modem mode from this table, so these texts are not
// just for display.
const EnumName DeviceModeNames[] = {{0, "Mode unknown"}, {1, "ModemMode"}, {2, "ZuXMLMode"}, {0, nullptr}};

const EnumName ResetTypeNames[] = {{0, "Keep"}, {1, "Factory"}, {2, "Process"}, {0, nullptr}};

const EnumName LoginTypeNames[] = {{0, "PAP"}, {1, "CHAP"}, {0, nullptr}};

// These are format texts: the lookup returns them with %d still in place, and the caller has to
// fill in the number.
const EnumName LogRangeNames[] = {{0, "last %d years"},
                                  {1, "last %d months"},
                                  {2, "last %d days"},
                                  {3, "last %d hours"},
                                  {4, "last %d minutes"},
                                  {5, "last %d seconds"},
                                  {6, "previous %d years"},
                                  {7, "previous %d months"},
                                  {8, "previous %d days"},
                                  {9, "previous %d hours"},
                                  {10, "previous %d minutes"},
                                  {11, "previous %d seconds"},
                                  {0, nullptr}};

const EnumName ConsoleEventNames[] = {{0, "connecting to local"},
                                      {1, "local connected"},
                                      {2, "disconnect local"},
                                      {3, "connecting to remote"},
                                      {4, "remote connected"},
                                      {5, "disconnect remote"},
                                      {6, "remote disconnected"},
                                      {7, "switching to transmode"},
                                      {8, "transmode switched"},
                                      {9, "terminating transmode"},
                                      {10, "checking for authentification"},
                                      {11, "authentification checked"},
                                      {12, "authorisation required"},
                                      {13, "logging in"},
                                      {14, "logged in"},
                                      {0, nullptr}};

// Searches from the start and returns the first match. An unknown value and a null table both give
// an empty string; 25 in ComPortNames is such a case.
std::string LookupEnumName(int32_t value, const EnumName* table)
{
    if (table == nullptr)
        return std::string();
    for (const EnumName* e = table; e->name != nullptr; ++e)
        if (e->value == value)
            return e->name;
    return std::string();
}

// ---------------------------------------------------------------------------

bool ZuvoConsoleState::Apply(int32_t event)
{
    auto clearAuth = [this] {  // flags 8 to 12
        m_checkingAuthentication = false;
        m_authenticated = false;
        m_authorisationRequired = false;
        m_loggingIn = false;
        m_loggedIn = false;
    };
    // Events are not checked against the current flags, so keeping a sensible order is up to the
    // caller. An unknown event changes nothing and returns false.
    switch (event) {
    case EV_CONNECTING_TO_LOCAL:
        m_connectingLocal = true;
        break;
    case EV_LOCAL_CONNECTED:
        m_connectingLocal = false;
        m_localConnected = true;
        break;
    // Replaces the whole object, so the remote, transparent mode and login flags go back to their
    // defaults together with the local ones.
    case EV_DISCONNECT_LOCAL:
        *this = ZuvoConsoleState();
        break;
    case EV_CONNECTING_TO_REMOTE:
        // A login belongs to one partner, so the flags of the local login must not carry over to
        // the remote device.
        clearAuth();
        m_connectingRemote = true;
        break;
    case EV_REMOTE_CONNECTED:
        m_connectingRemote = false;
        m_remoteConnected = true;
        break;
    // Only the start of the hang-up: m_remoteConnected stays set until EV_REMOTE_DISCONNECTED, so
    // a hang-up that fails still shows a remote link.
    case EV_DISCONNECT_REMOTE:
        m_connectingRemote = false;
        m_switchingToTransMode = false;
        m_transModeSwitched = false;
        clearAuth();
        m_disconnectingRemote = true;
        break;
    case EV_REMOTE_DISCONNECTED:
        m_connectingRemote = false;
        m_remoteConnected = false;
        m_disconnectingRemote = false;
        m_switchingToTransMode = false;
        m_transModeSwitched = false;
        clearAuth();
        break;
    case EV_SWITCHING_TO_TRANSMODE:
        m_switchingToTransMode = true;
        break;
    case EV_TRANSMODE_SWITCHED:
        m_switchingToTransMode = false;
        m_transModeSwitched = true;
        break;
    case EV_TERMINATING_TRANSMODE:
        m_switchingToTransMode = false;
        m_transModeSwitched = false;
        break;
    case EV_CHECKING_FOR_AUTHENTIFICATION:
        m_authenticated = false;
        m_checkingAuthentication = true;
        break;
    case EV_AUTHENTIFICATION_CHECKED:
        m_checkingAuthentication = false;
        m_authenticated = true;
        break;
    // Stays set until a login succeeds or the flags are cleared; EV_LOGGING_IN leaves it alone.
    case EV_AUTHORISATION_REQUIRED:
        m_authorisationRequired = true;
        break;
    case EV_LOGGING_IN:
        m_checkingAuthentication = false;
        m_loggingIn = true;
        break;
    // Of the five login flags only m_loggedIn remains set.
    case EV_LOGGED_IN:
        m_checkingAuthentication = false;
        m_authenticated = false;
        m_authorisationRequired = false;
        m_loggingIn = false;
        m_loggedIn = true;
        break;
    default:
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

CCommPortInfo::CCommPortInfo(EComPort port, uint32_t providerSubtype) : m_port(port), m_providerSubtype(providerSubtype)
{
}

// Each object owns its name, so the text is copied. Sharing the pointer would make both
// destructors delete it.
CCommPortInfo::CCommPortInfo(const CCommPortInfo& other)
    : m_port(other.m_port), m_providerSubtype(other.m_providerSubtype)
{
    if (other.m_name)
        m_name = new std::string(*other.m_name);
}

CCommPortInfo& CCommPortInfo::operator=(const CCommPortInfo& other)
{
    if (this == &other)
        return *this;
    m_port = other.m_port;
    m_providerSubtype = other.m_providerSubtype;
    // The copy is made before the old name is deleted, so the old one is still there if the
    // allocation throws.
    std::string* copy = other.m_name ? new std::string(*other.m_name) : nullptr;
    delete m_name;
    m_name = copy;
    return *this;
}

CCommPortInfo::~CCommPortInfo() { delete m_name; }

void CCommPortInfo::SetName(const std::string& name)
{
    std::string* copy = new std::string(name);
    delete m_name;
    m_name = copy;
}

// A name never set and an empty name look the same to the caller.
std::string CCommPortInfo::GetName() const { return m_name ? *m_name : std::string(); }

// ---------------------------------------------------------------------------

CCommPortInfoContainer::CCommPortInfoContainer(const CCommPortInfoContainer& other) { *this = other; }

// Copies each entry, so both lists can be changed or destroyed independently. The cursor goes to
// the start, not to the position of the source.
CCommPortInfoContainer& CCommPortInfoContainer::operator=(const CCommPortInfoContainer& other)
{
    // Without this check, Clear would delete the very entries that are to be copied.
    if (this == &other) {
        m_cursor = 0;
        return *this;
    }
    Clear();
    // With the space reserved, push_back cannot fail, so a newly created entry is not lost.
    m_entries.reserve(other.m_entries.size());
    for (const CCommPortInfo* e : other.m_entries)
        m_entries.push_back(new CCommPortInfo(*e));
    m_cursor = 0;
    return *this;
}

CCommPortInfoContainer::~CCommPortInfoContainer() { Clear(); }

// Deletes the entries, so pointers obtained earlier from First, Current or Next become invalid.
void CCommPortInfoContainer::Clear()
{
    for (CCommPortInfo* e : m_entries)
        delete e;
    m_entries.clear();
    m_cursor = 0;
}

// The list takes ownership: the entry must come from new, be appended only once and not be deleted
// by the caller. A null pointer is ignored.
void CCommPortInfoContainer::Append(CCommPortInfo* entry)
{
    if (entry != nullptr)
        m_entries.push_back(entry);
}

// Starts a walk. Calling Next without First on a fresh list would skip the entry at index 0.
CCommPortInfo* CCommPortInfoContainer::First()
{
    m_cursor = 0;
    return m_entries.empty() ? nullptr : m_entries.front();
}

CCommPortInfo* CCommPortInfoContainer::Current() { return m_cursor < m_entries.size() ? m_entries[m_cursor] : nullptr; }

// At the last entry it returns null and leaves the cursor there. With two entries, First gives
// index 0, Next gives 1, and the following Next gives null, while Current still returns entry 1.
CCommPortInfo* CCommPortInfoContainer::Next()
{
    if (m_entries.empty() || m_cursor + 1 >= m_entries.size())
        return nullptr;
    ++m_cursor;
    return m_entries[m_cursor];
}
