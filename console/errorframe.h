// Outcome of every device console operation, and the table of device and
// console error codes with their English texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class xmlistream;
class xmltag;

class ErrorFrame {
public:
    // Limits on what an "Error" answer may nest: frames below the answer's
    // element, and nested frames in all.
    static constexpr int kMaxNestingDepth = 8;
    static constexpr int kMaxNestedFrames = 64;

    explicit ErrorFrame(int32_t code = 0, const std::string& answerName = std::string());
    // An empty answer name and a deep copy of everything else.
    ErrorFrame(const ErrorFrame& other);
    // Takes code, texts, Cont3 and a deep copy of the nested frames; keeps its
    // own answer name.
    ErrorFrame& operator=(const ErrorFrame& other);
    virtual ~ErrorFrame();

    // Code 0, empty texts, Cont3 0, no nested frames; the answer name stays.
    void Clear();

    std::string GetErrText() const { return ErrText; }
    std::string GetClass() const { return Class; }
    std::string GetCont1() const { return Cont1; }
    std::string GetCont2() const { return Cont2; }

    // Fills the frame from the element the cursor of `doc` stands on (an
    // "Error" answer): ErrNo, ErrText, Class, Cont1, Cont2 and Cont3 from the
    // attribute "_" of the children of those names; every other child becomes a
    // nested frame. The cursor is left where it was. False when the answer nests
    // deeper or holds more frames than the limits allow: the frame then holds
    // -10016 (no text, like every frame the console builds) and no nested frames.
    bool ReadXml(xmlistream& doc);
    bool ReadXml(const xmltag* element);

    // Six lines, each ended by "\r\n".
    std::string ToText() const;

    std::string m_answerName;
    int32_t ErrNo = 0;
    std::string ErrText;
    std::string Class;
    std::string Cont1;
    std::string Cont2;
    int32_t Cont3 = 0;
    std::vector<ErrorFrame*> m_nested;  // owned

private:
    bool ReadElement(const xmltag* element, int depth, int& frames);
};

struct ErrorTextEntry {
    int32_t code;
    const char* text;
};

// Every known code with its text, ended by {0, nullptr}.
extern const ErrorTextEntry ErrorTextTable[];

// The table text of a code; "undefined error" when the table has none.
std::string LookupErrorText(int32_t code);

// Console codes.
enum : int32_t {
    ERR_OK = 0,
    ERR_UNSPECIFIED = -10000,
    ERR_CAUSER = -10001,
    ERR_NO_CARRIER = -10002,
    ERR_NO_DIALTONE = -10003,
    ERR_LINE_BUSY = -10004,
    ERR_OPEN_PORT = -10005,
    ERR_TIMEOUT = -10006,
    ERR_CLOSE_PORT_FIRST = -10007,
    ERR_OPEN_PORT_FIRST = -10008,
    ERR_SOCKET = -10009,
    ERR_OPEN_MULTIPLE = -10010,
    ERR_TRANSACTION_CONFLICT = -10011,
    ERR_ZUVOLIB_TIMEOUT = -10012,
    ERR_ZUVOLIB_WRONG_HANDLER = -10013,
    ERR_ZUVOLIB_CANCELED = -10014,
    ERR_TRANSACTION_ABORTED = -10015,
    ERR_BAD_ZUXML = -10016,
    ERR_FORMAT_CHANGE = -10017,
    // Device codes the console produces itself.
    ERR_AUTH_REQUIRED = -1098,
    ERR_PATH_NOT_FOUND = -1498,
    ERR_MODEM_CONNECTION_LOST = -2094,
    ERR_NO_MODEM_CONNECTION = -2095,
    ERR_PASSWORD_REQUIRED = -2098,
};
