// The network file read with the basic input, as the driver and the loader
// read it: connectivity forms, node and connection records, section types,
// the echo, the network's rows in the global connectivity, output control's
// units, the input checks and the release.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "simulator/cln/cln_input.h"
#include "simulator/cln/cln_network.h"
#include "simulator/core/bas_deallocate.h"
#include "simulator/core/cln_hooks.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/solvers/sms_hooks.h"
#include "simulator/core/basic_fixture.h"
#include "simulator/utilities/single_precision.h"
#include "support/basic_input_run.h"
#include "support/cln_files.h"
#include "support/simulator_model.h"

namespace sim {
namespace {

using sim_test::cln_connection;
using sim_test::cln_file;
using sim_test::cln_node;

using basic_fixture::has_line;

// The lines after the first one equal to `heading`.
std::vector<std::string> lines_after(const std::string& text, const std::string& heading, std::size_t count) {
  // The first match wins and the end is clamped to the text's last line, so a short echo gives
  // fewer than `count` lines and a missing heading gives an empty vector. Either way the caller's
  // comparison with its expected lines fails instead of reading past the end.
  const std::vector<std::string> all = basic_fixture::lines(text);
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == heading)
      return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                      all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), i + 1 + count)));
  return {};
}

// printf-style text, for echo lines with fixed columns.
template <class... T>
std::string columns(const char* format, T... v) {
  // Text longer than 511 characters would be cut off without notice. The values travel through C
  // varargs, so callers pass plain numbers and C strings, never a std::string.
  char text[512];
  std::snprintf(text, sizeof text, format, v...);
  return text;
}

// Values in fields of 10 columns, 40 to a line.
std::vector<std::string> i10_lines(const std::vector<int>& v) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A new line is opened before values 0, 40, 80 and so on. Forty-six values therefore make one
    // line of 400 characters and one of 60, and an empty vector makes no line at all, so front()
    // may be called just on the result for a non-empty vector.
    if (i % 40 == 0) lines.emplace_back();
    lines.back() += columns("%10d", v[i]);
  }
  return lines;
}

// Copying by iterator turns the 1-based model array into an ordinary vector, so tests can compare
// whole arrays without caring about index bases.
std::vector<int> values(const model_array<int>& a) { return std::vector<int>(a.begin(), a.end()); }

// Row n of the global connectivity.
std::vector<int> global_row(int n) {
  // Row n occupies JA from IA(n) up to but not including IA(n + 1), both 1-based. The entries are
  // returned in stored order, without sorting, because several tests check that order: own node
  // first, then grid neighbours, then network links.
  const global_connectivity_record& g = global_connectivity;
  std::vector<int> row;
  for (int k = g.IA(n); k < g.IA(n + 1); ++k) row.push_back(g.JA(k));
  return row;
}

// A five-node network (segments 1-2-3 and 4-5) of circular type 1.
cln_file five_nodes() {
  // This is the baseline that most tests change in one or two places. The segment sizes 3 and 2
  // give 3 + 2 = 5 nodes, so a test that changes the segments has to resize `nodes` to match. The
  // single circular type makes section type 1 the one valid type until a test adds more.
  cln_file f;
  f.segments = {{1, 2, 3}, {4, 5}};
  f.numbered_segments = true;
  f.nodes.assign(5, cln_node{});
  f.circular = {{0.5, 1.0}};
  return f;
}

// The reader leaves its results in global records such as cln_network and global_connectivity, and
// the tests look at those after the run. Each test therefore has to start with the package's hooks
// installed and end with everything released. Tests that read several files in a loop call
// TearDown and SetUp themselves between the cases, as the framework does so only between tests.
class ClnInput : public ::testing::Test {
 protected:
  // Without these hooks the basic input refuses a model that names a network file, as
  // WithoutTheNetworkPackageInstalledTheFileIsRefused shows.
  void SetUp() override { install_cln_package(); }
  void TearDown() override {
    // The order matters: BAS_DEALLOCATE frees the network's arrays through the release function
    // registered with the hooks. Clearing that function first would leave cln_network filled for
    // the next test.
    BAS_DEALLOCATE();
    cln_input_hooks = cln_input_hooks_record{};
    set_cln_release(nullptr);
  }

  // A 1-layer grid of 2 rows and 5 columns (nodes 1 to 10) unless `m` says
  // otherwise, with the network file; the basic input read as the driver
  // reads it. The state stays for the test to look at.
  sim_test::basic_input_run read(const cln_file& f, sim_test::simulator_model m = grid(1, 2, 5),
                                 const std::function<void(std::vector<sim_test::fixture_file>&)>& edit = {}) {
    // `m` is a copy, so a caller can pass the same model again with another network. The generated
    // network text goes into the model first and `edit` runs on the finished files, which lets a
    // test replace or alter the text of any of them, m.cln included, just before the run.
    m.cln = sim_test::cln_file_text(f);
    std::vector<sim_test::fixture_file> files;
    for (const auto& w : sim_test::simulator_model_files(m)) files.push_back({w.name, w.content});
    if (edit) edit(files);
    return sim_test::run_model_files(files, "m.nam", sim_test::name_file_variant::driver, {});
  }

  // It has to be static because the default argument of read() calls it, and a default argument
  // cannot use a member that needs an object.
  static sim_test::simulator_model grid(int layers, int rows, int columns) {
    sim_test::simulator_model m;
    m.layers = layers;
    m.rows = rows;
    m.columns = columns;
    return m;
  }
};

// ---- connectivity ---------------------------------------------------------------------------

