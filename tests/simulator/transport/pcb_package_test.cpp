// The prescribed-concentration package: its input and echo, the switch-off
// cases, the refusals, and the big-number rows and mass fluxes on a small
// grid whose equations are set by hand.

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "flowmodels/output_files.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/held_values.h"
#include "simulator/transport/pcb_package.h"
#include "simulator/transport/transport_fixture.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/units.h"
#include "support/flow_files.h"

namespace {

using sim::bct_transport;
using sim::pcb_state;

// The single-precision 1.0E20, widened.
constexpr double BIG = 1.0000000200408773e20;

class pcb_package_test : public transport_test {
 protected:
  static constexpr int pcb_unit = 12;
  void SetUp() override {
    transport_test::SetUp();
    sim::create_named_parameter_table();
    sim::output_control = sim::output_control_record{};
  }
  void TearDown() override {
    sim::PCB_DEALLOCATE();
    sim::release_named_parameter_table();
    sim::output_control = sim::output_control_record{};
    transport_test::TearDown();
  }
  // One row of three cells, two species, all active (the transport file's
  // second line gives ICBUND); transport on unless `itrnsp` is 0.
  void model(int itrnsp = 1, const std::string& icbund = "CONSTANT 1") {
    grid(1, 1, 3);
    read(std::to_string(itrnsp) + " 0 2 0\n" + icbund + "\nCONSTANT 0.25\nCONSTANT 0.0\nCONSTANT 0.0\n");
  }
  // Reads the PCB file: header and definitions, then `periods` periods.
  int load(const std::string& text, int periods = 1) {
    package(text, pcb_unit);
    int unit = pcb_unit;
    sim::PCB_ALLOCATE_READ(unit);
    for (int p = 0; p < periods && unit > 0; ++p) sim::PCB_READ_PERIOD(unit);
    return unit;
  }
  std::string stop_text(const std::string& text, int periods) {
    try {
      load(text, periods);
    } catch (const sim::simulator_stop& stop) {
      return stop.what();
    }
    return "";
  }
  // Row 1's equation: diagonal -3, 1 toward node 2, right-hand side -4;
  // rows 2 and 3: diagonal -1, right-hand side 0.
  void equations() {
    auto& g = sim::global_cell_arrays;
    const auto& c = sim::global_connectivity;
    for (std::size_t i = 0; i < g.MATRIX_COEFFICIENTS.size(); ++i) g.MATRIX_COEFFICIENTS[i] = 0.0;
    for (int n = 1; n <= 3; ++n) {
      g.MATRIX_COEFFICIENTS(c.IA(n)) = -1.0;
      g.RIGHT_HAND_SIDE(n) = 0.0;
    }
    g.MATRIX_COEFFICIENTS(c.IA(1)) = -3.0;
    g.MATRIX_COEFFICIENTS(position(1, 2)) = 1.0;
    g.RIGHT_HAND_SIDE(1) = -4.0;
  }
  static std::vector<double> budget_row(int k, int r) {
    const double* v = bct_transport.TRANSPORT_BUDGET_TERMS.data() + 4 * ((k - 1) * 100 + r - 1);
    return {v[0], v[1], v[2], v[3]};
  }
};

TEST_F(pcb_package_test, without_transport_the_package_is_off_and_silent) {
  model(0);
  const std::size_t before = listing().size();
  EXPECT_EQ(load("1 0\n1\n1 1 1 1 5.0\n"), 0);
  EXPECT_EQ(listing().size(), before);
}

TEST_F(pcb_package_test, no_capacity_switches_the_package_off) {
  model();
  EXPECT_EQ(load("0 0\n"), 0);
  EXPECT_TRUE(listed(" Deactivating the PCBl Package because MXPCB=0"));
}

TEST_F(pcb_package_test, header_period_rows_and_their_echo) {
  model();
  EXPECT_EQ(load("# prescribed\n2 -1 NOPRINT\n1\n1 1 3 2 5.5\n-1\n0\n", 3), pcb_unit);
  const std::vector<std::string> header = {
      " PCB -- PRESCRIBED CONCENTRATION PACKAGE, VERSION 7, 2/2/2010 INPUT READ FROM UNIT   12",
      " MAXIMUM OF      2 ACTIVE PRESCRIBED CONCS AT ONE TIME",
      " CELL-BY-CELL FLUXES WILL BE PRINTED WHEN ISPCFL NOT 0",
      " LIST OF PRESCRIBED CONC CELLS WILL NOT BE PRINTED"};
  for (const std::string& l : header) EXPECT_TRUE(listed(l)) << l;
  // One row: " PCBS "; the reused row in period 2; none in period 3.
  EXPECT_TRUE(listed("      1 PCBS"));
  EXPECT_TRUE(listed(" REUSING NON-PARAMETER PCBS FROM LAST STRESS PERIOD"));
  EXPECT_TRUE(listed("      0 PCBs"));
  EXPECT_EQ(pcb_state.PCB_COUNT, 0);
  // The layered row became node 3 of the grid.
  EXPECT_EQ(pcb_state.PCB_LIST[0], 3.0f);
  EXPECT_EQ(pcb_state.PCB_LIST[3], 2.0f);
  EXPECT_EQ(pcb_state.PCB_LIST[4], 5.5f);
  EXPECT_EQ(pcb_state.IPCBCB, -1);
}

TEST_F(pcb_package_test, parameters_of_type_q_scale_the_concentration) {
  model();
  EXPECT_EQ(load("PARAMETER 1 1\n1 40\nPC1 Q 2.0 1\n1 1 2 1 3.0\n0 1\nPC1\n"), pcb_unit);
  EXPECT_TRUE(listed(" CELL-BY-CELL FLOXES WILL BE SAVED ON UNIT   40"));
  EXPECT_EQ(pcb_state.PCB_COUNT, 1);
  EXPECT_EQ(pcb_state.MXPCB, 1);
  EXPECT_EQ(pcb_state.PCB_LIST[0], 2.0f);  // node of layer 1, row 1, column 2
  EXPECT_EQ(pcb_state.PCB_LIST[4], 6.0f);
}

TEST_F(pcb_package_test, input_errors_stop_the_run) {
  struct c {
    std::string text;
    int periods;
    std::string message;  // part of the stop text or of the list file
  };
  const c cases[] = {
      // More period rows than the capacity.
      {"1 0\n2\n1 1 1 1 1.0\n1 1 2 1 1.0\n", 1, " THE NUMBER OF ACTIVE PCBs (     2) IS GREATER THAN MXPCB(     1)"},
      // A species the transport does not carry: file, period and row named.
      {"2 0\n1\n1 1 1 1 1.0\n2\n1 1 1 2 1.0\n1 1 2 3 1.0\n", 2, "STRESS PERIOD 2, ACTIVE ROW 2 NAMES SPECIES 3, OUTSIDE 1 TO 2"},
      {"1 0\n1\n1 1 1 0 1.0\n", 1, "STRESS PERIOD 1, ACTIVE ROW 1 NAMES SPECIES 0, OUTSIDE 1 TO 2"},
      // A parameter of another type.
      {"PARAMETER 1 1\n1 0\nPC1 CHD 2.0 1\n1 1 2 1 3.0\n", 0, "Parameter type must be:Q"},
      // A row more than ITMP, read as the next period's ITMP line: it holds a
      // row's numbers, not one count.
      {"2 0\n1\n1 1 1 1 1.0\n1 1 2 1 1.0\n1\n1 1 3 1 1.0\n", 2,
       "THE LINE OF ITMP FOR STRESS PERIOD 2 HOLDS 5 NUMBERS, AS A ROW OF THE LIST DOES; THE PERIOD BEFORE MAY HOLD "
       "MORE ROWS THAN ITS ITMP"},
  };
  for (const c& k : cases) {
    SCOPED_TRACE(k.text);
    model();
    const std::string stop = stop_text(k.text, k.periods);
    EXPECT_FALSE(stop.empty());
    bool found = stop.find(k.message) != std::string::npos;
    for (const std::string& l : trimmed_listing()) found = found || l.find(k.message) != std::string::npos;
    EXPECT_TRUE(found) << stop;
    if (k.message.find("SPECIES") != std::string::npos) {
      EXPECT_NE(stop.find("package12.txt"), std::string::npos) << stop;
    }
    // The capacity's report reaches the console too, not only the list file.
    if (k.message.find("MXPCB") != std::string::npos) {
      EXPECT_NE(console_.str().find(k.message + "\n"), std::string::npos) << console_.str();
    }
    TearDown();
    SetUp();
  }
}

// A row's species is checked where the transport uses the row: a row at a
// node inactive for transport is passed over, and a run that solves no
// transport (ITRNSP 3) uses no row. A note after the period's count is no
// row.
TEST_F(pcb_package_test, species_of_rows_no_solve_uses_are_not_checked) {
  struct use_case {
    const char* name;
    int itrnsp;
    const char* icbund;
  };
  const use_case cases[] = {{"a node inactive for transport", 1, "INTERNAL 1 (FREE) 0\n1 0 1"},
                            {"no transport solved", 3, "CONSTANT 1"}};
  for (const use_case& c : cases) {
    SCOPED_TRACE(c.name);
    model(c.itrnsp, c.icbund);
    EXPECT_EQ(stop_text("1 0\n1  row of period one\n1 1 2 7 1.0\n", 1), "");
    EXPECT_EQ(pcb_state.PCB_COUNT, 1);
    TearDown();
    SetUp();
  }
}

TEST_F(pcb_package_test, big_number_rows_and_the_flux_that_held_the_concentration) {
  model();
  load("3 -1\n3\n1 1 1 1 5.0\n1 1 2 2 8.0\n1 1 3 1 9.0\n");
  sim::global_cell_arrays.WORK_BUFFER.allocate(3, 0.0f);
  bct_transport.ICBUND(3) = 0;  // row 3 falls on an inactive node
  equations();
  sim::PCB_FORMULATE(1);
  const auto& g = sim::global_cell_arrays;
  const auto& c = sim::global_connectivity;
  EXPECT_EQ(g.MATRIX_COEFFICIENTS(c.IA(1)), -BIG);
  EXPECT_EQ(g.MATRIX_COEFFICIENTS(c.IA(1)), -static_cast<double>(1.0e20f));
  EXPECT_EQ(g.RIGHT_HAND_SIDE(1), -BIG * 5.0);
  EXPECT_EQ(g.MATRIX_COEFFICIENTS(position(1, 2)), 1.0);
  // Species 2's row and the inactive node's row leave their equations.
  EXPECT_EQ(g.MATRIX_COEFFICIENTS(c.IA(2)), -1.0);
  EXPECT_EQ(g.MATRIX_COEFFICIENTS(c.IA(3)), -1.0);
  // The solve gave C(1) = 5, C(2) = 2: the kept equation's residual is
  // -4 + 3 x 5 - 1 x 2 = 9 entering at node 1.
  bct_transport.conc(1, 1) = 5.0;
  bct_transport.conc(2, 1) = 2.0;
  sim::output_control.ISPCFL = 1;
  sim::time_discretization.DELT = 0.5;
  bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 1;
  sim::PCB_BUDGET(1, 1, 1);
  EXPECT_EQ(budget_row(1, 1), (std::vector<double>{4.5, 0.0, 9.0, 0.0}));
  EXPECT_EQ(bct_transport.TRANSPORT_BUDGET_LABELS[0], "PRESCRIBED CONCS");
  EXPECT_EQ(bct_transport.PCB_NODE_FLAG(1), 1);
  EXPECT_EQ(bct_transport.PCB_NODE_FLAG(3), 0);
  EXPECT_EQ(sim::global_cell_arrays.WORK_BUFFER(1), 9.0f);
  EXPECT_TRUE(listed(" PRESCRIBED CONCS   PERIOD     1   STEP     1"));
  EXPECT_TRUE(listed(" PCB       1   LAYER   1   ROW     1   COL     1   FLUX     9.00000"));
  // Species 2: its own row only (node 2, no residual when C = 8 holds:
  // 0 + 1 x 8 = 8 enters).
  equations();
  sim::PCB_FORMULATE(2);
  EXPECT_EQ(g.MATRIX_COEFFICIENTS(c.IA(1)), -3.0);
  EXPECT_EQ(g.RIGHT_HAND_SIDE(2), -BIG * 8.0);
  bct_transport.conc(2, 2) = 8.0;
  bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 1;
  sim::PCB_BUDGET(1, 1, 2);
  EXPECT_EQ(budget_row(2, 1)[2], 8.0);
  EXPECT_EQ(bct_transport.PCB_NODE_FLAG(1), 0);
  EXPECT_EQ(bct_transport.PCB_NODE_FLAG(2), 1);
}

// The kept equation is held in single precision while the coupling it is
// balanced against stays double: behind a large dispersion conductance the
// flux carries the rounding of the diagonal times the held concentration,
// and the budget's round-off holds that rounding (and the right-hand
// side's) as it is. Node 1 is held at `concentration` with a conductance of
// 24,999,999.5 to node 2 (at 1), a diagonal of -(conductance + 30), kept in
// single precision (spacing 2 there) as -25,000,030, 0.5 off, and `rhs`;
// after its budget over a step of `delt` the row's rate in is returned.
class pcb_kept_equation_test : public pcb_package_test {
 protected:
  double budget_of_held_inlet(double concentration, double rhs, double delt) {
    model();
    load("1 0\n1\n1 1 1 1 " + std::to_string(concentration) + "\n");
    sim::global_cell_arrays.WORK_BUFFER.allocate(3, 0.0f);
    equations();
    auto& g = sim::global_cell_arrays;
    const double conductance = 24999999.5;
    g.MATRIX_COEFFICIENTS(sim::global_connectivity.IA(1)) = -(conductance + 30.0);
    g.MATRIX_COEFFICIENTS(position(1, 2)) = conductance;
    g.RIGHT_HAND_SIDE(1) = rhs;
    sim::PCB_FORMULATE(1);
    EXPECT_EQ(pcb_state.PCB_SAVED_DIAGONAL[0], -25000030.0f);
    bct_transport.conc(1, 1) = concentration;
    bct_transport.conc(2, 1) = 1.0;
    bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 1;
    sim::time_discretization.DELT = delt;
    sim::start_budget_round_off(1, 0);
    sim::PCB_BUDGET(1, 1, 1);
    return budget_row(1, 1)[2];
  }
};

// At 1 with a right-hand side of -25: the exact residual is
// -25 + 25,000,029.5 - 24,999,999.5 = 5, and 5.5 is booked; single
// precision holds -25 exactly, so the round-off is the diagonal's 0.5.
TEST_F(pcb_kept_equation_test, the_flux_is_formed_from_the_equation_kept_in_single_precision) {
  EXPECT_EQ(budget_of_held_inlet(1.0, -25.0, 1.0), 5.5);
  EXPECT_EQ(budget_row(1, 1), (std::vector<double>{5.5, 0.0, 5.5, 0.0}));
  EXPECT_EQ(sim::species_resolution(1).rate, 0.5);
  EXPECT_EQ(sim::species_resolution(1).volume, 0.5);
}

// At 4 with -25.3 (kept as -25.299999237060547): 0.5 x 4 and the right-hand
// side's rounding, over a step of 2.
TEST_F(pcb_kept_equation_test, the_round_off_of_the_kept_equation_is_its_own_rounding) {
  budget_of_held_inlet(4.0, -25.3, 2.0);
  const double rounding = 0.5 * 4.0 + std::fabs(static_cast<double>(-25.3f) - -25.3);
  EXPECT_DOUBLE_EQ(sim::species_resolution(1).rate, rounding);
  EXPECT_DOUBLE_EQ(sim::species_resolution(1).volume, 2.0 * rounding);
}

TEST_F(pcb_package_test, a_node_named_twice_takes_the_later_concentration_and_books_once) {
  model();
  load("2 0\n2\n1 1 1 1 5.0\n1 1 1 1 7.0\n");
  sim::global_cell_arrays.WORK_BUFFER.allocate(3, 0.0f);
  equations();
  sim::PCB_FORMULATE(1);
  EXPECT_EQ(sim::global_cell_arrays.RIGHT_HAND_SIDE(1), -BIG * 7.0);
  bct_transport.conc(1, 1) = 7.0;
  bct_transport.conc(2, 1) = 2.0;
  bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 1;
  sim::time_discretization.DELT = 1.0;
  sim::PCB_BUDGET(1, 1, 1);
  // From the equation as assembled: -4 + 3 x 7 - 2 = 15, once.
  EXPECT_EQ(budget_row(1, 1)[2], 15.0);
  EXPECT_EQ(budget_row(1, 1)[3], 0.0);
}

// After a solve each node that the rows of the species hold must carry the
// concentration of its last row, to a relative 1e-6; a row of another
// species or at a node inactive for transport is not looked at. The stop
// names the row, the file, the cell, the species, the pass, the step and
// the period.
TEST_F(pcb_package_test, every_held_concentration_is_checked_after_the_solve) {
  model(1, "INTERNAL 1 (FREE) 0\n1 1 0");
  // Node 1 prescribed 5 then 7 (species 1); node 2 prescribed 3 for species
  // 2; node 3, inactive, prescribed 9.
  load("4 0\n4\n1 1 1 1 5.0\n1 1 1 1 7.0\n1 1 2 2 3.0\n1 1 3 1 9.0\n");
  const auto check = [](int species) {
    const std::span<const double> column = bct_transport.CONC.span().subspan(
        static_cast<std::size_t>(species - 1) * static_cast<std::size_t>(bct_transport.neqs),
        static_cast<std::size_t>(bct_transport.neqs));
    sim::held_value_check held(column, bct_transport.ICBUND.span());
    try {
      sim::PCB_CHECK_HELD(species, held, 2, 3, 4);
    } catch (const sim::simulator_stop& stop) {
      return std::string(stop.what());
    }
    return std::string();
  };
  bct_transport.conc(1, 1) = 7.0 * (1.0 + 0.9e-6);
  bct_transport.conc(2, 1) = 1.0e6;  // not prescribed for species 1
  bct_transport.conc(3, 1) = 0.0;    // inactive
  bct_transport.conc(2, 2) = 3.0;
  EXPECT_EQ(check(1), "");
  EXPECT_EQ(check(2), "");
  bct_transport.conc(1, 1) = 5.0;  // the first row's value, not the last one's
  EXPECT_EQ(check(1),
            "CONCENTRATION NOT HELD: NODE 1 (LAYER 1, ROW 1, COLUMN 1) OF SPECIES 1 SHOULD HOLD 7.00000 (PRESCRIBED BY "
            "ROW 2 OF THE PCB INPUT, FILE " +
                path("package12.txt") +
                "), BUT THE TRANSPORT SOLVE OF PASS 2 OF TIME STEP 3, STRESS PERIOD 4 GAVE 5.00000: THE TERMS OF ITS "
                "NEIGHBOURS SWAMP THE LARGE DIAGONAL THAT HOLDS IT, AND NO CONCENTRATION OF THE STEP CAN BE TRUSTED -- "
                "CHECK THE DISPERSIVITIES, POROSITIES, FLOWS AND CONCENTRATIONS AROUND IT");
  bct_transport.conc(2, 2) = 3.0 * (1.0 + 1.1e-6);
  EXPECT_NE(check(2), "");
}

TEST_F(pcb_package_test, every_node_flag_is_cleared_network_nodes_too) {
  model();
  load("1 0\n1\n1 1 1 1 5.0\n");
  sim::global_cell_arrays.WORK_BUFFER.allocate(3, 0.0f);
  // Node 3 stands for a network node (NODES 2 of NEQS 3), flagged by an
  // earlier budget.
  sim::global_dimensions.NODES = 2;
  bct_transport.PCB_NODE_FLAG(3) = 1;
  equations();
  sim::PCB_FORMULATE(1);
  bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 1;
  sim::PCB_BUDGET(1, 1, 1);
  EXPECT_EQ(bct_transport.PCB_NODE_FLAG(3), 0);
  EXPECT_EQ(bct_transport.PCB_NODE_FLAG(1), 1);
}

TEST_F(pcb_package_test, a_period_without_rows_still_books_its_row) {
  model();
  load("1 0\n0\n");
  sim::global_cell_arrays.WORK_BUFFER.allocate(3, 0.0f);
  bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 1;
  sim::PCB_BUDGET(1, 1, 1);
  EXPECT_EQ(bct_transport.TRANSPORT_BUDGET_TERM_COUNT, 2);
  EXPECT_EQ(budget_row(1, 1), (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
}

// Numeric output control's transport flag 2 writes the compact record: a
// list header with no auxiliary value and one entry per active row, the
// row's own cell with its flux (0 for a row of another species). The
// tracker's reader of compact budget files reads it back.
TEST_F(pcb_package_test, the_compact_record_reads_back_through_the_budget_reader) {
  constexpr int unit = 50;
  model();
  load("2 50\n2\n1 1 1 1 5.0\n1 1 3 2 9.0\n");
  sim::open_unit(unit, path("pcb.cbb"), sim::unit_form::binary, sim::unit_status::replace, sim::unit_action::write);
  sim::global_cell_arrays.WORK_BUFFER.allocate(3, 0.0f);
  equations();
  sim::PCB_FORMULATE(1);
  // As in the flux test above: -4 + 3 x 5 - 1 x 2 = 9 enters at node 1.
  bct_transport.conc(1, 1) = 5.0;
  bct_transport.conc(2, 1) = 2.0;
  sim::output_control.ISPCFL = 2;
  sim::output_control.AUX_SAVE_FLAG = 1;
  sim::time_discretization.DELT = 0.5;
  sim::time_discretization.PERTIM = sim::time_discretization.TOTIM = 0.5;
  bct_transport.TRANSPORT_BUDGET_TERM_COUNT = 1;
  sim::PCB_BUDGET(1, 1, 1);
  EXPECT_EQ(budget_row(1, 1), (std::vector<double>{4.5, 0.0, 9.0, 0.0}));
  sim::close_unit(unit);

  quarlen_cbb_file budget(path("pcb.cbb"), "single");
  budget.index_budget(0, 1, 3);
  ASSERT_FALSE(budget.error_flag) << budget.log.toStyledString();
  ASSERT_EQ(budget.index.size(), 1u);
  const time_step_record& step = *budget.index[0];
  EXPECT_EQ(step.TSTP, 1);
  ASSERT_EQ(step.items.size(), 1u);
  const binary_record_item& record = *step.items[0];
  EXPECT_EQ(record.text, "PRESCRIBED CONCS");
  EXPECT_EQ(record.kind, 5);
  ASSERT_EQ(record.counts, (std::vector<std::int64_t>{2}));
  std::istream& in = budget.stream;
  const auto int_at = [&](std::int64_t position) {
    std::int32_t v = 0;
    in.clear();
    in.seekg(position);
    in.read(reinterpret_cast<char*>(&v), 4);
    return v;
  };
  const std::int64_t p = record.positions[0];
  EXPECT_EQ(int_at(p), 1);      // the flux alone: no auxiliary value
  EXPECT_EQ(int_at(p + 4), 2);  // two entries
  EXPECT_EQ(int_at(p + 8), 1);
  EXPECT_EQ(flow_files::singles_at(in, p + 12, 1), (std::vector<float>{9.0f}));
  EXPECT_EQ(int_at(p + 16), 3);
  EXPECT_EQ(flow_files::singles_at(in, p + 20, 1), (std::vector<float>{0.0f}));
}

// A capacity whose arrays (five values a row, a saved equation per row and
// species) would pass the 32-bit counts that index them stops at the
// header, naming the file; a large capacity within them costs nothing
// until rows are read.
TEST_F(pcb_package_test, capacities_are_counted_in_64_bits) {
  model();
  const std::string stop = stop_text("2000000000 0\n", 0);
  EXPECT_NE(stop.find("PCB INPUT ("), std::string::npos) << stop;
  EXPECT_NE(stop.find("package12.txt"), std::string::npos) << stop;
  EXPECT_NE(stop.find("THE MAXIMUM NUMBER OF ROWS 2000000000 (MXPCB 2000000000 AND 0 PARAMETER ROWS) IS TOO LARGE"),
            std::string::npos)
      << stop;
  TearDown();
  SetUp();
  model();
  EXPECT_EQ(load("40000000 0\n1\n1 1 1 1 5.0\n"), pcb_unit);
  EXPECT_EQ(pcb_state.MXPCB, 40000000);
  EXPECT_EQ(pcb_state.PCB_COUNT, 1);
}

}  // namespace
