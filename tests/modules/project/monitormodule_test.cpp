// The monitor module on recording windows, driven through its posting stubs
// as the console and the windows drive it.
#include "modules/project/monitormodule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/fulldisk.h"
#include "tests/support/journalview.h"
#include "tests/support/moduleharness.h"
#include "tests/support/tempdir.h"
#include "tests/support/watchdog.h"

namespace {

using moduletest::ReadText;

// The monitor module (7) of the shipped bundle on a view that writes every
// window call into one journal.
struct MonitorHarness : moduletest::ShippedModule<MonitorModule, moduletest::JournalView> {
    // extraSettings takes text in the form of a settings file, a section and its keys, as the
    // keyword setting test passes it.
    explicit MonitorHarness(const std::string& extraSettings = std::string()) : ShippedModule(7, extraSettings) { }
    // The command console's edit changed to text, as the form reports it.
    void Type(const std::string& text) { Edit("CmdConsoleForm", "CmdConsoleEdit", text); }
};

using Lines = std::vector<std::string>;

// The tasks that need a device: off after the start, on while connected and off again after a
// disconnect. ModemLogBookSettings is not among them, as it only shows a form and LogTasksAndPages
// opens it without a link.
const char* const kDeviceTasks[] = {
    "CmdConsoleForm",
    "ModemLogBookShowLogin",
    "ModemLogBookShowEvents",
    "ModemLogBookShowJobReport",
    "ModemLogBookShowIncomingMessage",
    "ModemLogBookShowIncomingCall",
    "ModemLogBookClearAll",
};

TEST(MonitorModule, StartSetsUpTheLogTheBarAndTheOptions)
{
    // Declared before the harness and so destroyed after it, which keeps the watchdog in place
    // while the module is torn down.
    TestWatchdog dog("monitor start");
    MonitorHarness h;
    h.Run();
    const Lines log = h.view.journal.Take();
    const Lines expected = {
        "View.CreateLogWindow",
        "Log.SetMaxLines 8192",
        "Log.SetLevel 1",
        "Log.SetSourceColor LOG 9 0 0 0",
        "Log.SetSourceColors ERR 1 255 255 0 255 0 0",
        "Log.SetSourceColor IN 0 0 0 208",
        "Log.SetSourceColor OUT 0 0 208 0",
        "Log.AddLine LOG|Nalo Configuration Tool 2.1.0.142\r\n",
        "View.CreateXmlViewWnd",
    };
    // Lines of the forms are left out, so that a change to a form's layout does not break this
    // test.
    Lines start;
    for (const std::string& line : log)
        if (line.rfind("Form.", 0) != 0)
            start.push_back(line);
    // Compares the order too: the log window is created before it is set up, and the colours are
    // set before the first line is written.
    EXPECT_EQ(start, expected);
    // The module's state is read inside Run, in step with the module's own work, and not directly
    // from the test.
    h.Run([&] {
        EXPECT_EQ(h.module->GetStatus().GetKey(), "MonitorModule.Disconnected");
        EXPECT_EQ(h.module->GetLogExtension(), "log");
        EXPECT_EQ(h.module->GetLogFilter().GetKey(), "LogFileType.Filter");
        EXPECT_EQ(h.module->GetConsoleKeyword(), "quibble");
        EXPECT_EQ(h.module->GetPage(), MonitorModule::PageLog);
    });
    for (const char* task : kDeviceTasks)
        EXPECT_FALSE(h.view.MenuEnabled(task)) << task;
}

// Each console notification, in the order of one session, with what the log
// and the information bar are told.
TEST(MonitorModule, NotificationsBecomeLogLinesAndBarStates)
{
    TestWatchdog dog("monitor notifications");
    MonitorHarness h;
    h.Run();
    // Drops the lines of the start, so that the first row sees only its own.
    h.view.journal.Take();
    MonitorModule& m = *h.module;
    ErrorFrame deviceError(-1498);
    deviceError.ErrText = "path not found";
    deviceError.Cont1 = "/USER/Nothing";
    ErrorFrame unreadable(-10016);
    // The quoted element breaks off before its closing bracket, so the mask has to work on text
    // that is not whole XML.
    unreadable.Cont2 = "<X Plain=\"leak\"";
    struct Row {
        const char* label;
        // The functions capture the module and the two error frames by reference, so these have to
        // be declared before the table and outlive it.
        std::function<void()> notify;
        // In the status lines the digits are 010 for a local link, 011 for a remote one, 110 and
        // 111 when a transaction begins on them, and 000 without a link.
        Lines expected;
    };
    // The rows run in order on one module and rely on the state left by the rows before. The
    // second disconnect, for instance, is silent in the log only because the first has already
    // reported the loss.
    const Row rows[] = {
        {"local connect",
         [&] { m.OnConnected(false, "COM7: 115200 Baud, 8N1"); },
         {"Log.AddLine LOG|COM7: 115200 Baud, 8N1\r\n", "Info.SetStatus MonitorModule.Connected 010"}},
        {"transaction",
         [&] { m.OnTransactionBegin(MLString("Transaction.ModemLogBookShowLogin")); },
         {"Info.SetStatus Transaction.ModemLogBookShowLogin 110", "Log.AddLine LOG|Reading the login log book\r\n"}},
        {"request sent",
         [&] { m.OnTraffic(false, "[<ReadLog _=\"Login\" range=\"all\" ver=\"v\"/>]"); },
         {"Log.AddLine OUT|[<ReadLog _=\"Login\" range=\"all\" ver=\"v\"/>]"}},
        {"answer timer", [&] { m.OnAnswerTimerStarted(5000); }, {"Info.StepProgress 5000"}},
        {"answer received",
         [&] { m.OnTraffic(true, "[<ReadLog _=\"Login\"/>]"); },
         {"Log.AddLine IN|[<ReadLog _=\"Login\"/>]"}},
        {"answer timer stopped", [&] { m.OnAnswerTimerStopped(); }, {"Info.StopProgress"}},
        {"transaction ended",
         [&] { m.OnTransactionEnd(); },
         {"Info.StopProgress", "Info.SetStatus MonitorModule.Connected 010",
          "Log.AddLine LOG|Transaction finished\r\n"}},
        {"device error", [&] { m.OnDeviceError(deviceError); }, {"Log.AddLine ERR|" + deviceError.ToText()}},
        {"unreadable answer, its quote masked",
         [&] { m.OnConsoleError(unreadable); },
         {"Log.AddLine LOG|Nalo-Error:" + LookupErrorText(-10016) + "\r\n" + TrafficMask::MaskText(unreadable.ToText())
          + "\r\n"}},
        {"time-out",
         [&] { m.OnTransactionTimeout(); },
         {"Log.AddLine LOG|Time-out: the device did not answer\r\n", "Info.SetStatus MonitorModule.Connected 010",
          "Info.StopProgress"}},
        {"line lost",
         [&] { m.OnTransactionAborted(); },
         {"Log.AddLine LOG|Transaction aborted: the connection was lost\r\n",
          "Info.SetStatus MonitorModule.Connected 010", "Info.StopProgress"}},
        {"conflict",
         [&] { m.OnTransactionConflict(MLString("Transaction.Download"), MLString("Transaction.Upload")); },
         {"View.PostMessageBox TransactionConflict"}},
        {"modem lines", [&] { m.OnModemLines("DCD on"); }, {}},
        {"the link lost outside a transaction",
         [&] { m.OnDisconnected(); },
         {"Log.AddLine LOG|The connection to the device was lost\r\n",
          "Info.SetStatus MonitorModule.Disconnected 000"}},
        {"a second disconnect says nothing more",
         [&] { m.OnDisconnected(); },
         {"Info.SetStatus MonitorModule.Disconnected 000"}},
        {"failed connect step", [&] { m.OnFailure(); }, {"Log.AddLine LOG|Connecting failed\r\n"}},
        {"a refused connect names the address and the reason",
         [&] { m.OnConnectFailed("127.0.0.1:5001", "Connection refused"); },
         {"Log.AddLine LOG|No connection to 127.0.0.1:5001: Connection refused\r\n"}},
        {"remote connect without a description",
         [&] { m.OnConnected(true, ""); },
         {"Info.SetStatus MonitorModule.RemoteConnected 011"}},
        {"a disconnect the user asked for",
         [&] {
             // Here the link goes down inside the DisconnectLocal transaction, so the log gets no
             // line about a lost connection, unlike in the row where OnDisconnected comes alone.
             // The row before left a remote link, hence 111 at the beginning.
             m.OnTransactionBegin(MLString("Transaction.DisconnectLocal"));
             m.OnDisconnected();
             m.OnTransactionEnd();
         },
         {"Info.SetStatus Transaction.DisconnectLocal 111", "Log.AddLine LOG|Disconnecting\r\n",
          "Info.SetStatus MonitorModule.Disconnected 000", "Info.StopProgress",
          "Info.SetStatus MonitorModule.Disconnected 000", "Log.AddLine LOG|Transaction finished\r\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        row.notify();
        // The notifications are posted to the module, so Run has to let it handle them before the
        // journal is taken. Otherwise their lines would turn up in the next row.
        h.Run();
        Lines got;
        for (const std::string& line : h.view.journal.Take())
            if (line.rfind("Form.", 0) != 0)
                got.push_back(line);
        EXPECT_EQ(got, row.expected);
    }
    // The table builds its expected text with MaskText itself and would also pass if that changed
    // nothing. This check on the secret does not depend on it.
    EXPECT_EQ(std::string(TrafficMask::MaskText(unreadable.ToText())).find("leak"), std::string::npos);
}

// Takes the device tasks through both changes of the link. The state before the first connect is
// covered by the start test.
TEST(MonitorModule, DeviceTasksFollowTheLink)
{
    TestWatchdog dog("monitor task states");
    MonitorHarness h;
    h.module->OnConnected(false, "");
    h.Run();
    for (const char* task : kDeviceTasks)
        EXPECT_TRUE(h.view.MenuEnabled(task)) << task;
    // The false given to OnConnected stands for a local link, so IsRemote must be false although
    // the module is connected.
    h.Run([&] { EXPECT_TRUE(h.module->IsConnected() && !h.module->IsRemote()); });
    h.module->OnDisconnected();
    h.Run();
    for (const char* task : kDeviceTasks)
        EXPECT_FALSE(h.view.MenuEnabled(task)) << task;
}

// Works through the log's tasks without a device, checking after each the calls to the view and
// the log and the page the module is on. The files are examined once the table is done.
TEST(MonitorModule, LogTasksAndPages)
{
    TestWatchdog dog("monitor log tasks");
    // Declared before the harness, so that the folder outlives the module that saves into it.
    TempDir dir("nalo-monitor");
    MonitorHarness h;
    // Puts a line with a password into the log first, so that the save has something that must be
    // masked.
    h.module->OnTraffic(false, "[<Login _=\"PAP\" user=\"adm\" password=\"pw-1\"/>]");
    h.Run();
    h.view.journal.Take();
    struct Row {
        const char* label;
        std::function<void()> act;
        Lines expected;  // what the view and the log are asked, without the forms
        int page;
    };
    const std::string path = dir / "saved.log";
    const std::string kept = dir / "kept.log";
    {
        // Binary mode keeps the CR LF as written, which the comparison at the end relies on. The
        // block closes the stream before the module tries to save over the file.
        std::ofstream old(kept, std::ios::binary);
        old << "the previous log\r\n";
    }
    // The order matters. Clearing with No and Cancel comes before the save, so the line found in
    // the saved file also proves that both kept the log. Clearing with Yes comes last, as it would
    // leave nothing to save.
    const Row rows[] = {
        {"clear answered No",
         [&] { h.view.Answer(UIModuleThread::AnswerNo), h.Task("ClearComLog"); },
         {"View.MessageBox ClearComLog 0x4 1"},
         MonitorModule::PageLog},
        {"clear answered Cancel",
         [&] { h.view.Answer(2), h.Task("ClearComLog"); },
         {"View.MessageBox ClearComLog 0x4 1"},
         MonitorModule::PageLog},
        {"save cancelled",
         [&] { h.Task("SaveComLog"); },
         {"View.FileSaveDialog log LogFileType.Filter"},
         MonitorModule::PageLog},
        {"save",
         [&] {
             // Up to here dialogPath was not set, which the row before uses as a cancelled dialog:
             // the dialog is shown, but no Log.Save follows.
             h.view.dialogPath = path;
             h.Task("SaveComLog");
         },
         {"View.FileSaveDialog log LogFileType.Filter", "Log.Save"},
         MonitorModule::PageLog},
        {"save on a full disk",
         [&] {
             // Points the save at the file with old content, to see what a failed save does to it.
             // The FullDisk object lives only as long as this lambda, so the rows after it run
             // without it.
             h.view.dialogPath = kept;
             FullDisk full;
             h.Task("SaveComLog");
         },
         {"View.FileSaveDialog log LogFileType.Filter", "Log.Save", "View.MessageBox ComLogSaveFailed 0x10 1"},
         MonitorModule::PageLog},
        {"print", [&] { h.Task("PrintComLog"); }, {"View.MessageBox WorkingArea 0x10040040 1"}, MonitorModule::PageLog},
        {"log book settings",
         [&] { h.Task("ModemLogBookSettings"); },
         {"View.ShowForm ModemLogBookSettings"},
         MonitorModule::PageLogBookSettings},
        {"back to the log", [&] { h.Task("ShowComLog"); }, {"View.ShowLog"}, MonitorModule::PageLog},
        {"an id that is no task and no form", [&] { h.Task("NoSuchThing"); }, {}, MonitorModule::PageLog},
        {"clear answered Yes",
         [&] { h.view.Answer(UIModuleThread::AnswerYes), h.Task("ClearComLog"); },
         {"View.MessageBox ClearComLog 0x4 1", "Log.Clear"},
         MonitorModule::PageLog},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // There is no Run between the task and the Take, unlike in the notification table: the row
        // relies on h.Task returning when the task is done.
        row.act();
        Lines got;
        for (const std::string& line : h.view.journal.Take())
            if (line.rfind("Form.", 0) != 0)
                got.push_back(line);
        EXPECT_EQ(got, row.expected);
        h.Run([&] { EXPECT_EQ(h.module->GetPage(), row.page); });
    }
    // The saved log holds the masked copy only.
    const std::string saved = ReadText(path);
    // In the file, the source and a tab stand before the text of the line.
    EXPECT_NE(saved.find("OUT\t[<Login _=\"PAP\" user=\"adm\" password=\"********\"/>]"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("pw-1"), std::string::npos);
    // The full disk left the old file whole, and no temporary file behind.
    EXPECT_EQ(ReadText(kept), "the previous log\r\n");
    // The two entries are saved.log and kept.log; a third would be a leftover of the failed save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 2);
}

// Follows the console from refusing its tasks, through near misses of the keyword, to being open
// and showing its form.
TEST(MonitorModule, TheCommandConsoleOpensToItsKeywordOnly)
{
    TestWatchdog dog("monitor keyword");
    MonitorHarness h;
    // Connects first, because CmdConsoleForm is off without a link. It also means that the
    // refusals below come from the closed console and not from the lack of a device.
    h.module->OnConnected(false, "");
    h.Run();
    h.view.journal.Take();

    // Not yet open: sending and switching are refused, without a stored answer.
    for (const char* task : {"CmdConsoleSend", "CmdConsoleModemMode", "CmdConsoleZuxmlMode"}) {
        SCOPED_TRACE(task);
        h.Task(task);
        EXPECT_EQ(h.view.journal.Take(), (Lines{"View.MessageBox ConsoleNotEnabled 0x10000030 1"}));
    }
    struct Row {
        const char* typed;
        bool enabled;
        Lines expected;
        const char* commandText;  // what a send would send
    };
    // The rows type into one module in turn. The keyword must match as a whole and by case: a
    // capital letter, a trailing blank or only its beginning leaves the console closed. Once open
    // it stays open, so the emptied edit still expects true.
    const Row rows[] = {
        {"Quibble", false, {}, "Quibble"},
        {"quibble ", false, {}, "quibble "},
        {"quib", false, {}, "quib"},
        // The keyword opens the console and is no command: the edit is
        // emptied, and the command text follows the form's report of that.
        {"quibble",
         true,
         {"View.MessageBox ConsoleEnabled 0x40 1",
          "Form.SetItemText CmdConsoleForm CmdConsoleEdit=", "Form.UpdateLayout CmdConsoleForm"},
         "quibble"},
        {"", true, {}, ""},                // the emptied edit, as the form reports it
        {"quibble", true, {}, "quibble"},  // no second box
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        h.Type(row.typed);
        EXPECT_EQ(h.view.journal.Take(), row.expected);
        // The command text follows the edit even while the console is closed; only the sending is
        // held back.
        h.Run([&] {
            EXPECT_EQ(h.module->IsConsoleEnabled(), row.enabled);
            EXPECT_EQ(h.module->GetCommandText(), row.commandText);
        });
    }

    // The console's form comes up with the focus in its edit.
    h.Task("CmdConsoleForm");
    const Lines shown = h.view.journal.Take();
    // The form has to be shown before the focus is set in it, so the order of the two lines is
    // part of the check.
    EXPECT_EQ(shown, (Lines{"View.ShowForm CmdConsoleForm", "Form.FocusFirstItem CmdConsoleForm"}));
}

// A keyword from the settings replaces the usual one and is not added to it: "quibble" must no
// longer open the console, while the new word does.
TEST(MonitorModule, TheKeywordIsASettingOfTheInstallation)
{
    TestWatchdog dog("monitor keyword setting");
    MonitorHarness h("\r\n[CmdConsole]\r\nKeyword=open-sesame\r\n");
    h.Run([&] { EXPECT_EQ(h.module->GetConsoleKeyword(), "open-sesame"); });
    h.Type("quibble");
    h.Run([&] { EXPECT_FALSE(h.module->IsConsoleEnabled()); });
    h.Type("open-sesame");
    h.Run([&] { EXPECT_TRUE(h.module->IsConsoleEnabled()); });
}

TEST(MonitorModule, DeactivationLetsTheViewGoOn)
{
    TestWatchdog dog("monitor activation");
    MonitorHarness h;
    h.Run();
    h.view.journal.Take();
    h.module->Activate();
    h.Run();
    // The module starts on the log page, so activating it brings up the log and nothing else.
    EXPECT_EQ(h.view.journal.Take(), (Lines{"View.ShowLog"}));
    h.module->Deactivate();
    h.Run();
    // Deactivating must ask the view to go on to no module, and must do so without a question to
    // the user, as the exact comparison shows.
    EXPECT_EQ(h.view.journal.Take(), (Lines{"View.ActivateModule none"}));
    h.Run([&] { EXPECT_FALSE(h.module->IsActive()); });
}

}  // namespace
