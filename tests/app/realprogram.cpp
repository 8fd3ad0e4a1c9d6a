#include "tests/app/realprogram.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "forms/formitemcheck.h"
#include "forms/formitemcombobox.h"
#include "forms/formitemedit.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/uimodulethread.h"
#include "shell/listwnd.h"
#include "shell/logwindow.h"
#include "shell/mainframe.h"
#include "shell/moduleswitchwnd.h"
#include "shell/taskwnd.h"
#include "tests/shell/modulefakes.h"

namespace fs = std::filesystem;

namespace realprogram {

namespace {

const fs::path kSource = NALO_SOURCE_DIR;

// A menu's entry text as the user reads it (without the mnemonic mark and
// the shortcut after a tab).
std::string ShownText(const QAction* action)
{
    QString text = action->text();
    text = text.left(text.indexOf('\t') < 0 ? text.size() : text.indexOf('\t'));
    text.remove(QRegularExpression("&(?!&)"));
    return text.toLatin1().toStdString();
}

void ListMenu(const QMenu* menu, const std::string& path, std::string& out)
{
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const std::string here = path.empty() ? ShownText(action) : path + "|" + ShownText(action);
        if (action->menu())
            ListMenu(action->menu(), here, out);
        else
            out += "  " + here + (action->isEnabled() ? "" : " (greyed)") + "\n";
    }
}

std::vector<std::string> Split(const std::string& text, char mark)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(mark, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

}  // namespace

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    std::vector<std::string> args = {NALO_DEVSIM, "--tcp", "127.0.0.1:0", "--state", stateFile.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, NALO_DEVSIM, &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        m_pid = 0;
        return false;
    }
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
    m_out = out[0];
    return !m_pty.empty() && !m_tcpPort.empty();
}

void DevSim::Stop(int signal)
{
    if (m_pid > 0) {
        ::kill(m_pid, signal);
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

// ---------------------------------------------------------------- the dialogs

int UserDialogs::MessageBox(QWidget*, const std::string& key, unsigned, int defaultAnswer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_boxes.push_back(key);
    auto it = answers.find(key);
    return it != answers.end() ? it->second : defaultAnswer;
}

int UserDialogs::MessageBoxWithCaption(QWidget*, const std::string& key, const std::string&, unsigned)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_boxes.push_back(key);
    auto it = answers.find(key);
    return it != answers.end() ? it->second : 1;
}

bool UserDialogs::FileDialog(QWidget*, bool save, const std::string&, const std::string&, std::string& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    dialogs.push_back(std::string(save ? "save " : "open ") + path);
    if (nextPath.empty())
        return false;
    path = nextPath;
    nextPath.clear();
    return true;
}

bool UserDialogs::Options(QWidget*, bool, Registry& settings, ZuvoConsoleIf*)
{
    if (languageOnOk.empty() || languageOnOk == settings.GetString("Language"))
        return false;
    settings.SetString("Language", languageOnOk);
    MLString::SetLanguage(languageOnOk);
    return true;
}

std::vector<std::string> UserDialogs::Boxes()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_boxes;
}

bool UserDialogs::Shown(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::find(m_boxes.begin(), m_boxes.end(), key) != m_boxes.end();
}

void UserDialogs::Forget()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_boxes.clear();
}

// ---------------------------------------------------------------- the program

RealProgramTest::RealProgramTest(std::string picturePrefix) : picturePrefix_(std::move(picturePrefix)) { }

void RealProgramTest::SetUp()
{
    dir_ = temp_.Path();
    // The user's folder (the options file the program keeps there) is the
    // test's own: tests running at once share nothing, and the user's own
    // settings stay untouched.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString((dir_ / "config").string()));
    for (const char* name : {"nalo.ini", "options.xml"})
        fs::copy_file(kSource / "resources/programdir" / name, dir_ / name);
    fs::copy(kSource / "resources/programdir/Templates", dir_ / "Templates", fs::copy_options::recursive);
    const char* shots = std::getenv("NALO_SCREENSHOTS");
    if (shots && *shots) {
        shots_ = shots;
        fs::create_directories(shots_);
    }
}

void RealProgramTest::TearDown()
{
    if (app_)
        app_->ExitInstance();
    app_.reset();
    store_.reset();
    sim_.Stop();
}

