// The network's flow package input: connection conductances and geometry by
// flow law and equation type, the faults that stop it, boundary codes and
// starting heads read from a file, and the per-period boundary records.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cln_system_fixture.h"
#include "simulator/core/package_table.h"
#include "simulator/core/value_ranges.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/unit_fixture.h"
#include "simulator/utilities/units.h"

namespace {

using namespace sim;
using namespace cln_test;

// A 3 x 3 layer of square cells of side 10 (distance 5 to each face); the
// network node sits in the centre cell, node 5.
system_layout centre_well(cln_link_row link, int orientation = 0) {
  system_layout s;
  s.grid_nodes = 9;
  // Each adjacency is listed once, from its lower-numbered cell: right neighbour n + 1, lower
  // neighbour n + 3. The bounds on col and row stop a pair from wrapping round, such as 3 with 4.
  // Cell 5 so gets the pairs 2-5, 4-5, 5-6 and 5-8, a neighbour on each of its four faces.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      const int n = row * 3 + col + 1;
      if (col < 2) s.grid_pairs.push_back({n, n + 1});
      if (row < 2) s.grid_pairs.push_back({n, n + 3});
    }
  s.circles = {{0.1, 1.0}};
  // The network node is numbered after the nine grid cells, so its system number is 10, and the
  // tests look its grid connection up as connection(5, 10).
  s.nodes = {{.orientation = orientation, .length = 10.0, .iflin = 1}};
  // The caller's ends are overwritten; a test row chooses just the equation type and its
  // coefficients.
  link.w = 1;
  link.g = 5;
  s.links = {link};
  return s;
}

