/*
 * Ghost node corrections: for a connection n-m, the head used at n is replaced by a blend of n's
 * head and the heads of contributing nodes. Entries are read into one list. When ISYMGNCn is 0,
 * their extra matrix entries must be added before the connectivity is built and their positions
 * looked up afterwards. During the solve, conductances are saved and corrections go into the
 * matrix, or into the right-hand side in the symmetric form. After it, the same factors and
 * conductances correct the connection flows. All steps share gnc_corrections and reach the solver
 * through sms_package_hooks.
 */
#include "simulator/core/ghost_nodes.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/package_list_block.h"
#include "simulator/core/sparse_matrix.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/solvers/sms_hooks.h"
#include "simulator/solvers/sms_newton.h"
#include "simulator/utilities/list_readers.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// The same text goes to the parameter definition, reset and activation calls, so it must stay
// identical in all of them.
constexpr const char* gnc_type = "GNC ";
const std::string gnc_label = "GNC-NODE    NODEn   NODEm    NODESj FACTORSj    ";

[[noreturn]] void free_form_stop(int list_unit, std::initializer_list<format_item> items) {
  report_records().add_list(items).stop(list_unit);
}

// A GNC input error of this system's own checks: the file in the message.
[[noreturn]] void gnc_input_error(int list_unit, int unit, const std::string& what) {
  const std::string text = "GNC INPUT (" + describe_unit(unit) + "): " + what;
  write_record(list_unit, blanks_then(1, text));
  STOP_WITH_MESSAGE(text);
}

// Entry echo: number, the two nodes, then `values` values from position 3.
std::string entry_echo(gnc_corrections_record& g, int slot, int number, int values) {
  std::string text(" ");
  text += edit_integer(number, 7);
  text += "  ";
  text += edit_integer(g.node_n(slot), 9);
  text += "  ";
  text += edit_integer(g.node_m(slot), 9);
  // With c contributors, positions 3 to c + 2 are contributor nodes and the next c are factors, so
  // 2 * c values echo both. One value more adds the conductance.
  for (int p = 3; p < 3 + values; ++p) {
    text += "  ";
    text += edit_general(g.value(slot, p), 13, 6, 1);
  }
  return text;
}

// The upper limit is NEQS rather than NODES, so equations after the grid's are accepted too. The
// list keeps node numbers in single precision, where for example 16777217 would become 16777216,
// hence the second upper limit.
void check_node(int n, int list_unit) {
  if (n < 1 || n > global_dimensions.NEQS || n > GNC_LARGEST_EXACT_NODE)
    free_form_stop(list_unit, {" Node number in list is outside of the grid"});
}

// Fills `count` rows of the list from slot `first` on. A row holds n, m, c contributors, c factors
// and a last conductance position: with c = 2, nodes are at 1 to 4, factors at 5 and 6, the
// conductance at 7. That last value is read only when IFLALPHAn is 1.
void read_gnc_list(int count, int first, int input_unit, int list_unit) {
  gnc_corrections_record& g = gnc_corrections;
  const int c = g.GNC_CONTRIBUTOR_COUNT;
  const bool print = g.GNC_PRINT_FLAG == 1;
  package_list_block block = open_package_list_block(input_unit, list_unit, print, gnc_label);
  if (print) {
    write_record(list_unit, " ");
    write_record(list_unit, " " + gnc_label);
    write_record(list_unit, std::string(" ") + std::string(gnc_label.size() + 3, '-'));
  }
  // The integers are kept beside their single-precision copies so that the range check sees the
  // numbers as they were read, before any rounding.
  std::vector<int> read_nodes;
  for (int slot = first; slot < first + count; ++slot) {
    // Opening the block already leaves the first entry's line in block.line, so a new line is read
    // only from the second entry on.
    if (slot > first) read_list_line(block.unit, block.line, list_unit, gnc_label);
    int column = 1, start = 0, end = 0, integer = 0;
    float real = 0.0f;
    // Each call moves `column` on along the line, so the order of calls is the order of the input
    // words. Mode 2 leaves its result in `integer`, mode 3 in `real`.
    const auto next = [&](int mode) {
      PARSE_NEXT_WORD(block.line, column, start, end, mode, integer, real, list_unit, block.unit);
    };
    read_nodes.clear();
    for (int p = 1; p <= c + 2; ++p) {
      next(2);
      read_nodes.push_back(integer);
      g.value(slot, p) = static_cast<float>(integer);
    }
    // SFAC scales what a parameter's value scales: the factors and, when
    // they are read as saturated conductances, the connection's one too.
    const int reals = c + (g.IFLALPHAn == 1 ? 1 : 0);
    for (int p = c + 3; p < c + 3 + reals; ++p) {
      next(3);
      g.value(slot, p) = to_single(widen(real) * widen(block.factor));
    }
    // The position table has storage only in the unsymmetric form. Zero stands for not yet found
    // until GNC_MAP_CONNECTIONS fills it.
    if (g.ISYMGNCn == 0)
      for (int j = 1; j <= c; ++j) g.ja_position(slot, j, 1) = g.ja_position(slot, j, 2) = 0;
    if (g.I2Kn != 0) g.GNC_LAYER[static_cast<std::size_t>(slot - 1)] = 0;
    // The echo comes before the node check, so with printing on a rejected entry is already in the
    // list file when the run stops.
    if (print) write_record(list_unit, entry_echo(g, slot, slot - first + 1, 2 * c + (g.IFLALPHAn == 1 ? 1 : 0)));
    // Every node number is used as an index later on.
    for (int n : read_nodes) check_node(n, list_unit);
  }
  close_package_list_block(block);
}

