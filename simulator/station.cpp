#include "simulator/station.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <sstream>

#include "console/errorframe.h"
#include "core/xml.h"

namespace {

SimElement* FindIn(SimElement& d, const std::vector<std::string>& path, std::size_t depth) {
    SimElement* node = &d;
    for (std::size_t i = 0; i < depth; ++i) {
        node = node->Child(path[i]);
        if (!node) return nullptr;
    }
    return node;
}

}  // namespace

std::string SimErrorText(int code) {
    // The device and the console share one table of codes and texts.
    return LookupErrorText(code);
}

std::string SimFormatTime(std::chrono::system_clock::time_point t) {
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d,%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

bool SimParseTime(const std::string& text, std::chrono::system_clock::time_point& out) {
    int y, mo, d, h, mi, s;
    char tail;
    if (std::sscanf(text.c_str(), "%4d/%2d/%2d,%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) {
        return false;
    }
    if (y < 1970 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 ||
        h < 0 || mi < 0 || s < 0) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    out = std::chrono::system_clock::from_time_t(timegm(&tm));
    return true;
}

namespace {

constexpr std::size_t kMaxProcessDepth = 8;

SimElement DefaultProcess() {
    SimElement process("Process");
    process.Add(SimElement("Program")).AddValue("Mode", "Run");
    return process;
}

}  // namespace

SimStation::SimStation(SimStationConfig cfg)
    : config(std::move(cfg)), databases(DefaultDatabases()), process(DefaultProcess()) {}

const std::vector<std::string>& SimStation::DatabaseNames() {
    static const std::vector<std::string> names = {"USER", "ISP", "TEMPLATE", "LOG", "EVENTS", "PROCCFG"};
    return names;
}

const std::vector<std::string>& SimStation::LogBookNames() {
    static const std::vector<std::string> names = {"Login", "Event", "JobReport", "IncomingMessage",
                                                   "FailedIncomingCall"};
    return names;
}

std::map<std::string, SimElement> SimStation::DefaultDatabases() {
    std::map<std::string, SimElement> dbs;
    for (const auto& name : DatabaseNames()) dbs[name] = SimElement("D");
    SimElement user("USER");
    user.AddValue("TimeZone", "+0100");
    dbs["USER"].Add(user);
    SimElement advanced("Advanced");
    advanced.Add(SimElement("Settings")).AddValue("ConfigVersion", "2");
    dbs["USER"].Add(advanced);
    return dbs;
}

bool SimStation::HasDatabase(const std::string& name) const {
    std::lock_guard<std::mutex> g(lock);
    return databases.count(name) != 0;
}

SimElement SimStation::Database(const std::string& name) const {
    std::lock_guard<std::mutex> g(lock);
    auto it = databases.find(name);
    return it == databases.end() ? SimElement("D") : it->second;
}

bool SimStation::StoreDatabase(const std::string& name, const SimElement& d) {
    std::lock_guard<std::mutex> g(lock);
    databases[name] = d;
    databases[name].name = "D";
    return SaveLocked();
}

bool SimStation::ReadValue(const std::string& db, const std::vector<std::string>& path,
                           SimElement& out) const {
    std::lock_guard<std::mutex> g(lock);
    auto it = databases.find(db);
    if (it == databases.end() || path.empty()) return false;
    SimElement copy = it->second;
    const SimElement* node = FindIn(copy, path, path.size());
    if (!node) return false;
    out = *node;
    return true;
}

bool SimStation::WriteValue(const std::string& db, const std::vector<std::string>& path,
                            const std::string& value) {
    std::lock_guard<std::mutex> g(lock);
    auto it = databases.find(db);
    if (it == databases.end() || path.size() < 2) return false;
    SimElement* parent = FindIn(it->second, path, path.size() - 1);
    if (!parent) return false;
    SimElement* leaf = parent->Child(path.back());
    if (!leaf) leaf = &parent->Add(SimElement(path.back()));
    leaf->Set("_", value);
    SaveLocked();  // a failed write of the state file keeps the value in memory
    return true;
}

SimElement SimStation::ProcessTree() const {
    std::lock_guard<std::mutex> g(lock);
    return process;
}

bool SimStation::SetProcessValue(const std::vector<std::string>& path, const std::string& value) {
    if (path.empty() || path.size() > kMaxProcessDepth) return false;
    std::lock_guard<std::mutex> g(lock);
    SimElement* node = &process;
    for (const auto& name : path) {
        SimElement* next = node->Child(name);
        node = next ? next : &node->Add(SimElement(name));
    }
    node->Set("_", value);
    SaveLocked();
    return true;
}

std::string SimStation::ProgramMode() const {
    SimElement tree = ProcessTree();
    const SimElement* program = tree.Child("Program");
    const SimElement* mode = program ? program->Child("Mode") : nullptr;
    return mode ? mode->Attr("_") : std::string();
}

void SimStation::SetProgramMode(const std::string& mode) { SetProcessValue({"Program", "Mode"}, mode); }

std::chrono::system_clock::time_point SimStation::Now() const {
    std::lock_guard<std::mutex> g(lock);
    return std::chrono::system_clock::now() + clockOffset;
}

void SimStation::SetClock(std::chrono::system_clock::time_point deviceTime) {
    std::lock_guard<std::mutex> g(lock);
    clockOffset = deviceTime - std::chrono::system_clock::now();
}

std::string SimStation::TimeZone() const {
    SimElement tz;
    if (ReadValue("USER", {"USER", "TimeZone"}, tz) && tz.Attr("_").size() == 5) return tz.Attr("_");
    return "+0000";
}

void SimStation::Log(const std::string& book, const std::string& text) {
    const auto when = Now();
    std::lock_guard<std::mutex> g(lock);
    auto& entries = logs[book];
    entries.push_back({when, text});
    if (entries.size() > 1000) entries.erase(entries.begin());  // a bounded log book
}

std::vector<SimLogEntry> SimStation::LogBook(const std::string& book) const {
    std::lock_guard<std::mutex> g(lock);
    auto it = logs.find(book);
    return it == logs.end() ? std::vector<SimLogEntry>() : it->second;
}

void SimStation::ClearLog(const std::string& book) {
    std::lock_guard<std::mutex> g(lock);
    logs.erase(book);
}

void SimStation::FactoryReset() {
    std::lock_guard<std::mutex> g(lock);
    databases = DefaultDatabases();
    process = DefaultProcess();
    SaveLocked();
}

bool SimStation::MatchFailure(const std::string& command, SimFailureRule& fired) {
    std::lock_guard<std::mutex> g(lock);
    for (auto& rule : config.failures) {
        const bool matches = rule.command == "*" || rule.command == command ||
                             (rule.command.size() >= 2 && rule.command.compare(0, 2, "AT") == 0 &&
                              command.compare(0, rule.command.size(), rule.command) == 0);
        if (!matches) continue;
        ++rule.seen;
        if (rule.nth == 0 || rule.seen == rule.nth) {
            fired = rule;
            return true;
        }
    }
    return false;
}

void SimStation::AddFailure(SimFailureRule rule) {
    std::lock_guard<std::mutex> g(lock);
    config.failures.push_back(std::move(rule));
}

void SimStation::ClearFailures() {
    std::lock_guard<std::mutex> g(lock);
    config.failures.clear();
}

bool SimStation::Load(std::string& error) {
    std::lock_guard<std::mutex> g(lock);
    if (config.statePath.empty()) return true;
    std::ifstream in(config.statePath, std::ios::binary);
    if (!in) return true;  // a new device
    std::ostringstream text;
    text << in.rdbuf();
    try {
        const SimElement root = ParseSimElement(text.str());
        if (root.name != "DeviceState") throw std::runtime_error("not a device state file");
        auto loaded = DefaultDatabases();
        for (const auto& d : root.children) {
            if (d.name != "D" || !loaded.count(d.Attr("_"))) continue;
            SimElement db("D");
            db.children = d.children;
            loaded[d.Attr("_")] = db;
        }
        databases = loaded;
        if (const SimElement* p = root.Child("Process")) process = *p;
    } catch (const xmlexception& e) {
        error = config.statePath + ": " + e.what();
        return false;
    } catch (const std::exception& e) {
        error = config.statePath + ": " + e.what();
        return false;
    }
    return true;
}

bool SimStation::Save(std::string& error) const {
    std::lock_guard<std::mutex> g(lock);
    if (SaveLocked()) return true;
    error = "cannot write " + config.statePath;
    return false;
}

bool SimStation::SaveLocked() const {
    if (config.statePath.empty()) return true;
    SimElement root("DeviceState");
    root.Add(process);
    for (const auto& name : DatabaseNames()) {
        SimElement d("D");
        d.Set("_", name);
        d.children = databases.at(name).children;
        root.Add(d);
    }
    const std::string tmp = config.statePath + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << WriteSimElement(root, "\n", " ");
        if (!out) return false;
    }
    return std::rename(tmp.c_str(), config.statePath.c_str()) == 0;
}
