// The alarm test against the simulated device over TCP: the device runs the
// alarm's handler and logs its message expanded; a refused test, no answer
// and a lost line each end as failed, and the line is free before the
// result box waits for the user.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/msgboxflags.h"
#include "tests/modules/alarms/alarmmodule_fixture.h"
#include "tests/modules/alarms/ontheline_fixture.h"
#include "tests/modules/contacts/messagetest.h"
#include "tests/simulator/console_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/watchdog.h"

namespace {

using namespace std::chrono_literals;

using moduletest::Eventually;

// A view that runs a probe whenever the result of the alarm test is shown,
// on the module's thread, while the box would wait for the user.
class ProbingView : public eventtest::EventView {
public:
    // The probe runs before the base class gives the answer, so it sees the state at the moment
    // the box opens. The question "RunAlarmTest" does not begin with the prefix and passes
    // straight through; "AlarmHandlerTestOK" and "AlarmHandlerTestFailed" both trigger it.
    int MessageBox(const std::string& key, unsigned flags, int defaultAnswer, int& result) override
    {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The probe is checked as well because calling an empty std::function throws.
        if (key.rfind("AlarmHandlerTest", 0) == 0 && probe)
            probe();
        return EventView::MessageBox(key, flags, defaultAnswer, result);
    }
    // Empty until a test sets it. What it writes is read by the test's own thread, so the tests
    // let it write to an atomic.
    std::function<void()> probe;
};

// The single byte 0xAE that starts a reference in the templates below; the reference runs up to
// the next ";".
const std::string R(1, '\xae');

// Alarm_0 has its counterpart in what SetUp puts on the device. Alarm_5 exists in the project
// only, which is what makes the device refuse its test.
const char* const kProject = "<ZUVO><NALO><Settings><Advanced><Books><AlarmBook>"
                             "<Alarm_0 Name='Tank alarm' Trigger='None' Recipient='Contact_0' _='SMTP'"
                             " Template='Message_0' CascadeAlarm='None'/>"
                             "<Alarm_5 Name='Not uploaded' Trigger='None' Recipient='Contact_0' _='SMTP'"
                             " Template='Message_0' CascadeAlarm='None'/>"
                             "</AlarmBook></Books></Advanced></Settings></NALO></ZUVO>";

class AlarmTestOnTheLine : public alarmtest::OnTheLine<alarmtest::AlarmModuleFixture> {
protected:
    static void SetUpTestSuite() { messagetest::LoadLanguages("en"); }
    static void TearDownTestSuite() { MLStringTable::ClearGlobal(); }

    // The module has to run and know the console before the connection is made. Each upload waits
    // for its "ConfigSet 0", so the device holds the handler and the template before a test can
    // start the alarm.
    void SetUp() override
    {
        StartDevice(SimConfig());
        f = std::make_unique<alarmtest::AlarmModuleFixture>(view);
        f->Start();
        f->module->AnnouncePublicObject("ZuvoConsoleIf", console);
        f->Run();
        ConnectTcp();
        // What an upload of the alarm leaves on the device.
        EXPECT_EQ(Ask(
                      [&] {
                          // The handler has one job, which names MessageJobTemplates/Alarm_0; the
                          // second upload supplies that template.
                          console->SetConfig("EVENTS",
                                             Quoted("<D><EventHandler><Alarm_0 Name='Tank alarm'>"
                                                    "<SendMail _='MessageJobTemplates/Alarm_0'/>"
                                                    "</Alarm_0></EventHandler></D>"));
                      },
                      "ConfigSet"),
                  "ConfigSet 0");
        EXPECT_EQ(Ask(
                      [&] {
                          // The subject is reached in steps: the job's subject refers to that of
                          // Message_0, which holds two more references. SMS of LocationText gives
                          // "Site A" and ~/Event gives the alarm's name, so the log must read
                          // "Tank high at Site A (Tank alarm)". No body is given, so the log shows
                          // an empty one.
                          console->SetConfig(
                              "TEMPLATE",
                              Quoted("<D><AddressBook><Contact_0 Name='Ann'><Email _='ann@example.org'/></Contact_0>"
                                     "</AddressBook>"
                                     "<UserTemplates><LocationText hidden='1'><SMS _='Site A'/></LocationText>"
                                     "<Message_0 Name='Tank' Type='Mail'><Subject _='Tank high at "
                                     + R + "/D/UserTemplates/LocationText/SMS; (" + R
                                     + "~/Event;)'/></Message_0></UserTemplates>"
                                       "<MessageJobTemplates><Alarm_0 Name='Alarm_0' _='SMTP'>"
                                       "<Recipient _='AddressBook/Contact_0'/>"
                                       "<Subject _='"
                                     + R
                                     + "/D/UserTemplates/Message_0/Subject;'/></Alarm_0>"
                                       "</MessageJobTemplates></D>"));
                      },
                      "ConfigSet"),
                  "ConfigSet 0");
        f->Read(kProject);
    }

