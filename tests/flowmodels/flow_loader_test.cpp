// Loading a time step's head and budget records into the cells: the
// booking tables, hand-derived on small grids, in both precisions and with
// one and four loader workers; and the records that do not fit the grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cells/cell.h"
#include "flowmodels/binary_values.h"
#include "flowmodels/flow_workers.h"
#include "flowmodels/framework_test_support.h"
#include "support/flow_files.h"
#include "support/rect_grid_model.h"

namespace {

using flow_files::aux_entry;
using flow_files::id_entry;
using string_list = std::vector<std::string>;

// A compact budget header of step 1 of period 1, ending at time 10.
flow_files::budget_header compact(const std::string& text, int imeth, int ncol = 1, int nrow = 1, int nlay = 1) {
  flow_files::budget_header h;
  h.text = text;
  h.imeth = imeth;
  h.ncol = ncol;
  h.nrow = nrow;
  h.nlay = -nlay;
  h.delt = 10.0;
  h.pertim = 10.0;
  h.totim = 10.0;
  return h;
}

flow_files::head_header head_of_layer(int layer, int ncol, int nrow, const std::string& text = "HEAD") {
  flow_files::head_header h;
  h.text = text;
  h.ncol = ncol;
  h.nrow = nrow;
  h.ilay = layer;
  h.pertim = 10.0;
  h.totim = 10.0;
  return h;
}

rect_grid_layout grid(int ncol, int nrow, int nlay) {
  rect_grid_layout layout;
  layout.ncol = ncol;
  layout.nrow = nrow;
  layout.nlay = nlay;
  return layout;
}

// The value a file of this width stores for v.
double stored(double v, int width) { return width == 4 ? static_cast<double>(static_cast<float>(v)) : v; }

// The files of one step, the model that reads them and the step it loaded.
struct loaded {
  loaded(const rect_grid_layout& layout, int width, int threads, const flow_files::writer* heads,
         const flow_files::writer* budget, const std::function<void(cls_rect_grid_model&)>& prepare = {})
      : dir("flow_loader") {
    Json::Value section(Json::objectValue);
    section["THREAD_COUNT"] = threads;
    section["OUTPUT_PRECISION"] = width == 4 ? "single" : "double";
    model = std::make_unique<cls_rect_grid_model>(section, layout);
    if (model->error_flag) return;
    if (prepare) prepare(*model);
    std::string head_path;
    std::vector<std::string> budget_paths;
    if (heads) {
      head_path = dir.file("model.hds");
      heads->save(head_path);
    }
    if (budget) {
      budget_path = dir.file("model.cbb");
      budget->save(budget_path);
      budget_paths.push_back(budget_path);
    }
    if (!model->open_output_files(head_path, budget_paths)) return;
    model->set_master_timing();
    if (model->error_flag) return;
    model->set_tracking_time_steps("forward", nullptr, 0.0, 0.0);
  }

  time_step_record* load() { return model->reset_and_advance(); }
  cls_cell& cell(int node) const { return *model->cells[static_cast<std::size_t>(node - 1)]; }
  std::string error_message() const { return model->log["Error(s)"]["Message"].asString(); }

  flow_files::temp_dir dir;
  std::string budget_path;
  std::unique_ptr<cls_rect_grid_model> model;
};

string_list tags(const cls_cell& c, const std::string& tag) {
  const auto found = c.face_tags.find(tag);
  return found == c.face_tags.end() ? string_list{} : found->second;
}

// The same in byte order: the order of terms booked by different workers
// is not fixed.
string_list sorted_tags(const cls_cell& c, const std::string& tag) {
  string_list list = tags(c, tag);
  std::sort(list.begin(), list.end());
  return list;
}

double named(const cls_cell& c, const std::string& text) {
  const auto found = c.named_flows.find(text);
  return found == c.named_flows.end() ? 0.0 : found->second;
}

// Every combination of precision and worker count.
struct run_case {
  int width;
  int threads;
};
const std::vector<run_case> every_run = {{4, 1}, {4, 4}, {8, 1}, {8, 4}};

#define FOR_EVERY_RUN(c)   \
  for (const run_case c : every_run) \
    if (SCOPED_TRACE(testing::Message() << "width " << c.width << ", threads " << c.threads); true)

}  // namespace

// Layer types 0, 1 and 3 of a three-layer grid, heads from one array of
// three pieces.
TEST(FlowLoader, HeadsSetTheSaturatedTopByLayerType) {
  FOR_EVERY_RUN(run) {
    rect_grid_layout layout = grid(3, 3, 3);
    layout.elevations = {30.0, 20.0, 10.0, 0.0};
    layout.layer_types = {0, 1, 3};
    flow_files::writer heads(run.width);
    heads.head_record(head_of_layer(1, 3, 3), std::vector<double>(9, 15.0));  // below the top of 30
    heads.head_record(head_of_layer(2, 3, 3), std::vector<double>(9, 25.0));  // above the top of 20
    std::vector<double> third(9, 5.5);
    third[0] = 10.0;  // at the top
    heads.head_record(head_of_layer(3, 3, 3), third);
    loaded step(layout, run.width, run.threads, &heads, nullptr);
    ASSERT_FALSE(step.model->error_flag) << step.model->log.toStyledString();
    ASSERT_NE(step.load(), nullptr) << step.error_message();
    for (int node = 1; node <= 27; ++node) {
      SCOPED_TRACE(node);
      const cls_cell& c = step.cell(node);
      const double head = node <= 9 ? 15.0 : node <= 18 ? 25.0 : node == 19 ? 10.0 : 5.5;
      const double top = node <= 9 ? 30.0 : node <= 18 ? 20.0 : 10.0;
      const bool marked = (node > 9 && node <= 18) || node > 19;
      EXPECT_EQ(c.head, head);
      EXPECT_EQ(c.saturated_top, marked ? head : top);
      EXPECT_EQ(named(c, "Water_Table"), marked ? 999.0 : 0.0);
      EXPECT_EQ(tags(c, "TOP_FACE"), marked ? string_list{"Water_Table"} : string_list{});
      EXPECT_EQ(c.named_flows.size(), marked ? 1u : 0u);
    }
  }
}

// Right, front and lower face flows of a 4-column, 3-row, 2-layer grid in
// one step: each value leaves its cell and enters the neighbour; the value
// of a row's last column (or of the last row, or the last layer) has no
// neighbour and is not booked.
TEST(FlowLoader, BuiltGridKeepsEveryFaceFlowInOneBlock) {
  Json::Value section(Json::objectValue);
  section["THREAD_COUNT"] = 2;
  cls_rect_grid_model model(section, grid(3, 2, 2));
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  expect_face_flows_in_one_block(model);
  // 3 x 2 cells in 2 layers: 7 faces within each layer, 6 between them,
  // each face an entry on both of its cells.
  std::size_t entries = 0;
  for (const cls_cell* c : model.cells) entries += c->face_flow.size();
  EXPECT_EQ(entries, 2u * (2 * 7 + 6));
  EXPECT_EQ(model.cells.back()->face_flow.end(), model.face_flow_storage.get() + entries);
}

TEST(FlowLoader, DirectionalFaceFlowsOnBothSidesOfEachFace) {
  FOR_EVERY_RUN(run) {
    std::vector<double> right(24), front(24), lower(24);
    for (int l = 0; l < 24; ++l) {
      right[l] = 0.5 * (l + 1);
      front[l] = -0.25 * (l + 1);
      lower[l] = 100.0 + l;
    }
    flow_files::writer budget(run.width);
    budget.budget_array(compact("FLOW RIGHT FACE", 1, 4, 3, 2), right);
    budget.budget_array(compact("FLOW FRONT FACE", 1, 4, 3, 2), front);
    budget.budget_array(compact("FLOW LOWER FACE", 1, 4, 3, 2), lower);
    loaded step(grid(4, 3, 2), run.width, run.threads, nullptr, &budget);
    ASSERT_NE(step.load(), nullptr) << step.error_message();
    for (int l = 0; l < 24; ++l) {
      const cls_cell& c = step.cell(l + 1);
      EXPECT_EQ(c.face_flow.size(), c.connections.size()) << "no entry is made for an unconnected cell";
      for (const cls_cell* d : c.connections) {
        const int m = d->node - 1;
        SCOPED_TRACE(testing::Message() << "cell " << l + 1 << " to " << m + 1);
        double expected = 0.0;
        if (m == l + 1) expected = -right[l];
        if (m == l - 1) expected = right[m];
        if (m == l + 4) expected = -front[l];
        if (m == l - 4) expected = front[m];
        if (m == l + 12) expected = -lower[l];
        if (m == l - 12) expected = lower[m];
        EXPECT_EQ(c.face_flow.at(const_cast<cls_cell*>(d)), expected);
      }
    }
  }
}

