#include "simulator/incomingswitch.h"

#include <cctype>
#include <cstdint>

#include "console/trafficmask.h"
#include "simulator/messagetext.h"

namespace {

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// "*" stands for any run of characters (none included), "?" for any one.
// The usual iterative match: on a mismatch the last "*" takes one character
// more, so a pattern of many "*" costs no more than one (no backtracking over
// earlier ones).
bool Matches(const std::string& pattern, const std::string& number)
{
    size_t p = 0;
    size_t n = 0;
    size_t star = std::string::npos;  // position of the last "*" met
    size_t resume = 0;                // where the characters it takes end
    while (n < number.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            while (p < pattern.size() && pattern[p] == '*')
                ++p;
            star = p;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == number[n])) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            p = star;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The range of the place a Set writes: a digital input or output holds a
// bit, any other place a 32-bit signed number.
bool InRange(const std::string& place, const std::string& value)
{
    size_t at = 0;
    if (!value.empty() && (value[0] == '-' || value[0] == '+'))
        at = 1;
    if (at == value.size() || value.size() - at > 11)
        return false;
    int64_t number = 0;
    for (size_t i = at; i < value.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(value[i])))
            return false;
        number = number * 10 + (value[i] - '0');
    }
    if (value[0] == '-')
        number = -number;
    bool bit = false;
    std::string step;
    for (char c : place + "/") {
        if (c != '/') {
            step += c;
            continue;
        }
        bit = bit || step.rfind("DO", 0) == 0 || step.rfind("DI", 0) == 0;
        step.clear();
    }
    if (bit)
        return number == 0 || number == 1;
    return number >= INT32_MIN && number <= INT32_MAX;
}

// The checks of every Set of the handler against the message's values.
int CheckSets(const SimElement& handler, const SimMessageContext& incoming)
{
    bool missing = false;  // a parameter the value names is not in the message
    const SimValueLookup lookup = [&](const std::string& path, std::string& out) {
        auto it = incoming.values.find(path);
        if (it == incoming.values.end()) {
            missing = missing || path.compare(0, 3, "~/P") == 0;
            return false;
        }
        out = it->second;
        return true;
    };
    for (const SimElement& job : handler.children) {
        if (job.name != "Set")
            continue;
        const std::string value = SimExpandReferences(job.Attr("value"), lookup);
        if (missing)
            return kParameterMissing;
        if (!InRange(job.Attr("_"), value))
            return kValueOutOfRange;
    }
    return 0;
}

// secret: the password of a command message, masked in the job report.
SimSwitchRun Start(SimStation& station, const std::string& key, const SimMessageContext& incoming,
                   const std::string& secret = std::string())
{
    SimSwitchRun result;
    result.handler = key;
    const SimElement events = station.Database("EVENTS");
    const SimElement* handlers = events.Child("EventHandler");
    const SimElement* handler = handlers ? handlers->Child(key) : nullptr;
    if (handler == nullptr) {
        result.code = kEventNotInList;
        return result;
    }
    result.code = CheckSets(*handler, incoming);
    if (result.code != 0)
        return result;
    result.run = RunEventHandler(station, key, incoming, secret);
    result.code = result.run.code;
    return result;
}

}  // namespace

std::vector<std::string> SimCommandWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

bool SimCallerMatches(const std::string& pattern, const std::string& number)
{
    return !pattern.empty() && Matches(pattern, number);
}

SimSwitchRun SimIncomingCall(SimStation& station, const std::string& callerNumber)
{
    SimElement triggers;
    if (SimStoredElement(station, "/D/IncomingCallTrigger", triggers)) {
        for (const SimElement& trigger : triggers.children) {
            if (!SimCallerMatches(trigger.Attr("_"), callerNumber))
                continue;
            SimMessageContext incoming;
            incoming.values["~/OA"] = callerNumber;
            return Start(station, trigger.Attr("event"), incoming);
        }
    }
    station.Log("FailedIncomingCall", callerNumber);
    SimSwitchRun result;
    result.code = kNoMatchingTrigger;
    return result;
}

SimSwitchRun SimIncomingCommand(SimStation& station, const std::string& sender, const std::string& text)
{
    SimSwitchRun result;
    const std::vector<std::string> words = SimCommandWords(text);
    SimElement account;
    const std::string password
        = SimStoredElement(station, "/D/AccRights/User/Def_Message", account) ? account.Attr("Plain") : std::string();
    // The log keeps the message without its password: the leading word
    // (right or wrong) and the password wherever else it stands.
    std::string rest;
    for (size_t i = 1; i < words.size(); ++i)
        rest += " " + words[i];
    const std::string logged = words.empty() ? std::string() : TrafficMask::kStars + SimMasked(rest, password);
    station.Log("IncomingMessage", "from " + sender + ": " + logged);

    // A device without a message password takes no command.
    if (words.size() < 2 || password.empty() || words[0] != password) {
        result.code = kWrongPassword;
        return result;
    }
    if (words.size() > 6) {
        result.code = kTooManyParameters;
        return result;
    }
    std::string key = words[1];
    const SimElement events = station.Database("EVENTS");
    if (const SimElement* handlers = events.Child("EventHandler")) {
        if (!handlers->Child(key)) {
            for (const SimElement& handler : handlers->children) {
                if (EqualNoCase(handler.name, key)) {
                    key = handler.name;
                    break;
                }
            }
        }
    }
    SimMessageContext incoming;
    incoming.values["~/OA"] = sender;
    incoming.values["~/Text"] = logged;  // what a message tells of it goes to the job report
    for (size_t n = 2; n < words.size(); ++n)
        incoming.values["~/P" + std::to_string(n - 1)] = words[n];
    return Start(station, key, incoming, password);
}
