// Interblock means, fixed and vertical conductances, elimination of cells
// without conductivity and storage scaling, against hand calculations.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "flow_grid_fixture.h"
#include "flow_list_fixture.h"
#include "simulator/flow/conductance.h"
#include "simulator/flow/flow_properties.h"

namespace {

using namespace sim;
using flow_grid::layout;

// Two nodes in one row of one layer, interblock code `code`.
void two_nodes(int code, float u, float v) {
  flow_grid::install(layout{});
  flow_grid::allocate_layer_codes(1);
  bcf_flow_properties.LAYAVG(1) = code;
  bcf_flow_properties.HK.allocate(2);
  bcf_flow_properties.HK(1) = u;
  bcf_flow_properties.HK(2) = v;
}

double mean(float d_n, float d_m, double t_n = 1.0, double t_m = 1.0) {
  double r = -1.0;
  BCF_INTERBLOCK_CONDUCTIVITY(flow_grid::position_of(1, 2), 1, 2, 1, d_n, d_m, r,
                              bcf_flow_properties.HK, t_n, t_m);
  return r;
}

TEST(InterblockConductivity, MeansByCode) {
  struct row {
    const char* what;
    int code;
    float u, v, d_n, d_m;
    double t_n, t_m;
    double expected;
  };
  const double log2 = std::log(2.0);
  const row rows[] = {
      {"harmonic 2, 8", 0, 2, 8, 1, 1, 1, 1, 3.2},
      {"harmonic with a zero", 0, 0, 5, 1, 1, 1, 1, 0.0},
      {"harmonic of two zeros", 0, 0, 0, 1, 1, 1, 1, 0.0},
      {"logarithmic 1, 2", 1, 1, 2, 1, 1, 1, 1, 1.0 / log2},
      {"logarithmic inside the band", 1, 1, 1.004f, 1, 1, 1, 1,
       (1.0 + static_cast<double>(1.004f)) / 2.0},
      {"logarithmic u 0", 1, 0, 2, 1, 1, 1, 1, 0.0},
      {"logarithmic v 0", 1, 2, 0, 1, 1, 1, 1, 0.0},
      {"logarithmic both 0", 1, 0, 0, 1, 1, 1, 1, 0.0},
      {"log of conductivities times mean thickness", 2, 1, 2, 1, 1, 10, 20, 15.0 / log2},
      {"arithmetic", 3, 2, 8, 1, 1, 1, 1, 5.0},
      {"distance weighted", 4, 2, 6, 1, 3, 1, 1, 5.0},
      {"transmissivities of 2 x 10 and 8 x 10", 0, 2, 8, 1, 1, 10, 10, 32.0},
      {"unknown code", 7, 2, 8, 1, 1, 1, 1, 0.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    two_nodes(r.code, r.u, r.v);
    EXPECT_DOUBLE_EQ(mean(r.d_n, r.d_m, r.t_n, r.t_m), r.expected);
  }
}

TEST(InterblockConductivity, AnisotropyBlendsByFaceAngle) {
  two_nodes(0, 2, 8);
  auto& f = bcf_flow_properties;
  f.ANISOTROPY_FLAG = 1;
  f.CHANI(1) = 0.5f;
  f.FACE_ANGLE.allocate(static_cast<std::size_t>(global_dimensions.NJAS), 0.0f);
  EXPECT_EQ(mean(1, 1), 3.2 * 1.0 + 1.6 * 0.0);
  f.FACE_ANGLE(1) = static_cast<float>(std::numbers::pi / 2.0);
  EXPECT_NEAR(mean(1, 1), 1.6, 1.0e-6);
  // CHANI at or below 0: the per-node HANI, here 0.25 and 0.25.
  f.CHANI(1) = -1.0f;
  f.HANI.allocate(2, 0.25f);
  EXPECT_NEAR(mean(1, 1), 0.8, 1.0e-6);
}

TEST(FixedConductances, OnlyHorizontalConnectionsOfFixedLayers) {
  // Two layers of two columns: layer 1 confined (harmonic), layer 2
  // convertible. Cells 10 thick, 10 x 10.
  layout g;
  g.nlay = 2;
  flow_grid::install(g);
  flow_grid::allocate_layer_codes(2);
  auto& f = bcf_flow_properties;
  f.LAYCON(1) = 0;
  f.LAYCON(2) = 3;
  f.HK.allocate(4);
  f.HK(1) = 2;
  f.HK(2) = 8;
  f.HK(3) = 1;
  f.HK(4) = 1;
  auto& gf = global_connectivity.GEOMETRIC_FACTOR;
  const double vertical = gf(flow_grid::pair_of(1, 3));
  const double convertible = gf(flow_grid::pair_of(3, 4));
  BCF_FIXED_CONDUCTANCES();
  // Transmissivities 20 and 80, half lengths 5: 20*80*10/(5*20 + 5*80) = 32,
  // times the factor 10/10.
  EXPECT_DOUBLE_EQ(gf(flow_grid::pair_of(1, 2)), 32.0);
  EXPECT_EQ(gf(flow_grid::pair_of(1, 3)), vertical);
  EXPECT_EQ(gf(flow_grid::pair_of(3, 4)), convertible);
}

TEST(FixedConductances, RichardsLayerUsesTheFaceHeight) {
  layout g;
  flow_grid::install(g);
  flow_grid::allocate_layer_codes(1);
  auto& f = bcf_flow_properties;
  f.HK.allocate(2, 3.0f);
  global_cell_arrays.BOT(2) = 6.0;  // 4 thick against 10
  const int p = flow_grid::pair_of(1, 2);
  for (int code : {1, 2}) {
    SCOPED_TRACE(code);
    flow_grid::install(g);
    global_cell_arrays.BOT(2) = 6.0;
    flow_grid::allocate_layer_codes(1);
    f.LAYCON(1) = 4;
    f.HK.allocate(2, 3.0f);
    global_connectivity.VERT_CONNECT_INDEX(p) = code == 2 ? 2 : 0;
    BCF_FIXED_CONDUCTANCES();
    // Harmonic of 3 and 3 is 3; face height: the smaller thickness with
    // code 2, else the mean (10 + 4)/2.
    EXPECT_DOUBLE_EQ(global_connectivity.GEOMETRIC_FACTOR(p), (code == 2 ? 4.0 : 7.0) * 3.0);
  }
}

class vertical_conductance : public flow_list_test {
 protected:
  // A column of two cells of area 4 with the given tops and bottoms.
  void column(std::vector<double> tops, std::vector<double> bottoms, std::vector<int> laycbd = {}) {
    layout g;
    g.nlay = 2;
    g.ncol = 1;
    g.delr = g.delc = 2.0f;
    g.tops = std::move(tops);
    g.bottoms = std::move(bottoms);
    g.laycbd = std::move(laycbd);
    flow_grid::install(g);
    open_list();
    flow_grid::allocate_layer_codes(2);
    auto& f = bcf_flow_properties;
    f.HK.allocate(2, 1.0f);
    f.VKA.allocate(2);
    f.VKA(1) = 1.0f;
    f.VKA(2) = 2.0f;
    f.VKCB.allocate(2, 0.5f);
  }
  double conductance() { return global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(1, 2)); }
};

TEST_F(vertical_conductance, HalfCellResistancesInSeries) {
  column({10, 6}, {6, 0});
  LPF_VERTICAL_CONDUCTANCE();
  // Resistances 4/2/1 = 2 and 6/2/2 = 1.5.
  EXPECT_EQ(conductance(), 4.0 / 3.5);
}

TEST_F(vertical_conductance, ConfiningBedBetween) {
  column({10, 4}, {6, 0}, {1, 0});
  LPF_VERTICAL_CONDUCTANCE();
  // 2 + 1 + bed 2/0.5 = 7.
  EXPECT_EQ(conductance(), 4.0 / 7.0);
  // A bed without conductivity closes the connection.
  column({10, 4}, {6, 0}, {1, 0});
  bcf_flow_properties.VKCB(1) = 0.0f;
  LPF_VERTICAL_CONDUCTANCE();
  EXPECT_EQ(conductance(), 0.0);
}

TEST_F(vertical_conductance, BedOfZeroThicknessIsNoFailure) {
  column({10, 6}, {6, 0}, {1, 0});
  LPF_VERTICAL_CONDUCTANCE();
  EXPECT_EQ(conductance(), 4.0 / static_cast<double>(2.0f + 1.5f + 1.0e-20f));
}

TEST_F(vertical_conductance, NegativeBedThicknessStops) {
  column({10, 6.01}, {6, 0}, {1, 0});
  const std::string list = expect_stop([] { LPF_VERTICAL_CONDUCTANCE(); });
  EXPECT_EQ(list,
            "\n Negative confining bed thickness below cell (Layer,row,col)   1,    1,    1\n"
            " Top elevation, bottom elevation:   6.0000       6.0100    \n");
}

TEST_F(vertical_conductance, FiniteElementLayer) {
  column({10, 5}, {5, 0});
  bcf_flow_properties.VKA.fill(2.0f);
  bcf_flow_properties.FINITE_ELEMENT_LAYER(1) = 1;
  LPF_VERTICAL_CONDUCTANCE();
  // A x 2K / b = 4 x 4 / 5, against A x K / b = 1.6 for the harmonic form;
  // the reciprocals 1/1.25 are summed in single precision.
  EXPECT_EQ(conductance(), 4.0 * 0.5 * static_cast<double>(1.0f / 1.25f + 1.0f / 1.25f));
  EXPECT_NEAR(conductance(), 3.2, 1.0e-6);
}

TEST_F(vertical_conductance, AnisotropyCodesAndThickstrt) {
  // LAYVKA 1: VKA is HK / Kv; 1.0E-21 counts as no conductivity.
  column({10, 6}, {6, 0});
  auto& f = bcf_flow_properties;
  f.LAYVKA(1) = 1;
  f.HK(1) = 4.0f;
  f.VKA(1) = 4.0f;  // Kv = 1
  LPF_VERTICAL_CONDUCTANCE();
  EXPECT_EQ(conductance(), 4.0 / 3.5);
  column({10, 6}, {6, 0});
  f.LAYVKA(1) = 1;
  f.VKA(1) = 1.0e-21f;
  LPF_VERTICAL_CONDUCTANCE();
  EXPECT_EQ(conductance(), 0.0);
  // THICKSTRT layer: STRT 8 stands for TOP 10: resistance 2/2/1 = 1.
  column({10, 6}, {6, 0});
  f.THICKSTRT_LAYER(1) = 1;
  global_cell_arrays.STRT(1) = 8.0f;
  LPF_VERTICAL_CONDUCTANCE();
  EXPECT_EQ(conductance(), 4.0 / 2.5);
}

TEST_F(vertical_conductance, LastLayerOfAnUnstructuredColumnIsItsOwn) {
  // Three layers, the vertical neighbour of a layer-2 node in layer 3 with
  // its own LAYVKA: layer 3 holds anisotropies, so Km = HK / VKA.
  layout g;
  g.nlay = 3;
  g.ncol = 1;
  g.delr = g.delc = 2.0f;
  g.tops = {12, 8, 6};
  g.bottoms = {8, 6, 0};
  flow_grid::install(g);
  global_dimensions.UNSTRUCTURED_FLAG = 1;
  flow_grid::allocate_layer_codes(3);
  auto& f = bcf_flow_properties;
  f.LAYVKA(3) = 1;
  f.HK.allocate(3, 2.0f);
  f.VKA.allocate(3, 1.0f);
  f.VKA(3) = 2.0f;  // Kv = 1 in layer 3
  LPF_VERTICAL_CONDUCTANCE();
  // Node 2 (2 thick, Kv 1): 1; node 3 (6 thick, Kv 1): 3; FAHL 4.
  EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(2, 3)), 4.0 / 4.0);
}

