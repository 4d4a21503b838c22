#pragma once

// Run end date and elapsed run time, on the console and the list file.
//
// The calendar clock gives eight integers: year, month, day, difference from
// universal time in minutes, hour, minute, second, millisecond. The elapsed
// time is the difference of the two moments in whole milliseconds, taken in
// universal time (so a change of the clock's offset, such as daylight saving
// time, does not count), across any number of days, months and years with the
// Gregorian leap-year rule. A moment before the start reports zero.
//
// Report forms (each followed by an empty record), the first that applies:
//   " Elapsed run time: ddd Days, hh Hours, mm Minutes, ss Seconds"
//   " Elapsed run time: hh Hours, mm Minutes, ss Seconds"
//   " Elapsed run time: mm Minutes, ss.mmm Seconds"
//   " Elapsed run time: ss.mmm Seconds"
// In the first two forms the time is rounded to the nearest second (halves
// up) before it is split, so a rounded 60 seconds carries into the minutes.

#include <array>
#include <functional>

namespace sim {

using calendar_values = std::array<int, 8>;

// The calendar clock (local time); replaceable for tests, nullptr restores it.
calendar_values read_calendar_clock();
void set_calendar_clock(std::function<calendar_values()> clock);

// Milliseconds from `start` to `end` (negative when end is earlier).
long long elapsed_milliseconds(const calendar_values& start, const calendar_values& end);

// Writes the end date and time and the elapsed time since `start` on the
// console and, when print_to_list > 0, also on `list_unit`.
void PRINT_ELAPSED_TIME(int list_unit, const calendar_values& start, int print_to_list);

}  // namespace sim
