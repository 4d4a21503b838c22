// The gage list: turn-offs, the count messages, stream and lake records (the
// lake forms, records split over lines), the listing, the stop on a zero
// location, and the release in every state.

#include <gtest/gtest.h>

#include "gage_fixture.h"
#include "simulator/driver/driver.h"

namespace {

using lines = std::vector<std::string>;

TEST_F(gage_test, without_streams_and_lakes_the_package_turns_off_unread) {
  // The file would stop the run if it were read.
  const int unit = read_gages("not a number\n", 0, 0);
  EXPECT_EQ(unit, 0);
  EXPECT_TRUE(sim::gage_state_allocated());
  EXPECT_EQ(sim::gage_state.NUMGAGE, 0);
  EXPECT_FALSE(sim::gage_state.table_allocated());
  EXPECT_EQ(listing().back(), " GAGE PACKAGE ACTIVE EVEN THOUGH SFR AND LAK PACKAGES ARE INACTIVE: GAGE PACKAGE IS "
                              "BEING TURNED OFF");
}

TEST_F(gage_test, no_gages_turns_the_package_off) {
  for (const char* count : {"0\n", "-3\n"}) {
    sim::GAGE_DEALLOCATE();
    sim::close_unit(gage_in);
    EXPECT_EQ(read_gages(count, 0, 22), 0) << count;
    EXPECT_EQ(sim::gage_state.NUMGAGE, 0) << count;
    EXPECT_FALSE(sim::gage_state.table_allocated());
    EXPECT_EQ(listing().back(), " NUMGAGE=0, SO GAGE IS BEING TURNED OFF");
  }
}

TEST_F(gage_test, one_stream_gage_uses_the_singular_message_and_lists_its_record) {
  // The record continues on the next line: a free-format read takes it whole.
  EXPECT_EQ(read_gages("1\n3 2\n  41, 4\n"), gage_in);
  const lines expected = {"",
                          "",
                          "",
                          "   1 GAGING STATION WAS SPECIFIED.",
                          "     (Lakes are identified by a negative value of the Lake Number)",
                          "     RECORDS WILL BE WRITTEN TO SEPARATE OUTPUT FILE REPRESENTED BY FOLLOWING UNIT NUMBER:",
                          " Stream Gages:",
                          "  GAGE #   SEGMENT   REACH   UNIT   OUTTYPE",
                          "       1       3       2      41       4",
                          "",
                          "",
                          "",
                          ""};
  EXPECT_EQ(listed_from(""), expected);
  EXPECT_EQ(gage_row(1), (std::vector<int>{3, 2, 41, 4}));
}

TEST_F(gage_test, lake_records_with_and_without_an_output_type) {
  // Gage 3 is the record split after its lake number: it is read again from
  // the line where it began, so its unit is -40 and its type 3.
  read_gages("3\n-2 40\n-2, -40, 3\n-2\n-40 3\n");
  const lines expected = {"",
                          "",
                          "",
                          "   3 GAGING STATIONS WERE SPECIFIED.",
                          "     (Lakes are identified by a negative value of the Lake Number)",
                          "     RECORDS WILL BE WRITTEN TO SEPARATE OUTPUT FILES REPRESENTED BY FOLLOWING UNIT NUMBERS:",
                          "",
                          " Lake Gages:",
                          "  GAGE #    LAKE     UNIT   OUTTYPE",
                          "       1      -2      40",
                          "       2      -2     -40       3",
                          "       3      -2     -40       3",
                          "",
                          "",
                          "",
                          ""};
  EXPECT_EQ(listed_from(""), expected);
  const std::vector<int> rows[] = {{-2, 0, 40, 0}, {-2, 0, -40, 3}, {-2, 0, -40, 3}};
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(gage_row(i), rows[i - 1]) << "gage " << i;
}

TEST_F(gage_test, a_split_lake_record_leaves_the_next_record_in_place) {
  // After the re-read of a split lake record the following stream record
  // starts on its own line.
  read_gages("2\n-1\n-41\n2\n5 1 42 0\n");
  EXPECT_EQ(gage_row(1), (std::vector<int>{-1, 0, -41, 2}));
  EXPECT_EQ(gage_row(2), (std::vector<int>{5, 1, 42, 0}));
}

TEST_F(gage_test, mixed_gages_list_both_blocks_in_row_order) {
  read_gages("3\n-1 40\n2 3 41 1\n4 1 42 5\n");
  const lines expected = {" Stream Gages:",
                          "  GAGE #   SEGMENT   REACH   UNIT   OUTTYPE",
                          "       2       2       3      41       1",
                          "       3       4       1      42       5",
                          " Lake Gages:",
                          "  GAGE #    LAKE     UNIT   OUTTYPE",
                          "       1      -1      40",
                          "",
                          "",
                          "",
                          ""};
  EXPECT_EQ(listed_from("Stream Gages:"), expected);
}

TEST_F(gage_test, a_zero_location_stops_the_run) {
  const std::string stop = stop_message([&] { read_gages("2\n1 1 40 0\n0 1 41 0\n"); });
  EXPECT_NE(stop, "no stop");
  const lines tail = listed_from("*** ERROR ***");
  ASSERT_GE(tail.size(), 2u);
  EXPECT_EQ(tail[0], "*** ERROR *** Expected non-zero value for segment no.");
  EXPECT_EQ(tail[1], std::string(25, ' ') + "EXECUTION STOPPING");
  EXPECT_EQ(listing()[listing().size() - tail.size() - 1], "");
}

TEST_F(gage_test, a_missing_record_stops_the_run) {
  EXPECT_NE(stop_message([&] { read_gages("2\n1 1 40 0\n"); }), "no stop");
  EXPECT_NE(stop_message([&] {
              sim::close_unit(gage_in);
              read_gages("1\n1 1 x 0\n");
            }),
            "no stop");
}

TEST_F(gage_test, the_release_is_harmless_in_every_state_and_twice) {
  // Never allocated (the tracker's road).
  sim::GAGE_DEALLOCATE();
  EXPECT_FALSE(sim::gage_state_allocated());
  // Turned off.
  read_gages("0\n");
  sim::GAGE_DEALLOCATE();
  sim::GAGE_DEALLOCATE();
  EXPECT_FALSE(sim::gage_state_allocated());
  // Active.
  sim::close_unit(gage_in);
  read_gages("1\n-1 40\n");
  EXPECT_TRUE(sim::gage_state.table_allocated());
  sim::GAGE_DEALLOCATE();
  EXPECT_FALSE(sim::gage_state_allocated());
  EXPECT_FALSE(sim::gage_state.table_allocated());
  EXPECT_EQ(sim::gage_state.NUMGAGE, 0);
}

TEST_F(gage_test, the_driver_releases_a_package_that_turned_itself_off) {
  sim::simulation_driver driver;
  const sim::call_row* release = nullptr;
  for (const sim::call_row& r : driver.release)
    if (r.name == "GAGE_DEALLOCATE") release = &r;
  ASSERT_NE(release, nullptr);
  sim::PACKAGE_UNITS(46) = 0;
  EXPECT_FALSE(release->condition());  // never read: nothing to release
  int unit = gage_in;
  package("0\n", gage_in);
  sim::GAGE_ALLOCATE_READ(unit, 44, 0);
  sim::PACKAGE_UNITS(46) = unit;
  EXPECT_EQ(sim::PACKAGE_UNITS(46), 0);
  EXPECT_TRUE(release->condition());
  release->call();
  EXPECT_FALSE(sim::gage_state_allocated());
}

}  // namespace

