#pragma once

#include <cstdint>
#include <string>

// Pure text rules of the device protocol: framing, answer time-outs, the AT
// lines of dialling, the classification of modem answers and the masking of
// secrets in what the monitor is shown. No line, no thread, no clock.

namespace protocol {

// Mode lines of the local connect and the mode switch (22 bytes each).
inline const char* const kZuXmlModeLine = "AT+TMODE=\"ZuXMLMode\"\r\n";
inline const char* const kModemModeLine = "AT+TMODE=\"ModemMode\"\r\n";
inline const char* const kDefaultInitLine = "AT&FE0V1&D2&S0&C1\r";
inline const char* const kEscapeSequence = "+++";
inline const char* const kHangUpLine = "ATH\r";
inline const char* const kRawCommandName = "COMMON STRING";

// Answer time-out defaults: one period per full block of request bytes.
constexpr int kDefaultTimeoutPerBlock = 60000;
constexpr int kDefaultBlockSize = 6000;
constexpr int kModemModeTimeout = 60000;
constexpr int kFixedBlockSize = 2147483647;

// Cuts the element out of `text` and frames it: "[" + first '<' .. last '>' + "]".
// A text without '>' stays unchanged.
std::string FrameRequest(const std::string& text);

// Answer time-out of a request of `length` bytes. In ZuXML mode (2):
// max(1, length / blockSize) * perBlock; in any other mode 60000 ms.
int AnswerTimeout(std::size_t length, int deviceMode, int perBlock, int blockSize);

// 1 positive ("OK"), 0 negative ("ERROR"), 3 not yet decided. `upperAnswer`
// is the upper-case answer, `lastCommand` the AT line sent, unchanged.
int ClassifyModemAnswer(const std::string& upperAnswer, const std::string& lastCommand);

// Upper-case copy (ASCII letters only; other bytes unchanged).
std::string ToUpper(const std::string& text);

// True when every character is a dialling character: digits, blank, '+', '*',
// '#', ',', 'W', 'P', 'T'; and the number is not empty.
bool IsDialNumber(const std::string& number);

// True when the initialisation text holds no line end or other control byte.
bool IsSingleAtLine(const std::string& init);

struct DialLines {
    std::string init;  // init line, ends with "\r"
    std::string dial;  // dial line, ends with "\r"
};

// The init line and the dial line of a dial (number already checked).
DialLines BuildDialLines(const std::string& number, bool waitForDialTone, bool toneDialling,
                         const std::string& initString);

// True when `name` is a plain section name: letters, digits, '_', '-', '.', '/'
// and not empty.
bool IsSectionName(const std::string& name);

// A copy of `text` for display and logs with the values of secret
// attributes replaced by asterisks (TrafficMask says which); everything else
// is kept byte for byte.
std::string MaskSecrets(const std::string& text);

// Text of the modem status lines whose change bit is set in `eventMask`.
std::string ModemLinesText(std::uint32_t modemStatus, std::uint32_t eventMask);

// "%d" of a log range format replaced by the count in decimal.
std::string FormatLogRange(const std::string& format, int count);

}  // namespace protocol
