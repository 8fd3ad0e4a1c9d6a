/*
 * Checks how the simulated device runs an event handler: which jobs it carries out, what they
 * leave in the job report, and how refused, failing and endless handlers end. The fixture stores a
 * TEMPLATE and an EVENTS database in a station, and its tests call RunEventHandler directly, then
 * compare the returned code and jobs with the process values and the JobReport log. The last test
 * uploads small databases to a DeviceSimulator over TCP and compares its answers byte for byte.
 */
#include "simulator/eventjobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/element.h"
#include "tests/simulator/lineclient.h"
#include "tests/support/xmltext.h"

namespace {

// The reference mark as the single byte a parsed text holds; the XML below writes it as a
// character reference.
const std::string kMark(1, '\xAE');

// A device with an address book, two message texts, three templates and a
// few handlers, as an upload leaves them.
class SimulatorEventJobs : public ::testing::Test {
protected:
    // A failed store ends only the Store call it happens in, but googletest then skips the test
    // body, so no test runs on half a setup.
    void SetUp() override
    {
        // Contact_1 has only a fax number, so a GSMSMS job to it finds no address. The subject of
        // Alarm_0 takes two steps: its reference gives the subject of Message_0, whose own
        // reference gives "very". Message_2 refers to itself and adds one "a" each time it is
        // filled in.
        Store("TEMPLATE",
              "<D><AddressBook>"
              " <Contact_0 Name='Ann'><Email _='ann@example.org'/><SMS_No _='+49-171-1'/></Contact_0>"
              " <Contact_1 Name='Bob'><Fax _='+49-30-2'/></Contact_1>"
              "</AddressBook>"
              "<UserTemplates>"
              " <Message_0 Name='Hot'><Subject _='Boiler &#xae;/D/UserTemplates/Message_0/Level; hot'/>"
              "  <Level _='very'/><Body><E _='Line one'/><S _='Line '/><E _='two'/><E _='at &#xae;/TIMES/Time;'/>"
              "  </Body></Message_0>"
              " <Message_1 Name='Short'><Subject _='Boiler hot!'/></Message_1>"
              " <Message_2 Name='Loop'><Subject _='a&#xae;/D/UserTemplates/Message_2/Subject;'/></Message_2>"
              "</UserTemplates>"
              "<MessageJobTemplates>"
              " <Alarm_0 Name='Alarm_0' _='SMTP'><Recipient _='AddressBook/Contact_0'/>"
              "  <Subject _='&#xae;/D/UserTemplates/Message_0/Subject;'/><Body _='/D/UserTemplates/Message_0/Body'/>"
              " </Alarm_0>"
              " <Alarm_1 Name='Alarm_1' _='GSMSMS'><Recipient _='AddressBook/Contact_1'/>"
              "  <Subject _='&#xae;/D/UserTemplates/Message_1/Subject;'/></Alarm_1>"
              " <Switch_0 Name='Switch_0' _='SMS'><Recipient _='AddressBook/OA'/>"
              "  <Subject _='&#xae;/D/UserTemplates/Message_1/Subject;'/></Switch_0>"
              " <Loop_0 Name='Loop_0' _='SMTP'><Recipient _='AddressBook/Contact_0'/>"
              "  <Subject _='&#xae;/D/UserTemplates/Message_2/Subject;'/></Loop_0>"
              "</MessageJobTemplates></D>");
        // Handler and template names overlap without belonging together: the handler Alarm_1 sends
        // the template Alarm_1, but the handler Alarm_2 sends the template Alarm_0.
        Store("EVENTS",
              "<D><EventHandler>"
              " <EH_0 Name='Test'><Set _='/Process/IO/DO1' value='1'/>"
              "  <SendMail _='MessageJobTemplates/Alarm_0'/><Set _='/Process/IO/DO2' value='0'/></EH_0>"
              " <Alarm_1 Name='Fax'><SendMail _='MessageJobTemplates/Alarm_1'><OnError _='Alarm_2'/></SendMail>"
              " </Alarm_1>"
              " <Alarm_2 Name='Next'><SendMail _='MessageJobTemplates/Alarm_0'/></Alarm_2>"
              " <Alarm_3 Name='Last'><SendMail _='MessageJobTemplates/Alarm_1'><OnError _='None'/></SendMail>"
              " </Alarm_3>"
              " <Retry><SendMail _='MessageJobTemplates/Switch_0'><OnError _='Retry'/></SendMail></Retry>"
              " <Unknown><Set _='/Process/IO/DO1' value='1'/><Beep _='3'/></Unknown>"
              " <NoTemplate><Set _='/Process/IO/DO1' value='1'/><SendMail _='MessageJobTemplates/Gone'/></NoTemplate>"
              " <Empty/>"
              " <Loop><SendMail _='MessageJobTemplates/Loop_0'/></Loop>"
              "</EventHandler></D>");
    }