    // Selects the alarm, waits for the task to be enabled and starts it. Run is called within the
    // wait because the menu changes only as the module works off its events.
    void StartTest(const std::string& key, int answer)
    {
        f->Task("Alarm");
        f->Select(key);
        ASSERT_TRUE(Eventually([&] {
            f->Run();
            return view.Menu("TestAlarm");
        })) << "the test stays disabled while linked";
        // The answer must be in place before the task, since the task raises the question.
        view.Answer(answer);
        f->Task("TestAlarm");
    }
    // Gives an empty string while no box was shown. The check and the last entry come from one
    // call of Boxes, so both look at the same list.
    std::string LastBox()
    {
        const std::vector<eventtest::Box> boxes = view.Boxes();
        return boxes.empty() ? std::string() : boxes.back().key;
    }

    ProbingView view;
};

TEST_F(AlarmTestOnTheLine, TheDeviceLogsTheAlarmsMessageExpandedAndTheLineIsFreeBeforeTheResult)
{
    TestWatchdog dog("alarm test");
    // -1 stands for "no result box seen". The later comparison with 0 therefore proves two things:
    // the box came, and the line was not held by then.
    std::atomic<int> heldAtResult{-1};
    view.probe = [&] { heldAtResult = f->module->Held() ? 1 : 0; };
    StartTest("Alarm_0", MsgBoxYesResult);
    ASSERT_TRUE(Eventually([&] { return TestOver(); }));
    f->Run();
    const std::vector<std::string> report = Report();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0],
              "SendMail MessageJobTemplates/Alarm_0 by SMTP to ann@example.org, subject "
              "\"Tank high at Site A (Tank alarm)\", body \"\" (not sent)");
    EXPECT_EQ(LastBox(), "AlarmHandlerTestOK");
    EXPECT_EQ(heldAtResult.load(), 0);
    // The line is free for others.
    EXPECT_EQ(Ask([&] { console->DoOn("Alarm_0", ""); }, "DoneOn"), "DoneOn 0");
}

TEST_F(AlarmTestOnTheLine, NoSendsNothing)
{
    TestWatchdog dog("alarm test refused by the user");
    StartTest("Alarm_0", MsgBoxNoResult);
    f->Run();
    EXPECT_TRUE(Report().empty());
    EXPECT_TRUE(TestOver());
    // The question itself is still the last box, so no result was shown.
    EXPECT_EQ(LastBox(), "RunAlarmTest");
}

TEST_F(AlarmTestOnTheLine, ARefusalNoAnswerAndALostLineAreShownAsFailed)
{
    TestWatchdog dog("failed alarm tests");
    std::atomic<int> heldAtResult{-1};
    view.probe = [&] { heldAtResult = f->module->Held() ? 1 : 0; };

    // An alarm that was never uploaded: the device refuses it.
    StartTest("Alarm_5", MsgBoxYesResult);
    ASSERT_TRUE(Eventually([&] { return TestOver(); }));
    f->Run();
    EXPECT_EQ(LastBox(), "AlarmHandlerTestFailed");
    EXPECT_EQ(view.Boxes().back().flags, unsigned(MsgBoxIconWarning | MsgBoxNoChoice));
    EXPECT_EQ(heldAtResult.load(), 0);
    EXPECT_TRUE(Report().empty());

    const struct {
        const char* what;
        SimFailure kind;
    } cases[] = {
        {"no answer", SimFailure::NoAnswer}, {"lost line", SimFailure::Drop},  // last: the line is gone afterwards
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rule of the round before must not act together with the new one.
        sim->Device().ClearFailures();
        SimFailureRule rule;
        rule.command = "DoOn";
        rule.kind = c.kind;
        sim->Device().AddFailure(rule);
        // The round before ended with the same key, so the list has to grow to show that the last
        // box belongs to this round.
        const size_t before = view.Boxes().size();
        // Back to "not seen", or the 0 of the round before would pass for this one.
        heldAtResult = -1;
        StartTest("Alarm_0", MsgBoxYesResult);
        ASSERT_TRUE(Eventually([&] { return TestOver(); }));
        f->Run();
        ASSERT_GT(view.Boxes().size(), before);
        EXPECT_EQ(LastBox(), "AlarmHandlerTestFailed");
        EXPECT_EQ(heldAtResult.load(), 0);
    }
}

}  // namespace
