// What input from outside costs the simulated device stays bounded in counts
// and sizes: requests of ever new names, short or long, leave the table of
// XML names within its bounds, and a text of many references to a large stored element reads
// the values without copying the element.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/xml.h"
#include "simulator/element.h"
#include "simulator/messagetext.h"
#include "simulator/station.h"
#include "tests/simulator/lineclient.h"
#include "tests/support/watchdog.h"

namespace {

using namespace std::chrono_literals;

const std::string R(1, '\xae');  // the reference mark

std::string Ref(const std::string& path) { return R + path + ";"; }

std::string Repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// How a flood of new names meets the table's bounds: its requests, each of
// 1 000 new elements with a new attribute, and the length of every name.
struct Flood {
    const char* label;
    int requests;
    int fullAfter;          // the request after which the table is full
    std::size_t nameBytes;  // 0: as the number makes it ("E3_141", "a3_141")
    bool bytesFirst;        // the byte bound fills before the count bound
};

// A new name of the flood: the mark, the request's and the name's number,
// filled up to the length asked for.
std::string FloodName(char mark, int request, int i, std::size_t bytes)
{
    std::string name = mark + std::to_string(request) + "_" + std::to_string(i);
    if (name.size() < bytes)
        name.append(bytes - name.size(), 'x');
    return name;
}

// Requests over TCP of new names, more in all than the table takes: every
// request is answered, the table stops at the bound that fills first and
// stays within the other, and none of the requests' names is held once they
// are answered.  The child process keeps the full table from the other
// tests.
int FloodWithNewNames(const Flood& flood)
{
    TestWatchdog watchdog("flood of new names");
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
    size_t countBefore = 0;
    for (int r = 0; r < flood.requests; ++r) {
        std::string request = "[<Flood>";
        for (int i = 0; i < 1000; ++i)
            request += "<" + FloodName('E', r, i, flood.nameBytes) + " " + FloodName('a', r, i, flood.nameBytes)
                + "=\"1\"/>";
        request += "</Flood>]";
        line->Send(request);
        const std::string answer = line->ReadUntil("]");
        if (answer.empty() || answer.back() != ']')
            failures.push_back("request " + std::to_string(r) + " unanswered: " + answer);
        if (xmlname::Count() > xmlname::kMaxNames)
            failures.push_back("request " + std::to_string(r) + ": " + std::to_string(xmlname::Count()) + " names");
        if (xmlname::Bytes() > xmlname::kMaxBytes)
            failures.push_back("request " + std::to_string(r) + ": names of " + std::to_string(xmlname::Bytes())
                               + " bytes");
        if (r == flood.fullAfter)
            countBefore = xmlname::Count();
    }
    if (xmlname::Count() != countBefore)
        failures.push_back("the last requests grew the table to " + std::to_string(xmlname::Count()));
    if (flood.bytesFirst) {
        // Filled up to its byte bound: no further name of that length fits.
        if (xmlname::Bytes() <= xmlname::kMaxBytes && xmlname::kMaxBytes - xmlname::Bytes() >= flood.nameBytes)
            failures.push_back("the table stopped at " + std::to_string(xmlname::Bytes()) + " bytes");
        if (xmlname::Count() >= xmlname::kMaxNames)
            failures.push_back("the count bound came first");
    } else if (xmlname::Count() != xmlname::kMaxNames) {
        failures.push_back("the table stopped at " + std::to_string(xmlname::Count()) + " names");
    }
    if (xmlname::HeldCount() != heldBefore)
        failures.push_back(std::to_string(xmlname::HeldCount() - heldBefore) + " names of answered requests held");
    for (const std::string& failure : failures)
        std::fprintf(stderr, "%s\n", failure.c_str());
    return failures.empty() ? 0 : 1;
}

TEST(SimFloodDeathTest, RequestsOfNewNamesKeepTheTableOfNamesBounded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Flood floods[] = {
        // 80 000 short names: the count bound fills, their bytes stay far
        // below theirs.
        {"short names", 40, 32, 0, false},
        // 12 000 names of 200 bytes, 2.4 MB: the byte bound fills at about
        // 5 200 names, far below the count bound.
        {"long names", 6, 2, 200, true},
    };
    for (const Flood& flood : floods)
        EXPECT_EXIT(std::_Exit(FloodWithNewNames(flood)), testing::ExitedWithCode(0), "") << flood.label;
}

// A text of thousands of references to a large stored element, to an
// attribute of it, to a value deep below it and to a large process image
// reads each value where it lies: the expansion copies no element out of the
// station, and fills in the values as before.
TEST(SimReferenceCost, ManyReferencesToALargeElementCopyNoElement)
{
    TestWatchdog watchdog("references to a large element");
    SimStation station{SimStationConfig{}};
    SimElement templates = station.Database("TEMPLATE");
    SimElement& large = templates.Add(SimElement("Large"));
    large.Set("_", "v").Set("Tag", "t");
    for (int s = 0; s < 100; ++s) {
        SimElement& child = large.Add(SimElement("Station_" + std::to_string(s)));
        for (int v = 0; v < 20; ++v)
            child.AddValue("Var_" + std::to_string(v), "d" + std::to_string(v));
    }
    ASSERT_EQ(station.StoreDatabase("TEMPLATE", templates), 0);
    {
        SimStation::ChangeRun run(station);
        for (int s = 0; s < 100; ++s)
            for (int v = 0; v < 20; ++v)
                ASSERT_EQ(station.SetProcessValue({"Large", "Station_" + std::to_string(s), "Var_" + std::to_string(v)},
                                                  std::to_string(v)),
                          0);
        ASSERT_EQ(run.Close(), 0);
    }

    const SimValueLookup values = SimDeviceValues(station, SimMessageContext());
    const struct {
        std::string path;
        std::string value;
    } cases[] = {
        {"/D/Large", "v"},
        {"/D/Large/Tag", "t"},
        {"/D/Large/Station_99/Var_19", "d19"},
        {"/Process/Large/Station_99/Var_19", "19"},
    };
    for (const auto& c : cases) {
        const size_t copiedBefore = station.CopiedElements();
        bool cut = true;
        const std::string text = SimExpandReferences(Repeated(Ref(c.path), kSimMaxExpandedReferences), values, &cut);
        EXPECT_EQ(text, Repeated(c.value, kSimMaxExpandedReferences)) << c.path;
        EXPECT_FALSE(cut) << c.path;
        EXPECT_EQ(station.CopiedElements() - copiedBefore, 0u) << c.path;
    }
}

}  // namespace