class elimination : public flow_list_test {};

TEST_F(elimination, OneLayerCellWithoutConductivity) {
  flow_grid::install(layout{});
  open_list();
  flow_grid::allocate_layer_codes(1);
  auto& f = bcf_flow_properties;
  f.HK.allocate(2, 1.0f);
  f.HK(2) = 0.0f;
  f.VKA.allocate(2, 1.0f);
  LPF_ELIMINATE_ZERO_K_CELLS();
  EXPECT_EQ(global_cell_arrays.IBOUND(1), 1);
  EXPECT_EQ(global_cell_arrays.IBOUND(2), 0);
  EXPECT_EQ(global_cell_arrays.HNEW(2), 888.8800048828125);
  EXPECT_EQ(list_text(),
            " NODE (LAYER,ROW,COL)        2 ELIMINATED BECAUSE ALL HYDRAULIC\n"
            " CONDUCTIVITIES TO NODE ARE 0\n");
}

TEST_F(elimination, VerticalPathsDecide) {
  // One column of three cells, HK 0 everywhere.
  layout g;
  g.nlay = 3;
  g.ncol = 1;
  flow_grid::install(g);
  open_list();
  flow_grid::allocate_layer_codes(3);
  auto& f = bcf_flow_properties;
  f.HK.allocate(3, 0.0f);
  f.VKA.allocate(3, 1.0f);
  f.VKCB.allocate(1, 0.0f);
  f.WETDRY.allocate(1, 0.0f);
  global_cell_arrays.IBOUND(1) = 0;  // the top cell takes no part
  LPF_ELIMINATE_ZERO_K_CELLS();
  // Node 2 has open paths above and below: it stays.
  EXPECT_EQ(global_cell_arrays.IBOUND(2), 1);
  // Node 3 (bottom): downward closed (last layer), upward open (VKA of 2).
  EXPECT_EQ(global_cell_arrays.IBOUND(3), 1);

  // The top cell active, the node below without vertical conductivity:
  // eliminated, the upward path being closed in layer 1.
  flow_grid::install(g);
  open_list();
  flow_grid::allocate_layer_codes(3);
  f.HK.allocate(3, 0.0f);
  f.VKA.allocate(3, 1.0f);
  f.VKA(2) = 0.0f;
  f.VKCB.allocate(1, 0.0f);
  LPF_ELIMINATE_ZERO_K_CELLS();
  EXPECT_EQ(global_cell_arrays.IBOUND(1), 0);
  EXPECT_EQ(global_cell_arrays.IBOUND(2), 0);  // its own VKA is 0
  EXPECT_EQ(global_cell_arrays.IBOUND(3), 0);  // nothing open above it
}

