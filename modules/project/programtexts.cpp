/*
 * Builds short XML program texts from a variable book and plain strings, and rewrites marked
 * references inside message texts. The builders that take a book first look up the variable by
 * key, then write elements through a local ProgramWriter and return its text. Each call uses its
 * own writer, so nothing is shared between calls. The reference conversion uses no writer and
 * works on a copy of its input.
 */
#include "modules/project/programtexts.h"

#include "core/xml.h"
#include "framework/book.h"
#include "framework/entity.h"

namespace {

// The device reads these texts with its own parser: only the named entities.
class ProgramWriter {
public:
    ProgramWriter() { out.SetEncoding("basic"); }
    // An empty element with its attributes in the order given.
    void Element(const char* name, std::initializer_list<std::pair<const char*, std::string>> attributes)
    {
        out << XmlHead(name);
        for (const auto& [attribute, value] : attributes)
            out << XmlAttr(attribute) << value;
        out << XmlFoot();
    }
    xmlostream out{"\r\n", " "};
    std::string Text() { return out.GetText(false); }
};

// A missing property reads as empty text, which IsNegative takes as not negative and the builders
// write as an empty attribute value.
std::string ValueOf(const Entity& entity, const char* id)
{
    auto property = entity.FindProperty(id);
    return property == entity.end() ? std::string() : property->GetValue();
}

bool IsNegative(const std::string& decimal)
{
    // Read as the C library reads a decimal number: blanks, then a sign.
    size_t at = decimal.find_first_not_of(" \t\r\n\f\v");
    if (at == std::string::npos || decimal[at] != '-')
        return false;
    // Leading zeros are passed over until a nonzero digit decides: "-05" is negative, "-0" is not.
    // The scan ends at the first character that is no digit.
    ++at;
    // "-0" and "-" with no digits are not negative.
    for (; at < decimal.size() && decimal[at] >= '0' && decimal[at] <= '9'; ++at)
        if (decimal[at] != '0')
            return true;
    return false;
}

}  // namespace

std::string ReplaceMarkedReferences(const std::string& text, const std::map<std::string, std::string>& names,
                                    const std::string& open, const std::string& close, const std::string& newOpen,
                                    const std::string& newClose)
{
    std::string result = text;
    // With both markers empty, find would match at the same position again and again and the loop
    // would not end.
    if (open.empty() || close.empty())
        return result;
    size_t position = 0;
    for (;;) {
        size_t start = result.find(open, position);
        if (start == std::string::npos)
            break;
        size_t end = result.find(close, start + open.size());
        if (end == std::string::npos)
            break;
        std::string name = result.substr(start + open.size(), end - start - open.size());
        auto mapped = names.find(name);
        // An unknown name is skipped together with its closing marker, so an opening marker inside
        // that stretch is not tried as a start of its own.
        if (mapped == names.end()) {
            position = end + close.size();
            continue;
        }
        std::string replacement = newOpen + mapped->second + newClose;
        // With A mapped to Speed and new markers { and }, "x[A]y" has start 1 and end 3; three
        // characters give way to seven, and position becomes 8, at the y.
        result.replace(start, end + close.size() - start, replacement);
        position = start + replacement.size();
    }
    return result;
}

std::string BuildVariableCondition(const Book& variables, const std::string& key, const std::string& first,
                                   const std::string& second)
{
    const Entity* variable = variables.FindEntity(key);
    if (variable == nullptr)
        return std::string();
    // One choice serves both comparisons, so the two bounds are compared in the same way. A first
    // bound of "-5" gives GEI and LEI even if the variable's first value is "0".
    bool signedCompare = IsNegative(ValueOf(*variable, "VariableFirstValue")) || IsNegative(first);
    std::string path = ValueOf(*variable, "VariablePath");
    ProgramWriter w;
    w.Element(signedCompare ? "GEI" : "GE", {{"v1", path}, {"v2", first}});
    w.Element(signedCompare ? "LEI" : "LE", {{"v1", path}, {"v2", second}});
    w.Element("ANB", {{"_", std::string()}});
    return w.Text();
}

std::string BuildErrorCondition(const Book& variables, const std::string& key, const std::string& value)
{
    const Entity* variable = variables.FindEntity(key);
    if (variable == nullptr)
        return std::string();
    ProgramWriter w;
    w.Element("LDS", {{"v1", ValueOf(*variable, "VariablePath")}, {"AddInfo", "ErrorCode"}});
    w.Element("LD", {{"v1", value}});
    w.Element("SUB", {});
    return w.Text();
}

std::string BuildSendMailJob(const std::string& path, const std::string& name, const std::string& errorHandler,
                             int confirmationId, const std::string& timeout)
{
    ProgramWriter w;
    // The element stays open here so that the handler elements below become its children; the
    // XmlFoot at the end closes it.
    w.out << XmlHead("SendMail") << XmlAttr("_") << (path + "/" + name);
    if (!errorHandler.empty() && errorHandler != "None") {
        w.Element("OnError", {{"_", errorHandler}});
        // A negative id leaves out all three elements, and the timeout argument then goes unused.
        if (confirmationId >= 0) {
            w.Element("OnTimeout", {{"_", errorHandler}});
            w.Element("ConfirmID", {{"_", std::to_string(confirmationId)}});
            w.Element("Timeout", {{"_", timeout}});
        }
    }
    w.out << XmlFoot();
    return w.Text();
}

std::string BuildSetVariableJob(const Book& variables, const std::string& key, const std::string& value)
{
    const Entity* variable = variables.FindEntity(key);
    if (variable == nullptr)
        return std::string();
    ProgramWriter w;
    w.Element("Set", {{"_", ValueOf(*variable, "VariablePath")}, {"value", value}});
    return w.Text();
}
