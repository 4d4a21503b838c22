#include "simulator/core/connection_geometry.h"

#include <algorithm>
#include <string>
#include <vector>

#include "simulator/core/grid_ranges.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

constexpr double guard = static_cast<double>(DISTANCE_GUARD);

// Every width counts, whether or not its cells are active: the tracker
// places each column and row by the sum of the widths before it. The stop
// names the line of the widths' array, not the line read last (the grid's
// surfaces have been read since).
void check_widths(const model_array<float>& widths, const value_rule& rule, int list_unit,
                  const read_position& origin) {
  const std::string name(rule.variable);
  for (int i = 1; i <= static_cast<int>(widths.size()); ++i) {
    if (value_in_range(rule.range, widths(i))) continue;
    const std::string message = name + "(" + std::to_string(i) + ") IS " +
                                edit_general(widths(i), 12, 5) +
                                ": EVERY COLUMN AND ROW WIDTH MUST BE GREATER THAN 0";
    write_record(list_unit, " " + message);
    // The line that holds the width.
    STOP_WITH_MESSAGE_AT(message, array_value_position(origin, static_cast<std::size_t>(i - 1)));
  }
}

double thickness(int n) { return global_cell_arrays.TOP(n) - global_cell_arrays.BOT(n); }

// The echo of the per-connection values in the full layout: one value per JA
// position, 22 to a line.
void echo_positions(int list_unit, const char* heading, const std::vector<float>& values) {
  write_list(list_unit, {heading});
  write_formatted_values(list_unit, "(1P,22G15.6)", values);
}

}  // namespace

void DIS_STRUCTURED_CONNECTIONS(int list_unit) {
  const global_dimensions_record& d = global_dimensions;
  global_connectivity_record& g = global_connectivity;
  const global_cell_arrays_record& c = global_cell_arrays;
  // The horizontal quotients have no guard: a width of 0 would divide by 0.
  check_widths(c.DELR, DIS_DELR, list_unit, discretization_origins.DELR);
  check_widths(c.DELC, DIS_DELC, list_unit, discretization_origins.DELC);

  g.CL1.allocate(static_cast<std::size_t>(d.NJAS), 0.0f);
  g.CL2.allocate(static_cast<std::size_t>(d.NJAS), 0.0f);
  g.FAHL.fill(0.0f);
  g.GEOMETRIC_FACTOR.fill(0.0);
  const int ncol = d.NCOL, nrow = d.NROW, nlay = d.NLAY;
  const int layer_size = ncol * nrow;

  for (int k = 1; k <= nlay; ++k) {
    for (int i = 1; i <= nrow; ++i) {
      for (int j = 1; j <= ncol; ++j) {
        const int n = (k - 1) * layer_size + (i - 1) * ncol + j;
        // Lower-numbered neighbours come first in the row, after the node
        // itself; the higher ones follow in the order right, front, down.
        int p = g.IA(n) + 1 + (k > 1 ? 1 : 0) + (i > 1 ? 1 : 0) + (j > 1 ? 1 : 0);
        const float delr = c.DELR(j), delc = c.DELC(i);
        if (j < ncol) {
          const int s = g.SYMMETRIC_INDEX(p++);
          const float mean = (delr + c.DELR(j + 1)) / 2.0f;
          g.CL1(s) = delr / 2.0f;
          g.CL2(s) = c.DELR(j + 1) / 2.0f;
          g.FAHL(s) = delc;
          g.GEOMETRIC_FACTOR(s) = static_cast<double>(delc) / static_cast<double>(mean);
        }
        if (i < nrow) {
          const int s = g.SYMMETRIC_INDEX(p++);
          const float mean = (delc + c.DELC(i + 1)) / 2.0f;
          g.CL1(s) = delc / 2.0f;
          g.CL2(s) = c.DELC(i + 1) / 2.0f;
          g.FAHL(s) = delr;
          g.GEOMETRIC_FACTOR(s) = static_cast<double>(delr) / static_cast<double>(mean);
        }
        if (k < nlay) {
          const int s = g.SYMMETRIC_INDEX(p);
          const int m = n + layer_size;
          const float gap = static_cast<float>(c.BOT(n) - c.TOP(m)) / 2.0f;
          const double cl1 = thickness(n) / 2.0 + static_cast<double>(gap);
          const double cl2 = thickness(m) / 2.0 + static_cast<double>(gap);
          const float area = delr * delc;
          g.CL1(s) = static_cast<float>(cl1);
          g.CL2(s) = static_cast<float>(cl2);
          g.FAHL(s) = area;
          g.GEOMETRIC_FACTOR(s) = static_cast<double>(area) / (cl1 + guard + cl2);
        }
      }
    }
  }

  if (global_options.PRINTFV_FLAG == 0) return;
  std::vector<float> lengths(static_cast<std::size_t>(d.NJA), 0.0f);
  std::vector<float> faces(static_cast<std::size_t>(d.NJA), 0.0f);
  for (int n = 1; n <= d.NODES; ++n) {
    for (int p = g.IA(n) + 1; p < g.IA(n + 1); ++p) {
      const int m = g.JA(p);
      if (m < n) continue;
      const int s = g.SYMMETRIC_INDEX(p);
      const int t = g.TRANSPOSE_POSITION(p);
      lengths[static_cast<std::size_t>(p - 1)] = g.CL1(s);
      lengths[static_cast<std::size_t>(t - 1)] = g.CL2(s);
      // A vertical face shows its area; a horizontal one its width times the
      // mean thickness. A partner off the grid has no thickness: its face
      // shows the value as stored.
      float face = g.FAHL(s);
      if (g.VERT_CONNECT_INDEX(s) != 1 && m <= d.NODES)
        face = static_cast<float>(static_cast<double>(face) * ((thickness(n) + thickness(m)) / 2.0));
      faces[static_cast<std::size_t>(p - 1)] = face;
      faces[static_cast<std::size_t>(t - 1)] = face;
    }
  }
  echo_positions(list_unit, "CL1, CL2 ARE BELOW, 22G15.6, UNSYMMETRIC", lengths);
  echo_positions(list_unit, "FAHL IS BELOW, 22G15.6, UNSYMMETRIC", faces);
}