TEST_F(elimination, WettableLayerReportsLayerRowColumn) {
  layout g;
  g.nrow = 2;
  flow_grid::install(g);
  open_list();
  flow_grid::allocate_layer_codes(1);
  auto& f = bcf_flow_properties;
  f.LAYWET(1) = 1;
  f.HK.allocate(4, 1.0f);
  f.HK(3) = 0.0f;
  f.VKA.allocate(4, 1.0f);
  f.WETDRY.allocate(4, 2.0f);
  global_cell_arrays.IBOUND(3) = 0;  // dry but rewettable: still a candidate
  LPF_ELIMINATE_ZERO_K_CELLS();
  EXPECT_EQ(f.WETDRY(3), 0.0f);
  EXPECT_EQ(global_cell_arrays.HNEW(3), 888.8800048828125);
  EXPECT_EQ(list_text(),
            " NODE (LAYER,ROW,COL)        1       2       1 ELIMINATED BECAUSE ALL HYDRAULIC\n"
            " CONDUCTIVITIES TO NODE ARE 0\n");
}

TEST(ScaleByCellSize, AreaAndThickness) {
  flow_grid::install(layout{});  // cells 10 thick, area 100
  model_array<float> values;
  values.allocate(2, 1.0e-5f);
  BCF_SCALE_BY_CELL_SIZE(values, 1);
  EXPECT_EQ(values(1), static_cast<float>(static_cast<double>(10.0f * 1.0e-5f) * 100.0));
  EXPECT_NEAR(values(2), 1.0e-2f, 1.0e-9f);
  values.fill(0.25f);
  BCF_SCALE_BY_CELL_SIZE(values, 0);
  EXPECT_EQ(values(1), 25.0f);
}

}  // namespace