    void Store(const std::string& database, const std::string& text)
    {
        ASSERT_EQ(station.StoreDatabase(database, ParseSimElement(Quoted(text))), 0);
    }

    // A missing value gives a marker text, which keeps a value never written apart from one set to
    // 0. The tree stays in a local variable because the child pointers point into it.
    std::string ProcessValue(const std::string& name)
    {
        const SimElement tree = station.ProcessTree();
        const SimElement* io = tree.Child("IO");
        const SimElement* value = io ? io->Child(name) : nullptr;
        return value ? value->Attr("_") : "<none>";
    }

    // googletest builds a new fixture for each test, so no test sees the process values or log
    // entries of another.
    SimStation station{SimStationConfig{}};
};

TEST_F(SimulatorEventJobs, AHandlerRunsJobByJobAndLogsEachMessageWithoutSendingIt)
{
    const SimHandlerRun run = RunEventHandler(station, "EH_0");
    ASSERT_EQ(run.code, 0);
    ASSERT_EQ(run.jobs.size(), 3u);
    EXPECT_EQ(run.jobs[0], "Set /Process/IO/DO1 = 1");
    // The device's clock fills the time.
    const std::string sent = "SendMail MessageJobTemplates/Alarm_0 by SMTP to ann@example.org, "
                             "subject \"Boiler very hot\", body \"Line one\r\nLine two\r\nat ";
    // With position 0, rfind tests for the beginning of the line. The expected body shows how the
    // elements differ: S "Line " and E "two" join into one line, while E "Line one" is followed by
    // CR LF.
    ASSERT_EQ(run.jobs[1].rfind(sent, 0), 0u) << run.jobs[1];
    // The time is the only part not known beforehand, so eight characters such as 09:30:05 are cut
    // out and checked by their colons at 2 and 5; the text after them must match exactly.
    const std::string time = run.jobs[1].substr(sent.size(), 8);
    EXPECT_TRUE(time.size() == 8 && time[2] == ':' && time[5] == ':') << run.jobs[1];
    EXPECT_EQ(run.jobs[1].substr(sent.size() + 8), "\" (not sent)") << run.jobs[1];
    EXPECT_EQ(run.jobs[2], "Set /Process/IO/DO2 = 0");
    EXPECT_EQ(ProcessValue("DO1"), "1");
    EXPECT_EQ(ProcessValue("DO2"), "0");
    // The job report holds the same lines.
    const auto report = station.LogBook("JobReport");
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[2].text, run.jobs[2]);
}

