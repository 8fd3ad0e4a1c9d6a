/*
 * Holds the outcome of a device command as a code, some texts and a tree of nested frames, and
 * fills that tree from an XML answer. ReadXml starts the recursive ReadElement, which turns known
 * child elements into fields and the others into owned frames, then takes a missing text from the
 * table. When a limit is hit the recursion unwinds and the top frame discards the whole tree.
 * Assignment, destruction and a failed read release nested frames through Clear.
 */
#include "console/errorframe.h"

#include "core/xml.h"

// Rows need no sorted order, since FindEntry scans from the top and takes the first match. The
// closing row with code 0 stops the scan, so new rows go above it and none of them may use code 0.
// Texts are not unique: -1197 and -1799 share one, so a code can't be recovered from its text.
// Trailing blanks, as in the text of -1299, reach ErrText unchanged.
const ErrorTextEntry ErrorTextTable[] = {{-801, "command not supported"},
                                         {-800, "required drivers do not exist"},
                                         {-1099, "command not recognized"},
                                         {-1098, "authentification required"},
                                         {-1097, "connection lost-still in Remote mode"},
                                         {-1096, "command is locally not available"},
                                         {-1095, "command is remotely not available"},
                                         {-1094, "lost information about errors"},
                                         {-1093, "the command can't be executed in a script"},
                                         {-1198, "Database does not exist"},
                                         {-1197, "Could not open file"},
                                         {-1196, "could not copy content to file/db"},
                                         {-1195, "no destination file/db given"},
                                         {-1194, "failed to store database"},
                                         {-1193, "the accessed database is corrupt"},
                                         {-1192, "the destination path is to long"},
                                         {-1191, "this path needs a signature"},
                                         {-1190, "the signature is invalid"},
                                         {-1299, "invalid processing mode "},
                                         {-1298, "no processing mode given"},
                                         {-1398, "no time given "},
                                         {-1397, "could not convert time"},
                                         {-1396, "time is not defined"},
                                         {-1499, "no path given "},
                                         {-1498, "path not found"},
                                         {-1497, "could not read database"},
                                         {-1496, "could not open database"},
                                         {-1599, "invalid switch mode "},
                                         {-1699, "no known services in list "},
                                         {-1698, "at least one unknown service in list"},
                                         {-1799, "Could not open file"},
                                         {-1798, "data invalid"},
                                         {-1797, "data invalid (CheckSum"},
                                         {-1796, "data section not found"},
                                         {-1795, "no destination file given"},
                                         {-1794, "the destination path is to long"},
                                         {-1793, "no destination filename given"},
                                         {-1899, "event not in list "},
                                         {-1898, "no event given "},
                                         {-1897, "event contains unknown command"},
                                         {-1896, "an error in the job creation occured"},
                                         {-1895, "an error in the check job creation occured"},
                                         {-1894, "event item no message template"},
                                         {-1893, "path to RPN program not found"},
                                         {-1892, "RPN execution error"},
                                         {-1891, "no journal definition given"},
                                         {-1890, "no logfile name given"},
                                         {-1889, "could not open journal"},
                                         {-1888, "no CheckConfig found"},
                                         {-1887, "no value given"},
                                         {-1886, "no destination given"},
                                         {-1885, "the set command failed"},
                                         {-1884, "could not process confirmation"},
                                         {-1883, "no confirmation ID given"},
                                         {-1999, "job is not accessable"},
                                         {-2099, "no phone number given "},
                                         {-2098, "password required "},
                                         {-2097, "invalid login "},
                                         {-2096, "could not start job"},
                                         {-2095, "no modem connection"},
                                         {-2094, "modem connection lost"},
                                         {-2093, "CHAP error"},
                                         {-2199, "no attribute given "},
                                         {-2198, "no value given"},
                                         {-2197, "can not interpret the value to set"},
                                         {-2196, "path to key not found"},
                                         {-2195, "key not found"},
                                         {-2194, "variable exists, but does not contain valid data"},
                                         {-2299, "invalid reset command "},
                                         {-2298, "reset command remotly not allowed"},
                                         {-2297, "invalid magic number for factory reset"},
                                         {-2399, "invalid transparent command "},
                                         {-2398, "only com ports on extension cards allowed"},
                                         {-2397, "the requested comport does not exist"},
                                         {-2396, "invalid comport"},
                                         {-2395, "invalid format"},
                                         {-2394, "invalid handshake protocol"},
                                         {-2393, "invalid baudrate"},
                                         {-2392, "invalid timeout"},
                                         {-2391, "comport used by configuration tool"},
                                         {-2499, "login command"},
                                         {-2498, "no password given"},
                                         {-2497, "the user/password is invalid"},
                                         {-2496, "no default user defined"},
                                         {-2495, "invalid MD5"},
                                         {-2494, "no MD5 given"},
                                         {-2493, "authentification Id incorrect"},
                                         {-2492, "invalid authentification method"},
                                         {-2491, "no authentification method given"},
                                         {-2599, "not in Test mode "},
                                         {-2598, "could not set the testdata"},
                                         {-2699, "the log entry range is invalid"},
                                         {-2698, "error during reading the logfile"},
                                         {-2697, "invalide time keyword [last,previous]"},
                                         {-2696, "invalide time keyword [years,months,days,hours,minutes,seconds]"},
                                         {-2799, "still in Remote - Logout first "},
                                         {-2899, "no logfile name given"},
                                         {-2898, "no journal definition given"},
                                         {-3099, "command not avaible"},
                                         {-3098, "the range is invalid"},
                                         {-3097, "error in database"},
                                         {-3199, "could not clear the logfile"},
                                         {-3198, "no file to clear given"},
                                         {-10000, "unspecified error"},
                                         {-10001, "error causer"},
                                         {-10002, "no carrier"},
                                         {-10003, "no dial tone"},
                                         {-10004, "line busy"},
                                         {-10005, "could not open port"},
                                         {-10006, "timeout during transaction to modem"},
                                         {-10007, "close port before calling this function"},
                                         {-10008, "open port before calling this function"},
                                         {-10009, "socket error"},
                                         {-10010, "open port called multiple times"},
                                         {-10011, "transaction conflict"},
                                         {-10012, "ZuvoLib timeout -> stop using ZuvoLib"},
                                         {-10013, "ZuvoLib wrong cmd-handler"},
                                         {-10014, "ZuvoLib: canceled by user"},
                                         {-10015, "transaction aborted"},
                                         {-10016, "bad ZuXML"},
                                         {-10017, "format change failed"},
                                         {0, nullptr}};

