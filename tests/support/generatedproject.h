// The project the benchmark measures and the tests open and save: n entries
// per book (contacts, messages, alarms with their event handlers, states and
// message job templates, further handlers, switching rules with their
// handlers, PLC stations, the process variables up to their limit) for the
// simulator's device, consistent as the program saves one.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>

namespace generatedproject {

inline constexpr int kMaxProcessVars = 100;  // the shipped variable module's limit

// The device of every project, the simulator's own.
inline constexpr const char* kProduct = "<ProductBook><Product_0 Name=\"DG-100\" Path=\"C42\"/></ProductBook>";

// The process variable alarm i watches, and its path on the device (the
// process type's path and the variable's key).
inline std::string VarOf(int i) { return "Variable_" + std::to_string(i % kMaxProcessVars); }
inline std::string PathOf(int i) { return "/Process/PV/" + VarOf(i); }

// A message job template's references to a message, as the event module
// makes them: the subject by reference, a mail's body by path.
inline std::string MessageRefs(int message, bool mail)
{
    const std::string path = "/D/UserTemplates/Message_" + std::to_string(message);
    std::string refs = "<Subject _=\"\xae" + path + "/Subject;\"/>";
    if (mail)
        refs += "<Body _=\"" + path + "/Body\"/>";
    return refs;
}

// A project of n entries per book for the device of kProduct, consistent
// as the program saves one: every reference names an entry of the project,
// the alarms' event entries are those their conversion makes, and no entry
// shows invalid.
inline std::string MakeProject(int n)
{
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZUVO>\r\n <NALO>\r\n  <Settings>\r\n";
    if (n == 0) {
        out << "   <Advanced><Settings><ConfigVersion _=\"2\"/></Settings><Books>" << kProduct
            << "</Books></Advanced>\r\n";
        out << "  </Settings>\r\n </NALO>\r\n</ZUVO>\r\n";
        return out.str();
    }
    out << "   <AddressBook>\r\n";
    for (int i = 0; i < n; ++i)
        out << "    <Contact_" << i << " Name=\"Contact " << (n - i) << "\"><Email _=\"c" << i
            << "@example.org\"/><SMS_No _=\"17100" << i << "\"/></Contact_" << i << ">\r\n";
    out << "   </AddressBook>\r\n";
    out << "   <UserTemplates>\r\n";
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0)
            out << "    <Message_" << i << " Name=\"Text " << (n - i)
                << "\" Type=\"SMS\" UseSignature=\"1\"><Subject _=\"Pump " << i << " failed\"/></Message_" << i
                << ">\r\n";
        else
            out << "    <Message_" << i << " Name=\"Mail " << (n - i)
                << "\" Type=\"Mail\" UseSignature=\"1\"><Subject _=\"Door " << i << " open\"/><Body>The door " << i
                << " is open.</Body></Message_" << i << ">\r\n";
    }
    out << "   </UserTemplates>\r\n";
    out << "   <EventHandler>\r\n";
    for (int i = 0; i < n; ++i)
        out << "    <Alarm_" << i << " Name=\"Alarm " << i << "\"><SendMail _=\"MessageJobTemplates/Alarm_" << i
            << "\"/></Alarm_" << i << ">\r\n";
    for (int i = 0; i < n; ++i)
        out << "    <EH_" << i << " Name=\"Handler " << (n - i) << "\"><Set _=\"/Process/IO/DO1\" value=\"" << (i % 2)
            << "\"/></EH_" << i << ">\r\n";
    for (int i = 0; i < n; ++i)
        out << "    <Cmd" << i << "><SendMail _=\"MessageJobTemplates/Switch_" << i << "\"/></Cmd" << i << ">\r\n";
    out << "   </EventHandler>\r\n";
    out << "   <EventStates>\r\n";
    for (int i = 0; i < n; ++i)
        out << "    <Alarm_" << i << " Var=\"" << VarOf(i) << "\"><Event _=\"Alarm_" << i
            << "\"/><Enabled _=\"TRUE\"/><ProcessVar _=\"" << PathOf(i) << "\" flank=\"" << (i % 2 ? "high" : "both")
            << "\"/></Alarm_" << i << ">\r\n";
    out << "   </EventStates>\r\n";
    out << "   <MessageJobTemplates>\r\n";
    for (int i = 0; i < n; ++i) {
        const bool sms = i % 2 == 0;
        out << "    <Alarm_" << i << " _=\"" << (sms ? "SMS" : "SMTP") << "\"><Recipient _=\"AddressBook/Contact_" << i
            << "\"/><Sender _=\"AddressBook/MySelf\"/>" << MessageRefs(i, !sms) << "</Alarm_" << i << ">\r\n";
        out << "    <Switch_" << i << " _=\"SMS\"><Recipient _=\"AddressBook/Contact_" << i
            << "\"/><Sender _=\"AddressBook/MySelf\"/>" << MessageRefs(i & ~1, false) << "</Switch_" << i << ">\r\n";
    }
    out << "   </MessageJobTemplates>\r\n";
    out << "   <ProcessVars>\r\n";
    for (int i = 0; i < std::min(n, kMaxProcessVars); ++i)
        out << "    <Variable_" << i << " Name=\"Level " << i << "\"/>\r\n";
    out << "   </ProcessVars>\r\n";
    out << "   <External><Bus Name=\"Bus1\" _=\"COM2\" family=\"Modbus\" protocol=\"Modbus,RTU\" baud=\"19200\""
           " handshake=\"none\">\r\n";
    for (int i = 0; i < n; ++i)
        out << "    <Device Name=\"Device_" << i << "\" NameUser=\"Station " << i << "\" _=\"" << (1 + i % 247)
            << "\" Pollrate=\"1s\"/>\r\n";
    out << "   </Bus></External>\r\n";
    out << "   <Advanced>\r\n    <Settings><ConfigVersion _=\"2\"/></Settings>\r\n    <Books>\r\n     " << kProduct
        << "\r\n     <AlarmBook>\r\n";
    for (int i = 0; i < n; ++i) {
        out << "      <Alarm_" << i << " Name=\"Alarm " << i << "\" Trigger=\"Variable\" ProcessVar=\"" << VarOf(i)
            << "\" State=\"" << (i % 2 ? "high" : "both") << "\" Enabled=\"TRUE\" Recipient=\"Contact_" << i
            << "\" _=\"" << (i % 2 == 0 ? "SMS" : "SMTP") << "\" Template=\"Message_" << i
            << "\" CascadeAlarm=\"None\"/>\r\n";
    }
    out << "     </AlarmBook>\r\n     <SwitchBook>\r\n";
    for (int i = 0; i < n; ++i)
        out << "      <Switch_" << i << " Type=\"SMS\" Command=\"Cmd" << i
            << "\" Mode=\"None\" ConfirmContact=\"Contact_" << i
            << "\" ConfirmTransmission=\"SMS\" ConfirmMessage=\"Message_" << (i & ~1) << "\"/>\r\n";
    out << "     </SwitchBook>\r\n    </Books>\r\n   </Advanced>\r\n";
    out << "   <AccRights><User><Def_Message Plain=\"Bench4Pump\"/></User></AccRights>\r\n";
    out << "  </Settings>\r\n </NALO>\r\n</ZUVO>\r\n";
    return out.str();
}

}  // namespace generatedproject
