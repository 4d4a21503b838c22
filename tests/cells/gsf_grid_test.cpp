#include "cells/gsf_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cells/cell.h"
#include "cells/point.h"
#include "cells/polygon.h"

namespace {

// The cells of a model before its grid is read: node numbers, layers and
// elevations, no shape.
struct model_cells {
  explicit model_cells(int count, int per_layer = 0) {
    for (int node = 1; node <= count; ++node) {
      const int layer = per_layer > 0 ? (node - 1) / per_layer + 1 : 1;
      owned.push_back(std::make_unique<cls_bhlt_cell>(node, layer, 1, 1, 10.0, 0.0, 1.0, 1.0,
                                                      1.0, 0.3, 1.0, 0.0, 0.0, 0.0));
      pointers.push_back(owned.back().get());
    }
  }
  cls_cell* operator[](int node) const { return pointers[node - 1]; }
  cls_cell* const* data() const { return pointers.data(); }
  int count() const { return static_cast<int>(pointers.size()); }

  std::vector<std::unique_ptr<cls_bhlt_cell>> owned;
  std::vector<cls_cell*> pointers;
};

std::string write_temp(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + "kvtxi_gsf_" + name;
  std::ofstream out(path, std::ios::binary);
  out << text;
  return path;
}

// One reading of a file written from text, with extents that show whether
// the reader set them.
struct gsf_attempt {
  gsf_attempt(const std::string& name, const std::string& text, const model_cells& cells)
      : path(write_temp(name, text)) {
    accepted = read_gsf_v110(grid, path, x_extent, y_extent, cells.count(), cells.data());
  }
  std::string message() const { return grid.log["Error(s)"]["Message"].asString(); }
  // Refused as a refused grid must be: flag set, extents 0.
  testing::AssertionResult refused() const {
    if (accepted || !grid.error_flag || x_extent != 0.0 || y_extent != 0.0) {
      return testing::AssertionFailure() << "accepted " << accepted << ", flag "
                                         << grid.error_flag << ", extents " << x_extent
                                         << " and " << y_extent;
    }
    return testing::AssertionSuccess();
  }
  const Json::Value& actions() const { return grid.log["Error(s)"]["Possible Action(s)"]; }

  gsf_grid grid;
  double x_extent = 9.0;
  double y_extent = 9.0;
  std::string path;
  bool accepted = false;
};

std::vector<std::pair<double, double>> outline(const cls_cell* cell) {
  std::vector<std::pair<double, double>> r;
  for (const point* p : cell->polygon->ring) r.emplace_back(p->x, p->y);
  return r;
}

using xy = std::vector<std::pair<double, double>>;

const char* const two_cell_tail =
    "6\n"
    "1 0.0 10.0 0.0\n2 10.0 10.0 0.0\n3 20.0 10.0 0.0\n"
    "4 20.0 0.0 0.0\n5 10.0 0.0 0.0\n6 0.0 0.0 0.0\n"
    "2 15.0 5.0 4 2 3 4 5 0 0 0 1\n"
    "1 5.0 5.0 4 1 2 5 6 0 2 -1 99\n";

TEST(GsfV110, ReadsTheTwoCellFixture) {
  model_cells cells(2);
  gsf_grid grid;
  double x_extent = -1.0;
  double y_extent = -1.0;
  ASSERT_TRUE(read_gsf_v110(grid, KVTXI_TEST_DATA_DIR "/cells/two_cells_v110.gsf", x_extent,
                            y_extent, cells.count(), cells.data()))
      << grid.log.toStyledString();
  EXPECT_FALSE(grid.error_flag);
  EXPECT_FALSE(grid.log.isMember("Error(s)"));
  EXPECT_EQ(grid.log["TYPE"].asString(), "kor-vantexiv110");
  EXPECT_EQ(grid.log["NNODES"].asInt(), 6);
  ASSERT_EQ(grid.log["COMMENT(S)"].size(), 2u);
  EXPECT_EQ(grid.log["COMMENT(S)"][0].asString(), "# two-cell grid used by the GSF reader tests");
  EXPECT_EQ(grid.log["COMMENT(S)"][1].asString(), "#   second comment line, kept whole");
  EXPECT_EQ(grid.vertices.size(), 6u);
  EXPECT_EQ(x_extent, 20.0);
  EXPECT_EQ(y_extent, 10.0);

  const cls_cell* first = cells[1];
  ASSERT_NE(first->centre, nullptr);
  EXPECT_EQ(first->centre->x, 5.0);
  EXPECT_EQ(first->centre->y, 5.0);
  EXPECT_EQ(outline(first), (xy{{0, 10}, {10, 10}, {10, 0}, {0, 0}, {0, 10}}));
  // The outline points at the grid's own vertices, closed on the first one.
  EXPECT_EQ(first->polygon->ring.front(), grid.vertices[0]);
  EXPECT_EQ(first->polygon->ring.back(), grid.vertices[0]);
  // Neighbours 0, -1 and 99 (above the cell count) leave their edges open.
  EXPECT_EQ(first->edge_neighbours, (std::vector<cls_cell*>{nullptr, cells[2], nullptr, nullptr}));
  EXPECT_DOUBLE_EQ(first->perimeter, 40.0);
  EXPECT_DOUBLE_EQ(first->scale_radius, 1.1 * std::sqrt(50.0));
  EXPECT_EQ(first->min_x, 0.0);
  EXPECT_EQ(first->max_x, 10.0);

  const cls_cell* second = cells[2];
  EXPECT_EQ(second->centre->x, 15.0);
  EXPECT_EQ(outline(second), (xy{{10, 10}, {20, 10}, {20, 0}, {10, 0}, {10, 10}}));
  EXPECT_EQ(second->edge_neighbours, (std::vector<cls_cell*>{nullptr, nullptr, nullptr, cells[1]}));
  EXPECT_TRUE(second->contains(15.0, 5.0));
  EXPECT_FALSE(first->contains(15.0, 5.0));
}

TEST(GsfV110, LooseLayoutIsRead) {
  // No comments, carriage returns before the line ends, a vertex line with
  // an elevation and words after y and an index that is not its position,
  // a cell record spread over lines, centres outside the vertex span.
  const std::string text =
      "kor-vantexiv110\r\n"
      "4 vertices follow\r\n"
      "1 10 -5\r\n"
      "2 110 -5\r\n"
      "7 100.0 200.0 35.5 two words\r\n"
      "4 1.5e1 +45\r\n"
      "1 -500 900\r\n 4 1 4\r\n 3 2\r\n 0 0 0 0 trailing words\r\n";
  model_cells cells(1);
  const gsf_attempt read("loose", text, cells);
  ASSERT_TRUE(read.accepted) << read.grid.log.toStyledString();
  EXPECT_FALSE(read.grid.log.isMember("COMMENT(S)"));
  EXPECT_EQ(read.grid.vertices[2]->x, 100.0);
  EXPECT_EQ(read.grid.vertices[2]->y, 200.0);
  EXPECT_EQ(read.grid.vertices[3]->x, 15.0);
  EXPECT_EQ(read.x_extent, 100.0);  // 10 .. 110, the centre does not count
  EXPECT_EQ(read.y_extent, 205.0);  // -5 .. 200
  EXPECT_EQ(outline(cells[1]), (xy{{10, -5}, {15, 45}, {100, 200}, {110, -5}, {10, -5}}));
  EXPECT_EQ(cells[1]->centre->x, -500.0);
}

struct refused_case {
  const char* name;
  std::string text;
  const char* message;
  const char* action;
};

// Files refused before any vertex is read, with the two fixed errors.
TEST(GsfV110, RefusesMissingEmptyAndMistaggedFiles) {
  const char* const unable = "Unable to open GSF file. It does not exist or is empty.";
  const char* const inconsistent =
      "Specified GSF version/type supplied and file format are not consistent.";
  const refused_case cases[] = {
      {"empty", "", unable, "Check file and try again."},
      {"comments_only", "# one\n# two\n", inconsistent, "Check files and try again."},
      {"trailing_blank", "kor-vantexiv110 \n1\n1 0 0\n", inconsistent,
       "Check files and try again."},
      {"blank_line_first", "\nkor-vantexiv110\n1\n1 0 0\n", inconsistent,
       "Check files and try again."},
      {"older_tag", "kor-vantexiv100\n1\n1 0 0\n", inconsistent, "Check files and try again."},
      {"indented_comment", " # comment\nkor-vantexiv110\n1\n1 0 0\n", inconsistent,
       "Check files and try again."},
      {"long_comment", "#" + std::string(255, 'c') + "\nkor-vantexiv110\n1\n1 0 0\n",
       inconsistent, "Check files and try again."},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.name);
    model_cells cells(1);
    const gsf_attempt attempt(c.name, c.text, cells);
    EXPECT_TRUE(attempt.refused());
    EXPECT_EQ(attempt.message(), c.message);
    ASSERT_TRUE(attempt.actions().isArray());
    ASSERT_EQ(attempt.actions().size(), 1u);
    EXPECT_EQ(attempt.actions()[0].asString(), c.action);
    EXPECT_FALSE(attempt.grid.log.isMember("TYPE"));
    EXPECT_EQ(cells[1]->polygon, nullptr);
  }

