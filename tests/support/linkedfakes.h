// Fakes of the modules a module under test links to, by the interface of
// modules/interfaces/ they offer.
#pragma once

#include <atomic>

#include "framework/modulethread.h"
#include "modules/interfaces/connectionuserif.h"

namespace moduletest {

// A module linked as a connection user: counts the reports.
class CountingConnectionUser : public ModuleThread, public ConnectionUserIf {
public:
    int OnConnected() override
    {
        ++connected;
        return 0;
    }
    std::atomic<int> connected{0};
};

}  // namespace moduletest
