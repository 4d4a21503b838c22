// Head, drawdown, flux-balance-error and boundary-array writers.

#include "simulator/core/array_writers.h"

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/array_printers.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

// Puts per-node results of a time step on the list file and on the save units. A small builder
// fills a writer record with the label, flag columns, print code, unit and format of one quantity;
// write_layered or write_nodes then collects the flagged layers' values in a buffer, prints those
// with a print flag and saves those with a save flag. Boundary arrays are integers and take a
// parallel, save-only path through boundary_writer. Flags, units, grid sizes and cell values come
// from shared records, so output control and the grid must be set up before a call.
enum class quantity { head, drawdown, fmbe, concentration };

// One member of the family.
struct writer {
  // The builders below fill these members by position, so moving or inserting one shifts their
  // values. The two spans stand last because the builders leave them at their empty defaults.
  quantity what;
  std::string_view label;
  int print_column;   // also a copy column
  int save_column;    // also a copy column
  int print_code;
  // Zero or less means no saving: both write paths return before the notice.
  int save_unit;
  // Points at the format inside output_control instead of copying it; each output call builds a
  // fresh writer, so the pointer is not kept between calls.
  const std::string* save_format;
  int label_flag;
  std::string_view notice;
  int widths[3];      // of the unit, the time step and the stress period
  std::span<const double> column = {};  // concentrations: one species, node n at n - 1
  // When not empty, these values replace the lookup in the cell arrays.
  std::span<const float> given = {};    // values handed in: node n at n - 1
};

// Clamps negative sizes to 0; cast directly, a -1 would become a huge unsigned number and a huge
// buffer.
std::size_t count(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }

// The transport input's flux-balance-error save unit.
int fmbe_unit() { return global_options.MBEGWUNF; }

// Layer of grid node n.
int layer_of_node_in_state(int n) {
  // Walks up until n fits under a layer's last node. With last nodes 100, 200 and 300, node 150
  // passes 100 and stops at layer 2, and node 100 stays in layer 1. The bound on k makes the last
  // layer the answer for a node beyond them all.
  const auto& c = global_connectivity;
  int k = 1;
  while (k < global_dimensions.NLAY && n > c.LAST_NODE_IN_LAYER(k)) ++k;
  return k;
}

// The two forms differ in the record label and in the notice widths; flags, print code, unit and
// format are shared.
writer head_writer(bool nodes) {
  const auto& oc = output_control;
  const int w = nodes ? 8 : 4;
  return {quantity::head, nodes ? LABEL_HEAD_NODES : LABEL_HEAD, OC_HEAD_PRINT, OC_HEAD_SAVE,
          oc.HEAD_PRINT_CODE, oc.IHEDUN, &oc.HEAD_SAVE_FORMAT, oc.HEAD_SAVE_LABEL_FLAG,
          "HEAD WILL BE SAVED ON UNIT ", {w, w, w}};
}

// Here the form changes the label alone; the notice keeps its 4, 3 and 4 columns.
writer drawdown_writer(bool nodes) {
  const auto& oc = output_control;
  return {quantity::drawdown, nodes ? LABEL_DRAWDOWN_NODES : LABEL_DRAWDOWN, OC_DRAWDOWN_PRINT,
          OC_DRAWDOWN_SAVE, oc.DRAWDOWN_PRINT_CODE, oc.IDDNUN, &oc.DRAWDOWN_SAVE_FORMAT,
          oc.DRAWDOWN_SAVE_LABEL_FLAG, "DRAWDOWN WILL BE SAVED ON UNIT ", {4, 3, 4}};
}

// Balance errors follow the head flags, head print code and head save format. Their unit comes
// from fmbe_unit, so they can be saved while head saving is off, but still in the layers flagged
// for saving heads.
writer fmbe_writer(bool nodes) {
  const auto& oc = output_control;
  const int w = nodes ? 8 : 4;
  return {quantity::fmbe, LABEL_FMBE, OC_HEAD_PRINT, OC_HEAD_SAVE, oc.HEAD_PRINT_CODE, fmbe_unit(),
          &oc.HEAD_SAVE_FORMAT, oc.HEAD_SAVE_LABEL_FLAG, "FMBE WILL BE SAVED ON UNIT ", {w, w, w}};
}

// An empty text counts as blank too; for a save format, blank selects the binary record.
bool all_blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// A layer that LAYCON does not cover counts as type 0, so its drawdown takes the ordinary path in
// value_of.
int layer_type(int k) {
  const auto& laycon = bcf_flow_properties.LAYCON;
  return laycon.in_range(k) ? laycon(k) : 0;
}

