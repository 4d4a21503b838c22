// Unstructured grid input and the connection geometry of both grid kinds,
// read through the discretization input with the shared state set up by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simulator/core/discretization.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/stop.h"

namespace {

using namespace sim;

// Each test writes a small discretization file, has it read and then inspects the global records
// the reader filled. Those records outlive a single read, so a test that reads a second file calls
// reset_model_state and close_unit(in) in between.
class Discretization : public array_reader_test {
 protected:
  // Reads `text` as the discretization file of the given kind.
  void read_dis(const std::string& text, bool unstructured, bool printfv = false) {
    // The reader takes its list unit, grid kind and print flag from the shared records, so they
    // are set before the call. Row 25 of PACKAGE_UNITS carries the unit of an unstructured file
    // and row 24 that of a layered one; the same row number is also passed to the reader.
    global_dimensions.LIST_UNIT = list;
    global_dimensions.UNSTRUCTURED_FLAG = unstructured ? 1 : 0;
    global_options.PRINTFV_FLAG = printfv ? 1 : 0;
    const int row = unstructured ? 25 : 24;
    package(text, in);
    PACKAGE_UNITS(row) = in;
    SGWF2BAS7U1ARDIS(row, list, 29, 27, 30, 36);
  }
  // The stop text of read_dis, "" when it returns.
  std::string stop_of_dis(const std::string& text, bool unstructured) {
    // Other exceptions pass through and fail the test. The empty result for a read that returned
    // makes any search for a message fail as well, so a missing stop cannot go unnoticed.
    try {
      read_dis(text, unstructured);
    } catch (const simulator_stop& stop) {
      return stop.what();
    }
    return "";
  }
  // The connection number of the pair (n, m) as row n lists it.
  static int pair_of(int n, int m) {
    const global_connectivity_record& g = global_connectivity;
    // The first entry of a row is the node itself, so the scan begins one past IA(n). In the chain
    // below IA is 1, 3, 6, 8: for n = 2 positions 4 and 5 are looked at, and m = 3 is found at
    // position 5, pair 2.
    for (int p = g.IA(n) + 1; p < g.IA(n + 1); ++p)
      if (g.JA(p) == m) return g.SYMMETRIC_INDEX(p);
    // The failure is recorded without leaving the function, so a value must still be returned; 0
    // is what SYMMETRIC_INDEX holds for a node's own entry and is no pair number.
    ADD_FAILURE() << "no connection " << n << "-" << m;
    return 0;
  }
  // Copies the elements, which lets whole arrays be compared and keeps the values after the model
  // state has been reset.
  template <class T>
  static std::vector<T> values(const model_array<T>& a) {
    return {a.begin(), a.end()};
  }
};

std::string internal(const std::string& values) { return "INTERNAL 1 (FREE) -1\n" + values + "\n"; }

// Header, confining-bed flags, node counts, tops (10), bottoms (0) and
// areas (1) of an unstructured file; the IA record comes next.
std::string disu_start(const std::string& header, int nlay, const std::string& counts, bool one_area = false) {
  // Cuts one flag per layer from the row of zeros: three layers take 2 x 3 - 1 = 5 characters, "0
  // 0 0". The literal has room for 1 to 8 layers.
  std::string text = header + "\n" + std::string("0 0 0 0 0 0 0 0").substr(0, static_cast<std::size_t>(2 * nlay - 1)) +
                     "\n" + internal(counts);
  // The order is fixed by the reader: the tops of all layers, then all bottoms, then the areas.
  // With `one_area` only the record of layer 1 is written, as IVSD = -1 expects.
  for (int k = 0; k < nlay; ++k) text += "CONSTANT 10.0\n";
  for (int k = 0; k < nlay; ++k) text += "CONSTANT 0.0\n";
  for (int k = 0; k < (one_area ? 1 : nlay); ++k) text += "CONSTANT 1.0\n";
  return text;
}
const std::string one_period = "1.0 1 1.0 SS\n";
// Connection records of a grid without connections.
const std::string no_connections = "CONSTANT 1.0\nCONSTANT 1.0\n" + one_period;

TEST_F(Discretization, LayerNodeCountsGiveTheLayerRanges) {
  // The header gives NODES 9, NLAY 3, NJAG 9, IVSD 0, NPER 1, time unit 4, length unit 2 and
  // IDSYMRD 0. Each row has one entry, the node itself, so nine entries make no connection and
  // NJAS is 0.
  read_dis(disu_start("9 3 9 0 1 4 2 0", 3, "4 2 3") + "CONSTANT 1\n" + internal("1 2 3 4 5 6 7 8 9") +
               no_connections,
           true);
  // Running sums of the counts 4, 2 and 3, with a leading 0 at index 0. Layer k therefore owns the
  // nodes from LAST_NODE_IN_LAYER(k - 1) + 1 to LAST_NODE_IN_LAYER(k), so layer 2 has nodes 5 and
  // 6.
  EXPECT_EQ(values(global_connectivity.LAST_NODE_IN_LAYER), (std::vector<int>{0, 4, 6, 9}));
  EXPECT_EQ(global_dimensions.MAX_NODES_PER_LAYER, 4);
  EXPECT_EQ(values(global_connectivity.NODE_LAYER), (std::vector<int>{1, 1, 1, 1, 2, 2, 3, 3, 3}));
  EXPECT_EQ(global_dimensions.NJA, 9);
  EXPECT_EQ(global_dimensions.NJAS, 0);
  EXPECT_EQ(global_dimensions.TIME_UNIT, 4);
  const std::vector<std::string> lines = listing();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "          9 NODES         3 NLAY         9 NJAG  VERT. SUBDISCRETIZATION INDEX, IVSD =  0"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      " INDEX FOR INPUT OF UNSTRUCTURED, FINITE-VOLUME CONNECTIVITY INFORMATION, IDSYMRD =   0"),
            lines.end());
}

