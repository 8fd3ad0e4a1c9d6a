/*
 * Shows the PC's clock and a device's clock side by side and sends a date, time and zone to the
 * device. The timer and the console call a proxy, which posts each call as a message to the item;
 * Execute hands these to the handlers, so the controls are touched in message handling and not in
 * the callbacks. A button press starts a chain: SendTime, the answer in OnTimeSet, SendZone, the
 * answer in OnZoneSet, with a transaction of its own for each request. m_busy and m_stage tell
 * whether a chain runs and which answer it waits for, and every way out must reach EndChain, or
 * the buttons stay without effect.
 */
#include "forms/formitemdatetime.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <atomic>

#include "core/messages.h"
#include "forms/formitemlabel.h"
#include "forms/formitemrow.h"
#include "forms/formwnd.h"
#include "shell/fonts.h"
#include "shell/textstyle.h"

namespace {

// The callbacks, as messages for the item's window.
using TickCall = Call<183, TimerEvent>;
using TimeSetCall = Call<184, ErrorFrame>;
using ZoneSetCall = Call<185, ErrorFrame>;
using TransactionFailedCall = Call<186, MLString, ErrorFrame>;
using LoggedInCall = Call<187, ErrorFrame>;

// Where SendZone writes the offset text of the chosen zone on the device.
constexpr const char* kTimeZonePath = "/USER/USER/TimeZone";
constexpr const char* kTimeFormat = "HH:mm:ss";
// The two login results that end a running chain; OnLoginResult lets other codes pass and goes on
// waiting.
constexpr int kLoginRefused = -1098;
constexpr int kNoModemConnection = -2095;
const QColor kTitleBackground(0xFF, 0xFF, 0xAB);
const QColor kFrameColour(0x88, 0x88, 0x44);
// Both frames are in the panel's own coordinates, as are the control positions in CreateControls:
// the PC half spans x 15 to 255 and the device half 395 to 635, with the sync label and button
// between them at 265 to 385. Moving a frame means moving its controls too.
const QRect kPcFrame(15, 30, 240, 305);
const QRect kDeviceFrame(395, 30, 240, 305);
// The item font of the zone list and the Set button; the calendars take a
// smaller one, so that their minimum size stays inside their half.
constexpr int kItemFontHeight = 14;
constexpr int kCalendarFontHeight = 12;

// The clock used when none was set. Its null Timer() makes StartTimer run a timer thread of the
// item's own.
class SystemDateTimeClock : public DateTimeClockIf {
public:
    QDateTime NowUtc() const override { return QDateTime::currentDateTimeUtc(); }
    QTimeZone LocalZone() const override { return QTimeZone::systemTimeZone(); }
    TimerUserIf* Timer() override { return nullptr; }
};

// Null stands for the system clock. The pointer is not owned, and an item reads it once, in its
// constructor, so a clock set here must outlive the items made while it was set.
std::atomic<DateTimeClockIf*> g_clock{nullptr};

DateTimeClockIf* CurrentClock()
{
    static SystemDateTimeClock system;
    DateTimeClockIf* clock = g_clock.load();
    return clock ? clock : &system;
}

// A rectangle given by its edges (right and bottom exclusive).
QRect Edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// Set takes the time first and then day, month, year, the reverse of the order QDate's constructor
// uses in ToQDate.
_datetime_t ToDateTime(const QDate& date, const QTime& time)
{
    _datetime_t t;
    t.Set(time.hour(), time.minute(), time.second(), date.day(), date.month(), date.year());
    return t;
}

QDate ToQDate(const _date_t& date) { return QDate(date.Year(), date.Month(), date.Day()); }
QTime ToQTime(const _time_t& time) { return QTime(time.Hour(), time.Minute(), time.Second()); }

// The item writes its own controls: their change signals are no user edits.
class Updating {
public:
    // The old value is restored rather than false, so that a guard inside another one does not end
    // the outer one early.
    explicit Updating(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~Updating() { m_flag = m_old; }

private:
    bool& m_flag;
    bool m_old;
};

void SetUpCalendar(QCalendarWidget* calendar)
{
    QFont font = UiFont(kCalendarFontHeight);
    calendar->setFont(font);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    // The title bar is reachable only by the object name Qt gives it inside the calendar; if it is
    // not found, the title just keeps its standard colours.
    if (QWidget* title = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) {
        QPalette palette = title->palette();
        palette.setColor(QPalette::Highlight, kTitleBackground);
        palette.setColor(QPalette::HighlightedText, Qt::black);
        palette.setColor(QPalette::Window, kTitleBackground);
        title->setPalette(palette);
        title->setAutoFillBackground(true);
    }
}

}  // namespace

// ------------------------------------------------------------------- calendar

void FormItemMonthControl::Fit()
{
    // The calendar's own minimum leaves a day's name as wide as its column
    // less the cell's margins cut ("Mo." in German): each column takes the
    // widest name with its margins.
    QSize size = minimumSizeHint();
    // Seven columns are enough because SetUpCalendar hides the week numbers. With a widest name of
    // 20 pixels and a focus margin of 2, the margins are 2 * (2 + 1) = 6 and the width is at least
    // 7 * (20 + 6 + 1) = 189.
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int day = 1; day <= 7; ++day)
        widest = std::max(widest, metrics.horizontalAdvance(locale().dayName(day, QLocale::ShortFormat)));
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    size.setWidth(std::max(size.width(), 7 * (widest + margins + 1)));
    resize(size);
}

