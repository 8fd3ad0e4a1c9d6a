#include "shell/mainframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QWidget>

#include "core/imagelib.h"
#include "platform/handoff.h"
#include "shell/fonts.h"
#include "shell/headbars.h"
#include "shell/mainview.h"
#include "shell/sharppicture.h"
#include "shell/shelltimers.h"
#include "shell/versiontext.h"

// ---------------------------------------------------------------- key filter

ModuleKeyFilter::ModuleKeyFilter(std::function<void(int)> step) : m_step(std::move(step)) { }

ModuleKeyFilter::~ModuleKeyFilter() { Remove(); }

void ModuleKeyFilter::Install()
{
    if (m_installed || !qApp)
        return;
    qApp->installEventFilter(this);
    m_installed = true;
}

void ModuleKeyFilter::Remove()
{
    if (!m_installed)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    m_installed = false;
}

bool ModuleKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Every event passes here first, also the calls other threads post
    // (platform/guithread.cpp): take over what their poster made.
    platform::HandOffAcquire(event);
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool pressed = type == QEvent::KeyPress;
    if (key->key() == Qt::Key_Shift && type != QEvent::ShortcutOverride) {
        const bool right = key->nativeScanCode() == RightShiftKeyCode || key->nativeScanCode() == RightShiftScanCode
            || key->nativeVirtualKey() == RightShiftKeySym;
        (right ? m_rightShift : m_leftShift) = pressed;
    }
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && (key->modifiers() & Qt::ControlModifier) && type != QEvent::ShortcutOverride) {
        if (pressed && m_step) {
            // Shift counts unless only the right Shift key is known to be down.
            const bool shift = (key->modifiers() & Qt::ShiftModifier) && !(m_rightShift && !m_leftShift);
            m_step(shift ? -1 : +1);
        }
        return true;  // neither the press nor its release reaches the window
    }
    // A window not on screen takes no key, whatever kept the focus in it (a
    // form hidden while its frame was not active keeps Qt's focus): the key
    // is dropped, and a shortcut it would hold back stays free.
    const auto* widget = qobject_cast<QWidget*>(watched);
    return widget && !widget->isVisible();
}

// ---------------------------------------------------------------- splash

namespace {
bool g_splashEnabled = false;
CSplashWnd* g_splash = nullptr;
}  // namespace

Picture MakeSplashPicture(const std::string& title, const std::string& version)
{
    // Painted once for a plain screen and once at twice the size, for a
    // screen of twice the pixels.
    const auto paint = [&](qreal ratio) {
        Picture image = PaintCanvas(QSize(420, 240), ratio);
        if (image.isNull())
            return image;
        const QSize size(420, 240);
        QPainter g(&image);
        QLinearGradient ground(0, 0, 0, size.height());
        ground.setColorAt(0, QColor(0, 51, 102));
        ground.setColorAt(1, QColor(0, 102, 170));
        g.fillRect(QRect(QPoint(0, 0), size), ground);
        g.setPen(QColor(255, 255, 255));
        QFont big = UiFont(44, true);
        g.setFont(big);
        g.drawText(QRect(0, 50, size.width(), 60), Qt::AlignHCenter | Qt::AlignVCenter, QString::fromLatin1(title));
        QFont small = UiFont(14);
        g.setFont(small);
        g.drawText(QRect(0, 115, size.width(), 24), Qt::AlignHCenter | Qt::AlignVCenter, QString::fromLatin1(version));
        g.end();
        return image;
    };
    Picture image = paint(1.0);
    if (!image.isNull())
        ImageLib::AddTwice(image, paint(2.0));
    return image;
}

void CSplashWnd::EnableSplashScreen(bool enable) { g_splashEnabled = enable; }

std::string CSplashWnd::VersionText(const std::string& version) { return ::VersionText(version, 3); }

CSplashWnd* CSplashWnd::Current() { return g_splash; }

void CSplashWnd::ShowSplashScreen(QWidget* frame, ShellTimersIf* timers, const Picture& picture,
                                  const std::string& version)
{
    if (!g_splashEnabled || g_splash != nullptr)
        return;
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return;  // no splash: the frame stays as it was
    g_splash = new CSplashWnd(frame, timers, picture, version);
    if (frame) {
        frame->setEnabled(false);
        // A disabled window shows no cursor of its own: the program's wait
        // cursor tells that it is still starting until the frame takes input.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        g_splash->m_waitCursor = true;
    }
    g_splash->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        g_splash->raise();
    g_splash->repaint();
}

void CSplashWnd::HideSplashScreen()
{
    if (g_splash)
        g_splash->Hide();
}