// The value a writer puts out for node n of layer k.
float value_of(quantity what, int n, int k) {
  const auto& cells = global_cell_arrays;
  switch (what) {
    case quantity::head:
      return to_single(cells.HNEW(n));
    case quantity::drawdown:
      // In a layer of type 5 the drawdown output carries the cell's saturation instead of a head
      // difference.
      if (layer_type(k) == 5) return to_single(cells.CELL_SATURATION(n));
      // An inactive cell shows its head value as it stands, so whatever marks such cells in HNEW
      // is not lost in a subtraction.
      if (cells.IBOUND(n) == 0) return to_single(cells.HNEW(n));
      // The difference is taken in double precision and rounded once at the end. A reference of
      // 100.0 and a head of 97.5 give 2.5; a head above the reference gives a negative drawdown.
      return to_single(widen(cells.DRAWDOWN_REFERENCE(n)) - cells.HNEW(n));
    case quantity::fmbe:
      return to_single(cells.NODE_FLOW_BALANCE(n));
    case quantity::concentration:
      return 0.0f;  // from the writer's column (concentration_value)
  }
  return 0.0f;
}

// Picks the source of the value: the species column first, then values handed in, then the cell
// arrays. The concentration test must come first, because the lookup by quantity yields 0 for
// concentrations.
float value_of(const writer& w, int n, int k) {
  if (w.what == quantity::concentration) return to_single(w.column[static_cast<std::size_t>(n - 1)]);
  if (!w.given.empty()) return w.given[static_cast<std::size_t>(n - 1)];
  return value_of(w.what, n, k);
}

// Takes the concentration print code, unit and format, but the label flag of the head save. The
// column is only viewed, so the caller's data must stay alive until the writing is done.
writer concentration_writer(std::span<const double> column) {
  const auto& oc = output_control;
  writer w{quantity::concentration, LABEL_CONC, OC_CONC_PRINT, OC_CONC_SAVE, oc.CONC_PRINT_CODE,
           oc.CONC_SAVE_UNIT, &oc.CONC_SAVE_FORMAT, oc.HEAD_SAVE_LABEL_FLAG,
           "CONC WILL BE SAVED ON UNIT ", {4, 8, 8}};
  w.column = column;
  return w;
}

// Row of LAYER_OUTPUT_FLAGS for layer k.
int flag(int k, int column) {
  // A cross section is put out as one picture of the whole grid, so row 1 decides for it whatever
  // k is.
  const int row = global_options.XSECTION_FLAG != 0 ? 1 : k;
  return output_control.LAYER_OUTPUT_FLAGS(row, column);
}

// Each caller issues this once, just before its first saved record, so a call that saves nothing
// leaves no notice.
void save_notice(const writer& w, int time_step, int period) {
  const int list = global_dimensions.LIST_UNIT;
  write_record(list, " ");
  std::string text(" ");
  text.append(w.notice);
  text += edit_integer(w.save_unit, w.widths[0]);
  text += " AT END OF TIME STEP ";
  text += edit_integer(time_step, w.widths[1]);
  text += ", STRESS PERIOD ";
  text += edit_integer(period, w.widths[2]);
  write_record(list, text);
}

