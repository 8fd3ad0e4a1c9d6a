/*
 * Masks secret values in tagged text with a state machine that takes one byte at a time. Feed
 * hands each byte to Step, which tracks the element, attribute and quote it is in. When a value
 * starts, IsSecretAttribute decides whether it is secret, and ValueByte then copies its bytes or
 * writes stars instead. The whole position lives in the object, so the blocks of one stream must
 * go through the same object in order.
 */
#include "modules/project/trafficmask.h"

#include <cctype>

namespace {

// Names longer than this are compared by their beginning only; values of "_"
// longer than this are no path of a secret place.
constexpr std::size_t kMaxName = 256;

std::string Lower(const std::string& text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool IsSecretWord(const std::string& name)
{
    const std::string lower = Lower(name);
    // This is a substring test, so "OldPasswordHash" counts as secret too.
    return lower.find("password") != std::string::npos || lower.find("passwd") != std::string::npos;
}

bool IsPlain(const std::string& name) { return Lower(name) == "plain"; }

// The last step of a path such as "/USER/AccRights/User/Def_LocalLogin/Plain".
std::string LastStep(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameChar(char c)
{
    return !(IsBlank(c) || c == '=' || c == '>' || c == '/' || c == '<' || c == '"' || c == '\'');
}

void Append(std::string& name, char c)
{
    // Bytes past the cap are dropped from the stored name only; Step still writes them out, so a
    // long name appears whole in the copy.
    if (name.size() < kMaxName)
        name += c;
}

}  // namespace

std::string TrafficMask::Feed(const std::string& block)
{
    std::string out;
    out.reserve(block.size());
    for (char c : block)
        Step(c, out);
    return out;
}

void TrafficMask::Reset() { *this = TrafficMask(); }

std::string TrafficMask::MaskText(const std::string& text) { return TrafficMask().Feed(text); }

bool TrafficMask::IsSecretAttribute() const
{
    if (IsSecretWord(m_attr) || IsPlain(m_attr))
        return true;
    const bool secretElement = IsSecretWord(m_element) || IsPlain(m_element);
    if (secretElement && (m_attr == "_" || m_attr == "value"))
        return true;
    // In a tag with _="/A/Plain" followed by value="abc", the path sets m_secretPath and the
    // second value comes out as stars.
    return m_secretPath && m_attr == "value";
}

void TrafficMask::BeginValue(char quote, std::string& out)
{
    out += quote;
    m_quote = quote;
    // Decided before the first byte of the value, since a byte already written out cannot be taken
    // back.
    m_secretValue = IsSecretAttribute();
    m_starsWritten = false;
    m_value.clear();
    m_state = State::Value;
}

void TrafficMask::ValueByte(char c, std::string& out)
{
    // The path is collected even if its output is masked, because it is judged at the closing
    // quote.
    if (m_attr == "_")
        Append(m_value, c);
    // For a secret "abc", the a writes all the stars, and b and c write nothing.
    if (!m_secretValue) {
        out += c;
    } else if (!m_starsWritten) {
        // An empty value stays empty; any other becomes the same stars,
        // whatever its length.
        out += kStars;
        m_starsWritten = true;
    }
}

void TrafficMask::Step(char c, std::string& out)
{
    switch (m_state) {
    case State::Text:
        out += c;
        if (c == '<') {
            // Name and path verdict belong to one tag; a leftover would mask values in the next
            // one.
            m_element.clear();
            m_secretPath = false;
            m_state = State::ElementName;
        }
        return;
    case State::ElementName:
        if (IsNameChar(c)) {
            Append(m_element, c);
            out += c;
            return;
        }
        // The byte that ends the name belongs to the tag, so it is handed on in the new state and
        // written there. InTag consumes every byte, so the call goes no deeper.
        m_state = State::InTag;
        Step(c, out);
        return;
    case State::InTag:
        if (c == '>') {
            out += c;
            m_state = State::Text;
        } else if (c == '<') {
            out += c;
            m_element.clear();
            m_secretPath = false;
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
            // The name before had no value: in "a b=", the b starts a new name in InTag.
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
            m_secretValue = IsSecretAttribute();
            m_starsWritten = false;
            m_value.clear();
            m_state = State::BareValue;
            ValueByte(c, out);
        }
        return;
    case State::Value:
        if (c == m_quote) {
            // A stored value of 256 bytes may have lost its end, so its last step is unknown; 255
            // bytes is the longest path judged.
            if (m_attr == "_" && m_value.size() < kMaxName)
                m_secretPath = IsSecretWord(m_value) || IsPlain(LastStep(m_value));
            out += c;
            m_state = State::InTag;
            return;
        }
        ValueByte(c, out);
        return;
    case State::BareValue:
        if (IsBlank(c) || c == '>' || c == '<') {
            // The ending byte is not part of the value; InTag must still see it, for instance the
            // '>' that closes the tag.
            m_state = State::InTag;
            Step(c, out);
            return;
        }
        ValueByte(c, out);
        return;
    }
}
