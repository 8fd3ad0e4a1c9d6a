#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "simulator/element.h"
#include "simulator/station.h"

// What the simulated device fills into a message it sends.  Message texts
// refer to values by value references: the mark byte 0xAE, the value's path
// and ";".  The paths the device knows:
//   "/D/..."        a value of its stored configuration (the attribute "_" of
//                   the element at the path, or an attribute of that name);
//   "/TIMES/..."    its clock: "Date" ("YYYY/MM/DD"), "Time" ("HH:MM:SS"),
//                   "RFC822Date";
//   "/GSM/...", "/Hardware/...", "/OEM/..."
//                   its system information ("/OEM/Firmware/Version" is the
//                   firmware version);
//   "/Process/..."  a process value (a variable's value);
//   "~/..."         the message or event being handled: "OA" the sender's
//                   address, "Alpha" its alias, "Event" the event's name,
//                   "Text" the received text, "_Fingerprint" the
//                   confirmation code.  These values are inserted as they
//                   are, never expanded in their turn: a received text that
//                   holds references cannot make the device fill in its
//                   stored values (its passwords, say).

// The message or event being handled, and values given from outside (a
// power-on time, say): path (with "~/") to value, taken before the
// device's own values.
struct SimMessageContext {
    std::map<std::string, std::string> values;
};

// A reference path's value; false when the device knows none.
using SimValueLookup = std::function<bool(const std::string& path, std::string& value)>;

// The station's values for references, in the order above; context values
// first.
SimValueLookup SimDeviceValues(const SimStation& station, const SimMessageContext& context);

// An expanded text holds at most this many bytes and resolves at most this
// many references; what lies beyond is left out and the expansion says it
// was cut.  Values that refer to other values many times over would
// otherwise grow without end well before the depth limit stops them.
constexpr std::size_t kSimMaxExpandedBytes = 16 * 1024;
constexpr int kSimMaxExpandedReferences = 4096;

// The text with every value reference replaced by its value.  A stored value
// that holds references is expanded too, to a depth of 4 (so a value that
// refers to itself ends); a reference whose path has no value stays as it
// is, and so does a mark without a later ";".  `cut`, when given, tells
// whether the text reached the limits above.
std::string SimExpandReferences(const std::string& text, const SimValueLookup& values, bool* cut = nullptr);

// The lines of a message body (its "E" and "L" line elements, "S" pieces
// continuing the current line, "Include" adding the value of its path as a
// line), references expanded, joined by CR LF; the whole body within the
// limits above.
std::string SimExpandBody(const SimElement& body, const SimValueLookup& values, bool* cut = nullptr);

// The element of the stored configuration at a "/D/..." path; false when
// there is none.
bool SimStoredElement(const SimStation& station, const std::string& path, SimElement& out);

// A message job template's subject and body as the device sends them: the
// template's "Subject" value expanded, and the body element its "Body" value
// names (a "/D/..." path; none stored: no body) expanded; a "Body" value that
// is no such path is expanded as a text.
struct SimExpandedMessage {
    std::string subject;
    std::string body;
    bool cut = false;  // the subject or the body reached the limits of an expansion
};
SimExpandedMessage SimExpandMessageJob(const SimStation& station, const SimElement& jobTemplate,
                                       const SimMessageContext& context);
