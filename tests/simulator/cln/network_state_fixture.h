/*
 * Supports tests that run the network's budget and output steps on a state built in memory. A test
 * calls build with a network_layout, sets coefficients or flows on chosen connections, runs a
 * step, and reads the outcome as decoded budget records, listing lines or accumulator rows. The
 * global rows and the network's own rows come from the same pair lists, and position ties one
 * numbering to the other. The fixture opens both output units before a test and releases the
 * shared state afterwards; the readers flush first because the files are still open.
 */
#pragma once

// A small grid with a network, filled in memory as the discretization and the
// network inputs would leave it: global rows (grid rows, then network rows,
// each its own node first), the network's own rows and their global
// positions, the network-to-grid table, and the arrays the budget and output
// steps read. Budget records are decoded here from the record layout the
// budget writers document (int32 and float32, 16-character texts).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "simulator/cln/cln_budget.h"
#include "simulator/cln/cln_network.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/unit_fixture.h"
#include "simulator/utilities/units.h"

namespace cln_test {

// Nodes count from 1 separately in the grid and in the network; build shifts network numbers past
// the grid nodes. The order of exchanges decides their row numbers in CLN_GWF_TABLE.
struct network_layout {
  int grid_nodes = 0;
  std::vector<std::pair<int, int>> grid_pairs;     // grid node pairs
  int network_nodes = 0;
  std::vector<std::pair<int, int>> network_pairs;  // network node pairs
  std::vector<std::pair<int, int>> exchanges;      // (network node, grid node), table order
};

// One record of a budget file.
struct budget_record {
  int kstp = 0, kper = 0;
  std::string text;
  // nlay keeps the sign found in the file. A negative value marks a record whose header goes on
  // with imeth and the three times.
  int ncol = 0, nrow = 0, nlay = 0;
  int imeth = 0;  // 0 for a full record
  float delt = 0, pertim = 0, totim = 0;
  std::vector<float> values;                    // full records and IMETH 1
  std::vector<std::pair<int, float>> entries;   // IMETH 2
};

// Records are read front to back, and where the next one starts is known only once the current one
// is fully consumed. An empty string gives no records; one that ends in the middle of a record
// throws.
inline std::vector<budget_record> decode_budget_file(const std::string& bytes) {
  std::size_t at = 0;
  const auto take = [&](void* out, std::size_t size) {
    // Checked before copying, so a truncated file raises an error instead of reading past the
    // buffer.
    if (at + size > bytes.size()) throw std::runtime_error("budget file ends inside a record");
    // Copying bytes with memcpy avoids alignment trouble, since a number can start at whatever
    // offset the preceding fields leave. The values are taken in the machine's own byte order.
    std::memcpy(out, bytes.data() + at, size);
    at += size;
  };
  const auto int32 = [&] {
    std::int32_t v = 0;
    take(&v, 4);
    return static_cast<int>(v);
  };
  const auto real32 = [&] {
    float v = 0;
    take(&v, 4);
    return v;
  };
  std::vector<budget_record> records;
  while (at < bytes.size()) {
    budget_record r;
    r.kstp = int32();
    r.kper = int32();
    r.text.assign(16, ' ');
    take(r.text.data(), 16);
    r.ncol = int32();
    r.nrow = int32();
    r.nlay = int32();
    // The count uses the size of nlay without its sign: ncol 3, nrow 1 and nlay -1 give 3 values.
    // Widening before multiplying keeps the product out of int range limits.
    std::size_t values = static_cast<std::size_t>(r.ncol) * static_cast<std::size_t>(r.nrow) *
                         static_cast<std::size_t>(r.nlay < 0 ? -r.nlay : r.nlay);
    if (r.nlay < 0) {
      r.imeth = int32();
      r.delt = real32();
      r.pertim = real32();
      r.totim = real32();
      if (r.imeth == 2) {
        const int n = int32();
        for (int i = 0; i < n; ++i) {
          // The node is read in its own statement because two reads inside one argument list could
          // happen in either order and swap the fields.
          const int node = int32();
          r.entries.emplace_back(node, real32());
        }
        // This form lists its node and value pairs instead of a full array, so nothing is left for
        // the loop below.
        values = 0;
      } else if (r.imeth != 1) {
        // The length of such a record is unknown here, so decoding cannot carry on to the next
        // one.
        throw std::runtime_error("IMETH " + std::to_string(r.imeth) + " is not decoded here");
      }
    }
    // Serves both plain records and those with imeth 1, which end in one value per cell.
    for (std::size_t i = 0; i < values; ++i) r.values.push_back(real32());
    records.push_back(std::move(r));
  }
  return records;
}

// The base class supplies the file helpers and is set up first and torn down last, so they are
// available while this class opens its units and clears the model state.
class network_state_test : public unit_test_base {
 protected:
  static constexpr int LIST = 7;
  static constexpr int BUDGET = 50;

