#include "simulator/flow/flow_barriers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/core/package_list_block.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/flow_ranges.h"
#include "simulator/utilities/list_readers.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

constexpr const char* hfb_type = "HFB ";
const std::string layered_factor_label = "BARRIER  LAYER  IROW1  ICOL1  IROW2  ICOL2     FACTOR";
const std::string node_factor_label = "BARRIER      NODE1    NODE2      FACTOR              ";
const std::string layered_label = "BARRIER  LAYER  IROW1  ICOL1  IROW2  ICOL2    HYDCHR";
const std::string node_label = "BARRIER      NODE1    NODE2      HYDCHR              ";

// Files without parameters mostly end with the count of parameters to
// activate all the same, as 0. Nothing reads that count then, but it is no
// input left unread: the line is taken so that the end of the run does not
// warn of it. Any other line stays where it is.
void take_count_of_no_activations(int input_unit) {
  long line = 0;
  std::string text;
  if (!first_line_left_unread(input_unit, line, text, 200)) return;
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t end = text.find_first_of(" \t,", first);
  std::string_view count = std::string_view(text).substr(first, end == std::string::npos ? end : end - first);
  if (!count.empty() && (count[0] == '+' || count[0] == '-')) count.remove_prefix(1);
  if (count.empty() || count.find_first_not_of('0') != std::string_view::npos) return;
  std::string record;
  while (read_record(input_unit, record) && last_read_position().line < line) {
  }
}

[[noreturn]] void list_directed_stop(int list_unit, const std::string& text) {
  report_records().add_list({text}).stop(list_unit);
}

// An error of the HFB file found by this system's own checks: the file in
// the message.
[[noreturn]] void hfb_input_stop(int input_unit, int list_unit, const std::string& what) {
  STOP_WITH_REPORT(list_unit, {" HFB INPUT (" + describe_unit(input_unit) + "): " + what});
}

// Layer whose node range holds n, 0 when none does.
int layer_of_node(int n) {
  const global_connectivity_record& g = global_connectivity;
  for (int k = 1; k <= global_dimensions.NLAY; ++k)
    if (n > g.LAST_NODE_IN_LAYER(k - 1) && n <= g.LAST_NODE_IN_LAYER(k)) return k;
  return 0;
}

// Position of m among the off-diagonal entries of row n, 0 when absent.
int connection_position(int n, int m) {
  const global_connectivity_record& g = global_connectivity;
  if (n < 1 || n > global_dimensions.NEQS) return 0;
  for (int k = g.IA(n) + 1; k < g.IA(n + 1); ++k)
    if (g.JA(k) == m) return k;
  return 0;
}

// Layer, row and column of a grid node of the layered form.
struct cell_index {
  int layer, row, column;
};
cell_index cell_of(int node) {
  const global_dimensions_record& d = global_dimensions;
  const int per_layer = d.NROW * d.NCOL;
  const int k = (node - 1) / per_layer;
  const int rest = node - 1 - k * per_layer;
  return {k + 1, rest / d.NCOL + 1, rest % d.NCOL + 1};
}

std::string layered_echo(int number, int layer, int r1, int c1, int r2, int c2, float value) {
  return std::string(" ") + edit_integer(number, 6) + "  " + edit_integer(layer, 5) + " " + "  " + edit_integer(r1, 5) + "  " +
         edit_integer(c1, 5) + "  " + edit_integer(r2, 5) + "  " + edit_integer(c2, 5) + "  " +
         edit_general(value, 11, 4, 1);
}

std::string node_echo(int number, int n1, int n2, float value) {
  return std::string(" ") + edit_integer(number, 7) + "  " + edit_integer(n1, 9) + "  " + edit_integer(n2, 9) + "  " +
         edit_general(value, 13, 6, 1);
}

// The thickness a barrier's characteristic is multiplied by between the
// nodes of connection s: the smaller of the two cells' thicknesses across a
// code-2 connection, their mean otherwise. With the cells' full thicknesses
// it is also the most a convertible layer's saturated thicknesses give.
float barrier_thickness(int node1, int node2, int s) {
  const global_cell_arrays_record& c = global_cell_arrays;
  const float t1 = to_single(c.TOP(node1) - c.BOT(node1));
  const float t2 = to_single(c.TOP(node2) - c.BOT(node2));
  return global_connectivity.VERT_CONNECT_INDEX(s) == 2 ? std::min(t1, t2) : (t1 + t2) * 0.5f;
}

