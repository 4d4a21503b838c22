// The boundary packages on network nodes: WEL's network wells (the third
// period count, the capacity check that includes them, kept wells moving
// behind the period's new wells), the bottom and height of a network node
// in the reduction of withdrawals and sinks, SGB's flow through a network
// node, FHB and the list budgets' records split onto the network's budget
// unit (also when that unit is the grid's), read back record by record.
//
// The network: 3 grid cells (layer 10 to 0) and 2 network nodes of one
// circular section type of radius 0.5. Node 1 (equation 4) is vertical,
// 10 long with its bottom at -5, laminar; node 2 (equation 5) is horizontal
// with its bottom at 2, Manning law, may run partly full.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "boundary_fixture.h"
#include "simulator/boundaries/fhb_package.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/qrt_package.h"
#include "simulator/boundaries/sgb_package.h"
#include "simulator/boundaries/wells.h"
#include "simulator/cln/cln_network.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop.h"

namespace {

constexpr double PI_SINGLE = 3.141592502593994;
constexpr double RADIUS = 0.5;
const double ONE_PERCENT = static_cast<double>(0.01f);

// One record of a budget file, decoded independently of the writers.
struct budget_record {
  int kstp = 0, kper = 0;
  std::string text;
  int ncol = 0, nrow = 0, nlay = 0;
  int method = 0;  // 0: a full array record
  std::vector<std::string> aux_names;
  struct list_entry {
    int node;
    float value;
    std::vector<float> aux;
  };
  std::vector<list_entry> entries;  // method 5
  std::vector<float> values;        // full records and method 1
};

class record_reader {
 public:
  explicit record_reader(std::string bytes) : data_(std::move(bytes)) {}
  // Every record of the file; fails the test on bytes left over or missing.
  std::vector<budget_record> all() {
    std::vector<budget_record> out;
    while (at_ < data_.size()) {
      budget_record r;
      r.kstp = i32();
      r.kper = i32();
      r.text = data_.substr(at_, 16);
      at_ += 16;
      r.ncol = i32();
      r.nrow = i32();
      r.nlay = i32();
      const std::size_t cells = static_cast<std::size_t>(r.ncol) * r.nrow * std::abs(r.nlay);
      if (r.nlay > 0) {
        for (std::size_t k = 0; k < cells; ++k) r.values.push_back(f32());
      } else {
        r.method = i32();
        at_ += 12;  // DELT, PERTIM, TOTIM
        if (r.method == 1) {
          for (std::size_t k = 0; k < cells; ++k) r.values.push_back(f32());
        } else if (r.method == 5) {
          const int nval = i32();
          for (int k = 1; k < nval; ++k) {
            r.aux_names.push_back(data_.substr(at_, 16));
            at_ += 16;
          }
          const int nlist = i32();
          for (int e = 0; e < nlist; ++e) {
            budget_record::list_entry le{i32(), f32(), {}};
            for (int k = 1; k < nval; ++k) le.aux.push_back(f32());
            r.entries.push_back(le);
          }
        } else {
          ADD_FAILURE() << "method " << r.method;
          return out;
        }
      }
      if (at_ > data_.size()) {
        ADD_FAILURE() << "record \"" << r.text << "\" runs past the end of the file";
        return out;
      }
      out.push_back(r);
    }
    return out;
  }

 private:
  std::int32_t i32() {
    std::int32_t v = 0;
    if (at_ + 4 <= data_.size()) std::memcpy(&v, data_.data() + at_, 4);
    at_ += 4;
    return v;
  }
  float f32() {
    float v = 0.0f;
    if (at_ + 4 <= data_.size()) std::memcpy(&v, data_.data() + at_, 4);
    at_ += 4;
    return v;
  }
  std::string data_;
  std::size_t at_ = 0;
};

using entry_list = std::vector<std::pair<int, float>>;

entry_list entries_of(const budget_record& r) {
  entry_list out;
  for (const auto& e : r.entries) out.emplace_back(e.node, e.value);
  return out;
}

class cln_nodes_test : public boundary_test {
 protected:
  static constexpr int grid_unit = 50;
  static constexpr int network_unit = 51;