void FormItemMonthControl::HighlightSelectedDate()
{
    // Selecting the date again moves the highlight to its cell (the calendar
    // skips it only when the highlighted cell is the date's already); the
    // month shown stays, and the date is no new choice of the user's.
    const QSignalBlocker quiet(this);
    // setSelectedDate turns the calendar to the month of the date, so the page the user had
    // browsed to is noted first and put back afterwards.
    const int year = yearShown();
    const int month = monthShown();
    setSelectedDate(selectedDate());
    if (yearShown() != year || monthShown() != month)
        setCurrentPage(year, month);
}

void FormItemMonthControl::changeEvent(QEvent* event)
{
    // The base class goes first, so that the calendar has taken over the new locale or font before
    // the highlight is moved and the columns are measured.
    QCalendarWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        HighlightSelectedDate();
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::FontChange)
        Fit();
}

// ------------------------------------------------------------------- proxy

template <class F>
void DateTimeItemProxy::Forward(F post)
{
    // The lock is held during the post as well as the check. Detach therefore waits for a post
    // already under way, and once it has returned no call reaches the owner through the proxy.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_owner)
        post(m_owner);
}

void DateTimeItemProxy::Detach()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_owner = nullptr;
}

void DateTimeItemProxy::OnTimer(TimerEvent event)
{
    // The event travels with the message so that Execute can tell a tick of the current timer from
    // a late one of an earlier start.
    Forward([&](FormItemDateTime* owner) { TickCall::Post(owner, event); });
}

void DateTimeItemProxy::OnTransactionFailed(MLString title, ErrorFrame frame)
{
    Forward([&](FormItemDateTime* owner) { TransactionFailedCall::Post(owner, title, frame); });
}

void DateTimeItemProxy::OnLoggedIn(ErrorFrame frame)
{
    Forward([&](FormItemDateTime* owner) { LoggedInCall::Post(owner, frame); });
}

void DateTimeItemProxy::OnTimeSet(ErrorFrame frame)
{
    Forward([&](FormItemDateTime* owner) { TimeSetCall::Post(owner, frame); });
}

void DateTimeItemProxy::OnSet(ErrorFrame frame)
{
    Forward([&](FormItemDateTime* owner) { ZoneSetCall::Post(owner, frame); });
}

// -------------------------------------------------------------------- item

void FormItemDateTime::SetClock(DateTimeClockIf* clock) { g_clock.store(clock); }

// Reads the zone records for the current UTC year and looks up the PC's zone among them by its
// key. Without a match the rules are derived from Qt's zone and m_pcZoneName stays empty: the PC
// half then shows no zone name and CreateControls selects nothing in the list. All this must come
// before CreateControls, which uses the zones, the name and the font.
FormItemDateTime::FormItemDateTime(FormItemRow* row, const FormItem&)
    : FormItemWnd<QWidget>(row), m_clock(CurrentClock()), m_proxy(std::make_unique<DateTimeItemProxy>(this))
{
    const int year = m_clock->NowUtc().date().year();
    const QTimeZone pcZone = m_clock->LocalZone();
    m_zones = timezones::ReadTimeZones(year);
    if (const TimeZoneRecord* pc = timezones::FindByKey(m_zones, pcZone.id())) {
        m_pcZoneName = pc->displayName;
        m_pcTzi = pc->tzi;
    } else {
        m_pcTzi = timezones::RecordFromZone(pcZone, year).tzi;
    }
    m_font = QFont(QString::fromLatin1(kUiFontFamily));
    m_font.setPixelSize(kItemFontHeight);
    CreateControls();
}

