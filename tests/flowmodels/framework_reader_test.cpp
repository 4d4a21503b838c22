/*
 * Runs FRAMEWORK_READ_FILES on small models written into a test folder and checks the counts it
 * returns, the list file it writes and the global simulator state it fills. Tests build a
 * dis_grid, disv_grid or disu_grid, save it with TDIS and PATH files through write_model, and call
 * read_files; many failure cases are tables of such writers with the message expected. Results
 * reach the tests by three ways: the reference arguments, the sim globals (with failure_message
 * for the reason of a refusal) and the list file in the working directory. FRAMEWORK_DEALLOCATE
 * releases the global arrays, so a test has to look at them before calling it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "flowmodels/framework_reader.h"
#include "flowmodels/framework_test_support.h"
#include "flowmodels/path_package.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/units.h"
#include "support/framework_files.h"

namespace {

using namespace framework_files;

// The starting value -7 is one no read produces, so a count that still holds it shows that the
// reader left the argument alone.
struct read_result {
  std::int32_t nlay = -7, nodes = -7, nja = -7, nper = -7, nvert = -7, njavert = -7, ncpl = -7, status = -7;
};

read_result read_files(const framework_dir& d) {
  read_result r;
  sim::FRAMEWORK_READ_FILES(d.file("model.grb"), d.file("model.tdis"), d.file("model.path"), r.nlay, r.nodes, r.nja,
                            r.nper, r.nvert, r.njavert, r.ncpl, r.status);
  return r;
}

// The list file has a fixed relative name, so this depends on the working directory being the one
// the read ran in. A file that cannot be opened gives an empty string.
std::string list_file() {
  std::ifstream in(sim::FRAMEWORK_LIST_FILE);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes a model of the given grid writer with one period and constant PATH
// arrays of nlay layers.
void write_model(const framework_dir& d, const grb_writer& grb, std::int32_t nlay,
                 const std::string& tdis = tdis_text({{10.0, 1, 1.0}})) {
  // These three names are the ones read_files looks for; a test that wants a damaged or missing
  // file overwrites one afterwards or does not call this helper.
  grb.save(d.file("model.grb"));
  write_text(d.file("model.tdis"), tdis);
  write_text(d.file("model.path"), path_text(nlay, {}));
}

// Three cells in a row have 3 + 2 x 2 = 7 JA entries: each cell itself, and each of the two
// connections from both sides. A DIS file has no vertex lists, so nvert and njavert are 0.
TEST(FrameworkReader, SmallModelListFileInItsExactLayouts) {
  framework_dir d("fw_list");
  uniform_model m;
  m.ncol = 3;
  m.periods = {{365.0, 2, 1.0}, {10.0, 1, 1.0}};
  // d.file("") is the folder with a separator at its end; the substr drops that last character.
  write_uniform_model(d.file("").substr(0, d.file("").size() - 1), m);
  const read_result r = read_files(d);
  ASSERT_EQ(r.status, 0) << sim::framework_grid.failure_message;
  EXPECT_EQ(r.nlay, 1);
  EXPECT_EQ(r.nodes, 3);
  EXPECT_EQ(r.nja, 7);
  EXPECT_EQ(r.nper, 2);
  EXPECT_EQ(r.nvert, 0);
  EXPECT_EQ(r.njavert, 0);
  EXPECT_EQ(r.ncpl, 3);
  const std::string expected =
      "Reading GRB file -->\n"
      "HDR1: GRID DIS\n"
      "HDR2: VERSION 1\n"
      "HDR3: NTXT 16\n"
      "HDR4: LENTXT 100\n"
      "DEF: NCELLS INTEGER NDIM 0 # 3\n"
      "DEF: NLAY INTEGER NDIM 0\n"
      "DEF: NROW INTEGER NDIM 0\n"
      "DEF: NCOL INTEGER NDIM 0\n"
      "DEF: NJA INTEGER NDIM 0\n"
      "DEF: XORIGIN DOUBLE NDIM 0\n"
      "DEF: YORIGIN DOUBLE NDIM 0\n"
      "DEF: ANGROT DOUBLE NDIM 0\n"
      "DEF: DELR DOUBLE NDIM 1 3\n"
      "DEF: DELC DOUBLE NDIM 1 1\n"
      "DEF: TOP DOUBLE NDIM 1 3\n"
      "DEF: BOTM DOUBLE NDIM 1 3\n"
      "DEF: IA INTEGER NDIM 1 4\n"
      "DEF: JA INTEGER NDIM 1 7\n"
      "DEF: IDOMAIN INTEGER NDIM 1 3\n"
      "DEF: ICELLTYPE INTEGER NDIM 1 3\n"
      "   NCELLS:         3\n"
      "     NLAY:         1\n"
      "     NROW:         1\n"
      "     NCOL:         3\n"
      "      NJA:         7\n"
      "  XORIGIN:          0.000\n"
      "  YORIGIN:          0.000\n"
      "   ANGROT:          0.000\n"
      "Reading DELR...\n"
      "Reading DELC...\n"
      "Reading/setting TOP and BOT...\n"
      "TOPS:\n"
      "      10.000      10.000      10.000\n"
      "BOTS:\n"
      "       0.000       0.000       0.000\n"
      "Reading IA...\n"
      "Reading JA...\n"
      "Reading IDOMAIN...\n"
      "   1   1   1\n"
      "Reading ICELLTYPE...\n"
      " FINISHED READING GRB FILE.\n"
      " \n"
      "Reading TDIS file -->\n"
      " NPER:  2\n"
      "   PERIOD:              1 --->\n"
      "   PERLEN:  3.650000E+002\n"
      "     NSTP:              2\n"
      "   TSMULT:  1.000000E+000\n"
      "   PERIOD:              2 --->\n"
      "   PERLEN:  1.000000E+001\n"
      "     NSTP:              1\n"
      "   TSMULT:  1.000000E+000\n"
      " \n"
      " PATH -- for KVTXI PACKAGE, VER. 1, 5/11/2015\n"
      "         INPUT READ FROM UNIT 13\n"
      " # PATH file\n";
  const std::string text = list_file();
  // Only the beginning is compared, down to the PATH file's comment line; what the reader lists
  // after it is not fixed by this test.
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  // Every unit of the reader is closed after a success.
  for (int unit : {11, 12, 13, 121}) EXPECT_FALSE(sim::unit_is_open(unit)) << unit;
}

// The echo of a large grid's elevations and activity is formatted on
// several threads: every line must still be the one of its place. The grid
// is large enough that the echo runs in more than one block of lines and
// each block on four threads; every value differs from its neighbours, so a
// line out of place or a field of another line shows.
TEST(FrameworkReader, LargeGridEchoIsTheSameOnOneAndOnFourThreads) {
  framework_dir d("fw_echo");
  dis_grid g;
  g.nrow = 400;
  g.ncol = 851;  // 340,400 cells: 34,040 lines of elevations, the last one short
  const std::int32_t cells = g.nrow * g.ncol;
  // Steps of 0.001 are the smallest that three decimals show, so neighbours differ in the last
  // digit: cell 2 has the top 1000.001 and the bottom -0.001. The minus acts on the integer i,
  // which makes the first bottom 0.000 and not -0.000. The activity repeats -1, 0, 1, and every
  // top stays above its bottom, as active cells require.
  for (std::int32_t i = 0; i < cells; ++i) {
    g.top.push_back(1000.0 + i / 1000.0);
    g.bot.push_back(-i / 1000.0);
    g.idomain.push_back(i % 3 - 1);
  }
  write_model(d, dis_grb(g), 1);

  // The expected echo, formatted here independently of the reader.
  const auto lines = [](std::int32_t count, std::int32_t per_line, const auto& field) {
    // Ends a line after each per_line fields and after the last field. When count is a multiple of
    // per_line both conditions hold at the same field, and still one line end is written, so no
    // empty line follows.
    std::string text;
    char buffer[32];
    for (std::int32_t i = 0; i < count; ++i) {
      text += field(i, buffer);
      if ((i + 1) % per_line == 0 || i + 1 == count) text += '\n';
    }
    return text;
  };
  // Ten fields of 12 characters to a line, the layout of the TOPS and BOTS blocks.
  const std::string tops = lines(cells, 10, [&](std::int32_t i, char* b) {
    std::snprintf(b, 32, "%12.3f", g.top[static_cast<std::size_t>(i)]);
    return std::string(b);
  });
  const std::string bots = lines(cells, 10, [&](std::int32_t i, char* b) {
    std::snprintf(b, 32, "%12.3f", g.bot[static_cast<std::size_t>(i)]);
    return std::string(b);
  });
  // Activity uses another layout: twenty fields of 4 characters to a line.
  const std::string activity = lines(cells, 20, [&](std::int32_t i, char* b) {
    std::snprintf(b, 32, "%4d", g.idomain[static_cast<std::size_t>(i)]);
    return std::string(b);
  });

  std::string first_text;
  for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    read_result r;
    // Called directly because read_files has no parameter for the number of threads.
    sim::FRAMEWORK_READ_FILES(d.file("model.grb"), d.file("model.tdis"), d.file("model.path"), r.nlay, r.nodes, r.nja,
                              r.nper, r.nvert, r.njavert, r.ncpl, r.status, threads);
    ASSERT_EQ(r.status, 0) << sim::framework_grid.failure_message;
    sim::FRAMEWORK_DEALLOCATE();
    const std::string text = list_file();
    // The headings before and after are part of the search, so a missing, repeated or extra line
    // at either end of a block fails as well as one in the middle.
    EXPECT_NE(text.find("TOPS:\n" + tops + "BOTS:\n" + bots + "Reading IA...\n"), std::string::npos);
    EXPECT_NE(text.find("Reading IDOMAIN...\n" + activity + "Reading ICELLTYPE...\n"), std::string::npos);
    // The first pass, on one thread, keeps its text and the second is held against it. Comparing
    // inside EXPECT_TRUE keeps a failure from printing both texts, which run to several megabytes.
    if (first_text.empty()) first_text = text;
    else EXPECT_TRUE(text == first_text) << "the list files of 1 and 4 threads differ";
  }
}

// The six given tops belong to layer 1; layer 2 takes the bottoms of layer 1 as its tops, so
// a.tops ends in 5 to 10. NCELLS is 99 in the file, yet the node count is 2 x 2 x 3 = 12.
TEST(FrameworkReader, DisGridSetsTheSimulatorStateAndFillsLowerTops) {
  framework_dir d("fw_dis");
  dis_grid g;
  g.nlay = 2;
  g.nrow = 2;
  g.ncol = 3;
  g.ncells = 99;  // echoed, the product is used
  g.comment_definitions = 2;
  g.top = {10, 11, 12, 13, 14, 15};
  g.bot = {5, 6, 7, 8, 9, 10, 0, 1, 2, 3, 4, 5};
  write_model(d, dis_grb(g), 2);
  const read_result r = read_files(d);
  ASSERT_EQ(r.status, 0) << sim::framework_grid.failure_message;
  EXPECT_EQ(r.nodes, 12);
  EXPECT_EQ(r.ncpl, 6);
  EXPECT_NE(list_file().find("   NCELLS:        99\n"), std::string::npos);
  EXPECT_EQ(list_file().find("# a comment"), std::string::npos);
  EXPECT_EQ(sim::global_dimensions.UNSTRUCTURED_FLAG, 0);
  EXPECT_EQ(sim::global_dimensions.LIST_UNIT, 121);
  EXPECT_EQ(sim::global_connectivity.LAST_NODE_IN_LAYER(2), 12);

  sim::framework_arrays a;
  std::int32_t status = -1;
  // The copy has to be taken between the read and FRAMEWORK_DEALLOCATE, which empties the arrays
  // it comes from.
  sim::FRAMEWORK_COPY_ARRAYS(a, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(a.ncol, 3);
  EXPECT_EQ(a.nrow, 2);
  EXPECT_EQ(a.layer_types, (std::vector<std::int32_t>{4, 4}));
  EXPECT_EQ(a.tops, (std::vector<double>{10, 11, 12, 13, 14, 15, 5, 6, 7, 8, 9, 10}));
  // Entry 0 is 0, so layer k holds the nodes from entry k - 1 plus 1 up to entry k: layer 2 is
  // nodes 7 to 12.
  EXPECT_EQ(a.last_node_in_layer, (std::vector<std::int32_t>{0, 6, 12}));
  // The porosity passes through single precision, so the double is that of 0.3f, not 0.3; an exact
  // comparison with 0.3 would fail.
  EXPECT_EQ(a.porosity, std::vector<double>(12, static_cast<double>(0.3f)));
  EXPECT_EQ(a.retardation, std::vector<double>(12, 1.0));
  // The expected size is taken from a.connections: there is one code for each connection, and all
  // are 0.
  EXPECT_EQ(a.connection_codes, std::vector<std::int32_t>(a.connections.size(), 0));
  std::int32_t grid_type = -1;
  sim::FRAMEWORK_GRID_TYPE(grid_type);
  EXPECT_EQ(grid_type, 0);
  sim::FRAMEWORK_DEALLOCATE();
  EXPECT_TRUE(sim::framework_grid.TOP.empty());
  EXPECT_TRUE(sim::framework_grid.DELR.empty());
}

disv_grid two_triangles_disv(std::int32_t nlay) {
  // Two triangles over a unit square, each range closed.
  disv_grid g;
  g.nlay = nlay;
  g.ncpl = 2;
  g.top = {10, 10};
  // Each layer is 5 thick below the common top of 10: two layers give the bottoms 5, 5, 0, 0, one
  // value per cell.
  for (std::int32_t k = 1; k <= nlay; ++k) g.bot.insert(g.bot.end(), 2, 10.0 - 5.0 * k);
  g.vertices = {0, 0, 1, 0, 1, 1, 0, 1};
  // Each centre is the mean of its triangle's corners: (0, 0), (1, 0), (1, 1) give (2/3, 1/3).
  g.centre_x = {2.0 / 3, 1.0 / 3};
  g.centre_y = {1.0 / 3, 2.0 / 3};
  // Cell 1 has the JAVERT entries 1 to 4 and cell 2 the entries 5 to 8; both lists repeat their
  // first vertex, so three corners take four entries.
  g.iavert = {1, 5, 9};
  g.javert = {1, 2, 3, 1, 1, 3, 4, 1};
  layered_connectivity(nlay, 1, 2, g.ia, g.ja);
  return g;
}

// A DISV grid keeps its layers, 2 x 2 = 4 nodes, but counts as unstructured, with NROW and NCOL
// set to 1. The vertex lists describe one layer and serve both, hence 8 entries and not 16.
TEST(FrameworkReader, DisvGridIsLayeredAndUnstructured) {
  framework_dir d("fw_disv");
  write_model(d, disv_grb(two_triangles_disv(2)), 2);
  const read_result r = read_files(d);
  ASSERT_EQ(r.status, 0) << sim::framework_grid.failure_message;
  EXPECT_EQ(r.nlay, 2);
  EXPECT_EQ(r.nodes, 4);
  EXPECT_EQ(r.nvert, 4);
  EXPECT_EQ(r.njavert, 8);
  EXPECT_EQ(r.ncpl, 2);
  EXPECT_EQ(sim::global_dimensions.UNSTRUCTURED_FLAG, 1);
  EXPECT_EQ(sim::global_dimensions.NROW, 1);
  EXPECT_EQ(sim::global_dimensions.NCOL, 1);
  EXPECT_EQ(sim::framework_grid.TOP, (std::vector<double>{10, 10, 5, 5}));
  std::int32_t grid_type = -1;
  sim::FRAMEWORK_GRID_TYPE(grid_type);
  EXPECT_EQ(grid_type, 1);  // "GRID DISV" also holds "GRID DIS"
}

// Cell 1 lies above cell 2, from 10 to 5 over 5 to 0, and still both are in layer 1: the reader
// takes a DISU grid as one layer whatever its elevations are. The grid here is given no IDOMAIN,
// and the reader sets it to 1 for both cells.
TEST(FrameworkReader, DisuGridIsOneLayerWithEveryCellActive) {
  framework_dir d("fw_disu");
  disu_grid g;
  g.ncells = 2;
  g.top = {10, 5};
  g.bot = {5, 0};
  g.ia = {1, 3, 5};
  g.ja = {1, 2, 2, 1};
  g.vertices = {0, 0, 1, 0, 1, 1, 0, 1};
  g.centre_x = {0.5, 0.5};
  g.centre_y = {0.5, 0.5};
  g.iavert = {1, 6, 11};
  g.javert = {1, 2, 3, 4, 1, 1, 2, 3, 4, 1};
  write_model(d, disu_grb(g), 1);
  const read_result r = read_files(d);
  ASSERT_EQ(r.status, 0) << sim::framework_grid.failure_message;
  EXPECT_EQ(r.nlay, 1);
  EXPECT_EQ(r.nodes, 2);
  EXPECT_EQ(r.nvert, 4);
  EXPECT_EQ(r.njavert, 10);
  EXPECT_EQ(sim::framework_grid.IDOMAIN, (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(sim::global_connectivity.LAST_NODE_IN_LAYER(1), 2);
  EXPECT_NE(list_file().find("Setting IDOMAIN (assuming all active)..."), std::string::npos);
}

// A GRB file that the reader refuses: status 1, counts untouched, a message
// naming the problem and the units closed.
struct grb_failure {
  const char* name;
  // Puts the input files of the case into the folder it is given; the read itself happens in the
  // loop of the test.
  std::function<void(const framework_dir&)> write;
  const char* message_part;
};

// Each case spoils one thing and leaves the rest readable where it can, so that the message looked
// for comes from the intended check. A new case belongs in the table; the loop below it needs no
// change.
TEST(FrameworkReader, GrbFailuresAreReportedNeverRead) {
  const auto dis_with = [](std::function<void(dis_grid&)> change, std::int64_t cut = -1) {
    return [change, cut](const framework_dir& d) {
      dis_grid g;
      g.ncol = 3;
      change(g);
      write_model(d, dis_grb(g), 1);
      if (cut >= 0) dis_grb(g).save(d.file("model.grb"), cut);
    };
  };
  // Rows of the three cells: [1, 2], [2, 1, 3], [3, 2] (IA 1, 3, 6, 8).
  const auto dis_with_ja = [&](std::vector<std::int32_t> ja) {
    // IA stays fixed, so the seven JA entries split into rows of 2, 3 and 2: {1, 2, 2, 1, 1, 3, 2}
    // reads as [1, 2], [2, 1, 1], [3, 2], where cell 2 names cell 1 twice. The list must have
    // exactly seven entries.
    return dis_with([ja](dis_grid& g) {
      g.ja = ja;
      g.ia = {1, 3, 6, 8};
    });
  };
  // The JA cases follow on from each other: entries outside 1 to NODES, rows not led by their own
  // cell, a neighbour named twice, and a connection that only one side names. Each list passes the
  // tests of the cases before it, so it reaches its own. For instance {1, 3, 2, 1, 3, 3, 2} is in
  // range and led correctly, but row 3, [3, 2], does not name cell 1.
  const std::vector<grb_failure> cases = {
      {"missing", [](const framework_dir& d) { write_text(d.file("model.tdis"), tdis_text({{1, 1, 1}})); },
       "FRAMEWORK GRB file does not exist. Terminating."},
      {"grid type",
       [](const framework_dir& d) { write_model(d, grb_writer("GRID XYZ", {"A"}), 1); },
       "Unexpected GRID type in GRB file. Terminating."},
      {"definition count 0",
       [](const framework_dir& d) { write_model(d, grb_writer("GRID DIS", {}, "0", "100"), 1); },
       "the definition count is 0"},
      {"definition count unreadable",
       [](const framework_dir& d) { write_model(d, grb_writer("GRID DIS", {"A"}, "x1", "100"), 1); },
       "definition count of header line"},
      {"truncated header", dis_with([](dis_grid&) {}, 120), "ends before header line 3"},
      {"truncated data", dis_with([](dis_grid&) {}, 1900), "ends before the grid data"},
      {"JA above NODES", dis_with_ja({1, 2, 2, 1, 3, 4, 2}),
       "JA entry 6 is 4, outside 1 to 3"},
      {"JA zero", dis_with_ja({1, 2, 2, 1, 3, 0, 2}),
       "JA entry 6 is 0, outside 1 to 3"},
      {"IA not rising", dis_with([](dis_grid& g) {
         // JA is sound here, so IA alone is to blame: it falls from 6 to 3 at its third entry.
         g.ja = {1, 2, 2, 1, 3, 3, 2};
         g.ia = {1, 6, 3, 8};
       }),
       "IA entry 3 is 3"},
      {"JA row not led by its cell", dis_with_ja({2, 1, 2, 1, 3, 3, 2}),
       "the row of cell 1 in JA does not begin with cell 1; every row lists its cell first"},
      {"JA names a neighbour twice", dis_with_ja({1, 2, 2, 1, 1, 3, 2}),
       "the row of cell 2 in JA names cell 1 twice"},
      {"JA one-sided connection", dis_with_ja({1, 3, 2, 1, 3, 3, 2}),
       "the row of cell 1 in JA names cell 3, whose row does not name cell 1"},
      // Layer 1 from 10 to 0; the bottoms of the three cells.
      {"bottom above top", dis_with([](dis_grid& g) { g.bot = {0, 12, 0}; }),
       "the active cell 2 (layer 1) has the top 10.0000 and the bottom 12.0000; an active cell's top must lie above "
       "its bottom, and both must be finite numbers."},
      {"no thickness", dis_with([](dis_grid& g) { g.bot = {0, 0, 10}; }), "the active cell 3 (layer 1) has the top "
                                                                             "10.0000 and the bottom 10.0000"},
      {"bottom not a number", dis_with([](dis_grid& g) { g.bot = {std::nan(""), 0, 0}; }),
       "the active cell 1 (layer 1) has the top 10.0000 and the bottom NaN"},
      {"top infinite", dis_with([](dis_grid& g) { g.top = {10, HUGE_VAL, 10}; }),
       "the active cell 2 (layer 1) has the top Infinity"},
      // The second layer's tops are the first layer's bottoms.
      {"lower cell above the upper", dis_with([](dis_grid& g) {
         // One cell in each of two layers: cell 1 runs from 10 to 0, so cell 2 has the top 0 below
         // its own bottom of 5.
         g.nlay = 2;
         g.ncol = 1;
         g.bot = {0, 5};
       }),
       "the active cell 2 (layer 2) has the top 0.00000 and the bottom 5.00000"},
      {"NLAY 0", dis_with([](dis_grid& g) { g.nlay = 0; }), "NLAY is 0"},
      // Header counts NLAY = NROW = 38010880, NCOL = 148480: their product
      // (about 2.1e20) is beyond 64 bits; NROW x NCOL alone is 5643855462400.
      {"grid size beyond 64 bits",
       [](const framework_dir& d) {
         // The sizes are refused at NROW x NCOL, which still fits in 64 bits, before NLAY is
         // multiplied in; the limit is the largest signed 32-bit integer. The TDIS and PATH files
         // are good, so the GRB file alone can cause the failure.
         std::filesystem::copy_file(KVTXI_TEST_DATA_DIR "/flowmodels/grb-dis-size-overflow.grb", d.file("model.grb"));
         write_text(d.file("model.tdis"), tdis_text({{1, 1, 1}}));
         write_text(d.file("model.path"), path_text(1, {}));
       },
       "): NROW x NCOL is 5643855462400; it must be at most 2147483647. Terminating."},
      {"NCELLS of DISV",
       [](const framework_dir& d) {
         // One layer of two triangles makes two cells, and NCELLS claims three. In DISV the
         // mismatch is refused, while in a DIS grid NCELLS is merely echoed.
         disv_grid g = two_triangles_disv(1);
         g.ncells = 3;
         write_model(d, disv_grb(g), 1);
       },
       "NCELLS (3) is not NLAY (1) x NCPL (2)"},
      {"JAVERT beyond the vertices",
       [](const framework_dir& d) {
         // Index 2 counts from 0 and is entry 3 in the message, which counts from 1; the grid has
         // four vertices.
         disv_grid g = two_triangles_disv(1);
         g.javert[2] = 9;
         write_model(d, disv_grb(g), 1);
       },
       "JAVERT entry 3 is 9, outside 1 to 4"},
      {"DISU without VERTICES",
       [](const framework_dir& d) {
         disu_grid g;
         g.top = {1};
         g.bot = {0};
         g.ia = {1, 2};
         g.ja = {1};
         g.vertices_definition = false;
         write_model(d, disu_grb(g), 1);
       },
       "no VERTICES definition record"},
  };
  // The checks are EXPECT, not ASSERT, so a case that fails does not hide the ones after it.
  for (const grb_failure& c : cases) {
    framework_dir d(std::string("fw_grb_fail"));
    c.write(d);
    const read_result r = read_files(d);
    EXPECT_EQ(r.status, 1) << c.name;
    // nodes stands for the counts here: it must still hold its starting value after a refusal.
    EXPECT_EQ(r.nodes, -7) << c.name;
    EXPECT_NE(sim::framework_grid.failure_message.find(c.message_part), std::string::npos)
        << c.name << ": " << sim::framework_grid.failure_message;
    // Unit 13 is the PATH file and 121 the list file. A unit left open by one case would be
    // carried into the next, since units belong to the process and not to the folder.
    for (int unit : {11, 12, 13, 121}) EXPECT_FALSE(sim::unit_is_open(unit)) << c.name << " unit " << unit;
    sim::FRAMEWORK_DEALLOCATE();
  }
}

// Inactive cells keep whatever elevations they are given, and a vertical
// pass-through cell (IDOMAIN below 0) may have no thickness: neither holds
// water a particle moves through.
TEST(FrameworkReader, ElevationsOfCellsThatTakeNoPartAreLeftAlone) {
  framework_dir d(std::string("fw_grb_inactive"));
  dis_grid g;
  g.ncol = 3;
  // The first two cells have a bottom that is not a number and a thickness of 0, both refused in
  // the failure table when the cell is active; here IDOMAIN is 0 and -1. Cell 3 is an ordinary
  // active cell from 10 to 0.
  g.top = {10, 10, 10};
  g.bot = {std::nan(""), 10, 0};
  g.idomain = {0, -1, 1};
  write_model(d, dis_grb(g), 1);
  const read_result r = read_files(d);
  EXPECT_EQ(r.status, 0) << sim::framework_grid.failure_message;
  // Cells that are not active keep their node numbers and are counted.
  EXPECT_EQ(r.nodes, 3);
  sim::FRAMEWORK_DEALLOCATE();
}

// status decides which of the last two fields is looked at: perlen when it is 0, message_part
// otherwise.
struct tdis_case {
  const char* name;
  std::string text;
  std::int32_t status;
  const char* message_part;  // failures
  std::vector<double> perlen;  // successes
};

TEST(FrameworkReader, TdisFileRulesAndFailures) {
  // Promises two periods, so the cases built on it fail or pass by the period block alone.
  const std::string dims = "BEGIN DIMENSIONS\n NPER 2\nEND DIMENSIONS\n";
  const char* const nper_fail = "Unable to read NPER from TDIS file. Terminating.";
  const char* const period_fail = "Unable to read stress period info from TDIS file. Terminating.";
  // Commas separate values as blanks do, and values after the third are ignored. NPER counts only
  // inside its block. A line is a comment only if # is its first character: an indented one, like
  // an empty line, is taken as a period line and refused for want of numbers. The block must hold
  // exactly NPER lines, neither fewer nor more.
  const std::vector<tdis_case> cases = {
      {"capitals, commas and extra values", dims + "BEGIN PERIODDATA\n 1.5,1,1.0\n# note\n 2.5 2 1.2 9 9\nEND PERIODDATA\n",
       0, "", {1.5, 2.5}},
      {"lower case", "begin dimensions\nnper 1\nend dimensions\nbegin perioddata\n 7 1 1\nend perioddata\n", 0, "",
       {7.0}},
      {"nper before the block", "NPER 2\nBEGIN DIMENSIONS\nEND DIMENSIONS\n", 1, nper_fail, {}},
      {"nper unreadable", "BEGIN DIMENSIONS\n NPER two\nEND DIMENSIONS\n", 1, "does not give NPER", {}},
      {"nper 0", "BEGIN DIMENSIONS\n NPER 0\nEND DIMENSIONS\nBEGIN PERIODDATA\nEND PERIODDATA\n", 1, "NPER 0", {}},
      {"no period block", dims, 1, period_fail, {}},
      {"end of file in the block", dims + "BEGIN PERIODDATA\n 1 1 1\n", 1, "ends inside the period block", {}},
      {"too few periods", dims + "BEGIN PERIODDATA\n 1 1 1\nEND PERIODDATA\n", 1, "after 1 of 2 periods", {}},
      {"too many periods", dims + "BEGIN PERIODDATA\n 1 1 1\n 1 1 1\n 1 1 1\nEND PERIODDATA\n", 1,
       "more period lines than NPER", {}},
      {"empty line", dims + "BEGIN PERIODDATA\n 1 1 1\n\n 1 1 1\nEND PERIODDATA\n", 1, "does not give PERLEN", {}},
      {"indented comment", dims + "BEGIN PERIODDATA\n 1 1 1\n  # x\nEND PERIODDATA\n", 1, "does not give PERLEN",
       {}},
      {"bad number", dims + "BEGIN PERIODDATA\n 1 1 1\n 1.0x 1 1\nEND PERIODDATA\n", 1, "does not give PERLEN", {}},
      {"NSTP 0", dims + "BEGIN PERIODDATA\n 1 1 1\n 1 0 1\nEND PERIODDATA\n", 1, "NSTP is 0", {}},
      {"TSMULT 0", dims + "BEGIN PERIODDATA\n 1 1 1\n 1 2 0\nEND PERIODDATA\n", 1, "TSMULT must be greater", {}},
      {"negative PERLEN", dims + "BEGIN PERIODDATA\n -1 1 1\n 1 1 1\nEND PERIODDATA\n", 1, "PERLEN is negative",
       {}},
  };
  for (const tdis_case& c : cases) {
    framework_dir d("fw_tdis");
    write_model(d, dis_grb({}), 1, c.text);
    const read_result r = read_files(d);
    // ASSERT ends the whole test here, because the checks below depend on which status was
    // returned.
    ASSERT_EQ(r.status, c.status) << c.name << ": " << sim::framework_grid.failure_message;
    if (c.status == 0) {
      EXPECT_EQ(sim::framework_grid.PERLEN, c.perlen) << c.name;
    } else {
      EXPECT_NE(sim::framework_grid.failure_message.find(c.message_part), std::string::npos)
          << c.name << ": " << sim::framework_grid.failure_message;
    }
    for (int unit : {11, 12, 13, 121}) EXPECT_FALSE(sim::unit_is_open(unit)) << c.name << " unit " << unit;
    sim::FRAMEWORK_DEALLOCATE();
  }
}

TEST(FrameworkReader, MissingFilesAndTheUnwritableListFile) {
  {
    // Both the TDIS and the PATH file are missing, and the message names TDIS: it is looked for
    // first.
    framework_dir d("fw_missing_tdis");
    dis_grb({}).save(d.file("model.grb"));
    EXPECT_EQ(read_files(d).status, 1);
    EXPECT_EQ(sim::framework_grid.failure_message, "FRAMEWORK TDIS file does not exist. Terminating.");
  }
  {
    framework_dir d("fw_missing_path");
    dis_grb({}).save(d.file("model.grb"));
    write_text(d.file("model.tdis"), tdis_text({{1, 1, 1}}));
    EXPECT_EQ(read_files(d).status, 1);
    EXPECT_EQ(sim::framework_grid.failure_message, "KVTXI PATH file does not exist. Terminating.");
  }
  {
    framework_dir d("fw_list_blocked");
    write_model(d, dis_grb({}), 1);
    // A directory that bears the list file's name cannot be opened for writing, which makes the
    // open fail without touching any permissions.
    std::filesystem::create_directory(sim::FRAMEWORK_LIST_FILE);
    EXPECT_EQ(read_files(d).status, 1);
    EXPECT_NE(sim::framework_grid.failure_message.find("Unable to open the list file KVTXI_NARG-VEVA.lst"),
              std::string::npos)
        << sim::framework_grid.failure_message;
  }
}

TEST(FrameworkReader, PathFilesThatEndEarlyOrStopTheArrayReadersFailTheRead) {
  {
    framework_dir d("fw_path_short");
    write_model(d, dis_grb({}), 1);
    // The file stops after two constants, before the arrays are complete.
    write_text(d.file("model.path"), "# c\nheader\nCONSTANT 0\nCONSTANT 0.3\n");
    EXPECT_EQ(read_files(d).status, 1);
    EXPECT_EQ(sim::framework_grid.failure_message, "Unexpected end-of-file reading PATH file.");
  }
  {
    framework_dir d("fw_path_bad");
    write_model(d, dis_grb({}), 1);
    // The first array points to another file that does not exist, so the failure arises inside the
    // array reader; its message must still reach failure_message with the name of that file.
    write_text(d.file("model.path"), "header\nOPEN/CLOSE missing.txt 1.0 (FREE) 0\n");
    EXPECT_EQ(read_files(d).status, 1);
    EXPECT_NE(sim::framework_grid.failure_message.find("missing.txt"), std::string::npos)
        << sim::framework_grid.failure_message;
    // Unit 99 is checked besides the usual four in this case, where an OPEN/CLOSE array is read.
    for (int unit : {11, 12, 13, 99, 121}) EXPECT_FALSE(sim::unit_is_open(unit)) << unit;
  }
}

TEST(FrameworkReader, LowercaseLineChangesOnlyCapitalLetters) {
  std::string result;
  // A length of 18 leaves out the final z, the 19th character. The byte 0xC4, outside ASCII, stays
  // as it is.
  sim::LOWERCASE_LINE(result, "Begin PERIODDATA-\xC4z", 18);
  // The result has 200 characters whatever the input: a short line is filled up with blanks, which
  // is why position 19 holds one, and 250 characters are cut to 200.
  ASSERT_EQ(result.size(), 200u);
  EXPECT_EQ(result.substr(0, 19), std::string("begin perioddata-\xC4") + " ");
  sim::LOWERCASE_LINE(result, std::string(250, 'A'), 250);
  EXPECT_EQ(result, std::string(200, 'a'));
}

}  // namespace