TEST_F(ClnInput, BothConnectivityFormsGiveTheSameRows) {
  // Each form starts from five_nodes() and `shape` turns it into another way of writing a network.
  // `ia` and `ja` are the compressed rows the reader must build from it, with 1-based row starts
  // and one start more than there are nodes.
  struct form {
    const char* name;
    std::function<void(cln_file&)> shape;
    std::vector<int> ia, ja;
  };
  // Rows 1: 1 2; 2: 2 1 3; 3: 3 2; 4: 4 5; 5: 5 4, eleven entries in all.
  const std::vector<int> chain_ia = {1, 3, 6, 8, 10, 12};
  const std::vector<int> chain_ja = {1, 2, 2, 1, 3, 3, 2, 4, 5, 5, 4};
  const std::vector<form> forms = {
      {"segments numbered in order", [](cln_file&) {}, chain_ia, chain_ja},
      {"segments listing their nodes",
       [](cln_file& f) { f.numbered_segments = false; },
       chain_ia, chain_ja},
      {"IA and JA",
       [](cln_file& f) {
         f.segments.clear();
         f.rows = {{1, 2}, {2, 1, 3}, {3, 2}, {4, 5}, {5, 4}};
       },
       chain_ia, chain_ja},
      {"IA and JA with negative partners",
       [](cln_file& f) {
         // The minus signs must not reach JA_CLN: the expected rows are those of the unsigned
         // form. Row 4 names its partner 5 without a sign while row 5 names 4 with one, so the two
         // directions of a pair need not agree in sign.
         f.segments.clear();
         f.rows = {{1, -2}, {2, 1, -3}, {3, -2}, {4, 5}, {5, -4}};
       },
       chain_ia, chain_ja},
      // Two segments sharing node 3 join there.
      {"segments sharing a node",
       [](cln_file& f) {
         // Node 3 ends the first segment and begins the second, so its row gathers a partner from
         // each: 3, 2, 4. The starts 1, 3, 6, 9, 11 follow from rows of 2, 3, 3 and 2 entries.
         f.numbered_segments = false;
         f.segments = {{1, 2, 3}, {3, 4}};
         f.nodes.resize(4);
       },
       {1, 3, 6, 9, 11},
       {1, 2, 2, 1, 3, 3, 2, 4, 4, 3}},
      // A segment of ICLNNDS + 1 nodes, the first again at its end, closes a
      // loop: every node joined to both others.
      {"a segment closing a loop",
       [](cln_file& f) {
         // The list 1, 2, 3, 1 makes the pairs 1-2, 2-3 and 3-1. Partners stand in the order the
         // segment meets them, not sorted by number, which is why row 3 reads 3, 2, 1 while row 1
         // reads 1, 2, 3.
         f.numbered_segments = false;
         f.segments = {{1, 2, 3, 1}};
         f.nodes.resize(3);
       },
       {1, 4, 7, 10},
       {1, 2, 3, 2, 1, 3, 3, 2, 1}},
  };
  // The counts are derived from the expected arrays: eleven JA entries give NJA_CLN 11, and six
  // row starts give NCLNNDS 5.
  for (const form& c : forms) {
    SCOPED_TRACE(c.name);
    cln_file f = five_nodes();
    c.shape(f);
    const auto run = read(f);
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_EQ(values(cln_network.IA_CLN), c.ia);
    EXPECT_EQ(values(cln_network.JA_CLN), c.ja);
    EXPECT_EQ(cln_network.NJA_CLN, static_cast<int>(c.ja.size()));
    EXPECT_EQ(cln_network.NCLNNDS, static_cast<int>(c.ia.size()) - 1);
    // The network just read lives in global records, so it is released and the hooks are installed
    // again before the next form is read. After the last case this leaves a freshly installed
    // state for the fixture's own TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(ClnInput, NetworkRowsFollowTheGridsWithTheirPositionsMapped) {
  // Network node 1 joined to grid node 4 (row 1, column 4) and network node 5
  // to grid node 7 (row 2, column 2) of a 2 x 5 grid.
  cln_file f = five_nodes();
  // The first four fields are network node, layer, row and column. With 5 columns, row 1 column 4
  // is node 4 and row 2 column 2 is node 5 + 2 = 7. Network node k becomes global node 10 + k, so
  // the links are 4-11 and 7-15.
  f.connections = {cln_connection{1, 1, 1, 4}, cln_connection{5, 1, 2, 2}};
  const auto run = read(f);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  // The counts can be followed by hand. The grid has 8 pairs along its rows and 5 between them, so
  // its part holds 10 + 2 x 13 = 36 entries. The network adds 5 + 2 x 3 = 11 and the two links add
  // 4, which makes NJA 51. Each pair is stored from both sides and each diagonal once, so NJAS is
  // (51 - 15) / 2 = 18.
  const global_dimensions_record& d = global_dimensions;
  EXPECT_EQ(d.NODES, 10);
  EXPECT_EQ(d.NEQS, 15);
  const std::vector<std::vector<int>> rows = {
      {4, 3, 5, 9, 11}, {7, 2, 6, 8, 15}, {11, 12, 4}, {12, 11, 13}, {13, 12}, {14, 15}, {15, 14, 7}};
  for (const auto& row : rows) EXPECT_EQ(global_row(row.front()), row) << "row " << row.front();
  // Grid node 4's own neighbours come first, the network node last.
  EXPECT_EQ(d.NJAS, (d.NJA - d.NEQS) / 2);
  EXPECT_EQ(global_connectivity.GRID_NJA, d.NJAG);
  EXPECT_LT(d.NJAG, d.NJA);

  // JA_CLN entry k sits at: 11 and 12 in row 11; 12, 11, 13 in row 12; ...
  const global_connectivity_record& g = global_connectivity;
  // The map covers the pairs inside the network and the diagonals, not the links to the grid. Row
  // 11 also holds grid node 4 at IA(11) + 2, and row 15 holds grid node 7 at IA(15) + 2; neither
  // position appears here, so the map has 11 entries like JA_CLN.
  const std::vector<int> expected = {g.IA(11),     g.IA(11) + 1, g.IA(12), g.IA(12) + 1, g.IA(12) + 2,
                                     g.IA(13),     g.IA(13) + 1, g.IA(14), g.IA(14) + 1, g.IA(15),
                                     g.IA(15) + 1};
  EXPECT_EQ(values(cln_network.CLN_GLOBAL_POSITION), expected);
}

TEST_F(ClnInput, ANodeJoinedTwiceKeepsItsRecordOrderAndANetworkWithoutLinksStaysApart) {
  cln_file f = five_nodes();
  // Both records belong to network node 1. The first names row 2, column 4, which is grid node 9,
  // and the second row 1, column 2, which is grid node 2. Sorted links would give 2 before 9; the
  // expected row keeps 9 before 2.
  f.connections = {cln_connection{1, 1, 2, 4}, cln_connection{1, 1, 1, 2}};
  auto run = read(f);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_EQ(global_row(11), (std::vector<int>{11, 12, 9, 2}));
  TearDown();
  SetUp();

  // With no connection records the rows of nodes 11 to 15 may name network nodes alone, and those
  // all lie above the 10 grid nodes.
  run = read(five_nodes());
  ASSERT_FALSE(run.stopped) << run.stop_text;
  for (int n = 11; n <= 15; ++n)
    for (const int m : global_row(n)) EXPECT_GT(m, 10) << "row " << n;
}

// ---- records --------------------------------------------------------------------------------

TEST_F(ClnInput, NodeAndConnectionRecordsAreStoredAsTheirColumnsSay) {
  // The records are filled by position. A node lists section type, orientation, length, bottom
  // elevation, angle, flow law and the ICCWADI flag. A connection lists network node, layer, row,
  // column, equation type, skin, length, anisotropy and the ICGWADI flag.
  cln_file f = five_nodes();
  f.nodes[0] = cln_node{1, 1, 2.5, 7.25, 0.0, 0, 1};  // flow law 0 becomes -1
  f.nodes[1] = cln_node{1, 0, 0.1, -3.0, 0.0, -4, 0};
  f.connections = {cln_connection{1, 1, 2, 3, 0, 0.3, 12.0, 2.0, 1},  // type 0 drops its skin
                   cln_connection{2, 1, 1, 5, 3, 0.3, 12.0, 2.0, 0}};
  const auto run = read(f);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  const cln_network_record& c = cln_network;
  EXPECT_EQ(c.global_node(1), 11);
  EXPECT_EQ(c.global_node(5), 15);
  EXPECT_EQ(c.ORIENTATION(1), 1);
  // Lengths such as 2.5 and elevations such as 7.25 are exact in single precision, so plain
  // literals compare equal. A value such as 0.1 is not, and has to be compared with its widened
  // single-precision form.
  EXPECT_EQ(c.CLN_LENGTH(1), 2.5);
  EXPECT_EQ(c.BOT_ELEVATION(1), 7.25);
  EXPECT_EQ(c.IFLIN(1), -1);
  EXPECT_EQ(c.ICCWADI(1), 1);
  EXPECT_EQ(c.CLN_LENGTH(2), widen(0.1f));  // single precision as read, widened
  EXPECT_EQ(c.IFLIN(2), -4);

  EXPECT_EQ(c.gwf_cln_node(1), 1);
  EXPECT_EQ(c.gwf_grid_node(1), 8);  // row 2, column 3 of 5 columns
  // The table does not follow the record's order: column 3 holds the equation type, 4 the skin, 5
  // the anisotropy and 6 the length, although the record gives length before anisotropy. The
  // values 12.0 and 2.0 differ so that a swap would show.
  EXPECT_EQ(c.gwf(1, 3), 0.0f);
  EXPECT_EQ(c.gwf(1, 4), 0.0f);
  EXPECT_EQ(c.gwf(1, 5), 2.0f);   // anisotropy
  EXPECT_EQ(c.gwf(1, 6), 12.0f);  // length
  EXPECT_EQ(c.ICGWADI(1), 1);
  EXPECT_EQ(c.gwf_grid_node(2), 5);
  EXPECT_EQ(c.gwf(2, 4), 0.3f);
  // The echo shows the stored law and skin.
  EXPECT_TRUE(has_line(run.list_file, columns(" %13d%8d%12d%14s%14s%14s%8d%8d", 1, 1, 1, "2.50000E+00",
                                              "7.25000E+00", "0.00000E+00", -1, 1)));
  EXPECT_TRUE(has_line(run.list_file, columns(" %11d%7d%7d%7d%11d%14s%14s%14s%8d", 1, 1, 2, 3, 0, "0.00000E+00",
                                              "1.20000E+01", "2.00000E+00", 1)));
}

TEST_F(ClnInput, LayeredConnectionsNumberTheGridNodeLayerByLayer) {
  // 2 layers of 3 rows and 4 columns.
  struct cell_case {
    int layer, row, column, node;
  };
  // A layer holds 3 x 4 = 12 nodes, so the number is (layer - 1) x 12 + (row - 1) x 4 + column.
  // Layer 2, row 3, column 1 gives 12 + 8 + 1 = 21. The cases take first and last cells, where an
  // error in one factor would show.
  const cell_case cases[] = {{1, 1, 1, 1}, {1, 3, 4, 12}, {2, 1, 1, 13}, {2, 3, 1, 21}, {2, 3, 4, 24}};
  cln_file f = five_nodes();
  // All five records join the same network node. That is allowed because each names a different
  // grid node; only a repeated pair is refused.
  for (const cell_case& c : cases) f.connections.push_back(cln_connection{1, c.layer, c.row, c.column});
  const auto run = read(f, grid(2, 3, 4));
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  for (std::size_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(cln_network.gwf_grid_node(static_cast<int>(k) + 1), cases[k].node) << "record " << k + 1;
  // The network is numbered after the whole grid of 24 nodes, not after one layer.
  EXPECT_EQ(cln_network.global_node(1), 25);
}

TEST_F(ClnInput, NodeNumberedGridsNameTheGridNode) {
  const std::string disu_one_node =
      "1 1 1 0 1\n0\nCONSTANT 1\nCONSTANT 1.0\nCONSTANT 0.0\nCONSTANT 1.0\nCONSTANT 1\nCONSTANT 1\nCONSTANT 1.0\n"
      "CONSTANT 1.0\n1.0 1 1.0 SS\n";
  // The generated model is structured, so its discretization file is replaced by a grid of one
  // node and the UNSTRUCTURED option is put on the basic file's option line. The 5 is the length
  // of "FREE\n"; the replacement puts the line end back.
  const auto unstructured = [&](std::vector<sim_test::fixture_file>& files) {
    for (auto& file : files) {
      if (file.name == "m.dis") file.content = disu_one_node;
      if (file.name == "m.bas") {
        const auto at = file.content.find("FREE\n");
        file.content.replace(at, 5, "FREE UNSTRUCTURED\n");
      }
    }
  };
  cln_file f = five_nodes();
  f.layered = false;
  // The three zeros fill the layer, row and column fields, which a node-numbered grid does not
  // use; the last field names grid node 1 instead. With one grid node, network node 3 is global
  // node 4, and its network partner 2 is global node 3.
  f.connections = {cln_connection{3, 0, 0, 0, 1, 0.5, 2.0, 1.0, 0, 1}};
  auto run = read(f, grid(1, 1, 1), unstructured);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_EQ(cln_network.gwf_grid_node(1), 1);
  EXPECT_EQ(cln_network.gwf(1, 4), 0.5f);
  EXPECT_EQ(global_row(1), (std::vector<int>{1, 4}));
  EXPECT_EQ(global_row(4), (std::vector<int>{4, 3, 1}));
  EXPECT_TRUE(has_line(run.list_file, columns(" %11s%11s%11s%14s%14s%14s%8s", "F-NODE NO.", "GW-NODE NO",
                                              "EQTN. TYPE", "FSKIN", "FLENG", "FANISO", "ICGWADI")));
  TearDown();
  SetUp();

  // Number 2 exists in the global numbering, where it is the first network node, but a connection
  // record has to name a grid node. The check must therefore use the grid's count of 1 and not the
  // total number of equations.
  f.connections[0].grid_node = 2;
  run = read(f, grid(1, 1, 1), unstructured);
  ASSERT_TRUE(run.stopped);
  EXPECT_EQ(run.stop_text, "CLN INPUT (UNIT 24 (FILE m.cln)): CONNECTION RECORD 1: GRID NODE 2 IS NOT A GRID NODE "
                           "(1 TO 1)");
}

TEST_F(ClnInput, AngledNodesTallerThanTheirRiseBecomeHorizontal) {
  // 2 R against length x sin(angle): circular radius 0.5 (2 R = 1) and a
  // rectangular section 1 high (2 R = 1), length 2.
  struct angled_case {
    int type;
    double angle;
    bool horizontal;
  };
  // Type 1 is the circular section and type 2 the rectangular one, since rectangular types are
  // numbered on after the single circular type. The comparison is strict: a node becomes
  // horizontal when 2 R is greater than the rise, so an equal rise leaves it angled.
  const angled_case cases[] = {
      {1, 0.2, true},    // 2 sin 0.2 = 0.397
      {1, 1.0, false},   // 2 sin 1 = 1.683
      {2, 0.2, true},
      {2, 1.0, false},
      {1, 0.5235988, false},  // the single-precision sine is 0.5: a rise of exactly 1 is not passed
  };
  cln_file f;
  f.segments = {{}};
  f.numbered_segments = true;
  f.circular = {{0.5, 1.0}};
  f.rectangular = {{3.0, 1.0, 1.0}};
  std::vector<int> chain;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    f.nodes.push_back(cln_node{cases[k].type, 2, 2.0, 0.0, cases[k].angle});
    chain.push_back(static_cast<int>(k) + 1);
  }
  // The segment is set once the cases have been counted. Its nodes are numbered in order, so the
  // vertical node appended next becomes node 6, one past the five angled ones.
  f.segments = {chain};
  f.nodes.push_back(cln_node{1, 0, 2.0});  // vertical: never touched
  f.segments[0].push_back(static_cast<int>(f.nodes.size()));
  const auto run = read(f);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const int n = static_cast<int>(k) + 1;
    SCOPED_TRACE(n);
    // The rise is computed in single precision, and the table's own expectation is checked against
    // it first. A wrong entry in the table then fails on its own line instead of looking like a
    // wrong orientation in the network.
    const float rise = 2.0f * std::sin(static_cast<float>(cases[k].angle));
    EXPECT_EQ(1.0 > widen(rise), cases[k].horizontal);
    EXPECT_EQ(cln_network.ORIENTATION(n), cases[k].horizontal ? 1 : 2);
    char message[64];
    std::snprintf(message, sizeof message, " ANGLED CLN CELL NO%7d MADE HORIZONTAL", n);
    // The message is tested in both directions: it has to appear for a node made horizontal and be
    // absent for one that stays angled.
    EXPECT_EQ(has_line(run.list_file, message), cases[k].horizontal);
  }
  EXPECT_EQ(cln_network.ORIENTATION(6), 0);
}

