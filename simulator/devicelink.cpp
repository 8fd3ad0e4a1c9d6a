/*
 * Plays the device end of a line: bytes fed to OnBytes are handled by the current mode, as AT
 * command lines, bracketed XML frames, data for a dialled station or raw transparent data. A
 * complete frame goes through HandleFrame to Answer, whose Reply carries the answer and the mode
 * change that follows it. Output leaves through the SimLinkIo callbacks, mostly by way of Send,
 * where the station's failure rules can alter or hold it back. A dialled connection is a second
 * DeviceLink, owned by the first and sharing its output and recorder. Timed changes happen in
 * OnIdle, so the caller has to call it when NextIdleMs says so.
 */
#include "simulator/devicelink.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <map>
#include <stdexcept>

#include "console/md5.h"
#include "core/xml.h"
#include "simulator/eventjobs.h"
#include "simulator/processimage.h"

// ---------------------------------------------------------------- recorder

void SimRecorder::Add(SimRequest request)
{
    {
        std::lock_guard<std::mutex> g(lock);
        // One request is cut to the byte limit first. Without that, the loop below could empty the
        // whole list and still have no room for it.
        if (request.bytes.size() > kMaxRecordedBytes) {
            request.bytes.resize(kMaxRecordedBytes);
            request.bytes.shrink_to_fit();
        }
        // The oldest requests go until both the count and the byte total fit. recordedBytes must
        // stay the sum of the sizes in the list, so each removal and each addition adjusts it
        // under the same lock.
        while (!requests.empty()
               && (requests.size() >= kMaxRecorded || recordedBytes + request.bytes.size() > kMaxRecordedBytes)) {
            recordedBytes -= requests.front().bytes.size();
            requests.pop_front();
        }
        recordedBytes += request.bytes.size();
        requests.push_back(std::move(request));
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a mutex
    // that is still held.
    changed.notify_all();
}

std::vector<SimRequest> SimRecorder::All() const
{
    std::lock_guard<std::mutex> g(lock);
    return std::vector<SimRequest>(requests.begin(), requests.end());
}

bool SimRecorder::WaitFor(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> g(lock);
    // Counts the requests held now, not those ever added: a count above kMaxRecorded is not
    // reached, because Add drops old entries. The result is false when the timeout passes first.
    return changed.wait_for(g, timeout, [&] { return requests.size() >= count; });
}

void SimRecorder::Clear()
{
    std::lock_guard<std::mutex> g(lock);
    requests.clear();
    recordedBytes = 0;
    transparent.clear();
}

void SimRecorder::AddTransparent(const std::string& bytes)
{
    std::lock_guard<std::mutex> g(lock);
    transparent += bytes;
    // Only the newest kMaxRecorded * 100 bytes are kept; the surplus is cut from the front.
    if (transparent.size() > kMaxRecorded * 100)
        transparent.erase(0, transparent.size() - kMaxRecorded * 100);
}

std::string SimRecorder::Transparent() const
{
    std::lock_guard<std::mutex> g(lock);
    return transparent;
}

// ---------------------------------------------------------------- helpers

namespace {

std::string Upper(std::string s)
{
    // The cast matters: std::toupper is undefined for negative values, which a plain char above
    // 0x7f can be.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

constexpr int kMaxDepth = 64;  // element nesting the device accepts in a request

std::string Framed(const SimElement& e)
{
    const std::string body = WriteSimElement(e);
    std::string framed;
    framed.reserve(body.size() + 2);
    framed += '[';
    framed += body;
    framed += ']';
    return framed;
}

// An error answer; `extra` (XML text) is put behind "ErrText": "Class",
// "Cont1" .. "Cont3" or nested frames.
std::string ErrorFrame(int code, const std::string& extra = std::string())
{
    SimElement e("Error");
    e.AddValue("ErrNo", std::to_string(code));
    e.AddValue("ErrText", SimErrorText(code));
    std::string text = WriteSimElement(e);
    // The insert position is counted back from the end by the length of the closing tag, so this
    // relies on the written element ending in exactly "</Error>".
    text.insert(text.size() - std::string("</Error>").size(), extra);
    return "[" + text + "]";
}

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    // The added slash flushes the last part without extra code after the loop. Empty parts are
    // dropped: "/SYSTEM//TIMES" gives SYSTEM and TIMES, and "" or "/" gives an empty list, which
    // callers must check before using path[0].
    for (char c : path + "/") {
        if (c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

// Wraps `leaf` into elements named by path[0 .. depth-1].
SimElement Wrap(const std::vector<std::string>& path, std::size_t depth, SimElement leaf)
{
    // Builds from the inside out: path {A, B} with depth 2 gives A holding B holding the leaf.
    // Depth 0 returns the leaf unchanged. Callers pass a depth one short of the path when the leaf
    // already carries the last name.
    for (std::size_t i = depth; i-- > 0;) {
        SimElement outer(path[i]);
        outer.Add(std::move(leaf));
        leaf = std::move(outer);
    }
    return leaf;
}

const SimElement* Walk(const SimElement& root, const std::vector<std::string>& path, std::size_t from)
{
    // Descends by name and ends with null at the first missing child. With from equal to the path
    // length the root itself is returned. The result points into root, so root has to outlive it.
    const SimElement* node = &root;
    for (std::size_t i = from; i < path.size() && node; ++i)
        node = node->Child(path[i]);
    return node;
}

bool AllDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Rfc822(std::chrono::system_clock::time_point t, const std::string& zone)
{
    // Fixed English names keep the text independent of the locale. The time is broken down as UTC,
    // and the zone is only appended as text; no offset is applied here.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[]
        = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %s", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, zone.c_str());
    return buf;
}

// "last 7 days" / "previous 2 hours" / "all" -> the oldest time wanted; error code or 0.
int ParseRange(const std::string& range, std::chrono::system_clock::time_point now,
               std::chrono::system_clock::time_point& since)
{
    // Set before any check, so an empty range or "all" leaves a limit that no entry is older than.
    since = std::chrono::system_clock::time_point::min();
    if (range.empty() || range == "all")
        return 0;
    char word[16] = {}, unit[16] = {};
    int count = 0;
    char tail = 0;
    // Exactly three fields must match. The final " %c" picks up trailing text: "last 7 days"
    // yields 3 and passes, "last 7 days ago" yields 4 and is refused. The width of 15 leaves room
    // for the terminator in the 16-byte buffers.
    if (std::sscanf(range.c_str(), "%15s %d %15s %c", word, &count, unit, &tail) != 3)
        return -2699;
    if (std::string(word) != "last" && std::string(word) != "previous")
        return -2697;
    // Calendar units are taken as fixed lengths, a month as 30 days and a year as 365. "last 2
    // hours" therefore becomes 2 * 3600 = 7200 seconds before now.
    static const std::map<std::string, long long> kUnits
        = {{"years", 365LL * 86400}, {"months", 30LL * 86400}, {"days", 86400},
           {"hours", 3600},          {"minutes", 60},          {"seconds", 1}};
    auto it = kUnits.find(unit);
    if (it == kUnits.end())
        return -2696;
    if (count < 0 || count > 100000)
        return -2699;
    since = now - std::chrono::seconds(it->second * count);
    return 0;
}

}  // namespace

std::string SimErrorAnswer(int code) { return ErrorFrame(code); }

// What a request handler hands back: the bytes to send and, in after, the step HandleFrame takes
// once they are sent. Handlers only set after and leave the mode alone, so the answer still goes
// out in the old mode.
struct DeviceLink::Reply {
    std::string bytes;
    enum After { Stay, ToModem, ToTransparent, DropCarrier, Restart } after = Stay;
};

// ---------------------------------------------------------------- construction

DeviceLink::DeviceLink(SimStation& st, SimRecorder& rec, SimLinkSetup su, SimLinkIo lio)
    : station(st),
      recorder(rec),
      setup(std::move(su)),
      io(std::move(lio)),
      mode(setup.startInZuXml ? Mode::ZuXml : Mode::Command),
      lastInput(Clock::now() - std::chrono::hours(1))
{
}

DeviceLink::~DeviceLink() = default;

void DeviceLink::OnBytes(const std::string& bytes)
{
    // The mode is looked up again for each byte, because a byte may change it: the '\r' of a dial
    // line can bring the link online, and what follows in the same buffer is then data. The online
    // and transparent modes take the whole rest at once, hence the returns.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        switch (mode) {
        case Mode::Command:
        case Mode::OnlineCommand:
            OnCommandByte(bytes[i]);
            break;
        case Mode::ZuXml:
            OnFrameByte(bytes[i]);
            break;
        case Mode::Online:
            OnlineBytes(bytes.substr(i));
            return;
        case Mode::Transparent:
            TransparentBytes(bytes.substr(i));
            return;
        }
    }
    lastInput = Clock::now();
}

void DeviceLink::OnIdle()
{
    const auto now = Clock::now();
    // Second half of the escape: OnlineBytes has seen three pluses after a silence, and now a
    // silence of guardMs has followed them. The remote link stays alive in OnlineCommand mode, so
    // "ATO" can go back to it and "ATH" can end it.
    if (mode == Mode::Online && escapePluses == 3
        && now - escapeArmedAt >= std::chrono::milliseconds(setup.timing.guardMs)) {
        escapePluses = 0;
        mode = Mode::OnlineCommand;
        recorder.Add({setup.name, "+++", "+++", now});
        Deliver("+++", Result("OK", 0));
    }
    if (remote)
        remote->OnIdle();
    // The far end may have asked for the drop during its own OnIdle just above. It only sets the
    // flag, and the link is deleted here, once that call has returned.
    if (remoteDropped)
        HangUpRemote(true);
    // Silence is the only way out of transparent mode, since the data itself is not searched for
    // an escape. With keepMs at 0 the mode stays.
    if (mode == Mode::Transparent && keepMs > 0 && now - lastTransparent >= std::chrono::milliseconds(keepMs)) {
        mode = modeAfterTransparent;
    }
}

int DeviceLink::NextIdleMs() const
{
    const auto now = Clock::now();
    // -1 means that nothing is timed and 0 that something is already due; otherwise the nearest
    // deadline wins. Each test below has to mirror a condition in OnIdle, or a timed change would
    // be left waiting for the next input.
    int wait = -1;
    auto until = [&](Clock::time_point due) {
        // Rounded up so the caller does not wake just before the deadline: 0.4 ms left gives 1,
        // not 0. The cap keeps the value within an int.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        const int ms = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
        if (wait < 0 || ms < wait)
            wait = ms;
    };
    if (remoteDropped)
        until(now);
    if (mode == Mode::Online && escapePluses == 3)
        until(escapeArmedAt + std::chrono::milliseconds(setup.timing.guardMs));
    if (mode == Mode::Transparent && keepMs > 0)
        until(lastTransparent + std::chrono::milliseconds(keepMs));
    if (remote) {
        if (const int far = remote->NextIdleMs(); far >= 0)
            until(now + std::chrono::milliseconds(far));
    }
    return wait;
}

// ---------------------------------------------------------------- modem mode

std::string DeviceLink::Result(const char* word, int code) const
{
    // Word form or number form, as set by the V command: "\r\nOK\r\n" against "0\r".
    if (verbose)
        return std::string("\r\n") + word + "\r\n";
    return std::to_string(code) + "\r";
}

void DeviceLink::OnCommandByte(char c)
{
    if (c == '\n' && line.empty())
        return;  // the line feed of a "\r\n" mode line
    if (c != '\r') {
        // Characters beyond 1024 are dropped, but the line still ends at its '\r' and is handled
        // with what was kept.
        if (line.size() < 1024)
            line += c;
        return;
    }
    const std::string text = line;
    line.clear();
    HandleAtLine(text);
}

void DeviceLink::HandleAtLine(const std::string& text)
{
    // Commands are read from the upper-case copy, while echo and dial number come from the
    // original. Upper keeps the length, so positions found in one are valid in the other.
    const std::string upper = Upper(text);
    // The first "AT" anywhere in the line counts, so stray characters in front of it do not spoil
    // the command.
    const std::size_t at = upper.find("AT");
    // Built before the commands run, so a line that switches the echo off is itself still echoed.
    const std::string echoText = echo ? text + "\r" : std::string();
    recorder.Add({setup.name, text, text + "\r", Clock::now()});
    if (at == std::string::npos) {
        if (upper.find_first_not_of(" \t") == std::string::npos)
            return;  // an empty line
        Deliver(text, echoText + Result("ERROR", 4));
        return;
    }
    const std::string cmd = upper.substr(at + 2);
    if (cmd.compare(0, 7, "+TMODE=") == 0) {
        const std::string arg = cmd.substr(7);
        if (arg == "\"ZUXMLMODE\"") {
            // The OK goes out before the mode changes. The frame reader then starts outside a
            // frame and the session starts logged out.
            Deliver(text, echoText + Result("OK", 0));
            mode = Mode::ZuXml;
            frameState = 0;
            loggedIn = false;
        } else if (arg == "\"MODEMMODE\"") {
            Deliver(text, echoText + Result("OK", 0));
        } else {
            Deliver(text, echoText + Result("ERROR", 4));
        }
        return;
    }
    bool ok = true;
    // Several commands may share a line, as in "ATE0V1", and get one answer at the end. The first
    // character not accepted stops the loop with ERROR, but settings made before it stay in force.
    for (std::size_t i = 0; i < cmd.size() && ok; ++i) {
        const char c = cmd[i];
        // Takes one digit after the letter, if there is one, and moves i past it; a missing digit
        // counts as 0, so "ATE" equals "ATE0". Further digits are passed over by the loop: "S7=45"
        // reads S with 7, then skips '=', '4' and '5'.
        auto digit = [&]() -> int {
            if (i + 1 < cmd.size() && std::isdigit(static_cast<unsigned char>(cmd[i + 1]))) {
                return cmd[++i] - '0';
            }
            return 0;
        };
        if (c == ' ')
            continue;
        if (c == '&') {
            if (i + 1 < cmd.size() && std::isalpha(static_cast<unsigned char>(cmd[i + 1]))) {
                const char sub = cmd[++i];
                digit();
                if (sub == 'F')
                    echo = verbose = true;
            } else {
                ok = false;
            }
        } else if (c == 'E') {
            echo = digit() != 0;
        } else if (c == 'V') {
            verbose = digit() != 0;
        } else if (c == 'Z') {
            digit();
            echo = verbose = true;
        } else if (c == 'H') {
            // Whatever follows H on the line is ignored. The OK is the answer to the hang-up, so
            // HangUpRemote is told not to add "NO CARRIER".
            digit();
            const bool online = mode == Mode::OnlineCommand;
            Deliver(text, echoText + Result("OK", 0));
            if (online)
                HangUpRemote(false);
            return;
        } else if (c == 'D') {
            // The rest of the line is the number, in its original case. For "ATDT123", at is 0 and
            // i is 0, so the text from index 3 is "T123", and the tone or pulse letter is then
            // removed. Nothing after D is read as a command.
            std::string number = text.substr(at + 2 + i + 1);
            if (!number.empty()
                && (std::toupper(static_cast<unsigned char>(number[0])) == 'T'
                    || std::toupper(static_cast<unsigned char>(number[0])) == 'P')) {
                number.erase(0, 1);
            }
            Dial(echoText, number);
            return;
        } else if (c == 'O' && mode == Mode::OnlineCommand) {
            Deliver(text, echoText + Result("CONNECT", 1));
            mode = Mode::Online;
            return;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            digit();
        } else if (c == '+' || c == '=' || c == '?' || c == '"' || c == ','
                   || std::isdigit(static_cast<unsigned char>(c))) {
            // extended commands and their arguments are accepted as they are
        } else {
            ok = false;
        }
    }
    // Result is evaluated after the loop, so "ATV0" is already answered in number form, as "0\r".
    Deliver(text, echoText + (ok ? Result("OK", 0) : Result("ERROR", 4)));
}

void DeviceLink::Dial(const std::string& echoText, const std::string& number)
{
    std::string digits;
    for (char c : number) {
        if (c != ' ')
            digits += c;
    }
    // Only blanks have been removed, so keys of the dial plan must be written without them. A
    // number that is not listed counts as Connect.
    auto it = setup.dialPlan.find(digits);
    const SimDialResult result = it == setup.dialPlan.end() ? SimDialResult::Connect : it->second;
    // A false return from sleep ends the dial at once: no answer is sent and the mode stays as it
    // was.
    if (!io.sleep(setup.timing.dialDelayMs))
        return;
    // A knob on the dial line acts before the call: a dial without answer connects nothing.
    SimFailureRule rule;
    const bool fired = station.MatchFailure("ATD" + digits, rule);
    if (fired && (rule.kind == SimFailure::NoAnswer || rule.kind == SimFailure::Drop))
        return;
    // The remaining knobs do not stop the call. They are passed to Send and act on the answer text
    // alone.
    const SimFailureRule* knob = fired ? &rule : nullptr;
    switch (result) {
    case SimDialResult::Busy:
        Send(echoText + Result("BUSY", 7), knob, false);
        return;
    case SimDialResult::NoCarrier:
        Send(echoText + Result("NO CARRIER", 3), knob, false);
        return;
    case SimDialResult::NoDialtone:
        Send(echoText + Result("NO DIALTONE", 6), knob, false);
        return;
    case SimDialResult::Connect:
        break;
    }
    // Without a remote station there is nobody to connect to. A link that was itself dialled does
    // not dial on, so connections are at most one hop deep.
    if (!setup.remoteStation || setup.dialled) {
        Send(echoText + Result("NO CARRIER", 3), knob, false);
        return;
    }
    SimLinkSetup far;
    far.name = "remote";
    // The far end has no modem of its own to talk to: it expects XML frames from the first byte.
    // Being marked as dialled also makes a reset drop the carrier and a factory reset ask for the
    // magic word.
    far.startInZuXml = true;
    far.dialled = true;
    far.timing = setup.timing;
    far.maxFrameBytes = setup.maxFrameBytes;
    SimLinkIo farIo;
    farIo.write = io.write;
    // Only a flag is set, because the far link calls this from inside its own code; destroying it
    // here would free an object that is still running. OnlineBytes and OnIdle act on the flag
    // after the call has returned. The captured this is valid since the far link is owned by this
    // one.
    farIo.drop = [this] { remoteDropped = true; };
    farIo.sleep = io.sleep;
    remote = std::make_unique<DeviceLink>(*setup.remoteStation, recorder, far, farIo);
    remoteDropped = false;
    escapePluses = 0;
    Send(echoText + Result("CONNECT", 1), knob, false);
    mode = Mode::Online;
    // The guard time counts from the connection, so pluses sent straight after CONNECT are data
    // and not an escape.
    lastInput = Clock::now();
}

void DeviceLink::OnlineBytes(const std::string& bytes)
{
    const auto now = Clock::now();
    const auto guard = std::chrono::milliseconds(setup.timing.guardMs);
    std::string forward;
    auto prev = lastInput;
    for (char c : bytes) {
        // The first plus counts only after guardMs of silence; the second and third follow without
        // that test. They are held back, not forwarded, since they may turn out to be the escape.
        // The count survives between calls, so the three may arrive in separate buffers.
        if (c == '+' && escapePluses < 3 && (escapePluses > 0 || now - prev >= guard)) {
            ++escapePluses;
            continue;
        }
        // An ordinary byte proves the held pluses were data, so they go out ahead of it to keep
        // the order: "++A" after a silence is forwarded whole. A fourth plus does the same,
        // releasing the three held ones and then itself.
        forward.append(static_cast<std::size_t>(escapePluses), '+');
        escapePluses = 0;
        forward += c;
        prev = now;
    }
    lastInput = now;
    if (escapePluses == 3)
        escapeArmedAt = now;
    if (!forward.empty() && remote)
        remote->OnBytes(forward);
    // Must come after remote->OnBytes, which may have raised the flag; HangUpRemote deletes the
    // remote link.
    if (remoteDropped)
        HangUpRemote(true);
}

void DeviceLink::HangUpRemote(bool reportNoCarrier)
{
    remote.reset();
    remoteDropped = false;
    escapePluses = 0;
    mode = Mode::Command;
    // Written directly instead of through Deliver, so no failure rule applies to this message.
    if (reportNoCarrier)
        io.write(Result("NO CARRIER", 3));
}

// ---------------------------------------------------------------- ZuXML mode

void DeviceLink::OnFrameByte(char c)
{
    // States: 0 outside a frame, 1 after '[', 2 inside, 3 inside just after '[', 4 inside just
    // after '>'. A frame starts with "[<" and ends with ">]", so a lone bracket in a value is
    // plain data: in [<Get _="a[0]"/>] only the last ']' closes it.
    switch (frameState) {
    case 0:
        if (c == '[') {
            frameState = 1;
        } else if (station.Config().answersAtInZuXml) {
            // Between frames the device can be set to go on answering AT lines; otherwise these
            // bytes are dropped.
            OnCommandByte(c);
        }
        return;
    case 1:
        if (c == '<') {
            frame = "<";
            frameState = 2;
        } else {
            frameState = 0;
        }
        return;
    case 3:
        // "[<" inside a frame means the sender gave up on the old one and began again. The
        // collected text is discarded and reading restarts with the new frame. Any other character
        // shows that the '[' was content.
        if (c == '<') {
            frame = "<";
            frameState = 2;
            return;
        }
        [[fallthrough]];
    case 2:
        frame += c;
        frameState = c == '>' ? 4 : c == '[' ? 3 : 2;
        break;
    case 4:
        if (c == ']') {
            frameState = 0;
            // Copied and cleared first, so the reader is ready for a new frame before the handler
            // runs. The text holds the XML without its brackets.
            const std::string text = frame;
            frame.clear();
            HandleFrame(text);
            return;
        }
        frame += c;
        frameState = c == '>' ? 4 : c == '[' ? 3 : 2;
        break;
    default:
        frameState = 0;
        return;
    }
    // Checked after each added byte, so the buffer does not grow more than one byte past the
    // limit.
    if (frame.size() > setup.maxFrameBytes) {
        // Too long for the device: refused, the rest of the frame is skipped.
        recorder.Add({setup.name, "(oversized)", frame.substr(0, 64), Clock::now()});
        frame.clear();
        frameState = 0;
        Send(ErrorFrame(-1798), nullptr, true);
    }
}

void DeviceLink::HandleFrame(const std::string& text)
{
    // The element name is cut out by hand, from behind the '<', so that even a request that does
    // not parse is recorded under its name and can match a failure rule.
    std::size_t end = 1;
    while (end < text.size()
           && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' || text[end] == '.'
               || text[end] == '-' || text[end] == ':')) {
        ++end;
    }
    const std::string command = text.substr(1, end - 1);
    recorder.Add({setup.name, command, "[" + text + "]", Clock::now()});

    Reply reply;
    try {
        // Requests are shallow; a deeply nested one is refused before it is parsed.
        int depth = 0, deepest = 0;
        // A rough count, not a parse: a '<' opens a level unless a '/' follows, and "</" or "/>"
        // closes one. "<a><b/></a>" goes 1, 2, 1, 0 with a deepest level of 2.
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '<')
                depth += text[i + 1] == '/' ? -1 : 1;
            if (text[i] == '/' && text[i + 1] == '>')
                --depth;
            deepest = std::max(deepest, depth);
        }
        if (deepest > kMaxDepth)
            throw std::runtime_error("too deep");
        // Any exception from here, whether raised by the parser or by a handler, is turned into
        // answer -1099, so bad input does not end the link.
        reply = Answer(ParseSimElement(text));
    } catch (const xmlexception&) {
        reply.bytes = ErrorFrame(-1099);
    } catch (const std::exception&) {
        reply.bytes = ErrorFrame(-1099);
    }
    SimFailureRule rule;
    // The rule is looked up after the request has been carried out. A Set matched by a NoAnswer
    // rule has therefore still done its work, although the caller hears nothing.
    const bool fired = station.MatchFailure(command, rule);
    // In both cases the prepared answer is not sent.
    if ((fired && rule.kind == SimFailure::Drop) || reply.after == Reply::DropCarrier) {
        io.drop();
        return;
    }
    Send(reply.bytes, fired ? &rule : nullptr, true);
    // Mode changes come only after Send, so the caller gets the answer before the line changes its
    // meaning.
    if (reply.after == Reply::ToModem) {
        mode = Mode::Command;
        loggedIn = false;
    } else if (reply.after == Reply::Restart) {
        // A restart returns to the power-on mode with the modem settings at their defaults and any
        // half-read command line forgotten.
        mode = setup.startInZuXml ? Mode::ZuXml : Mode::Command;
        echo = verbose = true;
        line.clear();
    } else if (reply.after == Reply::ToTransparent) {
        modeAfterTransparent = Mode::Command;
        mode = Mode::Transparent;
        lastTransparent = Clock::now();
    }
}

