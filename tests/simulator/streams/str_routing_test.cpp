// The reach pass of the simple stream package (routing, diversions,
// tributaries, leakage limits, computed stages), its matrix terms, the
// budget step's records in every save mode, the reach listing, and a round
// trip of the records through the tracker's budget-file reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cells/cell.h"
#include "flowmodels/output_files.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"
#include "str_fixture.h"
#include "support/rect_grid_model.h"

namespace {

using sim::str_state;
using str_fixture::row_grid;

struct pass_case {
  const char* name;
  std::string file;
  std::vector<int> inactive;       // cells given IBOUND 0
  std::vector<float> inflow, leakage, outflow;  // per row after the pass
  std::map<int, int> shortfall;    // segment -> diversion_shortfall
};

const char* const reach_a = "1 1 1 1 1 ";

TEST(StrReachPass, RoutesDivertsAndLimitsLeakage) {
  // Heads 5 lie below every streambed bottom (10): leakage C x (stage - 10).
  const std::vector<pass_case> cases = {
      {"three reaches, leakages 1, 2 and 0.5",
       "3 1 0 0 0 0.0 0 0\n3 0 0\n1 1 1 1 1 10.0 11.0 1.0 10.0 11.0\n1 1 2 1 2 0.0 11.0 2.0 10.0 11.0\n"
       "1 1 3 1 3 0.0 11.0 0.5 10.0 11.0\n",
       {}, {10, 9, 7}, {1, 2, 0.5f}, {9, 7, 6.5f}, {}},
      {"inactive cell passes the flow through",
       "3 1 0 0 0 0.0 0 0\n3 0 0\n1 1 1 1 1 10.0 11.0 1.0 10.0 11.0\n1 1 2 1 2 0.0 11.0 2.0 10.0 11.0\n"
       "1 1 3 1 3 0.0 11.0 0.5 10.0 11.0\n",
       {2}, {10, 9, 9}, {1, 0, 0.5f}, {9, 9, 8.5f}, {}},
      {"diversion of 4 and tributary of the rest",
       "3 3 1 1 0 0.0 0 0\n3 0 0\n1 1 1 1 1 6.0 11.0 0.0 10.0 11.0\n1 1 2 2 1 4.0 11.0 0.0 10.0 11.0\n"
       "1 1 3 3 1 -1.0 11.0 0.0 10.0 11.0\n0\n0\n1\n0\n1\n0\n",
       {}, {6, 4, 2}, {0, 0, 0}, {2, 4, 2}, {{1, 0}}},
      {"two diversions that fit are served in turn",
       "3 3 0 1 0 0.0 0 0\n3 0 0\n1 1 1 1 1 6.0 11.0 0.0 10.0 11.0\n1 1 2 2 1 4.0 11.0 0.0 10.0 11.0\n"
       "1 1 3 3 1 2.0 11.0 0.0 10.0 11.0\n0\n1\n1\n",
       {}, {6, 4, 2}, {0, 0, 0}, {0, 4, 2}, {{1, 0}}},
      // 4 fits, 3 more does not: the source has a shortfall, neither
      // diversion gets water and the 6 stay in the stream.
      {"a shortfall at the source gives every diversion nothing",
       "3 3 0 1 0 0.0 0 0\n3 0 0\n1 1 1 1 1 6.0 11.0 0.0 10.0 11.0\n1 1 2 2 1 4.0 11.0 0.0 10.0 11.0\n"
       "1 1 3 3 1 3.0 11.0 0.0 10.0 11.0\n0\n1\n1\n",
       {}, {6, 0, 0}, {0, 0, 0}, {6, 0, 0}, {{1, 1}}},
      {"a diversion asking more than the source passes gets nothing",
       "2 2 0 1 0 0.0 0 0\n2 0 0\n1 1 1 1 1 6.0 11.0 0.0 10.0 11.0\n1 1 2 2 1 8.0 11.0 0.0 10.0 11.0\n0\n1\n",
       {}, {6, 0}, {0, 0}, {6, 0}, {{1, 1}}},
      {"a source without reaches serves nothing",
       "2 3 0 1 0 0.0 0 0\n2 0 0\n1 1 1 1 1 5.0 11.0 0.0 10.0 11.0\n1 1 2 3 1 2.0 11.0 0.0 10.0 11.0\n0\n0\n2\n",
       {}, {5, 0}, {0, 0}, {5, 0}, {}},
      {"the first row may be a later segment",
       "1 2 0 0 0 0.0 0 0\n1 0 0\n1 1 1 2 1 5.0 11.0 1.0 10.0 11.0\n", {}, {5}, {1}, {4}, {}},
  };
  for (const pass_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> inflow, leakage, outflow;
    std::map<int, int> shortfall;
    const auto run = str_fixture::read(row_grid(3, 5.0), c.file, {1, false, [&] {
                                                                    for (int n : c.inactive) sim::global_cell_arrays.IBOUND(n) = 0;
                                                                    // Twice: the pass starts over from the same input.
                                                                    sim::str_reach_pass();
                                                                    sim::str_reach_pass();
                                                                    for (int l = 1; l <= str_state.reach_count; ++l) {
                                                                      inflow.push_back(str_state.reach_values(10, l));
                                                                      leakage.push_back(str_state.reach_values(11, l));
                                                                      outflow.push_back(str_state.reach_values(9, l));
                                                                    }
                                                                    for (const auto& [s, v] : c.shortfall)
                                                                      shortfall[s] = str_state.diversion_shortfall(s);
                                                                  }});
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_EQ(inflow, c.inflow);
    EXPECT_EQ(leakage, c.leakage);
    EXPECT_EQ(outflow, c.outflow);
    EXPECT_EQ(shortfall, c.shortfall);
  }
}

// The matrix terms STR_FORMULATE adds to cell 1 of an empty system.
struct cell_terms {
  double rhs = 0, diagonal = 0;
};

cell_terms formulate_terms_of_cell_1() {
  auto& cells = sim::global_cell_arrays;
  const auto& d = sim::global_dimensions;
  cells.RIGHT_HAND_SIDE.allocate(static_cast<std::size_t>(d.NEQS), 0.0);
  cells.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(d.NJA), 0.0);
  sim::STR_FORMULATE();
  return {cells.RIGHT_HAND_SIDE(1), cells.MATRIX_COEFFICIENTS(sim::global_connectivity.IA(1))};
}