// Gives the tests a real listing file on unit 6, because the faults are checked in the listing as
// well as in the thrown stop. The network state is global, so it is released after each test.
class ClnFlowInput : public unit_test_base {
 protected:
  static constexpr int list = 6;
  // Can be called repeatedly within one test: the unit is closed first, and the replace status
  // drops what an earlier call's file held. The unit number is set in two places, the unit layer
  // and the global dimensions.
  void open_list() {
    close_unit(list);
    open_unit(list, path("cln.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
    set_list_unit(list);
    global_dimensions.LIST_UNIT = list;
  }
  // Flushes first, since text still buffered in an open unit would be missing from the file read
  // back.
  std::string list_text() {
    flush_all_units();
    return read_file("cln.lst");
  }
  void TearDown() override {
    release();
    unit_test_base::TearDown();
  }
};

TEST_F(ClnFlowInput, ConnectionGeometryByLawAndEquationType) {
  // 2 pi K L / ln(re/rw) with re = 0.28 sqrt(2 x 25) = 1.97990 and rw 0.1.
  const double re = widen(0.28f) * std::sqrt(50.0);
  const double well = 2.0 * 3.14159265358979 * 10.0 / std::log(re / 0.1);
  // Checks the reference formula itself against a value worked by hand, 62.8319 / ln(19.799) =
  // 62.8319 / 2.98563, before the rows rely on it.
  ASSERT_NEAR(well, 21.0447, 1.0e-4);
  // A horizontal conduit with anisotropy 4: D = 10, b = 10,
  // re = 0.28 sqrt(0.5 D^2 + 2 b^2) / (0.25^0.25 + 4^0.25).
  const double re4 = widen(0.28f) * std::sqrt(250.0) / (std::pow(0.25, 0.25) + std::pow(4.0, 0.25));
  // Circumference 0.62832 of the conduit of radius 0.1. Times the length 10 it is the wall area
  // 6.2832 expected in FAHL, and the type 3 row gives 2 x 0.62832 x 10 / 4 = 3.1416.
  const double perimeter = 2.0 * 3.14159265358979 * 0.1;
  struct row {
    const char* title;
    cln_link_row link;
    int orientation;
    double conductance, effective_radius;
  };
  // Types 2 and 3 still expect the effective radius in CL2 although their conductance does not
  // depend on it. With skin 1, type 0 divides by 2.98563 + 1 and gives 15.765. The horizontal row
  // has re4 = 4.42719 / 2.12132 = 2.0870, and so 31.4159 / ln(20.870) = 10.340.
  const row rows[] = {
      {"vertical well bore, type 0", {.type = 0}, 0, well, re},
      {"type 1 is type 0", {.type = 1}, 0, well, re},
      {"type 2: the skin column is the conductance", {.type = 2, .skin = 0.5f}, 0, 0.5, re},
      {"type 3: skin P L / a", {.type = 3, .skin = 2.0f, .aniso = 4.0f}, 0, 2.0 * perimeter * 10.0 / 4.0, re},
      {"type 4 with skin 1 is type 0 with skin 0", {.type = 4, .skin = 1.0f}, 0, well, re},
      {"type 0 with skin 1", {.type = 0, .skin = 1.0f}, 0, 2.0 * 3.14159265358979 * 10.0 / (std::log(re / 0.1) + 1.0),
       re},
      {"horizontal conduit, anisotropy 4", {.type = 0, .aniso = 4.0f}, 1,
       2.0 * 3.14159265358979 * 0.5 * 10.0 / std::log(re4 / 0.1), re4},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    install(centre_well(r.link, r.orientation));
    CLN_CONNECTION_GEOMETRY();
    const int s = connection(5, 10);
    const auto& c = global_connectivity;
    // The tolerance is relative because the expected conductances run from 0.5 to about 21.
    EXPECT_NEAR(c.GEOMETRIC_FACTOR(s), r.conductance, 2.0e-6 * r.conductance);
    EXPECT_NEAR(c.CL2(s), r.effective_radius, 1.0e-6);
    EXPECT_FLOAT_EQ(c.CL1(s), 0.1f);
    EXPECT_NEAR(c.FAHL(s), perimeter * 10.0, 1.0e-5);
    // Code 4 marks a connection between the network and the grid; a connection inside the network
    // carries 3, as the next test checks.
    EXPECT_EQ(c.VERT_CONNECT_INDEX(s), 4);
    EXPECT_NEAR(global_cell_arrays.AREA(10), 3.14159265 * 0.01, 1.0e-8);
  }
}

// The two rows swap the laws on the same pair, so the result depends only on which node's law is
// taken.
TEST_F(ClnFlowInput, PairTakesTheLawOfItsHigherNumberedNode) {
  // Two conduits of radius 0.5 and coefficient 0.013, lengths 100 and 300:
  // Manning gives A / (n sqrt(L)); laminar without GRAVITY and VISCOSITY
  // gives A 4 K R^2 / L = A K r^2 / L.
  const double A = 3.14159265358979 * 0.25;
  // The flow length 200 is half of each conduit, 50 + 150. Manning gives 0.785398 / 0.013 /
  // 14.1421 = 4.2720 and laminar 1.2763e-5, so far apart that the wrong law cannot pass within the
  // tolerance.
  const double manning = A / 0.013 / std::sqrt(200.0);
  const double laminar = A * 0.013 * 0.25 / 200.0;
  struct row {
    const char* title;
    int law1, law2;
    double conductance;
  };
  const row rows[] = {
      {"Manning node 2 over laminar node 1", 1, 4, manning},
      {"laminar node 2 over Manning node 1", 4, 1, laminar},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    system_layout s;
    s.circles = {{0.5, 0.013}};
    s.nodes = {{.length = 100.0, .iflin = r.law1}, {.length = 300.0, .iflin = r.law2}};
    s.cln_pairs = {{1, 2}};
    install(s);
    CLN_CONNECTION_GEOMETRY();
    const int c = connection(2, 3);
    EXPECT_NEAR(global_connectivity.GEOMETRIC_FACTOR(c), r.conductance, 1.0e-6 * r.conductance);
    EXPECT_EQ(global_connectivity.VERT_CONNECT_INDEX(c), 3);
    // Between two conduits FAHL is the cross-section, pi x 0.25, not the wall area a grid
    // connection has. CL1 and CL2 hold the full node lengths, 300 and 100; the 200 used in the
    // conductance is half their sum.
    EXPECT_FLOAT_EQ(global_connectivity.FAHL(c), static_cast<float>(CLN_PI * 0.25));
    EXPECT_FLOAT_EQ(global_connectivity.CL1(c), 300.0f);  // the higher-numbered node's length
    EXPECT_FLOAT_EQ(global_connectivity.CL2(c), 100.0f);
  }
}

// Runs sound and faulty inputs through the same step. A faulty one must stop with status 1 and its
// text must reach the exception, the listing and the console; a sound one must return without a
// stop.
TEST_F(ClnFlowInput, FaultsStopNamingTheConnectionOrNode) {
  struct row {
    const char* title;
    std::function<system_layout()> make;
    const char* text;  // "" when the input is sound
  };
  // Cuts the layer down to its one cell. The grid pairs must go, and the link, which centre_well
  // ties to cell 5, must move to cell 1, the only one left.
  const auto lone_cell = [](cln_link_row link) {
    system_layout s = centre_well(link);
    s.grid_nodes = 1;
    s.grid_pairs.clear();
    s.links[0].g = 1;
    return s;
  };
  // A chain of three conduits where only node 3 takes the given law. As the higher-numbered node
  // it rules connection 2-3, while connection 1-2 stays under law 4, so the gravity and viscosity
  // faults name node 3.
  const auto pair = [](int law, float gravity, float viscosity) {
    system_layout s;
    s.circles = {{0.5, 0.013}};
    s.nodes = {{.iflin = 4}, {.iflin = 4}, {.iflin = law}};
    s.cln_pairs = {{1, 2}, {2, 3}};
    s.gravity = gravity;
    s.viscosity = viscosity;
    return s;
  };
  // Texts are prefixes of the stop message, so those ending in "SKIN = " leave the computed sum
  // open. With ln(re/rw) = 2.986, skin -3 gives -0.014 and stops, while skin -1 leaves 1.986 and
  // passes.
  const row rows[] = {
      {"no horizontal neighbour", [&] { return lone_cell({.type = 0}); },
       "CLN-GWF CONNECTION 1 (CLN NODE 1, GRID NODE 1): THE GRID NODE HAS NO HORIZONTAL GRID NEIGHBOUR"},
      {"no horizontal neighbour, type 2 needs none", [&] { return lone_cell({.type = 2, .skin = 1.0f}); }, ""},
      {"no horizontal neighbour, type 3 needs none", [&] { return lone_cell({.type = 3, .skin = 1.0f}); }, ""},
      {"anisotropy 0", [] { return centre_well({.type = 0, .aniso = 0.0f}); },
       "CLN INPUT: FANISO OF CLN-GWF CONNECTION 1 (CLN NODE 1, GRID NODE 5) IS 0"},
      {"negative anisotropy, type 3", [] { return centre_well({.type = 3, .aniso = -1.0f}); },
       "CLN INPUT: FANISO OF CLN-GWF CONNECTION 1 (CLN NODE 1, GRID NODE 5) IS -1"},
      {"anisotropy 0, type 2 does not use it", [] { return centre_well({.type = 2, .aniso = 0.0f}); }, ""},
      {"conduit wider than the effective radius",
       [] {
         // With rw = 1 the logarithm is ln(0.396) = -0.93, so the denominator is negative even
         // without any skin.
         system_layout s = centre_well({.type = 0});
         s.circles = {{1.0, 1.0}};
         for (grid_pair& p : s.grid_pairs) p.cl1 = 1.0f;  // re = 0.28 sqrt(2) = 0.396
         return s;
       },
       "CLN-GWF CONNECTION 1 (CLN NODE 1, GRID NODE 5): LN(RE/RW) + SKIN = "},
      {"negative skin beyond ln(re/rw)", [] { return centre_well({.type = 0, .skin = -3.0f}); },
       "CLN-GWF CONNECTION 1 (CLN NODE 1, GRID NODE 5): LN(RE/RW) + SKIN = "},
      {"negative skin within ln(re/rw) is a stimulated well", [] { return centre_well({.type = 0, .skin = -1.0f}); },
       ""},
      {"type 4 with skin 0", [] { return centre_well({.type = 4, .skin = 0.0f}); },
       "CLN INPUT: FSKIN OF CLN-GWF CONNECTION 1 (CLN NODE 1, GRID NODE 5) IS 0"},
      {"type 2 with a negative conductance", [] { return centre_well({.type = 2, .skin = -1.0f}); },
       "CLN INPUT: FSKIN OF CLN-GWF CONNECTION 1 (CLN NODE 1, GRID NODE 5) IS -1"},
      {"type 3 with a negative leakance", [] { return centre_well({.type = 3, .skin = -0.5f}); },
       "CLN INPUT: FSKIN OF CLN-GWF CONNECTION 1 (CLN NODE 1, GRID NODE 5) IS -0.5"},
      {"type 2 with conductance 0", [] { return centre_well({.type = 2, .skin = 0.0f}); }, ""},
      {"negative connection length", [] { return centre_well({.type = 2, .skin = 1.0f, .length = -10.0f}); },
       "CLN INPUT: FLENG OF CLN-GWF CONNECTION 1 (CLN NODE 1, GRID NODE 5) IS -10"},
      {"connection length 0", [] { return centre_well({.type = 0, .length = 0.0f}); }, ""},
      {"equation type 5", [] { return centre_well({.type = 5}); },
       "CLN-GWF CONNECTION 1 (CLN NODE 1, GRID NODE 5): EQUATION TYPE 5 IS NOT ONE OF 0 TO 4"},
      {"node length 0",
       [] {
         system_layout s = centre_well({.type = 0});
         s.nodes[0].length = 0.0;
         return s;
       },
       "CLN INPUT: CLN LENGTH OF CLN NODE 1 (NODE 10) IS 0"},
      {"negative node length", [&] {
         system_layout s = pair(4, 0.0f, 0.0f);
         s.nodes[1].length = -5.0;
         return s;
       },
       "CLN INPUT: CLN LENGTH OF CLN NODE 2 (NODE 3) IS -5"},
      {"radius 0", [] {
         system_layout s = centre_well({.type = 0});
         s.circles = {{0.0, 1.0}};
         return s;
       },
       "CLN INPUT: RADIUS OF CIRCULAR SECTION TYPE 1 OF CLN NODE 1 IS 0"},
      {"negative rectangular height", [] {
         // Section types are numbered through the circles first and then the rectangles. The
         // layout has one circle, so the first rectangle is type 2, and the message gives both the
         // type and the record.
         system_layout s = centre_well({.type = 2, .skin = 1.0f});
         s.rectangles = {{2.0f, -1.0f, 1.0f}};
         s.nodes[0].type = 2;
         return s;
       },
       "CLN INPUT: HEIGHT OF RECTANGULAR SECTION TYPE 2 (RECORD 1) OF CLN NODE 1 IS -1"},
      {"rectangular width 0", [] {
         system_layout s = centre_well({.type = 2, .skin = 1.0f});
         s.rectangles = {{0.0f, 1.0f, 1.0f}};
         s.nodes[0].type = 2;
         return s;
       },
       "CLN INPUT: LENGTH OF RECTANGULAR SECTION TYPE 2 (RECORD 1) OF CLN NODE 1 IS 0"},
      {"Manning coefficient 0", [&] {
         // All three conduits share this section, yet the message names nodes 2 and 1: the first
         // connection is the one reported, under its higher-numbered node.
         system_layout s = pair(4, 0.0f, 0.0f);
         s.circles = {{0.5, 0.0}};
         return s;
       },
       "CLN INPUT: CONDUIT SAT K OF CIRCULAR SECTION TYPE 1 OF CLN NODE 2 (FLOW LAW 4 OF THE CONNECTION OF CLN NODES 2 "
       "AND 1) IS 0"},
      {"negative Hazen-Williams coefficient", [&] {
         system_layout s = pair(3, 0.0f, 0.0f);
         // Node 2 must take law 3 as well, because it rules the first connection; left at the law
         // 4 that pair() gives it, that connection would not be a Hazen-Williams one.
         s.nodes[1].iflin = 3;
         s.circles = {{0.5, -100.0}};
         return s;
       },
       "CLN INPUT: CONDUIT SAT K OF CIRCULAR SECTION TYPE 1 OF CLN NODE 2 (FLOW LAW 3 OF THE CONNECTION OF CLN NODES 2 "
       "AND 1) IS -100"},
      {"laminar conductivity 0", [&] {
         system_layout s = pair(1, 0.0f, 0.0f);
         s.nodes = {{.iflin = 1}, {.iflin = 1}, {.iflin = 1}};
         s.circles = {{0.5, 0.0}};
         return s;
       },
       "CLN INPUT: CONDUIT SAT K OF CIRCULAR SECTION TYPE 1 OF CLN NODE 2 (FLOW LAW 1 OF THE CONNECTION OF CLN NODES 2 "
       "AND 1) IS 0"},
      {"laminar with g/(2 nu) does not use the coefficient", [&] {
         system_layout s = pair(1, 9.81f, 1.0e-6f);
         s.nodes = {{.iflin = 1}, {.iflin = 1}, {.iflin = 1}};
         s.circles = {{0.5, 0.0}};
         return s;
       },
       ""},
      {"turbulent roughness 0 is a smooth pipe", [&] {
         system_layout s = pair(2, 9.81f, 1.0e-6f);
         s.nodes = {{.iflin = 2}, {.iflin = 2}, {.iflin = 2}};
         s.circles = {{0.5, 0.0}};
         return s;
       },
       ""},
      {"laminar with gravity alone", [&] { return pair(1, 9.81f, 0.0f); },
       "CLN NODE 3 USES THE LAMINAR FLOW LAW WITH ONLY ONE OF GRAVITY (9.81) AND VISCOSITY (0.0)"},
      {"laminar with viscosity alone", [&] { return pair(1, 0.0f, 1.0e-6f); },
       "CLN NODE 3 USES THE LAMINAR FLOW LAW WITH ONLY ONE OF GRAVITY"},
      {"laminar with both", [&] { return pair(1, 9.81f, 1.0e-6f); }, ""},
      {"laminar with both negative", [&] { return pair(1, -9.81f, -1.0e-6f); },
       "CLN INPUT: GRAVITY OF THE DIMENSION RECORD (FLOW LAW 1 OF CLN NODE 3) IS -9.81"},
      {"turbulent without gravity", [&] { return pair(2, 0.0f, 1.0e-6f); },
       "CLN INPUT: GRAVITY OF THE DIMENSION RECORD (FLOW LAW 2 OF CLN NODE 3) IS 0"},
      {"turbulent without viscosity", [&] { return pair(-2, 9.81f, 0.0f); },
       "CLN INPUT: VISCOSITY OF THE DIMENSION RECORD (FLOW LAW 2 OF CLN NODE 3) IS 0"},
      {"turbulent with gravity", [&] { return pair(-2, 9.81f, 1.0e-6f); }, ""},
      // An inactive node, its section and its connections may hold anything.
      {"inactive node of length -999, section of radius -999, connection of anisotropy -999", [] {
         system_layout s = centre_well({.type = 0, .aniso = -999.0f, .length = -999.0f});
         s.circles = {{-999.0, -999.0}};
         s.nodes[0].length = -999.0;
         s.nodes[0].ibound = 0;
         return s;
       },
       ""},
  };
  open_list();
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    install(r.make());
    // Set again for each row, after install, so that the stop text goes to the listing opened
    // above the loop.
    global_dimensions.LIST_UNIT = list;
    // Stays empty when nothing is thrown, which is what the sound rows expect.
    std::string stop_text;
    try {
      CLN_CONNECTION_GEOMETRY();
    } catch (const simulator_stop& stop) {
      stop_text = stop.what();
      EXPECT_EQ(stop.status(), 1);
    }
    if (std::string(r.text).empty()) {
      EXPECT_EQ(stop_text, "");
      continue;
    }
    // A match at position 0 means the message begins with the expected text.
    EXPECT_EQ(stop_text.rfind(r.text, 0), 0u) << stop_text;
    EXPECT_NE(list_text().find(" " + stop_text), std::string::npos);
    EXPECT_NE(console_.str().find(stop_text), std::string::npos);
  }
}

// An inactive node's values are not checked; what its connections' inputs
// give is kept only when it is a conductance (here the well equation of a
// negative radius gives none).
TEST_F(ClnFlowInput, InactiveNodeConnectionsGetNoConductanceThatIsNotOne) {
  system_layout s = centre_well({.type = 0, .aniso = -999.0f});
  s.circles = {{-999.0, -999.0}};
  s.nodes[0].ibound = 0;
  install(s);
  CLN_CONNECTION_GEOMETRY();
  // The exact comparison also rules out a NaN, which equals nothing, and which is what the
  // logarithm of a negative ratio gives.
  EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(connection(5, 10)), 0.0);
  // Active, the same node stops on its section's radius.
  global_cell_arrays.IBOUND(10) = 1;
  try {
    CLN_CONNECTION_GEOMETRY();
    ADD_FAILURE() << "no stop";
  } catch (const simulator_stop& stop) {
    // The anisotropy of -999 is a fault too, but the radius is the one named: the node's section
    // is checked before its connection's inputs.
    EXPECT_EQ(std::string(stop.what()).rfind("CLN INPUT: RADIUS OF CIRCULAR SECTION TYPE 1 OF CLN NODE 1 IS -999", 0),
              0u)
        << stop.what();
  }
}

