/*
 * Finds the machine's serial devices by reading directories and links, and gives them port numbers
 * 1 to 24. ListSerialDevices builds an ordered list and drops second names of a device by
 * comparing real paths. SerialPortMap stores just the explicit assignments; Resolve spreads the
 * device list over the free numbers anew at each call, so an automatic number can change when
 * devices come or go. One mutex guards the assignments and the device source.
 */
#include "platform/portlist.h"

#include "platform/settingsstore.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <dirent.h>
#include <fstream>
#include <limits.h>
#include <set>
#include <stdlib.h>
#include <sys/stat.h>

namespace {

std::vector<std::string> DirEntries(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    // A directory that cannot be opened counts as empty, so a machine without serial/by-id adds
    // nothing.
    if (d == nullptr)
        return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    ::closedir(d);
    return names;
}

// Splits "ttyUSB12" into prefix and number for a natural order.
bool NumberedName(const std::string& name, const std::string& prefix, int& number)
{
    // The name must be longer than the prefix, so a bare "ttyS" is refused here.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const char* b = name.data() + prefix.size();
    const char* e = name.data() + name.size();
    auto [p, ec] = std::from_chars(b, e, number);
    // The digits must fill the whole rest: "ttyUSB12" gives 12, "ttyUSB1a" is refused, and so is a
    // number too large for int.
    return ec == std::errc() && p == e;
}

std::vector<std::pair<int, std::string>> Numbered(const std::vector<std::string>& names, const std::string& prefix)
{
    std::vector<std::pair<int, std::string>> out;
    for (const std::string& n : names) {
        int k;
        if (NumberedName(n, prefix, k))
            out.emplace_back(k, n);
    }
    // Pairs sort by number first, so ttyUSB2 comes before ttyUSB10, which plain text order would
    // reverse.
    std::sort(out.begin(), out.end());
    return out;
}

std::string RealPath(const std::string& path)
{
    char buf[PATH_MAX];
    // A path that cannot be resolved stands for itself, so callers can still compare it.
    if (::realpath(path.c_str(), buf) == nullptr)
        return path;
    return buf;
}

bool IsCharDevice(const std::string& path)
{
    struct stat st { };
    // stat follows links, so a by-id link to a device passes too.
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// An on-board UART exists when the kernel knows its type (0 means "no UART").
bool IsRealUart(const std::string& sysRoot, const std::string& name)
{
    std::ifstream in(sysRoot + "/class/tty/" + name + "/type");
    int type = 0;
    if (!(in >> type))
        return false;
    return type != 0;
}

}  // namespace

std::vector<SerialDeviceInfo> ListSerialDevices(const std::string& devRoot, const std::string& sysRoot)
{
    std::vector<SerialDeviceInfo> out;
    const std::vector<std::string> dev = DirEntries(devRoot);

    for (const auto& [k, name] : Numbered(dev, "ttyS"))
        if (IsRealUart(sysRoot, name))
            out.push_back({devRoot + "/" + name, false});

    std::set<std::string> covered;
    std::vector<std::string> ids = DirEntries(devRoot + "/serial/by-id");
    std::sort(ids.begin(), ids.end());
    for (const std::string& id : ids) {
        std::string link = devRoot + "/serial/by-id/" + id;
        std::string target = RealPath(link);
        // Two links to one device share a target; insert refuses the second, so the first in
        // sorted order is the one listed.
        if (!covered.insert(target).second)
            continue;
        // Without a slash, npos + 1 wraps to 0 and the whole text is the base name.
        std::string base = target.substr(target.find_last_of('/') + 1);
        out.push_back({link, base.compare(0, 6, "ttyACM") == 0});
    }

    for (const char* prefix : {"ttyUSB", "ttyACM"})
        for (const auto& [k, name] : Numbered(dev, prefix)) {
            std::string path = devRoot + "/" + name;
            // Already listed under its by-id link.
            if (covered.count(RealPath(path)) != 0)
                continue;
            out.push_back({path, std::string(prefix) == "ttyACM"});
        }
    return out;
}

// ---------------------------------------------------------------------------

SerialPortMap::SerialPortMap() = default;

SerialPortMap& SerialPortMap::Instance()
{
    static SerialPortMap map;
    return map;
}

bool SerialPortMap::Assign(int port, const std::string& path)
{
    if (port < 1 || port > kMaxPort)
        return false;
    std::lock_guard<std::mutex> g(m_lock);
    // Removal comes before the device check, so it also works after the device was unplugged.
    if (path.empty()) {
        m_explicit.erase(port);
        return true;
    }
    if (path[0] != '/' || !IsCharDevice(path))
        return false;
    m_explicit[port] = path;
    return true;
}

void SerialPortMap::ClearAssignments()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_explicit.clear();
}

