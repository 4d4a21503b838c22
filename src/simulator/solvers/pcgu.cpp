/*
 * Sets up and runs a preconditioned conjugate-gradient or BiCGSTAB solve of a sparse system.
 * PCGU7AR reads or presets the settings, checks them, sizes every work array and builds the
 * orderings, and must run before PCGU_SOLVE. Each solve then scales, renumbers, preconditions and
 * iterates, and undoes the renumbering and scaling in reverse order before it hands back the
 * unknowns. One heap-allocated state holds options and arrays between calls; the grid slots and
 * the current pointer only refer to it, so releasing it must clear them too.
 */
#include "simulator/solvers/pcgu.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/solvers/orderings.h"
#include "simulator/solvers/pcgu_kernels.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

// The one state a run creates, and the references to it.
std::unique_ptr<pcgu_state> owned_state;
// Borrowed from owned_state and null until set-up; PCGU_SOLVE works on whatever this points to.
pcgu_state* current_state = nullptr;
pcgu_state* grid_slots[PCGU_GRID_SLOT_COUNT] = {};

// Returns the slot by reference, so that saving and restoring share one range check. Grid 1 is
// element 0; a number outside the range stops the run before the array is touched.
pcgu_state*& slot(int grid) {
  if (grid < 1 || grid > PCGU_GRID_SLOT_COUNT)
    STOP_WITH_MESSAGE("PCGU: GRID NUMBER " + std::to_string(grid) +
                      " IS OUTSIDE 1 TO 10 (INTERNAL ERROR)");
  return grid_slots[grid - 1];
}

// Settings constants of the presets and the missing relaxation word, single
// precision as the settings are.
constexpr float PRESET_RESIDUAL_CLOSURE = 0.1f;
constexpr float DEFAULT_RELAXATION = 0.97f;

// The stop of a settings check: its text on the list file, then the stop.
[[noreturn]] void settings_stop(int list_unit, const std::string& text) {
  // The text goes to the list file only when that unit is open, since a settings error can come up
  // without one; the stop follows in either case.
  if (unit_is_open(list_unit)) write_record(list_unit, text);
  STOP_WITH_MESSAGE(text);
}

// Pads with blanks, or cuts, to exactly `width` characters, so the echoed names fill a fixed
// column.
std::string fixed_width(const char* name, std::size_t width) {
  std::string text(name);
  text.resize(width, ' ');
  return text;
}

// The options index the name tables directly: the accelerator from 1, the others from 0. PCGU7AR
// therefore calls this only after it has raised negative values to 0 and stopped on those too
// large; an unchecked value would read past a table.
void echo_settings(int iout, const pcgu_options& o, int mxiter, int iter1) {
  static const char* const accelerators[] = {"CG", "BCGS"};
  static const char* const preconditioners[] = {"NONE", "JACOBI", "INCOMPLETE LU",
                                                "MOD. INCOMPLETE LU"};
  static const char* const scalings[] = {"NO SCALING", "SYMMETRIC SCALING", "L2 NORM SCALING"};
  static const char* const orderings[] = {"ORIGINAL ORDERING", "RCM ORDERING",
                                          "MINIMUM DEGREE ORDERING"};
  write_formatted(iout, "(1X,/14X,'SOLUTION BY THE CONJUGATE-GRADIENT METHOD',/1X,66('-'))", {});
  write_formatted(iout, "(1X,'MAXIMUM OF ',I6,' CALLS OF SOLUTION ROUTINE')", {mxiter});
  write_formatted(iout,
                  "(1X,'MAXIMUM OF ',I6,' INTERNAL ITERATIONS PER CALL TO SOLUTION ROUTINE')",
                  {iter1});
  std::string accelerator = fixed_width(accelerators[o.LINEAR_ACCELERATION - 1], 10);
  std::string preconditioner = fixed_width(preconditioners[o.IPC], 20);
  std::string scaling = fixed_width(scalings[o.ISCL], 20);
  std::string ordering = fixed_width(orderings[o.IORD], 25);
  write_formatted(iout, "(1X,'LINEAR ACCELERATION METHOD            =',1X,A)", {accelerator});
  write_formatted(iout, "(1X,'MATRIX PRECONDITIONING TYPE           =',1X,A)", {preconditioner});
  write_formatted(iout, "(1X,'MATRIX SCALING APPROACH               =',1X,A)", {scaling});
  write_formatted(iout, "(1X,'MATRIX REORDERING APPROACH            =',1X,A)", {ordering});
  write_formatted(iout, "(1X,'HEAD CHANGE CRITERION FOR CLOSURE     =',G15.5)", {o.HEAD_CLOSURE});
  write_formatted(iout, "(1X,'RESIDUAL CHANGE CRITERION FOR CLOSURE =',G15.5)",
                  {o.RESIDUAL_CLOSURE});
  write_formatted(iout, "(1X,'RELAXATION FACTOR                     =',G15.5)", {o.RELAXPCGU});
  write_formatted(iout, "('  ONLY USED WITH MILU0 PRECONDITIONER',//)", {});
}

