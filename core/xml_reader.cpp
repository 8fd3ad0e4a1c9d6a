// The XML document: parser, entity decoding, cursor reads, paths and
// serialisation of a tree.
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <istream>
#include <memory>
#include <utility>

#include "core/xml_tables.h"

namespace {

// Elements nest at most this deep; deeper input is refused (code 16) instead
// of exhausting the stack.
constexpr int kMaxDepth = 512;

inline bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct NameTable {
    bool is[256] = {};
    NameTable()
    {
        for (const char* p = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_.-:0123456789"; *p; ++p)
            is[static_cast<unsigned char>(*p)] = true;
    }
};
const NameTable kNames;

inline bool IsNameChar(char c) { return kNames.is[static_cast<unsigned char>(c)]; }

}  // namespace

// ---------------------------------------------------------------- parser

// Works on the text in place with one position; the text ends at its first
// zero byte.  With decode set, texts are decoded as they are read, while they
// are still in the cache, with the code table selected at that moment; a text
// that does not decode is left raw and listed.
class xmlistream::Parser {
public:
    Parser(xmlistream& d, const std::string& text, bool decode) : doc(d), p(text.c_str()), decode(decode) { }

    // Parses items into the root until one fails.
    void Document()
    {
        Declaration decl;
        while (Item(doc.root, 0, decl)) { }
    }

private:
    bool SkipWhite()
    {
        size_t start = pos;
        while (IsWhite(p[pos]))
            ++pos;
        return pos != start;
    }

    // Matches a token character by character, skipping whitespace before
    // each; on a mismatch the position moves back by the characters matched
    // (skipped whitespace is not given back).
    bool Match(const char* token)
    {
        size_t matched = 0;
        for (const char* t = token; *t; ++t) {
            SkipWhite();
            if (p[pos] != *t) {
                pos -= matched;
                return false;
            }
            ++pos;
            ++matched;
        }
        return true;
    }

    bool MatchChar(char c)
    {
        SkipWhite();
        if (p[pos] != c)
            return false;
        ++pos;
        return true;
    }

    std::string_view Name()
    {
        SkipWhite();
        size_t start = pos;
        while (IsNameChar(p[pos]))
            ++pos;
        return std::string_view(p + start, pos - start);
    }

    bool Attribute(xmltag* element)
    {
        const std::string_view name = Name();
        if (name.empty())
            return false;
        auto attr = std::make_unique<xmltag>(xmltag_def::KindAttr, element, name);
        if (MatchChar('=')) {
            if (MatchChar('"')) {
                size_t start = pos;
                bool amp = false;
                while (p[pos] != '"') {
                    if (p[pos] == 0)
                        throw xmlexception(xmlexception::QuoteExpected);
                    amp |= p[pos] == '&';
                    ++pos;
                }
                if (!amp) {
                    attr->text.assign(p + start, pos - start);
                } else if (element->markup || !DecodeNow(p + start, pos - start, attr->text)) {
                    // A declaration's attributes stay raw until the end: its
                    // encoding is selected by the text as written.
                    attr->text.assign(p + start, pos - start);
                    withEntities.push_back(attr.get());
                }
                ++pos;
            } else {
                size_t start = pos;
                while (IsNameChar(p[pos]))
                    ++pos;
                attr->text.assign(p + start, pos - start);
            }
        }
        element->AddChild(attr.release());
        return true;
    }

    // Element text: runs of whitespace become one blank; leading whitespace
    // and whitespace before markup are dropped.
    bool Text(xmltag* node, bool& amp)
    {
        SkipWhite();
        std::string& text = node->text;
        for (;;) {
            size_t start = pos;
            while (p[pos] != '<' && p[pos] != 0 && !IsWhite(p[pos])) {
                amp |= p[pos] == '&';
                ++pos;
            }
            text.append(p + start, pos - start);
            if (p[pos] == '<' || p[pos] == 0)
                break;
            SkipWhite();
            if (p[pos] != '<')
                text += ' ';
        }
        return !text.empty();
    }

    // What the declaration check of one parent has found so far: once the
    // parent has a child "xml", it is the first one for good, and its
    // "encoding" child is what every later check selects again.
    struct Declaration {
        bool found = false;
        const XmlDecodeTable* table = nullptr;
    };