TEST_F(ClnInput, SectionTypesFillBothTables) {
  cln_file f = five_nodes();
  f.circular = {{0.5, 2.0}, {1.0, 0.013}};
  f.rectangular = {{2.0, 1.0, 0.02}};
  // Type 3 is valid only because the two tables share one numbering: two circular types are 1 and
  // 2, and the first rectangular type follows as 3.
  f.nodes[4].type = 3;
  const auto run = read(f);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  const cln_network_record& c = cln_network;
  EXPECT_EQ(c.circular(2, 1), 2.0);
  EXPECT_EQ(c.circular(2, 2), 1.0);
  EXPECT_EQ(c.circular(2, 3), widen(0.013f));
  // The circular table's column 4 is the area and column 5 the perimeter. The constant is pi as
  // held in single precision and then widened, so a double-precision pi would miss these exact
  // comparisons. Radius 1 gives the constant itself and twice it; radius 0.5 gives a quarter of it
  // for the area.
  EXPECT_EQ(c.circular(2, 4), 3.141592502593994);
  EXPECT_EQ(c.circular(2, 5), 6.283185005187988);
  EXPECT_EQ(c.circular(1, 4), 3.141592502593994 * 0.25);
  EXPECT_EQ(c.rectangular(1, 1), 3.0f);  // id 1 after two circular types
  EXPECT_EQ(c.rectangular(1, 2), 2.0f);
  EXPECT_EQ(c.rectangular(1, 3), 1.0f);
  EXPECT_EQ(c.rectangular(1, 4), 0.02f);
  // Columns 5 and 6 are derived from length 2 and height 1: the area is 2 x 1 = 2 and the
  // perimeter 2 x (2 + 1) = 6.
  EXPECT_EQ(c.rectangular(1, 5), 2.0f);
  EXPECT_EQ(c.rectangular(1, 6), 6.0f);
  // The echo numbers the rectangular types from 1 within their own table, although the stored id
  // of this one is 3.
  EXPECT_EQ(lines_after(run.list_file, " RECTANGULAR CLN SECTION INFORMATION", 4),
            (std::vector<std::string>{
                " " + std::string(40, '-'),
                columns(" %17s%14s%14s%14s", "RECTANGULAR NODE", "LENGTH", "HEIGHT", "CONDUIT SAT K"),
                columns(" %17s%14s%14s%14s", "----------------", "------", "------", "-------------"),
                columns(" %17d%14s%14s%14s", 1, "2.00000E+00", "1.00000E+00", "2.00000E-02")}));
}

