#pragma once

// A small QUARLEN-ZEB model written by the tests themselves: the simulator
// input (name file, basic package, discretization, output control, flow
// properties, constant heads, PATH), the GSF grid, and the head-save and
// compact budget files of steady uniform flow in +x between two
// constant-head columns, in single precision unless asked for double.
//
// Heads fall from 100 by `gradient` per unit length; every face between
// columns carries Q = K * gradient * delc * thickness. The constant-head
// column 1 brings Q in through each of its cells, column ncol takes it out.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

namespace quarlen_fixture {

struct stress_period {
  double perlen;
  int nstp;
  double tsmult;
  bool steady = true;
};

struct model {
  int nlay = 1, nrow = 5, ncol = 20;
  double delr = 10.0, delc = 10.0, top = 10.0, bottom = 0.0;
  double k = 10.0;
  double gradient = 0.001;
  double porosity = 0.25;
  std::vector<stress_period> periods = {{5000.0, 10, 1.0}};
  // "LPF" or "BCF6".
  std::string flow_package = "LPF";
  // LPF: CHANI of the layer; BCF: TRPY.
  double chani = 1.0;
  bool compact_budget = true;
  // The output control asks for adaptive time stepping.
  bool adaptive = false;
  // Confining-bed flag of each layer; empty: none. A bed takes a tenth of
  // the layer's thickness below it.
  std::vector<int> laycbd;
  // "PATH", "PTH" or "" (none).
  std::string path_type = "PATH";
  // The PATH file's text; empty: the usual one.
  std::string path_text;
  // Boundary array of every layer; empty: columns 1 and ncol constant head
  // (-1), the rest 1. Inactive cells (0) get no flows and no constant head.
  std::vector<int> ibound;
  // Name-file lines added at the end, and files written with them.
  std::vector<std::string> extra_name_lines;
  std::map<std::string, std::string> extra_files;
  // Budget-record texts written besides the flows (each an empty list).
  std::vector<std::string> extra_budget_texts;
  // Lists written after those in every step, as a package sharing the
  // budget file writes them: the text and its (node, value) entries.
  struct budget_list {
    std::string text;
    std::vector<std::pair<int, double>> entries;
  };
  std::vector<budget_list> extra_budget_lists;
  // Name a CHD package: without one the constant heads are the boundary
  // array's alone and their flows are in the flow package's budget only.
  bool chd_package = true;
  // The flow package's budget unit (IBCFCB or ILPFCB); 50 is model.cbb.
  int flow_budget_unit = 50;
  // Lists of network nodes written into the budget file after each step's
  // grid records, as the network's budget unit writes them when it shares
  // the file: node form (NCOL network_list_nodes, NROW 1, NLAY -1), entry n
  // for node n with the value n. 0: none.
  int network_list_nodes = 0;
  std::vector<std::string> network_list_texts;
  // Width of the reals of the head-save and budget files: 4 (single
  // precision) or 8 (double precision).
  int real_width = 4;
  // Write the outputs at all; which budget texts to leave out.
  bool outputs = true;
  bool constant_head_record = true;
  // The flows between cells (FLOW RIGHT FACE, ...) in the budget file.
  bool face_flow_records = true;
};

// Head at x (the model's own closed form).
double head_at(const model& m, double x);
// The flow through every face between two columns.
double face_flow(const model& m);

// Writes the model into `dir` as model.nam, model.bas, model.dis, model.oc,
// model.lpf (or model.bcf), model.chd, model.path (or model.pth), model.gsf,
// model.hds and model.cbb.
void write_model(const std::filesystem::path& dir, const model& m);

// The QUARLEN section of an input file naming the model's files, relative
// to the working folder (the simulator opens the name file's entries
// there): CHD flows on the side faces (IFACE 2), one loader thread.
Json::Value section(const std::string& precision = "SINGLE");

}  // namespace quarlen_fixture