// The matrix terms of one reach: stage 12, streambed 10 to 11, inflow 3.
struct term_case {
  const char* name;
  double head;
  const char* conductance;
  double rhs, diagonal, leakage;
};

TEST(StrReachPass, FormulationAddsHeadDependentOrFixedTerms) {
  const std::vector<term_case> cases = {
      // C (12 - 11) = 5 is more than the 3 the stream holds: a fixed 3.
      {"leakage cut to the inflow", 11.0, "5.0", -3.0, 0.0, 3.0},
      // 0.5 (12 - 11) = 0.5: head-dependent, RHS -C x stage, diagonal -C.
      {"head-dependent", 11.0, "0.5", -6.0, -0.5, 0.5},
      // Head 4 below the bottom 10: a fixed 0.5 x (12 - 10) = 1.
      {"below the bottom", 4.0, "0.5", -1.0, 0.0, 1.0},
      // Head 15 above the stage: the aquifer feeds the stream, -0.5 x 3.
      {"gaining", 15.0, "0.5", -6.0, -0.5, -1.5},
  };
  for (const term_case& c : cases) {
    SCOPED_TRACE(c.name);
    double rhs = 0, diagonal = 0;
    float leakage = 0;
    const std::string file = std::string("1 1 0 0 0 0.0 0 0\n1 0 0\n") + reach_a + "3.0 12.0 " + c.conductance +
                             " 10.0 11.0\n";
    const auto run = str_fixture::read(row_grid(1, c.head), file, {1, false, [&] {
                                         const cell_terms t = formulate_terms_of_cell_1();
                                         rhs = t.rhs;
                                         diagonal = t.diagonal;
                                         leakage = str_state.reach_values(11, 1);
                                       }});
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_DOUBLE_EQ(rhs, c.rhs);
    EXPECT_DOUBLE_EQ(diagonal, c.diagonal);
    EXPECT_FLOAT_EQ(leakage, static_cast<float>(c.leakage));
  }
}

