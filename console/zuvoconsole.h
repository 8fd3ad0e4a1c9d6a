// The device console: a message thread that owns the line to the device and
// serialises every conversation with it. Its steps are those of ConsoleCore;
// this class adds the thread, the stubs of ZuvoConsoleIf, the receiving sides
// of the I/O thread and the timer thread, and the dispatch.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/asynccommthread.h"
#include "console/consolecore.h"
#include "console/zuvoconsoleif.h"
#include "core/messages.h"
#include "core/threads.h"
#include "core/timerthread.h"

class ZuvoConsole : public MsgThread, public ZuvoConsoleIf, public AsyncCommReceiveIf, public TimerListenerIf {
public:
    ZuvoConsole();
    ~ZuvoConsole() override;

    int Release() override;

    // Before the start: the clock of the procedures' waits, a hook that sets
    // up the I/O thread before it starts (line factory, read interval), and
    // the source of the port list.
    void SetClock(ConsoleClock* clock) { m_core.SetClock(clock); }
    void SetIoSetup(std::function<void(AsyncCommThread&)> setup) { m_ioSetup = std::move(setup); }
    void SetPortSource(PortSourceIf* source) { m_core.SetPortSource(source); }

    // ZuvoConsoleIf
    int ScanModems() override;
    int ReopenPort(bool remote) override;
    int ConnectTcp(std::string host, uint16_t port) override;
    int ConnectLocal(EComPort port, EDeviceMode wanted, std::string user, std::string password, EBaudRate baud,
                     EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EHandshake handshake) override;
    int ConnectLocalXmlMode(EComPort port, EBaudRate baud, EDataBits dataBits, ESerialParity parity, EStopBits stopBits,
                            EHandshake handshake) override;
    int ClosePort() override;
    int Disconnect() override;
    int OpenSerial(EComPort port, EBaudRate baud, EDataBits dataBits, ESerialParity parity, EStopBits stopBits,
                   EHandshake handshake) override;
    int ListComPorts(CCommPortInfoContainer& ports) override;
    int AddUser(ZuvoConsoleUserIf* user) override;
    int TryBeginTransaction(ZuvoConsoleUserIf* user, MLString title, bool& busy) override;
    int BeginTransaction(ZuvoConsoleUserIf* user, MLString title, bool& busy) override;
    int EndTransaction(ZuvoConsoleUserIf* user) override;
    int SwitchMode(EDeviceMode mode) override;
    int Reset(EResetType type, std::string code) override;
    int Login(ELoginType type, std::string user, std::string password) override;
    int Logout() override;
    int SetTime(_datetime_t time) override;
    int GetTime() override;
    int Dial(ELoginType type, std::string number, bool waitForDialTone, bool toneDialling, std::string user,
             std::string password, std::string init) override;
    int HangUp() override;
    int StartTransMode(EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EBaudRate baud,
                       std::string comPort, EHandshake handshake, unsigned keepSeconds, EDataBits localDataBits,
                       ESerialParity localParity, EStopBits localStopBits) override;
    int StartTransModePort(EDataBits dataBits, ESerialParity parity, EStopBits stopBits, EBaudRate baud,
                           EComPort comPort, EHandshake handshake, unsigned keepSeconds, EDataBits localDataBits,
                           ESerialParity localParity, EStopBits localStopBits) override;
    int SetConfig(std::string section, std::string body) override;
    int GetConfig(std::string path) override;
    int Get(std::string path) override;
    int Set(std::string path, std::string value) override;
    int DoOn(std::string handler, std::string second) override;
    int ReadLog(std::string path, int count, ELogRange range) override;
    int ReadLogAll(std::string path) override;
    int SendCommand(std::string command) override;
    int SetMonitor(ZuvoConsoleMonitorIf* monitor) override;
    int ClearMonitor() override;
    int GetModemState(CModemStateData*& state, EComPort port) override;
    int GetDeviceTime(bool& known, _datetime_t& time, std::string& timeZone) override;
    int SetTransactionTimeout(long ms) override;
    int SetOpenPortDelay(bool use, unsigned long ms) override;
    int SetRemoteConnectDelay(bool use, unsigned long ms) override;
    int UploadFinished(std::string user, std::string password) override;

    // AsyncCommReceiveIf (called on the I/O thread; each only posts)
    void OnClosed() override;
    void OnRemoteClosed() override;
    void OnData(CIoData* data) override;
    void OnModemLines(CModemStateData* state) override;
    void OnProbeResult(EComPort port, CIoData* answer, bool found) override;

    // TimerListenerIf (called on the timer thread; only posts)
    void OnTimer(TimerEvent event) override;

protected:
    int OnStart() override;
    int OnExit() override;
    int Dispatch(MsgBase* msg) override;

private:
    ConsoleCore m_core;
    AsyncCommThread* m_ioThread = nullptr;
    TimerThread* m_timerThread = nullptr;
    std::function<void(AsyncCommThread&)> m_ioSetup;
};

// Allocates and constructs the console and sets its thread id: 0, or 1 when
// memory runs out (out is then null).
int CreateZuvoConsole(ZuvoConsole*& out, uint16_t id);