// The loader places each face flow of a step by where it found it in the
// steps before: three steps of right, front and lower face flows, each with
// other values, must each book exactly their own step's values.
TEST(FlowLoader, DirectionalFaceFlowsOfLaterSteps) {
  FOR_EVERY_RUN(run) {
    flow_files::writer budget(run.width);
    const auto value = [](const char* text, int tstp, int l) {
      const double base = text[5] == 'R' ? 0.5 : text[5] == 'F' ? -0.25 : 100.0;
      return base * (l + 1) + 1000.0 * tstp;
    };
    for (int tstp = 1; tstp <= 3; ++tstp)
      for (const char* text : {"FLOW RIGHT FACE", "FLOW FRONT FACE", "FLOW LOWER FACE"}) {
        flow_files::budget_header h = compact(text, 1, 4, 3, 2);
        h.tstp = tstp;
        h.totim = 10.0 * tstp;
        std::vector<double> values(24);
        for (int l = 0; l < 24; ++l) values[l] = value(text, tstp, l);
        budget.budget_array(h, values);
      }
    loaded step(grid(4, 3, 2), run.width, run.threads, nullptr, &budget);
    for (int tstp = 1; tstp <= 3; ++tstp) {
      SCOPED_TRACE(testing::Message() << "step " << tstp);
      ASSERT_NE(step.load(), nullptr) << step.error_message();
      for (int l = 0; l < 24; ++l)
        for (const cls_cell* d : step.cell(l + 1).connections) {
          const int m = d->node - 1;
          // Out of the cell of the lower index, into the other one.
          const int from = std::min(l, m);
          const char* text = std::abs(m - l) == 1 ? "FLOW RIGHT FACE" : std::abs(m - l) == 4 ? "FLOW FRONT FACE"
                                                                                           : "FLOW LOWER FACE";
          const double q = stored(value(text, tstp, from), run.width);
          EXPECT_EQ(step.cell(l + 1).face_flow.at(const_cast<cls_cell*>(d)), l == from ? -q : q)
              << "cell " << l + 1 << " to " << m + 1;
        }
    }
  }
}

// Two face-flow arrays writing the same face: the later record's value
// stands. Here cell 2's lower neighbour is made cell 1 (before it among the
// cells), so the lower face flow of cell 2 and the right face flow of cell
// 1 name the same face, from opposite cells.
TEST(FlowLoader, LaterFaceFlowRecordWinsOnASharedFace) {
  for (bool lower_first : {true, false})
    FOR_EVERY_RUN(run) {
      SCOPED_TRACE(lower_first ? "lower face first" : "right face first");
      flow_files::writer budget(run.width);
      const std::vector<double> right = {3.0, 0.0, 0.0, 0.0}, lower = {0.0, 5.0, 0.0, 0.0};
      if (lower_first) budget.budget_array(compact("FLOW LOWER FACE", 1, 4, 1, 1), lower);
      budget.budget_array(compact("FLOW RIGHT FACE", 1, 4, 1, 1), right);
      if (!lower_first) budget.budget_array(compact("FLOW LOWER FACE", 1, 4, 1, 1), lower);
      loaded step(grid(4, 1, 1), run.width, run.threads, nullptr, &budget, [](cls_rect_grid_model& m) {
        m.cells[1]->lower_neighbours = {m.cells[0]};
      });
      ASSERT_NE(step.load(), nullptr) << step.error_message();
      // Right face of cell 1: out of cell 1 by 3. Lower face of cell 2: out of cell 2 by 5.
      const double one_to_two = lower_first ? -3.0 : 5.0;
      EXPECT_EQ(step.cell(1).face_flow.at(&step.cell(2)), one_to_two);
      EXPECT_EQ(step.cell(2).face_flow.at(&step.cell(1)), -one_to_two);
    }
}

// A full-form budget file (no method in the headers): face flows and
// storage are arrays as in the compact form, a boundary term is a list over
// every node.
TEST(FlowLoader, FullFormRecords) {
  FOR_EVERY_RUN(run) {
    flow_files::writer heads(run.width);
    heads.head_record(head_of_layer(1, 3, 3), std::vector<double>(9, 0.5));
    flow_files::budget_header full;
    full.extension = false;
    full.ncol = 3;
    full.nrow = 3;
    full.nlay = 1;
    std::vector<double> right(9), wells(9, 0.0);
    for (int l = 0; l < 9; ++l) right[l] = l + 1;
    wells[4] = -2.0;
    flow_files::writer budget(run.width);
    full.text = "FLOW RIGHT FACE";
    budget.budget_array(full, right);
    full.text = "STORAGE";
    budget.budget_array(full, std::vector<double>(9, 0.75));
    full.text = "WELLS";
    budget.budget_array(full, wells);
    loaded step(grid(3, 3, 1), run.width, run.threads, &heads, &budget);
    ASSERT_NE(step.load(), nullptr) << step.error_message();
    EXPECT_EQ(step.cell(1).face_flow.at(&step.cell(2)), -1.0);
    EXPECT_EQ(step.cell(2).face_flow.at(&step.cell(1)), 1.0);
    EXPECT_EQ(step.cell(5).face_flow.at(&step.cell(6)), -5.0);
    EXPECT_EQ(step.cell(4).face_flow.at(&step.cell(5)), -4.0);
    for (int node = 1; node <= 9; ++node) {
      SCOPED_TRACE(node);
      const cls_cell& c = step.cell(node);
      EXPECT_EQ(c.storage_flow, 0.75);
      EXPECT_EQ(c.top_internal_flow, node == 5 ? 2.0 : 0.0);
      EXPECT_EQ(named(c, "WELLS"), wells[node - 1]);
      EXPECT_EQ(tags(c, "INTERNAL"), string_list{"WELLS"});
      EXPECT_EQ(c.named_flows.count("FLOW RIGHT FACE"), 0u);
      EXPECT_EQ(c.head, 0.5);
    }
  }
}

// Face flows in the layout of the compressed connection list, on a row of
// three cells: one row of values per cell, its own position first.
TEST(FlowLoader, JaFaceFlowsFollowTheConnectionList) {
  struct ja_case {
    int width;
    std::string text;
    double two_to_three;
    double three_to_two;
  };
  // Cell 1 is cut off from cell 2. Single precision and "FLOW JA FACE" keep
  // its own position: rows [10], [20, 1], [30, 2]. The double-precision
  // "FLOW-JA-FACE" leaves it out: rows [10, 20], [1, 30].
  const std::vector<ja_case> table = {
      {4, "FLOW-JA-FACE", 1.0, 2.0},
      {4, "FLOW JA FACE", 1.0, 2.0},
      {8, "FLOW JA FACE", 1.0, 2.0},
      {8, "FLOW-JA-FACE", 20.0, 30.0},
  };
  for (const ja_case& row : table)
    for (int threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << row.width << " " << row.text << " threads " << threads);
      const auto cut_off_cell_one = [](cls_rect_grid_model& m) {
        cls_cell* one = m.cells[0];
        cls_cell* two = m.cells[1];
        one->connections.clear();
        one->face_flow.clear();
        two->connections.erase(two->connections.begin());
        two->face_flow.erase(one);
      };
      // Exactly the values the rows hold: five, or four without cell 1's.
      std::vector<double> values = {10.0, 20.0, 1.0, 30.0, 2.0};
      if (row.two_to_three == 20.0) values.pop_back();
      flow_files::writer budget(row.width);
      budget.budget_array(compact(row.text, 1, static_cast<int>(values.size()), 1, 1), values);
      loaded step(grid(3, 1, 1), row.width, threads, nullptr, &budget, cut_off_cell_one);
      ASSERT_NE(step.load(), nullptr) << step.error_message();
      EXPECT_TRUE(step.cell(1).face_flow.empty());
      EXPECT_EQ(step.cell(2).face_flow.at(&step.cell(3)), row.two_to_three);
      EXPECT_EQ(step.cell(3).face_flow.at(&step.cell(2)), row.three_to_two);

      // One value more is an array of another grid: every value after the
      // one put in would land on the wrong face.
      values.push_back(40.0);
      flow_files::writer longer(row.width);
      longer.budget_array(compact(row.text, 1, static_cast<int>(values.size()), 1, 1), values);
      loaded refused(grid(3, 1, 1), row.width, threads, nullptr, &longer, cut_off_cell_one);
      EXPECT_EQ(refused.load(), nullptr);
      EXPECT_NE(refused.error_message().find("holds " + std::to_string(values.size()) +
                                             " values, but the connections of the model's 3 cells need " +
                                             std::to_string(values.size() - 1) + "."),
                std::string::npos)
          << refused.error_message();
    }

  // All three cells connected: rows [own, 1>2], [own, 2>1, 2>3], [own, 3>2].
  flow_files::writer budget(8);
  budget.budget_array(compact("FLOW JA FACE", 1, 7, 1, 1), {0.0, 1.0, 0.0, 2.0, 3.0, 0.0, 4.0});
  loaded step(grid(3, 1, 1), 8, 1, nullptr, &budget);
  ASSERT_NE(step.load(), nullptr) << step.error_message();
  EXPECT_EQ(step.cell(1).face_flow.at(&step.cell(2)), 1.0);
  EXPECT_EQ(step.cell(2).face_flow.at(&step.cell(1)), 2.0);
  EXPECT_EQ(step.cell(2).face_flow.at(&step.cell(3)), 3.0);
  EXPECT_EQ(step.cell(3).face_flow.at(&step.cell(2)), 4.0);
}

