/*
 * Checks how read_grb_grid turns a grid held in the simulator's global state into vertices, cell
 * polygons, centres and extents. Each test describes a small grid, has read_grb write it with a
 * TDIS and a PATH file and read the three back, then hands the returned counts to read_grb_grid
 * together with one cell per node. The order matters: the read fills sim::framework_grid,
 * read_grb_grid works from what the read left there, and FRAMEWORK_DEALLOCATE comes last because
 * that state is global and outlives the test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "cells/cell.h"
#include "cells/gsf_grid.h"
#include "cells/point.h"
#include "cells/polygon.h"
#include "flowmodels/framework_reader.h"
#include "flowmodels/framework_test_support.h"
#include "flowmodels/grb_grid.h"
#include "support/framework_files.h"

namespace {

using namespace framework_files;

// Cells of the nodes, owned by the test.
struct cell_set {
  // Node numbers start at 1 and the vector at 0, so cells[k] is node k + 1.
  explicit cell_set(int count) {
    for (int n = 1; n <= count; ++n)
      cells.push_back(new cls_bhlt_cell(n, 1, 1, 4, 1, 0, 0, 0, 0, 0.3, 1, 0, 0, 0));
  }
  ~cell_set() {
    for (cls_cell* c : cells) delete c;
  }
  std::vector<cls_cell*> cells;
};

struct read_counts {
  std::int32_t nlay = 0, nodes = 0, nja = 0, nper = 0, nvert = 0, njavert = 0, ncpl = 0, status = 0;
};

read_counts read_grb(const framework_dir& d, const grb_writer& grb, std::int32_t nlay) {
  grb.save(d.file("model.grb"));
  write_text(d.file("model.tdis"), tdis_text({{1, 1, 1}}));
  write_text(d.file("model.path"), path_text(nlay, {}));
  read_counts r;
  sim::FRAMEWORK_READ_FILES(d.file("model.grb"), d.file("model.tdis"), d.file("model.path"), r.nlay, r.nodes, r.nja,
                            r.nper, r.nvert, r.njavert, r.ncpl, r.status);
  return r;
}

// Copies the coordinates, so rings compare by value; whether two cells share a point object has to
// be asked of the pointers.
std::vector<std::pair<double, double>> ring_of(const cls_cell& c) {
  std::vector<std::pair<double, double>> ring;
  for (const point* p : c.polygon->ring) ring.emplace_back(p->x, p->y);
  return ring;
}

TEST(FrameworkGrbGrid, DisGridFromColumnAndRowWidths) {
  framework_dir d("grb_dis");
  dis_grid g;
  g.nlay = 2;
  g.ncol = 2;
  g.delr = {10, 20};
  g.delc = {5};
  const read_counts r = read_grb(d, dis_grb(g), 2);
  ASSERT_EQ(r.status, 0) << sim::framework_grid.failure_message;
  cell_set cells(4);
  gsf_grid grid;
  double xe = -1, ye = -1;
  read_grb_grid(grid, xe, ye, r.nvert, r.njavert, r.ncpl, r.nlay, 1, 2, cells.cells);
  ASSERT_FALSE(grid.error_flag);
  EXPECT_TRUE(grid.log.isNull());  // a DIS grid adds nothing to the log
  // Vertices run left to right, upper row line first: widths 10 and 20 give x = 0, 10, 30, and the
  // one row of height 5 gives y = 5, then 0. That is (2 + 1) x (1 + 1) = 6 points for both layers.
  const double vertices[6][2] = {{0, 5}, {10, 5}, {30, 5}, {0, 0}, {10, 0}, {30, 0}};
  ASSERT_EQ(grid.vertices.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(grid.vertices[k]->x, vertices[k][0]) << k;
    EXPECT_EQ(grid.vertices[k]->y, vertices[k][1]) << k;
  }
  EXPECT_EQ(xe, 30.0);
  EXPECT_EQ(ye, 5.0);
  // Clockwise from the upper left corner, with that corner repeated to close the ring.
  const std::vector<std::pair<double, double>> first = {{0, 5}, {10, 5}, {10, 0}, {0, 0}, {0, 5}};
  EXPECT_EQ(ring_of(*cells.cells[0]), first);
  EXPECT_EQ(cells.cells[0]->centre->x, 5.0);
  EXPECT_EQ(cells.cells[0]->centre->y, 2.5);
  // The cell below shares the corner points, not the centre.
  EXPECT_EQ(cells.cells[2]->polygon->ring[0], cells.cells[0]->polygon->ring[0]);
  EXPECT_NE(cells.cells[2]->centre, cells.cells[0]->centre);
  sim::FRAMEWORK_DEALLOCATE();
}

TEST(FrameworkGrbGrid, DisvGridFromVertexListsWithExtentsOfTheVertices) {
  framework_dir d("grb_disv");
  disv_grid g;
  g.nlay = 1;
  g.ncpl = 1;
  g.top = {1};
  g.bot = {0};
  // A square with a vertex that no cell uses, far to the right: the extents
  // come from the vertices, not from the cells or their centres.
  g.vertices = {0, 0, 2, 0, 2, 3, 0, 3, 50, 1};
  g.centre_x = {1};
  g.centre_y = {1.5};
  // Positions count from 1: cell 1 owns the JAVERT entries from 1 up to, but not including, 6.
  g.iavert = {1, 6};
  g.javert = {1, 4, 3, 2, 1};
  layered_connectivity(1, 1, 1, g.ia, g.ja);
  const read_counts r = read_grb(d, disv_grb(g), 1);
  ASSERT_EQ(r.status, 0) << sim::framework_grid.failure_message;
  cell_set cells(1);
  gsf_grid grid;
  double xe = 0, ye = 0;
  read_grb_grid(grid, xe, ye, r.nvert, r.njavert, r.ncpl, r.nlay, 1, 1, cells.cells);
  ASSERT_FALSE(grid.error_flag) << grid.log.toStyledString();
  EXPECT_EQ(grid.log["NVERT"].asInt(), 5);
  EXPECT_EQ(xe, 50.0);
  EXPECT_EQ(ye, 3.0);
  // Five entries, the last equal to the first: four vertices and the first again.
  const std::vector<std::pair<double, double>> ring = {{0, 0}, {0, 3}, {2, 3}, {2, 0}, {0, 0}};
  EXPECT_EQ(ring_of(*cells.cells[0]), ring);
  EXPECT_EQ(cells.cells[0]->centre->y, 1.5);
  EXPECT_TRUE(cells.cells[0]->contains(1.0, 1.0));
  sim::FRAMEWORK_DEALLOCATE();
}

TEST(FrameworkGrbGrid, DisuGridVisitsEveryCellOnceAndRefusesDegenerateOutlines) {
  framework_dir d("grb_disu");
  disu_grid g;
  g.ncells = 2;
  g.top = {2, 1};
  g.bot = {1, 0};
  g.ia = {1, 3, 5};
  g.ja = {1, 2, 2, 1};
  g.vertices = {0, 0, 1, 0, 1, 1, 0, 1};
  g.centre_x = {0.5, 0.5};
  g.centre_y = {0.5, 0.5};
  g.iavert = {1, 6, 8};
  g.javert = {1, 2, 3, 4, 1, 1, 2};  // the second cell has two vertices
  // The reader accepts this file with status 0; the bad outline is refused only in read_grb_grid.
  const read_counts r = read_grb(d, disu_grb(g), 1);
  ASSERT_EQ(r.status, 0) << sim::framework_grid.failure_message;
  cell_set cells(2);
  gsf_grid grid;
  double xe = 0, ye = 0;
  read_grb_grid(grid, xe, ye, r.nvert, r.njavert, r.ncpl, r.nlay, 1, 1, cells.cells);
  EXPECT_EQ(grid.log["NVERT"].asInt(), 4);
  // Cell 1 still has its polygon although cell 2 puts the whole grid in error.
  ASSERT_NE(cells.cells[0]->polygon, nullptr);
  EXPECT_TRUE(grid.error_flag);
  EXPECT_NE(grid.log["Error(s)"]["Message"].asString().find("Cell 2 of the GRB grid has 2 vertices"),
            std::string::npos);
  sim::FRAMEWORK_DEALLOCATE();
}

}  // namespace