  model_cells cells(1);
  gsf_grid grid;
  double x_extent = 0.0;
  double y_extent = 0.0;
  EXPECT_FALSE(read_gsf_v110(grid, testing::TempDir() + "kvtxi_gsf_no_such_file", x_extent,
                             y_extent, 1, cells.data()));
  EXPECT_EQ(grid.log["Error(s)"]["Message"].asString(), unable);
}

TEST(GsfV110, CommentOfMaximumLengthIsKept) {
  const std::string comment = "#" + std::string(254, 'c');
  model_cells cells(2);
  const gsf_attempt read("max_comment", comment + "\nKOR-VANTEXIV110\n" + two_cell_tail, cells);
  EXPECT_TRUE(read.accepted) << read.grid.log.toStyledString();
  EXPECT_EQ(read.grid.log["COMMENT(S)"][0].asString(), comment);
}

// Bodies after a valid tag line that break the file's structure: each is
// refused with an error that names the file and the place, never read past.
TEST(GsfV110, RefusesTruncatedAndOutOfRangeContent) {
  const std::string head = "kor-vantexiv110\n";
  const std::string vertices =
      "4\n1 0 1\n2 1 1\n3 1 0\n4 0 0\n";
  const struct {
    const char* name;
    std::string text;
    const char* message;  // a part of it
  } cases[] = {
      {"no_count", head, "ends before the vertex count; it is truncated"},
      {"cut_in_vertices", head + "4\n1 0 1\n2 1 1\n3 1", "ends before vertex 3 of 4"},
      {"cut_before_cells", head + vertices, "ends before cell record 1 of 2"},
      {"cut_after_one_cell", head + vertices + "1 0.5 0.5 4 1 2 3 4 0 2 0 0\n",
       "ends before cell record 2 of 2; it is truncated, or lacks a record: none describes cell 2."},
      // The record of cell 1 left out: the file ends before its last
      // record, and names the cell it lacks.
      {"record_left_out", head + vertices + "2 0.5 0.5 4 1 2 3 4 0 0 0 0\n",
       "ends before cell record 2 of 2; it is truncated, or lacks a record: none describes cell 1."},
      {"cut_in_neighbours", head + vertices + "1 0.5 0.5 4 1 2 3 4 0 2",
       "ends before neighbour number 3 of cell 1"},
      {"count_not_a_number", head + "four\n", "\"four\" is not an integer for the vertex count"},
      {"count_below_one", head + "0\n", "the vertex count 0 (line 2) is below 1"},
      {"bad_real", head + "1\n1 0.0 1.0.0\n", "\"1.0.0\" is not a finite number for vertex 1 of 1"},
      {"nan_coordinate", head + "1\n1 nan 0\n", "\"nan\" is not a finite number"},
      {"cell_number_zero", head + vertices + "0 0.5 0.5 4 1 2 3 4 0 0 0 0\n",
       "cell number 0 (line 7) is outside 1 to 2"},
      {"cell_number_above", head + vertices + "3 0.5 0.5 4 1 2 3 4 0 0 0 0\n",
       "cell number 3 (line 7) is outside 1 to 2"},
      {"vertex_number_zero", head + vertices + "1 0.5 0.5 4 1 2 0 4 0 0 0 0\n",
       "vertex number 3 of cell 1 is 0 (line 7), outside 1 to 4"},
      {"vertex_number_above", head + vertices + "1 0.5 0.5 4 1 2 3 5 0 0 0 0\n",
       "vertex number 4 of cell 1 is 5 (line 7), outside 1 to 4"},
      {"too_few_vertices", head + vertices + "1 0.5 0.5 2 1 2 0 0\n",
       "cell 1 (line 7) has 2 vertices; an outline needs at least 3"},
      {"negative_vertex_count", head + vertices + "1 0.5 0.5 -4\n",
       "cell 1 (line 7) has -4 vertices"},
      {"duplicate_cell", head + vertices + "1 0.5 0.5 4 1 2 3 4 0 0 0 0\n" +
                             "1 0.5 0.5 4 1 2 3 4 0 0 0 0\n",
       "cell 1 has a second record (line 8)"},
      {"huge_count", head + "2000000000\n1 0 0\n", "ends before vertex 2 of 2000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model_cells cells(2);
    const gsf_attempt attempt(c.name, c.text, cells);
    EXPECT_TRUE(attempt.refused());
    const std::string message = attempt.message();
    EXPECT_NE(message.find("GSF file \"" + attempt.path + "\""), std::string::npos) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(attempt.actions()[0].asString(), "Check file and try again.");
  }
}

// An outline that crosses itself has no inside: refused, naming the cell's
// line and the lines of the vertices of the two edges that cross. Outlines
// that only touch themselves nowhere (a side cut by another cell's corner,
// a concave L) are read.
TEST(GsfV110, OutlineThatCrossesItselfIsRefusedNamingItsLines) {
  const std::string head = "kor-vantexiv110\n";
  // A square of side 2 with a vertex in the middle of each side, and the
  // corner of an L.
  const std::string vertices =
      "9\n1 0 2\n2 1 2\n3 2 2\n4 2 1\n5 2 0\n6 1 0\n7 0 0\n8 0 1\n9 1 1\n";
  const struct {
    const char* name;
    std::string record;
    const char* message;  // "" for an outline that is read
  } cases[] = {
      // 1-3-7-5: the edges 3 to 7 and 5 to 1 cross at (1, 1).
      {"bow_tie", "1 1 1 4 1 3 7 5 0 0 0 0\n",
       "the outline of cell 1 (line 12) crosses itself: its edge from vertex 3 (line 5) to vertex 7 (line 9) "
       "crosses its edge from vertex 5 (line 7) to vertex 1 (line 3)."},
      // 1-3-5-7 walked 1, 5, 3, 7: crossing diagonals.
      {"crossed_square", "1 1 1 4 1 5 3 7 0 0 0 0\n",
       "the outline of cell 1 (line 12) crosses itself: its edge from vertex 1 (line 3) to vertex 5 (line 7) "
       "crosses its edge from vertex 3 (line 5) to vertex 7 (line 9)."},
      {"every_side_cut", "1 1 1 8 1 2 3 4 5 6 7 8 0 0 0 0 0 0 0 0\n", ""},
      {"concave_l", "1 1 1 6 1 2 9 4 5 7 0 0 0 0 0 0\n", ""},
      {"triangle", "1 1 1 3 1 3 5 0 0 0\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model_cells cells(1);
    const gsf_attempt attempt(c.name, head + vertices + c.record, cells);
    if (*c.message == '\0') {
      EXPECT_TRUE(attempt.accepted) << attempt.message();
      continue;
    }
    EXPECT_TRUE(attempt.refused());
    const std::string message = attempt.message();
    EXPECT_NE(message.find("GSF file \"" + attempt.path + "\""), std::string::npos) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

TEST(GsfV110, RecordsStopAtTheCellCount) {
  // Records beyond the model's cells are not read, but the grid says that
  // there were some, in the regular layout and in a loose one (a record
  // over two lines); blank lines after the last record are no record.
  const std::string regular = std::string("kor-vantexiv110\n") + two_cell_tail;
  const struct {
    const char* name;
    std::string text;
    bool beyond;
  } cases[] = {
      {"exact", regular, false},
      {"blank_after", regular + "\n  \n", false},
      {"extra_line", regular + "garbage 1 2 3\n", true},
      {"loose_exact", std::string("kor-vantexiv110\n6\n1 0 10\n2 10 10\n3 20 10\n4 20 0\n5 10 0\n6 0 0\n"
                                  "2 15 5 4 2 3 4 5\n0 0 0 1\n1 5 5 4 1 2 5 6 0 2 -1 99\n"),
       false},
      {"loose_extra", std::string("kor-vantexiv110\n6\n1 0 10\n2 10 10\n3 20 10\n4 20 0\n5 10 0\n6 0 0\n"
                                  "2 15 5 4 2 3 4 5\n0 0 0 1\n1 5 5 4 1 2 5 6 0 2 -1 99\n3 1.0\n"),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model_cells cells(2);
    const gsf_attempt read(c.name, c.text, cells);
    ASSERT_TRUE(read.accepted) << read.grid.log.toStyledString();
    EXPECT_EQ(read.grid.records_beyond_cells, c.beyond);
    EXPECT_EQ(outline(cells[1]), (xy{{0, 10}, {10, 10}, {10, 0}, {0, 0}, {0, 10}}));
  }
}

TEST(GsfRejectingBuilders, RecordTheirFixedTexts) {
  using builder = bool (*)(gsf_grid&, const std::string&, double&, double&);
  const char* const newer =
      "Unsupported GSF format specified. kor-VANTEXI uses the GSF format first documented in "
      "v.1.1.0.";
  const char* const kludge =
      "See manual for details on how to convert a TESSLIN7 KLUGRID file to the required GSF "
      "format using ravizAVERUV.exe.";
  const struct {
    builder build;
    const char* message;
    const char* action;
  } cases[] = {
      {reject_gsf_v100,
       "Unsupported GSF format specified. kor-VANTEXI uses the GSF format first documented in "
       "v.1.1.0 .",
       "If the GSF file is truly v.1.0.0, convert using ravizAVERUV.exe. See manual for "
       "details."},
      {reject_gsf_shapefile, newer,
       "See manual for details on how to convert a shapefile to the required GSF format using "
       "ravizAVERUV.exe."},
      {reject_gsf_klugrid, newer, kludge},
      {reject_gsf_gridmeta, newer, kludge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    gsf_grid grid;
    double x_extent = 7.0;
    double y_extent = 7.0;
    EXPECT_FALSE(c.build(grid, "anything.gsf", x_extent, y_extent));
    EXPECT_TRUE(grid.error_flag);
    EXPECT_EQ(x_extent, 0.0);
    EXPECT_EQ(y_extent, 0.0);
    EXPECT_EQ(grid.log["Error(s)"]["Message"].asString(), c.message);
    // A single text here, not an array.
    EXPECT_TRUE(grid.log["Error(s)"]["Possible Action(s)"].isString());
    EXPECT_EQ(grid.log["Error(s)"]["Possible Action(s)"].asString(), c.action);
    EXPECT_EQ(grid.log.getMemberNames(), std::vector<std::string>{"Error(s)"});
  }
}

TEST(GsfStructured, BuildsRowsFromTheTop) {
  // Two rows of widths 5 and 7, three columns of 10, 20 and 30, two layers.
  const double delc[] = {5.0, 7.0};
  const double delr[] = {10.0, 20.0, 30.0};
  model_cells cells(12, 6);
  gsf_grid grid;
  double x_extent = 0.0;
  double y_extent = 0.0;
  ASSERT_TRUE(build_structured_grid(grid, x_extent, y_extent, delc, delr, 2, 3, 2,
                                    cells.data()));
  EXPECT_FALSE(grid.error_flag);
  EXPECT_TRUE(grid.log.isNull());
  EXPECT_EQ(x_extent, 60.0);
  EXPECT_EQ(y_extent, 12.0);
  ASSERT_EQ(grid.vertices.size(), 12u);
  const double x_lines[] = {0, 10, 30, 60};
  const double y_lines[] = {12, 7, 0};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(grid.vertices[i * 4 + j]->x, x_lines[j]);
      EXPECT_EQ(grid.vertices[i * 4 + j]->y, y_lines[i]);
    }
  }
  // Node 5 is row 2, column 2; node 11 lies under it and shares its points.
  for (int node : {5, 11}) {
    SCOPED_TRACE(node);
    const cls_cell* cell = cells[node];
    EXPECT_EQ(outline(cell), (xy{{10, 7}, {30, 7}, {30, 0}, {10, 0}, {10, 7}}));
    EXPECT_EQ(cell->centre->x, 20.0);
    EXPECT_EQ(cell->centre->y, 3.5);
    EXPECT_TRUE(cell->edge_neighbours.empty());
    EXPECT_EQ(cell->polygon->ring.front(), grid.vertices[5]);
  }
  EXPECT_EQ(outline(cells[1]), (xy{{0, 12}, {10, 12}, {10, 7}, {0, 7}, {0, 12}}));
  EXPECT_TRUE(cells[1]->contains(0.0, 7.0));
  EXPECT_FALSE(cells[1]->contains(10.0, 8.0));  // the right side belongs to node 2
  EXPECT_TRUE(cells[2]->contains(10.0, 8.0));
}

TEST(GsfStructured, OutlinesTileTheLayerWithoutGapOrOverlap) {
  // With the half-open containment every point of the grid's area, on inner
  // lines and corners too, lies in exactly one cell of a layer.
  const double delc[] = {2.5, 1.0, 4.0};
  const double delr[] = {1.0, 3.0, 0.5, 2.0};
  model_cells cells(12);
  gsf_grid grid;
  double x_extent = 0.0;
  double y_extent = 0.0;
  ASSERT_TRUE(build_structured_grid(grid, x_extent, y_extent, delc, delr, 3, 4, 1,
                                    cells.data()));
  for (double x = 0.0; x < x_extent; x += 0.25) {
    for (double y = 0.0; y < y_extent; y += 0.25) {
      int holders = 0;
      for (int node = 1; node <= 12; ++node) holders += cells[node]->contains(x, y) ? 1 : 0;
      EXPECT_EQ(holders, 1) << "(" << x << ", " << y << ")";
    }
  }
}

TEST(GsfStructured, RefusesNodeNumbersOutsideTheGrid) {
  const double widths[] = {1.0, 1.0};
  model_cells cells(4);
  cells.owned[2]->node = 9;  // a 2 x 2 single-layer grid has nodes 1 to 4
  gsf_grid grid;
  double x_extent = 0.0;
  double y_extent = 0.0;
  EXPECT_FALSE(build_structured_grid(grid, x_extent, y_extent, widths, widths, 2, 2, 1,
                                     cells.data()));
  EXPECT_TRUE(grid.error_flag);
  EXPECT_NE(grid.log["Error(s)"]["Message"].asString().find("node number 9"), std::string::npos);
  EXPECT_EQ(x_extent, 0.0);

  gsf_grid empty;
  EXPECT_FALSE(build_structured_grid(empty, x_extent, y_extent, widths, widths, 0, 2, 1,
                                     cells.data()));
  EXPECT_TRUE(empty.error_flag);
}

// A rectangular grid of nrow x ncol cells of dx by dy written as a GSF
// file in one of several layouts, all describing the same outlines. Vertex
// (i, j) of the corner lines lies at (j dx, (nrow - i) dy), row 0 at the
// top; cell (i, j) runs clockwise from its top-left corner, its edges'
// neighbours the cells above, right, below and left (0 off the grid).
enum class gsf_layout { one_record_a_line, crlf_blank_lines_and_trailing_words, records_over_two_lines, cells_in_reverse };

std::string rect_gsf(int nrow, int ncol, double dx, double dy, gsf_layout layout) {
  const char* const end = layout == gsf_layout::crlf_blank_lines_and_trailing_words ? "\r\n" : "\n";
  const auto vertex = [&](int i, int j) { return i * (ncol + 1) + j + 1; };
  const auto node = [&](int i, int j) { return i < 0 || j < 0 || i >= nrow || j >= ncol ? 0 : i * ncol + j + 1; };
  std::ostringstream out;
  out.precision(17);
  out << "# a generated grid" << end << "kor-vantexiv110" << end << (nrow + 1) * (ncol + 1) << end;
  for (int i = 0; i <= nrow; ++i)
    for (int j = 0; j <= ncol; ++j) out << vertex(i, j) << ' ' << j * dx << ' ' << (nrow - i) * dy << end;
  std::vector<std::string> records;
  for (int i = 0; i < nrow; ++i) {
    for (int j = 0; j < ncol; ++j) {
      std::ostringstream r;
      r.precision(17);
      r << node(i, j) << ' ' << (j + 0.5) * dx << ' ' << (nrow - i - 0.5) * dy << " 4 " << vertex(i, j) << ' '
        << vertex(i, j + 1) << ' ' << vertex(i + 1, j + 1) << ' ' << vertex(i + 1, j)
        << (layout == gsf_layout::records_over_two_lines ? "\n" : " ") << node(i - 1, j) << ' ' << node(i, j + 1)
        << ' ' << node(i + 1, j) << ' ' << node(i, j - 1);
      if (layout == gsf_layout::crlf_blank_lines_and_trailing_words) r << " ignored words" << end << "  \t";
      records.push_back(r.str());
    }
  }
  if (layout == gsf_layout::cells_in_reverse) std::reverse(records.begin(), records.end());
  for (const std::string& r : records) out << r << end;
  return out.str();
}

// A grid large enough to be read in several pieces gives every cell the
// same outline whatever the layout of its file and the threads reading it;
// the layouts a piece cannot read on its own are read record by record.
TEST(GsfV110, LargeGridGivesTheSameOutlinesInEveryLayoutOnAnyThreadCount) {
  const int nrow = 180, ncol = 200;
  const double dx = 2.5, dy = 4.0;
  for (const gsf_layout layout :
       {gsf_layout::one_record_a_line, gsf_layout::crlf_blank_lines_and_trailing_words,
        gsf_layout::records_over_two_lines, gsf_layout::cells_in_reverse}) {
    const std::string path = write_temp("large_" + std::to_string(static_cast<int>(layout)),
                                        rect_gsf(nrow, ncol, dx, dy, layout));
    for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
      SCOPED_TRACE("layout " + std::to_string(static_cast<int>(layout)) + ", threads " + std::to_string(threads));
      model_cells cells(nrow * ncol);
      gsf_grid grid;
      double x_extent = 0.0, y_extent = 0.0;
      ASSERT_TRUE(read_gsf_v110(grid, path, x_extent, y_extent, cells.count(), cells.data(), threads))
          << grid.log.toStyledString();
      EXPECT_EQ(x_extent, ncol * dx);
      EXPECT_EQ(y_extent, nrow * dy);
      ASSERT_EQ(grid.vertices.size(), static_cast<std::size_t>((nrow + 1) * (ncol + 1)));
      int wrong = 0;
      for (int i = 0; i < nrow; ++i) {
        for (int j = 0; j < ncol; ++j) {
          const cls_cell* c = cells[i * ncol + j + 1];
          const double left = j * dx, right = (j + 1) * dx, top = (nrow - i) * dy, bottom = (nrow - i - 1) * dy;
          const double xs[] = {left, right, right, left, left};
          const double ys[] = {top, top, bottom, bottom, top};
          const cls_cell* beside[] = {i > 0 ? cells[(i - 1) * ncol + j + 1] : nullptr,
                                      j + 1 < ncol ? cells[i * ncol + j + 2] : nullptr,
                                      i + 1 < nrow ? cells[(i + 1) * ncol + j + 1] : nullptr,
                                      j > 0 ? cells[i * ncol + j] : nullptr};
          bool same = c->centre != nullptr && c->centre->x == (j + 0.5) * dx &&
                      c->centre->y == (nrow - i - 0.5) * dy && c->polygon != nullptr &&
                      c->polygon->ring.size() == 5 && c->edge_neighbours.size() == 4 && c->min_x == left &&
                      c->max_x == right && c->min_y == bottom && c->max_y == top;
          for (int k = 0; same && k < 5; ++k)
            same = c->polygon->ring[k]->x == xs[k] && c->polygon->ring[k]->y == ys[k];
          for (int k = 0; same && k < 4; ++k) same = c->edge_neighbours[k] == beside[k];
          if (!same) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// A fault near the end of a large file is reported as a reading record by
// record reports it, with its line.
TEST(GsfV110, FaultInTheLastRecordOfALargeGridNamesItsLine) {
  const int nrow = 160, ncol = 200;
  std::string text = rect_gsf(nrow, ncol, 1.0, 1.0, gsf_layout::one_record_a_line);
  // The last record's first vertex number becomes 0.
  std::size_t at = text.rfind('\n', text.size() - 2) + 1;
  for (int word = 0; word < 4; ++word) at = text.find(' ', at) + 1;
  const std::size_t word_end = text.find(' ', at);
  ASSERT_NE(word_end, std::string::npos);
  text = text.substr(0, at) + "0" + text.substr(word_end);
  const std::string path = write_temp("large_fault", text);
  for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
    model_cells cells(nrow * ncol);
    gsf_grid grid;
    double x_extent = 0.0, y_extent = 0.0;
    EXPECT_FALSE(read_gsf_v110(grid, path, x_extent, y_extent, cells.count(), cells.data(), threads));
    // Comment, tag, count, the vertices, then one line per cell.
    const int line = 3 + (nrow + 1) * (ncol + 1) + nrow * ncol;
    EXPECT_EQ(grid.log["Error(s)"]["Message"].asString(),
              "GSF file \"" + path + "\": vertex number 1 of cell " + std::to_string(nrow * ncol) + " is 0 (line " +
                  std::to_string(line) + "), outside 1 to " + std::to_string((nrow + 1) * (ncol + 1)) + ".");
    // The cells before it have their outlines.
    EXPECT_NE(cells[nrow * ncol - 1]->polygon, nullptr);
    EXPECT_EQ(cells[nrow * ncol]->polygon, nullptr);
  }
}


// ---- Areas with the round-off of a grid written to the usual digits, and
// the gap between the outlines of two cells.

std::pair<double, double> at_of(const std::vector<std::pair<double, double>>& ring, std::size_t i) { return ring[i]; }

resolved_area area_of(const std::vector<std::pair<double, double>>& ring) {
  return ring_area(ring.size(), [&ring](std::size_t i) { return at_of(ring, i); });
}

// The square of side `side` with its lower-left corner at (x, y), counter-
// clockwise, rotated by `angle` radians about that corner.
std::vector<std::pair<double, double>> square(double x, double y, double side, double angle = 0.0) {
  std::vector<std::pair<double, double>> ring = {{0.0, 0.0}, {side, 0.0}, {side, side}, {0.0, side}};
  for (auto& [px, py] : ring) {
    const double rx = std::cos(angle) * px - std::sin(angle) * py;
    const double ry = std::sin(angle) * px + std::cos(angle) * py;
    px = x + rx;
    py = y + ry;
  }
  return ring;
}

constexpr double double_epsilon = std::numeric_limits<double>::epsilon();

// By hand. Twice the area moves by |y_i+1 - y_i-1| + |x_i+1 - x_i-1| per
// unit of rounding of vertex i's coordinates: 1 + 1 at each corner of the
// unit square, 8 in all, and a rounding of a thousandth of its width (1)
// moves the area by 1e-3 x 8 / 2. A 64-bit real at its own size adds
// |x_i| |y_i+1 - y_i-1| + |y_i| |x_i+1 - x_i-1|: 0 + 1 + 2 + 1 = 4 at the
// origin, 8a + 4 with the corner at (a, a), times double epsilon / 2.
TEST(GsfArea, RingAreaAndItsRoundOffByHand) {
  const resolved_area unit = area_of(square(0.0, 0.0, 1.0));
  EXPECT_EQ(unit.value, 1.0);
  EXPECT_DOUBLE_EQ(unit.round_off, 4e-3 + 2.0 * double_epsilon);
  const double a = 1e6;
  const resolved_area far = area_of(square(a, a, 1.0));
  EXPECT_EQ(far.value, 1.0);
  EXPECT_DOUBLE_EQ(far.round_off, 4e-3 + double_epsilon * (4.0 * a + 2.0));
  // Clockwise, the same area.
  std::vector<std::pair<double, double>> clockwise = square(a, a, 1.0);
  std::reverse(clockwise.begin(), clockwise.end());
  EXPECT_EQ(area_of(clockwise).value, 1.0);
  // A 3 x 2 rectangle: width 4 x 6 / 10 = 2.4, spread 4 x (3 + 2) = 20,
  // so 1e-3 x 2.4 x 20 / 2 = 0.024; closed by its first vertex it gives the
  // same as the open ring.
  std::vector<point> corners = {point(0, 0), point(3, 0), point(3, 2), point(0, 2)};
  const polygon outline({&corners[0], &corners[1], &corners[2], &corners[3], &corners[0]});
  const resolved_area closed = outline_figures(outline).area;
  EXPECT_EQ(closed.value, 6.0);
  EXPECT_NEAR(closed.round_off, 0.024, 1e-14);
  EXPECT_EQ(closed.round_off, area_of({{0.0, 0.0}, {3.0, 0.0}, {3.0, 2.0}, {0.0, 2.0}}).round_off);
  // Fewer than three vertices enclose nothing.
  EXPECT_EQ(ring_area(2, [](std::size_t i) { return std::make_pair(double(i), 1.0); }).value, 0.0);
}

TEST(GsfArea, GridAreasAndTheirRoundOff) {
  // A 10 x 20 cell is 4 x 200 / 60 = 13.3 wide; each width rounded by a
  // thousandth of that moves the product by 13.3e-3 x (10 + 20) = 0.4.
  const resolved_area rectangle = rectangle_area(10.0, 20.0);
  EXPECT_EQ(rectangle.value, 200.0);
  EXPECT_NEAR(rectangle.round_off, 0.4, 1e-12);
  // One number: the area of a square whose side is rounded, 2e-3 of it.
  const resolved_area given = given_area(-250.0);
  EXPECT_EQ(given.value, 250.0);
  EXPECT_NEAR(given.round_off, 0.5, 1e-12);
}

// Apart only beyond the two round-offs together.
TEST(GsfArea, AreasDifferOnlyBeyondBothRoundOffs) {
  const resolved_area a{100.0, 1e-5};
  EXPECT_FALSE(areas_differ(a, {100.0 + 3e-5, 2e-5}));
  EXPECT_TRUE(areas_differ(a, {100.0 + 3.1e-5, 2e-5}));
  EXPECT_FALSE(areas_differ(a, {100.0 - 3e-5, 2e-5}));
  EXPECT_TRUE(areas_differ(a, {100.0 - 3.1e-5, 2e-5}));
  EXPECT_TRUE(areas_differ({85.0, 1e-4}, rectangle_area(10.0, 10.0)));
}

// The square of side `side` placed by (corner, angle), its coordinates
// rounded to multiples of `step`.
std::vector<std::pair<double, double>> rounded_square(double corner_x, double corner_y, double side, double angle,
                                                      double step) {
  std::vector<std::pair<double, double>> ring = square(corner_x, corner_y, side, angle);
  for (auto& [x, y] : ring) {
    x = std::round(x / step) * step;
    y = std::round(y / step) * step;
  }
  return ring;
}

// Cells of 1, 10 and 100 m at the origin, beyond 1000 and at map
// coordinates, turned by 0, 1, 30 and 45 degrees: written to the full
// digits or with each coordinate rounded by up to half a thousandth of the
// cell (to steps of a thousandth), they keep DELR x DELC. Scaled by 1.01
// (2 % of the area) or with a corner moved by a tenth of the side, they do
// not, wherever they lie; scaled by 1.0005 (0.1 %) they do.
TEST(GsfArea, ACellRoundedToAThousandthOfItsWidthKeepsItsAreaWhereverItLies) {
  const double degree = std::acos(-1.0) / 180.0;
  for (const double side : {1.0, 10.0, 100.0}) {
    const resolved_area grid = rectangle_area(side, side);
    for (const double angle : {0.0, 1.0 * degree, 30.0 * degree, 45.0 * degree})
      for (const auto& [cx, cy] : std::vector<std::pair<double, double>>{
               {0.0, 0.0}, {1000.0, 1000.0}, {512345.678, 4123456.789}, {-4123456.789, -512345.678}}) {
        SCOPED_TRACE(std::to_string(side) + " m at " + std::to_string(angle / degree) + " degrees, corner " +
                     std::to_string(cx));
        EXPECT_FALSE(areas_differ(area_of(square(cx, cy, side, angle)), grid));
        EXPECT_FALSE(areas_differ(area_of(rounded_square(cx, cy, side, angle, 1e-3 * side)), grid));
        EXPECT_FALSE(areas_differ(area_of(square(cx, cy, side * 1.0005, angle)), grid));
        EXPECT_TRUE(areas_differ(area_of(square(cx, cy, side * 1.01, angle)), grid));
        std::vector<std::pair<double, double>> moved = square(cx, cy, side, angle);
        moved[0].first += 0.1 * side * std::cos(angle);
        moved[0].second += 0.1 * side * std::sin(angle);
        EXPECT_TRUE(areas_differ(area_of(moved), grid));
      }
  }
}

// Cells given their outlines from rings of points the test keeps.
struct outlined_cells {
  explicit outlined_cells(const std::vector<std::vector<point*>>& rings) : cells(static_cast<int>(rings.size())) {
    for (std::size_t c = 0; c < rings.size(); ++c) {
      std::vector<point*> ring = rings[c];
      ring.push_back(ring.front());
      cells[static_cast<int>(c) + 1]->set_polygon(ring);
    }
  }
  double gap(int a, int b) {
    double round_off = 0.0;
    const double g = outline_gap(*cells[a], *cells[b], round_off);
    last_round_off = round_off;
    return g;
  }
  model_cells cells;
  double last_round_off = 0.0;
};

TEST(GsfOutlineGap, NeighboursMeetAndCellsApartAreMeasured) {
  // Shared vertices: two squares side by side, a third above the first.
  std::vector<point> v = {point(0, 0), point(10, 0), point(20, 0), point(0, 10), point(10, 10), point(20, 10),
                          point(0, 20), point(10, 20)};
  outlined_cells shared({{&v[0], &v[1], &v[4], &v[3]}, {&v[1], &v[2], &v[5], &v[4]}, {&v[3], &v[4], &v[7], &v[6]}});
  EXPECT_EQ(shared.gap(1, 2), 0.0);
  EXPECT_EQ(shared.gap(1, 3), 0.0);
  // Corner to corner they meet too.
  EXPECT_EQ(shared.gap(2, 3), 0.0);

  // Each with its own copies of the corners: side by side, then the second
  // moved east by 0.25, by 0.03 and 0.02 (either side of what rounding can
  // open between two 10 m cells: each corner moved by up to a thousandth of
  // 10 in x and in y, sqrt(2) x 0.01 for each, 0.0283 for both) and by
  // 1e-7, then over the first.
  const auto own = [](double x0, double y0, double side) {
    return std::vector<point>{point(x0, y0), point(x0 + side, y0), point(x0 + side, y0 + side), point(x0, y0 + side)};
  };
  for (const auto& [shift, expected] : std::vector<std::pair<double, double>>{
           {0.0, 0.0}, {0.25, 0.25}, {0.03, 0.03}, {0.02, 0.02}, {1e-7, 1e-7}, {-3.0, 0.0}}) {
    SCOPED_TRACE(shift);
    std::vector<point> a = own(0, 0, 10), b = own(10 + shift, 0, 10);
    outlined_cells apart({{&a[0], &a[1], &a[2], &a[3]}, {&b[0], &b[1], &b[2], &b[3]}});
    EXPECT_NEAR(apart.gap(1, 2), expected, 1e-12);
    EXPECT_NEAR(apart.gap(2, 1), expected, 1e-12);
    if (expected > 0.0) {
      EXPECT_NEAR(apart.last_round_off, 0.02 * std::sqrt(2.0), 1e-12);
      EXPECT_EQ(apart.gap(1, 2) > apart.last_round_off, shift >= 0.03);
    }
  }
  // The tolerance follows the cells' own widths, not their coordinates:
  // the same two 1 m squares at map coordinates, 0.004 apart, are further
  // apart than rounding opens between them (0.00283); 0.002 apart they
  // are not.
  for (const auto& [shift, apart_beyond] : std::vector<std::pair<double, bool>>{{0.004, true}, {0.002, false}}) {
    std::vector<point> a = own(512345.0, 4123456.0, 1), b = own(512346.0 + shift, 4123456.0, 1);
    outlined_cells far({{&a[0], &a[1], &a[2], &a[3]}, {&b[0], &b[1], &b[2], &b[3]}});
    EXPECT_EQ(far.gap(1, 2) > far.last_round_off, apart_beyond) << shift;
  }
  std::vector<point> big = own(0, 0, 30), small = own(10, 10, 5), crossing = own(25, 25, 10);
  outlined_cells nested({{&big[0], &big[1], &big[2], &big[3]},
                         {&small[0], &small[1], &small[2], &small[3]},
                         {&crossing[0], &crossing[1], &crossing[2], &crossing[3]}});
  EXPECT_EQ(nested.gap(1, 2), 0.0);
  EXPECT_EQ(nested.gap(2, 1), 0.0);
  EXPECT_EQ(nested.gap(1, 3), 0.0);
  // The small square and the crossing one: 10 apart in x and in y from
  // corner (15, 15) to corner (25, 25).
  EXPECT_NEAR(nested.gap(2, 3), std::hypot(10.0, 10.0), 1e-12);
}

// The width of a cell: four times its area over its perimeter.
TEST(GsfOutlineGap, WidthIsFourTimesTheAreaOverThePerimeter) {
  std::vector<point> v = {point(0, 0), point(100, 0), point(100, 1), point(0, 1)};
  outlined_cells thin({{&v[0], &v[1], &v[2], &v[3]}});
  // 4 x 100 / 202.
  EXPECT_NEAR(outline_width(*thin.cells[1]), 400.0 / 202.0, 1e-12);
  model_cells bare(1);
  EXPECT_EQ(outline_width(*bare[1]), 0.0);
}

}  // namespace

namespace {

// ---- Where the cells lie among each other.

// The centroid of a unit square at (3, 4) is (3.5, 4.5); of the triangle
// (0, 0), (3, 0), (0, 3), (1, 1); of the L of three unit squares (0..2 x
// 0..1 and 0..1 x 1..2), (5/6, 5/6). An outline without area has none.
// How far rounding moves a centroid: 1e-3 x (2 sqrt(2) A / D + D) with the
// box's diagonal D, for the unit square 1e-3 x (2 + sqrt(2)); for a 100 x
// 1 cell, whose centroid moves along its length, 1e-3 x (2 sqrt(2) x 100 /
// 100.005 + 100.005).
TEST(GsfPlace, CentroidsByHand) {
  std::vector<point> v = {point(3, 4), point(4, 4), point(4, 5), point(3, 5), point(0, 0), point(3, 0),
                          point(0, 3), point(2, 0), point(2, 1), point(1, 1), point(1, 2), point(0, 2),
                          point(9, 9), point(10, 10), point(11, 11)};
  outlined_cells cells({{&v[0], &v[1], &v[2], &v[3]},
                        {&v[4], &v[5], &v[6]},
                        {&v[4], &v[7], &v[8], &v[9], &v[10], &v[11]},
                        {&v[12], &v[13], &v[14]}});
  const struct {
    int cell;
    double x, y, area;
  } expected[] = {{1, 3.5, 4.5, 1.0}, {2, 1.0, 1.0, 4.5}, {3, 5.0 / 6.0, 5.0 / 6.0, 3.0}};
  for (const auto& e : expected) {
    double x = 0.0, y = 0.0, area = 0.0;
    ASSERT_TRUE(outline_centroid(*cells.cells[e.cell], x, y, area)) << e.cell;
    EXPECT_NEAR(x, e.x, 1e-12) << e.cell;
    EXPECT_NEAR(y, e.y, 1e-12) << e.cell;
    EXPECT_NEAR(area, e.area, 1e-12) << e.cell;
    // The ring's own walk gives the same.
    double rx = 0.0, ry = 0.0;
    const auto& ring = cells.cells[e.cell]->polygon->ring;
    const auto at = [&ring](std::size_t i) { return std::make_pair(ring[i]->x, ring[i]->y); };
    ASSERT_TRUE(ring_centroid(ring.size() - 1, at, rx, ry));
    EXPECT_NEAR(rx, e.x, 1e-12);
    EXPECT_NEAR(ry, e.y, 1e-12);
  }
  double x = 7.0, y = 7.0, area = 0.0;
  EXPECT_FALSE(outline_centroid(*cells.cells[4], x, y, area));
  EXPECT_EQ(x, 7.0);
  EXPECT_NEAR(centroid_round_off(*cells.cells[1], 1.0), 1e-3 * (2.0 + std::sqrt(2.0)), 1e-15);
  std::vector<point> thin = {point(0, 0), point(100, 0), point(100, 1), point(0, 1)};
  outlined_cells long_cell({{&thin[0], &thin[1], &thin[2], &thin[3]}});
  const double diagonal = std::hypot(100.0, 1.0);
  EXPECT_NEAR(centroid_round_off(*long_cell.cells[1], 100.0),
              1e-3 * (2.0 * std::sqrt(2.0) * 100.0 / diagonal + diagonal), 1e-15);
}

// The steps between the centroids of a 3 x 2 grid of 10 m cells, turned by
// `angle` (and mirrored in y first when asked), as a GSF file would place
// them: the fit finds the turn and the mirror, and places every step of
// the grid where the GSF file has it.
TEST(GsfPlace, TheFitFindsTheTurnAndTheMirrorOfTheWholeGrid) {
  std::vector<std::pair<double, double>> centres;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 2; ++i) centres.push_back({5.0 + 10.0 * j, 5.0 + 10.0 * i});
  for (const bool mirror : {false, true})
    for (const double angle : {0.0, 0.3, 2.0, -2.5}) {
      SCOPED_TRACE(std::to_string(angle) + (mirror ? " mirrored" : ""));
      const auto placed = [&](std::pair<double, double> p) {
        const double y = mirror ? -p.second : p.second;
        return std::make_pair(1000.0 + std::cos(angle) * p.first - std::sin(angle) * y,
                              -50.0 + std::sin(angle) * p.first + std::cos(angle) * y);
      };
      grid_placement fit;
      for (std::size_t a = 0; a < centres.size(); ++a)
        for (std::size_t b = a + 1; b < centres.size(); ++b) {
          const auto pa = placed(centres[a]), pb = placed(centres[b]);
          fit.add(centres[b].first - centres[a].first, centres[b].second - centres[a].second, pb.first - pa.first,
                  pb.second - pa.second);
        }
      fit.settle();
      EXPECT_EQ(fit.mirrored, mirror);
      const auto [x, y] = fit.place(10.0, 0.0);
      EXPECT_NEAR(x, 10.0 * std::cos(angle), 1e-12);
      EXPECT_NEAR(y, 10.0 * std::sin(angle), 1e-12);
      const auto [ux, uy] = fit.place(0.0, 10.0);
      EXPECT_NEAR(ux, (mirror ? 10.0 : -10.0) * std::sin(angle), 1e-12);
      EXPECT_NEAR(uy, (mirror ? -10.0 : 10.0) * std::cos(angle), 1e-12);
    }
  // Without steps nothing turns.
  grid_placement none;
  none.settle();
  EXPECT_EQ(none.place(3.0, 4.0), std::make_pair(3.0, 4.0));
}

// A point within rounding of its cell's outline is in it: sqrt(2) x a
// thousandth of the width, 0.0141 for a 10 m square, 0.00283 for a 100 x
// 1 m cell (width 4 x 100 / 202).
TEST(GsfPlace, APointWithinRoundingOfTheOutlineIsInTheCell) {
  std::vector<point> v = {point(0, 0), point(10, 0), point(10, 10), point(0, 10),
                          point(0, 20), point(100, 20), point(100, 21), point(0, 21)};
  outlined_cells cells({{&v[0], &v[1], &v[2], &v[3]}, {&v[4], &v[5], &v[6], &v[7]}});
  const struct {
    int cell;
    double x, y;
    bool in;
  } trials[] = {{1, 5.0, 5.0, true},   {1, 10.014, 5.0, true},  {1, 10.015, 5.0, false},
                {1, 5.0, -0.014, true}, {1, 10.0099, 10.0099, true}, {1, 10.0101, 10.0101, false},
                {2, 50.0, 21.0028, true}, {2, 50.0, 21.0029, false}, {2, 100.0028, 20.5, true}};
  for (const auto& t : trials)
    EXPECT_EQ(within_rounding_of(*cells.cells[t.cell], t.x, t.y), t.in) << t.cell << " " << t.x << " " << t.y;
}

}  // namespace