void DeviceLink::Deliver(const std::string& command, const std::string& bytes)
{
    SimFailureRule rule;
    // AT lines are matched in upper case, whereas HandleFrame matches XML commands as they are
    // spelled.
    const bool fired = station.MatchFailure(Upper(command), rule);
    Send(bytes, fired ? &rule : nullptr, false);
}

// The failure knobs act here.
void DeviceLink::Send(const std::string& bytes, const SimFailureRule* rule, bool isFrame)
{
    if (!rule) {
        io.write(bytes);
        return;
    }
    switch (rule->kind) {
    case SimFailure::NoAnswer:
        return;
    case SimFailure::CutOff:
        // Half of the answer, but at least one byte: "\r\nOK\r\n" has 6 bytes and is cut to the
        // first 3.
        io.write(bytes.substr(0, std::max<std::size_t>(1, bytes.size() / 2)));
        return;
    case SimFailure::Garbage:
        // The default text ends in a piece that has the brackets of a frame but no well-formed XML
        // in it, so it tests the reader's framing and its parser.
        io.write(rule->bytes.empty() ? std::string("\x7f#\xff garbage\r\n[<Garbage <>]") : rule->bytes);
        return;
    case SimFailure::Error:
        // The real answer is replaced in the form the caller expects, an error frame with the
        // rule's own text added or a modem ERROR.
        io.write(isFrame ? ErrorFrame(rule->code, rule->bytes) : Result("ERROR", 4));
        return;
    case SimFailure::Slow:
        if (io.sleep(rule->delayMs))
            io.write(bytes);
        return;
    case SimFailure::Split: {
        std::vector<std::size_t> cuts = rule->splitAt;
        // By default the cuts fall after the first byte, in the middle and before the last byte:
        // 10 bytes go out as 1, 4, 4 and 1.
        if (cuts.empty())
            cuts = {1, bytes.size() / 2, bytes.size() - 1};
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            // Cuts that do not move forward or lie beyond the end are skipped, so no empty piece
            // is written between pauses. This also covers an empty answer, where size() - 1 wraps
            // to a huge value. Cuts in a rule have to be in ascending order to take effect.
            if (cut <= from || cut >= bytes.size())
                continue;
            io.write(bytes.substr(from, cut - from));
            if (!io.sleep(setup.timing.splitPauseMs))
                return;
            from = cut;
        }
        io.write(bytes.substr(from));
        return;
    }
    case SimFailure::Drop:
        io.drop();
        return;
    }
}