// ---- the echo ---------------------------------------------------------------------------------

TEST_F(ClnInput, EchoOfOptionsDimensionsAndNodes) {
  cln_file f = five_nodes();
  // PROCESSCCF takes the number after it as its unit, so 40 must not be reported as an option.
  // NOSUCH is reported as unknown and the read goes on, which the check on `stopped` confirms.
  f.options = "TRANSIENT PRINTIAJA PROCESSCCF 40 NOSUCH";
  // The four units differ from one another and from 40, so a message that printed the wrong flag's
  // unit would not match.
  f.iclncb = 45;
  f.iclnhd = 46;
  f.iclndd = 47;
  f.iclnib = 48;
  f.gravity = 9.81;
  f.viscosity = 1.0e-6;
  f.rectangular = {{2.0, 1.0, 0.02}};
  const auto run = read(f);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_EQ(cln_network.CLN_TRANSIENT_IBOUND_FLAG, 1);
  EXPECT_EQ(cln_network.CLN_SEPARATE_GWF_BUDGET_FLAG, 1);
  EXPECT_EQ(cln_network.ICLNGWCB, 40);
  EXPECT_EQ(cln_network.GRAVITY, 9.81f);
  EXPECT_EQ(cln_network.VISCOSITY, 1.0e-6f);
  EXPECT_EQ(cln_network.RECTANGULAR_TYPE_COUNT, 1);
  // These lines are looked up one by one, so this list says nothing about their order. The count
  // of 2 is the number of segments; with segments given, the node count field stays at -1 and the
  // number of nodes follows from the segment sizes.
  const std::string expected[] = {
      " CLN -- CONNECTED LINE NETWORK DISCRETIZATION PROCESS, VERSION 1, 3/3/2012 INPUT READ FROM UNIT   24",
      " TRANSIENT IBOUND OPTION: READ TRANSIENT IBOUND RECORDS FOR EACH STRESS PERIOD.",
      " PRINT CLN IA AND JA OPTION: THE CLN IA AND JA ARRAYS WILL BE PRINTED TO LIST FILE.",
      " PROCESS CELL-TO-CELL FLOW BUDGET OPTION: FLOW BUDGET WILL USE A SEPARATE FILE FOR CLN-GWF FLOW.",
      " CELL-BY-CELL GWP FLOWS WILL BE SAVED ON UNIT    40(FLAG ICLNGWCB IS GREATER THAN ZERO)",
      " UNKNOWN OPTION DETECTED: NOSUCH",
      " FLAG (0) OR MAXIMUM NUMBER OF LINEAR NODES (NCLN) =      2",
      " FLAG (-VE) OR NUMBER OF LINEAR NODES (+VE) (ICLNNDS) =     -1",
      " NUMBER OF LINEAR NODE TO MATRIX GRID CONNECTIONS (NCLNGWC) =      0",
      " CELL-BY-CELL FLOWS WILL BE SAVED ON UNIT    45(FLAG ICLNCB IS GREATER THAN ZERO)",
      " CLN HEAD OUTPUT WILL BE SAVED ON UNIT   46(FLAG ICLNHD IS GREATER THAN ZERO)",
      " CLN DDN OUTPUT WILL BE SAVED ON UNIT   47(FLAG ICLNDD IS GREATER THAN ZERO)",
      " CLN IBOUND OUTPUT WILL BE SAVED ON UNIT   48(FLAG ICLNIB IS GREATER THAN ZERO)",
      " GRAVITATIONAL ACCELERATION [L/T^2] =   9.81000",
      " KINEMATIC VISCOSITY [L^2/T] =  0.100000E-05",
      " NUMBER OF RECTANGULAR SECTION GEOMETRIES =     1",
      "  IA_CLN IS BELOW, 40I10",
      i10_lines({1, 3, 6, 8, 10, 12}).front(),
      " NJA_CLN =  11",
      " JA_CLN IS BELOW, 40I10",
      i10_lines({1, 2, 2, 1, 3, 3, 2, 4, 5, 5, 4}).front(),
  };
  for (const std::string& line : expected) EXPECT_TRUE(has_line(run.list_file, line)) << "missing: " << line;
  // The network is read right after the discretization header: its echo
  // stands between the two discretization banners.
  const std::string banner = " DIS -- UNSTRUCTURED GRID DISCRETIZATION PACKAGE,";
  // The discretization banner is printed twice. The first search starts at the top of the listing,
  // and the later one starts at the network's echo so that it looks for the second banner.
  const std::size_t network_echo = run.list_file.find(expected[0]);
  EXPECT_LT(run.list_file.find(banner), network_echo);
  EXPECT_GT(run.list_file.find(banner, network_echo), run.list_file.find(" JA_CLN IS BELOW, 40I10"));
  const char* node_layout = " %13s%8s%12s%14s%14s%14s%8s%8s";
  // The heading, its rule, the column titles and the first data row are compared as one block, so
  // a line slipped in between would fail. The values in the data row are the defaults of a node
  // record.
  EXPECT_EQ(lines_after(run.list_file, " CONNECTED LINE NETWORK INFORMATION", 4),
            (std::vector<std::string>{
                " " + std::string(40, '-'),
                columns(node_layout, "CLN-NODE NO.", "CLNTYP", "ORIENTATION", "CLN LENGTH", "BOT ELEVATION", "FANGLE",
                        "IFLIN", "ICCWADI"),
                columns(node_layout, "------------", "------", "-----------", "----------", "-------------", "------",
                        "-----", "-------"),
                columns(" %13d%8d%12d%14s%14s%14s%8d%8d", 1, 1, 0, "1.00000E+00", "0.00000E+00", "0.00000E+00", 1, 0)}));
  EXPECT_EQ(lines_after(run.list_file, " CONDUIT NODE INFORMATION", 4),
            (std::vector<std::string>{" " + std::string(40, '-'),
                                      columns(" %13s%14s%14s", "CONDUIT NODE", "RADIUS", "CONDUIT SAT K"),
                                      columns(" %13s%14s%14s", "------------", "------", "-------------"),
                                      columns(" %13d%14s%14s", 1, "5.00000E-01", "1.00000E+00")}));
}