TEST_F(SimulatorEventJobs, RefusedTestsRunNothing)
{
    const struct {
        std::string key;
        int code;
    } cases[] = {
        {"", kNoEventGiven},
        {"EH_9", kEventNotInList},
        {"Unknown", kUnknownCommand},
        {"NoTemplate", kNoMessageTemplate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const SimHandlerRun run = RunEventHandler(station, c.key);
        EXPECT_EQ(run.code, c.code);
        EXPECT_TRUE(run.jobs.empty());
    }
    // Unknown and NoTemplate both begin with a valid Set of DO1. Its absence shows that the whole
    // handler is checked before its first job runs, so a refusal leaves neither a value nor a
    // report line.
    EXPECT_EQ(ProcessValue("DO1"), "<none>");
    EXPECT_TRUE(station.LogBook("JobReport").empty());
    // A handler without jobs is run: nothing to do.
    EXPECT_EQ(RunEventHandler(station, "Empty").code, 0);
}

TEST_F(SimulatorEventJobs, AMessageWithoutAddressRunsItsErrorHandler)
{
    const SimHandlerRun run = RunEventHandler(station, "Alarm_1");
    ASSERT_EQ(run.code, 0);
    ASSERT_EQ(run.jobs.size(), 3u);
    // Contact_1 has no SMS number: the message cannot go, Alarm_2 follows.
    EXPECT_EQ(run.jobs[0],
              "SendMail MessageJobTemplates/Alarm_1 by GSMSMS to (no address at AddressBook/Contact_1), "
              "subject \"Boiler hot!\", body \"\" (not sent)");
    EXPECT_EQ(run.jobs[1], "error handler Alarm_2");
    // Only the beginning is compared, as the body of this message ends in the current time.
    EXPECT_EQ(run.jobs[2].rfind("SendMail MessageJobTemplates/Alarm_0 by SMTP to ann@example.org", 0), 0u);
}

// "None" names no handler: the failed message is the whole report.
TEST_F(SimulatorEventJobs, AnErrorHandlerOfNoneRunsNothingAfterTheFailedMessage)
{
    const SimHandlerRun run = RunEventHandler(station, "Alarm_3");
    ASSERT_EQ(run.code, 0);
    ASSERT_EQ(run.jobs.size(), 1u) << run.jobs.back();
    EXPECT_EQ(run.jobs[0].rfind("SendMail MessageJobTemplates/Alarm_1 by GSMSMS to (no address", 0), 0u);
    EXPECT_EQ(station.LogBook("JobReport").size(), 1u);
}

TEST_F(SimulatorEventJobs, AHandlerThatFollowsItselfStopsAfterTheBound)
{
    // With a bound of 8 the list has 16 lines: eight failed messages, seven lines naming the next
    // handler and, in place of the eighth, the line saying that the cascade stopped.
    const SimHandlerRun run = RunEventHandler(station, "Retry");
    ASSERT_EQ(run.code, 0);
    // Each round: the message to the (absent) sender, then the next round.
    ASSERT_EQ(run.jobs.size(), size_t(2 * kMaxCascadeHandlers));
    EXPECT_EQ(
        run.jobs.front().rfind("SendMail MessageJobTemplates/Switch_0 by SMS to (no address at AddressBook/OA)", 0),
        0u);
    EXPECT_EQ(run.jobs[1], "error handler Retry");
    EXPECT_EQ(run.jobs.back(), "cascade stopped after 8 handlers, before Retry");
}

TEST_F(SimulatorEventJobs, ATextThatRefersToItselfIsExpandedABoundedNumberOfTimes)
{
    const SimHandlerRun run = RunEventHandler(station, "Loop");
    ASSERT_EQ(run.code, 0);
    ASSERT_EQ(run.jobs.size(), 1u);
    // Each replacement gives an "a" and the same reference again. After four of them the text is
    // "aaaa" followed by the reference, which then stays in the message as it stands.
    EXPECT_NE(run.jobs[0].find("subject \"aaaa" + kMark + "/D/UserTemplates/Message_2/Subject;\""), std::string::npos)
        << run.jobs[0];
}

TEST(SimulatorEventJobsLine, DoOnAnswersWithTheErrorOfTheRefusedTest)
{
    auto sim = std::make_unique<DeviceSimulator>(FastConfig());
    std::string error;
    ASSERT_TRUE(sim->Start(error)) << error;
    auto line = LineClient::ConnectTcp(sim->TcpPort());
    ASSERT_TRUE(line);
    auto ask = [&](const std::string& request) {
        line->Send(request);
        return line->ReadUntil("]");
    };
    // Every block comes back as it went, the entries marked hidden included.
    const std::string events = "<D><EventHandler><EH_0 Name=\"T\"><Set _=\"/Process/IO/DO1\" value=\"1\"/></EH_0>"
                               "<EH_1 hidden=\"1\"><Beep _=\"1\"/></EH_1></EventHandler></D>";
    // The upload is accepted although EH_1 holds a command the device does not know; the error
    // comes only when DoOn asks for that handler.
    EXPECT_EQ(ask("[<SetConfig _=\"EVENTS\" ver=\"v\">" + events + "</SetConfig>]"), "[<SetConfig _=\"EVENTS\"/>]");
    EXPECT_EQ(ask("[<GetConfig _=\"EVENTS\" ver=\"v\"/>]"), "[<GetConfig>" + events + "</GetConfig>]");
    const std::string templates = "<D><UserTemplates hidden=\"1\"><LocationText _=\"x\"/></UserTemplates></D>";
    EXPECT_EQ(ask("[<SetConfig _=\"TEMPLATE\" ver=\"v\">" + templates + "</SetConfig>]"),
              "[<SetConfig _=\"TEMPLATE\"/>]");
    EXPECT_EQ(ask("[<GetConfig _=\"TEMPLATE\" ver=\"v\"/>]"), "[<GetConfig>" + templates + "</GetConfig>]");

    auto errorAnswer = [](int code, const std::string& text) {
        return "[<Error><ErrNo _=\"" + std::to_string(code) + "\"/><ErrText _=\"" + text + "\"/></Error>]";
    };
    EXPECT_EQ(ask("[<DoOn _=\"EH_0\" ver=\"v\"/>]"), "[<DoOn _=\"EH_0\"/>]");
    EXPECT_EQ(ask("[<DoOn _=\"EH_1\" ver=\"v\"/>]"), errorAnswer(-1897, "event contains unknown command"));
    EXPECT_EQ(ask("[<DoOn _=\"EH_7\" ver=\"v\"/>]"), errorAnswer(-1899, "event not in list "));
    EXPECT_EQ(ask("[<DoOn ver=\"v\"/>]"), errorAnswer(-1898, "no event given "));
    const auto report = sim->Device().LogBook("JobReport");
    // One entry for four DoOn requests: EH_0 ran, and the three refused ones logged nothing.
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].text, "Set /Process/IO/DO1 = 1");
}

}  // namespace