// A computed stage is that of the flows the reach takes and passes on in the
// same pass: depth = (Q n / (c w sqrt(S)))^0.6 with Q = (Qin + Qout) / 2 and
// Qout = Qin - L, L = C (top + depth - level), cut at Qin.
struct stage_case {
  const char* name;
  const char* dimensions;  // the dimension line's stage flag and constant
  const char* reach;       // inflow, stage, conductance, bottom, top
  const char* channel;     // width, slope, roughness
  double head;
  bool inactive;
  float stage, leakage, outflow;
  double rhs, diagonal;  // the matrix terms of STR_FORMULATE
};

TEST(StrReachPass, ComputedStageIsThatOfTheFlowsTheReachPasses) {
  // Width 10, slope 1e-4, constant 1: c w sqrt(S) = 0.1.
  // n 0.03 and Q = 10: depth = (0.3 / 0.1)^0.6 = 3^0.6 = 1.933182.
  // n 0.05 and Q = 2: depth = (0.1 / 0.1)^0.6 = 1.
  const float d3 = 1.933182f;
  const std::vector<stage_case> cases = {
      // Head 5 below the bottom 10: C (11 + d - 10) = 100 (1 + d) is more than
      // the 20 it takes; it loses them all, Q = 20 / 2.
      {"losing all it takes", "1 1.0", "20.0 0.0 100.0 10.0 11.0", "10.0 0.0001 0.03", 5.0, false, 11.0f + d3, 20.0f,
       0.0f, -20.0, 0.0},
      // Without exchange the reach passes its 10 on: Q = (10 + 10) / 2.
      {"no conductance", "1 1.0", "10.0 0.0 0.0 10.0 11.0", "10.0 0.0001 0.03", 5.0, false, 11.0f + d3, 0.0f, 10.0f,
       0.0, 0.0},
      {"cell outside the equations", "1 1.0", "10.0 0.0 100.0 10.0 11.0", "10.0 0.0001 0.03", 5.0, true,
       11.0f + d3, 0.0f, 10.0f, 0.0, 0.0},
      // Head 14 over a bed top of 11 and no inflow: the dry bed exchanges
      // at its top, L = 2 (11 - 14) = -6, and the matrix term is that of
      // stage 11. The stage listed is that of the 6 it passes on: Q = 3,
      // depth (0.15 / 0.1)^0.6 = 1.5^0.6 = 1.275425.
      {"gaining without inflow", "1 1.0", "0.0 0.0 2.0 10.0 11.0", "10.0 0.0001 0.05", 14.0, false, 12.275425f,
       -6.0f, 6.0f, -22.0, -2.0},
      // Head 10.5 between bottom and top, no inflow: C (11 - 10.5) = 1 is
      // cut to the inflow 0; nothing flows and nothing enters the equations.
      {"dry over a lower head", "1 1.0", "0.0 0.0 2.0 10.0 11.0", "10.0 0.0001 0.05", 10.5, false, 11.0f, 0.0f,
       0.0f, 0.0, 0.0},
      // Head 11 at the bed top, inflow 3: stage 12, L = 2 (12 - 11) = 2,
      // Qout 1, Q = 2.
      {"losing part of its inflow", "1 1.0", "3.0 0.0 2.0 10.0 11.0", "10.0 0.0001 0.05", 11.0, false, 12.0f, 2.0f,
       1.0f, -24.0, -2.0},
      // Head 5 below the bottom 10, inflow 3: stage 12, L = 1 (12 - 10) = 2
      // as a fixed flow, Qout 1, Q = 2.
      {"head below the bottom", "1 1.0", "3.0 0.0 1.0 10.0 11.0", "10.0 0.0001 0.05", 5.0, false, 12.0f, 2.0f, 1.0f,
       -2.0, 0.0},
      // A given stage belongs to water in the channel: without inflow the
      // reach stands at its bed top, L = 2 (11 - 14) = -6.
      {"given stage without inflow", "0 0.0", "0.0 12.0 2.0 10.0 11.0", "", 14.0, false, 12.0f, -6.0f, 6.0f, -22.0,
       -2.0},
  };
  for (const stage_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string("1 1 0 0 ") + c.dimensions + " 0 0\n1 0 0\n" + reach_a + c.reach + "\n" +
                             (*c.channel != '\0' ? std::string(c.channel) + "\n" : std::string());
    float stage = 0, leakage = 0, outflow = 0, again = 0;
    double rhs = 0, diagonal = 0;
    const auto run = str_fixture::read(row_grid(1, c.head), file, {1, false, [&] {
                                         if (c.inactive) sim::global_cell_arrays.IBOUND(1) = 0;
                                         const cell_terms t = formulate_terms_of_cell_1();
                                         rhs = t.rhs;
                                         diagonal = t.diagonal;
                                         stage = str_state.reach_values(2, 1);
                                         leakage = str_state.reach_values(11, 1);
                                         outflow = str_state.reach_values(9, 1);
                                         // The stage owes nothing to what the last pass left.
                                         str_state.reach_values(9, 1) = 1.0e6f;
                                         sim::str_reach_pass();
                                         again = str_state.reach_values(2, 1);
                                       }});
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_NEAR(stage, c.stage, 2e-6);
    EXPECT_NEAR(leakage, c.leakage, 1e-5);
    EXPECT_NEAR(outflow, c.outflow, 1e-5);
    EXPECT_NEAR(rhs, c.rhs, 2e-5);
    EXPECT_EQ(diagonal, c.diagonal);
    EXPECT_EQ(again, stage);
  }
}

