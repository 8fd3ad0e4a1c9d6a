#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simulator/element.h"
#include "simulator/station.h"

// Times of the simulated device; tests make them short.
struct SimTiming {
    int dialDelayMs = 300;  // from the dial line to its result word
    int guardMs = 1000;     // silence before and after "+++"
    int splitPauseMs = 50;  // pause between the pieces of a split answer
    int keepUnitMs = 1000;  // one second of a transparent-mode keep time
    int paceBaud = 0;       // output pacing, ten bits per byte; 0: none
};

// One request as it reached the device.
struct SimRequest {
    std::string link;     // "pty", "tcp", "remote" (the dialled station)
    std::string command;  // element name of a frame, or the AT line without its line end
    std::string bytes;    // as received: the whole frame, or the AT line
    std::chrono::steady_clock::time_point time;
};

// Every request of every line, in arrival order.  A long-running device
// keeps the latest requests only: at most kMaxRecorded of them and
// kMaxRecordedBytes of their bytes (a request larger than that alone keeps
// its first kMaxRecordedBytes).
class SimRecorder {
public:
    void Add(SimRequest request);
    std::vector<SimRequest> All() const;
    // Waits until at least `count` requests are recorded; false on time-out.
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout) const;
    void Clear();
    // Bytes that reached the port behind a transparent-mode link.
    void AddTransparent(const std::string& bytes);
    std::string Transparent() const;

    static constexpr std::size_t kMaxRecorded = 10000;
    static constexpr std::size_t kMaxRecordedBytes = 32u << 20;

private:
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::deque<SimRequest> requests;
    std::size_t recordedBytes = 0;  // of the requests held
    std::string transparent;
};

// The device's error answer of a code, as a whole frame.
std::string SimErrorAnswer(int code);

// The device's system information ("SYSTEM": identity, hardware, firmware,
// GSM state and the clock), as the answer to a Get of the empty path holds
// it.
SimElement SimSystemTree(const SimStation& station);

// What the protocol engine needs from its line.
struct SimLinkIo {
    std::function<void(const std::string&)> write;  // paced write of one block
    std::function<void()> drop;                     // drop the connection or carrier
    std::function<bool(int)> sleep;                 // sleep ms; false when the simulator stops
};

struct SimLinkSetup {
    std::string name;  // "pty", "tcp", "remote"
    bool startInZuXml = false;
    bool dialled = false;  // the far end of a dialled link (resets drop the carrier)
    SimTiming timing;
    std::map<std::string, SimDialResult> dialPlan;  // by number; others connect
    SimStation* remoteStation = nullptr;            // the station a dial reaches
    std::size_t maxFrameBytes = 1 << 20;
};

// The protocol engine of one line to the device: AT commands in modem mode,
// framed requests in ZuXML mode, a dialled link to a remote station, and
// transparent mode.  Driven by one thread (the line's reader).
class DeviceLink {
public:
    enum class Mode { Command, ZuXml, Online, OnlineCommand, Transparent };

    DeviceLink(SimStation& station, SimRecorder& recorder, SimLinkSetup setup, SimLinkIo io);
    ~DeviceLink();

    void OnBytes(const std::string& bytes);
    // Runs what is due while the line is quiet (guard times, keep times).
    void OnIdle();
    // Milliseconds until OnIdle has something to do (0: now), or -1 when
    // nothing waits for time: the line's reader then sleeps until bytes come.
    int NextIdleMs() const;
    Mode CurrentMode() const { return mode; }

private:
    using Clock = std::chrono::steady_clock;

    // Modem mode.
    void OnCommandByte(char c);
    void HandleAtLine(const std::string& line);
    std::string Result(const char* word, int code) const;
    void Dial(const std::string& echo, const std::string& number);
    void OnlineBytes(const std::string& bytes);
    void HangUpRemote(bool reportNoCarrier);

    // ZuXML mode.
    void OnFrameByte(char c);
    void HandleFrame(const std::string& text);
    struct Reply;
    Reply Answer(const SimElement& request);
    Reply AnswerLogin(const SimElement& request);
    Reply AnswerGetConfig(const SimElement& request);
    Reply AnswerSetConfig(const SimElement& request);
    Reply AnswerGet(const SimElement& request);
    Reply AnswerSet(const SimElement& request);
    Reply AnswerReset(const SimElement& request);
    Reply AnswerReadLog(const SimElement& request);
    Reply AnswerClear(const SimElement& request);
    Reply AnswerTransMode(const SimElement& request);
    SimElement SystemTree() const;

    // Delivery with the failure knobs.
    void Deliver(const std::string& command, const std::string& bytes);  // counts the knobs (AT lines)
    void Send(const std::string& bytes, const SimFailureRule* rule, bool isFrame);
    void TransparentBytes(const std::string& bytes);

    SimStation& station;
    SimRecorder& recorder;
    SimLinkSetup setup;
    SimLinkIo io;
    Mode mode;

    // Modem mode.
    bool echo = true;
    bool verbose = true;
    std::string line;
    std::unique_ptr<DeviceLink> remote;
    bool remoteDropped = false;
    int escapePluses = 0;
    Clock::time_point lastInput;
    Clock::time_point escapeArmedAt;

    // ZuXML mode.
    int frameState = 0;
    std::string frame;
    bool loggedIn = false;
    bool challengePending = false;
    std::string challengeKey;
    unsigned challengeId = 0;
    unsigned challengeCounter = 0;

    // Transparent mode.
    Mode modeAfterTransparent = Mode::Command;
    int keepMs = 0;  // 0: until the line drops
    Clock::time_point lastTransparent;
};