void write_layered(const writer& w, int time_step, int period, int& printed, int solution_active) {
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  const auto& t = time_discretization;
  const bool xsection = global_options.XSECTION_FLAG != 0;
  const std::size_t per_layer = count(d.NCOL) * count(d.NROW);
  // Layers without a print or save flag keep these zeros. In a cross section the flags are the
  // same for all layers, so either all of them are filled or none.
  std::vector<float> buffer(per_layer * count(d.NLAY), 0.0f);
  for (int k = 1; k <= d.NLAY; ++k) {
    if (flag(k, w.print_column) == 0 && flag(k, w.save_column) == 0) continue;
    // LAST_NODE_IN_LAYER(0) has to be 0 for layer 1 to start at node 1. The slices taken below
    // match these node numbers only if each layer holds NCOL * NROW nodes.
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n)
      buffer[static_cast<std::size_t>(n - 1)] = value_of(w, n, k);
  }
  const std::span<const float> all(buffer);
  // With 10 columns and 5 rows, layer 3 is the 50 values from offset 100.
  const auto layer = [&](int k) { return all.subspan(per_layer * count(k - 1), per_layer); };
  const auto print = [&](std::span<const float> values, int rows, int ilay) {
    const std::string label(w.label);
    // The sign of the print code picks the printer and its size is the code handed on: -7 goes to
    // the strip printer as 7, while 7 or 0 goes to the wrap printer unchanged.
    if (w.print_code < 0)
      PRINT_ARRAY_REAL_STRIP(values, label, time_step, period, d.NCOL, rows, ilay, -w.print_code, d.LIST_UNIT);
    else
      PRINT_ARRAY_REAL_WRAP(values, label, time_step, period, d.NCOL, rows, ilay, w.print_code, d.LIST_UNIT);
    // Set, never cleared, so one flag can gather the answer over several writers.
    printed = 1;
  };
  if (solution_active != 0) {
    if (!xsection) {
      for (int k = 1; k <= d.NLAY; ++k)
        if (flag(k, w.print_column) != 0) print(layer(k), d.NROW, k);
    } else if (flag(1, w.print_column) != 0) {
      // The cross section is printed as a single array with the model layers as its rows; layer
      // number -1 marks it as such.
      print(all, d.NLAY, -1);
    }
  }
  // Comes after the printing, so an unset save unit does not suppress the list-file output.
  if (w.save_unit <= 0) return;
  const bool binary = all_blank(*w.save_format);
  const auto save = [&](std::span<const float> values, int rows, int ilay) {
    if (binary)
      SAVE_ARRAY_REAL_LAYER_BINARY(values, w.label, time_step, period, t.PERTIM, t.TOTIM, d.NCOL, rows, ilay, w.save_unit);
    else
      SAVE_ARRAY_REAL_LAYER_FORMATTED(values, w.label, time_step, period, t.PERTIM, t.TOTIM, d.NCOL, rows, ilay,
                                      w.save_unit, *w.save_format, w.label_flag);
  };
  if (!xsection) {
    bool noticed = false;
    for (int k = 1; k <= d.NLAY; ++k) {
      if (flag(k, w.save_column) == 0) continue;
      if (!noticed) save_notice(w, time_step, period);
      noticed = true;
      save(layer(k), d.NROW, k);
    }
  } else if (flag(1, w.save_column) != 0) {
    save_notice(w, time_step, period);
    save(all, d.NLAY, -1);
  }
}

// Node form. Under the cross-section flag the whole grid is one range with
// layer number -1.
void write_nodes(const writer& w, int time_step, int period, int& printed, int solution_active) {
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  const auto& t = time_discretization;
  // This is the shared work buffer: a call overwrites the entries of the flagged ranges, so
  // nothing another routine still needs may be left there. Ranges without a flag keep old
  // contents, which is harmless since the loops below skip them by the same flags.
  auto& buffer = global_cell_arrays.WORK_BUFFER;
  const bool xsection = global_options.XSECTION_FLAG != 0;
  const int ranges = xsection ? 1 : d.NLAY;
  const auto first_node = [&](int r) { return xsection ? 1 : c.LAST_NODE_IN_LAYER(r - 1) + 1; };
  const auto last_node = [&](int r) { return xsection ? d.NODES : c.LAST_NODE_IN_LAYER(r); };
  const auto ilay = [&](int r) { return xsection ? -1 : r; };
  for (int r = 1; r <= ranges; ++r) {
    if (flag(r, w.print_column) == 0 && flag(r, w.save_column) == 0) continue;
    // The single cross-section range spans several layers, and drawdown depends on the layer type,
    // so there each node's own layer is looked up.
    for (int n = first_node(r); n <= last_node(r); ++n)
      buffer(n) = value_of(w, n, xsection ? layer_of_node_in_state(n) : r);
  }
  if (solution_active != 0) {
    for (int r = 1; r <= ranges; ++r) {
      if (flag(r, w.print_column) == 0) continue;
      // The node form has one printer, so the sign of the print code carries no choice and is
      // dropped. The whole buffer is passed with the node range to print, because nodes are
      // addressed by grid number.
      PRINT_ARRAY_REAL_NODES(buffer.span(), std::string(w.label), time_step, period, first_node(r), last_node(r),
                             ilay(r), std::abs(w.print_code), d.LIST_UNIT, t.PERTIM, t.TOTIM, d.NODES);
      printed = 1;
    }
  }
  if (w.save_unit < 1) return;
  const bool binary = all_blank(*w.save_format);
  bool noticed = false;
  for (int r = 1; r <= ranges; ++r) {
    if (flag(r, w.save_column) == 0) continue;
    if (!noticed) save_notice(w, time_step, period);
    noticed = true;
    if (binary)
      SAVE_ARRAY_REAL_NODES_BINARY(buffer.span(), w.label, time_step, period, t.PERTIM, t.TOTIM, first_node(r),
                                   last_node(r), ilay(r), w.save_unit);
    else
      SAVE_ARRAY_REAL_NODES_FORMATTED(buffer.span(), w.label, time_step, period, t.PERTIM, t.TOTIM, first_node(r),
                                      last_node(r), ilay(r), w.save_unit, *w.save_format, w.label_flag);
  }
}

}  // namespace

