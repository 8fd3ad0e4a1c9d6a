// How long a test waits for what must come when the wait only guards
// against a hang (a thread, a module, the program or a child process that
// never answers): far above what the awaited step takes on a loaded small
// machine under the sanitizers, so that only a hang runs it out. Such a
// wait ends as soon as its condition holds; a run that does not hang takes
// no longer for it. A wait that tests a deadline of the program goes
// through the replaceable clock instead, and a wait that must run out (what
// must not come within a while) keeps its own short time.
//
// The watchdog of a test (watchdog.h) stands above every such wait inside
// it, and CTest's TIMEOUT of every test (NALO_TEST_TIMEOUT in
// cmake/Nalo.cmake) above the watchdog: the wait that hangs is the one that
// names what did not come.
#pragma once

#include <chrono>

// One wait for what must come.
inline constexpr std::chrono::seconds kHangGuard{120};
inline constexpr int kHangGuardMs = static_cast<int>(std::chrono::milliseconds(kHangGuard).count());
// A test's watchdog, unless the test names a longer one.
inline constexpr std::chrono::seconds kTestWatchdog{240};

static_assert(kTestWatchdog > kHangGuard, "a watchdog stands above the waits it guards");
#ifdef NALO_TEST_TIMEOUT_S
static_assert(kTestWatchdog < std::chrono::seconds(NALO_TEST_TIMEOUT_S),
              "CTest's TIMEOUT of a test stands above its watchdog");
#endif
