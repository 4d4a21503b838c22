#pragma once

// The simulations that track uniform flow in +x through a layer of 7 x 20
// cells of 10 (rows 1 and 7 inactive, constant heads in columns 1 and 20),
// and the check of their endings against the closed form.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include <json/json.h>

#include "support/output_reader.h"
#include "support/shapefile_writer.h"

namespace uniform_run {

inline Json::Value simulation(const char* kind, const std::string& name, const char* direction,
                              const char* starts) {
  Json::Value s;
  Json::Value& body = s[kind];
  body["NAME"] = name;
  body["DIRECTION"] = direction;
  body["INITIAL_STEPSIZE"] = 0.1;
  body["ADAPTIVE_STEP_ERROR"] = 1e-6;
  body["CAPTURE_RADIUS"] = 10.0;
  body["PARTICLE_START_LOCATIONS"]["REPEAT"] = 1;
  Json::Value& shapes = body["PARTICLE_START_LOCATIONS"]["SHAPEFILE"];
  shapes["FILE_NAME"] = starts;
  shapes["CELLID_ATTR"] = "CELLID";
  shapes["TIME_ATTR"] = "TIME";
  shapes["ZLOC_ATTR"] = "ZLOC";
  return s;
}

// Writes the start locations ("west": centres of column 1 at time 0,
// "east": centres of column 20 at 5000, rows 2 to 6) and adds the four
// simulations to the input: pathlines and endpoints, forward and backward.
inline void add_simulations(Json::Value& input) {
  std::vector<start_point> west, east;
  for (int row = 2; row <= 6; ++row) {
    const double y = 75.0 - 10.0 * row;
    west.push_back({5.0, y, (row - 1) * 20 + 1, 0.0});
    east.push_back({195.0, y, row * 20, 5000.0});
  }
  write_start_locations("west", west);
  write_start_locations("east", east);
  input["SIMULATIONS"].append(simulation("PATHLINE", "forward", "FORWARD", "west"));
  input["SIMULATIONS"].append(simulation("ENDPOINT", "forward_end", "FORWARD", "west"));
  input["SIMULATIONS"].append(simulation("PATHLINE", "backward", "BACKWARD", "east"));
  input["SIMULATIONS"].append(simulation("ENDPOINT", "backward_end", "BACKWARD", "east"));
}

// Forward: from x = 5 to the constant-head column 20 in (x - 5) / v;
// backward: from x = 195 at 5000 back to the constant-head column 1. Travel
// times within 0.1 % of L n / (K i) = L / v.
inline void expect_closed_form_endings(double velocity) {
  struct ending {
    const char* file;
    double x_low, start_x, start_time;
    int column;
  };
  for (const ending& e : {ending{"forward_PATHLINE.bin", 190.0, 5.0, 0.0, 20},
                          ending{"forward_end_ENDPOINT.bin", 190.0, 5.0, 0.0, 20},
                          ending{"backward_PATHLINE.bin", 0.0, 195.0, 5000.0, 1},
                          ending{"backward_end_ENDPOINT.bin", 0.0, 195.0, 5000.0, 1}}) {
    const output_file_contents out = read_output_file(e.file);
    std::map<int, std::size_t> last;
    for (std::size_t i = 0; i < out.records.size(); ++i) last[out.integer(i, "PID")] = i;
    ASSERT_EQ(last.size(), 5u) << e.file;
    for (const auto& [pid, i] : last) {
      const double x = out.real(i, "PX"), t = out.real(i, "PTIME");
      EXPECT_GT(x, e.x_low) << e.file << " particle " << pid;
      EXPECT_LT(x, e.x_low + 10.0) << e.file << " particle " << pid;
      EXPECT_EQ(out.integer(i, "CELLID"), pid * 20 + e.column) << e.file << " particle " << pid;
      const double expected = std::fabs(x - e.start_x) / velocity;
      EXPECT_NEAR(std::fabs(t - e.start_time), expected, 1e-3 * expected) << e.file << " particle " << pid;
    }
  }
}

}  // namespace uniform_run
