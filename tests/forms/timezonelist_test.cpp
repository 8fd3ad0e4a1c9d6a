// The time zones of the date and time item: the yearly transition rules,
// the local time of a zone for a UTC time (around the changes too), the
// offset texts the device takes, and the records built from the system's
// time-zone database. Every case names its year, and no case depends on
// the machine's own zone.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <set>
#include <string>

#include "forms/timezonelist.h"

namespace {

using namespace timezones;

_datetime_t At(int year, int month, int day, int hour, int minute, int second = 0)
{
    _datetime_t t;
    t.Set(hour, minute, second, day, month, year);
    return t;
}

std::string Text(const _datetime_t& t) { return t.Format("%Y-%m-%d %H:%M:%S"); }

SystemTime Rule(int month, int dayOfWeek, int occurrence, int hour)
{
    SystemTime r;
    r.month = month;
    r.dayOfWeek = dayOfWeek;
    r.day = occurrence;
    r.hour = hour;
    return r;
}

// Daylight time from the last Sunday of March at 2:00 to the last Sunday of
// October at 3:00, one hour east of UTC.
TimeZoneInfo CentralEurope()
{
    TimeZoneInfo tzi;
    tzi.bias = -60;
    tzi.daylightBias = -60;
    tzi.daylightDate = Rule(3, 0, 5, 2);
    tzi.standardDate = Rule(10, 0, 5, 3);
    return tzi;
}

// Southern pattern: daylight time from the first Sunday of October at 2:00
// to the first Sunday of April at 3:00, ten hours east.
TimeZoneInfo SouthEastAustralia()
{
    TimeZoneInfo tzi;
    tzi.bias = -600;
    tzi.daylightBias = -60;
    tzi.daylightDate = Rule(10, 0, 1, 2);
    tzi.standardDate = Rule(4, 0, 1, 3);
    return tzi;
}

TEST(TimeZoneRules, TransitionDays)
{
    struct Case {
        int dayOfWeek, occurrence, month, year, day;
    } cases[] = {
        {0, 5, 3, 2026, 29},                         // March 2026 has five Sundays: the last is the fifth
        {0, 4, 3, 2026, 22},                         // ... and the fourth is the fourth, not the last
        {0, 5, 10, 2026, 25},                        // October 2026 has four: the last is the fourth
        {0, 4, 10, 2026, 25}, {0, 1, 10, 2026, 4},   // the first of the month is a Thursday
        {4, 1, 10, 2026, 1},                         // ... so the first Thursday is the first
        {0, 1, 4, 2026, 5},   {6, 5, 2, 2026, 28},   // February of a common year
        {4, 5, 2, 2024, 29},                         // a leap year's fifth Thursday
        {0, 5, 3, 2027, 28},  {0, 5, 10, 2027, 31},  // a Sunday on the last day
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransitionDay(c.dayOfWeek, c.occurrence, c.month, c.year), c.day)
            << "weekday " << c.dayOfWeek << " #" << c.occurrence << " of " << c.month << "/" << c.year;
    EXPECT_EQ(DaysInMonth(2, 1900), 28);
    EXPECT_EQ(DaysInMonth(2, 2000), 29);
}

TEST(TimeZoneRules, LocalTimeAroundTheChanges)
{
    struct Case {
        const char* zone;
        TimeZoneInfo tzi;
        _datetime_t utc;
        const char* local;
    } cases[] = {
        {"summer", CentralEurope(), At(2026, 7, 15, 12, 0), "2026-07-15 14:00:00"},
        {"winter", CentralEurope(), At(2026, 1, 15, 12, 0), "2026-01-15 13:00:00"},
        // Spring: 1:00 UTC is 2:00 standard time, which becomes 3:00.
        {"before spring", CentralEurope(), At(2026, 3, 29, 0, 59, 59), "2026-03-29 01:59:59"},
        {"spring", CentralEurope(), At(2026, 3, 29, 1, 0), "2026-03-29 03:00:00"},
        {"after spring", CentralEurope(), At(2026, 3, 29, 1, 30), "2026-03-29 03:30:00"},
        // Autumn: 1:00 UTC is 3:00 daylight time, which becomes 2:00.
        {"before autumn", CentralEurope(), At(2026, 10, 25, 0, 30), "2026-10-25 02:30:00"},
        {"autumn", CentralEurope(), At(2026, 10, 25, 1, 0), "2026-10-25 02:00:00"},
        {"after autumn", CentralEurope(), At(2026, 10, 25, 1, 30), "2026-10-25 02:30:00"},
        {"into the new year", CentralEurope(), At(2026, 12, 31, 23, 30), "2027-01-01 00:30:00"},
        // Southern summer in January; standard time from 3:00 daylight time
        // on 5 April (16:00 UTC the day before), daylight time from 2:00 on
        // 4 October (16:00 UTC the day before).
        {"southern January", SouthEastAustralia(), At(2026, 1, 15, 0, 0), "2026-01-15 11:00:00"},
        {"southern July", SouthEastAustralia(), At(2026, 7, 15, 0, 0), "2026-07-15 10:00:00"},
        {"southern autumn", SouthEastAustralia(), At(2026, 4, 4, 15, 30), "2026-04-05 02:30:00"},
        {"southern standard", SouthEastAustralia(), At(2026, 4, 4, 16, 30), "2026-04-05 02:30:00"},
        {"southern spring", SouthEastAustralia(), At(2026, 10, 3, 15, 59), "2026-10-04 01:59:00"},
        {"southern daylight", SouthEastAustralia(), At(2026, 10, 3, 16, 0), "2026-10-04 03:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(LocalTime(c.tzi, c.utc)), c.local) << c.zone;

    EXPECT_EQ(UtcOffsetMinutes(CentralEurope(), At(2026, 7, 15, 12, 0)), -120);
    EXPECT_EQ(UtcOffsetMinutes(CentralEurope(), At(2026, 1, 15, 12, 0)), -60);
    EXPECT_TRUE(IsDaylightTime(SouthEastAustralia(), At(2026, 1, 15, 0, 0)));
    // Daylight time plays no part in the offset text.
    EXPECT_EQ(OffsetText(CentralEurope().bias), "+0100");
}

TEST(TimeZoneRules, ZoneWithoutDaylightTime)
{
    TimeZoneInfo india;
    india.bias = -330;
    india.daylightBias = -60;  // ignored: no daylight date
    india.standardDate = Rule(10, 0, 5, 3);
    EXPECT_FALSE(india.HasDaylightTime());
    for (const _datetime_t& utc : {At(2026, 1, 15, 20, 0), At(2026, 7, 15, 20, 0), At(2026, 10, 25, 1, 0)})
        EXPECT_EQ(UtcOffsetMinutes(india, utc), -330);
    EXPECT_EQ(Text(LocalTime(india, At(2026, 7, 15, 20, 0))), "2026-07-16 01:30:00");
}

TEST(TimeZoneRules, OffsetTextsHaveSignHoursAndMinutes)
{
    struct Case {
        int bias;
        const char* text;
        const char* search;
    } cases[] = {
        {0, "+0000", "(UTC+00:00)"},    {-60, "+0100", "(UTC+01:00)"},  {300, "-0500", "(UTC-05:00)"},
        {-330, "+0530", "(UTC+05:30)"}, {-345, "+0545", "(UTC+05:45)"}, {210, "-0330", "(UTC-03:30)"},
        {-30, "+0030", "(UTC+00:30)"},  {-840, "+1400", "(UTC+14:00)"}, {720, "-1200", "(UTC-12:00)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OffsetText(c.bias), c.text) << c.bias;
        EXPECT_EQ(OffsetSearchText(c.text), c.search) << c.text;
        // What a display name of a zone of that offset begins with.
        EXPECT_EQ(DisplayPrefix(-c.bias * 60), c.search) << c.bias;
    }
    for (const char* notAnOffset : {"", "+010", "+01000", "GMT"})
        EXPECT_EQ(OffsetSearchText(notAnOffset), "") << notAnOffset;
}

TEST(TimeZoneDatabase, RecordsCarryTheYearsRules)
{
    struct Case {
        const char* id;
        const char* displayName;
        int bias, daylightBias;
        int daylightMonth, daylightOccurrence, daylightHour;
        int standardMonth, standardOccurrence, standardHour;
    } cases[] = {
        {"Europe/Berlin", "(UTC+01:00) Central European Standard Time (Europe/Berlin)", -60, -60, 3, 5, 2, 10, 5, 3},
        {"Australia/Sydney", "(UTC+10:00) Australian Eastern Standard Time (Australia/Sydney)", -600, -60, 10, 1, 2, 4,
         1, 3},
        {"America/New_York", "(UTC-05:00) Eastern Standard Time (America/New York)", 300, -60, 3, 2, 2, 11, 1, 2},
        {"America/St_Johns", "(UTC-03:30) Newfoundland Standard Time (America/St Johns)", 210, -60, 3, 2, 2, 11, 1, 2},
        {"Asia/Kolkata", "(UTC+05:30) India Standard Time (Asia/Kolkata)", -330, 0, 0, 0, 0, 0, 0, 0},
        {"UTC", "(UTC+00:00) UTC", 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TimeZoneRecord r = RecordFromZone(QTimeZone(c.id), 2026);
        SCOPED_TRACE(c.id);
        EXPECT_EQ(r.keyName, c.id);
        EXPECT_EQ(r.displayName, c.displayName);
        EXPECT_EQ(r.tzi.bias, c.bias);
        EXPECT_EQ(r.tzi.daylightBias, c.daylightBias);
        EXPECT_EQ(r.tzi.daylightDate.month, c.daylightMonth);
        if (c.daylightMonth == 0)
            continue;
        EXPECT_EQ(r.tzi.daylightDate.dayOfWeek, 0);
        EXPECT_EQ(r.tzi.daylightDate.day, c.daylightOccurrence);
        EXPECT_EQ(r.tzi.daylightDate.hour, c.daylightHour);
        EXPECT_EQ(r.tzi.standardDate.month, c.standardMonth);
        EXPECT_EQ(r.tzi.standardDate.day, c.standardOccurrence);
        EXPECT_EQ(r.tzi.standardDate.hour, c.standardHour);
    }
    // A winter offset that the database calls negative daylight time is
    // standard time here.
    const TimeZoneRecord dublin = RecordFromZone(QTimeZone("Europe/Dublin"), 2026);
    EXPECT_EQ(dublin.tzi.bias, 0);
    EXPECT_EQ(dublin.tzi.daylightBias, -60);
    EXPECT_EQ(dublin.tzi.daylightDate.month, 3);
}

// Every hour of the year (a quarter past), the record's rules give the
// offset the database gives: for zones of both hemispheres, without daylight
// time, with half-hour offsets, and in the year after the one the rules were
// read in.
TEST(TimeZoneDatabase, RulesAgreeWithTheDatabaseAllYear)
{
    for (const char* id : {"Europe/Berlin", "Europe/London", "America/New_York", "America/St_Johns", "Australia/Sydney",
                           "Pacific/Auckland", "Asia/Kolkata", "Asia/Tokyo"}) {
        const QTimeZone zone(id);
        const TimeZoneInfo tzi = RecordFromZone(zone, 2026).tzi;
        int wrong = 0;
        for (int year : {2026, 2027}) {
            const int64_t start = QDateTime(QDate(year, 1, 1), QTime(0, 15), QTimeZone::utc()).toSecsSinceEpoch();
            const _datetime_t first = At(year, 1, 1, 0, 15);
            const int hours = (year % 4 == 0 ? 366 : 365) * 24;
            for (int h = 0; h < hours; ++h) {
                const int theirs = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(start + h * 3600, Qt::UTC)) / 60;
                const _datetime_t utc = AddMinutes(first, h * 60);
                const int mine = -UtcOffsetMinutes(tzi, utc);
                if (mine != theirs && ++wrong <= 3)
                    ADD_FAILURE() << id << " at " << Text(utc) << " UTC: " << mine << " minutes instead of " << theirs;
            }
        }
    }
}

TEST(TimeZoneDatabase, ListIsSortedByDisplayNameAndSelectable)
{
    const TimeZoneList zones = ReadTimeZones(2026);
    ASSERT_GT(zones.size(), 100u);
    std::set<std::string> keys;
    std::set<std::string> names;
    for (size_t i = 0; i < zones.size(); ++i) {
        // A zone is chosen by its name: no two share one.
        EXPECT_TRUE(names.insert(zones[i].displayName).second) << zones[i].displayName;
        EXPECT_EQ(zones[i].displayName.rfind("(UTC", 0), 0u) << zones[i].displayName;
        EXPECT_LE(zones[i].displayName.size(), 127u);
        EXPECT_TRUE(keys.insert(zones[i].keyName).second) << zones[i].keyName;
        if (i > 0) {
            EXPECT_LE(zones[i - 1].displayName, zones[i].displayName);
        }
        // Every zone can be found again by the offset text the device
        // reports for it.
        EXPECT_NE(zones[i].displayName.find(OffsetSearchText(OffsetText(zones[i].tzi.bias))), std::string::npos)
            << zones[i].displayName;
    }
    const TimeZoneRecord* berlin = FindByKey(zones, "Europe/Berlin");
    ASSERT_NE(berlin, nullptr);
    EXPECT_EQ(FindByDisplayName(zones, berlin->displayName), berlin);
    EXPECT_EQ(FindByDisplayName(zones, "(UTC+01:00) Nowhere"), nullptr);
}

// The device reports only an offset; the first zone of the list with that
// offset (the one shown for it) names its time as users know it, not only
// the database's first place, nor the offset again.
TEST(TimeZoneDatabase, TheZoneShownForADevicesOffsetNamesItsTime)
{
    const TimeZoneList zones = ReadTimeZones(2026);
    const struct {
        const char* offset;
        const char* time;  // empty: any name
    } cases[] = {
        {"+0100", "Central European Standard Time ("},
        {"+0000", ""},
        {"+0200", ""},
        {"-0500", ""},
        {"+0900", ""},
        {"+0530", "India Standard Time ("},
        {"+1000", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const std::string search = OffsetSearchText(c.offset);
        const auto first = std::find_if(zones.begin(), zones.end(), [&](const TimeZoneRecord& r) {
            return r.displayName.find(search) != std::string::npos;
        });
        ASSERT_NE(first, zones.end());
        const std::string& name = first->displayName;
        EXPECT_EQ(name.rfind(search + " " + c.time, 0), 0u) << name;
        // "name (Region/Place)", the name no offset text.
        const size_t open = name.find(" (", search.size());
        ASSERT_NE(open, std::string::npos) << name;
        EXPECT_EQ(name.back(), ')') << name;
        EXPECT_NE(name.find('/', open), std::string::npos) << name;
        const std::string time = name.substr(search.size() + 1, open - search.size() - 1);
        EXPECT_EQ(time.find_first_of("+-0123456789"), std::string::npos) << name;
    }
}

}  // namespace
