// The BCT input: option records (free and fixed), the echo, the refusals,
// the species arrays of the grid and of the network nodes, the ICBUND rule,
// the scaled decay rates and the porosity handed to the flow storage.

#include <cmath>
#include <string>
#include <vector>

#include "simulator/transport/transport_fixture.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop.h"

namespace {

using sim::bct_transport;
using sim::global_options;

std::string rtrim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

class bct_input_test : public transport_test {};

TEST_F(bct_input_test, free_option_line_of_three_values_echoes_fifteen_lines) {
  grid(1, 1, 2);
  read("1 0 2\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 5.0\nCONSTANT 7.0\n");
  const std::vector<std::string> expected = {
      " TRANSPORT FLAG (ITRNSP)                             =  1",
      " C-B-C FLUX FLAG OR UNIT NUMBER (IBCTCB)             =  0",
      " NUMBER OF MOBILE COMPONENTS (MCOMP)                 =  2",
      " ACTIVE DOMAIN SAME AS FOR FLOW FLAG (IC_IBOUND_FLG) =  0",
      " TVD SCHEME FLAG AND FCT COUNT (ITVD)                =  0",
      " ADSORPTION FLAG (IADSORB)                           =  0",
      " FLAG TO SOLVE FOR TOTAL CONCENTRATION (ICT)         =  0",
      " CONCENTRATION AT INACTIVE CELLS (CINACT)            =   0.0000",
      " SOLVER TOLERANCE FOR TRANSPORT (CICLOSE)            =  0.10000E-05",
      " DISPERSION FLAG (IDISP)                             =  0",
      " CROSS-DISPERSION FLAG (IXDISP)                      =  0",
      " DIFFUSION COEFFICIENT (DIFFNC)                      =   0.0000",
      " ZERO-ORDER DECAY FLAG (IZOD)                        =  0",
      " FIRST-ORDER DECAY FLAG (IFOD)                       =  0",
      " FLOW ERROR CORRECTION FLAG OR UNIT NUMBER (IFMBC)   =  0",
      "  TRANSPORT SIMULATION FOLLOWS FLOW (ITRNSP)         =  1"};
  const std::vector<std::string> lines = listing();
  std::size_t first = 0;
  while (first < lines.size() && lines[first].find("TRANSPORT FLAG (ITRNSP)") == std::string::npos) ++first;
  ASSERT_LE(first + expected.size(), lines.size());
  EXPECT_EQ(lines[1], " BCT -- BLOCK-CENTERED TRANSPORT PACKAGE, VER. 8, 9/12/2009");
  EXPECT_EQ(lines[2], "         INPUT READ FROM UNIT 11");
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(rtrim(lines[first + i]), expected[i]) << "line " << i + 1;
  EXPECT_EQ(bct_transport.CICLOSE, sim::widen(1.0e-6f));
  EXPECT_EQ(bct_transport.TRANSPORT_ITERATION_LIMIT, 1);
  EXPECT_FALSE(bct_transport.ADSORPTION_COEFFICIENT.allocated());
  EXPECT_FALSE(bct_transport.NODE_VELOCITY.allocated());
  EXPECT_EQ(global_options.MBEGWUNF, 0);
  // Both species' concentrations, as read and in CONC_OLD.
  EXPECT_EQ(bct_transport.conc(2, 1), 5.0);
  EXPECT_EQ(bct_transport.conc(1, 2), 7.0);
  EXPECT_EQ(bct_transport.conc_old(2, 2), 7.0);
}

TEST_F(bct_input_test, fixed_option_record_reals_have_three_implied_decimals) {
  struct row {
    std::string ciclose_field;
    double expected;
  };
  const row rows[] = {{"         1", sim::widen(0.001f)},
                      {"    1.0E-8", sim::widen(1.0e-8f)},
                      // An exponent is taken as written, without a point too.
                      {"      1E-8", sim::widen(1.0e-8f)},
                      {"     25D-4", sim::widen(25.0e-4f)},
                      {"   1.0E-20", sim::widen(1.0e-20f)},
                      {"         0", sim::widen(1.0e-6f)},
                      {"     -2.0 ", sim::widen(1.0e-6f)}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.ciclose_field);
    grid(1, 1, 1);
    global_options.FREE_FORMAT_FLAG = 0;
    // ITRNSP 1, MCOMP 1, ITVD -3, CINACT "2500" -> 2.5, DIFFNC "1.5" as given.
    const std::string record = "         1         0         1         0        -3         0         0"
                               "      2500" + r.ciclose_field + "         0         0       1.5"
                               "         0         0         0";
    read(record + "\n" + "CONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\n");
    EXPECT_EQ(bct_transport.CICLOSE, r.expected);
    EXPECT_EQ(bct_transport.CINACT, 2.5f);
    EXPECT_EQ(bct_transport.DIFFNC, 1.5f);
    EXPECT_EQ(bct_transport.TRANSPORT_ITERATION_LIMIT, 3);
    sim::close_unit(in);
    sim::BCT_DEALLOCATE();
  }
}

