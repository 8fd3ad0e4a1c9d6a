// One log of what the fakes of a test were asked, in call order, shared by
// them and readable from the test thread while the module runs. Take hands
// out the lines since the last Take; All keeps every line.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/hangguard.h"
#include "tests/support/watchdog.h"

namespace moduletest {

class Journal {
public:
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines.push_back(line);
    }
    // The lines since the last Take; the next Take starts after them.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<std::string> out(m_lines.begin() + static_cast<std::ptrdiff_t>(m_taken), m_lines.end());
        m_taken = m_lines.size();
        return out;
    }
    // The lines since the last Take, left for the next.
    std::vector<std::string> Peek()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return std::vector<std::string>(m_lines.begin() + static_cast<std::ptrdiff_t>(m_taken), m_lines.end());
    }
    // Every line, Take or not.
    std::vector<std::string> All()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_lines;
    }
    // The lines since the last Take that start with the prefix, in order.
    std::vector<std::string> With(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : Peek())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    // Waits (bounded) until a line since the last Take is that line.
    bool WaitFor(const std::string& line, std::chrono::milliseconds limit = kHangGuard)
    {
        return WaitUntil([&] { return Since([&](const std::string& l) { return l == line; }); }, limit);
    }
    // Waits (bounded) until a line since the last Take starts with the prefix.
    bool WaitForPrefix(const std::string& prefix, std::chrono::milliseconds limit = kHangGuard)
    {
        return WaitUntil([&] { return Since([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }); }, limit);
    }

private:
    template <class Match>
    bool Since(Match match)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        for (std::size_t i = m_taken; i < m_lines.size(); ++i)
            if (match(m_lines[i]))
                return true;
        return false;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::size_t m_taken = 0;
};

}  // namespace moduletest