// The last reach of a segment serving a diversion stands at the depth of the
// flow its diversion leaves, when the diversion is served, and of all it
// carries when not. Segment 1 (cell 1) takes 10, segment 2 (cell 2) diverts
// D of it. Width 10, slope 1e-4, roughness 0.03, constant 1: depth =
// (0.3 Q)^0.6 with Q the mean flow. Heads 5 lie below the bottoms (10), so
// reach 1 loses L = C (1 + d) over its bed top of 11.
struct diversion_stage_case {
  const char* name;
  const char* conductance;  // of reach 1
  const char* demand;       // D
  bool served;
};

TEST(StrReachPass, ReachServingADiversionTakesItsStageFromTheFlowLeft) {
  const std::vector<diversion_stage_case> cases = {
      // No exchange: Q = (10 + 6) / 2 = 8, depth 2.4^0.6 = 1.690934.
      {"served without exchange", "0.0", "4.0", true},
      // Asking 12 of 10: the segment passes all 10 and the stage is theirs,
      // 3^0.6 = 1.933182.
      {"shortfall without exchange", "0.0", "12.0", false},
      // Q = (10 + 10 - (1 + d) - 4) / 2 = 7.5 - d / 2: d = 1.525 leaves 3.47.
      {"served while leaking", "1.0", "4.0", true},
      // Serving 8 needs d <= 1, where Q = 5 and depth 1.5^0.6 = 1.28: no
      // stage serves it. Unserved, Q = 9.5 - d / 2 and d = 1.768 leaves 7.23.
      {"leaking too much to serve", "1.0", "8.0", false},
  };
  for (const diversion_stage_case& c : cases) {
    SCOPED_TRACE(c.name);
    const double C = std::stod(c.conductance), D = std::stod(c.demand);
    // The root of d = (0.3 Q(d))^0.6 by bisection, Q = (10 + Qout) / 2.
    const auto outflow = [&](double d) { return 10.0 - std::min(10.0, C * (1.0 + d)) - (c.served ? D : 0.0); };
    double lo = 0.0, hi = 10.0;
    for (int k = 0; k < 200; ++k) {
      const double d = 0.5 * (lo + hi);
      (d < std::pow(0.3 * 0.5 * (10.0 + outflow(d)), 0.6) ? lo : hi) = d;
    }
    const double depth = 0.5 * (lo + hi);
    const std::string file = std::string("2 2 0 1 1 1.0 0 0\n2 0 0\n1 1 1 1 1 10.0 0.0 ") + c.conductance +
                             " 10.0 11.0\n1 1 2 2 1 " + c.demand +
                             " 0.0 0.0 10.0 11.0\n10.0 0.0001 0.03\n10.0 0.0001 0.03\n0\n1\n";
    std::vector<float> stages, outflows, inflows;
    int shortfall = -1;
    const auto run = str_fixture::read(row_grid(2, 5.0), file, {1, false, [&] {
                                         sim::str_reach_pass();
                                         shortfall = str_state.diversion_shortfall(1);
                                         for (int l = 1; l <= 2; ++l) {
                                           stages.push_back(str_state.reach_values(2, l));
                                           outflows.push_back(str_state.reach_values(9, l));
                                           inflows.push_back(str_state.reach_values(10, l));
                                         }
                                       }});
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    ASSERT_EQ(stages.size(), 2u);
    EXPECT_NEAR(stages[0], 11.0 + depth, 4e-6);
    EXPECT_NEAR(outflows[0], outflow(depth), 4e-6);
    EXPECT_EQ(inflows[1], c.served ? static_cast<float>(D) : 0.0f);
    EXPECT_EQ(shortfall, c.served ? 0 : 1);
  }
}

