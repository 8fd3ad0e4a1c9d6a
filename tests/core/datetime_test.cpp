/*
 * Checks the packed date and time types against known values, the standard library's calendar and
 * the system clock. Dates are held as decimal year-month-day numbers and times as
 * hour-minute-second-hundredth numbers, so many expectations can be read digit by digit. The tests
 * go from the packing itself through Julian days and weekdays to differences, text output and the
 * current time. Tests whose result depends on the time zone hold a guard object that changes the
 * process environment, so they must not overlap with other code using the zone.
 */
#include "core/datetime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Takes the year first, so that calls read like the packed value, and reorders for Set, which
// wants day, month, year.
_date_t Date(int year, int month, int day)
{
    _date_t d;
    d.Set(day, month, year);
    return d;
}

_datetime_t At(int year, int month, int day, int hour, int minute, int second, int hundredths = 0)
{
    _datetime_t dt;
    dt.Set(hour, minute, second, day, month, year);
    // The combined Set above has no argument for hundredths, so the time is set a second time with
    // them.
    dt.time.Set(hour, minute, second, hundredths);
    return dt;
}

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz)
    {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // The text is copied before setenv runs, because the pointer from getenv may no longer be
        // valid once the variable changes.
        if (had_)
            old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ now; not every conversion function, localtime_r
        // among them, is bound to reread it.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells an unset TZ from one set to an empty text. The destructor has to remove the variable
    // in the first case and restore it in the second.
    bool had_ = false;
    std::string old_;
};

}  // namespace

TEST(DateTimeTest, PackedPositions)
{
    _datetime_t dt = At(2024, 3, 1, 13, 5, 45, 99);
    EXPECT_EQ(dt.date.value, 20240301);
    EXPECT_EQ(dt.time.value, 13054599);
    EXPECT_EQ(dt.date.Century(), 20);
    EXPECT_EQ(dt.date.YearOfCentury(), 24);
    // 13:05:45.99 is 785 minutes, then 47145 seconds, then 4714599 hundredths: a true count,
    // unlike the packed 13054599.
    EXPECT_EQ(dt.time.ToCentiseconds(), ((13 * 60 + 5) * 60 + 45) * 100 + 99);

    // Each position is replaced, the others stay.
    dt.time.Set(1, 2, 3, 4);
    EXPECT_EQ(dt.time.value, 1020304);
    // The arguments are day, month, year within the century and century, so 99 and 19 make 1999.
    dt.date.SetDigits(31, 12, 99, 19);
    EXPECT_EQ(dt.date.value, 19991231);
    dt.date.SetYear(2100);
    EXPECT_EQ(dt.date.value, 21001231);

    SystemTime st;
    st.year = 2023;
    st.month = 7;
    st.day = 14;
    dt.date.SetFromSystemTime(st);
    EXPECT_EQ(dt.date.value, 20230714);
}

// Every day of 1600 to 2400 against the standard library's calendar.
TEST(DateTimeTest, CalendarAgreesWithStdChronoFrom1600To2400)
{
    using namespace std::chrono;
    constexpr int kJulianDayOfUnixEpoch = 2440588;
    const sys_days first = year{1600} / January / 1;
    const sys_days last = year{2400} / December / 31;
    int failures = 0;
    // Stops after ten bad days, since one arithmetic slip could otherwise report nearly 300,000 of
    // them.
    for (sys_days day = first; day <= last && failures < 10; day += days{1}) {
        const year_month_day ymd{day};
        const int y = static_cast<int>(ymd.year());
        const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
        const int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
        const _date_t date = Date(y, m, d);
        const int jd = static_cast<int>(day.time_since_epoch().count()) + kJulianDayOfUnixEpoch;
        // The subtraction gives 0 for 1 January, while DayOfYear counts from 1.
        const int yday = static_cast<int>((day - sys_days{ymd.year() / January / 1}).count()) + 1;

        _date_t back;
        back.FromJulianDay(jd);
        bool ok = date.ToJulianDay() == jd && back == date
            && date.DayOfWeek() == static_cast<int>(weekday{day}.c_encoding()) && date.DayOfYear() == yday;
        if (!ok) {
            ++failures;
            ADD_FAILURE() << y << "-" << m << "-" << d << ": julian " << date.ToJulianDay() << " want " << jd
                          << ", back " << back.value << ", weekday " << date.DayOfWeek() << " want "
                          << weekday{day}.c_encoding() << ", day of year " << date.DayOfYear() << " want " << yday;
        }
    }
}

