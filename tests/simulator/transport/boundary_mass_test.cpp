// The solute mass of the boundary flows: the terms each package adds to a
// species' equations, and the mass-flux rows, listings and budget records
// of the same flows after the solve. Three cells in a row (node n is column
// n); the package lists are set directly, as their read and budget steps
// leave them.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "flowmodels/output_files.h"
#include "simulator/boundaries/budget_round_trip.h"
#include "simulator/boundaries/drt_package.h"
#include "simulator/boundaries/ets_package.h"
#include "simulator/boundaries/evt_package.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/qrt_package.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/core/package_table.h"
#include "simulator/transport/boundary_mass.h"
#include "simulator/transport/boundary_mass_budget.h"
#include "simulator/transport/transport_fixture.h"
#include "support/flow_files.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/units.h"

namespace {

using sim::bct_transport;

std::string padded(const std::string& name) { return name + std::string(16 - name.size(), ' '); }

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class boundary_mass_test : public transport_test {
 protected:
  void SetUp() override {
    transport_test::SetUp();
    sim::discard_budget_lists();
    grid(1, 1, 3);
    // Two species, all cells active; concentrations set by the tests.
    read("1 0 2\nCONSTANT 1\nCONSTANT 0.25\nCONSTANT 0.0\nCONSTANT 0.0\n");
    sim::transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS.allocate(3, 0.0f);
    sim::global_cell_arrays.WORK_BUFFER.allocate(3, 0.0f);
    bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 1;
    sim::output_control.ISPCFL = 0;
    sim::output_control.AUX_SAVE_FLAG = 0;
  }
  void TearDown() override {
    sim::discard_budget_lists();
    sim::wel_state = sim::list_package_state{};
    sim::chd_state = sim::list_package_state{};
    sim::drt_state = sim::return_flow_state{};
    sim::qrt_state = sim::return_flow_state{};
    sim::rch_state = sim::rch_state_record{};
    sim::evt_state = sim::evt_state_record{};
    sim::ets_state = sim::ets_state_record{};
    sim::ghb_state = sim::list_package_state{};
    sim::global_options.FMBE_FLAG = 0;
    for (int row = 1; row <= 100; ++row) sim::PACKAGE_UNITS(row) = 0;
    sim::output_control.ISPCFL = 0;
    sim::output_control.AUX_SAVE_FLAG = 0;
    transport_test::TearDown();
  }

  // A list package's rows: `fixed` columns (node first), the auxiliary
  // values, then the flow column unless `flow_column` is false (CHD).
  static void set_list(sim::list_package_state& s, int fixed, const std::vector<std::string>& aux,
                       const std::vector<std::vector<float>>& rows, bool flow_column = true) {
    s.auxiliary_count = static_cast<int>(aux.size());
    s.aux_names.assign(20, std::string(16, ' '));
    for (std::size_t a = 0; a < aux.size(); ++a) s.aux_names[a] = padded(aux[a]);
    s.row_width = fixed + s.auxiliary_count + (flow_column ? 1 : 0);
    s.count = static_cast<int>(rows.size());
    s.list.row_width = s.row_width;
    s.list.rows = s.count;
    s.list.values.clear();
    for (const auto& r : rows) {
      ASSERT_EQ(static_cast<int>(r.size()), s.row_width);
      s.list.values.insert(s.list.values.end(), r.begin(), r.end());
    }
  }
  static void conc(int n, int k, double c) { bct_transport.conc(n, k) = c; }
  static double D(int n) { return sim::global_cell_arrays.MATRIX_COEFFICIENTS(sim::global_connectivity.IA(n)); }
  static double R(int n) { return sim::global_cell_arrays.RIGHT_HAND_SIDE(n); }
  static void clear_equations() {
    auto& g = sim::global_cell_arrays;
    for (std::size_t i = 0; i < g.MATRIX_COEFFICIENTS.size(); ++i) g.MATRIX_COEFFICIENTS[i] = 0.0;
    for (std::size_t i = 0; i < g.RIGHT_HAND_SIDE.size(); ++i) g.RIGHT_HAND_SIDE[i] = 0.0;
  }
  // Row `row` of species k's budget table: cumulative in, out, rate in, out.
  static std::vector<double> budget_row(int k, int row) {
    const std::size_t base = 4 * (static_cast<std::size_t>(k - 1) * sim::TRANSPORT_BUDGET_ROWS + row - 1);
    const auto& v = bct_transport.TRANSPORT_BUDGET_TERMS;
    return {v[base], v[base + 1], v[base + 2], v[base + 3]};
  }
  static std::string budget_label(int k, int row) {
    return bct_transport.TRANSPORT_BUDGET_LABELS[static_cast<std::size_t>(k - 1) * sim::TRANSPORT_BUDGET_ROWS +
                                                 static_cast<std::size_t>(row - 1)];
  }
  // The list file's lines after the first `from`, trailing blanks dropped.
  std::vector<std::string> printed(std::size_t from = 0) {
    std::vector<std::string> out;
    const std::vector<std::string> all = listing();
    for (std::size_t i = from; i < all.size(); ++i) out.push_back(rtrim(all[i]));
    return out;
  }

  // WEL rows with auxiliary "C01": an injection of 2 at C01 = 10 in cell
  // 1 and an extraction of 3 in cell 2.
  static void injection_and_extraction() {
    sim::PACKAGE_UNITS(sim::WEL_PACKAGE_ROW) = 12;
    set_list(sim::wel_state, 4, {"C01"}, {{1, 1, 1, 2, 10, 2}, {2, 1, 2, -3, 99, -3}});
  }
};

// Injection brings its row's concentration, extraction takes the cell's.
TEST_F(boundary_mass_test, a_well_injects_at_its_column_and_extracts_at_the_cells_concentration) {
  injection_and_extraction();
  conc(2, 1, 2.0);
  sim::BCT_BOUNDARY_FORMULATE(1);
  EXPECT_EQ(R(1), -20.0);  // -(2 x 10)
  EXPECT_EQ(D(1), 0.0);
  EXPECT_EQ(D(2), -3.0);
  EXPECT_EQ(R(2), 0.0);

  sim::time_discretization.DELT = 0.5;
  sim::BCT_BOUNDARY_MASS_BUDGETS(1, 1, 1);
  // Row 1 the constant heads (none), row 2 the wells: in 20, out 3 x 2.
  EXPECT_EQ(budget_label(1, 1), "CNST H MASS FLUX");
  EXPECT_EQ(budget_row(1, 1), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(budget_label(1, 2), "  WELL MASS FLUX");
  EXPECT_EQ(budget_row(1, 2), (std::vector<double>{10.0, 3.0, 20.0, 6.0}));
  EXPECT_EQ(bct_transport.TRANSPORT_BUDGET_TERM_COUNT, 3);
}

// A well at a node held at a prescribed concentration of the species is
// left to that term; the rate-0 well changes nothing.
TEST_F(boundary_mass_test, a_prescribed_node_leaves_the_well_out_of_the_budget) {
  injection_and_extraction();
  conc(2, 1, 2.0);
  bct_transport.PCB_NODE_FLAG(1) = 1;
  sim::WEL_MASS_FLUX_BUDGET(1, 1, 1);
  EXPECT_EQ(budget_row(1, 1)[2], 0.0);
  EXPECT_EQ(budget_row(1, 1)[3], 6.0);
}

// The species' concentration is the auxiliary value at which its name
// stands; a package without the name injects none, whatever other columns
// it has.
TEST_F(boundary_mass_test, the_species_column_is_where_its_name_stands) {
  struct row {
    std::vector<std::string> names;
    int species;
    double expected_rhs;  // injection of 1 with auxiliary values 7 and 11
  };
  const row rows[] = {
      {{"C01", "C02"}, 1, -7.0},  {{"C01", "C02"}, 2, -11.0}, {{"C02", "C01"}, 1, -11.0},
      {{"C02", "C01"}, 2, -7.0},  {{"IFACE", "C01"}, 1, -11.0}, {{"IFACE", "C03"}, 1, 0.0},
      {{"C01X", "C1"}, 1, 0.0},
  };
  sim::PACKAGE_UNITS(sim::WEL_PACKAGE_ROW) = 12;
  for (const row& r : rows) {
    SCOPED_TRACE(r.names[0] + " " + r.names[1] + " species " + std::to_string(r.species));
    set_list(sim::wel_state, 4, r.names, {{1, 1, 1, 1, 7, 11, 1}});
    clear_equations();
    sim::WEL_TRANSPORT_FORMULATE(r.species);
    EXPECT_EQ(R(1), r.expected_rhs);
  }
  int position = -1;
  const std::vector<std::string> names = {padded("C21"), padded("C20")};
  sim::TRANSPORT_AUX_SPECIES_COLUMN(20, 2, names, position);
  EXPECT_EQ(position, 2);
  sim::TRANSPORT_AUX_SPECIES_COLUMN(21, 2, names, position);
  EXPECT_EQ(position, 0);
  sim::TRANSPORT_AUX_SPECIES_COLUMN(20, 1, names, position);  // beyond the count
  EXPECT_EQ(position, 0);
}

// A constant-head node takes the CHD row that names it; a head fixed only
// through IBOUND, or one no row names, takes inflow at concentration 0.
TEST_F(boundary_mass_test, constant_heads_take_the_row_naming_them) {
  auto& ib = sim::global_cell_arrays.IBOUND;
  auto& w = sim::transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS;
  ib(1) = ib(2) = ib(3) = -1;
  w(1) = 2.0f;
  w(2) = 1.0f;
  w(3) = 3.0f;
  conc(2, 1, 4.0);

  // No CHD package: no solute enters.
  sim::CHD_TRANSPORT_FORMULATE(1);
  EXPECT_EQ(R(1), 0.0);
  EXPECT_EQ(R(3), 0.0);

  // Rows in node order 3, 1 (none for node 2): node 1 reads row 2.
  sim::PACKAGE_UNITS(sim::CHD_PACKAGE_ROW) = 13;
  set_list(sim::chd_state, 5, {"C01"}, {{3, 1, 3, 0, 0, 5}, {1, 1, 1, 0, 0, 9}, {1, 1, 1, 0, 0, 100}}, false);
  clear_equations();
  sim::CHD_TRANSPORT_FORMULATE(1);
  EXPECT_EQ(R(1), -18.0);  // 2 x 9
  EXPECT_EQ(R(2), 0.0);
  EXPECT_EQ(R(3), -15.0);  // 3 x 5
  // Outflow at the cell's concentration, the same in the budget.
  w(2) = -1.0f;
  clear_equations();
  sim::CHD_TRANSPORT_FORMULATE(1);
  EXPECT_EQ(D(2), -1.0);

  sim::bcf_flow_properties.BCF_CBC_UNIT = -1;
  sim::output_control.ISPCFL = 1;
  const std::size_t from = listing().size();
  sim::CHD_MASS_FLUX_BUDGET(1, 1, 1);
  EXPECT_EQ(budget_row(1, 1)[2], 33.0);
  EXPECT_EQ(budget_row(1, 1)[3], 4.0);
  const std::vector<std::string> lines = printed(from);
  const std::vector<std::string> expected = {
      "",
      " CNST H MASS FLUX   PERIOD    1   STEP   1",
      " PHB       2   LAYER   1   ROW     1   COL     1   FLUX     18.0000",
      " PHB       0   LAYER   1   ROW     1   COL     2   FLUX    -4.00000",
      " PHB       1   LAYER   1   ROW     1   COL     3   FLUX     15.0000",
  };
  EXPECT_EQ(lines, expected);
}

// A drain's mass leaves at its cell's concentration; the returned part
// reaches an active recipient only.
TEST_F(boundary_mass_test, drain_returns_reach_active_recipients_only) {
  sim::PACKAGE_UNITS(sim::DRT_PACKAGE_ROW) = 14;
  auto& s = sim::drt_state;
  s.return_columns = 4;
  s.row_width = 11;
  s.count = 2;
  s.return_count = 2;
  s.aux_names.assign(20, std::string(16, ' '));
  s.list.row_width = 11;
  s.list.rows = 2;
  // node, row, column, elevation, conductance, recipient node, row,
  // column, proportion, return flow, drain flow.
  s.list.values = {1, 1, 1, 0, 1, 3, 1, 3, 0.5f, 1.0f, -2.0f, 2, 1, 2, 0, 1, 1, 1, 1, 0.25f, 0.5f, -2.0f};
  bct_transport.ICBUND(3) = 0;
  conc(1, 1, 4.0);
  conc(2, 1, 8.0);
  sim::DRT_TRANSPORT_FORMULATE(1);
  EXPECT_EQ(D(1), -2.0);
  EXPECT_EQ(R(3), 0.0);
  EXPECT_EQ(D(2), -2.0);
  EXPECT_EQ(R(1), -4.0);  // row 2 returns 0.5 x C(2) = 8 x 0.5 to node 1

  s.budget_unit = -1;
  sim::output_control.ISPCFL = 1;
  const std::size_t from = listing().size();
  sim::DRT_MASS_FLUX_BUDGET(1, 1, 1);
  // Out: 2 x 4 + 2 x 8; in: the return to node 1 only.
  EXPECT_EQ(budget_row(1, 1)[2], 4.0);
  EXPECT_EQ(budget_row(1, 1)[3], 24.0);
  const std::vector<std::string> expected = {
      "",
      "    DRT MASS FLUX   PERIOD    1   STEP   1",
      " DRT       1   LAYER   1   ROW     1   COL     1   FLUX    -8.00000",
      " RETURN      1   LAYER   1   ROW     1   COL     3   FLUX     0.00000",
      " DRT       1    NODE        3   FLUX     0.00000",
      " DRT       2   LAYER   1   ROW     1   COL     2   FLUX    -16.0000",
      " RETURN      2   LAYER   1   ROW     1   COL     1   FLUX     4.00000",
      " DRT       2    NODE        1   FLUX     4.00000",
  };
  EXPECT_EQ(printed(from), expected);
}

// Each sink reads its own recipients, also after a sink on an inactive node.
TEST_F(boundary_mass_test, each_sink_returns_to_its_own_recipients) {
  sim::PACKAGE_UNITS(sim::QRT_PACKAGE_ROW) = 15;
  auto& s = sim::qrt_state;
  s.return_columns = 2;
  s.row_width = 7;
  s.count = 2;
  s.aux_names.assign(20, std::string(16, ' '));
  s.list.row_width = 7;
  s.list.rows = 2;
  // node, row, column, rate, recipient count, proportion, withdrawal.
  s.list.values = {1, 1, 1, 1, 1, 0.5f, 1.0f, 2, 1, 2, 1, 1, 0.5f, 1.0f};
  s.recipient_nodes = {2, 3};
  s.recipient_flows = {0.7f, 0.4f};
  bct_transport.ICBUND(1) = 0;
  conc(2, 1, 5.0);
  sim::QRT_TRANSPORT_FORMULATE(1);
  EXPECT_EQ(D(2), -1.0);
  EXPECT_EQ(R(2), 0.0);
  EXPECT_EQ(R(3), -static_cast<double>(0.4f) * 5.0);

  s.budget_unit = -1;
  sim::output_control.ISPCFL = 1;
  const std::size_t from = listing().size();
  sim::QRT_MASS_FLUX_BUDGET(1, 1, 1);
  EXPECT_EQ(budget_row(1, 1)[2], static_cast<double>(static_cast<float>(0.4f * 5.0)));
  EXPECT_EQ(budget_row(1, 1)[3], 5.0);
  const std::vector<std::string> expected = {
      "",
      "    QRT MASS FLUX   PERIOD    1   STEP   1",
      " QRT       2   LAYER   1   ROW     1   COL     2   FLUX    -5.00000",
      " RETURN      2   LAYER   1   ROW     1   COL     3   FLUX     2.00000",
      " SINK      2 RETURN:  NODE          3   FLUX     2.00000",
  };
  EXPECT_EQ(printed(from), expected);
}

// The well listing: heading once, one line per counted row.
TEST_F(boundary_mass_test, well_listing) {
  injection_and_extraction();
  conc(2, 1, 2.0);
  sim::wel_state.budget_unit = -1;
  sim::output_control.ISPCFL = 1;
  const std::size_t from = listing().size();
  sim::WEL_MASS_FLUX_BUDGET(3, 2, 1);
  const std::vector<std::string> expected = {
      "",
      "   WELL MASS FLUX   PERIOD    2   STEP   3",
      " WEL       1   LAYER   1   ROW     1   COL     1   FLUX     20.0000",
      " WEL       2   LAYER   1   ROW     1   COL     2   FLUX    -6.00000",
  };
  EXPECT_EQ(printed(from), expected);
  // Without ISPCFL nothing is listed.
  sim::output_control.ISPCFL = 0;
  const std::size_t after = listing().size();
  sim::WEL_MASS_FLUX_BUDGET(3, 2, 1);
  EXPECT_EQ(listing().size(), after);
}

// Recharge of a species without concentrations carries none; negative
// recharge leaves at the cell's concentration.
TEST_F(boundary_mass_test, recharge_brings_its_species_concentration) {
  sim::PACKAGE_UNITS(sim::RCH_PACKAGE_ROW) = 16;
  auto& r = sim::rch_state;
  r.RCH_COLUMN_CAPACITY = 3;
  r.RCH_COLUMN_COUNT = 3;
  r.IRCHCONC = {0, 1};
  r.RECH_CONCENTRATION = {6.0f, 7.0f, 8.0f};  // species 2's slot
  r.RECH_TRANSPORT_FLOW = {1.0f, -2.0f, 0.5f};
  r.budget_nodes = {1, 2, 3};
  conc(2, 1, 3.0);
  conc(2, 2, 3.0);
  sim::RCH_TRANSPORT_FORMULATE(1);
  EXPECT_EQ(R(1), 0.0);
  EXPECT_EQ(D(2), -2.0);
  clear_equations();
  sim::RCH_TRANSPORT_FORMULATE(2);
  EXPECT_EQ(R(1), -6.0);
  EXPECT_EQ(R(3), -4.0);
  sim::RCH_MASS_FLUX_BUDGET(1, 1, 2);
  EXPECT_EQ(budget_label(2, 1), "   RCH MASS FLUX");
  EXPECT_EQ(budget_row(2, 1)[2], 10.0);
  EXPECT_EQ(budget_row(2, 1)[3], 6.0);
}

// ET removes water with the species' fraction of its solute; with the
// flow-imbalance correction on, EVT's fraction below 1.0E-5 also puts the
// node's imbalance on the diagonal, ETS never does.
TEST_F(boundary_mass_test, evapotranspiration_takes_its_fraction_of_the_solute) {
  sim::global_options.FMBE_FLAG = 1;
  sim::global_cell_arrays.NODE_FLOW_BALANCE(1) = 0.5;
  auto& e = sim::evt_state;
  e.EVT_COLUMN_COUNT = 1;
  e.EVT_SOLUTE_FRACTION = {0.0f, 1.0f};
  e.EVT_TRANSPORT_FLOW = {-2.0f};
  e.budget_nodes = {1};
  auto& x = sim::ets_state;
  x.ETS_COLUMN_COUNT = 1;
  x.ESFRACTION = {0.0f, 1.0f};
  x.ETS_TRANSPORT_FLOW = {-2.0f};
  x.budget_nodes = {1};
  conc(1, 2, 3.0);
  struct row {
    void (*formulate)(int);
    int species;
    double expected_diagonal;
  };
  const row rows[] = {{sim::EVT_TRANSPORT_FORMULATE, 1, 0.5},
                      {sim::EVT_TRANSPORT_FORMULATE, 2, -2.0},
                      {sim::ETS_TRANSPORT_FORMULATE, 1, 0.0},
                      {sim::ETS_TRANSPORT_FORMULATE, 2, -2.0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.species);
    clear_equations();
    r.formulate(r.species);
    EXPECT_EQ(D(1), r.expected_diagonal);
  }
  // The budgets have no imbalance term: species 2 loses 1 x 3 x 2.
  sim::EVT_MASS_FLUX_BUDGET(1, 1, 2);
  sim::ETS_MASS_FLUX_BUDGET(1, 1, 2);
  sim::EVT_MASS_FLUX_BUDGET(1, 1, 1);
  EXPECT_EQ(budget_label(2, 1), "   EVT MASS FLUX");
  EXPECT_EQ(budget_row(2, 1), (std::vector<double>{0, 6, 0, 6}));
  EXPECT_EQ(budget_label(2, 2), "   ETS MASS FLUX");
  EXPECT_EQ(budget_row(2, 2), (std::vector<double>{0, 6, 0, 6}));
  EXPECT_EQ(budget_row(1, 3), (std::vector<double>{0, 0, 0, 0}));
}

// A general-head inflow's mass is its auxiliary value times its flow in
// single precision (the cumulative mass shows it); a well's is the product
// of the two in double.
TEST_F(boundary_mass_test, general_head_inflow_is_a_single_precision_product) {
  sim::PACKAGE_UNITS(sim::GHB_PACKAGE_ROW) = 17;
  set_list(sim::ghb_state, 5, {"C01"}, {{1, 1, 1, 0, 0, 0.1f, 3.0f}});
  set_list(sim::wel_state, 4, {"C01"}, {{1, 1, 1, 3.0f, 0.1f, 3.0f}});
  sim::GHB_MASS_FLUX_BUDGET(1, 1, 1);
  sim::WEL_MASS_FLUX_BUDGET(1, 1, 1);
  const double single_product = static_cast<double>(0.1f * 3.0f);
  const double double_product = static_cast<double>(0.1f) * 3.0;
  ASSERT_NE(single_product, double_product);
  EXPECT_EQ(budget_row(1, 1)[0], single_product);
  EXPECT_EQ(budget_row(1, 2)[0], double_product);
}

// Records of the mass fluxes on a budget unit, read back by the tracker's
// budget reader: a full array, and compact lists (the wells' with their
// auxiliary values as the header announces them, the constant heads' over
// the counted constant-head cells).
class boundary_mass_records_test : public boundary_mass_test {
 protected:
  static constexpr int unit = 50;
  void SetUp() override {
    boundary_mass_test::SetUp();
    sim::open_unit(unit, path("mass.cbb"), sim::unit_form::binary, sim::unit_status::replace,
                   sim::unit_action::write);
    injection_and_extraction();
    conc(2, 1, 2.0);
    conc(3, 1, 0.5);
    sim::wel_state.budget_unit = unit;
    sim::bcf_flow_properties.BCF_CBC_UNIT = unit;
    sim::global_cell_arrays.IBOUND(3) = -1;
    sim::transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS(3) = -4.0f;
  }
  void close() {
    sim::check_budget_lists_complete();
    sim::close_unit(unit);
  }
  static std::int32_t int_at(std::istream& in, std::int64_t position) {
    std::int32_t v = 0;
    in.clear();
    in.seekg(position);
    in.read(reinterpret_cast<char*>(&v), 4);
    return v;
  }
  static const binary_record_item* item(const time_step_record& step, const std::string& text) {
    for (const auto& it : step.items)
      if (it->text == text) return it.get();
    return nullptr;
  }
};

TEST_F(boundary_mass_records_test, full_and_compact_records_read_back) {
  sim::output_control.ISPCFL = 1;
  sim::BCT_BOUNDARY_MASS_BUDGETS(1, 1, 1);
  sim::output_control.ISPCFL = 2;
  sim::output_control.AUX_SAVE_FLAG = 1;
  sim::time_discretization.TOTIM = 2.0;
  bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 1;
  sim::BCT_BOUNDARY_MASS_BUDGETS(2, 1, 1);
  close();

  quarlen_cbb_file budget(path("mass.cbb"), "single");
  budget.index_budget(0, 1, 3);
  ASSERT_FALSE(budget.error_flag) << budget.log.toStyledString();
  ASSERT_EQ(budget.index.size(), 2u);
  EXPECT_EQ(budget.index[0]->TSTP, 1);
  EXPECT_EQ(budget.index[1]->TSTP, 2);
  std::istream& in = budget.stream;

  // Step 1: one value per cell, the mass at its cell.
  const binary_record_item* wells = item(*budget.index[0], "WELL MASS FLUX");
  ASSERT_NE(wells, nullptr);
  EXPECT_EQ(flow_files::singles_at(in, wells->positions[0], 3), (std::vector<float>{20.0f, -6.0f, 0.0f}));
  const binary_record_item* heads = item(*budget.index[0], "CNST H MASS FLUX");
  ASSERT_NE(heads, nullptr);
  EXPECT_EQ(flow_files::singles_at(in, heads->positions[0], 3), (std::vector<float>{0.0f, 0.0f, -2.0f}));

  // Step 2: the wells' list, auxiliary "C01" announced and carried.
  wells = item(*budget.index[1], "WELL MASS FLUX");
  ASSERT_NE(wells, nullptr);
  EXPECT_EQ(wells->kind, 5);
  ASSERT_EQ(wells->counts, (std::vector<std::int64_t>{2}));
  const std::int64_t p = wells->positions[0];
  EXPECT_EQ(int_at(in, p), 2);  // value and one auxiliary
  std::string name(16, ' ');
  in.seekg(p + 4);
  in.read(name.data(), 16);
  EXPECT_EQ(name, padded("C01"));
  EXPECT_EQ(int_at(in, p + 20), 2);
  const std::int64_t entries = p + 24;
  EXPECT_EQ(int_at(in, entries), 1);
  EXPECT_EQ(flow_files::singles_at(in, entries + 4, 2), (std::vector<float>{20.0f, 10.0f}));
  EXPECT_EQ(int_at(in, entries + 12), 2);
  EXPECT_EQ(flow_files::singles_at(in, entries + 16, 2), (std::vector<float>{-6.0f, 99.0f}));

  // The constant heads' list: cell 3 only.
  heads = item(*budget.index[1], "CNST H MASS FLUX");
  ASSERT_NE(heads, nullptr);
  EXPECT_EQ(heads->kind, 2);
  ASSERT_EQ(heads->counts, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(int_at(in, heads->positions[0]), 3);
  EXPECT_EQ(flow_files::singles_at(in, heads->positions[0] + 4, 1), (std::vector<float>{-2.0f}));
}

// The tracker books the water records of a budget file and passes over the
// mass records beside them.
TEST_F(boundary_mass_records_test, the_tracker_books_water_and_skips_mass) {
  const std::vector<float> wells = {2.0f, -3.0f, 0.0f};
  sim::UBUDSV(1, 1, "           WELLS", unit, wells, 3, 1, 1, list);
  sim::output_control.ISPCFL = 1;
  sim::CHD_MASS_FLUX_BUDGET(1, 1, 1);
  sim::output_control.ISPCFL = 2;
  sim::WEL_MASS_FLUX_BUDGET(1, 1, 1);
  close();
  const auto model = budget_round_trip::load_step(path("mass.hds"), path("mass.cbb"));
  ASSERT_NE(model, nullptr);
  for (int n = 1; n <= 3; ++n) {
    const cls_cell& c = *model->cells[static_cast<std::size_t>(n - 1)];
    SCOPED_TRACE(n);
    EXPECT_EQ(budget_round_trip::named(c, "WELLS"), wells[static_cast<std::size_t>(n - 1)]);
    EXPECT_EQ(budget_round_trip::named(c, "WELL MASS FLUX"), 0.0);
    EXPECT_EQ(budget_round_trip::named(c, "CNST H MASS FLUX"), 0.0);
  }
}

// A package without rows still books its row; its compact record
// announces no entries and a full-array step writes nothing.
TEST_F(boundary_mass_records_test, a_package_without_rows_announces_an_empty_list) {
  sim::wel_state.count = 0;
  sim::output_control.ISPCFL = 1;
  sim::WEL_MASS_FLUX_BUDGET(1, 1, 1);
  sim::output_control.ISPCFL = 2;
  sim::WEL_MASS_FLUX_BUDGET(1, 1, 1);
  EXPECT_EQ(budget_label(1, 1), "  WELL MASS FLUX");
  EXPECT_EQ(budget_row(1, 2), (std::vector<double>{0, 0, 0, 0}));
  close();
  quarlen_cbb_file budget(path("mass.cbb"), "single");
  budget.index_budget(0, 1, 3);
  ASSERT_FALSE(budget.error_flag) << budget.log.toStyledString();
  ASSERT_EQ(budget.index.size(), 1u);
  ASSERT_EQ(budget.index[0]->items.size(), 1u);
  EXPECT_EQ(budget.index[0]->items[0]->kind, 5);
  EXPECT_EQ(budget.index[0]->items[0]->counts, (std::vector<std::int64_t>{0}));
}

}  // namespace