// Steps whose connection-order arrays take turns between the two row forms
// of the double-precision files: cell 1 is cut off from cell 2, so "FLOW JA
// FACE" has rows [own], [own, 2>3], [own, 3>2] and "FLOW-JA-FACE" leaves
// cell 1's row out: [own, 2>3], [own, 3>2].
TEST(FlowLoader, JaFaceFlowsOfStepsInBothRowForms) {
  struct ja_step {
    std::string text;
    std::vector<double> values;
    double two_to_three;
    double three_to_two;
  };
  const std::vector<ja_step> steps = {
      {"FLOW JA FACE", {10.0, 20.0, 1.0, 30.0, 2.0}, 1.0, 2.0},
      {"FLOW-JA-FACE", {20.0, 5.0, 30.0, 6.0}, 5.0, 6.0},
      {"FLOW JA FACE", {10.0, 20.0, 7.0, 30.0, 8.0}, 7.0, 8.0},
      {"FLOW-JA-FACE", {20.0, 9.0, 30.0, 11.0}, 9.0, 11.0},
  };
  for (int threads : {1, 4}) {
    SCOPED_TRACE(testing::Message() << "threads " << threads);
    flow_files::writer budget(8);
    for (std::size_t k = 0; k < steps.size(); ++k) {
      flow_files::budget_header h = compact(steps[k].text, 1, static_cast<int>(steps[k].values.size()), 1, 1);
      h.tstp = static_cast<std::int32_t>(k + 1);
      h.totim = 10.0 * static_cast<double>(k + 1);
      budget.budget_array(h, steps[k].values);
    }
    loaded step(grid(3, 1, 1), 8, threads, nullptr, &budget, [](cls_rect_grid_model& m) {
      m.cells[0]->connections.clear();
      m.cells[0]->face_flow.clear();
      m.cells[1]->connections.erase(m.cells[1]->connections.begin());
      m.cells[1]->face_flow.erase(m.cells[0]);
    });
    for (const ja_step& expected : steps) {
      SCOPED_TRACE(expected.text);
      ASSERT_NE(step.load(), nullptr) << step.error_message();
      EXPECT_EQ(step.cell(2).face_flow.at(&step.cell(3)), expected.two_to_three);
      EXPECT_EQ(step.cell(3).face_flow.at(&step.cell(2)), expected.three_to_two);
    }
  }
}

// Connection-order face flows of an untouched row of three cells over
// several steps (rows [own, 1>2], [own, 2>1, 2>3], [own, 3>2]; value j of
// step t is j + 100 t), the last step cut short in its last value: the
// steps before book their own values, the last is refused.
TEST(FlowLoader, JaFaceFlowsOfLaterStepsAndAStepCutShort) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(testing::Message() << "threads " << threads);
    flow_files::writer budget(8);
    for (int tstp = 1; tstp <= 3; ++tstp) {
      flow_files::budget_header h = compact("FLOW JA FACE", 1, 7, 1, 1);
      h.tstp = tstp;
      h.totim = 10.0 * tstp;
      std::vector<double> values(7);
      for (int j = 0; j < 7; ++j) values[j] = j + 100.0 * tstp;
      budget.budget_array(h, values);
    }
    loaded step(grid(3, 1, 1), 8, threads, nullptr, &budget);
    ASSERT_FALSE(step.model->error_flag);
    std::filesystem::resize_file(step.budget_path, static_cast<std::uintmax_t>(budget.size() - 8));
    for (int tstp = 1; tstp <= 2; ++tstp) {
      SCOPED_TRACE(testing::Message() << "step " << tstp);
      ASSERT_NE(step.load(), nullptr) << step.error_message();
      const double base = 100.0 * tstp;
      EXPECT_EQ(step.cell(1).face_flow.at(&step.cell(2)), base + 1.0);
      EXPECT_EQ(step.cell(2).face_flow.at(&step.cell(1)), base + 3.0);
      EXPECT_EQ(step.cell(2).face_flow.at(&step.cell(3)), base + 4.0);
      EXPECT_EQ(step.cell(3).face_flow.at(&step.cell(2)), base + 6.0);
    }
    EXPECT_EQ(step.load(), nullptr);
    EXPECT_NE(step.error_message().find("Unable to read the FLOW JA FACE record of time step 3"), std::string::npos)
        << step.error_message();
  }
}

// A cell with hundreds of connections (more than the loader indexes by
// slot) among cells of few: cell 1 of a row of 300 is joined to every
// other cell, in node order. Value j of the array is j, so cell 1's row
// (own position 0, then cells 2 to 300) gives cell m the value m - 1, and
// the row of cell k > 1 starts at 300 + 3 * (k - 2): own position, cell
// k - 1 (cell 2: cell 1), then cell k + 1 (cell 300 has none).
TEST(FlowLoader, JaFaceFlowsOfACellWithManyConnections) {
  constexpr int count = 300;
  std::vector<double> values(count + 3 * (count - 1) - 1);
  for (std::size_t j = 0; j < values.size(); ++j) values[j] = static_cast<double>(j);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(testing::Message() << "threads " << threads);
    flow_files::writer budget(8);
    budget.budget_array(compact("FLOW JA FACE", 1, static_cast<int>(values.size()), 1, 1), values);
    loaded step(grid(count, 1, 1), 8, threads, nullptr, &budget, [](cls_rect_grid_model& m) {
      for (int k = 2; k < count; ++k) m.cells[0]->add_connection(m.cells[static_cast<std::size_t>(k)]);
    });
    ASSERT_NE(step.load(), nullptr) << step.error_message();
    for (int m = 2; m <= count; ++m) EXPECT_EQ(step.cell(1).face_flow.at(&step.cell(m)), m - 1.0) << m;
    for (int k = 2; k <= count; ++k) {
      const double row = 300.0 + 3.0 * (k - 2);
      EXPECT_EQ(step.cell(k).face_flow.at(&step.cell(k - 1)), row + 1.0) << k;
      if (k < count) {
        EXPECT_EQ(step.cell(k).face_flow.at(&step.cell(k + 1)), row + 2.0) << k;
      }
    }
  }
}

// A row long enough that a worker reads its part of a face-flow array in
// several blocks: value j of the array is j, so cell k > 1 (row [own, k - 1,
// k + 1], starting at 2 + 3 * (k - 2)) gets start + 1 and start + 2. A file
// cut short in its last value, which belongs to an own position that books
// nothing (the last cells cut off from the row), is still an error.
TEST(FlowLoader, LongJaFaceFlowArraysBookAcrossReadBlocks) {
  constexpr int count = 90000;
  std::vector<double> values(static_cast<std::size_t>(3 * count - 2));
  for (std::size_t j = 0; j < values.size(); ++j) values[j] = static_cast<double>(j);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(testing::Message() << "threads " << threads);
    flow_files::writer budget(8);
    budget.budget_array(compact("FLOW JA FACE", 1, static_cast<int>(values.size()), 1, 1), values);
    loaded step(grid(count, 1, 1), 8, threads, nullptr, &budget);
    ASSERT_NE(step.load(), nullptr) << step.error_message();
    EXPECT_EQ(step.cell(1).face_flow.at(&step.cell(2)), 1.0);
    for (int k = 2; k <= count; ++k) {
      const double start = 2.0 + 3.0 * (k - 2);
      ASSERT_EQ(step.cell(k).face_flow.at(&step.cell(k - 1)), start + 1.0) << k;
      if (k < count) {
        ASSERT_EQ(step.cell(k).face_flow.at(&step.cell(k + 1)), start + 2.0) << k;
      }
    }
  }
  for (int threads : {1, 4}) {
    SCOPED_TRACE(testing::Message() << "cut short, threads " << threads);
    // Cells keep + 1 to count cut off, more of them than a read block
    // holds: their rows are their own positions. Rows: cell 1 two, cells 2
    // to keep - 1 three, cell keep two, each cut-off cell one.
    constexpr int keep = 20000;
    std::vector<double> cut(values.begin(), values.begin() + (2 * keep + count - 2));
    flow_files::writer budget(8);
    budget.budget_array(compact("FLOW JA FACE", 1, static_cast<int>(cut.size()), 1, 1), cut);
    loaded step(grid(count, 1, 1), 8, threads, nullptr, &budget, [](cls_rect_grid_model& m) {
      for (std::size_t i = keep; i < count; ++i) {
        m.cells[i]->connections.clear();
        m.cells[i]->face_flow.clear();
      }
      m.cells[keep - 1]->connections.pop_back();
      m.cells[keep - 1]->face_flow.erase(m.cells[keep]);
    });
    ASSERT_FALSE(step.model->error_flag);
    std::filesystem::resize_file(step.budget_path, static_cast<std::uintmax_t>(budget.size() - 4));
    EXPECT_EQ(step.load(), nullptr);
    EXPECT_NE(step.error_message().find("Unable to read the FLOW JA FACE record"), std::string::npos)
        << step.error_message();
  }
}

