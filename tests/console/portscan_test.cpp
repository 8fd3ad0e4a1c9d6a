/*
 * Drives the building of the COM port list and the scan that probes its entries, with a fake
 * source in place of the machine. BuildPortList takes ports from configurations first and then
 * from the system's names. PortScan works through such a list: it hands out one port through its
 * port argument and takes the answer for it in OnProbeResult, until that returns false. Describe
 * turns a list into text, so one comparison covers order, subtypes and names.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/asynccommthread.h"
#include "console/portscan.h"

namespace {

// Ports as a test describes them: configured COM numbers with their
// provider subtypes, and the system's list of names.
class FakePortSource : public PortSourceIf {
public:
    // Leaves subtype untouched when the name is not configured.
    bool GetDefaultConfig(const std::string& name, uint32_t& subtype) override
    {
        auto it = configured.find(name);
        if (it == configured.end())
            return false;
        subtype = it->second;
        return true;
    }
    // Fills names even when it returns false, so the unreadable case shows that the result decides
    // and not the content.
    bool ListSystemPorts(std::vector<std::string>& names) override
    {
        names = system;
        return systemReadable;
    }
    std::map<std::string, uint32_t> configured;
    std::vector<std::string> system;
    bool systemReadable = true;
};

// Writes "port:subtype", then "=name" if there is a name, then a blank. A probed entry with an
// empty name gives "1:1= ", an entry not yet probed "1:1 ".
std::string Describe(const CCommPortInfoContainer& list)
{
    std::string s;
    for (size_t i = 0; i < list.Count(); ++i) {
        const CCommPortInfo* e = list.At(i);
        s += std::to_string(e->m_port) + ":" + std::to_string(e->m_providerSubtype);
        if (e->HasName())
            s += "=" + e->GetName();
        s += " ";
    }
    return s;
}

TEST(PortList, BuiltFromConfigurationsThenTheSystemList)
{
    // 4 + 197 = 201 is one past the limit; the COM8 name in the same row has 4 + 196 = 200 and is
    // taken.
    const std::string longName = "COM7" + std::string(197, ' ');  // 201 characters
    // The map sorts names as text (COM1, COM24, COM3), so the expected 1, 3, 24 must come from a
    // walk over the numbers. System ports follow in the order listed, and the second COM30 adds
    // nothing.
    const struct Case {
        const char* label;
        std::map<std::string, uint32_t> configured;
        std::vector<std::string> system;
        bool systemReadable;
        const char* expect;
    } cases[] = {
        {"nothing", {}, {}, true, ""},
        {"configured in ascending order", {{"COM3", 1}, {"COM1", 6}, {"COM24", 1}}, {}, true, "1:6 3:1 24:1 "},
        {"system list alone adds nothing", {}, {"COM3", "COM4"}, true, ""},
        {"system ports not yet known are added as RS-232",
         {{"COM3", 6}},
         {"COM3", "COM30", "COM4", "COM30"},
         true,
         "3:6 30:1 4:1 "},
        {"names longer than 200 characters are passed over",
         {{"COM1", 1}},
         {longName, "COM8" + std::string(196, ' ')},
         true,
         "1:1 8:1 "},
        {"texts without COM or a number are passed over",
         {{"COM1", 1}},
         {"ttyS2", "\\Device\\Serial0", "COMx", "COM0", "COM-4"},
         true,
         "1:1 "},
        {"unreadable system list", {{"COM2", 1}}, {"COM5"}, false, "2:1 "},
        {"COM25 and beyond have no configuration step", {{"COM25", 1}}, {}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakePortSource src;
        src.configured = c.configured;
        src.system = c.system;
        src.systemReadable = c.systemReadable;
        CCommPortInfoContainer list;
        list.Append(new CCommPortInfo(COM9, 1));  // cleared first
        BuildPortList(list, src);
        EXPECT_EQ(Describe(list), c.expect);
    }
}

// The tests pass the new object on to OnProbeResult and do not delete it.
CIoData* Answer(const std::string& text) { return new CIoData(text.data(), static_cast<uint32_t>(text.size())); }

TEST(PortScan, NamesEachEntryWithItsProbeResult)
{
    FakePortSource src;
    src.configured = {{"COM1", 1}, {"COM2", 6}};
    src.system = {"COM30"};
    PortScan scan(&src);
    EComPort port = COM_UNDEFINED;
    // True means that port now holds the next port to probe; OnProbeResult uses it the same way.
    ASSERT_TRUE(scan.Begin(port));
    EXPECT_TRUE(scan.IsRunning());
    EXPECT_EQ(port, COM1);
    ASSERT_TRUE(scan.OnProbeResult(nullptr, port));  // nothing answered on COM1
    EXPECT_EQ(port, COM2);
    ASSERT_TRUE(scan.OnProbeResult(Answer("MODEM"), port));
    EXPECT_EQ(port, 30);
    EXPECT_FALSE(scan.OnProbeResult(Answer(""), port));  // the last one: over
    EXPECT_FALSE(scan.IsRunning());
    // The caller deletes the result. List() still shows the same entries afterwards, as the last
    // check needs.
    CCommPortInfoContainer* result = scan.TakeResult();
    EXPECT_EQ(Describe(*result), "1:1= 2:6=MODEM 30:1= ");
    delete result;
    // A late result changes nothing.
    EXPECT_FALSE(scan.OnProbeResult(Answer("late"), port));
    EXPECT_EQ(Describe(scan.List()), "1:1= 2:6=MODEM 30:1= ");
}

TEST(PortScan, EmptyListEndsAtOnce)
{
    FakePortSource src;
    src.system = {"COM3"};  // the system list alone gives no entries
    PortScan scan(&src);
    EComPort port = COM5;
    EXPECT_FALSE(scan.Begin(port));
    EXPECT_FALSE(scan.IsRunning());
    EXPECT_EQ(scan.List().Count(), 0u);
}

TEST(PortScan, ListAskedForDuringAScanIsACopy)
{
    FakePortSource src;
    src.configured = {{"COM1", 1}, {"COM2", 1}, {"COM3", 1}};
    PortScan scan(&src);
    EComPort port;
    ASSERT_TRUE(scan.Begin(port));
    ASSERT_TRUE(scan.OnProbeResult(Answer("ZUVO GSM"), port));
    EXPECT_EQ(port, COM2);

    // The machine changes meanwhile and a listing is asked for.
    src.configured = {{"COM4", 1}};
    CCommPortInfoContainer listed;
    // The listing reflects the changed source, while the running scan keeps COM1 to COM3. Sharing
    // one list would lose the name already found for COM1.
    scan.ListComPorts(listed);
    EXPECT_EQ(Describe(listed), "4:1 ");

    // The scan goes on over its own list, its names intact.
    ASSERT_TRUE(scan.OnProbeResult(Answer("MODEM"), port));
    EXPECT_EQ(port, COM3);
    EXPECT_FALSE(scan.OnProbeResult(nullptr, port));
    CCommPortInfoContainer* result = scan.TakeResult();
    EXPECT_EQ(Describe(*result), "1:1=ZUVO GSM 2:1=MODEM 3:1= ");
    delete result;

    // Outside a scan a listing rebuilds the list.
    scan.ListComPorts(listed);
    EXPECT_EQ(Describe(listed), "4:1 ");
    EXPECT_EQ(Describe(scan.List()), "4:1 ");
    EXPECT_EQ(listed.Current(), listed.At(0));
}

}  // namespace