namespace {

// Gives a pointer into the static table, or null for an unlisted code. Code 0 yields null too,
// because the loop ends on that row before comparing it, so callers never meet the null text of
// the end row.
const ErrorTextEntry* FindEntry(int32_t code)
{
    for (const ErrorTextEntry* e = ErrorTextTable; e->code != 0; ++e)
        if (e->code == code)
            return e;
    return nullptr;
}

// The leading decimal number of a text (after blanks, with an optional
// sign); 0 when there is none. Independent of the locale; saturates.
int32_t LeadingInt(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()
           && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' || s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool neg = false;
    // One sign at most is consumed: "+-5" stops at the second sign and gives 0, like a text
    // without digits.
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        neg = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // The cap is one above the largest int32_t so that the magnitude of -2147483648 survives
        // until the sign is applied. It also keeps the next step, at most 2147483648 * 10 + 9,
        // well inside 64 bits however many digits follow.
        if (v > 2147483648LL)
            v = 2147483648LL;
    }
    if (neg)
        v = -v;
    // Just the positive side can still be one too large: "2147483648" becomes 2147483647, while
    // "-2147483648" comes through exactly.
    if (v > 2147483647LL)
        v = 2147483647LL;
    return static_cast<int32_t>(v);
}

// The value of the attribute "_" of an element; empty when it has none.
std::string ValueOf(const xmltag* element)
{
    // Attributes sit among the child nodes, so the kind is tested as well as the name. The first
    // match wins. A missing attribute and an empty one look the same to the caller, and LeadingInt
    // makes 0 of both.
    for (const xmltag* c : element->Children())
        if (c->GetKind() == xmltag_def::KindAttr && c->GetName() == "_")
            return c->text;
    return std::string();
}

}  // namespace

ErrorFrame::ErrorFrame(int32_t code, const std::string& answerName) : m_answerName(answerName), ErrNo(code) { }

// Assignment can do the work because the members are already initialised: Clear finds no nested
// frames to delete, and the answer name, which assignment leaves alone, stays empty.
ErrorFrame::ErrorFrame(const ErrorFrame& other) { *this = other; }

ErrorFrame& ErrorFrame::operator=(const ErrorFrame& other)
{
    // Without this test Clear would wipe the source before its fields are read.
    if (this == &other)
        return *this;
    // The nested frames are copied before anything here changes, so a failure while copying them
    // leaves this frame with its old content.
    std::vector<ErrorFrame*> copies;
    // With the room reserved, push_back can't fail by growing the vector while a new copy is not
    // yet held by it.
    copies.reserve(other.m_nested.size());
    try {
        for (const ErrorFrame* n : other.m_nested) {
            // Copying a nested frame comes back through this operator, so its whole subtree is
            // duplicated. The copy starts without a name, hence the next line.
            ErrorFrame* c = new ErrorFrame(*n);
            c->m_answerName = n->m_answerName;  // a nested frame keeps its element name
            copies.push_back(c);
        }
    } catch (...) {
        // These copies are not in m_nested yet, so no destructor would reach them.
        for (ErrorFrame* c : copies)
            delete c;
        throw;
    }
    // Must come before the move into m_nested, which would otherwise drop the old raw pointers
    // without deleting their frames.
    Clear();
    ErrNo = other.ErrNo;
    ErrText = other.ErrText;
    Class = other.Class;
    Cont1 = other.Cont1;
    Cont2 = other.Cont2;
    Cont3 = other.Cont3;
    m_nested = std::move(copies);
    return *this;
}

