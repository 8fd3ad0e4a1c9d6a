// A recording device console for the form tests: the calls a form item makes
// in one log ("Begin Title", "End", "SetTime 2026/07/15,14:00:00",
// "Set /path value", "GetDeviceTime"), one transaction at a time like the
// real console (busy while one is held), and the device time it reports.
// Everything else does nothing.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/nullconsole.h"

namespace formtest {

class FakeConsole : public NullConsole {
public:
    // --- what the tests look at and set
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<std::string> out;
        out.swap(m_log);
        return out;
    }
    // The log without the clock's questions.
    std::vector<std::string> TakeRequests()
    {
        std::vector<std::string> out;
        for (std::string& line : Take()) {
            if (line != "GetDeviceTime")
                out.push_back(std::move(line));
        }
        return out;
    }
    void SetDeviceTime(bool known, _datetime_t time, std::string zone)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_known = known;
        m_deviceTime = time;
        m_zone = std::move(zone);
    }
    // Another user holds the console.
    void SetBusy(bool busy)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_otherHolds = busy;
    }
    ZuvoConsoleUserIf* Holder()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_holder;
    }

    // --- the calls the item makes
    int BeginTransaction(ZuvoConsoleUserIf* user, MLString title, bool& busy) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_log.push_back("Begin " + title.GetKey());
        busy = m_otherHolds || m_holder;
        if (!busy)
            m_holder = user;
        return 0;
    }
    int TryBeginTransaction(ZuvoConsoleUserIf* user, MLString title, bool& busy) override
    {
        return BeginTransaction(user, std::move(title), busy);
    }
    int EndTransaction(ZuvoConsoleUserIf*) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_log.push_back("End");
        m_holder = nullptr;
        return 0;
    }
    int SetTime(_datetime_t time) override { return Log("SetTime " + time.Format("%Y/%m/%d,%H:%M:%S")); }
    int Set(std::string path, std::string value) override { return Log("Set " + path + " " + value); }
    int GetDeviceTime(bool& known, _datetime_t& time, std::string& zone) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_log.push_back("GetDeviceTime");
        known = m_known;
        time = m_deviceTime;
        zone = m_zone;
        return 0;
    }

private:
    int Log(std::string line)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_log.push_back(std::move(line));
        return 0;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_log;
    ZuvoConsoleUserIf* m_holder = nullptr;
    bool m_otherHolds = false;
    bool m_known = false;
    _datetime_t m_deviceTime;
    std::string m_zone = "+0000";
};

// Runs a console callback in a thread of its own, as the console does.
template <class F>
void FromConsoleThread(F&& call)
{
    std::thread console(std::forward<F>(call));
    console.join();
}

}  // namespace formtest
