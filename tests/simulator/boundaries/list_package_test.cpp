// The input frame of the list packages: header echoes of every member,
// auxiliary limits, options, counts, reuse and capacity, node numbers,
// parameters, SGB's deactivation and the loader contract.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "boundary_fixture.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/utilities/stop.h"

namespace {

using lines = std::vector<std::string>;

struct member_case {
  std::string name;
  void (*allocate)(int&);
  sim::list_package_state* state;
  std::string header;  // free-format first record
  lines expected;      // the listing it writes
  int row_width;       // with one auxiliary name
  int budget_unit;
};

std::vector<member_case> member_cases() {
  return {
      {"WEL", sim::WEL_ALLOCATE_READ, &sim::wel_state, "5 40 AUX IFACE NOPRINT",
       {"", " WEL -- WELL PACKAGE, VERSION 7, 5/2/2005 INPUT READ FROM UNIT   11", " No named parameters",
        " MAXIMUM OF      5 ACTIVE WELLS AT ONE TIME", " CELL-BY-CELL FLOWS WILL BE SAVED ON UNIT   40",
        " MAXIMUM NUMBER OF ACTIVE WELLS (MXACTW) =      5", " C-B-C FLUX FLAG OR UNIT NUMBER (IWELCB) =  40",
        " AUXILIARY WELL VARIABLE: IFACE", " LISTS OF WELL CELLS WILL NOT BE PRINTED", "", "",
        "    0 Well parameters"},
       6, 40},
      {"GHB", sim::GHB_ALLOCATE_READ, &sim::ghb_state, "5 40 AUX IFACE NOPRINT",
       {"", " GHB -- GENERAL-HEAD BOUNDARY PACKAGE, VERSION 7, 5/2/2005", "         INPUT READ FROM UNIT   11",
        " No named parameters", " MAXIMUM OF        5 ACTIVE GHB CELLS AT ONE TIME",
        " CELL-BY-CELL FLOWS WILL BE SAVED ON UNIT   40", " AUXILIARY GHB VARIABLE: IFACE",
        " LISTS OF GENERAL-HEAD BOUNDARY CELLS WILL NOT BE PRINTED", "", "", "    0 GHB parameters"},
       7, 40},
      {"DRN", sim::DRN_ALLOCATE_READ, &sim::drn_state, "5 -1 AUX IFACE NOPRINT",
       {"", " DRN -- DRAIN PACKAGE, VERSION 7, 5/2/2005 INPUT READ FROM UNIT   11", " No named parameters",
        " MAXIMUM OF      5 ACTIVE DRAINS AT ONE TIME", " CELL-BY-CELL FLOWS WILL BE PRINTED WHEN ICBCFL NOT 0",
        " AUXILIARY DRAIN VARIABLE: IFACE", " LISTS OF DRAIN CELLS WILL NOT BE PRINTED", "", "",
        "    0 Drain parameters"},
       7, -1},
      {"RIV", sim::RIV_ALLOCATE_READ, &sim::riv_state, "5 0 AUX IFACE NOPRINT",
       {"", " RIV -- RIVER PACKAGE, VERSION 7, 5/2/2005 INPUT READ FROM UNIT   11", " No named parameters",
        " MAXIMUM OF      5 ACTIVE RIVER REACHES AT ONE TIME", " AUXILIARY RIVER VARIABLE: IFACE",
        " LISTS OF RIVER CELLS WILL NOT BE PRINTED", "", "", "    0 River parameters"},
       8, 0},
      {"CHD", sim::CHD_ALLOCATE_READ, &sim::chd_state, "5 AUX IFACE NOPRINT",
       {"", " CHD -- TIME-VARIANT SPECIFIED-HEAD OPTION, VERSION 7, 5/2/2005", " INPUT READ FROM UNIT   11",
        " No named parameters", " MAXIMUM OF      5 TIME-VARIANT SPECIFIED-HEAD CELLS AT ONE TIME",
        " AUXILIARY CHD VARIABLE: IFACE", " LISTS OF TIME-VARIANT SPECIFIED-HEAD CELLS WILL NOT BE PRINTED", "", "",
        "    0 TIME-VARIANT SPECIFIED-HEAD PARAMETERS"},
       6, 0},
      {"SGB", sim::SGB_ALLOCATE_READ, &sim::sgb_state, "5 40 AUX IFACE NOPRINT",
       {"", " SGB -- SPECIFIED GRADIENT PACKAGE, VERSION 1, 1/22/2013, INPUT READ FROM UNIT   11",
        " No named parameters", " MAXIMUM OF      5 ACTIVE SGB CELLS AT ONE TIME",
        " CELL-BY-CELL FLOWS WILL BE SAVED ON UNIT   40", " MAXIMUM NUMBER OF SGB CELLS    (MXACTS) =      5",
        " C-B-C FLUX FLAG OR UNIT NUMBER (ISGBCB) = 40", " AUXILIARY SGB VARIABLE: IFACE",
        " LISTS OF SGB CELLS WILL NOT BE PRINTED", "", "", "    0 SGB parameters"},
       6, 40},
  };
}

}  // namespace