    bool Item(xmltag* parent, int depth, Declaration& decl)
    {
        size_t start = pos;
        auto node = std::make_unique<xmltag>(xmltag_def::KindElem, parent, std::string_view());
        const char* endToken;
        bool mayContent = false;
        if (Match("<?")) {
            node->markup = true;
            endToken = "?>";
        } else if (Match("<!--")) {
            while (!Match("-->")) {
                if (p[pos] == 0)
                    throw xmlexception(xmlexception::UnexpectedEnd);
                ++pos;
            }
            node->markup = true;
            Add(parent, std::move(node), decl);
            return true;
        } else if (Match("<")) {
            endToken = ">";
            mayContent = true;
        } else {
            pos = start;
            return false;
        }

        node->name = Name();
        if (node->name.empty()) {
            pos = start;
            return false;
        }
        while (Attribute(node.get())) { }
        bool content;
        if (Match(endToken))
            content = mayContent;
        else if (mayContent && Match("/>"))
            content = false;
        else
            throw xmlexception(xmlexception::NestedBrackets);

        if (content) {
            if (depth >= kMaxDepth)
                throw xmlexception(xmlexception::BadSequence);
            Declaration inner;
            bool amp = false;
            for (;;) {
                size_t mark = pos;
                if (!Text(node.get(), amp))
                    Item(node.get(), depth + 1, inner);
                if (Match("</")) {
                    if (Name().empty())
                        throw xmlexception(xmlexception::NamelessFoot);
                    if (!Match(">"))
                        throw xmlexception(xmlexception::NestedBrackets);
                    break;
                }
                if (pos == mark)
                    throw xmlexception(xmlexception::BadSequence);
            }
            if (amp) {
                if (DecodeNow(node->text.data(), node->text.size(), scratch))
                    node->text.assign(scratch);
                else
                    withEntities.push_back(node.get());
            }
        }
        Add(parent, std::move(node), decl);
        return true;
    }

    // Adds the node, then the declaration check: when the parent has a child
    // "xml" with a child "encoding", that encoding is selected.
    void Add(xmltag* parent, std::unique_ptr<xmltag> node, Declaration& decl)
    {
        xmltag* added = node.release();
        parent->AddChild(added);
        if (!decl.found && added->name == doc.tokens[DeclName]) {
            decl.found = true;
            if (const xmltag* encoding = added->FindChild("encoding")) {
                doc.SetEncoding(encoding->text);
                decl.table = doc.selected;
            }
        }
        if (decl.table)
            doc.selected = decl.table;
    }

    // Decodes a text with the code table selected now; false when it must be
    // left raw.
    bool DecodeNow(const char* text, size_t size, std::string& out)
    {
        if (!decode)
            return false;
        bool usedTable = false;
        if (!doc.DecodeRange(text, size, out, doc.selected, usedTable))
            return false;
        if (usedTable) {
            if (!tableUsed)
                tableUsed = doc.selected;
            else if (tableUsed != doc.selected)
                tablesMixed = true;
        }
        decodedAny = true;
        return true;
    }

