/*
 * Builds the list of serial ports and steps through it as a scan probes them one by one.
 * BuildPortList takes configured ports first, then EnumerateComPorts adds those known just to the
 * system. PortScan keeps the list and its cursor: Begin hands out the first port, and each
 * OnProbeResult names the current one and moves on.
 */
#include "console/portscan.h"

#include <charconv>

#include "console/asynccommthread.h"
#include "platform/portlist.h"

namespace {

constexpr size_t kMaxSystemName = 200;

// The machine's ports: every port number with a device (SerialPortMap) has a
// configuration; the system's list names the same ports.
class MachineSource : public PortSourceIf {
public:
    bool GetDefaultConfig(const std::string& name, uint32_t& providerSubtype) override
    {
        for (const auto& [n, device] : SerialPortMap::Instance().Ports()) {
            if (LookupEnumName(n, ComPortNames) == name) {
                providerSubtype = device.modem ? PST_MODEM : PST_RS232;
                return true;
            }
        }
        return false;
    }
    bool ListSystemPorts(std::vector<std::string>& names) override
    {
        names.clear();
        for (const auto& [n, device] : SerialPortMap::Instance().Ports())
            names.push_back("COM" + std::to_string(n));
        return true;
    }
};

}  // namespace

PortSourceIf& MachinePortSource()
{
    static MachineSource source;
    return source;
}

void BuildPortList(CCommPortInfoContainer& list, PortSourceIf& source)
{
    list.Clear();
    // The name table sets the range: the loop ends at the first number without a name, so a gap
    // there would hide the ports behind it.
    for (int32_t n = 1;; ++n) {
        const std::string name = LookupEnumName(n, ComPortNames);
        if (name.empty())
            break;
        uint32_t subtype = 0;
        if (source.GetDefaultConfig(name, subtype))
            list.Append(new CCommPortInfo(static_cast<EComPort>(n), subtype));
    }
    EnumerateComPorts(list, source);
}

void EnumerateComPorts(CCommPortInfoContainer& list, PortSourceIf& source)
{
    std::vector<std::string> names;
    if (!source.ListSystemPorts(names))
        return;
    for (const std::string& text : names) {
        if (text.size() > kMaxSystemName)
            continue;
        // The length test keeps the offset of 3 below within the text.
        if (text.find("COM") == std::string::npos || text.size() < 3)
            continue;
        // The number at the start of the text after its first three characters.
        int32_t number = 0;
        const char* b = text.data() + 3;
        const char* e = text.data() + text.size();
        // "COM12" gives 12, and trailing characters are ignored. A number too large for int32_t is
        // reported through ec, and "COM-1" fails the test for positive numbers.
        auto [p, ec] = std::from_chars(b, e, number);
        if (ec != std::errc() || p == b || number <= 0)
            continue;  // no port number in it
        if (list.Count() == 0)
            continue;  // only added to a list the configurations began
        // Checked against the growing list, so a port the system names twice is added once.
        bool known = false;
        for (size_t i = 0; i < list.Count(); ++i)
            if (list.At(i)->m_port == number)
                known = true;
        if (!known)
            list.Append(new CCommPortInfo(static_cast<EComPort>(number), PST_RS232));
    }
}

PortScan::PortScan(PortSourceIf* source) : m_source(source) { }

void PortScan::ListComPorts(CCommPortInfoContainer& out)
{
    if (m_running) {
        // Rebuilding m_list here would disturb the cursor on which the running scan's next
        // OnProbeResult depends.
        CCommPortInfoContainer fresh;
        BuildPortList(fresh, Source());
        out = fresh;
        return;
    }
    BuildPortList(m_list, Source());
    out = m_list;
}

bool PortScan::Begin(EComPort& first)
{
    BuildPortList(m_list, Source());
    CCommPortInfo* e = m_list.First();
    m_running = e != nullptr;
    first = e ? e->m_port : COM_UNDEFINED;
    return m_running;
}

bool PortScan::OnProbeResult(CIoData* answer, EComPort& next)
{
    // The text is taken before the answer is deleted, and the deletion comes before the running
    // test, so an answer arriving after Cancel is freed too.
    const std::string text = answer ? answer->ToString() : std::string();
    delete answer;
    next = COM_UNDEFINED;
    if (!m_running)
        return false;
    // Must happen before Next moves the cursor, or the text would go to the wrong port.
    if (CCommPortInfo* current = m_list.Current())
        current->SetName(text);
    if (CCommPortInfo* e = m_list.Next()) {
        next = e->m_port;
        return true;
    }
    m_running = false;
    return false;
}

CCommPortInfoContainer* PortScan::TakeResult() const { return new CCommPortInfoContainer(m_list); }
