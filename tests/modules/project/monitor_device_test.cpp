// The monitor module as the console's monitor and user, against the
// simulated device over loopback (TCP and a pseudo-terminal): what the log
// shows, the log books and the command console.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "modules/project/monitormodule.h"
#include "simulator/element.h"
#include "tests/simulator/console_fixture.h"
#include "tests/support/journalview.h"
#include "tests/support/moduleharness.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace {

using moduletest::ReadText;
using moduletest::RecordingLog;
using namespace std::chrono_literals;

// The monitor module (7) of the shipped bundle on a view that writes every
// window call into one journal.
struct MonitorHarness : moduletest::ShippedModule<MonitorModule, moduletest::JournalView> {
    explicit MonitorHarness(const std::string& extraSettings = std::string()) : ShippedModule(7, extraSettings) { }
    // The command console's edit changed to text, as the form reports it.
    void Type(const std::string& text) { Edit("CmdConsoleForm", "CmdConsoleEdit", text); }
};
using Lines = std::vector<std::string>;

// An empty part is found in any text, so a check with one proves nothing.
bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Joins the base fixture's real console to a monitor module. The console is announced to the
// module by name, tasks given to the module become requests to the simulated device, and what the
// answers cause can be read in the view's journal. A test calls StartAll before it touches h,
// which is null until then.
class MonitorOnTheLine : public console_e2e::ConsoleEndToEnd {
protected:
    // The device comes first and the harness second, so that the module exists when the console is
    // announced to it. The closing Run lets the module take in the announcement before a test
    // connects.
    void StartAll(SimConfig config)
    {
        StartDevice(std::move(config));
        h = std::make_unique<MonitorHarness>();
        h->module->AnnouncePublicObject("ZuvoConsoleIf", console);
        h->Run();
    }
    // h is still null when a test ends before StartAll has built it, hence the check.
    void TearDown() override
    {
        // The console outlives the module's thread, the module object the
        // console: late notifications find a stopped thread, never a freed one.
        if (h)
            h->module->Stop(true);
        ConsoleEndToEnd::TearDown();
        h.reset();
    }
    // The requests the device got since `from`.
    std::vector<SimRequest> RequestsFrom(std::size_t from)
    {
        std::vector<SimRequest> all = sim->Recorder().All();
        // The cut is limited to the size of the copy, so a mark beyond its end gives an empty
        // result instead of an iterator out of range. With 5 requests recorded, a mark of 3 gives
        // the last two.
        return std::vector<SimRequest>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())),
                                       all.end());
    }
    // Runs a task and waits until its answer has been shown (a line of the
    // view starting with `shown`).
    void TaskAndWait(const std::string& task, const std::string& shown)
    {
        h->module->OnTask(task, "");
        // The answer comes from the device in its own time, so the journal is watched for the line
        // first. The Run after it lets the module finish the work that wrote the line before the
        // caller takes the journal. A failed ASSERT leaves this helper only, and the calling test
        // goes on.
        ASSERT_TRUE(h->view.journal.WaitForPrefix(shown)) << task;
        h->Run();
    }
    // Tells three cases apart: the text of the first Xml.Show line, an empty string if the view
    // was given an empty text, and "none" if the view was not touched. The prefix with its blank
    // is 9 characters long.
    std::string ShownText(const Lines& lines)
    {
        for (const std::string& line : lines)
            if (line.rfind("Xml.Show ", 0) == 0)
                return line.substr(9);
        return "none";
    }

    std::unique_ptr<MonitorHarness> h;
};

