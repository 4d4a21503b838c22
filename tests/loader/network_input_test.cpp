// A model with a network file read by the loader's first step: the network
// is read with the discretization (its nodes counted after the grid's) and
// released with the rest of the simulator.
#include <gtest/gtest.h>

#include "loader/loader_support.h"
#include "loader/model_loader.h"
#include "simulator/cln/cln_network.h"
#include "support/cln_files.h"

namespace {

TEST(NetworkInput, TheLoaderReadsTheNetworkWithTheDiscretization) {
  framework_dir d("loader_network_input");
  quarlen_fixture::model m;
  sim_test::cln_file network;
  network.segments = {{1, 2, 3}};
  network.numbered_segments = true;
  network.nodes.assign(3, sim_test::cln_node{});
  network.connections = {sim_test::cln_connection{1, 1, 2, 5}, sim_test::cln_connection{3, 1, 4, 5}};
  network.circular = {{0.1, 1.0}};
  m.extra_name_lines = {"CLN 30 model.cln"};
  m.extra_files = {{"model.cln", sim_test::cln_file_text(network)}};
  quarlen_fixture::write_model(std::filesystem::current_path(), m);

  loader_test::simulator_console quiet;
  int nlay = 0, ncol = 0, nrow = 0, nja = 0, nper = 0, highest = 0, ncln = -1, error = -1;
  std::vector<int> last;
  sim::package_unit_table units;
  try {
    sim::LOAD_MODEL_BASIC("model.nam", nlay, ncol, nrow, nja, last, nper, highest, units, ncln, error);
  } catch (const sim::simulator_stop& stop) {
    ADD_FAILURE() << "stopped: " << stop.what() << "\n" << quiet.str();
  }
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ncln, 3);
  EXPECT_EQ(units(29), 30);
  EXPECT_EQ(sim::global_dimensions.NEQS, 100 + 3);
  // Grid node 25 (row 2, column 5) and node 65 (row 4, column 5) end with
  // their network nodes.
  const auto& g = sim::global_connectivity;
  EXPECT_EQ(g.JA(g.IA(26) - 1), 101);
  EXPECT_EQ(g.JA(g.IA(66) - 1), 103);
  sim::release_loaded_model();
  EXPECT_EQ(sim::cln_network.NCLNNDS, 0);
  EXPECT_FALSE(sim::cln_network.CLN_NODE_TABLE.allocated());
  loader_test::expect_simulator_released();
}

}  // namespace