TEST_F(bct_input_test, itvd_sets_the_pass_count) {
  const std::pair<int, int> rows[] = {{-3, 3}, {0, 1}, {4, 4}, {1, 1}};
  for (const auto& [itvd, passes] : rows) {
    SCOPED_TRACE(itvd);
    grid(1, 1, 1);
    read("1 0 1 0 " + std::to_string(itvd) + "\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\n");
    EXPECT_EQ(bct_transport.TRANSPORT_ITERATION_LIMIT, passes);
    EXPECT_EQ(bct_transport.ITERATION_MAX_CHANGE.size(), static_cast<std::size_t>(passes));
    EXPECT_EQ(bct_transport.ITERATION_MAX_CHANGE_CELL.size(), static_cast<std::size_t>(3 * passes));
    sim::close_unit(in);
  }
}

TEST_F(bct_input_test, itrnsp_messages_and_the_refused_previous_flow_field) {
  struct row {
    int itrnsp;
    bool follows_line, stops;
  };
  const row rows[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, false, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.itrnsp);
    grid(1, 1, 1);
    const std::string text = std::to_string(r.itrnsp) + " 0 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\n";
    const std::size_t refusals = lines_with("OPTION CURRENTLY NOT AVAILABLE").size();
    const std::size_t follows = lines_with("TRANSPORT SIMULATION FOLLOWS FLOW").size();
    if (r.stops) {
      package(text);
      try {
        sim::BCT_ALLOCATE_READ(in);
        ADD_FAILURE() << "no stop";
      } catch (const sim::simulator_stop& stop) {
        const std::string what = stop.what();
        EXPECT_NE(what.find("package11.txt"), std::string::npos) << what;
        EXPECT_NE(what.find("ITRNSP = 2"), std::string::npos) << what;
      }
      EXPECT_EQ(lines_with(" RUN TRANSPORT ON PREVIOUSLY RUN FLOW-FIELD").size(), 1u);
      EXPECT_EQ(lines_with("OPTION CURRENTLY NOT AVAILABLE").size(), refusals + 1);
    } else {
      read(text);
      EXPECT_EQ(global_options.TRANSPORT_FLAG, r.itrnsp);
      EXPECT_EQ(lines_with("TRANSPORT SIMULATION FOLLOWS FLOW").size(), follows + (r.follows_line ? 1u : 0u));
      EXPECT_EQ(bct_transport.conc(1, 1), 1.0);
    }
    sim::close_unit(in);
  }
}

TEST_F(bct_input_test, flags_that_would_reach_missing_arrays_are_refused) {
  struct row {
    std::string options;  // ITRNSP .. IFMBC
    bool cln;
    std::string names;
  };
  const row rows[] = {
      {"1 0 1 0 0 3 0 0 0 0 0 0 0 0 0", false, "IADSORB MUST BE 0, 1 OR 2"},
      {"1 0 1 0 0 -1 0 0 0 0 0 0 0 0 0", false, "IADSORB MUST BE 0, 1 OR 2"},
      {"1 0 1 0 0 0 0 0 0 0 0 0 3 0 0", false, "IZOD OR IFOD OF 3"},
      {"1 0 1 0 0 0 0 0 0 0 0 0 0 3 0", false, "IZOD OR IFOD OF 3"},
      {"1 0 1 0 0 0 0 0 0 3 0 0 0 0 0", false, "IDISP MUST NOT EXCEED 2"},
      {"1 0 1 0 0 0 0 0 0 -1 0 0 0 0 0", true, "NEGATIVE IDISP CANNOT BE USED WITH CLN"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.options);
    grid(1, 1, 1);
    global_options.CLN_UNIT = r.cln ? 12 : 0;
    package(r.options + "\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\n");
    try {
      sim::BCT_ALLOCATE_READ(in);
      ADD_FAILURE() << "no stop";
    } catch (const sim::simulator_stop& stop) {
      const std::string what = stop.what();
      EXPECT_NE(what.find(r.names), std::string::npos) << what;
      EXPECT_NE(what.find("package11.txt (UNIT 11)"), std::string::npos) << what;
      EXPECT_NE(what.find("IADSORB ="), std::string::npos) << what;
    }
    sim::close_unit(in);
    global_options.CLN_UNIT = 0;
  }
}

