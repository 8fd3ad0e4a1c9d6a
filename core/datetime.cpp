/*
 * Reads the local clock, rewrites decimal-packed dates and times one position at a time, and
 * converts them for arithmetic and text. A setter adds the difference between new and old field
 * times its weight, so fields within range leave each other's digits alone. Differences go through
 * linear counts, hundredths of a second for the time and Julian days for the date, and come back
 * through the matching From methods. Formatting fills one struct tm from both halves before it
 * asks the zone rules.
 */
#include "core/datetime.h"

#include <clocale>
#include <cstring>
#include <locale.h>

namespace {

constexpr int kCentisecondsPerDay = 8640000;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// strftime's conversions must not follow the process locale.
locale_t CLocale()
{
    // Created once, on first use, and kept until the process ends. newlocale returns null on
    // failure, and Format then falls back to plain strftime.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

// ---------------------------------------------------------------- SystemTime

SystemTime SystemTime::Local()
{
    // Seconds and milliseconds come from one reading, so they belong to the same instant.
    struct timespec ts { };
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm { };
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &tm);
    SystemTime st;
    st.year = tm.tm_year + 1900;
    st.month = tm.tm_mon + 1;
    st.dayOfWeek = tm.tm_wday;
    st.day = tm.tm_mday;
    st.hour = tm.tm_hour;
    st.minute = tm.tm_min;
    st.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second shows as :59
    st.milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
    return st;
}

// ------------------------------------------------------------------- _time_t

void _time_t::Set(int hour, int minute, int second, int hundredths)
{
    // Starting from 0, 14:30:05.25 builds 14000000, 14300000, 14300500 and then 14300525. A minute
    // of 100 would carry into the hour.
    value += (hour - Hour()) * 1000000;
    value += (minute - Minute()) * 10000;
    value += (second - Second()) * 100;
    value += hundredths - Hundredths();
}

int _time_t::ToCentiseconds() const { return ((Hour() * 60 + Minute()) * 60 + Second()) * 100 + Hundredths(); }

void _time_t::FromCentiseconds(int count, int* days)
{
    // Division truncates toward zero, so a negative count needs a borrow: -1 gives 0 days and
    // remainder -1, which becomes 8639999 (23:59:59.99) with days at -1.
    if (days) {
        *days = count / kCentisecondsPerDay;
        count = count % kCentisecondsPerDay;
        if (count < 0) {
            count += kCentisecondsPerDay;
            --*days;
        }
    }
    Set(count / 360000, count % 360000 / 6000, count % 6000 / 100, count % 100);
}

void _time_t::Now()
{
    SystemTime st = SystemTime::Local();
    Set(st.hour, st.minute, st.second, st.milliseconds / 10);
}

void _time_t::ToTm(struct tm* tm) const
{
    tm->tm_hour = Hour();
    tm->tm_min = Minute();
    tm->tm_sec = Second();
    tm->tm_isdst = -1;
}

// ------------------------------------------------------------------- _date_t

void _date_t::SetYear(int year)
{
    value += (year / 100 - Century()) * 1000000;
    value += (year % 100 - YearOfCentury()) * 10000;
}

void _date_t::Set(int day, int month, int year)
{
    SetYear(year);
    value += (month - Month()) * 100;
    value += day - Day();
}

void _date_t::SetDigits(int day, int month, int yearOfCentury, int century)
{
    value += (century - Century()) * 1000000;
    value += (yearOfCentury - YearOfCentury()) * 10000;
    value += (month - Month()) * 100;
    value += day - Day();
}

void _date_t::SetFromSystemTime(const SystemTime& st) { Set(st.day, st.month, st.year); }

int _date_t::ToJulianDay() const
{
    int m = Month();
    int y = YearOfCentury();
    int c = Century();
    int d = Day();
    // Months count from March, which puts the leap day at the end of the counted year; January and
    // February become months 10 and 11 of the year before. 1 January 2000 is thus month 10 of year
    // 99, century 19, and 693960 + 36159 + 306 + 1 + 1721119 gives 2451545.
    if (m > 2) {
        m -= 3;
    } else {
        m += 9;
        if (y == 0) {
            y = 99;
            --c;
        } else {
            --y;
        }
    }
    return 146097 * c / 4 + 1461 * y / 4 + (153 * m + 2) / 5 + d + 1721119;
}

void _date_t::FromJulianDay(int number)
{
    int j = 4 * (number - 1721119) - 1;
    int c = j / 146097;
    j -= 146097 * c;
    int d = j / 4;
    int y = (4 * d + 3) / 1461;
    d = (4 * d + 3 - 1461 * y + 4) / 4;
    int m = (5 * d - 3) / 153;
    int day = ((5 * d - 3) % 153 + 5) / 5;
    // Months are still counted from March here: 0 to 9 are March to December, 10 and 11 fall in
    // the next calendar year. For 2451545 the steps above give century 19, year 99, month 10, day
    // 1, so the century moves on too and the result is 1 January 2000.
    if (m <= 9) {
        SetDigits(day, m + 3, y, c);
    } else if (y == 99) {
        SetDigits(day, m - 9, 0, c + 1);
    } else {
        SetDigits(day, m - 9, y + 1, c);
    }
}

int _date_t::DayOfWeek() const
{
    int year = Year();
    int m = Month();
    if (m > 2) {
        m -= 2;
    } else {
        m += 10;
        --year;
    }
    // Floor division, so that January and February of year 0 (counted as
    // month 11 and 12 of year -1) fall into the right century, and a final
    // remainder that cannot turn negative however large the century is.
    const int c = year >= 0 ? year / 100 : -((99 - year) / 100);
    const int y = year - 100 * c;
    const int cQuarter = c >= 0 ? c / 4 : -((3 - c) / 4);
    // 1 January 2000 counts as month 11 of 1999: 1 + 28 + 99 + 24 + 4 - 38 = 118, and 118 % 7 = 6,
    // a Saturday.
    const int sum = Day() + (13 * m - 1) / 5 + y + y / 4 + cQuarter - 2 * c;
    return (sum % 7 + 7) % 7;
}

int _date_t::DayOfYear() const
{
    static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int m = Month();
    // A month outside 1 to 12, as in a default date, must not index the table and counts as no
    // days before.
    int before = m >= 1 && m <= 12 ? kDaysBefore[m - 1] : 0;
    int leap = m > 2 && IsLeapYear(Year()) ? 1 : 0;
    return Day() + before + leap;
}

void _date_t::ToTm(struct tm* tm) const
{
    tm->tm_year = Year() - 1900;
    tm->tm_mon = Month() - 1;
    tm->tm_mday = Day();
    tm->tm_wday = DayOfWeek();
    tm->tm_yday = DayOfYear() - 1;
    tm->tm_isdst = -1;
}

// --------------------------------------------------------------- _datetime_t

_datetime_t _datetime_t::Now()
{
    SystemTime st = SystemTime::Local();
    _datetime_t now;
    now.date.SetFromSystemTime(st);
    now.time.Set(st.hour, st.minute, st.second, st.milliseconds / 10);
    return now;
}

void _datetime_t::Set(int hour, int minute, int second, int day, int month, int year)
{
    time.Set(hour, minute, second, 0);
    date.Set(day, month, year);
}

_datetime_t _datetime_t::Diff(const _datetime_t& other, int* days) const
{
    _datetime_t result;
    int borrow = 0;
    // The borrow carries a negative time into the days: 1 January 0:00 minus 31 December 23:00
    // gives 1:00 with borrow -1, so one calendar day becomes 0 whole days.
    result.time.FromCentiseconds(time.ToCentiseconds() - other.time.ToCentiseconds(), &borrow);
    int wholeDays = date.ToJulianDay() - other.date.ToJulianDay() + borrow;
    result.date.FromJulianDay(wholeDays);
    if (days)
        *days = wholeDays;
    return result;
}

std::string _datetime_t::Format(const char* format) const
{
    struct tm tm { };
    time.ToTm(&tm);
    date.ToTm(&tm);
    // Let the local zone rules decide daylight saving and the zone's name and
    // offset (%Z, %z); the fields shown stay those of this value.
    struct tm zone = tm;
    // mktime normalises the struct it is given, hence the copy: 31 April would otherwise print as
    // 1 May.
    if (mktime(&zone) != static_cast<time_t>(-1)) {
        tm.tm_isdst = zone.tm_isdst;
        tm.tm_gmtoff = zone.tm_gmtoff;
        tm.tm_zone = zone.tm_zone;
    }
    char buffer[1023];
    const char* fmt = format ? format : "%H:%M:%S, %d/%m/%Y";
    locale_t c = CLocale();
    size_t n = c ? strftime_l(buffer, sizeof buffer, fmt, &tm, c) : strftime(buffer, sizeof buffer, fmt, &tm);
    return std::string(buffer, n);
}