TEST_F(ClnInput, OutputFlagMessagesForEachSign) {
  struct sign_case {
    int flag;
    std::vector<std::string> lines;
  };
  // The positive sign is covered by EchoOfOptionsDimensionsAndNodes, where the messages carry a
  // unit number. The messages for negative and zero flags have no unit, so one value can serve all
  // four flags at once.
  const sign_case cases[] = {
      {-1,
       {" CELL-BY-CELL FLOWS WILL BE PRINTED WHEN ICBCFL IS NOT 0 (FLAG ICLNCB IS LESS THAN ZERO)",
        " CLN HEAD OUTPUT WILL BE SAVED TO THE SAME UNIT NUMBER (IHEDUN) AS USED FOR HEAD OUTPUT FOR POROUS MATRIX "
        "(FLAG ICLNHD IS LESS THAN ZERO)",
        " CLN DDN OUTPUT WILL BE SAVED TO THE SAME UNIT NUMBER (IDDNUN) AS USED FOR DDN OUTPUT FOR POROUS MATRIX "
        "(FLAG ICLNDD IS LESS THAN ZERO)",
        " CLN IBOUND OUTPUT WILL BE SAVED TO THE SAME UNIT NUMBER (IBOUUN) AS USED FOR DDN OUTPUT FOR POROUS "
        "MATRIX (FLAG ICLNIB IS LESS THAN ZERO)"}},
      {0,
       {" CELL-BY-CELL FLOWS WILL NOT BE SAVED OR PRINTED (FLAG ICLNCB IS EQUAL TO ZERO)",
        " CLN HEAD OUTPUT WILL NOT BE SAVED OR PRINTED (FLAG ICLNHD IS EQUAL TO ZERO)",
        " CLN DDN OUTPUT WILL NOT BE SAVED OR PRINTED (FLAG ICLNDD IS EQUAL TO ZERO)",
        " CLN IBOUND OUTPUT WILL NOT BE SAVED OR PRINTED (FLAG ICLNIB IS EQUAL TO ZERO)"}},
  };
  for (const sign_case& c : cases) {
    SCOPED_TRACE(c.flag);
    cln_file f = five_nodes();
    f.iclncb = f.iclnhd = f.iclndd = f.iclnib = c.flag;
    const auto run = read(f);
    ASSERT_FALSE(run.stopped) << run.stop_text;
    for (const std::string& line : c.lines) EXPECT_TRUE(has_line(run.list_file, line)) << "missing: " << line;
    TearDown();
    SetUp();
  }
}

TEST_F(ClnInput, PrintedRowStartsWrapAfterFortyValues) {
  cln_file f;
  f.options = "PRINTIAJA";
  f.segments = {{}};
  // The 45 entries are zeros. With numbered segments the size of a segment is what counts, and the
  // nodes are numbered from it.
  f.segments[0].resize(45);
  f.numbered_segments = true;
  f.nodes.assign(45, cln_node{});
  f.circular = {{0.5, 1.0}};
  const auto run = read(f);
  ASSERT_FALSE(run.stopped) << run.stop_text;
  // A chain of 45 nodes: the ends have 2 entries, the others 3.
  std::vector<int> ia = {1};
  // Each start is the previous one plus the row's length. The rows add up to 2 x 2 + 43 x 3 = 133
  // entries, so the last start is 134 and the count printed afterwards is 133.
  for (int n = 1; n <= 45; ++n) ia.push_back(ia.back() + (n == 1 || n == 45 ? 2 : 3));
  std::vector<std::string> expected = i10_lines(ia);
  // Forty-five nodes need 46 starts: 40 on the first line and 6 on the second, which is 6 x 10 =
  // 60 characters.
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(expected[1].size(), 60u);
  expected.push_back(" NJA_CLN =  133");
  EXPECT_EQ(lines_after(run.list_file, "  IA_CLN IS BELOW, 40I10", 3), expected);
}

// ---- fixed input ------------------------------------------------------------------------------