class list_frame_test : public boundary_test {
 protected:
  void SetUp() override {
    boundary_test::SetUp();
    grid(2, 5, 6);
  }
};

TEST_F(list_frame_test, every_member_echoes_its_header_and_options) {
  for (const member_case& c : member_cases()) {
    SCOPED_TRACE(c.name);
    sim::close_unit(list);
    sim::open_unit(list, path("model.lst"), sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
    sim::close_unit(in);
    int unit = open_package(c.header + "\n");
    c.allocate(unit);
    EXPECT_EQ(lines_from(), c.expected);
    EXPECT_EQ(unit, in);
    EXPECT_EQ(c.state->max_active, 5);
    EXPECT_EQ(c.state->list_rows, 5);
    EXPECT_EQ(c.state->row_width, c.row_width);
    EXPECT_EQ(c.state->budget_unit, c.budget_unit);
    EXPECT_EQ(c.state->print_flag, 0);
    EXPECT_EQ(c.state->auxiliary_count, 1);
    EXPECT_EQ(c.state->aux_names[0], "IFACE           ");
    EXPECT_EQ(c.state->count, 0);
    EXPECT_EQ(c.state->list.values.size(), static_cast<std::size_t>(5 * c.row_width));
  }
}

// Fixed format: the budget unit from columns 11-20, options from column 21
// (CHD: MX alone, options from column 11; SGB from column 31).
TEST_F(list_frame_test, fixed_format_reads_fields_and_starts_the_options_at_the_member_column) {
  sim::global_options.FREE_FORMAT_FLAG = 0;
  int unit = open_package("         4        41 NOPRINT\n");
  sim::GHB_ALLOCATE_READ(unit);
  EXPECT_EQ(sim::ghb_state.max_active, 4);
  EXPECT_EQ(sim::GHB_BUDGET_UNIT(), 41);
  EXPECT_EQ(sim::ghb_state.print_flag, 0);
  sim::close_unit(in);
  unit = open_package("         3 NOPRINT\n");
  sim::CHD_ALLOCATE_READ(unit);
  EXPECT_EQ(sim::chd_state.max_active, 3);
  EXPECT_EQ(sim::chd_state.print_flag, 0);
  sim::close_unit(in);
  // SGB: column 21-30 is not an option column.
  unit = open_package("         2        42 NOPRINT            NOPRINT\n");
  sim::SGB_ALLOCATE_READ(unit);
  EXPECT_EQ(sim::ISGBCB(), 42);
  EXPECT_EQ(sim::sgb_state.print_flag, 0);
  sim::close_unit(in);
  unit = open_package("         2        42 NOPRINT\n");
  sim::SGB_ALLOCATE_READ(unit);
  EXPECT_EQ(sim::sgb_state.print_flag, 1);
}

// GHB keeps five auxiliary names; a sixth is dropped without a word and the
// sixth value of a row is not read. An unknown word ends the options quietly.
TEST_F(list_frame_test, ghb_keeps_five_auxiliary_names_and_an_unknown_word_ends_the_options) {
  int unit = open_package(
      "2 0 AUX A1 AUX A2 AUX A3 AUX A4 AUX A5 AUX A6 BOGUS NOPRINT\n"
      "1\n"
      "1 1 1 5.0 2.0 11 12 13 14 15 16\n");
  sim::GHB_ALLOCATE_READ(unit);
  const auto& s = sim::ghb_state;
  EXPECT_EQ(s.auxiliary_count, 5);
  EXPECT_EQ(s.row_width, 11);
  EXPECT_EQ(s.print_flag, 1) << "NOPRINT after the unknown word is not an option";
  const lines all = lines_from();
  EXPECT_EQ(std::count(all.begin(), all.end(), " AUXILIARY GHB VARIABLE: A5"), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), " AUXILIARY GHB VARIABLE: A6"), 0);
  sim::GHB_READ_PERIOD(unit);
  ASSERT_EQ(s.count, 1);
  for (int c = 6; c <= 10; ++c) EXPECT_EQ(s.list(1, c), static_cast<float>(c + 5)) << c;
  EXPECT_EQ(s.list(1, 11), 0.0f) << "the flow column is not read";
}