void BAS_WRITE_HEAD_LAYERED(int time_step, int period, int& printed, int solution_active) {
  write_layered(head_writer(false), time_step, period, printed, solution_active);
}
void BAS_WRITE_DRAWDOWN_LAYERED(int time_step, int period, int& printed, int solution_active) {
  write_layered(drawdown_writer(false), time_step, period, printed, solution_active);
}
void BAS_WRITE_FMBE_LAYERED(int time_step, int period, int& printed, int solution_active) {
  write_layered(fmbe_writer(false), time_step, period, printed, solution_active);
}
void BAS_WRITE_HEAD_NODES(int time_step, int period, int& printed, int solution_active) {
  write_nodes(head_writer(true), time_step, period, printed, solution_active);
}
void BAS_WRITE_DRAWDOWN_NODES(int time_step, int period, int& printed, int solution_active) {
  write_nodes(drawdown_writer(true), time_step, period, printed, solution_active);
}
void BAS_WRITE_FMBE_NODES(int time_step, int period, int& printed, int solution_active) {
  write_nodes(fmbe_writer(true), time_step, period, printed, solution_active);
}

namespace {

// A boundary array of the grid nodes (integers, always saved formatted) on
// IBOUUN, under `label` with the notice `notice`.
struct boundary_writer {
  // A view of the caller's array, not a copy.
  std::span<const int> values;  // node n at n - 1
  std::string_view label;
  std::string_view notice;
  int widths[3];
};

// Wraps the texts and widths in a writer so that save_notice can be reused. The zeros and the null
// format are placeholders it does not read; this writer must not go to write_layered or
// write_nodes.
void boundary_notice(const boundary_writer& b, int time_step, int period) {
  const writer w{quantity::head, b.label, 0, 0, 0, output_control.IBOUUN, nullptr, 0, b.notice,
                 {b.widths[0], b.widths[1], b.widths[2]}};
  save_notice(w, time_step, period);
}

void save_boundary_layered(const boundary_writer& b, int time_step, int period) {
  const auto& oc = output_control;
  if (oc.IBOUUN < 1) return;
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  const std::size_t per_layer = count(d.NCOL) * count(d.NROW);
  std::vector<int> buffer(per_layer * count(d.NLAY), 0);
  // Stops at the smaller of NODES and the buffer size, so neither a short nor a long node count
  // runs past the end; cells without a node stay 0.
  for (int n = 1; n <= d.NODES && static_cast<std::size_t>(n) <= buffer.size(); ++n)
    buffer[static_cast<std::size_t>(n - 1)] = b.values[static_cast<std::size_t>(n - 1)];
  const std::span<const int> all(buffer);
  const auto save = [&](std::span<const int> values, int rows, int ilay) {
    SAVE_ARRAY_INTEGER_LAYER_FORMATTED(values, b.label, time_step, period, t.PERTIM, t.TOTIM, d.NCOL, rows,
                                       ilay, oc.IBOUUN, oc.IBOUND_SAVE_FORMAT, oc.IBOUND_SAVE_LABEL_FLAG);
  };
  // One flag and one notice cover the whole section, saved with the model layers as rows.
  if (global_options.XSECTION_FLAG != 0) {
    if (flag(1, OC_IBOUND_SAVE) == 0) return;
    boundary_notice(b, time_step, period);
    save(all, d.NLAY, -1);
    return;
  }
  bool noticed = false;
  for (int k = 1; k <= d.NLAY; ++k) {
    if (flag(k, OC_IBOUND_SAVE) == 0) continue;
    if (!noticed) boundary_notice(b, time_step, period);
    noticed = true;
    save(all.subspan(per_layer * count(k - 1), per_layer), d.NROW, k);
  }
}

// Node form; under the cross-section flag one record of every grid node.
void save_boundary_nodes(const boundary_writer& b, int time_step, int period) {
  // Unlike the layered form this needs no buffer: the saver gets the full array and the first and
  // last node of each range.
  const auto& oc = output_control;
  if (oc.IBOUUN < 1) return;
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  const auto& t = time_discretization;
  const bool xsection = global_options.XSECTION_FLAG != 0;
  const int ranges = xsection ? 1 : d.NLAY;
  bool noticed = false;
  for (int r = 1; r <= ranges; ++r) {
    if (flag(r, OC_IBOUND_SAVE) == 0) continue;
    if (!noticed) boundary_notice(b, time_step, period);
    noticed = true;
    const int first = xsection ? 1 : c.LAST_NODE_IN_LAYER(r - 1) + 1;
    const int last = xsection ? d.NODES : c.LAST_NODE_IN_LAYER(r);
    SAVE_ARRAY_INTEGER_NODES_FORMATTED(b.values, b.label, time_step, period, t.PERTIM, t.TOTIM, first, last,
                                       xsection ? -1 : r, oc.IBOUUN, oc.IBOUND_SAVE_FORMAT,
                                       oc.IBOUND_SAVE_LABEL_FLAG);
  }
}

}  // namespace

