/*
 * Draws the bars at the head of the window: a picture fitted beside an optional left one, a title
 * with a subtitle, and a status line with an LED and a progress bar. The first two paint what they
 * were last given. InfoWnd's public setters and its timer callback only post messages; Execute
 * unpacks these and calls the Do methods and OnTick, which change the state that Draw reads. Busy,
 * connected, remote and blink choose the LED, while position and time-out choose the kind of
 * progress bar.
 */
#include "shell/headbars.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>

#include "core/imagelib.h"
#include "shell/fonts.h"
#include "shell/sharppicture.h"

IconWnd::IconWnd() : FrameWnd(false, true) { }

bool IconWnd::Create(const Picture& picture, const FrameWndParams& params, const Picture& leftPicture, int style,
                     const QRect& rect, QWidget* parent)
{
    // These are stored before the base Create, which may show the window. They are separate from
    // the background picture, which travels in params.
    m_picture = picture;
    m_leftPicture = leftPicture;
    return FrameWnd::Create(params, false, style, rect, parent);
}

void IconWnd::SetPicture(const Picture& picture) { m_picture = picture; }

void IconWnd::Draw(QPainter& g)
{
    FrameWnd::Draw(g);
    // Without a main picture the left one is not drawn either.
    if (!IsDrawable(m_picture))
        return;
    QRect r = rect();
    int left = r.left();
    if (IsDrawable(m_leftPicture)) {
        g.drawImage(QPoint(left, r.top()), SharpPicture(g, m_leftPicture));
        left += m_leftPicture.width();
    }
    // The picture is fitted into what the left picture leaves, less two pixels above and below. In
    // a window of 200 by 60 with a left picture 30 wide, that is x from 30 to 200 and y from 2 to
    // 58.
    CPrintRect place(0, 0, m_picture.width(), m_picture.height());
    place.Align(CPrintRect(left, r.top() + 2, r.left() + r.width(), r.top() + r.height() - 2),
                BitSet::Of({AlignFit, AlignHCentre, AlignVCentre}));
    g.save();
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    g.drawImage(QRect(static_cast<int>(place.m_left), static_cast<int>(place.m_top), static_cast<int>(place.Width()),
                      static_cast<int>(place.Height())),
                SharpPicture(g, m_picture));
    g.restore();
}

TitleWnd::TitleWnd() : FrameWnd(false, true)
{
    m_titleStyle.SetFont(kUiFontFamily, 16, TextStyle::StyleBold);
    m_subtitleStyle.SetFont(kUiFontFamily, 9, TextStyle::StyleRegular);
    for (TextStyle* style : {&m_titleStyle, &m_subtitleStyle})
        style->SetFormat(TextStyle::FlagNoWrap, TextStyle::AlignNear, TextStyle::AlignNear,
                         TextStyle::TrimEllipsisPath);
}

bool TitleWnd::Create(Argb background, Argb textColour, int style, const QRect& rect, QWidget* parent)
{
    m_textColour = textColour;
    m_titleStyle.SetColour(textColour);
    m_subtitleStyle.SetColour(textColour);
    return FrameWnd::Create(FrameWndParams::WithColour(background), false, style, rect, parent);
}

void TitleWnd::SetTexts(const MLString& title, const MLString& subtitle)
{
    m_title = title;
    m_subtitle = subtitle;
    update();
}

void TitleWnd::Draw(QPainter& g)
{
    FrameWnd::Draw(g);
    const double w = width();
    const double h = height();
    m_titleStyle.DrawInRect(g, m_title.Text("\n"), QRectF(0, 4, w, h - 4));
    // The subtitle starts at a fixed height of 29, whether or not there is a title above it.
    m_subtitleStyle.DrawInRect(g, m_subtitle.Text("\n"), QRectF(2, 29, w, h - 4));
}

InfoWnd::InfoWnd(SystClock* clock) : FrameWnd(false, true), m_clock(clock ? clock : &m_ownClock)
{
    m_ownClock.Start(0);
    m_style.SetFont(kUiFontFamily, 8, TextStyle::StyleBold);
    // A status longer than its room wraps; what still does not fit ends
    // after a whole word, and the pointer shows it whole.
    m_style.SetFormat(0, TextStyle::AlignFar, TextStyle::AlignCentre, TextStyle::TrimEllipsisWord);
}

namespace {

// Where the status text stands in the content area: left of the LED.
QRectF StatusRoom(const QRectF& area, double ledWidth)
{
    // The 14 pixels cover the LED's distance of 10 from the right edge and a gap of 4 to the text.
    // A content width of 300 with an LED 20 wide leaves 266 for the text.
    return QRectF(area.x(), area.y(), area.width() - ledWidth - 14, area.height());
}

}  // namespace