// Activates one parameter: copies its rows from the definition part of the list to the end of the
// active rows and scales the copies by the parameter's value. The definition rows stay as read.
void substitute_parameter(int input_unit, int list_unit) {
  gnc_corrections_record& g = gnc_corrections;
  int index = 0, first = 0, last = 0;
  float value = 0.0f;
  activate_list_parameter(input_unit, gnc_type, list_unit, gnc_type, "UPARLSTSUB", index, first, last, value);
  const int k = last - first + 1;
  g.GNC_ACTIVE_ENTRIES += k;
  // Active rows must end below GNC_PARAMETER_START, where the definitions begin. The test comes
  // before the copy, which could otherwise overwrite definitions still to be activated.
  if (g.GNC_ACTIVE_ENTRIES > g.GNC_PARAMETER_START - 1) {
    STOP_WITH_REPORT(list_unit,
                     {" ", " THE NUMBER OF ACTIVE LIST ENTRIES (" + edit_integer(g.GNC_ACTIVE_ENTRIES, 6) + ")",
                      " IS GREATER THAN THE MAXIMUM ALLOWED (" + edit_integer(g.GNC_PARAMETER_START - 1, 6) + ")"});
  }
  const bool print = g.GNC_PRINT_FLAG != 0;
  if (print) {
    write_record(list_unit, " " + gnc_label);
    write_record(list_unit, std::string(" ") + std::string(56, '-'));
  }
  const int c = g.GNC_CONTRIBUTOR_COUNT;
  for (int i = 0; i < k; ++i) {
    // GNC_ACTIVE_ENTRIES already includes the k new rows. With 10 active before and k = 3 it is
    // now 13, so the targets are 11, 12 and 13.
    const int from = first + i, to = g.GNC_ACTIVE_ENTRIES - k + 1 + i;
    for (int p = 1; p <= g.width(); ++p) g.value(to, p) = g.value(from, p);
    for (int j = 1; j <= c; ++j) g.factor(to, j) = g.factor(to, j) * value;
    // When the row holds saturated conductances, the connection's own value is scaled with the
    // contributors' values, so for a nonzero value their proportions, and the factors later made
    // from them, stay the same.
    if (g.IFLALPHAn == 1) g.conductance(to) = g.conductance(to) * value;
    if (g.ISYMGNCn == 0)
      for (int j = 1; j <= c; ++j) g.ja_position(to, j, 1) = g.ja_position(to, j, 2) = 0;
    if (print) write_record(list_unit, entry_echo(g, to, to, 2 * c));
  }
}