void DISU_READ_CONNECTIONS(int input_unit, int list_unit) {
  const global_dimensions_record& d = global_dimensions;
  global_connectivity_record& g = global_connectivity;
  g.CL1.allocate(static_cast<std::size_t>(d.NJAS), 0.0f);
  g.CL2.allocate(static_cast<std::size_t>(d.NJAS), 0.0f);
  discretization_origins_record& origins = discretization_origins;
  if (d.IDSYMRD == 1) {
    READ_CONNECTION_ARRAY_REAL(g.CL1.span(), g.GRID_IA.span(), "     CONNECTION LENGTH 1", g.GRID_NJA,
                               input_unit, list_unit, d.IDSYMRD);
    origins.CONNECTION_LENGTH_1 = last_array_control_position();
    READ_CONNECTION_ARRAY_REAL(g.CL2.span(), g.GRID_IA.span(), "     CONNECTION LENGTH 2", g.GRID_NJA,
                               input_unit, list_unit, d.IDSYMRD);
    origins.CONNECTION_LENGTH_2 = last_array_control_position();
  } else {
    READ_CONNECTION_ARRAY_REAL_SYMMETRIC(g.CL1.span(), g.CL2.span(), "    CONNECTION LENGTH 12",
                                         g.GRID_IA.span(), g.GRID_NJA, input_unit, list_unit);
    origins.CONNECTION_LENGTH_1 = origins.CONNECTION_LENGTH_2 = last_array_control_position();
  }
  READ_CONNECTION_ARRAY_REAL(g.FAHL.span(), g.GRID_IA.span(), "      PERPENDICULAR AREA", g.GRID_NJA,
                             input_unit, list_unit, d.IDSYMRD);
  origins.PERPENDICULAR_AREA = last_array_control_position();
  // The areas become face widths below; the ones read negative are kept for
  // the range check, which waits for the boundary array.
  origins.NEGATIVE_PERPENDICULAR_AREAS.clear();
  for (int s = 1; s <= d.NJAS; ++s)
    if (!(g.FAHL(s) >= 0.0f)) origins.NEGATIVE_PERPENDICULAR_AREAS.emplace_back(s, g.FAHL(s));

  for (int n = 1; n <= d.NODES; ++n) {
    for (int p = g.IA(n) + 1; p < g.IA(n + 1); ++p) {
      const int m = g.JA(p);
      if (m <= n || m > d.NODES) continue;
      const int s = g.SYMMETRIC_INDEX(p);
      const float a = g.FAHL(s) / (g.CL1(s) + DISTANCE_GUARD + g.CL2(s));
      const int code = g.VERT_CONNECT_INDEX(s);
      if (code == 1) {
        g.GEOMETRIC_FACTOR(s) = static_cast<double>(a);
        continue;
      }
      const double dn = thickness(n), dm = thickness(m);
      const double height = (code == 2 ? std::min(dn, dm) : (dn + dm) / 2.0) + guard;
      g.FAHL(s) = static_cast<float>(static_cast<double>(g.FAHL(s)) / height);
      g.GEOMETRIC_FACTOR(s) = static_cast<double>(a) / height;
    }
  }
}

}  // namespace sim