ErrorFrame::~ErrorFrame() { Clear(); }

void ErrorFrame::Clear()
{
    ErrNo = 0;
    ErrText.clear();
    Class.clear();
    Cont1.clear();
    Cont2.clear();
    Cont3 = 0;
    // Deleting a frame runs its destructor, which calls Clear in turn, so the tree is freed level
    // by level. The vector has to be emptied afterwards, or the next Clear would delete the same
    // frames again.
    for (ErrorFrame* n : m_nested)
        delete n;
    m_nested.clear();
}

bool ErrorFrame::ReadXml(xmlistream& doc) { return ReadXml(doc.GetCursor()); }

// Nothing is cleared up front: fields without a matching child keep their value and nested frames
// are appended to those already there. A null element counts as success and changes nothing.
bool ErrorFrame::ReadXml(const xmltag* element)
{
    if (element == nullptr)
        return true;
    int frames = 0;
    if (ReadElement(element, 0, frames))
        return true;
    // The read stopped halfway, and Clear on this top frame frees all that was built below it. The
    // code is set afterwards because Clear resets it to 0.
    Clear();
    ErrNo = ERR_BAD_ZUXML;
    return false;
}

// Reads one element and recurses for the nested ones. The depth is passed by value and grows along
// one path, while frames is a single counter shared by the whole tree. False means a limit was
// hit; the partial result is left for ReadXml to discard.
bool ErrorFrame::ReadElement(const xmltag* element, int depth, int& frames)
{
    // Children in the order the reader yields them: by name, equal names in
    // document order.
    for (const auto& [name, child] : element->ChildrenByName()) {
        // Attributes are children as well; skipped here, they neither become frames nor count
        // against the limits.
        if (child->GetKind() != xmltag_def::KindElem || child->markup)
            continue;
        // When a field name occurs twice, the later element in the document wins. Case matters:
        // "errno" would become a nested frame.
        if (name == "ErrNo") {
            ErrNo = LeadingInt(ValueOf(child));
        } else if (name == "ErrText") {
            ErrText = ValueOf(child);
        } else if (name == "Class") {
            Class = ValueOf(child);
        } else if (name == "Cont1") {
            Cont1 = ValueOf(child);
        } else if (name == "Cont2") {
            Cont2 = ValueOf(child);
        } else if (name == "Cont3") {
            Cont3 = LeadingInt(ValueOf(child));
        } else {
            // Frames directly below the answer have depth 1. With limits of 8 and 64, a frame at
            // depth 8 is accepted and one below it refused; the 64th frame passes and the 65th
            // fails, however they are spread over the tree.
            if (depth + 1 > kMaxNestingDepth || ++frames > kMaxNestedFrames)
                return false;
            // Starting from ERR_CAUSER, an element with neither ErrNo nor ErrText ends up with
            // -10001 and "error causer".
            ErrorFrame* nested = new ErrorFrame(ERR_CAUSER, name);
            // Stored before the recursion, so that a frame whose own reading fails is still owned
            // and gets deleted by Clear from the top.
            m_nested.push_back(nested);
            if (!nested->ReadElement(child, depth + 1, frames))
                return false;
        }
    }
    // Has to follow the loop, as it needs the final ErrNo. A text from the answer takes
    // precedence; ErrNo -1498 without one gets "path not found". Code 0 and unknown codes leave
    // the text empty.
    if (ErrText.empty()) {
        if (const ErrorTextEntry* e = FindEntry(ErrNo))
            ErrText = e->text;
    }
    return true;
}

// Shows this frame alone, without nested frames or the answer name. ErrText is printed as stored,
// with no table lookup, so a frame built from just a code shows ''.
std::string ErrorFrame::ToText() const
{
    std::string s;
    s += "Error text     : '" + ErrText + "'\r\n";
    s += "Error No.      : " + std::to_string(ErrNo) + "\r\n";
    s += "Error class    : " + Class + "\r\n";
    s += "Error context 1: " + Cont1 + "\r\n";
    s += "Error context 2: " + Cont2 + "\r\n";
    s += "Error context 3: " + std::to_string(Cont3) + "\r\n";
    return s;
}

std::string LookupErrorText(int32_t code)
{
    // Code 0 has no entry to find, so ERR_OK also comes out as "undefined error".
    const ErrorTextEntry* e = FindEntry(code);
    return e ? e->text : "undefined error";
}