platform::IniSettingsStore& RealProgramTest::Store()
{
    if (!store_)
        store_ = std::make_unique<platform::IniSettingsStore>((dir_ / "settings.ini").string());
    return *store_;
}

void RealProgramTest::StartDevice(const std::vector<std::string>& extra)
{
    if (stateFile_.empty())
        stateFile_ = dir_ / "device.xml";
    ASSERT_TRUE(sim_.Start(stateFile_, extra)) << "nalo-devsim did not start";
    Store().WriteString("SerialPorts", "COM" + std::to_string(kSimPort), sim_.Pty());
    Store().Flush();
}

std::map<std::string, RealProgramTest::Entry> RealProgramTest::BookOf(int moduleId, const std::string& formId)
{
    auto* module = Module<UIModuleThread>(moduleId);
    if (module == nullptr)
        return {};
    auto done = std::make_shared<std::promise<std::map<std::string, Entry>>>();
    std::future<std::map<std::string, Entry>> result = done->get_future();
    module->RunOnThread([module, formId, done] {
        std::map<std::string, Entry> entries;
        FormEntry* form = module->GetForms().Find(formId);
        if (form != nullptr && form->book != nullptr)
            for (const auto& [key, entity] : *form->book)
                for (const Property& property : *entity)
                    if (property.IsPresent())
                        entries[key][property.GetId()] = property.GetValue();
        done->set_value(std::move(entries));
    });
    if (!PumpUntilReady(result))
        return {};
    return result.get();
}

void RealProgramTest::StartProgram(const std::vector<std::string>& args)
{
    AppSetup setup;
    setup.programDir = dir_.string() + "/";
    setup.store = &Store();
    setup.services = &services_;
    setup.splash = false;
    setup.onEnded = [this] { ended_ = true; };
    ended_ = false;
    app_ = std::make_unique<CNaloApp>(setup);
    ASSERT_TRUE(app_->InitInstance(args));
    ASSERT_TRUE(Pump([&] { return app_->View()->IsStarted(); }));
    ASSERT_TRUE(Pump([&] { return View().CurrentTaskWindow() && View().CurrentModuleWindow(); }));
    app_->Frame()->resize(1200, 860);
    // The window has the keyboard as a user's window in front has it.
    GiveTheWindowBack();
    QApplication::processEvents();
}

void RealProgramTest::GiveTheWindowBack()
{
    // The offscreen platform makes a popup the active window a little
    // after it opened and leaves it so when it closed; a desktop hands the
    // keyboard back to the window below it.
    QApplication::processEvents();
    if (app_ && app_->Frame() && QApplication::activeWindow() != app_->Frame()) {
        QApplication::setActiveWindow(app_->Frame());
        Pump([&] { return QApplication::activeWindow() == app_->Frame(); }, std::chrono::seconds(2));
    }
}

void RealProgramTest::EndProgram()
{
    if (app_)
        app_->ExitInstance();
    app_.reset();
}

void RealProgramTest::Quit()
{
    app_->RequestClose();
    ASSERT_TRUE(Pump([&] { return ended_; }, std::chrono::seconds(30))) << Dump();
    EXPECT_EQ(app_->Frame(), nullptr);
    EndProgram();
}

void RealProgramTest::Shot(const std::string& name)
{
    QApplication::processEvents();
    if (shots_.empty() || !app_ || !app_->Frame())
        return;
    ++shot_;
    char number[8];
    std::snprintf(number, sizeof(number), "%02d-", shot_);
    const fs::path file = shots_ / (picturePrefix_ + "-" + number + name + ".png");
    EXPECT_TRUE(app_->Frame()->grab().toImage().save(QString::fromStdString(file.string()))) << file;
}

// ---------------------------------------------------------------- what the user sees

