#pragma once

// The model loader: reads a QUARLEN-ZEB model through the simulator's own
// input routines, in the simulator's shared state, and hands the tracker
// copies of what it needs.
//
// Three steps, called once each and in this order by cls_quarlen::read_model:
//   LOAD_MODEL_BASIC       name file, basic, discretization and output control
//   LOAD_MODEL_PACKAGES    flow properties, boundary packages, PATH; the name of
//                          the budget file of every package
//   COPY_MODEL_AND_RELEASE the arrays, widened to double, then the release of
//                          every simulator record and the closing of every unit
// Each step reports the failures it detects itself through its error flag,
// after an empty console line and the message in red. A failure inside a
// simulator routine throws sim::simulator_stop. Whatever way a load ends,
// release_loaded_model() leaves nothing of the simulator behind; read_model
// calls it on every path that does not end in COPY_MODEL_AND_RELEASE's own
// release.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/cln/cln_network.h"
#include "simulator/core/model_state.h"

namespace sim {

// Where the messages that ask the user to write in send them. One setting.
inline constexpr std::string_view LOADER_SUPPORT_ADDRESS = "support@kor-vantexi.invalid";

// The last unit the loader closes; units 1 to it are the simulator's.
inline constexpr int LOADER_HIGHEST_UNIT = 199;
// Layers the loader accepts.
inline constexpr int LOADER_MAX_LAYERS = 1000;
// COMPACT_BUDGET_FLAG after the output-control option COMPACT BUDGET.
inline constexpr int COMPACT_BUDGET_SET = 2;

// Package rows the loader uses beyond those of package_table.h.
inline constexpr int WEL_ROW = 2;
inline constexpr int DRN_ROW = 3;
inline constexpr int RIV_ROW = 4;
inline constexpr int EVT_ROW = 5;
inline constexpr int GHB_ROW = 7;
inline constexpr int RCH_ROW = 8;
inline constexpr int RTS_ROW = 9;
inline constexpr int DPF_ROW = 11;
inline constexpr int SMS_ROW = 13;
inline constexpr int FHB_ROW = 16;
inline constexpr int STR_ROW = 18;
inline constexpr int CHD_ROW = 20;
inline constexpr int LPF_ROW = 23;
inline constexpr int ETS_ROW = 39;
inline constexpr int DRT_ROW = 40;
inline constexpr int QRT_ROW = 41;
inline constexpr int GMG_ROW = 42;
inline constexpr int SFR_ROW = 44;
// Passed to the stream input alongside its own row and not read there.
inline constexpr int STREAM_UNUSED_ROW = 37;
inline constexpr int GAGE_ROW = 46;
inline constexpr int MNW2_ROW = 50;
inline constexpr int MNW1_ROW = 52;
inline constexpr int SUB_ROW = 54;
inline constexpr int UZF_ROW = 55;
inline constexpr int PATH_ROW = 58;
inline constexpr int PTH_ROW = 59;
inline constexpr int TVM_ROW = 64;

// Budget-file name of each package row (index row - 1); "" where the
// package is absent or its budget unit names no file.
using budget_file_name_table = std::array<std::string, PACKAGE_ROW_COUNT>;

// Installs the network package's hooks (so that the discretization input
// reads a network file), opens the name file on unit 141 and runs the basic
// input; then checks the
// compact budget, NLAY <= 1000 and that no layer has a confining bed. The
// name file's data files are opened read-only (data_file_mode::read_only):
// a load creates, empties or changes no file but the list file, and a data
// file that does not exist stays unconnected, known by its name only.
// layer_last_node gets NLAY + 1 entries (entry 0 is 0), units a copy of
// PACKAGE_UNITS, NCLNNDS the network's node count (0 without a network).
// Results not reached before a failure are left as they were. The name may
// be of any length.
void LOAD_MODEL_BASIC(const std::string& name_file, int& NLAY, int& NCOL, int& NROW, int& NJA,
                      std::vector<int>& layer_last_node, int& NPER, int& highest_unit,
                      package_unit_table& units, int& NCLNNDS, int& error);

// The files the name file's entries name, in the order of the file, but
// that of its LIST entry (the list file has one fixed name, LIST_FILE_NAME).
// Read before the load, which creates the list file: none of them may be
// it. A name file that cannot be read names none (the load reports it).
std::vector<std::string> name_file_entries(const std::string& name_file);

// Reads every present package in the fixed order and the PATH package; row
// k of budget_file_names gets the file on package k's budget unit. The
// network's row (29) names the flow package's budget file, which holds the
// grid's side of the exchange with the network ("             CLN").
void LOAD_MODEL_PACKAGES(budget_file_name_table& budget_file_names, int& error);

// By budget file: the record texts (without their blanks at either end)
// that the packages LOAD_MODEL_PACKAGES read write into that file in every
// time step whose budget they save in compact form, whatever their lists
// hold, each with the package's file type. Only texts written so whatever
// the step are here (not storage, nor what the multi-node wells save when
// they please). Called after LOAD_MODEL_PACKAGES, before the release.
using budget_text_table = std::map<std::string, std::map<std::string, std::string>>;
budget_text_table LOADED_COMPACT_STEP_TEXTS(const budget_file_name_table& budget_file_names);

// What the last failing LOAD_MODEL_BASIC or LOAD_MODEL_PACKAGES said: its
// message (the console's red line, or a stop's text while the PATH file was
// read) and the file it is about; both "" after a step that did not fail.
struct loader_failure_report {
  std::string message;
  std::string file;
};
inline loader_failure_report last_loader_failure;

// The copy of everything the tracker needs, by value. The caller sizes the
// arrays with allocate(); the copy writes into them.
struct loaded_model_arrays {
  std::string head_file_name;
  // The PATH (or PTH) file of the name file, for messages about its values,
  // and the PATH reader's warning of lines after its arrays ("" for none).
  std::string path_file_name;
  std::string path_unread_warning;
  // The discretization file (DIS or DISU), which gives the stress periods.
  std::string dis_file_name;
  int unstructured = 0;
  int adaptive = 0;
  std::vector<int> layer_type;        // NLAY
  std::vector<int> IBOUND;            // NODES
  std::vector<int> IVELOCITY;         // NODES
  std::vector<double> TOP;            // NODES
  std::vector<double> BOT;            // NODES
  std::vector<double> HK;             // NODES
  std::vector<double> VKA;            // NODES; vertical leakance of a BCF model
  std::vector<double> HANI;           // NODES
  std::vector<double> POROSITY;       // NODES
  std::vector<double> RETARDATION;    // NODES
  std::vector<double> DELR;           // NCOL; written for layered grids only
  std::vector<double> DELC;           // NROW; written for layered grids only
  std::vector<double> AREA;           // NODES; made and written for unstructured grids only
  std::vector<int> IA;                // NODES + 1
  std::vector<int> JA;                // NJA
  std::vector<int> steady_state;      // NPER
  std::vector<int> NSTP;              // NPER
  std::vector<double> TSMULT;         // NPER
  std::vector<double> PERLEN;         // NPER
  std::vector<double> cln_grid_node;  // NCLNNDS: grid node of node i's first connection, 0 without one
  std::vector<double> DL;             // NODES
  std::vector<double> DTH;            // NODES
  std::vector<double> DTV;            // NODES
  int highest_unit = LOADER_HIGHEST_UNIT;
  std::vector<int> ICXNS;             // NJA
  std::vector<double> cln_orientation;  // NCLNNDS
  int error = 0;
  // The file on the network's budget unit (ICLNCB), "" when it saves none:
  // where the packages' network parts and the network's own lists go.
  std::string cln_budget_file_name;

  void allocate(int nlay, int ncol, int nrow, int nja, int nper, int ncln, int nodes);
};

// The network's node arrays (fields 22 and 28): for node i, the grid node
// of its first connection to the grid in record order (0 when it has none;
// a node may have several connections or none, so the connections are not
// paired with the nodes by position) and its orientation.
void copy_network_node_arrays(const cln_network_record& network, loaded_model_arrays& arrays);

// Copies the arrays (single-precision values widened) and, on success,
// releases the simulator (the release table, the list file's closing line,
// the basic state) and closes units 1 to highest_unit. A failure sets
// `error` and returns before the release.
void COPY_MODEL_AND_RELEASE(loaded_model_arrays& arrays);

// Releases every package state, the basic state, the parameter, multiplier
// and zone records, forgets the list unit and the unconnected data files of
// the name file and closes units 1 to 199: the
// end of a load that did not reach COPY_MODEL_AND_RELEASE's release. Safe at
// any point of a load and twice.
void release_loaded_model();

}  // namespace sim