// A connection to a grid node that is inactive now is left unchecked, unless
// the node can wet: then the connection joins the equations once it does,
// and its anisotropy of 0 stops the input.
TEST_F(ClnFlowInput, ConnectionsToAGridNodeThatCanWetAreChecked) {
  install(centre_well({.type = 0, .aniso = 0.0f}));
  global_cell_arrays.IBOUND(5) = 0;
  EXPECT_NO_THROW(CLN_CONNECTION_GEOMETRY());
  EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(connection(5, 10)), 0.0);
  // One entry per grid node, counted from 0, so entry 4 is grid node 5.
  std::vector<unsigned char> can_wet(9, 0);
  can_wet[4] = 1;
  set_rewettable_nodes(can_wet);
  try {
    CLN_CONNECTION_GEOMETRY();
    ADD_FAILURE() << "no stop";
  } catch (const simulator_stop& stop) {
    EXPECT_EQ(std::string(stop.what()).rfind("CLN INPUT: FANISO OF CLN-GWF CONNECTION 1 (CLN NODE 1, GRID NODE 5) IS 0",
                                             0),
              0u)
        << stop.what();
  }
  // The wettable nodes outlive the network, so they are cleared here or later tests would run with
  // node 5 still marked.
  forget_rewettable_nodes();
}

