// The checks that stand before every result figure is written, and the
// notes of percent discrepancies behind the end-of-run warning.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"
#include "simulator/utilities/stop.h"
#include "unit_fixture.h"

namespace {

using namespace sim;

class figures : public unit_test_base {
 protected:
  void TearDown() override {
    forget_percent_discrepancies();
    unit_test_base::TearDown();
  }
};

TEST_F(figures, finite_figures_pass_and_any_other_stops_naming_package_figure_period_and_step) {
  require_finite_figure("LAK", "PRECIP", 1.0e30, 2, 3);
  require_finite_figure("LAK", "PRECIP", -0.0, 2, 3);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct row {
    double value;
    const char* shown;
  };
  for (const row& r : {row{nan, "NaN"}, row{inf, "Infinity"}, row{-inf, "-Infinity"}}) {
    console_.str("");
    try {
      require_finite_figure("LAK", "PRECIP", r.value, 2, 3);
      FAIL() << r.shown;
    } catch (const simulator_stop& stop) {
      EXPECT_EQ(stop.status(), 1);
      EXPECT_EQ(std::string(stop.what()),
                std::string("NON-FINITE RESULT: LAK PRECIP IS ") + r.shown +
                    " IN STRESS PERIOD 2, TIME STEP 3; NOTHING THAT IS NOT A FINITE NUMBER IS WRITTEN AS A RESULT");
    }
    EXPECT_NE(console_.str().find("LAK PRECIP IS"), std::string::npos);
  }
}

TEST_F(figures, an_array_stops_on_its_first_value_that_is_not_finite) {
  std::vector<float> values(40, 1.5f);
  require_finite_figures("BAS", "HEAD", std::span<const float>(values), 1, 1);
  values[16] = std::numeric_limits<float>::infinity();
  values[30] = std::numeric_limits<float>::quiet_NaN();
  try {
    require_finite_figures("BAS", "HEAD", std::span<const float>(values), 1, 4);
    FAIL();
  } catch (const simulator_stop& stop) {
    EXPECT_NE(std::string(stop.what()).find("BAS HEAD 17 IS Infinity IN STRESS PERIOD 1, TIME STEP 4"),
              std::string::npos)
        << stop.what();
  }
  std::vector<double> wide(3, 0.0);
  wide[2] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(require_finite_figures("CBC", "RIVER LEAKAGE", std::span<const double>(wide), 1, 1), simulator_stop);
}

// A figure formed while the input is read (period 0) is said to be at input;
// the one-pass test behind the writers' checks sees every kind of value.
TEST_F(figures, a_figure_of_the_input_is_named_at_input_and_all_figures_finite_sees_each_kind) {
  try {
    require_finite_figure("PRINTED ARRAY", "\"HK\" OF LAYER 2, VALUE 3", std::numeric_limits<double>::infinity(), 0,
                          0);
    FAIL();
  } catch (const simulator_stop& stop) {
    EXPECT_EQ(std::string(stop.what()), "NON-FINITE RESULT: PRINTED ARRAY \"HK\" OF LAYER 2, VALUE 3 IS Infinity AT "
                                        "INPUT; NOTHING THAT IS NOT A FINITE NUMBER IS WRITTEN AS A RESULT");
  }
  const float big = std::numeric_limits<float>::max();
  std::vector<float> values{0.0f, -0.0f, big, -big, std::numeric_limits<float>::denorm_min()};
  EXPECT_TRUE(all_figures_finite(std::span<const float>(values)));
  EXPECT_TRUE(all_figures_finite(std::span<const float>()));
  for (const float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()}) {
    values[3] = bad;
    EXPECT_FALSE(all_figures_finite(std::span<const float>(values))) << bad;
  }
  const std::vector<double> doubles{1.0e300, std::numeric_limits<double>::infinity()};
  EXPECT_TRUE(all_figures_finite(std::span<const double>(doubles).first(1)));
  EXPECT_FALSE(all_figures_finite(std::span<const double>(doubles)));
}

