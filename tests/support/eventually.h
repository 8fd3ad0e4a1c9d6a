// Polls a condition another thread makes true, for a bounded time.
#pragma once

#include <chrono>
#include <thread>

#include "tests/support/hangguard.h"

namespace moduletest {

// True as soon as cond() holds; false when it still does not after limit
// (by default a guard against a hang, hangguard.h).
template <class Cond>
bool Eventually(Cond cond, std::chrono::milliseconds limit = kHangGuard)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace moduletest