// The aquifer's storage and the interbeds' (the subsidence package's full
// arrays) all book as water released within the cell.
TEST(FlowLoader, StorageTermsAddUp) {
  FOR_EVERY_RUN(run) {
    std::vector<double> storage(9), ss(9, 0.5), sy(9), instant(9), delayed(9, -0.125);
    for (int l = 0; l < 9; ++l) {
      storage[l] = l;
      sy[l] = 0.25 * l;
      instant[l] = 2.0 * l;
    }
    flow_files::budget_header full_instant = compact("INST. IB STORAGE", 1, 3, 3, 1);
    full_instant.nlay = 1;
    full_instant.extension = false;
    flow_files::budget_header full_delayed = full_instant;
    full_delayed.text = "DELAY IB STORAGE";
    flow_files::writer budget(run.width);
    budget.budget_array(compact("STORAGE", 1, 3, 3, 1), storage);
    budget.budget_array(compact("STO-SS", 1, 3, 3, 1), ss);
    budget.budget_array(compact("STO-SY", 1, 3, 3, 1), sy);
    budget.budget_array(full_instant, instant);
    budget.budget_array(full_delayed, delayed);
    loaded step(grid(3, 3, 1), run.width, run.threads, nullptr, &budget);
    ASSERT_NE(step.load(), nullptr) << step.error_message();
    for (int l = 0; l < 9; ++l) EXPECT_EQ(step.cell(l + 1).storage_flow, 3.25 * l + 0.375) << l;
  }
}

// The immobile domain's storage (dual porosity) and the density storage
// (density-dependent flow, saved with its leading blank) book as water
// released within the cell, like the aquifer's.
TEST(FlowLoader, ImmobileAndDensityStorageBookAsStorage) {
  FOR_EVERY_RUN(run) {
    std::vector<double> storage(9, 1.0), immobile(9), density(9, -0.25);
    for (int l = 0; l < 9; ++l) immobile[l] = 0.5 * l;
    flow_files::budget_header full_density = compact(" DENSITY STORAGE", 1, 3, 3, 1);
    full_density.nlay = 1;
    full_density.extension = false;
    flow_files::writer budget(run.width);
    budget.budget_array(compact("STORAGE", 1, 3, 3, 1), storage);
    budget.budget_array(compact("IMMOBILE STORAGE", 1, 3, 3, 1), immobile);
    budget.budget_array(full_density, density);
    loaded step(grid(3, 3, 1), run.width, run.threads, nullptr, &budget);
    ASSERT_NE(step.load(), nullptr) << step.error_message();
    for (int l = 0; l < 9; ++l) EXPECT_EQ(step.cell(l + 1).storage_flow, 0.75 + 0.5 * l) << l;
  }
}

// A stream's leakage books as a boundary term of the cell beneath each
// reach; the flow carried out of each reach (both spellings, list or full
// array) stays in the channel and books nothing.
TEST(FlowLoader, StreamLeakageBooksAndChannelFlowDoesNot) {
  FOR_EVERY_RUN(run) {
    flow_files::budget_header full_out = compact("STREAM FLOW OUT", 1, 3, 3, 1);
    full_out.nlay = 1;
    full_out.extension = false;
    flow_files::writer budget(run.width);
    budget.budget_list(compact("STREAM LEAKAGE", 2), {{4, 2.5}, {5, -1.5}});
    budget.budget_list(compact("STREAMFLOW OUT", 2), {{4, 100.0}, {5, 40.0}});
    budget.budget_array(full_out, std::vector<double>(9, 100.0));
    loaded step(grid(3, 3, 1), run.width, run.threads, nullptr, &budget);
    ASSERT_NE(step.load(), nullptr) << step.error_message();
    EXPECT_EQ(named(step.cell(4), "STREAM LEAKAGE"), 2.5);
    EXPECT_EQ(named(step.cell(5), "STREAM LEAKAGE"), -1.5);
    EXPECT_EQ(step.cell(4).top_internal_flow, -2.5);
    EXPECT_EQ(step.cell(5).top_internal_flow, 1.5);
    for (int c = 1; c <= 9; ++c) {
      SCOPED_TRACE(c);
      EXPECT_EQ(named(step.cell(c), "STREAMFLOW OUT"), 0.0);
      EXPECT_EQ(named(step.cell(c), "STREAM FLOW OUT"), 0.0);
      if (c != 4 && c != 5) {
        EXPECT_TRUE(step.cell(c).named_flows.empty());
        EXPECT_EQ(step.cell(c).top_internal_flow, 0.0);
      }
    }
  }
}

// A well list without the IFACE option or column takes code 7; with the
// option at 0 it books well terms above 2^-46 only.
TEST(FlowLoader, WellListsByFaceCode) {
  FOR_EVERY_RUN(run) {
    flow_files::writer budget(run.width);
    budget.budget_list(compact("WELLS", 2), {{5, -2.0}, {5, -1.0}, {1, 3.0}, {0, 8.0}});
    loaded step(grid(3, 3, 1), run.width, run.threads, nullptr, &budget);
    ASSERT_NE(step.load(), nullptr) << step.error_message();
    EXPECT_EQ(step.cell(5).top_internal_flow, 3.0);
    EXPECT_EQ(named(step.cell(5), "WELLS"), -3.0);
    EXPECT_EQ(tags(step.cell(5), "INTERNAL"), (string_list{"WELLS", "WELLS"}));
    EXPECT_EQ(step.cell(1).top_internal_flow, -3.0);
    EXPECT_EQ(named(step.cell(1), "WELLS"), 3.0);
    EXPECT_FALSE(step.cell(5).well_flag);
    EXPECT_EQ(step.cell(5).well_flow, 0.0);
  }
  const double tolerance = std::ldexp(1.0, -46);
  FOR_EVERY_RUN(run) {
    flow_files::writer budget(run.width);
    budget.budget_list(compact("WELLS", 2), {{5, tolerance}, {6, 1e-13}, {2, -4.0}, {2, -0.5}, {0, 7.0}});
    loaded step(grid(3, 3, 1), run.width, run.threads, nullptr, &budget,
                [](cls_rect_grid_model& m) { m.iface_by_budget_text["WELLS"] = 0; });
    ASSERT_NE(step.load(), nullptr) << step.error_message();
    const cls_cell& at_tolerance = step.cell(5);
    EXPECT_FALSE(at_tolerance.well_flag);
    EXPECT_TRUE(at_tolerance.named_flows.empty());
    EXPECT_TRUE(at_tolerance.face_tags.empty());
    EXPECT_TRUE(step.cell(6).well_flag);
    EXPECT_EQ(step.cell(6).well_flow, stored(1e-13, run.width));
    EXPECT_EQ(tags(step.cell(6), "INTERNAL_WELL"), string_list{"WELLS"});
    EXPECT_EQ(step.cell(2).well_flow, -4.5);
    EXPECT_EQ(named(step.cell(2), "WELLS"), -4.5);
    EXPECT_EQ(tags(step.cell(2), "INTERNAL_WELL"), (string_list{"WELLS", "WELLS"}));
    EXPECT_EQ(step.cell(2).top_internal_flow, 0.0);
  }
}