class ClnAllocateRead : public ClnFlowInput {
 protected:
  static constexpr int cln_unit = 30;
  // A network of three vertical conduits of length 10 (radius 0.5): node 1
  // full, node 2 inactive, node 3 partly full; node 3 joined to grid node 1
  // by a type-2 connection.
  void read(const std::string& text, const std::function<void()>& prepare = {}) {
    system_layout s;
    s.circles = {{0.5, 1.0}};
    // All codes start at 0, so an active or fixed node after the read can only have got its code
    // from the file.
    s.nodes = {{.iflin = 1, .ibound = 0}, {.iflin = -1, .ibound = 0}, {.iflin = -1, .ibound = 0}};
    s.cln_pairs = {{1, 2}, {2, 3}};
    s.links = {{.w = 3, .g = 1, .type = 2, .skin = 1.0f}};
    install(s);
    // A test may call this several times, and the units of the previous call must be free before
    // the same files are opened again.
    close_all_units();
    open_list();
    global_options.FREE_FORMAT_FLAG = 1;
    global_options.NO_FLOW_HEAD = -999.0f;
    PACKAGE_UNITS(CLN_ROW) = cln_unit;
    // Emptied so that hooks found afterwards were put there by CLN_ALLOCATE_READ.
    sms_package_hooks = sms_package_hooks_record{};
    // Runs after install, which would otherwise be able to overwrite the settings, and before the
    // read that acts on them.
    if (prepare) prepare();
    write_file("model.cln", text);
    open_unit(cln_unit, path("model.cln"), unit_form::formatted, unit_status::old_file, unit_action::read);
    CLN_ALLOCATE_READ();
  }
};