// Sends three secrets through one login, one write and one read back. It then looks for them in
// the outgoing log, the incoming log and the saved file, where they must be masked, and in the
// request bytes and the device's database, where they must be real.
TEST_F(MonitorOnTheLine, PasswordsAreMaskedInTheLogAndItsFileButNotOnTheLine)
{
    TestWatchdog dog("masked session");
    TempDir dir("nalo-monitor-mask");
    const std::string pap = "pap-Secret-7";
    SimConfig config;
    config.device.login = SimLogin::Pap;
    config.device.user = "adm";
    config.device.password = pap;
    // The answer with the device passwords comes in many small blocks.
    SimFailureRule split;
    split.command = "GetConfig";
    split.kind = SimFailure::Split;
    // The cuts fall at 5, 11, 17 and so on up to 395, six bytes apart. "remote-Secret-2" has 15
    // characters, so inside that stretch it is spread over at least three blocks, and masking each
    // block by itself would miss it.
    for (std::size_t cut = 5; cut < 400; cut += 6)
        split.splitAt.push_back(cut);
    config.device.failures.push_back(split);
    StartAll(config);

    ConnectTcp();
    EXPECT_EQ(Ask([&] { console->Login(LOGIN_PAP, "adm", pap); }, "LoggedIn"), "LoggedIn 0");
    const std::string body = "<D>\r\n<AccRights>\r\n <User>\r\n  <Def_LocalLogin Plain=\"local-Secret-1\"/>\r\n"
                             "  <Def_RemoteLogin Plain=\"remote-Secret-2\"/>\r\n </User>\r\n</AccRights>\r\n"
                             "<USER>\r\n <TimeZone _=\"+0100\"/>\r\n</USER>\r\n</D>\r\n";
    EXPECT_EQ(Ask([&] { console->SetConfig("USER", body); }, "ConfigSet"), "ConfigSet 0");
    // The read brings back what the write has just stored, which is how the login secrets also
    // reach the incoming side of the log.
    EXPECT_EQ(Ask([&] { console->GetConfig("USER"); }, "ConfigGot"), "ConfigGot 0");
    EXPECT_TRUE(Holds(user.LastText(), "Plain=\"remote-Secret-2\"")) << "the project gets the real answer";

    RecordingLog& log = h->view.Log();
    // The answer comes in pieces, so the log is complete only once the closing tag is there.
    // Saving earlier could leave the secrets out of the file and let the checks below pass for
    // nothing.
    ASSERT_TRUE(WaitUntil([&] { return Holds(log.TextOf("IN"), "</GetConfig>"); })) << log.TextOf("IN");
    // The path has to be set before the task runs, because the task asks the view's save dialog
    // for it.
    h->view.dialogPath = dir / "session.log";
    h->Task("SaveComLog");
    const std::string saved = ReadText(dir / "session.log");

    const std::string sent = log.TextOf("OUT");
    const std::string received = log.TextOf("IN");
    EXPECT_TRUE(Holds(sent, "user=\"adm\" password=\"********\"")) << sent;
    EXPECT_TRUE(Holds(sent, "<Def_LocalLogin Plain=\"********\"/>")) << sent;
    EXPECT_TRUE(Holds(received, "<Def_RemoteLogin Plain=\"********\"/>")) << received;
    EXPECT_TRUE(Holds(received, "TimeZone _=\"+0100\"")) << "the rest is kept";
    // Counts the incoming blocks to prove that the split took place. Without it the masks would be
    // found in whole answers, and masking across block borders would stay untested.
    int inBlocks = 0;
    for (const std::string& line : h->view.journal.All())
        inBlocks += line.rfind("Log.AddLine IN|", 0) == 0 ? 1 : 0;
    EXPECT_GT(inBlocks, 3) << "the answer came in pieces";
    for (const std::string& secret : {pap, std::string("local-Secret-1"), std::string("remote-Secret-2")}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(Holds(sent + received, secret));
        EXPECT_FALSE(Holds(saved, secret));
        // The absence of a secret would also hold for an empty file, so the mask itself has to be
        // there.
        EXPECT_TRUE(Holds(saved, "Plain=\"********\""));
    }

    // The line and the device carry the real bytes.
    std::string line;
    // The requests are joined first, as the login password and the configuration secrets travel in
    // different ones.
    for (const SimRequest& r : sim->Recorder().All())
        line += r.bytes;
    EXPECT_TRUE(Holds(line, "password=\"" + pap + "\""));
    EXPECT_TRUE(Holds(line, "Plain=\"local-Secret-1\""));
    // Looks past the line into what the device stored: a mask sent in place of the value would
    // show up here.
    EXPECT_TRUE(Holds(WriteSimElement(sim->Device().Database("USER")), "remote-Secret-2"));
}