TEST_F(ClnInput, FixedFieldsWithImpliedDecimals) {
  // Without FREE: ten-column fields; a real without a point has 3 decimals.
  const std::string network =
      "         0         2         0         0         0         0         1         1"
      " GRAVITY 9.81\n"
      "         4\n"
      "INTERNAL 1 (FREE) -1\n2 2\n"
      "INTERNAL 1 (FREE) -1\n1 2 2 1\n"
      "         1         1         1     10500      -2.5       0.0        -4         1\n"
      "         2         1         0        10     1.5E1       0.3         0         0\n"
      "         1         1         2         1         3       250       3.0      2000         0\n"
      "         1       500      1000\n";
  // Erasing four characters removes the word FREE but leaves its line end, so the option line
  // stays in the basic file as an empty one. The network file is replaced whole because the test
  // needs its exact columns.
  const auto fixed = [&](std::vector<sim_test::fixture_file>& files) {
    for (auto& file : files) {
      if (file.name == "m.bas") file.content.erase(file.content.find("FREE\n"), 4);
      if (file.name == "m.cln") file.content = network;
    }
  };
  const auto run = read(five_nodes(), grid(1, 2, 5), fixed);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  const cln_network_record& c = cln_network;
  // NCLN is 0 in this file, so the 2 after it is the number of nodes and the connectivity comes as
  // IA and JA, with the row lengths 2 and 2 turned into the starts 1, 3, 5.
  EXPECT_EQ(c.NCLNNDS, 2);
  EXPECT_EQ(values(c.IA_CLN), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(c.GRAVITY, 9.81f);
  // The field holds 10500 without a point, so three decimals are implied and the length is 10.5.
  // In the same way 10 becomes 0.01, 250 becomes 0.25 and 2000 becomes 2.0. A written point or
  // exponent overrides this: -2.5 stays as it is and 1.5E1 is 15.
  EXPECT_EQ(c.CLN_LENGTH(1), 10.5);
  EXPECT_EQ(c.BOT_ELEVATION(1), -2.5);
  EXPECT_EQ(c.CLN_LENGTH(2), widen(0.01f));
  EXPECT_EQ(c.BOT_ELEVATION(2), 15.0);
  EXPECT_EQ(c.FANGLE(2), widen(0.3f));
  EXPECT_EQ(c.IFLIN(1), -4);
  // The second node's flow law is given as 0 and is stored as -1, in fixed input as in free input.
  EXPECT_EQ(c.IFLIN(2), -1);
  EXPECT_EQ(c.gwf_grid_node(1), 6);
  EXPECT_EQ(c.gwf(1, 3), 3.0f);
  EXPECT_EQ(c.gwf(1, 4), 0.25f);  // skin
  EXPECT_EQ(c.gwf(1, 5), 2.0f);   // anisotropy
  EXPECT_EQ(c.gwf(1, 6), 3.0f);   // length
  EXPECT_EQ(c.circular(1, 2), 0.5);
  EXPECT_EQ(c.circular(1, 3), 1.0);
}

// ---- output control ---------------------------------------------------------------------------

TEST_F(ClnInput, OutputControlGivesNegativeNetworkUnitsTheGridsUnits) {
  sim_test::simulator_model m = grid(1, 2, 5);
  // The three units differ, so each network unit can be traced to the grid unit it was taken from.
  m.oc = "HEAD SAVE UNIT 51\nDRAWDOWN SAVE UNIT 52\nIBOUND SAVE UNIT 53\nCOMPACT BUDGET\nPERIOD 1 STEP 1\nSAVE HEAD\n";
  struct unit_case {
    int hd, dd, ib;
    int expected_hd, expected_dd, expected_ib;
  };
  // The sign alone decides: a negative unit takes the grid's unit whatever its size, so -5 becomes
  // 53 just as -1 does. A positive unit and 0 are kept, so 0 still means no output after output
  // control has been read.
  const unit_case cases[] = {{-1, -1, -1, 51, 52, 53}, {60, 0, -5, 60, 0, 53}};
  for (const unit_case& c : cases) {
    cln_file f = five_nodes();
    f.iclnhd = c.hd;
    f.iclndd = c.dd;
    f.iclnib = c.ib;
    const auto run = read(f, m);
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_EQ(cln_network.ICLNHD, c.expected_hd);
    EXPECT_EQ(cln_network.ICLNDD, c.expected_dd);
    EXPECT_EQ(cln_network.ICLNIB, c.expected_ib);
    TearDown();
    SetUp();
  }
}

// ---- checks -----------------------------------------------------------------------------------

TEST_F(ClnInput, InputChecksStopNamingTheFileAndTheRecord) {
  // `spoil` makes one change to the baseline network that is otherwise accepted, and `message` is
  // the full text expected after the file's name.
  struct check_case {
    const char* what;
    std::function<void(cln_file&)> spoil;
    std::string message;
  };
  // The node list is resized to the number of rows because the limits in the messages come from
  // the node count. The row 1, 2, 2 shows this: in a network of 3 nodes its length is allowed and
  // the repeated partner is found, while with 2 nodes the length check stops it first.
  const auto ia_ja = [](cln_file& f, std::vector<std::vector<int>> rows) {
    f.segments.clear();
    f.rows = std::move(rows);
    f.nodes.resize(f.rows.size());
  };
  const check_case cases[] = {
      {"node records out of order", [](cln_file& f) { f.nodes[1].number = 3; },
       "NODE RECORD 2 NAMES NODE 3; THE NODE RECORDS NAME THE NODES 1 TO 5 IN ORDER"},
      {"section type 0", [](cln_file& f) { f.nodes[2].type = 0; },
       "NODE RECORD 3: SECTION TYPE 0 IS NOT ONE OF THE FILE'S 1 SECTION TYPES"},
      {"section type beyond both tables", [](cln_file& f) { f.nodes[2].type = 2; },
       "NODE RECORD 3: SECTION TYPE 2 IS NOT ONE OF THE FILE'S 1 SECTION TYPES"},
      {"orientation 3", [](cln_file& f) { f.nodes[0].orientation = 3; },
       "NODE RECORD 1: ORIENTATION 3 IS NOT 0 (VERTICAL), 1 (HORIZONTAL) OR 2 (ANGLED)"},
      {"orientation -1", [](cln_file& f) { f.nodes[0].orientation = -1; },
       "NODE RECORD 1: ORIENTATION -1 IS NOT 0 (VERTICAL), 1 (HORIZONTAL) OR 2 (ANGLED)"},
      {"flow law 5", [](cln_file& f) { f.nodes[4].iflin = 5; },
       "NODE RECORD 5: FLOW LAW IFLIN 5 IS NOT 1 TO 4 IN MAGNITUDE"},
      {"flow law -5", [](cln_file& f) { f.nodes[4].iflin = -5; },
       "NODE RECORD 5: FLOW LAW IFLIN -5 IS NOT 1 TO 4 IN MAGNITUDE"},
      {"equation type 5", [](cln_file& f) { f.connections = {cln_connection{1, 1, 1, 1, 5}}; },
       "CONNECTION RECORD 1: EQUATION TYPE 5 IS NOT 0 TO 4"},
      {"network node 6", [](cln_file& f) { f.connections = {cln_connection{1}, cln_connection{6}}; },
       "CONNECTION RECORD 2: CLN NODE 6 IS NOT A CLN NODE (1 TO 5)"},
      {"network node 0", [](cln_file& f) { f.connections = {cln_connection{0}}; },
       "CONNECTION RECORD 1: CLN NODE 0 IS NOT A CLN NODE (1 TO 5)"},
      {"cell outside the grid", [](cln_file& f) { f.connections = {cln_connection{1, 1, 3, 1}}; },
       "CONNECTION RECORD 1: LAYER 1, ROW 3, COLUMN 1 LIES OUTSIDE THE GRID OF 1 LAYERS, 2 ROWS AND 5 COLUMNS"},
      {"pair listed twice",
       [](cln_file& f) {
         // The first and third records join the same pair with different equation types, and
         // another record stands between them. The check has to compare the pair alone and look
         // beyond neighbouring records.
         f.connections = {cln_connection{2, 1, 1, 1}, cln_connection{1, 1, 2, 2}, cln_connection{2, 1, 1, 1, 2}};
       },
       "CONNECTION RECORDS 1 AND 3 BOTH JOIN CLN NODE 2 TO GRID NODE 1"},
      {"segment node outside the network",
       [](cln_file& f) {
         f.numbered_segments = false;
         f.segments = {{1, 2, 3}, {4, 6}};
       },
       "SEGMENT 2 LISTS NODE 6, WHICH IS NOT A CLN NODE (1 TO 5)"},
      {"row without its own node first", [&](cln_file& f) { ia_ja(f, {{1, 2}, {1, 2}}); },
       "JA: ROW 2 BEGINS WITH NODE 1; EVERY ROW LISTS ITS OWN NODE FIRST"},
      {"repeated partner", [&](cln_file& f) { ia_ja(f, {{1, 2, 2}, {2, 1}, {3}}); }, "JA: ROW 1 LISTS NODE 2 TWICE"},
      {"row longer than the network", [&](cln_file& f) { ia_ja(f, {{1, 2, 2}, {2, 1}}); },
       "IA: ROW 1 HAS 3 ENTRIES, BUT THE NETWORK HAS 2 NODES; A ROW LISTS EACH NODE ONCE AT MOST"},
      {"repeated own node", [&](cln_file& f) { ia_ja(f, {{1, 1}, {2}}); }, "JA: ROW 1 LISTS NODE 1 TWICE"},
      {"one-sided pair", [&](cln_file& f) { ia_ja(f, {{1, 2}, {2}, {3}}); },
       "JA: ROW 1 LISTS NODE 2 BUT ROW 2 DOES NOT LIST NODE 1"},
      {"partner outside the network", [&](cln_file& f) { ia_ja(f, {{1, 3}, {2}}); },
       "JA: ROW 1 LISTS NODE 3, WHICH IS NOT A CLN NODE (1 TO 2)"},
      {"empty row", [&](cln_file& f) { ia_ja(f, {{1}, {}}); },
       "IA: ROW 2 HAS 0 ENTRIES; EVERY ROW HOLDS AT LEAST ITS OWN NODE"},
      {"listed segment longer than a loop through the network",
       [](cln_file& f) {
         // The second segment has 7 entries, one more than the 5 + 1 = 6 that a closed loop
         // through the whole network would need.
         f.numbered_segments = false;
         f.segments = {{1, 2, 3}, {4, 5, 1, 2, 3, 4, 5}};
       },
       "NODES PER CLN SEGMENT: SEGMENT 2 HAS 7 NODES, BUT THE NETWORK HAS 5 (ICLNNDS); A SEGMENT LISTS AT MOST 6, "
       "EACH NODE ONCE AND ITS FIRST AGAIN TO CLOSE A LOOP"},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.what);
    cln_file f = five_nodes();
    c.spoil(f);
    const auto run = read(f);
    ASSERT_TRUE(run.stopped) << run.list_file;
    // The same text must reach three places: the stop message exactly, the listing with one
    // leading blank, and the console somewhere in its output.
    const std::string text = "CLN INPUT (UNIT 24 (FILE m.cln)): " + c.message;
    EXPECT_EQ(run.stop_text, text);
    EXPECT_TRUE(has_line(run.list_file, " " + text)) << run.list_file;
    EXPECT_NE(run.console.find(text), std::string::npos);
    TearDown();
    SetUp();
  }
}

