// The time zones of the date and time item: one record per zone of the
// system's time-zone database, with the zone's standard offset and its
// daylight-time rules in the classic bias layout (UTC = local time + bias,
// all in minutes), and the calculations the item makes on them: the local
// time of a zone for a UTC time and the offset text the device takes.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

#include "core/datetime.h"

class QTimeZone;

// The zone's offsets and transitions. A transition with a year of 0 is a
// yearly rule: the day-th (1 to 5, 5 = the last) weekday dayOfWeek of the
// month at hour:minute local time; with a year it is that one date. A
// daylight date with month 0: the zone has no daylight time.
struct TimeZoneInfo {
    int32_t bias = 0;          // minutes; UTC = local time + bias
    int32_t standardBias = 0;  // added to bias outside daylight time
    int32_t daylightBias = 0;  // added to bias during daylight time
    SystemTime standardDate;   // start of standard time, in local daylight time
    SystemTime daylightDate;   // start of daylight time, in local standard time

    bool HasDaylightTime() const { return daylightDate.month != 0; }
};

struct TimeZoneRecord {
    std::string displayName;   // "(UTC+01:00) Central European Standard Time (Europe/Berlin)", at most 127 characters
    std::string keyName;       // the zone's id in the database
    std::string standardName;  // the zone's name for its standard time
    TimeZoneInfo tzi;
};

using TimeZoneList = std::vector<TimeZoneRecord>;

namespace timezones {

int DaysInMonth(int month, int year);
// The day of month of the occurrence-th (1 to 5; 5 = the last) weekday
// (0 = Sunday) of the month.
int TransitionDay(int dayOfWeek, int occurrence, int month, int year);
// A transition's local date and time in a year.
_datetime_t TransitionTime(const SystemTime& transition, int year);

// Adds minutes to a date and time, carrying into the date.
_datetime_t AddMinutes(const _datetime_t& time, int minutes);
// Centiseconds since the start of the Julian day count: for comparisons.
int64_t Stamp(const _datetime_t& time);

// Whether the zone keeps daylight time at the UTC time. Both transitions are
// converted to UTC first (daylight time begins in standard time and ends in
// daylight time), so the comparison is made in one time base; daylight time
// begins at its transition and ends before the next.
bool IsDaylightTime(const TimeZoneInfo& tzi, const _datetime_t& utc);
// Minutes to add to the local time for UTC at the UTC time (negative east of
// Greenwich).
int UtcOffsetMinutes(const TimeZoneInfo& tzi, const _datetime_t& utc);
_datetime_t LocalTime(const TimeZoneInfo& tzi, const _datetime_t& utc);

// The device's text for a bias: a sign, two digits of hours and two of
// minutes east of UTC (-60 -> "+0100", 300 -> "-0500", -330 -> "+0530",
// 0 -> "+0000"). Daylight time plays no part in it.
std::string OffsetText(int bias);
// What the display names hold for an offset text ("+0100" -> "(UTC+01:00)");
// empty for a text that is no offset text.
std::string OffsetSearchText(const std::string& offsetText);
// "(UTC+01:00)" for a standard offset of 3600 seconds east.
std::string DisplayPrefix(int offsetSeconds);

// The record of one zone with the rules it follows in the year.
TimeZoneRecord RecordFromZone(const QTimeZone& zone, int year);
// The zones of the database by region (and UTC), sorted by display name
// byte by byte.
TimeZoneList ReadTimeZones(int year);
// The first record with the key name, or null.
const TimeZoneRecord* FindByKey(const TimeZoneList& zones, const QByteArray& key);
const TimeZoneRecord* FindByDisplayName(const TimeZoneList& zones, const std::string& name);

}  // namespace timezones
