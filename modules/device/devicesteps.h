// The device settings module's handling of the console's results as plans:
// ordered steps (message boxes with their flags, transactions, console
// requests, what the module itself then does) that the module runs one
// after the other on its thread. A step that begins a transaction ends the
// plan when the console is busy; a confirmation ends it on any answer but
// Yes. Keeping the plans apart from the running keeps every box key and
// flag of the module in one place, and testable without a console.
#pragma once

#include <string>
#include <vector>

#include "framework/msgboxflags.h"
#include "modules/device/systemanswer.h"

struct DeviceStep {
    enum Kind {
        EndTransaction,  // the module's transaction ends (first thing in every result)
        Begin,           // begins the transaction `key`; the plan ends when the console is busy
        Box,             // the message box `key` with `flags` and `defaultAnswer`
        Confirm,         // the same, and the plan ends on any answer but Yes
        AskMerge,        // the merge question: Yes goes on with Accept, any other answer asks for a new project
        ClosePort,       // ZuvoConsoleIf::ClosePort
        Disconnect,      // ZuvoConsoleIf::Disconnect
        Get,             // ZuvoConsoleIf::Get with an empty path
        Reset,           // ZuvoConsoleIf::Reset: `key` "Keep" or "Factory" (with the factory-reset code)
        Accept,          // read the answer: system information, detected products, forms, publish
        ShowProperties,  // read the answer's values into the form "ModemProperties" only
        UpdateTasks,     // the module's task states
    };
    Kind kind = UpdateTasks;
    std::string key;
    unsigned flags = 0;
    int defaultAnswer = MsgBoxOkResult;

    bool operator==(const DeviceStep&) const = default;
};

// The two requests of the system configuration: read after a link is up or
// a project was loaded, and polled by the user.
enum class SystemRequest { Configuration, Poll };

// The title key of a request's transaction.
const char* SystemRequestTitle(SystemRequest request);

// Reading the system configuration or polling the status: the transaction,
// then the request.
std::vector<DeviceStep> PlanSystemRequest(SystemRequest request);

// The answer to the request. A poll only refreshes the modem's properties:
// no firmware warning, no merge question, no detection, no publish.
std::vector<DeviceStep> PlanSystemAnswer(SystemRequest request, const SystemAnswerVerdict& verdict);

// The tasks "Reset" and "FactoryReset": the confirmation, the transaction,
// the request.
std::vector<DeviceStep> PlanReset(bool factory);
// Any answer to a reset: the link is always dropped, the device restarts.
std::vector<DeviceStep> PlanResetAnswer();
// The remote link went down: the port follows.
std::vector<DeviceStep> PlanRemoteDisconnected();
// The port closed; a failed close is told with an error box.
std::vector<DeviceStep> PlanPortClosed(bool ok);
// A transaction of the module got no usable answer (time-out, lost link,
// unreadable answer): the box of its title's key followed by ".Failure".
std::vector<DeviceStep> PlanTransactionFailed(const std::string& titleKey);
