/*
 * Runs the simulated device with planned failures and checks what a client sees on the line, byte
 * for byte and in part by its timing. The SimulatorKnobs tests run twice, on the pseudo-terminal
 * and over TCP: a test puts its settings into the configuration, StartDevice starts the device and
 * connects, and the test then sends requests and reads the answers. The dialled-link tests use the
 * pseudo-terminal alone and follow one line through a dialled connection or transparent mode and
 * back to modem mode.
 */
#include <gtest/gtest.h>

#include "tests/simulator/lineclient.h"
#include "tests/support/hangguard.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

const std::string kRequest = "[<Logout/>]";
const std::string kAnswer = "[<Logout/>]";

struct Knob {
    const char* what;
    SimFailureRule rule;
    std::string expect;   // exact bytes seen within the time-out
    int minMs = 0;        // the bytes take at least this long
    int minSpreadMs = 0;  // between the first and the last byte
};

// nth counts the requests of this command from 1, so 2 spoils the second alone. The 0 used by the
// table of knobs spoils the first request without naming a number.
SimFailureRule Rule(SimFailure kind, int nth = 0)
{
    SimFailureRule r;
    r.command = "Logout";
    r.kind = kind;
    r.nth = nth;
    return r;
}

std::vector<Knob> Knobs()
{
    SimFailureRule error = Rule(SimFailure::Error);
    error.code = -1096;
    // The copy keeps the command and the kind; the code is replaced, and the bytes are added
    // inside the Error frame after the ErrText.
    SimFailureRule context = error;
    context.code = -1885;
    context.bytes = "<Class _=\"Set\"/><Cont3 _=\"7\"/><Detail><ErrNo _=\"-2196\"/></Detail>";
    SimFailureRule garbage = Rule(SimFailure::Garbage);
    garbage.bytes = "\x01\xff[<Bad <>]";
    SimFailureRule slow = Rule(SimFailure::Slow);
    slow.delayMs = 200;
    SimFailureRule split = Rule(SimFailure::Split);
    split.splitAt = {2, 6};
    // The cut-off answer is 5 of the 11 bytes. The slow row asks for only 180 of the 200 ms delay,
    // which leaves some tolerance. The split row gives 0 for minMs just to reach minSpreadMs.
    return {
        {"no answer", Rule(SimFailure::NoAnswer), ""},
        {"cut off mid-frame", Rule(SimFailure::CutOff), "[<Log"},
        {"garbage", garbage, "\x01\xff[<Bad <>]"},
        {"error answer", error,
         "[<Error><ErrNo _=\"-1096\"/><ErrText _=\"command is locally not available\"/></Error>]"},
        {"error answer with context", context,
         "[<Error><ErrNo _=\"-1885\"/><ErrText _=\"the set command failed\"/><Class _=\"Set\"/><Cont3 _=\"7\"/>"
         "<Detail><ErrNo _=\"-2196\"/></Detail></Error>]"},
        {"slow answer", slow, kAnswer, 180},
        {"split answer", split, kAnswer, 0, 60},
    };
}

class SimulatorKnobs : public ::testing::TestWithParam<bool> {
protected:
    // The device on the pseudo-terminal (in ZuXML mode from the start) or over TCP.
    void StartDevice(SimConfig config)
    {
        config.ptyStartsInZuXml = true;
        sim = std::make_unique<DeviceSimulator>(config);
        std::string error;
        ASSERT_TRUE(sim->Start(error)) << error;
        line = Connect();
        ASSERT_TRUE(line);
    }
    std::unique_ptr<LineClient> Connect()
    {
        return GetParam() ? LineClient::ConnectTcp(sim->TcpPort()) : LineClient::OpenPty(sim->PtyPath());
    }
    std::unique_ptr<DeviceSimulator> sim;
    // Declared after the device, so it is destroyed first and the client goes before the simulator
    // does.
    std::unique_ptr<LineClient> line;
};

