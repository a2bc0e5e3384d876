// Automation dates (VT_DATE): days since 30 December 1899 as a double, the
// time of day as its fraction (for dates before day zero the fraction still
// counts forward from the day's start). Calendar dates are proleptic
// Gregorian, years 100 to 9999.
#pragma once

#include <string>

struct DateParts {
    int year = 1899;
    int month = 12;  // 1..12
    int day = 30;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 7; // 1 (Sunday) .. 7 (Saturday)
};

// The calendar date and time of a date, to the nearest second; false when
// the date lies outside years 100..9999 or is not finite.
bool DateToParts(double date, DateParts& parts);

// The date of a calendar date and time. Months, days, hours, minutes and
// seconds outside their ranges carry into the next larger unit, as
// DateSerial and TimeSerial do (month 13 is January of the next year, day 0
// the last day of the month before); false outside years 100..9999.
bool PartsToDate(int year, int month, int day, int hour, int minute, int second, double& date);

// A date as en-US shows it: "12/31/2026 1:05:09 PM"; the date alone at
// midnight, the time alone on day zero (0 itself is "12:00:00 AM"). Empty
// outside the valid range.
std::u16string FormatDateEnUs(double date);
