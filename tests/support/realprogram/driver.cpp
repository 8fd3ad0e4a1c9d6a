/*
 * Runs the real application inside the test process and works it as a user would: it launches
 * CNaloApp on a prepared program folder, sends mouse and key events to the widgets, and reads back
 * what windows, log and module books hold. MakeProgramFolder comes before StartProgram, because
 * the settings store and the program directory both hang on dir_. Since modules act in their own
 * time, actions wait with Pump for a visible condition and return a Step that carries the reason
 * of a failure. UserDialogs answers message boxes and file dialogs from values the test sets
 * beforehand and records what was asked.
 */
#include "tests/support/realprogram/driver.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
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

#include <algorithm>
#include <fstream>
#include <iterator>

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
#include "tests/support/sourcedir/sourcedir.h"

namespace fs = std::filesystem;

namespace realprogram {

namespace {

// Root of the source tree, from which MakeProgramFolder copies the program's own files.
const fs::path kSource = NALO_SOURCE_DIR;

// A menu's entry text as the user reads it (without the mnemonic mark and
// the shortcut after a tab).
std::string ShownText(const QAction* action)
{
    // Without a tab the whole text is kept; "Save\tCtrl+S" becomes "Save".
    QString text = action->text();
    text = text.left(text.indexOf('\t') < 0 ? text.size() : text.indexOf('\t'));
    // Removes a mark only when no second one follows it: "&File" becomes "File", and of the pair
    // in "A && B" the second goes, which leaves the one "&" the user sees.
    text.remove(QRegularExpression("&(?!&)"));
    // One byte per character in Latin-1, not UTF-8, so expected texts in a test have to be in
    // Latin-1 as well.
    return text.toLatin1().toStdString();
}

// Appends one line per leaf entry with its full path, such as "  Insert|Date (greyed)", and
// descends into submenus. A submenu has no line of its own, so an empty one leaves no trace. The
// path has the form that ChooseMacro takes.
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

// Keeps empty parts: "a|b" gives "a" and "b", "a|" gives "a" and "", and an empty text gives one
// empty part. The result therefore has at least one element.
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

// Null for no widget, so that the caller can put its own word in the message.
const char* ClassName(const QWidget* widget) { return widget ? widget->metaObject()->className() : nullptr; }

}  // namespace

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------- the dialogs

int UserDialogs::MessageBox(QWidget*, const std::string& key, unsigned, int defaultAnswer)
{
    // Copied under the lock but called after its release: the callback may then call Boxes or
    // Shown, which take the same non-recursive mutex and would otherwise block for good.
    std::function<void(const std::string&)> shown;
    int answer = defaultAnswer;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Recorded before the callback runs, so the callback already finds its own box in the
        // list.
        m_boxes.push_back(key);
        auto it = answers.find(key);
        if (it != answers.end())
            answer = it->second;
        shown = whenShown;
    }
    if (shown)
        shown(key);
    return answer;
}

// Records "key: insert" and leaves the rest to MessageBox, so the key is also among the boxes and
// the prepared answers apply.
int UserDialogs::MessageBoxWithInsert(QWidget* owner, const std::string& key, const std::string& insert, unsigned flags,
                                      int defaultAnswer)
{
    {
        // This lock ends with its block because MessageBox takes the same mutex again.
        std::lock_guard<std::mutex> lock(m_lock);
        m_inserts.push_back(key + ": " + insert);
    }
    return MessageBox(owner, key, flags, defaultAnswer);
}

std::vector<std::string> UserDialogs::Inserts()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_inserts;
}

// Differs from MessageBox in two ways: without a prepared answer it returns 1, as it gets no
// default from the caller, and it does not run whenShown.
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
    // The path noted here is the one the program proposes, before it is replaced by the answer.
    dialogs.push_back(std::string(save ? "save " : "open ") + path);
    // No prepared path stands for a cancelled dialog, and the caller's path stays untouched.
    if (nextPath.empty())
        return false;
    path = nextPath;
    // A prepared path serves one dialog only; the next one counts as cancelled unless the test
    // sets nextPath again.
    nextPath.clear();
    return true;
}

