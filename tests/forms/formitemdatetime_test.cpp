// The date and time item in a form: the clock tick against a recording
// console, Sync and Set with their two transactions, every way the chain
// ends, the zone list and the item's value, and what the panel paints.
// The clock is a fixed one (year and zones pinned), the tick is fired by
// hand, and the console's answers come from a thread of their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define NALO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NALO_TEST_ASAN 1
#endif
#endif
#ifdef NALO_TEST_ASAN
// The sanitizer's runtime: whether the block is allocated and not yet freed.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#endif

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "forms/formitemdatetime.h"
#include "forms/formitemlabel.h"
#include "shell/mldialog.h"
#include "tests/forms/fakeconsole.h"
#include "tests/forms/formtest_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/hangguard.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::FakeConsole;
using formtest::Flush;
using formtest::FromConsoleThread;
using formtest::HostedForm;
using Lines = std::vector<std::string>;

const char* const kClockForm = "<FormDef Id='DeviceTime'>"
                               "<FormGroup Id='Clock' Name='Date and time' Help='The clock of the modem.'>"
                               " <FormItem Id='TimeZone' Name='Time zone' Type='DateTime'/>"
                               "</FormGroup></FormDef>";

_datetime_t At(int year, int month, int day, int hour, int minute, int second = 0)
{
    _datetime_t t;
    t.Set(hour, minute, second, day, month, year);
    return t;
}

// A timer that only remembers who listens; the test fires the tick.
class HandTimer : public TimerUserIf {
public:
    int StartTimer(TimerListenerIf* listener, TimerEvent event, int, int) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_listener = listener;
        m_event = event;
        return 0;
    }
    int StopTimer(TimerListenerIf* listener, int) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (listener == m_listener)
            m_listener = nullptr;
        return 0;
    }
    // One expiry, from the timer's own thread as the timer thread does.
    void Fire()
    {
        TimerListenerIf* listener;
        TimerEvent event;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            listener = m_listener;
            event = m_event;
        }
        if (listener)
            FromConsoleThread([&] { listener->OnTimer(event); });
    }
    bool HasListener()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_listener != nullptr;
    }

private:
    std::mutex m_mutex;
    TimerListenerIf* m_listener = nullptr;
    TimerEvent m_event;
};

class FixedClock : public DateTimeClockIf {
public:
    QDateTime NowUtc() const override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_now;
    }
    QTimeZone LocalZone() const override { return QTimeZone("Europe/Berlin"); }
    TimerUserIf* Timer() override { return ownTimer ? nullptr : &timer; }
    void Set(const QDateTime& utc)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_now = utc;
    }

    HandTimer timer;
    bool ownTimer = false;  // items then run a timer thread of their own

private:
    mutable std::mutex m_mutex;
    QDateTime m_now{QDate(2026, 7, 15), QTime(12, 0), QTimeZone::utc()};
};

// A form with the date and time item, its console and its clock.
class DateTimeItemTest : public ::testing::Test {
protected:
    DateTimeItemTest() { FormItemDateTime::SetClock(&m_clock); }
    ~DateTimeItemTest() override
    {
        m_form.reset();
        FormItemDateTime::SetClock(nullptr);
    }
    void SetUp() override
    {
        m_form = std::make_unique<HostedForm>(kClockForm, QSize(700, 420));
        m_form->form->SetConsole(&m_console);
        Flush();
    }

    FormItemDateTime& Item() const { return *dynamic_cast<FormItemDateTime*>(m_form->Row("TimeZone").Windows().at(0)); }
    void Tick()
    {
        m_clock.timer.Fire();
        Flush();
    }
    // The device is connected and its clock known; one tick shows it.
    void Connect(_datetime_t deviceTime = At(2026, 7, 15, 10, 0), const std::string& zone = "+0100")
    {
        m_console.SetDeviceTime(true, deviceTime, zone);
        Tick();
        m_console.Take();
        m_form->user.Take();
    }
    template <class F>
    void Answer(F call)
    {
        ZuvoConsoleUserIf* user = Item().ConsoleUser();
        FromConsoleThread([&] { call(user); });
        Flush();
    }
    // The program's texts for one test only (later tests expect no table).
    struct ProgramTexts {
        ProgramTexts()
        {
            ImageLib::Create(std::string(), ImageLib::BuiltinOnly);
            MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml"));
        }
        ~ProgramTexts()
        {
            MLString::SetLanguage("de");
            MLStringTable::ClearGlobal();
        }
    };
    // The form at its picture's size in English, connected in summer and
    // showing Berlin's zone.
    void ShowBerlinInEnglish()
    {
        ASSERT_TRUE(MLString::SetLanguage("en"));
        m_form = std::make_unique<HostedForm>(kClockForm, QSize(720, 440));
        m_form->form->SetConsole(&m_console);
        Connect(At(2026, 7, 15, 13, 59, 30), "+0100");
        Choose("Europe/Berlin");
    }
    // The zone of that id, chosen by its name in the list.
    void Choose(const std::string& zoneId)
    {
        const TimeZoneRecord* zone = timezones::FindByKey(Item().Zones(), QByteArray::fromStdString(zoneId));
        ASSERT_NE(zone, nullptr) << zoneId;
        const std::string displayName = zone->displayName;
        DateTimeComboBox* list = Item().ZoneList();
        const int index = list->findText(QString::fromLatin1(displayName.c_str()));
        ASSERT_GE(index, 0) << displayName;
        list->setCurrentIndex(index);
        emit list->activated(index);
        Flush();
    }
    std::string Chosen() const { return Item().ZoneList()->currentText().toLatin1().toStdString(); }