// The figures of a step that did not converge: a stop on one says first,
// in the list file and on the console, that the step failed, and names the
// step as one that did not converge; once only, and not where the list file
// has the failure line already.
TEST_F(figures, a_figure_of_a_step_that_did_not_converge_stops_saying_so_first) {
  open_unit(7, path("run.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  set_list_unit(7);
  const std::string failure = "           ****FAILED TO CONVERGE IN TIME STEP  4 OF STRESS PERIOD    2****";
  {
    unconverged_step_scope unconverged(failure, " Failure to converge");
    for (int k = 0; k < 2; ++k) {
      try {
        require_finite_figure("BUDGET RECORD", "\"FLOW RIGHT FACE\"", std::numeric_limits<double>::infinity(), 2, 4);
        FAIL();
      } catch (const simulator_stop& stop) {
        EXPECT_EQ(std::string(stop.what()),
                  "NON-FINITE RESULT: BUDGET RECORD \"FLOW RIGHT FACE\" IS Infinity IN STRESS PERIOD 2, TIME STEP 4, "
                  "WHICH DID NOT CONVERGE; NOTHING THAT IS NOT A FINITE NUMBER IS WRITTEN AS A RESULT");
      }
    }
  }
  const std::string console = console_.str();
  const std::size_t said = console.find(" Failure to converge\n");
  ASSERT_NE(said, std::string::npos) << console;
  EXPECT_LT(said, console.find("NON-FINITE RESULT"));
  EXPECT_EQ(console.find(" Failure to converge", said + 1), std::string::npos) << console;
  close_unit(7);
  const std::vector<std::string> lines = read_lines("run.lst");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], failure);
  EXPECT_NE(lines[2].find("NON-FINITE RESULT"), std::string::npos);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), failure), 1);
  // The scope is gone: the next stop is a plain one; with an empty list
  // notice the list file gets nothing before the stop.
  console_.str("");
  EXPECT_THROW(require_finite_figure("LAK", "PRECIP", std::numeric_limits<double>::infinity(), 2, 5), simulator_stop);
  EXPECT_EQ(console_.str().find("Failure to converge"), std::string::npos);
  open_unit(7, path("run2.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  {
    unconverged_step_scope unconverged("", " Failure to converge");
    EXPECT_THROW(require_finite_figure("LAK", "PRECIP", std::numeric_limits<double>::infinity(), 2, 5),
                 simulator_stop);
  }
  close_unit(7);
  const std::vector<std::string> second = read_lines("run2.lst");
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second[0].find("NON-FINITE RESULT: LAK PRECIP IS Infinity IN STRESS PERIOD 2, TIME STEP 5, WHICH DID NOT"),
            std::string::npos);
}

TEST_F(figures, the_warning_names_the_largest_discrepancy_of_the_run_and_only_one_beyond_one_percent) {
  EXPECT_EQ(discrepancy_warning(), "");
  note_percent_discrepancy("VOLUMETRIC BUDGET", 0.0, 1, 1);
  note_percent_discrepancy("VOLUMETRIC BUDGET", -0.75, 1, 2);
  EXPECT_EQ(discrepancy_warning(), "");
  // 1.004 shows as 1.00 in the list file: it does not exceed 1 %.
  note_percent_discrepancy("BUDGET OF LAKE 1", 1.004, 2, 1);
  EXPECT_EQ(discrepancy_warning(), "");
  note_percent_discrepancy("MASS BUDGET OF SPECIES 2", -6.5, 2, 3);
  note_percent_discrepancy("VOLUMETRIC BUDGET", 3.0, 2, 4);  // smaller: the largest stays
  const budget_discrepancy largest = largest_percent_discrepancy();
  EXPECT_EQ(largest.budget, "MASS BUDGET OF SPECIES 2");
  EXPECT_EQ(largest.period, 2);
  EXPECT_EQ(largest.step, 3);
  EXPECT_EQ(discrepancy_warning(),
            " WARNING: THE MASS BUDGET OF SPECIES 2 DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED -6.50 IN STRESS "
            "PERIOD 2, TIME STEP 3 (THE LARGEST OF THE RUN); THE RESULTS CANNOT BE TRUSTED -- CHECK THE INPUT");
  forget_percent_discrepancies();
  EXPECT_EQ(discrepancy_warning(), "");
  // Too wide for F15.2: the warning quotes the value itself.
  note_percent_discrepancy("VOLUMETRIC BUDGET", 2.0e15, 1, 1);
  EXPECT_NE(discrepancy_warning().find("REACHED 0.200000E+16 IN"), std::string::npos) << discrepancy_warning();
}

