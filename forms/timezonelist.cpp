/*
 * Turns the zones of Qt's database into records with a bias and yearly daylight rules, and applies
 * such rules to UTC times. ReadTimeZones filters and sorts what RecordFromZone builds for one
 * year. LocalTime goes the other way: it asks UtcOffsetMinutes, which asks IsDaylightTime, which
 * works out both transitions of the year and compares them as centisecond stamps. The functions
 * share no state beyond the records passed in.
 */
#include "forms/timezonelist.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace timezones {

namespace {

constexpr int64_t kCentisecondsPerDay = 8640000;
constexpr int64_t kCentisecondsPerMinute = 6000;
constexpr size_t kMaxName = 127;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Rounds down where plain division rounds toward zero. FromStamp needs this for stamps below zero:
// -1 becomes day -1 with 8639999 centiseconds, not day 0 with a negative time.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

_datetime_t FromStamp(int64_t stamp)
{
    const int64_t days = FloorDiv(stamp, kCentisecondsPerDay);
    _datetime_t t;
    t.date.FromJulianDay(static_cast<int>(days));
    t.time.FromCentiseconds(static_cast<int>(stamp - days * kCentisecondsPerDay));
    return t;
}

// The yearly rule that gives this date: its weekday and occurrence, the last
// occurrence counted as 5 so that the rule holds in other years too.
SystemTime RuleOf(const QDateTime& local)
{
    const QDate d = local.date();
    SystemTime rule;
    rule.month = d.month();
    // Qt counts Monday as 1 to Sunday as 7; the remainder turns Sunday into 0 and keeps the
    // others.
    rule.dayOfWeek = d.dayOfWeek() % 7;
    // A day is the last of its weekday when a week later falls outside the month: 25 October gives
    // 25 + 7 = 32 > 31, so 5. For 8 March the result is 7 / 7 + 1 = 2.
    rule.day = d.day() + 7 > DaysInMonth(d.month(), d.year()) ? 5 : (d.day() - 1) / 7 + 1;
    rule.hour = local.time().hour();
    rule.minute = local.time().minute();
    return rule;
}

// The region prefixes keep out ids without a place, such as "CET" or "Etc/GMT+1". "UTC" is
// accepted by its whole name.
bool IsRegionZone(const QByteArray& id)
{
    static const char* const kRegions[] = {"Africa/",   "America/",   "Antarctica/", "Arctic/", "Asia/",
                                           "Atlantic/", "Australia/", "Europe/",     "Indian/", "Pacific/"};
    if (id == "UTC")
        return true;
    for (const char* region : kRegions) {
        if (id.startsWith(region))
            return true;
    }
    return false;
}

std::string Latin1(const QString& text) { return text.toLatin1().toStdString(); }

// A zone as users know it: the name of its standard time with the place of
// its id ("Central European Standard Time (Europe/Berlin)"); the place alone
// where the database has no other name.
std::string KnownName(const std::string& standardName, const std::string& place)
{
    if (standardName.empty() || standardName == place)
        return place;
    return standardName + " (" + place + ")";
}

}  // namespace

int DaysInMonth(int month, int year)
{
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    // The table holds 29 for February, so just the years that are not leap years need a case of
    // their own.
    if (month == 2 && !IsLeapYear(year))
        return 28;
    return kDays[month - 1];
}

int TransitionDay(int dayOfWeek, int occurrence, int month, int year)
{
    _date_t first;
    first.Set(1, month, year);
    const int f = first.DayOfWeek();
    const int g = std::min(occurrence, 4);
    // Day of the g-th such weekday; if the weekday comes before that of the 1st, its first
    // occurrence lies in the following week. For the last Sunday of March 2024 the 1st is a Friday
    // (5), so 4 * 7 + 0 - 5 + 1 = 24, and the step below moves it to 31.
    int day = dayOfWeek < f ? g * 7 + dayOfWeek - f + 1 : (g - 1) * 7 + dayOfWeek - f + 1;
    // Occurrence 5 was computed as the fourth and moves on a week if the month has room. An
    // occurrence of 0 gives a day of 0 or less and ends up at the first.
    if (day <= 0 || (occurrence > 4 && day + 7 <= DaysInMonth(month, year)))
        day += 7;
    return day;
}

