#pragma once

// Fixture of the transport tests: the list file on unit 6, the BCT file on
// unit 11 (array_reader_test), and a small layered grid set up directly in
// the shared model state with its full connectivity (each node's row: the
// node, then its neighbours in increasing order), unit spacings (CL1 = CL2
// = 0.5), face widths 1 and vertical flow areas AREA.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/cln/cln_network.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/transport/bct_input.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/stop.h"

class transport_test : public array_reader_test {
 protected:
  void SetUp() override {
    array_reader_test::SetUp();
    sim::global_dimensions.LIST_UNIT = list;
    // The stops of the shared checks write to the list file the stop knows.
    sim::set_list_unit(list);
    sim::global_options.FREE_FORMAT_FLAG = 1;
  }
  void TearDown() override {
    sim::set_list_unit(0);
    sim::BCT_DEALLOCATE();
    sim::bcf_flow_properties = sim::bcf_flow_properties_record{};
    sim::cln_network = sim::cln_network_record{};
    sim::transport_flow_exchange = sim::transport_flow_exchange_record{};
    array_reader_test::TearDown();
  }

  // nlay x nrow x ncol cells, TOP `top`, each layer `thickness` thick,
  // AREA `area`, all active, heads `head`; layer type `laycon` for every
  // layer (or per layer); one transient period, DELT `delt`.
  void grid(int nlay, int nrow, int ncol, double top = 1.0, double thickness = 1.0,
            double area = 1.0, double head = 0.5, std::vector<int> laycon = {0},
            double delt = 1.0) {
    auto& d = sim::global_dimensions;
    auto& c = sim::global_connectivity;
    auto& g = sim::global_cell_arrays;
    d.NLAY = nlay;
    d.NROW = nrow;
    d.NCOL = ncol;
    d.NODES = d.NEQS = nlay * nrow * ncol;
    d.IVSD = -1;
    d.NPER = 1;
    const int per_layer = nrow * ncol;
    std::vector<int> ia{1}, ja;
    const auto node = [&](int k, int i, int j) { return (k - 1) * per_layer + (i - 1) * ncol + j; };
    for (int k = 1; k <= nlay; ++k)
      for (int i = 1; i <= nrow; ++i)
        for (int j = 1; j <= ncol; ++j) {
          ja.push_back(node(k, i, j));
          if (k > 1) ja.push_back(node(k - 1, i, j));
          if (i > 1) ja.push_back(node(k, i - 1, j));
          if (j > 1) ja.push_back(node(k, i, j - 1));
          if (j < ncol) ja.push_back(node(k, i, j + 1));
          if (i < nrow) ja.push_back(node(k, i + 1, j));
          if (k < nlay) ja.push_back(node(k + 1, i, j));
          ia.push_back(static_cast<int>(ja.size()) + 1);
        }
    d.NJA = static_cast<int>(ja.size());
    c.IA.allocate(ia.size());
    c.JA.allocate(ja.size());
    for (std::size_t p = 0; p < ia.size(); ++p) c.IA[p] = ia[p];
    for (std::size_t p = 0; p < ja.size(); ++p) c.JA[p] = ja[p];
    ASSERT_TRUE(sim::build_connection_maps().ok());
    const auto pairs = static_cast<std::size_t>(d.NJAS);
    c.VERT_CONNECT_INDEX.allocate(pairs, 0);
    c.CL1.allocate(pairs, 0.5f);
    c.CL2.allocate(pairs, 0.5f);
    c.FAHL.allocate(pairs, 1.0f);
    c.NODE_LAYER.allocate(static_cast<std::size_t>(d.NODES), 1);
    c.LAST_NODE_IN_LAYER.allocate(static_cast<std::size_t>(nlay + 1), 0, 0);
    for (int k = 1; k <= nlay; ++k) c.LAST_NODE_IN_LAYER(k) = k * per_layer;
    for (int n = 1; n <= d.NODES; ++n) {
      c.NODE_LAYER(n) = (n - 1) / per_layer + 1;
      for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
        const int m = c.JA(p);
        if (m > n && (m - 1) / per_layer != (n - 1) / per_layer) {
          c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(p)) = 1;
          c.FAHL(c.SYMMETRIC_INDEX(p)) = static_cast<float>(area);
        }
      }
    }
    const auto nodes = static_cast<std::size_t>(d.NODES);
    g.IBOUND.allocate(nodes, 1);
    g.HNEW.allocate(nodes, head);
    g.HEAD_OLD.allocate(nodes, head);
    g.TOP.allocate(nodes);
    g.BOT.allocate(nodes);
    for (int n = 1; n <= d.NODES; ++n) {
      const int k = c.NODE_LAYER(n);
      g.TOP(n) = top - thickness * (k - 1);
      g.BOT(n) = top - thickness * k;
    }
    g.AREA.allocate(nodes, area);
    g.CELL_SATURATION.allocate(nodes, 1.0);
    g.CELL_SATURATION_OLD.allocate(nodes, 1.0);
    g.RIGHT_HAND_SIDE.allocate(nodes, 0.0);
    g.MATRIX_COEFFICIENTS.allocate(static_cast<std::size_t>(d.NJA), 0.0);
    g.NODE_FLOW_BALANCE.allocate(nodes, 0.0);
    auto& f = sim::bcf_flow_properties;
    f.LAYCON.allocate(static_cast<std::size_t>(nlay), laycon.front());
    for (int k = 1; k <= nlay && static_cast<std::size_t>(k) <= laycon.size(); ++k)
      f.LAYCON(k) = laycon[static_cast<std::size_t>(k - 1)];
    f.PRIMARY_STORAGE.allocate(nodes, 0.0f);
    f.SECONDARY_STORAGE.allocate(nodes, 0.0f);
    auto& t = sim::time_discretization;
    t.PERLEN.allocate(1, 1.0f);
    t.NSTP.allocate(1, 1);
    t.TSMULT.allocate(1, 1.0f);
    t.STEADY_STATE_FLAGS.allocate(1, 0);
    t.DELT = delt;
    t.PERTIM = t.TOTIM = delt;
  }

  // The list file so far, trailing blanks dropped; whether it holds `line`.
  std::vector<std::string> trimmed_listing() {
    std::vector<std::string> out;
    for (std::string l : listing()) {
      while (!l.empty() && l.back() == ' ') l.pop_back();
      out.push_back(l);
    }
    return out;
  }
  bool listed(const std::string& line) {
    for (const std::string& l : trimmed_listing())
      if (l == line) return true;
    return false;
  }

  // Reads `text` as the BCT file.
  void read(const std::string& text) {
    package(text);
    sim::BCT_ALLOCATE_READ(in);
  }

  // Position of entry (n, m) of the compressed rows (0 when not connected).
  static int position(int n, int m) {
    const auto& c = sim::global_connectivity;
    for (int p = c.IA(n); p < c.IA(n + 1); ++p)
      if (c.JA(p) == m) return p;
    return 0;
  }
  static int pair(int n, int m) { return sim::global_connectivity.SYMMETRIC_INDEX(position(n, m)); }
  // Flow of the pair n-m from n to m.
  static void set_flow(int n, int m, double q) {
    sim::transport_flow_exchange.TRANSPORT_CONNECTION_FLOWS(pair(n, m)) = n < m ? q : -q;
  }

  // Lines of the list file that contain `text`.
  std::vector<std::string> lines_with(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : listing())
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }
};
