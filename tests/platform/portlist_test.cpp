/*
 * Checks how serial devices are found and how they get COM numbers. One test builds a throwaway
 * /dev and /sys tree and compares the scan's order, names and modem flags with a fixed list. The
 * other feeds a map from a fixed device source, so the machine's own hardware has no influence,
 * and then changes the assignments step by step. Its checks depend on the assignments left by the
 * steps before them, so their order matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/portlist.h"
#include "platform/settingsstore.h"

namespace {

// A small /dev and /sys tree in a temporary directory.
class FakeTree {
public:
    FakeTree()
    {
        // mkdtemp writes the unique name over the X characters, so the template must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/nalo-ports-XXXXXX";
        root = ::mkdtemp(tmpl);
        dev = root + "/dev";
        sys = root + "/sys";
        ::mkdir(dev.c_str(), 0700);
        ::mkdir((dev + "/serial").c_str(), 0700);
        ::mkdir((dev + "/serial/by-id").c_str(), 0700);
        ::mkdir(sys.c_str(), 0700);
        ::mkdir((sys + "/class").c_str(), 0700);
        ::mkdir((sys + "/class/tty").c_str(), 0700);
    }
    ~FakeTree() { std::system(("rm -rf '" + root + "'").c_str()); }
    void Device(const std::string& name) { std::ofstream(dev + "/" + name).put('x'); }
    // A UART needs both halves: the device node under dev and its type number under sys. The scan
    // below keeps type 4 and drops type 0.
    void Uart(const std::string& name, int type)
    {
        Device(name);
        ::mkdir((sys + "/class/tty/" + name).c_str(), 0700);
        std::ofstream(sys + "/class/tty/" + name + "/type") << type << "\n";
    }
    // A relative link target is resolved from the folder of the link, so "../../ttyUSB1" in
    // dev/serial/by-id leads to dev/ttyUSB1.
    void ById(const std::string& id, const std::string& target)
    {
        ::symlink(("../../" + target).c_str(), (dev + "/serial/by-id/" + id).c_str());
    }
    std::string root, dev, sys;
};

TEST(SerialDevices, ListedInTheirOrder)
{
    FakeTree t;
    t.Uart("ttyS1", 4);
    t.Uart("ttyS0", 4);
    t.Uart("ttyS10", 4);
    t.Uart("ttyS2", 0);  // no UART behind it
    t.Device("ttyS3");   // nothing known about it
    t.Device("ttyUSB1");
    t.Device("ttyUSB0");
    t.Device("ttyACM0");
    t.Device("tty0");
    t.Device("ttyUSBx");
    t.ById("usb-FTDI_FT232R-if00-port0", "ttyUSB1");
    t.ById("usb-Modem_ACM-if00", "ttyACM0");
    std::vector<std::string> got;
    std::vector<bool> modem;
    for (const SerialDeviceInfo& d : ListSerialDevices(t.dev, t.sys)) {
        got.push_back(d.path.substr(t.dev.size() + 1));
        modem.push_back(d.modem);
    }
    // ttyUSB1 and ttyACM0 appear under their by-id names and not a second time; ttyUSB0 has no
    // link and keeps its plain name. ttyS2, ttyS3, tty0 and ttyUSBx are left out.
    EXPECT_EQ(got,
              (std::vector<std::string>{"ttyS0", "ttyS1", "ttyS10", "serial/by-id/usb-FTDI_FT232R-if00-port0",
                                        "serial/by-id/usb-Modem_ACM-if00", "ttyUSB0"}));
    EXPECT_EQ(modem, (std::vector<bool>{false, false, false, false, true, false}));
    EXPECT_TRUE(ListSerialDevices(t.root + "/none", t.sys).empty());
}

TEST(SerialPortMap, AssignmentsBeforeTheMachinesDevices)
{
    SerialPortMap map;
    map.SetDeviceSource([] {
        return std::vector<SerialDeviceInfo>{
            {"/dev/ttyS0", false}, {"/dev/ttyUSB0", false}, {"/dev/ttyACM0", true}, {"/dev/zero", false}};
    });
    EXPECT_EQ(map.DevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(map.DevicePath(2), "/dev/ttyUSB0");
    EXPECT_EQ(map.DevicePath(3), "/dev/ttyACM0");
    EXPECT_EQ(map.DevicePath(5), "");
    EXPECT_EQ(map.DevicePath(0), "");
    EXPECT_EQ(map.DevicePath(25), "");

    // Explicit assignments take their numbers; the devices fill the free ones,
    // and an assigned device is not listed twice.
    EXPECT_TRUE(map.Assign(2, "/dev/null"));
    EXPECT_TRUE(map.Assign(1, "/dev/zero"));
    auto ports = map.Ports();
    std::vector<std::string> paths;
    for (const auto& [n, d] : ports)
        paths.push_back(std::to_string(n) + "=" + d.path);
    EXPECT_EQ(
        paths,
        (std::vector<std::string>{"1=/dev/zero", "2=/dev/null", "3=/dev/ttyS0", "4=/dev/ttyUSB0", "5=/dev/ttyACM0"}));
    // Index 4 is COM5, the ttyACM0 entry: the modem flag moves with the device when its number
    // changes.
    EXPECT_TRUE(ports[4].second.modem);

    // Only character devices at absolute paths, only numbers 1 to 24.
    EXPECT_FALSE(map.Assign(4, "/etc/hostname"));
    EXPECT_FALSE(map.Assign(4, "/tmp"));
    EXPECT_FALSE(map.Assign(4, "dev/null"));
    EXPECT_FALSE(map.Assign(4, "/dev/no-such-device"));
    EXPECT_FALSE(map.Assign(0, "/dev/null"));
    EXPECT_FALSE(map.Assign(25, "/dev/null"));
    EXPECT_TRUE(map.Assign(2, ""));  // removes
    // With number 2 free again, ttyS0 moves down from 3 to 2.
    EXPECT_EQ(map.DevicePath(2), "/dev/ttyS0");

    map.ClearAssignments();
    // One bad entry makes the result false, yet the good COM7 entry still takes effect.
    EXPECT_FALSE(map.LoadAssignments(" COM7=/dev/null ; COM30=/dev/null\nCOMx=/dev/zero\n"
                                     "COM8=/etc/hostname\nnonsense\n\nCOM9 = /dev/zero"));
    EXPECT_EQ(map.DevicePath(7), "/dev/null");
    EXPECT_EQ(map.DevicePath(8), "");
    EXPECT_TRUE(map.LoadAssignments("COM10=/dev/zero;COM11=/dev/null"));
    EXPECT_EQ(map.DevicePath(10), "/dev/zero");
    EXPECT_EQ(map.DevicePath(11), "/dev/null");

    // From the user's settings.
    FakeTree t;
    {
        // The inner block ends this store before a second one opens the same file, so the values
        // read below come from disk.
        platform::IniSettingsStore store(t.root + "/user.ini");
        store.WriteString("SerialPorts", "COM3", "/dev/zero");
        store.WriteString("SerialPorts", "COM4", "/etc/hostname");  // not a device
        store.WriteString("SerialPorts", "COM25", "/dev/null");     // no such name
        store.WriteString("Other", "COM5", "/dev/null");
        store.Flush();
    }
    platform::IniSettingsStore store(t.root + "/user.ini");
    map.ClearAssignments();
    // The result counts accepted entries: COM3 alone passes.
    EXPECT_EQ(map.LoadSettings(store), 1);
    EXPECT_EQ(map.DevicePath(3), "/dev/zero");
    EXPECT_EQ(map.DevicePath(4), "/dev/ttyACM0");  // the devices take the free numbers
    EXPECT_EQ(map.DevicePath(5), "");              // /dev/zero is not listed twice
}

}  // namespace