// Layer 2, row 3, column 4 on 5 rows of 6 columns is node 46; a node-form
// row keeps its node as read.
TEST_F(list_frame_test, rows_become_node_numbers) {
  int unit = open_package("2 0\n2\n2 3 4 5.0 1.0\n1 1 1 6.0 1.0\n");
  sim::GHB_ALLOCATE_READ(unit);
  sim::GHB_READ_PERIOD(unit);
  EXPECT_EQ(sim::ghb_state.list.node(1), 46);
  EXPECT_EQ(sim::ghb_state.list(1, 2), 3.0f);
  EXPECT_EQ(sim::ghb_state.list(1, 3), 4.0f);
  EXPECT_EQ(sim::ghb_state.list.node(2), 1);
  sim::close_unit(in);

  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  unit = open_package("2 0\n1\n46 5.0 1.0\n");
  sim::DRN_ALLOCATE_READ(unit);
  sim::DRN_READ_PERIOD(unit);
  EXPECT_EQ(sim::drn_state.list.node(1), 46);
  EXPECT_EQ(sim::drn_state.list(1, 2), 1.0f);
}

// The count echo: " WELL " for one well, " WELLS" otherwise (0 included);
// a negative count reuses the rows, which are node numbers already.
TEST_F(list_frame_test, well_counts_reuse_and_the_period_echo) {
  int unit = open_package(
      "3 0 NOPRINT\n"
      "1 0\n2 3 4 -5.0\n"
      "-1 0\n"
      "2 0\n1 1 1 -1.0\n1 1 2 -2.0\n"
      "0 0\n");
  sim::WEL_ALLOCATE_READ(unit);
  std::size_t mark = listing().size();
  sim::WEL_READ_PERIOD(unit);
  EXPECT_EQ(lines_from(mark).back(), "      1 WELL");
  EXPECT_EQ(sim::WEL_COUNT(), 1);
  EXPECT_EQ(sim::wel_state.list.node(1), 46);

  mark = listing().size();
  sim::WEL_READ_PERIOD(unit);
  const lines reuse = lines_from(mark);
  EXPECT_NE(std::find(reuse.begin(), reuse.end(), " REUSING NON-PARAMETER WELLS FROM LAST STRESS PERIOD"),
            reuse.end());
  EXPECT_EQ(sim::wel_state.list.node(1), 46) << "a reused row is not converted again";
  EXPECT_EQ(sim::WEL_COUNT(), 1);

  mark = listing().size();
  sim::WEL_READ_PERIOD(unit);
  EXPECT_EQ(lines_from(mark).back(), "      2 WELLS");
  mark = listing().size();
  sim::WEL_READ_PERIOD(unit);
  EXPECT_EQ(lines_from(mark).back(), "      0 WELLS");
  EXPECT_EQ(sim::WEL_COUNT(), 0);
}

// More rows than MX stop with the member's over-capacity message.
TEST_F(list_frame_test, too_many_rows_stop_with_the_over_capacity_message) {
  int unit = open_package("1 0\n2\n1 1 1 1.0 1.0 0.0\n1 1 2 1.0 1.0 0.0\n");
  sim::RIV_ALLOCATE_READ(unit);
  EXPECT_THROW(sim::RIV_READ_PERIOD(unit), sim::simulator_stop);
  const lines all = lines_from();
  EXPECT_EQ(all[all.size() - 2], "");
  EXPECT_EQ(all.back(), " THE NUMBER OF ACTIVE REACHES (     2) IS GREATER THAN MXACTR(     1)");
}

