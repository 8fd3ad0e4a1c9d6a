/*
 * Holds the state of the simulated device behind one mutex and keeps its databases and process
 * tree in a state file. A change to either takes the lock through ChangeLock, alters the tree in
 * memory and saves; if the save fails, the state from before is put back. A ChangeRun gathers the
 * changes of one thread into a single save at its end, while such changes from other threads wait.
 * Log books, clock offset and failure rules live in memory only. Methods ending in Locked expect
 * the caller to hold the mutex, which is not recursive.
 */
#include "simulator/station.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <sstream>
#include <utility>

#include "console/errorframe.h"
#include "core/xml.h"

namespace {

// Serves const and mutable trees alike. `depth` is the number of steps to walk: path.size() - 1
// stops at the parent of the last name, and 0 gives `d` itself.
template <typename Element>
Element* FindIn(Element& d, const std::vector<std::string>& path, std::size_t depth)
{
    Element* node = &d;
    for (std::size_t i = 0; i < depth; ++i) {
        node = node->Child(path[i]);
        if (!node)
            return nullptr;
    }
    return node;
}

// The elements of a tree: what a copy of it copies.
std::size_t ElementsOf(const SimElement& e)
{
    std::size_t n = 1;
    for (const SimElement& child : e.children)
        n += ElementsOf(child);
    return n;
}

}  // namespace

std::string SimErrorText(int code)
{
    // The device and the console share one table of codes and texts.
    return LookupErrorText(code);
}

