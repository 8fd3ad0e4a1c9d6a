// The windows of the main view: the four bars made from the window settings
// of the bundle and laid out at the design size, and the windows the modules
// ask for (forms, task panes, lists, logs, the XML view), made as hidden
// children of the module area, shown one at a time and taken down in the
// order they were made.
#include <QPlainTextEdit>
#include <QTableWidget>

#include <atomic>

#include "core/imagelib.h"
#include "core/xml.h"
#include "shell/listwnd.h"
#include "shell/logwindow.h"
#include "shell/mainview.h"
#include "shell/selectonfocus.h"
#include "shell/taskwnd.h"
#include "shell/xmlviewwnd.h"

namespace {

// Process-wide rather than a member, because SelectOnFocus() is a free function with no view to
// ask. It stays on until CreateBarWindows stores what the window settings say.
std::atomic<bool> g_selectOnFocus{true};

constexpr int kVisibleChild = FrameWnd::StyleChild | FrameWnd::StyleVisible;
constexpr int kHiddenChild = FrameWnd::StyleChild;
// The pictures behind the groups of task panes and forms, and of the other
// module windows (file names, not text keys).
constexpr const char* kFormPicture = "FormGroup.png";
constexpr const char* kListPicture = "AddressGroup.png";
// The XML view's own style bit.
constexpr int kXmlViewStyle = 0x80;

// Left, top, right and bottom (right and bottom outside).
QRect Rect(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

FrameWndParams ModuleAreaParams(const char* picture)
{
    return FrameWndParams::FromParts(0xFFFFFFFFu, BitSet(), ImageLib::GetImage(picture));
}

}  // namespace

bool SelectOnFocus() { return g_selectOnFocus.load(); }
void SetSelectOnFocus(bool on) { g_selectOnFocus.store(on); }

// Copies the window settings out of the bundle's XML. A null stream is allowed: each value is then
// read as empty text. Select-on-focus needs exactly "1", so a missing entry turns it off, although
// the flag above starts as on.
WindowSettings ReadWindowSettings(xmlistream* global)
{
    WindowSettings s;
    auto value = [global](const char* path) { return global ? global->GetValue(path) : std::string(); };
    s.titleBackground = ParseRgbColour(value("/Windows/TitleBar/BgColor"));
    s.titleText = ParseRgbColour(value("/Windows/TitleBar/TextColor"));
    s.logo = value("/Windows/TitleBar/Logo");
    s.infoBackground = ParseRgbColour(value("/Windows/InfoBar/BgColor"));
    s.infoText = ParseRgbColour(value("/Windows/InfoBar/TextColor"));
    s.progress = ParseRgbColour(value("/Windows/InfoBar/ProgressBar"));
    s.switchBackground = value("/Windows/ModuleSwitch/Background");
    s.taskBorder = ParseRgbColour(value("/Windows/TaskBar/BorderColor"));
    s.taskText = ParseRgbColour(value("/Windows/TaskBar/TextColor"));
    s.selectOnFocus = value("/Windows/ComboBox/SelectOnFocus") == "1";
    return s;
}

// ---------------------------------------------------------------- bars

int NaloMainView::CreateBarWindows()
{
    // GetGlobalXml hands over a stream that is deleted here. The settings are copied into s first,
    // and nothing below may go back to the stream. Without a manager the pointer stays null, which
    // both ReadWindowSettings and delete accept.
    xmlistream* global = nullptr;
    if (m_setup.manager)
        m_setup.manager->GetGlobalXml(global);
    const WindowSettings s = ReadWindowSettings(global);
    delete global;
    // Kept as members because DoCreateTaskWnd passes their addresses, not their values, to each
    // task pane.
    m_taskTextColour = s.taskText;
    m_taskBorderColour = s.taskBorder;
    SetSelectOnFocus(s.selectOnFocus);

    const Picture logo = s.logo.empty() ? Picture() : ImageLib::GetImage(s.logo);
    // The logo's width shifts the whole top row. With a logo 300 wide the icon spans 0 to 360, the
    // title 360 to 460 and the information bar 460 to 300 + TopExtra; without a logo the same row
    // starts from 0.
    const int l = logo.isNull() ? 0 : logo.width();
    m_topWidth = l + TopExtra;
    const int w = m_topWidth;
    resize(w, DesignHeight);
    setMinimumSize(w, DesignHeight);

    // The rectangles below are written for exactly this size, so it is the reference the aligner
    // gets; the anchors added further down tell how each bar departs from it.
    m_aligner.Attach(this, QSize(w, DesignHeight), true, "");
    m_icon.Create(Picture(), FrameWndParams::WithColour(s.titleBackground), logo, kVisibleChild, Rect(0, 0, l + 60, 50),
                  this);
    m_title.Create(s.titleBackground, s.titleText, kVisibleChild, Rect(l + 60, 0, l + 160, 50), this);
    m_info.Create(FrameWndParams::WithColour(s.infoBackground), s.infoText, s.progress, kVisibleChild,
                  Rect(l + 160, 0, w, 50), this, m_setup.infoBarTimer);
    const Picture background = s.switchBackground.empty() ? Picture() : ImageLib::GetImage(s.switchBackground);
    m_switch.Create(FrameWndParams::WithImage(background), kVisibleChild, Rect(0, 151, w, DesignHeight), this, this);

    m_aligner.AddWindow(&m_info, AnchorRight);
    m_aligner.AddWindow(&m_title, AnchorStretchX);
    m_aligner.AddWindow(&m_switch, AnchorBottom | AnchorStretchX);
    m_aligner.Layout();
    return 0;
}

// ---------------------------------------------------------------- module windows

QWidget* NaloMainView::AddModuleWindow(std::unique_ptr<QWidget> window, const void* key)
{
    QWidget* raw = window.get();
    // The vector owns the window and keeps the creation order that DestroyModuleWindows relies on;
    // the map only finds it.
    m_moduleWindows.push_back(std::move(window));
    // The key is the address of the interface the module holds, which with multiple inheritance
    // can differ from the widget's address. As a void pointer is not adjusted between bases,
    // lookups must use that same interface pointer.
    m_windowOf[key] = raw;
    return raw;
}

// The result is null until everything has worked, so each early return leaves the module with a
// null form.
void NaloMainView::DoCreateFormWnd(FormIf*& out)
{
    out = nullptr;
    if (!m_setup.formFactory)
        return;
    FormIf* form = nullptr;
    const int w = m_topWidth;
    std::unique_ptr<QWidget> window
        = m_setup.formFactory(ModuleAreaParams(kFormPicture), Rect(200, 50, w, 151), this, form);
    // Both results are needed: a window without its interface could not be found again. The
    // unique_ptr destroys such a window on return.
    if (!window || !form)
        return;
    // The factory is given no style, so the form is hidden here; the other windows are created
    // with kHiddenChild.
    window->hide();
    m_aligner.AddWindow(window.get(), AnchorStretchX | AnchorStretchY);
    AddModuleWindow(std::move(window), form);
    out = form;
}

// A task pane takes the left 200 pixels and grows only in height. The other module windows begin
// at 200, so that one pane and one of them can be on screen together.
void NaloMainView::DoCreateTaskWnd(TaskIf*& out)
{
    out = nullptr;
    auto window = std::make_unique<TaskWnd>();
    if (!window->Create(ModuleAreaParams(kFormPicture), &m_taskTextColour, &m_taskBorderColour, kHiddenChild,
                        Rect(0, 50, 200, 151), this))
        return;
    m_aligner.AddWindow(window.get(), AnchorStretchY);
    // Taken before the move, after which the unique_ptr is empty.
    TaskIf* tasks = window.get();
    AddModuleWindow(std::move(window), tasks);
    out = tasks;
}

void NaloMainView::DoCreateListWnd(ListIf*& out)
{
    out = nullptr;
    auto window = std::make_unique<ListWnd>();
    if (!window->Create(ModuleAreaParams(kListPicture), kHiddenChild, Rect(200, 50, m_topWidth, 151), this))
        return;
    m_aligner.AddWindow(window.get(), AnchorStretchX | AnchorStretchY);
    ListIf* list = window.get();
    AddModuleWindow(std::move(window), list);
    out = list;
}

void NaloMainView::DoCreateLogWindow(LogIf*& out)
{
    out = nullptr;
    auto window = std::make_unique<LogWindow>();
    if (!window->Create(ModuleAreaParams(kListPicture), kHiddenChild, Rect(200, 50, m_topWidth, 151), this))
        return;
    m_aligner.AddWindow(window.get(), AnchorStretchX | AnchorStretchY);
    LogIf* log = window.get();
    AddModuleWindow(std::move(window), log);
    out = log;
}

void NaloMainView::DoCreateXmlViewWnd(XmlViewIf*& out)
{
    out = nullptr;
    auto window = std::make_unique<XmlViewWnd>();
    if (!window->Create(ModuleAreaParams(kListPicture), kHiddenChild | kXmlViewStyle, Rect(200, 50, m_topWidth, 151),
                        this))
        return;
    m_aligner.AddWindow(window.get(), AnchorStretchX | AnchorStretchY);
    XmlViewIf* view = window.get();
    AddModuleWindow(std::move(window), view);
    out = view;
}

// Hides the present window before looking up the next, so a null or unknown key ends with no
// module window shown.
void NaloMainView::ShowModuleWindow(const void* key)
{
    if (m_currentModuleWindow)
        m_currentModuleWindow->hide();
    m_currentModuleWindow = nullptr;
    if (key == nullptr)
        return;
    auto it = m_windowOf.find(key);
    if (it == m_windowOf.end())
        return;
    m_currentModuleWindow = it->second;
    m_currentModuleWindow->show();
    m_aligner.Layout();
}

// Swaps the pane on screen. Null tasks only take the old pane away and leave the menu's registered
// tasks as they are.
void NaloMainView::DoShowTasks(int moduleId, TaskIf* tasks)
{
    if (m_currentTaskWindow)
        m_currentTaskWindow->hide();
    m_currentTaskWindow = nullptr;
    auto it = tasks ? m_windowOf.find(tasks) : m_windowOf.end();
    if (it != m_windowOf.end()) {
        m_currentTaskWindow = it->second;
        m_currentTaskWindow->show();
        m_aligner.Layout();
        // A focus request is used up by the first pane really shown; until then it stays pending.
        if (m_focusTasks) {
            m_currentTaskWindow->setFocus(Qt::OtherFocusReason);
            m_focusTasks = false;
        }
    }
    // The menu learns the tasks even when no window was found for them.
    if (tasks) {
        m_taskMenu.RegisterTaskDef(moduleId, tasks);
        m_taskMenu.ApplyStates();
    }
}

// The cast gives null both for no pane and for a window that is not a TaskWnd, so either answers
// false.
bool NaloMainView::CurrentPaneOffers(const std::string& taskId) const
{
    const auto* pane = dynamic_cast<const TaskWnd*>(m_currentTaskWindow);
    return pane && pane->OffersTask(taskId);
}

// The plain pointers and the map go first, so that a call coming back from a dying window finds
// none of them.
void NaloMainView::DestroyModuleWindows()
{
    m_currentModuleWindow = nullptr;
    m_currentTaskWindow = nullptr;
    m_windowOf.clear();
    // In creation order; each may still tell its module that it goes.
    std::vector<std::unique_ptr<QWidget>> windows;
    // The list is moved to a local one, so a window added during the teardown cannot disturb the
    // loop. The explicit reset fixes the order, which the vector's own destructor does not
    // promise.
    windows.swap(m_moduleWindows);
    for (auto& window : windows)
        window.reset();
}