// A declared maximum of 0 (a blank first line reads as 0) is no way out of
// the period input: rows a period gives stop with the over-capacity message
// like any count above the maximum, and a period of 0 rows reads.
TEST_F(list_frame_test, a_maximum_of_zero_refuses_the_rows_a_period_gives) {
  const struct {
    std::string name;
    void (*allocate)(int&);
    void (*period)(int);
    sim::list_package_state* state;
    std::string header, message;
  } cases[] = {
      {"WEL", sim::WEL_ALLOCATE_READ, sim::WEL_READ_PERIOD, &sim::wel_state, "0 50",
       " THE NUMBER OF ACTIVE WELLS (     2) IS GREATER THAN MXACTW(     0)"},
      {"GHB", sim::GHB_ALLOCATE_READ, sim::GHB_READ_PERIOD, &sim::ghb_state, "",
       " THE NUMBER OF ACTIVE GHB CELLS (     2) IS GREATER THAN MXACTB(     0)"},
      {"DRN", sim::DRN_ALLOCATE_READ, sim::DRN_READ_PERIOD, &sim::drn_state, "0 0",
       " THE NUMBER OF ACTIVE DRAINS (     2) IS GREATER THAN MXACTD(     0)"},
      {"RIV", sim::RIV_ALLOCATE_READ, sim::RIV_READ_PERIOD, &sim::riv_state, "0 50",
       " THE NUMBER OF ACTIVE REACHES (     2) IS GREATER THAN MXACTR(     0)"},
      {"CHD", sim::CHD_ALLOCATE_READ, sim::CHD_READ_PERIOD, &sim::chd_state, "0",
       " THE NUMBER OF ACTIVE CHD CELLS (     2) IS GREATER THAN MXACTC(     0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    release_packages();
    sim::close_unit(in);
    // The period line of WEL holds NP too; the others read ITMP alone.
    int unit = open_package(c.header + "\n0 0\n2 0\n1 1 1 1.0 1.0 0.0\n1 1 2 1.0 1.0 0.0\n");
    c.allocate(unit);
    c.period(unit);
    EXPECT_EQ(c.state->count, 0);
    EXPECT_THROW(c.period(unit), sim::simulator_stop);
    EXPECT_EQ(lines_from().back(), c.message);
  }
}

// A negative maximum stops naming the file; SGB's MXSGB <= 0 switches the
// package off instead.
TEST_F(list_frame_test, negative_maximum_stops_and_sgb_without_cells_switches_off) {
  int unit = open_package("-2 40\n");
  try {
    sim::WEL_ALLOCATE_READ(unit);
    FAIL() << "no stop";
  } catch (const sim::simulator_stop& stop) {
    EXPECT_NE(std::string(stop.what()).find("package11.txt"), std::string::npos) << stop.what();
    EXPECT_NE(std::string(stop.what()).find("-2"), std::string::npos) << stop.what();
  }
  EXPECT_EQ(sim::IWELCB(), 40) << "the budget unit is set before the stop";
  sim::WEL_DEALLOCATE();
  sim::WEL_DEALLOCATE();
  sim::close_unit(in);

  sim::global_options.SGB_FLAG = 0;
  unit = open_package("0 33\n");
  sim::SGB_ALLOCATE_READ(unit);
  EXPECT_EQ(unit, 0);
  EXPECT_EQ(sim::ISGBCB(), 33);
  EXPECT_EQ(sim::global_options.SGB_FLAG, 1);
  EXPECT_EQ(lines_from().back(), " Deactivating the SGB Package because MXSGB=0");
  sim::SGB_DEALLOCATE();
  sim::SGB_DEALLOCATE();
}

// The capacity is the first record's count plus the parameters' rows; two
// counts whose sum passes the integer range stop naming the file instead of
// wrapping round to a small or negative capacity.
TEST_F(list_frame_test, capacity_beyond_the_integer_range_stops) {
  int unit = open_package("PARAMETER 1 2147483647\n2147483647 40\n");
  try {
    sim::WEL_ALLOCATE_READ(unit);
    FAIL() << "no stop";
  } catch (const sim::simulator_stop& stop) {
    EXPECT_NE(std::string(stop.what()).find("package11.txt"), std::string::npos) << stop.what();
    EXPECT_NE(std::string(stop.what()).find("4294967294"), std::string::npos) << stop.what();
  }
  sim::WEL_DEALLOCATE();
}

// "PARAMETER 0 0" behaves like no such line, but the line after it is taken
// as it stands, "#" or not; a "#" line before it is echoed and passed over.
TEST_F(list_frame_test, parameter_zero_line_takes_the_next_line_unchanged) {
  int unit = open_package("# a comment\nPARAMETER 0 0\n2 44\n");
  sim::DRN_ALLOCATE_READ(unit);
  EXPECT_EQ(sim::DRN_BUDGET_UNIT(), 44);
  EXPECT_EQ(sim::drn_state.parameter_count, 0);
  EXPECT_EQ(lines_from()[2], " # a comment");
  sim::close_unit(in);
  unit = open_package("PARAMETER 0 0\n# 2 44\n");
  EXPECT_THROW(sim::DRN_ALLOCATE_READ(unit), sim::simulator_stop);
}

// A parameter of three rows and value 2 activated in a period after one
// non-parameter row: its rows follow with Q doubled and node numbers.
TEST_F(list_frame_test, activated_parameter_rows_follow_the_period_rows) {
  int unit = open_package(
      "PARAMETER 1 3\n"
      "4 0\n"
      "QP Q 2.0 3\n"
      "1 1 1 -10\n"
      "1 1 2 -20\n"
      "2 1 1 -30\n"
      "1 1\n"
      "1 1 3 -5\n"
      "QP\n");
  sim::WEL_ALLOCATE_READ(unit);
  const auto& s = sim::wel_state;
  EXPECT_EQ(s.list_rows, 7);
  EXPECT_EQ(s.parameter_count, 1);
  sim::WEL_READ_PERIOD(unit);
  ASSERT_EQ(s.count, 4);
  const int nodes[] = {3, 1, 2, 31};
  const float rates[] = {-5.0f, -20.0f, -40.0f, -60.0f};
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(s.list.node(r), nodes[r - 1]) << r;
    EXPECT_EQ(s.list(r, 4), rates[r - 1]) << r;
  }
  EXPECT_EQ(s.nonparameter_count, 1);
}