// ---- budget -------------------------------------------------------------

// One budget record read back from the file.
struct record {
  std::string text;
  int imeth = 0;  // 0: full array
  std::vector<std::string> aux;
  std::vector<std::vector<float>> entries;  // list: node, value, aux values
  std::vector<float> values;                // full array
};

std::vector<record> read_records(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  const auto i32 = [&] {
    std::int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return v;
  };
  const auto f32 = [&] {
    float v;
    std::memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return v;
  };
  const auto text = [&](std::size_t n) {
    std::string t(bytes.data() + at, n);
    at += n;
    return t;
  };
  std::vector<record> out;
  while (at + 36 <= bytes.size()) {
    record r;
    i32();
    i32();
    r.text = text(16);
    const int ncol = i32(), nrow = i32(), nlay = i32();
    if (nlay > 0) {
      for (int k = 0; k < ncol * nrow * nlay; ++k) r.values.push_back(f32());
    } else {
      r.imeth = i32();
      f32();
      f32();
      f32();
      int naux = 0;
      if (r.imeth == 5) {
        naux = i32() - 1;
        for (int k = 0; k < naux; ++k) r.aux.push_back(text(16));
      }
      const int n = i32();
      for (int e = 0; e < n; ++e) {
        std::vector<float> entry = {static_cast<float>(i32()), f32()};
        for (int k = 0; k < naux; ++k) entry.push_back(f32());
        r.entries.push_back(entry);
      }
    }
    out.push_back(r);
  }
  return out;
}

struct budget_case {
  const char* name;
  int icbcfl, aux_save;
  const char* units;  // the two budget units of the dimension line
  int reaches;        // 3, or 0 for a period without reaches
  std::vector<record> expected;
};