// Prints both directions of the ordering in blocks of six columns. With 8 equations the blocks
// cover 1 to 6 and 7 to 8, the last one being cut by the minimum with neqs.
void list_ordering(int iout, int neqs, const std::vector<int>& permutation,
                   const std::vector<int>& inverse) {
  for (int j0 = 1; j0 <= neqs; j0 += 6) {
    int j1 = std::min(neqs, j0 + 5);
    std::vector<int> original, index, node;
    for (int j = j0; j <= j1; ++j) {
      original.push_back(j);
      index.push_back(permutation[static_cast<std::size_t>(j - 1)]);
      node.push_back(inverse[static_cast<std::size_t>(j - 1)]);
    }
    write_formatted_values(iout, "(1X,A20,1X,6(I6,1X))", original, {"ORIGINAL NODE      :"});
    write_formatted(iout, "(1X,20('-'),1X,6(6('-'),1X))", {});
    write_formatted_values(iout, "(1X,A20,1X,6(I6,1X))", index, {"REORDERED INDEX    :"});
    write_formatted_values(iout, "(1X,A20,1X,6(I6,1X))", node, {"REORDERED NODE     :"});
    write_formatted(iout, "(1X,62('-'),/)", {});
  }
}

// Reads the settings line's words into the options (no preset).
void parse_settings(std::string& line, int in, int iout, pcgu_options& o) {
  int column = 1, start = 0, end = 0, integer = 0;
  float real = 0.0f;
  PARSE_NEXT_WORD(line, column, start, end, 1, integer, real, iout, in);
  std::string word = word_text(line, start, end);
  // Only the first four characters decide, padded with blanks: "CG" becomes "CG  " and matches,
  // "BCGSTAB" is cut to "BCGS" and matches, while "CGX" matches neither and is tried as an
  // integer.
  std::string key = word.substr(0, std::min<std::size_t>(4, word.size()));
  key.resize(4, ' ');
  if (key == "CG  " || key == "BCGS") {
    o.LINEAR_ACCELERATION = key == "CG  " ? 1 : 2;
    PARSE_NEXT_WORD(line, column, start, end, 2, o.IPC, real, iout, in);
  } else {
    // Without an accelerator word the first word is itself IPC and conjugate gradients are taken.
    // The words after it keep the same order in both layouts, so parsing goes on from the same
    // column.
    o.LINEAR_ACCELERATION = 1;
    std::int32_t value = 0;
    bool blank = key.find_first_not_of(' ') == std::string::npos;
    if (blank || !parse_integer_field(key, value)) {
      std::string shown = blank ? std::string() : word.substr(0, word.find_last_not_of(' ') + 1);
      settings_stop(iout, blank ? "PCGU7AR: THE SETTINGS LINE ON " + describe_unit(in) +
                                      " IS EMPTY; IT MUST BEGIN WITH CG, BCGS OR AN INTEGER IPC"
                                : "PCGU7AR: FIRST WORD \"" + shown + "\" OF THE SETTINGS LINE ON " +
                                      describe_unit(in) + " IS NEITHER CG, BCGS NOR AN INTEGER IPC");
    }
    o.IPC = value;
  }
  PARSE_NEXT_WORD(line, column, start, end, 2, o.ISCL, real, iout, in);
  PARSE_NEXT_WORD(line, column, start, end, 2, o.IORD, real, iout, in);
  PARSE_NEXT_WORD(line, column, start, end, 3, integer, o.RESIDUAL_CLOSURE, iout, in);
  // Only the modified incomplete LU reads a relaxation word; for the other preconditioners the
  // factor is 0 and further text on the line is not looked at.
  if (o.IPC == 3) {
    const int L = static_cast<int>(line.size());
    float relax = 0.0f;
    PARSE_NEXT_WORD(line, column, start, end, 3, integer, relax, -1, in);
    // A search that ends with both positions at the line's length found no word. That case, or an
    // E in the line's last character, selects the default factor instead of the parsed value.
    bool no_word = start == L && end == L;
    bool not_a_number = line[static_cast<std::size_t>(L - 1)] == 'E';
    o.RELAXPCGU = no_word || not_a_number ? DEFAULT_RELAXATION : relax;
  } else {
    o.RELAXPCGU = 0.0f;
  }
}

