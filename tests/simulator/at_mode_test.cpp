/*
 * Drives a simulated device over its pseudo-terminal and compares the bytes it sends back. The
 * first test runs a table of exchanges through one connection, so each row starts in the state the
 * rows before it left: echo, result format, link and mode. It then looks into the simulator's
 * recorder to see which station got a request. The second test sends the escape sequence with
 * different silences around it and expects the device to leave the data link just once.
 */
#include <gtest/gtest.h>

#include "tests/simulator/lineclient.h"

namespace {

struct Exchange {
    const char* what;
    std::string send;
    // A text that ends in a double quote is compared as a prefix, because the time that follows it
    // in the answer varies.
    std::string expect;  // exact bytes, empty: nothing at all
    // What arrives during this pause is read and dropped; with 0 the step is sent at once.
    int pauseBeforeMs = 0;
};

// One device on the pseudo-terminal walks through modem mode: echo and
// result formats, the mode lines, the dial outcomes, a dialled link with the
// escape sequence and the hang-up, and the switch into ZuXML mode.
TEST(SimulatorAtMode, ExchangesOverThePseudoTerminal)
{
    SimConfig config = FastConfig();
    config.tcp = false;
    // Numbers in the plan fail in the given way; 0123 is not in it and connects.
    config.dialPlan
        = {{"555", SimDialResult::Busy}, {"556", SimDialResult::NoCarrier}, {"557", SimDialResult::NoDialtone}};
    DeviceSimulator sim(config);
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;
    auto line = LineClient::OpenPty(sim.PtyPath());
    ASSERT_TRUE(line);

    const std::string getTime = "[<GetTime ver=\"v\"/>]";
    // The order of the rows matters. The initialisation line turns echo off with E0, for example,
    // so later commands come back without echo until the local reset near the end turns it on
    // again.
    const Exchange table[] = {
        {"probe, echo on at start", "AT\r", "AT\r\r\nOK\r\n"},
        {"echo is sent before E0 acts", "ATE0\r", "ATE0\r\r\nOK\r\n"},
        {"no echo", "AT\r", "\r\nOK\r\n"},
        {"numeric results", "ATV0\r", "0\r"},
        {"numeric error", "AT%%\r", "4\r"},
        {"verbose again", "ATV1\r", "\r\nOK\r\n"},
        {"a line without AT", "HELLO\r", "\r\nERROR\r\n"},
        {"echo on again", "ATE1\r", "\r\nOK\r\n"},
        {"echo and dial result together", "ATDT555\r", "ATDT555\r\r\nBUSY\r\n"},
        {"initialisation line", "AT&FE0V1&D2&S0&C1\r", "AT&FE0V1&D2&S0&C1\r\r\nOK\r\n"},
        {"modem mode line", "AT+TMODE=\"ModemMode\"\r\n", "\r\nOK\r\n"},
        {"user init string", "ATS0=0 &K3 L1\r", "\r\nOK\r\n"},
        {"pulse dial, no carrier", "AT&D0 X4 DP556\r", "\r\nNO CARRIER\r\n"},
        {"no dial tone", "AT&D0 X3 DT557\r", "\r\nNO DIALTONE\r\n"},
        {"busy", "AT&D0 X4 DT555\r", "\r\nBUSY\r\n"},
        {"connect", "AT&D0 X4 DT0123\r", "\r\nCONNECT\r\n"},
        {"a request reaches the remote station", getTime, "[<GetTime _=\""},
        {"plus signs inside data are data", "a+++b", ""},
        {"escape after the guard time", "+++", "\r\nOK\r\n", 100},
        {"hang-up", "ATH\r", "\r\nOK\r\n"},
        {"command mode after the hang-up", "AT\r", "\r\nOK\r\n"},
        {"a frame in modem mode is no request", getTime, ""},
        {"redial", "ATDT0123\r", "\r\nCONNECT\r\n"},
        {"a remote reset drops the carrier", "[<Reset _=\"Keep\" ver=\"v\"/>]", "\r\nNO CARRIER\r\n"},
        {"ZuXML mode line", "AT+TMODE=\"ZuXMLMode\"\r\n", "\r\nOK\r\n"},
        {"AT lines are ignored in ZuXML mode", "AT\r", ""},
        {"ZuXML requests are answered", getTime, "[<GetTime _=\""},
        {"switch back to modem mode", "[<Switch _=\"ModemMode\" ver=\"v\"/>]", "[<Switch _=\"ModemMode\"/>]"},
        {"modem mode again", "AT\r", "\r\nOK\r\n"},
        {"ZuXML mode for a reset", "AT+TMODE=\"ZuXMLMode\"\r\n", "\r\nOK\r\n"},
        {"a local reset is answered", "[<Reset _=\"Keep\" ver=\"v\"/>]", "[<Reset _=\"Keep\"/>]"},
        {"the restarted device is in modem mode, echo on", "AT\r", "AT\r\r\nOK\r\n"},
    };
    for (const auto& step : table) {
        if (step.pauseBeforeMs)
            line->ReadFor(step.pauseBeforeMs);
        line->Send(step.send);
        if (step.expect.empty()) {
            EXPECT_EQ(line->ReadFor(80), "") << step.what;
        } else if (step.expect.back() == '"') {
            const std::string got = line->ReadUntil("]");
            EXPECT_EQ(got.substr(0, step.expect.size()), step.expect) << step.what;
        } else {
            // Reads just as many bytes as expected, so a surplus byte shows up as a mismatch in a
            // later step, or in the read after the loop for the last one.
            EXPECT_EQ(line->ReadBytes(step.expect.size()), step.expect) << step.what;
        }
    }
    EXPECT_EQ(line->ReadFor(100), "");

    // Both stations answer GetTime with the same beginning, so the answer does not tell who gave
    // it; the record with the link "remote" does.
    bool remoteSeen = false;
    for (const auto& r : sim.Recorder().All()) {
        if (r.link == "remote" && r.command == "GetTime")
            remoteSeen = r.bytes == getTime;
    }
    EXPECT_TRUE(remoteSeen);
}

// The escape sequence needs silence on both sides: "+++" right after data is
// passed on to the remote station, as are plus signs followed by more data.
TEST(SimulatorAtMode, EscapeNeedsTheGuardTime)
{
    SimConfig config = FastConfig();
    config.tcp = false;
    // The silences below are chosen against these 150 ms: 250 ms is long enough for a wrongly
    // accepted escape to show its OK, 20 ms is well inside the guard time.
    config.timing.guardMs = 150;
    DeviceSimulator sim(config);
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;
    auto line = LineClient::OpenPty(sim.PtyPath());
    ASSERT_TRUE(line);
    line->Send("ATE0\rATDT1\r");
    // The echo of ATE0 is still sent, that of the dial command no longer.
    ASSERT_EQ(line->ReadUntil("CONNECT\r\n"), "ATE0\r\r\nOK\r\n\r\nCONNECT\r\n");
    line->Send("+++");  // directly after the CONNECT: no guard time before it
    EXPECT_EQ(line->ReadFor(250), "");
    line->ReadFor(40);
    line->Send("+++");
    // The x follows after about 20 of the 150 ms, so the plus signs count as data although the
    // silence before them was long enough.
    line->ReadFor(20);
    line->Send("x");  // data within the guard time after it
    EXPECT_EQ(line->ReadFor(250), "");
    line->ReadFor(120);
    line->Send("+++");
    EXPECT_EQ(line->ReadBytes(6, 1000), "\r\nOK\r\n");
}

}  // namespace
