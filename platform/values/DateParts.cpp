/*
 * Converts automation dates to calendar parts and back by counting days from 1970, and formats
 * them as en-US text. DateToParts and PartsToDate each shift by kDaysFrom1970 around the civil-day
 * helpers and check the same whole-day range. FormatDateEnUs builds on DateToParts.
 */
#include "platform/values/DateParts.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr double kFirstDay = -657434.0; // 1 January 100
constexpr double kLastDay = 2958465.0;  // 31 December 9999
constexpr int64_t kDaysFrom1970 = 25569; // day zero is 1899-12-30

// Days since 1970-01-01 of a proleptic Gregorian date, and back (the
// civil-from-days arithmetic, valid for any year).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day)
{
    int64_t z = days + 719468;
    // Floor division by the 146097 days of a 400-year cycle, so a negative z lands in a negative
    // era rather than rounding toward zero.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

} // namespace

bool DateToParts(double date, DateParts& parts)
{
    if (!std::isfinite(date))
        return false;
    double whole = std::trunc(date);
    // Seconds come from the distance to the whole day, so -1.25 gives whole -1 and 21600 seconds:
    // 1899-12-29 06:00:00.
    int64_t seconds = std::llround(std::fabs(date - whole) * 86400.0);
    if (seconds >= 86400) { // rounds up to the next day's start
        seconds = 0;
        // A negative date also moves away from zero: -0.9999999 rounds to 86400 seconds and
        // becomes day -1 at midnight.
        whole += date < 0 ? -1 : 1;
    }
    if (whole < kFirstDay || whole > kLastDay)
        return false;
    int64_t days = static_cast<int64_t>(whole) - kDaysFrom1970;
    CivilFromDays(days, parts.year, parts.month, parts.day);
    parts.hour = static_cast<int>(seconds / 3600);
    parts.minute = static_cast<int>(seconds / 60 % 60);
    parts.second = static_cast<int>(seconds % 60);
    parts.weekday = static_cast<int>(((days + 4) % 7 + 7) % 7) + 1; // 1970-01-01 was a Thursday
    return true;
}

bool PartsToDate(int year, int month, int day, int hour, int minute, int second, double& date)
{
    int64_t months = static_cast<int64_t>(year) * 12 + (month - 1);
    // Floor division normalises the month: year 2025 with month 13 gives 2026-01, and with month 0
    // gives 2024-12.
    int64_t y = months >= 0 ? months / 12 : (months - 11) / 12;
    int64_t m = months - y * 12 + 1;
    if (y < 100 || y > 9999)
        return false;
    int64_t days = DaysFromCivil(y, m, 1) + (day - 1) + kDaysFrom1970;
    int64_t seconds = static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second;
    // Seconds carry into whole days by floor, so hour -1 (-3600 seconds) takes one day back and
    // leaves a fraction of 23/24.
    double whole = static_cast<double>(days) + std::floor(static_cast<double>(seconds) / 86400.0);
    double fraction = static_cast<double>(((seconds % 86400) + 86400) % 86400) / 86400.0;
    // Checked again because carried days or seconds can push a date in year 100 or 9999 past the
    // range.
    if (whole < kFirstDay || whole > kLastDay)
        return false;
    // Before day zero the fraction counts forward from the day's start.
    date = whole >= 0 ? whole + fraction : whole - fraction;
    return true;
}

std::u16string FormatDateEnUs(double date)
{
    DateParts p;
    if (!DateToParts(date, p))
        return {};
    bool hasTime = p.hour != 0 || p.minute != 0 || p.second != 0;
    bool dayZero = p.year == 1899 && p.month == 12 && p.day == 30;
    char buffer[64];
    std::string text;
    // Day zero is a time of day alone, midnight included.
    if (!dayZero) {
        std::snprintf(buffer, sizeof buffer, "%d/%d/%d", p.month, p.day, p.year);
        text = buffer;
    }
    if (hasTime || dayZero) {
        // Hours 0 and 12 both print as 12. So 0.5 is day zero at 12:00:00 PM, and so is -0.5,
        // because its truncated whole is day zero too.
        std::snprintf(buffer, sizeof buffer, "%s%d:%02d:%02d %s", text.empty() ? "" : " ",
                      p.hour % 12 == 0 ? 12 : p.hour % 12, p.minute, p.second, p.hour < 12 ? "AM" : "PM");
        text += buffer;
    }
    return std::u16string(text.begin(), text.end());
}