// Factors from weights w_j (j = 1..C) over the sum of all C + 1; a zero sum
// leaves no weight to share out, so every factor is 0.
void factors_from_weights(gnc_corrections_record& g, int slot, const float* weights, double sum) {
  // The sum includes the weight of node n, which gets no factor of its own. Contributor weights 2
  // and 3 with a sum of 10 give 0.2 and 0.3, and the remaining 0.5 is n's share.
  for (int j = 1; j <= g.GNC_CONTRIBUTOR_COUNT; ++j)
    g.factor(slot, j) = sum == 0.0 ? 0.0f : to_single(widen(weights[j - 1]) / sum);
}

}  // namespace

// Position in JA of the connection from n to m, or 0 when there is none or n is out of range. The
// scan starts after the row's first entry, the diagonal. It is linear because the rows are not
// sorted.
int gnc_connection_position(int n, int m) {
  const global_connectivity_record& c = global_connectivity;
  if (n < 1 || n > global_dimensions.NEQS) return 0;
  for (int k = c.IA(n) + 1; k < c.IA(n + 1); ++k)
    if (c.JA(k) == m) return k;
  return 0;
}

// Head at the ghost node: each contributor counts by its factor and node n takes what is left of
// 1. One factor of 0.25 with heads 10 at n and 8 at the contributor gives 0.75 * 10 + 0.25 * 8 =
// 9.5.
double ghost_node_head(int slot) {
  gnc_corrections_record& g = gnc_corrections;
  const auto& h = global_cell_arrays.HNEW;
  double sum_a = 0.0, sum_h = 0.0;
  for (int j = 1; j <= g.GNC_CONTRIBUTOR_COUNT; ++j) {
    sum_a += widen(g.factor(slot, j));
    sum_h += widen(g.factor(slot, j)) * h(g.contributor(slot, j));
  }
  return (1.0 - sum_a) * h(g.node_n(slot)) + sum_h;
}