    FixedClock m_clock;
    FakeConsole m_console;
    std::unique_ptr<HostedForm> m_form;
};

const ErrorFrame kOk(0, "OK");
// Reading the zone database makes each item a slow start under the
// sanitizers; the watchdog only catches a hang.
constexpr std::chrono::seconds kLimit = kTestWatchdog;

TEST_F(DateTimeItemTest, SetSendsTheTypedTimeThenTheZone)
{
    TestWatchdog dog("set chain", kLimit);
    Connect();
    EXPECT_EQ(Item().DeviceTime()->time(), QTime(10, 0));
    EXPECT_EQ(Item().DeviceCalendar()->selectedDate(), QDate(2026, 7, 15));
    EXPECT_EQ(Chosen().rfind("(UTC+01:00)", 0), 0u) << Chosen();

    Item().DeviceCalendar()->setSelectedDate(QDate(2026, 8, 1));
    Item().DeviceTime()->setTime(QTime(8, 30, 15));
    Choose("Asia/Kolkata");
    m_form->user.Take();
    Item().SetButton()->click();
    EXPECT_EQ(m_console.TakeRequests(), (Lines{"Begin Transaction.SetDateTime", "SetTime 2026/08/01,08:30:15"}));
    EXPECT_TRUE(Item().IsBusy());

    Answer([](ZuvoConsoleUserIf* u) { u->OnTimeSet(kOk); });
    EXPECT_EQ(m_console.TakeRequests(),
              (Lines{"End", "Begin Transaction.SetTimeZone", "Set /USER/USER/TimeZone +0530"}));
    EXPECT_TRUE(m_form->user.Take("change").empty()) << "not before the device took the zone";

    Answer([](ZuvoConsoleUserIf* u) { u->OnSet(kOk); });
    EXPECT_EQ(m_console.TakeRequests(), (Lines{"End"}));
    EXPECT_EQ(m_form->user.Take("change"), (Lines{"change TimeZone TimeZone=+0530"}));
    EXPECT_FALSE(Item().IsBusy());
    EXPECT_EQ(m_console.Holder(), nullptr);
}

// Sync sends the local time of the chosen zone for the current UTC time,
// also in the hour after each change of the daylight time.
TEST_F(DateTimeItemTest, SyncSendsTheChosenZonesTime)
{
    TestWatchdog dog("sync", kLimit);
    struct Case {
        QDateTime utc;
        const char* zone;
        const char* request;
    } cases[] = {
        {QDateTime(QDate(2026, 7, 15), QTime(12, 0), QTimeZone::utc()), "Europe/Berlin", "SetTime 2026/07/15,14:00:00"},
        {QDateTime(QDate(2026, 1, 15), QTime(12, 0), QTimeZone::utc()), "Europe/Berlin", "SetTime 2026/01/15,13:00:00"},
        {QDateTime(QDate(2026, 3, 29), QTime(1, 30), QTimeZone::utc()), "Europe/Berlin", "SetTime 2026/03/29,03:30:00"},
        {QDateTime(QDate(2026, 10, 25), QTime(1, 30), QTimeZone::utc()), "Europe/Berlin",
         "SetTime 2026/10/25,02:30:00"},
        {QDateTime(QDate(2026, 1, 15), QTime(12, 0), QTimeZone::utc()), "Australia/Sydney",
         "SetTime 2026/01/15,23:00:00"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 0), QTimeZone::utc()), "Asia/Kolkata", "SetTime 2027/01/01,04:30:00"},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        m_clock.Set(c.utc);
        Choose(c.zone);
        Item().SyncButton()->click();
        const Lines requests = m_console.TakeRequests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1], c.request);
        // The device side shows the computer's own time.
        const QDateTime pc = c.utc.toTimeZone(QTimeZone("Europe/Berlin"));
        EXPECT_EQ(Item().DeviceTime()->time(), pc.time());
        EXPECT_EQ(Item().DeviceCalendar()->selectedDate(), pc.date());
        Answer([](ZuvoConsoleUserIf* u) {
            u->OnTransactionFailed(MLString("Transaction.SetDateTime"), ErrorFrame(-10006));
        });
        m_console.Take();
    }
}