bool SerialPortMap::LoadAssignments(const std::string& text)
{
    bool ok = true;
    size_t pos = 0;
    // The last part sets pos to size + 1, which ends the loop: in a text of 15 characters with ';'
    // at 7, pos goes 0, 8, 16.
    while (pos <= text.size()) {
        size_t end = text.find_first_of(";\n", pos);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(pos, end - pos);
        pos = end + 1;
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back())))
            part.pop_back();
        size_t lead = 0;
        while (lead < part.size() && std::isspace(static_cast<unsigned char>(part[lead])))
            ++lead;
        part.erase(0, lead);
        if (part.empty())
            continue;
        size_t eq = part.find('=');
        int n = 0;
        // The '=' must stand at index 4 or later to leave room for a digit: "COM=/x" has it at 3
        // and is refused.
        if (eq == std::string::npos || eq < 4 || (part.compare(0, 3, "COM") != 0)) {
            ok = false;
            continue;
        }
        auto [p, ec] = std::from_chars(part.data() + 3, part.data() + eq, n);
        // "COM3=" passes an empty path and so removes the assignment. Spaces beside the '=' make
        // the part unusable, since just its outer ends were trimmed.
        if (ec != std::errc() || p != part.data() + eq || !Assign(n, part.substr(eq + 1)))
            ok = false;
    }
    return ok;
}

int SerialPortMap::LoadSettings(platform::SettingsStoreIf& store)
{
    int taken = 0;
    for (int n = 1; n <= kMaxPort; ++n) {
        std::string path;
        // An empty path is skipped here because Assign would treat it as a removal, return true
        // and be counted.
        if (store.ReadString("SerialPorts", "COM" + std::to_string(n), path) && !path.empty() && Assign(n, path))
            ++taken;
    }
    return taken;
}

void SerialPortMap::SetDeviceSource(std::function<std::vector<SerialDeviceInfo>()> source)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_source = std::move(source);
}

// The caller must hold m_lock; the mutex is not recursive, so it is not taken again here. For the
// same reason m_source, which runs under the lock, must not call back into the map.
std::map<int, SerialDeviceInfo> SerialPortMap::Resolve() const
{
    std::map<int, SerialDeviceInfo> ports;
    std::set<std::string> used;
    for (const auto& [n, path] : m_explicit) {
        ports[n] = SerialDeviceInfo{path, false};
        // Real paths are compared, so a device assigned through a link is not numbered again under
        // its plain name.
        used.insert(RealPath(path));
    }
    std::vector<SerialDeviceInfo> devices = m_source ? m_source() : ListSerialDevices();
    int next = 1;
    for (SerialDeviceInfo& d : devices) {
        if (used.count(RealPath(d.path)) != 0)
            continue;
        // With 1 and 3 assigned explicitly, the first three remaining devices get 2, 4 and 5.
        while (next <= kMaxPort && ports.count(next) != 0)
            ++next;
        if (next > kMaxPort)
            break;
        // Must come before the move below, which takes the path out of d.
        used.insert(RealPath(d.path));
        ports[next] = std::move(d);
    }
    return ports;
}

std::string SerialPortMap::DevicePath(int port) const
{
    if (port < 1 || port > kMaxPort)
        return std::string();
    std::lock_guard<std::mutex> g(m_lock);
    // An explicit assignment is answered without scanning the devices.
    auto it = m_explicit.find(port);
    if (it != m_explicit.end())
        return it->second;
    std::map<int, SerialDeviceInfo> ports = Resolve();
    auto f = ports.find(port);
    return f == ports.end() ? std::string() : f->second.path;
}

std::vector<std::pair<int, SerialDeviceInfo>> SerialPortMap::Ports() const
{
    std::lock_guard<std::mutex> g(m_lock);
    std::map<int, SerialDeviceInfo> ports = Resolve();
    return {ports.begin(), ports.end()};
}
