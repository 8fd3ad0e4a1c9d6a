#include "simulator/messagetext.h"

#include <cctype>
#include <vector>

#include "simulator/devicelink.h"

namespace {

constexpr char kMark = '\xae';
constexpr int kMaxDepth = 4;

std::vector<std::string> Steps(const std::string& path)
{
    std::vector<std::string> steps;
    std::string step;
    for (char c : path) {
        if (c == '/') {
            if (!step.empty())
                steps.push_back(step);
            step.clear();
        } else {
            step += c;
        }
    }
    if (!step.empty())
        steps.push_back(step);
    return steps;
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A value of the system information: the steps below "SYSTEM", names
// compared without regard to case ("/TIMES/Date" is "TIMES/DATE").
bool SystemValue(const SimStation& station, std::vector<std::string> steps, std::string& value)
{
    if (!steps.empty() && steps.front() == "OEM")
        steps.erase(steps.begin());
    if (steps.empty())
        return false;
    const SimElement system = SimSystemTree(station);
    const SimElement* node = &system;
    for (const std::string& step : steps) {
        const SimElement* next = nullptr;
        for (const SimElement& child : node->children)
            if (SameName(child.name, step)) {
                next = &child;
                break;
            }
        if (next == nullptr)
            return false;
        node = next;
    }
    if (!node->HasAttr("_"))
        return false;
    value = node->Attr("_");
    return true;
}

// A value of the process image: the element at the steps below "Process".
bool ProcessValue(const SimStation& station, const std::vector<std::string>& steps, std::string& value)
{
    const SimElement process = station.ProcessTree();
    const SimElement* node = &process;
    for (size_t i = 1; i < steps.size() && node; ++i)
        node = node->Child(steps[i]);
    if (node == nullptr || steps.size() < 2 || !node->HasAttr("_"))
        return false;
    value = node->Attr("_");
    return true;
}

bool StoredValue(const SimStation& station, const std::string& path, std::string& value)
{
    SimElement element;
    if (SimStoredElement(station, path, element)) {
        value = element.Attr("_");
        return true;
    }
    // The last step may name an attribute of its parent.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= path.size())
        return false;
    if (!SimStoredElement(station, path.substr(0, slash), element))
        return false;
    const std::string attribute = path.substr(slash + 1);
    if (!element.HasAttr(attribute))
        return false;
    value = element.Attr(attribute);
    return true;
}

std::string Expand(const std::string& text, const SimValueLookup& values, int depth)
{
    std::string result;
    size_t position = 0;
    for (;;) {
        const size_t mark = text.find(kMark, position);
        if (mark == std::string::npos)
            break;
        const size_t end = text.find(';', mark + 1);
        if (end == std::string::npos)
            break;
        result.append(text, position, mark - position);
        std::string value;
        if (depth < kMaxDepth && values && values(text.substr(mark + 1, end - mark - 1), value))
            result += Expand(value, values, depth + 1);
        else
            result.append(text, mark, end + 1 - mark);
        position = end + 1;
    }
    result.append(text, position, std::string::npos);
    return result;
}

}  // namespace

bool SimStoredElement(const SimStation& station, const std::string& path, SimElement& out)
{
    std::vector<std::string> steps = Steps(path);
    if (steps.size() < 2 || steps.front() != "D" || path.compare(0, 3, "/D/") != 0)
        return false;
    steps.erase(steps.begin());
    for (const std::string& database : SimStation::DatabaseNames())
        if (station.ReadValue(database, steps, out))
            return true;
    return false;
}

SimValueLookup SimDeviceValues(const SimStation& station, const SimMessageContext& context)
{
    return [&station, context](const std::string& path, std::string& value) {
        if (auto given = context.values.find(path); given != context.values.end()) {
            value = given->second;
            return true;
        }
        if (path.compare(0, 3, "/D/") == 0)
            return StoredValue(station, path, value);
        const std::vector<std::string> steps = Steps(path);
        if (path.empty() || path[0] != '/' || steps.empty())
            return false;
        if (steps.front() == "TIMES" || steps.front() == "GSM" || steps.front() == "Hardware" || steps.front() == "OEM")
            return SystemValue(station, steps, value);
        if (steps.front() == "Process")
            return ProcessValue(station, steps, value);
        return false;
    };
}

std::string SimExpandReferences(const std::string& text, const SimValueLookup& values)
{
    return Expand(text, values, 0);
}

std::string SimExpandBody(const SimElement& body, const SimValueLookup& values)
{
    // A body held as one value rather than as lines.
    if (body.children.empty() && body.HasAttr("_"))
        return Expand(body.Attr("_"), values, 0);
    std::vector<std::string> lines;
    std::string current;
    bool open = false;  // a piece continues the current line
    for (const SimElement& child : body.children) {
        if (child.name == "E" || child.name == "L") {
            lines.push_back(current + Expand(child.Attr("_"), values, 0));
            current.clear();
            open = false;
        } else if (child.name == "S") {
            current += Expand(child.Attr("_"), values, 0);
            open = true;
        } else if (child.name == "Include") {
            std::string included;
            if (values && values(child.Attr("_"), included)) {
                lines.push_back(current + Expand(included, values, 1));
                current.clear();
                open = false;
            }
        }
    }
    if (open)
        lines.push_back(current);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

SimExpandedMessage SimExpandMessageJob(const SimStation& station, const SimElement& jobTemplate,
                                       const SimMessageContext& context)
{
    const SimValueLookup values = SimDeviceValues(station, context);
    SimExpandedMessage message;
    if (const SimElement* subject = jobTemplate.Child("Subject"))
        message.subject = SimExpandReferences(subject->Attr("_"), values);
    if (const SimElement* body = jobTemplate.Child("Body")) {
        const std::string named = body->Attr("_");
        SimElement element;
        if (named.compare(0, 3, "/D/") != 0)
            message.body = SimExpandReferences(named, values);
        else if (SimStoredElement(station, named, element))
            message.body = SimExpandBody(element, values);
    }
    return message;
}
