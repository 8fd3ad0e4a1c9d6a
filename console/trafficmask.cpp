/*
 * Copies a stream of tags byte by byte through a small state machine and puts stars in place of
 * secret attribute values. Feed hands each byte to Step, which appends it to the output or, while
 * a tag is held back, to m_held. A value opens in StartValue, passes through ValueByte and closes
 * in EndValue; EndTag then settles whether held values are masked and clears what was known of the
 * tag. The state outlives a call, so one object serves one direction of the line and must be fed
 * its blocks in order.
 */
#include "console/trafficmask.h"

#include <cctype>

namespace {

// Names longer than this are compared by their beginning only; values of "_"
// longer than this are no path of a secret place.
constexpr std::size_t kMaxName = 256;
// A tag held back for a later "_" is shown, masked as far as known, once it
// grows beyond this.
constexpr std::size_t kMaxHeld = 4096;

std::string Lower(const std::string& text)
{
    std::string lower(text);
    // The inner cast is needed because tolower is undefined for negative values other than EOF,
    // which bytes above 127 become where char is signed.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool IsSecretWord(const std::string& name)
{
    const std::string lower = Lower(name);
    return lower.find("password") != std::string::npos || lower.find("passwd") != std::string::npos;
}

bool IsPlain(const std::string& name) { return Lower(name) == "plain"; }

// The SIM card's PIN ("/USER/USER/Pin1").
bool IsPin(const std::string& name) { return Lower(name) == "pin1"; }

// The last step of a path such as "/USER/AccRights/User/Def_LocalLogin/Plain".
std::string LastStep(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameChar(char c)
{
    // A name is whatever is not listed here, so a prefix such as "ns:" stays part of it, as does
    // the "?" or "!" after a "<".
    return !(IsBlank(c) || c == '=' || c == '>' || c == '/' || c == '<' || c == '"' || c == '\'');
}

void Append(std::string& name, char c)
{
    if (name.size() < kMaxName)
        name += c;
}

}  // namespace

std::string TrafficMask::Feed(const std::string& block)
{
    std::string out;
    out.reserve(block.size());
    for (char c : block) {
        // The target is picked before the byte is handled: the quote that starts a hold still goes
        // to out, and the ">" that ends one still goes to m_held.
        Step(c, m_holding ? m_held : out);
        if (m_holding && m_held.size() > kMaxHeld) {
            // No "_" this side of the limit: show what is known.
            m_holding = false;
            // Counts the path as read, so that a further "value" in this tag does not start a
            // second hold.
            m_pathSeen = true;
            m_release = true;
            m_releaseSecret = m_secretPath;
            if (m_valueHeld)
                m_heldValues.emplace_back(m_valueBegin, m_held.size());
            m_valueHeld = false;
        }
        if (m_release)
            out += TakeHeld();
    }
    return out;
}

std::string TrafficMask::TakeHeld()
{
    // Back to front, so that the earlier places stay where they are.
    if (m_releaseSecret) {
        for (auto it = m_heldValues.rbegin(); it != m_heldValues.rend(); ++it)
            if (it->second > it->first)
                m_held.replace(it->first, it->second - it->first, kStars);
    }
    // The swap leaves m_held empty, so the positions of the next hold count from 0 again.
    std::string held;
    held.swap(m_held);
    m_heldValues.clear();
    m_release = false;
    return held;
}

std::string TrafficMask::Reset()
{
    if (m_valueHeld)
        m_heldValues.emplace_back(m_valueBegin, m_held.size());
    // The held bytes must be taken before the assignment below, which wipes them together with the
    // rest of the state.
    m_releaseSecret = m_secretPath;
    std::string rest = TakeHeld();
    *this = TrafficMask();
    return rest;
}

std::string TrafficMask::MaskText(const std::string& text)
{
    TrafficMask mask;
    std::string masked = mask.Feed(text);
    return masked + mask.Reset();
}

bool TrafficMask::IsSecretAttribute() const
{
    if (IsSecretWord(m_attr) || IsPlain(m_attr))
        return true;
    const bool secretElement = IsSecretWord(m_element) || IsPlain(m_element) || IsPin(m_element);
    if (secretElement && (m_attr == "_" || m_attr == "value"))
        return true;
    return m_secretPath && m_attr == "value";
}

void TrafficMask::BeginValue(char quote, std::string& out)
{
    out += quote;
    m_quote = quote;
    StartValue();
    m_state = State::Value;
}

void TrafficMask::StartValue()
{
    m_secretValue = IsSecretAttribute();
    m_starsWritten = false;
    m_value.clear();
    // A "value" whose path is still to come: hold the tag back.
    if (!m_secretValue && m_attr == "value" && !m_pathSeen) {
        // Example: of <Set value="1234" _="/USER/USER/Pin1"/> the part up to the first quote is
        // already out. The hold begins with m_valueBegin 0, and the closing quote records the
        // range (0, 4). The "_" then sets m_secretPath, and at ">" TakeHeld puts the stars in
        // place of those four bytes.
        m_holding = true;
        m_valueHeld = true;
        m_valueBegin = m_held.size();
    }
}

// Must run before the byte that ends the value is appended, since the size of m_held is taken as
// the end of the value. A "_" that filled the cap may have been cut, so it leaves m_secretPath as
// it was.
void TrafficMask::EndValue()
{
    if (m_valueHeld)
        m_heldValues.emplace_back(m_valueBegin, m_held.size());
    m_valueHeld = false;
    if (m_attr == "_") {
        m_pathSeen = true;
        if (m_value.size() < kMaxName)
            m_secretPath = IsSecretWord(m_value) || IsPlain(LastStep(m_value)) || IsPin(LastStep(m_value));
    }
}

void TrafficMask::EndTag()
{
    if (m_holding) {
        m_holding = false;
        m_release = true;
        // Copied before m_secretPath is cleared below, because TakeHeld runs only after Step has
        // returned to Feed.
        m_releaseSecret = m_secretPath;
    }
    m_element.clear();
    m_secretPath = false;
    m_pathSeen = false;
}

void TrafficMask::ValueByte(char c, std::string& out)
{
    // Collects the real bytes even where stars are written, so EndValue can still judge the path.
    if (m_attr == "_")
        Append(m_value, c);
    if (!m_secretValue) {
        out += c;
    } else if (!m_starsWritten) {
        // An empty value stays empty; any other becomes the same stars,
        // whatever its length.
        out += kStars;
        m_starsWritten = true;
    }
}

// Takes one byte. Where a byte ends a name or a bare value, the state becomes InTag and the same
// byte is stepped again; InTag consumes whatever it gets, so this goes one level deep and no byte
// is lost or doubled.
void TrafficMask::Step(char c, std::string& out)
{
    switch (m_state) {
    case State::Text:
        out += c;
        if (c == '<') {
            EndTag();
            m_state = State::ElementName;
        }
        return;
    case State::ElementName:
        if (IsNameChar(c)) {
            Append(m_element, c);
            out += c;
            return;
        }
        m_state = State::InTag;
        Step(c, out);
        return;
    case State::InTag:
        if (c == '>') {
            out += c;
            EndTag();
            m_state = State::Text;
        } else if (c == '<') {
            out += c;
            EndTag();
            m_state = State::ElementName;
        } else if (c == '"' || c == '\'') {
            m_attr.clear();  // a value without a name is no secret of ours
            BeginValue(c, out);
        } else if (c == '=') {
            m_attr.clear();
            out += c;
            m_state = State::AfterEquals;
        } else if (IsNameChar(c)) {
            m_attr.assign(1, c);
            out += c;
            m_state = State::AttrName;
        } else {
            out += c;
        }
        return;
    case State::AttrName:
        if (IsNameChar(c)) {
            Append(m_attr, c);
            out += c;
        } else if (c == '=') {
            out += c;
            m_state = State::AfterEquals;
        } else if (IsBlank(c)) {
            out += c;
            m_state = State::AfterName;
        } else {
            m_state = State::InTag;
            Step(c, out);
        }
        return;
    case State::AfterName:
        if (IsBlank(c)) {
            out += c;
        } else if (c == '=') {
            out += c;
            m_state = State::AfterEquals;
        } else {
            m_state = State::InTag;
            Step(c, out);
        }
        return;
    case State::AfterEquals:
        if (IsBlank(c)) {
            out += c;
        } else if (c == '"' || c == '\'') {
            BeginValue(c, out);
        } else if (c == '>' || c == '<') {
            m_state = State::InTag;
            Step(c, out);
        } else {
            // A value without quotes: not XML, but masked all the same.
            StartValue();
            m_state = State::BareValue;
            ValueByte(c, out);
        }
        return;
    case State::Value:
        if (c == m_quote) {
            EndValue();
            out += c;
            m_state = State::InTag;
            return;
        }
        ValueByte(c, out);
        return;
    case State::BareValue:
        if (IsBlank(c) || c == '>' || c == '<') {
            EndValue();
            m_state = State::InTag;
            Step(c, out);
            return;
        }
        ValueByte(c, out);
        return;
    }
}