// A barrier's characteristic times the thickness between its nodes, as
// the equations form it (single precision); "" when single precision holds
// it (or the nodes are not joined, which check_barrier_locations reports),
// else the text after the value's place that says it cannot be held.
std::string characteristic_beyond_single_precision(const hfb_barrier_row& row) {
  const int position = connection_position(row.node1, row.node2);
  if (position == 0) return {};
  const float t = barrier_thickness(row.node1, row.node2, global_connectivity.SYMMETRIC_INDEX(position));
  const float product = t * row.characteristic;
  if (std::isfinite(product)) return {};
  return product_too_large_text(row.characteristic, "THE CELLS' THICKNESS " + value_text(t), product);
}

// A barrier's hydraulic characteristic where it acts: between two cells
// that take part (active, or able to wet in a convertible layer). Its place
// is the barrier's number in its list. In range, its product with the
// thickness must be held too: beyond single precision the barrier's
// conductance is not a number.
void check_characteristic(const hfb_barrier_row& row, int number) {
  const bool in_range = value_in_range(HFB_HYDCHR.range, row.characteristic);
  const bool first_on = node_takes_part(row.node1), second_on = node_takes_part(row.node2);
  if (!first_on || !second_on) {
    // Used once a transient boundary array turns both cells on.
    if (!in_range) {
      keep_connection_value_until_used("HFB", HFB_HYDCHR, row.characteristic, row.node1, row.node2,
                                       kept_place::numbered, nullptr, number, "BARRIER");
      return;
    }
    const std::string beyond = characteristic_beyond_single_precision(row);
    if (!beyond.empty())
      keep_stop_until_node_is_used("HFB", HFB_HYDCHR, " (BARRIER " + std::to_string(number) + ")" + beyond,
                                   second_on ? row.node1 : row.node2, nullptr);
    return;
  }
  if (!in_range)
    stop_value_out_of_range("HFB", HFB_HYDCHR, row.characteristic, "BARRIER " + std::to_string(number));
  const std::string beyond = characteristic_beyond_single_precision(row);
  if (!beyond.empty()) STOP_WITH_MESSAGE("HFB INPUT: HYDCHR OF BARRIER " + std::to_string(number) + beyond);
}

// Reads `count` barrier lines into rows first.. of the table; `characteristics`:
// the values are hydraulic characteristics (not a parameter's factors) and
// are checked as each line is read.
void read_barrier_list(int count, int first, int input_unit, int list_unit, const std::string& label,
                       bool characteristics) {
  hfb_barriers_record& h = hfb_barriers;
  const global_dimensions_record& d = global_dimensions;
  const bool print = h.BARRIER_PRINT_FLAG == 1;
  const bool layered = d.UNSTRUCTURED_FLAG == 0;
  package_list_block block = open_package_list_block(input_unit, list_unit, print, label);
  if (print) {
    write_record(list_unit, "");
    write_record(list_unit, " " + label);
    write_record(list_unit, std::string(" ") + std::string(label.size() + 3, '-'));
  }
  for (int i = 1; i <= count; ++i) {
    if (i > 1) read_list_line(block.unit, block.line, list_unit, label);
    int column = 1, start = 0, end = 0;
    float real = 0.0f;
    const auto next_integer = [&]() {
      int v = 0;
      PARSE_NEXT_WORD(block.line, column, start, end, 2, v, real, list_unit, block.unit);
      return v;
    };
    const auto next_real = [&]() {
      int unused = 0;
      float v = 0.0f;
      PARSE_NEXT_WORD(block.line, column, start, end, 3, unused, v, list_unit, block.unit);
      return v;
    };
    hfb_barrier_row& row = h.row(first + i - 1);
    if (layered) {
      const int k = next_integer(), r1 = next_integer(), c1 = next_integer(), r2 = next_integer(),
                c2 = next_integer();
      const float value = to_single(widen(next_real()) * widen(block.factor));
      if (print) write_record(list_unit, layered_echo(i, k, r1, c1, r2, c2, value));
      if (k < 1 || k > d.NLAY) list_directed_stop(list_unit, " Layer number in list is outside of the grid");
      if (r1 < 1 || r1 > d.NROW || r2 < 1 || r2 > d.NROW)
        list_directed_stop(list_unit, " Row number in list is outside of the grid");
      if (c1 < 1 || c1 > d.NCOL || c2 < 1 || c2 > d.NCOL)
        list_directed_stop(list_unit, " Column number in list is outside of the grid");
      // Numbered only once inside the grid, where the node numbers fit.
      row.node1 = (k - 1) * d.NROW * d.NCOL + (r1 - 1) * d.NCOL + c1;
      row.node2 = (k - 1) * d.NROW * d.NCOL + (r2 - 1) * d.NCOL + c2;
      row.layer = k;
      row.characteristic = value;
      if (characteristics) check_characteristic(row, i);
    } else {
      const int n1 = next_integer(), n2 = next_integer();
      const float value = to_single(widen(next_real()) * widen(block.factor));
      const int k = layer_of_node(n1);
      if (print && (n2 <= global_connectivity.LAST_NODE_IN_LAYER(k - 1 < 0 ? 0 : k - 1) ||
                    n2 > global_connectivity.LAST_NODE_IN_LAYER(k))) {
        write_record(list_unit, "HFB NODES " + edit_integer(n1, 9) + " AND " + edit_integer(n2, 9) +
                                    "ARE NOT BOTH IN LAYER " + edit_integer(k, 9));
      }
      row.node1 = n1;
      row.node2 = n2;
      row.layer = k;
      row.characteristic = value;
      if (print) write_record(list_unit, node_echo(i, n1, n2, value));
      // Both nodes are used to look the connection up.
      if (n1 < 1 || n1 > d.NODES || n2 < 1 || n2 > d.NODES)
        list_directed_stop(list_unit, " Node number in list is outside of the grid");
      if (characteristics) check_characteristic(row, i);
    }
  }
  close_package_list_block(block);
}