void RealProgramTest::ExpectModuleAreaFilled(const std::string& where)
{
    QApplication::processEvents();
    const int w = View().width();
    const int h = View().height();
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

bool RealProgramTest::RowShown(const std::string& itemId)
{
    FormItemRow* row = ShownForm() ? ShownForm()->FindRow(itemId) : nullptr;
    return row != nullptr && row->IsPresent() && !row->IsHidden();
}

std::vector<std::string> RealProgramTest::Offered(const std::string& itemId)
{
    std::vector<std::string> values;
    auto* box = ItemWindow<FormItemComboBox>(itemId);
    if (box == nullptr)
        return values;
    for (int i = 0; i < box->count(); ++i) {
        const std::string value = box->itemData(i, FormItemComboBox::ValueRole).toString().toStdString();
        if (!value.empty())
            values.push_back(value);
    }
    return values;
}

std::string RealProgramTest::FirstChoice(const std::string& itemId)
{
    std::string value;
    Pump([&] {
        for (const std::string& v : Offered(itemId))
            if (v != "None") {
                value = v;
                break;
            }
        return !value.empty();
    });
    return value;
}

std::string RealProgramTest::ItemText(const std::string& itemId)
{
    FormItemRow* row = ShownForm() ? ShownForm()->FindRow(itemId) : nullptr;
    if (row == nullptr || row->Windows().empty())
        return "<no item " + itemId + ">";
    return row->Windows().front()->GetText(true);
}

bool RealProgramTest::Connected()
{
    const std::string status = View().Info().Status().GetKey();
    return status == "MonitorModule.Connected" || status == "MonitorModule.RemoteConnected";
}

std::vector<std::string> RealProgramTest::LogLines()
{
    std::vector<std::string> lines;
    for (const auto& window : View().ModuleWindows())
        if (auto* log = dynamic_cast<LogWindow*>(window.get()))
            for (const LogEntry& entry : log->Entries())
                lines.push_back(entry.m_source + " " + entry.m_text);
    return lines;
}

bool RealProgramTest::Logged(const std::string& line)
{
    for (const std::string& l : LogLines())
        if (l == line)
            return true;
    return false;
}

size_t RealProgramTest::Count(const std::string& line)
{
    size_t n = 0;
    for (const std::string& l : LogLines())
        n += l == line;
    return n;
}

std::string RealProgramTest::Dump()
{
    std::string out = "log:\n";
    if (app_ && app_->View())
        for (const std::string& l : LogLines())
            out += "  " + l + "\n";
    out += "boxes:";
    for (const std::string& b : services_.Boxes())
        out += " " + b;
    return out;
}

bool RealProgramTest::WaitUntilQuiet(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    size_t lines = LogLines().size();
    auto still = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        const size_t now = LogLines().size();
        if (now != lines || View().Info().IsBusy()) {
            lines = now;
            still = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - still >= std::chrono::milliseconds(500)) {
            return true;
        }
    }
    return false;
}

std::string RealProgramTest::FinishedLine()
{
    std::string text = MLString("MonitorModule.EndTransaction").ToString();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return "LOG " + text;
}

bool RealProgramTest::WaitForTransaction(size_t finished, std::chrono::milliseconds limit)
{
    return Pump([&] { return Finished() > finished && !View().Info().IsBusy(); }, limit) && WaitUntilQuiet(limit);
}

// ---------------------------------------------------------------- what the user does

void RealProgramTest::ClickModule(int moduleId)
{
    const ModuleSwitchEntry* icon = nullptr;
    for (const ModuleSwitchEntry& entry : View().Switch().Entries())
        if (entry.m_moduleId == moduleId && entry.m_visible && !entry.m_picture.isNull() && !entry.m_rect.isEmpty())
            icon = &entry;
    if (icon == nullptr) {
        SwitchTo(moduleId);
        return;
    }
    const QPoint at = icon->m_rect.center();
    windowtest::Mouse(View().Switch(), QEvent::MouseMove, at);
    windowtest::Click(View().Switch(), at);
    QEvent leave(QEvent::Leave);  // the mouse moves on
    QApplication::sendEvent(&View().Switch(), &leave);
    ASSERT_TRUE(Pump([&] { return View().CurrentModule() == Module<UIModuleIf>(moduleId); })) << "module " << moduleId;
    Settle(std::chrono::milliseconds(50));
}

void RealProgramTest::SwitchTo(int moduleId)
{
    View().SwitchToModule(moduleId);
    ASSERT_TRUE(Pump([&] { return View().CurrentModule() == Module<UIModuleIf>(moduleId); })) << moduleId;
    Settle(std::chrono::milliseconds(50));
}

