// Eight-point channels (ICALC 2) of the bundled stream example under
// kinematic-wave routing, run as a user would vary the example: made
// transient with a second period of five growing steps, a convertible layer,
// and TRANSROUTE with three sub-steps. The routing needs the flow area of
// the reach at two nearby flows; for an eight-point section that area comes
// from a depth search, and the routed outflow, the outer iterations and the
// budget depend on that pair resolving the channel's storage.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "example_variant.h"
#include "shell/temp_folder.h"
#include "simulator_run.h"

namespace {

using sim_test::file_edit;
using sim_test::run_example_variant;

const std::string section = "0 2 4 5 7 8 10 12\n3 2 1 0 0 1 2 3\n";

// Reach lines of the example (length, top, slope, thickness, conductivity),
// each followed by the unsaturated values of ISFROPT 2 and 3; with ISFROPT 4
// and 5 the reach lines hold the length only.
std::string reach_lines(int isfropt) {
  const double top[15] = {11, 10.75, 10.5, 10.25, 10, 9.75, 9.5, 9.25, 9, 8.75, 8.5, 8.4, 8.3, 8.2, 8.1};
  std::ostringstream t;
  for (int r = 0; r < 15; ++r) {
    const bool first = r < 11;
    t << "1 " << (first ? r + 1 : 11) << ' ' << (first ? 8 : r - 2) << ' ' << (first ? 1 : 2) << ' '
      << (first ? r + 1 : r - 10) << " 50.0";
    if (isfropt <= 3) {
      t << ' ' << top[r] << (first ? " 0.005" : " 0.002") << " 1.0 0.2";
      if (isfropt == 2) t << " 0.3 0.25 3.5";
      if (isfropt == 3) t << " 0.3 0.25 3.5 0.5";
    }
    t << '\n';
  }
  return t.str();
}

// One segment: ICALC 1 (width 5) or 2 (the section above), with the
// streambed and unsaturated values of ISFROPT 4 on its second and third
// lines.
std::string segment(int number, int icalc, int isfropt) {
  const std::string head = number == 1 ? "1 " + std::to_string(icalc) + " 0 0 300.0 0 0 0 0.03"
                                       : "2 " + std::to_string(icalc) + " 0 1 0 40.0 0 0 0 0.03";
  const std::string up = number == 1 ? "11" : "8.4", down = number == 1 ? "8.5" : "8.1";
  std::string t = head + (icalc == 2 ? " 0.05\n" : "\n");
  if (isfropt == 4) {
    const std::string width = icalc == 1 ? " 5.0" : "";
    t += "0.2 1.0 " + up + width + " 0.3 0.25 3.5\n0.2 1.0 " + down + width + " 0.3 0.25 3.5\n";
  } else if (icalc == 1) {
    t += "5.0\n5.0\n";
  }
  if (icalc == 2) t += section;
  return t;
}

std::string routed_stream_file(int isfropt, int first_icalc, int second_icalc) {
  std::string t = "# eight-point channels under kinematic-wave routing\nREACHINPUT TRANSROUTE\n";
  t += "15 2 0 0 1.0 0.0001 50 -50 " + std::to_string(isfropt) + (isfropt > 1 ? " 10 10 30" : "") +
       " 1 3 0.8 1e-5\n";
  t += reach_lines(isfropt);
  t += "2 0 0\n" + segment(1, first_icalc, isfropt) + segment(2, second_icalc, isfropt);
  t += "-1 0 0\n";
  return t;
}

// The example made transient: period 2 of 10 days in 5 steps (multiplier
// 1.2), a convertible layer with SS 1E-5 and SY 0.2, the fixed heads and
// the output kept in period 2.
std::vector<file_edit> transient_edits(const std::string& stream_file) {
  std::string oc = "HEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1 STEP 1\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n";
  for (int step = 1; step <= 5; ++step)
    oc += "PERIOD 2 STEP " + std::to_string(step) + "\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n";
  return {{"stream.dis", "1 11 15 1 4 2", "1 11 15 2 4 2"},
          {"stream.dis", "36500 1 1 SS", "36500 1 1 SS\n10 5 1.2 TR"},
          {"stream.lpf", "50 -1.0E30 0\n0\n", "50 -1.0E30 0\n1\n"},
          {"stream.lpf", "CONSTANT 5\nCONSTANT 5\n", "CONSTANT 5\nCONSTANT 5\nCONSTANT 1E-5\nCONSTANT 0.2\n"},
          {"stream.chd", "1 11 15 8 8\n", "1 11 15 8 8\n-1\n"},
          {"stream.oc", "", oc},
          {"stream.sfr", "", stream_file}};
}

TEST(ZebTransportSfrChannels, EightPointChannelsUnderRoutingConvergeAndCloseTheBudget) {
  // Both segments eight-point under every streambed option, and a single
  // eight-point segment (the main stem or the diversion) with unsaturated
  // flow beneath the reaches. Each ran out of outer iterations in the first
  // step of period 2, at up to -24 % (the routing's Newton slope was the
  // depth search's error, its steps tens of flow units wide).
  struct routed_case {
    const char* title;
    int isfropt, first, second;
  };
  const routed_case cases[] = {{"ISFROPT 1, both ICALC 2", 1, 2, 2},
                               {"ISFROPT 2, both ICALC 2", 2, 2, 2},
                               {"ISFROPT 3, both ICALC 2", 3, 2, 2},
                               {"ISFROPT 4, both ICALC 2", 4, 2, 2},
                               {"ISFROPT 1, the diversion ICALC 2", 1, 1, 2},
                               {"ISFROPT 2, the diversion ICALC 2", 2, 1, 2},
                               {"ISFROPT 2, the main stem ICALC 2", 2, 2, 1}};
  for (const routed_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const sim_test::variant_run run = run_example_variant(
        folder, "simulator_stream", "stream", transient_edits(routed_stream_file(c.isfropt, c.first, c.second)));
    ASSERT_EQ(run.edit_problem, "");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.changed_inputs.empty());
    EXPECT_EQ(run.console.find("Failure to converge"), std::string::npos);
    EXPECT_EQ(run.list_file.find("FAILED TO CONVERGE"), std::string::npos);
    EXPECT_EQ(run.list_file.find("Non-convergence in ROUTE_CHAN"), std::string::npos);
    EXPECT_NE(run.list_file.find("TRANSIENT STREAMFLOW ROUTING IS ACTIVE"), std::string::npos);
    const std::vector<double> percent =
        sim_test::list_file_discrepancies((folder.path() / "out" / "kvtxi_quarlen.lst").string());
    // Six flow budgets (rates and volumes); with unsaturated flow the
    // unsaturated zone's own budget as well.
    ASSERT_GE(percent.size(), 12u);
    for (double p : percent) EXPECT_LE(std::fabs(p), 0.01);
  }
}

}  // namespace
