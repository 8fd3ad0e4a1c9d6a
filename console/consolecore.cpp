/*
 * Carries on the dialogue with the device: request texts become blocks in a queue, go out through
 * m_send, and the bytes that come back are joined into answers and handed to the user who holds
 * the transaction. A user must hold the transaction and the local line must be open before a
 * request is queued. Outside raw mode one request is in flight at a time, and its answer, a
 * time-out or a lost line frees the queue. RouteAnswer first looks at the connection state, then
 * DispatchAnswer picks the callback by m_lastCommand, the name of the request sent last. Changes
 * of m_state made through Event or EndLoggingIn are passed to all registered users.
 */
#include "console/consolecore.h"

#include <charconv>

#include "console/md5.h"
#include "console/portscan.h"
#include "console/protocoltext.h"
#include "core/threads.h"
#include "core/xml.h"
#include "framework/modulemanager.h"

using protocol::ToUpper;

// ---------------------------------------------------------------- clocks

void SystemConsoleClock::Sleep(unsigned ms)
{
    if (ms > 0)
        Thread::Sleep(static_cast<int>(ms));
}

_datetime_t SystemConsoleClock::LocalNow() { return _datetime_t::Now(); }

SystemConsoleClock& SystemConsoleClock::Instance()
{
    // Built at the first call and kept until the program ends, so the pointer the ConsoleCore
    // constructor takes stays valid for the life of a console.
    static SystemConsoleClock clock;
    return clock;
}

// ---------------------------------------------------------------- helpers

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The first element of a parsed document (declarations and comments skipped).
const xmltag* FirstElement(const xmltag* root)
{
    if (!root)
        return nullptr;
    // The callers use the returned element while their parsed document is still in scope; it must
    // not be kept beyond that.
    for (const xmltag* child : root->Children())
        if (child->GetKind() == xmltag_def::KindElem && !child->markup)
            return child;
    return nullptr;
}

// The "_" attribute of the node at the path below `node` ("A/B"), or empty text.
std::string ValueAt(const xmltag* node, std::initializer_list<const char*> path)
{
    // An empty path reads the attribute of the node itself, as ParseTimeAnswer does for SetTime. A
    // missing step gives empty text, so callers cannot tell a missing value from an empty one.
    for (const char* name : path) {
        if (!node)
            return std::string();
        node = node->FindChild(name);
    }
    if (!node)
        return std::string();
    const xmltag* attr = node->FindChild("_");
    // The kind is checked because a child element could carry the same name as the attribute.
    return attr && attr->GetKind() == xmltag_def::KindAttr ? attr->text : std::string();
}

std::string BytesOf(const CIoData* data)
{
    // GetData returns null for a block of length zero, so an empty block and a null pointer both
    // give empty text.
    if (!data || !data->GetData())
        return std::string();
    return std::string(reinterpret_cast<const char*>(data->GetData()), data->GetLength());
}

std::string Decimal(long long value)
{
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room. to_chars writes no terminating zero, hence the string is built up to res.ptr.
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, res.ptr);
}

}  // namespace

// ---------------------------------------------------------------- construction

ConsoleCore::ConsoleCore() : m_clock(&SystemConsoleClock::Instance())
{
    m_requests.m_timeoutPerBlock = protocol::kDefaultTimeoutPerBlock;
    m_requests.m_blockSize = protocol::kDefaultBlockSize;
    m_requests.m_currentTimeout = protocol::kDefaultTimeoutPerBlock;
    // Both stamps start from the same local time, so they are a consistent pair before anything is
    // learnt from a device.
    m_deviceClock.m_time = m_clock->LocalNow();
    m_deviceClock.m_learntAt = m_deviceClock.m_time;
}

ConsoleCore::~ConsoleCore()
{
    ClearRequests();
    delete m_lastModemState;
}

void ConsoleCore::Shutdown()
{
    ClearRequests();
    delete m_lastModemState;
    // Set to null because the destructor deletes the same pointer again after a shutdown.
    m_lastModemState = nullptr;
}

ErrorFrame ConsoleCore::Frame(int32_t code) { return ErrorFrame(code, "OK"); }

// ---------------------------------------------------------------- transactions and settings

void ConsoleCore::BeginTransaction(ZuvoConsoleUserIf* user, const MLString& title, bool& busy)
{
    // A second begin is refused whoever asks, the present holder included; holder and title stay
    // as they are.
    if (m_holder) {
        busy = true;
        if (m_monitor)
            m_monitor->OnTransactionConflict(m_title, title);
        return;
    }
    m_title = title;
    if (m_monitor)
        m_monitor->OnTransactionBegin(title);
    // Set after the monitor's callback, so the console still counts as free while
    // OnTransactionBegin runs.
    m_holder = user;
    busy = false;
}

void ConsoleCore::TryBeginTransaction(ZuvoConsoleUserIf* user, const MLString& title, bool& busy)
{
    // Differs from BeginTransaction in that a busy console is not reported to the monitor as a
    // conflict.
    if (m_holder) {
        busy = true;
        return;
    }
    BeginTransaction(user, title, busy);
}

void ConsoleCore::EndTransaction(ZuvoConsoleUserIf* user)
{
    if (!m_holder)
        return;
    if (user != m_holder) {
        // A late end of a transaction the console has freed since (a lost
        // line, a time-out) must not end the newer one of another user.
        ModuleManagerThread::Log("console: an end of transaction from a user that does not hold it is ignored ("
                                 + m_title.GetKey() + " stays held)");
        return;
    }
    // The monitor is told while title and holder are still set; both are cleared afterwards.
    if (m_monitor)
        m_monitor->OnTransactionEnd();
    m_title = MLString();
    m_holder = nullptr;
}

void ConsoleCore::SetTransactionTimeout(long ms)
{
    // Zero or a negative value restores the defaults. The new values count from the next request
    // sent, because SendNextRequest works out the current time-out; a timer already running keeps
    // its period.
    if (ms <= 0) {
        m_requests.m_timeoutPerBlock = protocol::kDefaultTimeoutPerBlock;
        m_requests.m_blockSize = protocol::kDefaultBlockSize;
    } else {
        // Where long has 64 bits the value may exceed int: 3000000000 is cut to 2147483647.
        m_requests.m_timeoutPerBlock = ms > 2147483647L ? 2147483647 : static_cast<int>(ms);
        m_requests.m_blockSize = protocol::kFixedBlockSize;
    }
}

void ConsoleCore::SetOpenPortDelay(bool use, unsigned long ms)
{
    // A delay of zero cannot be chosen: it gives the default, just as use == false does.
    m_openPortDelay = use && ms > 0 ? static_cast<unsigned>(ms) : kDefaultOpenPortDelay;
}

void ConsoleCore::SetRemoteConnectDelay(bool use, unsigned long ms)
{
    m_remoteConnectDelay = use && ms > 0 ? static_cast<unsigned>(ms) : kDefaultRemoteConnectDelay;
}

void ConsoleCore::SetLoginData(const std::string& user, const std::string& password)
{
    // Kept for the automatic login in DispatchAnswer and for the answer to a challenge. The login
    // type is not changed here.
    m_login.m_user = user;
    m_login.m_password = password;
}