// Clears every slot and the current pointer that refer to the state before destroying it; in the
// other order they would dangle. Without a state this does nothing harmful, as only null pointers
// match.
void release_state() {
  pcgu_state* old = owned_state.get();
  for (pcgu_state*& s : grid_slots)
    if (s == old) s = nullptr;
  if (current_state == old) current_state = nullptr;
  owned_state.reset();
}

}  // namespace

// Gives the vectors a number from 1 to 5, so that set-up can size them in one loop. The reference
// is to the member itself, not a copy.
std::vector<double>& pcgu_work::CG_WORK(int k) {
  switch (k) {
    case 1: return SOLUTION;
    case 2: return RESIDUAL;
    case 3: return SEARCH_DIRECTION;
    case 4: return PRECONDITIONED_RESIDUAL;
    case 5: return ACCELERATOR_WORK;
    default: STOP_WITH_MESSAGE("PCGU: CG WORK VECTOR " + std::to_string(k) + " DOES NOT EXIST");
  }
}

std::vector<double>& pcgu_work::BCGS_WORK(int k) {
  switch (k) {
    case 1: return BCGS_SHADOW_RESIDUAL;
    case 2: return BCGS_PRECONDITIONED_DIRECTION;
    case 3: return BCGS_DIRECTION_PRODUCT;
    case 4: return BCGS_PRECONDITIONED_INTERMEDIATE;
    case 5: return BCGS_INTERMEDIATE_PRODUCT;
    default: STOP_WITH_MESSAGE("PCGU: BCGS WORK VECTOR " + std::to_string(k) + " DOES NOT EXIST");
  }
}

pcgu_state* pcgu_current_state() { return current_state; }
pcgu_state* pcgu_grid_slot(int grid) { return slot(grid); }

// Stores the pointer alone: slots of several grids can share one state, and a change made through
// one shows in all of them.
void PCGU_SAVE_POINTERS(int grid) { slot(grid) = current_state; }
void PCGU_RESTORE_POINTERS(int grid) { current_state = slot(grid); }

// Does nothing when no state was set up, so a second call is harmless. Afterwards the current
// pointer is null and PCGU_SOLVE stops until PCGU7AR runs again.
void PCGU_DEALLOCATE() {
  if (grid_slots[0] == nullptr && !owned_state) return;
  PCGU_RESTORE_POINTERS(1);
  release_state();
}

// Builds a layout whose first n cells of pc_index locate each row's upper part and whose cells
// from n + 1 hold the sorted off-diagonal columns. For rows {1,2}, {2,1,3}, {3,2} with n = 3 and m
// = 7, pc_row_start becomes 4, 5, 7, 8 and pc_index 4, 6, 8, 2, 1, 3, 2. Each row must hold its
// diagonal exactly once, so that n plus the off-diagonals equals m. All stored positions and
// columns are 1-based.
void PCGU_PRECONDITIONER_STRUCTURE(int n, int m, std::span<const int> row_start,
                                   std::span<const int> columns, std::span<int> pc_row_start,
                                   std::span<int> pc_index, std::span<int> work) {
  if (n < 1) {
    // An empty system still gets its closing row start, so pc_row_start needs one element even
    // then.
    if (n == 0) pc_row_start[0] = m + 1;
    return;
  }
  for (int i = 0; i < n; ++i) work[i] = 0;
  int next = n + 1;
  for (int r = 1; r <= n; ++r) {
    pc_row_start[r - 1] = next;
    int first = next;
    for (int k = row_start[r - 1]; k < row_start[r]; ++k) {
      int c = columns[k - 1];
      // The diagonal is left out because its place in the layout is implied by the row number.
      if (c == r) continue;
      work[c - 1] = k;
      pc_index[next - 1] = c;
      ++next;
    }
    // Each row's columns are sorted where they stand.
    PCGU_SORT_INTEGERS(next - first, pc_index.subspan(static_cast<std::size_t>(first - 1)));
  }
  pc_row_start[n] = m + 1;
  for (int r = 1; r <= n; ++r) {
    int end = pc_row_start[r];
    // Starts from the row's end, which stands when no column exceeds r: a loop from there to the
    // end is then empty. In the example above row 3 has only column 2 and keeps 8. Stopping at the
    // first larger column relies on the sort.
    pc_index[r - 1] = end;
    for (int k = pc_row_start[r - 1]; k < end; ++k)
      if (pc_index[k - 1] > r) {
        pc_index[r - 1] = k;
        break;
      }
  }
}