TEST_F(Discretization, AreasOfLayerOneServeEveryLayerWhenIvsdIsMinusOne) {
  const std::string connectivity = "CONSTANT 1\n" + internal("1 2 3 4 5 6") + no_connections;
  // Only IVSD and the area records differ between the two files. The number of area records must
  // fit IVSD, because the connectivity follows directly and a surplus record would be taken for
  // it.
  auto file = [&](int ivsd, const std::string& areas) {
    return "6 2 6 " + std::to_string(ivsd) + " 1\n0 0\n" + internal("3 3") +
           "CONSTANT 10.0\nCONSTANT 10.0\nCONSTANT 0.0\nCONSTANT 0.0\n" + areas + connectivity;
  };
  read_dis(file(-1, internal("1 2 3")), true);
  // Nodes 4 to 6 lie under nodes 1 to 3 and take over their areas, though no second record was
  // given.
  EXPECT_EQ(values(global_cell_arrays.AREA), (std::vector<double>{1, 2, 3, 1, 2, 3}));
  reset_model_state();
  close_unit(in);
  read_dis(file(0, internal("1 2 3") + internal("4 5 6")), true);
  EXPECT_EQ(values(global_cell_arrays.AREA), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

// A chain 1 - 2 - 3: nodes 1 and 2 in layer 1, node 3 beneath in layer 2.
// Thicknesses 4 (10 to 6), 6 (10 to 4) and 4 (4 to 0).
std::string chain(int idsymrd, const std::string& connection_records) {
  // The row counts 2, 3 and 2 add up to the 7 entries of the header and lead to IA 1, 3, 6, 8. The
  // entry -1 in the row of node 2 is deliberate: the reader must drop the sign and still connect
  // to node 1.
  return "3 2 7 0 1 0 0 " + std::to_string(idsymrd) + "\n0 0\n" + internal("2 1") + internal("10 10") +
         "CONSTANT 4.0\n" + internal("6 4") + "CONSTANT 0.0\nCONSTANT 1.0\nCONSTANT 1.0\n" + internal("2 3 2") +
         internal("1 2 2 -1 3 3 2") + connection_records + one_period;
}

TEST_F(Discretization, UnstructuredRowsAndConnectionsOfAChain) {
  // With IDSYMRD 0 the records have one value per JA entry, with 0 in the places of the nodes
  // themselves. For the pair 2-3 the row of node 2 gives length 1 and the row of node 3 gives 3,
  // which become CL1 and CL2 of pair 2.
  read_dis(chain(0, internal("0 5 0 5 1 0 3") + internal("0 20 0 20 20 0 20")), true);
  const global_connectivity_record& g = global_connectivity;
  EXPECT_EQ(values(g.IA), (std::vector<int>{1, 3, 6, 8}));
  EXPECT_EQ(values(g.JA), (std::vector<int>{1, 2, 2, 1, 3, 3, 2}));
  EXPECT_EQ(values(g.SYMMETRIC_INDEX), (std::vector<int>{0, 1, 0, 1, 2, 0, 2}));
  EXPECT_EQ(global_dimensions.NJAS, 2);
  // No codes are read with IVSD 0; they follow from the layers. Pair 1 stays within layer 1 and
  // gets 0, pair 2 crosses to layer 2 and gets 1.
  EXPECT_EQ(values(g.VERT_CONNECT_INDEX), (std::vector<int>{0, 1}));
  EXPECT_TRUE(g.GRID_IA.shares_storage_with(g.IA));

  // Horizontal 1-2: area 20, lengths 5 and 5, face height the mean thickness 5.
  const float a1 = 20.0f / (5.0f + 1.0E-20f + 5.0f);
  const double t1 = (4.0 + 6.0) / 2.0 + static_cast<double>(1.0E-20f);
  // Vertical 2-3: area 20, lengths 1 and 3.
  const float a2 = 20.0f / (1.0f + 1.0E-20f + 3.0f);
  EXPECT_EQ(values(g.CL1), (std::vector<float>{5, 1}));
  EXPECT_EQ(values(g.CL2), (std::vector<float>{5, 3}));
  // FAHL was read as 20 for both pairs, but a horizontal one is stored divided by its face height,
  // 20 / 5 = 4. The vertical pair keeps its area of 20, and its factor 20 / 4 = 5 is not divided
  // by a thickness.
  EXPECT_EQ(values(g.FAHL), (std::vector<float>{4, 20}));
  EXPECT_EQ(values(g.GEOMETRIC_FACTOR), (std::vector<double>{static_cast<double>(a1) / t1, 5.0}));
  EXPECT_EQ(g.GEOMETRIC_FACTOR(1), 0.4);
  EXPECT_EQ(static_cast<double>(a2), 5.0);

  // The same values given once per connection pair.
  const std::vector<float> cl1 = values(g.CL1), cl2 = values(g.CL2), fahl = values(g.FAHL);
  const std::vector<double> factor = values(g.GEOMETRIC_FACTOR);
  reset_model_state();
  close_unit(in);
  read_dis(chain(1, internal("5 1") + internal("5 3") + internal("20 20")), true);
  EXPECT_EQ(values(g.CL1), cl1);
  EXPECT_EQ(values(g.CL2), cl2);
  EXPECT_EQ(values(g.FAHL), fahl);
  EXPECT_EQ(values(g.GEOMETRIC_FACTOR), factor);
}

TEST_F(Discretization, ReadVerticalCodesChooseTheFaceHeight) {
  // IVSD 1: the codes are read; code 2 takes the smaller thickness (4).
  read_dis("3 2 7 1 1 0 0 1\n0 0\n" + internal("2 1") + internal("10 10") + "CONSTANT 4.0\n" + internal("6 4") +
               "CONSTANT 0.0\nCONSTANT 1.0\nCONSTANT 1.0\n" + internal("2 3 2") + internal("1 2 2 1 3 3 2") +
               internal("2 1") + internal("5 1") + internal("5 3") + internal("20 20") + one_period,
           true);
  const global_connectivity_record& g = global_connectivity;
  // The codes 2 and 1 stand in a record of their own between JA and the lengths, one per pair
  // here. Code 2 makes the face height min(4, 6) = 4 instead of the mean 5, so FAHL(1) is 20 / 4 =
  // 5 and the factor 2 / 4 = 0.5. The vertical pair comes out as in the chain above.
  EXPECT_EQ(values(g.VERT_CONNECT_INDEX), (std::vector<int>{2, 1}));
  const float a = 20.0f / (5.0f + 1.0E-20f + 5.0f);
  EXPECT_EQ(g.FAHL(1), 5.0f);
  EXPECT_EQ(g.GEOMETRIC_FACTOR(1), static_cast<double>(a) / (4.0 + static_cast<double>(1.0E-20f)));
  EXPECT_EQ(g.GEOMETRIC_FACTOR(1), 0.5);
  EXPECT_EQ(g.FAHL(2), 20.0f);
  EXPECT_EQ(g.GEOMETRIC_FACTOR(2), 5.0);
}

TEST_F(Discretization, OneSidedConnectionIsReportedOnceAndStops) {
  // Row 5 holds the entries 5 and 9, while row 9 holds only itself. The counts add up to the 10 of
  // the header, so the file passes the earlier checks and fails on symmetry alone.
  const std::string text = disu_start("9 1 10 0 1", 1, "9") + internal("1 1 1 1 2 1 1 1 1") +
                           internal("1 2 3 4 5 9 6 7 8 9") + no_connections;
  // The stop's text, also on the console: the first missing entry and the count.
  EXPECT_EQ(stop_of_dis(text, true),
            "NODE 5 CONNECTED TO 9 BUT NO SYMMETRIC CONNECTION ERROR. JA IS NOT SYMMETRIC. FOUND 1 ASYMMETRIC "
            "CONNECTIONS.");
  const std::vector<std::string> lines = listing();
  // Fatal on purpose, since the second last line is indexed below.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("NODE ", 0) == 0; }), 1);
  EXPECT_EQ(lines[lines.size() - 2], "NODE 5 CONNECTED TO 9 BUT NO SYMMETRIC CONNECTION");
  EXPECT_EQ(lines.back(), "ERROR. JA IS NOT SYMMETRIC. FOUND 1 ASYMMETRIC CONNECTIONS.");
}

// Connectivity that cannot be used as an index stops before it is used,
// naming the file and the node or layer.
TEST_F(Discretization, UnusableUnstructuredInputStopsNamingFileAndPlace) {
  struct bad_case {
    std::string text;
    std::string says;
  };
  // Every file is sound up to the value under test and often ends there, so the stop must come
  // before more is read. Some would pass a check of the sum alone: layers of 2 and -1 nodes add up
  // to NODES = 1, and rows of 2 and 0 entries to NJAG = 2. The limit on NJAG is NODES squared, 4
  // for two nodes.
  const std::vector<bad_case> cases = {
      {"0 1 1 0 1\n", "NODES = 0"},
      {"3 0 3 0 1\n", "NLAY = 0"},
      {"3 1 2 0 1\n", "NJAG = 2"},
      {"2 1 5 0 1\n", "NJAG = 5 IS MORE CONNECTION ENTRIES THAN 2 NODES CAN HAVE (AT MOST NODES x NODES = 4)"},
      {"2 1 2000000000 0 1\n", "NJAG = 2000000000 IS MORE CONNECTION ENTRIES THAN 2 NODES CAN HAVE"},
      {"3 1 3 0 -1\n", "NPER = -1"},
      {"1 2 1 0 1\n0 0\n" + internal("2 -1"), "LAYER 2 HAS -1 NODES"},
      {"3 1 3 0 1\n0\n" + internal("2"), "THE LAYERS HOLD 2 NODES, BUT NODES = 3"},
      {disu_start("3 2 3 -1 1", 2, "2 1", true), "IVSD = -1 NEEDS EQUAL LAYERS, BUT LAYER 2 HAS 1 NODES"},
      {disu_start("2 1 2 0 1", 1, "2") + internal("2 0"), "NODE 2 HAS 0 CONNECTION ENTRIES"},
      {disu_start("2 1 3 0 1", 1, "2") + internal("1 1"), "THE ROWS HOLD 2 CONNECTION ENTRIES, BUT NJAG = 3"},
      {disu_start("2 1 4 0 1", 1, "2") + internal("2 2") + internal("1 3 2 1"), "NODE 1 LISTS NODE 3,"},
      {disu_start("2 1 4 0 1", 1, "2") + internal("2 2") + internal("1 2 2 0"), "NODE 2 LISTS NODE 0,"},
      {disu_start("2 1 4 0 1", 1, "2") + internal("2 2") + internal("2 1 2 1"),
       "THE ROW OF NODE 1 BEGINS WITH NODE 2 INSTEAD OF ITSELF"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.says);
    reset_model_state();
    close_unit(in);
    const std::string stop = stop_of_dis(c.text, true);
    EXPECT_NE(stop.find(c.says), std::string::npos) << stop;
    EXPECT_NE(stop.find("package11.txt"), std::string::npos) << stop;
    // The listing ends with the same text as the stop, moved one column to the right.
    EXPECT_EQ(listing().back(), " " + stop);
  }
}

// Layered grids: the connection geometry from the widths and elevations.
struct layered_case {
  const char* title;
  std::string text;
  int n, m;  // the connection looked at
  float cl1, cl2, fahl;
  double factor;
};

TEST_F(Discretization, LayeredConnectionGeometry) {
  // Columns 10 and 30 wide give half widths 5 and 15, the row width 4 as FAHL and 4 / 20 as
  // factor. With a bed from 6 to 4, half its thickness is added on each side: 2 + 1 = 3 twice,
  // factor 4 / 6. Without the bed the layers are 4 and 6 thick, so the lengths are 2 and 3 and the
  // factor is 4 / 5.
  const std::vector<layered_case> cases = {
      {"two columns", "1 1 2 1\n0\n" + internal("10 30") + "CONSTANT 4\nCONSTANT 10\nCONSTANT 0\n" + one_period,
       1, 2, 5, 15, 4, static_cast<double>(4.0f) / static_cast<double>((10.0f + 30.0f) / 2.0f)},
      {"confining bed under layer 1",
       "2 1 1 1\n1 0\nCONSTANT 2\nCONSTANT 2\nCONSTANT 10\nCONSTANT 6\nCONSTANT 4\nCONSTANT 0\n" + one_period, 1, 2,
       3, 3, 4, 4.0 / (3.0 + static_cast<double>(1.0E-20f) + 3.0)},
      {"no bed", "2 1 1 1\n0 0\nCONSTANT 2\nCONSTANT 2\nCONSTANT 10\nCONSTANT 6\nCONSTANT 0\n" + one_period, 1, 2,
       2, 3, 4, 0.8},
  };
  for (const layered_case& c : cases) {
    SCOPED_TRACE(c.title);
    reset_model_state();
    close_unit(in);
    read_dis(c.text, false);
    const int s = pair_of(c.n, c.m);
    const global_connectivity_record& g = global_connectivity;
    EXPECT_EQ(g.CL1(s), c.cl1);
    EXPECT_EQ(g.CL2(s), c.cl2);
    EXPECT_EQ(g.FAHL(s), c.fahl);
    EXPECT_EQ(g.GEOMETRIC_FACTOR(s), c.factor);
  }
  // Shows that the literal 0.8 in the last case is the very double the division yields, which the
  // exact comparison relies on.
  EXPECT_EQ(0.8, 4.0 / 5.0);
}

TEST_F(Discretization, LayeredRowFindsItsConnectionsByOffset) {
  // One layer of 2 x 2 cells, DELR (2, 6), DELC (4, 8).
  read_dis("1 2 2 1\n0\n" + internal("2 6") + internal("4 8") + "CONSTANT 1\nCONSTANT 0\n" + one_period, false);
  const global_connectivity_record& g = global_connectivity;
  // Node 1 has no neighbour above, behind or to the left, so its row is itself, then the cell to
  // the right, then the one in front. Other nodes have different offsets, hence the search in
  // pair_of.
  const int right = g.SYMMETRIC_INDEX(g.IA(1) + 1), front = g.SYMMETRIC_INDEX(g.IA(1) + 2);
  EXPECT_EQ(right, pair_of(1, 2));
  EXPECT_EQ(front, pair_of(1, 3));
  struct expected {
    int n, m;
    float cl1, cl2, fahl;
    double factor;
  };
  // Nodes are numbered along the rows, 1 2 over 3 4. Pair 1-2 has half widths 1 and 3 and the face
  // width DELC(1) = 4, so 4 / 4 = 1; pair 1-3 has 2 and 4 with DELR(1) = 2, so 2 / 6. Pairs 2-4
  // and 3-4 give 6 / 6 and 8 / 4.
  for (const expected& e : {expected{1, 2, 1, 3, 4, 1.0}, expected{1, 3, 2, 4, 2, 2.0 / 6.0},
                            expected{2, 4, 2, 4, 6, 1.0}, expected{3, 4, 1, 3, 8, 2.0}}) {
    SCOPED_TRACE(std::to_string(e.n) + "-" + std::to_string(e.m));
    const int s = pair_of(e.n, e.m);
    EXPECT_EQ(g.CL1(s), e.cl1);
    EXPECT_EQ(g.CL2(s), e.cl2);
    EXPECT_EQ(g.FAHL(s), e.fahl);
    EXPECT_EQ(g.GEOMETRIC_FACTOR(s), e.factor);
  }
  EXPECT_EQ(global_dimensions.NJAS, 4);
}

// The vertical factor is formed from the distances in double precision, not
// from the single values stored in CL1 and CL2.
TEST_F(Discretization, VerticalFactorUsesTheDoubleDistances) {
  read_dis("2 1 1 1\n0 0\nCONSTANT 1\nCONSTANT 1\n" + internal("10.1") + internal("6.3") + "CONSTANT 0\n" + one_period,
           false);
  const global_cell_arrays_record& c = global_cell_arrays;
  const global_connectivity_record& g = global_connectivity;
  // The space between the layers is halved in single precision and only then widened, and the half
  // thicknesses are added in double. The expected values must keep these steps, or the last bits
  // would differ.
  const double gap = static_cast<double>(static_cast<float>(c.BOT(1) - c.TOP(2)) / 2.0f);
  const double cl1 = (c.TOP(1) - c.BOT(1)) / 2.0 + gap;
  const double cl2 = (c.TOP(2) - c.BOT(2)) / 2.0 + gap;
  const double guard = static_cast<double>(1.0E-20f);
  EXPECT_EQ(g.CL1(1), static_cast<float>(cl1));
  EXPECT_EQ(g.CL2(1), static_cast<float>(cl2));
  EXPECT_EQ(g.GEOMETRIC_FACTOR(1), 1.0 / (cl1 + guard + cl2));
  const double from_single = 1.0 / (static_cast<double>(g.CL1(1)) + guard + static_cast<double>(g.CL2(1)));
  // Elevations such as 10.1 and 6.3 are needed here. With whole numbers like 10 and 6 the lengths
  // 2 and 3 are exact in both precisions, and the two ways could not be told apart.
  EXPECT_NE(g.GEOMETRIC_FACTOR(1), from_single);
}

TEST_F(Discretization, LayeredGeometryEchoShowsBothDirections) {
  read_dis("1 1 2 1\n0\n" + internal("10 30") + "CONSTANT 4\nCONSTANT 10\nCONSTANT 0\n" + one_period, false, true);
  const std::vector<std::string> lines = listing();
  // Returns the line below a heading without its trailing blanks. A missing heading is reported
  // and gives an empty string, so the iterator is never moved past the end.
  auto after = [&](const std::string& heading) {
    auto it = std::find(lines.begin(), lines.end(), heading);
    EXPECT_NE(it, lines.end()) << heading;
    if (it == lines.end() || it + 1 == lines.end()) return std::string();
    std::string next = *(it + 1);
    return next.substr(0, next.find_last_not_of(' ') + 1);
  };
  // One value per JA entry: node 1 itself, 1 to 2, node 2 itself, 2 to 1. Each direction shows the
  // length on its own side, 5 and 15, with 0 for the nodes themselves.
  EXPECT_EQ(after(" CL1, CL2 ARE BELOW, 22G15.6, UNSYMMETRIC"),
            "    0.00000        5.00000        0.00000        15.0000");
  // A horizontal face shows its width times the mean thickness: 4 x 10.
  EXPECT_EQ(after(" FAHL IS BELOW, 22G15.6, UNSYMMETRIC"),
            "    0.00000        40.0000        0.00000        40.0000");
}

TEST_F(Discretization, LayeredWidthOfZeroStopsNamingArrayAndIndex) {
  const std::string stop =
      stop_of_dis("1 2 2 1\n0\n" + internal("10 0") + "CONSTANT 4\nCONSTANT 10\nCONSTANT 0\n" + one_period, false);
  EXPECT_NE(stop.find("DELR(2) IS"), std::string::npos) << stop;
  reset_model_state();
  close_unit(in);
  // A negative width is refused like one of 0, here in the row direction.
  const std::string delc =
      stop_of_dis("1 2 1 1\n0\nCONSTANT 1\n" + internal("3 -1") + "CONSTANT 10\nCONSTANT 0\n" + one_period, false);
  EXPECT_NE(delc.find("DELC(2) IS"), std::string::npos) << delc;
}

}  // namespace
