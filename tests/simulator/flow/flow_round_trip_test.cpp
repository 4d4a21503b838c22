// A steady period and a two-step transient period run in the driver's order
// save heads and compact budgets; the tracker's readers load them back.

#include <gtest/gtest.h>

#include <json/json.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cells/cell.h"
#include "driver_fixture.h"
#include "flowmodels/output_files.h"
#include "simulator/core/model_state.h"
#include "support/driver_loop.h"
#include "support/flow_files.h"
#include "support/rect_grid_model.h"

namespace {

using namespace sim;

// Two layers of three unit-wide cells, 10 thick; constant heads 10 at node 1
// and 0 at node 6; two transient steps from heads of 5, then a steady period.
const char* const LPF_LAYERED = "50 -1.0E30 0\n0 0\n0 0\n1.0 1.0\n0 0\n0 0\n"
                                "CONSTANT 1.0\nCONSTANT 0.1\nCONSTANT 0.001\n"
                                "CONSTANT 1.0\nCONSTANT 0.1\nCONSTANT 0.001\n";
// Every step saves both heads and budget, so each file holds one record per step and the record at
// position i can be compared with the step the recorder kept at position i.
const char* const OC_THREE_STEPS =
    "HEAD SAVE UNIT 51\nCOMPACT BUDGET\n"
    "PERIOD 1 STEP 1\nSAVE HEAD\nSAVE BUDGET\n"
    "PERIOD 1 STEP 2\nSAVE HEAD\nSAVE BUDGET\n"
    "PERIOD 2 STEP 1\nSAVE HEAD\nSAVE BUDGET\n";

flow_fixture::model_text layered_model() {
  flow_fixture::model_text m;
  // Period 1 is 2.0 long with two steps and multiplier 1.0, and period 2 is 1.0 long with one
  // step, so the steps end at total times 1, 2 and 3.
  m.dis = "2 1 3 2 4 2\n0 0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 20.0\nCONSTANT 10.0\nCONSTANT 0.0\n"
          "2.0 2 1.0 TR\n1.0 1 1.0 SS\n";
  m.bas = "INTERNAL 1 (FREE) 0\n-1 1 1\nINTERNAL 1 (FREE) 0\n1 1 -1\n-999.0\n"
          "INTERNAL 1.0 (FREE) 0\n10 5 5\nINTERNAL 1.0 (FREE) 0\n5 5 0\n";
  m.lpf = LPF_LAYERED;
  m.oc = OC_THREE_STEPS;
  return m;
}

// The same grid as nodes: rows 1 2 4 / 2 1 3 5 / 3 2 6 / 4 1 5 / 5 2 4 6 / 6 3 5.
flow_fixture::model_text unstructured_model() {
  // Starting from the layered model keeps its output control, so both runs save at the same three
  // steps; the grid, boundary and property texts are replaced below.
  flow_fixture::model_text m = layered_model();
  m.unstructured = true;
  // The row lengths 3 4 3 3 4 3 add up to 20, the connection count in the first record. Each row
  // starts with its own node, whose length and area are 0. Side neighbours have a connection
  // length of half a cell width, 0.5, and vertical ones half a thickness, 5.
  m.dis = "6 2 20 0 2 4 2 0\n0 0\nCONSTANT 3\nCONSTANT 20.0\nCONSTANT 10.0\nCONSTANT 10.0\nCONSTANT 0.0\n"
          "CONSTANT 1.0\nCONSTANT 1.0\n"
          "INTERNAL 1 (FREE) -1\n3 4 3 3 4 3\n"
          "INTERNAL 1 (FREE) -1\n1 2 4 2 1 3 5 3 2 6 4 1 5 5 2 4 6 6 3 5\n"
          "INTERNAL 1.0 (FREE) -1\n0 0.5 5 0 0.5 0.5 5 0 0.5 5 0 5 0.5 0 5 0.5 0.5 0 5 0.5\n"
          "INTERNAL 1.0 (FREE) -1\n0 1 1 0 1 1 1 0 1 1 0 1 1 0 1 1 1 0 1 1\n"
          "2.0 2 1.0 TR\n1.0 1 1.0 SS\n";
  m.bas = "INTERNAL 1 (FREE) 0\n-1 1 1\nINTERNAL 1 (FREE) 0\n1 1 -1\n-999.0\n"
          "INTERNAL 1.0 (FREE) 0\n10 5 5\nINTERNAL 1.0 (FREE) 0\n5 5 0\n";
  m.lpf = "50 -1.0E30 0 0\n0 0\n0 0\n1.0 1.0\n0 0\n0 0\n"
          "CONSTANT 1.0\nCONSTANT 0.1\nCONSTANT 0.001\n"
          "CONSTANT 1.0\nCONSTANT 0.1\nCONSTANT 0.001\n";
  return m;
}

// What one step computed.
struct step_result {
  int period = 0, step = 0;
  // Times and heads are rounded to float because the output is read as single precision; the exact
  // comparisons could fail against the unrounded doubles.
  float pertim = 0, totim = 0;
  std::vector<float> heads;                   // by node
  std::map<std::pair<int, int>, double> flow;  // CONNECTION_FLOW by (n, m)
  std::vector<float> constant_head;           // by node
};

// Each step_result is filled in two stages: after_budget pushes it and after_step completes the
// last one pushed. That order is required, since steps.back() on an empty vector is undefined. The
// hooks capture steps by reference, so the vector must outlive the run.
sim_test::driver_hooks recorder(std::vector<step_result>& steps) {
  sim_test::driver_hooks hooks;
  hooks.after_budget = [&steps](const sim_test::driver_step& s) {
    EXPECT_EQ(s.converged, 1);
    step_result r;
    r.period = s.period;
    r.step = s.step;
    r.pertim = static_cast<float>(time_discretization.PERTIM);
    r.totim = static_cast<float>(time_discretization.TOTIM);
    const auto& c = global_connectivity;
    const auto& cells = global_cell_arrays;
    for (int n = 1; n <= global_dimensions.NODES; ++n) {
      r.heads.push_back(static_cast<float>(cells.HNEW(n)));
      // Row n occupies positions IA(n) to IA(n + 1) - 1 and includes the node itself, so the map
      // also gets an entry for (n, n).
      for (int p = c.IA(n); p < c.IA(n + 1); ++p) r.flow[{n, c.JA(p)}] = cells.CONNECTION_FLOW(p);
    }
    steps.push_back(r);
  };
  // WORK_BUFFER is scratch space that wetting also writes to, so this relies on it still holding
  // the net constant-head rates of the step. Cells with IBOUND of 0 or more are recorded as 0.
  hooks.after_step = [&steps](const sim_test::driver_step&) {
    for (int n = 1; n <= global_dimensions.NODES; ++n)
      steps.back().constant_head.push_back(global_cell_arrays.IBOUND(n) < 0 ? global_cell_arrays.WORK_BUFFER(n) : 0.0f);
  };
  return hooks;
}

TEST(FlowRoundTrip, LayeredHeadsAndCompactBudgetsLoadBack) {
  std::vector<step_result> steps;
  sim_test::driver_hooks hooks = recorder(steps);
  // A failed ASSERT inside the lambda returns from the lambda only, so this flag, set on its last
  // line, shows that the hook ran and got to its end.
  bool loaded = false;
  hooks.at_end = [&] {
    rect_grid_layout layout;
    layout.ncol = 3;
    layout.nrow = 1;
    layout.nlay = 2;
    // Two layers need three elevations: the top of the grid, the shared face at 10 and the bottom.
    layout.elevations = {20.0, 10.0, 0.0};
    Json::Value section(Json::objectValue);
    section["THREAD_COUNT"] = 1;
    section["OUTPUT_PRECISION"] = "single";
    cls_rect_grid_model model(section, layout);
    ASSERT_FALSE(model.error_flag);
    ASSERT_TRUE(model.open_output_files("m.hds", {"m.cbb"})) << model.log.toStyledString();
    // The sequence matters: the files are opened first, the master timing is built from them, the
    // tracking steps are chosen, and only then can records be advanced.
    model.set_master_timing();
    ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
    model.set_tracking_time_steps("forward", nullptr, 0.0, 0.0);
    for (const step_result& r : steps) {
      SCOPED_TRACE("period " + std::to_string(r.period) + " step " + std::to_string(r.step));
      // Each pass advances exactly one record, and the forward direction makes the records arrive
      // in the order in which the steps were recorded.
      const time_step_record* record = model.reset_and_advance();
      ASSERT_NE(record, nullptr) << model.log.toStyledString();
      EXPECT_EQ(record->SPER, r.period);
      EXPECT_EQ(record->TSTP, r.step);
      EXPECT_EQ(record->TOTIM, static_cast<double>(r.totim));
      // Nodes count from 1 while model.cells counts from 0.
      const auto cell = [&](int n) { return model.cells[static_cast<std::size_t>(n - 1)]; };
      for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(cell(n)->head, static_cast<double>(r.heads[static_cast<std::size_t>(n - 1)])) << n;
        // A cell without a constant-head entry counts as 0, which agrees with the 0 the recorder
        // stores for cells that are not constant head.
        const auto found = cell(n)->named_flows.find("CONSTANT HEAD");
        const double ch = found == cell(n)->named_flows.end() ? 0.0 : found->second;
        EXPECT_EQ(ch, static_cast<double>(r.constant_head[static_cast<std::size_t>(n - 1)])) << n;
      }
      // Right faces 1-2, 2-3, 4-5, 5-6 and lower faces 1-4, 2-5, 3-6: the
      // face flow of the first cell is the flow into it from the second.
      for (const auto& [n, m] : std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {4, 5}, {5, 6}, {1, 4}, {2, 5}, {3, 6}}) {
        // CONNECTION_FLOW is positive out of n, so a flow of 0.5 from 1 to 2 must appear as -0.5
        // in cell 1 and +0.5 in cell 2. The trip through float reproduces the rounding of the
        // saved value.
        const double out_of_n = static_cast<double>(static_cast<float>(r.flow.at({n, m})));
        EXPECT_EQ(cell(n)->face_flow.at(cell(m)), -out_of_n) << n << "-" << m;
        EXPECT_EQ(cell(m)->face_flow.at(cell(n)), out_of_n) << n << "-" << m;
      }
    }
    loaded = true;
  };
  const auto run = sim_test::run_driver(flow_fixture::files(layered_model()), "m.nam", hooks);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  // Two steps plus one; this must hold before steps[0] to steps[2] are read below.
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_TRUE(loaded);
  // The transient steps move water: their heads differ from each other and
  // from the steady step's.
  EXPECT_NE(steps[0].heads, steps[1].heads);
  EXPECT_NE(steps[1].heads, steps[2].heads);
}

