// Calendar date and time-of-day values, kept as decimal-packed integers,
// with Julian-day arithmetic and strftime formatting.
//
// Values are not range-checked. Integer divisions truncate toward zero.
#pragma once

#include <ctime>
#include <string>

// A broken-down local clock reading (the fields the platform clock gives).
struct SystemTime {
    int year = 0;
    int month = 0;      // 1-12
    int dayOfWeek = 0;  // 0 = Sunday
    int day = 0;        // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;

    // The current local time of the system clock.
    static SystemTime Local();
};

// Time of day: hour * 1000000 + minute * 10000 + second * 100 + hundredths.
struct _time_t {
    int value = 0;

    _time_t() = default;
    explicit _time_t(int packed) : value(packed) { }

    int Hour() const { return value / 1000000; }
    int Minute() const { return value / 10000 % 100; }
    int Second() const { return value / 100 % 100; }
    int Hundredths() const { return value % 100; }

    // Replaces the four positions, each by adding (new - old) * its weight.
    void Set(int hour, int minute, int second, int hundredths);
    // ((hour * 60 + minute) * 60 + second) * 100 + hundredths.
    int ToCentiseconds() const;
    // With days: days = whole days of count, the rest (0 .. one day) becomes
    // the time. Without days a count of a day or more gives hours above 23.
    void FromCentiseconds(int count, int* days = nullptr);
    // Sets the local time of day of the system clock (hundredths =
    // milliseconds / 10).
    void Now();
    // Hour, minute and second into tm; tm_isdst = -1.
    void ToTm(struct tm* tm) const;

    bool operator==(const _time_t&) const = default;
};

// Date: year * 10000 + month * 100 + day, the year kept as century * 100 +
// year of century.
struct _date_t {
    int value = 0;

    _date_t() = default;
    explicit _date_t(int packed) : value(packed) { }

    int Day() const { return value % 100; }
    int Month() const { return value / 100 % 100; }
    int YearOfCentury() const { return value / 10000 % 100; }
    int Century() const { return value / 1000000; }
    int Year() const { return Century() * 100 + YearOfCentury(); }

    // century = year / 100, year of century = year % 100.
    void SetYear(int year);
    void Set(int day, int month, int year);
    void SetDigits(int day, int month, int yearOfCentury, int century);
    // Year, month and day of a clock reading.
    void SetFromSystemTime(const SystemTime& st);
    // Julian Day Number (1 January 2000 -> 2451545).
    int ToJulianDay() const;
    void FromJulianDay(int number);
    // 0 = Sunday ... 6 = Saturday.
    int DayOfWeek() const;
    // 1 for 1 January.
    int DayOfYear() const;
    // Year, month, day, weekday and day of the year into tm; tm_isdst = -1.
    void ToTm(struct tm* tm) const;

    bool operator==(const _date_t&) const = default;
};

struct _datetime_t {
    _date_t date;
    _time_t time;

    _datetime_t() = default;
    _datetime_t(_date_t d, _time_t t) : date(d), time(t) { }

    // The local date and time of the system clock (time to hundredths).
    static _datetime_t Now();
    // Time (hour, minute, second, 0 hundredths) and date (day, month, year).
    void Set(int hour, int minute, int second, int day, int month, int year);
    // this - other. The time part lies in 0:00 .. 23:59:59.99; the date part
    // is the date whose Julian Day Number is the number of whole days (so a
    // negative value for every realistic difference). days, when given,
    // receives that number of whole days itself (negative when this is
    // earlier than other).
    _datetime_t Diff(const _datetime_t& other, int* days = nullptr) const;
    // strftime with format, or "%H:%M:%S, %d/%m/%Y" when format is null;
    // conversions in the "C" locale, the time zone from the local zone rules.
    // Empty text when the result does not fit 1023 bytes.
    std::string Format(const char* format = nullptr) const;

    bool operator==(const _datetime_t&) const = default;
};