_datetime_t TransitionTime(const SystemTime& transition, int year)
{
    _datetime_t t;
    // A transition with its own year is a single date, so the year passed in is ignored. Its
    // milliseconds are cut to centiseconds.
    if (transition.year != 0) {
        t.date.Set(transition.day, transition.month, transition.year);
        t.time.Set(transition.hour, transition.minute, transition.second, transition.milliseconds / 10);
        return t;
    }
    t.date.Set(TransitionDay(transition.dayOfWeek, transition.day, transition.month, year), transition.month, year);
    t.time.Set(transition.hour, transition.minute, 0, 0);
    return t;
}

int64_t Stamp(const _datetime_t& time)
{
    return static_cast<int64_t>(time.date.ToJulianDay()) * kCentisecondsPerDay + time.time.ToCentiseconds();
}

_datetime_t AddMinutes(const _datetime_t& time, int minutes)
{
    return FromStamp(Stamp(time) + static_cast<int64_t>(minutes) * kCentisecondsPerMinute);
}

bool IsDaylightTime(const TimeZoneInfo& tzi, const _datetime_t& utc)
{
    if (!tzi.HasDaylightTime())
        return false;
    const int standardOffset = tzi.bias + tzi.standardBias;
    const int daylightOffset = tzi.bias + tzi.daylightBias;
    // The rules belong to the local year, which can differ from the UTC year: with a bias of -60,
    // 23:30 UTC on 31 December is already 00:30 on 1 January.
    const int year = AddMinutes(utc, -standardOffset).date.Year();
    // Daylight time starts at a local standard time and ends at a local
    // daylight time: both in UTC, like the time they are compared with.
    const int64_t daylightStart = Stamp(AddMinutes(TransitionTime(tzi.daylightDate, year), standardOffset));
    // With bias and daylightBias both -60, a change at 03:00 daylight time lies at 03:00 - 120
    // minutes = 01:00 UTC.
    const int64_t standardStart = Stamp(AddMinutes(TransitionTime(tzi.standardDate, year), daylightOffset));
    const int64_t t = Stamp(utc);
    if (tzi.daylightDate.month < tzi.standardDate.month)
        return t >= daylightStart && t < standardStart;  // northern: daylight time inside the year
    return t < standardStart || t >= daylightStart;      // southern: across the turn of the year
}

int UtcOffsetMinutes(const TimeZoneInfo& tzi, const _datetime_t& utc)
{
    if (!tzi.HasDaylightTime())
        return tzi.bias;
    return tzi.bias + (IsDaylightTime(tzi, utc) ? tzi.daylightBias : tzi.standardBias);
}

_datetime_t LocalTime(const TimeZoneInfo& tzi, const _datetime_t& utc)
{
    // The offset is what local time lacks to UTC, so it is subtracted here.
    return AddMinutes(utc, -UtcOffsetMinutes(tzi, utc));
}

std::string OffsetText(int bias)
{
    if (bias == 0)
        return "+0000";
    const int minutes = std::abs(bias);
    char text[16];
    // The sign is turned round, since a negative bias lies east of UTC. Limiting the hours to two
    // digits keeps the text at the five characters OffsetSearchText asks for.
    std::snprintf(text, sizeof text, "%c%02d%02d", bias < 0 ? '+' : '-', minutes / 60 % 100, minutes % 60);
    return text;
}

std::string OffsetSearchText(const std::string& offsetText)
{
    if (offsetText.size() != 5)
        return std::string();
    // Gives the same form as DisplayPrefix, so the result can be looked for in the display names.
    return "(UTC" + offsetText.substr(0, 3) + ":" + offsetText.substr(3) + ")";
}

std::string DisplayPrefix(int offsetSeconds)
{
    // Takes seconds east of UTC, so the sign is the reverse of the bias in OffsetText. The sign is
    // dropped before dividing and printed separately, so that minutes west of UTC come out
    // positive.
    const int minutes = std::abs(offsetSeconds) / 60;
    char text[24];
    std::snprintf(text, sizeof text, "(UTC%c%02d:%02d)", offsetSeconds < 0 ? '-' : '+', minutes / 60 % 100,
                  minutes % 60);
    return text;
}

