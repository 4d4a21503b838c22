// The simulator's bundled example (examples/simulator): its files are the
// writer's, the simulator runs it to a normal end as scripts/run-example
// does, and the tracker follows particles through the heads and budgets it
// wrote (examples/simulator_tracking.json, with the grid and start locations
// written here too). To write the files again after a change of the model or
// the particles below:
//   KVTXI_WRITE_EXAMPLE=1 build/tests/apps/apps_tests --gtest_filter=SimulatorExample.*

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/temp_folder.h"
#include "support/framework_files.h"
#include "support/output_reader.h"
#include "support/process_run.h"
#include "support/shapefile_writer.h"
#include "support/simulator_model.h"
#include "support/simulator_outputs.h"

namespace {

const std::string EXAMPLE_FOLDER = KVTXI_SOURCE_DIR "/examples/simulator";

// One layer of 20 rows x 30 columns of 100 m cells, 50 m thick, K 10 m/day
// (T = 500 m2/day). Constant head 100 m along the west column, a river
// (stage 90 m, bottom 85 m, conductance 1000 m2/day) along the east column,
// recharge 0.0005 m/day, two wells. Period 1 is steady (1 day); period 2 is
// transient, 3650 days in 5 steps growing by 1.2, with the wells pumping
// more and less recharge.
sim_test::simulator_model example_model() {
  sim_test::simulator_model m;
  m.name = "example";
  m.input_folder = "../simulator/";
  m.rows = 20;
  m.columns = 30;
  m.delr.assign(30, 100.0);
  m.delc.assign(20, 100.0);
  m.top = 50.0;
  m.bottoms = {0.0};
  m.hk = 10.0;
  m.ss = 1.0e-4;
  m.start_head = 100.0;
  m.hclose = 1.0e-6;
  m.periods = {{1.0, 1, 1.0, true}, {3650.0, 5, 1.2, false}};
  std::vector<sim_test::chd_cell> heads;
  std::vector<sim_test::river_cell> river;
  for (int r = 1; r <= 20; ++r) {
    heads.push_back({1, r, 1, 100.0, 100.0});
    river.push_back({1, r, 30, 90.0, 1000.0, 85.0});
  }
  m.chd = {heads};
  m.riv = {river};
  m.wel = {{{1, 8, 12, -500.0}, {1, 14, 20, -300.0}}, {{1, 8, 12, -800.0}, {1, 14, 20, -600.0}}};
  m.recharge = {5.0e-4, 3.0e-4};
  m.path = true;
  return m;
}

// The well-bore example (examples/simulator_well): three layers of 15 x 15
// cells of 50 m, each 10 m thick, K 5 m/day, constant heads of 100 m along
// the west column and 98 m along the east one (all layers), and a vertical
// well bore through all three layers at row 8, column 8: one network node
// per layer (radius 0.15 m, laminar), each joined to the cell of its layer,
// the top node held at 90 m. One steady period of 10,000 days.
const std::string WELL_FOLDER = KVTXI_SOURCE_DIR "/examples/simulator_well";
sim_test::simulator_model well_model() {
  sim_test::simulator_model m;
  m.name = "well";
  m.input_folder = "../simulator_well/";
  m.layers = 3;
  m.rows = m.columns = 15;
  m.delr.assign(15, 50.0);
  m.delc.assign(15, 50.0);
  m.top = 30.0;
  m.bottoms = {20.0, 10.0, 0.0};
  m.hk = m.vk = 5.0;
  m.start_head = 99.0;
  m.hclose = 1.0e-6;
  m.periods = {{10000.0, 1, 1.0, true}};
  std::vector<sim_test::chd_cell> heads;
  for (int k = 1; k <= 3; ++k)
    for (int r = 1; r <= 15; ++r) {
      heads.push_back({k, r, 1, 100.0, 100.0});
      heads.push_back({k, r, 15, 98.0, 98.0});
    }
  m.chd = {heads};
  m.ibound.assign(3 * 225, 1);
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 15; ++r) m.ibound[static_cast<std::size_t>(k * 225 + r * 15)] = m.ibound[static_cast<std::size_t>(k * 225 + r * 15 + 14)] = -1;
  // One segment of three vertical nodes (bottoms 20, 10, 0), budgets in the
  // grid's file, network heads on unit 52.
  m.cln = "1 -1 50 52 0 0 3 1 GRAVITY 9.81 VISCOSITY 1.0E-6\n"
          "CONSTANT 3\n"
          "1 1 0 10.0 20.0 0.0 1 0\n"
          "2 1 0 10.0 10.0 0.0 1 0\n"
          "3 1 0 10.0 0.0 0.0 1 0\n"
          "1 1 8 8 0 0.0 10.0 1.0 0\n"
          "2 2 8 8 0 0.0 10.0 1.0 0\n"
          "3 3 8 8 0 0.0 10.0 1.0 0\n"
          "1 0.15 1.0\n"
          "INTERNAL 1 (FREE) 0\n-1 1 1\n"
          "INTERNAL 1.0 (FREE) 0\n90.0 90.0 90.0\n";
  m.extra_name_lines = "DATA(BINARY) 52 well_cln.hds\n";
  m.path = true;
  return m;
}
// Its particles, in PID order: layer, row, column of the starting cell
// (centre, mid-depth, time 0).
const std::vector<std::array<int, 3>> WELL_STARTS = {{1, 8, 4}, {2, 8, 4}, {3, 8, 4},
                                                      {2, 4, 8}, {2, 12, 8}, {3, 8, 12}};
// Cell centres: x = 50 c - 25, y = 775 - 50 r (row 1 at the north).
std::vector<sim_test::written_file> well_files(const temp_folder& folder) {
  const sim_test::simulator_model m = well_model();
  auto files = sim_test::simulator_model_files(m);
  files.push_back({"well.gsf", framework_files::gsf_rect_text(3, m.delr, m.delc)});
  std::vector<start_point> points;
  for (const auto& [k, r, c] : WELL_STARTS)
    points.push_back({50.0 * c - 25.0, 775.0 - 50.0 * r, (k - 1) * 225 + (r - 1) * 15 + c, 0.0});
  write_start_locations(folder.file("well_starts"), points);
  for (const char* name : {"well_starts.shp", "well_starts.shx", "well_starts.dbf"})
    files.push_back({name, folder.read(name)});
  return files;
}

