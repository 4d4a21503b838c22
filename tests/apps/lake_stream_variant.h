#pragma once

// The lake example (one lake over column 11 of a row of 21, stage 12) with
// two streams added through its name file: segment 1, six reaches of 100
// (tops 12.6 down to 12.1, slope 0.001) in columns 5 to 10, and segment 2,
// six reaches (tops 11.5 down to 10.5, slope 0.002) in columns 12 to 17;
// every streambed 1 thick with conductivity 0.2. `segments` holds the
// segment records (normally segment 1 ending in the lake, segment 2 taking
// its water from it); MXITER 5000 and the head closure given.

#include <sstream>
#include <string>
#include <vector>

#include "example_variant.h"

namespace sim_test {

inline std::vector<file_edit> lake_with_two_segments(const std::string& segments, const std::string& closure = "1E-08") {
  std::ostringstream sfr;
  sfr << "REACHINPUT\n12 2 0 0 1.0 0.0001 50 0 1\n";
  for (int r = 0; r < 6; ++r)
    sfr << "1 1 " << 5 + r << " 1 " << r + 1 << " 100.0 " << 12.6 - 0.1 * r << " 0.001 1.0 0.2\n";
  for (int r = 0; r < 6; ++r)
    sfr << "1 1 " << 12 + r << " 2 " << r + 1 << " 100.0 " << 11.5 - 0.2 * r << " 0.002 1.0 0.2\n";
  sfr << "2 0 0\n" << segments;
  return {{"lake.nam", "DATA 71 lake.gage71", "DATA 71 lake.gage71\nSFR 60 ../simulator_lake/lake.sfr"},
          {"lake.sms", "1E-08 1E-10 300 500", closure + " 1E-10 5000 500"},
          {"lake.sfr", "", sfr.str()}};
}

}  // namespace sim_test