// Lists with an IFACE auxiliary column, as IMETH 5 (node, value, auxiliary
// values) and IMETH 6 (two identifiers, then the reals), the column first or
// second among the auxiliary names.
TEST(FlowLoader, IfaceColumnGivesEachEntryItsFaceCode) {
  // node, q, face code value.
  struct entry {
    int node;
    double q;
    double code;
  };
  const std::vector<entry> entries = {{1, 2.0, 6.9}, {2, 3.0, -0.5}, {3, 4.0, 3.0},
                                      {4, 5.0, -2.0}, {5, 6.0, 5.0},  {6, 7.0, 2.0}};
  for (int imeth : {5, 6})
    for (bool iface_first : {true, false})
      FOR_EVERY_RUN(run) {
        SCOPED_TRACE(testing::Message() << "IMETH " << imeth << (iface_first ? ", IFACE first" : ", IFACE second"));
        const string_list names = iface_first ? string_list{"IFACE", "COND"} : string_list{"COND", "IFACE"};
        flow_files::writer budget(run.width);
        if (imeth == 5) {
          std::vector<aux_entry> rows;
          for (const entry& e : entries)
            rows.push_back({e.node, iface_first ? std::vector<double>{e.q, e.code, 5.0}
                                                : std::vector<double>{e.q, 5.0, e.code}});
          budget.budget_aux_list(compact("RIVER LEAKAGE", 5), names, rows);
        } else {
          std::vector<id_entry> rows;
          for (const entry& e : entries)
            rows.push_back({e.node, 99, iface_first ? std::vector<double>{e.q, e.code, 5.0}
                                                    : std::vector<double>{e.q, 5.0, e.code}});
          budget.budget_id_list(compact("RIVER LEAKAGE", 6), {"MODEL", "RIV", "MODEL", "RIV"}, names, rows);
        }
        loaded step(grid(3, 3, 1), run.width, run.threads, nullptr, &budget);
        ASSERT_NE(step.load(), nullptr) << step.error_message();
        const string_list one{"RIVER LEAKAGE"};
        EXPECT_EQ(step.cell(1).top_internal_flow, -2.0);  // 6.9 is face 6
        EXPECT_EQ(tags(step.cell(1), "TOP_FACE"), one);
        EXPECT_EQ(step.cell(2).well_flow, 3.0);  // -0.5 is face 0
        EXPECT_EQ(tags(step.cell(2), "INTERNAL_WELL"), one);
        EXPECT_EQ(step.cell(3).top_internal_flow, -4.0);  // 3: any other face
        EXPECT_EQ(tags(step.cell(3), "INTERNAL"), one);
        EXPECT_EQ(step.cell(4).top_internal_flow, -5.0);  // -2: any other face
        EXPECT_EQ(step.cell(5).bottom_face_flow, 6.0);
        EXPECT_EQ(tags(step.cell(5), "BOTTOM_FACE"), one);
        EXPECT_EQ(step.cell(6).side_face_flow, 7.0);
        EXPECT_EQ(tags(step.cell(6), "INTERNAL"), one);
        for (const entry& e : entries) EXPECT_EQ(named(step.cell(e.node), "RIVER LEAKAGE"), e.q);
      }

  // The JSON option for the text wins over the column.
  flow_files::writer budget(8);
  std::vector<aux_entry> rows;
  for (const entry& e : entries) rows.push_back({e.node, {e.q, e.code}});
  budget.budget_aux_list(compact("RIVER LEAKAGE", 5), {"IFACE"}, rows);
  loaded step(grid(3, 3, 1), 8, 1, nullptr, &budget,
              [](cls_rect_grid_model& m) { m.iface_by_budget_text["RIVER LEAKAGE"] = 5; });
  ASSERT_NE(step.load(), nullptr) << step.error_message();
  for (const entry& e : entries) {
    EXPECT_EQ(step.cell(e.node).bottom_face_flow, e.q);
    EXPECT_EQ(step.cell(e.node).top_internal_flow, 0.0);
  }
}

// Layer records: IMETH 3 names the layer of each column's term, IMETH 4
// holds the first layer's values, for "ET" and "ET SEGMENTS" alike.
TEST(FlowLoader, LayerRecordsBookOnTheNamedLayer) {
  FOR_EVERY_RUN(run) {
    const std::vector<std::int32_t> layers = {1, 2, 1, 2, 2, 1, 1, 1, 2};
    std::vector<double> recharge(9), et(9);
    for (int j = 0; j < 9; ++j) {
      recharge[j] = j + 1;
      et[j] = -0.5 * (j + 1);
    }
    flow_files::writer budget(run.width);
    budget.budget_layer(compact("RECHARGE", 3, 3, 3, 1), layers, recharge);
    budget.budget_array(compact("ET", 4, 3, 3, 1), et);
    budget.budget_array(compact("ET SEGMENTS", 4, 3, 3, 1), std::vector<double>(9, 1000.0));
    loaded step(grid(3, 3, 2), run.width, run.threads, nullptr, &budget);
    ASSERT_NE(step.load(), nullptr) << step.error_message();
    for (int j = 0; j < 9; ++j) {
      SCOPED_TRACE(j);
      const cls_cell& top = step.cell(j + 1);
      const cls_cell& bottom = step.cell(j + 10);
      // The segmented evapotranspiration's one-layer record books on the top
      // layer as ET's does.
      const double into_top = (layers[j] == 1 ? recharge[j] : 0.0) + et[j] + 1000.0;
      const double into_bottom = layers[j] == 2 ? recharge[j] : 0.0;
      EXPECT_EQ(top.top_internal_flow, -into_top);
      EXPECT_EQ(bottom.top_internal_flow, -into_bottom);
      EXPECT_EQ(named(top, "ET"), et[j]);
      EXPECT_EQ(named(layers[j] == 1 ? top : bottom, "RECHARGE"), recharge[j]);
      EXPECT_EQ(named(top, "ET SEGMENTS"), 1000.0);
      EXPECT_EQ(named(bottom, "ET SEGMENTS"), 0.0);
      EXPECT_EQ(tags(top, "INTERNAL").size(), layers[j] == 1 ? 3u : 2u);
    }
  }
}

// Network terms: an array over the network nodes (the network's view of
// the flow) and a list over grid nodes (the grid's view), booked as well
// terms on cells of vertical network nodes and as boundary terms on the
// others.
TEST(FlowLoader, NetworkTermsByOrientation) {
  FOR_EVERY_RUN(run) {
    flow_files::writer budget(run.width);
    budget.budget_array(compact("CLN", 1, 2, 1, 1), {2.0, 4.0});
    budget.budget_list(compact("CLN", 2), {{9, 2.0}, {3, 1.5}});
    budget.budget_list(compact("GWF TO CLN", 2), {{10, 0.75}, {11, 1.25}});
    loaded step(grid(3, 3, 1), run.width, run.threads, nullptr, &budget, [](cls_rect_grid_model& m) {
      m.cln_cells = {m.cells[4], m.cells[0]};  // network node 1 joins cell 5, node 2 cell 1
      m.cln_orientation[m.cells[0]] = 1.0;     // horizontal
      m.cln_orientation[m.cells[2]] = 2.0;     // angled
      m.iface_by_budget_text["CLN"] = 0;       // counts as 7 for a boundary term
      m.iface_by_budget_text["GWF TO CLN"] = 0;
    });
    ASSERT_NE(step.load(), nullptr) << step.error_message();
    const string_list cln{"CLN"};
    // Cell 5, not in the orientation map (vertical): -2 from the array, and
    // the grid-to-network exchange of network node 1 (node 10).
    EXPECT_EQ(step.cell(5).well_flow, -2.0 + 0.75);
    EXPECT_EQ(named(step.cell(5), "CLN"), -2.0);
    EXPECT_EQ(sorted_tags(step.cell(5), "INTERNAL_WELL"), (string_list{"CLN", "GWF TO CLN"}));
    EXPECT_EQ(named(step.cell(5), "GWF TO CLN"), 0.75);
    // Cell 1, horizontal: a boundary term of code 7.
    EXPECT_EQ(step.cell(1).top_internal_flow, -4.0);
    EXPECT_EQ(named(step.cell(1), "CLN"), 4.0);
    EXPECT_EQ(tags(step.cell(1), "INTERNAL"), cln);
    EXPECT_EQ(step.cell(1).well_flow, 1.25);  // network node 2 (node 11)
    // The list: cell 9 is vertical (+2 well), cell 3 angled (code 7).
    EXPECT_EQ(step.cell(9).well_flow, 2.0);
    EXPECT_EQ(named(step.cell(9), "CLN"), 2.0);
    EXPECT_EQ(tags(step.cell(9), "INTERNAL_WELL"), cln);
    EXPECT_EQ(step.cell(3).top_internal_flow, -1.5);
    EXPECT_EQ(tags(step.cell(3), "INTERNAL"), cln);
    // Looking the cells up left the orientation map as it was.
    EXPECT_EQ(step.model->cln_orientation.size(), 2u);
  }
}

// A budget file shared with the network's budget unit and a head file
// shared with its head unit: of every record written for the network only
// the grid's side of the exchange ("CLN", by grid cell) reaches the cells.
// The network's lists number network nodes from 1 and its arrays hold one
// value per network node (or connection); booked, they would land on cells
// 1 and 2.
TEST(FlowLoader, NetworkRecordsReachTheCellsOnlyThroughTheExchange) {
  FOR_EVERY_RUN(run) {
    flow_files::writer heads(run.width);
    heads.head_record(head_of_layer(1, 3, 3), {9, 8, 7, 6, 5, 4, 3, 2, 1});
    heads.head_record(head_of_layer(1, 2, 1, "CLN HEADS"), {100, 200});
    flow_files::writer budget(run.width);
    budget.budget_array(compact("CLN STORAGE", 1, 2, 1, 1), {0.25, 0.5});
    budget.budget_list(compact("CLN CONST HEAD", 2, 2, 1, 1), {{1, 3.0}, {2, -3.0}});
    budget.budget_array(compact("FLOW CLN FACE", 1, 4, 1, 1), {0, 1.5, 0, -1.5});
    budget.budget_list(compact("GWF", 2, 2, 1, 1), {{1, -2.0}});
    budget.budget_aux_list(compact("WELLS", 5, 2, 1, 1), {"IFACE"}, {{1, {-4.0, 0}}, {2, {-5.0, 6}}});
    flow_files::budget_header sgb = compact("CLN SGB CELLS", 0, 2, 1, 1);
    sgb.nlay = 1;
    sgb.extension = false;
    budget.budget_array(sgb, {7.0, 8.0});
    budget.budget_list(compact("CLN", 2, 3, 3, 1), {{5, 2.0}});
    budget.budget_list(compact("WELLS", 2, 3, 3, 1), {{9, -1.0}});
    loaded step(grid(3, 3, 1), run.width, run.threads, &heads, &budget, [](cls_rect_grid_model& m) {
      m.network_list_nodes = 2;
      m.cln_cells = {m.cells[4], nullptr};  // network node 2 is joined to no cell
    });
    ASSERT_NE(step.load(), nullptr) << step.error_message();
    for (int n : {1, 2}) {
      SCOPED_TRACE(n);
      EXPECT_EQ(step.cell(n).head, 10 - n);
      EXPECT_TRUE(step.cell(n).named_flows.empty());
      EXPECT_TRUE(step.cell(n).face_tags.empty());
      EXPECT_EQ(step.cell(n).storage_flow, 0.0);
      EXPECT_EQ(step.cell(n).well_flow, 0.0);
      EXPECT_EQ(step.cell(n).top_internal_flow, 0.0);
    }
    // The exchange: a well term of cell 5 (a vertical network node).
    EXPECT_EQ(step.cell(5).well_flow, 2.0);
    EXPECT_EQ(named(step.cell(5), "CLN"), 2.0);
    EXPECT_EQ(tags(step.cell(5), "INTERNAL_WELL"), string_list{"CLN"});
    // The grid's wells.
    EXPECT_EQ(named(step.cell(9), "WELLS"), -1.0);
    EXPECT_EQ(step.cell(9).top_internal_flow, 1.0);
  }
}

