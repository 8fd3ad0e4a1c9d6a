/*
 * Fills the value references in the texts of a message the simulated device sends. Expanding a job
 * takes the template's subject and body, builds one lookup over the context values and the
 * station, and expands each text recursively: a found value is expanded in its turn, except a
 * message value, which goes in as it is. A budget handed by reference through the recursion limits
 * the bytes and lookups of one expansion. Stored and process values are read under the station's
 * lock and copied out, so the expansion itself runs without that lock.
 */
#include "simulator/messagetext.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <vector>

#include "simulator/devicelink.h"

namespace {

constexpr char kMark = '\xae';
constexpr int kMaxDepth = 4;

// Repeated, leading and trailing slashes leave no empty step: "/D//USER/" gives "D" and "USER". A
// caller that needs the leading slash must test the path itself.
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
    // OEM is dropped before the walk, so "/OEM/Firmware/Version" is looked up as Firmware,
    // Version; "/OEM" alone leaves no step and has no value.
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

// A value of the process image: the element at the steps below "Process",
// read where it lies.
bool ProcessValue(const SimStation& station, const std::vector<std::string>& steps, std::string& value)
{
    // The first step is "Process" itself and is dropped below; without a name after it the root of
    // the process tree would be read.
    if (steps.size() < 2)
        return false;
    bool has = false;
    station.VisitProcessValue(std::vector<std::string>(steps.begin() + 1, steps.end()), [&](const SimElement& node) {
        has = node.HasAttr("_");
        if (has)
            value = node.Attr("_");
    });
    return has;
}

// Hands the element of the stored configuration at a "/D/..." path to
// `read` where it lies (the first database that has it); false when there is
// none.
bool VisitStored(const SimStation& station, const std::string& path, const std::function<void(const SimElement&)>& read)
{
    std::vector<std::string> steps = Steps(path);
    // Steps drops the slashes, so without the comparison "D/USER/x" would pass as a stored path
    // too.
    if (steps.size() < 2 || steps.front() != "D" || path.compare(0, 3, "/D/") != 0)
        return false;
    steps.erase(steps.begin());
    // `read` runs while the station holds its lock, which is not recursive, so it may copy values
    // out but must not call a locking method of the station.
    for (const std::string& database : SimStation::DatabaseNames())
        if (station.VisitValue(database, steps, read))
            return true;
    return false;
}

// A stored value, read without a copy of its element (the element may be a
// large one, and a text may refer to it thousands of times).
bool StoredValue(const SimStation& station, const std::string& path, std::string& value)
{
    // An element at the full path wins over an attribute of its parent with the same name.
    if (VisitStored(station, path, [&](const SimElement& element) { value = element.Attr("_"); }))
        return true;
    // The last step may name an attribute of its parent.
    const size_t slash = path.rfind('/');
    // For "/D/USER/Item/Name" the second try reads the attribute "Name" of the element
    // "/D/USER/Item"; a path that ends in a slash names no attribute.
    if (slash == std::string::npos || slash + 1 >= path.size())
        return false;
    const std::string attribute = path.substr(slash + 1);
    bool has = false;
    VisitStored(station, path.substr(0, slash), [&](const SimElement& element) {
        has = element.HasAttr(attribute);
        if (has)
            value = element.Attr(attribute);
    });
    return has;
}

// One expansion: what it may still add, and whether it had to stop.
struct Budget {
    std::size_t bytes = kSimMaxExpandedBytes;
    int references = kSimMaxExpandedReferences;
    bool cut = false;

    // Requires from <= text.size(), since the subtraction is unsigned; a count of npos means the
    // rest. With 10 bytes left, a piece of 25 adds its first 10, leaves 0 and sets `cut`; a piece
    // of exactly 10 fits and does not set it.
    void Append(std::string& to, const std::string& text, size_t from, size_t count)
    {
        count = std::min(count, text.size() - from);
        if (count > bytes) {
            count = bytes;
            cut = true;
        }
        to.append(text, from, count);
        bytes -= count;
    }
};

// A value of the message or event being handled: inserted as it is.
bool IsMessageValue(const std::string& path) { return path.compare(0, 2, "~/") == 0; }

// Appends the expansion of `text` to `result`. Depth is 0 for the caller's own text and grows by
// one for a value inside a value. If the value at /D/USER/A is "x" followed by a reference to
// /D/USER/A, a text holding that reference gives "xxxx" and then the reference itself: depths 1 to
// 4 add one "x" each, and depth 4 copies the reference as text.
void Expand(const std::string& text, const SimValueLookup& values, int depth, Budget& budget, std::string& result)
{
    size_t position = 0;
    while (!budget.cut) {
        const size_t mark = text.find(kMark, position);
        if (mark == std::string::npos)
            break;
        const size_t end = text.find(';', mark + 1);
        if (end == std::string::npos)
            break;
        budget.Append(result, text, position, mark - position);
        // Moved past the ";" first, so that whichever branch follows, the scan goes on in this
        // text and not in what was inserted.
        position = end + 1;
        if (budget.cut)
            return;
        const std::string path = text.substr(mark + 1, end - mark - 1);
        std::string value;
        // At the depth limit, or with an empty lookup function, the reference is copied whole and
        // uses up no lookup.
        if (depth >= kMaxDepth || !values) {
            budget.Append(result, text, mark, end + 1 - mark);
            continue;
        }
        if (budget.references == 0) {
            budget.cut = true;
            return;
        }
        // Counted before the lookup, so a reference without a value uses up one of the 4096 too.
        --budget.references;
        if (!values(path, value))
            budget.Append(result, text, mark, end + 1 - mark);
        else if (IsMessageValue(path))
            budget.Append(result, value, 0, value.size());
        else
            Expand(value, values, depth + 1, budget, result);
    }
    // Adds the tail once no complete reference is left, including a mark with no ";" after it.
    if (!budget.cut)
        budget.Append(result, text, position, std::string::npos);
}

std::string Expand(const std::string& text, const SimValueLookup& values, int depth, Budget& budget)
{
    std::string result;
    Expand(text, values, depth, budget, result);
    return result;
}

}  // namespace

