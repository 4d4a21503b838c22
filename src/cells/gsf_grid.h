#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cells/point.h"
#include "shell/log_section.h"

class cls_cell;
class polygon;

// The horizontal geometry of a flow model's grid: the vertices that the cell
// outlines point to, and the builder's message section. The flow model keeps
// it for the whole run, since the cells' polygons refer to its points.
class gsf_grid {
 public:
  gsf_grid() = default;
  ~gsf_grid();
  gsf_grid(const gsf_grid&) = delete;
  gsf_grid& operator=(const gsf_grid&) = delete;

  log_section log;                // null until a builder writes into it
  std::vector<point*> vertices;   // vertex k of the file is entry k - 1; in vertex_points
  bool error_flag = false;
  // Set by read_gsf_v110 when the file holds text after its last cell
  // record: more records than the cells it was asked for. The records are
  // not read; a model whose grid must be exactly the file's refuses it.
  bool records_beyond_cells = false;

  // Appends a vertex at (x, y) to `vertices`.
  void add_vertex(double x, double y);
  // Forgets every vertex.
  void clear_vertices();
  // Storage for the outlines of `cells` cells with `edges` edges in all,
  // kept as long as the grid (as the outlines point to its vertices):
  // their centres and polygons (made there by the caller, every one of
  // them), their rings (edges + cells entries, each ring closed) and their
  // edge links (edges entries). One block per kind instead of four heap
  // blocks per cell.
  struct outline_storage {
    point* centres;
    void* polygons;  // room for `cells` polygons
    point** rings;
    cls_cell** edge_links;
  };
  outline_storage make_outlines(std::size_t cells, std::size_t edges);

  // Records an error under "Error(s)" and sets the error flag. The action is
  // stored as an array of one text or, with action_as_array false, as a text.
  void record_error(const std::string& message, const std::string& action,
                    bool action_as_array = true);

 private:
  // Storage of the vertices: blocks of points, each filled up to the room
  // it was made with and never grown, so that the points keep their
  // addresses as more are added; one allocation per block instead of one
  // per vertex. The first block is small, for the small grids.
  static constexpr std::size_t vertex_block_size = std::size_t{1} << 16;
  std::vector<std::vector<point>> vertex_blocks;
  struct outline_block {
    std::size_t cells = 0;
    std::unique_ptr<point[]> centres;
    std::unique_ptr<std::byte[]> polygons;
    std::unique_ptr<point*[]> rings;
    std::unique_ptr<cls_cell*[]> edge_links;
  };
  std::vector<outline_block> outline_blocks;
};

// Reads a GSF version 1.1.0 file into the grid and gives each of the
// cell_count cells (cells[node - 1]) its centre, outline and edge neighbours.
// The extents are those of the vertices; both 0 when the file is refused.
// Returns false, with the error in grid.log, when the file cannot be used.
// The outlines are given on `threads` threads once the file is read.
bool read_gsf_v110(gsf_grid& grid, const std::string& file_name, double& x_extent,
                   double& y_extent, int cell_count, cls_cell* const* cells,
                   std::size_t threads = 1);

// Builds the outlines of a layered rectangular grid from its row widths
// (delc, nrow values) and column widths (delr, ncol values); row 1 is the top
// row. The first nrow x ncol x nlay entries of cells get their outline from
// their node number.
bool build_structured_grid(gsf_grid& grid, double& x_extent, double& y_extent,
                           const double* delc, const double* delr, int nrow, int ncol,
                           int nlay, cls_cell* const* cells);

// Grid types this program does not read: each records why and returns false.
bool reject_gsf_v100(gsf_grid& grid, const std::string& file_name, double& x_extent,
                     double& y_extent);
bool reject_gsf_shapefile(gsf_grid& grid, const std::string& file_name, double& x_extent,
                          double& y_extent);
bool reject_gsf_klugrid(gsf_grid& grid, const std::string& file_name, double& x_extent,
                        double& y_extent);
bool reject_gsf_gridmeta(gsf_grid& grid, const std::string& file_name, double& x_extent,
                         double& y_extent);

