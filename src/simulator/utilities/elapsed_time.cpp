/*
 * Reads the calendar clock and turns two of its readings into one elapsed time. Each reading is
 * reduced to milliseconds since 1970 in universal time, so a difference is a plain subtraction
 * whatever months or years lie between. The end-of-run report takes the end moment once, prints
 * it, then picks a layout by the size of the difference. A replacement clock, shared behind a
 * mutex, takes the place of the system clock while one is set.
 */
#include "simulator/utilities/elapsed_time.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "simulator/utilities/format.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

std::mutex clock_mutex;
std::function<calendar_values()> clock_override;

calendar_values system_calendar() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          static_cast<int>(local.tm_gmtoff / 60), local.tm_hour, local.tm_min, local.tm_sec,
          static_cast<int>(ms)};
}

// Days since 1970-01-01 of a Gregorian date (proleptic, any month and day
// values: they are normalised by the arithmetic).
long long days_from_civil(long long y, long long m, long long d) {
  // Months outside 1..12 move the year.
  y += (m - 1) >= 0 ? (m - 1) / 12 : -((12 - m) / 12);
  // Brings the month into 1..12 after the year has moved: month 0 becomes December of the year
  // before, month 13 January of the next.
  m = ((m - 1) % 12 + 12) % 12 + 1;
  // Years are counted from March, so the leap day falls at the end of a year and the day-of-year
  // formula needs no leap case. 1970-01-01 becomes year 1969, era 4, day 306 of its year, and the
  // result is 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

long long moment_ms(const calendar_values& v) {
  long long days = days_from_civil(v[0], v[1], v[2]);
  // The offset is subtracted to reach universal time: 14:00 at +120 minutes counts as 12:00.
  long long seconds = days * 86400 + v[4] * 3600LL + v[5] * 60LL + v[6] - v[3] * 60LL;
  return seconds * 1000 + v[7];
}

void write_both(int list_unit, int print_to_list, const char* format,
                std::initializer_list<format_item> items) {
  write_formatted(CONSOLE_UNIT, format, items);
  if (print_to_list > 0) write_formatted(list_unit, format, items);
}

}  // namespace

calendar_values read_calendar_clock() {
  // The clock is copied under the lock and called after its release, so a replacement that itself
  // sets the clock cannot deadlock.
  std::function<calendar_values()> clock;
  {
    std::lock_guard<std::mutex> lock(clock_mutex);
    clock = clock_override;
  }
  return clock ? clock() : system_calendar();
}

void set_calendar_clock(std::function<calendar_values()> clock) {
  std::lock_guard<std::mutex> lock(clock_mutex);
  clock_override = std::move(clock);
}

long long elapsed_milliseconds(const calendar_values& start, const calendar_values& end) {
  return moment_ms(end) - moment_ms(start);
}

void PRINT_ELAPSED_TIME(int list_unit, const calendar_values& start, int print_to_list) {
  const calendar_values end = read_calendar_clock();
  write_formatted(CONSOLE_UNIT,
                  "(1X,'Run end date and time (yyyy/mm/dd hh:mm:ss): ',I4,'/',I2.2,'/',I2.2,1X,I2,':',I2.2,':',I2.2)",
                  {end[0], end[1], end[2], end[4], end[5], end[6]});
  if (print_to_list > 0) {
    write_record(list_unit, " ");
    write_formatted(list_unit,
                    "(1X,'Run end date and time (yyyy/mm/dd hh:mm:ss): ',I4,'/',I2.2,'/',I2.2,1X,I2,':',I2.2,':',I2.2)",
                    {end[0], end[1], end[2], end[4], end[5], end[6]});
  }

  long long ms = elapsed_milliseconds(start, end);
  if (ms < 0) ms = 0;
  // The layout is chosen before rounding: 3599900 ms stays in the minutes form as 59 Minutes,
  // 59.900 Seconds.
  const long long hours_unrounded = ms / 3600000;
  if (hours_unrounded > 0) {
    // Rounding comes before the split, so 86399600 ms becomes 86400 s and prints as 1 day, not 24
    // hours.
    long long s = (ms + 500) / 1000;  // nearest second, halves up
    long long days = s / 86400, hours = s % 86400 / 3600, minutes = s % 3600 / 60, seconds = s % 60;
    if (days > 0)
      write_both(list_unit, print_to_list,
                 "(1X,'Elapsed run time: ',I3,' Days, ',I2,' Hours, ',I2,' Minutes, ',I2,' Seconds',/)",
                 {days, hours, minutes, seconds});
    else
      write_both(list_unit, print_to_list,
                 "(1X,'Elapsed run time: ',I2,' Hours, ',I2,' Minutes, ',I2,' Seconds',/)",
                 {hours, minutes, seconds});
    return;
  }
  // Below one hour nothing is rounded: 61005 ms gives 1 minute and 1.005 seconds.
  long long minutes = ms / 60000, seconds = ms % 60000 / 1000, millis = ms % 1000;
  if (minutes > 0)
    write_both(list_unit, print_to_list,
               "(1X,'Elapsed run time: ',I2,' Minutes, ',I2,'.',I3.3,' Seconds',/)",
               {minutes, seconds, millis});
  else
    write_both(list_unit, print_to_list, "(1X,'Elapsed run time: ',I2,'.',I3.3,' Seconds',/)",
               {seconds, millis});
}

}  // namespace sim