// Reads the whole input and leaves the active entries in rows 1 to GNC_ACTIVE_ENTRIES. Any earlier
// state is dropped first. Definitions are read before plain entries, and activations come last
// because their rows are appended after the plain ones.
void GNC_ALLOCATE_READ(int row) {
  GNC_DEALLOCATE();
  gnc_corrections_record& g = gnc_corrections;
  const int list_unit = global_dimensions.LIST_UNIT;
  global_options.GNC_UNIT = PACKAGE_UNITS(row);
  const int in = global_options.GNC_UNIT;
  write_record(list_unit, " ");
  write_record(list_unit,
               " GNCn -- GHOST NODE CORRECTION PACKAGE WITH n ADJACENT CONTRIBUTING NODES VERSION 1, 6/18/2011.");
  write_record(list_unit, "   INPUT READ FROM UNIT " + edit_integer(in, 4));

  std::string line(200, ' ');
  READ_LINE_SKIP_COMMENTS(in, list_unit, line);
  int column = 1, start = 0, end = 0, integer = 0;
  float real = 0.0f;
  int values[7] = {};
  // The seven integers come in a fixed order: parameters, parameter rows, plain entries,
  // contributors, then the three flags. The loop leaves `column` after them, where the optional
  // NOPRINT is looked for.
  for (int& v : values) {
    PARSE_NEXT_WORD(line, column, start, end, 2, integer, real, list_unit, in);
    v = integer;
  }
  int parameter_rows = 0;
  g.GNC_PARAMETER_COUNT = values[0];
  parameter_rows = values[1];
  g.GNC_PLAIN_ENTRIES = values[2];
  g.GNC_CONTRIBUTOR_COUNT = values[3];
  g.I2Kn = values[4];
  g.ISYMGNCn = values[5];
  g.IFLALPHAn = values[6];
  write_record(list_unit, std::string(" ") + edit_integer(g.GNC_PARAMETER_COUNT, 5) +
                              " PARAMETERS DEFINE A MAXIMUM OF " + edit_integer(parameter_rows, 6) +
                              " GHOST NODE CORRECTION LOCATIONS");
  write_record(list_unit, std::string(" ") + edit_integer(g.GNC_PLAIN_ENTRIES, 6) +
                              " GHOST NODE CORRECTION LOCATIONS NOT DEFINED BY PARAMETERS");
  write_record(list_unit, "  MAXIMUM NUMBER OF ADJACENT CONTRIBUTING NODES = " + edit_integer(g.GNC_CONTRIBUTOR_COUNT, 6));
  write_record(list_unit, "  FLAG INDICATING SECOND-ORDER CORRECTION ON TRANSMISSIVITY TERM FOR UNCONFINED FLOW, I2Kn = " +
                              edit_integer(g.I2Kn, 6));
  write_record(list_unit, "  FLAG FOR SYMMETRIC IMPLEMENTATION OF GNCn, ISYMGNCn = " + edit_integer(g.ISYMGNCn, 6));
  write_record(list_unit, "  FLAG FOR INPUT OF SATURATED CONDUCTANCES, IFLALPHAn = " + edit_integer(g.IFLALPHAn, 6));
  // Counts size the tables and the flags choose them.
  if (g.GNC_PARAMETER_COUNT < 0 || parameter_rows < 0 || g.GNC_PLAIN_ENTRIES < 0 || g.GNC_CONTRIBUTOR_COUNT < 0)
    gnc_input_error(list_unit, in, "NEGATIVE COUNT ON THE DIMENSION LINE");
  for (const auto& [flag, name] : {std::pair{g.I2Kn, "I2Kn"}, std::pair{g.ISYMGNCn, "ISYMGNCn"},
                                   std::pair{g.IFLALPHAn, "IFLALPHAn"}}) {
    if (flag != 0 && flag != 1) gnc_input_error(list_unit, in, std::string(name) + " MUST BE 0 OR 1, NOT " + std::to_string(flag));
  }
  g.GNC_PRINT_FLAG = 1;
  PARSE_NEXT_WORD(line, column, start, end, 1, integer, real, list_unit, in);
  if (word_text(line, start, end) == "NOPRINT") {
    write_record(list_unit, " LISTS OF GNC CELLS WILL NOT BE PRINTED");
    g.GNC_PRINT_FLAG = 0;
  }
  // The list holds the plain entries, the parameters' rows and room for as
  // many activated rows; its row width grows with the contributors.
  const std::int64_t capacity = static_cast<std::int64_t>(g.GNC_PLAIN_ENTRIES) + 2 * static_cast<std::int64_t>(parameter_rows);
  const std::int64_t width = 2 * static_cast<std::int64_t>(g.GNC_CONTRIBUTOR_COUNT) + 3;
  // One is added because a row number can stand one past the end: GNC_PARAMETER_START does so when
  // there are no parameter rows.
  if (capacity + 1 > std::numeric_limits<int>::max() || width > std::numeric_limits<int>::max())
    gnc_input_error(list_unit, in, "THE COUNTS OF THE DIMENSION LINE GIVE A LIST OF " + std::to_string(capacity) +
                                       " ROWS OF " + std::to_string(width) + " VALUES, MORE THAN CAN BE INDEXED");
  g.GNC_PARAMETER_START = g.GNC_PLAIN_ENTRIES + parameter_rows + 1;
  g.GNC_LIST_CAPACITY = static_cast<int>(capacity);
  const std::size_t slots = static_cast<std::size_t>(g.GNC_LIST_CAPACITY);
  const std::size_t c = static_cast<std::size_t>(g.GNC_CONTRIBUTOR_COUNT);
  g.GNC_LIST.assign(slots * (2 * c + 3), 0.0f);
  if (g.IFLALPHAn == 1) g.GNC_SATURATED_CONDUCTANCES.assign(slots * (c + 1), 0.0f);
  // Two positions per contributor, one in row n and one in row m. The symmetric form changes no
  // matrix entries and needs none.
  if (g.ISYMGNCn == 0) g.GNC_JA_POSITIONS.assign(slots * 2 * c, 0);
  if (g.I2Kn == 1) g.GNC_LAYER.assign(slots, 0);
  g.allocated = true;

  write_record(list_unit, "");
  write_record(list_unit, "");
  write_record(list_unit, std::string(" ") + edit_integer(g.GNC_PARAMETER_COUNT, 5) + " GNC parameters");
  int counter = g.GNC_PARAMETER_START;
  for (int p = 1; p <= g.GNC_PARAMETER_COUNT; ++p) {
    const int first = counter;
    int index = 0, instances = 0;
    // UPARLSTRP moves `counter` past the rows of this parameter, so counter - first is the number
    // of rows to read and the next parameter starts where this one ends.
    UPARLSTRP(counter, g.GNC_LIST_CAPACITY, in, list_unit, index, gnc_type, gnc_type, 1, instances);
    if (instances > 0) free_form_stop(list_unit, {" INSTANCES ARE NOT SUPPORTED FOR GNC"});
    read_gnc_list(counter - first, first, in, list_unit);
  }
  g.GNC_ACTIVE_ENTRIES = 0;
  write_record(list_unit, "");
  write_record(list_unit, std::string(" ") + edit_integer(g.GNC_PLAIN_ENTRIES, 6) + " GHOST NODES NOT DEFINED BY PARAMETERS");
  if (g.GNC_PLAIN_ENTRIES > 0) {
    read_gnc_list(g.GNC_PLAIN_ENTRIES, 1, in, list_unit);
    // The plain entries are counted before any activation, because substitute_parameter places its
    // rows directly after the current count.
    g.GNC_ACTIVE_ENTRIES += g.GNC_PLAIN_ENTRIES;
  }
  RESET_PARAMETER_ACTIVE_FLAGS(gnc_type);
  if (g.GNC_PARAMETER_COUNT > 0) {
    int activations = 0;
    read_list(in, {activations});
    for (int i = 0; i < activations; ++i) substitute_parameter(in, list_unit);
  }
  write_record(list_unit, "");
  write_record(list_unit, std::string(" ") + edit_integer(g.GNC_ACTIVE_ENTRIES, 6) + " GNC CELLS");

  // The hooks are set once the input has been read in full. The symmetric flag is looked up at
  // each call, so it follows the current record.
  sms_package_hooks.gnc_save_conductances = &GNC_SAVE_CONDUCTANCES;
  sms_package_hooks.gnc_solver_update = &GNC_SOLVER_UPDATE;
  sms_package_hooks.gnc_symmetric_flag = [] { return gnc_corrections.ISYMGNCn; };
}