  void SetUp() override {
    boundary_test::SetUp();
    grid(1, 1, 3, {10.0, 0.0}, 2);
    sim::global_options.CLN_UNIT = 40;
    auto& net = sim::cln_network;
    net = sim::cln_network_record{};
    net.NCLNNDS = 2;
    net.CONDUIT_TYPE_COUNT = 1;
    net.CLN_NODE_TABLE.allocate(2 * sim::cln_network_record::NODE_COLUMNS, 0.0);
    // global node, type, orientation, length, bottom, angle
    const double rows[2][6] = {{4, 1, 0, 10.0, -5.0, 0.0}, {5, 1, 1, 20.0, 2.0, 0.0}};
    for (int n = 1; n <= 2; ++n)
      for (int c = 1; c <= 6; ++c) net.node(n, c) = rows[n - 1][c - 1];
    net.IFLIN.allocate(2, 0);
    net.IFLIN(1) = 1;
    net.IFLIN(2) = -4;
    net.CIRCULAR_SECTION_TABLE = {};
    net.CIRCULAR_SECTION_TABLE.allocate(sim::cln_network_record::CIRCULAR_COLUMNS, 0.0);
    const double section[5] = {1, RADIUS, 0.013, PI_SINGLE * RADIUS * RADIUS, 2.0 * PI_SINGLE * RADIUS};
    for (int c = 1; c <= 5; ++c) net.CIRCULAR_SECTION_TABLE(c) = section[c - 1];
  }
  void TearDown() override {
    sim::cln_network = sim::cln_network_record{};
    sim::QRT_DEALLOCATE();
    sim::FHB_DEALLOCATE();
    boundary_test::TearDown();
  }

  void open_budget(int unit, const std::string& name) {
    sim::open_unit(unit, path(name), sim::unit_form::binary, sim::unit_status::replace, sim::unit_action::write);
  }
  std::vector<budget_record> records(int unit, const std::string& name) {
    sim::check_budget_lists_complete();
    sim::close_unit(unit);
    return record_reader(read_file(name)).all();
  }

  // Runs one budget step with ICBCFL `form` and returns the records of the
  // grid's budget unit followed by those of the network's (one file when
  // `shared`).
  template <typename budget_step>
  std::vector<budget_record> split_budget(bool shared, int form, budget_step step) {
    open_budget(grid_unit, "grid.cbb");
    if (!shared) open_budget(network_unit, "network.cbb");
    sim::output_control.ICBCFL = form;
    step();
    std::vector<budget_record> all = records(grid_unit, "grid.cbb");
    if (!shared) {
      const std::vector<budget_record> more = records(network_unit, "network.cbb");
      all.insert(all.end(), more.begin(), more.end());
    }
    return all;
  }

