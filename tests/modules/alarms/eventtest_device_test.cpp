// The event handler test against the simulated device over TCP: the device
// runs the selected handler's jobs as if its event had happened, and every
// refused, unanswered or spoilt test ends as failed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/msgboxflags.h"
#include "framework/zuxmlproject.h"
#include "simulator/eventjobs.h"
#include "tests/modules/alarms/eventmodule_fixture.h"
#include "tests/modules/alarms/ontheline_fixture.h"
#include "tests/simulator/console_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/watchdog.h"
#include "tests/support/xmltext.h"

namespace {

using namespace std::chrono_literals;

using moduletest::Eventually;

// The project the module reads: EH_0 is on the device too, EH_5 only here.
const char* const kProject = "<ZUVO><NALO><Settings>"
                             "<EventHandler>"
                             " <EH_0 Name='Test'><Set _='/Process/IO/DO1' value='1'/>"
                             "  <SendMail _='MessageJobTemplates/MJT_0'/><Set _='/Process/IO/DO2' value='0'/></EH_0>"
                             " <EH_5 Name='Not uploaded'><Set _='/Process/IO/DO3' value='1'/></EH_5>"
                             "</EventHandler>"
                             "<MessageJobTemplates><MJT_0 Name='MJT_0' _='SMTP'><Recipient _='AddressBook/Contact_0'/>"
                             " <Subject _='Boiler hot'/></MJT_0></MessageJobTemplates>"
                             "</Settings></NALO></ZUVO>";

// Each test starts with a connected console, a device that already holds EH_0 and its template,
// and a module that has read the project. A test then calls StartTest, waits for TestOver and
// compares the boxes shown by the view with what the device recorded. TestOver, Report and the
// tear-down order come from the base class.
class EventTestOnTheLine : public alarmtest::OnTheLine<eventtest::EventModuleFixture> {
protected:
    void SetUp() override
    {
        // The order matters: the device must be up before ConnectTcp, and the module is given the
        // console before the line opens, so it is in place when the link comes up.
        StartDevice(SimConfig());
        f = std::make_unique<eventtest::EventModuleFixture>();
        f->module->AnnouncePublicObject("ZuvoConsoleIf", console);
        f->Run();
        ConnectTcp();
        // What an upload leaves on the device.
        EXPECT_EQ(Ask(
                      [&] {
                          console->SetConfig("EVENTS",
                                             Quoted("<D><EventHandler><EH_0 Name='Test'>"
                                                    "<Set _='/Process/IO/DO1' value='1'/>"
                                                    "<SendMail _='MessageJobTemplates/MJT_0'/>"
                                                    "<Set _='/Process/IO/DO2' value='0'/></EH_0>"
                                                    "</EventHandler></D>"));
                      },
                      "ConfigSet"),
                  "ConfigSet 0");
        // The address book goes along with the template because the device follows a chain: the
        // SendMail job names MJT_0, its recipient names Contact_0, and that contact's Email is
        // what appears in the job report.
        EXPECT_EQ(Ask(
                      [&] {
                          console->SetConfig("TEMPLATE",
                                             Quoted("<D><AddressBook><Contact_0 Name='Ann'>"
                                                    "<Email _='ann@example.org'/></Contact_0></AddressBook>"
                                                    "<MessageJobTemplates><MJT_0 Name='MJT_0' _='SMTP'>"
                                                    "<Recipient _='AddressBook/Contact_0'/>"
                                                    "<Subject _='Boiler hot'/></MJT_0>"
                                                    "</MessageJobTemplates></D>"));
                      },
                      "ConfigSet"),
                  "ConfigSet 0");
        ZuXMLProject project;
        project.LoadText(Quoted(kProject));
        // The module's own copy comes from here, not from the device, which is why EH_5 can be
        // selected although the device has never received it.
        ASSERT_EQ(f->module->ReadProject(project), 0);
    }