// Asks for the matrix entries that tie each contributor to both n and m. This must happen after
// the entries are read and before IA and JA are built. Both directions are added because the
// symmetry check stops the run when a reverse entry is missing. The symmetric form works through
// the right-hand side and needs no entries.
void GNC_ADD_CONNECTIONS(SPARSEMATRIX& builder) {
  gnc_corrections_record& g = gnc_corrections;
  if (g.ISYMGNCn == 1) return;
  for (int i = 1; i <= g.GNC_ACTIVE_ENTRIES; ++i) {
    const int n = g.node_n(i), m = g.node_m(i);
    for (int j = 1; j <= g.GNC_CONTRIBUTOR_COUNT; ++j) {
      const int k = g.contributor(i, j);
      SPARSEMATRIX_ADD_CONNECTION(builder, m, k, 1);
      SPARSEMATRIX_ADD_CONNECTION(builder, k, m, 1);
      SPARSEMATRIX_ADD_CONNECTION(builder, n, k, 1);
      SPARSEMATRIX_ADD_CONNECTION(builder, k, n, 1);
    }
  }
}

// Must run once IA and JA are final and before the solve, since the stored positions are used
// directly as matrix indices. Stops when an entry's n and m are not connected.
void GNC_MAP_CONNECTIONS() {
  gnc_corrections_record& g = gnc_corrections;
  const global_connectivity_record& cn = global_connectivity;
  const int c = g.GNC_CONTRIBUTOR_COUNT;
  const int list_unit = global_dimensions.LIST_UNIT;
  for (int i = 1; i <= g.GNC_ACTIVE_ENTRIES; ++i) {
    if (gnc_connection_position(g.node_n(i), g.node_m(i)) == 0)
      gnc_input_error(list_unit, global_options.GNC_UNIT,
                      "ENTRY " + std::to_string(i) + ": NODEm " + std::to_string(g.node_m(i)) +
                          " IS NO NEIGHBOUR OF NODEn " + std::to_string(g.node_n(i)));
  }
  // Unlike gnc_connection_position, this search includes the diagonal, so a contributor that is
  // the row's own node is also found.
  const auto find = [&](int row, int column) {
    for (int k = cn.IA(row); k < cn.IA(row + 1); ++k)
      if (cn.JA(k) == column) return k;
    return 0;
  };
  if (g.ISYMGNCn == 0) {
    for (int i = 1; i <= g.GNC_ACTIVE_ENTRIES; ++i)
      for (int j = 1; j <= c; ++j) {
        g.ja_position(i, j, 1) = find(g.node_n(i), g.contributor(i, j));
        g.ja_position(i, j, 2) = find(g.node_m(i), g.contributor(i, j));
      }
  }
  if (g.I2Kn == 1) {
    for (int i = 1; i <= g.GNC_ACTIVE_ENTRIES; ++i) {
      const int n = g.node_n(i);
      // A layer holds the nodes after the last node of the layer before, up to its own last node.
      // A node beyond the grid's layers keeps layer 0.
      int layer = 0;
      for (int k = 1; k <= global_dimensions.NLAY && layer == 0; ++k)
        if (cn.LAST_NODE_IN_LAYER(k - 1) < n && n <= cn.LAST_NODE_IN_LAYER(k)) layer = k;
      g.GNC_LAYER[static_cast<std::size_t>(i - 1)] = layer;
    }
  }
  if (g.IFLALPHAn == 1) {
    for (int i = 1; i <= g.GNC_ACTIVE_ENTRIES; ++i) {
      double total = 0.0;
      for (int j = 1; j <= c + 1; ++j) {
        // The input conductances are copied to their own table first, because the factors are
        // replaced just below and GNC_SAVE_CONDUCTANCES later replaces the row's conductance.
        g.saturated_conductance(i, j) = g.value(i, c + 2 + j);
        total += widen(g.saturated_conductance(i, j));
      }
      // Passes the address of the first of c + 1 values, so an entry's saturated conductances must
      // lie next to each other in memory.
      factors_from_weights(g, i, &g.saturated_conductance(i, 1), total);
    }
  }
}