    xmlistream& doc;
    const char* p;
    size_t pos = 0;
    const bool decode;
    std::string scratch;

public:
    // The nodes whose text holds a "&" and is still raw, in the order they
    // were read.  Valid once the document has been parsed whole.
    std::vector<xmltag*> withEntities;
    // Whether a text was decoded while parsing; the code table it took names
    // from (null when only BASIC ones), and whether texts took them from
    // different tables.
    bool decodedAny = false;
    const XmlDecodeTable* tableUsed = nullptr;
    bool tablesMixed = false;
};

// ---------------------------------------------------------------- document

xmlistream::xmlistream()
    : root(new xmltag(xmltag_def::KindRoot, nullptr, std::string())),
      cursor(root),
      selected(XmlDecodeTable::Find("ISO-8859-1")),
      basic(XmlDecodeTable::Find("BASIC"))
{
}

xmlistream::xmlistream(const std::string& text) : xmlistream()
{
    if (!text.empty())
        Parse(text);
}

xmlistream::xmlistream(const xmltag* node) : xmlistream()
{
    if (node) {
        delete root;
        root = nullptr;
        root = new xmltag(*node);
        cursor = root;
    }
}

xmlistream::xmlistream(std::istream& in) : xmlistream() { Read(in); }

xmlistream::xmlistream(const xmlistream& other) : xmlistream()
{
    delete root;
    root = nullptr;
    root = new xmltag(*other.root);
    root->ResetCursors();
    cursor = root;
}

xmlistream& xmlistream::operator=(const xmlistream& other)
{
    if (this == &other)
        return *this;
    xmlstream::operator=(other);
    auto* copy = new xmltag(*other.root);
    delete root;
    root = copy;
    cursor = root;
    return *this;
}

xmlistream::~xmlistream() { delete root; }

xmltag* xmlistream::Clear()
{
    root->Clear(true);
    cursor = root;
    return root;
}

void xmlistream::Rewind()
{
    root->ResetCursors();
    cursor = root;
}

void xmlistream::SwapTree(xmlistream& other) noexcept
{
    std::swap(root, other.root);
    std::swap(cursor, other.cursor);
}

void xmlistream::SetEncoding(const std::string& name)
{
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const XmlDecodeTable* t = XmlDecodeTable::Find(upper);
    if (!t)
        throw xmlexception(xmlexception::UnknownCodeTable);
    selected = t;
}

void xmlistream::Parse(const std::string& text)
{
    const XmlDecodeTable* initial = selected;
    Clear();
    {
        Parser parser(*this, text, true);
        bool failed = false;
        try {
            parser.Document();
        } catch (...) {
            if (!parser.decodedAny) {
                cursor = root;
                throw;
            }
            failed = true;
        }
        // Texts decoded while parsing are right only if they took their names
        // from the table selected in the end.
        bool tableKept = !parser.tablesMixed && (!parser.tableUsed || parser.tableUsed == selected);
        if (!failed && tableKept) {
            if (DecodeParsed(parser.withEntities))
                return;
            if (!parser.decodedAny) {
                DecodeEntities(root);  // throws the failure it meets first
                return;
            }
        }
    }
    // A failure after texts were decoded while parsing (rare): parse again
    // keeping every text raw, so that the tree, the error and which texts stay
    // raw are those of decoding the whole tree after the parse.
    selected = initial;
    Clear();
    Parser raw(*this, text, false);
    try {
        raw.Document();
    } catch (...) {
        cursor = root;
        throw;
    }
    DecodeEntities(root);
}

void xmlistream::Read(std::istream& in)
{
    Clear();
    if (!in.good())
        return;
    std::string all, line;
    while (std::getline(in, line))
        all += line;
    if (!all.empty())
        Parse(all);
}

// ---------------------------------------------------------------- entities

int xmlistream::Decode(const std::string& text, size_t amp, std::string& out, std::string& unknown) const
{
    out.reserve(text.size());
    out.append(text, 0, amp);
    while (amp != std::string::npos) {
        size_t semi = text.find(';', amp + 1);
        if (semi == std::string::npos)
            return xmlexception::EntityWithoutSemicolon;
        std::string_view name(text.data() + amp + 1, semi - amp - 1);
        int byte = BasicEntity(name);
        if (byte < 0)
            if (auto sel = selected->entities.find(name); sel != selected->entities.end())
                byte = sel->second;
        if (byte < 0) {
            unknown.assign(name);
            return xmlexception::UnknownEntity;
        }
        out += static_cast<char>(byte);
        size_t next = semi + 1;
        amp = text.find('&', next);
        out.append(text, next, amp == std::string::npos ? std::string::npos : amp - next);
    }
    return 0;
}

int xmlistream::BasicEntity(std::string_view name) const
{
    // The five names without a look-up, as nearly every entity is one of them.
    if (name == "amp")
        return '&';
    if (name == "lt")
        return '<';
    if (name == "gt")
        return '>';
    if (name == "quot")
        return '"';
    if (name == "apos")
        return '\'';
    if (auto it = basic->entities.find(name); it != basic->entities.end())
        return it->second;
    return -1;
}

bool xmlistream::DecodeRange(const char* text, size_t size, std::string& out, const XmlDecodeTable* table,
                             bool& usedTable) const
{
    out.clear();
    const char* end = text + size;
    const char* run = text;
    for (;;) {
        const auto* amp = static_cast<const char*>(std::memchr(run, '&', static_cast<size_t>(end - run)));
        if (!amp) {
            out.append(run, static_cast<size_t>(end - run));
            return true;
        }
        out.append(run, static_cast<size_t>(amp - run));
        const auto* semi = static_cast<const char*>(std::memchr(amp + 1, ';', static_cast<size_t>(end - amp - 1)));
        if (!semi)
            return false;
        std::string_view name(amp + 1, static_cast<size_t>(semi - amp - 1));
        int byte = BasicEntity(name);
        if (byte < 0 && table) {
            if (auto it = table->entities.find(name); it != table->entities.end()) {
                byte = it->second;
                usedTable = true;
            }
        }
        if (byte < 0)
            return false;
        out += static_cast<char>(byte);
        run = semi + 1;
    }
}

void xmlistream::DecodeText(std::string& text) const
{
    size_t amp = text.find('&');
    if (amp == std::string::npos)
        return;
    std::string out, unknown;
    if (int code = Decode(text, amp, out, unknown))
        throw xmlexception(code, unknown);
    text.swap(out);
}

bool xmlistream::DecodeParsed(const std::vector<xmltag*>& nodes)
{
    // No text changes before all are decoded: should one fail, the caller
    // decodes the whole tree in its own order instead.
    std::vector<std::string> decoded(nodes.size());
    std::string unknown;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (Decode(nodes[i]->text, nodes[i]->text.find('&'), decoded[i], unknown) != 0)
            return false;
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i]->text.swap(decoded[i]);
    return true;
}