namespace {

const sim::call_row& driver_row(const sim::call_table& table, const std::string& name) {
  for (const sim::call_row& r : table)
    if (r.name == name) return r;
  throw std::runtime_error("no row " + name);
}

TEST_F(gage_test, the_driver_reads_the_gages_and_writes_the_headers_in_the_first_period) {
  sim::simulation_driver driver;
  lakes_in_state(1);
  open_output(40);
  package("1\n-1 40\n", gage_in);
  sim::PACKAGE_UNITS(46) = gage_in;
  sim::PACKAGE_UNITS(22) = 5;
  const sim::call_row& read = driver_row(driver.allocate_read, "GAGE_ALLOCATE_READ");
  ASSERT_TRUE(read.condition());
  read.call();
  EXPECT_EQ(sim::gage_state.NUMGAGE, 1);
  EXPECT_EQ(sim::PACKAGE_UNITS(46), gage_in);
  const sim::call_row& headers = driver_row(driver.period_input, "GAGE_WRITE_HEADERS");
  driver.values.STRESS_PERIOD_NUMBER = 2;
  EXPECT_FALSE(headers.condition());
  driver.values.STRESS_PERIOD_NUMBER = 1;
  ASSERT_TRUE(headers.condition());
  headers.call();
  EXPECT_EQ(output(40), (lines{" \"GAGE No.  1:  Lake No. =   1 \"", "    \"DATA: Time       Stage(H)         Volume \"",
                               "     0.0000000E+00      5.2500000  1.2345000E+03"}));
}

}  // namespace