// Saves each connection's conductance from the matrix, then adds the ghost terms. The flow between
// n and m changes by x * (head n - head k) for each contributor k, where x is factor times
// conductance; the change enters rows n and m with opposite signs.
void GNC_SAVE_CONDUCTANCES() {
  gnc_corrections_record& g = gnc_corrections;
  global_cell_arrays_record& cells = global_cell_arrays;
  const global_connectivity_record& cn = global_connectivity;
  const int c = g.GNC_CONTRIBUTOR_COUNT;
  // This pass must finish before any correction is added. Entries can share matrix positions, and
  // a conductance read later could already contain another entry's terms.
  for (int i = 1; i <= g.GNC_ACTIVE_ENTRIES; ++i) {
    const int p = gnc_connection_position(g.node_n(i), g.node_m(i));
    if (p != 0) g.conductance(i) = to_single(cells.MATRIX_COEFFICIENTS(p));
  }
  for (int i = 1; i <= g.GNC_ACTIVE_ENTRIES; ++i) {
    const int n = g.node_n(i), m = g.node_m(i);
    if (cells.IBOUND(n) == 0 || cells.IBOUND(m) == 0) continue;
    const int p = gnc_connection_position(n, m);
    if (p == 0) continue;
    const double cg = widen(g.conductance(i));
    for (int j = 1; j <= c; ++j) {
      const int k = g.contributor(i, j);
      // Leaving out an inactive contributor has the same effect as giving it the head of n, so its
      // share falls back to n.
      if (cells.IBOUND(k) == 0) continue;
      double x = widen(g.factor(i, j)) * cg;
      if (g.ISYMGNCn == 0) {
        // Row n gains x at its diagonal and loses x at k; row m loses x at n and gains x at k. The
        // coefficients added to each row sum to zero, so equal heads give no correction.
        cells.MATRIX_COEFFICIENTS(cn.IA(n)) += x;
        cells.MATRIX_COEFFICIENTS(g.ja_position(i, j, 1)) -= x;
        cells.MATRIX_COEFFICIENTS(cn.TRANSPOSE_POSITION(p)) -= x;
        cells.MATRIX_COEFFICIENTS(g.ja_position(i, j, 2)) += x;
      } else {
        // The matrix stays unchanged and the term uses the current heads, so it has to be renewed
        // as they change. With factor 0.25, conductance 8 and heads 10 and 8, x is 2 and the term
        // is 4: the right-hand side of n drops by 4 and that of m rises by 4.
        x *= cells.HNEW(n) - cells.HNEW(k);
        cells.RIGHT_HAND_SIDE(n) -= x;
        cells.RIGHT_HAND_SIDE(m) += x;
      }
    }
  }
}

