// The event module's books as the alarm, switching and device settings
// modules change them, and what it publishes to its users.
#pragma once

#include <string>

class Book;

// How the device sends SMS: 0 through its own GSM module, 1 through a
// provider over the line.
using SmsMode = int;

// Every operation is posted to the event module's thread with its arguments
// by value and runs there in arrival order.
class EventBookIf {
public:
    static constexpr const char* LinkName = "EventBookIf";
    virtual ~EventBookIf() = default;

    virtual int AppendEventHandlerJobs(std::string handlerKey, std::string jobText) = 0;
    virtual int SetEventHandlerName(std::string handlerKey, std::string name) = 0;
    // edge: "high", "low" or "both"; enabled: "TRUE" or "FALSE".
    virtual int SetEventState(std::string stateKey, std::string variableKey, std::string edge, std::string enabled) = 0;
    virtual int SetMessageJobTemplate(std::string templateKey, std::string destinationKey, std::string transmission,
                                      std::string messageKey)
        = 0;
    virtual int AddIncomingCallTrigger(std::string callerId, std::string handlerKey) = 0;
    virtual int DeleteEventHandler(std::string handlerKey) = 0;
    virtual int DeleteEventState(std::string stateKey) = 0;
    virtual int DeleteMessageJobTemplate(std::string templateKey) = 0;
    virtual int DeleteIncomingCallTriggerByCallerId(std::string callerId) = 0;
    virtual int DeleteIncomingCallTriggerByHandler(std::string handlerKey) = 0;
    virtual int ClearEventHandlerJobs(std::string handlerKey) = 0;
    virtual int SetSmsMode(SmsMode mode) = 0;
};

class EventBookUserIf {
public:
    static constexpr const char* LinkName = "EventBookUserIf";
    virtual ~EventBookUserIf() = default;

    // Sent after each publication: the event handler book, valid only
    // during the call.
    virtual int SetEventHandlerBook(const Book* eventHandlers) = 0;
};
