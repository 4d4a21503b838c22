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
  places_for_gages();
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
  // the line where it began, so its unit is -42 and its type 3. Each gage
  // has a unit of its own.
  places_for_gages();
  read_gages("3\n-2 40\n-2, -41, 3\n-2\n-42 3\n");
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
                          "       2      -2     -41       3",
                          "       3      -2     -42       3",
                          "",
                          "",
                          "",
                          ""};
  EXPECT_EQ(listed_from(""), expected);
  const std::vector<int> rows[] = {{-2, 0, 40, 0}, {-2, 0, -41, 3}, {-2, 0, -42, 3}};
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(gage_row(i), rows[i - 1]) << "gage " << i;
}

TEST_F(gage_test, a_split_lake_record_leaves_the_next_record_in_place) {
  // After the re-read of a split lake record the following stream record
  // starts on its own line.
  places_for_gages();
  read_gages("2\n-1\n-41\n2\n5 1 42 0\n");
  EXPECT_EQ(gage_row(1), (std::vector<int>{-1, 0, -41, 2}));
  EXPECT_EQ(gage_row(2), (std::vector<int>{5, 1, 42, 0}));
}

TEST_F(gage_test, mixed_gages_list_both_blocks_in_row_order) {
  places_for_gages();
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
  places_for_gages();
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
  places_for_gages();
  read_gages("1\n-1 40\n");
  EXPECT_TRUE(sim::gage_state.table_allocated());
  sim::GAGE_DEALLOCATE();
  EXPECT_FALSE(sim::gage_state_allocated());
  EXPECT_FALSE(sim::gage_state.table_allocated());
  EXPECT_EQ(sim::gage_state.NUMGAGE, 0);
}

struct refused_gage {
  const char* name;
  const char* file;
  const char* message;
};

class GageRecordRefused : public gage_test, public ::testing::WithParamInterface<refused_gage> {};