TEST_F(DateTimeItemTest, OneChainAtATime)
{
    TestWatchdog dog("busy", kLimit);
    Connect();
    Item().SyncButton()->click();
    Item().SyncButton()->click();
    Item().SetButton()->click();
    EXPECT_EQ(m_console.TakeRequests().size(), 2u) << "one Begin and one SetTime";

    // Another user holds the console: nothing is sent and the item is free
    // again at once.
    Answer([](ZuvoConsoleUserIf* u) { u->OnTimeSet(ErrorFrame(-1498, "SetTime")); });
    m_console.Take();
    m_console.SetBusy(true);
    Item().SetButton()->click();
    EXPECT_EQ(m_console.TakeRequests(), (Lines{"Begin Transaction.SetDateTime"}));
    EXPECT_FALSE(Item().IsBusy());

    // Busy when the zone's turn comes: the chain ends after the time.
    m_console.SetBusy(false);
    Item().SetButton()->click();
    m_console.Take();
    m_console.SetBusy(true);
    Answer([](ZuvoConsoleUserIf* u) { u->OnTimeSet(kOk); });
    EXPECT_EQ(m_console.TakeRequests(), (Lines{"End", "Begin Transaction.SetTimeZone"}));
    EXPECT_FALSE(Item().IsBusy());
    EXPECT_TRUE(m_form->user.Take("change").empty());
}

// Each failure ends the transaction and the chain; the zone is not sent,
// nothing counts as changed, and the buttons work again.
TEST_F(DateTimeItemTest, AnErrorEndsTheChain)
{
    TestWatchdog dog("errors", kLimit);
    struct Case {
        const char* what;
        bool atZone;  // the failure comes when the zone is being set
        std::function<void(ZuvoConsoleUserIf*)> answer;
    } cases[] = {
        {"error answer to the time", false, [](ZuvoConsoleUserIf* u) { u->OnTimeSet(ErrorFrame(-1498, "SetTime")); }},
        {"time-out", false,
         [](ZuvoConsoleUserIf* u) { u->OnTransactionFailed(MLString("Transaction.SetDateTime"), ErrorFrame(-10006)); }},
        {"lost connection", false,
         [](ZuvoConsoleUserIf* u) { u->OnTransactionFailed(MLString("Transaction.SetDateTime"), ErrorFrame(-10015)); }},
        {"login refused", false, [](ZuvoConsoleUserIf* u) { u->OnLoggedIn(ErrorFrame(-1098)); }},
        {"no modem connection", false, [](ZuvoConsoleUserIf* u) { u->OnLoggedIn(ErrorFrame(-2095)); }},
        {"zone refused", true, [](ZuvoConsoleUserIf* u) { u->OnSet(ErrorFrame(-1498, "Set")); }},
        {"zone timed out", true,
         [](ZuvoConsoleUserIf* u) { u->OnTransactionFailed(MLString("Transaction.SetTimeZone"), ErrorFrame(-10006)); }},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Item().SetButton()->click();
        if (c.atZone)
            Answer([](ZuvoConsoleUserIf* u) { u->OnTimeSet(kOk); });
        const size_t sent = m_console.TakeRequests().size();
        EXPECT_EQ(sent, c.atZone ? 5u : 2u);
        Answer(c.answer);
        EXPECT_EQ(m_console.TakeRequests(), (Lines{"End"}));
        EXPECT_FALSE(Item().IsBusy());
        EXPECT_EQ(m_console.Holder(), nullptr);
        EXPECT_TRUE(m_form->user.Take("change").empty());
    }
    // A login that went through is no reason to stop.
    Item().SetButton()->click();
    m_console.Take();
    Answer([](ZuvoConsoleUserIf* u) { u->OnLoggedIn(kOk); });
    EXPECT_TRUE(m_console.TakeRequests().empty());
    EXPECT_TRUE(Item().IsBusy());
}

