// Which cells' property values the flow input checks, and what a vertical
// conductivity not above 0 does: the values of cells that take part (active,
// or inactive but able to wet) are checked, those of other inactive cells
// are not; a leakance is checked where both cells of its connection take
// part; a vertical, anisotropy or bed conductivity of 0 or less closes the
// vertical connection and the elimination's path, whatever its sign.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flow_grid_fixture.h"
#include "flow_list_fixture.h"
#include "simulator/core/value_ranges.h"
#include "simulator/flow/flow_properties.h"

namespace {

using namespace sim;
using flow_grid::layout;

// Ten-column fields, right-aligned: the fixed first record of BCF.
std::string fixed_record(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& f : fields) line += std::string(10 - f.size(), ' ') + f;
  return line + "\n";
}

void set_ibound(const std::vector<int>& codes) {
  for (std::size_t i = 0; i < codes.size(); ++i) global_cell_arrays.IBOUND[i] = codes[i];
}

class flow_value_use : public flow_list_test {
 protected:
  // Reads `text` as the LPF (or BCF) file of grid `g` with the boundary
  // codes `ibound`; "" when it ran, else the list file of the stop.
  std::string outcome(const layout& g, bool bcf, const std::string& text, const std::vector<int>& ibound) {
    close_unit(list_unit);
    bool stopped = false;
    try {
      read_flow_package(g, bcf, 12, text, [&] { set_ibound(ibound); });
    } catch (const simulator_stop&) {
      stopped = true;
    }
    return stopped ? list_text() : std::string();
  }
  std::string array_line(int line) const {
    return "THE VALUE WAS READ AT LINE " + std::to_string(line) + " OF FILE \"" + path("model.flow") + "\"";
  }
};