void ConsoleCore::GetDeviceTime(bool& known, _datetime_t& time, std::string& timeZone)
{
    // While the device time is unknown, time and timeZone keep what the caller had in them.
    known = m_deviceClock.m_known;
    if (!known)
        return;
    int days = 0;
    const _datetime_t elapsed = m_clock->LocalNow().Diff(m_deviceClock.m_learntAt, &days);
    // A local clock that was set back gives negative days; the device's date is then not moved
    // back with it.
    if (days < 0)
        days = 0;
    // device time + elapsed: whole days on the date, the time of day carried.
    int centis = m_deviceClock.m_time.time.ToCentiseconds() + elapsed.time.ToCentiseconds();
    // Takes the whole day that the sum may run over. Device time 23:30 plus one hour elapsed is
    // 8460000 + 360000 = 8820000 hundredths; a day has 8640000, so 180000 (00:30) remain and the
    // carry of 1 goes on the date.
    int carry = 0;
    _time_t t;
    t.FromCentiseconds(centis, &carry);
    _date_t d;
    d.FromJulianDay(m_deviceClock.m_time.date.ToJulianDay() + days + carry);
    time = _datetime_t(d, t);
    timeZone = m_deviceClock.m_timeZone;
}

// ---------------------------------------------------------------- state and reports

void ConsoleCore::EndLoggingIn()
{
    // No connection event ends a refused login; left set, the flag would turn
    // every later "authentification required" into a login failure.
    if (m_state.IsLoggingIn()) {
        m_state.m_loggingIn = false;
        NotifyStateChanged();
    }
}

void ConsoleCore::Event(int event)
{
    // The state changes before the users are told, so they see the new one. Two events in a row
    // mean two notifications, the first with the state in between.
    m_state.Apply(event);
    NotifyStateChanged();
}

void ConsoleCore::NotifyStateChanged()
{
    if (!m_state.IsLocalConnected() && !m_state.IsConnectingLocal()) {
        // The learnt time belongs to the device on the line that is gone, so GetDeviceTime reports
        // it as unknown until a new one is learnt.
        m_deviceClock.m_known = false;
        // The dialogues of a line that is gone: a hang-up still waiting for
        // an answer must not turn a later link's time-out or dial into one.
        m_remote.Forget();
    }
    // A user must not be added or removed from within OnStateChanged, as the loop is running over
    // m_users.
    for (ZuvoConsoleUserIf* user : m_users)
        user->OnStateChanged(m_state);
}

void ConsoleCore::ReportTraffic(const std::string& bytes, bool received)
{
    // The monitor's copy goes to the log window and log files: secrets masked.
    if (m_monitor)
        m_monitor->OnTraffic(received, protocol::MaskSecrets(bytes));
}

// ---------------------------------------------------------------- value types

std::string LineSettings::Description() const
{
    return LookupEnumName(m_port, ComPortNames) + ": " + LookupEnumName(m_baud, BaudRateNames) + " Baud, "
        + LookupEnumName(m_dataBits, DataBitsNames) + LookupEnumName(m_parity, SerialParityNames)
        + LookupEnumName(m_stopBits, StopBitsNames);
}

std::size_t ConsoleCore::RequestQueue::Count() const
{
    // A null entry is no request but the marker MarkSent leaves at the front while an answer is
    // awaited, so it is not counted.
    std::size_t n = 0;
    for (const SendIoData* d : m_entries)
        if (d)
            ++n;
    return n;
}

bool ConsoleCore::RequestQueue::Clear()
{
    // Read before the entries go, because the marker is one of them. ClearRequests uses the result
    // to decide whether an answer timer has to be made invalid.
    const bool inFlight = IsInFlight();
    for (SendIoData* d : m_entries)
        delete d;
    m_entries.clear();
    delete m_inFlight;
    m_inFlight = nullptr;
    // Reset without a delete: a repeat not yet sent is one of the entries, and the loop above has
    // already freed it.
    m_repeat = nullptr;
    m_inFlightIsRepeat = false;
    return inFlight;
}

void ConsoleCore::RequestQueue::DropMarker()
{
    // The copy in m_inFlight stays. RouteAnswer drops the marker before the answer is examined,
    // and RepeatInFlight still needs that copy afterwards.
    if (IsInFlight())
        m_entries.pop_front();
}

void ConsoleCore::RequestQueue::Insert(SendIoData* data, bool urgent, bool next)
{
    // With an answer awaited and A queued, the entries are [marker, A]. An urgent X makes [X, A]
    // and can go out at once; X as next makes [marker, X, A] and waits for the answer; otherwise
    // it becomes [marker, A, X].
    if (urgent) {
        DropMarker();
        m_entries.push_front(data);
    } else if (next) {
        m_entries.insert(IsInFlight() ? m_entries.begin() + 1 : m_entries.begin(), data);
    } else {
        m_entries.push_back(data);
    }
}

SendIoData* ConsoleCore::RequestQueue::Next()
{
    // Nothing can be sent when the queue is empty or its front is the marker of a request still
    // waiting for its answer.
    if (m_entries.empty() || m_entries.front() == nullptr)
        return nullptr;
    SendIoData* front = m_entries.front();
    // The block itself goes to the sender, which owns it from then on, so a copy is kept for a
    // possible repeat. The entry stays in the queue until MarkSent; that call must follow before
    // the queue is cleared, or the block would be freed twice.
    delete m_inFlight;
    m_inFlight = new SendIoData(front->GetName(), front->GetData(), front->GetLength());
    // Compared by address, since a repeat has the same name and bytes as the request it repeats.
    // The pointer is then dropped because the block is about to leave the queue.
    m_inFlightIsRepeat = front == m_repeat;
    if (m_inFlightIsRepeat)
        m_repeat = nullptr;
    return front;
}

void ConsoleCore::RequestQueue::MarkSent()
{
    // In raw mode no answer is awaited, so the entry goes and the next one is free to follow.
    // Otherwise null takes its place and holds the queue back. Neither way deletes the block,
    // which has been given away.
    if (m_raw)
        m_entries.pop_front();
    else
        m_entries.front() = nullptr;
}

void ConsoleCore::RequestQueue::RepeatInFlight()
{
    // Needs a request sent before, as it copies m_inFlight. The marker goes first so that the copy
    // stands at the very front and can be sent.
    DropMarker();
    m_repeat = new SendIoData(m_inFlight->GetName(), m_inFlight->GetData(), m_inFlight->GetLength());
    m_entries.push_front(m_repeat);
}

void ConsoleCore::RemoteSteps::Forget()
{
    // Here -1 means that no dial or hang-up dialogue is under way.
    m_hangUpPending = false;
    m_closeAfterRemoteEnd = false;
    m_dialStep = -1;
    m_hangUpStep = -1;
}

// ---------------------------------------------------------------- request queue

int ConsoleCore::SubmitRequest(const std::string& text, EDeviceMode mode, bool raw, bool urgent)
{
    // The queue is moved on even when this request was refused, and the result is that of
    // QueueRequest.
    const int queued = QueueRequest(text, mode, raw, urgent);
    SendNextRequest();
    return queued;
}