// The subsidence example (examples/simulator_subsidence): one confined
// layer of 15 x 15 cells of 50 m, 20 m thick, K 5 m/day, Ss 1e-5 /m,
// constant heads of 100 m along the west and east columns, a well pumping
// 1000 m3/day at row 8, column 8 for 3650 days (15 steps growing by 1.5,
// the first of 4.2 days).
// Every cell holds interbeds of both kinds: no-delay beds (preconsolidation
// head 99 m, elastic and inelastic storage coefficients 5e-5 and 2e-3) and
// two delay beds of 2 m (K 1e-6 m/day, elastic and inelastic specific
// storage 1e-5 and 5e-4 /m, strings of 10 nodes); their storage is saved
// with the flows. While the aquifer compacts, the conductivity of row 8
// falls linearly from 5 to 2.5 m/day over the period (time-variant
// materials).
const std::string SUBSIDENCE_FOLDER = KVTXI_SOURCE_DIR "/examples/simulator_subsidence";
sim_test::simulator_model subsidence_model() {
  sim_test::simulator_model m;
  m.name = "subsidence";
  m.input_folder = "../simulator_subsidence/";
  m.rows = m.columns = 15;
  m.delr.assign(15, 50.0);
  m.delc.assign(15, 50.0);
  m.top = 20.0;
  m.bottoms = {0.0};
  m.hk = m.vk = 5.0;
  m.ss = 1.0e-5;
  m.start_head = 100.0;
  m.hclose = 1.0e-6;
  m.periods = {{3650.0, 15, 1.5, false}};
  std::vector<sim_test::chd_cell> heads;
  m.ibound.assign(225, 1);
  for (int r = 1; r <= 15; ++r)
    for (int c : {1, 15}) {
      heads.push_back({1, r, c, 100.0, 100.0});
      m.ibound[static_cast<std::size_t>((r - 1) * 15 + c - 1)] = -1;
    }
  m.chd = {heads};
  m.wel = {{{1, 8, 8, -1000.0}}};
  m.extra_name_lines = "SUB 60 ../simulator_subsidence/subsidence.sub\n"
                       "TVM 61 ../simulator_subsidence/subsidence.tvm\n";
  m.path = true;
  return m;
}
std::string subsidence_input() {
  return "# Interbeds of both kinds in layer 1, saved on the flow budget's unit 50\n"
         "50 0 1 1 1 10 0.0 0.0 0 0 0\n"
         "1\n"
         "1\n"
         "CONSTANT 2.0\n"                                      // delay beds per cell
         "CONSTANT 99.0\nCONSTANT 5.0E-5\nCONSTANT 2.0E-3\nCONSTANT 0.0\n"  // no-delay
         "1.0E-6 1.0E-5 5.0E-4\n"                              // zone 1
         "CONSTANT 100.0\nCONSTANT 99.0\nCONSTANT 0.0\nCONSTANT 2.0\nCONSTANT 1\n";
}
std::string subsidence_tvm_input() {
  // No change at the start; over period 1 the 15 cells of row 8 go to 2.5.
  std::string tvm = "# Conductivity of row 8 falls linearly over the period\n1 0 0 0 0 0\n0 0 0 0 0\n15 0 0 0 0\n";
  for (int c = 1; c <= 15; ++c) tvm += std::to_string(7 * 15 + c) + " 2.5\n";
  return tvm;
}
// Its particles, in PID order: row and column of the starting cell (centre,
// mid-depth, time 0), 200 m from the well west, east, north and south.
const std::vector<std::array<int, 2>> SUBSIDENCE_STARTS = {{8, 4}, {8, 12}, {4, 8}, {12, 8}};
// Cell centres: x = 50 c - 25, y = 775 - 50 r (row 1 at the north).
std::vector<sim_test::written_file> subsidence_files(const temp_folder& folder) {
  const sim_test::simulator_model m = subsidence_model();
  auto files = sim_test::simulator_model_files(m);
  files.push_back({"subsidence.sub", subsidence_input()});
  files.push_back({"subsidence.tvm", subsidence_tvm_input()});
  files.push_back({"subsidence.gsf", framework_files::gsf_rect_text(1, m.delr, m.delc)});
  std::vector<start_point> points;
  for (const auto& [r, c] : SUBSIDENCE_STARTS) points.push_back({50.0 * c - 25.0, 775.0 - 50.0 * r, (r - 1) * 15 + c, 0.0});
  write_start_locations(folder.file("subsidence_starts"), points);
  for (const char* name : {"subsidence_starts.shp", "subsidence_starts.shx", "subsidence_starts.dbf"})
    files.push_back({name, folder.read(name)});
  return files;
}

// The lake example (examples/simulator_lake): one row of 21 cells of
// 100 m on two layers (BCF). Layer 1 (20 to 10 m) is inactive but for a
// lake in column 11; layer 2 (10 to 0 m) has T 100 m2/day and constant
// heads of 12 m in columns 1 and 21. The lakebed leakance 0.1 /day and the
// vertical leakance 0.01 /day below layer 1 give the lake a conductance of
// 166.67 m2/day to the cell beneath. Evaporation of 1 mm/day from the lake
// (area 1e4 m2) draws Q = 10 m3/day from the aquifer, half from each side,
// in one steady period of 100000 days.
const std::string LAKE_FOLDER = KVTXI_SOURCE_DIR "/examples/simulator_lake";
constexpr double LAKE_EVAPORATION = 0.001, LAKE_AREA = 1.0e4;
sim_test::simulator_model lake_model() {
  sim_test::simulator_model m;
  m.name = "lake";
  m.input_folder = "../simulator_lake/";
  m.flow_package = "BCF6";
  m.layers = 2;
  m.rows = 1;
  m.columns = 21;
  m.delr.assign(21, 100.0);
  m.delc = {100.0};
  m.top = 20.0;
  m.bottoms = {10.0, 0.0};
  m.ibound.assign(42, 0);
  m.start.assign(42, 0.0);
  for (int c = 1; c <= 21; ++c) {
    m.ibound[static_cast<std::size_t>(20 + c)] = c == 1 || c == 21 ? -1 : 1;
    m.start[static_cast<std::size_t>(20 + c)] = 12.0;
  }
  m.hk = 10.0;
  m.vcont = 0.01;
  // The lake stage and the heads beneath it settle together, by about a
  // tenth per outer iteration.
  m.hclose = 1.0e-8;
  m.mxiter = 300;
  m.periods = {{100000.0, 1, 1.0, true}};
  // The lake array of layer 1 is given in full: 1 in column 11 only.
  std::string lake_cells = "INTERNAL 1 (FREE) 0\n", leakance = "INTERNAL 1.0 (FREE) 0\n";
  for (int c = 1; c <= 21; ++c) {
    lake_cells += c == 11 ? "1" : "0";
    leakance += c == 11 ? "0.1" : "0.0";
    lake_cells += c == 21 ? "\n" : " ";
    leakance += c == 21 ? "\n" : " ";
  }
  m.lak = "# One lake over column 11, evaporating; seepage saved on unit 50\n"
          "1 50\n"
          "1.0 200 1.0E-9\n"
          "12.0 10.0 50.0\n"
          "1 1 0\n" +
          lake_cells + "CONSTANT 0\n" + leakance + "CONSTANT 0.0\n" + "0\n" + "0.0 " +
          sim_test::real_text(LAKE_EVAPORATION) + " 0.0 0.0\n";
  // A lake gage with the lake's budget of the step (OUTTYPE 1) on unit 71.
  m.gage = "1\n-1 -71 1\n";
  m.gage_units = {71};
  m.path = true;
  return m;
}
// Its particles: layer 2 of columns 2 and 20, centre, mid-depth, time 0.
const std::vector<int> LAKE_START_COLUMNS = {2, 20};
std::vector<sim_test::written_file> lake_files(const temp_folder& folder) {
  const sim_test::simulator_model m = lake_model();
  auto files = sim_test::simulator_model_files(m);
  files.push_back({"lake.gsf", framework_files::gsf_rect_text(2, m.delr, m.delc)});
  std::vector<start_point> points;
  for (int c : LAKE_START_COLUMNS) points.push_back({100.0 * c - 50.0, 50.0, 21 + c, 0.0});
  write_start_locations(folder.file("lake_starts"), points);
  for (const char* name : {"lake_starts.shp", "lake_starts.shx", "lake_starts.dbf"})
    files.push_back({name, folder.read(name)});
  return files;
}