// Reaches of segment 1 with inflow 10 (heads 5 below the bottoms): two in
// cell 1 (leakage 1 and 2), one in cell 2 (IBOUND 0: leakage 0), auxiliary
// TAG 7, 8, 9. Flow out 9, 7, 7.
std::string budget_file(const char* units, int reaches) {
  std::string file = std::string("3 1 0 0 0 0.0 ") + units + " AUX tag\n" + std::to_string(reaches) + " 0 0\n";
  if (reaches > 0)
    file += "1 1 1 1 1 10.0 11.0 1.0 10.0 11.0 7\n1 1 1 1 2 0.0 11.0 2.0 10.0 11.0 8\n"
            "1 1 2 1 3 0.0 11.0 0.5 10.0 11.0 9\n";
  return file;
}

const std::string LEAK = "  STREAM LEAKAGE", OUT = "STREAM FLOW OUT ", TAG = "TAG             ";

TEST(StrBudget, SaveModesWriteTheirRecords) {
  const std::vector<budget_case> cases = {
      {"full arrays", 1, 0, "50 50", 3,
       {{LEAK, 0, {}, {}, {3, 0, 0}}, {OUT, 0, {}, {}, {16, 0, 0}}}},
      {"compact with auxiliary values", 2, 1, "50 50", 3,
       {{LEAK, 5, {TAG}, {{1, 1, 7}, {1, 2, 8}, {2, 0, 9}}, {}}, {OUT, 5, {}, {{1, 9}, {1, 7}, {2, 7}}, {}}}},
      {"compact without auxiliary values", 2, 0, "50 51", 3, {{LEAK, 5, {}, {{1, 1}, {1, 2}, {2, 0}}, {}}}},
      {"compact without reaches", 2, 1, "50 50", 0, {{LEAK, 5, {TAG}, {}, {}}, {OUT, 5, {}, {}, {}}}},
      {"full arrays without reaches", 1, 0, "50 50", 0, {{OUT, 0, {}, {}, {0, 0, 0}}}},
      {"no leakage unit", 2, 1, "0 50", 3, {}},
      {"no output this step", 0, 1, "50 50", 3, {}},
  };
  for (const budget_case& c : cases) {
    SCOPED_TRACE(c.name);
    double rate_in = -1, rate_out = -1;
    std::string label;
    std::vector<record> written, second;
    const auto run = str_fixture::read(row_grid(3, 5.0), budget_file(c.units, c.reaches), {1, false, [&] {
      using namespace sim;
      open_unit(50, "str.cbb", unit_form::binary, unit_status::replace, unit_action::write);
      open_unit(51, "flow_out.cbb", unit_form::binary, unit_status::replace, unit_action::write);
      global_cell_arrays.IBOUND(2) = 0;
      output_control.ICBCFL = c.icbcfl;
      output_control.AUX_SAVE_FLAG = c.aux_save;
      time_discretization.DELT = time_discretization.PERTIM = time_discretization.TOTIM = 1.0;
      budget_accumulators.BUDGET_TERM_COUNT = 1;
      STR_BUDGET(1, 1);
      check_budget_lists_complete();
      rate_in = budget_accumulators.BUDGET_TERMS[0][2];
      rate_out = budget_accumulators.BUDGET_TERMS[0][3];
      label = budget_accumulators.BUDGET_LABELS[0];
      EXPECT_EQ(budget_accumulators.BUDGET_TERM_COUNT, 2);
      close_unit(50);
      close_unit(51);
      written = read_records("str.cbb");
      second = read_records("flow_out.cbb");
    }});
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_EQ(label, LEAK);
    EXPECT_EQ(rate_in, c.reaches > 0 ? 3.0 : 0.0);
    EXPECT_EQ(rate_out, 0.0);
    ASSERT_EQ(written.size(), c.expected.size());
    for (std::size_t k = 0; k < written.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(written[k].text, c.expected[k].text);
      EXPECT_EQ(written[k].imeth, c.expected[k].imeth);
      EXPECT_EQ(written[k].aux, c.expected[k].aux);
      EXPECT_EQ(written[k].entries, c.expected[k].entries);
      EXPECT_EQ(written[k].values, c.expected[k].values);
    }
    // The flow out goes to its own unit when the two differ.
    EXPECT_EQ(second.size(), std::string(c.units) == "50 51" ? 1u : 0u);
  }
}