int ConsoleCore::QueueRequest(const std::string& text, EDeviceMode mode, bool raw, bool urgent, bool front)
{
    // Returns 1 without a holder and 2 when the text is not readable as an XML element. A result
    // of 0 does not prove that something was queued: without a local line the text is dropped and
    // 0 returned, so callers check the line first.
    if (!m_holder)
        return 1;
    if (!m_state.IsLocalConnected())
        return 0;
    // Resolved before the text is framed, because the mode decides between an XML frame and plain
    // text.
    if (mode == DEVICEMODE_UNKNOWN)
        mode = m_deviceMode;
    std::string name;
    std::string bytes;
    if (raw) {
        name = protocol::kRawCommandName;
        bytes = text;
    } else if (mode == DEVICEMODE_ZUXML) {
        try {
            xmlistream doc(text);
            const xmltag* element = FirstElement(doc.GetRoot());
            if (!element)
                return 2;
            // The element's name becomes the request's name, by which RouteByCommand later finds
            // the callback: <GetTime ver="v"/> is queued as GetTime.
            name = element->GetName();
        } catch (const xmlexception&) {
            return 2;
        }
        bytes = protocol::FrameRequest(text);
    } else {
        // A modem command has no element, so the whole text serves as its name; DispatchAnswer
        // recognises the mode line by it.
        name = text;
        bytes = text;
    }
    // The queue owns the block until Next hands it out. Parsing came first, so an unreadable text
    // has put nothing in the queue.
    m_requests.Insert(new SendIoData(name, bytes.data(), static_cast<uint32_t>(bytes.size())), urgent, front);
    return 0;
}

void ConsoleCore::SendNextRequest()
{
    // Without a holder the queue stands still, since nobody could take the answer.
    SendIoData* front = m_holder ? m_requests.Next() : nullptr;
    if (!front)
        return;
    // Has to be set before the answer arrives, as routing goes by this name and not by anything in
    // the answer.
    m_lastCommand = front->GetName();
    // Taken from the queue's copy, because the size is needed again after Send, when the front
    // block already belongs to the sender.
    const std::string bytes = BytesOf(m_requests.m_inFlight);
    ReportTraffic(bytes, false);
    if (m_send)
        m_send->Send(front);
    else
        delete front;
    m_requests.MarkSent();
    // Raw requests leave no marker and start no timer; what comes back is not tied to a request.
    if (m_requests.m_raw)
        return;
    // Worked out anew for each request, as it depends on the request's size and the present device
    // mode.
    m_requests.m_currentTimeout
        = protocol::AnswerTimeout(bytes.size(), m_deviceMode, m_requests.m_timeoutPerBlock, m_requests.m_blockSize);
    StartAnswerTimer();
}

void ConsoleCore::StartAnswerTimer()
{
    // The timer gets a new sequence number with every start. An expiry of an earlier start that is
    // already on its way carries the old number, and OnTimer ignores it.
    m_answerTimer = m_answerTimer.Next(0);
    if (m_timers)
        m_timers->StartTimer(m_listener, m_answerTimer, m_clock->TimerPeriod(m_requests.m_currentTimeout), 1);
    if (m_monitor)
        m_monitor->OnAnswerTimerStarted(m_requests.m_currentTimeout);
}

// After RouteAnswer has dropped the marker, Clear reports nothing in flight; the timer has been
// made invalid there already.
void ConsoleCore::ClearRequests()
{
    // The answer no longer awaited must not time out a later transaction.
    if (m_requests.Clear())
        m_answerTimer.Invalidate();
}

void ConsoleCore::DropInFlightMarker() { m_requests.DropMarker(); }

