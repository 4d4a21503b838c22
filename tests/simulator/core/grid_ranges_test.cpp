// The discretization's range checks, made once the boundary array is known:
// the areas of active cells, the unstructured connection geometry where its
// cells are active, and the thickness of every active cell.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "five_node_grid.h"
#include "simulator/core/grid_ranges.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/unit_fixture.h"
#include "simulator/utilities/units.h"

namespace {

using namespace sim;

class GridRanges : public unit_test_base {
 protected:
  void SetUp() override {
    unit_test_base::SetUp();
    reset_model_state();
    // The origins the stops name: lines 3 to 7 of a discretization file.
    write_file("model.dis", "1\n2\n3\n4\n5\n6\n7\n");
    open_unit(11, path("model.dis"), unit_form::formatted, unit_status::old_file, unit_action::read);
    std::string record;
    for (int line = 1; line <= 7; ++line) {
      read_record(11, record);
      lines.push_back(last_read_position());
    }
  }
  void TearDown() override {
    reset_model_state();
    unit_test_base::TearDown();
  }
  const read_position& line(int n) const { return lines[static_cast<std::size_t>(n - 1)]; }

  // Two layers of one row and three columns; DELR line 3, DELC line 4, the
  // top line 5, the bottoms lines 6 and 7.
  void layered(std::vector<float> delr, std::vector<int> ibound) {
    global_dimensions.NLAY = 2;
    global_dimensions.NROW = 1;
    global_dimensions.NCOL = 3;
    global_dimensions.NODES = global_dimensions.NEQS = 6;
    auto& c = global_cell_arrays;
    five_node_grid::load(c.DELR, delr);
    five_node_grid::load(c.DELC, std::vector<float>{2.0f});
    five_node_grid::load(c.IBOUND, ibound);
    c.AREA.allocate(6, 0.0);
    for (int n = 1; n <= 6; ++n) c.AREA(n) = static_cast<double>(c.DELR((n - 1) % 3 + 1) * 2.0f);
    c.TOP.allocate(6, 10.0);
    c.BOT.allocate(6, 0.0);
    global_connectivity.LAST_NODE_IN_LAYER.allocate(3, 0, 0);
    global_connectivity.LAST_NODE_IN_LAYER(1) = 3;
    global_connectivity.LAST_NODE_IN_LAYER(2) = 6;
    auto& o = discretization_origins;
    o.DELR = line(3);
    o.DELC = line(4);
    o.TOP = {line(5), line(6)};
    o.BOT = {line(6), line(7)};
  }

  // The unstructured grid of five nodes in two layers (1-3, 4-5), its
  // connection lengths 1 but CL1 `cl1` of pair `cl1_pair`, and the origins:
  // areas lines 3 and 4, lengths 5 and 6, perpendicular areas 7.
  void five_nodes(std::vector<int> ibound, std::vector<double> area, int cl1_pair, float cl1,
                  std::vector<std::pair<int, float>> negative_areas) {
    five_node_grid::install();
    global_dimensions.UNSTRUCTURED_FLAG = 1;
    global_dimensions.NLAY = 2;
    global_dimensions.IDSYMRD = 1;
    global_connectivity.LAST_NODE_IN_LAYER.allocate(3, 0, 0);
    global_connectivity.LAST_NODE_IN_LAYER(1) = 3;
    global_connectivity.LAST_NODE_IN_LAYER(2) = 5;
    five_node_grid::load(global_cell_arrays.IBOUND, ibound);
    five_node_grid::load(global_cell_arrays.AREA, area);
    five_node_grid::load(global_connectivity.CL1, std::vector<float>(6, 1.0f));
    global_connectivity.CL1(cl1_pair) = cl1;
    five_node_grid::load(global_connectivity.CL2, std::vector<float>(6, 1.0f));
    auto& o = discretization_origins;
    o.AREA = {line(3), line(4)};
    o.CONNECTION_LENGTH_1 = line(5);
    o.CONNECTION_LENGTH_2 = line(6);
    o.PERPENDICULAR_AREA = line(7);
    o.NEGATIVE_PERPENDICULAR_AREAS = std::move(negative_areas);
  }

