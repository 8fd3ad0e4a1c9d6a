#pragma once

#include <string>
#include <vector>

#include "simulator/eventjobs.h"
#include "simulator/station.h"

// The simulated device switched from afar.  An incoming call from a number
// starts the handler of the first incoming call trigger ("/D/IncomingCallTrigger",
// caller id "_", handler "event") whose caller id matches the number ("*"
// any digits, "?" one); a call that matches none goes to the log book
// "FailedIncomingCall".  An incoming command message "password command p1 ..
// p4" starts the handler named by the command (without case) when the
// password is the one stored at "/D/AccRights/User/Def_Message" ("Plain");
// its parameters fill the references "~/P1" to "~/P4" of the handler's Set
// values.  Every command message goes to the log book "IncomingMessage",
// its password masked (the leading word and every other occurrence).
//
// Before any job runs, every Set value is checked: a reference to a
// parameter the message lacks, and a value that is no decimal integer
// within the range of its place (0 or 1 for a digital input or output, a
// 32-bit signed number elsewhere), refuse the whole message.

constexpr int kWrongPassword = -1893;
constexpr int kNoMatchingTrigger = -1892;
constexpr int kParameterMissing = -1891;
constexpr int kValueOutOfRange = -1890;
constexpr int kTooManyParameters = -1889;

struct SimSwitchRun {
    int code = 0;         // 0, or why nothing was run
    std::string handler;  // the handler that was started
    SimHandlerRun run;    // its jobs
};

SimSwitchRun SimIncomingCall(SimStation& station, const std::string& callerNumber);
SimSwitchRun SimIncomingCommand(SimStation& station, const std::string& sender, const std::string& text);

// The words of a message text, split at blanks.
std::vector<std::string> SimCommandWords(const std::string& text);
// Whether a trigger's caller id matches a number.
bool SimCallerMatches(const std::string& pattern, const std::string& number);