QRectF InfoWnd::StatusRect() const
{
    // Measured with the LED of the present state, as DrawContent does, so the tool tip test uses
    // the same room as the drawing.
    const Picture led = Led(LedName());
    return StatusRoom(m_content, IsDrawable(led) ? led.width() : 0);
}

bool InfoWnd::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const std::string text = m_status.Text("\n");
        const QRectF room = StatusRect();
        auto* help = static_cast<QHelpEvent*>(event);
        const bool cut = room.contains(help->pos()) && !m_style.ShowsWhole(text, room);
        return ShowWholeText(help, cut ? text : std::string());
    }
    return FrameWnd::event(event);
}

InfoWnd::~InfoWnd()
{
    // The thread was handed this window as its timer's target, so it has to end before the window
    // goes.
    if (m_timerThread) {
        // Joined whatever Stop returns (1: the loop had ended already).
        m_timerThread->Stop(true);
        m_timerThread->Release();
        m_timerThread = nullptr;
    }
}

bool InfoWnd::Create(const FrameWndParams& params, Argb textColour, Argb progressColour, int style, const QRect& rect,
                     QWidget* parent, bool startTimer)
{
    m_style.SetColour(textColour);
    m_progressColour = progressColour;
    // A height of 0 is raised to 1, so that the content area is never flat.
    m_content = QRectF(0, 0, rect.width(), rect.height() == 0 ? 1 : rect.height());
    if (startTimer) {
        if (TimerThread::Create(m_timerThread, 0) != 0)
            return false;
        if (m_timerThread->StartAndWait(false) != 0) {
            // A thread that did not start is released and forgotten here, so the destructor does
            // not try to stop it.
            m_timerThread->Release();
            m_timerThread = nullptr;
            return false;
        }
    }
    if (!FrameWnd::Create(params, false, style, rect, parent))
        return false;
    if (m_timerThread)
        m_timerThread->StartTimer(this, m_timerEvent.Next(0), TickMs, 0);
    return true;
}

Picture InfoWnd::Led(const std::string& name) const { return ImageLib::GetImage(name); }

std::string InfoWnd::LedName() const
{
    // While disconnected and busy, the LED alternates between these two pictures. Once idle,
    // OnTick clears the blink flag and the LED rests on "LedOff.png".
    if (!m_connected)
        return m_blink ? "LedDisconnected.png" : "LedOff.png";
    // A busy connection shows the busy picture in one half of the blink and falls through to the
    // connected one in the other.
    if (m_busy && m_blink)
        return m_remote ? "LedBusyRemote.png" : "LedBusy.png";
    return m_remote ? "LedConnectedRemote.png" : "LedConnected.png";
}

QRectF InfoWnd::ProgressBar(double ledWidth, double) const
{
    const CPrintRect area(0, m_content.y(), m_content.width() - 10, m_content.y() + m_content.height());
    // The LED's width is taken off twice, which keeps the centred bar clear of the LED on the
    // right. With a content width of 300 and an LED 20 wide, the area is 290 and the bar 290 - 20
    // - 20 - 14 = 236 wide.
    CPrintRect bar(0, 0, area.Width() - ledWidth - ledWidth - 14, 14);
    bar.Align(area, BitSet::Of({AlignBottom, AlignHCentre}));
    bar.m_bottom -= 4;
    return bar.ToQRectF();
}

int64_t InfoWnd::NowMs() const { return m_clock->Now() / 1000; }

void InfoWnd::Draw(QPainter& g)
{
    FrameWnd::Draw(g);
    const Argb back = BackgroundColour();
    const int w = width();
    const int h = height();
    QLinearGradient gradient(0, 0, w - 1, 0);
    gradient.setColorAt(0, QColor::fromRgba(back));
    gradient.setColorAt(1, QColor::fromRgba(BlendColour(back, 0xFFFFFFFFu, 80)));
    // Covers the background just painted except for the last column and row, which keep the plain
    // colour.
    g.fillRect(QRectF(0, 0, w - 1, h - 1), gradient);
    DrawContent(g, m_status.Text("\n"), m_content);
}

