// Stream, gage and lake input read by the stand-alone simulator beside a
// transport file: the stream segments then carry one concentration record
// per solute, the stream gages write the transport form of their header and
// no data lines, and the lake input refuses transport with its own stop.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/temp_folder.h"
#include "lake_model.h"
#include "simulator_run.h"
#include "support/process_run.h"
#include "support/simulator_model.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// One species, no sorption, no decay, no dispersion, porosity 0.25, no
// transport budget file, start concentration 0.
const std::string one_species = "1 0 1 1 1 0 0 0.0 1.0E-10 1 0 0.0 0 0 0\n"
                                "CONSTANT 0.25\nCONSTANT 0.0\nCONSTANT 0.0\nCONSTANT 0.0\n";

// Two cells, the stream's one reach in cell 1 over a bed of K 0 (no
// exchange), cell 2 held at 5; a gage (OUTTYPE 0) on the reach.
sim_test::simulator_model stream_model(bool transport) {
  sim_test::simulator_model m;
  m.columns = 2;
  m.bottoms = {-100.0};
  m.start_head = 5.0;
  m.ibound = {1, -1};
  m.chd = {{{1, 1, 2, 5.0, 5.0}}};
  m.sfr = "REACHINPUT\n1 1 0 0 1.0 1.0E-6 50 0 1\n1 1 1 1 1 100.0 0.0 1.0E-4 1.0 0.0\n"
          "1 0 0\n1 1 0 0 10.0 0.0 0.0 0.0 0.03\n10.0\n10.0\n";
  if (transport) {
    m.sfr += "2.5 0.5 0.25\n";  // inflow, runoff and precipitation concentrations of species 1
    m.bct = one_species;
  }
  m.gage = "1\n1 1 81 0\n";
  m.gage_units = {81};
  return m;
}

TEST(ZebTransportSoluteInputs, StreamSegmentsReadConcentrationsAndGagesTakeTheTransportHeader) {
  temp_folder folder;
  const auto r = sim_test::run_simulator_model(folder, stream_model(true));
  ASSERT_EQ(r.status, 0) << r.out;
  // The segment listing's table of species 1, the values in 1PE10.3: in the
  // list file with the rest of the stream input, not on the console.
  const std::string list = read_text(folder.file("kvtxi_quarlen.lst"));
  for (const char* line : {"          DATA FOR EACH STREAM SEGMENT: SOLUTE No.  1\n",
                           "         1          2.500E+00       5.000E-01       2.500E-01\n"}) {
    EXPECT_NE(list.find(line), std::string::npos) << line << list;
    EXPECT_EQ(r.out.find(line), std::string::npos) << line;
  }
  // The gage file: identification and the one-species header, then no line
  // of data in any step.
  const std::vector<std::string> gage = lines_of(folder.file("m.gage81"));
  ASSERT_EQ(gage.size(), 2u) << read_text(folder.file("m.gage81"));
  EXPECT_EQ(gage[1], "  \"DATA: Time         Stage           Flow     Concentration\"");
  EXPECT_TRUE(sim_test::gage_file_values(folder.file("m.gage81")).empty());
}

TEST(ZebTransportSoluteInputs, WithoutTransportTheSameStreamReadsNoConcentrationAndGagesWriteData) {
  temp_folder folder;
  const auto r = sim_test::run_simulator_model(folder, stream_model(false));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_text(folder.file("kvtxi_quarlen.lst")).find("SOLUTE No."), std::string::npos);
  const std::vector<std::string> gage = lines_of(folder.file("m.gage81"));
  ASSERT_GE(gage.size(), 2u);
  EXPECT_EQ(gage[1], "     \"DATA: Time           Stage            Flow\"");
  const auto values = sim_test::gage_file_values(folder.file("m.gage81"));
  ASSERT_EQ(values.size(), 1u);
  ASSERT_EQ(values[0].size(), 3u);
  EXPECT_EQ(values[0][0], 1.0);               // the step's end
  EXPECT_NEAR(values[0][2], 10.0, 1e-5);      // the inflow passes the bed of K 0
}

TEST(ZebTransportSoluteInputs, LakeInputRefusesTransport) {
  // The steady lake of the lake tests, stage 12, with a transport file for
  // its two layers.
  sim_test::simulator_model m = lake_model_files::lake_model(sim_test::simulator_period{});
  m.lak = lake_model_files::lake_file(true, 12.0, 0.1, {});
  m.bct = "1 0 1 1 1 0 0 0.0 1.0E-10 1 0 0.0 0 0 0\nCONSTANT 0.25\nCONSTANT 0.25\n"
          "CONSTANT 0.0\nCONSTANT 0.0\nCONSTANT 0.0\nCONSTANT 0.0\nCONSTANT 0.0\nCONSTANT 0.0\n";
  temp_folder folder;
  const auto r = sim_test::run_simulator_model(folder, m);
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string list = read_text(folder.file("kvtxi_quarlen.lst"));
  EXPECT_NE(list.find(" Transport not correct for ZEBs--program stopping\n Please change input and restart program\n"),
            std::string::npos)
      << list;
  // The stop comes before any initial stage is read or listed.
  EXPECT_EQ(list.find("INITIAL LAKE STAGE:  LAKE    STAGE    SS MIN    SS MAX\n\n                      1"),
            std::string::npos);
}

}  // namespace
