// Fakes around ConsoleCore: a line that records what is written, timers that
// are fired by hand, a clock that only counts, and a user and a monitor that
// write down every callback.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "console/consolecore.h"

namespace console_test {

inline std::string Code(const ErrorFrame& f) { return std::to_string(f.ErrNo); }

class FakeLine : public AsyncCommUserIf, public AsyncCommSendIf {
public:
    ~FakeLine() override
    {
        for (SendIoData* d : pending)
            delete d;
    }
    int OpenTcp(AsyncCommSendIf*& sender, const std::string& host, uint16_t port, bool& ok,
                std::string& reason) override
    {
        opens.push_back("tcp " + host + ":" + std::to_string(port));
        ok = openOk;
        reason = ok ? std::string() : "Connection refused";
        if (ok)
            sender = this;
        return 0;
    }
    int OpenSerial(AsyncCommSendIf*& sender, EComPort port, EBaudRate baud, bool& ok, EDataBits d, ESerialParity p,
                   EStopBits s, EHandshake) override
    {
        opens.push_back(LookupEnumName(port, ComPortNames) + " " + std::to_string(baud) + " "
                        + LookupEnumName(d, DataBitsNames) + LookupEnumName(p, SerialParityNames)
                        + LookupEnumName(s, StopBitsNames));
        ok = openOk;
        if (ok)
            sender = this;
        return 0;
    }
    int QueryOpen(bool&) override { return 0; }
    int QueryPort(EComPort&, EBaudRate&, bool&) override { return 0; }
    int Close(bool& ok) override
    {
        ++closes;
        ok = closeOk;
        return 0;
    }
    int SetLineWatch(bool on) override
    {
        lineWatch.push_back(on);
        return 0;
    }
    int ProbePort(EComPort port) override
    {
        probes.push_back(port);
        return 0;
    }
    int GetModemState(CModemStateData*& state, EComPort) override
    {
        state = new CModemStateData(0x30, 0);
        return 0;
    }
    int ChangeFormat(bool& ok, EDataBits, ESerialParity, EStopBits) override
    {
        ok = true;
        return 0;
    }
    int Send(SendIoData* data) override
    {
        if (data) {
            sent.emplace_back(reinterpret_cast<const char*>(data->GetData()), data->GetLength());
            names.push_back(data->GetName());
        }
        delete data;
        return 0;
    }
    std::string Last() const { return sent.empty() ? std::string() : sent.back(); }

    bool openOk = true;
    bool closeOk = true;
    int closes = 0;
    std::vector<std::string> opens;
    std::vector<std::string> sent;
    std::vector<std::string> names;
    std::vector<bool> lineWatch;
    std::vector<EComPort> probes;
    std::vector<SendIoData*> pending;
};

class FakeTimers : public TimerUserIf {
public:
    int StartTimer(TimerListenerIf*, TimerEvent event, int period, int count) override
    {
        started[event.Id()] = event;
        periods[event.Id()] = period;
        counts[event.Id()] = count;
        history.push_back(period);
        return 0;
    }
    int StopTimer(TimerListenerIf*, int) override { return 0; }

    std::map<int, TimerEvent> started;
    std::map<int, int> periods;
    std::map<int, int> counts;
    std::vector<int> history;
};

class ManualClock : public ConsoleClock {
public:
    ManualClock() { now.Set(12, 0, 0, 15, 12, 2026); }
    void Sleep(unsigned ms) override { sleeps.push_back(ms); }
    _datetime_t LocalNow() override { return now; }
    std::vector<unsigned> sleeps;
    _datetime_t now;
};

class RecordingUser : public ZuvoConsoleUserAdaptor<0> {
public:
    void OnTransactionFailed(MLString title, ErrorFrame f) override
    {
        Add("TransactionFailed " + title.GetKey() + " " + Code(f), f);
    }
    void OnStateChanged(ZuvoConsoleState s) override { states.push_back(s); }
    void OnModemScanFinished(bool ok, CCommPortInfoContainer* ports, ErrorFrame f) override
    {
        Add(std::string("ScanFinished ") + (ok ? "1 " : "0 ") + (ports ? std::to_string(ports->Count()) : "none") + " "
                + Code(f),
            f);
        delete ports;
    }
    void OnPortReopened(bool ok, EComPort, EBaudRate, EDeviceMode, ErrorFrame f) override
    {
        Add(std::string("PortReopened ") + (ok ? "1 " : "0 ") + Code(f), f);
    }
    void OnSerialOpened(bool ok, EComPort, EBaudRate, EDeviceMode, ErrorFrame f) override
    {
        Add(std::string("SerialOpened ") + (ok ? "1 " : "0 ") + Code(f), f);
    }
    void OnTcpConnected(bool ok, std::string, uint16_t, EDeviceMode m, ErrorFrame f) override
    {
        Add(std::string("TcpConnected ") + (ok ? "1 " : "0 ") + std::to_string(m) + " " + Code(f), f);
    }
    void OnLocalConnected(bool ok, EComPort, EBaudRate, EDeviceMode m, ErrorFrame f) override
    {
        Add(std::string("LocalConnected ") + (ok ? "1 " : "0 ") + std::to_string(m) + " " + Code(f), f);
    }
    void OnPortClosed(bool ok, ErrorFrame f) override
    {
        Add(std::string("PortClosed ") + (ok ? "1 " : "0 ") + Code(f), f);
    }
    void OnSwitched(ErrorFrame f) override { Add("Switched " + Code(f), f); }
    void OnReset(ErrorFrame f) override { Add("Reset " + Code(f), f); }
    void OnLoggedIn(ErrorFrame f) override { Add("LoggedIn " + Code(f), f); }
    void OnLoggedOut(ErrorFrame f) override { Add("LoggedOut " + Code(f), f); }
    void OnTimeSet(ErrorFrame f) override { Add("TimeSet " + Code(f), f); }
    void OnTimeGot(_datetime_t, ErrorFrame f) override { Add("TimeGot " + Code(f), f); }
    void OnRemoteConnected(ErrorFrame f) override { Add("RemoteConnected " + Code(f), f); }
    void OnRemoteDisconnected(ErrorFrame f) override { Add("RemoteDisconnected " + Code(f), f); }
    void OnTransModeStarted(bool ok, EComPort, EBaudRate) override
    {
        Add(std::string("TransModeStarted ") + (ok ? "1" : "0"), ErrorFrame());
    }
    void OnConfigSet(ErrorFrame f) override { Add("ConfigSet " + Code(f), f); }
    void OnConfigGot(std::string text, ErrorFrame f) override
    {
        texts.push_back(text);
        Add("ConfigGot " + Code(f), f);
    }
    void OnGot(std::string text, ErrorFrame f) override
    {
        texts.push_back(text);
        Add("Got " + Code(f), f);
    }
    void OnSet(ErrorFrame f) override { Add("Set " + Code(f), f); }
    void OnDoneOn(ErrorFrame f) override { Add("DoneOn " + Code(f), f); }
    void OnLogRead(std::string text, ErrorFrame f) override
    {
        texts.push_back(text);
        Add("LogRead " + Code(f), f);
    }
    void OnOtherAnswer(std::string text, ErrorFrame f) override
    {
        texts.push_back(text);
        Add("OtherAnswer " + Code(f), f);
    }