void xmlistream::DecodeEntities(xmltag* node)
{
    if (!node)
        return;
    // Depth first in name order, each node's own text before its children's;
    // an explicit stack keeps deep trees off the call stack.
    std::vector<xmltag*> stack{node};
    while (!stack.empty()) {
        xmltag* n = stack.back();
        stack.pop_back();
        DecodeText(n->text);
        if (!n->kids)
            continue;
        xmlchildmap& byName = n->kids->byName;
        for (auto it = byName.end(); it != byName.begin();)
            stack.push_back((--it)->second);
    }
}

// ---------------------------------------------------------------- cursor reads

xmlistream& xmlistream::operator>>(xmltag_def* raw)
{
    std::unique_ptr<xmltag_def> item(raw);
    if (!item)
        throw xmlexception(xmlexception::UnexpectedTag);
    switch (item->kind) {
    case xmltag_def::KindHead:
    case xmltag_def::KindAttr:
    case xmltag_def::KindElem: {
        xmltag* next = cursor->NextChild(item->name);
        next->returnFlag = item->kind != xmltag_def::KindHead;
        next->SetDefaultText(item->defaultText);
        cursor = next;
        break;
    }
    case xmltag_def::KindFoot:
        if (!cursor->parent)
            throw xmlexception(xmlexception::UndershootsRoot);
        cursor = cursor->parent;
        break;
    case xmltag_def::KindChild: {
        if (!item->children)
            throw xmlexception(xmlexception::UnknownError);
        const auto& entry = **item->children;
        cursor = entry.second;
        cursor->returnFlag = false;
        if (item->nameOut)
            *item->nameOut = entry.first;
        break;
    }
    default:
        throw xmlexception(xmlexception::UnexpectedTag);
    }
    return *this;
}

xmlistream& xmlistream::operator>>(std::string& value)
{
    value = cursor->kind == xmltag_def::KindPlaceholder ? cursor->DefaultText() : cursor->text;
    if (cursor->returnFlag && cursor->parent)
        cursor = cursor->parent;
    return *this;
}

namespace {

// Number texts as the C functions read them, but independent of the locale.
const char* SkipSpace(const char* s)
{
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    return s;
}

// Leading sign and decimal digits, saturating at the given limit.
const char* Digits(const char* s, unsigned long long limit, unsigned long long& magnitude, bool& negative)
{
    s = SkipSpace(s);
    negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    magnitude = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        unsigned d = static_cast<unsigned>(*s - '0');
        magnitude = magnitude > (limit - d) / 10 ? limit : magnitude * 10 + d;
    }
    return s;
}

int ToInt(const std::string& text)
{
    unsigned long long m;
    bool neg;
    Digits(text.c_str(), static_cast<unsigned long long>(INT_MAX) + 1, m, neg);
    if (neg)
        return m > static_cast<unsigned long long>(INT_MAX) ? INT_MIN : -static_cast<int>(m);
    return m > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(m);
}

unsigned ToUnsigned(const std::string& text)
{
    unsigned long long m;
    bool neg;
    // 32 bits as the device texts expect, saturating like strtoul.
    Digits(text.c_str(), UINT_MAX, m, neg);
    unsigned v = static_cast<unsigned>(m);
    if (neg && m != UINT_MAX)
        v = 0U - v;  // strtoul negates in the unsigned type
    return v;
}

double ToDouble(const std::string& text)
{
    const char* s = SkipSpace(text.c_str());
    bool neg = false;
    if (*s == '+' || *s == '-')
        neg = *s++ == '-';
    if (*s == '-' || *s == '+')
        return 0.0;
    double v = 0.0;
    const char* end = s + std::strlen(s);
    std::chars_format fmt = std::chars_format::general;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        fmt = std::chars_format::hex;
        s += 2;
    }
    auto res = std::from_chars(s, end, v, fmt);
    if (res.ec == std::errc::invalid_argument)
        return 0.0;
    return neg ? -v : v;
}

}  // namespace

xmlistream& xmlistream::operator>>(int& value)
{
    std::string s;
    *this >> s;
    value = ToInt(s);
    return *this;
}

xmlistream& xmlistream::operator>>(bool& value)
{
    std::string s;
    *this >> s;
    value = ToInt(s) != 0;
    return *this;
}

