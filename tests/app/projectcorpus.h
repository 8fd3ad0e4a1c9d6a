// Project files the tests of the real program open (the hostile files), and
// the comparison of a saved file with the file it was read from.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/xml.h"

namespace realprogram {

// One element of a document: where it stands (the names from the document
// element down), its attributes and its text.
struct ElementAt {
    std::string path;
    std::map<std::string, std::string> attributes;
    std::string text;
};

inline void CollectElements(const xmltag* node, const std::string& path, std::vector<ElementAt>& out)
{
    for (const xmltag* child : node->Children()) {
        if (child->GetKind() != xmltag_def::KindElem || child->markup)
            continue;
        ElementAt element{path + "/" + child->GetName(), {}, child->text};
        for (const xmltag* attribute : child->Children())
            if (attribute->GetKind() == xmltag_def::KindAttr)
                element.attributes[attribute->GetName()] = attribute->text;
        out.push_back(element);
        CollectElements(child, element.path, out);
    }
}

// The elements of the original that the saved text lacks, in the original's
// order: each must have a partner of its own at the same place with at least
// its attributes, of the same values, and with its text. Elements below a
// path that `exempt` names are not asked for (what a save rewrites on
// purpose).
inline std::vector<std::string> MissingElements(const std::string& original, const std::string& saved,
                                                const std::function<bool(const std::string&)>& exempt = {})
{
    std::vector<ElementAt> before, after;
    CollectElements(xmlistream(original).GetRoot(), "", before);
    CollectElements(xmlistream(saved).GetRoot(), "", after);
    std::vector<bool> taken(after.size(), false);
    std::vector<std::string> missing;
    for (const ElementAt& element : before) {
        if (exempt && exempt(element.path))
            continue;
        bool found = false;
        for (size_t i = 0; i < after.size() && !found; ++i) {
            if (taken[i] || after[i].path != element.path)
                continue;
            bool holds = after[i].text == element.text;
            for (const auto& [name, value] : element.attributes) {
                auto it = after[i].attributes.find(name);
                holds = holds && it != after[i].attributes.end() && it->second == value;
            }
            if (holds)
                taken[i] = found = true;
        }
        if (!found) {
            std::string line = element.path;
            for (const auto& [name, value] : element.attributes)
                line += " " + name + "=\"" + value + "\"";
            if (!element.text.empty())
                line += " text \"" + element.text + "\"";
            missing.push_back(line);
        }
    }
    return missing;
}

// A project file around the sections of the settings, with these values of
// the program's own settings.
inline std::string ProjectText(const std::string& settings, const std::string& advanced)
{
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ZUVO>\r\n<NALO>\r\n<Settings>\r\n<Advanced>"
           "<Settings><ConfigVersion _=\"2\"/>"
        + advanced + "</Settings></Advanced>\r\n" + settings + "\r\n</Settings>\r\n</NALO>\r\n</ZUVO>\r\n";
}

// Stations on a bus of a PLC system the library knows, each with the
// variables V0 to V19.
inline std::string StationsWithVariables(const std::string& bus, int stations)
{
    std::string text = "<Bus Name=\"" + bus
        + "\" _=\"COM2\" family=\"Siemens\" protocol=\"Siemens,S7-200\" baud=\"9600\" handshake=\"HALF\">";
    for (int s = 0; s < stations; ++s) {
        text += "<Device Name=\"Device_" + std::to_string(s) + "\" NameUser=\"S7 " + std::to_string(s)
            + "\" devType=\"214\" _=\"" + std::to_string(s + 2) + "\" Pollrate=\"1s\">";
        for (int v = 0; v < 20; ++v)
            text += "<V" + std::to_string(v) + " Name=\"" + bus + " " + std::to_string(s) + " V" + std::to_string(v)
                + "\" _=\"M\" ind=\"" + std::to_string(v) + "\" acc=\"RW\"/>";
        text += "</Device>";
    }
    return text + "</Bus>";
}

struct HostileFile {
    const char* name;
    std::string settings;
    std::vector<std::string> boxes;  // the boxes that opening it shows
    std::string advanced = std::string();
};

// A file's name names it in the test's listings.
inline void PrintTo(const HostileFile& file, std::ostream* out) { *out << file.name; }

// Projects the program did not write: each holds what a module's form
// cannot show (a PLC system the program does not know, control characters,
// unknown choices, names that repeat).
inline std::vector<HostileFile> HostileFiles()
{
    return {
        {"plc-unknown-system",
         "<External><Bus Name=\"Bus1\" _=\"COM2\" family=\"Nobody\" protocol=\"Nobody,X\" baud=\"9600\">"
         "<Device Name=\"Device_0\" NameUser=\"Tank\" _=\"3\"><V0 _=\"M\" ind=\"1\" acc=\"RW\"/></Device>"
         "<Device Name=\"Device_1\" NameUser=\"Pump\" _=\"4\"/></Bus>"
         "<Gateway ip=\"10.0.0.1\"><Line _=\"1\"/>second line &amp; \xe4</Gateway></External>",
         {"PlcBusUnknown"}},
        {"plc-bus-name-with-control-characters",
         "<External><Bus Name=\"Bus1\x01\t\" _=\"COM2\" family=\"Moeller\" protocol=\"Moeller,Easy 800\" baud=\"9600\""
         " handshake=\"NoDTR\"><Device Name=\"Device_0\" NameUser=\"Press\" _=\"3\" Pollrate=\"1s\"/>"
         "<Device Name=\"Device_1\" NameUser=\"Belt\" _=\"4\" Pollrate=\"1s\"/>"
         "<Device Name=\"Device_2\" NameUser=\"Lift\" _=\"5\" Pollrate=\"1s\"/>"
         "<Device Name=\"Device_3\" NameUser=\"Fan\" _=\"6\" Pollrate=\"1s\"/></Bus></External>",
         {}},
        {"plc-names-that-repeat",
         "<External>" + StationsWithVariables("Bus1", 3) + StationsWithVariables("Bus2", 2) + "</External>",
         {}},
        {"plc-unknown-choices",
         "<External><Bus Name=\"Bus1\" _=\"COM7\" family=\"Moeller\" protocol=\"Moeller,Easy 800\" baud=\"12345\""
         " handshake=\"SOMETIMES\"><Device Name=\"Device_0\" NameUser=\"Press\x01\" _=\"300\" Pollrate=\"1s\"/>"
         "</Bus></External>",
         {}},
        // What the PLC module and the variable form do not read: attributes
        // of no item and of items the bus does not list, child elements of
        // a station variable.
        {"plc-what-the-forms-do-not-read",
         "<External><Bus Name=\"Bus1\" _=\"COM2\" format=\"8E1\" family=\"Moeller\" protocol=\"Moeller,Easy 800\""
         " baud=\"9600\" handshake=\"NoDTR\" Wiring=\"by hand\"><Device Name=\"Device_0\" NameUser=\"Press\""
         " Serial=\"A-17\" _=\"3\" devType=\"412\" Pollrate=\"1s\" Timeout=\"300ms\"><M1 _=\"M\" ind=\"1\""
         " acc=\"RW\" unit=\"bar\"><Note by=\"hand\">kept</Note></M1></Device></Bus></External>",
         {}},
        // Without a network the forms cannot tell which of the values apply.
        {"device-settings-odd-values",
         "<Location><AreaCode _=\"30\x01\"/><DialRules _=\"Smoke,Signals\"/></Location>"
         "<USER><RedialDelay _=\"7m\"/><MaxDialAttempts _=\"99\"/><BoxName _=\"Box\x01\t\"/><Pin1 _=\"12x\"/>"
         "</USER>",
         {}},
        {"device-settings-odd-values-on-an-analog-line",
         "<Location><AreaCode _=\"30\x01\"/><DialRules _=\"Smoke,Signals\"/></Location>",
         {},
         "<Network _=\"Analog\"/><AutoNumber _=\"yes\"/><UseDHCP _=\"2\"/>"},
        {"device-settings-unknown-choices-on-a-gsm-line",
         "<Location><CountryCode _=\"999\"/></Location><USER><TimeZone _=\"Mars1\"/><RingCounter _=\"77\"/>"
         "</USER><ISP><PPPComm><AuthentFlags _=\"9\"/></PPPComm><SMTP><Flags _=\"Sometimes\"/></SMTP></ISP>",
         {},
         "<Network _=\"GSM\"/><ProductFamily _=\"Nobody\"/><Product _=\"X-1\"/>"},
        {"process-variables",
         "<ProcessVars><Variable_0 Name=\"Pump\x01\t\" sys=\"7\"><Value>on</Value></Variable_0>"
         "<Variable_1 Name=\"Level\"/></ProcessVars>",
         {}},
        // Subjects no choice of a message gives: text around the reference,
        // the mark as a UTF-8 file spells it, a text of its own.
        {"message-subjects-no-choice-gives",
         "<UserTemplates><Message_0 Name=\"Door\" Type=\"Mail\"><Subject _=\"Door open\"/>"
         "<Body>The door is open.</Body></Message_0></UserTemplates>"
         "<MessageJobTemplates><Alarm_0 _=\"SMTP\"><Recipient _=\"AddressBook/OA\"/>"
         "<Subject _=\"Alarm: \xae/D/UserTemplates/Message_0/Subject; now\"/>"
         "<Body _=\"/D/UserTemplates/Message_0/Body\"/></Alarm_0>"
         "<Alarm_1 _=\"SMTP\"><Recipient _=\"AddressBook/OA\"/>"
         "<Subject _=\"\xc2\xae/D/UserTemplates/Message_0/Subject;\"/></Alarm_1>"
         "<Alarm_2 _=\"SMTP\"><Recipient _=\"AddressBook/OA\"/><Subject _=\"Hello\"/></Alarm_2>"
         "</MessageJobTemplates>",
         {}},
    };
}

}  // namespace realprogram
