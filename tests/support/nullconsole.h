// A device console that takes every request and does nothing with it (each
// returns 0): test fakes derive from it and record only what the code under
// test asks.
#pragma once

#include <cstdint>
#include <string>

#include "console/zuvoconsoleif.h"

// Holds no state and ties no two calls together: ConnectTcp or BeginTransaction leaves nothing
// behind that Disconnect or EndTransaction would look for, so the calls may come in any order and
// number. Arguments are dropped, and reference parameters stay exactly as the caller set them. A
// derived class that needs a call to have an outcome has to override it and fill those parameters
// itself.
class NullConsole : public ZuvoConsoleIf {
public:
    int ScanModems() override { return 0; }
    int ReopenPort(bool) override { return 0; }
    int ConnectTcp(std::string, uint16_t) override { return 0; }
    int ConnectLocal(EComPort, EDeviceMode, std::string, std::string, EBaudRate, EDataBits, ESerialParity, EStopBits,
                     EHandshake) override
    {
        return 0;
    }
    int ConnectLocalXmlMode(EComPort, EBaudRate, EDataBits, ESerialParity, EStopBits, EHandshake) override { return 0; }
    int ClosePort() override { return 0; }
    int Disconnect() override { return 0; }
    int OpenSerial(EComPort, EBaudRate, EDataBits, ESerialParity, EStopBits, EHandshake) override { return 0; }
    // The container is neither cleared nor filled: ports already in it stay, and an empty one
    // stays empty.
    int ListComPorts(CCommPortInfoContainer&) override { return 0; }
    int AddUser(ZuvoConsoleUserIf*) override { return 0; }
    // The bool comes back with the caller's own value, so code that reads it after the 0 sees what
    // it held before the call.
    int TryBeginTransaction(ZuvoConsoleUserIf*, MLString, bool&) override { return 0; }
    int BeginTransaction(ZuvoConsoleUserIf*, MLString, bool&) override { return 0; }
    int EndTransaction(ZuvoConsoleUserIf*) override { return 0; }
    int SwitchMode(EDeviceMode) override { return 0; }
    int Reset(EResetType, std::string) override { return 0; }
    int Login(ELoginType, std::string, std::string) override { return 0; }
    int Logout() override { return 0; }
    int SetTime(_datetime_t) override { return 0; }
    int GetTime() override { return 0; }
    int Dial(ELoginType, std::string, bool, bool, std::string, std::string, std::string) override { return 0; }
    int HangUp() override { return 0; }
    int StartTransMode(EDataBits, ESerialParity, EStopBits, EBaudRate, std::string, EHandshake, unsigned, EDataBits,
                       ESerialParity, EStopBits) override
    {
        return 0;
    }
    int StartTransModePort(EDataBits, ESerialParity, EStopBits, EBaudRate, EComPort, EHandshake, unsigned, EDataBits,
                           ESerialParity, EStopBits) override
    {
        return 0;
    }
    int SetConfig(std::string, std::string) override { return 0; }
    int GetConfig(std::string) override { return 0; }
    int Get(std::string) override { return 0; }
    int Set(std::string, std::string) override { return 0; }
    int DoOn(std::string, std::string) override { return 0; }
    int ReadLog(std::string, int, ELogRange) override { return 0; }
    int ReadLogAll(std::string) override { return 0; }
    int SendCommand(std::string) override { return 0; }
    // The pointer is not kept, so no monitor is called back from here; a fake that has to call it
    // stores it in its own override.
    int SetMonitor(ZuvoConsoleMonitorIf*) override { return 0; }
    int ClearMonitor() override { return 0; }
    // The pointer is not assigned, not even to null, so the caller has to initialise it first.
    int GetModemState(CModemStateData*&, EComPort) override { return 0; }
    int GetDeviceTime(bool&, _datetime_t&, std::string&) override { return 0; }
    int SetTransactionTimeout(long) override { return 0; }
    int SetOpenPortDelay(bool, unsigned long) override { return 0; }
    int SetRemoteConnectDelay(bool, unsigned long) override { return 0; }
    int UploadFinished(std::string, std::string) override { return 0; }
};
