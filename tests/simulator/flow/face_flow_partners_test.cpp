// The directional face-flow records of a layered grid hold grid faces only:
// a network node joined to a cell sits in the cell's row with a number past
// the grid's, which can look like the cell's right or front neighbour.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "flowmodels/output_files.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/unit_fixture.h"
#include "support/flow_files.h"

namespace {

using namespace sim;

constexpr int BUDGET_UNIT = 40;

class FaceFlowPartners : public unit_test_base {
 protected:
  void TearDown() override {
    bcf_flow_properties = bcf_flow_properties_record{};
    output_control = output_control_record{};
    reset_model_state();
    unit_test_base::TearDown();
  }
};

// One layer of 2 x 2 cells and network node 1 (global node 5) joined to
// cells 3 and 4: 5 is 4 + 1, the right neighbour's number of cell 4, and
// 3 + NCOL, the front neighbour's number of cell 3. The flow from n to m is
// 10 n + m, so every value read back names its connection.
TEST_F(FaceFlowPartners, NetworkNodesAreNoRightOrFrontNeighbours) {
  auto& d = global_dimensions;
  d.NLAY = 1;
  d.NROW = 2;
  d.NCOL = 2;
  d.NODES = 4;
  d.NEQS = 5;
  const std::vector<std::vector<int>> rows = {{1, 2, 3}, {2, 1, 4}, {3, 1, 4, 5}, {4, 2, 3, 5}, {5, 3, 4}};
  auto& c = global_connectivity;
  c.IA.allocate(rows.size() + 1);
  std::size_t entries = 0;
  for (const auto& row : rows) entries += row.size();
  c.JA.allocate(entries);
  c.IA(1) = 1;
  for (int n = 1; n <= d.NEQS; ++n) {
    const auto& row = rows[static_cast<std::size_t>(n - 1)];
    for (std::size_t k = 0; k < row.size(); ++k) c.JA(c.IA(n) + static_cast<int>(k)) = row[k];
    c.IA(n + 1) = c.IA(n) + static_cast<int>(row.size());
  }
  d.NJA = c.IA(d.NEQS + 1) - 1;
  ASSERT_TRUE(build_connection_maps().ok());
  c.VERT_CONNECT_INDEX.allocate(static_cast<std::size_t>(d.NJAS), 0);
  auto& cells = global_cell_arrays;
  cells.CONNECTION_FLOW.allocate(static_cast<std::size_t>(d.NJA), 0.0);
  for (int n = 1; n <= d.NEQS; ++n)
    for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
      if (c.JA(p) > d.NODES || n > d.NODES) c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(p)) = 4;
      cells.CONNECTION_FLOW(p) = 10.0 * n + c.JA(p);
    }

  open_unit(BUDGET_UNIT, path("faces.cbb"), unit_form::binary, unit_status::replace, unit_action::write);
  bcf_flow_properties.BCF_CBC_UNIT = BUDGET_UNIT;
  output_control.ICBCFL = 2;
  time_discretization.DELT = 1.0;
  time_discretization.PERTIM = 1.0;
  time_discretization.TOTIM = 1.0;
  int step = 1, period = 1;
  BCF_BUDGET_FACE_FLOWS(step, period);
  close_unit(BUDGET_UNIT);

  quarlen_cbb_file budget(path("faces.cbb"), "single");
  budget.index_budget(0, 1, 4);
  ASSERT_FALSE(budget.error_flag) << budget.log.toStyledString();
  ASSERT_EQ(budget.index.size(), 1u);
  std::map<std::string, std::vector<float>> faces;
  for (const auto& item : budget.index[0]->items)
    faces[item->text] = flow_files::singles_at(budget.stream, item->positions[0], item->counts[0]);
  // Right faces 1-2 and 3-4, front faces 1-3 and 2-4; nothing else.
  EXPECT_EQ(faces["FLOW RIGHT FACE"], (std::vector<float>{12, 0, 34, 0}));
  EXPECT_EQ(faces["FLOW FRONT FACE"], (std::vector<float>{13, 24, 0, 0}));
  EXPECT_EQ(faces["FLOW LOWER FACE"], (std::vector<float>{0, 0, 0, 0}));
}

}  // namespace