// ---------------------------------------------------------------- requests

DeviceLink::Reply DeviceLink::Answer(const SimElement& request)
{
    const std::string& name = request.name;
    Reply reply;
    auto ok = [&](SimElement answer) {
        reply.bytes = Framed(answer);
        return reply;
    };
    auto error = [&](int code) {
        reply.bytes = ErrorFrame(code);
        return reply;
    };
    // Login and Logout are handled ahead of the login check below, otherwise a station that
    // demands a login could not be logged in to. New requests belong after the check unless they
    // must work without a login.
    if (name == "Login")
        return AnswerLogin(request);
    if (name == "Logout") {
        loggedIn = false;
        challengePending = false;
        return ok(SimElement("Logout"));
    }
    if (station.Config().login != SimLogin::None && !loggedIn)
        return error(-1098);

    if (name == "GetTime")
        return ok(SimElement("GetTime").Set("_", SimFormatTime(station.Now())));
    if (name == "SetTime") {
        if (!request.HasAttr("_"))
            return error(-1398);
        std::chrono::system_clock::time_point t;
        // The text is parsed before the clock is touched, so a bad time changes nothing. A missing
        // attribute and an unreadable one have separate codes.
        if (!SimParseTime(request.Attr("_"), t))
            return error(-1397);
        station.SetClock(t);
        station.Log("Event", "SetTime " + request.Attr("_"));
        return ok(SimElement("SetTime").Set("_", request.Attr("_")));
    }
    if (name == "Switch") {
        if (request.Attr("_") != "ModemMode")
            return error(-1599);
        reply = ok(SimElement("Switch").Set("_", "ModemMode"));
        reply.after = Reply::ToModem;
        return reply;
    }
    if (name == "GetConfig")
        return AnswerGetConfig(request);
    if (name == "SetConfig")
        return AnswerSetConfig(request);
    if (name == "Get")
        return AnswerGet(request);
    if (name == "Set")
        return AnswerSet(request);
    if (name == "Reset")
        return AnswerReset(request);
    if (name == "DoOn") {
        const std::string handler = request.Attr("_");
        const SimHandlerRun run = RunEventHandler(station, handler);
        if (run.code != 0)
            return error(run.code);
        station.Log("Event", "DoOn " + handler);
        return ok(SimElement("DoOn").Set("_", handler));
    }
    if (name == "ReadLog")
        return AnswerReadLog(request);
    if (name == "Clear")
        return AnswerClear(request);
    if (name == "TransMode")
        return AnswerTransMode(request);
    return error(-1099);
}