// The stream example (examples/simulator_stream): one confined layer of
// 11 x 15 cells of 50 m, 20 m thick, K 5 m/day, constant heads of 12 m
// along the west column and 8 m along the east one, steady for 100 years.
// A stream runs
// south along column 8 (segment 1, 11 reaches of 50 m, 5 m wide, Manning's
// n 0.03, 300 m3/day entering at row 1); its bed falls from 11 m to 8.5 m,
// so the north reaches lose water to the aquifer and the south ones gain
// it. At its end a diversion (segment 2, priority 0) asks 40 m3/day east
// along row 11, columns 9 to 12. Bed 1 m thick, K 0.2 m/day. The leakage
// and the flow out of every reach are saved with the flows (unit 50).
const std::string STREAM_FOLDER = KVTXI_SOURCE_DIR "/examples/simulator_stream";
std::string stream_input(int flow_out_unit) {
  std::string sfr = "# A stream losing in the north, gaining in the south, with a diversion\n"
                    "REACHINPUT\n15 2 0 0 1.0 0.0001 50 " + std::to_string(flow_out_unit) + " 1\n";
  for (int r = 1; r <= 11; ++r)
    sfr += "1 " + std::to_string(r) + " 8 1 " + std::to_string(r) + " 50.0 " + sim_test::real_text(11.25 - 0.25 * r) +
           " 0.005 1.0 0.2\n";
  for (int c = 9; c <= 12; ++c)
    sfr += "1 11 " + std::to_string(c) + " 2 " + std::to_string(c - 8) + " 50.0 " + sim_test::real_text(9.3 - 0.1 * c) +
           " 0.002 1.0 0.2\n";
  sfr += "2 0 0\n1 1 0 0 300.0 0.0 0.0 0.0 0.03\n5.0\n5.0\n2 1 0 1 0 40.0 0.0 0.0 0.0 0.03\n2.0\n2.0\n";
  return sfr;
}
sim_test::simulator_model stream_model() {
  sim_test::simulator_model m;
  m.name = "stream";
  m.input_folder = "../simulator_stream/";
  m.rows = 11;
  m.columns = 15;
  m.delr.assign(15, 50.0);
  m.delc.assign(11, 50.0);
  m.top = 20.0;
  m.bottoms = {0.0};
  m.hk = m.vk = 5.0;
  m.start_head = 10.0;
  m.hclose = 1.0e-6;
  // One steady period of 100 years: long enough for every particle to
  // reach the stream.
  m.periods = {{36500.0, 1, 1.0, true}};
  std::vector<sim_test::chd_cell> heads;
  m.ibound.assign(165, 1);
  for (int r = 1; r <= 11; ++r)
    for (int c : {1, 15}) {
      heads.push_back({1, r, c, c == 1 ? 12.0 : 8.0, c == 1 ? 12.0 : 8.0});
      m.ibound[static_cast<std::size_t>((r - 1) * 15 + c - 1)] = -1;
    }
  m.chd = {heads};
  m.sfr = stream_input(-50);
  // Stream gages: the last reach of segment 1 (OUTTYPE 1) on unit 71, the
  // head of the diversion (OUTTYPE 5) on unit 72.
  m.gage = "2\n1 11 71 1\n2 1 72 5\n";
  m.gage_units = {71, 72};
  m.path = true;
  return m;
}
// Its particles, in PID order: row and column of the starting cell (centre,
// mid-depth, time 0), west of the south (gaining) reaches.
const std::vector<std::array<int, 2>> STREAM_STARTS = {{8, 5}, {9, 4}, {10, 6}, {11, 3}};
// Cell centres: x = 50 c - 25, y = 575 - 50 r (row 1 at the north).
std::vector<sim_test::written_file> stream_files(const temp_folder& folder) {
  const sim_test::simulator_model m = stream_model();
  auto files = sim_test::simulator_model_files(m);
  files.push_back({"stream.gsf", framework_files::gsf_rect_text(1, m.delr, m.delc)});
  std::vector<start_point> points;
  for (const auto& [r, c] : STREAM_STARTS) points.push_back({50.0 * c - 25.0, 575.0 - 50.0 * r, (r - 1) * 15 + c, 0.0});
  write_start_locations(folder.file("stream_starts"), points);
  for (const char* name : {"stream_starts.shp", "stream_starts.shx", "stream_starts.dbf"})
    files.push_back({name, folder.read(name)});
  return files;
}

