// What input from outside costs the simulated device stays bounded in counts
// and sizes: requests of ever new names leave the table of XML names within
// its bound.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/xml.h"
#include "tests/simulator/lineclient.h"
#include "tests/support/watchdog.h"

namespace {

using namespace std::chrono_literals;

// Requests over TCP of 1 000 new element and 1 000 new attribute names each,
// more in all than the table takes: every request is answered, the table
// stops at its bound, and none of the requests' names is held once they are
// answered.  The child process keeps the full table from the other tests.
int FloodWithNewNames()
{
    TestWatchdog watchdog("flood of new names", 120s);
    std::vector<std::string> failures;
    DeviceSimulator sim(FastConfig());
    std::string error;
    if (!sim.Start(error)) {
        std::fprintf(stderr, "no simulator: %s\n", error.c_str());
        return 1;
    }
    auto line = LineClient::ConnectTcp(sim.TcpPort());
    if (!line) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    const size_t heldBefore = xmlname::HeldCount();
    constexpr int kRequests = 40;  // 80 000 names
    size_t countBefore = 0;
    for (int r = 0; r < kRequests; ++r) {
        std::string request = "[<Flood>";
        for (int i = 0; i < 1000; ++i) {
            const std::string n = std::to_string(r) + "_" + std::to_string(i);
            request += "<E" + n + " a" + n + "=\"1\"/>";
        }
        request += "</Flood>]";
        line->Send(request);
        const std::string answer = line->ReadUntil("]", 10000);
        if (answer.empty() || answer.back() != ']')
            failures.push_back("request " + std::to_string(r) + " unanswered: " + answer);
        if (xmlname::Count() > xmlname::kMaxNames)
            failures.push_back("request " + std::to_string(r) + ": " + std::to_string(xmlname::Count()) + " names");
        if (r == kRequests - 8)
            countBefore = xmlname::Count();
    }
    if (xmlname::Count() != countBefore)
        failures.push_back("the last requests grew the table to " + std::to_string(xmlname::Count()));
    if (xmlname::HeldCount() != heldBefore)
        failures.push_back(std::to_string(xmlname::HeldCount() - heldBefore) + " names of answered requests held");
    for (const std::string& failure : failures)
        std::fprintf(stderr, "%s\n", failure.c_str());
    return failures.empty() ? 0 : 1;
}

TEST(SimFloodDeathTest, RequestsOfNewNamesKeepTheTableOfNamesBounded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(FloodWithNewNames()), testing::ExitedWithCode(0), "");
}

}  // namespace