void InfoWnd::DrawContent(QPainter& g, const std::string& text, const QRectF& area)
{
    const Picture led = Led(LedName());
    if (!IsDrawable(led))
        return;  // a missing LED blanks the content
    const double lw = led.width();
    const double lh = led.height();
    m_style.DrawInRect(g, text, StatusRoom(area, lw));

    const CPrintRect ledArea(0, area.y(), area.width() - 10, area.y() + area.height());
    CPrintRect place(0, 0, lw, lh);
    place.Align(ledArea, BitSet::Of({AlignRight, AlignVCentre}));
    g.drawImage(QPoint(static_cast<int>(place.m_left), static_cast<int>(place.m_top)), SharpPicture(g, led));

    // The bar needs a running time-out or a busy state; DoStopProgress clears both and so removes
    // it.
    if (m_timeout <= 0 && !m_busy)
        return;
    const QRectF bar = ProgressBar(lw, lh);
    const QColor colour = QColor::fromRgba(m_progressColour);
    if (m_position > 0) {
        // One block for each BlockStep in m_position: a position of twice BlockStep gives blocks
        // at k = 0 and k = BlockStep.
        for (int k = 0; k < m_position; k += BlockStep)
            g.fillRect(QRectF(bar.x() + k + 9, bar.y(), 8, bar.height()), colour);
    } else if (m_timeout > 0) {
        const int64_t elapsed = NowMs() - m_lastStepMs;
        // The share of the time-out used up, cut to whole pixels. With a bar 104 wide, 250 ms gone
        // and a time-out of 1000 ms, this is 100 * 250 / 1000 = 25. The test above keeps the
        // divisor above zero.
        const double inner = static_cast<double>(static_cast<int64_t>((bar.width() - 4) * elapsed / m_timeout));
        if (inner > 0)
            g.fillRect(QRectF(bar.x() + 2, bar.y() + 2, inner, bar.height() - 4), colour);
    }
}

int InfoWnd::SetStatus(const MLString& text, bool busy, bool connected, bool remote)
{
    return SetStatusCall::Post(this, text, busy, connected, remote);
}

int InfoWnd::StepProgress(int timeoutMs) { return StepProgressCall::Post(this, timeoutMs); }

int InfoWnd::StopProgress() { return StopProgressCall::Post(this); }

// Posted like the setters' calls, so the blink state changes only by way of Execute.
void InfoWnd::OnTimer(TimerEvent event) { TickCall::Post(this, event); }

void InfoWnd::Execute(MsgBase* msg)
{
    switch (msg->GetId()) {
    case TickCall::Id:
        TickCall::Unpack(msg, [&](TimerEvent& event) {
            // A tick may still be queued when its timer is no longer the current one; one that
            // does not match is dropped.
            if (m_timerEvent.Matches(event))
                OnTick();
        });
        break;
    case SetStatusCall::Id:
        SetStatusCall::Unpack(msg, [&](MLString& text, bool& busy, bool& connected, bool& remote) {
            DoSetStatus(text, busy, connected, remote);
        });
        break;
    case StepProgressCall::Id:
        StepProgressCall::Unpack(msg, [&](int& ms) { DoStepProgress(ms); });
        break;
    case StopProgressCall::Id:
        return DoStopProgress();  // no arguments to unpack
    default:
        return FrameWnd::Execute(msg);
    }
}

void InfoWnd::DoSetStatus(const MLString& text, bool busy, bool connected, bool remote)
{
    m_busy = busy;
    m_connected = connected;
    m_remote = remote;
    m_status = text;
    const std::string& key = text.GetKey();
    // The text's key picks the kind of bar: these two transfers start with one block, and any
    // other status sets 0, which leaves the bar to the time-out.
    m_position = key == "Transaction.Download" || key == "Transaction.Upload" ? BlockStep : 0;
    repaint();
    Retranslate();
}

void InfoWnd::Retranslate()
{
    QWidget* top = window();
    // The top window is told of the text unless this window is itself the top one. sendEvent
    // returns only after delivery, so the event can live on the stack.
    if (top && top != this) {
        StatusTextEvent event(m_status.Text("\n"), m_busy);
        QCoreApplication::sendEvent(top, &event);
    }
    update();
}

void InfoWnd::DoStepProgress(int timeoutMs)
{
    m_busy = true;
    m_lastStepMs = NowMs();
    m_timeout = timeoutMs;
    // Only a transfer, whose position DoSetStatus made positive, moves in blocks. When another
    // step would pass LastBlockPosition, it starts again at one block. Nothing is repainted here;
    // the next tick does that, since the state is now busy.
    if (m_position > 0)
        m_position = m_position <= LastBlockPosition - BlockStep ? m_position + BlockStep : BlockStep;
}

void InfoWnd::DoStopProgress()
{
    // m_position stays as it is; DrawContent returns before reading it while the time-out is 0 and
    // the state is not busy.
    m_timeout = 0;
    m_busy = false;
    repaint();
}

void InfoWnd::OnTick()
{
    // While busy, each tick flips the LED and also redraws the progress bar. The first idle tick
    // after a lit phase resets the flag, and later ones paint nothing.
    if (m_busy) {
        m_blink = !m_blink;
        repaint();
    } else if (m_blink) {
        m_blink = false;
        repaint();
    }
}