// Adds the part of the ghost correction that comes from relative permeability changing with head.
// The derivative belongs to the node with the higher head, so the terms go into that node's column
// in rows n and m. Equal heads count as m upstream.
void GNC_SOLVER_UPDATE() {
  gnc_corrections_record& g = gnc_corrections;
  global_cell_arrays_record& cells = global_cell_arrays;
  const global_connectivity_record& cn = global_connectivity;
  for (int i = 1; i <= g.GNC_ACTIVE_ENTRIES; ++i) {
    const int n = g.node_n(i), m = g.node_m(i);
    if (cells.IBOUND(n) == 0 || cells.IBOUND(m) == 0) continue;
    const int p = gnc_connection_position(n, m);
    if (p == 0) continue;
    const int s = cn.SYMMETRIC_INDEX(p);
    if (cn.VERT_CONNECT_INDEX(s) == 1 && global_options.CONSTANTCV == 1) continue;
    const bool upstream_n = cells.HNEW(n) > cells.HNEW(m);
    for (int j = 1; j <= g.GNC_CONTRIBUTOR_COUNT; ++j) {
      const int k = g.contributor(i, j);
      if (cells.IBOUND(k) == 0) continue;
      const double u = cn.GEOMETRIC_FACTOR(s) * CONNECTION_RELATIVE_PERMEABILITY_DERIVATIVE(s) *
                       widen(g.factor(i, j)) * (cells.HNEW(n) - cells.HNEW(k));
      if (upstream_n) {
        cells.MATRIX_COEFFICIENTS(cn.IA(n)) += u;
        if (cells.IBOUND(m) > 0) cells.MATRIX_COEFFICIENTS(cn.TRANSPOSE_POSITION(p)) -= u;
        // The right-hand side receives u times the upstream head used now, which offsets the
        // diagonal term at that head. With u = 0.5 and a head of 10, the diagonal rises by 0.5 and
        // the right-hand side by 5.
        cells.RIGHT_HAND_SIDE(n) += u * cells.HNEW(n);
        cells.RIGHT_HAND_SIDE(m) -= u * cells.HNEW(n);
      } else {
        if (cells.IBOUND(n) > 0) cells.MATRIX_COEFFICIENTS(p) += u;
        cells.MATRIX_COEFFICIENTS(cn.IA(m)) -= u;
        cells.RIGHT_HAND_SIDE(n) += u * cells.HNEW(m);
        cells.RIGHT_HAND_SIDE(m) -= u * cells.HNEW(m);
      }
    }
  }
}

// Applies the four terms of the unsymmetric form to FLOW_COEFFICIENTS with the opposite signs,
// using the saved conductances. A second call would subtract them again. The symmetric form put
// nothing in the matrix and has no stored positions, hence the early return.
void GNC_POST_SOLVE() {
  gnc_corrections_record& g = gnc_corrections;
  if (g.ISYMGNCn == 1) return;
  const global_cell_arrays_record& cells = global_cell_arrays;
  const global_connectivity_record& cn = global_connectivity;
  for (int i = 1; i <= g.GNC_ACTIVE_ENTRIES; ++i) {
    const int n = g.node_n(i), m = g.node_m(i);
    if (cells.IBOUND(n) == 0 || cells.IBOUND(m) == 0) continue;
    const int p = gnc_connection_position(n, m);
    if (p == 0) continue;
    for (int j = 1; j <= g.GNC_CONTRIBUTOR_COUNT; ++j) {
      if (cells.IBOUND(g.contributor(i, j)) == 0) continue;
      const double r = widen(g.conductance(i)) * widen(g.factor(i, j));
      FLOW_COEFFICIENTS(cn.IA(n)) -= r;
      FLOW_COEFFICIENTS(g.ja_position(i, j, 1)) += r;
      FLOW_COEFFICIENTS(cn.TRANSPOSE_POSITION(p)) += r;
      FLOW_COEFFICIENTS(g.ja_position(i, j, 2)) -= r;
    }
  }
}