DeviceLink::Reply DeviceLink::AnswerLogin(const SimElement& request)
{
    const SimStationConfig& cfg = station.Config();
    const std::string method = request.Attr("_");
    const bool required = cfg.login != SimLogin::None;
    Reply reply;
    // A refusal also ends an existing login and voids the open challenge. A challenge is thus good
    // for one attempt, and after a wrong digest the caller has to start again with CHAP.
    auto refuse = [&](int code, const std::string& why) {
        loggedIn = false;
        challengePending = false;
        station.Log("Login", method + " login refused: " + why);
        reply.bytes = ErrorFrame(code);
        return reply;
    };
    auto accept = [&] {
        loggedIn = true;
        challengePending = false;
        station.Log("Login", method + " login of '" + request.Attr("user") + "'");
        reply.bytes = Framed(SimElement("Login").Set("_", method));
        return reply;
    };
    // An empty configured user accepts any name.
    const bool userOk = cfg.user.empty() || request.Attr("user") == cfg.user;
    if (method.empty())
        return refuse(-2491, "no method");
    if (method == "PAP") {
        // When the station asks for no login, PAP is accepted whatever password was sent; Response
        // is treated the same way below.
        if (!required)
            return accept();
        if (!request.HasAttr("password") || request.Attr("password").empty())
            return refuse(-2498, "no password");
        if (!userOk || request.Attr("password") != cfg.password)
            return refuse(-2497, "wrong user or password");
        return accept();
    }
    if (method == "CHAP") {
        if (required && !userOk)
            return refuse(-2497, "unknown user");
        ++challengeCounter;
        // Kept to one byte because it enters the digest as a single character. A counter of 1
        // gives 37 + 31 = 68, sent as "44". As 37 is odd, 256 counters in a row give 256 different
        // ids.
        challengeId = (challengeCounter * 37u + 0x1f) & 0xffu;
        char key[32];
        // Clock and counter together make the key differ from one challenge to the next. It is
        // kept in challengeKey, since the Response that follows is checked against it.
        std::snprintf(key, sizeof key, "K%08x%04x",
                      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() & 0xffffffff),
                      challengeCounter);
        challengeKey = key;
        challengePending = true;
        char id[8];
        std::snprintf(id, sizeof id, "%x", challengeId);
        SimElement challenge("Login");
        challenge.AddValue("key", challengeKey);
        challenge.AddValue("id", id);
        reply.bytes = Framed(challenge);
        return reply;
    }
    if (method == "Response") {
        if (!required)
            return accept();
        if (!challengePending)
            return refuse(-2493, "no challenge");
        const SimElement* md5 = request.Child("md5");
        const SimElement* id = request.Child("id");
        // The id comes back in hex, the way it was sent.
        if (!id || std::strtoul(id->Attr("_").c_str(), nullptr, 16) != challengeId) {
            return refuse(-2493, "wrong id");
        }
        if (!md5 || md5->Attr("_").empty())
            return refuse(-2494, "no digest");
        // The digest runs over the id byte, the password and the key, in this order and without
        // separators; the client has to build it in the same way. The comparison ignores the case
        // of the hex digits.
        const std::string expected
            = Md5HexDigest(std::string(1, static_cast<char>(challengeId)) + cfg.password + challengeKey);
        if (Upper(md5->Attr("_")) != Upper(expected))
            return refuse(-2495, "wrong digest");
        return accept();
    }
    return refuse(-2492, "unknown method");
}