void ConsoleCore::SendOutsideQueue(const std::string& bytes, const std::string& name)
{
    // The name is set so that the answer can be told apart. No marker and no answer timer are set
    // here, so the queue is not held back, and a caller that wants a time-out has to start the
    // timer itself.
    m_lastCommand = name;
    ReportTraffic(bytes, false);
    SendIoData* data = new SendIoData(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (m_send)
        m_send->Send(data);
    else
        delete data;
}

void ConsoleCore::StartModeSwitchTimer()
{
    // Its expiry counts only while the local connect is still going on; OnTimer drops it
    // otherwise.
    m_modeTimer = m_modeTimer.Next(0);
    if (m_timers)
        m_timers->StartTimer(m_listener, m_modeTimer, m_clock->TimerPeriod(kModeSwitchMs), 1);
}

// ---------------------------------------------------------------- request texts

std::string ConsoleCore::BuildRequest(const std::string& element,
                                      const std::vector<std::pair<std::string, std::string>>& attributes,
                                      const char* lineEnd)
{
    // The attributes are written in the order of the list, which is why callers append optional
    // ones at the place they want them.
    xmlostream w(lineEnd, " ");
    w << XmlHead(element);
    for (const auto& [name, value] : attributes)
        w << XmlAttr(name) << value;
    w << XmlFoot();
    return w.GetText(false);
}

std::string ConsoleCore::BuildLogin(ELoginType type, const std::string& user, const std::string& password)
{
    std::vector<std::pair<std::string, std::string>> attrs
        = {{"_", LookupEnumName(type, LoginTypeNames)}, {"ver", "v"}, {"user", user}};
    // With CHAP the password is left out of the request; it enters only the digest that answers
    // the challenge.
    if (type != LOGIN_CHAP)
        attrs.emplace_back("password", password);
    return BuildRequest("Login", attrs);
}

std::string ConsoleCore::BuildChallengeResponse(const std::string& challenge, const std::string& password)
{
    // Throws on unreadable text, which AnswerChallenge catches. A challenge without a Login
    // element gives an empty key and id rather than a failure.
    xmlistream doc(challenge);
    const xmltag* login = doc.GetRoot() ? doc.GetRoot()->FindChild("Login") : nullptr;
    const std::string key = ValueAt(login, {"key"});
    const std::string id = ValueAt(login, {"id"});
    unsigned long number = 0;
    const char* begin = id.data();
    // from_chars does not skip leading blanks, so they are passed over here. If no hexadecimal
    // number follows, number stays 0.
    while (begin < id.data() + id.size() && (*begin == ' ' || *begin == '\t'))
        ++begin;
    std::from_chars(begin, id.data() + id.size(), number, 16);
    std::string digest;
    if (!password.empty()) {
        // As in CHAP, the digest covers the identifier as one byte, then the secret, then the
        // challenge. Just the low byte counts: an id of 12A gives the byte 2A. With an empty
        // password nothing is computed and the digest is sent empty.
        std::string input(1, static_cast<char>(number & 0xFF));
        input += password;
        input += key;
        digest = Md5HexDigest(input);
    }
    xmlostream w("\n", " ");
    w << XmlHead("Login") << XmlAttr("_") << "Response" << XmlAttr("ver") << "v";
    w << XmlHead("md5") << XmlAttr("_") << digest << XmlFoot();
    // The id goes back as the text that was received, not as the parsed number.
    w << XmlHead("id") << XmlAttr("_") << id << XmlFoot();
    w << XmlFoot();
    return w.GetText(false);
}

// ---------------------------------------------------------------- common request steps

bool ConsoleCore::CanRequest(const std::function<void(const ErrorFrame&)>& refuse)
{
    // Without a holder refuse is not called: the callers' refuse functions go through m_holder,
    // which is null here.
    if (!m_holder)
        return false;
    if (!m_state.IsLocalConnected()) {
        refuse(Frame(ERR_OPEN_PORT_FIRST));
        return false;
    }
    return true;
}

void ConsoleCore::Submit(const std::string& text, const std::function<void(const ErrorFrame&)>& refuse,
                         EDeviceMode mode, bool urgent)
{
    // Of the queue's results only 2 needs reporting here; a missing holder or line is for
    // CanRequest to catch beforehand.
    if (QueueRequest(text, mode, false, urgent) == 2) {
        ErrorFrame frame = Frame(ERR_BAD_ZUXML);
        frame.Cont1 = "request is not one XML element";
        refuse(frame);
    }
    SendNextRequest();
}

// ---------------------------------------------------------------- device requests

void ConsoleCore::SwitchMode(EDeviceMode mode)
{
    // Reads m_holder when it is called and not when it is made, so it must run while a holder is
    // set.
    auto refuse = [this](const ErrorFrame& f) { m_holder->OnSwitched(f); };
    if (!CanRequest(refuse))
        return;
    // The device is already in the wanted mode, so success is reported without any traffic.
    if (mode == m_deviceMode) {
        m_holder->OnSwitched(Frame(0));
        return;
    }
    // m_deviceMode is not touched here; it changes when the device has confirmed. Leaving XML mode
    // takes an XML request, while entering it takes a plain text line.
    if (mode == DEVICEMODE_MODEM)
        Submit(BuildRequest("Switch", {{"_", LookupEnumName(DEVICEMODE_MODEM, DeviceModeNames)}, {"ver", "v"}}),
               refuse);
    else if (mode == DEVICEMODE_ZUXML)
        Submit(protocol::kZuXmlModeLine, refuse);
}

void ConsoleCore::Reset(EResetType type, const std::string& code)
{
    auto refuse = [this](const ErrorFrame& f) { m_holder->OnReset(f); };
    if (!CanRequest(refuse))
        return;
    std::vector<std::pair<std::string, std::string>> attrs = {{"_", LookupEnumName(type, ResetTypeNames)}};
    // The code is sent just for a factory reset over a remote connection; other resets ignore it.
    if (type == RESET_FACTORY && m_state.IsRemoteConnected())
        attrs.emplace_back("magic", code);
    attrs.emplace_back("ver", "v");
    Submit(BuildRequest("Reset", attrs), refuse);
}

void ConsoleCore::Login(ELoginType type, const std::string& user, const std::string& password)
{
    if (!m_holder)
        return;
    // Does not use CanRequest, because a refusal must also clear the mark of a login that belongs
    // to a remote connect.
    if (!m_state.IsLocalConnected()) {
        m_login.m_remotePending = false;
        m_holder->OnLoggedIn(Frame(ERR_OPEN_PORT_FIRST));
        return;
    }
    m_login.m_user = user;
    m_login.m_password = password;
    m_login.m_type = type;
    // Set before the request goes out, so that OnLoginAnswer takes the first answer as a challenge
    // and not as the result.
    m_login.m_challengePending = type == LOGIN_CHAP;
    // Framed as XML whatever the present mode, and urgent: it takes the place of a marker, so it
    // goes out even while another answer is awaited.
    Submit(
        BuildLogin(type, user, password), [this](const ErrorFrame& f) { m_holder->OnLoggedIn(f); }, DEVICEMODE_ZUXML,
        true);
    Event(EV_LOGGING_IN);
}

void ConsoleCore::Logout()
{
    auto refuse = [this](const ErrorFrame& f) { m_holder->OnLoggedOut(f); };
    if (CanRequest(refuse))
        Submit(BuildRequest("Logout", {}), refuse);
}

void ConsoleCore::SetTime(const _datetime_t& time)
{
    auto refuse = [this](const ErrorFrame& f) { m_holder->OnTimeSet(f); };
    if (!CanRequest(refuse))
        return;
    // The format matches what ParseTimeText reads, because the same text is parsed again below to
    // set the device clock without waiting for the answer.
    const std::string text = BuildRequest("SetTime", {{"_", time.Format("%Y/%m/%d,%H:%M:%S")}, {"ver", "v"}});
    Submit(text, refuse);
    LearnTimeFromRequest(text);
}

void ConsoleCore::GetTime()
{
    auto refuse = [this](const ErrorFrame& f) { m_holder->OnTimeGot(_datetime_t(), f); };
    if (CanRequest(refuse))
        Submit(BuildRequest("GetTime", {{"ver", "v"}}), refuse);
}

void ConsoleCore::SetConfig(const std::string& section, const std::string& body)
{
    auto refuse = [this](const ErrorFrame& f) { m_holder->OnConfigSet(f); };
    if (!CanRequest(refuse))
        return;
    // The section goes into an attribute as it is: only plain names pass.
    if (!protocol::IsSectionName(section)) {
        ErrorFrame frame = Frame(ERR_UNSPECIFIED);
        frame.ErrText = "invalid section name";
        frame.Cont1 = section;
        refuse(frame);
        return;
    }
    std::string text;
    // The fixed parts take 14 + 12 + 12 = 38 characters, so 40 extra is enough to build the text
    // without growing it.
    text.reserve(section.size() + body.size() + 40);
    text += "<SetConfig _=\"";
    text += section;
    text += "\" ver=\"v\">\r\n";
    text += body;
    text += "</SetConfig>";
    Submit(text, refuse);
    if (section == "USER")
        LearnTimeFromRequest(text);
}

void ConsoleCore::GetConfig(const std::string& path)
{
    auto refuse = [this](const ErrorFrame& f) { m_holder->OnConfigGot(std::string(), f); };
    if (CanRequest(refuse))
        Submit(BuildRequest("GetConfig", {{"_", path}, {"ver", "v"}}), refuse);
}

void ConsoleCore::Get(const std::string& path)
{
    auto refuse = [this](const ErrorFrame& f) { m_holder->OnGot(std::string(), f); };
    if (!CanRequest(refuse))
        return;
    std::vector<std::pair<std::string, std::string>> attrs;
    // An empty path leaves the attribute out altogether instead of sending it empty.
    if (!path.empty())
        attrs.emplace_back("_", path);
    attrs.emplace_back("ver", "v");
    Submit(BuildRequest("Get", attrs), refuse);
}

void ConsoleCore::Set(const std::string& path, const std::string& value)
{
    auto refuse = [this](const ErrorFrame& f) { m_holder->OnSet(f); };
    if (!CanRequest(refuse))
        return;
    Submit(BuildRequest("Set", {{"_", path}, {"value", value}, {"ver", "v"}}), refuse);
    // Five characters is the length of a zone such as +0100, the form ParseTimeAnswer also stores;
    // a value of another length leaves the known zone alone.
    if (path == "/USER/USER/TimeZone" && value.size() == 5)
        m_deviceClock.m_timeZone = value;
}

void ConsoleCore::DoOn(const std::string& handler, const std::string&)
{
    auto refuse = [this](const ErrorFrame& f) { m_holder->OnDoneOn(f); };
    if (CanRequest(refuse))
        Submit(BuildRequest("DoOn", {{"_", handler}, {"ver", "v"}}), refuse);
}

void ConsoleCore::ReadLog(const std::string& path, int count, ELogRange range)
{
    auto refuse = [this](const ErrorFrame& f) { m_holder->OnLogRead(std::string(), f); };
    if (!CanRequest(refuse))
        return;
    std::string rangeText;
    // Relies on the range values lying without gaps between these two. A value outside them leaves
    // the range text empty, and the attribute is sent empty.
    if (range >= LOGRANGE_LAST_YEARS && range <= LOGRANGE_PREVIOUS_SECONDS)
        rangeText = protocol::FormatLogRange(LookupEnumName(range, LogRangeNames), count);
    Submit(BuildRequest("ReadLog", {{"_", path}, {"range", rangeText}, {"ver", "v"}}), refuse);
}

void ConsoleCore::ReadLogAll(const std::string& path)
{
    auto refuse = [this](const ErrorFrame& f) { m_holder->OnLogRead(std::string(), f); };
    if (CanRequest(refuse))
        Submit(BuildRequest("ReadLog", {{"_", path}, {"range", "all"}, {"ver", "v"}}), refuse);
}

void ConsoleCore::SendCommand(const std::string& command)
{
    if (!m_state.IsLocalConnected()) {
        if (m_holder)
            m_holder->OnOtherAnswer(std::string(), Frame(ERR_OPEN_PORT_FIRST));
        return;
    }
    if (!m_holder)
        return;
    // The raw argument concerns framing and name: the command goes out as it is. Whether an answer
    // is awaited depends on m_requests.m_raw instead.
    SubmitRequest(command, DEVICEMODE_UNKNOWN, true, false);
}

// ---------------------------------------------------------------- reception

void ConsoleCore::OnDataReceived(CIoData* data)
{
    if (!data)
        return;
    // The block belongs to this method, so its bytes are copied and it is freed before any return
    // below.
    const std::string bytes = BytesOf(data);
    delete data;
    ReportTraffic(bytes, true);
    if (!(m_state.IsRemoteConnected() && m_state.IsLoggingIn()))
        m_login.m_remotePending = false;
    // Text with a '<' is not taken for the modem's message, so an XML answer that merely contains
    // the words does not end the link. While hanging up the message is expected and goes to the
    // hang-up steps.
    if (m_state.IsRemoteConnected() && !m_state.IsDisconnectingRemote() && !m_state.IsTransModeSwitched()
        && Contains(ToUpper(bytes), "NO CARRIER") && bytes.find('<') == std::string::npos) {
        OnCarrierLost();
        return;
    }
    if (m_deviceMode == DEVICEMODE_MODEM) {
        AssembleModemText(bytes);
        return;
    }
    // The timer starts again with each block that arrives, so the time-out measures silence on the
    // line and not the length of the whole answer.
    if (IsRequestInFlight()) {
        if (m_monitor)
            m_monitor->OnAnswerTimerStopped();
        StartAnswerTimer();
    }
    // RouteAnswer runs inside Feed, and after a mode switch it resets m_reader from there; the
    // reader has to allow that in its own callback.
    m_reader.Feed(
        bytes, [this](const std::string& answer) { RouteAnswer(answer); },
        [this](std::size_t collected) { OnAnswerTooLong(collected); });
}

void ConsoleCore::AssembleModemText(const std::string& bytes)
{
    std::string buffer = bytes;
    // Text left over while nothing is held is stale and must not be put before the new bytes.
    if (!m_held)
        m_heldText.clear();
    // A modem may deliver an answer in pieces: "O" is held, and when "K\r\n" follows, "OK\r\n" is
    // routed as one. A lone character with nothing after it is routed by OnAnswerTimeout. With a
    // remote link up, single bytes pass at once.
    if (bytes.size() == 1 && !m_state.IsRemoteConnected() && !m_state.IsDisconnectingRemote()) {
        m_heldText += bytes;
        m_held = true;
        buffer.clear();
    }
    // A bare line end is held as well, so it becomes the start of the text that follows and is not
    // an answer of its own.
    if (bytes == "\r\n") {
        m_heldText += bytes;
        m_held = true;
        buffer.clear();
    }
    if (!buffer.empty()) {
        if (m_held) {
            buffer = m_heldText + buffer;
            m_heldText.clear();
            m_held = false;
        }
        RouteAnswer(buffer);
    }
}

void ConsoleCore::OnAnswerTooLong(std::size_t collected)
{
    // A frame that never closes: give it up instead of growing without bound.
    ClearRequests();
    if (m_monitor)
        m_monitor->OnAnswerTimerStopped();
    // The holder is told but keeps the transaction, unlike after a plain answer time-out, so it
    // has to end it itself.
    ErrorFrame frame = Frame(ERR_BAD_ZUXML);
    frame.Cont1 = "answer too long";
    frame.Cont2 = Decimal(static_cast<long long>(collected)) + " bytes without end of frame";
    if (m_monitor)
        m_monitor->OnConsoleError(frame);
    if (m_holder)
        m_holder->OnTransactionFailed(m_title, frame);
}

void ConsoleCore::OnUnreadableAnswer(const std::string& what, const std::string& context)
{
    // Requests still waiting are dropped along with the unreadable one; the holder stays set.
    ClearRequests();
    ErrorFrame frame = Frame(ERR_BAD_ZUXML);
    frame.Cont1 = what;
    frame.Cont2 = context;
    if (m_monitor)
        m_monitor->OnConsoleError(frame);
    if (m_holder)
        m_holder->OnTransactionFailed(m_title, frame);
}

bool ConsoleCore::ReadErrorAnswer(const std::string& answer, ErrorFrame& frame)
{
    // frame is changed only when the answer is an Error element; unreadable text counts as not
    // being one.
    try {
        xmlistream doc(answer);
        const xmltag* element = FirstElement(doc.GetRoot());
        if (!element || element->GetName() != "Error")
            return false;
        frame.ReadXml(element);
        return true;
    } catch (const xmlexception&) {
        return false;
    }
}

bool ConsoleCore::IsElementAnswer(const std::string& answer, const char* name, bool& isError)
{
    isError = false;
    try {
        xmlistream doc(answer);
        const xmltag* element = FirstElement(doc.GetRoot());
        if (!element)
            return false;
        // Set even when the method returns false, so a caller can tell an error answer from one
        // that is merely something else.
        isError = element->GetName() == "Error";
        return element->GetName() == name;
    } catch (const xmlexception&) {
        return false;
    }
}

// ---------------------------------------------------------------- routing

void ConsoleCore::RouteAnswer(const std::string& answer)
{
    if (m_monitor)
        m_monitor->OnAnswerTimerStopped();
    // Timer and marker go before anything is examined, so that requests made from the callbacks
    // below can be sent and no late expiry hits them.
    m_answerTimer.Invalidate();
    DropInFlightMarker();
    // With no line open or opening, an answer still arriving belongs to a line that is gone and is
    // dropped.
    if (!m_state.IsConnectingLocal() && !m_state.IsLocalConnected())
        return;
    if (m_state.IsConnectingLocal()) {
        OnLocalConnectAnswer(answer);
        return;
    }
    const std::string upper = ToUpper(answer);
    if (m_state.IsSwitchingToTransMode()) {
        SendNextRequest();
        // An answer such as "CONNECT ERROR" contains the word too, so it must not count as
        // success.
        if (Contains(upper, "CONNECT") && !Contains(upper, "ERROR")) {
            Event(EV_TRANSMODE_SWITCHED);
            if (m_holder)
                m_holder->OnTransModeStarted(true, m_serial.m_port, m_serial.m_baud);
        } else {
            Event(EV_TERMINATING_TRANSMODE);
            if (m_holder)
                m_holder->OnTransModeStarted(false, COM_UNDEFINED, BAUD_UNDEFINED);
        }
        return;
    }
    if (m_state.IsConnectingRemote()) {
        OnDialAnswer(upper);
    } else if (m_state.IsDisconnectingRemote()) {
        OnHangUpAnswer(upper);
    } else if (m_state.IsRemoteConnected() && m_remote.m_hangUpPending) {
        // A hang-up was waiting for this answer. The remaining requests are dropped and the
        // hang-up starts now; the answer itself is not passed to the holder.
        ClearRequests();
        m_remote.m_hangUpPending = false;
        HangUp();
        return;
    } else if (m_state.IsRemoteConnected() && OnRemoteLinkAnswer(answer)) {
        // consumed by the remote login steps
    } else if (m_holder) {
        if (!DispatchAnswer(answer))
            return;
    }
    // Comes after the callbacks, so what they have queued, a challenge response included, goes out
    // here.
    SendNextRequest();
}

// Returns false when the next request must not be sent here.
bool ConsoleCore::DispatchAnswer(const std::string& answer)
{
    ErrorFrame frame = Frame(0);
    if (m_deviceMode != DEVICEMODE_ZUXML) {
        // Modem-mode answers are plain text.
        if (m_lastCommand == protocol::kZuXmlModeLine) {
            // Compared without regard to case. The reader is reset before the first XML answer, so
            // text from the earlier mode cannot mix with it.
            if (Contains(ToUpper(answer), "OK")) {
                m_deviceMode = DEVICEMODE_ZUXML;
                m_reader.Reset();
                m_holder->OnSwitched(Frame(0));
            } else {
                m_holder->OnSwitched(Frame(ERR_UNSPECIFIED));
            }
        } else {
            m_holder->OnOtherAnswer(answer, frame);
        }
        return true;
    }
    try {
        xmlistream doc(answer);
        const xmltag* element = FirstElement(doc.GetRoot());
        bool error = false;
        if (element && element->GetName() == "Error") {
            frame.ReadXml(element);
            error = true;
            // A demand for authentication is kept from the monitor, since an automatic login may
            // still settle it.
            if (frame.ErrNo != ERR_AUTH_REQUIRED && m_monitor)
                m_monitor->OnDeviceError(frame);
        }
        if (error && frame.ErrNo == ERR_AUTH_REQUIRED) {
            if (m_state.IsLoggingIn()) {
                EndLoggingIn();
                m_holder->OnLoggedIn(frame);
                // The requests behind a refused login are dropped, and false keeps RouteAnswer
                // from sending on.
                ClearRequests();
                return false;
            }
            // One automatic login per request: a request refused again after
            // it goes to its holder.
            if (m_requests.CanRepeat() && m_lastCommand != "Login") {
                // The repeat goes to the front first, then Login puts itself before it: the queue
                // becomes Login, repeat, others. Login has already been sent by the time it
                // returns, hence false; the repeat follows once the login is answered.
                m_requests.RepeatInFlight();
                Login(m_login.m_type, m_login.m_user, m_login.m_password);
                return false;
            }
        }
        // The element points into the document parsed here, so the route functions must not keep
        // it after they return.
        RouteByCommand(RoutedAnswer{answer, element, frame, error});
    } catch (const xmlexception& e) {
        OnUnreadableAnswer(e.what(), e.GetContext());
    }
    return true;
}

void ConsoleCore::RouteByCommand(const RoutedAnswer& answer)
{
    // The holder's callback for the answer, by the name of the request sent.
    using Route = void (*)(ConsoleCore&, const RoutedAnswer&);
    // A new kind of request needs a row here, or its answer ends up in OnOtherAnswer. The name
    // must equal the request's element name exactly. The functions capture nothing, which lets
    // them convert to plain function pointers, so the console is passed in.
    static const std::pair<const char*, Route> kRoutes[] = {
        {"Switch", [](ConsoleCore& c, const RoutedAnswer& a) { c.OnSwitchAnswer(a); }},
        {"Reset", [](ConsoleCore& c, const RoutedAnswer& a) { c.m_holder->OnReset(a.m_frame); }},
        {"Login", [](ConsoleCore& c, const RoutedAnswer& a) { c.OnLoginAnswer(a); }},
        {"Logout", [](ConsoleCore& c, const RoutedAnswer& a) { c.m_holder->OnLoggedOut(a.m_frame); }},
        {"SetTime", [](ConsoleCore& c, const RoutedAnswer& a) { c.m_holder->OnTimeSet(a.m_frame); }},
        {"GetTime",
         [](ConsoleCore& c, const RoutedAnswer& a) { c.m_holder->OnTimeGot(c.m_deviceClock.m_time, a.m_frame); }},
        {"Remote", [](ConsoleCore& c, const RoutedAnswer& a) { c.m_holder->OnRemoteConnected(a.m_frame); }},
        {"RemoteEnd", [](ConsoleCore& c, const RoutedAnswer& a) { c.OnRemoteEndAnswer(a); }},
        {"SetConfig", [](ConsoleCore& c, const RoutedAnswer& a) { c.m_holder->OnConfigSet(a.m_frame); }},
        {"GetConfig", [](ConsoleCore& c, const RoutedAnswer& a) { c.OnGetConfigAnswer(a); }},
        {"Set", [](ConsoleCore& c, const RoutedAnswer& a) { c.m_holder->OnSet(a.m_frame); }},
        {"Get", [](ConsoleCore& c, const RoutedAnswer& a) { c.OnGetAnswer(a); }},
        {"DoOn", [](ConsoleCore& c, const RoutedAnswer& a) { c.m_holder->OnDoneOn(a.m_frame); }},
        {"ReadLog", [](ConsoleCore& c, const RoutedAnswer& a) { c.m_holder->OnLogRead(a.m_text, a.m_frame); }},
    };
    for (const auto& [command, route] : kRoutes) {
        if (m_lastCommand == command) {
            route(*this, answer);
            return;
        }
    }
    m_holder->OnOtherAnswer(answer.m_text, answer.m_frame);
}

void ConsoleCore::OnSwitchAnswer(const RoutedAnswer& answer)
{
    if (Contains(answer.m_text, "Switch")) {
        // The mode changes before the callback, so a request the holder makes from OnSwitched is
        // already built for the modem.
        m_deviceMode = DEVICEMODE_MODEM;
        m_reader.Reset();
        m_holder->OnSwitched(Frame(0));
    } else {
        m_holder->OnSwitched(answer.m_frame);
    }
}

void ConsoleCore::OnLoginAnswer(const RoutedAnswer& answer)
{
    // Decided by the answer's element, never by a text inside it.
    if (answer.m_error) {
        m_login.m_challengePending = false;
        m_login.m_remotePending = false;
        EndLoggingIn();
        m_holder->OnLoggedIn(answer.m_frame);
    } else if (!answer.m_element || answer.m_element->GetName() != "Login") {
        m_login.m_challengePending = false;
        EndLoggingIn();
        m_holder->OnLoggedIn(Frame(ERR_UNSPECIFIED));
    } else if (m_login.m_challengePending) {
        // Cleared so that the next Login answer is read as the result. The logging-in state stays
        // set through both rounds.
        m_login.m_challengePending = false;
        AnswerChallenge(answer.m_text);
    } else {
        Event(EV_LOGGED_IN);
        m_holder->OnLoggedIn(Frame(0));
    }
}

void ConsoleCore::OnRemoteEndAnswer(const RoutedAnswer& answer)
{
    // The remote link counts as ended whether or not the device reported an error; the holder gets
    // the device's frame.
    Event(EV_DISCONNECT_REMOTE);
    m_holder->OnRemoteDisconnected(answer.m_frame);
    if (m_monitor)
        m_monitor->OnConnected(m_state.IsRemoteConnected(), std::string());
    if (m_remote.m_closeAfterRemoteEnd) {
        // Cleared before the port is closed, so one RemoteEnd leads to one close.
        m_remote.m_closeAfterRemoteEnd = false;
        if (m_self)
            m_self->ClosePort();
    }
}

void ConsoleCore::OnGetConfigAnswer(const RoutedAnswer& answer)
{
    std::string text;
    ErrorFrame result = answer.m_frame;
    if (!answer.m_error) {
        const std::string& a = answer.m_text;
        const std::size_t open = a.find("<GetConfig>");
        // The end is searched from the start tag onwards. An empty element gives empty text and
        // success; when neither form is found, the result becomes ERR_BAD_ZUXML.
        const std::size_t close = open == std::string::npos ? std::string::npos : a.find("</GetConfig>", open);
        if (a.find("<GetConfig/>") != std::string::npos) {
            // an empty section
        } else if (open != std::string::npos && close != std::string::npos) {
            text = a.substr(open, close - open);
        } else {
            result = Frame(ERR_BAD_ZUXML);
        }
    }
    m_holder->OnConfigGot(text, result);
}

void ConsoleCore::OnGetAnswer(const RoutedAnswer& answer)
{
    std::string text;
    if (!answer.m_error && answer.m_element) {
        xmlostream w("\n", " ");
        xmlistream::WriteTag(w, answer.m_element);
        text = w.GetText(false);
        // ParseTimeAnswer looks for a Get child, so it is given the element's parent and not the
        // element itself.
        ParseTimeAnswer(answer.m_element->GetParent());
    }
    m_holder->OnGot(text, answer.m_frame);
}

void ConsoleCore::AnswerChallenge(const std::string& answer)
{
    // The response is merely queued here; RouteAnswer sends it when control returns there.
    std::string response;
    try {
        response = BuildChallengeResponse(answer, m_login.m_password);
    } catch (const xmlexception& e) {
        // The whole transaction fails, and the queue is emptied with it.
        OnUnreadableAnswer(e.what(), e.GetContext());
        return;
    }
    // The response goes ahead of anything queued (a request waiting to be
    // repeated after this login among them).
    QueueRequest(response, DEVICEMODE_UNKNOWN, false, false, true);
}

// ---------------------------------------------------------------- time-outs, line loss

void ConsoleCore::OnTimer(const TimerEvent& event)
{
    if (event.Id() == kAnswerTimerId) {
        // An expiry of a timer that was restarted or made invalid since carries another sequence
        // number.
        if (event.Sequence() != m_answerTimer.Sequence())
            return;
        OnAnswerTimeout();
    } else if (event.Id() == kModeSwitchTimerId) {
        if (event.Sequence() != m_modeTimer.Sequence() || !m_state.IsConnectingLocal())
            return;
        OnModeSwitchTimer();
    }
}

void ConsoleCore::OnAnswerTimeout()
{
    if (!(m_state.IsRemoteConnected() && m_state.IsLoggingIn()))
        m_login.m_remotePending = false;
    if (m_deviceMode == DEVICEMODE_MODEM && m_held) {
        // A lone character with no follow-up is the answer.
        m_held = false;
        // Copied so that the held state is already clean when RouteAnswer runs; its callbacks may
        // send requests whose answers are held again.
        const std::string held = m_heldText;
        m_heldText.clear();
        RouteAnswer(held);
        return;
    }
    // Everything below deals with a request that got no answer. The cases are tried from special
    // to general, and all but the last leave the holder in place.
    ClearRequests();
    if (m_remote.m_hangUpPending) {
        m_remote.m_hangUpPending = false;
        HangUp();
        return;
    }
    if (m_state.IsRemoteConnected() && m_state.IsCheckingAuthentication()) {
        if (m_monitor)
            m_monitor->OnTransactionTimeout();
        if (m_holder)
            m_holder->OnRemoteConnected(Frame(ERR_UNSPECIFIED));
        return;
    }
    if (m_state.IsRemoteConnected() && m_state.IsLoggingIn()) {
        EndLoggingIn();
        if (m_monitor)
            m_monitor->OnTransactionTimeout();
        // The login was part of a remote connect, so its failure is reported as a failed connect
        // and not as a failed login.
        if (m_login.m_remotePending) {
            m_login.m_remotePending = false;
            if (m_holder)
                m_holder->OnRemoteConnected(Frame(ERR_UNSPECIFIED));
        } else if (m_holder) {
            m_holder->OnLoggedIn(Frame(ERR_UNSPECIFIED));
        }
        return;
    }
    if (m_state.IsConnectingRemote()) {
        // A dial without an answer gives up the local line too, hence both events.
        CloseLine();
        ClearRequests();
        m_remote.m_dialStep = -1;
        Event(EV_DISCONNECT_REMOTE);
        Event(EV_DISCONNECT_LOCAL);
        if (m_monitor) {
            m_monitor->OnTransactionTimeout();
            m_monitor->OnDisconnected();
        }
        if (m_holder)
            m_holder->OnRemoteConnected(Frame(ERR_NO_MODEM_CONNECTION));
        return;
    }
    if (m_state.IsDisconnectingRemote()) {
        // The modem did not answer the hang-up dialogue: leave the
        // disconnecting state and report the hang-up as timed out.
        m_remote.m_hangUpStep = -1;
        m_deviceMode = DEVICEMODE_MODEM;
        Event(EV_REMOTE_DISCONNECTED);
        if (m_monitor)
            m_monitor->OnTransactionTimeout();
        if (m_holder)
            m_holder->OnRemoteDisconnected(Frame(ERR_TIMEOUT));
        return;
    }
    EndLoggingIn();
    if (m_holder)
        m_holder->OnTransactionFailed(m_title, Frame(ERR_TIMEOUT));
    // The console is free from here on. A late EndTransaction of this user then finds no holder,
    // or another one, and changes nothing.
    m_holder = nullptr;
    if (m_monitor)
        m_monitor->OnTransactionTimeout();
}

void ConsoleCore::OnLinkClosed()
{
    ClearRequests();
    // Without an I/O interface there is nothing to close and the close counts as successful;
    // otherwise Close overwrites the value.
    bool ok = true;
    if (m_io)
        m_io->Close(ok);
    // The sender belongs to the line just closed. From here on SendNextRequest frees a block
    // instead of sending it.
    m_send = nullptr;
    if (m_holder && m_monitor)
        m_monitor->OnTransactionAborted();
    if (m_monitor)
        m_monitor->OnDisconnected();
    if (m_holder) {
        m_holder->OnTransactionFailed(m_title, Frame(ERR_TRANSACTION_ABORTED));
        m_holder->OnPortClosed(ok, Frame(ok ? 0 : ERR_UNSPECIFIED));
    }
    m_holder = nullptr;
    m_requests.m_raw = false;
    // Comes last, when the holder is cleared. With the local line gone, NotifyStateChanged also
    // forgets the device time and any dial or hang-up steps.
    Event(EV_DISCONNECT_LOCAL);
}

void ConsoleCore::OnRemoteLinkClosed()
{
    ClearRequests();
    // The remote end goes first, so users see the remote link leave before the local one.
    Event(EV_DISCONNECT_REMOTE);
    OnLinkClosed();
}

void ConsoleCore::OnCarrierLost()
{
    if (m_monitor)
        m_monitor->OnAnswerTimerStopped();
    m_answerTimer.Invalidate();
    if (m_state.IsLoggingIn() || m_state.IsCheckingAuthentication()) {
        // Read before the events below change the state, as the choice of callback depends on it.
        const bool loggingIn = m_state.IsLoggingIn();
        CloseLine();
        m_send = nullptr;
        if (loggingIn)
            ClearRequests();
        Event(EV_DISCONNECT_REMOTE);
        Event(EV_DISCONNECT_LOCAL);
        if (m_monitor) {
            m_monitor->OnFailure();
            m_monitor->OnDisconnected();
        }
        if (loggingIn && !m_login.m_remotePending) {
            if (m_holder)
                m_holder->OnLoggedIn(Frame(ERR_MODEM_CONNECTION_LOST));
        } else {
            m_login.m_remotePending = false;
            if (m_holder)
                m_holder->OnRemoteConnected(Frame(ERR_MODEM_CONNECTION_LOST));
        }
        return;
    }
    if (m_lastCommand == "Reset") {
        // A remote reset drops the carrier: that is its success.  The local
        // line stays open, but a hang-up or dial waiting for the reset's
        // answer belongs to the link that is gone.
        ClearRequests();
        // Needed here because NotifyStateChanged forgets the dialogues only when the local line is
        // gone.
        m_remote.Forget();
        Event(EV_DISCONNECT_REMOTE);
        Event(EV_REMOTE_DISCONNECTED);
        if (m_monitor)
            m_monitor->OnDisconnected();
        if (m_holder)
            m_holder->OnReset(Frame(0));
        return;
    }
    // In all other cases a lost carrier ends the remote link and the local line with it, and the
    // transaction is aborted.
    OnRemoteLinkClosed();
}

void ConsoleCore::ReportModemLines(CModemStateData* data)
{
    delete m_lastModemState;
    // Takes ownership and replaces the previous state, so the pointer handed in must not be the
    // one already kept. Null is allowed and gives the monitor empty text.
    m_lastModemState = data;
    const std::string text = data ? protocol::ModemLinesText(data->m_modemStatus, data->m_eventMask) : std::string();
    if (m_monitor)
        m_monitor->OnModemLines(text);
}

// ---------------------------------------------------------------- device clock

void ConsoleCore::LearnTimeFromRequest(const std::string& request)
{
    // Requests have the same elements as the answers ParseTimeAnswer reads, so it serves for both.
    // Unreadable text teaches nothing and is not reported.
    try {
        xmlistream doc(request);
        ParseTimeAnswer(doc.GetRoot());
    } catch (const xmlexception&) {
    }
}

void ConsoleCore::ParseTimeAnswer(const xmltag* root)
{
    if (!root)
        return;
    std::string timeText;
    if (const xmltag* setTime = root->FindChild("SetTime")) {
        timeText = ValueAt(setTime, {});
    } else if (const xmltag* get = root->FindChild("Get")) {
        const xmltag* system = get->FindChild("SYSTEM");
        const xmltag* times = system ? system->FindChild("TIMES") : nullptr;
        if (times) {
            // Joined into the form ParseTimeText expects. If both values are missing the text is a
            // single comma, which fails there at the first number.
            timeText = ValueAt(times, {"DATE"}) + "," + ValueAt(times, {"TIME"});
            const std::string rfc = ValueAt(times, {"RFC822DATE"});
            // The zone is the last five characters: a value ending in " +0100" gives "+0100".
            // Shorter text than 20 characters is not taken for a full date and leaves the zone
            // alone.
            if (rfc.size() >= 20)
                m_deviceClock.m_timeZone = rfc.substr(rfc.size() - 5);
        }
    } else if (const xmltag* setConfig = root->FindChild("SetConfig")) {
        m_deviceClock.m_timeZone = ValueAt(setConfig, {"D", "USER", "TimeZone"});
        m_deviceClock.m_known = true;
        return;
    } else {
        return;
    }
    if (!timeText.empty())
        ParseTimeText(timeText);
}

void ConsoleCore::ParseTimeText(const std::string& text)
{
    // "%d/%d/%d,%d:%d:%d": year, month, day, hour, minute, second.
    int values[6] = {};
    const char separators[5] = {'/', '/', ',', ':', ':'};
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < 6; ++i) {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        const auto res = std::from_chars(p, end, values[i]);
        if (res.ec != std::errc())
            return;  // not all six numbers: nothing is learnt
        p = res.ptr;
        if (i < 5) {
            if (p >= end || *p != separators[i])
                return;
            ++p;
        }
    }
    // Set takes hour, minute, second, then day, month, year, so the indices run differently from
    // the text. Anything after the sixth number has been ignored.
    m_deviceClock.m_time.Set(values[3], values[4], values[5], values[2], values[1], values[0]);
    // The local time of this moment is the base from which GetDeviceTime counts the time elapsed.
    m_deviceClock.m_learntAt = m_clock->LocalNow();
    m_deviceClock.m_known = true;
}