    void Add(const std::string& call, const ErrorFrame& f)
    {
        calls.push_back(call);
        frames.push_back(f);
    }
    std::string LastCall() const { return calls.empty() ? std::string() : calls.back(); }

    std::vector<std::string> calls;
    std::vector<ErrorFrame> frames;
    std::vector<std::string> texts;
    std::vector<ZuvoConsoleState> states;
};

class RecordingMonitor : public ZuvoConsoleMonitorIf {
public:
    void OnModemLines(std::string text) override { events.push_back("ModemLines " + text); }
    void OnConnected(bool remote, std::string d) override
    {
        events.push_back(std::string("Connected ") + (remote ? "1 " : "0 ") + d);
    }
    void OnDisconnected() override { events.push_back("Disconnected"); }
    void OnTraffic(bool received, std::string bytes) override { (received ? in : out).push_back(bytes); }
    void OnTransactionBegin(MLString title) override { events.push_back("Begin " + title.GetKey()); }
    void OnTransactionEnd() override { events.push_back("End"); }
    void OnTransactionConflict(MLString holder, MLString asker) override
    {
        events.push_back("Conflict " + holder.GetKey() + " " + asker.GetKey());
    }
    void OnTransactionTimeout() override { events.push_back("Timeout"); }
    void OnAnswerTimerStarted(int ms) override { timerStarts.push_back(ms); }
    void OnAnswerTimerStopped() override { ++timerStops; }
    void OnTransactionAborted() override { events.push_back("Aborted"); }
    void OnDeviceError(ErrorFrame f) override { events.push_back("DeviceError " + Code(f)); }
    void OnConsoleError(ErrorFrame f) override { events.push_back("ConsoleError " + Code(f)); }
    void OnConnectFailed(std::string address, std::string reason) override
    {
        events.push_back("ConnectFailed " + address + " " + reason);
    }
    void OnFailure() override { events.push_back("Failure"); }

    std::vector<std::string> events;
    std::vector<std::string> in;
    std::vector<std::string> out;
    std::vector<int> timerStarts;
    int timerStops = 0;
};

// One console core with its fakes. Connect() opens a TCP link (ZuXML mode)
// inside a transaction.
struct Harness {
    Harness()
    {
        core.SetLine(&line);
        core.SetTimers(&timers, nullptr);
        core.SetClock(&clock);
        core.AddUser(&user);
        core.SetMonitor(&monitor);
    }
    ~Harness() { core.Shutdown(); }

    void Begin(const char* title = "Transaction.Test")
    {
        bool busy = true;
        core.BeginTransaction(&user, MLString(title), busy);
    }
    void Connect()
    {
        Begin();
        core.ConnectTcp("device", 2000);
        user.calls.clear();
        user.frames.clear();
    }
    void Receive(const std::string& bytes) { core.OnDataReceived(new CIoData(bytes.data(), bytes.size())); }
    void Answer(const std::string& element) { Receive("[" + element + "]"); }
    void FireAnswerTimer() { core.OnTimer(timers.started.at(ConsoleCore::kAnswerTimerId)); }
    void FireModeTimer() { core.OnTimer(timers.started.at(ConsoleCore::kModeSwitchTimerId)); }

    FakeLine line;
    FakeTimers timers;
    ManualClock clock;
    RecordingUser user;
    RecordingMonitor monitor;
    ConsoleCore core;
};

}  // namespace console_test
