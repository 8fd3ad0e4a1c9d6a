// The head of the main view: the icon strip (logo and the active module's
// picture), the title bar (module title and subtitle) and the information
// bar (status text, connection LED and the progress of device requests).
#pragma once

#include <QEvent>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <string>

#include "core/messages.h"
#include "core/mlstring.h"
#include "core/systclock.h"
#include "core/timerthread.h"
#include "framework/infoif.h"
#include "shell/framewnd.h"
#include "shell/textstyle.h"

class IconWnd : public FrameWnd {
public:
    IconWnd();
    // picture: the active module's (none at first); leftPicture: the logo.
    bool Create(const Picture& picture, const FrameWndParams& params, const Picture& leftPicture, int style,
                const QRect& rect, QWidget* parent);
    // Replaces the module picture; the next paint shows it.
    void SetPicture(const Picture& picture);
    void Draw(QPainter& g) override;

private:
    Picture m_picture;
    Picture m_leftPicture;
};

class TitleWnd : public FrameWnd {
public:
    TitleWnd();
    bool Create(Argb background, Argb textColour, int style, const QRect& rect, QWidget* parent);
    void SetTexts(const MLString& title, const MLString& subtitle);
    void Draw(QPainter& g) override;

    const MLString& Title() const { return m_title; }
    const MLString& Subtitle() const { return m_subtitle; }

private:
    MLString m_title;
    MLString m_subtitle;
    Argb m_textColour = 0xFF000000u;
    TextStyle m_titleStyle;
    TextStyle m_subtitleStyle;
};

// Sent to the top-level window at every status change: the frame shows the
// text and its busy cursor.
class StatusTextEvent : public QEvent {
public:
    static constexpr QEvent::Type Kind = static_cast<QEvent::Type>(QEvent::User + 9);
    StatusTextEvent(std::string text, bool busy) : QEvent(Kind), m_text(std::move(text)), m_busy(busy) { }
    const std::string& Text() const { return m_text; }
    bool Busy() const { return m_busy; }

private:
    std::string m_text;
    bool m_busy;
};

class InfoWnd : public FrameWnd, public TimerListenerIf, public InfoIf {
public:
    using TickCall = Call<77, TimerEvent>;
    using SetStatusCall = Call<78, MLString, bool, bool, bool>;
    using StepProgressCall = Call<79, int>;
    using StopProgressCall = Call<80>;

    static constexpr int TickMs = 500;
    static constexpr int BlockStep = 10;
    static constexpr int LastBlockPosition = 130;

    // clock: the monotonic clock of the time bar (not owned; null: the
    // bar's own).
    explicit InfoWnd(SystClock* clock = nullptr);
    ~InfoWnd() override;

    // Loads the LED pictures, starts the bar's timer thread and its 500 ms
    // tick (tests may leave it off and tick by hand). false when the timer
    // thread cannot be started.
    bool Create(const FrameWndParams& params, Argb textColour, Argb progressColour, int style, const QRect& rect,
                QWidget* parent, bool startTimer = true);
    void Draw(QPainter& g) override;
    virtual void DrawContent(QPainter& g, const std::string& text, const QRectF& area);

    int SetStatus(const MLString& text, bool busy, bool connected, bool remote) override;
    // GUI thread, after a language change: the frame's status text again, in
    // the new language.
    void Retranslate();
    int StepProgress(int timeoutMs) override;
    int StopProgress() override;

    // Timer thread: only posts the tick to the window.
    void OnTimer(TimerEvent event) override;
    // GUI thread: blinks while busy, settles with the phase off when idle.
    void OnTick();
    void Execute(MsgBase* msg) override;

    // The name of the LED picture for the state as it is now.
    std::string LedName() const;
    // The progress bar (x, y, width, height) for an LED of that width.
    QRectF ProgressBar(double ledWidth, double ledHeight) const;
    int Position() const { return m_position; }
    bool IsBusy() const { return m_busy; }
    bool BlinkPhase() const { return m_blink; }
    const MLString& Status() const { return m_status; }
    // Where the status text is drawn: left of the LED.
    QRectF StatusRect() const;

protected:
    // The tool tip over a status drawn cut is the whole status.
    bool event(QEvent* event) override;

private:
    void DoSetStatus(const MLString& text, bool busy, bool connected, bool remote);
    void DoStepProgress(int timeoutMs);
    void DoStopProgress();
    int64_t NowMs() const;
    Picture Led(const std::string& name) const;

    SystClock m_ownClock;
    SystClock* m_clock;
    TimerThread* m_timerThread = nullptr;
    TimerEvent m_timerEvent{0, 0};
    bool m_blink = true;
    MLString m_status;
    bool m_connected = false;
    bool m_busy = false;
    bool m_remote = false;
    QRectF m_content{0, 0, 1, 1};
    TextStyle m_style;
    int m_timeout = 0;
    int64_t m_lastStepMs = 0;
    int m_position = 0;
    Argb m_progressColour = 0xFF000000u;
};
