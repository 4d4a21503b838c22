#pragma once

// Writes small models of the stand-alone simulator: a name file over a basic
// file, a layered discretization, LPF or BCF, output control (compact
// budgets, heads and budgets saved every step), SMS with PCGU, and optional
// CHD, WEL, RIV, RCH, LAK, SFR, GAGE and PATH files.
//
//   sim_test::simulator_model m;
//   m.rows = 1; m.columns = 50;
//   m.ibound.assign(50, 1); m.ibound.front() = m.ibound.back() = -1;
//   m.chd = {{{1, 1, 1, 10.0, 10.0}, {1, 1, 50, 0.0, 0.0}}};
//   sim_test::write_simulator_model(m, folder);   // folder/m.nam and the rest
//
// Heads are saved on unit 51 ("m.hds"), budgets on unit 50 ("m.cbb").
// Every real is written with 17 significant digits so that the simulator
// reads exactly the value given here (then rounds single-precision inputs).

#include <array>
#include <string>
#include <vector>

namespace sim_test {

struct simulator_period {
  double length = 1.0;
  int steps = 1;
  double multiplier = 1.0;
  bool steady = true;
};

struct chd_cell {
  int layer, row, column;
  double start_head, end_head;
};
struct well_cell {
  int layer, row, column;
  double rate;
};
struct river_cell {
  int layer, row, column;
  double stage, conductance, bottom;
};

struct simulator_model {
  std::string name = "m";
  // Written before the input files' names in the name file (the outputs,
  // heads and budgets, go to the folder the simulator runs in).
  std::string input_folder;
  int layers = 1, rows = 1, columns = 1;
  std::vector<double> delr;  // per column; empty: all 1
  std::vector<double> delc;  // per row; empty: all 1
  double top = 10.0;
  std::vector<double> bottoms;  // per layer; empty: layer k spans 10 below the one above
  std::vector<simulator_period> periods = {simulator_period{}};
  std::vector<int> ibound;     // per cell (layer, row, column order); empty: all 1
  std::vector<double> start;   // per cell; empty: all start_head
  double start_head = 0.0;
  // Flow properties: "LPF", or "BCF6" with confined layers (LAYCON 0) of
  // transmissivity hk x thickness, primary storage ss x thickness in
  // transient models, and the vertical leakance `vcont` below each layer
  // but the last (lakes need BCF).
  std::string flow_package = "LPF";
  double hk = 1.0, vk = 1.0, ss = 1.0e-5, sy = 0.1;
  double vcont = 1.0;
  int layer_type = 0;  // LAYTYP / LAYCON of every layer
  std::vector<int> layer_types;  // LPF: per layer in place of layer_type
  // Solver.
  double hclose = 1.0e-9;
  int mxiter = 100;
  int inner_iterations = 500;
  std::string pcgu = "CG 2 0 0 1.0E-11";  // CG with ILU0
  // Stresses per period; a period beyond a list's end reuses the last one
  // (-1 in the file); an empty list leaves the package out.
  std::vector<std::vector<chd_cell>> chd;
  std::vector<std::vector<well_cell>> wel;
  std::vector<std::vector<river_cell>> riv;
  std::vector<double> recharge;  // uniform rate per period
  bool path = false;              // a PATH file with porosity 0.25
  double porosity = 0.25;
  // Budget and head output every step; "PRINT BUDGET" in the list file too.
  bool print_budget = true;
  // The whole output-control file in place of the one above (e.g. with
  // adaptive time stepping); heads are still to go to unit 51.
  std::string oc;
  // The whole SMS file in place of the one made from the settings above
  // (e.g. Newton iterations).
  std::string sms;
  // A connected-linear-network file as given ("CLN 24 m.cln"), and further
  // name-file lines (e.g. DATA(BINARY) units for the network's heads).
  std::string cln;
  // A lake file as given ("LAK 25 m.lak"; its budget unit 50 is m.cbb).
  std::string lak;
  // A streamflow-routing file's text, written as "m.sfr" on unit 60.
  std::string sfr;
  // A BCT transport file as given (unit 26), and a prescribed-concentration
  // file as given (unit 27; read only with transport).
  std::string bct;
  // A dual-porosity flow file's text ("m.dpf", unit 62) and a density-
  // dependent flow file's ("m.ddf", unit 63).
  std::string dpf;
  std::string ddf;
  std::string pcb;
  // A dual-porosity transport file's text ("m.dpt", unit 65; read only with
  // transport).
  std::string dpt;
  // A gage file's text, written as "m.gage" on unit 64, and the gages'
  // output files, each named "m.gage<unit>" on its unit.
  std::string gage;
  std::vector<int> gage_units;
  std::string extra_name_lines;
};

struct written_file {
  std::string name;
  std::string content;
};

// The model's files, name file first.
std::vector<written_file> simulator_model_files(const simulator_model& m);

// Writes them into `folder` (which must exist).
void write_simulator_model(const simulator_model& m, const std::string& folder);

// A real as the files hold it (17 significant digits).
std::string real_text(double value);

// The numbers on each data line of a gage's output file: every line but
// the quoted ones of its head (identification, diversion note, columns).
std::vector<std::vector<double>> gage_file_values(const std::string& path);

}  // namespace sim_test