// The stages build on one another in one session. The books are filled, read, kept through a No
// and a refused clear, then cleared, and the last read relies on their being empty.
TEST_F(MonitorOnTheLine, LogBooksAreReadShownAndCleared)
{
    TestWatchdog dog("log books");
    StartAll(SimConfig());
    for (const std::string& book : SimStation::LogBookNames())
        sim->Device().Log(book, "entry of " + book);
    ConnectTcp();
    ASSERT_TRUE(h->view.journal.WaitForPrefix("Info.SetStatus MonitorModule.Connected"));
    h->Run();
    // Drops the lines of the connecting, so that the first round of the loop sees only those of
    // its own task.
    h->view.journal.Take();

    // Each task reads its own book into the XML view.
    const struct {
        const char* task;
        // The device's name for the book, which can differ from the task's wording: the incoming
        // call task reads FailedIncomingCall.
        const char* book;
    } books[] = {
        {"ModemLogBookShowLogin", "Login"},
        {"ModemLogBookShowEvents", "Event"},
        {"ModemLogBookShowJobReport", "JobReport"},
        {"ModemLogBookShowIncomingMessage", "IncomingMessage"},
        {"ModemLogBookShowIncomingCall", "FailedIncomingCall"},
    };
    for (const auto& b : books) {
        SCOPED_TRACE(b.task);
        // Marks the end of the recording before the task, so that RequestsFrom returns what this
        // one task sent.
        const std::size_t before = sim->Recorder().All().size();
        TaskAndWait(b.task, "View.ShowXmlView");
        const Lines lines = h->view.journal.Take();
        EXPECT_TRUE(Holds(ShownText(lines), std::string("entry of ") + b.book)) << ShownText(lines);
        const std::vector<SimRequest> sent = RequestsFrom(before);
        // Has to be an ASSERT, since sent[0] is read next.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].command, "ReadLog");
        EXPECT_TRUE(Holds(sent[0].bytes, std::string("_=\"") + b.book + "\" range=\"all\"")) << sent[0].bytes;
        h->Run([&] { EXPECT_EQ(h->module->GetPage(), MonitorModule::PageLogBook); });
    }

    // A refused read shows the device's error, not an empty book.
    SimFailureRule refuse;
    refuse.command = "ReadLog";
    refuse.kind = SimFailure::Error;
    refuse.code = -1889;
    sim->Device().AddFailure(refuse);
    TaskAndWait("ModemLogBookShowEvents", "View.ShowXmlView");
    std::string shown = ShownText(h->view.journal.Take());
    EXPECT_TRUE(Holds(shown, "-1889")) << shown;
    EXPECT_TRUE(Holds(shown, LookupErrorText(-1889))) << shown;
    // The rule must go before the later stages, as the read of the empty book at the end uses the
    // same command and has to succeed.
    sim->Device().ClearFailures();

    // While another transaction runs, nothing is asked and the view stays.
    Begin();
    // This mark serves two stages: neither the read during a foreign transaction nor the clear
    // answered with No may send anything after it.
    const std::size_t before = sim->Recorder().All().size();
    h->Task("ModemLogBookShowLogin");
    ASSERT_TRUE(h->view.journal.WaitForPrefix("View.PostMessageBox TransactionConflict"));
    // Ends the foreign transaction, or the clear below would meet the same conflict.
    End();
    h->Run();
    EXPECT_EQ(ShownText(h->view.journal.Take()), "none");
    EXPECT_EQ(RequestsFrom(before).size(), 0u);

    // Clearing all: always asked; No keeps the books.
    h->view.Answer(UIModuleThread::AnswerNo);
    h->Task("ModemLogBookClearAll");
    // The whole journal is compared, so No must lead to nothing beyond the question itself.
    EXPECT_EQ(h->view.journal.Take(), (Lines{"View.MessageBox ModemLogBookClearAll 0x10000004 1"}));
    EXPECT_EQ(RequestsFrom(before).size(), 0u);

    // A refused clear shows the error.
    refuse.command = "Clear";
    refuse.code = -3199;
    sim->Device().AddFailure(refuse);
    h->view.Answer(UIModuleThread::AnswerYes);
    // A refused clear ends in the XML view with the error, a successful one in the log, so the
    // line waited for differs from the one in the last clear.
    TaskAndWait("ModemLogBookClearAll", "View.ShowXmlView");
    shown = ShownText(h->view.journal.Take());
    EXPECT_TRUE(Holds(shown, "-3199")) << shown;
    h->Run([&] { EXPECT_EQ(h->module->GetPage(), MonitorModule::PageLogBook); });
    sim->Device().ClearFailures();
    // Makes sure that the books hold entries, since finding them empty after the clear would
    // otherwise prove nothing.
    for (const std::string& book : SimStation::LogBookNames())
        sim->Device().Log(book, "entry of " + book);

    // Yes: the exact clear text goes out, the view is emptied, the log shown.
    const std::size_t beforeClear = sim->Recorder().All().size();
    h->view.Answer(UIModuleThread::AnswerYes);
    TaskAndWait("ModemLogBookClearAll", "View.ShowLog");
    const Lines lines = h->view.journal.Take();
    // Empty means that the XML view was given an empty text; "none" would mean that it kept its
    // old content.
    EXPECT_EQ(ShownText(lines), "");
    const std::vector<SimRequest> sent = RequestsFrom(beforeClear);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, MonitorModule::kClearAllCommand);
    // The check before compares with the module's own constant, so the constant is pinned here as
    // well; a change to its text cannot pass unnoticed.
    EXPECT_EQ(std::string(MonitorModule::kClearAllCommand),
              "[<Clear Log=\"Login,Event,JobReport,IncomingMessage,FailedIncomingCall\" ver=\"y\"/>]");
    for (const std::string& book : SimStation::LogBookNames())
        EXPECT_TRUE(sim->Device().LogBook(book).empty()) << book;
    h->Run([&] { EXPECT_EQ(h->module->GetPage(), MonitorModule::PageLog); });

    // An empty book says so, not the bare answer.
    TaskAndWait("ModemLogBookShowEvents", "View.ShowXmlView");
    shown = ShownText(h->view.journal.Take());
    EXPECT_EQ(shown, "The log book holds no entries.");
    h->Run([&] { EXPECT_EQ(h->module->GetPage(), MonitorModule::PageLogBook); });
}

