#pragma once
// The small valid models that several targets and the seeds start from.

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "support/basic_input_run.h"
#include "support/framework_files.h"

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

}  // namespace fuzz
