// The main frame: the program's top-level window around the main view, with
// the menu bar, the status bar, the minimum size, the busy cursor and the
// saved placement; the splash shown at start-up; and the program-wide key
// filter that switches modules with Ctrl+Tab and Ctrl+Shift+Tab.
//
// Closing the frame does not close it: the request goes to the view, which
// asks every module; when all agree the view has the frame destroyed.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "platform/picture.h"
#include "shell/windowaligner.h"

class NaloMainView;
class ShellTimersIf;
namespace platform {
class SettingsStoreIf;
}

// Ctrl+Tab steps the modules forward, Ctrl+Shift+Tab back; the right Shift
// key is not counted, so Ctrl+right Shift+Tab steps forward too. Installed
// on the application, it sees the keys of every window of the GUI thread,
// dialogs and message boxes included, and swallows the ones it acts on; and
// the keys sent to a window that is not on screen.
class ModuleKeyFilter : public QObject {
public:
    // X11 key codes and set-1 scan codes of the right Shift key.
    static constexpr unsigned RightShiftKeyCode = 62;
    static constexpr unsigned RightShiftScanCode = 54;
    static constexpr unsigned RightShiftKeySym = 0xffe2;

    explicit ModuleKeyFilter(std::function<void(int)> step);
    ~ModuleKeyFilter() override;

    // Installs it on the application (once); Remove takes it off.
    void Install();
    void Remove();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(int)> m_step;
    bool m_leftShift = false;
    bool m_rightShift = false;
    bool m_installed = false;
};

// The picture of the splash (the program's name and version on a plain
// ground); a null picture when it cannot be made.
Picture MakeSplashPicture(const std::string& title, const std::string& version);

// The splash: shown over the disabled frame for DisplayMs, or until the left
// mouse button is released over it; then the frame takes input again, as it
// does when the splash window is closed or destroyed any other way. While
// it holds the frame the program shows the wait cursor.
class CSplashWnd : public QWidget {
public:
    static constexpr int DisplayMs = 3000;

    static void EnableSplashScreen(bool enable);
    // Only when enabled and none is shown. The frame is disabled only once
    // the splash exists: a picture that cannot be made leaves the frame as
    // it was. The splash deletes itself when hidden.
    static void ShowSplashScreen(QWidget* frame, ShellTimersIf* timers, const Picture& picture,
                                 const std::string& version);
    static void HideSplashScreen();
    static CSplashWnd* Current();
    // "Version a.b.c": the first three numbers of the text "a.b.c.d"
    // (missing numbers 0).
    static std::string VersionText(const std::string& version);

    void Hide();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CSplashWnd(QWidget* frame, ShellTimersIf* timers, const Picture& picture, std::string version);
    ~CSplashWnd() override;
    // Gives the frame back (enabled, without the wait cursor); once.
    void Release();
    void EndWaitCursor();

    QPointer<QWidget> m_frame;
    ShellTimersIf* m_timers;
    Picture m_picture;
    std::string m_version;
    int m_timer = 0;
    bool m_waitCursor = false;
};

class CMainFrame : public QMainWindow {
public:
    static constexpr int MinimumSize = 400;
    static constexpr const char* PlacementName = "MainFrame";

    // store: where the placement is kept (not owned; null: the user's).
    explicit CMainFrame(platform::SettingsStoreIf* store = nullptr);
    ~CMainFrame() override;

    // The view becomes the frame's central window; the key filter steps it.
    void SetView(NaloMainView* view);
    NaloMainView* View() const { return m_view; }
    // Restores the saved placement and starts keeping it.
    void RestorePlacement();
    // The splash over this frame (shown once, when splash screens are on).
    void ShowSplash(ShellTimersIf* timers, const Picture& picture, const std::string& version);

    // The application's title (the bundle's short name) and the document's.
    void SetAppTitle(const std::string& title);
    void SetDocumentTitle(const std::string& title);
    const std::string& AppTitle() const { return m_appTitle; }

    // The standard close (1): closes without asking the modules.
    void StandardClose(int how);
    // Every module agreed to quit: the frame goes (through onDestroy).
    void DestroyFrame();
    // The desktop asks whether the session may end: the frame comes to the
    // foreground, the view is told to show "CloseAppBeforeEndSession", and
    // the answer is no (false).
    bool QueryEndSession();
    void SetDestroyHandler(std::function<void()> handler) { m_onDestroy = std::move(handler); }

    bool IsBusy() const { return m_busy; }
    QLabel* MessagePane() const { return m_message; }
    ModuleKeyFilter& KeyFilter() { return m_keys; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetBusy(bool busy);
    void UpdateTitle();

    std::unique_ptr<CWindowAligner> m_aligner;
    bool m_placementKept = false;
    bool m_busy = false;
    bool m_closeAllowed = false;
    NaloMainView* m_view = nullptr;
    QLabel* m_message = nullptr;
    ModuleKeyFilter m_keys;
    std::string m_appTitle;
    std::string m_documentTitle;
    std::function<void()> m_onDestroy;
};
