// The date and time item: a panel that sets the device's clock and time
// zone. The left half shows the computer's clock (read-only, refreshed every
// second), the right half the device's clock as the console last learnt it,
// the list of time zones and two buttons: Sync copies the computer's time
// into the device, Set sends the date and time typed on the device side.
// Either runs two console transactions in a row, the time and then the zone
// offset text, which is also the item's value.
//
// The console and the timer call back from their own threads through a
// proxy that only posts into the item's window, and drops the calls once the
// item is gone.
#pragma once

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTime>
#include <QFont>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimeZone>

#include <memory>
#include <mutex>
#include <string>

#include "console/zuvoconsoleif.h"
#include "core/timerthread.h"
#include "forms/closedbox.h"
#include "forms/formitemwnd.h"
#include "forms/timezonelist.h"

class FormItemDateTime;
class FormItemLabel;

// The clock of the date and time items: the current time, the computer's
// time zone and the timer that drives the one-second tick. Tests replace it
// (FormItemDateTime::SetClock).
class DateTimeClockIf {
public:
    virtual ~DateTimeClockIf() = default;
    virtual QDateTime NowUtc() const = 0;
    virtual QTimeZone LocalZone() const = 0;
    // The timer for the tick, or null: each item then runs a timer thread of
    // its own.
    virtual TimerUserIf* Timer() = 0;
};

// The controls of the panel; each knows its panel (the button also its kind).
// A button's text is that of its text key in the language now: a language
// switch repaints every window, and the button takes the new text then.
class DateTimeButton : public QPushButton {
public:
    DateTimeButton(FormItemDateTime* owner, int kind, const char* textKey, QWidget* parent)
        : QPushButton(parent), m_owner(owner), m_kind(kind), m_textKey(textKey)
    {
        FollowLanguage();
    }
    FormItemDateTime* Owner() const { return m_owner; }
    int Kind() const { return m_kind; }
    // Takes the text of the key in the language now.
    void FollowLanguage();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FormItemDateTime* m_owner;
    int m_kind;
    const char* m_textKey;
};

// A month calendar at the size its month and day names need, in the
// locale it is shown in (its size follows a change of the locale). A locale
// with another first day of the week moves every day to another column, but
// the calendar keeps its highlighted cell where it was: after a change of the
// locale the selected date's cell is highlighted again.
class FormItemMonthControl : public QCalendarWidget {
public:
    FormItemMonthControl(FormItemDateTime* owner, QWidget* parent) : QCalendarWidget(parent), m_owner(owner) { }
    FormItemDateTime* Owner() const { return m_owner; }
    // Takes the size the texts of its locale need.
    void Fit();

protected:
    void changeEvent(QEvent* event) override;

private:
    void HighlightSelectedDate();

    FormItemDateTime* m_owner;
};

class FormItemTimeControl : public QTimeEdit {
public:
    FormItemTimeControl(FormItemDateTime* owner, QWidget* parent) : QTimeEdit(parent), m_owner(owner) { }
    FormItemDateTime* Owner() const { return m_owner; }

private:
    FormItemDateTime* m_owner;
};

// The time zones; a zone's name longer than the closed box ends after its
// last whole word, and the pointer shows it whole.
class DateTimeComboBox : public WordCutBox<QComboBox> {
public:
    DateTimeComboBox(FormItemDateTime* owner, QWidget* parent) : WordCutBox<QComboBox>(parent), m_owner(owner) { }
    FormItemDateTime* Owner() const { return m_owner; }

private:
    FormItemDateTime* m_owner;
};

// The item's console user and timer listener, called in the console's and
// the timer's threads: each call becomes a message for the item's window
// while the item lives; once detached, calls are dropped.
class DateTimeItemProxy : public ZuvoConsoleUserAdaptor<0>, public TimerListenerIf {
public:
    explicit DateTimeItemProxy(FormItemDateTime* owner) : m_owner(owner) { }

    // The item is going: waits for a call under way, then drops all others.
    void Detach();

    void OnTimer(TimerEvent event) override;
    void OnTransactionFailed(MLString title, ErrorFrame frame) override;
    void OnLoggedIn(ErrorFrame frame) override;
    void OnTimeSet(ErrorFrame frame) override;
    void OnSet(ErrorFrame frame) override;

private:
    template <class F>
    void Forward(F post);

    std::mutex m_lock;
    FormItemDateTime* m_owner;  // null once detached
};

class FormItemDateTime : public FormItemWnd<QWidget> {
public:
    static constexpr int KindSync = 1;
    static constexpr int KindSet = 2;
    static constexpr int TickMs = 1000;