CSplashWnd::CSplashWnd(QWidget* frame, ShellTimersIf* timers, const Picture& picture, std::string version)
    // Not a child of the frame: a disabled frame would disable it too.
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_frame(frame),
      m_timers(timers),
      m_picture(picture),
      m_version(std::move(version))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    setFixedSize(picture.width(), picture.height());
    // Centred on the frame, or on the screen when the frame is not shown.
    QRect around
        = frame && frame->isVisible() ? frame->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
    if (!around.isEmpty())
        move(around.center() - QPoint(width() / 2, height() / 2));
    if (m_timers)
        m_timer = m_timers->StartOnce(DisplayMs, [] { HideSplashScreen(); });
}

CSplashWnd::~CSplashWnd()
{
    // However the splash ends (its time, a click, the window's close, its
    // destruction), the frame takes input again.
    Release();
}

void CSplashWnd::Release()
{
    if (m_timer && m_timers)
        m_timers->Cancel(m_timer);
    m_timer = 0;
    if (g_splash == this)
        g_splash = nullptr;
    if (m_frame) {
        m_frame->setEnabled(true);
        m_frame->update();
    }
    m_frame = nullptr;
    EndWaitCursor();
}

void CSplashWnd::EndWaitCursor()
{
    if (!m_waitCursor)
        return;
    m_waitCursor = false;
    QApplication::restoreOverrideCursor();
}

void CSplashWnd::Hide()
{
    Release();
    close();  // deletes the splash
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.drawImage(QPointF(0, 0), SharpPicture(g, m_picture));
    QFont font = UiFont(13, true);
    g.setFont(font);
    g.setPen(QColor(0, 0, 0));
    const QRect text = rect().adjusted(10, 10, -10, -10);
    g.drawText(text, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
               QString::fromLatin1(VersionText(m_version)));
}

void CSplashWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Hide();
}

// ---------------------------------------------------------------- frame

CMainFrame::CMainFrame(platform::SettingsStoreIf* store)
    : m_aligner(store ? std::make_unique<CWindowAligner>(*store) : std::make_unique<CWindowAligner>()),
      m_keys([this](int steps) {
          if (m_view)
              m_view->StepModule(steps);
      })
{
    setMinimumSize(MinimumSize, MinimumSize);
    // The menu shows a placeholder until the view has built the real one.
    menuBar()->addAction(QStringLiteral("Loading..."));
    m_message = new QLabel(this);
    statusBar()->addWidget(m_message, 1);
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
        auto* pane = new QLabel(QString::fromLatin1(indicator), this);
        pane->setEnabled(false);
        statusBar()->addPermanentWidget(pane);
    }
    m_keys.Install();
}

CMainFrame::~CMainFrame()
{
    m_keys.Remove();
    SetBusy(false);
    if (CSplashWnd::Current())
        CSplashWnd::HideSplashScreen();
}

void CMainFrame::SetView(NaloMainView* view)
{
    m_view = view;
    setCentralWidget(view);
    if (view)
        view->SetTitleListener([this](const std::string& title) { SetDocumentTitle(title); });
}

void CMainFrame::RestorePlacement()
{
    m_aligner->Attach(this, this, false, PlacementName);
    m_aligner->Layout();
    m_placementKept = true;
}

void CMainFrame::ShowSplash(ShellTimersIf* timers, const Picture& picture, const std::string& version)
{
    CSplashWnd::ShowSplashScreen(this, timers, picture, version);
}

void CMainFrame::SetAppTitle(const std::string& title)
{
    m_appTitle = title;
    UpdateTitle();
}

void CMainFrame::SetDocumentTitle(const std::string& title)
{
    m_documentTitle = title;
    UpdateTitle();
}

void CMainFrame::UpdateTitle()
{
    std::string text = m_documentTitle;
    if (!m_appTitle.empty())
        text = text.empty() ? m_appTitle : text + " - " + m_appTitle;
    setWindowTitle(QString::fromLatin1(text));
}

void CMainFrame::StandardClose(int how)
{
    if (how != 1)
        return;
    m_closeAllowed = true;
    close();
}

void CMainFrame::DestroyFrame()
{
    m_placementKept = false;
    if (m_onDestroy)
        m_onDestroy();
}

bool CMainFrame::QueryEndSession()
{
    raise();
    activateWindow();
    if (m_view)
        m_view->OnEndSessionQuery();
    return false;
}

void CMainFrame::SetBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_closeAllowed) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (m_view)
        m_view->StartQuit();
}

bool CMainFrame::event(QEvent* event)
{
    if (event->type() == StatusTextEvent::Kind) {
        auto* status = static_cast<StatusTextEvent*>(event);
        m_message->setText(QString::fromLatin1(status->Text()));
        SetBusy(status->Busy());
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (m_placementKept)
        m_aligner->SavePlacement();
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (m_placementKept)
        m_aligner->SavePlacement();
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_view)
        m_view->OnFrameActivated();
}
