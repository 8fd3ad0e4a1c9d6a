#pragma once

#include <string>
#include <vector>

#include "simulator/messagetext.h"
#include "simulator/station.h"

// The simulated device's handler test: DoOn runs the jobs of one event
// handler of its EVENTS database as if the handler's event had happened.
// A "Set" writes its value; a "SendMail" is expanded (recipient, subject and
// body from the TEMPLATE database) and written to the job report, but never
// sent.  A message that finds no address runs its "OnError" handler, and so
// on, at most kMaxCascadeHandlers handlers in one test.  The changes of the
// whole test are stored at once; when they cannot be, they are all undone,
// the report says so and the test answers SimStation::kStoreFailed.

constexpr int kMaxCascadeHandlers = 8;

constexpr int kNoEventGiven = -1898;
constexpr int kEventNotInList = -1899;
constexpr int kUnknownCommand = -1897;
constexpr int kNoMessageTemplate = -1894;

struct SimHandlerRun {
    int code = 0;                   // 0, or the device's error code (nothing was run)
    std::vector<std::string> jobs;  // one line per job, in the order run
};

// Runs the handler with that key; every job line also goes to the station's
// log book "JobReport".
SimHandlerRun RunEventHandler(SimStation& station, const std::string& key);
// The same for a handler started by an incoming call or command message:
// the values of the message ("~/P1" to "~/P4" its parameters, "~/OA" the
// sender, "~/Text" the text) fill the value references of the Set values
// and of the messages sent.  Every occurrence of secret (the password of the
// message) is masked in the job lines; the jobs themselves use the values
// as they came.
SimHandlerRun RunEventHandler(SimStation& station, const std::string& key, const SimMessageContext& incoming,
                              const std::string& secret = std::string());

// The text with every occurrence of secret replaced by stars (an empty
// secret masks nothing).
std::string SimMasked(const std::string& text, const std::string& secret);