TEST_F(ClnInput, CountsThatCannotBeSizesStop) {
  // `dimension_line` is the whole network file up to its last line end, so it may continue past
  // the dimension record with the few lines needed to reach the check in question.
  struct count_case {
    const char* dimension_line;
    std::string message;
  };
  const count_case cases[] = {
      {"0 2 0 0 0 0 -1 1", "NCLNGWC (NUMBER OF CLN-TO-GRID CONNECTIONS) IS -1; IT CANNOT BE NEGATIVE"},
      {"0 2 0 0 0 0 0 -2", "THE NUMBER OF CIRCULAR SECTION TYPES IS -2; IT CANNOT BE NEGATIVE"},
      {"0 2 0 0 0 0 0 1 RECTANGULAR -1", "THE NUMBER OF RECTANGULAR SECTION TYPES IS -1; IT CANNOT BE NEGATIVE"},
      {"0 -2 0 0 0 0 0 1",
       "ICLNNDS IS -2; WITH NCLN 0 OR LESS IT GIVES THE NUMBER OF CLN NODES AND CANNOT BE NEGATIVE"},
      {"1 -1 0 0 0 0 0 1\nINTERNAL 1 (FREE) -1\n-3",
       "NODES PER CLN SEGMENT: SEGMENT 1 HAS -3 NODES; A SEGMENT HOLDS ONE NODE AT LEAST"},
      {"2 -1 0 0 0 0 0 1\nINTERNAL 1 (FREE) -1\n2 0",
       "NODES PER CLN SEGMENT: SEGMENT 2 HAS 0 NODES; A SEGMENT HOLDS ONE NODE AT LEAST"},
      // Each segment takes a line at least: its node list, or a node record.
      {"2000000000 -1 0 0 0 0 0 1\nCONSTANT 1",
       "THE DIMENSION RECORD: THE NETWORK NEEDS A LINE FOR EACH OF ITS 2000000000 SEGMENTS, 0 CONNECTIONS TO THE "
       "GRID AND 1 SECTION TYPES, BUT THE FILE HOLDS ONLY 37 BYTES"},
      {"0 2 0 0 0 0 0 1\n3\nINTERNAL 1 (FREE) -1\n2 2", "IA: THE ROWS HOLD MORE THAN NJA_CLN = 3 ENTRIES"},
      {"0 2 0 0 0 0 0 1\n5\nINTERNAL 1 (FREE) -1\n2 2", "IA: THE ROWS HOLD 4 ENTRIES, BUT NJA_CLN IS 5"},
      // Every node, connection and section type is a line of the file: the
      // counts cannot ask for more lines than the file's bytes can make.
      {"1 -1 0 0 0 0 0 1\nCONSTANT 2000000000",
       "NODES PER CLN SEGMENT: THE NETWORK NEEDS A LINE FOR EACH OF ITS 2000000000 NODES, 0 CONNECTIONS TO THE "
       "GRID AND 1 SECTION TYPES, BUT THE FILE HOLDS ONLY 37 BYTES"},
      {"0 1000 0 0 0 0 0 1\n1000",
       "ICLNNDS: THE NETWORK NEEDS A LINE FOR EACH OF ITS 1000 NODES, 0 CONNECTIONS TO THE GRID AND 1 SECTION "
       "TYPES, BUT THE FILE HOLDS ONLY 24 BYTES"},
      {"1 -1 0 0 0 0 2000000000 1\nCONSTANT 2",
       "THE DIMENSION RECORD: THE NETWORK NEEDS A LINE FOR EACH OF ITS 1 SEGMENTS, 2000000000 CONNECTIONS TO "
       "THE GRID AND 1 SECTION TYPES, BUT THE FILE HOLDS ONLY 37 BYTES"},
      // No two connections join the same pair: 2 network nodes and 10 grid
      // nodes make 20 pairs. (The file is long enough for 21 records.)
      {"1 -1 0 0 0 0 21 1\nCONSTANT 2\n#23456789012345678901234567890",
       "NCLNGWC IS 21, BUT 2 CLN NODES AND 10 GRID NODES MAKE ONLY 20 PAIRS TO CONNECT"},
  };
  for (const count_case& c : cases) {
    SCOPED_TRACE(c.dimension_line);
    // The generated network is discarded and the raw text takes its place. The line end added here
    // counts in the sizes the messages quote: 25 characters of dimension record, a line end, 10
    // characters of CONSTANT 1 and another line end make 37 bytes.
    const auto raw = [&](std::vector<sim_test::fixture_file>& files) {
      for (auto& file : files)
        if (file.name == "m.cln") file.content = std::string(c.dimension_line) + "\n";
    };
    const auto run = read(five_nodes(), grid(1, 2, 5), raw);
    ASSERT_TRUE(run.stopped) << run.list_file;
    EXPECT_EQ(run.stop_text, "CLN INPUT (UNIT 24 (FILE m.cln)): " + c.message);
    TearDown();
    SetUp();
  }
}