// Answers that come when the item holds no transaction (late, doubled or
// another user's) end nothing and start nothing.
TEST_F(DateTimeItemTest, EndsOnlyTheTransactionsItHolds)
{
    TestWatchdog dog("stray answers", kLimit);
    Connect();
    Item().SetButton()->click();
    Answer([](ZuvoConsoleUserIf* u) { u->OnTimeSet(kOk); });
    Answer([](ZuvoConsoleUserIf* u) { u->OnSet(kOk); });
    m_console.Take();
    m_form->user.Take();

    struct OtherModule : ZuvoConsoleUserAdaptor<1> {
        void OnTransactionFailed(MLString, ErrorFrame) override { }
    } otherModule;
    bool busy = false;
    m_console.BeginTransaction(&otherModule, MLString("Transaction.Download"), busy);
    ASSERT_FALSE(busy);
    m_console.Take();
    Answer([](ZuvoConsoleUserIf* u) {
        u->OnTimeSet(kOk);
        u->OnSet(kOk);
        u->OnTransactionFailed(MLString("Transaction.SetDateTime"), ErrorFrame(-10006));
        u->OnLoggedIn(ErrorFrame(-1098));
    });
    EXPECT_TRUE(m_console.TakeRequests().empty());
    EXPECT_TRUE(m_form->user.Take("change").empty());
    EXPECT_FALSE(Item().IsBusy());
}

// The item goes while it holds a transaction: it gives the transaction
// back, its timer forgets it, and answers already posted to it are dropped.
TEST_F(DateTimeItemTest, GoingAwayWhileHoldingTheConsole)
{
    TestWatchdog dog("destroyed while busy", kLimit);
    Connect();
    Item().SetButton()->click();
    m_console.Take();
    ZuvoConsoleUserIf* user = Item().ConsoleUser();
    EXPECT_EQ(m_console.Holder(), user);
    FromConsoleThread([&] { user->OnTimeSet(kOk); });  // still queued for the window
    m_clock.timer.Fire();
    m_form.reset();
    Flush();
    EXPECT_EQ(m_console.TakeRequests(), (Lines{"End"}));
    EXPECT_EQ(m_console.Holder(), nullptr) << "the console keeps no pointer to the item";
    EXPECT_FALSE(m_clock.timer.HasListener());
}

// Whether a block from the heap is still allocated (not known without the
// address sanitizer).
bool StillAllocated(const void* block, bool& known)
{
#ifdef NALO_TEST_ASAN
    known = true;
    return __sanitizer_get_ownership(block) != 0;
#else
    (void)block;
    known = false;
    return false;
#endif
}