// The Gregorian calendar repeats every 400 years (a whole number of weeks),
// so every year the packed value can hold has the weekdays of its image in
// 2000 .. 2399; across the years where the arithmetic used to turn negative.
TEST(DateTimeTest, DayOfWeekStaysInRangeForEveryYearTheTypeHolds)
{
    using namespace std::chrono;
    const int years[] = {0, 1, 99, 100, 399, 400, 4000, 9999, 10000, 32767, 65535, 100000, 150001, 214747};
    const int monthDays[][2] = {{1, 1}, {2, 28}, {3, 1}, {12, 31}};
    for (int y : years) {
        for (const auto& md : monthDays) {
            // Year 65535, for example, leaves 335 and is compared with 2335. The remainder also
            // keeps the leap year rule, so 28 February and 1 March lie equally far apart in both
            // years.
            const sys_days image
                = year{2000 + y % 400} / month{static_cast<unsigned>(md[0])} / day{static_cast<unsigned>(md[1])};
            const int dow = Date(y, md[0], md[1]).DayOfWeek();
            EXPECT_EQ(dow, static_cast<int>(weekday{image}.c_encoding())) << y << "-" << md[0] << "-" << md[1];
        }
    }
}

TEST(DateTimeTest, EdgeCases)
{
    struct DateCase {
        int year, month, day;
        int julian;     // 0: not checked
        int weekday;    // -1: not checked
        int dayOfYear;  // 0: not checked
    };
    // The century years matter here: 2000 divides by 400 and has a 29 February, so 1 March is day
    // 61, while in 1900 and 2100 it is day 60.
    const DateCase cases[] = {
        {2000, 1, 1, 2451545, 6, 1},  {1999, 12, 31, 2451544, 5, 365}, {2000, 2, 29, 2451604, 2, 60},
        {2100, 3, 1, 2488129, 1, 60}, {2024, 3, 1, 0, 5, 61},          {2000, 3, 1, 0, 3, 61},
        {2023, 3, 1, 0, 3, 60},       {1900, 3, 1, 0, 4, 60},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        _date_t d = Date(c.year, c.month, c.day);
        if (c.julian) {
            EXPECT_EQ(d.ToJulianDay(), c.julian);
            _date_t back;
            back.FromJulianDay(c.julian);
            EXPECT_EQ(back, d);
        }
        EXPECT_EQ(d.DayOfWeek(), c.weekday);
        EXPECT_EQ(d.DayOfYear(), c.dayOfYear);
        struct tm tm { };
        d.ToTm(&tm);
        EXPECT_EQ(tm.tm_year, c.year - 1900);
        EXPECT_EQ(tm.tm_mon, c.month - 1);
        EXPECT_EQ(tm.tm_mday, c.day);
        EXPECT_EQ(tm.tm_wday, c.weekday);
        EXPECT_EQ(tm.tm_yday, c.dayOfYear - 1);
        // A negative tm_isdst leaves it to mktime to find out whether summer time applies.
        EXPECT_EQ(tm.tm_isdst, -1);
    }

    struct CentiCase {
        int count;
        bool withDays;
        int time;  // packed
        int days;
    };
    // A day has 8640000 hundredths. With a day counter the split rounds down, so the time is never
    // negative: -1 becomes 23:59:59.99 of day -1. Without a counter nothing is carried, and a full
    // day stays as hour 24.
    const CentiCase centis[] = {
        {-1, true, 23595999, -1},      {8640000, true, 0, 1},   {0, true, 0, 0},
        {8639999, true, 23595999, 0},  {-8640000, true, 0, -1}, {-8640001, true, 23595999, -2},
        {8640000, false, 24000000, 0}, {17280050, true, 50, 2},
    };
    for (const CentiCase& c : centis) {
        SCOPED_TRACE(c.count);
        _time_t t(12345678);  // every position replaced
        int days = 0;
        t.FromCentiseconds(c.count, c.withDays ? &days : nullptr);
        EXPECT_EQ(t.value, c.time);
        EXPECT_EQ(days, c.days);
    }
}