// Every record that does not fit the grid, or cannot be read whole, is a
// recorded error naming the file, and nothing of it is booked.
TEST(FlowLoader, RecordsThatDoNotFitTheGridAreErrors) {
  struct error_case {
    std::string name;
    std::function<void(flow_files::writer&)> write;
    std::string expected;
    std::function<void(cls_rect_grid_model&)> prepare = {};
  };
  const std::vector<error_case> table = {
      {"node beyond the grid", [](flow_files::writer& w) { w.budget_list(compact("WELLS", 2), {{1, 5.0}, {14, 1.0}}); },
       "names node 14, but the model has 9 cells"},
      {"node beyond the grid under IFACE 0",
       [](flow_files::writer& w) { w.budget_list(compact("WELLS", 2), {{1, 5.0}, {14, 1.0}}); },
       "names node 14, but the model has 9 cells", [](cls_rect_grid_model& m) { m.iface_by_budget_text["WELLS"] = 0; }},
      {"node beyond the grid and the network",
       [](flow_files::writer& w) { w.budget_list(compact("DRAINS", 2), {{1, 5.0}, {12, 1.0}}); },
       "names node 12, but the model has 9 cells and 2 CLN nodes",
       [](cls_rect_grid_model& m) { m.cln_cells = {m.cells[0], m.cells[1]}; }},
      {"network list node beyond the grid",
       [](flow_files::writer& w) { w.budget_list(compact("CLN", 2), {{1, 5.0}, {10, 1.0}}); },
       "names node 10, but the model has 9 cells", [](cls_rect_grid_model& m) { m.cln_cells = {m.cells[0]}; }},
      {"grid-to-network list without network",
       [](flow_files::writer& w) { w.budget_list(compact("GWF TO CLN", 2), {{1, 5.0}, {10, 1.0}}); },
       "but the model has no CLN nodes"},
      {"network array without network",
       [](flow_files::writer& w) { w.budget_array(compact("CLN", 1, 2, 1, 1), {1.0, 2.0}); },
       "holds network values, but the model has no CLN nodes"},
      {"network array longer than the network",
       [](flow_files::writer& w) { w.budget_array(compact("CLN", 1, 2, 1, 1), {1.0, 2.0}); },
       "holds 2 values, but the model has 1 CLN nodes", [](cls_rect_grid_model& m) { m.cln_cells = {m.cells[0]}; }},
      {"array longer than the grid",
       [](flow_files::writer& w) { w.budget_array(compact("STORAGE", 1, 3, 4, 1), std::vector<double>(12, 1.0)); },
       "holds 12 values, but the model has 9 cells"},
      // An array of a smaller grid would book its values on the wrong cells.
      {"face-flow array shorter than the grid",
       [](flow_files::writer& w) {
         w.budget_array(compact("FLOW RIGHT FACE", 1, 3, 2, 1), std::vector<double>(6, 1.0));
       },
       "holds 6 values, but the model has 9 cells: the array holds one value for each."},
      {"storage array shorter than the grid",
       [](flow_files::writer& w) { w.budget_array(compact("STO-SS", 1, 2, 2, 1), std::vector<double>(4, 1.0)); },
       "holds 4 values, but the model has 9 cells: the array holds one value for each."},
      {"layer indicator beyond the layers",
       [](flow_files::writer& w) {
         w.budget_layer(compact("RECHARGE", 3, 3, 3, 1), {1, 1, 1, 1, 3, 1, 1, 1, 1}, std::vector<double>(9, 1.0));
       },
       "Layer indicator 3 of entry 5"},
      {"layer indicator zero",
       [](flow_files::writer& w) {
         w.budget_layer(compact("RECHARGE", 3, 3, 3, 1), {1, 0, 1, 1, 1, 1, 1, 1, 1}, std::vector<double>(9, 1.0));
       },
       "Layer indicator 0 of entry 2"},
      {"connection list too short",
       [](flow_files::writer& w) { w.budget_array(compact("FLOW JA FACE", 1, 20, 1, 1), std::vector<double>(20, 1.0)); },
       "holds 20 values, but the connections of the model's 9 cells need 33"},
      {"face code that is no integer",
       [](flow_files::writer& w) {
         w.budget_aux_list(compact("RIVER LEAKAGE", 5), {"IFACE"}, {{1, {1.0, 2.0}}, {2, {1.0, 1e20}}});
       },
       "The IFACE value of entry 2"},
  };
  for (const error_case& row : table)
    for (int width : {4, 8}) {
      SCOPED_TRACE(row.name + (width == 4 ? " (single)" : " (double)"));
      flow_files::writer budget(width);
      row.write(budget);
      loaded step(grid(3, 3, 1), width, 2, nullptr, &budget, row.prepare);
      ASSERT_FALSE(step.model->error_flag) << step.model->log.toStyledString();
      EXPECT_EQ(step.load(), nullptr);
      EXPECT_TRUE(step.model->error_flag);
      EXPECT_NE(step.error_message().find(row.expected), std::string::npos) << step.error_message();
      EXPECT_NE(step.error_message().find(step.budget_path), std::string::npos) << step.error_message();
      EXPECT_EQ(step.model->log["Error(s)"]["File"].asString(), step.budget_path);
      EXPECT_FALSE(step.model->log["Error(s)"]["Possible Action(s)"].asString().empty());
      for (const cls_cell* c : step.model->cells) {
        EXPECT_TRUE(c->named_flows.empty()) << c->node;
        EXPECT_EQ(c->storage_flow, 0.0) << c->node;
      }
    }
}

TEST(FlowLoader, FileCutShortAfterIndexingIsAnError) {
  FOR_EVERY_RUN(run) {
    flow_files::writer budget(run.width);
    budget.budget_list(compact("WELLS", 2), {{1, 1.0}, {2, 2.0}});
    budget.budget_array(compact("STORAGE", 1, 3, 3, 1), std::vector<double>(9, 1.0));
    loaded step(grid(3, 3, 1), run.width, run.threads, nullptr, &budget);
    ASSERT_FALSE(step.model->error_flag);
    std::filesystem::resize_file(step.budget_path, static_cast<std::uintmax_t>(budget.size() - 4));
    EXPECT_EQ(step.load(), nullptr);
    EXPECT_TRUE(step.model->error_flag);
    EXPECT_NE(step.error_message().find("Unable to read the STORAGE record of time step 1, stress period 1 in the file (" +
                                        step.budget_path + ")"),
              std::string::npos)
        << step.error_message();
    // The cell whose value was cut books nothing; every cell reads its
    // storage where the workers booked it.
    EXPECT_EQ(step.cell(9).storage_flow, 0.0);
    for (int node = 1; node <= 9; ++node)
      EXPECT_TRUE(step.cell(node).storage_flow.is_placed_at(&step.model->step_storage[node - 1])) << node;
  }
}

// A term on a layer's cells whose last value is cut off: each worker reads
// only its own values, yet every worker finds the file short, and the step
// is refused with nothing of the term booked.
TEST(FlowLoader, LayerTermCutShortIsAnError) {
  for (int imeth : {3, 4})
    FOR_EVERY_RUN(run) {
      SCOPED_TRACE(testing::Message() << "IMETH " << imeth);
      flow_files::writer budget(run.width);
      if (imeth == 3)
        budget.budget_layer(compact("RECHARGE", 3, 3, 3, 1), std::vector<std::int32_t>(9, 1), std::vector<double>(9, 2.0));
      else
        budget.budget_array(compact("RECHARGE", 4, 3, 3, 1), std::vector<double>(9, 2.0));
      loaded step(grid(3, 3, 2), run.width, run.threads, nullptr, &budget);
      ASSERT_FALSE(step.model->error_flag);
      std::filesystem::resize_file(step.budget_path, static_cast<std::uintmax_t>(budget.size() - 2));
      EXPECT_EQ(step.load(), nullptr);
      EXPECT_NE(step.error_message().find("Unable to read the RECHARGE record of time step 1, stress period 1"),
                std::string::npos)
          << step.error_message();
      for (int node = 1; node <= 8; ++node) EXPECT_EQ(named(step.cell(node), "RECHARGE"), 0.0) << node;
    }
}