TEST_F(ClnInput, WithoutTheNetworkPackageInstalledTheFileIsRefused) {
  // SetUp has already installed the hooks, so they are cleared again to stand for a program built
  // without the network package.
  cln_input_hooks = cln_input_hooks_record{};
  const auto run = read(five_nodes());
  ASSERT_TRUE(run.stopped);
  EXPECT_EQ(run.stop_text, "CLN package (unit 24, file m.cln) is not supported by this version");
}

// ---- release ----------------------------------------------------------------------------------

void no_newton(sms_newton_arrays_record&) {}
// These empty functions just supply addresses that are not null, so that the release test can see
// the solver's hooks being reset.
void no_guard(int, double, double&) {}
void no_release() {}

TEST_F(ClnInput, ReleaseFreesTheWholeRecordAndTheSolversEntries) {
  // A release must also work on a record whose arrays were never allocated.
  CLN_DEALLOCATE();  // nothing read yet
  cln_file f = five_nodes();
  f.connections = {cln_connection{1}};
  f.rectangular = {{1.0, 1.0, 1.0}};
  const auto run = read(f);
  ASSERT_FALSE(run.stopped) << run.stop_text;
  ASSERT_EQ(cln_network.NCLNNDS, 5);
  // The hooks are set by hand after the read, since reading the input is not what is being tested
  // here. They belong to the solver's record and not to cln_network, so clearing the network
  // record alone would leave them pointing at functions for a network that is gone.
  sms_package_hooks.cln_newton_terms = &no_newton;
  sms_package_hooks.cln_downstream_heads = &no_newton;
  sms_package_hooks.cln_flow_law_derivatives = &no_newton;
  sms_package_hooks.cln_bottom_guard = &no_guard;
  sms_package_hooks.cln_release_iteration_arrays = &no_release;
  global_options.CLN_NODE_OPTION_FLAG = 1;

  // The shared state's release runs the network's (installed with the hooks).
  BAS_DEALLOCATE();
  const cln_network_record& c = cln_network;
  // A default-constructed record gives the expected value of ICLNCB, so the test does not have to
  // repeat the default as a number.
  const cln_network_record fresh;
  EXPECT_EQ(c.NCLNNDS, 0);
  EXPECT_EQ(c.NCLNGWC, 0);
  EXPECT_EQ(c.NJA_CLN, 0);
  EXPECT_EQ(c.CONDUIT_TYPE_COUNT, 0);
  EXPECT_EQ(c.RECTANGULAR_TYPE_COUNT, 0);
  EXPECT_EQ(c.ICLNCB, fresh.ICLNCB);
  for (const bool allocated : {c.IA_CLN.allocated(), c.JA_CLN.allocated(), c.CLN_GLOBAL_POSITION.allocated(),
                               c.CLN_NODE_TABLE.allocated(), c.IFLIN.allocated(), c.ICCWADI.allocated(),
                               c.CLN_GWF_TABLE.allocated(), c.ICGWADI.allocated(),
                               c.CIRCULAR_SECTION_TABLE.allocated(), c.RECTANGULAR_SECTION_TABLE.allocated()})
    EXPECT_FALSE(allocated);
  EXPECT_EQ(sms_package_hooks.cln_newton_terms, nullptr);
  EXPECT_EQ(sms_package_hooks.cln_downstream_heads, nullptr);
  EXPECT_EQ(sms_package_hooks.cln_flow_law_derivatives, nullptr);
  EXPECT_EQ(sms_package_hooks.cln_bottom_guard, nullptr);
  EXPECT_EQ(sms_package_hooks.cln_release_iteration_arrays, nullptr);
  EXPECT_EQ(CLN_WADI_FLAG, 0);
  CLN_DEALLOCATE();  // twice
  EXPECT_EQ(cln_network.NCLNNDS, 0);

  // A read that stops midway leaves nothing behind either.
  f.nodes[3].orientation = 7;
  // No new SetUp is needed before this read: releasing the state frees the data but leaves the
  // package's hooks installed, and the release function runs again below.
  const auto stopped = read(f);
  ASSERT_TRUE(stopped.stopped);
  EXPECT_TRUE(cln_network.CLN_NODE_TABLE.allocated());
  BAS_DEALLOCATE();
  EXPECT_FALSE(cln_network.CLN_NODE_TABLE.allocated());
  EXPECT_FALSE(cln_network.IA_CLN.allocated());
}

TEST_F(ClnInput, InstallingTwiceFillsTheSameHooks) {
  // SetUp has made the first call. A second one must leave each hook pointing at the same
  // function, so callers need not keep track of whether the package is already installed.
  install_cln_package();
  EXPECT_EQ(cln_input_hooks.read_discretization, &CLN_READ_DISCRETIZATION);
  EXPECT_EQ(cln_input_hooks.add_global_connections, &CLN_ADD_GLOBAL_CONNECTIONS);
  EXPECT_EQ(cln_input_hooks.global_ja_map, &CLN_GLOBAL_JA_MAP);
}

}  // namespace
}  // namespace sim
