// Models with a connected linear network: the network's node arrays the
// copy hands over, the cells the tracker joins to network nodes, and a
// budget file that the network's budget unit shares with the grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/loader_support.h"
#include "loader/model_loader.h"
#include "simulator/cln/cln_network.h"
#include "support/cln_files.h"

namespace {

using loader_test::expect_simulator_released;
using quarlen_fixture::model;

// The network of the connectivity example: nodes 1-2-3 and 4-5, node 1
// vertical, the others horizontal; connections to the grid (layer 1, row 1)
// from node 1 at column `first_column` and node 5 at `second_column`.
std::string network_file(int budget_unit, int first_column, int second_column) {
  sim_test::cln_file f;
  f.rows = {{1, 2}, {2, 1, 3}, {3, 2}, {4, 5}, {5, 4}};
  f.iclncb = budget_unit;
  f.nodes.assign(5, sim_test::cln_node{.orientation = 1, .length = 10.0});
  f.nodes[0].orientation = 0;
  f.connections = {{.cln_node = 1, .column = first_column, .length = 10.0},
                   {.cln_node = 5, .column = second_column, .length = 10.0}};
  f.circular = {{0.1, 1.0}};
  return sim_test::cln_file_text(f);
}

model network_model(int budget_unit, int first_column = 4, int second_column = 7) {
  model m;
  m.extra_name_lines = {"CLN 24 model.cln"};
  m.extra_files["model.cln"] = network_file(budget_unit, first_column, second_column);
  // The grid's side of the exchange, in the flow package's budget file.
  m.extra_budget_texts = {"             CLN"};
  return m;
}

// For node i the grid node of its first connection, whatever the order and
// number of the connection records; 0 for a node without one.
TEST(NetworkLoad, GridNodeOfEachNetworkNode) {
  struct connection {
    int network_node, grid_node;
  };
  struct copy_case {
    const char* title;
    std::vector<connection> connections;
    std::vector<double> grid_nodes;
  };
  const std::vector<copy_case> cases = {
      // Five nodes, two connections: the table's rows 3 to 5 do not exist.
      {"five nodes, two connections", {{1, 4}, {5, 7}}, {4, 0, 0, 0, 7}},
      {"records out of node order", {{5, 7}, {1, 4}}, {4, 0, 0, 0, 7}},
      {"two connections of one node", {{3, 12}, {1, 4}, {3, 2}}, {4, 0, 12, 0, 0}},
      {"no connection", {}, {0, 0, 0, 0, 0}},
  };
  for (const copy_case& c : cases) {
    SCOPED_TRACE(c.title);
    sim::cln_network_record network;
    network.NCLNNDS = 5;
    network.NCLNGWC = static_cast<int>(c.connections.size());
    network.CLN_NODE_TABLE.allocate(5 * sim::cln_network_record::NODE_COLUMNS, 0.0);
    for (int n = 1; n <= 5; ++n) network.node(n, 3) = n % 3;
    if (!c.connections.empty())
      network.CLN_GWF_TABLE.allocate(c.connections.size() * sim::cln_network_record::GWF_COLUMNS, 0.0f);
    for (int k = 1; k <= network.NCLNGWC; ++k) {
      network.gwf(k, 1) = static_cast<float>(c.connections[static_cast<std::size_t>(k - 1)].network_node);
      network.gwf(k, 2) = static_cast<float>(c.connections[static_cast<std::size_t>(k - 1)].grid_node);
    }
    sim::loaded_model_arrays arrays;
    arrays.allocate(1, 1, 1, 1, 1, 5, 1);
    sim::copy_network_node_arrays(network, arrays);
    EXPECT_EQ(arrays.cln_grid_node, c.grid_nodes);
    EXPECT_EQ(arrays.cln_orientation, (std::vector<double>{1, 2, 0, 1, 2}));
  }
}

TEST(NetworkLoad, NetworkNodesAreJoinedToCellsButAreNoCells) {
  framework_dir d("network_load");
  const auto loaded = loader_test::load(network_model(0));
  const cls_quarlen& m = *loaded.model;
  ASSERT_FALSE(m.error_flag) << m.log.toStyledString() << loaded.console;
  expect_simulator_released();
  EXPECT_EQ(sim::cln_network.NCLNNDS, 0);
  EXPECT_FALSE(sim::cln_network.CLN_NODE_TABLE.allocated());

  EXPECT_EQ(m.cell_count, 100);
  const auto cell = [&](int node) { return m.cells[static_cast<std::size_t>(node - 1)]; };
  EXPECT_EQ(m.cln_cells, (std::vector<cls_cell*>{cell(4), nullptr, nullptr, nullptr, cell(7)}));
  EXPECT_EQ(m.cln_orientation, (std::map<cls_cell*, double>{{cell(4), 0.0}, {cell(7), 1.0}}));
  // The rows of cells 4 and 7 hold network nodes 101 and 105 too: no
  // connection of a cell leads to one.
  for (int node : {4, 7}) {
    std::vector<int> neighbours;
    for (const cls_cell* c : cell(node)->connections) neighbours.push_back(c->node);
    EXPECT_EQ(neighbours, (std::vector<int>{node - 1, node + 1, node + 20})) << node;
  }
  const Json::Value& cln = m.log["Boundary_Packages"]["CLN"];
  EXPECT_EQ(cln["Binary_File"].asString(), "model.cbb");
  EXPECT_EQ(cln["Binary_Header"].asString(), "CLN");
  EXPECT_FALSE(cln.isMember("Error(s)"));
}

// The network's budget unit writes into the grid's budget file: its lists of
// network nodes 1 to 5 are kept off cells 1 to 5.
TEST(NetworkLoad, NetworkListsOfASharedBudgetFileBookNothing) {
  framework_dir d("network_shared_budget");
  model m = network_model(50);
  m.network_list_nodes = 5;
  m.network_list_texts = {"  CLN CONST HEAD", "           WELLS", "             GWF"};
  const auto loaded = loader_test::load(m);
  cls_quarlen& q = *loaded.model;
  ASSERT_FALSE(q.error_flag) << q.log.toStyledString() << loaded.console;
  ASSERT_EQ(q.budget_files.size(), 1u);
  EXPECT_EQ(q.budget_files[0]->network_lists_passed, 30);  // three a step, ten steps
  q.set_master_timing();
  ASSERT_FALSE(q.error_flag) << q.log.toStyledString();
  q.set_tracking_time_steps("forward", nullptr, 0.0, 0.0);
  for (cls_cell* c : q.cells) c->reset_flows();
  ASSERT_NE(q.advance_time_step(), nullptr) << q.log.toStyledString();
  for (int node = 1; node <= 5; ++node) {
    const cls_cell& c = *q.cells[static_cast<std::size_t>(node - 1)];
    for (const char* text : {"CLN CONST HEAD", "WELLS", "GWF"})
      EXPECT_EQ(c.named_flows.count(text), 0u) << node << " " << text;
  }
}

// A grid of one row of five columns writes its lists with the header of
// the network's five nodes: the file cannot be read, and the load says so.
TEST(NetworkLoad, GridListsWithTheNetworksHeaderFailNamingTheFile) {
  framework_dir d("network_same_header");
  model m = network_model(50, 2, 4);
  m.nrow = 1;
  m.ncol = 5;
  const auto loaded = loader_test::load(m);
  const cls_quarlen& q = *loaded.model;
  ASSERT_TRUE(q.error_flag);
  EXPECT_EQ(q.log["Error(s)"]["Message"].asString(),
            "There was a problem indexing the QUARLEN cell-by-cell flow file (model.cbb).");
  const std::string reader = q.log["Cell-by-cell flow file"][0]["Error(s)"]["Message"].asString();
  EXPECT_NE(reader.find("The file (model.cbb) holds the lists of the grid's cells and of the 5 CLN nodes"),
            std::string::npos)
      << reader;
  expect_simulator_released();
}

}  // namespace