  // Reads a well file: allocate-and-read, then one period per text.
  void wells(const std::string& header, const std::vector<std::string>& periods) {
    const std::string first = header.ends_with('\n') ? header : header + "\n";
    int unit = open_package(first + [&] {
      std::string all;
      for (const std::string& p : periods) all += p;
      return all;
    }());
    sim::WEL_ALLOCATE_READ(unit);
    for (std::size_t p = 0; p < periods.size(); ++p) sim::WEL_READ_PERIOD(unit);
  }
  static std::vector<int> well_nodes() {
    std::vector<int> out;
    for (int r = 1; r <= sim::wel_state.count; ++r) out.push_back(sim::wel_state.list.node(r));
    return out;
  }
  static std::vector<float> well_rates() {
    std::vector<float> out;
    for (int r = 1; r <= sim::wel_state.count; ++r) out.push_back(sim::wel_state.list(r, 4));
    return out;
  }
  bool listed(const std::string& line) {
    const std::vector<std::string> all = lines_from();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  bool listed_within(const std::string& text) {
    for (const std::string& l : lines_from()) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  static const double* budget_row(int r) { return sim::budget_accumulators.BUDGET_TERMS[r - 1]; }
};

// Right-justified 10-column fields.
std::string fields(const std::vector<std::string>& values) {
  std::string line;
  for (const std::string& v : values) line += std::string(10 - v.size(), ' ') + v;
  return line + "\n";
}

// The period line's third count, free and fixed: network wells read after
// the period's wells by their network number, stored as NODES + that number.
TEST_F(cln_nodes_test, third_period_count_reads_network_wells) {
  for (const int free_format : {1, 0}) {
    SCOPED_TRACE(free_format);
    release_packages();
    sim::close_unit(in);
    sim::global_options.FREE_FORMAT_FLAG = free_format;
    if (free_format != 0) {
      wells("4 0", {"2 0 2\n1 1 1 -10.0\n1 1 3 -20.0\n2 -5.0\n1 4.0\n"});
    } else {
      wells(fields({"4", "0"}), {fields({"2", "0", "2"}) + fields({"1", "1", "1", "-10.0"}) +
                                 fields({"1", "1", "3", "-20.0"}) + fields({"2", "-5.0"}) + fields({"1", "4.0"})});
    }
    EXPECT_EQ(well_nodes(), (std::vector<int>{1, 3, 5, 4}));
    EXPECT_EQ(well_rates(), (std::vector<float>{-10.0f, -20.0f, -5.0f, 4.0f}));
    EXPECT_EQ(sim::wel_state.nonparameter_count, 2);
    EXPECT_EQ(sim::wel_state.cln_count, 2);
  }
  EXPECT_TRUE(listed_within("WELL NO.  CLN-NODE       STRESS FACTOR"));
  EXPECT_TRUE(listed("      4 WELLS"));
}

// Network wells kept from the last period (a negative third count) stand
// right behind the period's non-parameter wells, however many those are now.
TEST_F(cln_nodes_test, kept_network_wells_follow_the_new_wells) {
  struct reuse_case {
    std::string period;
    std::vector<int> nodes;
    std::vector<float> rates;
  };
  const std::string first = "1 0 1\n1 1 1 -10.0\n1 -5.0\n";
  const std::vector<reuse_case> cases = {
      {"2 0 -1\n1 1 2 -20.0\n1 1 3 -30.0\n", {2, 3, 4}, {-20.0f, -30.0f, -5.0f}},
      {"0 0 -1\n", {4}, {-5.0f}},
      {"-1 0 -1\n", {1, 4}, {-10.0f, -5.0f}},
      {"-1 0 0\n", {1}, {-10.0f}},
      {"-1 0 1\n2 -7.0\n", {1, 5}, {-10.0f, -7.0f}},
      {"2 0 0\n1 1 2 -20.0\n1 1 3 -30.0\n", {2, 3}, {-20.0f, -30.0f}},
  };
  for (const reuse_case& c : cases) {
    SCOPED_TRACE(c.period);
    release_packages();
    sim::close_unit(in);
    wells("3 0", {first, c.period});
    EXPECT_EQ(well_nodes(), c.nodes);
    EXPECT_EQ(well_rates(), c.rates);
  }
  EXPECT_TRUE(listed(" REUSING NON-PARAMETER CLN WELLS FROM LAST STRESS PERIOD"));
}

// Activated parameter wells come after the network wells.
TEST_F(cln_nodes_test, parameter_wells_follow_the_network_wells) {
  wells("PARAMETER 1 1\n4 0\nQ1 Q 2.0 1\n1 1 2 -1.5", {"1 1 1\n1 1 1 -10.0\n2 -5.0\nQ1\n"});
  EXPECT_EQ(well_nodes(), (std::vector<int>{1, 5, 2}));
  EXPECT_EQ(well_rates(), (std::vector<float>{-10.0f, -5.0f, -3.0f}));
}

// The stops of the network wells: the period's wells and network wells
// together beyond MXACTW (also with kept network wells), before any row is
// read, and a network node outside the network.
TEST_F(cln_nodes_test, network_well_errors_stop) {
  struct error_case {
    std::string header;
    std::vector<std::string> periods;
    std::string listed;
  };
  const std::vector<error_case> cases = {
      {"2 0", {"2 0 1\n"}, " THE NUMBER OF ACTIVE WELLS (     3) IS GREATER THAN MXACTW(     2)"},
      {"2 0", {"0 0 3\n"}, " THE NUMBER OF ACTIVE WELLS (     3) IS GREATER THAN MXACTW(     2)"},
      // A maximum of 0 refuses network wells like any other maximum.
      {"0 50", {"0 0 0\n", "0 0 2\n"}, " THE NUMBER OF ACTIVE WELLS (     2) IS GREATER THAN MXACTW(     0)"},
      {"3 0",
       {"1 0 2\n1 1 1 -1.0\n1 -1.0\n2 -1.0\n", "2 0 -1\n"},
       " THE NUMBER OF ACTIVE WELLS (     4) IS GREATER THAN MXACTW(     3)"},
      {"3 0", {"0 0 1\n3 -1.0\n"},
       " WEL INPUT (FILE " + path("package11.txt") + "): CLN WELL 1 NAMES CLN NODE 3, OUTSIDE 1 TO 2"},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.listed);
    release_packages();
    sim::close_unit(in);
    const std::size_t before = lines_from().size();
    EXPECT_THROW(wells(c.header, c.periods), sim::simulator_stop);
    const std::vector<std::string> after = lines_from(before);
    EXPECT_NE(std::find(after.begin(), after.end(), c.listed), after.end());
  }
}

// A reduced withdrawal on a network node takes the node's bottom and height:
// the vertical node 10 long from -5 (d = 0.1), the horizontal one of radius
// 0.5 from 2 (height 1, d = 0.01); halfway into d the rate is halved.
TEST_F(cln_nodes_test, well_reduction_uses_the_network_bottom_and_height) {
  wells("2 0 AUTOFLOWREDUCE", {"0 0 2\n1 -100.0\n2 -100.0\n"});
  struct node_case {
    int node;
    double bottom, height;
  };
  for (const node_case& c : {node_case{4, -5.0, 10.0}, node_case{5, 2.0, 1.0}}) {
    SCOPED_TRACE(c.node);
    const double d = ONE_PERCENT * c.height;
    const double h = c.bottom + 0.5 * d;
    sim::global_cell_arrays.HNEW(c.node) = h;
    const double x = (h - c.bottom) / d;
    EXPECT_NEAR(sim::well_reduction_factor(c.node, h), 3 * x * x - 2 * x * x * x, 1e-12);
    EXPECT_NEAR(sim::well_reduction_factor(c.node, c.bottom + d), 1.0, 1e-12);
    EXPECT_EQ(sim::well_reduction_factor(c.node, c.bottom), 0.0);
  }
  clear_equations();
  sim::WEL_FORMULATE();
  // The linearised rate at the current head is -50 in both equations.
  for (int n : {4, 5}) EXPECT_NEAR(rhs(n) - diagonal(n) * sim::global_cell_arrays.HNEW(n), 50.0, 1e-5) << n;
}

// The well budget splits its rows: grid wells on IWELCB, network wells on
// ICLNCB numbered from 1 in the network; on one unit both records follow
// each other whole. Full records: the grid's cells, then the network's
// nodes. Listed, a network well is shown by its network number.
TEST_F(cln_nodes_test, well_budget_records_split_onto_the_network_unit) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "one unit" : "two units");
    release_packages();
    sim::close_unit(in);
    sim::budget_accumulators.zero_rows();
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    const int network = shared ? grid_unit : network_unit;
    sim::cln_network.ICLNCB = network;
    wells("4 " + std::to_string(grid_unit), {"2 0 2\n1 1 1 -10.0\n1 1 3 -20.0\n1 -5.0\n2 4.0\n"});
    for (const int form : {2, 1}) {
      SCOPED_TRACE(form);
      const std::vector<budget_record> all = split_budget(shared, form, [] { sim::WEL_BUDGET(1, 1); });
      ASSERT_EQ(all.size(), 2u);
      for (const budget_record& r : all) EXPECT_EQ(r.text, "           WELLS");
      if (form == 2) {
        EXPECT_EQ(all[0].method, 5);
        EXPECT_EQ(all[0].nlay, -1);
        EXPECT_EQ(entries_of(all[0]), (entry_list{{1, -10.0f}, {3, -20.0f}}));
        EXPECT_EQ(all[1].method, 5);
        EXPECT_EQ(all[1].ncol, 2);  // NCLNNDS nodes, node form
        EXPECT_EQ(all[1].nlay, -1);
        EXPECT_EQ(entries_of(all[1]), (entry_list{{1, -5.0f}, {2, 4.0f}}));
      } else {
        EXPECT_EQ(all[0].values, (std::vector<float>{-10.0f, 0.0f, -20.0f}));
        EXPECT_EQ(all[1].ncol, 2);
        EXPECT_EQ(all[1].values, (std::vector<float>{-5.0f, 4.0f}));
      }
    }
    const double* row = budget_row(1);
    EXPECT_EQ(row[2], 4.0);
    EXPECT_EQ(row[3], 35.0);
  }
  sim::wel_state.budget_unit = -1;
  sim::output_control.ICBCFL = 1;
  sim::WEL_BUDGET(1, 1);
  EXPECT_TRUE(listed(" CLN NODE     1   RATE  -5.000000E+00"));
  EXPECT_TRUE(listed(" WELL      2   LAYER   1   ROW     1   COL     3   RATE   -2.000000E+01"));
}

