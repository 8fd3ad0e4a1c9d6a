// Serial devices of the machine and the assignment of the port names
// "COM1" .. "COM24" to device paths.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class SettingsStoreIf;
}

// One serial device found on the machine.
struct SerialDeviceInfo {
    std::string path;    // the path to open (a /dev/serial/by-id link where there is one)
    bool modem = false;  // a USB modem-class device (ttyACM*)
};

// Lists the serial devices below `devRoot` (normally "/dev"), looking up
// UART types below `sysRoot` (normally "/sys"), in this order: the real
// on-board UARTs ttyS* (whose type is known to the kernel), then the USB
// adapters by their stable /dev/serial/by-id names, then ttyUSB* and ttyACM*
// devices without such a name. Opens nothing.
std::vector<SerialDeviceInfo> ListSerialDevices(const std::string& devRoot = "/dev",
                                                const std::string& sysRoot = "/sys");

// Assignment of port numbers 1 .. 24 (COM1 .. COM24) to device paths. Explicit
// assignments (from the user's setting, a test or the simulator) come first;
// the free numbers take the machine's devices in ListSerialDevices order.
// Thread-safe; one instance serves the program.
class SerialPortMap {
public:
    static constexpr int kMaxPort = 24;

    SerialPortMap();
    static SerialPortMap& Instance();

    // Assigns a device path to a port number (1 .. 24); an empty path removes
    // the assignment. Only character devices are accepted. False for a bad
    // number or path.
    bool Assign(int port, const std::string& path);
    void ClearAssignments();
    // Reads assignments "COMn=/path" separated by newlines or ';'. False when a
    // part could not be used (the others are taken).
    bool LoadAssignments(const std::string& text);

    // Takes the assignments of the user's settings: section "SerialPorts",
    // values "COM1" .. "COM24" holding device paths. Returns how many were
    // taken; unusable values are passed over. Called where the settings are
    // loaded, on the thread that owns the store.
    int LoadSettings(platform::SettingsStoreIf& store);

    // Replaces the machine's device listing (tests); null restores it.
    void SetDeviceSource(std::function<std::vector<SerialDeviceInfo>()> source);

    // The device path of a port number; empty when the number has none.
    std::string DevicePath(int port) const;
    // Port numbers that have a device, ascending, with "modem" flags.
    std::vector<std::pair<int, SerialDeviceInfo>> Ports() const;

private:
    std::map<int, SerialDeviceInfo> Resolve() const;

    mutable std::mutex m_lock;
    std::map<int, std::string> m_explicit;
    std::function<std::vector<SerialDeviceInfo>()> m_source;
};
