#pragma once

// The lake model of the stand-alone simulator's lake tests (BCF, two layers
// of one row and three columns of 100 x 100; the lake in layer 1, column 2,
// over layer 2 held at 12 in columns 1 and 3) and its lake file.

#include <string>

#include "support/simulator_model.h"

namespace lake_model_files {

struct lake_rates {
  double precipitation = 0.0, evaporation = 0.0, runoff = 0.0, withdrawal = 0.0;
};

// The lake file: one lake saving on unit 50, the stage line, one
// configuration and the rates.
inline std::string lake_file(bool steady, double stage, double leakance, const lake_rates& r) {
  using sim_test::real_text;
  std::string t = "1 50\n";
  t += steady ? "1.0 200 1.0E-8\n" + real_text(stage) + " 10.0 50.0\n" : "-1.0 200 1.0E-8\n" + real_text(stage) + "\n";
  t += "1 1 0\n";
  t += "INTERNAL 1 (FREE) 0\n0 1 0\nCONSTANT 0\n";
  t += "INTERNAL 1.0 (FREE) 0\n0.0 " + real_text(leakance) + " 0.0\nCONSTANT 0.0\n";
  t += "0\n";
  t += real_text(r.precipitation) + " " + real_text(r.evaporation) + " " + real_text(r.runoff) + " " +
       real_text(r.withdrawal) + "\n";
  return t;
}

inline sim_test::simulator_model lake_model(const sim_test::simulator_period& period) {
  sim_test::simulator_model m;
  m.flow_package = "BCF6";
  m.layers = 2;
  m.rows = 1;
  m.columns = 3;
  m.delr = {100.0, 100.0, 100.0};
  m.delc = {100.0};
  m.top = 20.0;
  m.bottoms = {10.0, 0.0};
  m.ibound = {0, 0, 0, -1, 1, -1};
  m.start = {0.0, 0.0, 0.0, 12.0, 12.0, 12.0};
  m.hk = 10.0;  // transmissivity 100 in layer 2
  m.vcont = 0.01;
  m.ss = 0.0;   // no aquifer storage
  m.periods = {period};
  return m;
}

}  // namespace lake_model_files