// One layer of two convertible cells that wets; node 2 holds HK -5. Its
// WETDRY decides whether it can become active, and so whether HK is used.
TEST_F(flow_value_use, HkOfAnInactiveCellIsCheckedWhenTheCellCanWet) {
  struct row {
    const char* what;
    std::vector<int> ibound;
    const char* wetdry;  // of nodes 1 and 2
    bool stops;
  };
  const row rows[] = {
      {"inactive, WETDRY 2: it can wet", {1, 0}, "1.0 2.0", true},
      {"inactive, WETDRY -2: the cell below can wet it", {1, 0}, "1.0 -2.0", true},
      {"inactive, WETDRY 0: never wets", {1, 0}, "1.0 0.0", false},
      {"active", {1, 1}, "1.0 0.0", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string text =
        "0 -1.0 0\n1\n0\n1.0\n0\n1\n1.0 1 0\n"
        "INTERNAL 1.0 (FREE) 0\n1.0 -5.0\nCONSTANT 1.0\n"
        "INTERNAL 1.0 (FREE) 0\n" +
        std::string(r.wetdry) + "\n";
    const std::string list = outcome(layout{}, false, text, r.ibound);
    if (!r.stops) {
      EXPECT_EQ(list, "");
      EXPECT_FALSE(node_can_become_active(2));
      continue;
    }
    EXPECT_NE(list.find(" LPF INPUT: HK OF NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS -5.00000; IT MUST BE 0 OR MORE"),
              std::string::npos)
        << list;
    // The stop names the line that holds the value in HK's array, read
    // before WETDRY, not the array's control record on line 8.
    EXPECT_NE(list.find(array_line(9)), std::string::npos) << list;
  }
  // Without the stop the record says which cells can wet.
  const std::string good =
      "0 -1.0 0\n1\n0\n1.0\n0\n1\n1.0 1 0\nCONSTANT 1.0\nCONSTANT 1.0\n"
      "INTERNAL 1.0 (FREE) 0\n0.0 2.0\n";
  EXPECT_EQ(outcome(layout{}, false, good, {0, 0}), "");
  EXPECT_FALSE(node_can_become_active(1));
  EXPECT_TRUE(node_can_become_active(2));
  EXPECT_TRUE(node_takes_part(2));
  EXPECT_FALSE(node_takes_part(1));
}

// A layer that cannot wet (confined, or convertible without LAYWET) leaves
// its inactive cells out, whatever they hold; a layer of type 4 reads WETDRY
// but never wets.
TEST_F(flow_value_use, CellsOfLayersThatDoNotWetStayOut) {
  const std::string confined = "0 -1.0 0\n0\n0\n1.0\n0\n0\nINTERNAL 1.0 (FREE) 0\n1.0 -5.0\nCONSTANT 1.0\n";
  EXPECT_EQ(outcome(layout{}, false, confined, {1, 0}), "");
  const std::string upstream =
      "0 -1.0 0\n4\n0\n1.0\n0\n1\n1.0 1 0\n"
      "INTERNAL 1.0 (FREE) 0\n1.0 -5.0\nCONSTANT 1.0\nCONSTANT 2.0\n";
  EXPECT_EQ(outcome(layout{}, false, upstream, {1, 0}), "");
  EXPECT_FALSE(some_node_can_become_active());
}

// A cell that can wet and then goes without conductivity is eliminated: it
// never wets and is no longer recorded.
TEST_F(flow_value_use, AnEliminatedCellNoLongerWets) {
  const std::string text =
      "0 -1.0 0\n1\n0\n1.0\n0\n1\n1.0 1 0\n"
      "INTERNAL 1.0 (FREE) 0\n1.0 0.0\nCONSTANT 1.0\nINTERNAL 1.0 (FREE) 0\n0.0 2.0\n";
  EXPECT_EQ(outcome(layout{}, false, text, {1, 0}), "");
  EXPECT_EQ(bcf_flow_properties.WETDRY(2), 0.0f);
  EXPECT_FALSE(node_can_become_active(2));
}

// BCF, two layers of two columns, IKVFLAG 0: VCONT of node 1 (to node 3
// below) is -1, of node 2 (to node 4) 0.5. It counts where both cells of
// the connection take part.
TEST_F(flow_value_use, VcontCountsWhereBothCellsOfItsConnectionTakePart) {
  const std::string confined = fixed_record({"0", "-1.", "0", "1000", "1", "0", "0"}) + "00 0\n" +
                               "CONSTANT 1.0\n"                                    // CHANI
                               "CONSTANT 10.0\nINTERNAL 1.0 (FREE) 0\n-1.0 0.5\n"  // layer 1: T, VCONT
                               "CONSTANT 10.0\n";                                  // layer 2: T
  struct row {
    const char* what;
    std::vector<int> ibound;
    bool stops;
  };
  const row rows[] = {
      {"both active", {1, 1, 1, 1}, true},
      {"the cell below inactive", {1, 1, 0, 1}, false},
      {"the cell above inactive", {0, 1, 1, 1}, false},
      {"above a constant head", {1, 1, -1, 1}, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string list = outcome(flow_grid::layers(2), true, confined, r.ibound);
    if (!r.stops) {
      EXPECT_EQ(list, "");
      continue;
    }
    EXPECT_NE(list.find(" BCF INPUT: VCONT OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -1.00000; IT MUST BE 0 OR MORE"),
              std::string::npos)
        << list;
    // The line that holds the value, after the control record on line 5.
    EXPECT_NE(list.find(array_line(6)), std::string::npos) << list;
  }
  // Layer 1 convertible (type 1) and wetting: the inactive cell above wets
  // with WETDRY 1, and its leakance is then used.
  const std::string wetting = fixed_record({"0", "-1.", "1", "1000", "1", "0", "0"}) + " 1 0\n" +
                              "CONSTANT 1.0\n"
                              "CONSTANT 1.0\nINTERNAL 1.0 (FREE) 0\n-1.0 0.5\nINTERNAL 1.0 (FREE) 0\n1.0 0.0\n"
                              "CONSTANT 10.0\n";
  EXPECT_NE(outcome(flow_grid::layers(2), true, wetting, {0, 1, 1, 1}).find("VCONT OF NODE 1"), std::string::npos);
  std::string dry = wetting;
  dry.replace(dry.find("1.0 0.0\n"), 8, "0.0 0.0\n");
  EXPECT_EQ(outcome(flow_grid::layers(2), true, dry, {0, 1, 1, 1}), "");
}

// Vertical conductivities not above 0 close the connection: its conductance
// is 0, the other one keeps area / (sum of the half-cell resistances).
// Cells 10 x 10, 10 thick: with K 1 in both, 100 / (5 + 5) = 10.
TEST_F(flow_value_use, VerticalConductivitiesNotAboveZeroCloseTheConnection) {
  struct row {
    const char* what;
    std::string text;
    bool bcf;
  };
  const row rows[] = {
      {"LPF VK -1",
       "0 -1.0 0\n0 0\n0 0\n1.0 1.0\n0 0\n0 0\n"
       "CONSTANT 1.0\nINTERNAL 1.0 (FREE) 0\n-1.0 1.0\nCONSTANT 1.0\nCONSTANT 1.0\n",
       false},
      {"LPF VANI -2",
       "0 -1.0 0\n0 0\n0 0\n1.0 1.0\n1 0\n0 0\n"
       "CONSTANT 1.0\nINTERNAL 1.0 (FREE) 0\n-2.0 1.0\nCONSTANT 1.0\nCONSTANT 1.0\n",
       false},
      {"LPF VANI 0",
       "0 -1.0 0\n0 0\n0 0\n1.0 1.0\n1 0\n0 0\n"
       "CONSTANT 1.0\nINTERNAL 1.0 (FREE) 0\n0.0 1.0\nCONSTANT 1.0\nCONSTANT 1.0\n",
       false},
      {"BCF KV -3",
       fixed_record({"0", "-1.", "0", "1000", "1", "0", "1"}) +
           "00 0\nCONSTANT 1.0\n"
           "CONSTANT 10.0\nINTERNAL 1.0 (FREE) 0\n-3.0 1.0\nCONSTANT 10.0\nCONSTANT 1.0\n",
       true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(outcome(flow_grid::layers(2), r.bcf, r.text, {1, 1, 1, 1}), "");
    EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(1, 3)), 0.0);
    EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(2, 4)), 10.0);
  }
}