DeviceLink::Reply DeviceLink::AnswerGetConfig(const SimElement& request)
{
    Reply reply;
    if (!request.HasAttr("_") || request.Attr("_").empty()) {
        reply.bytes = ErrorFrame(-1499);
        return reply;
    }
    const auto path = SplitPath(request.Attr("_"));
    if (path.empty() || !station.HasDatabase(path[0])) {
        // An unknown database named alone gets its own code. The other one covers a longer path
        // and a path of nothing but slashes, which has no parts.
        reply.bytes = ErrorFrame(path.size() == 1 ? -1198 : -1498);
        return reply;
    }
    // Held in a local, because the node found by Walk points into it.
    const SimElement db = station.Database(path[0]);
    SimElement answer("GetConfig");
    if (path.size() == 1) {
        // An empty database gives an answer without content.
        if (!db.children.empty())
            answer.Add(db);
    } else {
        const SimElement* node = Walk(db, path, 1);
        if (!node) {
            reply.bytes = ErrorFrame(-1498);
            return reply;
        }
        SimElement d("D");
        // The names below the database are rebuilt around the node, which brings its own name
        // along. For "X/a/b" the names are {a, b} and the depth is 3 - 2 = 1, giving D, then a,
        // then b.
        d.Add(Wrap(std::vector<std::string>(path.begin() + 1, path.end()), path.size() - 2, *node));
        answer.Add(d);
    }
    reply.bytes = Framed(answer);
    return reply;
}

