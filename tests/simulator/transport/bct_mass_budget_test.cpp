// The species budgets of the transported domain (storage, decay, flow-
// imbalance error), their list lines and saved records, the output-mode rule,
// and the initial-mass tables, on small grids set up in the shared state.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/transport/bct_initial_mass.h"
#include "simulator/transport/bct_mass_budgets.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/transport_fixture.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/units.h"

namespace {

using sim::bct_transport;

std::vector<char> file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class bct_mass_budget_test : public transport_test {
 protected:
  void SetUp() override {
    transport_test::SetUp();
    sim::output_control = sim::output_control_record{};
    sim::output_control.LAYER_OUTPUT_FLAGS.rows.assign(1, {});
  }
  void TearDown() override {
    sim::output_control = sim::output_control_record{};
    transport_test::TearDown();
  }
  // Row r of species k: cumulative in, out, rate in, rate out.
  static std::vector<double> row(int k, int r) {
    const double* v = bct_transport.TRANSPORT_BUDGET_TERMS.data() + 4 * ((k - 1) * 100 + r - 1);
    return {v[0], v[1], v[2], v[3]};
  }
  static std::string label(int k, int r) { return bct_transport.TRANSPORT_BUDGET_LABELS[(k - 1) * 100 + r - 1]; }
  // The lines from the first one holding `text` on, `count` of them.
  std::vector<std::string> lines_from(const std::string& text, std::size_t count) {
    const std::vector<std::string> all = trimmed_listing();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].find(text) != std::string::npos)
        return std::vector<std::string>(all.begin() + i, all.begin() + std::min(all.size(), i + count));
    return {};
  }
  // Three cells of volume 1 in a row, DELT 2; node 3 inactive; one species.
  // Concentrations now (3, 1, 8) and at the step's start (1, 4, 8); flow
  // imbalances (0.5, -2, 9).
  void three_cells(const std::string& options, const std::string& species_arrays = "") {
    grid(1, 1, 3, 1.0, 1.0, 1.0, 0.5, {0}, 2.0);
    sim::global_cell_arrays.IBOUND(3) = 0;
    read(options + "CONSTANT 0.25\n" + species_arrays + "CONSTANT 1.0\n");
    const double now[] = {3.0, 1.0, 8.0}, start[] = {1.0, 4.0, 8.0}, imbalance[] = {0.5, -2.0, 9.0};
    for (int n = 1; n <= 3; ++n) {
      bct_transport.conc(n, 1) = now[n - 1];
      bct_transport.conc_old(n, 1) = start[n - 1];
      sim::global_cell_arrays.NODE_FLOW_BALANCE(n) = imbalance[n - 1];
    }
  }
};

TEST_F(bct_mass_budget_test, output_mode_follows_the_unit_and_the_transport_flag) {
  struct c {
    int unit, ispcfl, mode;
  };
  // A negative unit prints whenever transport output is asked; a positive
  // one passes the flag on (only 1 saves records); 0 never writes.
  const c cases[] = {{-1, 0, 0}, {-1, 1, -1}, {-1, 2, -1}, {40, 0, 0},
                     {40, 1, 1}, {40, 2, 2},  {0, 1, 0}};
  for (const c& k : cases) {
    sim::output_control.ISPCFL = k.ispcfl;
    EXPECT_EQ(sim::transport_budget_output_mode(k.unit), k.mode) << k.unit << " " << k.ispcfl;
  }
}