// A head-dependent reach's leakage C (stage - single(h)) is formed in
// single precision, its equation C h - single(C stage) with the head in
// double: the head's rounding and the difference's, times C, and the
// equation's product's join the flow's round-off as they are. One reach,
// inflow 1000, bottom 0:
// - stage 12, C 0.5, head 11 + 2^-30 (held as 11): 12 - 11 and 0.5 x 12
//   are exact, 0.5 x 2^-30 is the head's;
// - stage 12.1 (12687770 x 2^-20), C 0.3 (10066330 x 2^-25), head 11: the
//   product 127719279784100 x 2^-45 is held in steps of 2^23 x 2^-45 as
//   15225420 x 2^23 x 2^-45, 3313500 x 2^-45 from it;
// - stage 1000.1 (16385638 x 2^-14), C 0.5, head 0.3 (held as 0.3f, 10066330
//   x 2^-25): the difference 33547720294 x 2^-25 is held in steps of 2^11 x
//   2^-25 as 33547720704 x 2^-25, 410 x 2^-25 from it;
// - head -1 below the bottom: a fixed flow, which rounds nothing its
//   equation does not.
TEST(StrBudget, AHeadDependentLeakageAddsTheRoundingsItMakes) {
  struct rounding_case {
    const char* name;
    const char* reach;  // inflow, stage, conductance, bottom, top
    double head, rounding;
  };
  const rounding_case cases[] = {
      {"the head rounded", "1000 12.0 0.5 0.0 1.0", 11.0 + std::ldexp(1.0, -30), 0.5 * std::ldexp(1.0, -30)},
      {"the equation's product rounded", "1000 12.1 0.3 0.0 1.0", 11.0, 3313500.0 * std::ldexp(1.0, -45)},
      {"the difference rounded", "1000 1000.1 0.5 0.0 1.0", 0.3,
       0.5 * (410.0 * std::ldexp(1.0, -25) + (sim::widen(0.3f) - 0.3))},
      {"a fixed flow below the bottom", "1000 12.0 0.5 0.0 1.0", -1.0, 0.0},
  };
  for (const rounding_case& c : cases) {
    SCOPED_TRACE(c.name);
    double rate = -1.0;
    const std::string file = std::string("1 1 0 0 0 0.0 0 0\n1 0 0\n") + reach_a + c.reach + "\n";
    const auto run = str_fixture::read(row_grid(1, 5.0), file, {1, false, [&] {
      using namespace sim;
      global_cell_arrays.HNEW(1) = c.head;
      output_control.ICBCFL = 0;
      time_discretization.DELT = 2.0;
      budget_accumulators.BUDGET_TERM_COUNT = 1;
      start_budget_round_off(0, 0);
      STR_BUDGET(1, 1);
      rate = model_flow_resolution().rate;
      EXPECT_DOUBLE_EQ(model_flow_resolution().volume, 2.0 * rate);
    }});
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_DOUBLE_EQ(rate, c.rounding);
  }
}

}  // namespace