// Two layers with a confining bed under layer 1 (from 20 down to 10), layer
// 2 from `top_two` down to 0; HK and VK 1, and layer 1's VKCB `vkcb`.
layout bed_under_layer_one(double top_two) {
  layout g = flow_grid::layers(2);
  g.tops = {20, top_two};
  g.bottoms = {10, 0};
  g.laycbd = {1, 0};
  return g;
}
std::string bed_lpf(const std::string& vkcb) {
  return "0 -1.0 0\n0 0\n0 0\n1.0 1.0\n0 0\n0 0\nCONSTANT 1.0\nCONSTANT 1.0\n" + vkcb +
         "CONSTANT 1.0\nCONSTANT 1.0\n";
}

// A bed 2 thick: VKCB -1 closes the connection through it; VKCB 2 adds a bed
// resistance of 2 / 2 = 1 to the half cells (5 + 4): 100 / 10.
TEST_F(flow_value_use, ABedConductivityNotAboveZeroClosesTheConnectionThroughTheBed) {
  EXPECT_EQ(outcome(bed_under_layer_one(8), false, bed_lpf("INTERNAL 1.0 (FREE) 0\n-1.0 2.0\n"), {1, 1, 1, 1}), "");
  EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(1, 3)), 0.0);
  EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(2, 4)), 10.0);
}

// A bed of negative thickness (layer 2's top 12 above the bed's top 10)
// stops where both its cells take part; under an inactive cell its
// elevations are not used.
TEST_F(flow_value_use, ANegativeBedStopsOnlyBetweenCellsThatTakePart) {
  const layout g = bed_under_layer_one(12);
  const std::string text = bed_lpf("CONSTANT 1.0\n");
  EXPECT_NE(outcome(g, false, text, {1, 1, 1, 1}).find("Negative confining bed thickness below cell (Layer,row,col)"),
            std::string::npos);
  EXPECT_EQ(outcome(g, false, text, {0, 0, 1, 1}), "");
}

// The elimination of a cell without HK: a vertical conductivity of the cell
// below not above 0 closes the downward path as 0 does (the top layer has no
// upward one), so the cell goes; with 2 below it stays.
TEST_F(flow_value_use, TheEliminationTakesAVerticalConductivityNotAboveZeroAsClosed) {
  layout g = flow_grid::layers(2);
  g.ncol = 1;
  for (const auto& [below, eliminated] : {std::pair{"-2.0", true}, std::pair{"0.0", true}, std::pair{"2.0", false}}) {
    SCOPED_TRACE(below);
    const std::string text =
        "0 -1.0 0\n0 0\n0 0\n1.0 1.0\n0 0\n0 0\n"
        "CONSTANT 0.0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT " +
        std::string(below) + "\n";
    EXPECT_EQ(outcome(g, false, text, {1, 1}), "");
    EXPECT_EQ(global_cell_arrays.IBOUND(1), eliminated ? 0 : 1);
  }
}

}  // namespace