// A head array of more values than cells, and two head arrays in one step.
TEST(FlowLoader, HeadArraysThatDoNotFitAreErrors) {
  for (int width : {4, 8}) {
    flow_files::writer long_heads(width);
    long_heads.head_record(head_of_layer(1, 4, 3), std::vector<double>(12, 1.0));
    loaded too_long(grid(3, 3, 1), width, 1, &long_heads, nullptr);
    EXPECT_EQ(too_long.load(), nullptr);
    EXPECT_NE(too_long.error_message().find("The HEAD record of time step 1, stress period 1 in the file ("),
              std::string::npos)
        << too_long.error_message();
    EXPECT_NE(too_long.error_message().find("holds 12 values, but the model has 9 cells"), std::string::npos);

    flow_files::writer two_heads(width);
    two_heads.head_record(head_of_layer(1, 3, 3), std::vector<double>(9, 0.5));
    two_heads.head_record(head_of_layer(1, 3, 3, "HEADU"), std::vector<double>(9, 2.0));
    loaded twice(grid(3, 3, 1), width, 4, &two_heads, nullptr);
    EXPECT_EQ(twice.load(), nullptr);
    EXPECT_NE(twice.error_message().find("two head arrays (HEAD and HEADU)"), std::string::npos)
        << twice.error_message();
    // The first head array of the step is loaded, the second refused.
    for (const cls_cell* c : twice.model->cells) EXPECT_EQ(c->head, 0.5);

    // A head array that leaves cells out would leave them the heads of
    // another step: two layers' worth on a three-layer grid.
    flow_files::writer short_heads(width);
    short_heads.head_record(head_of_layer(1, 3, 3), std::vector<double>(9, 1.0));
    short_heads.head_record(head_of_layer(2, 3, 3), std::vector<double>(9, 1.0));
    loaded too_short(grid(3, 3, 3), width, 4, &short_heads, nullptr);
    EXPECT_EQ(too_short.load(), nullptr);
    EXPECT_NE(too_short.error_message().find(
                  "holds 18 values, but the model has 27 cells: every cell needs its head."),
              std::string::npos)
        << too_short.error_message();
  }
}

// The finite test looks at the stored bits: NaN and the infinities are
// refused in either width, every other value (the dry and inactive markers,
// the largest value, subnormals, negative zero) passes.
TEST(FlowLoader, FiniteTestOfStoredReals) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct finite_case {
    double value;
    bool finite;
  };
  for (const finite_case& c : {finite_case{0.0, true}, finite_case{-0.0, true}, finite_case{1e30, true},
                               finite_case{-1e30, true}, finite_case{-999.99, true}, finite_case{3.0e38, true},
                               finite_case{1e-40, true}, finite_case{nan, false}, finite_case{-nan, false},
                               finite_case{inf, false}, finite_case{-inf, false}}) {
    SCOPED_TRACE(c.value);
    const float single = static_cast<float>(c.value);
    unsigned char bytes[8];
    std::memcpy(bytes, &single, 4);
    EXPECT_EQ(finite_real<float>(bytes), c.finite);
    std::memcpy(bytes, &c.value, 8);
    EXPECT_EQ(finite_real<double>(bytes), c.finite);
  }
  // The largest double is finite, but no float holds it.
  const double largest = std::numeric_limits<double>::max();
  unsigned char bytes[8];
  std::memcpy(bytes, &largest, 8);
  EXPECT_TRUE(finite_real<double>(bytes));

  // Whole arrays and a column of list entries: one value spoils the run,
  // wherever it lies.
  for (std::size_t bad = 0; bad < 7; ++bad) {
    SCOPED_TRACE(bad);
    std::vector<double> values(7, 2.5);
    EXPECT_TRUE(all_finite<double>(reinterpret_cast<const unsigned char*>(values.data()), 7));
    values[bad] = nan;
    EXPECT_FALSE(all_finite<double>(reinterpret_cast<const unsigned char*>(values.data()), 7));
    EXPECT_TRUE(all_finite<double>(reinterpret_cast<const unsigned char*>(values.data()), static_cast<std::int64_t>(bad)));
    // Entries of an int32 node and a float value: 8 bytes apart.
    std::vector<unsigned char> entries(7 * 8, 0);
    for (std::size_t i = 0; i < 7; ++i) {
      const float v = i == bad ? static_cast<float>(-inf) : 1.0f;
      std::memcpy(entries.data() + 8 * i + 4, &v, 4);
    }
    EXPECT_FALSE(all_finite<float>(entries.data() + 4, 7, 8));
    EXPECT_TRUE(all_finite<float>(entries.data() + 4 + 8 * (bad + 1), static_cast<std::int64_t>(6 - bad), 8));
  }
}

// A value of a record that is not finite stops the load, naming the file,
// the record (text, step and period) and the cell or entry it belongs to;
// in either precision and whichever worker holds it.
TEST(FlowLoader, ValuesThatAreNotFiniteStopTheLoadNamingRecordAndCell) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct bad_case {
    const char* name;
    std::function<void(flow_files::writer& heads, flow_files::writer& budget)> write;
    const char* file;  // the file named
    std::string record;
    std::string where;
    std::function<void(cls_rect_grid_model&)> prepare = {};
    rect_grid_layout layout = grid(3, 3, 1);
  };
  const auto nine = [](int at, double v) {
    std::vector<double> values(9, 1.0);
    values[static_cast<std::size_t>(at)] = v;
    return values;
  };
  const std::vector<bad_case> table = {
      {"head", [&](auto& h, auto&) { h.head_record(head_of_layer(1, 3, 3), nine(4, nan)); }, "model.hds",
       "The HEAD record", "(NaN) at value 5 (cell 5 (layer 1, row 2, column 2))"},
      {"right face", [&](auto&, auto& b) { b.budget_array(compact("FLOW RIGHT FACE", 1, 3, 3, 1), nine(3, inf)); },
       "model.cbb", "The FLOW RIGHT FACE record", "(Infinity) at value 4 (cell 4 (layer 1, row 2, column 1))"},
      {"storage", [&](auto&, auto& b) { b.budget_array(compact("STORAGE", 1, 3, 3, 1), nine(8, -inf)); },
       "model.cbb", "The STORAGE record", "(-Infinity) at value 9 (cell 9 (layer 1, row 3, column 3))"},
      {"well list", [&](auto&, auto& b) { b.budget_list(compact("WELLS", 2), {{5, -2.0}, {7, nan}}); },
       "model.cbb", "The WELLS record", "(NaN) at entry 2, node 7"},
      {"auxiliary list",
       [&](auto&, auto& b) {
         b.budget_aux_list(compact("RIVER LEAKAGE", 5), {"IFACE"}, {{1, {2.0, 6.0}}, {3, {nan, 6.0}}});
       },
       "model.cbb", "The RIVER LEAKAGE record", "(NaN) at entry 2, node 3"},
      {"recharge layer", [&](auto&, auto& b) { b.budget_array(compact("RECHARGE", 4, 3, 3, 1), nine(2, inf)); },
       "model.cbb", "The RECHARGE record", "(Infinity) at entry 3, node 3"},
      // Rows [own, 1>2], [own, 2>1, 2>3], [own, 3>2]: value 5 is 2>3.
      {"connection order",
       [&](auto&, auto& b) { b.budget_array(compact("FLOW JA FACE", 1, 7, 1, 1), {0, 1, 0, 2, nan, 0, 4}); },
       "model.cbb", "The FLOW JA FACE record", "(NaN) at value 5 (the row of cell 2 (layer 1, row 1, column 2))",
       {}, grid(3, 1, 1)},
      {"network array", [&](auto&, auto& b) { b.budget_array(compact("CLN", 1, 2, 1, 1), {1.0, nan}); }, "model.cbb",
       "The CLN record", "(NaN) at value 2 (CLN node 2)",
       [](cls_rect_grid_model& m) { m.cln_cells = {m.cells[0], m.cells[4]}; }},
  };
  for (const bad_case& c : table)
    FOR_EVERY_RUN(run) {
      SCOPED_TRACE(c.name);
      flow_files::writer heads(run.width), budget(run.width);
      c.write(heads, budget);
      const bool head_file = std::string(c.file) == "model.hds";
      loaded step(c.layout, run.width, run.threads, head_file ? &heads : nullptr, head_file ? nullptr : &budget,
                  c.prepare);
      ASSERT_FALSE(step.model->error_flag) << step.model->log.toStyledString();
      EXPECT_EQ(step.load(), nullptr);
      EXPECT_EQ(step.error_message(), c.record + " of time step 1, stress period 1 in the file (" +
                                          step.dir.file(c.file) + ") holds a value that is not finite " + c.where +
                                          ".");
    }

  // The dry and inactive markers are finite: they load as heads.
  FOR_EVERY_RUN(run) {
    flow_files::writer heads(run.width);
    std::vector<double> values(9, 5.0);
    values[0] = -1e30;
    values[8] = 1e30;
    heads.head_record(head_of_layer(1, 3, 3), values);
    loaded step(grid(3, 3, 1), run.width, run.threads, &heads, nullptr);
    ASSERT_NE(step.load(), nullptr) << step.error_message();
    EXPECT_EQ(step.cell(1).head, stored(-1e30, run.width));
    EXPECT_EQ(step.cell(9).head, stored(1e30, run.width));
  }
}