// Replaces any earlier state, so references into the old one are invalid after the call. The order
// matters: settings are checked before they are echoed or used for sizes, and the arrays exist
// before the structure and orderings are written into them. The chosen accelerator goes back to
// the caller, 1 for CG and 2 for BiCGSTAB.
void PCGU7AR(int input_unit, int NJA, int NEQS, int MXITER, double HICLOSE, int ITER1,
             int IPRSMS, int preset, int& accelerator) {
  release_state();
  owned_state = std::make_unique<pcgu_state>();
  current_state = owned_state.get();
  pcgu_options& o = owned_state->options;
  pcgu_work& w = owned_state->work;
  const int iout = global_dimensions.LIST_UNIT;

  o.LINEAR_ACCELERATION = 0;
  o.ENTRY_COUNT = NJA;
  o.EQUATION_COUNT = NEQS;
  o.HEAD_CLOSURE = static_cast<float>(HICLOSE);
  o.MAX_INNER_ITERATIONS = ITER1;

  write_formatted(iout,
                  "(1X,/1X,'PCGU -- UNSTRUCTURED CONJUGATE-GRADIENT SOLUTION',"
                  "' PACKAGE, VERSION 7.02, 08/13/2013')",
                  {});

  std::string line(200, ' ');
  // The line is read with a preset too, and then ignored, so the input stays positioned after it.
  READ_LINE_SKIP_COMMENTS(input_unit, iout, line);
  if (preset == 0) {
    parse_settings(line, input_unit, iout, o);
    check_value("PCGU", PCGU_RESIDUAL_CLOSURE, static_cast<double>(o.RESIDUAL_CLOSURE), "THE SETTINGS LINE");
  } else {
    // Preset 1 takes CG with incomplete LU; any other nonzero preset takes BiCGSTAB with the
    // modified form and the default relaxation. Neither scales nor reorders, so both pass the
    // scaling check below.
    bool simple = preset == 1;
    o.LINEAR_ACCELERATION = simple ? 1 : 2;
    o.IPC = simple ? 2 : 3;
    o.ISCL = 0;
    o.IORD = 0;
    o.RESIDUAL_CLOSURE = PRESET_RESIDUAL_CLOSURE;
    o.RELAXPCGU = simple ? 0.0f : DEFAULT_RELAXATION;
  }

  // Negative choices count as 0, which means none, while values above the range stop the run.
  if (o.IPC < 0) o.IPC = 0;
  accelerator = o.LINEAR_ACCELERATION;
  if (o.IPC > 3) settings_stop(iout, "PCGU7AR: IPC  MUST BE .LE. 3");
  if (o.ISCL < 0) o.ISCL = 0;
  if (o.ISCL > 2) settings_stop(iout, "PCGU7AR: ISCL MUST BE .LE. 2");
  if (o.IORD < 0) o.IORD = 0;
  if (o.IORD > 2) settings_stop(iout, "PCGU7AR: IORD MUST BE .LE. 2");
  if (o.RELAXPCGU < 0.0f) settings_stop(iout, "PCGU7AR: RELAXPCGU MUST BE .GE. 0.0");
  if (o.RELAXPCGU > 1.0f) settings_stop(iout, "PCGU7AR: RELAXPCGU MUST BE .LE. 1.0");

  echo_settings(iout, o, MXITER, ITER1);

  if ((o.IPC == 2 || o.IPC == 3) && o.IORD != 0 && o.ISCL == 0) {
    write_formatted(iout,
                    "(//,/1X,'PCGU DATA INPUT ERROR:',"
                    "/2X,'SCALING MUST BE USED (ISCL.GT.0) IF USING',"
                    "/2X,'THE ILU0 OR MILU0 PRECONDITIONERS (IPC.EQ.2 OR',"
                    "/2X,'IPC.EQ.3) WITH MATRIX REORDERING (IORD.GT.0)')",
                    {});
    STOP_WITH_MESSAGE("SCALING MUST BE USED FOR ILU0 AND MILU0 WITH REORDERING");
  }

  // The structure and the orderings are built from the model's IA and JA,
  // which must describe the system the caller sizes.
  if ((o.IPC >= 2 || o.IORD > 0) &&
      (global_connectivity.IA.size() != static_cast<std::size_t>(std::max(NEQS, 0)) + 1 ||
       global_connectivity.JA.size() != static_cast<std::size_t>(std::max(NJA, 0))))
    STOP_WITH_MESSAGE("PCGU7AR: IA AND JA DO NOT HOLD " + std::to_string(NEQS) +
                      " EQUATIONS AND " + std::to_string(NJA) + " ENTRIES (INTERNAL ERROR)");

  // Sizes: arrays the settings do not need get one element.
  const std::size_t n = static_cast<std::size_t>(std::max(NEQS, 0));
  const std::size_t e = static_cast<std::size_t>(std::max(NJA, 0));
  o.INNER_ITERATION_COUNT = 0;
  const bool ilu = o.IPC == 2 || o.IPC == 3;
  // An array size of 1 stands for "not needed", which keeps the spans and references handed on
  // non-empty. Only the incomplete LU forms need a structure; Jacobi needs just values.
  o.PRECONDITIONER_ROW_COUNT = ilu ? NEQS : 1;
  o.PRECONDITIONER_INDEX_SIZE = ilu ? NJA : 1;
  o.PRECONDITIONER_VALUE_SIZE = o.IPC == 0 ? 1 : NJA;
  // BiCGSTAB runs whenever it is chosen and for every transport solve, which
  // switches a conjugate-gradient set-up to it.
  const bool bcgs = o.LINEAR_ACCELERATION == 2 || global_options.TRANSPORT_FLAG > 0;
  // PCGU_SOLVE compares this size with the equation count before it lets BiCGSTAB run.
  o.BCGS_VECTOR_SIZE = bcgs ? NEQS : 1;
  const std::size_t scaled = o.ISCL > 0 ? n : 1;
  const std::size_t reordered = o.IORD > 0 ? n : 1;
  const std::size_t reordered_entries = o.IORD > 0 ? e : 1;
  const std::size_t pc_rows = static_cast<std::size_t>(std::max(o.PRECONDITIONER_ROW_COUNT, 0));

  w.ROW_SCALE.assign(scaled, 1.0);
  w.COLUMN_SCALE.assign(scaled, 1.0);
  w.PRECONDITIONER_ROW_START.assign(pc_rows + 1, 0);
  w.PRECONDITIONER_COLUMNS.assign(static_cast<std::size_t>(std::max(o.PRECONDITIONER_INDEX_SIZE, 0)), 0);
  w.PRECONDITIONER_VALUES.assign(static_cast<std::size_t>(std::max(o.PRECONDITIONER_VALUE_SIZE, 0)), 0.0);
  w.PRECONDITIONER_FLAGS.assign(pc_rows, 0);
  w.PRECONDITIONER_WORK.assign(pc_rows, 0.0);
  if (ilu)
    PCGU_PRECONDITIONER_STRUCTURE(NEQS, NJA, global_connectivity.IA.span(),
                                  global_connectivity.JA.span(), w.PRECONDITIONER_ROW_START,
                                  w.PRECONDITIONER_COLUMNS, w.PRECONDITIONER_FLAGS);
  // The structure routine used the flags as scratch and left entry positions in them, so they are
  // set back to 0.
  std::fill(w.PRECONDITIONER_FLAGS.begin(), w.PRECONDITIONER_FLAGS.end(), 0);
  w.ORDER_LIST.assign(reordered, 0);
  w.ORDER_INVERSE.assign(reordered, 0);
  w.REORDERED_ROW_START.assign(reordered + 1, 0);
  w.REORDERED_COLUMNS.assign(reordered_entries, 0);
  w.REORDERED_MATRIX.assign(reordered_entries, 0.0);
  for (int k = 1; k <= 5; ++k) w.CG_WORK(k).assign(n, 0.0);
  for (int k = 1; k <= 5; ++k) w.BCGS_WORK(k).assign(static_cast<std::size_t>(std::max(o.BCGS_VECTOR_SIZE, 0)), 0.0);

  if (o.IORD != 0 && NEQS > 0) {
    std::vector<int>& permutation = w.PERMUTATION();
    // Scratch for either ordering: the node flags of RCM, or the inverse permutation of minimum
    // degree. It is dropped afterwards, since the loop below derives the inverse for both.
    std::vector<int> first(n, 0);
    if (o.IORD == 1) {
      std::vector<int> second(n + 1, 0);
      XMD_RCM_ORDER(NEQS, NJA, global_connectivity.IA.span(), global_connectivity.JA.span(),
                    permutation, first, second);
    } else {
      const int w_length = minimum_degree_workspace_length(NEQS, NJA);
      std::vector<int> workspace(static_cast<std::size_t>(w_length), 0);
      int flag = 0;
      XMD_MINIMUM_DEGREE_ORDER(global_connectivity.IA.span(), global_connectivity.JA.span(),
                               permutation, first, workspace, NEQS, NJA, w_length, flag);
      // With a nonzero flag the permutation is undefined, and inverting it would index with
      // meaningless values.
      if (flag != 0) STOP_WITH_MESSAGE("ERROR CREATING MINIMUM DEGREE ORDERPERMUTATION ");
    }
    // Turns "node at position p" into "position of node". A permutation of 3, 1, 2 gives
    // ORDER_LIST 2, 3, 1: node 3 comes first, node 1 second, node 2 third.
    for (int p = 1; p <= NEQS; ++p)
      w.ORDER_LIST[static_cast<std::size_t>(permutation[static_cast<std::size_t>(p - 1)] - 1)] = p;
    if (IPRSMS == 2) list_ordering(iout, NEQS, w.PERMUTATION(), w.INVERSE_PERMUTATION());
  }

  PCGU_SAVE_POINTERS(1);
}