    // Reads the time zones of the database and selects the computer's.
    FormItemDateTime(FormItemRow* row, const FormItem& item);
    ~FormItemDateTime() override;

    // Replaces the clock of items created from now on; null restores the
    // system's clock.
    static void SetClock(DateTimeClockIf* clock);

    void Create(const formgeometry::Rect& rect, QWidget* parent, int& next,
                const std::vector<FormItemWndBase*>& windows) override;
    // Sets the button texts again and moves the panel to the row's left edge.
    void Place(formgeometry::Rect& rect, const QPoint& origin, const std::vector<FormItemWndBase*>& windows) override;
    std::string GetText(bool) override { return m_value; }
    // Selects the first zone whose display name holds the offset text; a text
    // that is no offset text, or that no name holds, becomes the value as it
    // is with no zone selected; an empty text changes nothing.
    void SetText(const std::string& text) override;
    // The project's empty text stays the value, no zone chosen, until the
    // user chooses one.
    void SetStoredEmpty() override;

    void Execute(MsgBase* msg) override;

    // The offset text of the chosen zone (the computer's zone when none is
    // chosen); it becomes the value.
    std::string ChosenOffsetText();

    // --- for the form's tests and the review picture
    const TimeZoneList& Zones() const { return m_zones; }
    ZuvoConsoleUserIf* ConsoleUser() const { return m_proxy.get(); }
    TimerListenerIf* TimerListener() const { return m_proxy.get(); }
    bool IsBusy() const { return m_busy; }
    FormItemMonthControl* PcCalendar() const { return m_pcCalendar; }
    FormItemMonthControl* DeviceCalendar() const { return m_deviceCalendar; }
    FormItemTimeControl* PcTime() const { return m_pcTime; }
    FormItemTimeControl* DeviceTime() const { return m_deviceTime; }
    DateTimeComboBox* ZoneList() const { return m_zoneList; }
    // The captions: computer, computer's zone, Sync, device.
    FormItemLabel* Label(int i) const { return m_labels[i]; }
    DateTimeButton* SyncButton() const { return m_syncButton; }
    DateTimeButton* SetButton() const { return m_setButton; }
    // The item's own timer thread; null when the clock lends the timer.
    TimerThread* OwnTimerThread() const { return m_timerThread; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Stage { None, Time, Zone };

    void CreateControls();
    void StartTimer();
    void StopTimer();

    void OnTick();
    void OnButton(int kind);
    void OnZoneChosen();
    void OnUserEdit();
    // Takes the date and time to send and begins the time transaction; false
    // when nothing was sent.
    bool SendTime(bool pc);
    void SendZone();
    void OnTimeSet(const ErrorFrame& frame, bool failed);
    void OnZoneSet(const ErrorFrame& frame);
    void OnLoginResult(const ErrorFrame& frame);
    bool BeginTransaction(ZuvoConsoleIf* console, const char* title);
    // Ends the transaction the item holds, none other.
    void EndHeldTransaction();
    void EndChain();

    ZuvoConsoleIf* Console() const;
    bool DeviceControlsFocused() const;
    const TimeZoneInfo& ChosenTzi() const;
    QDateTime LocalNow() const;

    DateTimeClockIf* m_clock;
    TimeZoneList m_zones;
    TimeZoneInfo m_pcTzi;
    std::string m_pcZoneName;
    std::unique_ptr<DateTimeItemProxy> m_proxy;
    TimerThread* m_timerThread = nullptr;
    TimerUserIf* m_timerUser = nullptr;
    TimerEvent m_timerEvent;

    FormItemMonthControl* m_pcCalendar = nullptr;
    FormItemMonthControl* m_deviceCalendar = nullptr;
    FormItemTimeControl* m_pcTime = nullptr;
    FormItemTimeControl* m_deviceTime = nullptr;
    FormItemLabel* m_labels[4] = {};
    DateTimeButton* m_syncButton = nullptr;
    DateTimeButton* m_setButton = nullptr;
    DateTimeComboBox* m_zoneList = nullptr;

    std::string m_value = "+0000";
    std::string m_lastDeviceZone = "+0000";
    QFont m_font;
    bool m_refreshCalendar = true;
    bool m_busy = false;
    Stage m_stage = Stage::None;
    ZuvoConsoleIf* m_heldConsole = nullptr;  // the console whose transaction the item holds
    bool m_userEdited = false;               // the device side holds a time the user typed
    bool m_updating = false;                 // the item itself writes the controls
    bool m_destroying = false;
};