  std::string stop_text(const std::function<void()>& check) {
    console_.str("");
    try {
      check();
    } catch (const simulator_stop& stop) {
      return stop.what();
    }
    return "no stop";
  }
  // The line a stop named as the value's origin.
  std::string origin_named() const {
    const std::string console = console_.str();
    const std::size_t at = console.find(" THE VALUE WAS READ AT ");
    return at == std::string::npos ? std::string() : console.substr(at, console.find('\n', at) - at);
  }
  std::string read_at(int n) const { return " THE VALUE WAS READ AT LINE " + std::to_string(n) + " OF FILE \"" +
                                            path("model.dis") + "\" (UNIT 11)"; }

  std::vector<read_position> lines;
};

// Widths in range whose product (the cell's area, formed in single precision)
// is not finite stop at the first active cell, naming both widths.
TEST_F(GridRanges, WidthsWhoseAreaIsNotFiniteStop) {
  layered({3.0e38f, 1.0f, 1.0f}, {0, 1, 1, 0, 1, 1});
  check_grid_values();  // the column of 3E38 holds no active cell
  layered({3.0e38f, 1.0f, 1.0f}, {0, 1, 1, 1, 1, 1});
  const std::string text = stop_text(check_grid_values);
  EXPECT_NE(text.find("DIS INPUT: THE AREA OF NODE 4 (LAYER 2, ROW 1, COLUMN 1), DELR "), std::string::npos) << text;
  EXPECT_NE(text.find("IS Infinity; THE WIDTHS OF AN ACTIVE CELL MUST GIVE A FINITE AREA"), std::string::npos) << text;
  EXPECT_EQ(origin_named(), read_at(3));
}

// Every active cell is thicker than 0, naming the cell, both elevations and
// the lines of its bottom (the origin) and of its top. In an exempt layer (a
// convertible one) only a thickness of exactly 0 stops: a bottom above the top
// is that layer's own matter.
TEST_F(GridRanges, ActiveCellsAreThickerThanZeroExceptWhereALayerGivesItAMeaning) {
  layered({1.0f, 1.0f, 1.0f}, {1, 1, 0, 1, 1, 1});
  check_cell_thickness({});
  global_cell_arrays.BOT(3) = 60.0;  // inactive
  check_cell_thickness({});
  global_cell_arrays.BOT(5) = 60.0;
  EXPECT_EQ(stop_text([] { check_cell_thickness({}); }),
            "DIS INPUT: THICKNESS (TOP - BOT) OF NODE 5 (LAYER 2, ROW 1, COLUMN 2) IS -50.0000: ITS TOP 10.0000 IS NOT "
            "ABOVE ITS BOTTOM 60.0000 (THE TOP WAS READ AT LINE 6 OF FILE \"" + path("model.dis") +
                "\" (UNIT 11)); AN ACTIVE CELL MUST BE THICKER THAN 0");
  EXPECT_EQ(origin_named(), read_at(7));
  const std::vector<int> layer_two_exempt = {0, 1};
  check_cell_thickness(layer_two_exempt);
  global_cell_arrays.BOT(5) = 10.0;
  EXPECT_NE(stop_text([&] { check_cell_thickness(layer_two_exempt); }).find("OF NODE 5 (LAYER 2, ROW 1, COLUMN 2) IS "
                                                                           "0.00000"),
            std::string::npos);
}

// The unstructured grid of five nodes: areas per layer where the node is
// active, connection lengths and perpendicular areas where both nodes are.
TEST_F(GridRanges, UnstructuredAreasAndConnectionGeometryStopWhereTheirCellsAreActive) {
  // Node 3 inactive: its area, the length of pair 5 (3-5) and the
  // perpendicular area of pair 3 (2-3) are not used.
  five_nodes({1, 1, 0, 1, 1}, {4.0, 4.0, -1.0, 4.0, 4.0}, 5, -5.0f, {{3, -2.0f}});
  auto& c = global_cell_arrays;
  auto& g = global_connectivity;
  auto& o = discretization_origins;
  check_grid_values();

  c.AREA(4) = 0.0;
  EXPECT_EQ(stop_text(check_grid_values), "DISU INPUT: AREA OF NODE 4 IS 0.00000; IT MUST BE ABOVE 0");
  EXPECT_EQ(origin_named(), read_at(4));
  c.AREA(4) = 4.0;
  g.CL2(6) = -1.0f;  // pair 6 is 4-5
  EXPECT_EQ(stop_text(check_grid_values),
            "DISU INPUT: CL2 OF THE CONNECTION OF NODE 4 AND NODE 5 (ON THE SIDE OF NODE 5) IS -1.00000; IT MUST BE 0 "
            "OR MORE");
  EXPECT_EQ(origin_named(), read_at(6));
  g.CL2(6) = 0.0f;  // a length of 0 has its meaning (guarded in the geometric factor)
  o.NEGATIVE_PERPENDICULAR_AREAS.push_back({2, -3.0f});  // pair 2 is 1-4
  EXPECT_EQ(stop_text(check_grid_values),
            "DISU INPUT: FAHL OF THE CONNECTION OF NODE 1 AND NODE 4 IS -3.00000; IT MUST BE 0 OR MORE");
  EXPECT_EQ(origin_named(), read_at(7));
}

}  // namespace