// Orders each row's nodes and checks that they share a horizontal
// connection; every bad row is reported before the stop.
void check_barrier_locations(int first, int last, int list_unit) {
  hfb_barriers_record& h = hfb_barriers;
  report_records report;
  for (int r = first; r <= last; ++r) {
    hfb_barrier_row& row = h.row(r);
    if (row.node1 > row.node2) std::swap(row.node1, row.node2);
    const int position = connection_position(row.node1, row.node2);
    // A barrier stands between horizontal neighbours; one on a vertical
    // connection would scale a vertical conductance by a face width.
    const bool vertical = position != 0 &&
                          global_connectivity.VERT_CONNECT_INDEX(global_connectivity.SYMMETRIC_INDEX(position)) == 1;
    if (position == 0 || vertical)
      report.add(" ERROR DETECTED IN LOCATION DATA OF BARRIER NO. " + edit_integer(r - first + 1, 6));
  }
  if (!report.empty()) report.stop(list_unit);
}

void activate_barrier_parameter(int input_unit, int list_unit) {
  hfb_barriers_record& h = hfb_barriers;
  int index = 0, first = 0, last = 0;
  float value = 0.0f;
  activate_list_parameter(input_unit, hfb_type, list_unit, hfb_type, "UPARLSTSUB", index, first, last, value);
  const int count = last - first + 1;
  const int start = h.ACTIVE_BARRIER_COUNT;
  h.ACTIVE_BARRIER_COUNT += count;
  if (h.ACTIVE_BARRIER_COUNT > h.PARAMETER_AREA_START - 1) {
    STOP_WITH_REPORT(list_unit,
                     {" ", " THE NUMBER OF ACTIVE LIST ENTRIES (" + edit_integer(h.ACTIVE_BARRIER_COUNT, 6) + ")",
                      " IS GREATER THAN THE MAXIMUM ALLOWED (" + edit_integer(h.PARAMETER_AREA_START - 1, 6) + ")"});
  }
  const bool print = h.BARRIER_PRINT_FLAG == 1;
  const bool layered = global_dimensions.UNSTRUCTURED_FLAG == 0;
  if (print) {
    write_record(list_unit, layered ? " BARRIER  LAYER  IROW1  ICOL1  IROW2  ICOL2     HYDCHR"
                                    : " BARRIER   NODE1     NODE2      HYDCHR");
    write_record(list_unit, std::string(" ") + std::string(56, '-'));
  }
  for (int i = 0; i < count; ++i) {
    hfb_barrier_row row = h.row(first + i);
    row.characteristic = to_single(widen(row.characteristic) * widen(value));
    const int number = start + i + 1;
    h.row(number) = row;
    check_characteristic(row, number);
    if (!print) continue;
    if (layered) {
      // The rows hold nodes: the listing computes layer, rows and columns back.
      const cell_index a = cell_of(row.node1), b = cell_of(row.node2);
      write_record(list_unit, layered_echo(number, a.layer, a.row, a.column, b.row, b.column, row.characteristic));
    } else {
      write_record(list_unit, node_echo(number, row.node1, row.node2, row.characteristic));
    }
  }
}

bool convertible_layer(int layer) {
  const int t = bcf_flow_properties.LAYCON(layer);
  return t == 1 || t == 3;
}

}  // namespace

