/*
 * Runs the grid discretization input on small file texts and checks the listing, the stop text and
 * a dump of the state, in which a name is looked up and its values compared as text. Header and
 * stress-period cases are tables of input and expected output, while the layered-grid cases
 * compare connection rows, surfaces and areas worked out by hand. The ConnectivityAssembly tests
 * bypass the files: they load rows straight into the global arrays, then call the build, symmetry
 * and insertion routines, so their fixture resets that shared state before and after each test.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "simulator/core/basic_fixture.h"
#include "simulator/core/discretization.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/unit_fixture.h"

namespace {

using namespace basic_fixture;
using sim_test::name_file_variant;

// A bas_text given by the caller replaces the FREE line and must end in a newline, because the
// array records are joined straight onto it. A header of 2 layers gives two boundary records, the
// no-flow head and two head records.
sim_test::basic_input_run run_dis(const std::string& dis_text, const std::string& bas_text = "FREE\n") {
  // The basic-package file goes on with a boundary array and starting heads
  // of one constant record per layer (NLAY is the header's first word).
  int nlay = 0;
  std::istringstream(dis_text) >> nlay;
  std::string arrays;
  for (int k = 0; k < nlay; ++k) arrays += "CONSTANT 1\n";
  arrays += "-999.0\n";
  for (int k = 0; k < nlay; ++k) arrays += "CONSTANT 0.0\n";
  return sim_test::run_basic_input_files({{"m.nam", "LIST 7 m.lst\nBAS6 8 m.bas\nDIS 11 m.dis\n"},
                                          {"m.bas", bas_text + arrays},
                                          {"m.dis", dis_text}},
                                         "m.nam", name_file_variant::loader);
}

// Grid arrays of constant value: DELR, DELC, the top and `surfaces` bottoms.
std::string constant_arrays(int surfaces, double top = 100.0) {
  std::string text = "CONSTANT 10.0\nCONSTANT 5.0\nCONSTANT " + std::to_string(top) + "\n";
  // With the default top, 2 surfaces lie at 90 and 80. The caller does the counting: one surface
  // for each layer plus one for each confining bed.
  for (int s = 1; s <= surfaces; ++s) text += "CONSTANT " + std::to_string(top - 10.0 * s) + "\n";
  return text;
}

// ---- header ----------------------------------------------------------------

TEST(DiscretizationHeader, UnitsBedsAndMissingWords) {
  struct header_case {
    const char* title;
    std::string dis_text;
    std::vector<std::string> listing;  // lines that must appear
    std::vector<std::pair<const char*, const char*>> state;
  };
  // A nonzero bed flag is stored as the running number of its bed, and the last layer's flag
  // becomes 0. Flags 0 1 0 1 thus leave one bed and 4 + 1 = 5 bottom surfaces, while 1 0 1 0 is
  // stored as 1 0 2 0 with 4 + 2 = 6. The argument of constant_arrays must equal that count, or
  // the period record is read from the wrong place.
  const std::vector<header_case> cases = {
      {"unit codes out of range become undefined", "1 1 1 1 7 -1\n0\n" + constant_arrays(1) + "1.0 1 1.0 SS\n",
       {" MODEL TIME UNIT IS UNDEFINED", " MODEL LENGTH UNIT IS UNDEFINED"},
       {{"TIME_UNIT", "0"}, {"LENGTH_UNIT", "0"}}},
      {"unit codes in range", "1 1 1 1 5 3\n0\n" + constant_arrays(1) + "1.0 1 1.0 SS\n",
       {" MODEL TIME UNIT IS YEARS", " MODEL LENGTH UNIT IS CENTIMETERS"},
       {{"TIME_UNIT", "5"}, {"LENGTH_UNIT", "3"}}},
      {"missing words read as 0: no period", "2 1 1\n0 0\n" + constant_arrays(2),
       {"    2 LAYERS         1 ROWS         1 COLUMNS", "    0 STRESS PERIOD(S) IN SIMULATION",
        " COMBINED STEADY-STATE AND TRANSIENT SIMULATION"},
       {{"NPER", "0"}, {"SIMULATION_KIND", "-1"}, {"TIME_UNIT", "0"}}},
      {"the last layer's bed flag is dropped", "2 1 1 1\n0 1\n" + constant_arrays(2) + "1.0 1 1.0 SS\n",
       {"  Confining bed flag for each layer:", "   0   0"},
       {{"LAYCBD", "0 0"}, {"CONFINING_BED_COUNT", "0"}, {"BOTTOM_SURFACE_COUNT", "2"}}},
      {"flags 0 1 0 1", "4 1 1 1\n0 1\n0 1\n" + constant_arrays(5) + "1.0 1 1.0 SS\n",
       {"   0   1   0   0"},
       {{"LAYCBD", "0 1 0 0"}, {"CONFINING_BED_COUNT", "1"}, {"BOTTOM_SURFACE_COUNT", "5"}}},
      {"flags 1 0 1 0 numbered", "4 1 1 1\n1 0 1 0\n" + constant_arrays(6) + "1.0 1 1.0 SS\n",
       {"   1   0   1   0"},
       {{"LAYCBD", "1 0 2 0"}, {"CONFINING_BED_COUNT", "2"}, {"BOTTOM_SURFACE_COUNT", "6"}}},
  };
  for (const header_case& c : cases) {
    SCOPED_TRACE(c.title);
    const auto run = run_dis(c.dis_text);
    // A fatal check leaves the whole test, so the cases after a failing one do not run.
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    for (const std::string& line : c.listing) EXPECT_TRUE(has_line(run.list_file, line)) << line;
    for (const auto& [name, value] : c.state) EXPECT_EQ(state_value(run.state, name), value) << name;
  }
}

TEST(DiscretizationHeader, BannerIsWrittenTwice) {
  const auto run = run_dis(dis_one_cell);
  ASSERT_FALSE(run.stopped);
  const std::string banner =
      " DIS -- UNSTRUCTURED GRID DISCRETIZATION PACKAGE, VERSION 1 : 5/17/2010 - INPUT READ FROM UNIT   11";
  const auto all = lines(run.list_file);
  EXPECT_EQ(std::count(all.begin(), all.end(), banner), 2);
}

TEST(DiscretizationHeader, SizesOutOfRangeStopNamingTheFile) {
  // The first four headers each hold one zero or negative word. The last two have positive words
  // whose product overflows a 32-bit int: 50000 * 50000 already does, while 2000 * 2000 fits and
  // only the factor 1000 takes it to 4,000,000,000, so checking the first product alone would miss
  // it.
  for (const char* header : {"0 1 1 1", "1 -1 1 1", "1 1 0 1", "1 1 1 -1", "50000 50000 1000 1",
                             "2000 2000 1000 1"}) {
    SCOPED_TRACE(header);
    const auto run = run_dis(std::string(header) + "\n0\n");
    ASSERT_TRUE(run.stopped);
    EXPECT_NE(run.stop_text.find("UNIT 11 (FILE m.dis)"), std::string::npos) << run.stop_text;
    EXPECT_NE(run.list_file.find("UNIT 11 (FILE m.dis)"), std::string::npos);
    EXPECT_EQ(state_value(run.state, "TOP"), "");  // nothing allocated from the sizes
  }
  const auto word = run_dis("2 x 1 1\n");
  ASSERT_TRUE(word.stopped);
  EXPECT_NE(word.list_file.find("ERROR CONVERTING \"x\" TO AN INTEGER"), std::string::npos) << word.list_file;
}

// ---- stress periods ------------------------------------------------------------

TEST(StressPeriods, EchoKindsAndChecks) {
  // nper goes into the header apart from the records, so the two can disagree: the missing-record
  // case announces 2 periods and supplies 1. A null kind marks a run that stops, and
  // SIMULATION_KIND is then not compared.
  struct period_case {
    const char* title;
    std::string periods;  // NPER records
    int nper;
    bool stops;
    std::vector<std::string> listing;
    const char* kind;
  };
  const std::string head = " STRESS PERIOD     LENGTH       TIME STEPS     MULTIPLIER FOR DELT    SS FLAG";
  // The kind is 0 for steady periods alone, 1 for transient alone and -1 for a mix. Zero length
  // passes in a steady period and stops a transient one; a negative length, no time step or a zero
  // multiplier stops even a steady one. The flag may be in lower case but has to be the two
  // letters exactly.
  const std::vector<period_case> cases = {
      {"steady and transient, lower case", "1.0 1 1.0 ss\n100.0 10 1.2 tr\n", 2, false,
       {" ", "", head, " " + std::string(76, '-'),
        // I8, G21.7 (F17.6 and 4 blanks), I7, F25.3, flag right-aligned in 11
        "        1         1.000000          1                    1.000         SS",
        "        2         100.0000         10                    1.200         TR", "",
        " COMBINED STEADY-STATE AND TRANSIENT SIMULATION"},
       "-1"},
      {"transient only", "2.5 3 1.0 TR\n", 1, false, {"", " TRANSIENT SIMULATION"}, "1"},
      {"steady with zero length", "0.0 1 1.0 SS\n", 1, false, {"", " STEADY-STATE SIMULATION"}, "0"},
      {"zero length in a transient period", "0.0 1 1.0 TR\n", 1, true,
       {" ", " PERLEN MUST NOT BE 0.0 FOR TRANSIENT STRESS PERIODS"}, nullptr},
      {"no time step", "1.0 0 1.0 SS\n", 1, true,
       {" ", " THERE MUST BE AT LEAST ONE TIME STEP IN EVERY STRESS PERIOD"}, nullptr},
      {"multiplier zero", "1.0 1 0.0 SS\n", 1, true, {" ", " TSMULT MUST BE GREATER THAN 0.0"}, nullptr},
      {"negative length", "-1.0 1 1.0 SS\n", 1, true,
       {" ", " PERLEN CANNOT BE LESS THAN 0.0 FOR ANY STRESS PERIOD"}, nullptr},
      {"an abbreviated flag", "1.0 1 1.0 STEADY\n", 1, true,
       {" SSFLAG MUST BE EITHER \"SS\" OR \"TR\" -- STOP EXECUTION (SGWF2BAS7U1ARDIS)"}, nullptr},
      {"a missing period record", "1.0 1 1.0 SS\n", 2, true,
       {" END OF FILE ON UNIT 11 (FILE m.dis) WHERE THE RECORD OF STRESS PERIOD 2 OF 2 WAS EXPECTED"},
       nullptr},
  };
  for (const period_case& c : cases) {
    SCOPED_TRACE(c.title);
    const auto run = run_dis("1 1 1 " + std::to_string(c.nper) + "\n0\n" + constant_arrays(1) + c.periods);
    EXPECT_EQ(run.stopped, c.stops) << run.stop_text;
    const auto all = lines(run.list_file);
    // The expected lines must follow one another without a gap, so the blank entries in the table
    // also fix where empty lines fall.
    EXPECT_NE(std::search(all.begin(), all.end(), c.listing.begin(), c.listing.end()), all.end())
        << run.list_file;
    if (c.kind) {
      EXPECT_EQ(state_value(run.state, "SIMULATION_KIND"), c.kind);
    }
  }
}

TEST(StressPeriods, ValuesAreStored) {
  const auto run = run_dis("1 1 1 2\n0\n" + constant_arrays(1) + "1.5 2 1.25 SS\n10 4 1.1 TR\n");
  ASSERT_FALSE(run.stopped);
  EXPECT_EQ(state_value(run.state, "PERLEN"), "1.5 10");
  EXPECT_EQ(state_value(run.state, "NSTP"), "2 4");
  EXPECT_EQ(state_value(run.state, "TSMULT"), "1.25 1.1");  // single precision, shortest text
  EXPECT_EQ(state_value(run.state, "STEADY_STATE_FLAGS"), "1 0");
}

// ---- layered connectivity ---------------------------------------------------------

TEST(LayeredGrid, SingleCell) {
  const auto run = run_dis(dis_one_cell);
  ASSERT_FALSE(run.stopped);
  // Row n of JA runs from IA(n) to IA(n+1) - 1, counted from 1, so IA has one closing entry more
  // than there are nodes. Here the one row holds just the node itself, which leaves no pairs for
  // NJAS.
  EXPECT_EQ(state_value(run.state, "IA"), "1 2");
  EXPECT_EQ(state_value(run.state, "JA"), "1");
  EXPECT_EQ(state_value(run.state, "NJA"), "1");
  EXPECT_EQ(state_value(run.state, "NJAS"), "0");
  EXPECT_EQ(state_value(run.state, "LAST_NODE_IN_LAYER"), "0 1");
}

TEST(LayeredGrid, TwoByTwoByTwoRowsMapsAndVerticalPairs) {
  const auto run = run_dis("2 2 2 1\n0 0\n" + constant_arrays(2) + "1.0 1 1.0 SS\n");
  ASSERT_FALSE(run.stopped) << run.stop_text;
  // Nodes are numbered along a row, then by row, then by layer, so layer 2 starts at node 5. Each
  // of the 8 nodes has 3 neighbours and itself, hence steps of 4, 32 entries and (32 - 8) / 2 = 12
  // pairs.
  EXPECT_EQ(state_value(run.state, "IA"), "1 5 9 13 17 21 25 29 33");
  // Each row: itself, up, back, left, right, front, down.
  EXPECT_EQ(state_value(run.state, "JA"),
            "1 2 3 5 2 1 4 6 3 1 4 7 4 2 3 8 5 1 6 7 6 2 5 8 7 3 5 8 8 4 6 7");
  EXPECT_EQ(state_value(run.state, "NJA"), "32");
  EXPECT_EQ(state_value(run.state, "NJAG"), "32");
  EXPECT_EQ(state_value(run.state, "NJAS"), "12");
  // Each entry gives the position of the reverse connection: position 2 is node 1 to 2, and
  // position 6 is node 2 to 1. A node's own entry maps to itself, as position 5 does.
  EXPECT_EQ(state_value(run.state, "TRANSPOSE_POSITION"),
            "1 6 10 18 5 2 14 22 9 3 15 26 13 7 11 30 17 4 23 27 21 8 19 31 25 12 20 32 29 16 24 28");
  // Pairs numbered from each lower node's row: (1,2) (1,3) (1,5) (2,4) (2,6)
  // (3,4) (3,7) (4,8) (5,6) (5,7) (6,8) (7,8).
  EXPECT_EQ(state_value(run.state, "SYMMETRIC_INDEX"),
            "0 1 2 3 0 1 4 5 0 2 6 7 0 4 6 8 0 3 9 10 0 5 9 11 0 7 10 12 0 8 11 12");
  // The vertical pairs are 3 (1,5), 5 (2,6), 7 (3,7) and 8 (4,8).
  EXPECT_EQ(state_value(run.state, "VERT_CONNECT_INDEX"), "0 0 1 0 1 0 1 1 0 0 0 0");
  EXPECT_EQ(state_value(run.state, "NODE_LAYER"), "1 1 1 1 2 2 2 2");
  EXPECT_EQ(state_value(run.state, "LAST_NODE_IN_LAYER"), "0 4 8");
  EXPECT_EQ(state_value(run.state, "MAX_NODES_PER_LAYER"), "4");
  // DELR 10, DELC 5, layers 10 thick: right 5/10, front 10/5, down 50/10.
  EXPECT_EQ(state_value(run.state, "GEOMETRIC_FACTOR"), "0.5 2 5 2 5 0.5 5 5 0.5 2 2 0.5");
  // 32 one-digit values and 31 separators.
  EXPECT_EQ(state_value(run.state, "MATRIX_COEFFICIENTS").size(), 63u);  // 32 zeros
  // No network: the grid's handles are the rows themselves.
  EXPECT_TRUE(has_line(run.state, "GRID_IA -> IA"));
  EXPECT_TRUE(has_line(run.state, "GRID_JA -> JA"));
  EXPECT_EQ(state_value(run.state, "GRID_NJA"), "32");
  EXPECT_EQ(state_value(run.state, "AREA"), "50 50 50 50 50 50 50 50");
}

TEST(LayeredGrid, SingleRowHasNoBackOrFrontEntries) {
  const auto run = run_dis("3 1 3 1\n0 0 0\n" + constant_arrays(3) + "1.0 1 1.0 SS\n");
  ASSERT_FALSE(run.stopped) << run.stop_text;
  // The middle node 5 has the longest row, 5 2 4 6 8: itself, up, left, right, down. Six pairs
  // along the rows and six between layers give 9 + 2 * 12 = 33 entries, so IA closes at 34.
  EXPECT_EQ(state_value(run.state, "IA"), "1 4 8 11 15 20 24 27 31 34");
  EXPECT_EQ(state_value(run.state, "JA"), "1 2 4 2 1 3 5 3 2 6 4 1 5 7 5 2 4 6 8 6 3 5 9 7 4 8 8 5 7 9 9 6 8");
}

TEST(LayeredGrid, ConfiningBedsInterleaveTheSurfaces) {
  // Two cells per layer; each surface a row of two different values.
  const std::string surfaces_1_0_0 =
      "INTERNAL 1.0 (FREE) -1\n100 101\n"   // top of layer 1
      "INTERNAL 1.0 (FREE) -1\n80 81\n"     // bottom of layer 1
      "INTERNAL 1.0 (FREE) -1\n70 71\n"     // bottom of its bed
      "INTERNAL 1.0 (FREE) -1\n40 41\n"     // bottom of layer 2
      "INTERNAL 1.0 (FREE) -1\n10 11\n";    // bottom of layer 3
  // Only layer 1 has a bed, so layer 2 starts at the bed's bottom, 70 71, and not at layer 1's
  // bottom, 80 81. Layer 3 has no bed above it and starts where layer 2 ends.
  const auto beds = run_dis("3 1 2 1\n1 0 0\nCONSTANT 1.0\nCONSTANT 1.0\n" + surfaces_1_0_0 + "1.0 1 1.0 SS\n");
  ASSERT_FALSE(beds.stopped) << beds.stop_text;
  EXPECT_EQ(state_value(beds.state, "TOP"), "100 101 70 71 40 41");
  EXPECT_EQ(state_value(beds.state, "BOT"), "80 81 40 41 10 11");
  EXPECT_EQ(state_value(beds.state, "LAYCBD"), "1 0 0");
  EXPECT_EQ(state_value(beds.state, "BOTTOM_SURFACE_COUNT"), "4");
  EXPECT_NE(beds.list_file.find("BOT. EL. OF QUASI-3D BED"), std::string::npos);

  const std::string surfaces_2_5_0 =
      "CONSTANT 100\nCONSTANT 90\nCONSTANT 85\nCONSTANT 60\nCONSTANT 55\nCONSTANT 30\n";
  // Flags above 1 still mean a single bed each: 2 and 5 are stored as beds 1 and 2, and 3 layers
  // with 2 beds need 5 bottom surfaces.
  const auto two = run_dis("3 1 1 1\n2 5 0\nCONSTANT 1.0\nCONSTANT 1.0\n" + surfaces_2_5_0 + "1.0 1 1.0 SS\n");
  ASSERT_FALSE(two.stopped) << two.stop_text;
  EXPECT_EQ(state_value(two.state, "LAYCBD"), "1 2 0");
  EXPECT_EQ(state_value(two.state, "TOP"), "100 85 55");
  EXPECT_EQ(state_value(two.state, "BOT"), "90 60 30");
  EXPECT_EQ(state_value(two.state, "BOTTOM_SURFACE_COUNT"), "5");
}

TEST(LayeredGrid, AreaIsTheSinglePrecisionProductInEveryLayer) {
  const auto run = run_dis("2 1 2 1\n0 0\nCONSTANT 0.1\nCONSTANT 0.1\nCONSTANT 1\nCONSTANT 0\nCONSTANT -1\n"
                           "1.0 1 1.0 SS\n");
  ASSERT_FALSE(run.stopped) << run.stop_text;
  const double expected = static_cast<double>(0.1f * 0.1f);
  // The case can tell the precisions apart only while the float product, widened, differs from the
  // double one. Without this guard the loop below could pass for either.
  ASSERT_NE(expected, 0.1 * 0.1);
  // Compare by value: the dump's text reads back exactly.
  std::istringstream in(state_value(run.state, "AREA"));
  for (int n = 0; n < 4; ++n) {
    double v = 0.0;
    in >> v;
    EXPECT_EQ(v, expected) << "node " << n + 1;
  }
}

TEST(LayeredGrid, PrintfvEchoesCountsRowsAndDistinctConnections) {
  const auto run = run_dis("2 2 2 1\n0 0\n" + constant_arrays(2) + "1.0 1 1.0 SS\n", "FREE PRINTFV\n");
  ASSERT_FALSE(run.stopped) << run.stop_text;
  const auto all = lines(run.list_file);
  const std::vector<std::string> counts = {" NUMBER OF CONNECTIONS PER NODE IS BELOW, 40I10",
                                           "         4         4         4         4         4         4"
                                           "         4         4"};
  EXPECT_NE(std::search(all.begin(), all.end(), counts.begin(), counts.end()), all.end()) << run.list_file;
  EXPECT_TRUE(has_line(run.list_file, " AREA IS BELOW, 22G15.6"));
  // Only layer 1's areas are echoed: four values of G15.6.
  EXPECT_TRUE(has_line(run.list_file, "    50.0000        50.0000        50.0000        50.0000    "));
  EXPECT_TRUE(has_line(run.list_file, " IA IS BELOW, 40I10"));
  EXPECT_TRUE(has_line(run.list_file, " NJA =  32 NJAS = 12"));
  EXPECT_TRUE(has_line(run.list_file, " JA IS BELOW, 40I10"));

  // Small areas in exponent form with six significant digits, as the
  // heading's 22G15.6 says.
  const auto small = run_dis("1 1 2 1\n0\nCONSTANT 0.1\nCONSTANT 0.3\nCONSTANT 1\nCONSTANT 0\n1 1 1 SS\n",
                             "PRINTFV\n");
  ASSERT_FALSE(small.stopped) << small.stop_text;
  EXPECT_TRUE(has_line(small.list_file, "   0.300000E-01   0.300000E-01")) << small.list_file;
}

// ---- general build and symmetry on synthetic rows -------------------------------

class ConnectivityAssembly : public unit_test_base {
 protected:
  void SetUp() override {
    unit_test_base::SetUp();
    sim::reset_model_state();
    sim::open_unit(7, path("list.txt"), sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
  }
  void TearDown() override {
    sim::reset_model_state();
    unit_test_base::TearDown();
  }
  // Loads rows counted from 1 and sets NEQS and NJA with them. NEQS is given separately because ia
  // holds NEQS + 1 starts, some of which may still be unfilled.
  static void set_rows(int neqs, std::vector<int> ia, std::vector<int> ja) {
    auto& g = sim::global_connectivity;
    sim::global_dimensions.NEQS = neqs;
    sim::global_dimensions.NJA = static_cast<int>(ja.size());
    g.IA.allocate(ia.size());
    std::copy(ia.begin(), ia.end(), g.IA.begin());
    g.JA.allocate(ja.size());
    std::copy(ja.begin(), ja.end(), g.JA.begin());
  }
  static std::vector<int> values(const sim::model_array<int>& a) { return {a.begin(), a.end()}; }
};

TEST_F(ConnectivityAssembly, GeneralBuildAppendsNetworkRowsInInsertionOrder) {
  // Two grid cells side by side and two network nodes: 3 joined to grid node
  // 1, 4 joined to 3 and to grid node 2.
  sim::global_dimensions.NODES = 2;
  // Only the two grid rows are filled; the trailing zeros hold room for the starts of rows 3 and
  // 4, which the build sets.
  set_rows(4, {1, 3, 5, 0, 0}, {1, 2, 2, 1});
  sim::global_dimensions.NJAG = 4;
  const std::vector<int> network_capacities = {1, 1};  // smaller than needed: rows grow
  sim::DIS_GENERAL_BUILD(7, network_capacities, [](sim::SPARSEMATRIX& m) {
    sim::SPARSEMATRIX_ADD_CONNECTION(m, 3, 3, 1);
    sim::SPARSEMATRIX_ADD_CONNECTION(m, 3, 4, 1);
    sim::SPARSEMATRIX_ADD_CONNECTION(m, 3, 1, 1);
    sim::SPARSEMATRIX_ADD_CONNECTION(m, 1, 3, 1);
    sim::SPARSEMATRIX_ADD_CONNECTION(m, 4, 4, 1);
    sim::SPARSEMATRIX_ADD_CONNECTION(m, 4, 3, 1);
    sim::SPARSEMATRIX_ADD_CONNECTION(m, 4, 2, 1);
    sim::SPARSEMATRIX_ADD_CONNECTION(m, 2, 4, 1);
    sim::SPARSEMATRIX_ADD_CONNECTION(m, 2, 4, 1);  // refused duplicate
  });
  auto& g = sim::global_connectivity;
  // The 4 grid entries and 8 distinct additions make 12; the repeated (2,4) adds nothing. Row 4
  // reads 4 3 2 because entries stay in the order they were added, not sorted by node.
  EXPECT_EQ(sim::global_dimensions.NJA, 12);
  EXPECT_EQ(values(g.IA), (std::vector<int>{1, 4, 7, 10, 13}));
  EXPECT_EQ(values(g.JA), (std::vector<int>{1, 2, 3, 2, 1, 4, 3, 4, 1, 4, 3, 2}));
  // The grid's own rows outlive the merge, so they need storage apart from the JA that now
  // includes the network.
  EXPECT_EQ(values(g.GRID_IA), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(values(g.GRID_JA), (std::vector<int>{1, 2, 2, 1}));
  EXPECT_FALSE(g.GRID_JA.shares_storage_with(g.JA));

  // The check also numbers the pairs, so it has to follow the build that completes IA and JA. Both
  // directions share a number: (1,3) and (3,1) are pair 2.
  sim::DIS_CHECK_SYMMETRY(7, "UNIT 11 (FILE m.dis)");
  EXPECT_EQ(sim::global_dimensions.NJAS, 4);
  // Pairs: (1,2) 1, (1,3) 2, (2,4) 3, (3,4) 4.
  EXPECT_EQ(values(g.SYMMETRIC_INDEX), (std::vector<int>{0, 1, 2, 0, 1, 3, 0, 4, 2, 0, 4, 3}));
}

TEST_F(ConnectivityAssembly, AsymmetricRowsAreAllReportedThenStop) {
  // Nodes 1 and 2 list each other and 3, but row 3 lists neither.
  set_rows(3, {1, 4, 7, 8}, {1, 2, 3, 2, 1, 3, 3});
  // The scan goes on past the first fault, so one run lists both 1 to 3 and 2 to 3 before the
  // stop.
  EXPECT_THROW(sim::DIS_CHECK_SYMMETRY(7, "UNIT 11 (FILE m.dis)"), sim::simulator_stop);
  sim::close_unit(7);
  EXPECT_EQ(read_lines("list.txt"),
            (std::vector<std::string>{"NODE 1 CONNECTED TO 3 BUT NO SYMMETRIC CONNECTION",
                                      "NODE 2 CONNECTED TO 3 BUT NO SYMMETRIC CONNECTION",
                                      "ERROR. JA IS NOT SYMMETRIC. FOUND 2 ASYMMETRIC CONNECTIONS."}));
}

TEST_F(ConnectivityAssembly, MalformedRowsStopNamingTheFile) {
  set_rows(2, {1, 2, 3}, {2, 1});  // row 1 does not begin with node 1
  try {
    sim::DIS_CHECK_SYMMETRY(7, "UNIT 11 (FILE m.dis)");
    ADD_FAILURE() << "no stop";
  } catch (const sim::simulator_stop& stop) {
    EXPECT_NE(std::string(stop.what()).find("UNIT 11 (FILE m.dis)"), std::string::npos) << stop.what();
  }
}

TEST_F(ConnectivityAssembly, InsertFirstFreeSkipsTheDiagonalAndFullRows) {
  // A 0 in JA marks a free place. Row 1 has its own node and one free place, row 2 only its own
  // node. Inserting 1 into row 1 changes nothing, 2 then takes the free place, and the later calls
  // find their rows full and must not spill into the next row.
  set_rows(2, {1, 3, 4}, {1, 0, 2});
  sim::JA_INSERT_FIRST_FREE(1, 1);
  EXPECT_EQ(values(sim::global_connectivity.JA), (std::vector<int>{1, 0, 2}));
  sim::JA_INSERT_FIRST_FREE(1, 2);
  sim::JA_INSERT_FIRST_FREE(1, 5);  // row full: unchanged
  sim::JA_INSERT_FIRST_FREE(2, 1);  // row full: unchanged
  EXPECT_EQ(values(sim::global_connectivity.JA), (std::vector<int>{1, 2, 2}));
}

}  // namespace