bool SimStoredElement(const SimStation& station, const std::string& path, SimElement& out)
{
    return VisitStored(station, path, [&](const SimElement& element) { out = element; });
}

SimValueLookup SimDeviceValues(const SimStation& station, const SimMessageContext& context)
{
    // The station is captured by reference and must outlive the returned function; the context is
    // copied, so the caller's own may go.
    return [&station, context](const std::string& path, std::string& value) {
        if (auto given = context.values.find(path); given != context.values.end()) {
            value = given->second;
            return true;
        }
        if (path.compare(0, 3, "/D/") == 0)
            return StoredValue(station, path, value);
        const std::vector<std::string> steps = Steps(path);
        // A "~/" path that the context does not hold ends here, as it does not start with a slash.
        if (path.empty() || path[0] != '/' || steps.empty())
            return false;
        if (steps.front() == "TIMES" || steps.front() == "GSM" || steps.front() == "Hardware" || steps.front() == "OEM")
            return SystemValue(station, steps, value);
        if (steps.front() == "Process")
            return ProcessValue(station, steps, value);
        return false;
    };
}

std::string SimExpandReferences(const std::string& text, const SimValueLookup& values, bool* cut)
{
    Budget budget;
    std::string result = Expand(text, values, 0, budget);
    if (cut)
        *cut = budget.cut;
    return result;
}

std::string SimExpandBody(const SimElement& body, const SimValueLookup& values, bool* cut)
{
    Budget budget;
    // Reads `cut` when it runs, after its argument was expanded, so the flag covers the whole
    // body.
    auto done = [&](std::string text) {
        if (cut)
            *cut = budget.cut;
        return text;
    };
    // A body held as one value rather than as lines.
    if (body.children.empty() && body.HasAttr("_"))
        return done(Expand(body.Attr("_"), values, 0, budget));
    std::vector<std::string> lines;
    std::string current;
    bool open = false;  // a piece continues the current line
    for (const SimElement& child : body.children) {
        if (budget.cut)
            break;
        if (child.name == "E" || child.name == "L") {
            // An "S" with "a" followed by an "E" with "b" gives the single line "ab"; the "E" or
            // "L" closes the line.
            lines.push_back(current + Expand(child.Attr("_"), values, 0, budget));
            current.clear();
            open = false;
        } else if (child.name == "S") {
            current += Expand(child.Attr("_"), values, 0, budget);
            open = true;
        } else if (child.name == "Include") {
            const std::string path = child.Attr("_");
            std::string included;
            // An "Include" without a value adds no line and leaves the pieces before it open for
            // the next element.
            if (values && values(path, included)) {
                std::string line = current;
                // The "Include" counts as the first step of nesting, hence depth 1, as for a value
                // reached by a reference in a text.
                if (IsMessageValue(path))
                    budget.Append(line, included, 0, included.size());
                else
                    line += Expand(included, values, 1, budget);
                lines.push_back(line);
                current.clear();
                open = false;
            }
        }
    }
    // Tests the flag and not the text, so a last "S" that expands to nothing still gives its line.
    if (open)
        lines.push_back(current);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    // The line ends count against the limit too.
    if (text.size() > kSimMaxExpandedBytes) {
        text.resize(kSimMaxExpandedBytes);
        budget.cut = true;
    }
    return done(text);
}

SimExpandedMessage SimExpandMessageJob(const SimStation& station, const SimElement& jobTemplate,
                                       const SimMessageContext& context)
{
    const SimValueLookup values = SimDeviceValues(station, context);
    SimExpandedMessage message;
    // Subject and body are expanded with a budget each, so a long subject takes nothing from the
    // body.
    bool subjectCut = false;
    bool bodyCut = false;
    if (const SimElement* subject = jobTemplate.Child("Subject"))
        message.subject = SimExpandReferences(subject->Attr("_"), values, &subjectCut);
    if (const SimElement* body = jobTemplate.Child("Body")) {
        const std::string named = body->Attr("_");
        // Copied out rather than visited, because expanding the body asks the station for other
        // values and its lock must be free by then.
        SimElement element;
        if (named.compare(0, 3, "/D/") != 0)
            message.body = SimExpandReferences(named, values, &bodyCut);
        else if (SimStoredElement(station, named, element))
            message.body = SimExpandBody(element, values, &bodyCut);
    }
    message.cut = subjectCut || bodyCut;
    return message;
}
