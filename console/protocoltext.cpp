/*
 * Works purely on its arguments: requests, dial settings, modem answers and status words go in,
 * and strings, numbers or yes/no results come out, with no state kept between calls.
 * BuildDialLines puts its number and init text into the AT lines unchecked, so IsDialNumber and
 * IsSingleAtLine have to run before it. ToUpper serves both that prefix test and callers that need
 * the upper-case answer ClassifyModemAnswer expects.
 */
#include "console/protocoltext.h"

#include "console/trafficmask.h"

#include <charconv>

namespace protocol {

std::string FrameRequest(const std::string& text)
{
    const std::size_t last = text.rfind('>');
    if (last == std::string::npos)
        return text;
    // "x<a>y" becomes "[<a>]". When the first '<' is missing or lies behind the last '>', the cut
    // starts at the beginning of the text, so "a>b<c" becomes "[a>]".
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
    // The division drops a partial block: with 6000-byte blocks, 11999 bytes count as one and
    // 12000 as two.
    std::size_t blocks = length / static_cast<std::size_t>(blockSize);
    if (blocks < 1)
        blocks = 1;
    // The product is formed in 64 bits and capped, because 35792 blocks of 60000 ms already exceed
    // the int range.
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
    // Digits count only behind the echoed command, since the command itself may contain a 0 or a
    // 4.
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
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative and be
    // refused as control bytes.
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
        // The prefix test ignores case but the text keeps its own: "atz" stays "atz", while "z"
        // becomes "ATz".
        lines.init = ToUpper(initString).rfind("AT", 0) == 0 ? initString : "AT" + initString;
        lines.init += "\r";
        prefix = "AT";
    } else {
        lines.init = kDefaultInitLine;
        // With tone dialling, dial-tone waiting and number 123 the dial line is "AT&D0 X4
        // DT123\r".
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

std::string MaskSecrets(const std::string& text) { return TrafficMask::MaskText(text); }

std::string ModemLinesText(std::uint32_t status, std::uint32_t mask)
{
    std::string text;
    // The mask and status words number their bits differently: mask 0x28 with status 0x10 gives
    // "-CTS on--RLSD off-".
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
    // to_chars writes no terminating zero, so the string is bounded by the returned end pointer.
    const std::string number(digits, res.ptr);
    std::string text(format);
    const std::size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, number);
    return text;
}

}  // namespace protocol