double barrier_series_conductance(double c, double wu) {
  const double denominator = c + wu;
  return denominator == 0.0 ? 0.0 : c * wu / denominator;
}

void GWF2HFB7U1AR(int& input_unit) {
  HFB_DEALLOCATE();
  hfb_barriers_record& h = hfb_barriers;
  const int list_unit = global_dimensions.LIST_UNIT;
  write_record(list_unit, "");
  write_record(list_unit, " HFB -- HORIZONTAL-FLOW BARRIER PACKAGE, VERSION 7, 5/2/2005.");
  write_record(list_unit, "   INPUT READ FROM UNIT " + edit_integer(input_unit, 4));

  std::string line(200, ' ');
  READ_LINE_SKIP_COMMENTS(input_unit, list_unit, line);
  int column = 1, start = 0, end = 0, counts[3] = {0, 0, 0};
  float real = 0.0f;
  for (int& c : counts) PARSE_NEXT_WORD(line, column, start, end, 2, c, real, list_unit, input_unit);
  h.HFB_PARAMETER_COUNT = counts[0];
  h.PARAMETER_BARRIER_MAXIMUM = counts[1];
  h.NONPARAMETER_BARRIER_COUNT = counts[2];
  if (counts[0] < 0 || counts[1] < 0 || counts[2] < 0) {
    hfb_input_stop(input_unit, list_unit, "NEGATIVE BARRIER OR PARAMETER COUNT");
  }
  write_record(list_unit, std::string(" ") + edit_integer(h.HFB_PARAMETER_COUNT, 5) + " PARAMETERS DEFINE A MAXIMUM OF " +
                              edit_integer(h.PARAMETER_BARRIER_MAXIMUM, 6) + " HORIZONTAL FLOW BARRIERS");
  write_record(list_unit, std::string(" ") + edit_integer(h.NONPARAMETER_BARRIER_COUNT, 6) +
                              " HORIZONTAL FLOW BARRIERS NOT DEFINED BY PARAMETERS");
  h.BARRIER_PRINT_FLAG = 1;
  int unused = 0;
  PARSE_NEXT_WORD(line, column, start, end, 1, unused, real, list_unit, input_unit);
  if (word_text(line, start, end) == "NOPRINT") {
    write_record(list_unit, " LISTS OF HORIZONTAL FLOW BARRIER CELLS WILL NOT BE PRINTED");
    h.BARRIER_PRINT_FLAG = 0;
  }
  // The table holds the plain barriers, the parameters' rows and room for as
  // many activated rows: formed wide, so that large counts stop instead of
  // wrapping round.
  const std::int64_t table_rows = static_cast<std::int64_t>(h.NONPARAMETER_BARRIER_COUNT) +
                                  2 * static_cast<std::int64_t>(h.PARAMETER_BARRIER_MAXIMUM);
  if (table_rows + 1 > std::numeric_limits<int>::max()) {
    hfb_input_stop(input_unit, list_unit,
                   std::to_string(h.NONPARAMETER_BARRIER_COUNT) + " BARRIERS AND ROOM FOR TWICE " +
                       std::to_string(h.PARAMETER_BARRIER_MAXIMUM) +
                       " PARAMETER BARRIERS ARE MORE ROWS THAN CAN BE INDEXED");
  }
  h.PARAMETER_AREA_START = h.NONPARAMETER_BARRIER_COUNT + h.PARAMETER_BARRIER_MAXIMUM + 1;
  h.BARRIER_TABLE_ROWS = static_cast<int>(table_rows);
  h.BARRIER_TABLE.assign(static_cast<std::size_t>(h.BARRIER_TABLE_ROWS), hfb_barrier_row{});
  h.allocated = true;

  const model_array<int>& varies = global_cell_arrays.LAYER_TRANSMISSIVITY_VARIES;
  if (!varies.allocated() || varies(1) < 0) {
    STOP_WITH_REPORT(list_unit,
                     {"", " ERROR: SELECTED FLOW PACKAGE DOES NOT SUPPORT HFB PACKAGE -- STOP EXECUTION (GWF2HFB7U1AR)"});
  }

  const bool layered = global_dimensions.UNSTRUCTURED_FLAG == 0;
  write_record(list_unit, "");
  write_record(list_unit, "");
  write_record(list_unit, std::string(" ") + edit_integer(h.HFB_PARAMETER_COUNT, 5) + " HFB parameters");
  int next_row = h.PARAMETER_AREA_START;
  for (int p = 1; p <= h.HFB_PARAMETER_COUNT; ++p) {
    const int first = next_row;
    int index = 0, instances = 0;
    UPARLSTRP(next_row, h.BARRIER_TABLE_ROWS, input_unit, list_unit, index, hfb_type, hfb_type, 1, instances);
    if (instances > 0) list_directed_stop(list_unit, " INSTANCES ARE NOT SUPPORTED FOR HFB");
    const int rows = next_row - first;
    read_barrier_list(rows, first, input_unit, list_unit, layered ? layered_factor_label : node_factor_label,
                      false);
    check_barrier_locations(first, next_row - 1, list_unit);
  }

  h.ACTIVE_BARRIER_COUNT = 0;
  write_record(list_unit, "");
  write_record(list_unit, std::string(" ") + edit_integer(h.NONPARAMETER_BARRIER_COUNT, 6) + " BARRIERS NOT DEFINED BY PARAMETERS");
  if (h.NONPARAMETER_BARRIER_COUNT > 0) {
    read_barrier_list(h.NONPARAMETER_BARRIER_COUNT, 1, input_unit, list_unit, layered ? layered_label : node_label,
                      true);
    check_barrier_locations(1, h.NONPARAMETER_BARRIER_COUNT, list_unit);
    h.ACTIVE_BARRIER_COUNT += h.NONPARAMETER_BARRIER_COUNT;
  }
  RESET_PARAMETER_ACTIVE_FLAGS(hfb_type);
  if (h.HFB_PARAMETER_COUNT > 0) {
    int activations = 0;
    read_list(input_unit, {activations});
    for (int i = 0; i < activations; ++i) activate_barrier_parameter(input_unit, list_unit);
  } else {
    take_count_of_no_activations(input_unit);
  }

  HFB_APPLY_FIXED_BARRIERS();
  write_record(list_unit, "");
  write_record(list_unit, std::string(" ") + edit_integer(h.ACTIVE_BARRIER_COUNT, 6) + " HFB BARRIERS");
}