RealProgramTest::PaneTask RealProgramTest::FindTask(const std::string& taskId)
{
    auto* pane = dynamic_cast<TaskWnd*>(View().CurrentTaskWindow());
    if (pane == nullptr || !pane->isVisible())
        return {};
    for (TaskBarControl* group : pane->Groups())
        if (TaskItem* item = group->Group().FindItem(taskId))
            if (TaskBarControl::IsShown(*item) && item->Enabled && !item->Invisible)
                return {group, item};
    return {};
}

bool RealProgramTest::TaskOffered(const std::string& taskId) { return FindTask(taskId).item != nullptr; }

std::vector<std::string> RealProgramTest::PaneTasks()
{
    std::vector<std::string> ids;
    auto* pane = dynamic_cast<TaskWnd*>(View().CurrentTaskWindow());
    if (pane == nullptr)
        return ids;
    for (TaskBarControl* group : pane->Groups())
        for (const auto& item : group->Group().GetItems())
            if (item->Type == TaskItem::TypeCommand && group->Group().Id != "Details")
                ids.push_back(item->TaskId);
    return ids;
}

void RealProgramTest::AddContact(const std::string& name)
{
    ClickTask("NewAddress");
    ASSERT_TRUE(Pump([&] { return EditOpen(); }));
    TypeInto("ContactName", name);
    PressOk();
    ASSERT_TRUE(Pump([&] { return !EditOpen(); })) << "the edit stays open";
}

QMenu* RealProgramTest::RecentFilesMenu()
{
    QMenu* recent = nullptr;
    Pump([&] {
        for (QAction* popup : app_->Frame()->menuBar()->actions())
            if (popup->menu())
                for (QAction* entry : popup->menu()->actions())
                    if (entry->menu() && !entry->menu()->actions().isEmpty())
                        recent = entry->menu();
        return recent != nullptr;
    });
    return recent;
}

