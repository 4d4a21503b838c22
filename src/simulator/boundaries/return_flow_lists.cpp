/*
 * Reads and activates the lists of sinks (QRT) and drains (DRT) that return part of their flow to
 * other cells, and writes their budget records. Two constant descriptors hold what differs between
 * the packages, so one set of routines serves both, each with its own state. The list keeps active
 * rows in front and parameter rows behind them; a stress period refills or keeps the front rows
 * and then appends copies of the activated parameter rows. For QRT a flat array of recipient nodes
 * follows the active rows, divided by the counts in column 5, so both must stay in the same order.
 */
#include "simulator/boundaries/return_flow_lists.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/qrt_package.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/list_readers.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/records.h"

namespace sim {

// Initialised by position, so the numbers and texts must stay in the order the struct declares. A
// QRT row holds the cell in columns 1 to 3 and the sink value in 4; RETURNFLOW adds the recipient
// count in 5 and the proportion in 6. Auxiliary values follow, and one flow column ends the row.
const return_flow_member QRT_MEMBER = {
    "QRT", "QRT8 -- SINK RETURN PACKAGE, VERSION 8, 8/31/2016", 5, 1, 2, 2, 1, 4,
    "AUXILIARY SINK-RETURN FLOW VARIABLE: ", "LISTS OF SINK-RETURN CELLS WILL NOT BE PRINTED",
    " Sink-return parameters", " REUSING NON-PARAMETER SINK-RETURN CELLS FROM LAST STRESS PERIOD",
    "(1X,/1X,'THE NUMBER OF ACTIVE QRT SINKS (',I6,') IS GREATER THAN MXAQRT(',I6,')')",
    "(1X,/1X,I6,' SINK-RETURN CELLS')",
    "SINK NO.  LAYER   ROW   COL     STRESS FACTOR", "SINK NO.       NODE             STRESS FACTOR",
    "          ----SINK CELL----                        RETURN",
    "SINK NO.  LAY     ROW    COL   NO.RECIPIENT_CELLS   PROP.",
    "SINK NO.       NODE       NO. OF RECIPIENT CELLS   PROP.",
    "SGWF2QRT7LS",
    "SINK NO.  LAYER   ROW   COL     SinkQ   ", "SINK NO.  NODE     SinkQ      STRESS FACTOR",
    "          ----SINK CELL----  --RECIPIENT CELL--   RETURN",
    "SINK NO.  LAYER   ROW   COL   LAYER   ROW   COL    PROP.",
    "SINK NO.         NODE              NODE            PROP."};

// A DRT row has two values, the elevation in column 4 and the conductance in 5. RETURNFLOW adds
// one return cell in columns 6 to 8 and its proportion in 9. The first record has one field fewer
// than for QRT, because there is no maximum of recipient cells.
const return_flow_member DRT_MEMBER = {
    "DRT", "DRT8 -- DRAIN RETURN PACKAGE, VERSION 8, 8/31/2016", 4, 2, 4, 4, 2, 5,
    "AUXILIARY DRAIN-RETURN FLOW VARIABLE: ", "LISTS OF DRAIN-RETURN CELLS WILL NOT BE PRINTED",
    " Drain-return parameters", " REUSING NON-PARAMETER DRAIN-RETURN CELLS FROM LAST STRESS PERIOD",
    "(1X,/1X,'THE NUMBER OF ACTIVE DRT DRAINS (',I6,') IS GREATER THAN MXADRT(',I6,')')",
    "(1X,/1X,I6,' DRAIN-RETURN CELLS')",
    "DRAIN NO.  LAYER   ROW   COL     DRAIN EL.  STRESS FACTOR",
    "DRAIN NO.  NODE     DRAIN EL.  STRESS FACTOR",
    "          ----DRAIN CELL----  --RECIPIENT CELL--   RETURN",
    "DRAIN NO.  LAYER   ROW   COL   LAYER   ROW   COL    PROP.",
    "DRAIN NO.        NODE                  NODE         PROP.",
    "SGWF2DRT7LS",
    "DRAIN NO.  LAYER   ROW   COL     DRAIN EL.  CONDUCTANCE  ",
    "DRAIN NO.        NODE            DRAIN EL.  STRESS FACTOR",
    "          ----DRAIN CELL----  --RECIPIENT CELL--   RETURN",
    "DRAIN NO.  LAYER   ROW   COL   LAYER   ROW   COL    PROP.",
    "DRAIN NO.        NODE               NODE            PROP."};

namespace {

constexpr std::string_view RECIPIENT_ARRAY_NAME = "       RETURN FLOW NODES";

// Layer, row and column count from 1. With 10 rows and 20 columns, layer 2, row 3, column 4 gives
// 200 + 40 + 4 = 244. The ranges must be checked first, since a column of 21 would name a cell of
// the next row.
int node_of(int layer, int row, int column) {
  const auto& d = global_dimensions;
  return (layer - 1) * d.NROW * d.NCOL + (row - 1) * d.NCOL + column;
}

// A fixed 10-column field (field 0 = columns 1-10) of a row.
template <class T>
T fixed_field(const std::string& line, int field, int unit, std::string_view package) {
  const std::string_view text = std::string_view(line).substr(static_cast<std::size_t>(field) * 10, 10);
  T value{};
  bool ok = false;
  // The template argument picks the parser, so it decides whether the ten characters must form an
  // integer or a real. A field that does not parse is reported counting from 1: field 2 is named
  // field 3, columns 21-30.
  if constexpr (std::is_same_v<T, std::int32_t>) {
    ok = parse_integer_field(text, value);
  } else {
    ok = parse_real_field(text, value);
  }
  if (!ok) {
    stop_boundary_input("ERROR READING FIXED-FORMAT FIELD " + std::to_string(field + 1) + " (COLUMNS " +
                        std::to_string(field * 10 + 1) + "-" + std::to_string(field * 10 + 10) + ") OF A " +
                        std::string(package) + " LINE ON " + input_file_text(unit) + ": \"" + line.substr(0, 80) +
                        "\"");
  }
  return value;
}

// One row's fields as read: integers (cell, and the return integers) and
// reals (values, return proportion), in the order of the record.
struct row_reader {
  // Held by reference, so the reader must not outlive the caller's line. The list reader makes a
  // new one for each row, which sets both positions back to the start.
  std::string& line;
  int unit;
  bool free;
  int list_unit;
  std::string_view package;
  // Only word parsing moves this position. Fixed fields advance field instead, so after them the
  // caller has to set column before it asks for a word.
  int column = 1;
  int field = 0;  // next fixed field
  int start = 0, end = 0, integer = 0;
  float real = 0.0f;
  int next_integer() {
    if (free) {
      PARSE_NEXT_WORD(line, column, start, end, 2, integer, real, list_unit, unit);
      return integer;
    }
    return fixed_field<std::int32_t>(line, field++, unit, package);
  }
  float next_real() {
    if (free) {
      PARSE_NEXT_WORD(line, column, start, end, 3, integer, real, list_unit, unit);
      return real;
    }
    return fixed_field<float>(line, field++, unit, package);
  }
  // Auxiliary values are words wherever the fields end.
  float next_word_real() {
    PARSE_NEXT_WORD(line, column, start, end, 3, integer, real, list_unit, unit);
    return real;
  }
};

[[noreturn]] void stop_after(bool opened_file, const report_records& report, int list_unit) {
  // report.stop ends the run, so an OPEN/CLOSE file has to be closed before it.
  if (opened_file) close_unit(OPEN_CLOSE_UNIT);
  report.stop(list_unit);
}

}  // namespace

int qrt_recipient_entries(const return_flow_state& s, int rows) {
  // Without return columns, column 5 holds an auxiliary value or the flow and must not be taken
  // for a count.
  if (s.return_columns <= 0) return 0;
  int k = 0;
  // The sum is also the offset in recipient_nodes where the next row's recipients start: counts 2,
  // 0 and 3 in the first three rows put those of row 4 at offset 5.
  for (int i = 1; i <= rows; ++i) {
    const int c = static_cast<int>(s.list(i, 5));
    if (c > 0) k += c;
  }
  return k;
}

return_flow_budget::return_flow_budget(return_flow_state& state, std::string_view label, int kstp, int kper,
                                       int first_aux, int entries)
    : s(state),
      label(label),
      kstp(kstp),
      kper(kper),
      first_aux(first_aux),
      mode(budget_output_mode(state.budget_unit)),
      naux(output_control.AUX_SAVE_FLAG != 0 ? state.auxiliary_count : 0) {
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  // A compact budget has its header, with the number of entries, ahead of the entries, so the
  // caller must know that number when it creates this object.
  if (mode == budget_output::compact_save) {
    if (d.UNSTRUCTURED_FLAG != 0) {
      UBDSV4U(kstp, kper, label, naux, s.aux_names, s.budget_unit, d.NEQS, entries, d.LIST_UNIT, t.DELT, t.PERTIM,
              t.TOTIM);
    } else {
      UBDSV4(kstp, kper, label, naux, s.aux_names, s.budget_unit, d.NCOL, d.NROW, d.NLAY, entries, d.LIST_UNIT,
             t.DELT, t.PERTIM, t.TOTIM);
    }
  }
  // The buffer is shared work space, so it is cleared before flows are summed into it; otherwise
  // values left by earlier use would be added in.
  clear_budget_buffer(d.NEQS);
}

void return_flow_budget::print_heading() {
  // The heading is written at most once per object, so a caller may ask for it before each line it
  // prints.
  if (heading_printed) return;
  write_formatted(global_dimensions.LIST_UNIT, "(1X,/1X,A,'   PERIOD ',I4,'   STEP ',I3)", {label, kper, kstp});
  heading_printed = true;
}

// The auxiliary values are taken from row, starting at first_aux; naux is 0 unless AUX_SAVE_FLAG
// is set. A layered grid addresses the entry by column, row and layer, which are worked out from
// the node.
void return_flow_budget::entry(int node, float value, std::span<const float> row) const {
  const auto& d = global_dimensions;
  if (d.UNSTRUCTURED_FLAG != 0) {
    WRITE_BUDGET_LIST_ENTRY_NODE_AUX(s.budget_unit, d.NEQS, node, value, row, s.row_width, naux, first_aux);
  } else {
    const grid_cell g = cell_of_node(node);
    WRITE_BUDGET_LIST_ENTRY_CELL_AUX(s.budget_unit, d.NCOL, d.NROW, g.column, g.row, g.layer, value, row,
                                     s.row_width, naux, first_aux);
  }
}

void return_flow_budget::finish(double rate_in, double rate_out) const {
  const auto& d = global_dimensions;
  const auto& buffer = global_cell_arrays.WORK_BUFFER;
  // In array mode the flows gathered in the buffer are written here as one array, and not at all
  // when no row is active. The budget table gets its row below in any mode.
  if (mode == budget_output::array_save && s.count > 0) {
    if (d.UNSTRUCTURED_FLAG != 0) {
      UBUDSVU(kstp, kper, label, s.budget_unit, buffer.span(), d.NEQS, d.LIST_UNIT);
    } else {
      UBUDSV(kstp, kper, label, s.budget_unit, buffer.span(), d.NCOL, d.NROW, d.NLAY, d.LIST_UNIT);
    }
  }
  const double in_rate = rounded_to_single(rate_in);
  const double out_rate = rounded_to_single(rate_out);
  add_budget_row(label, in_rate, out_rate, in_rate, out_rate);
}

std::vector<int> read_return_flow_list(const return_flow_member& m, return_flow_state& s, int count,
                                       int first_row, int input_unit, int print_flag) {
  // Stays empty for DRT and for QRT without RETURNFLOW. Otherwise it holds the recipients in row
  // order with no mark between rows, so a caller needs the counts in column 5 to divide it.
  std::vector<int> recipients;
  if (count <= 0) return recipients;
  const auto& d = global_dimensions;
  const int out = d.LIST_UNIT;
  const bool print = print_flag == 1;
  const bool node_form = d.UNSTRUCTURED_FLAG != 0;
  const bool returns = s.return_columns > 0;
  const int naux = s.auxiliary_count;
  // z is the last column before the auxiliary values: 3 + 1 + 2 = 6 for QRT with return flow and 3
  // + 2 + 4 = 9 for DRT, or 4 and 5 without it.
  const int z = 3 + m.value_count + (returns ? m.return_fields : 0);
  // Tested before the first write, because the loop below stores straight into these rows of the
  // list.
  if (first_row < 1 || first_row + count - 1 > s.list_rows) {
    stop_boundary_input(std::string(m.package) + " INPUT: ROWS " + std::to_string(first_row) + " TO " +
                        std::to_string(first_row + count - 1) + " DO NOT FIT A LIST OF " +
                        std::to_string(s.list_rows) + " ROWS");
  }
  const std::string_view label = node_form ? m.heading_node : m.heading_layered;

  // L1 to L3.
  list_opening opening = begin_list_input(input_unit, out, label, print, m.scaled_column, m.scaled_column);
  const int unit = opening.unit;
  std::string line = std::move(opening.line);

  // L4.
  if (print) {
    write_record(out, " ");
    PRINT_LIST_HEADING(out, label, s.aux_names, MAX_AUXILIARY_NAMES, naux);
  }

  // L5, L6.
  const int last = first_row + count - 1;
  for (int i = first_row; i <= last; ++i) {
    if (i > first_row) read_list_line(unit, line, out, label);
    row_reader r{line, unit, global_options.FREE_FORMAT_FLAG != 0, out, m.package};
    int cell[3] = {0, 0, 0};
    if (node_form) {
      cell[0] = r.next_integer();
    } else {
      for (int& v : cell) v = r.next_integer();
    }
    s.list(i, 1) = static_cast<float>(cell[0]);
    s.list(i, 2) = static_cast<float>(cell[1]);
    s.list(i, 3) = static_cast<float>(cell[2]);
    // A fixed-format node row spends one field on the cell where a layered row spends three, so
    // its values start at field 1, columns 11-20.
    if (!r.free && node_form) r.field = 1;
    for (int v = 0; v < m.value_count; ++v) s.list(i, 4 + v) = r.next_real();
    // The return fields follow the values directly: field 2 (columns 21-30) for QRT and field 3
    // (columns 31-40) for DRT.
    if (!r.free && node_form) r.field = 3 + m.value_count - 2;
    if (returns) {
      if (m.qrt()) {
        s.list(i, 5) = static_cast<float>(r.next_integer());
        // Free form: without a count and without auxiliary values the
        // proportion may be left out.
        if (!r.free || s.list(i, 5) != 0.0f || naux > 0) s.list(i, 6) = r.next_real();
      } else if (node_form) {
        s.list(i, 6) = static_cast<float>(r.next_integer());
        // The proportion may be missing only in free format, with a return node of 0 and no
        // auxiliary values. With auxiliary values it has to be present, or the first of them would
        // be taken for it.
        if (r.free && s.list(i, 6) == 0.0f && naux == 0) {
          s.list(i, 9) = 0.0f;
        } else {
          s.list(i, 9) = r.next_real();
        }
        // Zeroing the unused row and column keeps the proportion in column 9 for both grid forms.
        s.list(i, 7) = s.list(i, 8) = 0.0f;
      } else {
        s.list(i, 6) = static_cast<float>(r.next_integer());
        if (r.free && s.list(i, 6) == 0.0f && naux == 0) {
          s.list(i, 7) = s.list(i, 8) = s.list(i, 9) = 0.0f;
        } else {
          s.list(i, 7) = static_cast<float>(r.next_integer());
          s.list(i, 8) = static_cast<float>(r.next_integer());
          s.list(i, 9) = r.next_real();
        }
      }
    }
    // Scaled before printing and before the value is copied to the flow column, so both show the
    // scaled number.
    s.list(i, m.scaled_column) *= opening.factor;
    // Reading fixed fields left the word position at 1. It is set past them, to column 61 for QRT
    // with return flow, where z is 6.
    if (!r.free) r.column = 10 * z + 1;
    for (int a = 1; a <= naux; ++a) s.list(i, z + a) = r.next_word_real();

    if (print) {
      std::vector<format_item> items;
      items.emplace_back(i - first_row + 1);
      // The format is built to fit the row: a layered QRT row with two auxiliary values gives
      // (1X,I6,3I7,15X,3G16.4).
      std::string text = "(1X,I6";
      if (node_form) {
        items.emplace_back(cell[0]);
        text += ",I7";
      } else {
        for (int v : cell) items.emplace_back(v);
        text += m.qrt() ? ",3I7,15X" : ",3I7";
      }
      const int values = m.value_count + naux;
      for (int v = 0; v < m.value_count; ++v) items.emplace_back(s.list(i, 4 + v));
      for (int a = 1; a <= naux; ++a) items.emplace_back(s.list(i, z + a));
      text += ',';
      text += std::to_string(values);
      text += "G16.4)";
      write_formatted(out, cached_format(text), items);
    }

    // The row is printed before it is checked, so the listing shows it above its messages. The
    // messages are gathered first, so a wrong layer and a wrong row are reported in the same stop.
    report_records report;
    if (node_form) {
      if (cell[0] < 1 || cell[0] > d.NEQS) {
        report.add_list({" ERROR: Node number is outside of the grid"});
      }
    } else {
      if (cell[0] < 1 || cell[0] > d.NLAY) {
        report.add_list({" ERROR: Layer number is outside of the grid"});
      }
      if (cell[1] < 1 || cell[1] > d.NROW) {
        report.add_list({" ERROR: Row number is outside of the grid"});
      }
      if (cell[2] < 1 || cell[2] > d.NCOL) {
        report.add_list({" ERROR: Column number is outside of the grid"});
      }
    }
    if (!report.empty()) stop_after(opening.opened_file, report, out);
    // From here on column 1 holds the node number instead of the layer, while columns 2 and 3 keep
    // row and column. This relies on the range checks just above.
    if (!node_form) s.list(i, 1) = static_cast<float>(node_of(cell[0], cell[1], cell[2]));
  }

  // L7: the return listing and its checks.
  if (returns) {
    if (print) {
      write_record(out, " ");
      write_formatted(out, "(1X,A)", {m.return_heading});
      write_formatted(out, "(1X,A)", {node_form ? m.return_heading_node : m.return_heading_layered});
    }
    // A second pass, so that the return data form a table of their own. On a layered grid the
    // layer is recovered from the node number, because column 1 no longer holds it.
    for (int i = first_row; i <= last; ++i) {
      const int entry = i - first_row + 1;
      const grid_cell g = node_form ? grid_cell{} : cell_of_node(static_cast<int>(s.list(i, 1)));
      if (m.qrt()) {
        const int c = static_cast<int>(s.list(i, 5));
        const float p = s.list(i, 6);
        if (print) {
          if (node_form) {
            write_formatted(out, "(1X,I6,2I7,2X,F8.6)", {entry, static_cast<int>(s.list(i, 1)), c, p});
          } else {
            write_formatted(out, "(1X,I6,4I7,2X,F8.6)", {entry, g.layer, g.row, g.column, c, p});
          }
        }
        // The proportion is tested only for a row with a recipient count, since free format lets
        // the others omit it.
        if (c != 0 && (p < 0.0f || p > 1.0f)) {
          stop_after(opening.opened_file,
                     report_records().add_list({" ERROR: Proportion must be between 0.0 and 1.0"}), out);
        }
        // The last column is the flow column; it starts out with the sink value.
        s.list(i, s.row_width) = s.list(i, 4);
      } else {
        const int rl = static_cast<int>(s.list(i, 6));
        const int rr = static_cast<int>(s.list(i, 7));
        const int rc = static_cast<int>(s.list(i, 8));
        const float p = s.list(i, 9);
        if (print) {
          if (node_form) {
            write_formatted(out, "(1X,I6,2I7,2X,F8.6)", {entry, static_cast<int>(s.list(i, 1)), rl, p});
          } else {
            write_formatted(out, "(1X,I6,6I7,2X,F8.6)", {entry, g.layer, g.row, g.column, rl, rr, rc, p});
          }
        }
        // A first return field of 0 means no return cell. Clearing columns 6 to 9 leaves a 0 in
        // column 6, by which the period reader tells drains without return flow from those with
        // it.
        if (rl == 0) {
          for (int c = 6; c <= 9; ++c) s.list(i, c) = 0.0f;
          continue;
        }
        report_records report;
        if (node_form) {
          if (rl < 1 || rl > d.NEQS) {
            report.add_list({" ERROR: Node number is outside of the", " grid"});
          }
        } else {
          if (rl < 1 || rl > d.NLAY) {
            report.add_list({" ERROR: Layer number is outside of the", " grid"});
          }
          if (rr < 1 || rr > d.NROW) {
            report.add_list({" ERROR: Row number is outside of the grid"});
          }
          if (rc < 1 || rc > d.NCOL) {
            report.add_list({" ERROR: Column number is outside of the", " grid"});
          }
        }
        if (p < 0.0f || p > 1.0f) {
          report.add_list({" ERROR: Proportion must be between 0.0 and 1.0"});
        }
        if (!report.empty()) stop_after(opening.opened_file, report, out);
        // A proportion of 0 returns nothing, so the row is made to look like one without a return
        // cell. This comes after the checks, so a return cell outside the grid still stops the
        // run.
        if (p == 0.0f) {
          for (int c = 6; c <= 9; ++c) s.list(i, c) = 0.0f;
        } else if (!node_form) {
          // Column 6 changes from layer to node number, as column 1 did; columns 7 and 8 keep the
          // row and column.
          s.list(i, 6) = static_cast<float>(node_of(rl, rr, rc));
        }
      }
    }
  }

  // L8: the recipient nodes of the rows with a count, after all rows. The
  // counts size the node arrays: their sum is held to MXRTCELLS, the capacity
  // every later use of the recipients has, before anything is sized by it.
  if (returns && m.qrt()) {
    // Summed from the stored reals, whose truncation to an integer is taken
    // only once the sum is known to fit.
    double total = 0.0;
    // A negative count adds 0, and summing in double keeps large counts from overflowing an
    // integer before the limit is tested.
    for (int i = first_row; i <= last; ++i) total += std::max(std::trunc(widen(s.list(i, 5))), 0.0);
    if (total > s.max_recipients) {
      if (opening.opened_file) close_unit(OPEN_CLOSE_UNIT);
      stop_boundary_input("QRT INPUT: " + std::to_string(static_cast<long long>(total)) +
                          " RECIPIENT CELLS ARE MORE THAN MXRTCELLS (" + std::to_string(s.max_recipients) + ")");
    }
    // One array is read for each row with a count, in row order. Counts of 2, 0 and 3 mean two
    // arrays, and recipients ends up with 5 nodes.
    for (int i = first_row; i <= last; ++i) {
      const int c = static_cast<int>(s.list(i, 5));
      if (c == 0) continue;
      std::vector<std::int32_t> nodes(static_cast<std::size_t>(std::max(c, 0)));
      READ_ARRAY_INTEGER_1D(nodes, RECIPIENT_ARRAY_NAME, c, i - first_row + 1, unit, out);
      // Recipients are node numbers on a layered grid too, so one check against NEQS serves both
      // grid forms.
      for (const std::int32_t n : nodes) {
        if (n < 1 || n > d.NEQS)
          stop_after(opening.opened_file,
                     report_records().add_list({" ERROR: Node number is outside of the", " grid"}), out);
      }
      recipients.insert(recipients.end(), nodes.begin(), nodes.end());
    }
  }

  // L9. Rows left in an OPEN/CLOSE file after the count are warned of.
  if (opening.opened_file) close_read_input(OPEN_CLOSE_UNIT);
  return recipients;
}

void QRT_READ_LIST(return_flow_state& s, int count, int first_row, int input_unit, int print_flag) {
  // The reader holds the recipients to MXRTCELLS.
  const std::vector<int> nodes = read_return_flow_list(QRT_MEMBER, s, count, first_row, input_unit, print_flag);
  // The nodes go to the front of recipient_nodes, which matches rows read from row 1 on.
  // Activation appends the parameters' recipients behind them. Without return flow the list is
  // empty and nothing is copied.
  std::copy(nodes.begin(), nodes.end(), s.recipient_nodes.begin());
}

void DRT_READ_LIST(return_flow_state& s, int count, int first_row, int input_unit, int print_flag) {
  // The returned list is dropped because it is empty for drains: a drain's one return cell is
  // stored in its row.
  read_return_flow_list(DRT_MEMBER, s, count, first_row, input_unit, print_flag);
}

void activate_return_flow_parameter(const return_flow_member& m, return_flow_state& s, int input_unit,
                                    int output_unit) {
  const auto& d = global_dimensions;
  // A negative output unit turns the listing off, but error messages still go to its absolute
  // value.
  const int message_unit = std::abs(output_unit);
  const bool node_form = d.UNSTRUCTURED_FLAG != 0;
  // P1 to P6.
  int index = 0, first = 0, last = 0;
  float value = 0.0f;
  // first, last and value come back from this call: the parameter's rows in the list and the
  // number that multiplies them.
  activate_list_parameter(input_unit, m.package, message_unit, m.package, m.activation_routine, index, first, last,
                          value);
  // P7.
  const int rows = last - first + 1;
  const int start = s.count + 1;
  // Activated rows are appended, so the sum must fit: 45 active rows and a parameter of 8 give 53
  // and stop the run if the maximum is 50.
  if (s.count + rows > s.max_active) {
    report_records()
        .add(" ")
        .add("(1X,'THE NUMBER OF ACTIVE LIST ENTRIES (',I6,')',/1X,'IS GREATER THAN THE MAXIMUM ALLOWED (',I6,')')", {s.count + rows, s.max_active})
        .stop(message_unit);
  }
  // Parameter rows lie behind the active area. With a maximum of 50 active rows and 80 list rows
  // they are rows 51 to 80; a block starting lower could be overwritten by the active rows.
  if (first < s.max_active + 1 || last > s.list_rows) {
    stop_boundary_input(std::string(m.package) + " INPUT: PARAMETER ROWS " + std::to_string(first) + " TO " +
                        std::to_string(last) + " LIE OUTSIDE THE PARAMETER AREA OF THE LIST");
  }
  // P8: the rows, without their flow columns.
  const int copied = s.row_width - m.flow_columns;
  // The offset just behind the recipients of the rows already active. It needs the old s.count,
  // which is raised only after the loop.
  int entry = m.qrt() ? qrt_recipient_entries(s, s.count) : 0;
  for (int k = 0; k < rows; ++k) {
    const int from = first + k;
    const int to = start + k;
    for (int c = 1; c <= copied; ++c) s.list(to, c) = s.list(from, c);
    // Only the copy is multiplied. The stored row keeps its own factor, so a later period can
    // activate the parameter with another value.
    s.list(to, m.scaled_column) = s.list(from, m.scaled_column) * value;
    if (m.qrt() && s.return_columns > 0) {
      // The recipients defined with the row follow those of the rows before it.
      const std::vector<int>& nodes = s.parameter_recipients[static_cast<std::size_t>(from)];
      // The list reader held each block of rows to the limit by itself, not the blocks active
      // together, so the total is tested again before each copy.
      if (entry + static_cast<int>(nodes.size()) > s.max_recipients) {
        stop_boundary_input("QRT INPUT: THE RECIPIENT CELLS OF THE ACTIVE SINKS ARE MORE THAN MXRTCELLS (" +
                            std::to_string(s.max_recipients) + ")");
      }
      std::copy(nodes.begin(), nodes.end(), s.recipient_nodes.begin() + entry);
      entry += static_cast<int>(nodes.size());
    }
  }
  // The next activation appends behind these rows, because it takes its start from this count.
  s.count += rows;
  if (output_unit > 0) {
    PRINT_LIST_HEADING(output_unit, node_form ? m.activation_heading_node : m.activation_heading_layered,
                       s.aux_names, MAX_AUXILIARY_NAMES, s.auxiliary_count);
    // The last column before the auxiliary values, as in the list reader; return_columns is 0 when
    // the option is off.
    const int z = 3 + m.value_count + s.return_columns;
    for (int r = start; r < start + rows; ++r) {
      std::vector<format_item> items;
      items.emplace_back(r);
      items.emplace_back(static_cast<int>(s.list(r, 1)));
      std::string text = "(1X,I6,I7";
      if (!node_form) {
        items.emplace_back(static_cast<int>(s.list(r, 2)));
        items.emplace_back(static_cast<int>(s.list(r, 3)));
        text += ",2I7";
      }
      for (int v = 0; v < m.value_count; ++v) items.emplace_back(s.list(r, 4 + v));
      for (int a = 1; a <= s.auxiliary_count; ++a) items.emplace_back(s.list(r, z + a));
      text += ',';
      text += std::to_string(m.value_count + s.auxiliary_count);
      text += "G16.4)";
      write_formatted(output_unit, cached_format(text), items);
    }
    // P9.
    if (s.return_columns > 0) {
      write_record(output_unit, " ");
      write_formatted(output_unit, "(1X,A)", {m.activation_return_heading});
      write_formatted(output_unit, "(1X,A)", {node_form ? m.activation_return_node : m.activation_return_layered});
      for (int r = start; r < start + rows; ++r) {
        const int n = static_cast<int>(s.list(r, 1));
        // Counts from 1 within this parameter, whereas the table above shows the row's number in
        // the list.
        std::vector<format_item> items = {r - start + 1, n};
        std::string text = "(1X,I6,I7";
        if (!node_form) {
          items.emplace_back(static_cast<int>(s.list(r, 2)));
          items.emplace_back(static_cast<int>(s.list(r, 3)));
          text += ",2I7";
        }
        if (m.qrt()) {
          items.emplace_back(static_cast<int>(s.list(r, 5)));
          items.emplace_back(s.list(r, 6));
          text += ",I7,2X,F8.6)";
        } else {
          const int rn = static_cast<int>(s.list(r, 6));
          items.emplace_back(rn);
          text += ",I7";
          if (!node_form) {
            // A drain without a return cell has 0 in column 6, which is no node number, so a
            // default cell is printed instead of one looked up.
            const grid_cell g = rn > 0 ? cell_of_node(rn) : grid_cell{};
            items.emplace_back(g.row);
            items.emplace_back(g.column);
            text += ",2I7";
          }
          items.emplace_back(s.list(r, 9));
          text += ",2X,F8.6)";
        }
        write_formatted(output_unit, cached_format(text), items);
      }
    }
  }
}

// Activates one QRT parameter by appending its rows to qrt_state. Before the first call of a
// period the count of active rows must be back at the nonparameter rows, as
// return_flow_read_period arranges.
void SGWF2QRT7LS(int input_unit, int output_unit) {
  activate_return_flow_parameter(QRT_MEMBER, qrt_state, input_unit, output_unit);
}

// The drain counterpart, working on drt_state. As for sinks, an output unit above 0 also lists the
// activated rows.
void SGWF2DRT7LS(int input_unit, int output_unit) {
  activate_return_flow_parameter(DRT_MEMBER, drt_state, input_unit, output_unit);
}

void return_flow_allocate_read(const return_flow_member& m, return_flow_state& s, int input_unit) {
  const auto& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  const int in = input_unit;
  // Drops whatever the state held before. A default state has a row width of 0, by which the
  // period reader recognises a package that is turned off.
  s = return_flow_state{};
  // A1.
  write_record(iout, " ");
  write_formatted(iout, "(1X,A,/1X,'INPUT READ FROM UNIT ',I4)", {m.banner, in});

  // A2, A3: the first record; the budget unit is kept before anything can stop.
  std::string line(LIST_LINE_LENGTH, ' ');
  READ_LINE_SKIP_COMMENTS(in, iout, line);
  int column = 1, start = 0, end = 0, integer = 0;
  float real = 0.0f;
  int fields[5] = {};
  for (int f = 0; f < m.first_record_fields; ++f) {
    if (global_options.FREE_FORMAT_FLAG != 0) {
      PARSE_NEXT_WORD(line, column, start, end, 2, integer, real, iout, in);
      fields[f] = integer;
    } else {
      fields[f] = fixed_field<std::int32_t>(line, f, in, m.package);
    }
  }
  // Fixed fields do not move the word position, so it is set past them: the options start at
  // column 51 for QRT and 41 for DRT.
  if (global_options.FREE_FORMAT_FLAG == 0) column = 10 * m.first_record_fields + 1;
  int f = 0;
  s.max_active = fields[f++];
  // QRT has this extra second field, which shifts the later ones. For QRT, 20 60 40 2 10 means 20
  // active rows, 60 recipients, budget unit 40, 2 parameters and 10 parameter rows; DRT writes 20
  // 40 2 10.
  if (m.qrt()) s.max_recipients = fields[f++];
  s.budget_unit = fields[f++];
  const int np = fields[f++];
  const int mxl = fields[f++];
  s.parameter_count = np;

  // A4.
  if (m.qrt()) {
    write_formatted(iout, "(1X,'MAXIMUM OF ',I6,' ACTIVE SINKS WITH RETURN FLOW AT ONE TIME (MXAQRT)')", {s.max_active});
    write_formatted(iout, "(1X,'MAXIMUM OF ',I6,' RETURN FLOW CELLS IN SIMULATION (MXRTCELLS)')", {s.max_recipients});
  } else {
    write_formatted(iout, "(1X,'MAXIMUM OF ',I6,' ACTIVE DRAINS WITH RETURN FLOW AT ONE TIME')", {s.max_active});
  }
  if (s.budget_unit < 0) write_record(iout, " CELL-BY-CELL FLOWS WILL BE PRINTED WHEN ICBCFL NOT 0");
  if (s.budget_unit > 0) write_formatted(iout, "(1X,'CELL-BY-CELL FLOWS WILL BE SAVED ON UNIT ',I4)", {s.budget_unit});
  if (np > 0) {
    write_formatted(iout, "(1X,I5,' Named Parameters     ',I5,' List entries')", {np, mxl});
  } else {
    write_record(iout, " No named parameters");
  }

  // A5: options.
  s.aux_names.assign(MAX_AUXILIARY_NAMES, std::string(AUXILIARY_NAME_LENGTH, ' '));
  int naux = 0;
  // The options end at the first word that is not one, which a blank rest of the line also gives.
  // The loop must run before the list is sized, because the row width depends on the auxiliary
  // count and the return columns.
  for (;;) {
    PARSE_NEXT_WORD(line, column, start, end, 1, integer, real, iout, in);
    const std::string word = word_text(line, start, end);
    if (word == "AUXILIARY" || word == "AUX") {
      PARSE_NEXT_WORD(line, column, start, end, 1, integer, real, iout, in);
      // A name beyond the maximum is still taken off the line, so the scan goes on with the word
      // after it, but it is neither stored nor echoed.
      if (naux < MAX_AUXILIARY_NAMES) {
        const std::string name = word_text(line, start, end);
        s.aux_names[static_cast<std::size_t>(naux++)] = auxiliary_name_16(name);
        write_formatted(iout, "(1X,A,A)", {m.auxiliary_echo, name});
      }
    } else if (word == "RETURNFLOW") {
      s.return_columns = m.returnflow_columns;
      write_record(iout, " RETURN FLOW OPTION IS SELECTED");
    } else if (m.qrt() && word == "AUTOFLOWREDUCE") {
      s.autoflowreduce = 1;
      write_record(iout, " WELL FLUX WILL BE REDUCED WHEN SATURATED THICKNESS IS LESS THAN 1 PERCENT OF CELL THICKNESS");
    } else if (word == "NOPRINT") {
      s.noprint = 1;
      write_formatted(iout, "(1X,A)", {m.noprint_echo});
    } else {
      break;
    }
  }
  s.auxiliary_count = naux;

  // Counts and sizes are checked before anything is allocated.
  const std::int64_t rows = static_cast<std::int64_t>(s.max_active) + mxl;
  if (s.max_active < 0 || mxl < 0 || np < 0 || s.max_recipients < 0 || rows > 100000000 ||
      s.max_recipients > 100000000) {
    stop_boundary_input(std::string(m.package) + " INPUT (" + input_file_text(in) +
                        "): A MAXIMUM, COUNT OR PARAMETER SIZE OF THE FIRST RECORD IS NEGATIVE OR TOO LARGE");
  }

  // A6, A7.
  s.row_width = naux + s.return_columns + 3 + m.value_count + m.flow_columns;
  s.list_rows = static_cast<int>(rows);
  s.list.row_width = s.row_width;
  s.list.rows = s.list_rows;
  s.list.values.assign(static_cast<std::size_t>(s.row_width) * static_cast<std::size_t>(s.list_rows), 0.0f);
  if (m.qrt() && s.return_columns > 0) {
    s.recipient_nodes.assign(static_cast<std::size_t>(s.max_recipients), 0);
    s.recipient_flows.assign(static_cast<std::size_t>(s.max_recipients), 0.0f);
    s.active_recipient_area.assign(static_cast<std::size_t>(s.list_rows), 0.0f);
    // One element more than the list has rows, because it is indexed directly with row numbers
    // that start at 1.
    s.parameter_recipients.assign(static_cast<std::size_t>(s.list_rows) + 1, {});
  }

  // A8, A9: parameter definitions.
  write_formatted(iout, "(/,/,1X,I5,A)", {np, m.parameter_echo});
  // The list reader prints only for a flag of 1, so 99 turns its listing off.
  const int print_flag = s.noprint == 1 ? 99 : 1;
  int next_row = s.max_active + 1;
  for (int p = 1; p <= np; ++p) {
    const int first_row = next_row;
    int ip = 0, instances = 0;
    // The call moves next_row past the rows the parameter reserves; the difference from first_row
    // gives their number.
    UPARLSTRP(next_row, s.list_rows, in, iout, ip, m.package, m.package, 1, instances);
    const int reserved = next_row - first_row;
    // Instances share the reserved rows equally: 12 rows and 3 instances give blocks of 4,
    // starting at first_row, first_row + 4 and first_row + 8.
    const int block = instances > 0 ? reserved / instances : reserved;
    const int blocks = instances > 0 ? instances : 1;
    for (int k = 1; k <= blocks; ++k) {
      if (instances > 0) UINSRP(k, in, iout, ip, 1);
      const int r0 = first_row + (k - 1) * block;
      const std::vector<int> nodes = read_return_flow_list(m, s, block, r0, in, print_flag);
      if (m.qrt() && s.return_columns > 0) {
        // Divides the flat list among the rows: counts 2, 0 and 3 give the first row nodes 0 and
        // 1, the second none and the third nodes 2 to 4. Activation later looks them up by row
        // number.
        std::size_t at = 0;
        for (int r = r0; r < r0 + block; ++r) {
          const int c = static_cast<int>(s.list(r, 5));
          if (c <= 0) continue;
          s.parameter_recipients[static_cast<std::size_t>(r)].assign(nodes.begin() + static_cast<std::ptrdiff_t>(at),
                                                                     nodes.begin() + static_cast<std::ptrdiff_t>(at + c));
          at += static_cast<std::size_t>(c);
        }
      }
    }
  }
}

void return_flow_read_period(const return_flow_member& m, return_flow_state& s, int input_unit) {
  // Only a package turned off has no rows. A maximum of 0 still reads the
  // period's count: rows it announces are refused as over capacity, not
  // dropped.
  if (s.row_width == 0) return;
  const auto& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  const int in = input_unit;
  // R1.
  write_record(iout, " ");
  write_formatted(iout, "(1X,A,/1X,'INPUT READ FROM UNIT ',I4)", {m.banner, in});
  // R2: read directly, no comment lines.
  std::int32_t itmp = 0, np = 0;
  if (global_options.FREE_FORMAT_FLAG != 0) {
    // Without named parameters the record holds a single number; np stays 0 and the activation
    // loop below does not run.
    if (s.parameter_count < 1) {
      read_list(in, {itmp});
    } else {
      read_list(in, {itmp, np});
    }
  } else if (s.parameter_count < 1) {
    read_formatted(in, "(I10)", {itmp});
  } else {
    read_formatted(in, "(2I10)", {itmp, np});
  }
  // R3.
  const int output_unit = s.noprint == 1 ? -iout : iout;
  const int print_flag = s.noprint == 1 ? 99 : 1;
  // R4, R5.
  if (itmp < 0) {
    write_formatted(iout, "(1X,/1X,A)", {m.reuse_message});
  } else {
    s.nonparameter_count = itmp;
  }
  // Tested before any row is read, since rows past max_active would run into the parameter area.
  if (itmp > 0 && itmp > s.max_active) {
    STOP_WITH_REPORT(iout, m.over_capacity_format, {itmp, s.max_active});
  }
  // R6. A drain row is one line, and the drains are the last lines read (the
  // sinks' recipient arrays follow their rows, but no sink value has a range
  // to check later).
  if (itmp > 0) {
    if (m.qrt()) {
      QRT_READ_LIST(s, itmp, 1, in, print_flag);
    } else {
      const read_position before = last_read_position();
      DRT_READ_LIST(s, itmp, 1, in, print_flag);
      s.origins.note_rows(before, last_read_position(), itmp);
    }
  } else if (itmp == 0) {
    // A count of 0 clears the recorded line positions, while a negative one keeps them together
    // with the rows they belong to.
    s.origins.note_rows({}, {}, 0);
  }
  // R7.
  s.count = s.nonparameter_count;
  RESET_PARAMETER_ACTIVE_FLAGS(m.package);
  for (int p = 1; p <= np; ++p) activate_return_flow_parameter(m, s, in, output_unit);
  s.origins.period_end = last_read_position();
  // R8.
  if (m.qrt()) {
    // Runs after the activation, so that sinks from parameters take part as well.
    if (s.return_columns > 0 && s.count > 0) qrt_distribute_return_flows(s);
  } else {
    s.return_count = 0;
    // Column 6 is a return node only with return flow; otherwise it holds an auxiliary value or a
    // flow, so the option is tested before anything is counted.
    if (s.return_columns > 0) {
      for (int i = 1; i <= s.count; ++i) {
        if (s.list(i, 6) > 0.0f) ++s.return_count;
      }
    }
  }
  // R9.
  write_formatted(iout, m.count_format, {s.count});
}

}  // namespace sim
