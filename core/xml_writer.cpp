// Syntax table, code tables and the XML writer.
#include <algorithm>
#include <charconv>
#include <memory>

#include "core/xml_tables.h"

// ---------------------------------------------------------------- syntax table

xmlstream::xmlstream()
    : tokens{"<",
             ">",
             "</",
             ">",
             "/>",
             "\"",
             "\"",
             "=",
             " \t\n\r",
             " ",
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_.-:0123456789",
             "<?",
             "?>",
             "<!--",
             "-->",
             "xml",
             "",
             "1.0"}
{
}

xmlstream::~xmlstream() = default;

// ---------------------------------------------------------------- code tables

namespace {

const char kHex[] = "0123456789abcdef";

// Entity names in table order: BASIC, then the character references.
std::vector<std::pair<std::string, unsigned char>> BasicNames()
{
    return {{"apos", 0x27}, {"amp", 0x26}, {"lt", 0x3C}, {"gt", 0x3E}, {"quot", 0x22}};
}

// Lists the bytes that have a character reference; the hex digits are lower case. Bytes from 0x10
// to 0xA0 get none here.
std::vector<std::pair<std::string, unsigned char>> CodeNames()
{
    std::vector<std::pair<std::string, unsigned char>> names;
    for (int b = 0x01; b <= 0x0F; ++b) {
        // Both spellings can be decoded, but the write table keeps the later one: byte 0x0A is
        // read from "&#x0a;" or "&#xa;" and written as "&#xa;".
        names.push_back({std::string("#x0") + kHex[b], static_cast<unsigned char>(b)});
        names.push_back({std::string("#x") + kHex[b], static_cast<unsigned char>(b)});
    }
    for (int b = 0xA1; b <= 0xFF; ++b) {
        // Without a name this byte is written unchanged.
        if (b == 0xAD)
            continue;
        // The high and low half each give one digit: 0xE9 becomes "#xe9".
        names.push_back({std::string("#x") + kHex[b >> 4] + kHex[b & 15], static_cast<unsigned char>(b)});
    }
    return names;
}

XmlDecodeTable MakeDecode(const std::vector<std::pair<std::string, unsigned char>>& names)
{
    XmlDecodeTable t;
    for (const auto& [n, b] : names)
        t.entities.emplace(n, b);
    return t;
}

XmlWriteTable MakeWrite(const std::vector<std::pair<std::string, unsigned char>>& names)
{
    XmlWriteTable t;
    for (const auto& [n, b] : names)
        t.entry[b] = "&" + n + ";";  // a later name replaces an earlier one
    return t;
}

}  // namespace

// The registry is built on the first call and not changed afterwards, so the returned pointer can
// be kept. Names must match exactly; the write registry spells two of its names in lower case, so
// a name cannot simply be passed from one to the other.
const XmlDecodeTable* XmlDecodeTable::Find(const std::string& registryName)
{
    static const std::map<std::string, XmlDecodeTable> registry = [] {
        std::map<std::string, XmlDecodeTable> r;
        r.emplace("BASIC", MakeDecode(BasicNames()));
        r.emplace("ISO-8859-1", MakeDecode(CodeNames()));
        r.emplace("UTF-8", MakeDecode(CodeNames()));
        return r;
    }();
    auto it = registry.find(registryName);
    return it == registry.end() ? nullptr : &it->second;
}