DeviceLink::Reply DeviceLink::AnswerSetConfig(const SimElement& request)
{
    Reply reply;
    const std::string db = request.Attr("_");
    // The checks run in this order and the first failure decides the code. The database is stored
    // only in the last test, and a nonzero result there is passed on as the error; only a success
    // is logged.
    if (db.empty()) {
        reply.bytes = ErrorFrame(-1195);
    } else if (!station.HasDatabase(db)) {
        reply.bytes = ErrorFrame(-1198);
    } else if (const SimElement* d = request.Child("D"); !d) {
        reply.bytes = ErrorFrame(-1796);
    } else if (const int code = station.StoreDatabase(db, *d)) {
        reply.bytes = ErrorFrame(code);
    } else {
        station.Log("Event", "SetConfig " + db);
        reply.bytes = Framed(SimElement("SetConfig").Set("_", db));
    }
    return reply;
}

SimElement DeviceLink::SystemTree() const { return SimSystemTree(station); }

SimElement SimSystemTree(const SimStation& station)
{
    const SimIdentity& id = station.Config().identity;
    SimElement sys("SYSTEM");
    sys.AddValue("PNP_String", id.pnp);
    sys.AddValue("SerialNo", id.serialNo);
    sys.AddValue("FreeFileSize", "1048576");
    // References returned by Add are used up before their parent receives another child. Keep this
    // order when adding elements, as an earlier reference may not survive the growth of its
    // parent.
    SimElement& hw = sys.Add(SimElement("Hardware"));
    hw.Add(SimElement("RAM")).AddValue("Size", "8388608");
    hw.Add(SimElement("FileSystem")).AddValue("Size", "4194304");
    SimElement& modules = hw.Add(SimElement("Modules"));
    modules.AddValue("Modem0", id.product);
    for (const auto& [slot, type] : id.modules)
        modules.AddValue(slot, type);
    SimElement& firmware = sys.Add(SimElement("Firmware"));
    if (!id.firmware.empty())
        firmware.AddValue("Version", id.firmware);
    // Without a configured operator the whole GSM element is absent, not empty.
    if (!id.gsmOperator.empty()) {
        SimElement& gsm = sys.Add(SimElement("GSM"));
        gsm.AddValue("Reg", "1");
        gsm.AddValue("Operator", id.gsmOperator);
        if (!id.gsmQuality.empty())
            gsm.AddValue("Quality", id.gsmQuality);
        gsm.AddValue("State", "ready");
        gsm.AddValue("Account", "10.00");
    }
    const auto now = station.Now();
    const std::string stamp = SimFormatTime(now);  // "YYYY/MM/DD,HH:MM:SS"
    SimElement& times = sys.Add(SimElement("TIMES"));
    // Date and comma take 11 characters, so "2024/05/06,07:08:09" splits into the time from index
    // 11 and the date in the first 10. All three values come from one reading of the clock and
    // agree with each other.
    times.AddValue("TIME", stamp.substr(11));
    times.AddValue("DATE", stamp.substr(0, 10));
    times.AddValue("RFC822DATE", Rfc822(now, station.TimeZone()));
    return sys;
}

