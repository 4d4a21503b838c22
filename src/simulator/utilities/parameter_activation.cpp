/*
 * Turns named parameters, held in the shared named_parameter_table, into model input. Activation
 * reads a parameter line, finds the slot, checks its type and instance, and records the chosen
 * instance in active_instance. Array routines then add value times multiplier for the cells that
 * the parameter's clusters name on one layer, while list routines copy and scale the parameter's
 * rows or hand back their range. active_instance links the steps: activation refuses a slot where
 * it is already above zero, so the flags of a type must be reset before its parameters are
 * activated again. Separate routines check that clusters cover the boundary cells and look a
 * parameter up by name without activating it.
 */
#include "simulator/utilities/parameter_activation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/core/mult_zone_arrays.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_printers.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/list_readers.h"
#include "simulator/utilities/parameter_input.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"
#include "simulator/utilities/stop_report.h"

namespace sim {

namespace {

// The routine on whose behalf a parameter line is activated: it decides the
// echo, the look-up and the wording of the messages.
enum class activation_routine { array_sub2, list_sub, list_loc };

const char* routine_name(activation_routine r) {
  switch (r) {
    case activation_routine::array_sub2: return "UPARARRSUB2";
    case activation_routine::list_sub: return "UPARLSTSUB";
    case activation_routine::list_loc: return "UPARLSTLOC";
  }
  // Reached only if r holds a value that is none of the three enumerators; the function must still
  // return a string.
  return "";
}

// A parameter line activated: the slot, and the line with the column after
// the words taken (UPARARRSUB2 reads a print code from it).
struct activated_line {
  // Position in the table, counted from 1; 0 means the name has not been found.
  int index = 0;
  std::string line;
  // Where the next word search begins, counted from 1. Each parsed word moves it on.
  int column = 1;
};

// Ends the run, so callers can go on as if the types agree. The first message line gives the type
// the slot was defined with, the second the type the package asked for.
[[noreturn]] void type_conflict(const parameter_slot& s, std::string_view package,
                                std::string_view type, int list_unit) {
  report_records()
      .add("(1X,A)", {"Parameter type conflict:"})
      .add("(1X,'Named parameter:',A,' was defined as type:',A)", {s.name, trim_name(s.type)})
      .add("(1X,'However, this parameter is used in the ',A,' file, so it should be type:',A)", {package, trim_name(type)})
      .stop(list_unit);
}

// Activation steps 1 to 7 of one parameter line.
// `caller` names the routine in the messages when it is not one of these
// (packages with an activation routine of their own).
activated_line activate_parameter(activation_routine routine, int input_unit, int list_unit,
                                  std::string_view package, std::string_view type,
                                  std::string_view caller = {}) {
  // A given caller replaces the routine's own name in the table check and in the message about a
  // second activation; the echo and look-up still follow `routine`.
  const std::string caller_name(caller.empty() ? std::string_view(routine_name(routine)) : caller);
  require_parameter_table(list_unit, caller_name);
  named_parameter_table_record& t = named_parameter_table;
  activated_line a;
  read_parameter_line(input_unit, a.line, list_unit, "A PARAMETER NAME");
  int start = 0, end = 0, integer = 0;
  float real = 0.0f;
  // Each call takes one more word and advances a.column, so the order of calls decides what a word
  // means: parameter name first, then the instance name if the parameter has instances.
  auto next_word = [&](int mode) {
    PARSE_NEXT_WORD(a.line, a.column, start, end, mode, integer, real, list_unit, input_unit);
    return word_text(a.line, start, end);
  };

  const std::string name = next_word(0);
  if (routine == activation_routine::list_sub) write_record(list_unit, "");
  write_formatted(list_unit, "(1X,'Parameter:  ',A)", {name});
  if (trim_name(name).empty()) {
    report_records()
        .add_list({" Blank parameter name in the ", package, " file."})
        .stop(list_unit);
  }

  // Names are compared through parameter_key on both sides, never as raw text, so the typed name
  // and the stored name are brought to the same form first.
  const std::string key = parameter_key(name);
  // The second bound keeps the search inside the table even if the count exceeds MXPAR.
  for (int i = 1; i <= t.PARAMETER_COUNT && i <= MXPAR; ++i) {
    const std::string& slot_name = t.slot(i).name;
    // For array parameters the first blank slot ends the search, so a name stored after a gap is
    // reported as undefined; the list routines search on past it.
    if (routine == activation_routine::array_sub2 && trim_name(slot_name).empty()) break;
    if (parameter_key(slot_name) == key) {
      a.index = i;
      break;
    }
  }
  if (a.index == 0) {
    report_records report;
    if (routine == activation_routine::array_sub2) {
      report.add("(1X,'Error in ',A,' file:')", {package});
      report.add("(1X,A)", {"The above parameter must be defined prior to its use"});
    } else {
      report.add_list({" The ", package, " file specifies an undefined parameter:", name});
    }
    report.stop(list_unit);
  }

  parameter_slot& s = t.slot(a.index);
  if (!same_parameter_type(s.type, type)) type_conflict(s, package, type, list_unit);

  // A parameter without instances is marked with 1, because active_instance must be above zero to
  // count as active.
  int instance = 1;
  // The instance word is taken only when the parameter has instances. Otherwise the word after the
  // name stays unread, and UPARARRSUB2 can take it as the print code.
  if (s.instance_count >= 1) {
    const std::string instance_name = next_word(0);
    if (trim_name(instance_name).empty()) {
      report_records()
          .add("")
          .add("(1X,'Blank instance name in the ',A,' file for parameter ',A)", {package, trim_name(s.name)})
          .stop(list_unit);
    }
    write_formatted(list_unit, "(3X,'Instance:  ',A)", {instance_name});
    const std::string instance_key = parameter_key(instance_name);
    instance = 0;
    for (int k = 1; k <= s.instance_count; ++k) {
      // A parameter's instance names sit in consecutive slots: with first_instance_slot 5, its
      // third instance (k = 3) is in slot 7. The test that follows keeps the look-up inside the
      // name table.
      const int slot = s.first_instance_slot + k - 1;
      if (slot >= 1 && slot <= MAX_PARAMETER_INSTANCES &&
          parameter_key(t.instance_name(slot)) == instance_key) {
        instance = k;
        break;
      }
    }
    if (instance == 0) {
      report_records()
          .add("")
          .add("(1X,'The ',A,' file specifies undefined instance ',3A,' for parameter ',A)", {package, "\"", trim_name(instance_key), "\"", trim_name(s.name)})
          .stop(list_unit);
    }
  }

  // This test ignores which instance was named, so one parameter cannot be active with two
  // instances at once.
  if (s.active_instance > 0) {
    report_records()
        .add("")
        .add("(1X,'*** ERROR: PARAMETER ',3A,' HAS ALREADY BEEN ACTIVATED THIS STRESS PERIOD')", {"\"", trim_name(s.name), "\""})
        .add("(A)", {" -- STOP EXECUTION (" + caller_name + ")"})
        .stop(list_unit);
  }
  // Set last, after every check has passed. It stores the instance number rather than a plain
  // flag, since instance_share needs it to pick the rows or clusters.
  s.active_instance = instance;
  return a;
}

// The clusters or rows of a parameter's instance: its share of the range.
struct share {
  // First position of the share, counted from 1. With size 0, last() is first - 1 and loops from
  // first to last() do nothing.
  int first = 0;
  int size = 0;
  int last() const { return first + size - 1; }
};

// Splits the parameter's location range evenly among its instances, which lie one after another. A
// range whose end precedes its start counts as empty.
share instance_share(const parameter_slot& s, int instance, int list_unit) {
  const int range = s.last_location - s.first_location + 1;
  // With one instance or none, the whole range is returned without looking at `instance`, so this
  // also works for a parameter that was never activated.
  if (s.instance_count <= 1) return {s.first_location, std::max(range, 0)};
  // Stops when a parameter with several instances is used while inactive (instance 0), as there is
  // then no way to choose a share.
  if (instance < 1 || instance > s.instance_count) {
    array_input_failure(list_unit, "PARAMETER \"" + trim_name(s.name) + "\" HAS " +
                                       std::to_string(s.instance_count) +
                                       " INSTANCES, BUT NONE OF THEM IS ACTIVE");
  }
  // Locations 11 to 30 with 4 instances give size 20 / 4 = 5; instance 3 starts at 11 + 2 x 5 = 21
  // and ends at 25.
  const int size = std::max(range, 0) / s.instance_count;
  return {s.first_location + (instance - 1) * size, size};
}

// How a cluster adds to a cell: value x multiplier (substitution), or 1 for
// every cell it names (the coverage count, where multipliers play no part).
enum class cluster_use { substitute, count };

// Adds one cluster to the cells of `array` when the cluster lies on `layer`;
// returns the number of cell additions.
int add_cluster(std::span<float> array, int cells, int cluster_index, float value, int layer,
                int list_unit, const parameter_slot& s, cluster_use use = cluster_use::substitute) {
  const named_parameter_table_record& t = named_parameter_table;
  const mult_zone_arrays_record& mz = mult_zone_arrays;
  if (cluster_index < 1 || cluster_index > std::min(t.clusters_used, MAX_PARAMETER_CLUSTERS)) {
    array_input_failure(list_unit, "PARAMETER \"" + trim_name(s.name) + "\" NAMES CLUSTER " +
                                       std::to_string(cluster_index) + ", WHICH WAS NEVER DEFINED");
  }
  // A cluster on another layer adds nothing and returns before its multiplier and zone numbers are
  // checked.
  if (t.cluster(cluster_index, CLUSTER_LAYER) != layer) return 0;
  const int multiplier = t.cluster(cluster_index, CLUSTER_MULTIPLIER);
  const int zone = t.cluster(cluster_index, CLUSTER_ZONE);
  // The cluster stores the column of its last zone number here, not a zone number. Clamping it
  // keeps the zone loop below from reading past the cluster's columns.
  const int last_zone = std::clamp(t.cluster(cluster_index, CLUSTER_LAST_ZONE), CLUSTER_LAST_ZONE, CLUSTER_WIDTH);
  auto too_small = [&](const char* kind, int number) {
    array_input_failure(list_unit, std::string(kind) + " ARRAY " + std::to_string(number) +
                                       " OF PARAMETER \"" + trim_name(s.name) +
                                       "\" DOES NOT EXIST OR HOLDS FEWER THAN " +
                                       std::to_string(cells) + " CELLS");
  };
  // Number 0 means no array is used. Other numbers must name an existing array, and the arrays
  // must hold at least `cells` values, because the loops below index them up to cells - 1.
  if (multiplier != 0 && (multiplier < 0 || multiplier > mz.MULTIPLIER_COUNT || mz.cells_per_layer < cells))
    too_small("MULTIPLIER", multiplier);
  if (zone != 0 && (zone < 0 || zone > mz.ZONE_COUNT || mz.cells_per_layer < cells)) too_small("ZONE", zone);

  // A null pointer stands for a factor of 1 in every cell. It is also null when counting, so a
  // zero multiplier cannot make a covered cell look uncovered.
  const float* mult =
      multiplier != 0 && use == cluster_use::substitute ? mz.multiplier(multiplier).data() : nullptr;
  int changed = 0;
  // Without a zone array the cluster covers the whole layer, so all cells are counted as changed,
  // even where the amount added is zero.
  if (zone == 0) {
    for (int k = 0; k < cells; ++k) array[static_cast<std::size_t>(k)] += value * (mult ? mult[k] : 1.0f);
    return cells;
  }
  const int* zones = mz.zone(zone).data();
  for (int k = 0; k < cells; ++k) {
    // The loop does not stop at the first match: if the cluster lists zone 2 twice, a cell of zone
    // 2 gets the value twice and counts as two additions.
    for (int c = CLUSTER_FIRST_ZONE; c <= last_zone; ++c) {
      if (t.cluster(cluster_index, c) == zones[k]) {
        array[static_cast<std::size_t>(k)] += value * (mult ? mult[k] : 1.0f);
        ++changed;
      }
    }
  }
  return changed;
}

// The cells of a layer array, checked against the caller's array.
int layer_cells(std::span<const float> array, int ncol, int nrow, int list_unit, const char* routine) {
  // Multiplied in 64 bits, since 50000 x 50000 = 2,500,000,000 would not fit an int. A negative
  // dimension gives zero cells.
  const long long cells = static_cast<long long>(std::max(ncol, 0)) * std::max(nrow, 0);
  if (cells > static_cast<long long>(array.size())) {
    array_input_failure(list_unit, std::string(routine) + ": AN ARRAY OF " + std::to_string(array.size()) +
                                       " VALUES CANNOT HOLD " + std::to_string(ncol) + " x " +
                                       std::to_string(nrow) + " CELLS");
  }
  return static_cast<int>(cells);
}

// Adds the clusters of the active instance on this layer to what the array already holds, so the
// caller must clear it first for a fresh result. Returns the number of additions; 0 means the
// parameter did not touch this layer.
int add_parameter_share(std::span<float> array, int cells, int index, int layer, int list_unit) {
  const parameter_slot& s = named_parameter_table.slot(index);
  const share sh = instance_share(s, s.active_instance, list_unit);
  int changed = 0;
  for (int c = sh.first; c <= sh.last(); ++c) changed += add_cluster(array, cells, c, s.value, layer, list_unit, s);
  return changed;
}

// The whole part of a list value (location columns), safe for any value.
int integer_part(float value) {
  // Written as a negated comparison so that NaN, which fails every comparison, also gives 0. The
  // limit lies below the largest int, 2,147,483,647, as converting a larger value is undefined.
  // Fractions are cut: 3.7 gives 3.
  if (!(std::fabs(value) < 2.0e9f)) return 0;
  return static_cast<int>(value);
}

// Activates one list parameter line for `routine` (named `caller` in the
// messages when given) and returns its slot, its share's rows and its value.
int activate_list_share(activation_routine routine, int input_unit, std::string_view package, int list_unit,
                        std::string_view type, std::string_view caller, int& first_row, int& last_row,
                        float& value) {
  const activated_line a = activate_parameter(routine, input_unit, list_unit, package, type, caller);
  const parameter_slot& s = named_parameter_table.slot(a.index);
  const share sh = instance_share(s, s.active_instance, list_unit);
  first_row = sh.first;
  // An empty share gives last_row = first_row - 1, so a caller's loop over the rows runs zero
  // times.
  last_row = sh.last();
  value = s.value;
  return a.index;
}

}  // namespace

void RESET_PARAMETER_ACTIVE_FLAGS(std::string_view type) {
  named_parameter_table_record& t = named_parameter_table;
  // Before the table exists there are no flags to clear, so this is not an error.
  if (!t.created()) return;
  for (int i = 1; i <= std::min(t.PARAMETER_COUNT, MXPAR); ++i) {
    parameter_slot& s = t.slot(i);
    if (same_parameter_type(s.type, type)) s.active_instance = 0;
  }
}

// Builds one layer from line_count parameter lines, whose contributions add up, then prints it.
// With line_count 0 the array keeps its contents and is just printed.
void UPARARRSUB2(std::span<float> array, int ncol, int nrow, int layer, int line_count,
                 int input_unit, int list_unit, std::string_view type,
                 std::string_view array_name, std::string_view package_name, int& print_code) {
  const int cells = layer_cells(array, ncol, nrow, list_unit, "UPARARRSUB2");
  for (int n = 1; n <= line_count; ++n) {
    activated_line a = activate_parameter(activation_routine::array_sub2, input_unit, list_unit,
                                          package_name, type);
    // Cleared once, at the first line, so that later lines add to the earlier ones. Clearing on
    // each line would keep just the last parameter's share.
    if (n == 1) std::fill(array.begin(), array.begin() + cells, 0.0f);
    add_parameter_share(array, cells, a.index, layer, list_unit);
    int start = 0, end = 0, integer = 0;
    float real = 0.0f;
    // Reads on from where activation left a.column, so this is the word after the parameter name,
    // or after the instance name if there is one.
    PARSE_NEXT_WORD(a.line, a.column, start, end, 2, integer, real, -1, input_unit);
    const std::string word = word_text(a.line, start, end);
    // A blank word or "E" leaves print_code as it was. When several lines give a code, the last
    // one is used for the print after the loop.
    if (!trim_name(word).empty() && word != "E") print_code = integer;
  }
  PRINT_ARRAY_REAL_TITLED(array, ncol, nrow, layer, list_unit, print_code, std::string(array_name));
}

// Adds a single parameter by its index, without reading a line or setting active_instance. A
// parameter with several instances must therefore be active already. cells_changed counts
// additions, so a cell reached by two clusters counts twice.
void SUBSTITUTE_ONE_ARRAY_PARAMETER(std::span<float> array, int ncol, int nrow,
                                    int parameter_index, int layer, bool zero_first,
                                    int& cells_changed) {
  const int out = list_unit();
  check_parameter_index(parameter_index, out, "SUBSTITUTE_ONE_ARRAY_PARAMETER");
  const int cells = layer_cells(array, ncol, nrow, out, "SUBSTITUTE_ONE_ARRAY_PARAMETER");
  if (zero_first && ncol > 0 && nrow > 0) std::fill(array.begin(), array.begin() + cells, 0.0f);
  cells_changed = add_parameter_share(array, cells, parameter_index, layer, out);
}

// Builds the layer from the defined parameters of the type, with no activation lines. As nothing
// is activated here, a parameter with several instances and none active stops the run in
// instance_share.
void SUBSTITUTE_ARRAY_PARAMETERS(std::span<float> array, int ncol, int nrow, int layer,
                                 std::string_view type, int list_unit,
                                 std::string_view array_name, int print_code) {
  require_parameter_table(list_unit, "SUBSTITUTE_ARRAY_PARAMETERS");
  const named_parameter_table_record& t = named_parameter_table;
  const int cells = layer_cells(array, ncol, nrow, list_unit, "SUBSTITUTE_ARRAY_PARAMETERS");
  write_record(list_unit, " ");
  write_formatted(list_unit, "(1X,A,' is defined by the following parameters:')", {array_name_24(array_name)});
  bool first = true;
  for (int i = 1; i <= std::min(t.PARAMETER_COUNT, MXPAR); ++i) {
    const parameter_slot& s = t.slot(i);
    if (trim_name(s.name).empty()) break;
    if (!same_parameter_type(s.type, type)) continue;
    // Cleared at the first parameter of the type. If none matches, the array keeps the values it
    // came with.
    if (first && ncol > 0 && nrow > 0) std::fill(array.begin(), array.begin() + cells, 0.0f);
    first = false;
    // The name is listed only when the parameter added to at least one cell of this layer.
    if (add_parameter_share(array, cells, i, layer, list_unit) > 0)
      write_formatted(list_unit, "(1X,A)", {trim_name(s.name)});
  }
  // Finite values and multipliers may still give a sum past the range of
  // numbers: an input value must be a finite number.
  for (int k = 0; k < cells; ++k) {
    // For example, 3.0e38 + 3.0e38 passes the single-precision limit of about 3.4e38 and becomes
    // infinite. The check covers every cell of the layer, including values left in place when no
    // parameter matched.
    const float v = array[static_cast<std::size_t>(k)];
    if (std::isfinite(v)) continue;
    array_input_failure(list_unit, "ARRAY \"" + array_name_24(array_name) + "\" DEFINED BY PARAMETERS: VALUE " +
                                       std::to_string(k + 1) + " IS " + value_text(v) +
                                       "; AN INPUT VALUE MUST BE A FINITE NUMBER");
  }
  PRINT_ARRAY_REAL_TITLED(array, ncol, nrow, layer, list_unit, print_code, std::string(array_name));
}

// Checks that each cell of the layer with a non-zero boundary value is named by some cluster of
// the given type. `work` is overwritten with the number of times each cell is named.
void UPARARRCK(std::span<float> work, std::span<const int> boundary, int list_unit, int layer,
               int ncol, int nlay, int nrow, int unstructured_flag, std::string_view type) {
  if (trim_name(type).empty()) {
    STOP_WITH_REPORT(list_unit, "(1X,'ERROR: BLANK PARAMETER TYPE -- STOP EXECUTION',' (UPARARRCK)')", {});
  }
  require_parameter_table(list_unit, "UPARARRCK");
  const named_parameter_table_record& t = named_parameter_table;
  const int cells = layer_cells(work, ncol, nrow, list_unit, "UPARARRCK");
  const bool unstructured = unstructured_flag == 1;
  // Start of the layer in a boundary array stored layer after layer: layer 3 with 1200 cells per
  // layer starts at 2400. In the unstructured case the array is read from its beginning. The
  // checks below come before the offset is used as an index.
  const long long offset = unstructured ? 0 : static_cast<long long>(layer - 1) * cells;
  if (!unstructured && (layer < 1 || layer > nlay)) {
    array_input_failure(list_unit, "UPARARRCK: LAYER " + std::to_string(layer) + " IS NOT A LAYER OF " +
                                       std::to_string(nlay));
  }
  if (offset + cells > static_cast<long long>(boundary.size())) {
    array_input_failure(list_unit, "UPARARRCK: THE BOUNDARY ARRAY OF " + std::to_string(boundary.size()) +
                                       " VALUES DOES NOT HOLD LAYER " + std::to_string(layer));
  }
  std::fill(work.begin(), work.begin() + cells, 0.0f);
  for (int i = 1; i <= std::min(t.PARAMETER_COUNT, MXPAR); ++i) {
    const parameter_slot& s = t.slot(i);
    if (!same_parameter_type(s.type, type)) continue;
    // Runs over the full location range rather than one share, so the clusters of every instance
    // count, active or not.
    for (int c = s.first_location; c <= s.last_location; ++c)
      add_cluster(work, cells, c, 1.0f, layer, list_unit, s, cluster_use::count);
  }
  bool reported = false;
  for (int row = 1; row <= nrow; ++row) {
    for (int column = 1; column <= ncol; ++column) {
      const int k = (row - 1) * ncol + column - 1;
      // Non-zero covers negative boundary values too; cells with 0 need no parameter.
      if (boundary[static_cast<std::size_t>(offset + k)] == 0 || work[static_cast<std::size_t>(k)] != 0.0f) continue;
      if (unstructured) {
        write_formatted(list_unit, "(1X,'NODE: ',I9,', IN LAYER: ',I6,' NOT DEFINED FOR PARAMETER TYPE ',A)",
                        {k + 1, layer, trim_name(type)});
      } else {
        write_formatted(list_unit,
                        "(1X,'ROW: ',I5,', COLUMN: ',I5,' IN LAYER ',I3,' NOT DEFINED FOR PARAMETER TYPE ',A)",
                        {row, column, layer, trim_name(type)});
      }
      reported = true;
    }
  }
  // The stop waits until the whole layer has been scanned, so one run lists all its uncovered
  // cells.
  if (reported) {
    report_records()
        .add("")
        .add("(1X,'PARAMETER DEFINITIONS INCOMPLETE -- STOP',' EXECUTION (UPARARRCK)')", {})
        .stop(list_unit);
  }
}

// Activates a list parameter and appends its rows, scaled by its value, after the active_rows rows
// already in use. Parameter definitions and active entries share one array, so both row ranges are
// checked before copying.
void UPARLSTSUB(int input_unit, std::string_view package_name, int list_unit,
                std::string_view type, std::span<float> list_array, int row_width,
                int row_capacity, int columns_copied, int last_usable_active_row,
                int& active_rows, int first_scaled_column, int last_scaled_column,
                std::string_view label, std::span<const std::string> auxiliary_names,
                int auxiliary_capacity, int auxiliary_count) {
  // A negative list_unit turns off the heading and entry echo; its absolute value is still the
  // unit for the activation lines and errors.
  const int out = std::abs(list_unit);
  const activated_line a = activate_parameter(activation_routine::list_sub, input_unit, out,
                                              package_name, type);
  const parameter_slot& s = named_parameter_table.slot(a.index);
  const share sh = instance_share(s, s.active_instance, out);
  const int first_new = active_rows + 1;
  // Formed wide: a caller's count beside a large parameter must not wrap round.
  const long long rows_after = static_cast<long long>(active_rows) + sh.size;
  // Tested before active_rows changes and before any row is written, because new rows past the
  // limit could run into other parts of the array.
  if (rows_after > last_usable_active_row) {
    report_records()
        .add(" ")
        .add("(1X,'THE NUMBER OF ACTIVE LIST ENTRIES (',I6,')')", {rows_after})
        .add("(1X,'IS GREATER THAN THE MAXIMUM ALLOWED (',I6,')')", {last_usable_active_row})
        .stop(out);
  }
  active_rows = static_cast<int>(rows_after);
  const std::string what = "LIST PARAMETER \"" + trim_name(s.name) + "\"";
  check_list_rows(list_array, row_width, row_capacity, sh.first, sh.size, out, what);
  check_list_rows(list_array, row_width, row_capacity, first_new, sh.size, out, what + " (ACTIVE ROWS)");
  check_list_columns(1, columns_copied, row_width, out, what + ": THE COPIED COLUMNS");
  // Checked against columns_copied rather than row_width: a scaled column that was not copied
  // would multiply whatever the target row held before.
  check_list_columns(first_scaled_column, last_scaled_column, columns_copied, out, what + ": THE SCALED COLUMNS");
  // The loop reads the three location columns from the copy, and columns_copied - 3 becomes an
  // unsigned length for the echo, where a negative value would turn into a huge one.
  if (columns_copied < 3) {
    array_input_failure(out, what + ": AT LEAST THE THREE LOCATION COLUMNS MUST BE COPIED");
  }

  if (list_unit > 0) PRINT_LIST_HEADING(out, label, auxiliary_names, auxiliary_capacity, auxiliary_count);
  const edit_format& echo = list_entry_echo_format(false, columns_copied - 3);
  const auto& g = global_dimensions;
  for (int k = 0; k < sh.size; ++k) {
    // Rows count from 1 and the pointer from 0: with row_width 10, row 4 starts at index 30.
    const float* source = list_array.data() + static_cast<std::size_t>(sh.first - 1 + k) * row_width;
    const int row = first_new + k;
    float* copy = list_array.data() + static_cast<std::size_t>(row - 1) * row_width;
    std::copy(source, source + columns_copied, copy);
    // Scaling is applied to the copy, after the whole row is taken over. Column c sits at index c
    // - 1, and a range with last below first scales nothing.
    for (int c = first_scaled_column; c <= last_scaled_column; ++c) {
      copy[c - 1] *= s.value;
      if (!std::isfinite(copy[c - 1]))
        array_input_failure(out, what + ": COLUMN " + std::to_string(c) + " OF ITS ROW " + std::to_string(k + 1) +
                                     " TIMES THE PARAMETER VALUE " + value_text(s.value) + " IS " +
                                     value_text(copy[c - 1]) + "; AN INPUT VALUE MUST BE A FINITE NUMBER");
    }
    // The location is taken out here because copy[0], the layer, may be replaced below.
    const int layer = integer_part(copy[0]), r = integer_part(copy[1]), column = integer_part(copy[2]);
    if (list_unit > 0) {
      write_formatted_values(out, echo, std::span<const float>(copy + 3, static_cast<std::size_t>(columns_copied - 3)),
                             {row, layer, r, column});
    }
    if (g.UNSTRUCTURED_FLAG == 0) {
      // Replaces the layer by the cell number, counted from 1 along rows, then layers. With 10
      // rows and 20 columns, layer 2, row 3, column 4 gives (1 x 10 + 3 - 1) x 20 + 4 = 244. The
      // row and column entries stay as they were. The 64-bit cast keeps the product from
      // overflowing an int.
      copy[0] = static_cast<float>((static_cast<long long>(layer - 1) * g.NROW + r - 1) * g.NCOL + column);
    }
  }
}

// For callers that process the rows themselves: it activates the parameter but copies, scales and
// echoes no rows. The slot index is dropped.
void UPARLSTLOC(int input_unit, std::string_view package_name, int list_unit,
                std::string_view type, int& first_row, int& last_row, float& value) {
  activate_list_share(activation_routine::list_loc, input_unit, package_name, list_unit, type, {}, first_row,
                      last_row, value);
}

// Like UPARLSTLOC, but also returns the slot index, writes a blank record before the parameter
// echo and lets the package put its own routine name in messages.
void activate_list_parameter(int input_unit, std::string_view package_name, int list_unit,
                             std::string_view type, std::string_view caller, int& parameter_index,
                             int& first_row, int& last_row, float& value) {
  parameter_index = activate_list_share(activation_routine::list_sub, input_unit, package_name, list_unit, type,
                                        caller, first_row, last_row, value);
}

// Looks up a parameter without activating it, so active_instance is unchanged. parameter_index is
// set only on success; a blank name, a wrong type or an unknown name stops the run.
void FIND_PARAMETER_BY_NAME(std::string_view name, std::string_view type,
                            std::string_view package_name, int& parameter_index, int list_unit) {
  if (trim_name(name).empty()) {
    report_records()
        .add_list({" Blank parameter name in the ", package_name, " file."})
        .stop(list_unit);
  }
  require_parameter_table(list_unit, "FIND_PARAMETER_BY_NAME");
  const std::string key = parameter_key(name);
  // Searches every slot of the table, not just the first PARAMETER_COUNT. The first slot with the
  // name decides: if its type differs, the run stops there and later slots are not tried.
  for (int i = 1; i <= MXPAR; ++i) {
    const parameter_slot& s = named_parameter_table.slot(i);
    if (parameter_key(s.name) != key) continue;
    if (!same_parameter_type(s.type, type)) type_conflict(s, package_name, type, list_unit);
    parameter_index = i;
    return;
  }
  STOP_WITH_REPORT(list_unit, "(1X,'Parameter for ',A,' Package has not been defined')", {package_name});
}

}  // namespace sim