// The two arrays in the order they are read, boundary codes and then starting heads, each a
// control line followed by one value per network node.
constexpr const char* ARRAYS = "INTERNAL 1 (FREE) -1\n1 0 -1\nINTERNAL 1.0 (FREE) -1\n5.0 6.0 7.0\n";

// Network node n is system node n + 1 here, behind the single grid node, so the file's three
// values land in entries 2 to 4.
TEST_F(ClnAllocateRead, BoundaryCodesStartingHeadsAndSaturation) {
  read(ARRAYS);
  const auto& cells = global_cell_arrays;
  EXPECT_EQ(cells.IBOUND(2), 1);
  EXPECT_EQ(cells.IBOUND(3), 0);
  EXPECT_EQ(cells.IBOUND(4), -1);
  // An inactive node starts at the no-flow head; STRT keeps what was read.
  EXPECT_EQ(cells.HNEW(3), -999.0);
  EXPECT_EQ(cells.STRT(3), 6.0f);
  EXPECT_EQ(cells.HNEW(2), 5.0);
  EXPECT_EQ(cells.HNEW(4), 7.0);
  // Full conduits and inactive ones keep the basic package's saturation; an
  // active partly full one gets the fraction at its starting head.
  EXPECT_EQ(cells.CELL_SATURATION(2), 1.0);
  EXPECT_EQ(cells.CELL_SATURATION(3), 1.0);
  // Head 7 in a conduit of length 10 fills 0.7 of it. A prescribed head, code -1, counts as active
  // here.
  EXPECT_NEAR(cells.CELL_SATURATION(4), 0.7, 1.0e-6);
  // Old and new saturation start equal, so the storage change, which is taken from their
  // difference, begins at zero.
  EXPECT_EQ(cells.CELL_SATURATION_OLD(4), cells.CELL_SATURATION(4));
  EXPECT_NEAR(cells.AREA(3), 3.14159265 * 0.25, 1.0e-7);
  EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(connection(1, 4)), 1.0);
  EXPECT_EQ(CLN_WADI_FLAG, 0);
  EXPECT_EQ(sms_package_hooks.cln_newton_terms, &cln_newton_terms);
  EXPECT_EQ(sms_package_hooks.cln_downstream_heads, &cln_downstream_heads);
  EXPECT_EQ(sms_package_hooks.cln_flow_law_derivatives, &cln_flow_law_derivatives);
  EXPECT_EQ(sms_package_hooks.cln_bottom_guard, &cln_bottom_guard);
  EXPECT_EQ(sms_package_hooks.cln_release_iteration_arrays, &cln_release_iteration_arrays);
  const std::string listing = list_text();
  EXPECT_NE(listing.find("\n CLN -- CONDUIT DOMAIN FLOW PACKAGE, VERSION 1, 5/17/2010 INPUT READ FROM UNIT   30\n"),
            std::string::npos)
      << listing;
  EXPECT_EQ(listing.find("TRANSIENT IBOUND"), std::string::npos);
}

