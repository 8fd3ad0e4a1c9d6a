// The event module: event states, handlers, message job templates, call triggers.
// For now the module takes part in the start-up and shut-down of the
// program only: it is created, reads the links of its definition, answers
// quit requests and is stopped with the others.
#pragma once

#include "framework/modulethread.h"

class EventModule : public ModuleThread {
public:
    EventModule();
    ~EventModule() override;

    // The create function the module manager calls for the class name
    // "EventModule".
    static int Create(ModuleThread*& out, int moduleId);

    int Release() override;
};