xmlistream& xmlistream::operator>>(unsigned& value)
{
    std::string s;
    *this >> s;
    value = ToUnsigned(s);
    return *this;
}

xmlistream& xmlistream::operator>>(double& value)
{
    std::string s;
    *this >> s;
    value = ToDouble(s);
    return *this;
}

bool xmlistream::HasNext(const std::string& name) const { return cursor->HasNext(name); }

xmlchild_iterator xmlistream::Find(const std::string& name)
{
    xmlchildmap& children = cursor->ChildrenByName();
    auto it = children.lower_bound(name);
    if (it != children.end() && it->first != name)
        it = children.end();
    return it;
}

xmlchild_iterator xmlistream::ChildrenBegin() { return cursor->ChildrenByName().begin(); }

xmlchild_iterator xmlistream::ChildrenEnd() { return cursor->ChildrenByName().end(); }

// ---------------------------------------------------------------- paths

xmltag* xmlistream::FindPath(const std::string& path) { return cursor->FindPath(path); }

const xmltag* xmlistream::FindPathConst(const std::string& path) const { return cursor->FindPath(path); }

xmltag* xmlistream::FindOrCreate(const std::string& path, bool asAttribute, bool create)
{
    return cursor->FindOrCreatePath(path, asAttribute, create);
}

xmltag* xmlistream::SetValue(const std::string& path, const std::string& value, bool asAttribute, bool create)
{
    xmltag* node = FindOrCreate(path, asAttribute, create);
    if (node)
        node->text = value;
    return node;
}

const std::string& xmlistream::GetValue(const std::string& path) const
{
    static const std::string empty;
    // With create unset the path walk is the same as FindPath's.
    const xmltag* node = cursor->FindPath(path);
    return node ? node->text : empty;
}

bool xmlistream::InsertCopy(const std::string& path, const xmlistream& source, bool create)
{
    if (path.empty() || path.back() != '/')
        return false;
    // Copying a document into itself works on a snapshot of the source.
    std::unique_ptr<xmltag> snapshot;
    const xmltag* from = source.cursor;
    if (&source == this) {
        snapshot = std::make_unique<xmltag>(*source.cursor);
        from = snapshot.get();
    }
    for (const xmltag* k : from->Children()) {
        xmltag* target = FindOrCreate(path + k->name, k->kind == xmltag_def::KindAttr, create);
        if (!target)
            continue;
        // A cursor inside the replaced children moves up to the target.
        for (xmltag* c = cursor; c; c = c->parent)
            if (c->parent == target) {
                cursor = target;
                break;
            }
        target->Clear(true);
        for (const xmltag* c : k->Children())
            target->AddChild(new xmltag(*c));
    }
    return true;
}

bool xmlistream::Remove(xmltag* node, bool destroy)
{
    if (!node || !node->parent)
        return false;
    xmltag* parent = node->parent;
    bool insideRemoved = false;
    for (const xmltag* c = cursor; c; c = c->parent)
        if (c == node) {
            insideRemoved = true;
            break;
        }
    if (!parent->RemoveChild(node, destroy))
        return false;
    if (insideRemoved && destroy)
        cursor = parent;
    return true;
}

// ---------------------------------------------------------------- serialisation

void xmlistream::WriteTag(xmlostream& out, const xmltag* node)
{
    // Nameless nodes (comments, a root) would give a tag the reader refuses.
    if (!node || node->name.empty())
        return;
    out.WriteTree(node);
}

void xmlistream::WriteChild(xmlostream& out, xmlchildmap::const_iterator child) { WriteTag(out, child->second); }

namespace {

// The document element below the node: its first child in name order that is
// neither the declaration nor a comment.
void WriteDocumentBelow(xmlostream& out, const xmltag* node)
{
    for (const auto& [name, child] : node->ChildrenByName())
        if (!child->markup && !name.empty()) {
            xmlistream::WriteTag(out, child);
            return;
        }
}

std::string DocumentText(const xmltag* node)
{
    xmlostream out("\n", " ");
    out.WriteDeclaration();
    WriteDocumentBelow(out, node);
    return out.TakeText();
}

}  // namespace

void xmlistream::WriteDocument(xmlostream& out) const { WriteDocumentBelow(out, cursor); }

std::string xmlistream::ToString() const { return DocumentText(cursor); }

std::string xmlistream::ToStringFromRoot() const { return DocumentText(root); }

bool xmlistream::IsEqual(const xmlistream& other) const
{
    bool empty = !root->HasChildren();
    bool otherEmpty = !other.root->HasChildren();
    if (empty || otherEmpty)
        return empty && otherEmpty;
    return ToString() == other.ToString();
}