TEST(DateTimeTest, DiffKeepsWholeDays)
{
    struct DiffCase {
        _datetime_t later, earlier;
        int time;  // packed time part
        int days;
    };
    // Days count full 24-hour spans, not changes of date: 23:59:50 to 00:00:10 is 20 seconds and 0
    // days. A negative difference rounds down as well, so -25 hours is -2 days plus 23 hours.
    const DiffCase cases[] = {
        {At(2024, 3, 2, 0, 0, 10), At(2024, 3, 1, 23, 59, 50), 2000, 0},
        {At(2024, 3, 1, 1, 30, 0), At(2024, 2, 28, 22, 0, 0), 3300000, 1},  // over 29 February
        {At(2024, 3, 3, 12, 0, 0), At(2024, 3, 1, 13, 0, 0), 23000000, 1},
        {At(2025, 1, 1, 0, 0, 0, 1), At(2024, 1, 1, 0, 0, 0), 1, 366},
        {At(2024, 3, 1, 13, 0, 0), At(2024, 3, 1, 13, 0, 0), 0, 0},
        {At(2024, 3, 1, 12, 0, 0), At(2024, 3, 2, 13, 0, 0), 23000000, -2},  // earlier minus later
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.later.date.value);
        // A start value that no case expects, so a Diff that left the counter alone would fail,
        // even where 0 is due.
        int days = 12345;
        _datetime_t d = c.later.Diff(c.earlier, &days);
        EXPECT_EQ(d.time.value, c.time);
        EXPECT_EQ(days, c.days);
        _date_t dateOfDays;
        dateOfDays.FromJulianDay(c.days);
        EXPECT_EQ(d.date, dateOfDays) << "the date part stays the date of the day count";
        EXPECT_EQ(c.later.Diff(c.earlier), d);
    }

    // Tracking a clock: a reading plus the time elapsed since it, across days.
    _datetime_t device = At(2024, 12, 31, 23, 0, 0);
    _datetime_t learnt = At(2024, 6, 1, 10, 0, 0);
    _datetime_t now = At(2024, 6, 3, 9, 30, 0);
    int days = 0;
    _datetime_t elapsed = now.Diff(learnt, &days);
    int carry = 0;
    _datetime_t tracked;
    // The elapsed time is 1 day and 23:30. Added to 23:00 it makes 46:30, which is 22:30 with a
    // carry of 1, so the date moves on by 1 + 1 days from 31 December to 2 January.
    tracked.time.FromCentiseconds(device.time.ToCentiseconds() + elapsed.time.ToCentiseconds(), &carry);
    tracked.date.FromJulianDay(device.date.ToJulianDay() + days + carry);
    EXPECT_EQ(tracked, At(2025, 1, 2, 22, 30, 0));
}

TEST(DateTimeTest, FormatInUtc)
{
    ScopedTimeZone utc("UTC");
    const _datetime_t dt = At(2024, 3, 1, 13, 5, 45, 99);
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "13:05:45, 01/03/2024"},
        {"%H:%M:%S ", "13:05:45 "},
        {"%Y/%m/%d,%H:%M:%S", "2024/03/01,13:05:45"},
        {"%j %w %a %A %b %B", "061 5 Fri Friday Mar March"},
        {"%Z %z", "UTC +0000"},
        {"%%", "%"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dt.Format(c.format), c.expected) << (c.format ? c.format : "null");

    EXPECT_EQ(dt.Format(std::string(1100, 'x').c_str()), "") << "too long for the buffer";
    // With the case above, this places the longest text Format returns between 1022 and 1099
    // characters.
    EXPECT_EQ(dt.Format(std::string(1022, 'x').c_str()), std::string(1022, 'x'));
}

TEST(DateTimeTest, FormatFollowsTheLocalZoneRules)
{
    // A POSIX rule counts offsets westward, so CET-1 is one hour ahead of UTC. Summer time runs
    // from the last Sunday of March to the last Sunday of October. With the rule spelled out, no
    // zone database is needed.
    ScopedTimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(At(2024, 1, 15, 12, 0, 0).Format("%H:%M %Z %z"), "12:00 CET +0100");
    EXPECT_EQ(At(2024, 7, 15, 12, 0, 0).Format("%H:%M %Z %z"), "12:00 CEST +0200");
}

TEST(DateTimeTest, NowIsTheLocalClock)
{
    ScopedTimeZone utc("UTC");
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The same clock as Now (time() may use a coarser one).
        auto seconds = [] {
            struct timespec ts { };
            clock_gettime(CLOCK_REALTIME, &ts);
            return ts.tv_sec;
        };
        std::time_t before = seconds();
        _datetime_t now = _datetime_t::Now();
        _time_t timeOnly;
        timeOnly.Now();
        std::time_t after = seconds();
        // Only when both readings show the same second must the values taken between them belong
        // to it, which makes the exact comparisons below valid.
        if (before != after)
            continue;  // a second boundary in between: try again
        struct tm tm { };
        localtime_r(&before, &tm);
        EXPECT_EQ(now.date, Date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
        EXPECT_EQ(now.time.Hour(), tm.tm_hour);
        EXPECT_EQ(now.time.Minute(), tm.tm_min);
        EXPECT_EQ(now.time.Second(), tm.tm_sec);
        // Dividing by 100 drops the hundredths, which may differ between the two calls to Now.
        EXPECT_EQ(timeOnly.value / 100, now.time.value / 100);
        return;
    }
    FAIL() << "the clock kept crossing second boundaries";
}
