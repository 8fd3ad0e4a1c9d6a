/*
 * Lists the points the simulated device holds and uses that list in two ways: to fill the gaps of
 * the stored process tree for a read, and to decide whether a write is allowed. The fixed points
 * of the board and the module come first, then those of the uploaded configuration. Nothing is
 * kept between calls, so the list has to be built again after the configuration changes, and a
 * write that passes the check is still to be stored by the caller.
 */
#include "simulator/processimage.h"

#include <charconv>

namespace {

constexpr int kNoPath = -2196;
constexpr int kKeyNotFound = -2195;
constexpr int kReadOnly = -1885;
constexpr int kBadValue = -2197;

// The range of a station variable's simple type; false for the types
// without one (strings, floating point).
bool RangeOf(const std::string& simpleType, int64_t& minimum, int64_t& maximum)
{
    struct Range {
        const char* type;
        int64_t minimum, maximum;
    };
    // Held in 64 bits, since 4294967295 does not fit a signed 32-bit number. Names must match
    // exactly; for a type not listed the outputs stay as they were.
    static const Range ranges[] = {
        {"", 0, 1},  // a station variable without a simple type is a bit
        {"Bit", 0, 1},
        {"Uint8", 0, 255},
        {"Int8", -128, 127},
        {"Uint16", 0, 65535},
        {"Int16", -32768, 32767},
        {"Uint32", 0, 4294967295LL},
        {"Int32", -2147483648LL, 2147483647LL},
    };
    for (const Range& r : ranges)
        if (simpleType == r.type) {
            minimum = r.minimum;
            maximum = r.maximum;
            return true;
        }
    return false;
}

// A count of 4 below MB, IO, Q gives the points P0 to P3. They keep the defaults of a point:
// ranged, minimum 0, first value "0".
void AddIndexed(std::vector<SimProcessPoint>& points, std::vector<std::string> base, int count, bool writable,
                int64_t maximum)
{
    for (int i = 0; i < count; ++i) {
        SimProcessPoint point;
        point.path = base;
        std::string name = "P";
        name += std::to_string(i);
        point.path.push_back(name);
        point.writable = writable;
        point.maximum = maximum;
        points.push_back(point);
    }
}

// Compares whole paths, so a group such as MB, IO is no point. The result points into `points` and
// holds only while that list is unchanged.
const SimProcessPoint* Find(const std::vector<SimProcessPoint>& points, const std::vector<std::string>& path)
{
    for (const SimProcessPoint& point : points)
        if (point.path == path)
            return &point;
    return nullptr;
}

}  // namespace

std::vector<SimProcessPoint> SimProcessPoints(const SimElement& proccfg)
{
    std::vector<SimProcessPoint> points;
    // The main board: eight inputs, four outputs, two analog inputs and the
    // service button; an extension module with sixteen inputs and outputs.
    AddIndexed(points, {"MB", "IO", "I"}, 8, false, 1);
    AddIndexed(points, {"MB", "IO", "Q"}, 4, true, 1);
    AddIndexed(points, {"MB", "A", "AI"}, 2, false, 4294967295LL);
    points.push_back({{"MB", "PollButton"}, false, true, 0, 1, "0"});
    AddIndexed(points, {"C0", "I"}, 16, false, 1);
    AddIndexed(points, {"C0", "Q"}, 16, true, 1);

    // These are listed as not writable, so a Set to one gets kReadOnly before its value is looked
    // at.
    if (const SimElement* vars = proccfg.Child("ProcessVars"))
        for (const SimElement& variable : vars->children)
            points.push_back({{"PV", variable.name}, false, false, 0, 0, "0"});

    if (const SimElement* external = proccfg.Child("External")) {
        for (const SimElement& bus : external->children) {
            const std::string busName = bus.Attr("Name");
            // Anything but a named "Bus" is passed over with all below it, as the name becomes a
            // step of the path.
            if (bus.name != "Bus" || busName.empty())
                continue;
            for (const SimElement& station : bus.children) {
                const std::string stationName = station.Attr("Name");
                if (station.name != "Device" || stationName.empty())
                    continue;
                // A station the device polls answers: its state is 1.
                points.push_back({{busName, stationName, "DeviceState"}, false, true, 0, 1, "1"});
                for (const SimElement& variable : station.children) {
                    SimProcessPoint point;
                    point.path = {busName, stationName, variable.name};
                    // A "W" anywhere in the access text allows writing: "RW" does, "R" does not.
                    point.writable = variable.Attr("acc").find('W') != std::string::npos;
                    point.ranged = RangeOf(variable.Attr("simpleType"), point.minimum, point.maximum);
                    points.push_back(point);
                }
            }
        }
    }
    return points;
}

SimElement SimProcessImage(const std::vector<SimProcessPoint>& points, const SimElement& stored)
{
    SimElement image = stored;
    image.name = "Process";
    for (const SimProcessPoint& point : points) {
        SimElement* node = &image;
        for (const std::string& name : point.path) {
            SimElement* next = node->Child(name);
            node = next ? next : &node->Add(SimElement(name));
        }
        // Tests for the attribute and not for its text, so a written empty value is kept and not
        // replaced by the first value.
        if (!node->HasAttr("_"))
            node->Set("_", point.initial);
    }
    return image;
}

int SimCheckProcessWrite(const std::vector<SimProcessPoint>& points, const std::vector<std::string>& path,
                         const std::string& value)
{
    if (path.empty())
        return kNoPath;
    const SimProcessPoint* point = Find(points, path);
    if (point == nullptr)
        return kKeyNotFound;
    if (!point->writable)
        return kReadOnly;
    if (!point->ranged)
        return 0;
    int64_t number = 0;
    const char* end = value.data() + value.size();
    const auto result = std::from_chars(value.data(), end, number);
    // from_chars takes no leading blank or "+", and the whole text must be used up: "12a" stops at
    // the "a" and is refused. So are "300" for a Uint8, whose maximum is 255, and a number that
    // does not fit 64 bits.
    if (value.empty() || result.ec != std::errc() || result.ptr != end || number < point->minimum
        || number > point->maximum)
        return kBadValue;
    return 0;
}