void HFB_APPLY_FIXED_BARRIERS() {
  hfb_barriers_record& h = hfb_barriers;
  // Fixed-transmissivity layers: the barrier joins the stored conductance.
  global_connectivity_record& g = global_connectivity;
  for (int i = 1; i <= h.ACTIVE_BARRIER_COUNT; ++i) {
    const hfb_barrier_row& row = h.row(i);
    if (convertible_layer(row.layer)) continue;
    const int position = connection_position(row.node1, row.node2);
    if (position == 0) continue;
    const int s = g.SYMMETRIC_INDEX(position);
    const float u = barrier_thickness(row.node1, row.node2, s) * row.characteristic;
    g.GEOMETRIC_FACTOR(s) = barrier_series_conductance(g.GEOMETRIC_FACTOR(s), widen(g.FAHL(s)) * widen(u));
  }
}

void HFB_FORMULATE() {
  const hfb_barriers_record& h = hfb_barriers;
  const global_connectivity_record& g = global_connectivity;
  global_cell_arrays_record& c = global_cell_arrays;
  const auto saturated = [&](int n) { return std::max(c.BOT(n), std::min(c.TOP(n), c.HNEW(n))) - c.BOT(n); };
  for (int i = 1; i <= h.ACTIVE_BARRIER_COUNT; ++i) {
    const hfb_barrier_row& row = h.BARRIER_TABLE[static_cast<std::size_t>(i - 1)];
    if (!convertible_layer(row.layer)) continue;
    const int p = row.node1, q = row.node2;
    if (c.IBOUND(p) == 0 || c.IBOUND(q) == 0) continue;
    const int ii = connection_position(p, q);
    if (ii == 0) continue;
    const int s = g.SYMMETRIC_INDEX(ii);
    // A code-2 connection takes the smaller saturated thickness, as at input.
    const float t = g.VERT_CONNECT_INDEX(s) == 2 ? to_single(std::min(saturated(p), saturated(q)))
                                                 : to_single((saturated(p) + saturated(q)) * 0.5);
    const float b = row.characteristic * t;
    const double wb = widen(g.FAHL(s)) * widen(b);
    for (const auto& [position, node] : {std::pair{ii, p}, std::pair{g.TRANSPOSE_POSITION(ii), q}}) {
      const double old_c = c.MATRIX_COEFFICIENTS(position);
      const double new_c = barrier_series_conductance(old_c, wb);
      c.MATRIX_COEFFICIENTS(position) = new_c;
      c.MATRIX_COEFFICIENTS(g.IA(node)) += old_c - new_c;
    }
  }
}

void HFB_DEALLOCATE() { hfb_barriers = hfb_barriers_record{}; }

}  // namespace sim