// The simple-stream example (examples/simulator_str): the stream example's
// aquifer (one confined layer of 11 x 15 cells of 50 m, 20 m thick, K 5
// m/day, constant heads of 12 m west and 8 m east, steady for 100 years)
// with simple streams of given stages, each reach's streambed conductance
// 50 m2/day (K 0.2 m/day x 50 m x 5 m over a bed 1 m thick):
//   segment 1, 300 m3/day south along column 8, rows 1 to 6;
//   segment 2, a diversion of 40 m3/day from segment 1, east along row 6,
//   columns 9 to 12;
//   segment 3, a tributary of 50 m3/day from the west along row 7,
//   columns 4 to 7;
//   segment 4, south along column 8, rows 7 to 11, fed by segments 1 and 3.
// The stem's stage falls from 11 m to 8.5 m, so its north reaches lose water
// and its south ones gain it. Leakage is saved on unit 50, the flow out of
// each reach on `flow_out_unit` (0: not saved).
const std::string STR_FOLDER = KVTXI_SOURCE_DIR "/examples/simulator_str";
std::string str_input(int flow_out_unit) {
  std::string str = "# Simple streams: a stem with a tributary from the west and a diversion east\n"
                    "19 4 2 1 0 1.0 50 " + std::to_string(flow_out_unit) + "\n19 0 0\n";
  const auto reach = [&](int row, int column, int segment, int number, double flow, double stage) {
    str += "1 " + std::to_string(row) + " " + std::to_string(column) + " " + std::to_string(segment) + " " +
           std::to_string(number) + " " + sim_test::real_text(flow) + " " + sim_test::real_text(stage) + " 50.0 " +
           sim_test::real_text(stage - 1.5) + " " + sim_test::real_text(stage - 0.5) + "\n";
  };
  for (int r = 1; r <= 6; ++r) reach(r, 8, 1, r, r == 1 ? 300.0 : 0.0, 11.25 - 0.25 * r);
  for (int c = 9; c <= 12; ++c) reach(6, c, 2, c - 8, c == 9 ? 40.0 : 0.0, 9.6 - 0.1 * (c - 8));
  for (int c = 4; c <= 7; ++c) reach(7, c, 3, c - 3, c == 4 ? 50.0 : 0.0, 10.6 - 0.1 * (c - 3));
  for (int r = 7; r <= 11; ++r) reach(r, 8, 4, r - 6, r == 7 ? -1.0 : 0.0, 11.25 - 0.25 * r);
  // Tributaries of segments 1 to 4, then the diversion sources.
  str += "0 0\n0 0\n0 0\n1 3\n0\n1\n0\n0\n";
  return str;
}
sim_test::simulator_model str_model() {
  sim_test::simulator_model m = stream_model();
  m.name = "str";
  m.input_folder = "../simulator_str/";
  m.sfr.clear();
  // Gages watch lakes and streamflow-routing reaches only.
  m.gage.clear();
  m.gage_units.clear();
  m.extra_name_lines = "STR 33 ../simulator_str/str.str\n";
  return m;
}
// Its particles, in PID order: row and column of the starting cell (centre,
// mid-depth, time 0), west of the stem's south reaches.
const std::vector<std::array<int, 2>> STR_STARTS = {{8, 5}, {9, 4}, {10, 6}, {11, 3}};
std::vector<sim_test::written_file> str_files(const temp_folder& folder) {
  const sim_test::simulator_model m = str_model();
  auto files = sim_test::simulator_model_files(m);
  files.push_back({"str.str", str_input(50)});
  files.push_back({"str.gsf", framework_files::gsf_rect_text(1, m.delr, m.delc)});
  std::vector<start_point> points;
  for (const auto& [r, c] : STR_STARTS) points.push_back({50.0 * c - 25.0, 575.0 - 50.0 * r, (r - 1) * 15 + c, 0.0});
  write_start_locations(folder.file("str_starts"), points);
  for (const char* name : {"str_starts.shp", "str_starts.shx", "str_starts.dbf"})
    files.push_back({name, folder.read(name)});
  return files;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Cell outlines of the model for the tracker: x from 0 at the west edge,
// y from 0 at the south edge (row 20), so the centre of row r, column c is
// at x = 100 c - 50, y = 2050 - 100 r.
sim_test::written_file example_grid(const sim_test::simulator_model& m) {
  return {"example.gsf", framework_files::gsf_rect_text(1, m.delr, m.delc)};
}

struct example_start {
  int row, column;
};
// The particles of examples/simulator_tracking.json, in PID order, each at
// the centre of its cell, mid-depth, at time 0.
const std::vector<example_start> EXAMPLE_STARTS = {
    {8, 9},    // 300 m upstream of the well in row 8, column 12
    {14, 17},  // 300 m upstream of the well in row 14, column 20
    {3, 28},   // 200 m from the river column
    {18, 28},  // the same, near the south edge
    {2, 2},    // next to the constant-head column: flows east to the end
    {11, 5},   // mid-model, between the wells' rows: flows east to the end
};

// The start-location shapefile's three files, as the shapefile writer makes
// them (written into `folder`, which must exist).
std::vector<sim_test::written_file> example_start_files(const temp_folder& folder) {
  std::vector<start_point> points;
  for (const example_start& s : EXAMPLE_STARTS)
    points.push_back({100.0 * s.column - 50.0, 2050.0 - 100.0 * s.row, (s.row - 1) * 30 + s.column, 0.0});
  write_start_locations(folder.file("example_starts"), points);
  std::vector<sim_test::written_file> files;
  for (const char* name : {"example_starts.shp", "example_starts.shx", "example_starts.dbf"})
    files.push_back({name, folder.read(name)});
  return files;
}

// A table file carries the date it was written in bytes 1 to 3.
std::string without_table_date(std::string bytes, const std::string& name) {
  if (name.ends_with(".dbf") && bytes.size() > 4) bytes.replace(1, 3, "---");
  return bytes;
}

// Writes the files into `folder` when KVTXI_WRITE_EXAMPLE is set; checks
// that the folder holds them.
void expect_example_files(const std::string& folder, const std::vector<sim_test::written_file>& files) {
  if (std::getenv("KVTXI_WRITE_EXAMPLE") != nullptr) {
    std::filesystem::create_directories(folder);
    for (const auto& f : files) std::ofstream(folder + "/" + f.name, std::ios::binary) << f.content;
  }
  for (const auto& f : files)
    EXPECT_TRUE(without_table_date(read_file(folder + "/" + f.name), f.name) ==
                without_table_date(f.content, f.name))
        << f.name << " differs from the writer's; regenerate with KVTXI_WRITE_EXAMPLE=1";
}

// An example laid out as scripts/run-example finds it: its folder under
// `name` beside an empty "out" and its tracker input `name`_tracking.json;
// returns the command prefix that runs in "out".
std::string lay_out_example(const temp_folder& folder, const std::string& source, const std::string& name) {
  std::filesystem::create_directories(folder.path() / "out");
  std::filesystem::copy(source, folder.path() / name);
  std::filesystem::copy_file(KVTXI_SOURCE_DIR "/examples/" + name + "_tracking.json",
                             folder.path() / (name + "_tracking.json"));
  return "cd '" + (folder.path() / "out").string() + "' && ";
}

// Every particle ended, before the model's end, in a cell whose stream
// leakage (node, value) is negative (the stream gains there), taken by it.
void expect_ends_in_gaining_reaches(const output_file_contents& ends,
                                    const std::vector<std::pair<int, double>>& leakage, double model_end) {
  for (std::size_t i = 0; i < ends.records.size(); ++i) {
    const int cell = ends.integer(i, "CELLID");
    double leak = 0.0;
    for (const auto& [n, q] : leakage)
      if (n == cell) leak = q;
    EXPECT_LT(leak, 0.0) << "cell " << cell << "\n" << ends.to_text();
    EXPECT_EQ(ends.text(i, "PTERM"), "Internal sink/source: {STREAM LEAKAGE}") << ends.to_text();
    EXPECT_GT(ends.real(i, "PTIME"), 0.0);
    EXPECT_LT(ends.real(i, "PTIME"), model_end);
  }
}

TEST(SimulatorExample, FilesAreThoseOfTheWriter) {
  const sim_test::simulator_model m = example_model();
  auto files = sim_test::simulator_model_files(m);
  files.push_back(example_grid(m));
  temp_folder made;
  for (auto& f : example_start_files(made)) files.push_back(std::move(f));
  expect_example_files(EXAMPLE_FOLDER, files);
}

TEST(SimulatorExample, WellBoreFilesAreThoseOfTheWriter) {
  temp_folder made;
  expect_example_files(WELL_FOLDER, well_files(made));
}

TEST(SimulatorExample, SubsidenceFilesAreThoseOfTheWriter) {
  temp_folder made;
  expect_example_files(SUBSIDENCE_FOLDER, subsidence_files(made));
}

TEST(SimulatorExample, LakeFilesAreThoseOfTheWriter) {
  temp_folder made;
  expect_example_files(LAKE_FOLDER, lake_files(made));
}

// The lake example's runs in scripts/run-example: the lake takes its
// evaporation from the aquifer, half from each constant head, and the
// particles end in the cell beneath the lake, which they reach no earlier
// than the uniform flow of Q / 2 through layer 2 (porosity 0.25, 10 m thick,
// 100 m wide) brings them to its face, 850 m away.
TEST(SimulatorExample, LakeExampleGainsFromTheAquiferAndItsParticlesEndBeneathIt) {
  temp_folder folder;
  const std::string in_out = lay_out_example(folder, LAKE_FOLDER, "simulator_lake");
  const auto simulator =
      sim_test::run_command(in_out + "'" KVTXI_SIMULATOR_EXE "' ../simulator_lake/lake.nam < /dev/null 2>&1");
  ASSERT_EQ(simulator.status, 0) << simulator.out;
  const sim_test::simulator_outputs out(folder.file("out/lake.hds"), folder.file("out/lake.cbb"), 1, 21);
  ASSERT_TRUE(out.error.empty()) << out.error;
  const double q = LAKE_EVAPORATION * LAKE_AREA;
  double seepage = 0.0;
  for (const auto& e : out.budget_list(1, 1, "LAKE  SEEPAGE")) seepage += e.second;
  EXPECT_NEAR(seepage, -q, 1e-6 * q);
  // Ten links of T = 100 carry Q / 2 from the held head to column 11.
  const std::vector<double> heads = out.heads(1, 1);
  ASSERT_EQ(heads.size(), 42u);
  EXPECT_NEAR(heads[21 + 10], 12.0 - 10 * (q / 2) / 100.0, 1e-5);
  // The lake cell holds the stage: C (h - s) = Q.
  EXPECT_NEAR(heads[10], heads[31] - q / (1.0 / (1.0 / 1000.0 + 0.5 / 100.0)), 1e-5);
  // The gage: the initial line, then the step's at its end, with the stage
  // the lake cell holds and the evaporation Q over the period.
  const auto gage = sim_test::gage_file_values(folder.file("out/lake.gage71"));
  ASSERT_EQ(gage.size(), 2u);
  ASSERT_EQ(gage[1].size(), 14u);
  EXPECT_EQ(gage[1][0], 100000.0);
  EXPECT_NEAR(gage[1][1], heads[10], 1e-6);
  EXPECT_NEAR(gage[1][4], q * 100000.0, 1e-6 * q * 100000.0);
  const auto tracker =
      sim_test::run_command(in_out + "'" KVTXI_TRACKER_EXE "' ../simulator_lake_tracking.json < /dev/null 2>&1");
  ASSERT_EQ(tracker.status, 0) << tracker.out << folder.read("out/KVTXI.log");
  const output_file_contents ends = read_output_file(folder.file("out/lake_endpoints_ENDPOINT.bin"));
  ASSERT_EQ(ends.records.size(), LAKE_START_COLUMNS.size()) << ends.to_text();
  const double arrival = 850.0 * 0.25 * 10.0 * 100.0 / (q / 2);
  for (std::size_t i = 0; i < ends.records.size(); ++i) {
    EXPECT_EQ(ends.integer(i, "CELLID"), 21 + 11) << ends.to_text();
    EXPECT_GE(ends.real(i, "PTIME"), arrival * (1.0 - 1e-6)) << ends.to_text();
    EXPECT_LT(ends.real(i, "PTIME"), 100000.0) << ends.to_text();
  }
}

TEST(SimulatorExample, StreamFilesAreThoseOfTheWriter) {
  temp_folder made;
  expect_example_files(STREAM_FOLDER, stream_files(made));
}

// The last two runs of scripts/run-example: the simulator on the stream
// example, then the tracker through its heads and budgets. The north
// reaches lose water and the south ones gain it; the particles west of the
// south reaches end in gaining reaches' cells. The flow carried out of each
// reach, saved in the same budget file, changes nothing: without those
// records the particles end in the same places at the same times.
TEST(SimulatorExample, StreamExampleGainsAndLosesAndItsParticlesEndInGainingReaches) {
  std::string first_ends;
  for (const int flow_out_unit : {-50, 0}) {
    SCOPED_TRACE(flow_out_unit);
    temp_folder folder;
    const std::string in_out = lay_out_example(folder, STREAM_FOLDER, "simulator_stream");
    if (flow_out_unit == 0)
      std::ofstream(folder.file("simulator_stream/stream.sfr"), std::ios::binary) << stream_input(0);
    const auto simulator = sim_test::run_command(
        in_out + "'" KVTXI_SIMULATOR_EXE "' ../simulator_stream/stream.nam < /dev/null 2>&1");
    ASSERT_EQ(simulator.status, 0) << simulator.out;
    const sim_test::simulator_outputs out(folder.file("out/stream.hds"), folder.file("out/stream.cbb"), 1, 165);
    ASSERT_TRUE(out.error.empty()) << out.error;
    const auto leakage = out.budget_list(1, 1, "STREAM LEAKAGE");
    ASSERT_EQ(leakage.size(), 15u);
    // Positive leakage leaves the stream: the first reach loses, the last
    // of segment 1 gains.
    EXPECT_GT(leakage.front().second, 0.0);
    EXPECT_LT(leakage[10].second, 0.0);
    const std::vector<std::string> texts = out.budget_texts(1, 1);
    const bool saved = std::find(texts.begin(), texts.end(), "STREAMFLOW OUT") != texts.end();
    EXPECT_EQ(saved, flow_out_unit != 0);
    if (saved) {
      const auto flow = out.budget_list(1, 1, "STREAMFLOW OUT");
      ASSERT_EQ(flow.size(), 15u);
      // The gage on the last reach of segment 1 (cell 158) writes its flow
      // out. The stream has lost most of its water by then, less than the
      // 40 the diversion asks: the diversion's gage shows the 40 asked and
      // all of segment 1's outflow taken, which is all the flow there was
      // (segment 1 passes nothing on).
      const auto last_reach = sim_test::gage_file_values(folder.file("out/stream.gage71"));
      ASSERT_EQ(last_reach.size(), 1u);
      ASSERT_EQ(last_reach[0].size(), 9u);
      EXPECT_EQ(last_reach[0][0], 36500.0);
      EXPECT_EQ(flow[10].first, 158);
      EXPECT_NEAR(last_reach[0][2], flow[10].second, 1e-6 * flow[10].second);
      const auto diversion = sim_test::gage_file_values(folder.file("out/stream.gage72"));
      ASSERT_EQ(diversion.size(), 1u);
      ASSERT_EQ(diversion[0].size(), 5u);
      EXPECT_NEAR(diversion[0][2], 40.0, 1e-5);
      EXPECT_LT(flow[10].second, 40.0);
      EXPECT_NEAR(diversion[0][3], flow[10].second, 1e-6 * flow[10].second);
      EXPECT_EQ(diversion[0][4], diversion[0][3]);
    }
    const auto tracker = sim_test::run_command(
        in_out + "'" KVTXI_TRACKER_EXE "' ../simulator_stream_tracking.json < /dev/null 2>&1");
    ASSERT_EQ(tracker.status, 0) << tracker.out << folder.read("out/KVTXI.log");
    const output_file_contents ends = read_output_file(folder.file("out/stream_endpoints_ENDPOINT.bin"));
    ASSERT_EQ(ends.records.size(), STREAM_STARTS.size()) << ends.to_text();
    expect_ends_in_gaining_reaches(ends, leakage, 36500.0);
    for (std::size_t i = 0; i < ends.records.size(); ++i)
      EXPECT_EQ((ends.integer(i, "CELLID") - 1) % 15 + 1, 8) << ends.to_text();  // the stream's column
    if (flow_out_unit == -50) {
      first_ends = ends.to_text();
    } else {
      EXPECT_EQ(ends.to_text(), first_ends);
    }
  }
}

TEST(SimulatorExample, StrFilesAreThoseOfTheWriter) {
  temp_folder made;
  expect_example_files(STR_FOLDER, str_files(made));
}

// The simple-stream runs of scripts/run-example: the simulator on the
// example, then the tracker through its heads and budgets. All the water
// that enters the streams (300 + 50) leaves them as leakage or at the two
// ends, the diversion's and the stem's; the particles end in cells of
// gaining reaches. The flow out of each reach, saved in the same budget
// file, is routing along the stream: without those records the particles
// end in the same places at the same times.
TEST(SimulatorExample, StrExampleRoutesItsStreamsAndItsParticlesEndInGainingReaches) {
  std::string first_ends;
  for (const int flow_out_unit : {50, 0}) {
    SCOPED_TRACE(flow_out_unit);
    temp_folder folder;
    const std::string in_out = lay_out_example(folder, STR_FOLDER, "simulator_str");
    if (flow_out_unit == 0)
      std::ofstream(folder.file("simulator_str/str.str"), std::ios::binary) << str_input(0);
    const auto simulator =
        sim_test::run_command(in_out + "'" KVTXI_SIMULATOR_EXE "' ../simulator_str/str.nam < /dev/null 2>&1");
    ASSERT_EQ(simulator.status, 0) << simulator.out;
    const sim_test::simulator_outputs out(folder.file("out/str.hds"), folder.file("out/str.cbb"), 1, 165);
    ASSERT_TRUE(out.error.empty()) << out.error;
    const auto leakage = out.budget_list(1, 1, "STREAM LEAKAGE");
    ASSERT_EQ(leakage.size(), 19u);
    // Positive leakage leaves the stream: the stem's first reach loses, its
    // last gains.
    EXPECT_GT(leakage.front().second, 0.0);
    EXPECT_LT(leakage.back().second, 0.0);
    const std::vector<std::string> texts = out.budget_texts(1, 1);
    const bool saved = std::find(texts.begin(), texts.end(), "STREAM FLOW OUT") != texts.end();
    EXPECT_EQ(saved, flow_out_unit != 0);
    if (saved) {
      const auto flow_out = out.budget_list(1, 1, "STREAM FLOW OUT");
      ASSERT_EQ(flow_out.size(), 19u);
      double lost = 0.0;
      for (const auto& e : leakage) lost += e.second;
      // Rows 10 and 19: the diversion's last reach and the stem's.
      EXPECT_NEAR(350.0, lost + flow_out[9].second + flow_out[18].second, 1e-3);
    }
    const auto tracker =
        sim_test::run_command(in_out + "'" KVTXI_TRACKER_EXE "' ../simulator_str_tracking.json < /dev/null 2>&1");
    ASSERT_EQ(tracker.status, 0) << tracker.out << folder.read("out/KVTXI.log");
    const output_file_contents ends = read_output_file(folder.file("out/str_endpoints_ENDPOINT.bin"));
    ASSERT_EQ(ends.records.size(), STR_STARTS.size()) << ends.to_text();
    expect_ends_in_gaining_reaches(ends, leakage, 36500.0);
    if (flow_out_unit == 50) {
      first_ends = ends.to_text();
    } else {
      EXPECT_EQ(ends.to_text(), first_ends);
    }
  }
}

// The last two runs of scripts/run-example: the simulator on the subsidence
// example, then the tracker through its heads and budgets, whose storage
// includes the interbeds'. The aquifer and its interbeds release water as
// the heads fall, so the budget's storage terms together equal the pumping
// once the constant heads' share is taken out, and every particle ends in
// the well's cell.
TEST(SimulatorExample, SubsidenceExampleCompactsAndItsParticlesEndInTheWell) {
  temp_folder folder;
  const std::string in_out = lay_out_example(folder, SUBSIDENCE_FOLDER, "simulator_subsidence");
  const auto simulator = sim_test::run_command(
      in_out + "'" KVTXI_SIMULATOR_EXE "' ../simulator_subsidence/subsidence.nam < /dev/null 2>&1");
  ASSERT_EQ(simulator.status, 0) << simulator.out;
  const sim_test::simulator_outputs out(folder.file("out/subsidence.hds"), folder.file("out/subsidence.cbb"), 1,
                                        225);
  ASSERT_TRUE(out.error.empty()) << out.error;
  for (int step : {1, 15}) {
    SCOPED_TRACE("step " + std::to_string(step));
    double storage = 0.0, interbeds = 0.0, delayed = 0.0, fixed = 0.0;
    for (double q : out.budget_array(1, step, "STORAGE")) storage += q;
    for (double q : out.budget_array(1, step, "INST. IB STORAGE")) interbeds += q;
    for (double q : out.budget_array(1, step, "DELAY IB STORAGE")) delayed += q;
    for (const auto& e : out.budget_list(1, step, "CONSTANT HEAD")) fixed += e.second;
    // Both kinds of interbed release water while the heads fall.
    EXPECT_GT(interbeds, 0.0);
    EXPECT_GT(delayed, 0.0);
    EXPECT_NEAR(storage + interbeds + delayed + fixed, 1000.0, 1e-2);
  }
  const auto tracker = sim_test::run_command(
      in_out + "'" KVTXI_TRACKER_EXE "' ../simulator_subsidence_tracking.json < /dev/null 2>&1");
  ASSERT_EQ(tracker.status, 0) << tracker.out << folder.read("out/KVTXI.log");
  const output_file_contents ends = read_output_file(folder.file("out/subsidence_endpoints_ENDPOINT.bin"));
  ASSERT_EQ(ends.records.size(), SUBSIDENCE_STARTS.size()) << ends.to_text();
  for (std::size_t i = 0; i < ends.records.size(); ++i) {
    EXPECT_EQ(ends.integer(i, "CELLID"), 7 * 15 + 8) << ends.to_text();
    EXPECT_EQ(ends.text(i, "PTERM"), "Internal sink/source: {WELLS}") << ends.to_text();
    EXPECT_GT(ends.real(i, "PTIME"), 0.0);
    EXPECT_LT(ends.real(i, "PTIME"), 3650.0);
  }
}

// The fourth and fifth runs of scripts/run-example: the simulator on the
// well-bore example, then the tracker through its heads and budgets. Every
// particle ends in one of the bore's three cells, taken by the network as a
// well, the bore's pull being far stronger than the regional flow.
TEST(SimulatorExample, TrackerEndsTheWellBoreParticlesInTheBore) {
  temp_folder folder;
  const std::string in_out = lay_out_example(folder, WELL_FOLDER, "simulator_well");
  const auto simulator =
      sim_test::run_command(in_out + "'" KVTXI_SIMULATOR_EXE "' ../simulator_well/well.nam < /dev/null 2>&1");
  ASSERT_EQ(simulator.status, 0) << simulator.out;
  const auto tracker =
      sim_test::run_command(in_out + "'" KVTXI_TRACKER_EXE "' ../simulator_well_tracking.json < /dev/null 2>&1");
  ASSERT_EQ(tracker.status, 0) << tracker.out << folder.read("out/KVTXI.log");
  const output_file_contents ends = read_output_file(folder.file("out/well_endpoints_ENDPOINT.bin"));
  ASSERT_EQ(ends.records.size(), WELL_STARTS.size()) << ends.to_text();
  for (std::size_t i = 0; i < ends.records.size(); ++i) {
    const int cell = ends.integer(i, "CELLID");
    EXPECT_EQ((cell - 1) % 225, 7 * 15 + 7) << ends.to_text();  // row 8, column 8 of its layer
    EXPECT_EQ(ends.text(i, "PTERM"), "Internal well: {CLN}") << ends.to_text();
    EXPECT_GT(ends.real(i, "PTIME"), 0.0);
    EXPECT_LT(ends.real(i, "PTIME"), 10000.0);
  }
}

TEST(SimulatorExample, RunsToNormalTermination) {
  temp_folder folder;
  std::filesystem::create_directories(folder.path() / "out");
  std::filesystem::create_directory_symlink(EXAMPLE_FOLDER, folder.path() / "simulator");
  const auto r = sim_test::run_command("cd '" + (folder.path() / "out").string() + "' && '" KVTXI_SIMULATOR_EXE
                                       "' ../simulator/example.nam < /dev/null 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" Normal termination of simulation\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" Solving:  Stress period:     2    Time step:     5"), std::string::npos);
  const sim_test::simulator_outputs out(folder.file("out/example.hds"), folder.file("out/example.cbb"), 2, 600);
  ASSERT_TRUE(out.error.empty()) << out.error;
  // Water comes in at the west edge and from recharge; heads stay between
  // the river's stage and a little above the constant heads.
  for (double h : out.heads(2, 5)) {
    EXPECT_GT(h, 80.0);
    EXPECT_LT(h, 110.0);
  }
  EXPECT_EQ(out.budget_list(2, 5, "WELLS").size(), 2u);
  EXPECT_EQ(out.budget_list(1, 1, "RIVER LEAKAGE").size(), 20u);
}

