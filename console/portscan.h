// The list of the machine's serial ports and the scan that probes each of
// them for a Plug-and-Play device or an AT modem.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/consolestate.h"

class CIoData;

// Where the ports come from. The machine's form reads the serial devices
// (see SerialPortMap); tests put their own in.
class PortSourceIf {
public:
    virtual ~PortSourceIf() = default;
    // The default configuration of the port of that name ("COM1"): false when
    // the port has none, else its provider subtype (PST_RS232, PST_MODEM).
    virtual bool GetDefaultConfig(const std::string& name, uint32_t& providerSubtype) = 0;
    // The system's list of serial port names ("COM3", ...) in its order; false
    // when it cannot be read.
    virtual bool ListSystemPorts(std::vector<std::string>& names) = 0;
};

// The machine's serial ports through SerialPortMap.
PortSourceIf& MachinePortSource();

// Clears the list and fills it: COM1 .. COM24 that have a configuration, in
// ascending order, then EnumerateComPorts.
void BuildPortList(CCommPortInfoContainer& list, PortSourceIf& source);
// Adds the ports only the system's list names, as RS-232 ports, when the list
// holds at least one entry and none with that number. Names longer than 200
// characters are passed over.
void EnumerateComPorts(CCommPortInfoContainer& list, PortSourceIf& source);

// One port scan at a time. Used by the console on its own thread:
//   ScanModems:    if (scan.Begin(first)) ProbePort(first); else report (true, none, 0)
//   OnProbeResult: if (scan.OnProbeResult(answer, next)) ProbePort(next);
//                  else report (true, scan.TakeResult(), 0)
class PortScan {
public:
    explicit PortScan(PortSourceIf* source = nullptr);

    void SetSource(PortSourceIf* source) { m_source = source; }
    PortSourceIf& Source() const { return m_source ? *m_source : MachinePortSource(); }

    // Fills the caller's container with a fresh port list. Outside a scan the
    // scan's own list is rebuilt and copied; while a scan runs, a separate list
    // is built, so the running scan and the caller never share one.
    void ListComPorts(CCommPortInfoContainer& out);

    // Builds the list and starts at its first entry. False when the list is
    // empty: the scan is then over at once.
    bool Begin(EComPort& first);
    bool IsRunning() const { return m_running; }
    // Names the entry at the cursor with the answer's text (empty without one)
    // and deletes the answer. True with the next port to probe; false when the
    // scan is over (or none was running).
    bool OnProbeResult(CIoData* answer, EComPort& next);
    // A new deep copy of the list, for the receiver of the scan's result.
    CCommPortInfoContainer* TakeResult() const;
    // Ends a running scan without a result (the line was opened, the console ends).
    void Cancel() { m_running = false; }

    const CCommPortInfoContainer& List() const { return m_list; }

private:
    PortSourceIf* m_source;
    CCommPortInfoContainer m_list;
    bool m_running = false;
};
