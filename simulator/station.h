#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "simulator/element.h"

// What one simulated device is: its identity, its login, its failure knobs and
// the state it keeps (configuration databases, clock, log books).

enum class SimLogin { None, Pap, Chap };

// What a dial of a number ends in.
enum class SimDialResult { Connect, Busy, NoCarrier, NoDialtone };

// The failure knobs: how the device spoils the answer to a request.
enum class SimFailure {
    NoAnswer,  // says nothing (the console's answer time-out)
    CutOff,    // the first half of the answer, the rest never comes
    Garbage,   // `bytes` instead of the answer (default: noise and an unreadable frame)
    Error,     // an error answer with `code`; `bytes` (XML) adds "Class", "Cont1".. or nested frames
    Slow,      // the answer after `delayMs`
    Split,     // the answer in pieces cut at `splitAt`, a pause between the pieces
    Drop,      // no answer; the connection (TCP, pseudo-terminal) or the carrier drops
};

struct SimFailureRule {
    std::string command = "*";  // element name, AT prefix such as "ATD", or "*" for every request
    int nth = 0;                // 0: every matching request; n: only the n-th matching one
    SimFailure kind = SimFailure::NoAnswer;
    int code = -1099;
    int delayMs = 0;
    std::vector<std::size_t> splitAt;
    std::string bytes;
    int seen = 0;  // matching requests so far (kept by the station)
};

// What the device reports of itself in its system tree (systemscenarios.h
// names the telling variants).
struct SimIdentity {
    // Slot "Modem0": a GSM modem of the shipped product file with inputs and
    // outputs, so that a first alarm can be set on an input.
    std::string product = "DG-200";
    std::string serialNo = "SN0001";
    std::string firmware = "2.0.0.0";  // empty: the tree has no firmware version
    std::string pnp = "NALO ALARM MODEM";
    std::vector<std::pair<std::string, std::string>> modules;  // extension slots ("C40", type)
    std::string gsmOperator = "SIM-NET";                       // empty: no GSM module
    std::string gsmQuality = "18";                             // empty: the GSM tree has no quality
};

struct SimStationConfig {
    SimIdentity identity;
    SimLogin login = SimLogin::None;
    std::string user;                 // empty: any user name is accepted
    std::string password;             // the device password (PAP and CHAP)
    std::string magic = "123456789";  // factory-reset code over a dialled link
    std::string statePath;            // empty: the state lives in memory only
    bool answersAtInZuXml = false;    // a device that also answers AT lines in ZuXML mode
    std::vector<SimFailureRule> failures;
};

// One entry of a log book.
struct SimLogEntry {
    std::chrono::system_clock::time_point when;
    std::string text;
};

// The simulated device's state, shared by every line that reaches it.
class SimStation {
public:
    explicit SimStation(SimStationConfig config);

    const SimStationConfig& Config() const { return config; }

    // The six database names, in the order the device lists them.
    static const std::vector<std::string>& DatabaseNames();
    static const std::vector<std::string>& LogBookNames();

    // The default configuration of a new or factory-reset device.
    static std::map<std::string, SimElement> DefaultDatabases();

    // The device's answer to a change it cannot write to its state file
    // ("failed to store database"); the change is then undone, so the device
    // holds what its file holds.
    static constexpr int kStoreFailed = -1194;

    // All access below is under the station's lock.  The changing operations
    // return 0 or a device error code.
    bool HasDatabase(const std::string& name) const;
    SimElement Database(const std::string& name) const;  // element "D" with the sections
    int StoreDatabase(const std::string& name, const SimElement& d);
    // Value of "_" at a path of names inside a database (first name: section);
    // false when the element is missing.
    bool ReadValue(const std::string& db, const std::vector<std::string>& path, SimElement& out) const;
    // Hands the element at such a path to `read` where it lies, under the
    // station's lock, so that a value is read without a copy of the element
    // (`read` must not call the station); false, without a call, when the
    // element is missing.
    bool VisitValue(const std::string& db, const std::vector<std::string>& path,
                    const std::function<void(const SimElement&)>& read) const;
    // Sets "_" of the element at the path; creates the last element when its
    // parent exists.  -2196 when the parent is missing.
    int WriteValue(const std::string& db, const std::vector<std::string>& path, const std::string& value);