// SGB on network nodes: the flow is G times the node's flow factor at its
// head. The vertical laminar node half full (head 0 in -5..5) has S = 0.5,
// its factor is S; the horizontal node at depth r (half full) that may run
// partly full has S = (r^2 acos 0) / (pi r^2) and the factor R^0.6667 S with
// R = wetted area / wetted perimeter = r / 2.
TEST_F(cln_nodes_test, sgb_flow_through_network_nodes) {
  int unit = open_package("2 52\n2 0\n4 2.0\n5 3.0\n");
  sim::SGB_ALLOCATE_READ(unit);
  sim::SGB_READ_PERIOD(unit);
  auto& cells = sim::global_cell_arrays;
  cells.HNEW(4) = 0.0;
  cells.HNEW(5) = 2.0 + RADIUS;
  const double s5 = std::acos(0.0) / PI_SINGLE;
  const double q4 = 2.0 * 0.5;
  const double q5 = 3.0 * std::pow(RADIUS / 2.0, static_cast<double>(0.6667f)) * s5;
  EXPECT_NEAR(sim::sgb_flow(4, 2.0, cells.HNEW(4)), q4, 1e-9);
  EXPECT_NEAR(sim::sgb_flow(5, 3.0, cells.HNEW(5)), q5, 1e-9);

  // Formulate: F0 from the node's flow factor of the iteration, the slope
  // from the saturation: G / length for the vertical node.
  cells.NODE_RELATIVE_PERMEABILITY.allocate(5, 1.0);
  cells.NODE_RELATIVE_PERMEABILITY(4) = 0.5;
  clear_equations();
  sim::SGB_FORMULATE();
  EXPECT_NEAR(diagonal(4), 2.0 / 10.0, 1e-6);
  EXPECT_NEAR(rhs(4), -1.0 + (0.0 + 1e-6) * diagonal(4), 1e-9);

  sim::cln_network.ICLNCB = network_unit;
  for (const int form : {2, 1}) {
    SCOPED_TRACE(form);
    open_budget(52, "sgb.cbb");
    open_budget(network_unit, "network.cbb");
    sim::output_control.ICBCFL = form;
    sim::SGB_BUDGET(1, 1);
    const std::vector<budget_record> own = records(52, "sgb.cbb");
    const std::vector<budget_record> network = records(network_unit, "network.cbb");
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].text, "       SGB CELLS");
    if (form == 2) {
      // Every row on ISGBCB, a network row by its global node as the cell.
      EXPECT_EQ(entries_of(own[0]), (entry_list{{4, static_cast<float>(q4)}, {5, static_cast<float>(q5)}}));
      EXPECT_TRUE(network.empty());
    } else {
      EXPECT_EQ(own[0].values, (std::vector<float>{0.0f, 0.0f, 0.0f}));
      ASSERT_EQ(network.size(), 1u);
      EXPECT_EQ(network[0].text, "   CLN SGB CELLS");
      EXPECT_EQ(network[0].values, (std::vector<float>{static_cast<float>(q4), static_cast<float>(q5)}));
    }
  }
  EXPECT_EQ(sim::budget_accumulators.BUDGET_LABELS[0], "       SGB CELLS");
  EXPECT_NEAR(budget_row(1)[2], q4 + q5, 1e-6);
}