// A gage must be on a unit open for its lines, and the list must fit the
// table: each refusal names the gage file and the gage, before the list is
// echoed.
TEST_P(GageRecordRefused, StopsNamingTheFileAndTheGage) {
  const refused_gage& c = GetParam();
  places_for_gages();
  sim::open_unit(50, path("budget.cbb"), sim::unit_form::binary, sim::unit_status::replace,
                 sim::unit_action::write);
  write_file("input.txt", "x\n");
  sim::open_unit(51, path("input.txt"), sim::unit_form::formatted, sim::unit_status::old_file,
                 sim::unit_action::read);
  const std::string text = stop_message([&c, this] { read_gages(c.file); });
  EXPECT_NE(text.find(std::string("GAGE INPUT (FILE ") + path("package12.txt") + "): " + c.message),
            std::string::npos)
      << text;
  EXPECT_TRUE(listed(c.message));
  EXPECT_FALSE(listed("Gages:"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GageRecordRefused,
    ::testing::Values(
        refused_gage{"UnitNotOpen", "1\n-1 45\n",
                     "GAGE 1: UNIT 45 IS NOT OPEN AS A TEXT FILE FOR WRITING (UNIT 45 (NOT OPEN))"},
        refused_gage{"UnitOfABinaryFile", "1\n3 3 -50 0\n", "GAGE 1: UNIT 50 IS NOT OPEN AS A TEXT FILE FOR WRITING"},
        refused_gage{"UnitOfAnInputFile", "1\n-2 51\n", "GAGE 1: UNIT 51 IS NOT OPEN AS A TEXT FILE FOR WRITING"},
        refused_gage{"CountBeyondTheTable", "600000000\n-1 40\n",
                     "NUMGAGE 600000000 IS BEYOND THE LARGEST TABLE THIS PROGRAM HOLDS"}),
    [](const ::testing::TestParamInfo<refused_gage>& i) { return std::string(i.param.name); });

// A gage placed nowhere writes nothing: its unit may be another's.
TEST_F(gage_test, a_gage_placed_nowhere_may_share_a_unit) {
  places_for_gages();
  read_gages("2\n1 1 40 0\n9 1 40 0\n");
  EXPECT_EQ(sim::gage_state.NUMGAGE, 2);
  EXPECT_TRUE(listed("Stream Gages:"));
}

// No check is made on unit numbers beyond a file to take the lines: placed
// gages may share a unit, stream and lake gages alike, and a gage may write
// to the list file.
TEST_F(gage_test, placed_gages_may_share_a_unit_and_use_the_list_file) {
  places_for_gages();
  const int list = sim::global_dimensions.LIST_UNIT;
  const std::string list_text = std::to_string(list);
  EXPECT_EQ(read_gages("4\n1 1 40 0\n-1 -40 2\n-2 40\n2 2 " + list_text + " 1\n"), gage_in);
  EXPECT_EQ(gage_row(1), (std::vector<int>{1, 1, 40, 0}));
  EXPECT_EQ(gage_row(2), (std::vector<int>{-1, 0, -40, 2}));
  EXPECT_EQ(gage_row(3), (std::vector<int>{-2, 0, 40, 0}));
  EXPECT_EQ(gage_row(4), (std::vector<int>{2, 2, list, 1}));
  EXPECT_TRUE(listed("Lake Gages:"));
}

// A unit that takes no lines is named at the line that holds it, also when
// the record runs on over several lines.
TEST_F(gage_test, a_refused_unit_names_the_line_that_holds_it) {
  places_for_gages();
  const std::string text = stop_message([this] { read_gages("2\n-1 40\n3\n3\n45 0\n"); });
  EXPECT_NE(text.find("GAGE 2: UNIT 45 IS NOT OPEN AS A TEXT FILE FOR WRITING"), std::string::npos) << text;
  const std::string console = console_.str();
  EXPECT_NE(console.find("THE VALUE WAS READ AT LINE 5 OF FILE \"" + path("package12.txt") + "\""), std::string::npos)
      << console;
  EXPECT_EQ(console.find("LAST READ"), std::string::npos) << console;
}

struct unplaced_gage {
  const char* name;
  const char* file;
  const char* message;
};

class GageRecordPlacedNowhere : public gage_test, public ::testing::WithParamInterface<unplaced_gage> {};

// A gage on a lake or a reach the model lacks is placed nowhere: it is read
// and listed, the header writer warns of it and its file gets no data. Its
// record is warned of at once, naming the gage file and line, so that a
// mistyped number does not pass unseen.
TEST_P(GageRecordPlacedNowhere, IsReadAndWarnedOf) {
  const unplaced_gage& c = GetParam();
  places_for_gages();
  EXPECT_EQ(read_gages(c.file), gage_in);
  EXPECT_TRUE(listed(std::string(" WARNING: ") + c.message));
  EXPECT_TRUE(listed("package12.txt"));
  EXPECT_TRUE(listed("Gages:"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GageRecordPlacedNowhere,
    ::testing::Values(unplaced_gage{"LakeAboveTheLakes", "2\n-1 40\n-3 41\n",
                                    "GAGE 2 NAMES LAKE 3, ABOVE THE NUMBER OF LAKES (NLAKES = 2)"},
                      unplaced_gage{"SegmentAboveTheSegments", "1\n6 1 40 0\n",
                                    "GAGE 1 NAMES REACH 1 OF SEGMENT 6, WHICH THE STREAM DOES NOT HAVE"},
                      unplaced_gage{"ReachNotInItsSegment", "1\n2 4 40 0\n",
                                    "GAGE 1 NAMES REACH 4 OF SEGMENT 2, WHICH THE STREAM DOES NOT HAVE"},
                      unplaced_gage{"ReachZero", "1\n2 0 40 0\n",
                                    "GAGE 1 NAMES REACH 0 OF SEGMENT 2, WHICH THE STREAM DOES NOT HAVE"}),
    [](const ::testing::TestParamInfo<unplaced_gage>& i) { return std::string(i.param.name); });

TEST_F(gage_test, the_checks_accept_the_bounds) {
  // Lake NLAKES, the last reach of the last segment.
  places_for_gages();
  EXPECT_EQ(read_gages("2\n-2 -40 4\n5 3 41 7\n"), gage_in);
  EXPECT_EQ(gage_row(1), (std::vector<int>{-2, 0, -40, 4}));
  EXPECT_EQ(gage_row(2), (std::vector<int>{5, 3, 41, 7}));
}

// No check is made on OUTTYPE: values that no form is given for, beyond
// either end, are read, kept and listed as they stand, for lake and stream
// gages alike, on units of their own or shared.
TEST_F(gage_test, every_outtype_is_read_and_listed_as_it_stands) {
  places_for_gages();
  EXPECT_EQ(read_gages("5\n-1 -40 5\n-2 -41 -1\n1 1 42 8\n2 2 42 -3\n3 3 40 12\n"), gage_in);
  EXPECT_EQ(gage_row(1), (std::vector<int>{-1, 0, -40, 5}));
  EXPECT_EQ(gage_row(2), (std::vector<int>{-2, 0, -41, -1}));
  EXPECT_EQ(gage_row(3), (std::vector<int>{1, 1, 42, 8}));
  EXPECT_EQ(gage_row(4), (std::vector<int>{2, 2, 42, -3}));
  EXPECT_EQ(gage_row(5), (std::vector<int>{3, 3, 40, 12}));
  EXPECT_EQ(listed_from("Stream Gages:"), (lines{" Stream Gages:",
                                                 "  GAGE #   SEGMENT   REACH   UNIT   OUTTYPE",
                                                 "       3       1       1      42       8",
                                                 "       4       2       2      42      -3",
                                                 "       5       3       3      40      12",
                                                 " Lake Gages:",
                                                 "  GAGE #    LAKE     UNIT   OUTTYPE",
                                                 "       1      -1     -40       5",
                                                 "       2      -2     -41      -1",
                                                 "",
                                                 "",
                                                 "",
                                                 ""}));
  EXPECT_FALSE(listed("WARNING"));
}

TEST_F(gage_test, gages_on_a_package_the_model_lacks_are_read_unchecked) {
  // No lakes in the model: a lake gage is read as it stands and warned
  // about by the header writer; likewise a stream gage without streams.
  places_for_gages();
  EXPECT_EQ(read_gages("1\n-9 -99 8\n", 44, 0), gage_in);
  EXPECT_EQ(gage_row(1), (std::vector<int>{-9, 0, -99, 8}));
  sim::GAGE_DEALLOCATE();
  sim::close_unit(gage_in);
  EXPECT_EQ(read_gages("1\n9 9 99 12\n", 0, 22), gage_in);
  EXPECT_EQ(gage_row(1), (std::vector<int>{9, 9, 99, 12}));
}

TEST_F(gage_test, a_count_the_file_does_not_hold_stops_at_its_end_unallocated) {
  // A hundred million gages announced, one given: the table holds no more
  // than the rows read when the end of the file stops the run.
  places_for_gages();
  EXPECT_NE(stop_message([this] { read_gages("100000000\n-1 40\n"); }), "no stop");
  EXPECT_LE(sim::gage_state.gage_table.size(), 8u);
  EXPECT_EQ(gage_row(1), (std::vector<int>{-1, 0, 40, 0}));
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