// Only a record that holds a head array gives a step heads. A step before
// the file's first head array has none: loading it is refused, naming the
// file and the step, instead of tracking it with whatever heads the cells
// hold. A later step without its own head array is a gap that the master
// timing fills as any other (the next head array; after the file's last
// one, that one): here step 3 takes those of step 2.
TEST(FlowLoader, AStepBeforeTheFirstHeadArrayIsRefused) {
  FOR_EVERY_RUN(run) {
    flow_files::writer heads(run.width);
    for (int tstp : {1, 2, 3}) {
      flow_files::head_header h = head_of_layer(1, 3, 3, tstp == 2 ? "HEAD" : "DRAWDOWN");
      h.tstp = tstp;
      h.pertim = h.totim = 10.0 * tstp;
      heads.head_record(h, std::vector<double>(9, 7.0 + tstp));
    }
    loaded step(grid(3, 3, 1), run.width, run.threads, &heads, nullptr);
    ASSERT_FALSE(step.model->error_flag) << step.model->log.toStyledString();
    EXPECT_EQ(step.load(), nullptr);
    EXPECT_EQ(step.error_message(),
              "The head-save file (" + step.dir.file("model.hds") +
                  ") holds no heads for time step 1 of stress period 1, nor for any step before it: its first head "
                  "array (HEAD, HEADU or HEADS) is that of a later step.");
    for (int tstp : {2, 3}) {
      SCOPED_TRACE(tstp);
      time_step_record* loaded_step = step.load();
      ASSERT_NE(loaded_step, nullptr);
      EXPECT_EQ(loaded_step->TSTP, tstp);
      for (const cls_cell* c : step.model->cells) EXPECT_EQ(c->head, 9.0);
    }
  }

  // A file of drawdowns alone gives no step heads: the master timing says so.
  flow_files::writer drawdowns(4);
  drawdowns.head_record(head_of_layer(1, 3, 3, "DRAWDOWN"), std::vector<double>(9, 1.0));
  loaded none(grid(3, 3, 1), 4, 1, &drawdowns, nullptr);
  EXPECT_TRUE(none.model->error_flag);
  EXPECT_EQ(none.error_message(), "The head-save file (" + none.dir.file("model.hds") +
                                      ") holds no head array (HEAD, HEADU or HEADS) for any time step of the model.");
}

// A text containing "single" selects single precision; any other text,
// "float" and the empty text included, double precision.
TEST(FlowLoader, WorkerFollowsThePrecisionText) {
  struct precision_case {
    const char* text;
    flow_worker_procedure worker;
  };
  for (const precision_case& c : {precision_case{"single", &flow_worker_single},
                                  precision_case{"SINGLE", &flow_worker_single},
                                  precision_case{"single or double", &flow_worker_single},
                                  precision_case{"double", &flow_worker_double},
                                  precision_case{"float", &flow_worker_double},
                                  precision_case{"quad", &flow_worker_double},
                                  precision_case{"", &flow_worker_double}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(flow_worker_for_precision(c.text), c.worker);
  }
}

// Several steps in a row: each load starts from the reset cells.
TEST(FlowLoader, EachStepStartsFromResetCells) {
  for (int threads : {1, 4}) {
    flow_files::writer budget(8);
    for (int tstp = 1; tstp <= 3; ++tstp) {
      flow_files::budget_header h = compact("WELLS", 2);
      h.tstp = tstp;
      h.totim = 10.0 * tstp;
      budget.budget_list(h, {{4, 1.0 * tstp}});
    }
    loaded step(grid(3, 3, 1), 8, threads, nullptr, &budget);
    for (int tstp = 1; tstp <= 3; ++tstp) {
      const time_step_record* loaded_step = step.load();
      ASSERT_NE(loaded_step, nullptr);
      EXPECT_EQ(loaded_step->TSTP, tstp);
      EXPECT_EQ(step.cell(4).top_internal_flow, -1.0 * tstp);
      EXPECT_EQ(tags(step.cell(4), "INTERNAL").size(), 1u);
    }
    EXPECT_EQ(step.load(), nullptr);
  }
}

namespace {

// Everything a step books onto one cell, for comparing loads.
struct booked_cell {
  double head, saturated_top, top_internal, bottom_face, side_face, storage, well;
  bool well_flag;
  std::vector<std::pair<std::string, double>> named;
  std::vector<std::pair<std::string, string_list>> tags;
  std::vector<std::pair<int, double>> faces;  // by the other cell's node
  bool operator==(const booked_cell&) const = default;
};

booked_cell booked(const cls_cell& c) {
  booked_cell b{c.head,           c.saturated_top, c.top_internal_flow, c.bottom_face_flow, c.side_face_flow,
                c.storage_flow,   c.well_flow,     c.well_flag,         {},                 {},
                {}};
  for (const auto& [text, q] : c.named_flows) b.named.emplace_back(text, q);
  for (const auto& [tag, texts] : c.face_tags) b.tags.emplace_back(tag, texts);
  for (const auto& [other, q] : c.face_flow) b.faces.emplace_back(other->node, q);
  std::sort(b.faces.begin(), b.faces.end());
  return b;
}

}  // namespace

// Terms of several records meeting in one cell add up in the order of the
// records, whatever the number of workers: 2^54 - 1 rounds back to 2^54,
// so the order 2^54, 1, -2^54 sums to 0 where any other gives -1 or 1. The
// face tags list the terms in the same order. Loads with one and with four
// workers (each cell in another worker's share) book identical cells, load
// after load.
TEST(FlowLoader, EveryWorkerCountBooksInTheRecordsOrder) {
  const double big = std::ldexp(1.0, 54);
  for (int width : {4, 8}) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    flow_files::writer heads(width);
    heads.head_record(head_of_layer(1, 4, 3), std::vector<double>(12, 0.5));
    flow_files::writer budget(width);
    std::vector<double> first(12, big), second(12, 1.0), third(12, -big), right(12);
    for (int l = 0; l < 12; ++l) right[l] = 0.125 * l;
    budget.budget_array(compact("FLOW RIGHT FACE", 1, 4, 3, 1), right);
    budget.budget_array(compact("STORAGE", 1, 4, 3, 1), first);
    budget.budget_array(compact("STO-SS", 1, 4, 3, 1), second);
    budget.budget_array(compact("STO-SY", 1, 4, 3, 1), third);
    std::vector<flow_files::list_entry> wells, drains, rivers;
    for (int node = 12; node >= 1; --node) {
      wells.push_back({node, big});
      drains.push_back({node, 1.0});
      drains.push_back({node, 0.0});
      rivers.push_back({node, -big});
    }
    budget.budget_list(compact("WELLS", 2, 4, 3, 1), wells);
    budget.budget_list(compact("DRAINS", 2, 4, 3, 1), drains);
    budget.budget_list(compact("RIVER LEAKAGE", 2, 4, 3, 1), rivers);
    rect_grid_layout layout = grid(4, 3, 1);
    layout.layer_types = {1};
    std::vector<booked_cell> alone;
    for (int repeat = 0; repeat < 8; ++repeat)
      for (int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads << ", load " << repeat);
        loaded step(layout, width, threads, &heads, &budget);
        ASSERT_NE(step.load(), nullptr) << step.error_message();
        std::vector<booked_cell> cells;
        for (int node = 1; node <= 12; ++node) cells.push_back(booked(step.cell(node)));
        if (alone.empty()) {
          alone = cells;
          for (int node = 1; node <= 12; ++node) {
            const cls_cell& c = step.cell(node);
            EXPECT_EQ(c.top_internal_flow, 0.0) << node;
            EXPECT_EQ(c.storage_flow, 0.0) << node;
            EXPECT_EQ(tags(c, "INTERNAL"), (string_list{"WELLS", "DRAINS", "DRAINS", "RIVER LEAKAGE"})) << node;
          }
        }
        for (int node = 1; node <= 12; ++node) EXPECT_TRUE(cells[node - 1] == alone[node - 1]) << node;
        // The workers booked storage into the model's array, where each
        // cell reads it.
        ASSERT_TRUE(step.model->step_values_placed);
        for (int node = 1; node <= 12; ++node)
          EXPECT_TRUE(step.cell(node).storage_flow.is_placed_at(&step.model->step_storage[node - 1])) << node;
      }
  }
}
