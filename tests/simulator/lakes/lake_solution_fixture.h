#pragma once

// Fixture of the lake solution tests: two layers of one row and three
// columns (layer 1 from 20 to 10, layer 2 from 10 to 0), lakes whose tables
// are prisms (volume = area x depth above the bottom), interfaces placed by
// hand with their conductances.

#include <string>

#include "lake_fixture.h"
#include "simulator/core/output_control.h"
#include "simulator/lakes/lak_solution.h"

class lake_solution_test : public lake_test {
 protected:
  void TearDown() override {
    sim::output_control.ICBCFL = 0;
    lake_test::TearDown();
  }

  // The grid, then a lake file header of `count` lakes with the given THETA
  // line (transient-only models read THETA alone; a negative THETA brings
  // NSSITR and SSCNCR).
  void lakes_on_grid(int count, const std::string& theta_line = "1.0", int nlay = 2,
                     std::vector<double> elevations = {20.0, 10.0, 0.0}) {
    grid(nlay, 1, 3, std::move(elevations));
    header(std::to_string(count) + " 0\n" + theta_line + "\n");
  }

  // Lake `lake` as a prism of `area` standing on `bottom`: table stages
  // bottom, bottom + step, ...
  static void prism(int lake, double area, double bottom, double step = 0.2) {
    auto& s = sim::lak_state;
    for (int i = 1; i <= sim::LAK_TABLE_ROWS; ++i) {
      s.stage_table(i, lake) = bottom + step * (i - 1);
      s.volume_table(i, lake) = area * step * (i - 1);
      s.area_table(i, lake) = area;
    }
    s.LAK_BOTTOM(lake) = static_cast<float>(bottom);
  }

  // Interface of `lake` at aquifer node `node` (layer `layer`) beside or
  // beneath lake cell `lake_node`, of type 6 (vertical) or 1 to 4.
  static int face(int lake, int node, int layer, int lake_node, int type, float conductance) {
    const int i = sim::lak_add_interface(sim::lak_state, node, layer, 0, lake, type, lake_node, 0.0f);
    sim::lak_state.LAK_INTERFACE_CONDUCTANCE(i) = conductance;
    return i;
  }

  // Start-of-run stage of a lake, taken by the first advance.
  static void start_stage(int lake, double stage) {
    sim::lak_state.LAK_STAGE_INITIAL(lake) = static_cast<float>(stage);
  }
  static void steady(bool yes) { sim::time_discretization.STEADY_STATE_FLAGS(1) = yes ? 1 : 0; }

  // The lake-seepage row of the budget table (the first row).
  static double row_in() { return sim::budget_accumulators.BUDGET_TERMS[0][2]; }
  static double row_out() { return sim::budget_accumulators.BUDGET_TERMS[0][3]; }
};