TEST_F(ClnAllocateRead, FlagsReleaseModeAndTransientWarning) {
  struct row {
    const char* title;
    std::function<void()> prepare;
    int wadi, novfc;
    bool hk_kept, warning;
  };
  const row rows[] = {
      {"no flags, HK kept (mode 0)", [] { global_options.NOVFC = 1; }, 0, 1, true, false},
      {"a node flag undoes NOVFC",
       [] {
         // One flag is enough to set CLN_WADI_FLAG and turn NOVFC back to 0 for the whole model,
         // even though network node 2 is inactive in the file.
         global_options.NOVFC = 1;
         cln_network.ICCWADI(2) = 1;
       },
       1, 0, true, false},
      {"a connection flag undoes NOVFC",
       [] {
         global_options.NOVFC = 1;
         cln_network.ICGWADI(1) = 1;
       },
       1, 0, true, false},
      {"mode 2 frees HK", [] { global_options.CONDUCTIVITY_RELEASE_MODE = 2; }, 0, 0, false, false},
      {"TRANSIENT option warns", [] { cln_network.CLN_TRANSIENT_IBOUND_FLAG = 1; }, 0, 0, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    read(ARRAYS, r.prepare);
    EXPECT_EQ(CLN_WADI_FLAG, r.wadi);
    EXPECT_EQ(global_options.NOVFC, r.novfc);
    EXPECT_EQ(bcf_flow_properties.HK.allocated(), r.hk_kept);
    const bool warned = list_text().find(" WARNING: TRANSIENT IBOUND OPTION GIVEN, BUT PER-PERIOD CLN BOUNDARY CODES "
                                         "ARE NOT READ BY THIS VERSION") != std::string::npos;
    EXPECT_EQ(warned, r.warning);
    close_all_units();
  }
}

TEST_F(ClnAllocateRead, TransientBoundaryRecords) {
  read(ARRAYS, [] { cln_network.CLN_TRANSIENT_IBOUND_FLAG = 1; });
  auto& cells = global_cell_arrays;
  // Node 1 off; node 2 on at head 4.5; node 3 prescribed at the mean head of
  // its active partners (node 2 at 4.5 and grid node 1 at 0.5).
  cells.HNEW(1) = 0.5;
  // The first line counts the nodes to inactivate, activate and prescribe. An array with the
  // numbers of the first group follows, then one line for each node of the other two, with its
  // head.
  write_file("period.cln", "1 1 1\nINTERNAL 1 (FREE) -1\n1\n2 HEAD 4.5\n3 AVHEAD\n");
  open_unit(31, path("period.cln"), unit_form::formatted, unit_status::old_file, unit_action::read);
  CLN_READ_TRANSIENT_IBOUND(31);
  EXPECT_EQ(cells.IBOUND(2), 0);
  EXPECT_EQ(cells.HNEW(2), -999.0);
  EXPECT_EQ(cells.IBOUND(3), 1);
  EXPECT_EQ(cells.HNEW(3), 4.5);
  EXPECT_EQ(cells.IBOUND(4), -1);
  // (4.5 + 0.5) / 2. Node 2 has to be activated before node 3 is averaged; while inactive it would
  // not count, and the mean would be 0.5.
  EXPECT_EQ(cells.HNEW(4), 2.5);

  struct fault {
    const char* title;
    const char* records;
    const char* list_text;
  };
  // Each case starts from the codes 1, 0, -1. Node 1 has no partner but the inactive node 2, so
  // there is no head to average. The message about a missing head gives the system number 3 for
  // network node 2; the others give network numbers.
  const fault faults[] = {
      {"end of file", "", " ERROR READING TRANSIENT IBOUND RECORD FOR CLN.\n STOPPING...\n"},
      {"node outside the network", "0 1 0\n4 HEAD 1.0\n",
       " ERROR IN TRANSIENT CLN NODE SPECIFICATION.\n CLN NODE NUMBER NOT BETWEEN 1 AND NCLNNDS.\n"
       " CLN NODE NUMBER: 4\n NCLNNDS: 3\n"},
      {"inactive node made active without a head", "0 1 0\n2\n",
       " *** NEED TO SET HEAD IF INACTIVE CELL IS MADE ACTIVE FOR CELL         3, STOPPING ***\n"},
      {"average head without an active partner", "0 0 1\n1 AVHEAD\n",
       " ERROR CONVERTING CLN TO CONSTANT: 1\n CANNOT CALCULATE AN AVERAGE STARTING HEAD.\n"},
      // Four nodes to make inactive in a network of three repeat one at least.
      {"more nodes to make inactive than the network has", "4 0 0\nCONSTANT 1\n",
       " TRANSIENT CLN RECORD NAMES MORE NODES TO INACTIVATE THAN THE NETWORK HOLDS.\n"
       " NUMBER OF CLN NODES TO INACTIVATE: 4\n NCLNNDS: 3\n"},
  };
  for (const fault& f : faults) {
    SCOPED_TRACE(f.title);
    // Reads everything anew, so changes made before one stop do not carry over into the next case.
    read(ARRAYS, [] { cln_network.CLN_TRANSIENT_IBOUND_FLAG = 1; });
    write_file("period.cln", f.records);
    open_unit(31, path("period.cln"), unit_form::formatted, unit_status::old_file, unit_action::read);
    bool stopped = false;
    std::ostringstream console;
    set_console_stream(&console);
    try {
      CLN_READ_TRANSIENT_IBOUND(31);
    } catch (const simulator_stop&) {
      stopped = true;
    }
    // The stream is local to this pass of the loop and must be detached before it is destroyed.
    set_console_stream(nullptr);
    EXPECT_TRUE(stopped);
    EXPECT_NE(list_text().find(f.list_text), std::string::npos) << list_text();
    // The reason is on the console as well.
    EXPECT_NE(console.str().find(f.list_text), std::string::npos) << console.str();
    close_all_units();
  }

  // Without the option nothing is read.
  read(ARRAYS);
  // Unit 99 is never opened, so the call must return before it tries to read. Node 1 keeps code 1
  // from the arrays.
  CLN_READ_TRANSIENT_IBOUND(99);
  EXPECT_EQ(cells.IBOUND(2), 1);
}

}  // namespace