// A budget that knows the size below which its IN - OUT is round-off is
// judged by it: a difference not above it is not noted, whatever percent it
// makes (two round-off figures of a model at rest make -200 %); a larger one
// is judged by its percent as printed.
TEST_F(figures, a_difference_within_the_budgets_resolution_is_not_noted) {
  note_percent_discrepancy("VOLUMETRIC BUDGET", -200.0, -1.2e-9, 0.15, 2, 1);
  note_percent_discrepancy("VOLUMETRIC BUDGET", 128.0, 4.5e-6, 4.5e-6, 2, 1);
  EXPECT_EQ(largest_percent_discrepancy().budget, "");
  EXPECT_EQ(discrepancy_warning(), "");
  note_percent_discrepancy("VOLUMETRIC BUDGET", -196.57, -199660.0, 0.15, 2, 1);
  EXPECT_NE(discrepancy_warning().find("REACHED -196.57 IN STRESS PERIOD 2, TIME STEP 1"), std::string::npos);
  // Judged by its percent as before: 0.5 % is no warning.
  forget_percent_discrepancies();
  note_percent_discrepancy("BUDGET OF LAKE 1", 0.5, 10.0, 0.0, 1, 1);
  EXPECT_EQ(discrepancy_warning(), "");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  note_percent_discrepancy("BUDGET OF LAKE 1", 5.0, nan, 1.0, 1, 2);
  EXPECT_EQ(largest_percent_discrepancy().step, 2);
}

// One digit of a single-precision value: the gap between 1 and the next
// single-precision number above it, 2^-23.
TEST_F(figures, a_single_precision_digit_is_the_gap_above_one) {
  EXPECT_EQ(SINGLE_PRECISION_DIGIT, 1.0 / 8388608.0);
  EXPECT_EQ(widen(to_single(1.0 + SINGLE_PRECISION_DIGIT)), 1.0 + SINGLE_PRECISION_DIGIT);
  EXPECT_EQ(widen(to_single(1.0 + 0.49 * SINGLE_PRECISION_DIGIT)), 1.0);
}

TEST_F(figures, a_stop_at_a_kept_read_position_names_that_line_not_the_line_read_last) {
  write_file("model.lpf", "line 1\nline 2\nline 3\n");
  write_file("model.chd", "a\nb\n");
  open_unit(11, path("model.lpf"), unit_form::formatted, unit_status::old_file, unit_action::read);
  open_unit(12, path("model.chd"), unit_form::formatted, unit_status::old_file, unit_action::read);
  std::string record;
  read_record(11, record);
  read_record(11, record);
  const read_position kept = last_read_position();
  EXPECT_EQ(kept.line, 2);
  EXPECT_EQ(read_position_text(kept), "LINE 2 OF FILE \"" + path("model.lpf") + "\" (UNIT 11)");
  read_record(12, record);
  console_.str("");
  EXPECT_THROW(STOP_WITH_MESSAGE_AT("NSTP TIMES TSMULT OVERFLOWS", kept), simulator_stop);
  EXPECT_NE(console_.str().find(" THE VALUE WAS READ AT LINE 2 OF FILE \"" + path("model.lpf")), std::string::npos)
      << console_.str();
  EXPECT_EQ(console_.str().find("model.chd"), std::string::npos) << console_.str();
  // Without a kept position the stop names the line read last, as before.
  console_.str("");
  EXPECT_THROW(STOP_WITH_MESSAGE("BAD CHD"), simulator_stop);
  EXPECT_NE(console_.str().find("LAST READ: LINE 1 OF FILE \"" + path("model.chd")), std::string::npos)
      << console_.str();
}

}  // namespace