// An item whose clock lends no timer runs a timer thread of its own, which
// goes with the item, also when the thread's loop has already ended.
TEST_F(DateTimeItemTest, TheOwnTimerThreadGoesWithTheItem)
{
    TestWatchdog dog("own timer thread", kLimit);
    m_clock.ownTimer = true;
    struct Case {
        const char* what;
        bool endedBefore;  // the thread's loop ends before the item goes
    };
    const Case cases[] = {{"running", false}, {"already ended", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto form = std::make_unique<HostedForm>(kClockForm, QSize(700, 420));
        auto* item = dynamic_cast<FormItemDateTime*>(form->Row("TimeZone").Windows().at(0));
        ASSERT_NE(item, nullptr);
        TimerThread* thread = item->OwnTimerThread();
        ASSERT_NE(thread, nullptr);
        EXPECT_TRUE(thread->IsRunning());
        if (c.endedBefore)
            thread->Stop(true);
        form.reset();
        bool known = false;
        const bool allocated = StillAllocated(thread, known);
        if (!known)
            GTEST_SKIP() << "needs the address sanitizer";
        EXPECT_FALSE(allocated) << "the timer thread outlives its item";
    }
}

TEST_F(DateTimeItemTest, TheTickShowsTheDeviceClock)
{
    TestWatchdog dog("tick", kLimit);
    // No device time: the PC side runs, the device side waits.
    Tick();
    EXPECT_EQ(Item().PcTime()->time(), QTime(14, 0));  // 12:00 UTC in Berlin's summer
    EXPECT_EQ(Item().PcCalendar()->selectedDate(), QDate(2026, 7, 15));
    EXPECT_FALSE(Item().DeviceTime()->isEnabled());
    EXPECT_FALSE(Item().SyncButton()->isEnabled());
    EXPECT_FALSE(Item().SetButton()->isEnabled());
    EXPECT_TRUE(Item().ZoneList()->isEnabled());
    EXPECT_EQ(m_console.Take(), (Lines{"GetDeviceTime"}));

    // The device's zone "+0000" selects a zone of that offset.
    Connect(At(2026, 12, 24, 18, 30, 5), "-0500");
    EXPECT_EQ(Chosen().rfind("(UTC-05:00)", 0), 0u) << Chosen();
    m_console.SetDeviceTime(true, At(2026, 12, 24, 18, 30, 6), "+0000");
    Tick();
    EXPECT_EQ(Chosen().rfind("(UTC+00:00)", 0), 0u) << Chosen();
    EXPECT_EQ(Item().GetText(true), "+0000");
    EXPECT_EQ(Item().DeviceTime()->time(), QTime(18, 30, 6));
    EXPECT_EQ(Item().DeviceCalendar()->selectedDate(), QDate(2026, 12, 24));
    EXPECT_TRUE(Item().DeviceTime()->isEnabled());
    EXPECT_TRUE(Item().SetButton()->isEnabled());

    // The calendar turns over with the device's midnight.
    m_console.SetDeviceTime(true, At(2026, 12, 25, 0, 0, 1), "+0000");
    Tick();
    EXPECT_EQ(Item().DeviceCalendar()->selectedDate(), QDate(2026, 12, 25));

    // The console loses the device's time: nothing to set any more.
    m_console.SetDeviceTime(false, _datetime_t(), "+0000");
    Tick();
    EXPECT_FALSE(Item().DeviceTime()->isEnabled());
    EXPECT_FALSE(Item().SyncButton()->isEnabled());
    EXPECT_TRUE(Item().ZoneList()->isEnabled());
}

// A time the user typed stays until Set takes it, also when the focus has
// moved on; while the focus is in the device's time the tick leaves it alone
// anyway.
TEST_F(DateTimeItemTest, ATypedTimeSurvivesTheTick)
{
    TestWatchdog dog("typed time", kLimit);
    Connect();
    QApplication::setActiveWindow(&m_form->host);
    Item().DeviceTime()->setFocus();
    Flush();
    QTest::keyClick(Item().DeviceTime(), Qt::Key_Up);  // hours 10 -> 11
    m_console.SetDeviceTime(true, At(2026, 7, 15, 10, 0, 5), "+0100");
    Tick();
    EXPECT_EQ(Item().DeviceTime()->time(), QTime(11, 0));
    Item().ZoneList()->setFocus();
    Flush();
    Tick();
    EXPECT_EQ(Item().DeviceTime()->time(), QTime(11, 0)) << "the focus left, the typed time stays";
    Item().SetButton()->click();
    EXPECT_EQ(m_console.TakeRequests(), (Lines{"Begin Transaction.SetDateTime", "SetTime 2026/07/15,11:00:00"}));
    Answer([](ZuvoConsoleUserIf* u) { u->OnTimeSet(ErrorFrame(-1498)); });
    m_console.Take();
    Tick();
    EXPECT_EQ(Item().DeviceTime()->time(), QTime(10, 0, 5)) << "after Set the device's clock shows again";
}

TEST_F(DateTimeItemTest, AHiddenFormDoesNotAskTheConsole)
{
    TestWatchdog dog("hidden", kLimit);
    Connect();
    m_form->host.hide();
    Flush();
    Tick();
    Tick();
    EXPECT_TRUE(m_console.Take().empty());
    m_form->host.show();
    Flush();
    Tick();
    EXPECT_EQ(m_console.Take(), (Lines{"GetDeviceTime"}));
}

// Without a console a click sends nothing and leaves the item free, so
// that the buttons work once the console is there.
TEST_F(DateTimeItemTest, ClicksWithoutAConsoleLeaveTheItemFree)
{
    TestWatchdog dog("no console", kLimit);
    Connect();
    m_form->form->SetConsole(nullptr);
    Flush();
    for (DateTimeButton* button : {Item().SyncButton(), Item().SetButton()}) {
        ASSERT_TRUE(button->isEnabled());
        button->click();
        EXPECT_FALSE(Item().IsBusy()) << button->Kind();
    }
    m_form->form->SetConsole(&m_console);
    Flush();
    Item().SetButton()->click();
    EXPECT_EQ(m_console.TakeRequests().size(), 2u);
    EXPECT_TRUE(Item().IsBusy());
}

TEST_F(DateTimeItemTest, SetTextSelectsByOffset)
{
    TestWatchdog dog("set text", kLimit);
    const TimeZoneList& zones = Item().Zones();
    auto firstWith = [&](const std::string& prefix) {
        for (const TimeZoneRecord& r : zones) {
            if (r.displayName.find(prefix) != std::string::npos)
                return r.displayName;
        }
        return std::string();
    };
    Choose("Asia/Tokyo");
    struct Case {
        const char* text;
        std::string selected;  // empty: no zone holds it
    } cases[] = {
        {"+0000", firstWith("(UTC+00:00)")},
        {"+0100", firstWith("(UTC+01:00)")},
        {"-0500", firstWith("(UTC-05:00)")},
        {"+0530", firstWith("(UTC+05:30)")},
        {"-0330", firstWith("(UTC-03:30)")},
        {"+010", ""},
        {"+01000", ""},
        {"+1900", ""},
        {"Mars1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Item().SetText(c.text);
        if (c.selected.empty()) {
            // A text no zone holds (a project's) is kept as the value, and
            // the list shows no zone rather than one that is not stored.
            EXPECT_EQ(Chosen(), "");
            EXPECT_EQ(Item().GetText(true), c.text);
        } else {
            EXPECT_EQ(Chosen(), c.selected);
            EXPECT_EQ(Item().GetText(true), c.text);
        }
    }
    // An empty text changes nothing.
    Item().SetText("");
    EXPECT_EQ(Item().GetText(true), "Mars1");
    // Through the form: a record's value selects, the chosen zone is
    // collected.
    auto e = m_form->NewEntity();
    e->SetValue("TimeZone", "-0500");
    m_form->Show(std::move(e));
    EXPECT_EQ(Chosen(), firstWith("(UTC-05:00)"));
    Choose("Asia/Kathmandu");
    EXPECT_EQ(m_form->Collect()->GetProperty("TimeZone").GetValue(), "+0545");
}

// After a switch of the language (every window repainted, as the main view
// does it) the buttons show the new language's texts; the closed zone box
// ends its zone's name after a whole word, and the pointer shows it whole.
TEST_F(DateTimeItemTest, TheButtonsFollowALanguageSwitchAndACutZoneShowsWholeAtThePointer)
{
    TestWatchdog dog("language switch", kLimit);
    ProgramTexts texts;
    ShowBerlinInEnglish();
    FormItemDateTime& item = Item();
    EXPECT_EQ(item.SyncButton()->text().toStdString(), "Sync >>");
    EXPECT_EQ(item.SetButton()->text().toStdString(), "Set date and time");

    ASSERT_TRUE(MLString::SetLanguage("de"));
    for (QWidget* child : m_form->host.findChildren<QWidget*>())
        child->update();
    Flush();
    SaveReviewPicture(Snapshot(m_form->host), "form_date_time_switched_de");
    EXPECT_EQ(item.SyncButton()->text().toStdString(), "Abgleichen >>");
    EXPECT_EQ(item.SetButton()->text().toStdString(), "Datum und Uhrzeit setzen");

    DateTimeComboBox* zones = item.ZoneList();
    const QString whole = zones->currentText();
    ASSERT_GT(QFontMetricsF(zones->font()).horizontalAdvance(whole), zones->width()) << "a name longer than the box";
    const QPoint middle = zones->rect().center();
    QHelpEvent tip(QEvent::ToolTip, middle, zones->mapToGlobal(middle));
    QApplication::sendEvent(zones, &tip);
    EXPECT_EQ(QToolTip::text().toStdString(), whole.toStdString());
    QToolTip::hideText();
    // So does the computer's zone, a caption cut at a character; a caption
    // shown whole has no tip.
    FormItemLabel* pcZone = item.Label(1);
    ASSERT_GT(QFontMetricsF(QFont(QStringLiteral("Tahoma"), 10)).horizontalAdvance(whole), pcZone->width());
    const QPoint inLabel = pcZone->rect().center();
    QHelpEvent labelTip(QEvent::ToolTip, inLabel, pcZone->mapToGlobal(inLabel));
    QApplication::sendEvent(pcZone, &labelTip);
    EXPECT_EQ(QToolTip::text().toStdString(), whole.toStdString());
    QToolTip::hideText();
    for (int i : {0, 2, 3})
        EXPECT_EQ(item.Label(i)->CutCaption(), "") << item.Label(i)->Caption();
    m_form.reset();
}

// Every day's name fits its column of the calendar's header whole, with the
// margins the cell keeps on both sides.
void ExpectWholeDayNames(QCalendarWidget& calendar)
{
    auto* days = calendar.findChild<QTableView*>();
    ASSERT_NE(days, nullptr);
    const QFontMetrics metrics(days->font());
    const int margins = 2 * (days->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, days) + 1);
    for (int column = 0; column < 7; ++column) {
        const QString name = days->model()->index(0, column).data().toString();
        EXPECT_LT(metrics.horizontalAdvance(name) + margins, days->columnWidth(column)) << name.toStdString();
    }
    // Within the half of the panel it stands in.
    EXPECT_LE(calendar.geometry().right(), calendar.geometry().left() < 300 ? 254 : 634);
}

// The calendars write their month and days in the program's language, as
// Qt's windows are told at the start and at each switch of the language;
// the calendars that are shown take a switch at once.
TEST_F(DateTimeItemTest, TheCalendarsFollowTheProgramsLanguage)
{
    TestWatchdog dog("calendar language", kLimit);
    ProgramTexts texts;
    struct Shown {
        std::string month;
        std::string firstDay;  // the first day's name in the header
    };
    const auto shown = [](QCalendarWidget* calendar) {
        Shown s;
        if (auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton")))
            s.month = month->text().toStdString();
        if (auto* days = calendar->findChild<QTableView*>())
            s.firstDay = days->model()->index(0, 0).data().toString().toStdString();
        return s;
    };
    const struct {
        const char* language;
        Shown shown;
    } cases[] = {{"en", {"July", "Sun"}}, {"de", {"Juli", "Mo."}}, {"en", {"July", "Sun"}}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(MLString::SetLanguage(c.language));
        UseQtTranslationsOfTable();
        if (first)
            ShowBerlinInEnglish();  // made after the start's language
        first = false;
        Flush();
        for (QCalendarWidget* calendar : {static_cast<QCalendarWidget*>(Item().PcCalendar()),
                                          static_cast<QCalendarWidget*>(Item().DeviceCalendar())}) {
            const Shown s = shown(calendar);
            EXPECT_EQ(s.month, c.shown.month);
            EXPECT_EQ(s.firstDay, c.shown.firstDay);
            ExpectWholeDayNames(*calendar);
        }
    }
    // A form made after the switch, in German.
    ASSERT_TRUE(MLString::SetLanguage("de"));
    UseQtTranslationsOfTable();
    m_form = std::make_unique<HostedForm>(kClockForm, QSize(720, 440));
    m_form->form->SetConsole(&m_console);
    Connect(At(2026, 7, 15, 13, 59, 30), "+0100");
    EXPECT_EQ(shown(Item().DeviceCalendar()).month, "Juli");
    ExpectWholeDayNames(*Item().DeviceCalendar());
    SaveReviewPicture(Snapshot(m_form->host), "form_date_time_calendar_de");
    m_form.reset();
    UseQtTranslations("en");
}

// A new first day of the week moves every day to another column: the
// calendars highlight the cell of their selected date after every switch of
// the language (German weeks start on Monday, English ones on Sunday), in
// either direction; the highlighted cell is the date a click takes, and a
// switch is no edit of the user's.
TEST_F(DateTimeItemTest, TheHighlightedDayIsTheSelectedDateAfterALanguageSwitch)
{
    TestWatchdog dog("calendar highlight", kLimit);
    ProgramTexts texts;
    const auto days = [](QCalendarWidget* calendar) {
        return calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    };
    const auto selectedDay
        = [](QCalendarWidget* calendar) { return calendar->selectedDate().toString(Qt::ISODate).toStdString(); };
    // The day's cell in the shown month.
    const auto cell = [&](QCalendarWidget* calendar, int day) {
        QAbstractItemModel* model = days(calendar)->model();
        bool inMonth = false;
        for (int row = 1; row < model->rowCount(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const int number = model->index(row, column).data().toInt();
                inMonth = inMonth || number == 1;
                if (inMonth && number == day)
                    return model->index(row, column);
            }
        }
        return QModelIndex();
    };
    // The day number of the one selected cell (minus the count of selected
    // cells when it is not one).
    const auto highlighted = [&](QCalendarWidget* calendar) {
        const QModelIndexList selection = days(calendar)->selectionModel()->selectedIndexes();
        return selection.size() == 1 ? selection.front().data().toInt() : -static_cast<int>(selection.size());
    };
    // What the cell paints in its corner, clear of its number.
    const auto background = [&](QCalendarWidget* calendar, const QImage& shown, int day) {
        return shown.pixel(days(calendar)->visualRect(cell(calendar, day)).topLeft() + QPoint(2, 2));
    };
    const auto firstDay = [](const std::string& language) { return language == "de" ? "Mo." : "Sun"; };
    const auto switchTo = [](const std::string& language) {
        ASSERT_TRUE(MLString::SetLanguage(language));
        UseQtTranslationsOfTable();
        Flush();
    };

    m_clock.Set(QDateTime(QDate(2026, 12, 18), QTime(12, 0), QTimeZone::utc()));  // a Friday
    const struct {
        std::string start;
        std::string other;
    } starts[] = {{"de", "en"}, {"en", "de"}};
    for (const auto& start : starts) {
        SCOPED_TRACE("made in " + start.start);
        switchTo(start.start);
        m_form = std::make_unique<HostedForm>(kClockForm, QSize(720, 440));
        m_form->form->SetConsole(&m_console);
        Connect(At(2026, 12, 18, 10, 0), "+0100");
        for (const std::string& language : {start.other, start.start}) {
            SCOPED_TRACE("switched to " + language);
            switchTo(language);
            for (QCalendarWidget* calendar : {static_cast<QCalendarWidget*>(Item().PcCalendar()),
                                              static_cast<QCalendarWidget*>(Item().DeviceCalendar())}) {
                ASSERT_NE(days(calendar), nullptr);
                EXPECT_EQ(days(calendar)->model()->index(0, 0).data().toString().toStdString(), firstDay(language));
                EXPECT_EQ(selectedDay(calendar), "2026-12-18");
                EXPECT_EQ(highlighted(calendar), 18);
                EXPECT_EQ(days(calendar)->currentIndex().data().toInt(), 18);
                const QImage shown = days(calendar)->viewport()->grab().toImage();
                EXPECT_NE(background(calendar, shown, 18), background(calendar, shown, 17));
                EXPECT_NE(background(calendar, shown, 18), background(calendar, shown, 19));
            }
            SaveReviewPicture(Snapshot(m_form->host), "form_date_time_highlight_" + start.start + "_" + language);
        }
    }
    // The device's clock still shows: the switches typed nothing.
    m_console.SetDeviceTime(true, At(2026, 12, 18, 10, 0, 5), "+0100");
    Tick();
    EXPECT_EQ(Item().DeviceTime()->time().toString(Qt::ISODate).toStdString(), "10:00:05");

    // A click on the highlighted day keeps the date.
    switchTo("de");
    QCalendarWidget* device = Item().DeviceCalendar();
    QTest::mouseClick(days(device)->viewport(), Qt::LeftButton, {},
                      days(device)->visualRect(days(device)->selectionModel()->selectedIndexes().value(0)).center());
    Flush();
    EXPECT_EQ(selectedDay(device), "2026-12-18");
    EXPECT_EQ(highlighted(device), 18);

    // A month the user turned to stays shown; back on the date's month its
    // day is highlighted.
    device->showNextMonth();
    switchTo("en");
    EXPECT_EQ(device->monthShown(), 1);
    EXPECT_EQ(device->yearShown(), 2027);
    EXPECT_EQ(selectedDay(device), "2026-12-18");
    device->showPreviousMonth();
    EXPECT_EQ(highlighted(device), 18);
    m_form.reset();
    UseQtTranslations("en");
}

TEST_F(DateTimeItemTest, PanelPicture)
{
    TestWatchdog dog("picture", kLimit);
    ProgramTexts texts;
    ShowBerlinInEnglish();
    const QImage picture = Snapshot(m_form->host);
    SaveReviewPicture(picture, "form_date_time");

    FormItemDateTime& item = Item();
    auto at = [&](QWidget* w, int x, int y) {
        const QPoint p = w->mapTo(&m_form->host, QPoint(x, y));
        return RgbAt(picture, p.x(), p.y());
    };
    // Both frames, white inside.
    EXPECT_EQ(at(&item, 15, 200), 0x888844u);
    EXPECT_EQ(at(&item, 254, 200), 0x888844u);
    EXPECT_EQ(at(&item, 395, 200), 0x888844u);
    EXPECT_EQ(at(&item, 200, 30), 0x888844u);
    EXPECT_EQ(at(&item, 20, 200), 0xFFFFFFu);
    // The calendars' title in light yellow, and inside their half.
    for (QCalendarWidget* calendar :
         {static_cast<QCalendarWidget*>(item.PcCalendar()), static_cast<QCalendarWidget*>(item.DeviceCalendar())}) {
        EXPECT_EQ(at(calendar, 3, 3), 0xFFFFABu);
        const QRect r = calendar->geometry();
        EXPECT_TRUE(QRect(15, 30, 240, 305).contains(r) || QRect(395, 30, 240, 305).contains(r)) << r.x();
        EXPECT_LE(r.bottom(), 262);
    }
    // The panel starts at the row's left edge and is 640 wide.
    EXPECT_EQ(item.width(), 640);
    EXPECT_EQ(item.geometry().left(), formgeometry::ItemLeft - formgeometry::ItemOrigin);
    EXPECT_LE(m_form->form->ContentSize().width(), 720) << "no scrolling sideways for the panel";
    EXPECT_EQ(item.SetButton()->text().toStdString(), "Set date and time");
    // The item font, "Tahoma" 14 pixels high, on the zone list and the Set button.
    for (QWidget* w : {static_cast<QWidget*>(item.ZoneList()), static_cast<QWidget*>(item.SetButton())}) {
        EXPECT_EQ(w->font().family().toStdString(), "Tahoma");
        EXPECT_EQ(w->font().pixelSize(), 14);
    }

    // The program's own language, for review.
    MLString::SetLanguage("de");
    m_form = std::make_unique<HostedForm>(kClockForm, QSize(720, 440));
    m_form->form->SetConsole(&m_console);
    Connect(At(2026, 7, 15, 13, 59, 30), "+0100");
    SaveReviewPicture(Snapshot(m_form->host), "form_date_time_de");
    m_form.reset();
}

}  // namespace