  void SetUp() override {
    unit_test_base::SetUp();
    // Discarded here as well as in TearDown, so a test starts without lists left by code that ran
    // outside this fixture.
    sim::discard_budget_lists();
    sim::open_unit(LIST, path("model.lst"), sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
    sim::open_unit(BUDGET, path("model.cbb"), sim::unit_form::binary, sim::unit_status::replace,
                   sim::unit_action::write);
  }
  void TearDown() override {
    sim::discard_budget_lists();
    sim::release_cln_budget_work();
    sim::cln_network = sim::cln_network_record{};
    sim::FLOW_COEFFICIENTS.release();
    sim::transport_flow_exchange = sim::transport_flow_exchange_record{};
    sim::release_output_control();
    sim::reset_model_state();
    unit_test_base::TearDown();
  }

  // Builds the state of `layout`: every node active, heads 0, one period of
  // the given kind, DELT 1, the budget unit BUDGET as ICLNCB.
  void build(const network_layout& layout, bool steady = false) {
    using namespace sim;
    // The grid is laid out as a single row of columns, so a full grid record decodes with one
    // value per grid node.
    auto& d = global_dimensions;
    d.NLAY = 1;
    d.NROW = 1;
    d.NCOL = layout.grid_nodes;
    d.NODES = layout.grid_nodes;
    d.NEQS = layout.grid_nodes + layout.network_nodes;
    d.LIST_UNIT = LIST;
    set_list_unit(LIST);
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(d.NEQS) + 1);
    for (int n = 1; n <= d.NEQS; ++n) rows[static_cast<std::size_t>(n)].push_back(n);
    // Adds the connection to both rows. The calls below run in the order grid pairs, network
    // pairs, exchanges, and that sets the order of partners after each row's own node.
    const auto link = [&](int a, int b) {
      rows[static_cast<std::size_t>(a)].push_back(b);
      rows[static_cast<std::size_t>(b)].push_back(a);
    };
    for (auto [a, b] : layout.grid_pairs) link(a, b);
    for (auto [a, b] : layout.network_pairs) link(d.NODES + a, d.NODES + b);
    for (auto [n, g] : layout.exchanges) link(d.NODES + n, g);
    auto& c = global_connectivity;
    // With two joined grid nodes and one network node exchanging with grid node 2, the rows are
    // {1,2}, {2,1,3}, {3,2}, which makes IA 1, 3, 6, 8 and NJA 7.
    c.IA.allocate(static_cast<std::size_t>(d.NEQS) + 1, 0);
    std::vector<int> ja;
    for (int n = 1; n <= d.NEQS; ++n) {
      c.IA(n) = static_cast<int>(ja.size()) + 1;
      for (int m : rows[static_cast<std::size_t>(n)]) ja.push_back(m);
    }
    c.IA(d.NEQS + 1) = static_cast<int>(ja.size()) + 1;
    d.NJA = static_cast<int>(ja.size());
    c.JA.allocate(ja.size(), 0);
    // Square brackets count from 0, while parentheses on the same array count from 1.
    for (std::size_t i = 0; i < ja.size(); ++i) c.JA[i] = ja[i];
    const connection_map_result maps = build_connection_maps();
    // On failure this leaves build early but not the test that called it, so the arrays below
    // would stay unallocated.
    ASSERT_TRUE(maps.ok()) << maps.structure_error;

    auto& net = cln_network;
    net.NCLNNDS = layout.network_nodes;
    net.NCLNGWC = static_cast<int>(layout.exchanges.size());
    net.ICLNCB = BUDGET;
    // Walking the network pairs in the same order as above gives these rows the partner order of
    // the global rows, without the grid nodes.
    std::vector<std::vector<int>> own(static_cast<std::size_t>(net.NCLNNDS) + 1);
    for (int n = 1; n <= net.NCLNNDS; ++n) own[static_cast<std::size_t>(n)].push_back(n);
    for (auto [a, b] : layout.network_pairs) {
      own[static_cast<std::size_t>(a)].push_back(b);
      own[static_cast<std::size_t>(b)].push_back(a);
    }
    net.IA_CLN.allocate(static_cast<std::size_t>(net.NCLNNDS) + 1, 0);
    std::vector<int> ja_cln;
    for (int n = 1; n <= net.NCLNNDS; ++n) {
      net.IA_CLN(n) = static_cast<int>(ja_cln.size()) + 1;
      for (int m : own[static_cast<std::size_t>(n)]) ja_cln.push_back(m);
    }
    net.IA_CLN(net.NCLNNDS + 1) = static_cast<int>(ja_cln.size()) + 1;
    net.NJA_CLN = static_cast<int>(ja_cln.size());
    net.JA_CLN.allocate(ja_cln.size(), 0);
    net.CLN_GLOBAL_POSITION.allocate(ja_cln.size(), 0);
    for (int n = 1; n <= net.NCLNNDS; ++n)
      for (int k = net.IA_CLN(n); k < net.IA_CLN(n + 1); ++k) {
        net.JA_CLN(k) = ja_cln[static_cast<std::size_t>(k - 1)];
        // Both numbers are shifted to global ones before the lookup. With two grid nodes, the
        // diagonal of network node 1 is found at the start of global row 3.
        net.CLN_GLOBAL_POSITION(k) = position(d.NODES + n, d.NODES + net.JA_CLN(k));
      }
    net.CLN_NODE_TABLE.allocate(static_cast<std::size_t>(net.NCLNNDS) * cln_network_record::NODE_COLUMNS, 0.0);
    net.IFLIN.allocate(static_cast<std::size_t>(net.NCLNNDS), 1);
    net.ICCWADI.allocate(static_cast<std::size_t>(net.NCLNNDS), 0);
    for (int n = 1; n <= net.NCLNNDS; ++n) {
      net.node(n, 1) = d.NODES + n;
      net.node(n, 2) = 1;   // section type
      net.node(n, 4) = 10;  // length
    }
    net.CLN_GWF_TABLE.allocate(layout.exchanges.size() * cln_network_record::GWF_COLUMNS, 0.0f);
    net.ICGWADI.allocate(layout.exchanges.size(), 0);
    for (std::size_t i = 0; i < layout.exchanges.size(); ++i) {
      const int k = static_cast<int>(i) + 1;
      // Columns 1 and 2 hold the network and grid node as floats; the other columns stay at the 0
      // they were allocated with.
      net.gwf(k, 1) = static_cast<float>(layout.exchanges[i].first);
      net.gwf(k, 2) = static_cast<float>(layout.exchanges[i].second);
    }

    auto& cells = global_cell_arrays;
    const std::size_t neqs = static_cast<std::size_t>(d.NEQS);
    cells.IBOUND.allocate(neqs, 1);
    cells.HNEW.allocate(neqs, 0.0);
    cells.STRT.allocate(neqs, 0.0f);
    cells.AREA.allocate(neqs, 1.0);
    // The elevations exist for grid nodes alone, with each cell one unit high; most arrays here
    // have a value for each network node too.
    cells.BOT.allocate(static_cast<std::size_t>(d.NODES), 0.0);
    cells.TOP.allocate(static_cast<std::size_t>(d.NODES), 1.0);
    cells.CELL_SATURATION.allocate(neqs, 1.0);
    cells.CELL_SATURATION_OLD.allocate(neqs, 1.0);
    cells.WORK_BUFFER.allocate(neqs, 0.0f);
    cells.NODE_FLOW_BALANCE.allocate(neqs, 0.0);
    cells.CONNECTION_FLOW.allocate(static_cast<std::size_t>(d.NJA), 0.0);
    // Sized like JA, with one coefficient per stored entry, so conductance can address it by
    // position.
    FLOW_COEFFICIENTS.allocate(static_cast<std::size_t>(d.NJA), 0.0);

    auto& t = time_discretization;
    d.NPER = 1;
    t.STEADY_STATE_FLAGS.allocate(1, steady ? 1 : 0);
    t.DELT = 1.0;
    t.PERTIM = 1.0;
    t.TOTIM = 1.0;
    output_control.LAYER_OUTPUT_FLAGS.rows.assign(1, {});
    budget_accumulators.zero_rows();
    budget_accumulators.BUDGET_TERM_COUNT = 1;
  }