// Types frames and an AT command over one serial link while switching between the modes. The steps
// depend on their order, as each switch sets the mode the next send needs.
TEST_F(MonitorOnTheLine, TheCommandConsoleSendsAsTypedAndSwitchesModes)
{
    TestWatchdog dog("command console");
    StartAll(SimConfig());
    ConnectSerial(DEVICEMODE_ZUXML);
    ASSERT_TRUE(h->view.journal.WaitForPrefix("Info.SetStatus MonitorModule.Connected"));
    h->Type("quibble");
    // Sending is refused until the keyword has opened the console. A failed ASSERT in here leaves
    // the lambda only, not the test.
    h->Run([&] { ASSERT_TRUE(h->module->IsConsoleEnabled()); });

    const std::string frame = "[<Get _=\"/SYSTEM/Firmware/Version\" ver=\"v\"/>]";
    struct Step {
        const char* label;
        std::string typed;  // empty: a mode switch
        const char* task;
        std::string answerPart;  // what the device's answer holds
    };
    const Step steps[] = {
        {"a frame in ZuXML mode", frame, "CmdConsoleSend", "<Get"},
        {"to modem mode", "", "CmdConsoleModemMode", ""},
        {"an AT command in modem mode", "AT", "CmdConsoleSend", "OK"},
        {"back to ZuXML mode", "", "CmdConsoleZuxmlMode", ""},
        {"a frame again", frame, "CmdConsoleSend", "<Get"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        if (!step.typed.empty())
            h->Type(step.typed);
        // Empties the journal before the task. The "Transaction finished" line of the step before
        // would otherwise end the wait below at once.
        h->view.journal.Take();
        h->Task(step.task);
        ASSERT_TRUE(h->view.journal.WaitForPrefix("Log.AddLine LOG|Transaction finished"));
        h->Run();
        const Lines lines = h->view.journal.Take();
        if (step.typed.empty()) {
            // A mode switch must leave the XML view alone, unlike a send, which empties it.
            EXPECT_EQ(ShownText(lines), "none");
            continue;
        }
        // Exactly as typed, CR LF added, no framing of its own.
        int sentLines = 0;
        std::string received;
        for (const std::string& line : lines) {
            if (line.rfind("Log.AddLine OUT|", 0) == 0) {
                ++sentLines;
                EXPECT_EQ(line, "Log.AddLine OUT|" + step.typed + "\r\n");
            }
            // The answer may arrive in several blocks, so they are joined before the search. The
            // prefix up to and including the bar is 15 characters long.
            if (line.rfind("Log.AddLine IN|", 0) == 0)
                received += line.substr(15);
        }
        // The comparison in the loop would never run if nothing had been sent, so the count must
        // be exactly one.
        EXPECT_EQ(sentLines, 1);
        EXPECT_TRUE(Holds(received, step.answerPart)) << received;
        EXPECT_EQ(ShownText(lines), "");
        EXPECT_NE(std::find(lines.begin(), lines.end(), "View.ShowLog"), lines.end());
    }
}

}  // namespace