TEST_P(SimulatorKnobs, EachKnobSpoilsTheAnswer)
{
    for (const auto& knob : Knobs()) {
        SimConfig config = FastConfig();
        config.device.failures = {knob.rule};
        StartDevice(config);
        // Taken before the send, so the measured delay can come out longer than the real one but
        // not shorter.
        const auto sent = steady_clock::now();
        line->Send(kRequest);
        // Silence needs a fixed wait, since a read of zero bytes would have nothing to wait for.
        // The other rows read just the expected count, and the next read then looks for surplus
        // bytes.
        const std::string got = knob.expect.empty() ? line->ReadFor(120) : line->ReadBytes(knob.expect.size());
        EXPECT_EQ(got, knob.expect) << knob.what;
        EXPECT_EQ(line->ReadFor(knob.expect == kAnswer ? 20 : 60), "") << knob.what << ": nothing more";
        if (knob.minMs) {
            EXPECT_GE(line->lastByte - sent, milliseconds(knob.minMs)) << knob.what;
        }
        if (knob.minSpreadMs) {
            EXPECT_GE(line->lastByte - line->firstByte, milliseconds(knob.minSpreadMs)) << knob.what;
        }
        const auto requests = sim->Recorder().All();
        ASSERT_EQ(requests.size(), 1u) << knob.what;
        EXPECT_EQ(requests[0].bytes, kRequest);
        EXPECT_EQ(requests[0].link, GetParam() ? "tcp" : "pty");
        EXPECT_LE(requests[0].time, steady_clock::now());
        line.reset();
        sim.reset();
    }
}

TEST_P(SimulatorKnobs, OnlyTheNthRequestFails)
{
    SimConfig config = FastConfig();
    config.device.failures = {Rule(SimFailure::NoAnswer, 2)};
    StartDevice(config);
    line->Send(kRequest);
    EXPECT_EQ(line->ReadBytes(kAnswer.size()), kAnswer);
    // If GetConfig counted, it would be the second request and the Logout after it would be
    // answered.
    line->Send("[<GetConfig _=\"ISP\" ver=\"v\"/>]");  // another kind does not count
    EXPECT_EQ(line->ReadUntil("]"), "[<GetConfig/>]");
    line->Send(kRequest);
    EXPECT_EQ(line->ReadFor(80), "");
    line->Send(kRequest);
    EXPECT_EQ(line->ReadBytes(kAnswer.size()), kAnswer);
}

TEST_P(SimulatorKnobs, DroppedLine)
{
    SimConfig config = FastConfig();
    // The count goes on across connections: the Logout sent after reconnecting is the second, so
    // it is answered.
    config.device.failures = {Rule(SimFailure::Drop, 1)};
    StartDevice(config);
    const std::string oldPath = sim->PtyPath();
    line->Send(kRequest);
    EXPECT_TRUE(line->WaitClosed(kHangGuardMs));
    // The device is reachable again: over TCP by a new connection, on the
    // serial line under a new pseudo-terminal.
    if (!GetParam()) {
        EXPECT_NE(sim->PtyPath(), oldPath);
    }
    line = Connect();
    ASSERT_TRUE(line);
    line->Send(kRequest);
    EXPECT_EQ(line->ReadBytes(kAnswer.size()), kAnswer);
}

TEST_P(SimulatorKnobs, DeviceThatAnswersAtLinesInZuXmlMode)
{
    SimConfig config = FastConfig();
    config.device.answersAtInZuXml = true;
    StartDevice(config);
    line->Send("AT+TMODE=\"ZuXMLMode\"\r\n");
    // The echo ends at the CR, and CR LF, OK and CR LF follow. The LF sent after the command is
    // not echoed, or it would stand before the next answer.
    EXPECT_EQ(line->ReadUntil("OK\r\n"), "AT+TMODE=\"ZuXMLMode\"\r\r\nOK\r\n");
    line->Send(kRequest);
    EXPECT_EQ(line->ReadBytes(kAnswer.size()), kAnswer);
}