using flow_files::singles_at;

TEST(FlowRoundTrip, UnstructuredHeadsAndJaFacesAreIndexed) {
  std::vector<step_result> steps;
  sim_test::driver_hooks hooks = recorder(steps);
  // The grid's own connection order, as GRID_JA holds it.
  const std::vector<std::pair<int, int>> ja = {{1, 1}, {1, 2}, {1, 4}, {2, 2}, {2, 1}, {2, 3}, {2, 5},
                                               {3, 3}, {3, 2}, {3, 6}, {4, 4}, {4, 1}, {4, 5}, {5, 5},
                                               {5, 2}, {5, 4}, {5, 6}, {6, 6}, {6, 3}, {6, 5}};
  // Serves the same purpose as loaded in the layered case: an early return from the hook leaves it
  // false.
  bool indexed = false;
  hooks.at_end = [&] {
    // The indexers are used directly here, without a grid model, so the record positions
    // themselves can be checked against the bytes in the files.
    quarlen_hds_file heads("m.hds", "single");
    heads.index_heads(1, 2);
    ASSERT_FALSE(heads.error_flag) << heads.log.toStyledString();
    quarlen_cbb_file budget("m.cbb", "single");
    budget.index_budget(1, 2, 0);
    ASSERT_FALSE(budget.error_flag) << budget.log.toStyledString();
    ASSERT_EQ(heads.index.size(), steps.size());
    ASSERT_EQ(budget.index.size(), steps.size());
    EXPECT_TRUE(heads.item_texts.count("HEADU"));
    EXPECT_TRUE(budget.item_texts.count("FLOW JA FACE"));
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const step_result& r = steps[i];
      SCOPED_TRACE("step record " + std::to_string(i));
      const time_step_record& h = *heads.index[i];
      EXPECT_EQ(h.SPER, r.period);
      EXPECT_EQ(h.TSTP, r.step);
      EXPECT_EQ(h.TOTIM, static_cast<double>(r.totim));
      // Both layers of a step are gathered into a single item, with one count and one position for
      // each layer.
      ASSERT_EQ(h.items.size(), 1u);
      const binary_record_item& item = *h.items[0];
      EXPECT_EQ(item.text, "HEADU");
      // One piece per layer: nodes 1-3 and 4-6.
      ASSERT_EQ(item.counts, (std::vector<std::int64_t>{3, 3}));
      // Appending the lower layer to the upper one gives node order 1 to 6, the order of r.heads.
      std::vector<float> all = singles_at(heads.stream, item.positions[0], 3);
      const std::vector<float> lower = singles_at(heads.stream, item.positions[1], 3);
      all.insert(all.end(), lower.begin(), lower.end());
      EXPECT_EQ(all, r.heads);

      const time_step_record& b = *budget.index[i];
      EXPECT_EQ(b.SPER, r.period);
      EXPECT_EQ(b.TSTP, r.step);
      // A borrowed pointer into the items of b; it stays null when no item has the label, which
      // the assertion below catches before it is used.
      const binary_record_item* faces = nullptr;
      for (const auto& it : b.items)
        if (it->text == "FLOW JA FACE") faces = it.get();
      ASSERT_NE(faces, nullptr);
      // Six diagonal entries plus seven connections stored from both sides make 6 + 14 = 20
      // values.
      ASSERT_EQ(faces->counts, (std::vector<std::int64_t>{20}));
      const std::vector<float> saved = singles_at(budget.stream, faces->positions[0], 20);
      // The saved values are positive into the row's node, the reverse of CONNECTION_FLOW, hence
      // the minus sign. Each connection is checked in both directions.
      for (std::size_t k = 0; k < ja.size(); ++k)
        EXPECT_EQ(saved[k], static_cast<float>(-r.flow.at(ja[k]))) << ja[k].first << "-" << ja[k].second;
    }
    indexed = true;
  };
  const auto run = sim_test::run_driver(flow_fixture::files(unstructured_model()), "m.nam", hooks);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_TRUE(indexed);
}

}  // namespace