// Built once like the decoding registry. SetEncoding depends on that, as it keeps pointers to
// single entries.
const XmlWriteTable* XmlWriteTable::Find(const std::string& registryName)
{
    static const std::map<std::string, XmlWriteTable> registry = [] {
        std::map<std::string, XmlWriteTable> r;
        r.emplace("basic", MakeWrite(BasicNames()));
        r.emplace("iso-8859-1", MakeWrite(CodeNames()));
        r.emplace("UTF-8", MakeWrite(CodeNames()));
        return r;
    }();
    auto it = registry.find(registryName);
    return it == registry.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- writer

xmlostream::xmlostream(const std::string& le, const std::string& ind) : indent(ind), lineEnd(le)
{
    out.reserve(4096);
    // Has to be set before SetEncoding, which reads it for every byte.
    basic = XmlWriteTable::Find("basic");
    SetEncoding("iso-8859-1");
}

xmlostream::~xmlostream() = default;

xmlsink::~xmlsink() = default;

// The sink is borrowed and must live as long as it is in use; null makes the text collect in out.
void xmlostream::SetSink(xmlsink* to, size_t size)
{
    sink = to;
    // A size of 0 would keep the loop in PutWholePieces from ever ending.
    pieceSize = std::max<size_t>(size, 1);
    // A piece and what the last item wrote past it.
    if (sink)
        out.reserve(pieceSize + pieceSize / 4 + 256);
}

// Needs a sink. With a piece size of 100 and 250 bytes in out, two pieces go to the sink and 50
// bytes stay.
void xmlostream::PutWholePieces()
{
    size_t from = 0;
    for (; out.size() - from >= pieceSize; from += pieceSize)
        sink->Put(std::string_view(out).substr(from, pieceSize));
    // Erased once after the loop, so the remainder is moved only one time.
    out.erase(0, from);
}

// Ends a document: what is left over goes to the sink as a last, shorter piece. Without a sink the
// text stays in out for TakeText or GetText. Open items are an error.
void xmlostream::Flush()
{
    if (!open.empty())
        throw xmlexception(xmlexception::UnclosedTags);
    if (sink == nullptr)
        return;
    PutPieces();
    if (!out.empty()) {
        sink->Put(out);
        out.clear();
    }
}

// An unknown name throws before anything is changed. The new escapes apply to what is written from
// now on, not to text already in out.
void xmlostream::SetEncoding(const std::string& name)
{
    const XmlWriteTable* t = XmlWriteTable::Find(name);
    if (!t)
        throw xmlexception(xmlexception::UnknownCodeTable);
    selected = t;
    encoding = name;
    for (int b = 0; b < 256; ++b) {
        // The basic entry comes first, the selected table fills the rest: '<' becomes "&lt;" in
        // any encoding, while a line feed becomes "&#xa;" only if the selected table has it. Empty
        // in both means the byte is copied as it is.
        const std::string& s = basic->entry[b].empty() ? selected->entry[b] : basic->entry[b];
        escape[b] = &s;
        plain[b] = s.empty();
    }
}

void xmlostream::Indent(int k)
{
    // Close passes -1 because its element is still on the stack. A result of 0 or less writes
    // nothing.
    int n = static_cast<int>(open.size()) + k;
    if (n > 0)
        IndentTo(static_cast<size_t>(n));
}

void xmlostream::IndentTo(size_t n)
{
    if (indent.size() == 1)
        out.append(n, indent[0]);
    else if (!indent.empty())
        for (; n > 0; --n)
            out += indent;
}

// While pending is set, the last start tag still lacks its '>', so attributes can be added and
// Close can turn it into "/>". Child tags and text have to call this first.
void xmlostream::EndPending()
{
    if (pending) {
        out += '>';
        out += lineEnd;
        pending = false;
    }
}

void xmlostream::OpenTag(const std::string& name, int kind)
{
    EndPending();
    // Comes before the push, so the tag stands at its parent's level plus one and a root at the
    // margin.
    Indent(0);
    out += '<';
    out += name;
    pending = true;
    open.push_back(Open{name, kind, true});
}

// Writes into the start tag that OpenTag left unfinished. The entry stays on the stack until Value
// has written the quoted value.
void xmlostream::StartAttr(const std::string& name)
{
    out += ' ';
    out += name;
    open.push_back(Open{name, xmltag_def::KindAttr, false});
}

// Does nothing when no item is open. An element that got neither children nor text is still
// pending and ends as "/>"; otherwise it gets an end tag on a line of its own.
void xmlostream::Close()
{
    if (open.empty())
        return;
    if (pending) {
        if (open.back().writer)
            out += '/';
        out += '>';
        out += lineEnd;
        pending = false;
    } else {
        Indent(-1);
        out += "</";
        out += open.back().name;
        out += '>';
        out += lineEnd;
    }
    open.pop_back();
    PutPieces();
}

// Copies unescaped stretches in one go. For "a<b" it appends "a", then "&lt;", and the stretch
// starting at "b" after the loop.
void xmlostream::AppendEscaped(const std::string& text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    for (; p != end; ++p) {
        // The cast matters: where char is signed, a byte above 0x7F would give a negative index.
        if (plain[static_cast<unsigned char>(*p)])
            continue;
        out.append(run, p);
        out += *escape[static_cast<unsigned char>(*p)];
        run = p + 1;
    }
    out.append(run, end);
}

// Starts at the depth of the open items, so a tree can be placed inside an element that was opened
// with items.
void xmlostream::WriteTree(const xmltag* node) { WriteNode(node, open.size()); }

// The same text as head, the attributes with their values, the other
// children, the element's text as a value and foot written as items, without the item
// objects and the stack.  One pass over the children writes the attributes
// and notes the elements.
void xmlostream::WriteNode(const xmltag* node, size_t depth)
{
    EndPending();
    IndentTo(depth);
    out += '<';
    out += node->name;
    // later is one stack shared by all levels of the recursion: each level uses the part from
    // first on and cuts it off again. It is read by index because the calls below may append to it
    // and move its storage.
    size_t first = later.size();
    for (const xmltag* c : node->Children()) {
        if (c->kind == xmltag_def::KindAttr) {
            out += ' ';
            out += c->name;
            out += "=\"";
            AppendEscaped(c->text);
            out += '"';
        } else if (!c->name.empty()) {
            // Children without a name are not written.
            later.push_back(c);
        }
    }
    // Leaves the '>' to the first child element or the text; both call EndPending.
    pending = true;
    for (size_t i = first; i < later.size(); ++i)
        WriteNode(later[i], depth + 1);
    later.resize(first);
    if (!node->text.empty() && !node->markup && node->kind != xmltag_def::KindAttr) {
        // The element's text after its child elements (where the reader
        // takes it), one level deeper on a line of its own, escaped as
        // values are; the reader drops the blanks around it again.
        EndPending();
        IndentTo(depth + 1);
        AppendEscaped(node->text);
        out += lineEnd;
    }
    // Still pending only if neither a child element nor text was written.
    if (pending) {
        out += "/>";
        pending = false;
    } else {
        IndentTo(depth);
        out += "</";
        out += node->name;
        out += '>';
    }
    out += lineEnd;
    PutPieces();
}

// What a value ends depends on the open item: it completes an element or an attribute, while a
// head stays open for more. With nothing open it throws.
void xmlostream::Value(const std::string& value)
{
    if (open.empty())
        throw xmlexception(xmlexception::UnexpectedValue);
    int kind = open.back().kind;
    switch (kind) {
    case xmltag_def::KindHead:
    case xmltag_def::KindElem:
        EndPending();
        Indent(0);
        AppendEscaped(value);
        out += lineEnd;
        // An element closes itself after its value, so it takes no foot item; only one without a
        // value needs it.
        if (kind == xmltag_def::KindElem)
            Close();
        else
            PutPieces();
        break;
    case xmltag_def::KindAttr:
        out += "=\"";
        AppendEscaped(value);
        out += '"';
        // Popped directly, since Close would write the end of a tag. The start tag stays pending
        // for further attributes.
        open.pop_back();
        PutPieces();
        break;
    default:
        throw xmlexception(xmlexception::UnexpectedValue);
    }
}

// Takes ownership of the item, which is deleted on every way out, also when this throws. A null
// item or a kind the writer cannot write gives UnexpectedTag.
xmlostream& xmlostream::operator<<(xmltag_def* raw)
{
    std::unique_ptr<xmltag_def> item(raw);
    if (!item)
        throw xmlexception(xmlexception::UnexpectedTag);
    switch (item->kind) {
    case xmltag_def::KindHead:
    case xmltag_def::KindElem:
        OpenTag(item->name, item->kind);
        break;
    case xmltag_def::KindAttr:
        StartAttr(item->name);
        break;
    case xmltag_def::KindFoot:
        Close();
        break;
    case xmltag_def::KindNop:
        break;
    default:
        throw xmlexception(xmlexception::UnexpectedTag);
    }
    return *this;
}

xmlostream& xmlostream::operator<<(const char* value)
{
    // A null pointer counts as an empty value.
    Value(value ? std::string(value) : std::string());
    return *this;
}

xmlostream& xmlostream::operator<<(const std::string& value)
{
    Value(value);
    return *this;
}

xmlostream& xmlostream::operator<<(int value)
{
    // The longest 32-bit value, "-2147483648", has 11 characters, so the conversion cannot run out
    // of room.
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    Value(std::string(buf, res.ptr));
    return *this;
}

xmlostream& xmlostream::operator<<(bool value)
{
    Value(value ? "1" : "0");
    return *this;
}

// Uses the same table as AppendEscaped but returns the text and leaves out untouched.
std::string xmlostream::Escape(const std::string& text) const
{
    std::string r;
    r.reserve(text.size());
    for (unsigned char c : text) {
        const std::string& e = *escape[c];
        if (e.empty())
            r += static_cast<char>(c);
        else
            r += e;
    }
    return r;
}

// Names the encoding selected at the time of the call, so SetEncoding has to come first.
std::string xmlostream::Declaration() const
{
    return tokens[DeclOpen] + tokens[DeclName] + " version=\"" + tokens[DeclVersion] + "\" encoding=\"" + encoding
        + "\"" + tokens[DeclClose] + tokens[DeclTrailer] + lineEnd;
}

void xmlostream::WriteDeclaration()
{
    // The declaration must be the very start of the text, so it is refused once something is in
    // out or open.
    if (!out.empty() || !open.empty())
        throw xmlexception(xmlexception::UnexpectedValue);
    out = Declaration();
}

// Hands over the text and leaves out empty for the next document. With a sink set, this is only
// the part not yet put.
std::string xmlostream::TakeText()
{
    if (!open.empty())
        throw xmlexception(xmlexception::UnclosedTags);
    std::string r;
    r.swap(out);
    return r;
}

// Returns a copy and keeps the text, so it can be called again, with or without the declaration.
std::string xmlostream::GetText(bool withDeclaration)
{
    if (!open.empty())
        throw xmlexception(xmlexception::UnclosedTags);
    if (!withDeclaration)
        return out;
    std::string r = Declaration();
    r.reserve(r.size() + out.size());
    r += out;
    return r;
}