namespace {

// Sa and Sh over the active contributors of an entry.
void active_sums(gnc_corrections_record& g, int i, double& sa, double& sh) {
  sa = 0.0;
  sh = 0.0;
  for (int j = 1; j <= g.GNC_CONTRIBUTOR_COUNT; ++j) {
    const int k = g.contributor(i, j);
    // An inactive contributor is left out of both sums, so sa * head n - sh remains the sum of
    // factor times head difference over the active ones.
    if (global_cell_arrays.IBOUND(k) == 0) continue;
    sa += widen(g.factor(i, j));
    sh += widen(g.factor(i, j)) * global_cell_arrays.HNEW(k);
  }
}

}  // namespace

// Corrects the flow between n and m for the ghost head and gives the reverse connection the
// opposite change, so the pair stays balanced. It reads FLOW_COEFFICIENTS, which GNC_POST_SOLVE
// changes, so that step belongs before this one.
void GNC_BUDGET() {
  gnc_corrections_record& g = gnc_corrections;
  global_cell_arrays_record& cells = global_cell_arrays;
  const global_connectivity_record& cn = global_connectivity;
  for (int i = 1; i <= g.GNC_ACTIVE_ENTRIES; ++i) {
    const int n = g.node_n(i), m = g.node_m(i);
    if (cells.IBOUND(n) == 0 || cells.IBOUND(m) == 0) continue;
    double sa = 0.0, sh = 0.0;
    active_sums(g, i, sa, sh);
    // With one active factor of 0.25 and heads 10 at n and 8 at the contributor, this is 0.25 * 10
    // - 2 = 0.5, the amount by which the ghost head lies below n's.
    const double gsum = sa * cells.HNEW(n) - sh;
    for (int q = cn.IA(n) + 1; q < cn.IA(n + 1); ++q) {
      if (cn.JA(q) != m) continue;
      const double flow = FLOW_COEFFICIENTS(q) * gsum;
      cells.CONNECTION_FLOW(q) -= flow;
      cells.CONNECTION_FLOW(cn.TRANSPOSE_POSITION(q)) += flow;
    }
  }
}

// Puts the ghost correction into WORK_BUFFER for entries where n or m has a negative IBOUND. It
// uses the conductance saved in the entry, so GNC_SAVE_CONDUCTANCES must have run for the current
// solution.
void GNC_CONSTANT_HEAD_FLOWS() {
  gnc_corrections_record& g = gnc_corrections;
  global_cell_arrays_record& cells = global_cell_arrays;
  for (int i = 1; i <= g.GNC_ACTIVE_ENTRIES; ++i) {
    const int n = g.node_n(i), m = g.node_m(i);
    if (cells.IBOUND(n) >= 0 && cells.IBOUND(m) >= 0) continue;
    double sa = 0.0, sh = 0.0;
    active_sums(g, i, sa, sh);
    const double o = widen(g.conductance(i)) * (sa * cells.HNEW(n) - sh);
    // The sum is formed in double precision and rounded once when stored in the single-precision
    // buffer.
    cells.WORK_BUFFER(n) = to_single(widen(cells.WORK_BUFFER(n)) - o);
    cells.WORK_BUFFER(m) = to_single(widen(cells.WORK_BUFFER(m)) + o);
  }
}

// Resets the record and clears the hooks together, so the solver is not left calling into an
// emptied list. GNC_ALLOCATE_READ also calls it first, so it must work when nothing has been read.
void GNC_DEALLOCATE() {
  gnc_corrections = gnc_corrections_record{};
  sms_package_hooks.gnc_save_conductances = nullptr;
  sms_package_hooks.gnc_solver_update = nullptr;
  sms_package_hooks.gnc_symmetric_flag = nullptr;
}

}  // namespace sim