// How finely the numbers of a grid file are taken to be written. Tools
// write a grid's coordinates and widths rounded to a fixed number of
// decimals or of significant digits, a rounding that does not depend on the
// size of the cells. A GSF file and a grid file describe the same cells
// when they differ by no more than rounding each coordinate or width to this
// fraction of the width of its cell could make; a vertex a tenth of a cell
// off, or a grid scaled by 1.01, is another grid. The coordinates are read
// as 64-bit reals, whose own round-off lies far below this at any place.
inline constexpr double grid_rounding_fraction = 1e-3;

// An area with the most that rounding the numbers it is formed from can
// make it differ: each coordinate or width off by grid_rounding_fraction of
// the cell's width (and by the round-off of a 64-bit real at its own size),
// carried through the area formula to first order. A cell's width is four
// times its area over its perimeter: the side of a square, the diameter of
// a circle, twice the narrow side of a long thin cell; it is the same
// wherever the grid is placed and however it is turned.
struct resolved_area {
  double value = 0.0;
  double round_off = 0.0;
};

// The area of the closed ring of n vertices (the last joined to the first;
// no repeated closing vertex) whose i-th vertex is at(i) (x and y as a
// std::pair). A grid moved or rotated as a whole keeps its areas, and their
// round-off stays a part of the area, whatever the place: for a square
// turned by up to 45 degrees from the axes along which its coordinates are
// rounded, 4 x grid_rounding_fraction x cos(angle) of it.
template <class Vertex>
resolved_area ring_area(std::size_t n, Vertex at);

// A rectangle of the widths given (DELR x DELC), each width rounded.
resolved_area rectangle_area(double width, double height);
// An area read as one number (AREA of an unstructured grid): rounded as the
// area of a square whose side is rounded.
resolved_area given_area(double area);

// Whether the two areas differ by more than their round-offs together.
bool areas_differ(const resolved_area& a, const resolved_area& b);

// The width of a cell's outline (four times its area over its perimeter);
// 0 without an outline.
double outline_width(const cls_cell& c);

// How far apart the outlines of two cells lie (their polygons, with the
// cells' boxes): 0 when they share a vertex or one reaches into the other,
// else the least distance between their edges. Cells that a grid connects
// meet, side by side or one above the other. When the gap is not 0,
// tolerance receives the most that rounding the coordinates of both can open
// between them: each vertex moved by grid_rounding_fraction of its cell's
// width in x and in y, so by sqrt(2) times that; a gap within it is no gap.
// Allocates nothing.
double outline_gap(const cls_cell& a, const cls_cell& b, double& tolerance);

// What one walk round a ring gives: its area with the round-off, its
// centroid (when it encloses an area) and its width (four times the area
// over the perimeter).
struct ring_figures {
  resolved_area area;
  bool has_centroid = false;
  double centroid_x = 0.0, centroid_y = 0.0;
  double width = 0.0;
};
// The figures of the closed ring of n vertices whose i-th vertex is at(i)
// (as ring_area takes them).
template <class Vertex>
ring_figures figures_of_ring(std::size_t n, Vertex at);
// The figures of a cell outline (a ring closed by its first vertex).
ring_figures outline_figures(const polygon& outline);
// The centroid of the closed ring of n vertices whose i-th vertex is at(i)
// into x and y; false, leaving them, when the ring encloses no area.
template <class Vertex>
bool ring_centroid(std::size_t n, Vertex at, double& x, double& y);

// How a GSF file places the grid file's cells: the turn, or the turn of the
// mirror image, that best carries the grid file's steps from a cell's
// centroid to those of the cells it is connected to onto the GSF file's
// (least squares over the steps added). A grid moved, turned or mirrored
// as a whole is placed so exactly; a GSF file whose cells lie otherwise
// among each other (rows slid along each other, a grid sheared or
// stretched one way and shrunk the other, one layer moved under another)
// is not.
struct grid_placement {
  // Adds the step (gx, gy) of the grid file and the same step (sx, sy) of
  // the GSF file.
  void add(double gx, double gy, double sx, double sy);
  // Fits the turn to the steps added; without any, nothing turns.
  void settle();
  // The grid file's step (gx, gy) as the GSF file places it.
  std::pair<double, double> place(double gx, double gy) const;