// The bundled example solved with the XMD solver, each preset and two
// settings lines, against its own PCGU run: every saved head within HCLOSE
// (plus the one unit in the last place that saving in single precision may
// add to a smaller difference).
TEST(SimulatorExample, XmdSolverAgreesWithPcguWithinTheHeadClosure) {
  auto run = [](const std::string& sms) {
    sim_test::simulator_model m = example_model();
    m.input_folder.clear();
    m.path = false;
    m.sms = sms;  // empty: the example's own PCGU settings
    temp_folder folder;
    sim_test::write_simulator_model(m, folder.path().string());
    const auto r = sim_test::run_command("cd '" + folder.path().string() + "' && '" KVTXI_SIMULATOR_EXE
                                         "' example.nam < /dev/null 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    const sim_test::simulator_outputs out(folder.file("example.hds"), folder.file("example.cbb"), 2, 600);
    EXPECT_TRUE(out.error.empty()) << out.error;
    std::vector<std::vector<double>> heads;
    if (out.error.empty()) {
      heads.push_back(out.heads(1, 1));
      for (int step = 1; step <= 5; ++step) heads.push_back(out.heads(2, step));
    }
    return heads;
  };
  const auto pcgu = run("");
  ASSERT_EQ(pcgu.size(), 6u);
  const double hclose = example_model().hclose;
  struct xmd_case {
    const char* what;
    std::string sms_head;  // the preset line, or empty
    std::string xmd_line;  // after the main line, or empty
  };
  const xmd_case cases[] = {
      {"SIMPLE", "SIMPLE\n", ""},
      {"MODERATE", "MODERATE\n", ""},
      {"COMPLEX", "COMPLEX\n", ""},
      {"CG, model order, level 0", "", "0 0 0 0 0 0.0 0 0.0\n"},
      {"ORTHOMIN, RCM, reduced, drop tolerance", "", "1 1 1 5 1 1.0E-12 1 1.0E-3\n"},
  };
  // The main line: HCLOSE, HICLOSE = HCLOSE / 100, MXITER, ITER1, IPRSMS,
  // NONLINMETH, LINMETH 1.
  const std::string main_line = sim_test::real_text(hclose) + " " + sim_test::real_text(hclose / 100.0) +
                                " 100 500 0 0 1\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto heads = run(c.sms_head + main_line + c.xmd_line);
    ASSERT_EQ(heads.size(), pcgu.size());
    for (std::size_t s = 0; s < heads.size(); ++s) {
      ASSERT_EQ(heads[s].size(), pcgu[s].size());
      for (std::size_t i = 0; i < heads[s].size(); ++i) {
        const auto saved = static_cast<float>(pcgu[s][i]);
        const double ulp = std::nextafter(saved, 1e30f) - saved;
        EXPECT_NEAR(heads[s][i], pcgu[s][i], hclose + ulp) << "save " << s << " cell " << i + 1;
      }
    }
  }
}