std::string SimFormatTime(std::chrono::system_clock::time_point t)
{
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    // Formats as UTC, just as SimParseTime reads with timegm, so a time in whole seconds from 1970
    // to 2099 survives both ways.
    gmtime_r(&s, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d,%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

bool SimParseTime(const std::string& text, std::chrono::system_clock::time_point& out)
{
    int y, mo, d, h, mi, s;
    char tail;
    // The last conversion catches a character after the seconds: "2024/01/05,10:20:30" fills six
    // values, but with a "Z" behind it seven, and is refused.
    if (std::sscanf(text.c_str(), "%4d/%2d/%2d,%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) {
        return false;
    }
    // "%2d" reads a sign as well, so "-1" arrives here as a number and needs the tests below zero.
    if (y < 1970 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0
        || s < 0) {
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

// Limits how deep SetProcessValue, which creates missing elements, can make the process tree.
constexpr std::size_t kMaxProcessDepth = 8;

SimElement DefaultProcess()
{
    SimElement process("Process");
    process.Add(SimElement("Program")).AddValue("Mode", "Run");
    return process;
}

}  // namespace

// Starts from the defaults; a state file takes effect only when Load is called.
SimStation::SimStation(SimStationConfig cfg)
    : config(std::move(cfg)), databases(DefaultDatabases()), process(DefaultProcess())
{
}

const std::vector<std::string>& SimStation::DatabaseNames()
{
    // The order matters: a "/D/..." lookup tries the databases in turn and takes the first that
    // has the path.
    static const std::vector<std::string> names = {"USER", "ISP", "TEMPLATE", "LOG", "EVENTS", "PROCCFG"};
    return names;
}

const std::vector<std::string>& SimStation::LogBookNames()
{
    static const std::vector<std::string> names
        = {"Login", "Event", "JobReport", "IncomingMessage", "FailedIncomingCall"};
    return names;
}

std::map<std::string, SimElement> SimStation::DefaultDatabases()
{
    std::map<std::string, SimElement> dbs;
    for (const auto& name : DatabaseNames())
        dbs[name] = SimElement("D");
    SimElement user("USER");
    user.AddValue("TimeZone", "+0100");
    dbs["USER"].Add(user);
    SimElement advanced("Advanced");
    advanced.Add(SimElement("Settings")).AddValue("ConfigVersion", "2");
    dbs["USER"].Add(advanced);
    return dbs;
}

bool SimStation::HasDatabase(const std::string& name) const
{
    std::lock_guard<std::mutex> g(lock);
    return databases.count(name) != 0;
}

SimElement SimStation::Database(const std::string& name) const
{
    std::lock_guard<std::mutex> g(lock);
    auto it = databases.find(name);
    if (it == databases.end())
        return SimElement("D");
    // CopiedElements reports this count; VisitValue makes no copy and so adds nothing to it.
    copiedElements += ElementsOf(it->second);
    return it->second;
}

int SimStation::StoreDatabase(const std::string& name, const SimElement& d)
{
    auto g = ChangeLock();
    SimElement stored = d;
    stored.name = std::string("D");
    // In a run neither a copy nor a save is made here: closing the run saves, or puts back the
    // run's own snapshot.
    if (InRunLocked()) {
        databases[name] = std::move(stored);
        runChanged = true;
        return 0;
    }
    const auto before = databases;
    databases[name] = std::move(stored);
    if (SaveLocked())
        return 0;
    databases = before;
    return kStoreFailed;
}

bool SimStation::ReadValue(const std::string& db, const std::vector<std::string>& path, SimElement& out) const
{
    return VisitValue(db, path, [&](const SimElement& node) {
        copiedElements += ElementsOf(node);
        out = node;
    });
}

// Runs `read` with the lock held, so it must not call a locking method of the station or keep the
// reference after it returns. It is not called when the path is not found.
bool SimStation::VisitValue(const std::string& db, const std::vector<std::string>& path,
                            const std::function<void(const SimElement&)>& read) const
{
    std::lock_guard<std::mutex> g(lock);
    auto it = databases.find(db);
    if (it == databases.end() || path.empty())
        return false;
    const SimElement* node = FindIn(it->second, path, path.size());
    if (!node)
        return false;
    read(*node);
    return true;
}

int SimStation::WriteValue(const std::string& db, const std::vector<std::string>& path, const std::string& value)
{
    auto g = ChangeLock();
    auto it = databases.find(db);
    // One name is not enough, as the value needs a parent below the root. Unlike in
    // SetProcessValue, missing parents are not created, only the last element is.
    if (it == databases.end() || path.size() < 2)
        return -2196;
    SimElement* parent = FindIn(it->second, path, path.size() - 1);
    if (!parent)
        return -2196;
    const bool inRun = InRunLocked();
    // Taken before the leaf is looked up, since adding a missing leaf is a change to be undone as
    // well. In a run the run's snapshot serves for that, so the copy is left out.
    const SimElement before = inRun ? SimElement() : it->second;
    SimElement* leaf = parent->Child(path.back());
    if (!leaf)
        leaf = &parent->Add(SimElement(path.back()));
    leaf->Set("_", value);
    runChanged = runChanged || inRun;
    if (inRun || SaveLocked())
        return 0;
    it->second = before;
    return kStoreFailed;
}

SimElement SimStation::ProcessTree() const
{
    std::lock_guard<std::mutex> g(lock);
    copiedElements += ElementsOf(process);
    return process;
}

bool SimStation::VisitProcessValue(const std::vector<std::string>& path,
                                   const std::function<void(const SimElement&)>& read) const
{
    std::lock_guard<std::mutex> g(lock);
    // An empty path gives the root of the process tree, whereas VisitValue refuses one.
    const SimElement* node = FindIn(process, path, path.size());
    if (!node)
        return false;
    read(*node);
    return true;
}

std::size_t SimStation::CopiedElements() const
{
    std::lock_guard<std::mutex> g(lock);
    return copiedElements;
}

int SimStation::SetProcessValue(const std::vector<std::string>& path, const std::string& value)
{
    if (path.empty() || path.size() > kMaxProcessDepth)
        return -2196;
    auto g = ChangeLock();
    const bool inRun = InRunLocked();
    const SimElement before = inRun ? SimElement() : process;
    SimElement* node = &process;
    for (const auto& name : path) {
        SimElement* next = node->Child(name);
        // Add changes only the child list of the current node, so the pointer to that node stays
        // valid until it moves down to the child.
        node = next ? next : &node->Add(SimElement(name));
    }
    node->Set("_", value);
    runChanged = runChanged || inRun;
    if (inRun || SaveLocked())
        return 0;
    process = before;
    return kStoreFailed;
}

std::string SimStation::ProgramMode() const
{
    // Works on a copy of the whole tree, so the pointers below stay valid without the lock.
    SimElement tree = ProcessTree();
    const SimElement* program = tree.Child("Program");
    const SimElement* mode = program ? program->Child("Mode") : nullptr;
    return mode ? mode->Attr("_") : std::string();
}

int SimStation::SetProgramMode(const std::string& mode) { return SetProcessValue({"Program", "Mode"}, mode); }

std::chrono::system_clock::time_point SimStation::Now() const
{
    std::lock_guard<std::mutex> g(lock);
    return std::chrono::system_clock::now() + clockOffset;
}

void SimStation::SetClock(std::chrono::system_clock::time_point deviceTime)
{
    std::lock_guard<std::mutex> g(lock);
    // Keeps the difference and not the time, so the device's clock runs on with the host's: set
    // one hour ahead, it stays one hour ahead.
    clockOffset = deviceTime - std::chrono::system_clock::now();
}

std::string SimStation::TimeZone() const
{
    SimElement tz;
    // Five characters are a sign and four digits, as in "+0100"; only the length is tested, and a
    // value of another length gives the default.
    if (ReadValue("USER", {"USER", "TimeZone"}, tz) && tz.Attr("_").size() == 5)
        return tz.Attr("_");
    return "+0000";
}

void SimStation::Log(const std::string& book, const std::string& text)
{
    // Now takes the lock itself, so it has to be called before the guard below; one thread must
    // not lock this mutex twice.
    const auto when = Now();
    std::lock_guard<std::mutex> g(lock);
    auto& entries = logs[book];
    entries.push_back({when, text});
    // The 1001st entry drops the oldest, so 1000 stay.
    if (entries.size() > 1000)
        entries.erase(entries.begin());  // a bounded log book
}

std::vector<SimLogEntry> SimStation::LogBook(const std::string& book) const
{
    std::lock_guard<std::mutex> g(lock);
    auto it = logs.find(book);
    return it == logs.end() ? std::vector<SimLogEntry>() : it->second;
}

void SimStation::ClearLog(const std::string& book)
{
    std::lock_guard<std::mutex> g(lock);
    logs.erase(book);
}

int SimStation::FactoryReset()
{
    auto g = ChangeLock();
    // Moved out rather than copied, as both members are replaced right away. A failed save moves
    // them back; in a run they are dropped, since the run holds its own snapshot. Log books, clock
    // and failure rules are not reset.
    auto databasesBefore = std::move(databases);
    SimElement processBefore = std::move(process);
    databases = DefaultDatabases();
    process = DefaultProcess();
    if (InRunLocked()) {
        runChanged = true;
        return 0;
    }
    if (SaveLocked())
        return 0;
    databases = std::move(databasesBefore);
    process = std::move(processBefore);
    return kStoreFailed;
}

bool SimStation::MatchFailure(const std::string& command, SimFailureRule& fired)
{
    std::lock_guard<std::mutex> g(lock);
    for (auto& rule : config.failures) {
        // Besides "*" and an equal name, a rule that starts with "AT" matches as a prefix:
        // "AT+CMGS" matches "AT+CMGS=12".
        const bool matches = rule.command == "*" || rule.command == command
            || (rule.command.size() >= 2 && rule.command.compare(0, 2, "AT") == 0
                && command.compare(0, rule.command.size(), rule.command) == 0);
        if (!matches)
            continue;
        ++rule.seen;
        // With nth 3 a rule fires on its third match and not on the fourth; with 0 it fires on
        // each. A rule that fires ends the search, so the rules after it do not count this
        // command.
        if (rule.nth == 0 || rule.seen == rule.nth) {
            fired = rule;
            return true;
        }
    }
    return false;
}

void SimStation::AddFailure(SimFailureRule rule)
{
    std::lock_guard<std::mutex> g(lock);
    config.failures.push_back(std::move(rule));
}

void SimStation::ClearFailures()
{
    std::lock_guard<std::mutex> g(lock);
    config.failures.clear();
}

bool SimStation::Load(std::string& error)
{
    std::lock_guard<std::mutex> g(lock);
    if (config.statePath.empty())
        return true;
    std::ifstream in(config.statePath, std::ios::binary);
    if (!in)
        return true;  // a new device
    std::ostringstream text;
    text << in.rdbuf();
    try {
        const SimElement root = ParseSimElement(text.str());
        if (root.name != "DeviceState")
            throw std::runtime_error("not a device state file");
        // Built aside and taken over only once the file has been read, so a damaged file leaves
        // the state as it was. A database the file lacks gets its defaults, and one with an
        // unknown name is passed over.
        auto loaded = DefaultDatabases();
        for (const auto& d : root.children) {
            if (d.name != "D" || !loaded.count(d.Attr("_")))
                continue;
            SimElement db("D");
            // Only the children are taken: the attribute "_" carries the database's name in the
            // file, and SaveLocked sets it anew.
            db.children = d.children;
            loaded[d.Attr("_")] = db;
        }
        databases = loaded;
        if (const SimElement* p = root.Child("Process"))
            process = *p;
    } catch (const xmlexception& e) {
        error = config.statePath + ": " + e.what();
        return false;
    } catch (const std::exception& e) {
        error = config.statePath + ": " + e.what();
        return false;
    }
    return true;
}

bool SimStation::Save(std::string& error) const
{
    std::lock_guard<std::mutex> g(lock);
    return SaveLocked(&error);
}

std::unique_lock<std::mutex> SimStation::ChangeLock()
{
    std::unique_lock<std::mutex> g(lock);
    // The wait gives up the lock while another thread's run is open. The thread that owns the run
    // passes at once; otherwise it would wait for itself.
    runClosed.wait(g, [this] { return !runOpen || runOwner == std::this_thread::get_id(); });
    return g;
}

bool SimStation::InRunLocked() const { return runOpen && runOwner == std::this_thread::get_id(); }

SimStation::ChangeRun::ChangeRun(SimStation& s) : station(s)
{
    auto g = station.ChangeLock();
    // Past ChangeLock an open run can only be this thread's own, so this one is nested: it takes
    // no snapshot, and its changes belong to the outer run.
    if (station.runOpen)
        return;
    open = true;
    station.runOpen = true;
    station.runOwner = std::this_thread::get_id();
    station.runChanged = false;
    // Close puts these back if its save fails. Readers take the plain lock and do not wait for a
    // run, so they see its changes before it is closed.
    station.runDatabases = station.databases;
    station.runProcess = station.process;
}

SimStation::ChangeRun::~ChangeRun() { Close(); }

int SimStation::ChangeRun::Close()
{
    // A nested run, a second call and the destructor after a Close end here. The destructor drops
    // the code, so a caller that must know of a failed save calls Close itself.
    if (!open)
        return 0;
    open = false;
    int code = 0;
    {
        std::lock_guard<std::mutex> g(station.lock);
        station.runOpen = false;
        // Saves under the same lock that ends the run, so no change from another thread can come
        // in between and be lost when the snapshot goes back. A run without changes writes
        // nothing.
        if (station.runChanged && !station.SaveLocked()) {
            station.databases = std::move(station.runDatabases);
            station.process = std::move(station.runProcess);
            code = kStoreFailed;
        }
        station.runDatabases.clear();
        station.runProcess = SimElement();
    }
    // Called after the lock is released, so that a woken thread can take it without waiting for
    // this one.
    station.runClosed.notify_all();
    return code;
}

namespace {

// Replaces the file at `path` by `text` so that a crash or a full disk
// leaves either the old or the new file, never a part: the text goes to
// "<path>.tmp", is synced and closed (each step checked), renamed over the
// file, and the folder is synced so the rename itself is kept.
bool ReplaceFileDurably(const std::string& path, const std::string& text, std::string& error)
{
    const std::string tmp = path + ".tmp";
    // The message is built first, because close and unlink may change errno. `fd` is -1 where the
    // file was not opened or has already been handed to close.
    auto fail = [&](const char* step, int fd) {
        error = "cannot write " + path + " (" + step + "): " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        unlink(tmp.c_str());
        return false;
    };
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("open", -1);
    std::size_t done = 0;
    while (done < text.size()) {
        // One call may write only a part of the text, so the loop goes on from `done`; a call
        // interrupted by a signal is repeated.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so one is given for the message.
            if (n == 0)
                errno = ENOSPC;
            return fail("write", fd);
        }
        done += static_cast<std::size_t>(n);
    }
    // Has to come before the rename; otherwise the new name could reach the disk ahead of the
    // data.
    if (fsync(fd) != 0)
        return fail("sync", fd);
    if (close(fd) != 0)
        return fail("close", -1);
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        return fail("rename", -1);
    // The new file is in place from here on, so it is the device's state: a
    // folder that cannot be synced only makes the rename less certain to
    // survive a power cut, and is not reported as a failed store.
    const size_t slash = path.find_last_of('/');
    // Keeps the slash, so a file directly below the root gives the folder "/" and not an empty
    // name.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace

bool SimStation::SaveLocked(std::string* error) const
{
    // Without a path the state lives in memory only, and a save counts as done.
    if (config.statePath.empty())
        return true;
    SimElement root("DeviceState");
    root.Add(process);
    for (const auto& name : DatabaseNames()) {
        SimElement d("D");
        d.Set("_", name);
        // `at` throws for a missing name; it relies on DefaultDatabases creating each name of
        // DatabaseNames and on no method removing one.
        d.children = databases.at(name).children;
        root.Add(d);
    }
    std::string reason;
    if (ReplaceFileDurably(config.statePath, WriteSimElement(root, "\n", " "), reason))
        return true;
    if (error)
        *error = reason;
    return false;
}