DeviceLink::Reply DeviceLink::AnswerGet(const SimElement& request)
{
    Reply reply;
    const auto path = SplitPath(request.Attr("_"));
    SimElement answer("Get");
    if (path.empty()) {
        answer.Add(SystemTree());
        reply.bytes = Framed(answer);
        return reply;
    }
    SimElement found;
    bool have = false;
    if (path[0] == "SYSTEM") {
        const SimElement sys = SystemTree();
        if (const SimElement* node = Walk(sys, path, 1)) {
            found = *node;
            have = true;
        }
    } else if (path[0] == "Process") {
        const SimElement process
            = SimProcessImage(SimProcessPoints(station.Database("PROCCFG")), station.ProcessTree());
        if (const SimElement* node = Walk(process, path, 1)) {
            found = *node;
            have = true;
        }
    } else if (station.HasDatabase(path[0]) && path.size() >= 2) {
        // A database name alone is not answered here and ends in -2196; at least one name below it
        // is needed.
        have = station.ReadValue(path[0], std::vector<std::string>(path.begin() + 1, path.end()), found);
    }
    if (!have) {
        reply.bytes = ErrorFrame(-2196);
        return reply;
    }
    // The value is returned inside its full path. The found node already has the last name, so one
    // name fewer is wrapped: "SYSTEM/TIMES/TIME" gives SYSTEM, TIMES and then the node.
    answer.Add(Wrap(path, path.size() - 1, found));
    reply.bytes = Framed(answer);
    return reply;
}

DeviceLink::Reply DeviceLink::AnswerSet(const SimElement& request)
{
    Reply reply;
    const std::string target = request.Attr("_");
    const auto path = SplitPath(target);
    if (path.empty()) {
        reply.bytes = ErrorFrame(-2199);
        return reply;
    }
    // The attribute has to be present, but an empty value passes this test and is left to the
    // checks below.
    if (!request.HasAttr("value")) {
        reply.bytes = ErrorFrame(-2198);
        return reply;
    }
    const std::string value = request.Attr("value");
    int code = 0;
    // Tested ahead of the general Process branch, which would otherwise treat the program mode as
    // a point of the image.
    if (path.size() == 3 && path[0] == "Process" && path[1] == "Program" && path[2] == "Mode") {
        if (value == "Stop" || value == "Run") {
            code = station.SetProgramMode(value);
        } else {
            code = -2197;
        }
    } else if (path[0] == "Process") {
        // A point of the process image: the device keeps the value written.
        const std::vector<std::string> below(path.begin() + 1, path.end());
        // Checked against the configured points first; the value is stored only when the check
        // returns 0.
        code = SimCheckProcessWrite(SimProcessPoints(station.Database("PROCCFG")), below, value);
        if (code == 0)
            code = station.SetProcessValue(below, value);
    } else if (path[0] == "SYSTEM") {
        code = -1885;  // the system information is read-only
    } else if (!station.HasDatabase(path[0])) {
        code = -2196;
    } else {
        code = station.WriteValue(path[0], std::vector<std::string>(path.begin() + 1, path.end()), value);
    }
    reply.bytes = code ? ErrorFrame(code) : Framed(SimElement("Set").Set("_", target));
    return reply;
}