// Values no transport equation can take stop the input at the array that
// holds them (the line read last is its own), naming the file and the node;
// the same values at a node inactive for transport, and zero dispersivities,
// pass. Counts that would size the species arrays beyond their 32-bit
// indexes stop before anything is created.
TEST_F(bct_input_test, impossible_values_and_counts_are_refused) {
  struct row {
    std::string title;
    std::string text;       // the BCT file
    std::string network;    // the CLN file's transport arrays ("" without network nodes)
    int neqs = 0;           // NEQS to claim (0: the grid's 3)
    std::string stop;       // the stop after "<file> (UNIT n): " ("" when none)
    int line = 0;           // the line read last
  };
  const std::string node1 = "NODE 1 (LAYER 1, ROW 1, COLUMN 1)";
  const std::string node2 = "NODE 2 (LAYER 1, ROW 1, COLUMN 2)";
  // A value outside its range stops with the shared text (value_ranges.h);
  // the line read last is the array's.
  const row rows[] = {
      {"zero porosity", "1 0 1\nCONSTANT 1\nINTERNAL 1.0 (FREE) 0\n0.3 0.0 0.3\nCONSTANT 1.0\n", "", 0,
       "BCT INPUT: POROSITY OF " + node2 + " IS 0.00000; IT MUST BE ABOVE 0 AND AT MOST 1", 4},
      {"negative porosity", "1 0 1\nCONSTANT 1\nCONSTANT -0.25\nCONSTANT 1.0\n", "", 0,
       "BCT INPUT: POROSITY OF " + node1 + " IS -0.250000; IT MUST BE ABOVE 0 AND AT MOST 1", 3},
      {"porosity above 1", "1 0 1\nCONSTANT 1\nCONSTANT 5\nCONSTANT 1.0\n", "", 0,
       "BCT INPUT: POROSITY OF " + node1 + " IS 5.00000; IT MUST BE ABOVE 0 AND AT MOST 1", 3},
      {"porosity of 1", "1 0 1\nCONSTANT 1\nCONSTANT 1\nCONSTANT 1.0\n", "", 0, "", 0},
      {"negative porosity of an inactive node",
       "1 0 1\nINTERNAL 1 (FREE) 0\n1 0 1\nINTERNAL 1.0 (FREE) 0\n0.3 -1.0 0.3\nCONSTANT 1.0\n", "", 0, "", 0},
      {"negative longitudinal dispersivity",
       "1 0 1 0 0 0 0 0 0 1\nCONSTANT 1\nCONSTANT 0.3\nINTERNAL 1.0 (FREE) 0\n1.0 -1.0 1.0\nCONSTANT 0.1\n"
       "CONSTANT 1.0\n",
       "", 0, "BCT INPUT: LONG DISPERSIVITY OF " + node2 + " IS -1.00000; IT MUST BE 0 OR MORE", 5},
      {"negative transverse dispersivity",
       "1 0 1 0 0 0 0 0 0 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\nCONSTANT -0.1\nCONSTANT 1.0\n", "", 0,
       "BCT INPUT: TRNS DISPERSIVITY OF " + node1 + " IS -0.100000; IT MUST BE 0 OR MORE", 5},
      {"a negative dispersivity of three directions",
       "1 0 1 0 0 0 0 0 0 2\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\nCONSTANT 1.0\n"
       "INTERNAL 1.0 (FREE) 0\n1.0 1.0 -2.0\nCONSTANT 0.1\nCONSTANT 0.1\nCONSTANT 0.1\nCONSTANT 1.0\n",
       "", 0,
       "BCT INPUT: Z-DIR LONG DISPERSIVITY OF NODE 3 (LAYER 1, ROW 1, COLUMN 3) IS -2.00000; IT MUST BE 0 OR MORE",
       7},
      {"zero dispersivities", "1 0 1 0 0 0 0 0 0 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 0\nCONSTANT 0\nCONSTANT 1.0\n",
       "", 0, "", 0},
      // Diffusion enters only the dispersion terms (IDISP above 0).
      {"negative diffusion with dispersion",
       "1 0 1 0 0 0 0 0 0 1 0 -1E-9\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\nCONSTANT 0.1\nCONSTANT 1.0\n", "", 0,
       "BCT INPUT: DIFFNC OF THE OPTION RECORD IS -0.100000E-08; IT MUST BE 0 OR MORE", 1},
      {"negative diffusion without dispersion", "1 0 1 0 0 0 0 0 0 0 0 -1E-9\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\n",
       "", 0, "", 0},
      {"negative bulk density", "1 0 1 0 0 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT -1.6\nCONSTANT 0.1\nCONSTANT 1.0\n",
       "", 0, "BCT INPUT: BULK DENSITY OF " + node1 + " IS -1.60000; IT MUST BE 0 OR MORE", 4},
      {"negative adsorption coefficient",
       "1 0 1 0 0 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.6\nCONSTANT -0.1\nCONSTANT 1.0\n", "", 0,
       "BCT INPUT: ADSORPTION COEFFICIENT OF " + node1 + " IS -0.100000; IT MUST BE 0 OR MORE", 5},
      {"Freundlich exponent of 0",
       "1 0 1 0 0 2\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.6\nCONSTANT 0.1\nCONSTANT 0\nCONSTANT 1.0\n", "", 0,
       "BCT INPUT: FREUNDLICH EXPONENT OF " + node1 + " IS 0.00000; IT MUST BE ABOVE 0", 6},
      {"negative first-order decay in the water",
       "1 0 1 0 0 0 0 0 0 0 0 0 0 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT -0.01\nCONSTANT 1.0\n", "", 0,
       "BCT INPUT: FIRST-ORDER DECAY WATER OF " + node1 + " IS -0.100000E-01; IT MUST BE 0 OR MORE", 4},
      {"negative first-order decay on the solid",
       "1 0 1 0 0 1 0 0 0 0 0 0 0 2\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.6\nCONSTANT 0.1\nCONSTANT -0.01\n"
       "CONSTANT 1.0\n",
       "", 0, "BCT INPUT: FIRST-ORDER DECAY SOIL OF " + node1 + " IS -0.100000E-01; IT MUST BE 0 OR MORE", 6},
      // A run that solves no transport (ITRNSP 0) uses none of the values,
      // and total concentrations (ICT 1) no decay rate.
      {"out of range without transport",
       "0 0 1 0 0 0 0 0 0 1 0 -1E-9 0 1\nCONSTANT 1\nCONSTANT 5\nCONSTANT -1.0\nCONSTANT -0.1\nCONSTANT -0.01\n"
       "CONSTANT 1.0\n",
       "", 0, "", 0},
      {"negative first-order decay with total concentrations",
       "1 0 1 0 0 1 1 0 0 0 0 0 0 2\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.6\nCONSTANT 0.1\nCONSTANT -0.01\n"
       "CONSTANT 1.0\n",
       "", 0, "", 0},
      // A negative zero-order rate is a production, and a concentration has
      // no sign to keep.
      {"negative zero-order rate and concentration",
       "1 0 1 0 0 0 0 0 0 0 0 0 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT -0.01\nCONSTANT -1.0\n", "", 0, "", 0},
      {"a negative dispersion coefficient of a network node",
       "1 0 1 1 0 0 0 0 0 1\nCONSTANT 0.3\nCONSTANT 1.0\nCONSTANT 0.1\nCONSTANT 1.0\n",
       "INTERNAL 1.0 (FREE) 0\n2.0 -2.0\nCONSTANT 0.2\nCONSTANT 1.0\n", 0,
       "BCT INPUT: DISP COEF ALONG CLN TUBE OF CLN NODE 2 (NODE 5) IS -2.00000; IT MUST BE 0 OR MORE", 2},
      {"a negative first-order decay of a network node",
       "1 0 1 1 0 0 0 0 0 0 0 0 0 1\nCONSTANT 0.3\nCONSTANT 0.0\nCONSTANT 1.0\n", "CONSTANT -0.5\nCONSTANT 1.0\n", 0,
       "BCT INPUT: FIRST-ORDER DECAY WATER OF CLN NODE 1 (NODE 4) IS -0.500000; IT MUST BE 0 OR MORE", 1},
      {"more species than three columns number", "1 0 1000\n", "", 0,
       "MCOMP = 1000 SPECIES ARE MORE THAN THE 999 THIS VERSION CAN NUMBER", 1},
      {"species arrays beyond 32-bit counts", "1 0 999\n", "", 3000000,
       "MCOMP = 999 SPECIES OF 3000000 NODES NEED 2997000000 CONCENTRATIONS, MORE THAN 2147483647", 1},
      {"a pass count beyond 32 bits", "1 0 1 0 -2147483648\n", "", 0,
       "ITVD = -2147483648 ASKS FOR MORE THAN 2147483647 PASSES", 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    grid(1, 1, 3);
    if (!r.network.empty()) {
      // Two network nodes without connections: nodes 4 and 5.
      sim::global_dimensions.NEQS = 5;
      sim::cln_network.NCLNNDS = 2;
      sim::global_cell_arrays.IBOUND.allocate(5, 1);
      global_options.CLN_UNIT = 12;
      package(r.network, 12);
    }
    if (r.neqs != 0) sim::global_dimensions.NEQS = r.neqs;
    package(r.text);
    std::string stop;
    try {
      sim::BCT_ALLOCATE_READ(in);
    } catch (const sim::simulator_stop& s) {
      stop = s.what();
    }
    if (r.stop.empty()) {
      EXPECT_EQ(stop, "");
    } else if (r.stop.rfind("BCT INPUT: ", 0) == 0) {
      EXPECT_EQ(stop, r.stop);
      EXPECT_EQ(lines_with(r.stop).size(), 1u);
      EXPECT_EQ(sim::last_read_location().rfind(" LAST READ: LINE " + std::to_string(r.line) + " OF FILE", 0), 0u)
          << sim::last_read_location();
      EXPECT_NE(sim::last_read_location().find(r.network.empty() ? "package" + std::to_string(in) : "package12"),
                std::string::npos)
          << sim::last_read_location();
    } else {
      const std::string file = r.network.empty() ? "BCT FILE " : "CLN FILE ";
      const int unit = r.network.empty() ? in : 12;
      EXPECT_EQ(stop.rfind(file, 0), 0u) << stop;
      EXPECT_NE(stop.find(" (UNIT " + std::to_string(unit) + "): " + r.stop), std::string::npos) << stop;
      EXPECT_EQ(lines_with(r.stop).size(), 1u);
      EXPECT_EQ(sim::last_read_location().rfind(" LAST READ: LINE " + std::to_string(r.line) + " OF FILE", 0), 0u)
          << sim::last_read_location();
    }
    sim::BCT_DEALLOCATE();
    sim::close_all_units();
    global_options.CLN_UNIT = 0;
    sim::cln_network = sim::cln_network_record{};
    TearDown();
    SetUp();
  }
}

TEST_F(bct_input_test, two_species_with_sorption_and_both_decay_phases_in_file_order) {
  grid(1, 1, 2);
  // IADSORB 1, IZOD 3, IFOD 1: per species Kd, zero-order water, zero-order
  // soil, first-order water, concentration.
  read("1 0 2 0 0 1 0 0 0 0 0 0 3 1 0\n"
       "CONSTANT 1\n"
       "INTERNAL 1.0 (FREE) 0\n0.3 0.25\n"
       "CONSTANT 1.7\n"      // bulk density
       "CONSTANT 0.5\n"      // species 1: Kd
       "CONSTANT 0.1\n"      //   zero-order water
       "CONSTANT 0.2\n"      //   zero-order soil
       "CONSTANT 0.3\n"      //   first-order water
       "CONSTANT 11.0\n"     //   concentration
       "CONSTANT 0.7\n"      // species 2: Kd
       "CONSTANT 0.4\n"
       "CONSTANT 0.6\n"
       "CONSTANT 0.9\n"
       "CONSTANT 22.0\n");
  const auto& t = bct_transport;
  const float phi[2] = {0.3f, 0.25f};
  const float kd[2] = {0.5f, 0.7f}, zw[2] = {0.1f, 0.4f}, zs[2] = {0.2f, 0.6f}, fw[2] = {0.3f, 0.9f};
  for (int s = 1; s <= 2; ++s)
    for (int n = 1; n <= 2; ++n) {
      SCOPED_TRACE(std::to_string(s) + "," + std::to_string(n));
      const std::size_t i = static_cast<std::size_t>((s - 1) * 2 + n - 1);
      const float p = phi[n - 1];
      EXPECT_EQ(t.ADSORPTION_COEFFICIENT[i], sim::to_single(double(kd[s - 1]) * double(1.7f)));
      EXPECT_EQ(t.ZERO_ORDER_DECAY_WATER[i], zw[s - 1] * p);
      EXPECT_EQ(t.ZERO_ORDER_DECAY_SOIL[i], zs[s - 1] * (1.0f - p));
      EXPECT_EQ(t.FIRST_ORDER_DECAY_WATER[i], fw[s - 1] * p);
      EXPECT_EQ(t.conc(n, s), s == 1 ? 11.0 : 22.0);
    }
  EXPECT_FALSE(t.FIRST_ORDER_DECAY_SOIL.allocated());
  EXPECT_FALSE(t.FREUNDLICH_EXPONENT.allocated());
  EXPECT_EQ(lines_with("THE FOLLOWING ARRAYS ARE READ FOR SPECIES  NUMBER   2").size(), 1u);
}

TEST_F(bct_input_test, icbund_rule_names_the_first_grid_or_network_node) {
  // Grid node 2 of 3 is inactive for flow.
  grid(1, 1, 3);
  sim::global_cell_arrays.IBOUND(2) = 0;
  package("1 0 1\nINTERNAL 1 (FREE) 0\n1 1 1\nCONSTANT 0.3\nCONSTANT 1.0\n");
  try {
    sim::BCT_ALLOCATE_READ(in);
    ADD_FAILURE() << "no stop";
  } catch (const sim::simulator_stop& stop) {
    EXPECT_NE(std::string(stop.what()).find("ACTIVE TRANSPORT NODE 2 WHERE FLOW IS INACTIVE"),
              std::string::npos);
  }
  EXPECT_EQ(lines_with("*** ACTIVE TRANSPORT NODE WHERE FLOW WAS INACTIVE AT NODE:          2 ***").size(),
            1u);
}

TEST_F(bct_input_test, icbund_rule_on_a_network_node_prints_its_global_number) {
  grid(1, 1, 3);
  auto& d = sim::global_dimensions;
  auto& g = sim::global_cell_arrays;
  // Two network nodes appended without connections: nodes 4 and 5.
  d.NEQS = 5;
  sim::cln_network.NCLNNDS = 2;
  g.IBOUND.allocate(5, 1);
  g.IBOUND(5) = 0;
  global_options.CLN_UNIT = 12;
  package("INTERNAL 1 (FREE) 0\n1 1\nINTERNAL 1.0 (FREE) 0\n3.0 4.0\n", 12);
  package("1 0 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\n");
  EXPECT_THROW(sim::BCT_ALLOCATE_READ(in), sim::simulator_stop);
  EXPECT_EQ(lines_with("AT NODE:          5 ***").size(), 1u);
  global_options.CLN_UNIT = 0;
}

TEST_F(bct_input_test, network_arrays_follow_in_the_network_file) {
  grid(1, 1, 3);
  auto& d = sim::global_dimensions;
  d.NEQS = 5;
  sim::cln_network.NCLNNDS = 2;
  sim::global_cell_arrays.IBOUND.allocate(5, 1);
  sim::global_cell_arrays.IBOUND(5) = -1;
  global_options.CLN_UNIT = 12;
  // IC_IBOUND_FLG 1, IDISP 1, IFOD 1: no ICBUND arrays; the grid reads
  // porosity, both dispersivities, the decay rates and concentrations; the
  // network file the two coefficients, its decay rates and concentrations.
  package("CONSTANT 2.0\nCONSTANT 0.2\nCONSTANT 0.05\nINTERNAL 1.0 (FREE) 0\n8.0 9.0\n", 12);
  read("1 0 1 1 0 0 0 0 0 1 0 0 0 1\nCONSTANT 0.3\nCONSTANT 10.0\nCONSTANT 1.0\n"
       "CONSTANT 0.5\nCONSTANT 4.0\n");
  const auto& t = bct_transport;
  EXPECT_EQ(t.ICBUND(5), -1);
  EXPECT_EQ(t.ICBUND(4), 1);
  EXPECT_EQ(t.LONG_DISPERSIVITY_X(2), 10.0f);
  EXPECT_EQ(t.LONG_DISPERSIVITY_Z(3), 10.0f);
  EXPECT_EQ(t.TRANS_DISPERSIVITY_YZ(1), 1.0f);
  EXPECT_EQ(t.LONG_DISPERSIVITY_X(4), 2.0f);
  EXPECT_EQ(t.TRANS_DISPERSIVITY_XY(5), 0.2f);
  // Grid rates scaled by porosity, network rates as read.
  EXPECT_EQ(t.FIRST_ORDER_DECAY_WATER(1), 0.5f * 0.3f);
  EXPECT_EQ(t.FIRST_ORDER_DECAY_WATER(4), 0.05f);
  EXPECT_EQ(t.conc(2, 1), 4.0);
  EXPECT_EQ(t.conc(4, 1), 8.0);
  EXPECT_EQ(t.conc_old(5, 1), 9.0);
  global_options.CLN_UNIT = 0;
}

TEST_F(bct_input_test, active_domain_copied_from_flow_keeps_fixed_head_codes) {
  grid(1, 1, 3);
  auto& g = sim::global_cell_arrays;
  g.IBOUND(1) = -1;
  g.IBOUND(2) = 0;
  read("1 0 1 1\nCONSTANT 0.3\nCONSTANT 1.0\n");
  EXPECT_EQ(bct_transport.ICBUND(1), -1);
  EXPECT_EQ(bct_transport.ICBUND(2), 0);
  EXPECT_EQ(bct_transport.ICBUND(3), 1);
  EXPECT_EQ(lines_with("ICBUND").size(), 0u);
}

TEST_F(bct_input_test, porosity_replaces_secondary_storage_only_when_every_layer_is_type_0) {
  struct row {
    std::vector<int> laycon;
    bool replaced;
  };
  const row rows[] = {{{0, 0}, true}, {{0, 2}, false}, {{0, 5}, false}, {{1, 0}, false}, {{3, 0}, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.laycon[1] + 10 * r.laycon[0]);
    grid(2, 1, 1, 1.0, 1.0, 1.0, 0.5, r.laycon);
    sim::bcf_flow_properties.SECONDARY_STORAGE.allocate(2, 7.0f);
    read("1 0 1\nCONSTANT 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 0.4\nCONSTANT 1.0\nCONSTANT 1.0\n");
    EXPECT_EQ(sim::bcf_flow_properties.SECONDARY_STORAGE(1), r.replaced ? 0.3f : 7.0f);
    EXPECT_EQ(sim::bcf_flow_properties.SECONDARY_STORAGE(2), r.replaced ? 0.4f : 7.0f);
    sim::close_unit(in);
  }
}

TEST_F(bct_input_test, cross_dispersion_means_and_zero_dispersivities) {
  grid(1, 1, 2);
  // IDISP 2, IXDISP 1: six arrays; node 2 has zero x and y dispersivities.
  read("1 0 1 0 0 0 0 0 0 2 1\nCONSTANT 1\nCONSTANT 0.3\n"
       "INTERNAL 1.0 (FREE) 0\n2.0 0.0\nINTERNAL 1.0 (FREE) 0\n6.0 0.0\nCONSTANT 3.0\n"
       "CONSTANT 0.1\nCONSTANT 0.2\nCONSTANT 0.3\nCONSTANT 1.0\n");
  const auto& t = bct_transport;
  EXPECT_EQ(t.LONG_DISPERSIVITY_XY(1), 2.0f * 2.0f * 6.0f / 8.0f);
  EXPECT_EQ(t.LONG_DISPERSIVITY_YZ(1), 2.0f * 6.0f * 3.0f / 9.0f);
  EXPECT_EQ(t.LONG_DISPERSIVITY_XZ(1), 2.0f * 2.0f * 3.0f / 5.0f);
  EXPECT_EQ(t.LONG_DISPERSIVITY_XY(2), 0.0f);  // 0/0 -> 0, not NaN
  EXPECT_EQ(t.LONG_DISPERSIVITY_YZ(2), 0.0f);
  EXPECT_EQ(t.TRANS_DISPERSIVITY_XZ(2), 0.3f);
}

TEST_F(bct_input_test, imbalance_units_read_when_the_correction_flag_is_set) {
  grid(1, 1, 1);
  read("1 0 1 0 0 0 0 0 0 0 0 0 0 0 1\n# comment\n31 32 33 34\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 1.0\n");
  EXPECT_EQ(global_options.FMBE_FLAG, 1);
  EXPECT_EQ(global_options.MBEGWUNF, 31);
  EXPECT_EQ(bct_transport.MBEGWUNT, 32);
  EXPECT_EQ(global_options.MBECLNUNF, 33);
  EXPECT_EQ(bct_transport.MBECLNUNT, 34);
  EXPECT_EQ(lines_with(" UNNIT NUMBER FOR OUTPUT OF CLN FLOW IMBAL(MBECLNUNF)= 33").size(), 1u);
}

// Face angles of a layered grid: 0 only toward the previous column of the
// same row.
TEST_F(bct_input_test, face_angles_of_layered_grids) {
  const float half_pi = sim::to_single(1.5707963267948966);
  struct row {
    int nlay, nrow, ncol, n, m;
    float angle;
  };
  const row rows[] = {
      {2, 2, 3, 5, 4, 0.0f},     {2, 2, 3, 5, 2, half_pi}, {2, 2, 3, 4, 1, half_pi},
      {2, 2, 3, 7, 1, half_pi},  {2, 2, 3, 2, 1, 0.0f},    {3, 1, 1, 2, 1, half_pi},
      {3, 1, 1, 3, 2, half_pi},  {1, 3, 1, 2, 1, half_pi}, {1, 3, 1, 3, 2, half_pi},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.nlay) + "x" + std::to_string(r.nrow) + "x" + std::to_string(r.ncol) +
                 " " + std::to_string(r.n) + "-" + std::to_string(r.m));
    grid(r.nlay, r.nrow, r.ncol);
    std::string arrays = "CONSTANT 0.3\n";
    std::string icbund;
    for (int k = 0; k < r.nlay; ++k) icbund += "CONSTANT 1\n";
    read("1 0 0 0 0 0 0 0 0 -1\n" + icbund + [&] {
      std::string s;
      for (int k = 0; k < r.nlay; ++k) s += "CONSTANT 0.3\n";
      return s;
    }());
    ASSERT_NE(position(r.n, r.m), 0);
    EXPECT_EQ(sim::bcf_flow_properties.FACE_ANGLE(pair(r.n, r.m)), r.angle);
    sim::close_unit(in);
    sim::BCT_DEALLOCATE();
  }
  // Nodes 4 and 3 of the 2 x 2 x 3 grid are not connected.
  grid(2, 2, 3);
  EXPECT_EQ(position(4, 3), 0);
}

TEST_F(bct_input_test, release_clears_the_state_and_a_second_read_starts_empty) {
  grid(1, 1, 1);
  read("1 0 2 0 0 0 0 0 0 0 0 0 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 0.1\nCONSTANT 1.0\n"
       "CONSTANT 0.1\nCONSTANT 2.0\n");
  EXPECT_TRUE(bct_transport.ZERO_ORDER_DECAY_WATER.allocated());
  sim::BCT_DEALLOCATE();
  EXPECT_EQ(bct_transport.MCOMP, 0);
  EXPECT_FALSE(bct_transport.CONC.allocated());
  sim::close_unit(in);
  read("1 0 1\nCONSTANT 1\nCONSTANT 0.3\nCONSTANT 3.0\n");
  EXPECT_FALSE(bct_transport.ZERO_ORDER_DECAY_WATER.allocated());
  EXPECT_EQ(bct_transport.CONC.size(), 1u);
  // The shared state's reset leaves MCOMP 0 for the packages that size their
  // concentration input by it.
  sim::reset_model_state();
  EXPECT_EQ(bct_transport.MCOMP, 0);
}

}  // namespace
