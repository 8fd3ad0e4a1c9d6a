/*
 * Runs the simulated device as a child process and drives the program against it, turning each
 * driver step that goes wrong into a test failure. StartDevice starts the child, reads its
 * addresses from a pipe and stores its pseudo-terminal in the settings, so it comes before
 * StartProgram; ConnectOverTcp later types the TCP address from the same child into the form. The
 * visiting walk clicks through modules and forms, and after each click waits for quiet before it
 * checks the layout and takes a picture. TearDown ends the program before the device, so the
 * program does not lose its peer while it still runs.
 */
#include "tests/app/realprogram.h"

#include <QImage>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "shell/mainframe.h"
#include "shell/moduleswitchwnd.h"
#include "shell/taskwnd.h"
#include "tests/app/buildpaths.h"
#include "tests/support/watchdog.h"

namespace fs = std::filesystem;

namespace realprogram {

// ---------------------------------------------------------------- the simulator

bool DevSim::Start(const fs::path& stateFile, const std::vector<std::string>& extra)
{
    int out[2];
    if (::pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_addclose(&files, out[0]);
    // Port 0 lets the system choose a free port, so the real one is known only from the "tcp" line
    // read below.
    std::vector<std::string> args = {NALO_DEVSIM, "--tcp", "127.0.0.1:0", "--state", stateFile.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    // These pointers refer to the strings in args, which must not change or grow until the spawn
    // is done.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, NALO_DEVSIM, &files, nullptr, argv.data(), environ);
    // The parent gives up its write end right after the spawn: while it held one, the read below
    // would wait forever on a child that has exited instead of seeing the end of the pipe.
    posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);
    // posix_spawn returns its error and may leave the pid unspecified, so m_pid goes back to 0,
    // which Running() and Stop() take as no process.
    if (spawned != 0) {
        ::close(out[0]);
        m_pid = 0;
        return false;
    }
    TestChildren::Add(m_pid);  // a watchdog that aborts the test ends it
    // Its two address lines, bounded by the test's watchdog (a refused
    // option ends the process, and the read sees the end of the pipe).
    std::string text;
    char c;
    while ((m_pty.empty() || m_tcpPort.empty()) && ::read(out[0], &c, 1) == 1) {
        if (c != '\n') {
            text += c;
            continue;
        }
        if (text.rfind("pty ", 0) == 0)
            m_pty = text.substr(4);
        if (text.rfind("tcp ", 0) == 0) {
            m_tcpHost = text.substr(4, text.rfind(':') - 4);
            m_tcpPort = text.substr(text.rfind(':') + 1);
        }
        text.clear();
    }
    // The read end stays open while the device runs, because a later write of its output would
    // otherwise hit a broken pipe. When an address is missing the result is false, but the pid is
    // kept so that Stop still collects the process.
    m_out = out[0];
    return !m_pty.empty() && !m_tcpPort.empty();
}

// May be called repeatedly: TearDown calls it and the destructor does so again, when the reset
// fields leave nothing to do.
void DevSim::Stop(int signal)
{
    if (m_pid > 0) {
        ::kill(m_pid, signal);
        // Taken off the list before the wait, since a collected pid can be given to another
        // process, which the watchdog must not end.
        TestChildren::Remove(m_pid);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
    }
    if (m_out >= 0)
        ::close(m_out);
    m_out = -1;
    m_pty.clear();
    m_tcpHost.clear();
    m_tcpPort.clear();
}

// ---------------------------------------------------------------- the program

RealProgramTest::RealProgramTest(std::string picturePrefix) : picturePrefix_(std::move(picturePrefix)) { }

void RealProgramTest::SetUp()
{
    MakeProgramFolder(temp_.Path());
    const char* shots = std::getenv("NALO_SCREENSHOTS");
    if (shots && *shots) {
        shots_ = shots;
        fs::create_directories(shots_);
    }
}

void RealProgramTest::TearDown()
{
    // After Quit this is the second EndProgram call of the test, so EndProgram has to bear being
    // repeated.
    EndProgram();
    store_.reset();
    sim_.Stop();
}

void RealProgramTest::StartDevice(const std::vector<std::string>& extra)
{
    if (stateFile_.empty())
        stateFile_ = dir_ / "device.xml";
    ASSERT_TRUE(sim_.Start(stateFile_, extra)) << "nalo-devsim did not start";
    // Written after Start, which is what learns the pseudo-terminal's name, and written anew at
    // each start.
    Store().WriteString("SerialPorts", "COM" + std::to_string(kSimPort), sim_.Pty());
    Store().Flush();
}

void RealProgramTest::StartProgram(const std::vector<std::string>& args) { Check(Driver::StartProgram(args)); }

void RealProgramTest::Quit()
{
    app_->RequestClose();
    // If the wait fails, the assertion leaves before EndProgram, and TearDown ends the program
    // instead.
    ASSERT_TRUE(Pump([&] { return ended_; })) << Dump();
    EXPECT_EQ(app_->Frame(), nullptr);
    EndProgram();
}

std::string RealProgramTest::KeyOf(int module, const std::string& form, const std::string& item,
                                   const std::string& value)
{
    // The comparison is exact, and of several entries with the same value the first in the book's
    // order wins.
    for (const auto& [key, entry] : BookOf(module, form)) {
        auto it = entry.find(item);
        if (it != entry.end() && it->second == value)
            return key;
    }
    return std::string();
}

std::string RealProgramTest::Describe(int module, const std::string& form)
{
    std::string out;
    for (const auto& [key, entry] : BookOf(module, form)) {
        // An entry "3" with items A=1 and B=2 becomes the line "3: A=1 B=2".
        out += key + ":";
        for (const auto& [id, value] : entry)
            out += " " + id + "=" + value;
        out += "\n";
    }
    return out;
}

void RealProgramTest::ConnectOverTcp(const std::string& picture)
{
    ClickModule(kConnectionsModule);
    PickEntry("ConnectionType", "IP");
    TypeInto("ConnectionIPAdress", sim_.TcpHost());
    TypeInto("ConnectionIPPort", sim_.TcpPort());
    if (!picture.empty())
        Shot(picture);
    ClickTask("ConnectionConnect");
    ASSERT_TRUE(Pump([&] { return Connected(); })) << Dump();
    ASSERT_TRUE(WaitUntilQuiet()) << Dump();
}

std::string RealProgramTest::SaveProjectAs(const std::filesystem::path& file)
{
    ClickModule(kProjectModule);
    // Set before the click, because the file dialog the click brings up is answered with this
    // path.
    services_.nextPath = file.string();
    ClickTask("SaveProjectAs");
    EXPECT_TRUE(Pump([&] { return SavedAs(file); })) << Dump();
    return ReadFile(file);
}

void RealProgramTest::Shot(const std::string& name)
{
    // Runs even when no pictures are taken, so a test handles its events alike with and without
    // them.
    QApplication::processEvents();
    if (shots_.empty() || !app_ || !app_->Frame())
        return;
    ++shot_;
    char number[16];
    // With prefix "click", the third picture named "open" becomes click-03-open.png. The count is
    // the fixture object's own, so each test begins again at 01.
    std::snprintf(number, sizeof(number), "%02d-", shot_);
    const fs::path file = shots_ / (picturePrefix_ + "-" + number + name + ".png");
    EXPECT_TRUE(app_->Frame()->grab().toImage().save(QString::fromStdString(file.string()))) << file;
}

void RealProgramTest::Check(const Step& step)
{
    if (step)
        return;
    // GTEST_FAIL returns from this function alone; callers that must not go on have to ask
    // HasFatalFailure() themselves.
    if (step.fatal)
        GTEST_FAIL() << step.failure;
    else
        ADD_FAILURE() << step.failure;
}

// ---------------------------------------------------------------- what the user sees

void RealProgramTest::ExpectModuleAreaFilled(const std::string& where)
{
    QApplication::processEvents();
    const int w = View().width();
    const int h = View().height();
    // In a view of 1000 by 700 the height is 562: the task pane is 200 wide from y 50, the page
    // takes the other 800, and the switch bar starts at 612, where both end.
    const QRect area(0, 50, w, h - 88 - 50);
    ASSERT_GT(w, 370) << where;
    QWidget* tasks = View().CurrentTaskWindow();
    ASSERT_NE(tasks, nullptr) << where;
    EXPECT_TRUE(tasks->isVisible()) << where;
    EXPECT_EQ(tasks->geometry(), QRect(0, 50, 200, area.height())) << where;
    int visible = 0;
    for (const auto& window : View().ModuleWindows()) {
        if (window.get() == tasks || !window->isVisible())
            continue;
        ++visible;
        if (dynamic_cast<TaskWnd*>(window.get()) != nullptr) {
            ADD_FAILURE() << where << ": a second task pane is visible";
            continue;
        }
        EXPECT_EQ(window.get(), View().CurrentModuleWindow()) << where;
        EXPECT_EQ(window->geometry(), QRect(200, 50, w - 200, area.height())) << where;
    }
    // No visible page at all passes too; only a second window beside the current task pane is too
    // many.
    EXPECT_LE(visible, 1) << where;
    EXPECT_EQ(View().Switch().geometry(), QRect(0, h - 88, w, 88)) << where;
    // The group headers in the bundle's colour, the pane's own.
    if (auto* pane = dynamic_cast<TaskWnd*>(tasks)) {
        EXPECT_EQ(pane->BorderColour(), View().TaskBorderColour()) << where;
    }
}

void RealProgramTest::ExpectNoRawKeys(const std::string& where)
{
    // A literal text (a format help such as "123456") is its own key; a
    // language key names something in letters.
    auto check = [&](const MLString& text, const std::string& what) {
        // A key "Save" shown as "Save" fails, while "123456" shown as itself passes for want of a
        // letter. The cast to unsigned char is needed because isalpha is undefined for negative
        // values.
        const std::string& key = text.GetKey();
        if (!key.empty() && text.ToString() == key
            && std::any_of(key.begin(), key.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
            ADD_FAILURE() << where << ": " << what << " shows its key " << text.GetKey();
    };
    if (auto* pane = dynamic_cast<TaskWnd*>(View().CurrentTaskWindow())) {
        for (const TaskBarControl* group : pane->Groups()) {
            check(group->Group().Name, "task group title");
            for (const auto& item : group->Group().GetItems()) {
                if (!item->Enabled || item->Invisible)
                    continue;
                // The Details' examples and format helps are often
                // literal samples ("mail.example.com").
                if (group->Group().Id == "Details" && (item->TaskId == "Example" || item->TaskId == "FormatHelp"))
                    continue;
                check(item->Name, "task " + item->TaskId);
                if (group->Group().Id != "Details")
                    check(item->Help, "help of task " + item->TaskId);
            }
        }
    }
    // A module page that is no FormWnd gives null here and is passed over.
    if (auto* form = dynamic_cast<FormWnd*>(View().CurrentModuleWindow())) {
        for (const auto& group : form->Groups()) {
            check(group->GetGroup().Name, "form group title");
            check(group->GetGroup().Help, "form group help");
            for (const auto& row : group->Rows()) {
                check(row->GetItem().Name, "caption of " + row->GetItem().Id);
                check(row->GetItem().Help, "help of " + row->GetItem().Id);
            }
        }
    }
}

// ---------------------------------------------------------------- every module and form

void RealProgramTest::VisitEveryModuleAndForm(const std::string& pictures, const std::function<void()>& atEachForm)
{
    for (int module : Modules()) {
        ClickModule(module);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WaitUntilQuiet()) << Dump();
        ExpectModuleAreaFilled("module " + std::to_string(module));
        Shot(pictures + "-module-" + std::to_string(module));
        const std::vector<std::string> forms = FormIds(module);
        const std::set<std::string> formSet(forms.begin(), forms.end());
        // The pane's tasks are asked for once per module, but TaskOffered is asked right before
        // each click, as a form opened earlier may have changed what can be clicked.
        for (const std::string& task : PaneTasks()) {
            if (formSet.count(task) == 0 || !TaskOffered(task))
                continue;
            ClickTask(task);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(WaitUntilQuiet()) << Dump();
            ExpectModuleAreaFilled("form " + task + " of module " + std::to_string(module));
            ExpectNoRawKeys("form " + task + " of module " + std::to_string(module));
            Shot(pictures + "-" + std::to_string(module) + "-" + task);
            // Calling an empty std::function would throw, so the default argument is skipped here.
            if (atEachForm) {
                atEachForm();
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

}  // namespace realprogram