// QRT on network nodes (a node-form list): the reduction of each sink takes
// its node's bottom and height (d = 0.01 x height, at most 1), and a
// network node can receive return flow.
TEST_F(cln_nodes_test, sinks_on_network_nodes) {
  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  package("2 1 0 0 0 RETURNFLOW AUTOFLOWREDUCE\n2\n4 100.0 0 0\n5 100.0 1 0.5\nINTERNAL 1 (FREE) -1\n4\n");
  sim::QRT_ALLOCATE_READ(in);
  sim::QRT_READ_PERIOD(in);
  auto& cells = sim::global_cell_arrays;
  cells.HNEW(4) = -5.0 + 0.5 * ONE_PERCENT * 10.0;
  cells.HNEW(5) = 2.0 + 0.5 * ONE_PERCENT * 1.0;
  sim::QRT_BUDGET(1, 1);
  EXPECT_NEAR(sim::qrt_state.list(1, 7), 50.0, 1e-5);
  EXPECT_NEAR(sim::qrt_state.list(2, 7), 50.0, 1e-5);
  EXPECT_NEAR(cells.WORK_BUFFER(4), 0.0, 1e-5);  // the sink's -50 and the return's +50
  EXPECT_EQ(sim::qrt_state.recipient_flows[0], 50.0f);  // 0.5 x 100 to node 4
  clear_equations();
  sim::QRT_FORMULATE();
  EXPECT_NEAR(rhs(4) - diagonal(4) * cells.HNEW(4), 50.0 - 50.0, 1e-5);  // sink -50 and return +50
}

