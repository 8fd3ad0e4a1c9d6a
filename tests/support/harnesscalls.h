// The calls a module fixture makes through its harness: Stop, Run and Task.
// The fixture keeps its own `harness` and `module` members (declared after
// what the module uses, so that the module stops first); this base only
// reaches them.
#pragma once

#include <functional>
#include <string>

namespace moduletest {

template <class Fixture>
class HarnessCalls {
public:
    void Stop()
    {
        self().harness.Stop();
        self().module = nullptr;
    }

    void Run(const std::function<void()>& fn = std::function<void()>()) { self().harness.Run(fn); }
    void Task(const std::string& id)
    {
        self().module->OnTask(id, std::string());
        Run();
    }

private:
    Fixture& self() { return static_cast<Fixture&>(*this); }
};

}  // namespace moduletest
