#include "console/protocoltext.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace protocol {

std::string FrameRequest(const std::string& text)
{
    const std::size_t last = text.rfind('>');
    if (last == std::string::npos)
        return text;
    std::size_t first = text.find('<');
    if (first == std::string::npos || first > last)
        first = 0;
    std::string framed;
    framed.reserve(last - first + 3);
    framed.push_back('[');
    framed.append(text, first, last - first + 1);
    framed.push_back(']');
    return framed;
}

int AnswerTimeout(std::size_t length, int deviceMode, int perBlock, int blockSize)
{
    if (deviceMode != 2)
        return kModemModeTimeout;
    if (blockSize <= 0)
        blockSize = kDefaultBlockSize;
    std::size_t blocks = length / static_cast<std::size_t>(blockSize);
    if (blocks < 1)
        blocks = 1;
    const long long ms = static_cast<long long>(blocks) * perBlock;
    return ms > 2147483647LL ? 2147483647 : static_cast<int>(ms);
}

int ClassifyModemAnswer(const std::string& upperAnswer, const std::string& lastCommand)
{
    if (upperAnswer.find("OK") != std::string::npos)
        return 1;
    if (upperAnswer.find("ERROR") != std::string::npos)
        return 0;
    const std::size_t echo = lastCommand.empty() ? std::string::npos : upperAnswer.find(lastCommand);
    if (echo == std::string::npos)
        return 3;
    const std::size_t rest = echo + lastCommand.size();
    if (upperAnswer.find('0', rest) != std::string::npos)
        return 1;
    if (upperAnswer.find('4', rest) != std::string::npos)
        return 0;
    return 3;
}

std::string ToUpper(const std::string& text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool IsDialNumber(const std::string& number)
{
    if (number.empty())
        return false;
    for (char c : number) {
        const bool ok = (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '*' || c == '#' || c == ',' || c == 'W'
            || c == 'P' || c == 'T';
        if (!ok)
            return false;
    }
    return true;
}

bool IsSingleAtLine(const std::string& init)
{
    for (unsigned char c : init)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

DialLines BuildDialLines(const std::string& number, bool waitForDialTone, bool toneDialling,
                         const std::string& initString)
{
    DialLines lines;
    std::string prefix;
    if (!initString.empty()) {
        lines.init = ToUpper(initString).rfind("AT", 0) == 0 ? initString : "AT" + initString;
        lines.init += "\r";
        prefix = "AT";
    } else {
        lines.init = kDefaultInitLine;
        prefix = std::string("AT") + "&D0 " + (waitForDialTone ? "X4 " : "X3 ");
    }
    prefix += toneDialling ? "DT" : "DP";
    lines.dial = prefix + number + "\r";
    return lines;
}

bool IsSectionName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'
            || c == '-' || c == '.' || c == '/';
        if (!ok)
            return false;
    }
    return true;
}

namespace {

bool IsSecretWord(const std::string& name)
{
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("password") != std::string::npos || lower.find("passwd") != std::string::npos;
}

bool IsNameChar(char c)
{
    return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=' || c == '>' || c == '/' || c == '<' || c == '"'
             || c == '\'');
}

struct Attr {
    std::string name;
    std::size_t valueBegin;  // first byte of the value (after the quote)
    std::size_t valueEnd;    // the closing quote
};

}  // namespace

std::string MaskSecrets(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lt = text.find('<', pos);
        if (lt == std::string::npos || lt + 1 >= text.size()) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, lt - pos);
        // Element name.
        std::size_t i = lt + 1;
        while (i < text.size() && IsNameChar(text[i]))
            ++i;
        const std::string element = text.substr(lt + 1, i - lt - 1);
        // Attributes up to the end of the tag.
        std::vector<Attr> attrs;
        bool closed = false;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '>') {
                closed = true;
                break;
            }
            if (c == '<')
                break;
            if (!IsNameChar(c)) {
                ++i;
                continue;
            }
            const std::size_t nameBegin = i;
            while (i < text.size() && IsNameChar(text[i]))
                ++i;
            Attr a{text.substr(nameBegin, i - nameBegin), 0, 0};
            std::size_t j = i;
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n'))
                ++j;
            if (j >= text.size() || text[j] != '=')
                continue;
            ++j;
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n'))
                ++j;
            if (j >= text.size() || (text[j] != '"' && text[j] != '\'')) {
                i = j;
                continue;
            }
            const char quote = text[j];
            const std::size_t close = text.find(quote, j + 1);
            a.valueBegin = j + 1;
            a.valueEnd = close == std::string::npos ? text.size() : close;
            attrs.push_back(a);
            i = close == std::string::npos ? text.size() : close + 1;
        }
        const std::size_t tagEnd = closed ? i + 1 : i;
        // Decide which values are secret.
        const bool secretElement = IsSecretWord(element);
        bool secretPath = false;
        if (element == "Set")
            for (const Attr& a : attrs)
                if (a.name == "_" && IsSecretWord(text.substr(a.valueBegin, a.valueEnd - a.valueBegin)))
                    secretPath = true;
        std::size_t copied = lt;
        for (const Attr& a : attrs) {
            const bool secret = IsSecretWord(a.name) || (secretElement && (a.name == "_" || a.name == "value"))
                || (secretPath && a.name == "value");
            if (!secret || a.valueEnd == a.valueBegin)
                continue;
            out.append(text, copied, a.valueBegin - copied);
            out.append("********");
            copied = a.valueEnd;
        }
        out.append(text, copied, tagEnd - copied);
        pos = tagEnd;
    }
    return out;
}

std::string ModemLinesText(std::uint32_t status, std::uint32_t mask)
{
    std::string text;
    if (mask & 0x08)
        text += (status & 0x10) ? "-CTS on-" : "-CTS off-";
    if (mask & 0x10)
        text += (status & 0x20) ? "-DSR on-" : "-DSR off-";
    if (mask & 0x20)
        text += (status & 0x80) ? "-RLSD on-" : "-RLSD off-";
    if (mask & 0x100)
        text += (status & 0x40) ? "-RING on-" : "-RING off-";
    return text;
}

std::string FormatLogRange(const std::string& format, int count)
{
    char digits[16];
    const auto res = std::to_chars(digits, digits + sizeof digits, count);
    const std::string number(digits, res.ptr);
    std::string text(format);
    const std::size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, number);
    return text;
}

}  // namespace protocol