// Loader contract: after allocate-and-read alone the budget unit holds the
// first record's value, and the release works, also twice and after a stop.
TEST_F(list_frame_test, loader_contract_for_every_member) {
  struct contract {
    std::string name;
    void (*allocate)(int&);
    void (*release)();
    int* unit_field;
    std::string header;
    int unit;
  };
  const std::vector<contract> cases = {
      {"WEL", sim::WEL_ALLOCATE_READ, sim::WEL_DEALLOCATE, &sim::IWELCB(), "3 51", 51},
      {"GHB", sim::GHB_ALLOCATE_READ, sim::GHB_DEALLOCATE, &sim::GHB_BUDGET_UNIT(), "3 52", 52},
      {"DRN", sim::DRN_ALLOCATE_READ, sim::DRN_DEALLOCATE, &sim::DRN_BUDGET_UNIT(), "3 53", 53},
      {"RIV", sim::RIV_ALLOCATE_READ, sim::RIV_DEALLOCATE, &sim::RIV_BUDGET_UNIT(), "3 -54", -54},
      {"SGB", sim::SGB_ALLOCATE_READ, sim::SGB_DEALLOCATE, &sim::ISGBCB(), "3 55", 55},
      {"CHD", sim::CHD_ALLOCATE_READ, sim::CHD_DEALLOCATE, nullptr, "3", 0},
  };
  for (const contract& c : cases) {
    SCOPED_TRACE(c.name);
    for (int pass = 0; pass < 2; ++pass) {
      sim::close_unit(in);
      int unit = open_package(c.header + "\n");
      c.allocate(unit);
      if (c.unit_field) {
        EXPECT_EQ(*c.unit_field, c.unit);
      }
      c.release();
      c.release();
      if (c.unit_field) {
        EXPECT_EQ(*c.unit_field, 0);
      }
    }
    // A definition line missing: the stop leaves the budget unit in place.
    sim::close_unit(in);
    int unit = open_package("PARAMETER 1 1\n" + c.header + "\n");
    EXPECT_THROW(c.allocate(unit), sim::simulator_stop);
    if (c.unit_field) {
        EXPECT_EQ(*c.unit_field, c.unit);
      }
    c.release();
    c.release();
  }
}
