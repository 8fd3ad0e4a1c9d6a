// Syntax table, code tables and the XML writer.
#include <charconv>
#include <memory>

#include "core/xml_tables.h"

// ---------------------------------------------------------------- syntax table

xmlstream::xmlstream()
    : tokens{"<",  ">",    "</",  ">",   "/>",  "\"", "\"", "=", " \t\n\r", " ",
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_.-:0123456789",
             "<?", "?>", "<!--", "-->", "xml", "", "1.0"} {}

xmlstream::~xmlstream() = default;

// ---------------------------------------------------------------- code tables

namespace {

const char kHex[] = "0123456789abcdef";

// Entity names in table order: BASIC, then the character references.
std::vector<std::pair<std::string, unsigned char>> BasicNames() {
    return {{"apos", 0x27}, {"amp", 0x26}, {"lt", 0x3C}, {"gt", 0x3E}, {"quot", 0x22}};
}

std::vector<std::pair<std::string, unsigned char>> CodeNames() {
    std::vector<std::pair<std::string, unsigned char>> names;
    for (int b = 0x01; b <= 0x0F; ++b) {
        names.push_back({std::string("#x0") + kHex[b], static_cast<unsigned char>(b)});
        names.push_back({std::string("#x") + kHex[b], static_cast<unsigned char>(b)});
    }
    for (int b = 0xA1; b <= 0xFF; ++b) {
        if (b == 0xAD)
            continue;
        names.push_back({std::string("#x") + kHex[b >> 4] + kHex[b & 15], static_cast<unsigned char>(b)});
    }
    return names;
}

XmlDecodeTable MakeDecode(const std::vector<std::pair<std::string, unsigned char>>& names) {
    XmlDecodeTable t;
    for (const auto& [n, b] : names)
        t.entities.emplace(n, b);
    return t;
}

XmlWriteTable MakeWrite(const std::vector<std::pair<std::string, unsigned char>>& names) {
    XmlWriteTable t;
    for (const auto& [n, b] : names)
        t.entry[b] = "&" + n + ";";  // a later name replaces an earlier one
    return t;
}

}  // namespace

const XmlDecodeTable* XmlDecodeTable::Find(const std::string& registryName) {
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

const XmlWriteTable* XmlWriteTable::Find(const std::string& registryName) {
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

xmlostream::xmlostream(const std::string& le, const std::string& ind) : indent(ind), lineEnd(le) {
    basic = XmlWriteTable::Find("basic");
    SetEncoding("iso-8859-1");
}

xmlostream::~xmlostream() = default;

void xmlostream::SetEncoding(const std::string& name) {
    const XmlWriteTable* t = XmlWriteTable::Find(name);
    if (!t)
        throw xmlexception(xmlexception::UnknownCodeTable);
    selected = t;
    encoding = name;
    for (int b = 0; b < 256; ++b) {
        const std::string& s = basic->entry[b].empty() ? selected->entry[b] : basic->entry[b];
        escape[b] = &s;
    }
}

void xmlostream::Indent(int k) {
    if (indent.empty())
        return;
    for (int n = static_cast<int>(open.size()) + k; n > 0; --n)
        out += indent;
}

void xmlostream::OpenTag(const std::string& name, int kind) {
    if (pending) {
        out += tokens[TagClose];
        out += lineEnd;
        pending = false;
    }
    Indent(0);
    out += tokens[TagOpen];
    out += name;
    pending = true;
    open.push_back(Open{name, kind, true});
}

void xmlostream::StartAttr(const std::string& name) {
    out += tokens[Blank];
    out += name;
    open.push_back(Open{name, xmltag_def::KindAttr, false});
}

void xmlostream::Close() {
    if (open.empty())
        return;
    if (pending) {
        out += open.back().writer ? tokens[EmptyClose] : tokens[TagClose];
        out += lineEnd;
        pending = false;
    } else {
        Indent(-1);
        out += tokens[FootOpen];
        out += open.back().name;
        out += tokens[FootClose];
        out += lineEnd;
    }
    open.pop_back();
}

void xmlostream::AppendEscaped(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    for (; p != end; ++p) {
        const std::string& e = *escape[static_cast<unsigned char>(*p)];
        if (e.empty())
            continue;
        out.append(run, p);
        out += e;
        run = p + 1;
    }
    out.append(run, end);
}

void xmlostream::WriteAttribute(const std::string& name, const std::string& value) {
    out += tokens[Blank];
    out += name;
    out += tokens[Equals];
    out += tokens[QuoteOpen];
    AppendEscaped(value);
    out += tokens[QuoteClose];
}

void xmlostream::Value(const std::string& value) {
    if (open.empty())
        throw xmlexception(xmlexception::UnexpectedValue);
    int kind = open.back().kind;
    switch (kind) {
    case xmltag_def::KindHead:
    case xmltag_def::KindElem:
        if (pending) {
            out += tokens[TagClose];
            out += lineEnd;
            pending = false;
        }
        Indent(0);
        AppendEscaped(value);
        out += lineEnd;
        if (kind == xmltag_def::KindElem)
            Close();
        break;
    case xmltag_def::KindAttr:
        out += tokens[Equals];
        out += tokens[QuoteOpen];
        AppendEscaped(value);
        out += tokens[QuoteClose];
        open.pop_back();
        break;
    default:
        throw xmlexception(xmlexception::UnexpectedValue);
    }
}

xmlostream& xmlostream::operator<<(xmltag_def* raw) {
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

xmlostream& xmlostream::operator<<(const char* value) {
    Value(value ? std::string(value) : std::string());
    return *this;
}

xmlostream& xmlostream::operator<<(const std::string& value) {
    Value(value);
    return *this;
}

xmlostream& xmlostream::operator<<(int value) {
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    Value(std::string(buf, res.ptr));
    return *this;
}

xmlostream& xmlostream::operator<<(bool value) {
    Value(value ? "1" : "0");
    return *this;
}

std::string xmlostream::Escape(const std::string& text) const {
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

std::string xmlostream::GetText(bool withDeclaration) {
    if (!open.empty())
        throw xmlexception(xmlexception::UnclosedTags);
    if (!withDeclaration)
        return out;
    std::string r = tokens[DeclOpen] + tokens[DeclName] + " version=\"" + tokens[DeclVersion] +
                    "\" encoding=\"" + encoding + "\"" + tokens[DeclClose] + tokens[DeclTrailer] + lineEnd;
    r.reserve(r.size() + out.size());
    r += out;
    return r;
}