TimeZoneRecord RecordFromZone(const QTimeZone& zone, int year)
{
    TimeZoneRecord record;
    record.keyName = zone.id().left(kMaxName).toStdString();
    const QDateTime from(QDate(year, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime to(QDate(year + 1, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QTimeZone::OffsetDataList transitions = zone.transitions(from, to);

    // The lower of the year's two offsets is standard time, also where the
    // database calls the winter offset a negative daylight time.
    int low = zone.offsetFromUtc(from);
    int high = low;
    for (const QTimeZone::OffsetData& t : transitions) {
        low = std::min(low, t.offsetFromUtc);
        high = std::max(high, t.offsetFromUtc);
    }
    const QTimeZone::OffsetData* daylightStart = nullptr;
    const QTimeZone::OffsetData* standardStart = nullptr;
    for (const QTimeZone::OffsetData& t : transitions) {
        // The first change to the higher offset starts daylight time, the first change to the
        // lower one ends it. A zone that shifted just once in the year leaves one of the two
        // pointers null.
        if (!daylightStart && t.offsetFromUtc == high)
            daylightStart = &t;
        if (!standardStart && t.offsetFromUtc == low)
            standardStart = &t;
    }
    TimeZoneInfo& tzi = record.tzi;
    if (high != low && daylightStart && standardStart) {
        // For 3600 and 7200 seconds this gives a bias of -60 and a daylightBias of -60, together
        // UTC+2 in summer.
        tzi.bias = -low / 60;
        tzi.daylightBias = -(high - low) / 60;
        // Adding the offset in force before the change makes the UTC clock show local time, which
        // RuleOf reads: 01:00 UTC with a low of 3600 gives 02:00.
        tzi.daylightDate = RuleOf(daylightStart->atUtc.addSecs(low).toTimeZone(QTimeZone::utc()));
        tzi.standardDate = RuleOf(standardStart->atUtc.addSecs(high).toTimeZone(QTimeZone::utc()));
    } else {
        // Without a pair of changes the offset at the end of the year counts, so a lasting shift
        // during the year is taken over. Storing it in low carries it into the display name as
        // well.
        low = zone.offsetFromUtc(to);
        tzi.bias = -low / 60;
    }
    std::string place = zone.id().toStdString();
    // Just the shown place loses its underscores ("America/New York"); keyName keeps the id as the
    // database spells it.
    std::replace(place.begin(), place.end(), '_', ' ');
    record.standardName
        = Latin1(zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName, QLocale::c())).substr(0, kMaxName);
    record.displayName = (DisplayPrefix(low) + " " + KnownName(record.standardName, place)).substr(0, kMaxName);
    return record;
}

TimeZoneList ReadTimeZones(int year)
{
    TimeZoneList zones;
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
        if (!IsRegionZone(id))
            continue;
        const QTimeZone zone(id);
        if (zone.isValid())
            zones.push_back(RecordFromZone(zone, year));
    }
    // Zones with equal display names stay in the order in which the database listed them.
    std::stable_sort(zones.begin(), zones.end(), [](const TimeZoneRecord& a, const TimeZoneRecord& b) {
        return a.displayName < b.displayName;  // byte by byte, case-sensitive
    });
    return zones;
}

// The result points into the given list, so it holds only while that list lives and is not
// changed.
const TimeZoneRecord* FindByKey(const TimeZoneList& zones, const QByteArray& key)
{
    for (const TimeZoneRecord& r : zones) {
        if (key == r.keyName.c_str())
            return &r;
    }
    return nullptr;
}

const TimeZoneRecord* FindByDisplayName(const TimeZoneList& zones, const std::string& name)
{
    for (const TimeZoneRecord& r : zones) {
        // Compares the whole name with its "(UTC...)" prefix; an offset text alone finds nothing
        // here.
        if (r.displayName == name)
            return &r;
    }
    return nullptr;
}

}  // namespace timezones