// The third run of scripts/run-example: the simulator writes the heads and
// budgets in out/, then the tracker follows the six particles through them.
// Each ends where the model sends it: in its well's cell, in the river
// column or, still moving east, at the model's end.
TEST(SimulatorExample, TrackerFollowsParticlesThroughTheSimulatorOutputs) {
  temp_folder folder;
  std::filesystem::create_directories(folder.path() / "out");
  std::filesystem::copy(EXAMPLE_FOLDER, folder.path() / "simulator");
  std::filesystem::copy_file(KVTXI_SOURCE_DIR "/examples/simulator_tracking.json",
                             folder.path() / "simulator_tracking.json");
  const std::string in_out = "cd '" + (folder.path() / "out").string() + "' && ";
  const auto simulator =
      sim_test::run_command(in_out + "'" KVTXI_SIMULATOR_EXE "' ../simulator/example.nam < /dev/null 2>&1");
  ASSERT_EQ(simulator.status, 0) << simulator.out;
  const auto tracker =
      sim_test::run_command(in_out + "'" KVTXI_TRACKER_EXE "' ../simulator_tracking.json < /dev/null 2>&1");
  EXPECT_EQ(tracker.status, 0) << tracker.out << folder.read("out/KVTXI.log");
  EXPECT_NE(tracker.out.find("Normal termination of kor-VANTEXI."), std::string::npos) << tracker.out;
  EXPECT_NE(tracker.out.find("Successfully read/pre-processed FLOW MODEL input files."), std::string::npos);

  // Period 1 (1 day) and period 2 (3650 days).
  constexpr double model_end = 3651.0;
  const std::string well = "Internal sink/source: {WELLS}", river = "Internal sink/source: {RIVER LEAKAGE}";
  struct ending {
    std::string status;  // empty: still moving at the model's end
    int row, column;     // of the capturing cell; 0: any
  };
  // In PID order, as EXAMPLE_STARTS.
  const std::vector<ending> expected = {{well, 8, 12}, {well, 14, 20}, {river, 3, 30},
                                        {river, 18, 30}, {"", 0, 0},   {"", 0, 0}};
  ASSERT_EQ(expected.size(), EXAMPLE_STARTS.size());

  // The endpoint file holds each particle once; the pathline file's last
  // point of a particle is its end.
  const output_file_contents ends = read_output_file(folder.file("out/simulator_endpoints_ENDPOINT.bin"));
  const output_file_contents lines = read_output_file(folder.file("out/simulator_forward_PATHLINE.bin"));
  std::map<int, std::size_t> end_of, line_end_of;
  for (std::size_t i = 0; i < ends.records.size(); ++i) end_of[ends.integer(i, "PID")] = i;
  for (std::size_t i = 0; i < lines.records.size(); ++i) line_end_of[lines.integer(i, "PID")] = i;
  ASSERT_EQ(ends.records.size(), expected.size()) << ends.to_text();
  ASSERT_EQ(end_of.size(), expected.size()) << ends.to_text();
  ASSERT_EQ(line_end_of.size(), expected.size());

  for (const auto* file : {&ends, &lines}) {
    const auto& last = file == &ends ? end_of : line_end_of;
    for (int pid = 1; pid <= static_cast<int>(expected.size()); ++pid) {
      SCOPED_TRACE((file == &ends ? "endpoint, particle " : "pathline, particle ") + std::to_string(pid));
      ASSERT_TRUE(last.contains(pid));
      const std::size_t i = last.at(pid);
      const ending& e = expected[pid - 1];
      const example_start& start = EXAMPLE_STARTS[pid - 1];
      const double x = file->real(i, "PX"), y = file->real(i, "PY"), t = file->real(i, "PTIME");
      // Inside the model, east of the start (the water flows east
      // everywhere), and in the cell the position is in.
      EXPECT_GT(x, 100.0 * start.column - 50.0);
      EXPECT_LT(x, 3000.0);
      EXPECT_GT(y, 0.0);
      EXPECT_LT(y, 2000.0);
      const int row = 20 - static_cast<int>(y / 100.0), column = static_cast<int>(x / 100.0) + 1;
      EXPECT_EQ(file->integer(i, "CELLID"), (row - 1) * 30 + column);
      if (e.status.empty()) {
        EXPECT_EQ(file->text(i, "PTERM"), "Interim");
        EXPECT_DOUBLE_EQ(t, model_end);
      } else {
        EXPECT_EQ(file->text(i, "PTERM"), e.status);
        EXPECT_EQ(row, e.row);
        EXPECT_EQ(column, e.column);
        EXPECT_GT(t, 0.0);
        EXPECT_LT(t, model_end);
      }
    }
  }
}

}  // namespace