FormItemDateTime::~FormItemDateTime()
{
    // Calls still on their way find the proxy detached, and window calls run
    // while the item waits below find it going.
    m_destroying = true;
    // Detaching comes first, so that nothing new is posted while the timer is stopped. The proxy
    // object itself must still exist for the two calls after it, which name it to the timer and to
    // the console.
    m_proxy->Detach();
    StopTimer();
    EndHeldTransaction();
}

void FormItemDateTime::CreateControls()
{
    // Qt does not clear the background for an opaque widget; paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);

    static const char* const kLabelKeys[]
        = {"FormItem.DateTime.CPU", nullptr, "FormItem.DateTime.SyncLabel", "FormItem.DateTime.Modem"};
    static const QRect kLabelRects[]
        = {Edges(30, 25, 130, 50), Edges(30, 50, 245, 70), Edges(265, 60, 385, 90), Edges(410, 25, 510, 50)};
    // The entry without a key is the PC's zone name, shown as plain text. QRect::right() and
    // bottom() are inclusive, so the 1 is added to get the edges back: Edges(30, 25, 130, 50) has
    // right() 129 and the label is given 130.
    for (int i = 0; i < 4; ++i) {
        const QRect& r = kLabelRects[i];
        auto* label = new FormItemLabel;
        const MLString name = kLabelKeys[i] ? MLString(kLabelKeys[i]) : MLString(std::string(), m_pcZoneName);
        label->Create(name, m_row, {r.left(), r.top(), r.right() + 1, r.bottom() + 1}, this, -1);
        label->SetAlignment(TextStyle::AlignNear, TextStyle::AlignNear);
        label->SetNoColon(!kLabelKeys[i]);  // a zone name is no caption
        m_labels[i] = label;
    }

    m_pcCalendar = new FormItemMonthControl(this, this);
    SetUpCalendar(m_pcCalendar);
    m_pcCalendar->Fit();
    m_pcCalendar->move(40, 95);
    // The PC half is for display only; OnTick writes it.
    m_pcCalendar->setEnabled(false);

    m_pcTime = new FormItemTimeControl(this, this);
    m_pcTime->setDisplayFormat(QString::fromLatin1(kTimeFormat));
    m_pcTime->setGeometry(Edges(30, 265, 245, 290));
    m_pcTime->setEnabled(false);

    m_syncButton = new DateTimeButton(this, KindSync, "FormItem.DateTime.SyncButton", this);
    m_syncButton->setGeometry(Edges(265, 100, 385, 124));

    m_zoneList = new DateTimeComboBox(this, this);
    m_zoneList->setFont(m_font);
    // One list entry per record, in record order and without sorting: ChosenTzi and SetText use
    // the list index as an index into m_zones.
    for (const TimeZoneRecord& r : m_zones)
        m_zoneList->addItem(QString::fromLatin1(r.displayName.c_str()));
    m_zoneList->setGeometry(410, 50, 215, std::min(30, m_zoneList->sizeHint().height()));
    m_zoneList->setMaxVisibleItems(20);
    if (!m_pcZoneName.empty())
        m_zoneList->setCurrentIndex(m_zoneList->findText(QString::fromLatin1(m_pcZoneName.c_str())));

    m_deviceCalendar = new FormItemMonthControl(this, this);
    SetUpCalendar(m_deviceCalendar);
    m_deviceCalendar->Fit();
    m_deviceCalendar->move(420, 95);

    m_deviceTime = new FormItemTimeControl(this, this);
    m_deviceTime->setDisplayFormat(QString::fromLatin1(kTimeFormat));
    m_deviceTime->setGeometry(Edges(410, 265, 625, 290));

    m_setButton = new DateTimeButton(this, KindSet, "FormItem.DateTime.SetTimeButton", this);
    m_setButton->setFont(m_font);
    m_setButton->setGeometry(Edges(410, 295, 625, 319));

    // Until the console knows the device's time there is nothing to set.
    m_deviceTime->setEnabled(false);
    // The zone list stays usable meanwhile, since a zone can be chosen before the device's time is
    // known.
    m_syncButton->setEnabled(false);
    m_setButton->setEnabled(false);

    {
        // Only the dates and the PC's time are filled in here; the device's time is written by the
        // first tick that knows it, or by the sync button.
        Updating guard(m_updating);
        const QDateTime now = LocalNow();
        m_pcCalendar->setSelectedDate(now.date());
        m_pcTime->setTime(now.time());
        m_deviceCalendar->setSelectedDate(now.date());
    }

    // Mouse events go to the inner widgets, such as the calendar's table or the time field's line
    // edit, and not to the control around them, so the filter is installed on the children too.
    // Children created later would not be covered.
    for (QWidget* control : std::initializer_list<QWidget*>{m_pcCalendar, m_deviceCalendar, m_pcTime, m_deviceTime}) {
        control->installEventFilter(this);
        for (QWidget* child : control->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    QObject::connect(m_syncButton, &QPushButton::clicked, [this] { OnButton(KindSync); });
    QObject::connect(m_setButton, &QPushButton::clicked, [this] { OnButton(KindSet); });
    // activated is emitted for a choice by the user and not for setCurrentIndex, so SetText does
    // not end up in OnZoneChosen. The two signals connected below also come when the program
    // writes the control, which is why those writes are wrapped in Updating.
    QObject::connect(m_zoneList, &QComboBox::activated, [this](int) { OnZoneChosen(); });
    QObject::connect(m_deviceTime, &QTimeEdit::timeChanged, [this](QTime) { OnUserEdit(); });
    QObject::connect(m_deviceCalendar, &QCalendarWidget::selectionChanged, [this] { OnUserEdit(); });
}

// Runs from paintEvent as well as from Place, so a change of language shows at the next repaint.
// The text is set only when it differs: setting it asks for another paint, and that one then finds
// nothing to do.
void DateTimeButton::FollowLanguage()
{
    const QString shown = QString::fromLatin1(MLString(m_textKey).Text("\n").c_str());
    if (text() != shown)
        setText(shown);
}

void DateTimeButton::paintEvent(QPaintEvent* event)
{
    FollowLanguage();
    QPushButton::paintEvent(event);
}

// The panel takes a single control id, whatever the number of its controls. Place changes the
// rectangle it is given, hence the copy, and the timer starts only once the panel has its parent
// and position.
void FormItemDateTime::Create(const formgeometry::Rect& rect, QWidget* parent, int& next,
                              const std::vector<FormItemWndBase*>& windows)
{
    setParent(parent);
    setProperty("controlId", next++);
    formgeometry::Rect r = rect;
    Place(r, QPoint(formgeometry::ItemOrigin, rect.top), windows);
    StartTimer();
    show();
}

void FormItemDateTime::Place(formgeometry::Rect& rect, const QPoint& origin, const std::vector<FormItemWndBase*>&)
{
    m_syncButton->FollowLanguage();
    m_setButton->FollowLanguage();
    // The row reserves no caption for the panel: it starts at the row's left
    // edge, and the row's width is measured from where it really lies.
    rect.Offset(-origin.x(), 0);
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

// Starts the ticks once; a second call while they run does nothing. The clock's own timer is
// preferred, and m_timerThread is set only when the item had to make a thread, which StopTimer
// relies on to know what it must release. If the thread cannot be created or started, m_timerUser
// stays null and the panel works without ticks.
void FormItemDateTime::StartTimer()
{
    if (m_timerUser)
        return;
    m_timerUser = m_clock->Timer();
    if (!m_timerUser) {
        if (TimerThread::Create(m_timerThread, 0) != 0)
            return;
        if (m_timerThread->StartAndWait(false) != 0) {
            m_timerThread->Release();
            m_timerThread = nullptr;
            return;
        }
        m_timerUser = m_timerThread;
    }
    m_timerUser->StartTimer(m_proxy.get(), m_timerEvent.Next(0), TickMs, 0);
}

// May be called with no timer running. The timer is cancelled and m_timerUser cleared before the
// thread goes, because both pointers may name the same object.
void FormItemDateTime::StopTimer()
{
    if (m_timerUser)
        m_timerUser->StopTimer(m_proxy.get(), m_timerEvent.Id());
    m_timerUser = nullptr;
    if (m_timerThread) {
        // Stop(true) has joined the thread whatever it returns: 1 only says
        // that its loop had already ended or its quit was on the way.
        m_timerThread->Stop(true);
        m_timerThread->Release();
        m_timerThread = nullptr;
    }
}

// Selects the first zone, in record order, whose display name contains the search text made from
// the value; zones that share an offset cannot be told apart this way. The value keeps the text as
// given, not the zone's name. An empty text changes neither the value nor the selection;
// SetStoredEmpty is the call that clears them.
void FormItemDateTime::SetText(const std::string& text)
{
    const std::string search = timezones::OffsetSearchText(text);
    for (size_t i = 0; i < m_zones.size() && !search.empty(); ++i) {
        const std::string& name = m_zones[i].displayName;
        if (!name.empty() && name.find(search) != std::string::npos) {
            m_zoneList->setCurrentIndex(static_cast<int>(i));
            m_refreshCalendar = true;
            m_value = text;
            return;
        }
    }
    // A zone text that selects no zone (read from a project) stays the value
    // as it came: the list shows no zone until the user chooses one.
    if (text.empty())
        return;
    if (m_zoneList)
        m_zoneList->setCurrentIndex(-1);
    m_value = text;
}

void FormItemDateTime::SetStoredEmpty()
{
    if (m_zoneList)
        m_zoneList->setCurrentIndex(-1);
    m_value.clear();
}

// With no zone selected, the PC's own rules stand in, so there is a result in every case.
const TimeZoneInfo& FormItemDateTime::ChosenTzi() const
{
    // The list holds the records' display names in record order.
    const int chosen = m_zoneList->currentIndex();
    return chosen >= 0 && chosen < static_cast<int>(m_zones.size()) ? m_zones[chosen].tzi : m_pcTzi;
}

// Also stores the text as the item's value; OnZoneChosen calls it for that effect alone. The text
// comes from the bias only, while SendTime converts with the whole record.
std::string FormItemDateTime::ChosenOffsetText()
{
    m_value = timezones::OffsetText(ChosenTzi().bias);
    return m_value;
}

QDateTime FormItemDateTime::LocalNow() const { return m_clock->NowUtc().toTimeZone(m_clock->LocalZone()); }

ZuvoConsoleIf* FormItemDateTime::Console() const { return m_row ? m_row->GetConsole() : nullptr; }

// The focus usually sits in an inner widget of the time field or calendar, so descendants count as
// well as the controls themselves.
bool FormItemDateTime::DeviceControlsFocused() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus
        && (m_deviceTime->isAncestorOf(focus) || focus == m_deviceTime || focus == m_deviceCalendar
            || m_deviceCalendar->isAncestorOf(focus));
}

// Receives what the proxy posted. A failed transaction is handled by OnTimeSet too, with its flag
// set, whichever of the two requests it belonged to.
void FormItemDateTime::Execute(MsgBase* msg)
{
    if (m_destroying)
        return;
    switch (msg->GetId()) {
    case TickCall::Id:
        TickCall::Unpack(msg, [&](TimerEvent& event) {
            if (m_timerEvent.Matches(event))
                OnTick();
        });
        break;
    case TimeSetCall::Id:
        TimeSetCall::Unpack(msg, [&](ErrorFrame& frame) { OnTimeSet(frame, false); });
        break;
    case ZoneSetCall::Id:
        ZoneSetCall::Unpack(msg, [&](ErrorFrame& frame) { OnZoneSet(frame); });
        break;
    case TransactionFailedCall::Id:
        TransactionFailedCall::Unpack(msg, [&](MLString&, ErrorFrame& frame) { OnTimeSet(frame, true); });
        break;
    case LoggedInCall::Id:
        LoggedInCall::Unpack(msg, [&](ErrorFrame& frame) { OnLoginResult(frame); });
        break;
    default:
        return;
    }
}

// The PC's clock is brought up to date at every tick, even when the rest is skipped. The device
// half is left alone, with its enabled states, while the user is in it or the panel is hidden.
void FormItemDateTime::OnTick()
{
    Updating guard(m_updating);
    const QDateTime now = LocalNow();
    m_pcCalendar->setSelectedDate(now.date());
    m_pcTime->setTime(now.time());
    if (DeviceControlsFocused())
        return;  // the user is typing
    ZuvoConsoleIf* console = Console();
    if (!m_row || !m_row->GetForm() || !console)
        return;
    if (!isVisible())
        return;  // a hidden form does not keep the console waiting every second

    bool known = false;
    _datetime_t device;
    std::string zone;
    // A failed query counts as an unknown time, which disables the time field and both buttons
    // below until a later tick succeeds.
    if (console->GetDeviceTime(known, device, zone) != 0)
        known = false;
    if (known) {
        // The calendar is not written at every tick, so that a date the user looks at is not
        // pulled away. A new day on the device has to ask for it: 00:00:00 and 00:00:01 both
        // count, in case a tick misses the first second, while 00:00:02 does not.
        if (device.time.Hour() == 0 && device.time.Minute() == 0 && device.time.Second() <= 1)
            m_refreshCalendar = true;
        // A time the user typed stays until Set has taken it.
        if (!m_userEdited) {
            if (m_refreshCalendar) {
                m_deviceCalendar->setSelectedDate(ToQDate(device.date));
                m_refreshCalendar = false;
            }
            m_deviceTime->setTime(ToQTime(device.time));
        }
        // Only a zone that differs from the last one read is applied; otherwise each tick would
        // undo the user's choice in the list. When SetText finds the zone it also marks the
        // calendar for refresh, which takes effect at the next tick since the calendar was handled
        // above.
        if (zone != m_lastDeviceZone) {
            m_lastDeviceZone = zone;
            SetText(zone);
        }
    }
    m_deviceTime->setEnabled(known);
    m_syncButton->setEnabled(known);
    m_setButton->setEnabled(known);
    m_zoneList->setEnabled(true);
}

void FormItemDateTime::OnUserEdit()
{
    if (!m_updating)
        m_userEdited = true;
}

// The choice is only stored here. The form hears of a change in OnZoneSet, after the device has
// accepted it.
void FormItemDateTime::OnZoneChosen()
{
    ChosenOffsetText();
    if (m_row)
        m_row->OnFocus();
}

// m_busy stays set from the press until EndChain, so presses during a running chain only move the
// focus. For the sync button the device controls first take the PC's date and time, and the edit
// mark is dropped so that later ticks may write them again.
void FormItemDateTime::OnButton(int kind)
{
    if (m_row)
        m_row->OnFocus();
    if (m_busy)
        return;
    m_busy = true;
    if (kind == KindSync) {
        {
            Updating guard(m_updating);
            const QDateTime now = LocalNow();
            m_deviceCalendar->setSelectedDate(now.date());
            m_deviceTime->setTime(now.time());
        }
        m_userEdited = false;
    }
    if (!SendTime(kind == KindSync))
        EndChain();
}

// True means a request is on its way and its answer will continue the chain; on false no
// transaction is held and the caller must call EndChain.
bool FormItemDateTime::SendTime(bool pc)
{
    if (!m_row || !m_row->GetForm())
        return false;
    ZuvoConsoleIf* console = Console();
    if (!console) {
        m_refreshCalendar = true;
        return false;  // nothing was sent: the mark must not stay on
    }
    _datetime_t time = ToDateTime(m_deviceCalendar->selectedDate(), m_deviceTime->time());
    if (pc) {
        // For the sync button the time sent is UTC converted by the rules of the zone chosen for
        // the device, not the PC's local time shown in the controls. At 12:00 UTC, a device zone
        // one hour ahead without daylight time gets 13:00, even from a PC that shows 14:00.
        const QDateTime utc = m_clock->NowUtc().toUTC();
        time = timezones::LocalTime(ChosenTzi(), ToDateTime(utc.date(), utc.time()));
    }
    // text key: Transaction.SetDateTime
    if (!BeginTransaction(console, "Transaction.SetDateTime"))
        return false;
    // Set before the request goes out, because OnTimeSet drops an answer that finds no stage.
    m_stage = Stage::Time;
    if (console->SetTime(time) != 0) {
        EndHeldTransaction();
        return false;
    }
    // The device's clock is to be shown again from here on: the next ticks may overwrite the typed
    // time, and the calendar follows once.
    m_userEdited = false;
    m_refreshCalendar = true;
    return true;
}

// The second half of the chain, run after the time was accepted and its transaction ended. It
// returns nothing, so unlike SendTime it calls EndChain itself when the request cannot be made.
void FormItemDateTime::SendZone()
{
    ZuvoConsoleIf* console = Console();
    const std::string zone = ChosenOffsetText();
    // text key: Transaction.SetTimeZone
    if (!console || !BeginTransaction(console, "Transaction.SetTimeZone")) {
        EndChain();
        return;
    }
    m_stage = Stage::Zone;
    if (console->Set(kTimeZonePath, zone) != 0) {
        EndHeldTransaction();
        EndChain();
    }
}

// True only when the console granted the transaction; an error or a busy console leaves nothing
// held. The console is remembered so that the transaction is ended on the same one, even if the
// row has another by then.
bool FormItemDateTime::BeginTransaction(ZuvoConsoleIf* console, const char* title)
{
    bool busy = false;
    if (console->BeginTransaction(m_proxy.get(), MLString(title), busy) != 0 || busy)
        return false;
    m_heldConsole = console;
    return true;
}

// Does nothing when no transaction is held, so it can be called on any path. The pointer is
// cleared before the call, so that a nested call during EndTransaction does not end it a second
// time.
void FormItemDateTime::EndHeldTransaction()
{
    ZuvoConsoleIf* console = m_heldConsole;
    m_heldConsole = nullptr;
    if (console)
        console->EndTransaction(m_proxy.get());
}

// Lets the buttons work again. It does not end a transaction: a caller that holds one calls
// EndHeldTransaction first.
void FormItemDateTime::EndChain()
{
    m_stage = Stage::None;
    m_busy = false;
}

// A success counts only while the time request is open; a failure counts in either stage, since a
// transaction can fail during the zone request too. The time's transaction is ended before
// SendZone begins the next, and m_busy stays on between the two.
void FormItemDateTime::OnTimeSet(const ErrorFrame& frame, bool failed)
{
    // Answers to no request of the item's (or of one it has given up) are
    // not its business.
    if (m_stage == Stage::None || (!failed && m_stage != Stage::Time))
        return;
    EndHeldTransaction();
    if (!failed && frame.ErrNo == 0)
        SendZone();
    else
        EndChain();
}

void FormItemDateTime::OnZoneSet(const ErrorFrame& frame)
{
    if (m_stage != Stage::Zone)
        return;
    EndHeldTransaction();
    // Only a zone the device took is a change of the item.
    if (frame.ErrNo == 0 && m_row && m_row->GetForm() && Console())
        m_row->GetForm()->OnItemChanged(&m_row->GetItem());
    EndChain();
}

void FormItemDateTime::OnLoginResult(const ErrorFrame& frame)
{
    if (m_stage == Stage::None)
        return;
    if (frame.ErrNo == kLoginRefused || frame.ErrNo == kNoModemConnection) {
        EndHeldTransaction();
        EndChain();
    }
}

// ------------------------------------------------------------ window events

bool FormItemDateTime::eventFilter(QObject* watched, QEvent* event)
{
    // Hands the focus to the row on a click in any watched control and lets the event go on to its
    // widget. In the calendars, a release at or beyond the left or top edge of the widget does not
    // count; the position is relative to the widget that got the event.
    if (event->type() == QEvent::MouseButtonRelease && m_row) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool calendar = watched == m_pcCalendar || watched == m_deviceCalendar
            || m_pcCalendar->isAncestorOf(static_cast<QWidget*>(watched))
            || m_deviceCalendar->isAncestorOf(static_cast<QWidget*>(watched));
        if (!calendar || (mouse->position().x() > 0 && mouse->position().y() > 0))
            m_row->OnFocus();
    }
    return FormItemWnd<QWidget>::eventFilter(watched, event);
}

void FormItemDateTime::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.fillRect(rect(), Qt::white);
    g.setPen(QPen(kFrameColour, 1));
    // A one-pixel pen draws one pixel further right and down than the rectangle's size, so the
    // size is cut by one: the PC frame of width 240 then covers x 15 to 254.
    g.drawRect(kPcFrame.adjusted(0, 0, -1, -1));
    g.drawRect(kDeviceFrame.adjusted(0, 0, -1, -1));
}

void FormItemDateTime::focusInEvent(QFocusEvent* event)
{
    // Getting the focus brings the panel back to the device's state: the next tick that reads it
    // reloads the date, unless the user has edited it, and the zone.
    m_refreshCalendar = true;
    m_lastDeviceZone.clear();  // the device's zone is applied again at the next tick
    FormItemWnd<QWidget>::focusInEvent(event);
}

void FormItemDateTime::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (m_row)
        m_row->OnFocus();
    // A click on the bare panel puts the cursor into the device's time, and from then on OnTick
    // leaves the device half alone until the focus moves away.
    m_deviceTime->setFocus(Qt::MouseFocusReason);
}
