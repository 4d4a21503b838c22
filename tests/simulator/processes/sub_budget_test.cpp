// Budget, compaction, restart and output of the subsidence package.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sub_fixture.h"
#include "simulator/core/budget_table.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"

namespace {

// One no-delay cell of area 100: hc 9.5, Se 0.001, Sv 0.01 (x area: 0.1, 1).
const std::string no_delay = "0 0 1 0\n1\nCONSTANT 9.5\nCONSTANT 0.001\nCONSTANT 0.01\nCONSTANT 0.0\n";

TEST_F(sub_test, no_delay_budget_books_the_volume_of_the_step) {
  grid(1, 1, 1, 100.0, 10.0);
  read(no_delay);
  sim::time_discretization.DELT = 2.0;
  sim::global_cell_arrays.HNEW(1) = 9.0;
  sim::SUB_BUDGET(1, 1);
  // V = 0.1 (10 - 9.5) + 1.0 (9.5 - 9) = 0.55 over the step, DELT 2.
  EXPECT_EQ(budget_label(1), "INST. IB STORAGE");
  EXPECT_NEAR(budget_row(1)[0], 0.55, 1e-6);
  EXPECT_EQ(budget_row(1)[1], 0.0);
  EXPECT_NEAR(budget_row(1)[2], 0.275, 1e-6);
  EXPECT_EQ(sim::budget_accumulators.BUDGET_TERM_COUNT, 2);
  const auto& s = sim::sub_state;
  EXPECT_NEAR(s.NO_DELAY_COMPACTION(1), 0.0055, 1e-8);
  EXPECT_EQ(s.PRECONSOLIDATION_HEAD(1), 9.0f);
}

// The release is formed in single precision from the heads rounded to
// single, its equation from the double heads: the roundings it really makes
// join the flow's round-off, each as the single-precision value less the
// double one, times what it multiplies, over the step. One cell of area 1,
// hc 9.5, DELT 0.5 (tled 2): with Se 0.25 and Sv 2 every product is exact
// (r1 = 0.5, r2 = 4), so only the heads round:
// - 10 + 2^-30 and 9 - 2^-30 (virgin) are held as 10 and 9: the budget
//   books 2 (2.5 + 16.625 - 18) = 2.25, the equation 0.5 (10 + 2^-30) +
//   33.25 - 4 (9 - 2^-30) = 2.25 + 4.5 x 2^-30, and the roundings are
//   2 (0.25 + 2) 2^-30 = 4.5 x 2^-30;
// - 9.5 - 2^-30 is held as hc itself: the budget takes the cell as elastic
//   (2 x 0.25 x 0.5 = 0.25), the equation as virgin (5 + 33.25 - 4 (9.5 -
//   2^-30) = 0.25 + 4 x 2^-30); the head's rounding times Se and the
//   storages' difference over the head's distance to hc give 2 (0.25 +
//   1.75) 2^-30 = 4 x 2^-30.
// With Se 0.1 (held as 13421773 x 2^-27) above hc (elastic), from 10 to
// 10.5: 10 Se = 1 + 2^-26 is held as 1 and 10.5 Se = 140928616.5 x 2^-27
// as 140928624 x 2^-27; r1 = 2 Se is exact: 2 (2 + 7.5) 2^-27 = 19 x 2^-27.
// Over a third of a day (tled 3) r1 = 3 Se = 40265319 x 2^-27 is held as
// 40265320 x 2^-27, and the equation's r1 (h_old - h) moves by 2^-27 x 0.5:
// 3 (2 + 7.5) 2^-27 + 0.5 x 2^-27 = 29 x 2^-27.
TEST_F(sub_test, the_single_precision_release_adds_the_roundings_it_makes) {
  const double ulp30 = std::ldexp(1.0, -30), ulp27 = std::ldexp(1.0, -27);
  struct release_case {
    const char* title;
    const char* storages;  // Se and Sv
    double delt, old_head, head, rounding;
  };
  const release_case cases[] = {
      {"heads rounded, below hc", "CONSTANT 0.25\nCONSTANT 2.0\n", 0.5, 10.0 + ulp30, 9.0 - ulp30, 4.5 * ulp30},
      {"a head rounded up to hc", "CONSTANT 0.25\nCONSTANT 2.0\n", 0.5, 10.0, 9.5 - ulp30, 4.0 * ulp30},
      {"products rounded, above hc", "CONSTANT 0.1\nCONSTANT 2.0\n", 0.5, 10.0, 10.5, 19.0 * ulp27},
      {"the storage rate rounded too", "CONSTANT 0.1\nCONSTANT 2.0\n", 1.0 / 3.0, 10.0, 10.5, 29.0 * ulp27},
  };
  for (const release_case& c : cases) {
    SCOPED_TRACE(c.title);
    grid(1, 1, 1, 1.0, 10.0);
    read(std::string("0 0 1 0\n1\nCONSTANT 9.5\n") + c.storages + "CONSTANT 0.0\n");
    sim::time_discretization.DELT = c.delt;
    sim::global_cell_arrays.HEAD_OLD(1) = c.old_head;
    sim::global_cell_arrays.HNEW(1) = c.head;
    sim::start_budget_round_off(0, 0);
    sim::SUB_BUDGET(1, 1);
    EXPECT_DOUBLE_EQ(sim::model_flow_resolution().rate, c.rounding);
    EXPECT_DOUBLE_EQ(sim::model_flow_resolution().volume, c.delt * c.rounding);
    sim::SUB_DEALLOCATE();
    sim::close_unit(in);
  }
}

// A volume that single precision cannot hold (storage 3.0E38 over a fall
// of the head from 10 to 8: 10 x 3.0E38 - 8 x 3.0E38, infinity less
// infinity, is no number, booked as out) is not booked: the stop names the
// package, the term, the period and the step.
TEST_F(sub_test, a_release_beyond_single_precision_stops_before_it_is_booked) {
  grid(1, 1, 1, 1.0, 10.0, {0, 0, 0}, 2);
  read("0 0 1 0\n1\nCONSTANT 9.5\nCONSTANT 3.0E38\nCONSTANT 3.0E38\nCONSTANT 0.0\n");
  sim::global_cell_arrays.HNEW(1) = 8.0;
  std::string stop;
  try {
    sim::SUB_BUDGET(2, 3);
  } catch (const sim::simulator_stop& s) {
    stop = s.what();
  }
  EXPECT_EQ(stop, "NON-FINITE RESULT: SUB INST. IB STORAGE RATE OUT IS NaN IN STRESS PERIOD 3, TIME STEP 2; "
                  "NOTHING THAT IS NOT A FINITE NUMBER IS WRITTEN AS A RESULT");
  EXPECT_EQ(sim::budget_accumulators.BUDGET_TERM_COUNT, 1);
}

TEST_F(sub_test, rising_head_above_the_preconsolidation_head_is_booked_out) {
  grid(1, 1, 1, 100.0, 10.0);
  read(no_delay);
  sim::global_cell_arrays.HNEW(1) = 10.5;
  sim::SUB_BUDGET(1, 1);
  EXPECT_EQ(budget_row(1)[0], 0.0);
  EXPECT_NEAR(budget_row(1)[1], 0.05, 1e-6);
  EXPECT_NEAR(sim::sub_state.NO_DELAY_COMPACTION(1), -0.0005, 1e-9);
  EXPECT_EQ(sim::sub_state.PRECONSOLIDATION_HEAD(1), 9.5f);
}

TEST_F(sub_test, steady_period_books_zeros_but_moves_preconsolidation_heads) {
  grid(1, 1, 1, 100.0, 10.0, {1, 0});
  read(no_delay);
  sim::global_cell_arrays.HNEW(1) = 9.0;
  sim::SUB_BUDGET(1, 1);
  EXPECT_EQ(budget_label(1), "INST. IB STORAGE");
  for (int c = 0; c < 4; ++c) EXPECT_EQ(budget_row(1)[c], 0.0);
  EXPECT_EQ(sim::sub_state.NO_DELAY_COMPACTION(1), 0.0f);
  EXPECT_EQ(sim::sub_state.PRECONSOLIDATION_HEAD(1), 9.0f);
}

// The string of the formulate test: NN 2, spacing 1, K = Se = Sv = 1, area
// 100, heads 10, cell at 9, delay budget printed at every step.
const std::string string_nn2 =
    "0 1 0 1 1 2 0.0 0.0 0 RESTART_UNIT\n1\nCONSTANT 1.0\n1.0 1.0 1.0\nCONSTANT 10.0\nCONSTANT 10.0\nCONSTANT 0.0\n"
    "CONSTANT 3.0\nCONSTANT 1\n"
    "0 0 0 0 0 0 0 0 0 0 0 0\n1 1 1 1  0 0 0 0 0 0 0 0 0 0 0 0 1\n";

std::string with_restart(int unit) {
  const std::string key = "RESTART_UNIT";
  const std::size_t at = string_nn2.find(key);
  return string_nn2.substr(0, at) + std::to_string(unit) + string_nn2.substr(at + key.size());
}

TEST_F(sub_test, delay_budget_accumulates_the_release_of_the_string) {
  grid(1, 1, 1, 100.0, 10.0, {0}, 2);
  read(with_restart(0));
  sim::global_cell_arrays.HNEW(1) = 9.0;
  sim::SUB_FORMULATE(1);
  sim::SUB_BUDGET(1, 1);
  const auto& s = sim::sub_state;
  EXPECT_EQ(budget_label(1), "DELAY IB STORAGE");
  EXPECT_NEAR(budget_row(1)[0], 160.0, 1e-3);
  EXPECT_NEAR(budget_row(1)[2], 160.0, 1e-3);
  EXPECT_NEAR(s.DELAY_COMPACTION(1), 1.6, 1e-5);
  EXPECT_NEAR(s.DELAY_VOLUME_BUDGET(1), 160.0, 1e-3);
  EXPECT_NEAR(s.DELAY_VOLUME_BUDGET(2), -160.0, 1e-3);
  EXPECT_NEAR(s.DELAY_VOLUME_BUDGET(3), 160.0, 1e-3);
  EXPECT_NEAR(s.DELAY_VOLUME_BUDGET(4), -160.0, 1e-3);
  EXPECT_NEAR(s.DELAY_HEAD_START(1), 9.4, 1e-5);
  EXPECT_NEAR(s.DELAY_PRECONSOLIDATION_HEAD(2), 9.6, 1e-5);

  const std::size_t before = lines().size();
  sim::SUB_OUTPUT(1, 1);
  const auto all = lines();
  const std::vector<std::string> table(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  ASSERT_EQ(table.size(), 9u);
  EXPECT_EQ(table[1], std::string(31, ' ') + "VOLUMETRIC BUDGET FOR SYSTEMS OF DELAY INTERBEDS");
  EXPECT_EQ(table[2], std::string(42, ' ') + "AT END OF TIME STEP  1 IN STRESS PERIOD  1");
  EXPECT_EQ(table[7], "  --------|" + std::string(56, '-') + "|" + std::string(56, '-') + "|");
  // Storage 160, boundary -160: a sum of 0 and no discrepancy.
  EXPECT_EQ(table[8].substr(0, 7), "      1");
  EXPECT_NE(table[8].find("160.00"), std::string::npos);
  EXPECT_NE(table[8].find("-160.00"), std::string::npos);
}

TEST_F(sub_test, restart_written_by_the_budget_reads_back) {
  grid(1, 1, 1, 100.0, 10.0);
  sim::open_unit(31, path("restart.bin"), sim::unit_form::binary, sim::unit_status::replace,
                 sim::unit_action::readwrite);
  read(with_restart(31));
  EXPECT_TRUE(listed(" RESTART INFORMATION WILL BE SAVED ON UNIT    31 FOR DELAY INTERBEDS"));
  sim::global_cell_arrays.HNEW(1) = 9.0;
  for (int step = 0; step < 2; ++step) {  // rewritten, not appended
    sim::SUB_FORMULATE(1);
    sim::SUB_BUDGET(1, 1);
  }
  const std::vector<float> heads(sim::sub_state.DELAY_HEAD.begin(), sim::sub_state.DELAY_HEAD.end());
  sim::close_unit(31);
  EXPECT_EQ(read_file("restart.bin").size(), 4u + 2u * 2u * 4u);
  sim::SUB_DEALLOCATE();
  sim::close_unit(in);
  sim::open_unit(32, path("restart.bin"), sim::unit_form::binary, sim::unit_status::old_file,
                 sim::unit_action::read);
  std::string text = "0 0 0 1 1 2 0.0 0.0 0 0 32\n1\nCONSTANT 1.0\n1.0 1.0 1.0\nCONSTANT 0.0\nCONSTANT 3.0\nCONSTANT 1\n";
  read(text);
  EXPECT_EQ(sim::sub_state.DELAY_HEAD(1), heads[0]);
  EXPECT_EQ(sim::sub_state.DELAY_HEAD(2), heads[1]);
  EXPECT_EQ(sim::sub_state.DELAY_PRECONSOLIDATION_HEAD(1), heads[0]);
}

TEST_F(sub_test, critical_heads_of_two_systems_in_a_layer_share_one_heading) {
  grid(2, 1, 2, 1.0, 10.0);
  read("0 1 3 0\n1 1 2\n"
       "CONSTANT 9.5\nCONSTANT 0.1\nCONSTANT 1.0\nCONSTANT 1.0\n"
       "CONSTANT 8.0\nCONSTANT 0.1\nCONSTANT 1.0\nCONSTANT 2.0\n"
       "CONSTANT 7.0\nCONSTANT 0.1\nCONSTANT 1.0\nCONSTANT 4.0\n"
       "0 0 0 0 0 0 0 0 0 0 0 0\n1 1 1 1  0 0 1 0 0 0 1 0 1 0 0 0 0\n");
  std::size_t before = lines().size();
  sim::SUB_OUTPUT(1, 1);
  const auto all = lines();
  std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  int headings = 0;
  for (const auto& l : out) {
    if (l.find("SYSTEM OR SYSTEMS OF NO-DELAY BEDS:") != std::string::npos) {
      ++headings;
      EXPECT_TRUE(l == "  SYSTEM OR SYSTEMS OF NO-DELAY BEDS:  1  2" || l == "  SYSTEM OR SYSTEMS OF NO-DELAY BEDS:  3") << l;
    }
  }
  EXPECT_EQ(headings, 2);
  // Layer compaction 1 + 2 = 3 in layer 1 and 4 in layer 2; the displacement
  // of layer 1 adds the layer below: 7.
  bool layer1 = false, displacement = false;
  for (const auto& l : out) {
    if (l.find("LAYER COMPACTION") != std::string::npos) layer1 = true;
    if (l.find("Z DISPLACEMENT") != std::string::npos) displacement = true;
  }
  EXPECT_TRUE(layer1);
  EXPECT_TRUE(displacement);
  EXPECT_TRUE(sim::sub_state.LAYER_FLAGS(1) == 0 && sim::sub_state.LAYER_FLAGS(2) == 0);
  const auto& buff = sim::global_cell_arrays.WORK_BUFFER;
  EXPECT_EQ(buff(1), 7.0f);
  EXPECT_EQ(buff(3), 4.0f);
}

}  // namespace

namespace {

TEST_F(sub_test, saves_cell_terms_on_an_open_binary_unit) {
  grid(1, 1, 2, 100.0, 10.0);
  sim::open_unit(40, path("sub.cbb"), sim::unit_form::binary, sim::unit_status::replace,
                 sim::unit_action::write);
  read("40 0 1 0\n1\nCONSTANT 9.5\nCONSTANT 0.001\nCONSTANT 0.01\nCONSTANT 0.0\n");
  EXPECT_TRUE(listed(" CELL-BY-CELL FLOW TERMS WILL BE SAVED ON UNIT 40"));
  sim::output_control.ICBCFL = 1;
  sim::global_cell_arrays.HNEW(2) = 9.0;
  sim::SUB_BUDGET(1, 1);
  sim::close_unit(40);
  const std::string bytes = read_file("sub.cbb");
  EXPECT_NE(bytes.find("INST. IB STORAGE"), std::string::npos);
  // The record ends with the two cells' rates: 0 and 0.55 per unit time.
  ASSERT_GE(bytes.size(), 8u);
  float values[2];
  std::memcpy(values, bytes.data() + bytes.size() - 8, 8);
  EXPECT_EQ(values[0], 0.0f);
  EXPECT_NEAR(values[1], 0.55f, 1e-6f);
}

TEST_F(sub_test, unstructured_delay_release_uses_the_nodes_own_area) {
  grid(2, 1, 1, 100.0, 10.0);
  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  sim::global_cell_arrays.AREA(2) = 50.0;
  read("0 0 0 1 1 2\n2\nCONSTANT 1.0\n1.0 1.0 1.0\nCONSTANT 10.0\nCONSTANT 10.0\nCONSTANT 0.0\n"
       "CONSTANT 3.0\nCONSTANT 1\n");
  sim::global_cell_arrays.HNEW(2) = 9.0;
  sim::SUB_FORMULATE(1);
  EXPECT_EQ(rhs(1), 0.0);
  EXPECT_NEAR(rhs(2), -80.0, 1e-4);  // 1.6 x 50, not x 100 of the layer-1 cell
  sim::SUB_BUDGET(1, 1);
  EXPECT_NEAR(budget_row(1)[2], 80.0, 1e-4);
}

}  // namespace