  double turned_dot = 0.0, turned_cross = 0.0, mirrored_dot = 0.0, mirrored_cross = 0.0;
  bool mirrored = false;
  double cosine = 1.0, sine = 0.0;
};

// Whether (x, y) lies in the cell's outline or no further from it than
// rounding the outline's coordinates by grid_rounding_fraction of the
// cell's width could move its edges (sqrt(2) times that): a point written
// on an edge or a corner of a cell, at full precision, lies on it however
// the grid's coordinates were rounded.
bool within_rounding_of(const cls_cell& c, double x, double y);

// How far rounding each coordinate of a cell's outline by
// grid_rounding_fraction of its width w can move its centroid: the outline
// moved as a whole, by about w, and its shape changed, by which area moves
// along the cell by no more than its diameter D (the diagonal of its box):
// grid_rounding_fraction x (w + D). A long thin cell's centroid moves
// furthest, along its length. The width is taken no smaller than it can be
// from the cell's area A and D alone: a closed outline is at least twice as
// long as the cell is wide across, and that is at least D / sqrt(2), so
// w = 4A / perimeter is at most 2 sqrt(2) A / D.
double centroid_round_off(const cls_cell& c, double area);
// The centroid of a cell's outline into x and y, and the area it encloses;
// false when it has none or it encloses no area. One walk round the
// outline, the area's sums only.
bool outline_centroid(const cls_cell& c, double& x, double& y, double& area);

template <class Vertex>
ring_figures figures_of_ring(std::size_t n, Vertex at) {
  ring_figures figures;
  if (n < 3) return figures;
  double twice = 0.0;
  double perimeter = 0.0;
  double spread = 0.0;
  double size = 0.0;
  double moment_x = 0.0, moment_y = 0.0;
  // About the first vertex, so that far from the origin the sums lose
  // nothing to cancellation: twice the area is the sum of
  // (x_i - x_0) (y_i+1 - y_i-1) over the ring, or of the cross products of
  // consecutive vertices about the first.
  const auto origin = at(0);
  auto before = at(n - 1);
  auto here = origin;
  for (std::size_t i = 0; i < n; ++i) {
    const auto after = at(i + 1 == n ? 0 : i + 1);
    const double dy = after.second - before.second;
    const double dx = after.first - before.first;
    const double x1 = here.first - origin.first, y1 = here.second - origin.second;
    const double x2 = after.first - origin.first, y2 = after.second - origin.second;
    twice += x1 * dy;
    const double cross = x1 * y2 - x2 * y1;
    moment_x += (x1 + x2) * cross;
    moment_y += (y1 + y2) * cross;
    // d(2A)/dx_i = y_i+1 - y_i-1 and d(2A)/dy_i = x_i-1 - x_i+1: a rounding
    // of each coordinate by r moves twice the area by r x spread at most,
    // and one of a 64-bit real at the coordinate's size by its part of size.
    spread += std::abs(dx) + std::abs(dy);
    size += std::abs(here.first) * std::abs(dy) + std::abs(here.second) * std::abs(dx);
    const double ex = after.first - here.first, ey = after.second - here.second;
    perimeter += std::sqrt(ex * ex + ey * ey);
    before = here;
    here = after;
  }
  figures.area.value = std::abs(twice) / 2.0;
  figures.width = perimeter > 0.0 ? 4.0 * figures.area.value / perimeter : 0.0;
  figures.area.round_off =
      (grid_rounding_fraction * figures.width * spread + std::numeric_limits<double>::epsilon() * size) / 2.0;
  if (twice != 0.0 && std::isfinite(twice)) {
    figures.has_centroid = true;
    figures.centroid_x = origin.first + moment_x / (3.0 * twice);
    figures.centroid_y = origin.second + moment_y / (3.0 * twice);
  }
  return figures;
}

template <class Vertex>
resolved_area ring_area(std::size_t n, Vertex at) {
  return figures_of_ring(n, at).area;
}

template <class Vertex>
bool ring_centroid(std::size_t n, Vertex at, double& x, double& y) {
  const ring_figures figures = figures_of_ring(n, at);
  if (!figures.has_centroid) return false;
  x = figures.centroid_x;
  y = figures.centroid_y;
  return true;
}