bool UserDialogs::Options(QWidget*, bool, Registry& settings, ZuvoConsoleIf*)
{
    // Returns true only for a real change of language: with none prepared, or with the one already
    // stored, nothing is written.
    if (languageOnOk.empty() || languageOnOk == settings.GetString("Language"))
        return false;
    // The stored setting and the running texts change together; with only one of them the program
    // would show another language than it has saved.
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

// Clears boxes and inserts, but not the list of file dialogs nor the prepared answers, so a test
// can go on to its next part with the same answers.
void UserDialogs::Forget()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_boxes.clear();
    m_inserts.clear();
}

// ---------------------------------------------------------------- the program

Driver::~Driver() { EndProgram(); }

// The folder itself must exist, as copy_file does not create it. Filling the same folder again
// overwrites the copied files but leaves what the program has added, such as settings.ini.
void Driver::MakeProgramFolder(const fs::path& dir)
{
    dir_ = dir;
    // Keeps user-scope INI settings inside the test's folder instead of the home directory. Qt
    // applies the path only to QSettings objects created afterwards, so this has to precede the
    // launch.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString((dir_ / "config").string()));
    for (const char* name : {"nalo.ini", "options.xml"})
        fs::copy_file(kSource / "resources/programdir" / name, dir_ / name, fs::copy_options::overwrite_existing);
    fs::copy(kSource / "resources/programdir/Templates", dir_ / "Templates",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Created at the first use and kept when the program ends, so a second start in the same driver
// finds the settings of the first. The path is fixed by that first use, hence dir_ must be set by
// then.
platform::IniSettingsStore& Driver::Store()
{
    if (!store_)
        store_ = std::make_unique<platform::IniSettingsStore>((dir_ / "settings.ini").string());
    return *store_;
}

// The setup lends the application pointers to the store and to services_, both owned by this
// driver, which therefore has to outlive the application. End a running program with EndProgram
// before launching another: replacing app_ alone does not call ExitInstance.
bool Driver::LaunchProgram(const std::vector<std::string>& args)
{
    AppSetup setup;
    setup.programDir = dir_.string() + "/";
    setup.store = &Store();
    setup.services = &services_;
    setup.splash = false;
    setup.readyWaitMs = readyWaitMs_;
    setup.classes = classes_;
    setup.onEnded = [this] { ended_ = true; };
    // Reset before the new application exists, so that a true value later can only come from this
    // run.
    ended_ = false;
    app_ = std::make_unique<CNaloApp>(setup);
    return app_->InitInstance(args);
}

void Driver::FitWindow() { app_->Frame()->resize(1200, 860); }

Step Driver::StartProgram(const std::vector<std::string>& args)
{
    if (!LaunchProgram(args))
        return Step::Failed("the program does not start");
    // Started modules and visible windows are awaited one after the other, each with its own
    // message, so a failure tells which stage was not reached.
    if (!Pump([&] { return app_->View()->IsStarted(); }))
        return Step::Failed("the modules do not report ready");
    if (!Pump([&] { return View().CurrentTaskWindow() && View().CurrentModuleWindow(); }))
        return Step::Failed("the view shows no module");
    FitWindow();
    // The window has the keyboard as a user's window in front has it.
    GiveTheWindowBack();
    QApplication::processEvents();
    return {};
}

// Does nothing when no program runs, so a test may call it and the destructor may call it again.
// ExitInstance comes first, while the application object is still whole.
void Driver::EndProgram()
{
    if (app_)
        app_->ExitInstance();
    app_.reset();
}

bool Driver::Started() { return View().IsStarted() && View().CurrentTaskWindow() && View().CurrentModuleWindow(); }

// Looks for the name anywhere in the subtitle, so "a.ini" is also found in "data.ini"; file names
// in one test should not contain each other.
bool Driver::Opened(const std::string& fileName)
{
    return Started() && View().Title().Subtitle().ToString().find(fileName) != std::string::npos;
}

bool Driver::SavedAs(const fs::path& path)
{
    // The existence test has to come first, because file_size throws for a missing file. The title
    // is checked too, as a written file alone does not show that the program took over the new
    // name.
    return fs::exists(path) && fs::file_size(path) > 0
        && App().Frame()->windowTitle().contains(QString::fromStdString(path.filename().string()));
}

// Makes the frame the active window again after a popup or another window had the keyboard. It
// waits two seconds at most and reports nothing; a caller that depends on the focus checks it
// itself, as TypeKeys does.
void Driver::GiveTheWindowBack()
{
    // Lets a popup that is just closing finish first, so that the active window is judged
    // afterwards.
    QApplication::processEvents();
    if (app_ && app_->Frame() && QApplication::activeWindow() != app_->Frame()) {
        QApplication::setActiveWindow(app_->Frame());
        Pump([&] { return QApplication::activeWindow() == app_->Frame(); }, std::chrono::seconds(2));
    }
}

std::map<std::string, Driver::Entry> Driver::BookOf(int moduleId, const std::string& formId)
{
    using Entries = std::map<std::string, Entry>;
    // Works on the module's live book but returns copies of the values, so the caller holds
    // nothing that the module may change or delete. A missing form or book gives an empty map, and
    // an entity without a present property gets no key.
    auto read = [formId](UIModuleThread& module) {
        Entries entries;
        FormEntry* form = module.GetForms().Find(formId);
        if (form != nullptr && form->book != nullptr)
            for (const auto& [key, entity] : *form->book)
                for (const Property& property : *entity)
                    if (property.IsPresent())
                        entries[key][property.GetId()] = property.GetValue();
        return entries;
    };
    return AskModule<UIModuleThread, Entries>(moduleId, read, {}, {});
}

// Gives one line per invalid entity, in the form: form id, key, colon, then each invalid property
// as id="value". An empty result means that no entity in a book is invalid.
std::string Driver::InvalidEntries(int moduleId)
{
    return OnModule<UIModuleThread>(moduleId, [](UIModuleThread& module) {
        std::string lines;
        for (const FormEntry& form : module.GetForms().GetEntries()) {
            if (form.book == nullptr)
                continue;
            for (const auto& [key, entity] : *form.book) {
                // The entity is judged as a whole first: one that is invalid though each property
                // is valid still gets its line, with nothing after the colon.
                if (entity->IsValid())
                    continue;
                lines += form.form.Id + " " + key + ":";
                for (const Property& property : *entity)
                    if (!property.IsValid())
                        lines += " " + property.GetId() + "=\"" + property.GetValue() + "\"";
                lines += "\n";
            }
        }
        return lines;
    });
}

// ---------------------------------------------------------------- what the user sees

bool Driver::RowShown(const std::string& itemId)
{
    FormItemRow* row = ShownForm() ? ShownForm()->FindRow(itemId) : nullptr;
    // A row can be found in the form and still not be on view, so both flags are asked.
    return row != nullptr && row->IsPresent() && !row->IsHidden();
}

// Returns stored values, not shown texts. Entries with an empty value are left out, so an index in
// the result is not the row in the box.
std::vector<std::string> Driver::Offered(const std::string& itemId)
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

// Waits because a box may be filled only after the form is shown. If nothing but "None" turns up
// in time, the result is empty.
std::string Driver::FirstChoice(const std::string& itemId)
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

std::string Driver::ItemText(const std::string& itemId)
{
    FormItemRow* row = ShownForm() ? ShownForm()->FindRow(itemId) : nullptr;
    // The marker takes the place of a text, so a failed comparison in a test names the missing
    // item.
    if (row == nullptr || row->Windows().empty())
        return "<no item " + itemId + ">";
    return row->Windows().front()->GetText(true);
}

bool Driver::ListShows(const std::string& key)
{
    auto* list = dynamic_cast<ListWnd*>(View().CurrentModuleWindow());
    return list != nullptr && list->FindRow(key) >= 0;
}

// Compares message keys rather than translated texts, so the answer does not depend on the
// language.
bool Driver::Connected()
{
    const std::string status = View().Info().Status().GetKey();
    return status == "MonitorModule.Connected" || status == "MonitorModule.RemoteConnected";
}

// Gathers the entries of all log windows in the view as "source text", window by window. Logged,
// Count and FinishedLine rely on exactly this form, with one space between the two.
std::vector<std::string> Driver::LogLines()
{
    std::vector<std::string> lines;
    for (const auto& window : View().ModuleWindows())
        if (auto* log = dynamic_cast<LogWindow*>(window.get()))
            for (const LogEntry& entry : log->Entries())
                lines.push_back(entry.m_source + " " + entry.m_text);
    return lines;
}

bool Driver::Logged(const std::string& line)
{
    for (const std::string& l : LogLines())
        if (l == line)
            return true;
    return false;
}

// Each exact match adds 1, as the comparison yields true or false.
size_t Driver::Count(const std::string& line)
{
    size_t n = 0;
    for (const std::string& l : LogLines())
        n += l == line;
    return n;
}

std::string Driver::Dump()
{
    std::string out = "log:\n";
    // Checked because a failure may be reported while no program is running; the boxes belong to
    // the driver and can be listed regardless.
    if (app_ && app_->View())
        for (const std::string& l : LogLines())
            out += "  " + l + "\n";
    out += "boxes:";
    for (const std::string& b : services_.Boxes())
        out += " " + b;
    return out;
}

// Quiet means 500 ms in which no log line is added and the view is not busy. Every new line or
// busy moment starts the span again: after a line at 300 ms the earliest success is at 800 ms. A
// limit under 500 ms leaves no room for success.
bool Driver::WaitUntilQuiet(std::chrono::milliseconds limit)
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

// Built from the message table at each call, so it follows a change of language. The message's
// line ends are cut off, and "LOG " is the source that LogLines puts in front.
std::string Driver::FinishedLine()
{
    std::string text = MLString("MonitorModule.EndTransaction").ToString();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return "LOG " + text;
}

// Takes the value of Finished() from before the action: with 2, the wait goes on until a third end
// is logged. The quiet phase then covers work that follows the first end. The limit applies to
// each of the two waits, so together they may take twice as long.
bool Driver::WaitForTransaction(size_t finished, std::chrono::milliseconds limit)
{
    return Pump([&] { return Finished() > finished && !View().Info().IsBusy(); }, limit) && WaitUntilQuiet(limit);
}

// Finds a task the user could click now: shown, enabled and not invisible. An entry in a collapsed
// group still counts, and PointAtTask opens that group. The pointers belong to the pane, so look
// the task up again after events have run.
Driver::PaneTask Driver::FindTask(const std::string& taskId)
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

bool Driver::TaskOffered(const std::string& taskId) { return FindTask(taskId).item != nullptr; }

// Unlike FindTask it also lists commands that are disabled or hidden, and it leaves out the group
// "Details".
std::vector<std::string> Driver::PaneTasks()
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

// Recognises the menu by its shape, not its text: a submenu with entries, one level below the menu
// bar. If several fit, the last one wins. Returns null when none appears in time.
QMenu* Driver::RecentFilesMenu()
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

std::string Driver::MacroMenuTexts(const std::string& itemId)
{
    auto* edit = ItemWindow<FormItemEdit>(itemId);
    if (edit == nullptr)
        return "<no edit " + itemId + ">";
    // Built the way the edit builds it for a right click but never opened, so no menu loop runs
    // here.
    std::unique_ptr<QMenu> menu = edit->BuildContextMenu();
    std::string out;
    ListMenu(menu.get(), "", out);
    return out;
}

// Entries with id 0 or not visible are skipped.
std::vector<int> Driver::Modules()
{
    std::vector<int> ids;
    for (const ModuleSwitchEntry& entry : View().Switch().Entries())
        if (entry.m_moduleId != 0 && entry.m_visible)
            ids.push_back(entry.m_moduleId);
    return ids;
}

std::vector<std::string> Driver::FormIds(int moduleId)
{
    // The ids come out of the module as one text, each closed by a line end. Splitting "A\nB\n"
    // gives "A", "B" and an empty last part, which the loop below drops.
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

// ---------------------------------------------------------------- what the user does

bool Driver::Shows(int moduleId)
{
    // The view's current module and its shown module have to agree, and a task pane must be there;
    // during a switch they may change one after the other.
    UIModuleIf* module = Module<UIModuleIf>(moduleId);
    if (module == nullptr || View().CurrentModule() != module || View().ShownModule() != module
        || View().CurrentTaskWindow() == nullptr)
        return false;
    // The module that comes shows its own pane from its thread; the bar
    // selects its icon, when it has one, on the window thread.
    const ModuleSwitchEntry* selected = View().Switch().Selected();
    if (selected != nullptr && selected->m_moduleId == moduleId)
        return true;
    // Reached when the bar has not selected the module. If it has an entry, the selection is still
    // to come and the answer is no; without an entry there is nothing to wait for.
    for (const ModuleSwitchEntry& entry : View().Switch().Entries())
        if (entry.m_moduleId == moduleId)
            return false;
    return true;
}

// Falls back to SwitchTo when the module has no icon that could be hit: none visible, no picture,
// or an empty rectangle.
Step Driver::ClickModule(int moduleId)
{
    const ModuleSwitchEntry* icon = nullptr;
    for (const ModuleSwitchEntry& entry : View().Switch().Entries())
        if (entry.m_moduleId == moduleId && entry.m_visible && !entry.m_picture.isNull() && !entry.m_rect.isEmpty())
            icon = &entry;
    if (icon == nullptr)
        return SwitchTo(moduleId);
    const QPoint at = icon->m_rect.center();
    // A real click is preceded by the pointer's arrival, so the bar gets the move first.
    windowtest::Mouse(View().Switch(), QEvent::MouseMove, at);
    windowtest::Click(View().Switch(), at);
    QEvent leave(QEvent::Leave);  // the mouse moves on
    QApplication::sendEvent(&View().Switch(), &leave);
    if (!Pump([&] { return Shows(moduleId); }))
        return Step::Failed("module " + std::to_string(moduleId) + " is not shown after a click on its icon");
    Settle(std::chrono::milliseconds(50));
    return {};
}

Step Driver::SwitchTo(int moduleId)
{
    View().SwitchToModule(moduleId);
    if (!Pump([&] { return Shows(moduleId); }))
        return Step::Failed("module " + std::to_string(moduleId) + " is not shown");
    Settle(std::chrono::milliseconds(50));
    return {};
}

// On success fills the task and a point inside its row, in the coordinates of the group, not of
// the pane. Both hold only until the pane is laid out again, so the click should follow at once.
Step Driver::PointAtTask(const std::string& taskId, PaneTask& task, QPoint& at)
{
    GiveTheWindowBack();
    if (!Pump([&] { return (task = FindTask(taskId)).item != nullptr; }))
        return Step::Failed("no task " + taskId + " shown and enabled in the task pane");
    TaskBarControl* group = task.group;
    if (group->IsCollapsed()) {
        // The user opens the group with its header's button first.
        const QPoint toggle(group->width() - taskpane::ToggleInset - 4, taskpane::HeaderHeight / 2);
        QTest::mouseClick(group, Qt::LeftButton, Qt::NoModifier, toggle);
        // An open group is not enough: RowTop must also give the entry a place.
        if (!Pump([&] { return !group->IsCollapsed() && group->RowTop(task.item) >= 0; }))
            return Step::Failed("the group of " + taskId + " does not open");
    }
    // The entry where the user sees it: its row inside the pane and inside
    // its group as the pane has laid it out. A module shows an entry and
    // has the pane lay its groups out by two calls, so the group may not
    // have grown to the entry's row yet; a task below the pane's lower edge
    // is scrolled into view by the wheel.
    TaskWnd* pane = nullptr;
    // Limits the scrolling to 40 wheel steps, so an entry that never comes into view ends in a
    // failure and not in endless turning.
    int notches = 0;
    bool inPane = false;
    auto placed = [&] {
        pane = dynamic_cast<TaskWnd*>(View().CurrentTaskWindow());
        // Looked up anew on each try, as the pane may have replaced its entries since the last
        // one.
        task = FindTask(taskId);
        inPane = false;
        if (pane == nullptr || task.item == nullptr || task.group->IsCollapsed())
            return false;
        const int top = task.group->RowTop(task.item);
        if (top < 0)
            return false;
        // Middle of the row: a top of 30 and a height of 20 give y = 40.
        at = QPoint(task.group->width() / 2, top + TaskBarControl::RowHeight(*task.item) / 2);
        const QPoint middle = pane->rect().center();
        // The group can reach beyond the visible pane, so the point is tested in pane coordinates.
        const QPoint there = task.group->mapTo(pane, at);
        inPane = pane->rect().contains(there);
        if (!inPane && notches < 40) {
            ++notches;
            // One notch is 120 units. A target below the pane's middle needs a negative value,
            // which scrolls down; one above it a positive value.
            QWheelEvent wheel(QPointF(middle), QPointF(pane->mapToGlobal(middle)), QPoint(),
                              QPoint(0, there.y() > middle.y() ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(pane, &wheel);
            // The positions are out of date after scrolling, so the next try measures again.
            return false;
        }
        // Asks the group itself which entry lies at the point; while the layout lags behind, that
        // could be a neighbour.
        return inPane && task.group->ItemAt(at) == task.item;
    };
    if (!Pump(placed)) {
        // Names the causes from the coarsest to the finest: entry gone, not in view, wrong entry
        // at the point.
        if (pane == nullptr || task.item == nullptr)
            return Step::Failed("the task " + taskId + " is gone from the task pane");
        if (!inPane)
            return Step::Failed("the task " + taskId + " cannot be scrolled into the pane");
        return Step::Failed("the click on " + taskId + " would hit another entry");
    }
    QTest::mouseMove(task.group, at);
    return {};
}

Step Driver::PointAtTask(const std::string& taskId)
{
    PaneTask task;
    QPoint at;
    return PointAtTask(taskId, task, at);
}

Step Driver::ClickTask(const std::string& taskId)
{
    PaneTask task;
    QPoint at;
    if (Step step = PointAtTask(taskId, task, at); !step)
        return step;
    // The effect is not awaited, since each task has another; callers wait for what they expect,
    // as AddContact does with EditOpen.
    QTest::mouseClick(task.group, Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
    return {};
}

Step Driver::AddContact(const std::string& name)
{
    if (Step step = ClickTask("NewAddress"); !step)
        return step;
    // The click only starts the form, so typing has to wait until it is open.
    if (!Pump([&] { return EditOpen(); }))
        return Step::Failed("the form of a new contact does not open");
    if (Step step = TypeInto("ContactName", name); !step)
        return step;
    if (Step step = PressOk(); !step)
        return step;
    if (!Pump([&] { return !EditOpen(); }))
        return Step::Failed("the edit stays open");
    return {};
}

// Types at the caret without replacing anything. With an empty text it only gives the item the
// focus, which TypeInto and ChooseMacro use.
Step Driver::TypeKeys(const std::string& itemId, const std::string& text)
{
    GiveTheWindowBack();
    FormItemEdit* edit = nullptr;
    if (!Pump([&] {
            edit = ItemWindow<FormItemEdit>(itemId);
            return edit && edit->Editor() && edit->Editor()->isVisible() && edit->Editor()->isEnabled();
        }))
        return Step::Failed("no edit " + itemId + " to type into\n" + Dump());
    QWidget* editor = edit->Editor();
    // An editor that already has the focus is not clicked, so its caret and selection stay;
    // TypeInto needs this for its selected text.
    if (QApplication::focusWidget() != editor) {
        // In a multi-line editor the mouse events belong to the viewport, not to the surrounding
        // widget.
        QWidget* target = edit->TextEditor() ? edit->TextEditor()->viewport() : editor;
        // A click at the end of the text (a user clicks behind what is there).
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(target->width() - 4, target->height() / 2));
        if (!Pump([&] { return QApplication::focusWidget() == editor; })) {
            const char* active = ClassName(QApplication::activeWindow());
            const char* focus = ClassName(QApplication::focusWidget());
            return Step::Failed(itemId + " takes no focus from a click; active window " + (active ? active : "none")
                                + ", focus on " + (focus ? focus : "nothing") + ", frame active "
                                + (app_->Frame()->isActiveWindow() ? "1" : "0"));
        }
        // In a multi-line text End alone goes only to the end of the line, so Ctrl is added to
        // reach the end of the text.
        if (edit->LineEditor())
            QTest::keyClick(editor, Qt::Key_End);
        else
            QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    }
    for (char c : text) {
        // The cast matters for letters above 127: as a signed char, 0xE4 would be negative and
        // give another character than the Latin-1 one.
        if (c == '\n')
            QTest::keyClick(editor, Qt::Key_Return);
        else
            QTest::keyClicks(editor, QString(QChar(static_cast<unsigned char>(c))));
    }
    QApplication::processEvents();
    return {};
}

// Replaces the whole text: focus, select all, type over the selection, then Tab to leave the item.
Step Driver::TypeInto(const std::string& itemId, const std::string& text)
{
    if (Step step = TypeKeys(itemId, ""); !step)
        return step;
    QWidget* editor = ItemWindow<FormItemEdit>(itemId)->Editor();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    // With no key to overwrite the selection, it has to be deleted explicitly.
    if (text.empty())
        QTest::keyClick(editor, Qt::Key_Delete);
    if (Step step = TypeKeys(itemId, text); !step)
        return step;
    // The user goes on to the next item.
    QTest::keyClick(ItemWindow<FormItemEdit>(itemId)->Editor(), Qt::Key_Tab);
    QApplication::processEvents();
    return {};
}

FormItemComboBox* Driver::WaitForBox(const std::string& itemId)
{
    FormItemComboBox* box = nullptr;
    Pump([&] {
        box = ItemWindow<FormItemComboBox>(itemId);
        return box && box->isVisible() && box->isEnabled() && box->count() > 0;
    });
    // An empty box is returned too once the wait is over, so this does not promise entries; null
    // means that the box is missing, hidden or disabled.
    return box && box->isVisible() && box->isEnabled() ? box : nullptr;
}

// Takes the first row that matches. The box is fetched again on each try, because the form may
// rebuild or refill it while this waits.
Step Driver::PickRow(const std::string& itemId, const std::function<bool(FormItemComboBox&, int)>& matches,
                     const std::string& what)
{
    FormItemComboBox* box = nullptr;
    int row = -1;
    if (!Pump([&] {
            box = WaitForBox(itemId);
            row = -1;
            for (int i = 0; box && i < box->count() && row < 0; ++i)
                if (matches(*box, i))
                    row = i;
            return row >= 0;
        })) {
        std::string values;
        for (const std::string& v : Offered(itemId))
            values += " " + v;
        return Step::Failed(itemId + " offers no " + what + "; it offers" + values + "\n" + Dump());
    }
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    QAbstractItemView* list = box->view();
    if (!Pump([&] { return list->isVisible(); }))
        return Step::Failed(itemId + " opens no drop-down");
    // The arrow keys move through the list from the current entry.
    for (int step = 0; step < 2 * box->count() + 2 && list->currentIndex().row() != row; ++step)
        QTest::keyClick(list, list->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
    // The loop above ends after 2 * count + 2 keys, 12 for five entries, so a row that cannot be
    // selected is reported here instead of hanging the test.
    if (list->currentIndex().row() != row)
        return Step::Failed("the arrow keys do not reach " + what + " in " + itemId);
    QTest::keyClick(list, Qt::Key_Return);
    if (!Pump([&] { return !list->isVisible(); }))
        return Step::Failed(itemId + " stays open");
    GiveTheWindowBack();
    const int taken = box->currentIndex();
    QApplication::processEvents();
    // Reaching the row in the list does not prove that the box took it, so its own index decides.
    if (taken != row)
        return Step::Failed(
            itemId + " holds entry " + std::to_string(taken) + " after Return on entry " + std::to_string(row), false);
    return {};
}

// Matches the stored value, which stays the same whatever text the entry shows; PickShownEntry
// matches the text.
Step Driver::PickEntry(const std::string& itemId, const std::string& value)
{
    return PickRow(
        itemId,
        [&](FormItemComboBox& box, int i) {
            return box.itemData(i, FormItemComboBox::ValueRole).toString().toStdString() == value;
        },
        "value " + value);
}

Step Driver::PickShownEntry(const std::string& itemId, const std::string& shown)
{
    return PickRow(
        itemId, [&](FormItemComboBox& box, int i) { return box.itemText(i).toLatin1().toStdString() == shown; },
        "entry \"" + shown + "\"");
}

// Makes one click whatever the present state is, so the caller has to know whether the box was
// set.
Step Driver::ClickCheck(const std::string& itemId)
{
    GiveTheWindowBack();
    FormItemCheck* check = nullptr;
    if (!Pump([&] {
            check = ItemWindow<FormItemCheck>(itemId);
            return check && check->isVisible() && check->isEnabled();
        }))
        return Step::Failed("no check box " + itemId + "\n" + Dump());
    QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, check->rect().center());
    QApplication::processEvents();
    return {};
}

// Walks the context menu by keys along a path such as "Insert|Date", one name per level, and
// chooses the last. Names are compared as ShownText gives them, without mnemonic mark and
// shortcut.
Step Driver::ChooseMacro(const std::string& itemId, const std::string& menuPath)
{
    GiveTheWindowBack();
    FormItemEdit* edit = nullptr;
    if (!Pump([&] {
            edit = ItemWindow<FormItemEdit>(itemId);
            return edit && edit->Editor() && edit->Editor()->isVisible();
        }))
        return Step::Failed("no edit " + itemId);
    const std::vector<std::string> levels = Split(menuPath, '|');
    size_t level = 0;
    bool chosen = false;
    std::string failure;
    int ticks = 0;
    // The menu runs a loop of its own until it closes: the user's keys come
    // from a timer inside that loop, one key a tick.
    QTimer keys;
    keys.setInterval(10);
    // The lambda uses the locals by reference; that holds because the timer is a local too and
    // runs only while this method does.
    QObject::connect(&keys, &QTimer::timeout, [&] {
        // The innermost open popup: once a submenu is open, this is the submenu, and level says
        // which name to look for in it.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible())
            return;
        // Gives up after 400 ticks of 10 ms, about four seconds. Escape is repeated on each tick
        // because it may close only the innermost menu, and the call that opened the menu returns
        // only when all are closed.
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
        // One Down per tick until the wanted entry is active, so the menu can react between two
        // keys.
        if (menu->activeAction() != target) {
            QTest::keyClick(menu, Qt::Key_Down);
            return;
        }
        // For "Insert|Date", Right on "Insert" opens its submenu and level goes from 0 to 1; the
        // following ticks look for "Date" there.
        if (target->menu() != nullptr && level + 1 < levels.size()) {
            QTest::keyClick(menu, Qt::Key_Right);
            ++level;
            return;
        }
        // Set before the key, since Return closes the menu and ends its loop.
        chosen = true;
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // Has to run before the menu event is sent, as that call does not return while the menu is
    // open.
    keys.start();
    // The right click, and the menu event the window system makes of it.
    QWidget* target = edit->TextEditor() ? edit->TextEditor()->viewport() : edit->Editor();
    const QPoint at(target->width() - 4, target->height() / 2);
    if (QApplication::focusWidget() != edit->Editor()) {
        // Not yet in the item: the user clicks into it first (the caret
        // goes to the end of its text).
        if (Step step = TypeKeys(itemId, ""); !step)
            return step;
    }
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &menuEvent);  // returns when the menu is closed
    keys.stop();
    GiveTheWindowBack();
    QApplication::processEvents();
    if (!chosen || !failure.empty())
        return Step::Failed(itemId + ": " + failure + "; the menu holds\n" + MacroMenuTexts(itemId));
    return {};
}

// Finds the row by its key, not its position, and waits for it to appear in the list on view.
Step Driver::ClickListRow(const std::string& key, bool twice)
{
    ListWnd* list = nullptr;
    int row = -1;
    if (!Pump([&] {
            list = dynamic_cast<ListWnd*>(View().CurrentModuleWindow());
            row = list ? list->FindRow(key) : -1;
            // The table's model may lag behind the list, so the row must exist in both before its
            // cell is asked for.
            return row >= 0 && list->Table() != nullptr && row < list->Table()->model()->rowCount();
        }))
        return Step::Failed("no row " + key + " in the shown list");
    QTableView* table = list->Table();
    const QModelIndex cell = table->model()->index(row, 0);
    // Scrolling comes first, because visualRect gives the cell's place in the viewport as it is
    // now.
    table->scrollTo(cell);
    const QPoint at = table->visualRect(cell).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The double click follows the single one, so the row has already been clicked once when it
    // arrives.
    if (twice)
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
    return {};
}

}  // namespace realprogram