void RealProgramTest::ClickTask(const std::string& taskId)
{
    GiveTheWindowBack();
    PaneTask task;
    ASSERT_TRUE(Pump([&] { return (task = FindTask(taskId)).item != nullptr; }))
        << "no task " << taskId << " shown and enabled in the task pane";
    TaskBarControl* group = task.group;
    if (group->IsCollapsed()) {
        // The user opens the group with its header's button first.
        const QPoint toggle(group->width() - taskpane::ToggleInset - 4, taskpane::HeaderHeight / 2);
        QTest::mouseClick(group, Qt::LeftButton, Qt::NoModifier, toggle);
        ASSERT_TRUE(Pump([&] { return !group->IsCollapsed() && group->RowTop(task.item) >= 0; }))
            << "the group of " << taskId << " does not open";
    }
    auto* pane = dynamic_cast<TaskWnd*>(View().CurrentTaskWindow());
    ASSERT_NE(pane, nullptr);
    QPoint at(0, 0);
    auto inView = [&] {
        const int top = group->RowTop(task.item);
        if (top < 0)
            return false;
        at = QPoint(group->width() / 2, top + TaskBarControl::RowHeight(*task.item) / 2);
        const QPoint inPane = group->mapTo(pane, at);
        return pane->rect().contains(inPane);
    };
    // A task below the pane's lower edge is scrolled into view by the wheel.
    for (int notch = 0; notch < 40 && !inView(); ++notch) {
        const QPoint middle = pane->rect().center();
        const bool below = group->mapTo(pane, at).y() > middle.y();
        QWheelEvent wheel(QPointF(middle), QPointF(pane->mapToGlobal(middle)), QPoint(), QPoint(0, below ? -120 : 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane, &wheel);
        QApplication::processEvents();
    }
    ASSERT_TRUE(inView()) << "the task " << taskId << " cannot be scrolled into the pane";
    ASSERT_EQ(group->ItemAt(at), task.item) << "the click on " << taskId << " would hit another entry";
    QTest::mouseMove(group, at);
    QTest::mouseClick(group, Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
}

void RealProgramTest::TypeKeys(const std::string& itemId, const std::string& text)
{
    GiveTheWindowBack();
    FormItemEdit* edit = nullptr;
    ASSERT_TRUE(Pump([&] {
        edit = ItemWindow<FormItemEdit>(itemId);
        return edit && edit->Editor() && edit->Editor()->isVisible() && edit->Editor()->isEnabled();
    })) << "no edit "
        << itemId << " to type into" << Dump();
    QWidget* editor = edit->Editor();
    if (QApplication::focusWidget() != editor) {
        QWidget* target = edit->TextEditor() ? edit->TextEditor()->viewport() : editor;
        // A click at the end of the text (a user clicks behind what is there).
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(target->width() - 4, target->height() / 2));
        ASSERT_TRUE(Pump([&] { return QApplication::focusWidget() == editor; }, std::chrono::seconds(2)))
            << itemId << " takes no focus from a click; active window "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none")
            << ", focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
            << ", frame active " << app_->Frame()->isActiveWindow();
        if (edit->LineEditor())
            QTest::keyClick(editor, Qt::Key_End);
        else
            QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    }
    for (char c : text) {
        if (c == '\n')
            QTest::keyClick(editor, Qt::Key_Return);
        else
            QTest::keyClicks(editor, QString(QChar(static_cast<unsigned char>(c))));
    }
    QApplication::processEvents();
}

void RealProgramTest::TypeInto(const std::string& itemId, const std::string& text)
{
    TypeKeys(itemId, "");
    if (HasFatalFailure())
        return;
    QWidget* editor = ItemWindow<FormItemEdit>(itemId)->Editor();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    if (text.empty())
        QTest::keyClick(editor, Qt::Key_Delete);
    TypeKeys(itemId, text);
    if (HasFatalFailure())
        return;
    // The user goes on to the next item.
    QTest::keyClick(ItemWindow<FormItemEdit>(itemId)->Editor(), Qt::Key_Tab);
    QApplication::processEvents();
}

FormItemComboBox* RealProgramTest::WaitForBox(const std::string& itemId)
{
    FormItemComboBox* box = nullptr;
    Pump([&] {
        box = ItemWindow<FormItemComboBox>(itemId);
        return box && box->isVisible() && box->isEnabled() && box->count() > 0;
    });
    return box && box->isVisible() && box->isEnabled() ? box : nullptr;
}

void RealProgramTest::PickRow(const std::string& itemId, const std::function<bool(FormItemComboBox&, int)>& matches,
                              const std::string& what)
{
    FormItemComboBox* box = nullptr;
    int row = -1;
    ASSERT_TRUE(Pump([&] {
        box = WaitForBox(itemId);
        row = -1;
        for (int i = 0; box && i < box->count() && row < 0; ++i)
            if (matches(*box, i))
                row = i;
        return row >= 0;
    })) << itemId
        << " offers no " << what << "; it offers" <<
        [&] {
            std::string values;
            for (const std::string& v : Offered(itemId))
                values += " " + v;
            return values;
        }()
        << "\n"
        << Dump();
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(Pump([&] { return list->isVisible(); }, std::chrono::seconds(2))) << itemId << " opens no drop-down";
    // The arrow keys move through the list from the current entry.
    for (int step = 0; step < 2 * box->count() + 2 && list->currentIndex().row() != row; ++step)
        QTest::keyClick(list, list->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(list->currentIndex().row(), row) << "the arrow keys do not reach " << what << " in " << itemId;
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(Pump([&] { return !list->isVisible(); }, std::chrono::seconds(2))) << itemId << " stays open";
    GiveTheWindowBack();
    EXPECT_EQ(box->currentIndex(), row) << itemId;
    QApplication::processEvents();
}

void RealProgramTest::PickEntry(const std::string& itemId, const std::string& value)
{
    PickRow(
        itemId,
        [&](FormItemComboBox& box, int i) {
            return box.itemData(i, FormItemComboBox::ValueRole).toString().toStdString() == value;
        },
        "value " + value);
}

void RealProgramTest::PickShownEntry(const std::string& itemId, const std::string& shown)
{
    PickRow(
        itemId, [&](FormItemComboBox& box, int i) { return box.itemText(i).toLatin1().toStdString() == shown; },
        "entry \"" + shown + "\"");
}

void RealProgramTest::ClickCheck(const std::string& itemId)
{
    GiveTheWindowBack();
    FormItemCheck* check = nullptr;
    ASSERT_TRUE(Pump([&] {
        check = ItemWindow<FormItemCheck>(itemId);
        return check && check->isVisible() && check->isEnabled();
    })) << "no check box "
        << itemId << Dump();
    QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, check->rect().center());
    QApplication::processEvents();
}

std::string RealProgramTest::MacroMenuTexts(const std::string& itemId)
{
    auto* edit = ItemWindow<FormItemEdit>(itemId);
    if (edit == nullptr)
        return "<no edit " + itemId + ">";
    std::unique_ptr<QMenu> menu = edit->BuildContextMenu();
    std::string out;
    ListMenu(menu.get(), "", out);
    return out;
}

void RealProgramTest::ChooseMacro(const std::string& itemId, const std::string& menuPath)
{
    GiveTheWindowBack();
    FormItemEdit* edit = nullptr;
    ASSERT_TRUE(Pump([&] {
        edit = ItemWindow<FormItemEdit>(itemId);
        return edit && edit->Editor() && edit->Editor()->isVisible();
    })) << "no edit "
        << itemId;
    const std::vector<std::string> levels = Split(menuPath, '|');
    size_t level = 0;
    bool chosen = false;
    std::string failure;
    int ticks = 0;
    // The menu runs a loop of its own until it closes: the user's keys come
    // from a timer inside that loop, one key a tick.
    QTimer keys;
    keys.setInterval(10);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible())
            return;
        if (++ticks > 400 || !failure.empty()) {
            if (failure.empty())
                failure = "the menu does not reach " + menuPath;
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        QAction* target = nullptr;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && ShownText(action) == levels[level])
                target = action;
        if (target == nullptr || !target->isEnabled()) {
            failure = "no enabled entry \"" + levels[level] + "\" at level " + std::to_string(level + 1);
            return;
        }
        if (menu->activeAction() != target) {
            QTest::keyClick(menu, Qt::Key_Down);
            return;
        }
        if (target->menu() != nullptr && level + 1 < levels.size()) {
            QTest::keyClick(menu, Qt::Key_Right);
            ++level;
            return;
        }
        chosen = true;
        QTest::keyClick(menu, Qt::Key_Return);
    });
    keys.start();
    // The right click, and the menu event the window system makes of it.
    QWidget* target = edit->TextEditor() ? edit->TextEditor()->viewport() : edit->Editor();
    const QPoint at(target->width() - 4, target->height() / 2);
    if (QApplication::focusWidget() != edit->Editor()) {
        // Not yet in the item: the user clicks into it first (the caret
        // goes to the end of its text).
        TypeKeys(itemId, "");
    }
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &menuEvent);  // returns when the menu is closed
    keys.stop();
    GiveTheWindowBack();
    QApplication::processEvents();
    ASSERT_TRUE(chosen && failure.empty()) << itemId << ": " << failure << "; the menu holds\n"
                                           << MacroMenuTexts(itemId);
}