// FHB flows on network nodes (node form) are saved on ICLNCB by their
// network number, with the IFACE value; on one unit the two records follow
// each other whole, though the grid's entry comes between the network's.
TEST_F(cln_nodes_test, fhb_records_split_onto_the_network_unit) {
  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  package("1 3 0 0 " + std::to_string(grid_unit) + " 0 0\n11 1.0 0\n0\n11 1.0 0\n4 0 -1.5\n1 6 4.0\n5 2 2.0\n");
  int entry = in;
  sim::FHB_ALLOCATE_READ(in, entry);
  sim::FHB_ADVANCE();
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "one unit" : "two units");
    sim::cln_network.ICLNCB = shared ? grid_unit : network_unit;
    for (const int form : {2, 1}) {
      SCOPED_TRACE(form);
      const std::vector<budget_record> all = split_budget(shared, form, [] { sim::FHB_BUDGET(1, 1); });
      ASSERT_EQ(all.size(), 2u);
      EXPECT_EQ(all[0].text, " SPECIFIED FLOWS");
      EXPECT_EQ(all[0].ncol, 3);
      EXPECT_EQ(all[1].ncol, 2);
      if (form == 2) {
        EXPECT_EQ(all[0].aux_names, std::vector<std::string>{"IFACE           "});
        EXPECT_EQ(entries_of(all[0]), (entry_list{{1, 4.0f}}));
        EXPECT_EQ(all[0].entries[0].aux, std::vector<float>{6.0f});
        EXPECT_EQ(entries_of(all[1]), (entry_list{{1, -1.5f}, {2, 2.0f}}));
        EXPECT_EQ(all[1].entries[1].aux, std::vector<float>{2.0f});
      } else {
        EXPECT_EQ(all[0].values, (std::vector<float>{4.0f, 0.0f, 0.0f}));
        EXPECT_EQ(all[1].values, (std::vector<float>{-1.5f, 2.0f}));
      }
    }
  }
}

}  // namespace
