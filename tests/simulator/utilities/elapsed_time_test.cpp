// Elapsed-time report from a fake calendar clock.
#include "simulator/utilities/elapsed_time.h"
#include "unit_fixture.h"

using namespace sim;

namespace {

// Checks the elapsed-time report, and the millisecond difference between two calendar times,
// against results worked out by hand. A report is made by installing a fake clock that stands at
// the end time, clearing the captured console and calling PRINT_ELAPSED_TIME with the start time.
// The eight calendar values run year, month, day, offset from UTC in minutes, hour, minute,
// second, millisecond. The installed clock outlives the test object, so TearDown passes nullptr to
// bring back the system clock for the tests that follow.
class elapsed : public unit_test_base {
 protected:
  void TearDown() override {
    set_calendar_clock(nullptr);
    unit_test_base::TearDown();
  }
  // The console lines of a report from `start` with the clock at `end`.
  std::string report(const calendar_values& start, const calendar_values& end) {
    // The lambda holds its own copy of `end`, so the clock stays valid after this function returns
    // and its reference parameter is gone.
    set_calendar_clock([end] { return end; });
    console_.str("");
    PRINT_ELAPSED_TIME(0, start, 0);
    return console_.str();
  }
};

TEST_F(elapsed, across_midnight_and_month_end) {
  EXPECT_EQ(report({2024, 3, 31, 60, 23, 59, 59, 900}, {2024, 4, 1, 60, 0, 0, 1, 400}),
            " Run end date and time (yyyy/mm/dd hh:mm:ss): 2024/04/01  0:00:01\n"
            " Elapsed run time:  1.500 Seconds\n\n");
}

// From 23:00:00.000 to 1:30:00.250 is 2 h 30 min 0.25 s. Once hours are shown the seconds are
// whole, so the quarter second rounds away.
TEST_F(elapsed, across_a_year_end) {
  EXPECT_EQ(report({2023, 12, 31, 0, 23, 0, 0, 0}, {2024, 1, 1, 0, 1, 30, 0, 250}),
            " Run end date and time (yyyy/mm/dd hh:mm:ss): 2024/01/01  1:30:00\n"
            " Elapsed run time:  2 Hours, 30 Minutes,  0 Seconds\n\n");
}

struct span_case {
  calendar_values start, end;
  long long expected_days;
};

TEST_F(elapsed, whole_days_follow_the_gregorian_calendar) {
  const span_case cases[] = {
      {{2024, 2, 10, 0, 8, 0, 0, 0}, {2024, 3, 2, 0, 8, 0, 0, 0}, 21},   // leap year
      {{2023, 2, 10, 0, 8, 0, 0, 0}, {2023, 3, 2, 0, 8, 0, 0, 0}, 20},
      {{2100, 2, 10, 0, 8, 0, 0, 0}, {2100, 3, 2, 0, 8, 0, 0, 0}, 20},   // century, not leap
      {{2024, 2, 10, 0, 8, 0, 0, 0}, {2025, 1, 10, 0, 8, 0, 0, 0}, 335}, // February of 2024 counts
      {{2023, 5, 20, 0, 8, 0, 0, 0}, {2024, 5, 20, 0, 8, 0, 0, 0}, 366}, // a year later, same day
      {{2024, 6, 1, 0, 8, 0, 0, 0}, {2024, 6, 1, 0, 8, 0, 0, 0}, 0},
  };
  // A day is 24 * 60 * 60 * 1000 = 86400000 ms. Both clock times are 8:00 at the same offset, so
  // each difference is a whole number of days.
  for (const span_case& c : cases)
    EXPECT_EQ(elapsed_milliseconds(c.start, c.end), c.expected_days * 86400000LL)
        << c.start[0] << "/" << c.start[1] << "/" << c.start[2];
  EXPECT_EQ(report(cases[0].start, cases[0].end),
            " Run end date and time (yyyy/mm/dd hh:mm:ss): 2024/03/02  8:00:00\n"
            " Elapsed run time:  21 Days,  0 Hours,  0 Minutes,  0 Seconds\n\n");
}

TEST_F(elapsed, rounding_carries_instead_of_showing_60_or_1000) {
  // 1 h 0 min 59.6 s: the rounded seconds carry into the minutes.
  EXPECT_EQ(report({2024, 1, 1, 0, 10, 0, 0, 0}, {2024, 1, 1, 0, 11, 0, 59, 600}).substr(66),
            " Elapsed run time:  1 Hours,  1 Minutes,  0 Seconds\n\n");
  // 2 min 59.6 s keeps its milliseconds.
  EXPECT_EQ(report({2024, 1, 1, 0, 10, 0, 0, 0}, {2024, 1, 1, 0, 10, 2, 59, 600}).substr(66),
            " Elapsed run time:  2 Minutes, 59.600 Seconds\n\n");
  // The first report line takes 65 characters and its line end, so substr(66) starts at the
  // elapsed line.
  EXPECT_EQ(report({2024, 1, 1, 0, 10, 0, 0, 0}, {2024, 1, 1, 0, 10, 2, 59, 999}).substr(66),
            " Elapsed run time:  2 Minutes, 59.999 Seconds\n\n");
  // 23:59:59.5 rounds to a whole day.
  EXPECT_EQ(report({2024, 1, 1, 0, 0, 0, 0, 0}, {2024, 1, 1, 0, 23, 59, 59, 500}).substr(66),
            " Elapsed run time:   1 Days,  0 Hours,  0 Minutes,  0 Seconds\n\n");
}

// 1:30 at +60 minutes is 0:30 UTC and 3:30 at +120 is 1:30 UTC, hence 3600000 ms.
TEST_F(elapsed, offset_changes_and_a_clock_set_back) {
  // Daylight saving time starts during the run: one real hour, not two.
  EXPECT_EQ(elapsed_milliseconds({2024, 3, 31, 60, 1, 30, 0, 0}, {2024, 3, 31, 120, 3, 30, 0, 0}),
            3600000LL);
  // An end one hour before the start is reported as zero, not as a negative time.
  EXPECT_EQ(report({2024, 1, 1, 0, 10, 0, 0, 0}, {2024, 1, 1, 0, 9, 0, 0, 0}).substr(66),
            " Elapsed run time:  0.000 Seconds\n\n");
}

TEST_F(elapsed, list_file_gets_a_blank_record_and_the_same_lines) {
  open_unit(6, path("t.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  set_calendar_clock([] { return calendar_values{2024, 7, 9, 0, 14, 5, 3, 20}; });
  PRINT_ELAPSED_TIME(6, {2024, 7, 9, 0, 14, 5, 1, 10}, 1);
  close_unit(6);
  EXPECT_EQ(read_lines("t.lst"),
            (std::vector<std::string>{" ", " Run end date and time (yyyy/mm/dd hh:mm:ss): 2024/07/09 14:05:03",
                                      " Elapsed run time:  2.010 Seconds", ""}));
  // The fake clock is still installed here; after nullptr the year comes from the machine.
  const calendar_values now = read_calendar_clock();
  EXPECT_EQ(now[0], 2024);
  set_calendar_clock(nullptr);
  EXPECT_GE(read_calendar_clock()[0], 2024);
}

}  // namespace