void BAS_WRITE_IBOUND_LAYERED(int time_step, int period) {
  save_boundary_layered({global_cell_arrays.IBOUND.span(), LABEL_IBOUND, "IBOUND WILL BE SAVED ON UNIT ", {4, 3, 4}},
                        time_step, period);
}

void BAS_WRITE_IBOUND_NODES(int time_step, int period) {
  save_boundary_nodes({global_cell_arrays.IBOUND.span(), LABEL_IBOUND, "IBOUND WILL BE SAVED ON UNIT ", {4, 3, 4}},
                      time_step, period);
}

// print_request takes the place of the solution-active flag, so 0 stops the printing while saving
// still follows the concentration save flags.
void write_concentration_layered(std::span<const double> column, int time_step, int period, int& printed,
                                 int print_request) {
  write_layered(concentration_writer(column), time_step, period, printed, print_request);
}

void write_concentration_nodes(std::span<const double> column, int time_step, int period, int& printed,
                               int print_request) {
  write_nodes(concentration_writer(column), time_step, period, printed, print_request);
}

void write_domain_concentration(std::span<const double> column, const concentration_output& out, int time_step,
                                int period, int& printed, int print_request) {
  // Starts from the species' writer, so layer flags, print code, save format and label flag stay
  // those of the concentrations; label, unit, notice and widths are then replaced.
  writer w = concentration_writer(column);
  w.label = out.label;
  w.save_unit = out.save_unit;
  w.notice = out.notice;
  for (int i = 0; i < 3; ++i) w.widths[i] = out.widths[i];
  if (global_dimensions.UNSTRUCTURED_FLAG != 0)
    write_nodes(w, time_step, period, printed, print_request);
  else
    write_layered(w, time_step, period, printed, print_request);
}

void save_node_values(std::span<const float> values, std::string_view label, int unit, int time_step,
                      int period) {
  const bool nodes = global_dimensions.UNSTRUCTURED_FLAG != 0;
  const int w = nodes ? 8 : 4;
  // Borrowing the balance-error writer brings in the head save flags and head format; its notice
  // text stays as well, so the list file announces FMBE whatever the label is.
  writer given = fmbe_writer(nodes);
  given.label = label;
  given.save_unit = unit;
  given.widths[0] = given.widths[1] = given.widths[2] = w;
  // An empty span would count as not given, and the balance errors in the cell arrays would be
  // saved instead.
  given.given = values;
  // Receives nothing: the final 0 in the calls below switches printing off.
  int printed = 0;
  if (nodes)
    write_nodes(given, time_step, period, printed, 0);
  else
    write_layered(given, time_step, period, printed, 0);
}

void save_transport_boundary_layered(std::span<const int> icbund, int time_step, int period) {
  save_boundary_layered({icbund, LABEL_ICBUND, "ICBUND WILL BE SAVED ON UNIT ", {4, 8, 8}}, time_step, period);
}

void save_transport_boundary_nodes(std::span<const int> icbund, int time_step, int period) {
  save_boundary_nodes({icbund, LABEL_IBOUND, "IBOUND WILL BE SAVED ON UNIT ", {4, 8, 8}}, time_step, period);
}

}  // namespace sim