void RealProgramTest::ClickListRow(const std::string& key, bool twice)
{
    ListWnd* list = nullptr;
    int row = -1;
    ASSERT_TRUE(Pump([&] {
        list = dynamic_cast<ListWnd*>(View().CurrentModuleWindow());
        row = list ? list->FindRow(key) : -1;
        return row >= 0 && list->Table() != nullptr && row < list->Table()->model()->rowCount();
    })) << "no row "
        << key << " in the shown list";
    QTableView* table = list->Table();
    const QModelIndex cell = table->model()->index(row, 0);
    table->scrollTo(cell);
    const QPoint at = table->visualRect(cell).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    if (twice)
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
}

// ---------------------------------------------------------------- every module and form

std::vector<int> RealProgramTest::Modules()
{
    std::vector<int> ids;
    for (const ModuleSwitchEntry& entry : View().Switch().Entries())
        if (entry.m_moduleId != 0 && entry.m_visible)
            ids.push_back(entry.m_moduleId);
    return ids;
}

std::vector<std::string> RealProgramTest::FormIds(int moduleId)
{
    const std::string joined = OnModule<UIModuleThread>(moduleId, [](UIModuleThread& m) {
        std::string ids;
        for (FormEntry& entry : m.GetForms().GetEntries())
            ids += entry.form.Id + "\n";
        return ids;
    });
    std::vector<std::string> ids;
    for (const std::string& id : Split(joined, '\n'))
        if (!id.empty())
            ids.push_back(id);
    return ids;
}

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
            if (atEachForm) {
                atEachForm();
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

}  // namespace realprogram
