// Whole lake models read as the driver reads them: the name file with a
// "LAKT" row, the flow properties, the lake header and the lake periods.
#include <gtest/gtest.h>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/lakes/lak_state.h"
#include "support/basic_input_run.h"
#include "support/lake_files.h"
#include "support/simulator_model.h"

namespace {

using sim::lak_state;
using sim::PACKAGE_UNITS;

// The flow properties, the lake header and every period's lake input.
void read_lakes() {
  sim::BCF_ALLOCATE_READ(PACKAGE_UNITS(1), PACKAGE_UNITS(22), PACKAGE_UNITS(23), PACKAGE_UNITS(64));
  sim::GWF2LAK7U1AR(PACKAGE_UNITS(22), PACKAGE_UNITS(44), PACKAGE_UNITS(15), PACKAGE_UNITS(55), 1);
  for (int period = 1; period <= sim::global_dimensions.NPER; ++period)
    sim::LAK_READ_PERIOD(PACKAGE_UNITS(22), PACKAGE_UNITS(1), PACKAGE_UNITS(15), PACKAGE_UNITS(23),
                         PACKAGE_UNITS(37), PACKAGE_UNITS(44), PACKAGE_UNITS(55), period, 1, 0);
}

const sim_test::package_rows lake_rows{&sim_test::driver_table_with_test_rows(), sim_test::GHOST_NODE_ROW};

class LakeModelRead : public ::testing::Test {
 protected:
  void TearDown() override {
    sim::reset_lak_state();
    sim::BCF_DEALLOCATE(0);
  }
};

TEST_F(LakeModelRead, LayeredModelWithLpf) {
  sim_test::simulator_model m;
  m.rows = 3;
  m.columns = 3;
  m.periods = {sim_test::simulator_period{}, sim_test::simulator_period{10.0, 2, 1.5, false}};
  std::vector<sim_test::fixture_file> files;
  for (const auto& f : sim_test::simulator_model_files(m)) files.push_back({f.name, f.content});
  files.front().content += "LAKT 47 m.lak\n";
  files.push_back({"m.lak", sim_test::layered_lake_file()});
  int nlakes = 0, interfaces = 0;
  float bottom = 0.0f, stage = 0.0f;
  const auto run = sim_test::run_model_files(
      files, "m.nam", sim_test::name_file_variant::driver,
      [&] {
        read_lakes();
        nlakes = lak_state.NLAKES;
        interfaces = lak_state.LAK_INTERFACE_COUNT;
        bottom = lak_state.LAK_BOTTOM(1);
        stage = lak_state.LAK_STAGE_INITIAL(1);
      },
      lake_rows);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_EQ(nlakes, 1);
  EXPECT_EQ(interfaces, 5);  // its own cell and four neighbours
  EXPECT_FLOAT_EQ(bottom, 0.0f);
  EXPECT_FLOAT_EQ(stage, 5.0f);
  EXPECT_NE(run.list_file.find("REUSING LAKE CONFIGURATION DATA FROM LAST STRESS PERIOD"), std::string::npos);
}

TEST_F(LakeModelRead, UnstructuredModelWithBcf) {
  std::vector<std::vector<int>> rows;
  std::vector<float> conductance;
  float bottom = 0.0f, width = 0.0f;
  double first_stage = 0.0;
  const auto run = sim_test::run_model_files(
      sim_test::disu_lake_model(), "d.nam", sim_test::name_file_variant::driver,
      [&] {
        read_lakes();
        for (int i = 1; i <= lak_state.LAK_INTERFACE_COUNT; ++i) {
          rows.push_back({});
          for (int r = 1; r <= 6; ++r) rows.back().push_back(lak_state.interface(r, i));
          conductance.push_back(lak_state.LAK_INTERFACE_CONDUCTANCE(i));
        }
        // The face width of the connection 2 - 1 as the flow input left it.
        const auto& c = sim::global_connectivity;
        for (int p = c.IA(2) + 1; p < c.IA(3); ++p)
          if (c.JA(p) == 1) width = c.FAHL(c.SYMMETRIC_INDEX(p));
        bottom = lak_state.LAK_BOTTOM(1);
        first_stage = lak_state.stage_table(1, 1);
      },
      lake_rows);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  // The lake node's column: vertical interface at node 5 under node 1; the
  // neighbours 2 and 3 of node 1 in layer 1.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<int>{5, 2, 0, 1, 6, 1}));
  EXPECT_EQ(rows[1], (std::vector<int>{2, 1, 0, 1, 3, 1}));
  EXPECT_EQ(rows[2], (std::vector<int>{3, 1, 0, 1, 3, 1}));
  // Vertical: lakebed 0.1 x area 1 with half the cell's 0.1 (leakance 0.1 x
  // area 1): 1 / (10 + 5). Confined neighbours: leakance x face width. The
  // file gives the face's area (1); the discretization keeps its width, the
  // area over the layer's thickness of 5 (0.2), and the seepage multiplies
  // the width back by the saturated thickness: leakance x area when full.
  EXPECT_NEAR(conductance[0], 1.0 / 15.0, 1e-7);
  ASSERT_GT(width, 0.0f);
  EXPECT_FLOAT_EQ(width, 0.2f);
  EXPECT_FLOAT_EQ(conductance[1], 0.1f * width);
  EXPECT_FLOAT_EQ(bottom, 5.0f);
  EXPECT_DOUBLE_EQ(first_stage, 5.0);
}

}  // namespace