  // Position of partner m in row n (its diagonal when m is n).
  static int position(int n, int m) {
    const auto& c = sim::global_connectivity;
    for (int p = c.IA(n); p < c.IA(n + 1); ++p)
      if (c.JA(p) == m) return p;
    // ADD_FAILURE is used because the fatal assertions cannot stand in a function that returns a
    // value. The test is marked failed but keeps running with position 0.
    ADD_FAILURE() << "no entry " << m << " in row " << n;
    return 0;
  }
  // Global node of network node n.
  static int N(int n) { return sim::global_dimensions.NODES + n; }
  // The coefficient of the connection between global nodes a and b.
  static void conductance(int a, int b, double value) {
    // A connection is stored once in each of its two rows, and both entries must agree for the
    // coefficient to be symmetric.
    sim::FLOW_COEFFICIENTS(position(a, b)) = value;
    sim::FLOW_COEFFICIENTS(position(b, a)) = value;
  }
  // Returns one direction's entry by reference, so a test can assign to it. The reverse entry,
  // flow(b, a), is separate and is not changed with it.
  static double& flow(int a, int b) { return sim::global_cell_arrays.CONNECTION_FLOW(position(a, b)); }

  std::vector<budget_record> budget_file() {
    sim::flush_all_units();
    return decode_budget_file(read_file("model.cbb"));
  }
  std::vector<std::string> listing() {
    sim::flush_all_units();
    return read_lines("model.lst");
  }
  // Budget row r (from 1): label and the four values.
  static std::string row_label(int r) { return sim::budget_accumulators.BUDGET_LABELS[r - 1]; }
  static std::vector<double> row_values(int r) {
    const double* v = sim::budget_accumulators.BUDGET_TERMS[r - 1];
    // The four values are copied out, so later changes to the accumulators do not affect a result
    // already taken.
    return {v[0], v[1], v[2], v[3]};
  }
};

}  // namespace cln_test