TEST_F(bct_mass_budget_test, rows_in_order_with_their_printed_node_values) {
  // ICT 1 (storage of the bulk volume), first-order decay in water, the
  // flow-imbalance error printed (IFMBC -1) and the node terms printed
  // (IBCTCB -1).
  three_cells("1 -1 1 1 0 0 1 0.0 0.0 0 0 0.0 0 1 -1\n0 0 0 0\n", "CONSTANT 0.1\n");
  sim::output_control.ISPCFL = 1;
  sim::BCT_SPECIES_BUDGETS(1, 2, 1, 0);
  // Storage, decay, error, then the constant-head mass flux, booked even
  // without constant heads.
  EXPECT_EQ(bct_transport.TRANSPORT_BUDGET_TERM_COUNT, 5);
  EXPECT_EQ(label(1, 4), "CNST H MASS FLUX");
  EXPECT_EQ(row(1, 4), (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
  // Storage, V/DELT = 0.5: node 1 stores (3 - 1) x 0.5 = 1 (out), node 2
  // releases 1.5 (in); masses over DELT 2.
  EXPECT_EQ(label(1, 1), "    MASS STORAGE");
  EXPECT_EQ(row(1, 1), (std::vector<double>{3.0, 2.0, 1.5, 1.0}));
  // Decay with ICT set: the row is there, empty.
  EXPECT_EQ(label(1, 2), "      MASS DECAY");
  EXPECT_EQ(row(1, 2), (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
  // Error -(imbalance x C): node 1 -1.5, node 2 +2; node 3 is inactive.
  EXPECT_EQ(label(1, 3), "   TRNSP FMB ERR");
  EXPECT_EQ(row(1, 3), (std::vector<double>{4.0, 3.0, 2.0, 1.5}));
  const std::vector<std::string> storage = {
      "",
      "     MASS STORAGE   PERIOD    2   STEP   1",
      "    LAYER     1   ROW      1   COL      1   FLUX    -1.00000",
      "    LAYER     1   ROW      1   COL      2   FLUX     1.50000"};
  EXPECT_EQ(lines_from("MASS STORAGE", 3), std::vector<std::string>(storage.begin() + 1, storage.end()));
  const std::vector<std::string> decay = {
      "       MASS DECAY   PERIOD    2   STEP   1",
      " CBC       0   LAYER   1   ROW     1   COL     1  DECAY     0.00000",
      " CBC       0   LAYER   1   ROW     1   COL     2  DECAY     0.00000"};
  EXPECT_EQ(lines_from("MASS DECAY", 3), decay);
  const std::vector<std::string> error = {
      "    TRNSP FMB ERR   PERIOD    2   STEP   1",
      "    LAYER     1   ROW      1   COL      1  ERROR    -1.50000",
      "    LAYER     1   ROW      1   COL      2  ERROR     2.00000",
      " max transport fmbe and n are 2.0 2"};
  EXPECT_EQ(lines_from("TRNSP FMB ERR", 4), error);
}

TEST_F(bct_mass_budget_test, decay_of_the_dissolved_mass_and_rows_without_decay) {
  // ICT 0, first-order decay 0.1 in water (porosity 0.25 applied at input),
  // saturation 1, volume 1: the term is -0.025 x C per node.
  three_cells("1 0 1 1 0 0 0 0.0 0.0 0 0 0.0 0 1 0\n", "CONSTANT 0.1\n");
  const double rate = static_cast<double>(0.1f * 0.25f);
  sim::BCT_SPECIES_BUDGETS(1, 1, 1, 1);
  EXPECT_EQ(bct_transport.TRANSPORT_BUDGET_TERM_COUNT, 4);
  EXPECT_EQ(label(1, 2), "      MASS DECAY");
  EXPECT_EQ(label(1, 3), "CNST H MASS FLUX");
  EXPECT_DOUBLE_EQ(row(1, 2)[1], 2.0 * rate * (3.0 + 1.0));
  EXPECT_EQ(row(1, 2)[0], 0.0);
  // Steady storage of the water: 0.25 x (C - Co) / DELT per node, stored
  // mass counted out.
  EXPECT_DOUBLE_EQ(row(1, 1)[3], 0.25 * 2.0 / 2.0);
  EXPECT_DOUBLE_EQ(row(1, 1)[2], 0.25 * 3.0 / 2.0);

  // Without decay flags no decay row: the error row (when asked) moves up.
  sim::BCT_DEALLOCATE();
  sim::close_unit(in);
  three_cells("1 0 1 1 0 0 0 0.0 0.0 0 0 0.0 0 0 1\n0 0 0 0\n");
  sim::BCT_SPECIES_BUDGETS(1, 1, 1, 1);
  EXPECT_EQ(bct_transport.TRANSPORT_BUDGET_TERM_COUNT, 4);
  EXPECT_EQ(label(1, 2), "   TRNSP FMB ERR");
  EXPECT_EQ(label(1, 3), "CNST H MASS FLUX");
}

TEST_F(bct_mass_budget_test, saved_records_and_error_arrays_need_the_flag_one) {
  three_cells("1 40 1 1 0 0 1 0.0 0.0 0 0 0.0 0 0 41\n0 41 0 0\n");
  sim::open_unit(40, path("t.cbb"), sim::unit_form::binary, sim::unit_status::replace, sim::unit_action::write);
  sim::open_unit(41, path("t.err"), sim::unit_form::binary, sim::unit_status::replace, sim::unit_action::write);
  sim::output_control.LAYER_OUTPUT_FLAGS(1, sim::OC_HEAD_SAVE) = 1;
  // Flag 2: rows only.
  sim::output_control.ISPCFL = 2;
  sim::BCT_SPECIES_BUDGETS(1, 1, 1, 0);
  sim::output_control.ISPCFL = 1;
  sim::BCT_SPECIES_BUDGETS(2, 1, 1, 0);
  sim::close_unit(40);
  sim::close_unit(41);
  // The storage record: header of 36 bytes, then the three node values.
  const std::vector<char> cbb = file_bytes(path("t.cbb"));
  ASSERT_EQ(cbb.size(), 36u + 12u);
  EXPECT_EQ(std::string(cbb.begin() + 8, cbb.begin() + 24), "    MASS STORAGE");
  int step = 0;
  std::memcpy(&step, cbb.data(), 4);
  EXPECT_EQ(step, 2);
  float values[3];
  std::memcpy(values, cbb.data() + 36, 12);
  EXPECT_EQ(values[0], -1.0f);
  EXPECT_EQ(values[1], 1.5f);
  EXPECT_EQ(values[2], 0.0f);
  // The error array, read back by the saver's own reader.
  sim::open_unit(41, path("t.err"), sim::unit_form::binary, sim::unit_status::old_file, sim::unit_action::read);
  std::vector<float> errors(3);
  std::string text;
  int kstp = 0, kper = 0, ilay = 0;
  double pertim = 0, totim = 0;
  sim::READ_ARRAY_REAL_LAYER_BINARY(errors, text, kstp, kper, pertim, totim, 3, 1, ilay, 41);
  sim::close_unit(41);
  EXPECT_EQ(text, "    TRNS BAL ERR");
  EXPECT_EQ(kstp, 2);
  EXPECT_EQ(ilay, 1);
  EXPECT_EQ(errors, (std::vector<float>{-1.5f, 2.0f, 0.0f}));
  EXPECT_EQ(lines_from("FMBE WILL BE SAVED", 1),
            (std::vector<std::string>{" FMBE WILL BE SAVED ON UNIT   41 AT END OF TIME STEP    2, STRESS PERIOD    1"}));
}

TEST_F(bct_mass_budget_test, node_form_error_record_and_its_eight_column_notice) {
  three_cells("1 0 1 1 0 0 1 0.0 0.0 0 0 0.0 0 0 41\n0 41 0 0\n");
  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  sim::open_unit(41, path("t.err"), sim::unit_form::binary, sim::unit_status::replace, sim::unit_action::write);
  sim::output_control.LAYER_OUTPUT_FLAGS(1, sim::OC_HEAD_SAVE) = 1;
  sim::output_control.ISPCFL = 1;
  sim::BCT_SPECIES_BUDGETS(7, 2, 1, 0);
  sim::close_unit(41);
  EXPECT_EQ(lines_from("FMBE WILL BE SAVED", 1),
            (std::vector<std::string>{" FMBE WILL BE SAVED ON UNIT       41 AT END OF TIME STEP        7, STRESS PERIOD        2"}));
  // Node lines in the error listing need IFMBC < 0; here the record only.
  sim::open_unit(41, path("t.err"), sim::unit_form::binary, sim::unit_status::old_file, sim::unit_action::read);
  std::vector<float> errors(3);
  std::string text;
  int kstp = 0, kper = 0, first = 0, last = 0, ilay = 0;
  double pertim = 0, totim = 0;
  sim::READ_ARRAY_REAL_NODES_BINARY(errors, text, kstp, kper, pertim, totim, first, last, ilay, 41);
  sim::close_unit(41);
  EXPECT_EQ(text, "    TRNS BAL ERR");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(errors, (std::vector<float>{-1.5f, 2.0f, 0.0f}));
}

TEST_F(bct_mass_budget_test, initial_masses_of_a_steady_start_and_inactive_cells) {
  // Cells of area 2 and thickness 3 (V = 6), porosity 0.5: water 3 per
  // cell. Node 2 inactive: CINACT -1 for both species afterwards.
  grid(1, 1, 3, 3.0, 3.0, 2.0, 3.0);
  sim::time_discretization.STEADY_STATE_FLAGS(1) = 1;
  sim::global_cell_arrays.IBOUND(2) = 0;
  read("1 0 2 1 0 0 0 -1.0\nCONSTANT 0.5\nINTERNAL 1 (FREE) 0\n1 5 1\nINTERNAL 1 (FREE) 0\n1 9 3\n");
  sim::BCT_INITIAL_MASS_TABLES();
  EXPECT_EQ(bct_transport.conc(2, 1), -1.0);
  EXPECT_EQ(bct_transport.conc(2, 2), -1.0);
  const std::vector<std::string> table = {
      "     INITIAL MASS OF COMPONENTS IN MOBILE DOMAIN",
      "     --------------------------------------------",
      "     COMPONENT INDEX     INITIAL MASS",
      "     ---------------     ------------",
      "              1        0.600000E+01",
      "              2        0.120000E+02"};
  EXPECT_EQ(lines_from("INITIAL MASS OF COMPONENTS", 6), table);
  EXPECT_EQ(lines_from("CLN DOMAIN", 1).size(), 0u);
}

TEST_F(bct_mass_budget_test, initial_masses_of_a_transient_start_count_stored_water) {
  // V = 6, porosity 0.5, drainable storage 0.2 (x thickness 3 = 0.6), old
  // saturation 0.5, confined storage 0.1 above the top: node 1's old head 4
  // lies 1 above its top 3, node 2's lies below.
  grid(1, 1, 2, 3.0, 3.0, 2.0, 3.0);
  read("1 0 1 1 0 0 0 0.0\nCONSTANT 0.5\nCONSTANT 1.0\n");
  auto& g = sim::global_cell_arrays;
  g.HEAD_OLD(1) = 4.0;
  g.HEAD_OLD(2) = 2.0;
  g.CELL_SATURATION_OLD(1) = g.CELL_SATURATION_OLD(2) = 0.5;
  for (int n = 1; n <= 2; ++n) {
    sim::bcf_flow_properties.SECONDARY_STORAGE(n) = 0.2f;
    sim::bcf_flow_properties.PRIMARY_STORAGE(n) = 0.1f;
  }
  sim::BCT_INITIAL_MASS_MOBILE();
  // 0.5 x 0.6 + (3 - 0.6) + 0.1 x 1 = 2.8 and 2.7 (to single precision).
  const double y = static_cast<double>(0.2f * 3.0f);
  const double expected = 2.0 * (0.5 * y + (3.0 - y)) + static_cast<double>(0.1f);
  EXPECT_NEAR(bct_transport.INITIAL_MASS(1), expected, 1e-12);
  EXPECT_EQ(lines_from("COMPONENT INDEX", 3).back(), "              1        0.550000E+01");
}

}  // namespace
