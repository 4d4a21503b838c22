#pragma once
// The small valid models that several targets and the seeds start from.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "loader/quarlen_fixture.h"
#include "model_folder.h"
#include "support/basic_input_run.h"
#include "support/framework_files.h"
#include "support/simulator_model.h"

namespace fuzz {

// A one-row model of ten cells and three time steps (the test writers'
// uniform model), written once into the scratch folder's "model/".
inline const std::string& uniform_model_folder() {
  static const std::string folder = [] {
    const std::string dir = (scratch() / "model").string();
    std::filesystem::create_directories(dir);
    framework_files::write_uniform_model(dir, {});
    return dir;
  }();
  return folder;
}

// A QUARLEN-ZEB model of the loader tests' writer: two layers of 3 x 4
// cells between two constant-head columns, one stress period of two steps,
// and a well list (node 6) that shares the grid's budget file. Targets that
// use it link tests/loader/quarlen_fixture.cpp.
inline quarlen_fixture::model quarlen_timing_model() {
  quarlen_fixture::model m;
  m.nlay = 2;
  m.nrow = 3;
  m.ncol = 4;
  m.periods = {{10.0, 2, 1.0}};
  m.extra_name_lines = {"WEL 27 model.wel"};
  m.extra_files = {{"model.wel", "1 50\n1\n1 2 2 -1.0\n"}};
  m.extra_budget_lists = {{"           WELLS", {{6, -1.0}}}};
  return m;
}

// The files of a 1 x 3 x 3 simulator model whose name file lists the basic
// package, the discretization and the boundary packages WEL (unit 12), RIV
// (14), CHD (16) and RCH (18), each with one entry in period 1.
inline const std::vector<sim_test::fixture_file>& small_model_files() {
  static const std::vector<sim_test::fixture_file> files = {
      {"model.nam", "LIST 7 model.lst\nBAS6 8 model.bas\nDIS 9 model.dis\nWEL 12 m.wel\nRIV 14 m.riv\nCHD 16 m.chd\n"
                    "RCH 18 m.rch\n"},
      {"model.bas", "# one layer\nFREE\nCONSTANT 1\n-999.0\nCONSTANT 3.0\n"},
      {"model.dis", "1 3 3 1 4 2\n0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 10.0\nCONSTANT 0.0\n10.0 4 1.0 TR\n"},
      {"m.wel", "3 0 AUTOFLOWREDUCE\n1 0\n1 3 1 -100.0\n"},
      {"m.riv", "3 0\n1\n1 3 3 5.0 2.0 4.0\n"},
      {"m.chd", "3\n1\n1 1 3 5.0 7.0\n"},
      {"m.rch", "1 0\n1\nCONSTANT 0.25\n"},
  };
  return files;
}

// Streamflow-routing files added to a one-layer 3 x 3 model (top 10, bottom
// 0) of two stress periods, read through the spare "SFRT" row: each seed's
// name-file lines and files. Reaches lie along row 2.
struct stream_seed {
  const char* name;
  std::string name_lines;
  std::vector<sim_test::fixture_file> files;
};

inline const std::vector<stream_seed>& stream_input_seeds() {
  static const std::string reaches = "1 2 1 1 1 100.0\n1 2 2 1 2 100.0\n1 2 3 2 1 50.0\n";
  static const std::string icalc1_ends = "2.0 1.0 9.5 10.0\n1.0 1.0 8.0 20.0\n";
  static const std::vector<stream_seed> seeds = {
      {"sfr_icalc1", "SFRT 47 m.sfr\n",
       {{"m.sfr", "# two segments\n3 2 0 0 1.0 0.0001 0 0\n" + reaches + "2 0 0\n1 1 2 0 5.0 1.0 0.0 0.0 0.03\n" +
                      icalc1_ends + "2 1 0 0 0.0 0.0 0.0 0.0 0.03\n2.0 1.0 7.5 10.0\n1.0 1.0 7.0 10.0\n-1 0 0\n"}}},
      {"sfr_reachinput_transroute_unsat", "SFRT 47 m.sfr\n",
       {{"m.sfr", "REACHINPUT TRANSROUTE\n3 2 0 0 1.0 0.0001 0 0 5 2 2 1 1 2 0.5 0.001\n" + reaches +
                      "2 1 0\n1 1 2 0 5.0 1.0 0.0 0.0 0.03\n2.0 1.0 9.5 10.0 0.35 0.2 3.5 0.5\n"
                      "1.0 1.0 8.0 20.0 0.3 0.15 3.5 0.4\n2 0 0 0 0.0 0.0 0.0 0.0\n2.0 1.0 7.5 2.0 0.5\n"
                      "1.0 1.0 7.0 2.0 0.5\n1 0 0\n1 1 2 0 6.0 1.0 0.0 0.0 0.03\n3.0\n2.0\n"}}},
      {"sfr_parameters", "SFRT 47 m.sfr\n",
       {{"m.sfr", "PARAMETER 1 2\n3 2 1 2 1.0 0.0001 0 0\n" + reaches +
                      "Sp1 SFR 2.0 1 INSTANCES 2\nwet\n1 1 2 0 5.0 1.0 0.0 0.0 0.03\n" + icalc1_ends +
                      "dry\n1 1 2 0 0.5 1.0 0.0 0.0 0.03\n" + icalc1_ends +
                      "1 0 0 1\n2 1 0 0 0.0 0.0 0.0 0.0 0.03\n2.0 1.0 7.5 10.0\n1.0 1.0 7.0 10.0\nsp1 WET\n"
                      "0 0 0 1\nSP1 dry\n"}}},
      {"sfr_tabfiles_section_table", "SFRT 47 m.sfr\nDATA 48 m.tab\n",
       {{"m.sfr", "TABFILES 1 3\n3 2 0 0 1.0 0.0001 0 0\n" + reaches +
                      "2 0 0\n1 2 2 0 5.0 0.0 0.0 0.0 0.03 0.05\n2.0 1.0 9.5\n1.0 1.0 8.0\n"
                      "0 10 20 21 31 32 42 52\n4 3 2 0 0 2 3 4\n2 4 0 0 3 0.0 0.0 0.0 0.0\n2.0 1.0 7.5\n"
                      "1.0 1.0 7.0\n1 10 100\n0.1 1 10\n2 4 8\n1 3 48\n0 0 0\n"},
        {"m.tab", "0.0 1.0\n5.0 -2.0\n10.0 3.0\n"}}},
      {"sfr_land_surface_diversion", "SFRT 47 m.sfr\n",
       {{"m.sfr", "3 2 0 0 1.0 0.0001 0 0\n" + reaches + "2 2 0\n1 1 0 0 5.0 1.0 0.0 0.0 0.03\n" + icalc1_ends +
                      "2 3 0 1 -2 0.0 0.0 0.0 0.0 0.4 0.3 2.5 0.2\n2.0 1.0 9.0\n1.0 1.0 8.0\n0 -2 0\n"}}},
  };
  return seeds;
}

// A 2 x 3 x 3 simulator model (LPF layers of type `layer_type`, a steady
// period, then a transient one of two steps, a well in layer 2, a constant
// head in layer 1) with more name-file lines and files appended.
inline std::vector<packed_file> layered_model_with(const std::string& name_lines,
                                                   const std::vector<packed_file>& extra, int layer_type = 0) {
  sim_test::simulator_model m;
  m.layers = 2;
  m.rows = 3;
  m.columns = 3;
  m.start_head = 5.0;
  m.layer_type = layer_type;
  m.periods = {sim_test::simulator_period{}, sim_test::simulator_period{10.0, 2, 1.5, false}};
  m.chd = {{{1, 1, 1, 5.0, 5.0}}};
  m.wel = {{{2, 3, 3, -2.0}}};
  std::vector<packed_file> files;
  for (const sim_test::written_file& f : sim_test::simulator_model_files(m)) files.push_back({f.name, f.content});
  files.front().content += name_lines;
  files.insert(files.end(), extra.begin(), extra.end());
  return files;
}

// The layered model with a subsidence file: a no-delay system in layer 2
// and a delay system in layer 1 (RNB 0.5 in two cells, so those own no
// string), two material zones, NN 4, budget terms on the budget unit, one
// output-control record and a save unit for compaction by layer.
inline std::vector<packed_file> subsidence_model_files() {
  return layered_model_with("SUB 30 m.sub\nDATA(BINARY) 52 m.cmp\n",
                            {{"m.sub", "# interbeds\n50 1 1 1 2 4 0.0 0.0 0 0 0\n2\n1\n"
                                       "INTERNAL 1.0 (FREE) -1\n2.0 0.5 1.0\n1.0 3.0 1.0\n0.5 1.0 2.0\n"
                                       "CONSTANT 9.0\nCONSTANT 1.0E-4\nCONSTANT 1.0E-2\nCONSTANT 0.0\n"
                                       "1.0E-3 1.0E-5 1.0E-3\n5.0E-4 2.0E-5\n4.0E-3\n"
                                       "CONSTANT 5.0\nCONSTANT 4.5\nCONSTANT 0.0\n"
                                       "INTERNAL 1.0 (FREE) -1\n1.0 0.0 2.0\n1.5 1.0 3.0\n0.0 2.5 1.0\n"
                                       "INTERNAL 1 (FREE) -1\n1 2 1\n2 1 2\n1 2 1\n"
                                       "1 0 1 52 0 0 0 0 1 0 1 0\n"
                                       "1 2 1 2 1 0 1 0 1 0 1 0 1 0 1 0 1\n"}});
}

// The layered model with delay beds only, their heads and preconsolidation
// heads read from a restart stream (the count 18, then 18 heads and 18
// preconsolidation heads as raw 4-byte values) on a binary unit.
inline std::vector<packed_file> subsidence_restart_model_files() {
  std::string stream(4 + 36 * 4, '\0');
  const std::int32_t count = 18;
  std::memcpy(stream.data(), &count, 4);
  for (int i = 0; i < 36; ++i) {
    const float value = i < 18 ? 5.0f - 0.1f * static_cast<float>(i % 2) : 4.0f;
    std::memcpy(stream.data() + 4 + 4 * i, &value, 4);
  }
  return layered_model_with("SUB 30 m.sub\nDATA(BINARY) 60 m.rst\n",
                            {{"m.sub", "0 0 0 1 1 2 0.0 0.5 0 0 60\n1\nCONSTANT 1.0\n1.0E-3 1.0E-5 1.0E-3\n"
                                       "CONSTANT 0.0\nCONSTANT 2.0\nCONSTANT 1\n"},
                             // Last: a packed file's content runs to the next marker.
                             {"m.rst", stream}});
}

// The layered model with a time-variant materials file: HK of two nodes
// linearly, SS of two nodes (node 4 also with an SY record) in block 0;
// VKA in step mode and SS logarithmically in the block of period 1; an HK
// record in the block of period 2. The layers are convertible, so that SY
// has a capacity per node to change.
inline std::vector<packed_file> time_variant_model_files() {
  return layered_model_with("TVM 31 m.tvm\n",
                            {{"m.tvm", "# changes\n2 0.0 -1.0 10.0 0.0 0.0\n"
                                       "2 0 2 1 0\n1 2.0\n10 0.5\n4 2.0E-5\n13 1.0E-4\n4 0.2\n"
                                       "0 1 2 0 0\n12 0.1\n4 3.0E-5\n4 4.0E-5\n"
                                       "1 0 0 0 0\n18 3.0\n"}},
                            1);
}

// The layered model with a dual-porosity flow file: convertible layers,
// immobile domains everywhere but one transfer-only node, immobile heads
// above the mobile ones, conductances for the fracture volume.
inline std::vector<packed_file> dual_porosity_model_files() {
  const std::string layer = "CONSTANT 0.3\nCONSTANT 0.01\nCONSTANT 1.0E-4\nCONSTANT 0.05\n";
  return layered_model_with("DPF 34 m.dpf\nDATA(BINARY) 53 m.ihd\n",
                            {{"m.dpf", "# dual porosity\n50 53 0 FRAHK\nCONSTANT 1\n"
                                       "INTERNAL 1 (FREE) -1\n1 1 1\n1 -1 1\n1 1 1\n"
                                       "CONSTANT 6.0\nCONSTANT 6.0\n" +
                                           layer + layer}},
                            1);
}

}  // namespace fuzz
