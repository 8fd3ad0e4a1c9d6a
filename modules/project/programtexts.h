// The small XML texts the device is programmed with: conditions of event
// states, jobs of event handlers, and the conversion of marked references in
// message texts between the device notation and the display notation.
//
// Every builder writes with CR LF line ends, one blank of indent and only
// the five named entities escaped (other bytes go out as they are), without
// a declaration.  A builder that takes a variable book gives the empty text
// when the key is not in the book.
#pragma once

#include <map>
#include <string>

class Book;

// Replaces every reference open + name + close whose name the map holds by
// newOpen + mapped name + newClose; other references stay.  The search goes
// on behind each reference, so an inserted name is never converted again.
// Each marker is a text of one character.
std::string ReplaceMarkedReferences(const std::string& text, const std::map<std::string, std::string>& names,
                                    const std::string& open, const std::string& close, const std::string& newOpen,
                                    const std::string& newClose);

// "GE"/"LE" (or "GEI"/"LEI" when the variable's first value or the first
// bound is negative) of the variable's path with the bounds, then "ANB".
std::string BuildVariableCondition(const Book& variables, const std::string& key, const std::string& first,
                                   const std::string& second);
// "LDS" of the variable's error code, "LD" of the value, "SUB".
std::string BuildErrorCondition(const Book& variables, const std::string& key, const std::string& value);
// "SendMail" of path + "/" + name; with an error handler (neither empty nor
// "None") an "OnError", and for a confirmation id of 0 or more also
// "OnTimeout", "ConfirmID" and "Timeout".
std::string BuildSendMailJob(const std::string& path, const std::string& name, const std::string& errorHandler,
                             int confirmationId, const std::string& timeout);
// "Set" of the variable's path to the value.
std::string BuildSetVariableJob(const Book& variables, const std::string& key, const std::string& value);