namespace {

TEST(StrBudget, ReachListingPrintsFlowsWhenTheUnitIsNegative) {
  std::string list;
  const auto run = str_fixture::read(row_grid(3, 5.0), budget_file("-1 0", 3), {1, false, [&] {
    using namespace sim;
    global_cell_arrays.IBOUND(2) = 0;
    output_control.ICBCFL = 1;
    time_discretization.DELT = time_discretization.PERTIM = time_discretization.TOTIM = 1.0;
    budget_accumulators.BUDGET_TERM_COUNT = 1;
    STR_BUDGET(1, 1);
  }});
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  // 1X 5X 5I10 4X G14.7 1X G14.7 1X G14.7; G14.7 writes F10.5 or F10.6
  // and four blanks.
  const auto line = [](const std::string& cells, const char* in, const char* leak, const char* out) {
    return std::string(6, ' ') + cells + "    " + in + "    " + " " + leak + "    " + " " + out;
  };
  const std::string heading = std::string(12, ' ') + "LAYER      ROW     COLUMN     STREAM    REACH      FLOW INTO" +
                              "     FLOW INTO     FLOW OUT OF\n" + std::string(42, ' ') +
                              "NUMBER    NUMBER    STREAM REACH    AQUIFER      STREAM REACH\n\n\n";
  const std::string expected =
      heading + line("         1         1         1         1         1", "  10.00000", "  1.000000", "  9.000000") +
      "    \n" + line("         1         1         1         1         2", "  9.000000", "  2.000000", "  7.000000") +
      "    \n" + line("         1         1         2         1         3", "  7.000000", "  0.000000", "  7.000000");
  EXPECT_NE(run.list_file.find(expected), std::string::npos) << run.list_file;
  EXPECT_EQ(run.list_file.find("SAVING"), std::string::npos);
}

// The simulator's records read by the tracker: the leakage reaches the
// cells as a boundary term, the flow handed from reach to reach (of both
// stream packages) does not.
TEST(StrBudget, TrackerBooksLeakageAndNotStreamflow) {
  std::map<int, std::map<std::string, double>> booked;
  std::string log;
  const auto run = str_fixture::read(row_grid(3, 5.0), budget_file("50 50", 3), {1, false, [&] {
    using namespace sim;
    open_unit(50, "m.cbb", unit_form::binary, unit_status::replace, unit_action::write);
    open_unit(52, "m.hds", unit_form::binary, unit_status::replace, unit_action::write);
    global_cell_arrays.IBOUND(2) = 0;
    output_control.ICBCFL = 2;
    time_discretization.DELT = time_discretization.PERTIM = time_discretization.TOTIM = 1.0;
    budget_accumulators.BUDGET_TERM_COUNT = 1;
    SAVE_ARRAY_REAL_LAYER_BINARY(std::vector<float>{5, 5, 5}, "            HEAD", 1, 1, 1.0, 1.0, 3, 1, 1, 52);
    STR_BUDGET(1, 1);
    UBDSV2(1, 1, "STREAMFLOW OUT  ", 50, 3, 1, 1, 1, 0, 1.0, 1.0, 1.0);
    WRITE_BUDGET_LIST_ENTRY(50, 3, 1, 3, 1, 1, 5.0f);
    check_budget_lists_complete();
    close_unit(50);
    close_unit(52);

    rect_grid_layout layout;
    layout.ncol = 3;
    layout.nrow = 1;
    layout.nlay = 1;
    Json::Value section(Json::objectValue);
    section["THREAD_COUNT"] = 1;
    section["OUTPUT_PRECISION"] = "single";
    cls_rect_grid_model model(section, layout);
    ASSERT_TRUE(model.open_output_files("m.hds", {"m.cbb"})) << model.log.toStyledString();
    EXPECT_EQ(model.budget_files[0]->item_texts,
              (std::set<std::string>{"STREAM LEAKAGE", "STREAM FLOW OUT", "STREAMFLOW OUT"}));
    model.set_master_timing();
    model.set_tracking_time_steps("forward", nullptr, 0.0, 0.0);
    ASSERT_NE(model.reset_and_advance(), nullptr) << model.log.toStyledString();
    for (int n = 1; n <= 3; ++n)
      for (const auto& [text, value] : model.cells[static_cast<std::size_t>(n - 1)]->named_flows)
        booked[n][std::string(text)] += value;
    log = model.log.toStyledString();
  }});
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  // Cell 1: the two reaches' leakages 1 and 2; cell 2 (inactive) 0; cell 3
  // nothing.
  EXPECT_EQ(booked[1], (std::map<std::string, double>{{"STREAM LEAKAGE", 3.0}})) << log;
  EXPECT_EQ(booked[2], (std::map<std::string, double>{{"STREAM LEAKAGE", 0.0}})) << log;
  EXPECT_TRUE(booked[3].empty()) << log;
}

}  // namespace