// Solves for x from the start values in x. The matrix and right-hand side are scaled, and b also
// renumbered, in the caller's own arrays, so every early change has its counterpart after the
// iteration; a return added in between would leave them altered. The system must have the size and
// entry pattern given at set-up.
void PCGU_SOLVE(std::span<double> values, std::span<double> b, std::span<double> x,
                std::span<const int> ia, std::span<const int> ja, int& convergence_flag,
                int& inner_iteration_count, int list_unit) {
  if (current_state == nullptr)
    STOP_WITH_MESSAGE("PCGU_SOLVE: THE PCGU SOLVER WAS NOT SET UP (INTERNAL ERROR)");
  pcgu_state& s = *current_state;
  pcgu_options& o = s.options;
  pcgu_work& w = s.work;
  const int n = o.EQUATION_COUNT;
  // The accelerator can be switched to BiCGSTAB after set-up, whose vectors hold one element if it
  // was not foreseen; going on would write past them.
  if (o.LINEAR_ACCELERATION == 2 && o.BCGS_VECTOR_SIZE < n)
    STOP_WITH_MESSAGE("PCGU_SOLVE: BICGSTAB WORK VECTORS HOLD " +
                      std::to_string(o.BCGS_VECTOR_SIZE) + " OF " + std::to_string(n) +
                      " ENTRIES (INTERNAL ERROR)");

  for (int i = 0; i < n; ++i) w.SOLUTION[i] = x[i];
  if (o.ISCL > 0)
    PCGU_SCALE(0, o.ISCL, n, ia, ja, values, w.SOLUTION, b, w.ROW_SCALE, w.COLUMN_SCALE);
  const bool renumber = o.IORD > 0;
  const bool ilu = o.IPC == 2 || o.IPC == 3;
  // BiCGSTAB measures in the caller's scale with each equation's own row
  // factor, so the factors travel with the equations while renumbered.
  const bool scale_travels = renumber && o.ISCL > 0 && o.LINEAR_ACCELERATION == 2;
  // Without renumbering the solve views the caller's arrays directly and copies nothing, so these
  // views are valid only while those arrays live.
  if (!renumber) {
    w.SOLVE_MATRIX = values;
    w.SOLVE_ROW_START = ia;
    w.SOLVE_COLUMNS = ja;
  } else {
    // Rows are moved into separate arrays, which leaves the caller's matrix in its own order; the
    // columns are then renumbered in place there.
    PCGU_PERMUTE_ROWS(n, values, ja, ia, w.REORDERED_MATRIX, w.REORDERED_COLUMNS,
                      w.REORDERED_ROW_START, w.ORDER_LIST, 1);
    PCGU_PERMUTE_COLUMNS(n, w.REORDERED_MATRIX, w.REORDERED_COLUMNS, w.REORDERED_ROW_START,
                         w.REORDERED_MATRIX, w.REORDERED_COLUMNS, w.REORDERED_ROW_START,
                         w.ORDER_LIST, 0);
    w.SOLVE_MATRIX = w.REORDERED_MATRIX;
    w.SOLVE_ROW_START = w.REORDERED_ROW_START;
    w.SOLVE_COLUMNS = w.REORDERED_COLUMNS;
    PCGU_PERMUTE_VECTOR(n, w.SOLUTION, w.ORDER_LIST);
    PCGU_PERMUTE_VECTOR(n, b, w.ORDER_LIST);
    if (scale_travels) PCGU_PERMUTE_VECTOR(n, w.ROW_SCALE, w.ORDER_LIST);
    // The structure from set-up describes the original numbering, so the factorization needs it
    // rebuilt for the renumbered columns.
    if (ilu)
      PCGU_PRECONDITIONER_STRUCTURE(n, o.ENTRY_COUNT, w.REORDERED_ROW_START, w.REORDERED_COLUMNS,
                                    w.PRECONDITIONER_ROW_START, w.PRECONDITIONER_COLUMNS,
                                    w.PRECONDITIONER_FLAGS);
  }

  // Comes after scaling and renumbering because the preconditioner must belong to the very matrix
  // that the accelerator multiplies with; it is computed anew at each call.
  SPCGU_PCU(list_unit, n, o.IPC, o.RELAXPCGU, w.SOLVE_MATRIX, w.SOLVE_ROW_START, w.SOLVE_COLUMNS,
            w.PRECONDITIONER_VALUES, w.PRECONDITIONER_ROW_START, w.PRECONDITIONER_COLUMNS,
            w.PRECONDITIONER_FLAGS, w.PRECONDITIONER_WORK);

  convergence_flag = 0;
  for (int i = 0; i < n; ++i) {
    w.RESIDUAL[i] = 0.0;
    w.SEARCH_DIRECTION[i] = 0.0;
    w.ACCELERATOR_WORK[i] = 0.0;
    w.PRECONDITIONED_RESIDUAL[i] = 0.0;
  }
  // RESIDUAL first receives the product of matrix and start values, and the loop below turns it
  // into b minus that product.
  PCGU_MATRIX_VECTOR(n, w.SOLVE_MATRIX, w.SOLUTION, w.RESIDUAL, w.SOLVE_ROW_START,
                     w.SOLVE_COLUMNS);
  double rmax = 0.0;
  for (int i = 0; i < n; ++i) {
    w.RESIDUAL[i] = b[i] - w.RESIDUAL[i];
    // std::max keeps the old maximum when compared with NaN, so rmax does not reveal such a
    // residual; callers have to test the system beforehand.
    rmax = std::max(rmax, std::abs(w.RESIDUAL[i]));
  }
  // Start values that satisfy the system exactly leave nothing to reduce, so no inner iterations
  // are allowed. The accelerator is still called and receives the convergence flag.
  int limit = rmax == 0.0 ? 0 : o.MAX_INNER_ITERATIONS;
  int count = 0;
  if (o.LINEAR_ACCELERATION == 1) PCGU_CG(s, convergence_flag, limit, count);
  else if (o.LINEAR_ACCELERATION == 2) PCGU_BCGS(s, convergence_flag, limit, count);

  // Renumbering is undone before scaling, because the unscaling below uses the caller's ia and ja
  // and so expects unknowns, right-hand side and row factors in the original order.
  if (renumber) {
    PCGU_PERMUTE_VECTOR(n, w.SOLUTION, w.ORDER_INVERSE);
    PCGU_PERMUTE_VECTOR(n, b, w.ORDER_INVERSE);
    if (scale_travels) PCGU_PERMUTE_VECTOR(n, w.ROW_SCALE, w.ORDER_INVERSE);
  }
  // The leading 1 asks for the reverse of the scaling done with 0 above, returning values and b to
  // the caller's scale along with the solution.
  if (o.ISCL > 0)
    PCGU_SCALE(1, o.ISCL, n, ia, ja, values, w.SOLUTION, b, w.ROW_SCALE, w.COLUMN_SCALE);
  for (int i = 0; i < n; ++i) x[i] = w.SOLUTION[i];
  inner_iteration_count = count;
  o.INNER_ITERATION_COUNT = count;
}

}  // namespace sim