namespace {

using namespace sim;

// A cell that can wet (recorded by the flow input) uses its area, its
// connection geometry and its thickness as an active one does: the values
// that an inactive cell may hold are refused there, naming the line.
TEST_F(GridRanges, CellsThatCanWetAreCheckedAsActiveOnes) {
  five_nodes({1, 1, 0, 1, 1}, {4.0, 4.0, -100.0, 4.0, 4.0}, 5, -5.0f, {{3, -100.0f}});
  auto& c = global_cell_arrays;
  auto& g = global_connectivity;
  auto& o = discretization_origins;
  check_grid_values();  // node 3 inactive

  set_rewettable_nodes({0, 0, 1, 0, 0});
  EXPECT_EQ(stop_text(check_grid_values), "DISU INPUT: AREA OF NODE 3 IS -100.000; IT MUST BE ABOVE 0");
  EXPECT_EQ(origin_named(), read_at(3));
  c.AREA(3) = 4.0;
  EXPECT_EQ(stop_text(check_grid_values),
            "DISU INPUT: CL1 OF THE CONNECTION OF NODE 3 AND NODE 5 (ON THE SIDE OF NODE 3) IS -5.00000; IT MUST BE 0 "
            "OR MORE");
  EXPECT_EQ(origin_named(), read_at(5));
  g.CL1(5) = 1.0f;
  EXPECT_EQ(stop_text(check_grid_values),
            "DISU INPUT: FAHL OF THE CONNECTION OF NODE 2 AND NODE 3 IS -100.000; IT MUST BE 0 OR MORE");
  EXPECT_EQ(origin_named(), read_at(7));

  // The thickness, in words of its own.
  c.TOP.allocate(5, 10.0);
  c.BOT.allocate(5, 0.0);
  o.TOP = {line(3), line(4)};
  o.BOT = {line(5), line(6)};
  c.BOT(3) = 10.0;
  EXPECT_EQ(stop_text([] { check_cell_thickness({}); }),
            "DISU INPUT: THICKNESS (TOP - BOT) OF NODE 3 IS 0.00000: ITS TOP 10.0000 IS NOT ABOVE ITS BOTTOM 10.0000 "
            "(THE TOP WAS READ AT LINE 3 OF FILE \"" + path("model.dis") +
                "\" (UNIT 11)); A CELL THAT CAN WET (IBOUND 0, WETDRY NOT 0) MUST BE THICKER THAN 0");
  EXPECT_EQ(origin_named(), read_at(5));
  forget_rewettable_nodes();
  check_cell_thickness({});
}

}  // namespace