INSTANTIATE_TEST_SUITE_P(Lines, SimulatorKnobs, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tcp" : "Pty"; });

// Failures of modem mode: the dial outcome by number, knobs on AT lines, and
// the reset over a dialled link with its factory code.
TEST(SimulatorDialledLink, ResetAndKnobsOnAtLines)
{
    SimConfig config = FastConfig();
    config.tcp = false;
    config.remote.magic = "987654321";
    SimFailureRule noDial;
    noDial.command = "ATD";
    noDial.kind = SimFailure::NoAnswer;
    // The setup line below contains &D2 but does not count as a dial, so the first DT42 line is
    // number 1 and the second one connects.
    noDial.nth = 1;
    config.device.failures = {noDial};
    DeviceSimulator sim(config);
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;
    auto line = LineClient::OpenPty(sim.PtyPath());
    ASSERT_TRUE(line);
    // E0 switches the echo off only after this line, which still comes back; later answers start
    // with CR LF at once.
    line->Send("AT&FE0V1&D2&S0&C1\r");
    ASSERT_EQ(line->ReadUntil("OK\r\n"), "AT&FE0V1&D2&S0&C1\r\r\nOK\r\n");
    line->Send("AT&D0 X4 DT42\r");
    EXPECT_EQ(line->ReadFor(80), "") << "the first dial gets no answer";
    line->Send("AT&D0 X4 DT42\r");
    ASSERT_EQ(line->ReadUntil("CONNECT\r\n"), "\r\nCONNECT\r\n");
    const std::string bad
        = "[<Error><ErrNo _=\"-2297\"/><ErrText _=\"invalid magic number for factory reset\"/></Error>]";
    line->Send("[<Reset _=\"Factory\" ver=\"v\"/>]");
    EXPECT_EQ(line->ReadUntil("]"), bad);
    line->Send("[<Reset _=\"Factory\" magic=\"123456789\" ver=\"v\"/>]");
    EXPECT_EQ(line->ReadUntil("]"), bad);
    line->Send("[<Reset _=\"Factory\" magic=\"987654321\" ver=\"v\"/>]");
    EXPECT_EQ(line->ReadUntil("CARRIER\r\n"), "\r\nNO CARRIER\r\n");
    line->Send("AT\r");
    EXPECT_EQ(line->ReadUntil("OK\r\n"), "\r\nOK\r\n");

    // The remote station hangs up: the local device reports the lost carrier.
    SimFailureRule hangUp;
    hangUp.command = "GetTime";
    hangUp.kind = SimFailure::Drop;
    // After CONNECT the requests reach the remote station, so the rule goes there and not into
    // config.device.
    sim.Remote().AddFailure(hangUp);
    line->Send("ATDT42\r");
    ASSERT_EQ(line->ReadUntil("CONNECT\r\n"), "\r\nCONNECT\r\n");
    line->Send("[<GetTime ver=\"v\"/>]");
    EXPECT_EQ(line->ReadUntil("CARRIER\r\n"), "\r\nNO CARRIER\r\n");
}

TEST(SimulatorDialledLink, TransparentModePassesBytesThrough)
{
    SimConfig config = FastConfig();
    config.tcp = false;
    config.ptyStartsInZuXml = true;
    DeviceSimulator sim(config);
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;
    auto line = LineClient::OpenPty(sim.PtyPath());
    ASSERT_TRUE(line);
    line->Send("[<TransMode format=\"8N1\" baud=\"9600\" com=\"COM2\" handshake=\"None\" keep=\"5s\" ver=\"v\"/>]");
    // CR LF, CONNECT and CR LF make 11 bytes. The 23 read next are the 11 of the Logout frame and
    // the 12 of NO CARRIER with its line end, neither of which is acted on in this mode.
    EXPECT_EQ(line->ReadBytes(11), "\r\nCONNECT\r\n");
    line->Send("[<Logout/>]NO CARRIER\r\n");
    EXPECT_EQ(line->ReadBytes(23), "[<Logout/>]NO CARRIER\r\n") << "the port behind echoes";
    EXPECT_EQ(sim.Recorder().Transparent(), "[<Logout/>]NO CARRIER\r\n");
    // Five units are 100 ms, so this quiet lasts twice the keep time.
    line->ReadFor(200);  // keep time: 5 units of 20 ms
    line->Send("AT\r");
    EXPECT_EQ(line->ReadUntil("OK\r\n"), "AT\r\r\nOK\r\n") << "modem mode after the keep time";
}

}  // namespace