DeviceLink::Reply DeviceLink::AnswerReset(const SimElement& request)
{
    Reply reply;
    const std::string type = request.Attr("_");
    if (type != "Keep" && type != "Factory" && type != "Process") {
        reply.bytes = ErrorFrame(-2299);
        return reply;
    }
    // The magic word is asked for only when a factory reset comes over a dialled link; a local
    // line needs none.
    if (type == "Factory" && setup.dialled && request.Attr("magic") != station.Config().magic) {
        reply.bytes = ErrorFrame(-2297);
        return reply;
    }
    // A reset whose state cannot be written is refused: the device keeps
    // running as it was.
    const int code = type == "Factory" ? station.FactoryReset() : type == "Process" ? station.SetProgramMode("Run") : 0;
    // "Keep" has no step that could fail, so its code is 0 and it goes straight on to the restart.
    if (code) {
        reply.bytes = ErrorFrame(code);
        return reply;
    }
    station.Log("Event", "Reset " + type);
    loggedIn = false;
    challengePending = false;
    // This answer reaches the caller on a local line only; on a dialled link HandleFrame drops the
    // carrier in place of sending it.
    reply.bytes = Framed(SimElement("Reset").Set("_", type));
    // The device restarts: the carrier of a dialled link drops; a local line
    // finds the device in its power-on mode.
    reply.after = setup.dialled ? Reply::DropCarrier : Reply::Restart;
    return reply;
}

namespace {

// "/LOG/Login" or "Login" -> "Login"; empty when it names no log book.
std::string LogBookOf(const std::string& path)
{
    std::string name = path;
    if (name.compare(0, 5, "/LOG/") == 0)
        name.erase(0, 5);
    for (const auto& known : SimStation::LogBookNames()) {
        if (known == name)
            return name;
    }
    return std::string();
}

}  // namespace

DeviceLink::Reply DeviceLink::AnswerReadLog(const SimElement& request)
{
    Reply reply;
    if (request.Attr("_").empty()) {
        reply.bytes = ErrorFrame(-1890);
        return reply;
    }
    const std::string book = LogBookOf(request.Attr("_"));
    if (book.empty()) {
        reply.bytes = ErrorFrame(-1889);
        return reply;
    }
    std::chrono::system_clock::time_point since;
    if (int code = ParseRange(request.Attr("range"), station.Now(), since)) {
        reply.bytes = ErrorFrame(code);
        return reply;
    }
    SimElement answer("ReadLog");
    answer.Set("_", request.Attr("_"));
    for (const auto& entry : station.LogBook(book)) {
        // An entry exactly as old as the limit is still included. If nothing is left, the answer
        // is a ReadLog without entries, not an error.
        if (entry.when < since)
            continue;
        SimElement e("Entry");
        e.Set("Time", SimFormatTime(entry.when));
        e.Set("_", entry.text);
        answer.Add(e);
    }
    reply.bytes = Framed(answer);
    return reply;
}

DeviceLink::Reply DeviceLink::AnswerClear(const SimElement& request)
{
    Reply reply;
    // The "Log" attribute wins when both are given, even if it is empty.
    std::string list = request.HasAttr("Log") ? request.Attr("Log") : request.Attr("_");
    std::vector<std::string> books;
    std::string item;
    // The added comma flushes the last name. Blanks are dropped wherever they stand, so "Login,
    // Event" gives two names.
    for (char c : list + ",") {
        if (c == ',') {
            if (!item.empty())
                books.push_back(item);
            item.clear();
        } else if (c != ' ') {
            item += c;
        }
    }
    if (books.empty()) {
        reply.bytes = ErrorFrame(-3198);
        return reply;
    }
    // All names are checked before the first book is cleared, so one unknown name leaves every
    // book untouched.
    for (const auto& b : books) {
        if (LogBookOf(b).empty()) {
            reply.bytes = ErrorFrame(-3199);
            return reply;
        }
    }
    for (const auto& b : books)
        station.ClearLog(LogBookOf(b));
    reply.bytes = Framed(SimElement("Clear"));
    return reply;
}

DeviceLink::Reply DeviceLink::AnswerTransMode(const SimElement& request)
{
    Reply reply;
    // Data bits 5 to 8, a parity letter and the stop bits: "8N1" and "7E1.5" pass, "9N1" and "8N3"
    // do not.
    auto formatOk = [](const std::string& f) {
        return f.size() >= 3 && f[0] >= '5' && f[0] <= '8' && std::string("NOEMS").find(f[1]) != std::string::npos
            && (f.substr(2) == "1" || f.substr(2) == "1.5" || f.substr(2) == "2");
    };
    int code = 0;
    const std::string keep = request.Attr("keep");
    // The order of the tests fixes which code is reported when several attributes are bad at once.
    if (!request.HasAttr("com") || !request.HasAttr("format") || !request.HasAttr("baud")) {
        code = -2399;
    } else if (request.Attr("com").empty()) {
        code = -2397;
    } else if (!formatOk(request.Attr("format")) || (request.HasAttr("local") && !formatOk(request.Attr("local")))) {
        code = -2395;
    } else if (!AllDigits(request.Attr("baud"))) {
        code = -2393;
    } else if (request.Attr("handshake").empty()) {
        code = -2394;
    } else if (!keep.empty() && (keep.back() != 's' || !AllDigits(keep.substr(0, keep.size() - 1)))) {
        code = -2392;
    }
    if (code) {
        reply.bytes = ErrorFrame(code);
        return reply;
    }
    // "30s" gives 30 * keepUnitMs; without the attribute the value is 0, which means no time
    // limit. A number too large for an int makes std::stoi throw, and HandleFrame then answers
    // -1099 with keepMs unchanged.
    keepMs = keep.empty() ? 0 : std::stoi(keep.substr(0, keep.size() - 1)) * setup.timing.keepUnitMs;
    station.Log("Event", "TransMode " + request.Attr("com"));
    // A plain modem text without brackets, as the line carries raw data from here on.
    reply.bytes = "\r\nCONNECT\r\n";
    reply.after = Reply::ToTransparent;
    return reply;
}

void DeviceLink::TransparentBytes(const std::string& bytes)
{
    // The port behind the device: what it receives is recorded and echoed.
    lastTransparent = Clock::now();
    // Nothing in the data is interpreted. Each call also moves lastTransparent on, which restarts
    // the keep time that OnIdle watches.
    recorder.AddTransparent(bytes);
    io.write(bytes);
}
