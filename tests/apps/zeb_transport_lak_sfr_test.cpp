// Lakes and streams together through the stand-alone simulator: a segment
// ending in a lake and one drawing from it, checked by the sums that join
// the two packages. The lake's surface-water inflow is the feeding
// segment's outflow, the drawing segment's inflow is the lake's
// surface-water outflow, and both the lake's and the model's budgets close.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "shell/temp_folder.h"
#include "simulator_run.h"
#include "support/process_run.h"
#include "support/simulator_model.h"

namespace {

// Flows of one reach in one step's stream listing.
struct listed_reach {
  double inflow = 0.0, loss = 0.0, outflow = 0.0;
};

// (period, step) -> segment -> the listed flows of its first reach.
using stream_listings = std::map<std::pair<int, int>, std::map<int, listed_reach>>;

stream_listings read_listings(const std::string& list_path) {
  std::ifstream in(list_path);
  stream_listings out;
  std::string line;
  std::pair<int, int> step{0, 0};
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.size() == 6 && w[0] == "STREAM" && w[1] == "LISTING") {
      step = {std::stoi(w[3]), std::stoi(w[5])};
      continue;
    }
    // Layer, row, column, segment, reach and eleven values.
    if (step.first > 0 && w.size() == 16 && w[4] == "1")
      out[step][std::stoi(w[3])] = {std::stod(w[5]), std::stod(w[6]), std::stod(w[7])};
  }
  return out;
}


// BCF, two layers of one row and five columns of 100 x 100. The lake lies
// in layer 1, column 3 (area 1e4, bottom 10), over layer 2 (transmissivity
// 100) held at 12 in columns 1 and 5; the rest of layer 1 is inactive.
// Segment 1 (one reach over column 2) carries 5 into the lake; segment 2
// (one reach over column 4, outlet at 12.05) takes its water from the lake:
// in period 1 a specified 3, which the lake delivers by smoothing, in
// period 2 none specified, so that its inflow comes from the lake's
// stage-outflow table. The streambeds do not leak (K 0). Two periods of two
// steps of 10.
sim_test::simulator_model lake_between_streams() {
  sim_test::simulator_model m;
  m.flow_package = "BCF6";
  m.layers = 2;
  m.rows = 1;
  m.columns = 5;
  m.delr.assign(5, 100.0);
  m.delc = {100.0};
  m.top = 20.0;
  m.bottoms = {10.0, 0.0};
  m.ibound = {0, 0, 0, 0, 0, -1, 1, 1, 1, -1};
  m.start = {0.0, 0.0, 0.0, 0.0, 0.0, 12.0, 12.0, 12.0, 12.0, 12.0};
  m.hk = 10.0;
  m.vcont = 0.01;
  m.ss = 0.0;
  m.periods = {sim_test::simulator_period{20.0, 2, 1.0, false}, sim_test::simulator_period{20.0, 2, 1.0, false}};
  m.lak = "1 50\n-1.0 200 1.0E-8\n13.0\n"
          "1 1 0\n"
          "INTERNAL 1 (FREE) 0\n0 0 1 0 0\nCONSTANT 0\n"
          "INTERNAL 1.0 (FREE) 0\n0.0 0.0 0.1 0.0 0.0\nCONSTANT 0.0\n"
          "0\n0.0 0.0 0.0 0.0\n"
          "-1 -1 0\n";
  const std::string feeding = "1 1 -1 0 5.0 0.0 0.0 0.0 0.03\n10.0\n10.0\n";
  m.sfr = "REACHINPUT\n2 2 0 0 1.0 1.0E-6 50 7 1\n"
          "2 1 2 1 1 100.0 15.0 0.001 1.0 0.0\n"
          "2 1 4 2 1 100.0 12.0 0.001 1.0 0.0\n"
          "2 0 0\n" + feeding + "2 1 0 -1 3.0 0.0 0.0 0.0 0.03\n10.0\n10.0\n"
          "2 0 0\n" + feeding + "2 1 0 -1 0.0 0.0 0.0 0.0 0.03\n10.0\n10.0\n";
  // The lake's rates (OUTTYPE 4).
  m.gage = "1\n-1 -81 4\n";
  m.gage_units = {81};
  return m;
}

TEST(ZebTransportLakesAndStreams, SegmentsIntoAndOutOfALakeShareTheirFlows) {
  temp_folder folder;
  const sim_test::process_result r = sim_test::run_simulator_model(folder, lake_between_streams());
  ASSERT_EQ(r.status, 0) << r.out;
  const stream_listings listed = read_listings(folder.file("kvtxi_quarlen.lst"));
  const auto lake = sim_test::gage_file_values(folder.file("m.gage81"));
  // The initial line, then one line per step: time, stage, volume, the
  // volume change rate, then P, E, R, GI, GO, SI, SO, W, LI rates, the
  // conductance and the percent error.
  ASSERT_EQ(lake.size(), 5u);
  for (int period = 1; period <= 2; ++period)
    for (int step = 1; step <= 2; ++step) {
      SCOPED_TRACE("period " + std::to_string(period) + " step " + std::to_string(step));
      const std::vector<double>& g = lake[static_cast<std::size_t>(2 * (period - 1) + step)];
      ASSERT_EQ(g.size(), 15u);
      const auto at = listed.find({period, step});
      ASSERT_NE(at, listed.end());
      ASSERT_EQ(at->second.count(1), 1u);
      ASSERT_EQ(at->second.count(2), 1u);
      const listed_reach& feeding = at->second.at(1);
      const listed_reach& drawing = at->second.at(2);
      const double volume_change = g[3], gw_in = g[7], gw_out = g[8], sw_in = g[9], sw_out = g[10];
      // The feeding segment passes its 5 on unchanged: that is the lake's
      // surface-water inflow.
      EXPECT_NEAR(feeding.inflow, 5.0, 1e-4);
      EXPECT_EQ(feeding.loss, 0.0);
      EXPECT_NEAR(sw_in, feeding.outflow, 1e-4 * feeding.outflow);  // the listing has five digits
      // What the lake lets out is what the drawing segment receives.
      EXPECT_GT(sw_out, 0.0);
      EXPECT_NEAR(drawing.inflow, sw_out, 1e-4 * sw_out);
      EXPECT_EQ(drawing.loss, 0.0);
      EXPECT_NEAR(drawing.outflow, drawing.inflow, 1e-4 * drawing.inflow);
      // The lake's own balance: its volume changes by what comes in and goes
      // out, and its percent error is small.
      EXPECT_NEAR(volume_change, sw_in - sw_out + gw_in - gw_out, 1e-3);
      EXPECT_LT(std::abs(g[14]), 0.01);
      // With x the depth of the stage over the outlet (12 + 50 x 0.001):
      // smoothing delivers the 3 asked for times x - x^2 / 4 (full at a
      // depth of 2); the table gives the outlet channel's Manning flow,
      // sqrt(0.001) x 10 / 0.03 x x^(5/3), within its interpolation.
      const double x = g[1] - 12.05;
      ASSERT_GT(x, 0.0);
      if (period == 1) {
        EXPECT_NEAR(sw_out, 3.0 * (x - x * x / 4.0), 1e-4);
      } else {
        EXPECT_NEAR(sw_out, std::sqrt(0.001) * 10.0 / 0.03 * std::pow(x, 5.0 / 3.0), 1e-3 * sw_out);
      }
    }
  const std::vector<double> percent = sim_test::list_file_discrepancies(folder.file("kvtxi_quarlen.lst"));
  EXPECT_FALSE(percent.empty());
  for (double d : percent) EXPECT_LE(std::abs(d), 0.01);
}

}  // namespace
