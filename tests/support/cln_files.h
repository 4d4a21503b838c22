#pragma once

// Writes network (CLN) files from a small description, in free format (the
// models of simulator_model.h read their packages word by word):
//
//   sim_test::cln_file f;
//   f.segments = {{1, 2, 3}, {4, 5}};          // two segments, nodes 1-3 and 4-5
//   f.numbered_segments = true;                // ICLNNDS -1: nodes numbered in order
//   f.nodes.assign(5, sim_test::cln_node{});   // one record per node
//   f.connections = {{1, 1, 1, 4}, {5, 1, 2, 3}};  // network node, layer, row, column
//   f.circular = {{0.1, 1.0}};                  // radius, coefficient
//   m.cln = sim_test::cln_file_text(f);         // simulator_model's network file
//
// The file holds the discretization part (options, dimensions, connectivity,
// node and connection records, section types) and, when `ibound` or `start`
// is given, the flow package's boundary codes and starting heads after it.

#include <string>
#include <vector>

namespace sim_test {

struct cln_node {
  int type = 1;
  int orientation = 0;  // 0 vertical, 1 horizontal, 2 angled
  double length = 1.0, bottom = 0.0, angle = 0.0;
  int iflin = 1;
  int wadi = 0;
  int number = 0;  // the node number written; 0: the record's position
};

// A network-to-grid connection: on a layered grid by layer, row and column,
// on a node-numbered grid (cln_file::layered false) by `grid_node`.
struct cln_connection {
  int cln_node = 1;
  int layer = 1, row = 1, column = 1;
  int equation = 0;
  double skin = 0.0, length = 1.0, anisotropy = 1.0;
  int wadi = 0;
  int grid_node = 0;
};

struct cln_circular_type {
  double radius = 0.1, coefficient = 1.0;
};
struct cln_rectangular_type {
  double width = 1.0, height = 1.0, coefficient = 1.0;
};

struct cln_file {
  std::string options;  // the OPTIONS line's words (e.g. "PRINTIAJA"); none when empty
  // Connectivity: segments (NCLN > 0) when given, else `rows`, the IA/JA
  // form: each row the node itself, then its partners.
  std::vector<std::vector<int>> segments;
  bool numbered_segments = false;  // ICLNNDS -1: segment s holds the next nodes in order
  std::vector<std::vector<int>> rows;
  int iclncb = 0, iclnhd = 0, iclndd = 0, iclnib = 0;
  double gravity = 0.0, viscosity = 0.0;  // written when not 0
  std::vector<cln_node> nodes;
  bool layered = true;
  std::vector<cln_connection> connections;
  std::vector<cln_circular_type> circular;
  std::vector<cln_rectangular_type> rectangular;
  // The flow package's part: boundary codes and starting heads (INTERNAL
  // arrays), written when not empty.
  std::vector<int> ibound;
  std::vector<double> start;
};

std::string cln_file_text(const cln_file& f);

}  // namespace sim_test