    // Selects the handler and starts its test with the user's answer.
    void StartTest(const std::string& key, int answer)
    {
        f->Select("EventHandler", key);
        // The task is enabled only while linked, so this polls, running the fixture before each
        // look at the menu. A fatal assertion leaves just this helper; the calling test goes on.
        ASSERT_TRUE(Eventually([&] {
            f->Run();
            return f->view.Menu("TestEventHandler");
        })) << "the test stays disabled while linked";
        // The answer has to be in place before the task starts, since starting it is what brings
        // up the question.
        f->view.Answer(answer);
        f->Task("TestEventHandler");
    }
    // Counts over everything recorded since the device started, including requests a test sends
    // through the console itself. Tests therefore read the count before making their own DoOn.
    size_t DoOnRequests()
    {
        size_t n = 0;
        for (const SimRequest& r : sim->Recorder().All())
            if (r.command == "DoOn")
                ++n;
        return n;
    }
    // Decided by the first box with this key: it must carry exactly MsgBoxNoChoice and default to
    // OK.
    bool FailedShown()
    {
        for (const eventtest::Box& b : f->view.Boxes())
            if (b.key == "EventHandlerTestFailed")
                return b.flags == unsigned(MsgBoxNoChoice) && b.defaultAnswer == int(MsgBoxOkResult);
        return false;
    }
};

// The Yes path from the question to the device's report, with nothing shown as failed.
TEST_F(EventTestOnTheLine, TheDeviceRunsTheHandlersJobsInOrderAfterAYes)
{
    TestWatchdog dog("handler test");
    StartTest("EH_0", MsgBoxYesResult);
    ASSERT_TRUE(Eventually([&] { return TestOver(); }));
    // The box asked first: always shown, No unless the user says Yes.
    const std::vector<eventtest::Box> boxes = f->view.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().key, "RunEventHandlerTest");
    // The flags hold the button set and the no-choice bits in one number, so each part is masked
    // out before it is compared.
    EXPECT_EQ(boxes.front().flags & MsgBoxButtonMask, unsigned(MsgBoxYesNo));
    EXPECT_EQ(boxes.front().flags & MsgBoxNoChoiceMask, unsigned(MsgBoxNoChoice));
    EXPECT_EQ(boxes.front().defaultAnswer, int(MsgBoxNoResult));
    const std::vector<std::string> report = Report();
    // One entry for each job, in the order stored on the device: DO1 to 1, the mail, DO2 to 0. The
    // mail between the two Set jobs shows that the order is kept across different kinds of job.
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0], "Set /Process/IO/DO1 = 1");
    EXPECT_EQ(report[1],
              "SendMail MessageJobTemplates/MJT_0 by SMTP to ann@example.org, subject \"Boiler hot\", body \"\" "
              "(not sent)");
    EXPECT_EQ(report[2], "Set /Process/IO/DO2 = 0");
    EXPECT_FALSE(FailedShown());
    EXPECT_EQ(DoOnRequests(), 1u);
    // The line is free again.
    EXPECT_EQ(Ask([&] { console->DoOn("EH_0", ""); }, "DoneOn"), "DoneOn 0");
}

// With No as the answer the test must also count as over, otherwise the module would stay in the
// running state without any request to end it.
TEST_F(EventTestOnTheLine, NoSendsNothingToTheDevice)
{
    TestWatchdog dog("handler test refused by the user");
    StartTest("EH_0", MsgBoxNoResult);
    f->Run();
    EXPECT_EQ(DoOnRequests(), 0u);
    EXPECT_TRUE(Report().empty());
    EXPECT_TRUE(TestOver());
}

TEST_F(EventTestOnTheLine, AHandlerTheDeviceDoesNotKnowIsShownAsFailed)
{
    TestWatchdog dog("handler test of an unknown handler");
    StartTest("EH_5", MsgBoxYesResult);
    ASSERT_TRUE(Eventually([&] { return TestOver(); }));
    f->Run();
    EXPECT_TRUE(FailedShown());
    // One recorded request shows that the refusal came from the device and was not decided in the
    // module.
    EXPECT_EQ(DoOnRequests(), 1u);
    EXPECT_TRUE(Report().empty());
    // Asking directly with the same key shows the code behind the failure box.
    EXPECT_EQ(Ask([&] { console->DoOn("EH_5", ""); }, "DoneOn"), "DoneOn " + std::to_string(kEventNotInList));
}

TEST_F(EventTestOnTheLine, NoAnswerALostLineAndGarbageEachEndAsFailed)
{
    TestWatchdog dog("spoilt handler tests");
    // StartTest needs a live link to find the task enabled, so a case that loses the line can only
    // stand at the end.
    const struct {
        const char* what;
        SimFailure kind;
    } cases[] = {
        {"no answer", SimFailure::NoAnswer},
        {"garbage", SimFailure::Garbage},
        {"lost line", SimFailure::Drop},  // last: the line is gone afterwards
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rules stay on the device between rounds, so the previous one is removed to leave a
        // single failure kind in force.
        sim->Device().ClearFailures();
        SimFailureRule rule;
        rule.command = "DoOn";
        rule.kind = c.kind;
        sim->Device().AddFailure(rule);
        // Boxes pile up over the rounds. Without this count, a failure box from an earlier round
        // could pass for the one expected now.
        const size_t before = f->view.Boxes().size();
        StartTest("EH_0", MsgBoxYesResult);
        ASSERT_TRUE(Eventually([&] { return TestOver(); }));
        f->Run();
        const std::vector<eventtest::Box> boxes = f->view.Boxes();
        ASSERT_GT(boxes.size(), before);
        EXPECT_EQ(boxes.back().key, "EventHandlerTestFailed");
        EXPECT_EQ(boxes.back().flags, unsigned(MsgBoxNoChoice));
    }
}

}  // namespace
