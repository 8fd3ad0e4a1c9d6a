// A module fixture whose module talks to the simulated device through the
// real console: the stop order, whether the module's test is over, and the
// device's job report.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/simulator/console_fixture.h"

namespace alarmtest {

template <class Fixture>
class OnTheLine : public console_e2e::ConsoleEndToEnd {
protected:
    void TearDown() override
    {
        // The console outlives the module's thread, the module object the
        // console: late notifications find a stopped thread, never a freed one.
        if (f)
            f->module->Stop(true);
        ConsoleEndToEnd::TearDown();
        f.reset();
    }

    bool TestOver()
    {
        bool running = true;
        f->Run([&] { running = f->module->IsTestRunning(); });
        return !running;
    }
    std::vector<std::string> Report()
    {
        std::vector<std::string> lines;
        for (const SimLogEntry& e : sim->Device().LogBook("JobReport"))
            lines.push_back(e.text);
        return lines;
    }

    std::unique_ptr<Fixture> f;
};

}  // namespace alarmtest