    // The process image below "/Process": "Program/Mode" ("Run", "Stop") and
    // the values of the process variables.
    SimElement ProcessTree() const;
    // Hands the element at the path below "/Process" to `read` as VisitValue
    // does.
    bool VisitProcessValue(const std::vector<std::string>& path,
                           const std::function<void(const SimElement&)>& read) const;
    // Sets "_" at the path below "/Process", creating missing elements; -2196
    // for an empty or too deep path.
    int SetProcessValue(const std::vector<std::string>& path, const std::string& value);
    std::string ProgramMode() const;
    int SetProgramMode(const std::string& mode);

    // Device clock.
    std::chrono::system_clock::time_point Now() const;
    void SetClock(std::chrono::system_clock::time_point deviceTime);
    std::string TimeZone() const;  // "+0100" style, from USER/USER/TimeZone

    void Log(const std::string& book, const std::string& text);
    std::vector<SimLogEntry> LogBook(const std::string& book) const;
    void ClearLog(const std::string& book);

    int FactoryReset();

    // How many elements ReadValue, Database and ProcessTree have copied out
    // of the state so far.
    std::size_t CopiedElements() const;

    // Counts a request against the failure knobs and returns the rule that
    // fires for it, if any.
    bool MatchFailure(const std::string& command, SimFailureRule& fired);
    void AddFailure(SimFailureRule rule);
    void ClearFailures();

    // The state file: written after every change of the configuration, read
    // at start.  A missing file is a new device; an unreadable one is left
    // untouched and Load fails with the reason.  A save goes to a temporary
    // file beside it that is flushed, synced and checked before it replaces
    // the old file; on any failure the temporary file is removed and the old
    // file stays as it was.
    bool Load(std::string& error);
    bool Save(std::string& error) const;

    // A run of changes stored at once (the handler test runs its jobs in
    // one): while it is open, the changes made on its thread are kept in
    // memory only, and changes from other threads wait until it closes.
    // Close writes the state file once, as every save does; when that write
    // fails, every change of the run is undone and Close answers
    // kStoreFailed.  A run opened inside an open run of the same thread
    // leaves the storing to the outer one.
    class ChangeRun {
    public:
        explicit ChangeRun(SimStation& station);
        ~ChangeRun();  // closes the run (its answer lost) unless Close did
        ChangeRun(const ChangeRun&) = delete;
        ChangeRun& operator=(const ChangeRun&) = delete;
        int Close();

    private:
        SimStation& station;
        bool open = false;
    };

private:
    bool SaveLocked(std::string* error = nullptr) const;
    // The lock for a change: waits while another thread's run is open.
    std::unique_lock<std::mutex> ChangeLock();
    bool InRunLocked() const;

    mutable std::mutex lock;
    std::condition_variable runClosed;
    bool runOpen = false;
    std::thread::id runOwner;
    bool runChanged = false;
    std::map<std::string, SimElement> runDatabases;  // as the open run found them
    SimElement runProcess;
    SimStationConfig config;
    std::map<std::string, SimElement> databases;
    SimElement process;
    std::chrono::system_clock::duration clockOffset{};
    std::map<std::string, std::vector<SimLogEntry>> logs;
    mutable std::size_t copiedElements = 0;
};

// Device time text "YYYY/MM/DD,HH:MM:SS" (the device's clock runs in UTC terms).
std::string SimFormatTime(std::chrono::system_clock::time_point t);
bool SimParseTime(const std::string& text, std::chrono::system_clock::time_point& out);
// The device's error text of a code, empty when it has none.
std::string SimErrorText(int code);
