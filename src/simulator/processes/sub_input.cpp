// Input and release of the subsidence package (sub_package.h).

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/core/package_table.h"
#include "simulator/processes/node_use.h"
#include "simulator/processes/record_shape.h"
#include "simulator/processes/scaled_values.h"
#include "simulator/processes/sub_package.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop_report.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

std::int64_t sub_interbed_state::output_column(int kper, int kstp) const {
  if (ats_controls.ATS_FLAG == 1) return 1;
  return STEPS_BEFORE_PERIOD(kper) + kstp;
}

bool sub_interbed_state::output_switch(int i, int kper, int kstp) const {
  return SUB_OUTPUT_FLAGS((output_column(kper, kstp) - 1) * SUB_SWITCH_COUNT + i) != 0;
}

namespace {

// SUB's records may be long: the layer lists of many systems on one line.
constexpr std::size_t SUB_LINE_LENGTH = 5000;

// Every stop of the package: its records go to the list file as they stand
// and to the console, so that the reason is seen where the run is watched.
[[noreturn]] void stop_listed(std::initializer_list<std::string> lines) {
  STOP_WITH_REPORT(global_dimensions.LIST_UNIT, lines);
}
[[noreturn]] void stop_formatted(std::string_view layout, std::initializer_list<format_item> items) {
  STOP_WITH_REPORT(global_dimensions.LIST_UNIT, layout, items);
}

// The largest element count an array of the package may have: its elements
// are numbered by 32-bit integers, as everywhere in the simulator.
constexpr std::int64_t LARGEST_ARRAY = std::numeric_limits<std::int32_t>::max();

// A section of CELLS_PER_LAYER entries of a per-system array.
template <class T>
std::span<T> section(model_array<T>& array, int system) {
  const int cells = sub_state.CELLS_PER_LAYER;
  return array.span().subspan(static_cast<std::size_t>(system - 1) * static_cast<std::size_t>(cells),
                              static_cast<std::size_t>(cells));
}

void read_layer_real(std::span<float> values, std::string_view name, int layer, int in) {
  const auto& d = global_dimensions;
  if (d.UNSTRUCTURED_FLAG != 0) {
    READ_ARRAY_REAL_1D(values, name, sub_state.CELLS_PER_LAYER, layer, in, d.LIST_UNIT);
  } else {
    READ_ARRAY_REAL_LAYER(values, name, d.NROW, d.NCOL, layer, in, d.LIST_UNIT);
  }
}

void read_layer_integer(std::span<std::int32_t> values, std::string_view name, int layer, int in) {
  const auto& d = global_dimensions;
  if (d.UNSTRUCTURED_FLAG != 0) {
    READ_ARRAY_INTEGER_1D(values, name, sub_state.CELLS_PER_LAYER, layer, in, d.LIST_UNIT);
  } else {
    READ_ARRAY_INTEGER_LAYER(values, name, d.NROW, d.NCOL, layer, in, d.LIST_UNIT);
  }
}

// Model node of cell j of a system in `layer`.
int node_of(int layer, int j) { return (layer - 1) * sub_state.CELLS_PER_LAYER + j; }

// A unit the package writes binary records to must be open as a binary file.
void require_binary_unit(int unit, std::string_view what) {
  if (unit <= 0) return;
  if (!unit_is_open(unit) || unit_file_form(unit) != unit_form::binary) {
    stop_formatted("(/,1X,'SUB: UNIT ',I0,' FOR ',A,' IS NOT AN OPEN BINARY FILE.',/,1X,'SIMULATION ABORTED.')",
                   {unit, what});
  }
}

// Records 2 and 3: the layer of each system, all on one line.
void read_system_layers(model_array<int>& layers, int count, std::string_view kind, int in,
                        std::string& line) {
  const int iout = global_dimensions.LIST_UNIT;
  write_formatted(iout, "(/,' MODEL LAYER ASSIGNMENTS FOR EACH OF',I3,A,' SYSTEMS OF INTERBEDS:')",
                  {count, kind});
  READ_LINE_SKIP_COMMENTS(in, iout, line);
  // One layer per system: a layer beyond the count would be dropped without
  // a word, and the arrays of its system read as those of the next record.
  if (const int numbers = leading_numbers_in_record(line); numbers > count) {
    stop_formatted("(/,1X,'THE LINE OF MODEL LAYER ASSIGNMENTS HOLDS ',I0,' LAYERS FOR THE ',I0,A,"
                   "' SYSTEMS OF INTERBEDS THAT RECORD 1 DECLARES.',/,1X,'SIMULATION ABORTED.')",
                   {numbers, count, kind});
  }
  text_records source({line});
  std::vector<input_target> targets;
  targets.reserve(static_cast<std::size_t>(count));
  for (int s = 1; s <= count; ++s) targets.emplace_back(layers(s));
  read_list(source, targets);
  write_formatted_values(iout, "(1X,25I4)", layers.span());
  for (int s = 1; s <= count; ++s) {
    if (layers(s) < 1 || layers(s) > global_dimensions.NLAY) {
      stop_listed({"", std::string(" IMPROPER LAYER ASSIGNMENT FOR") + std::string(kind) +
                           " SYSTEM OF INTERBEDS.",
                   " ABORTING..."});
    }
  }
}

// A count product from the input (systems times cells, strings times their
// nodes, ...) sizes an array: checked in 64 bits before anything is made.
void check_size(std::int64_t size, const std::string& product, std::string_view made) {
  if (size <= LARGEST_ARRAY) return;
  stop_formatted("(/,1X,A,' MAKE ',I0,1X,A,'; AT MOST ',I0,' CAN BE HELD.',/,1X,'SIMULATION ABORTED.')",
                 {product, size, made, LARGEST_ARRAY});
}

void system_heading(int s, bool delay) {
  write_formatted(global_dimensions.LIST_UNIT,
                  delay ? "(/,1X,' SYSTEM',I4,' OF DELAY BEDS:')" : "(/,1X,' SYSTEM',I4,' OF NO-DELAY BEDS:')",
                  {s});
}

void read_output_control(int in, std::string& line) {
  auto& s = sub_state;
  const auto& t = time_discretization;
  const int iout = global_dimensions.LIST_UNIT;
  const int nper = global_dimensions.NPER;
  s.SUB_OUTPUT_FLAGS.fill(0);
  s.STEPS_BEFORE_PERIOD(1) = 0;
  for (int p = 2; p <= nper; ++p) s.STEPS_BEFORE_PERIOD(p) = s.STEPS_BEFORE_PERIOD(p - 1) + t.NSTP(p - 1);
  if (s.OUTPUT_CONTROL_RECORD_COUNT <= 0) return;

  READ_LINE_SKIP_COMMENTS(in, iout, line);
  word_reader words{line, in, iout};
  for (int kind = 1; kind <= SUB_OUTPUT_KIND_COUNT; ++kind) {
    s.SUB_PRINT_FORMATS(kind) = words.next_integer();
    s.SUB_SAVE_UNITS(kind) = words.next_integer();
  }
  static constexpr const char* texts[12] = {
      "             SUBSIDENCE PRINT FORMAT IS NUMBER", "                 UNIT FOR SAVING SUBSIDENCE IS",
      "    COMPACTION BY LAYER PRINT FORMAT IS NUMBER", "        UNIT FOR SAVING COMPACTION BY LAYER IS",
      "   COMPACTION BY SYSTEM PRINT FORMAT IS NUMBER", "       UNIT FOR SAVING COMPACTION BY SYSTEM IS",
      "  VERTICAL DISPLACEMENT PRINT FORMAT IS NUMBER", "      UNIT FOR SAVING VERTICAL DISPLACEMENT IS",
      " NO-DELAY CRITICAL HEAD PRINT FORMAT IS NUMBER", "     UNIT FOR SAVING NO-DELAY CRITICAL HEAD IS",
      "    DELAY CRITICAL HEAD PRINT FORMAT IS NUMBER", "        UNIT FOR SAVING DELAY CRITICAL HEAD IS"};
  write_record(iout, "");
  for (int k = 0; k < 12; ++k) {
    const int value = (k % 2 == 0) ? s.SUB_PRINT_FORMATS(k / 2 + 1) : s.SUB_SAVE_UNITS(k / 2 + 1);
    write_formatted(iout, "(A,I4)", {texts[k], value});
  }
  // Save units above 0 receive binary array records; 0 or less saves nothing.
  for (int kind = 1; kind <= SUB_OUTPUT_KIND_COUNT; ++kind) {
    require_binary_unit(s.SUB_SAVE_UNITS(kind), "SAVING SUBSIDENCE OUTPUT");
  }

  for (int r = 1; r <= s.OUTPUT_CONTROL_RECORD_COUNT; ++r) {
    READ_LINE_SKIP_COMMENTS(in, iout, line);
    word_reader rec{line, in, iout};
    int values[4 + SUB_SWITCH_COUNT];
    for (int& v : values) v = rec.next_integer();
    const int first_period = std::clamp(values[0], 1, nper);
    const int last_period = std::clamp(values[1], 1, nper);
    for (int p = std::min(first_period, last_period); p <= last_period; ++p) {
      const int nstp = std::max(t.NSTP(p), 1);
      const int last_step = std::clamp(values[3], 1, nstp);
      const int first_step = std::min(std::clamp(values[2], 1, nstp), last_step);
      for (int k = first_step; k <= last_step; ++k) {
        const std::int64_t base = (s.output_column(p, k) - 1) * SUB_SWITCH_COUNT;
        for (int i = 1; i <= SUB_SWITCH_COUNT; ++i) {
          const int v = values[3 + i];
          if (v > 0) s.SUB_OUTPUT_FLAGS(base + i) = 1;
          else if (v == 0) s.SUB_OUTPUT_FLAGS(base + i) = 0;
        }
      }
    }
  }
}

void check_grid_layers() {
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  if (d.UNSTRUCTURED_FLAG == 0) return;
  // Cell j of a system is node (layer - 1) * CELLS_PER_LAYER + j: only a grid
  // whose layers all hold as many nodes as layer 1 can carry the systems.
  for (int k = 1; k <= d.NLAY; ++k) {
    if (c.LAST_NODE_IN_LAYER(k) - c.LAST_NODE_IN_LAYER(k - 1) != sub_state.CELLS_PER_LAYER) {
      stop_formatted("(/,1X,'SUBSIDENCE NEEDS LAYERS OF EQUAL NODE COUNT: LAYER',I5,' HOLDS',I10,"
                     "' NODES, LAYER 1 HOLDS',I10,'.',/,1X,'SIMULATION ABORTED.')",
                     {k, c.LAST_NODE_IN_LAYER(k) - c.LAST_NODE_IN_LAYER(k - 1), sub_state.CELLS_PER_LAYER});
    }
  }
}

// The interbeds of a cell add storage only in transient periods and only
// where the cell's head is solved (IBOUND above 0, or once it wets): their
// values are checked there alone. A constant-head cell, an inactive one and
// a run whose only period is steady never use them.
// Set once per read: the stress periods do not change while the package is
// read.
bool transient_run = false;
bool interbeds_used(int node) { return transient_run && node_solves_head(node); }
// A cell that a transient boundary array makes active later uses them from
// then on: a value out of range there is kept until then.
later_use interbeds_later() { return {transient_run, true}; }
// A zone index picks a row of the zone table: one outside the table would
// be read past its end by a cell that a transient boundary array turns on
// later, so in a model with one every cell with beds needs an index within
// the table (the zone's properties are still checked only where used).
bool zone_index_needed(int node) {
  return interbeds_used(node) || (transient_run && PACKAGE_UNITS(TIB_ROW) > 0);
}

// The properties of a material zone, where the delay beds of an active
// cell (`node`) use it: each in its range, and a string whose conductivity
// is 0 needs both storages, else one of its pivots is 0.
void check_zone(int zone, int node, const read_position& read_at) {
  const auto& s = sub_state;
  const float k = s.ZONE_PROPERTIES((zone - 1) * 3 + 1), se = s.ZONE_PROPERTIES((zone - 1) * 3 + 2),
              sv = s.ZONE_PROPERTIES((zone - 1) * 3 + 3);
  const std::string place = "MATERIAL ZONE " + std::to_string(zone) + " OF DELAY BEDS (USED AT " +
                            node_description(node) + ")";
  check_value("SUB", SUB_DELAY_CONDUCTIVITY, widen(k), place, &read_at);
  check_value("SUB", SUB_DELAY_ELASTIC_STORAGE, widen(se), place, &read_at);
  check_value("SUB", SUB_DELAY_INELASTIC_STORAGE, widen(sv), place, &read_at);
  if (k == 0.0f && (se == 0.0f || sv == 0.0f)) {
    STOP_WITH_MESSAGE_AT("SUB INPUT: " + place +
                             " HAS A HYDRAULIC CONDUCTIVITY OF 0 AND A SPECIFIC STORAGE OF 0; A ZERO "
                             "CONDUCTIVITY NEEDS NON-ZERO ELASTIC AND INELASTIC STORAGE",
                         read_at);
  }
}

// The same properties where the delay beds of a cell (`node`) that a
// transient boundary array may make active later would use them: kept until
// the array does.
void keep_zone_until_used(int zone, int node, const read_position& read_at) {
  const auto& s = sub_state;
  const float k = s.ZONE_PROPERTIES((zone - 1) * 3 + 1), se = s.ZONE_PROPERTIES((zone - 1) * 3 + 2),
              sv = s.ZONE_PROPERTIES((zone - 1) * 3 + 3);
  const bool zero_pivot = k == 0.0f && (se == 0.0f || sv == 0.0f);
  const value_rule* rules[] = {&SUB_DELAY_CONDUCTIVITY, &SUB_DELAY_ELASTIC_STORAGE, &SUB_DELAY_INELASTIC_STORAGE};
  const float values[] = {k, se, sv};
  bool in_range = true;
  for (int i = 0; i < 3; ++i) in_range = in_range && value_in_range(rules[i]->range, widen(values[i]));
  if (in_range && !zero_pivot) return;
  const std::string zone_text = " (MATERIAL ZONE " + std::to_string(zone) + " OF DELAY BEDS)";
  for (int i = 0; i < 3; ++i)
    if (!value_in_range(rules[i]->range, widen(values[i])))
      keep_stop_until_node_is_used("SUB", *rules[i],
                                   zone_text + " IS " + value_text(widen(values[i])) + "; IT MUST BE " +
                                       std::string(range_text(rules[i]->range)),
                                   node, &read_at, true);
  if (zero_pivot)
    keep_stop_until_node_is_used("SUB", SUB_DELAY_CONDUCTIVITY,
                                 zone_text + " IS 0 WITH A SPECIFIC STORAGE OF 0; A ZERO CONDUCTIVITY NEEDS NON-ZERO "
                                             "ELASTIC AND INELASTIC STORAGE",
                                 node, &read_at, true);
}

void read_delay_input(int in) {
  auto& s = sub_state;
  const auto& d = global_dimensions;
  auto& cells = global_cell_arrays;
  const int iout = d.LIST_UNIT;
  write_record(iout, "");
  write_record(iout, " MATERIAL PROPERTIES OF INTERBEDS WITH DELAY PROPERTIES");
  write_record(iout, "");
  write_record(iout, "   ZONE        HYDRAULIC           ELASTIC            INELASTIC       ");
  write_record(iout, "  NUMBER      CONDUCTIVITY     SPECIFIC STORAGE    SPECIFIC STORAGE   ");
  write_record(iout, " " + std::string(69, '-'));
  // Each zone's values may run onto further lines: where its last value was
  // read is where a stop about the zone points.
  std::vector<read_position> zone_read_at(static_cast<std::size_t>(s.MATERIAL_ZONE_COUNT));
  for (int z = 1; z <= s.MATERIAL_ZONE_COUNT; ++z) {
    float& k = s.ZONE_PROPERTIES((z - 1) * 3 + 1);
    float& se = s.ZONE_PROPERTIES((z - 1) * 3 + 2);
    float& sv = s.ZONE_PROPERTIES((z - 1) * 3 + 3);
    read_list(in, {k, se, sv});
    zone_read_at[static_cast<std::size_t>(z - 1)] = last_read_position();
  }
  s.zone_origins = zone_read_at;
  for (int z = 1; z <= s.MATERIAL_ZONE_COUNT; ++z) {
    write_formatted(iout, "(I5,4X,G15.5,5X,G15.5,5X,G15.5)",
                    {z, s.ZONE_PROPERTIES((z - 1) * 3 + 1), s.ZONE_PROPERTIES((z - 1) * 3 + 2),
                     s.ZONE_PROPERTIES((z - 1) * 3 + 3)});
  }

  const int cells_per_layer = s.CELLS_PER_LAYER;
  const bool restart = s.RESTART_READ_UNIT > 0;
  std::span<float> buff = cells.WORK_BUFFER.span();
  std::vector<float> local;
  if (buff.size() < static_cast<std::size_t>(cells_per_layer)) {
    local.assign(static_cast<std::size_t>(cells_per_layer), 0.0f);
    buff = local;
  }
  buff = buff.first(static_cast<std::size_t>(cells_per_layer));
  const float spacing = 0.5f / (static_cast<float>(s.NN) - 0.5f);
  std::int64_t string_start = 1;
  std::vector<char> zone_checked(zone_read_at.size(), 0);
  for (int sys = 1; sys <= s.DELAY_SYSTEM_COUNT; ++sys) {
    const int layer = s.DELAY_LAYER(sys);
    auto rnb = section(s.RNB, sys);
    if (!restart) {
      system_heading(sys, true);
      read_layer_real(buff, "     DELAY STARTING HEAD", layer, in);
      std::int64_t node = string_start;
      for (int j = 1; j <= cells_per_layer; ++j) {
        if (rnb[static_cast<std::size_t>(j - 1)] < 1.0f) continue;
        for (int i = 0; i < s.NN; ++i, ++node) {
          s.DELAY_HEAD(node) = buff[static_cast<std::size_t>(j - 1)];
          s.DELAY_HEAD_START(node) = buff[static_cast<std::size_t>(j - 1)];
        }
      }
      system_heading(sys, true);
      read_layer_real(buff, "   DELAY PRECOLSOL. HEAD", layer, in);
      node = string_start;
      for (int j = 1; j <= cells_per_layer; ++j) {
        if (rnb[static_cast<std::size_t>(j - 1)] < 1.0f) continue;
        for (int i = 0; i < s.NN; ++i, ++node) {
          s.DELAY_PRECONSOLIDATION_HEAD(node) = std::min(s.DELAY_HEAD(node), buff[static_cast<std::size_t>(j - 1)]);
        }
      }
    }
    for (int j = 1; j <= cells_per_layer; ++j) {
      if (rnb[static_cast<std::size_t>(j - 1)] >= 1.0f) string_start += s.NN;
    }
    system_heading(sys, true);
    read_layer_real(section(s.DELAY_COMPACTION, sys), "DELAY INITIAL COMPACTION", layer, in);
    system_heading(sys, true);
    auto dz = section(s.DZ, sys);
    read_layer_real(dz, "DELAY INTERBED THICKNESS", layer, in);
    // The thickness is checked after the zone indices are read: its stop
    // names the line that holds the cell's thickness.
    const read_position dz_read_at = last_array_control_position();
    system_heading(sys, true);
    auto zone = section(s.MATERIAL_ZONE, sys);
    read_layer_integer(zone, "   MATERIAL ZONE INDICES", layer, in);
    for (int j = 1; j <= cells_per_layer; ++j) {
      const auto jj = static_cast<std::size_t>(j - 1);
      dz[jj] = dz[jj] * spacing;
      // The spacing is above 0: a thickness of 0 or less stays so, and one
      // so small that its node spacing is 0 in single precision (1.0E-45)
      // would divide the string's conductances by 0 as well.
      if (rnb[jj] >= 1.0f && dz[jj] <= 0.0f) {
        const read_position thickness_at = array_value_position(dz_read_at, jj);
        const stop_origin_scope thickness(thickness_at);
        stop_listed({" A VALUE OF ZERO WAS FOUND IN THE DZ ARRAY WHERE DELAY INTERBEDS OCCUR.",
                     " MAKE SURE THAT DZ IS GREATER THAN 0.0 AT ALL CELLS WHERE RNB ",
                     " IS 1.0 OR MORE. SIMULATION ABORTING"});
      }
      if (rnb[jj] >= 1.0f && zone_index_needed(node_of(layer, j)) &&
          (zone[jj] < 1 || zone[jj] > s.MATERIAL_ZONE_COUNT)) {
        stop_formatted("(/,1X,'MATERIAL ZONE',I10,' OF DELAY SYSTEM',I4,' AT CELL',I10,"
                       "' IS NOT ONE OF ZONES 1 TO',I5,'.',/,1X,'SIMULATION ABORTED.')",
                       {zone[jj], sys, j, s.MATERIAL_ZONE_COUNT});
      }
      // Each zone is checked where the beds of a cell first use it.
      const auto z = static_cast<std::size_t>(zone[jj] - 1);
      if (rnb[jj] >= 1.0f && interbeds_used(node_of(layer, j)) && zone_checked[z] == 0) {
        check_zone(zone[jj], node_of(layer, j), zone_read_at[z]);
        zone_checked[z] = 1;
      } else if (rnb[jj] >= 1.0f && zone_index_needed(node_of(layer, j)) && zone_checked[z] == 0) {
        // Not used now (else checked above), yet within the table.
        keep_zone_until_used(zone[jj], node_of(layer, j), zone_read_at[z]);
      }
    }
    for (int c = 1; c <= 4; ++c) s.DELAY_VOLUME_BUDGET((sys - 1) * 4 + c) = 0.0;
  }
}

}  // namespace

void SUB_ALLOCATE_READ(int in) {
  SUB_DEALLOCATE();
  auto& s = sub_state;
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  auto& cells = global_cell_arrays;
  const int iout = d.LIST_UNIT;
  s.allocated = true;
  transient_run = run_has_transient_period();
  s.CELLS_PER_LAYER = d.UNSTRUCTURED_FLAG != 0 ? global_connectivity.LAST_NODE_IN_LAYER(1) : d.NROW * d.NCOL;

  write_formatted(iout, "(/,'SUB7 -- SUBSIDENCE PACKAGE, VERSION 7,',' 03/31/2006',' INPUT READ FROM UNIT',I3)", {in});
  for (int p = 1; p <= d.NPER; ++p) {
    s.OUTPUT_STEP_COUNT += t.NSTP(p);
    if (t.STEADY_STATE_FLAGS(p) != 0 && p > 1) {
      stop_listed({" SUBSIDENCE CANNOT BE USED IN SIMULATIONS IN WHICH STRESS PERIODS OTHER THAN THE ",
                   "  FIRST ARE STEADY-STATE. SIMULATION ABORTED."});
    }
  }
  if (ats_controls.ATS_FLAG == 1) s.OUTPUT_STEP_COUNT = 1;

  std::string line(SUB_LINE_LENGTH, ' ');
  READ_LINE_SKIP_COMMENTS(in, iout, line);
  {
    word_reader w{line, in, iout};
    s.SUB_CBC_UNIT = w.next_integer();
    s.OUTPUT_CONTROL_RECORD_COUNT = w.next_integer();
    s.NO_DELAY_SYSTEM_COUNT = w.next_integer();
    s.DELAY_SYSTEM_COUNT = w.next_integer();
    s.MATERIAL_ZONE_COUNT = w.next_integer();
    s.NN = w.next_integer();
    s.SPARE_FACTOR = w.next_real();
    s.DELAY_HEAD_CHANGE_FACTOR = w.next_real();
    s.SPARE_INTEGER = w.next_integer();
    s.RESTART_SAVE_UNIT = w.next_integer();
    s.RESTART_READ_UNIT = w.next_integer();
  }
  if (s.DELAY_HEAD_CHANGE_FACTOR == 0.0f) s.DELAY_HEAD_CHANGE_FACTOR = 1.0f;
  s.HAS_NO_DELAY_BEDS = s.NO_DELAY_SYSTEM_COUNT >= 1;
  if (!s.HAS_NO_DELAY_BEDS) s.NO_DELAY_SYSTEM_COUNT = 0;
  s.HAS_DELAY_BEDS = s.DELAY_SYSTEM_COUNT >= 1;
  if (!s.HAS_DELAY_BEDS) {
    s.DELAY_SYSTEM_COUNT = 0;
    s.MATERIAL_ZONE_COUNT = 0;
    s.NN = 0;
  }
  write_formatted(iout,
                  "(/,'         NUMBER OF SYSTEMS OF NO-DELAYED INTERBEDS:',I3,/,"
                  "'              NUMBER OF SYSTEMS OF DELAY INTERBEDS:',I3,/,"
                  "'                          NUMBER OF MATERIAL ZONES:',I3,/,"
                  "'                    NUMBER OF NODES IN EACH STRING:',I3)",
                  {s.NO_DELAY_SYSTEM_COUNT, s.DELAY_SYSTEM_COUNT, s.MATERIAL_ZONE_COUNT, s.NN});
  if (s.RESTART_SAVE_UNIT < 1) {
    write_record(iout, " RESTART INFORMATION WILL NOT BE SAVED FOR DELAY INTERBEDS");
  } else {
    write_formatted(iout, "(' RESTART INFORMATION WILL BE SAVED ON UNIT ',I5,' FOR DELAY INTERBEDS')",
                    {s.RESTART_SAVE_UNIT});
  }
  if (s.RESTART_READ_UNIT < 1) {
    write_record(iout, " RESTART INFORMATION WILL NOT BE READ FOR DELAY INTERBEDS");
  } else {
    write_formatted(iout, "(' RESTART INFORMATION WILL BE READ FROM UNIT ',I5,' FOR DELAY INTERBEDS')",
                    {s.RESTART_READ_UNIT});
  }
  if (!s.HAS_NO_DELAY_BEDS && !s.HAS_DELAY_BEDS) {
    stop_listed({" NO LAYERS WITH INTERBED STORAGE OF EITHER TYPE WERE SPECIFIED IN INPUT.",
                 " SIMULATION ABORTED."});
  }
  if (s.HAS_DELAY_BEDS && s.MATERIAL_ZONE_COUNT < 1) {
    stop_listed({" STOPPING-- At least one property zone must be specified for delay beds."});
  }
  if (s.HAS_DELAY_BEDS && s.NN < 2) {
    stop_listed({" STOPPING-- Number of nodes in strings for delay beds (NN) should be at least 2."});
  }
  check_grid_layers();
  if (s.SUB_CBC_UNIT > 0) {
    write_formatted(iout, "(1X,'CELL-BY-CELL FLOW TERMS WILL BE SAVED ON UNIT',I3)", {s.SUB_CBC_UNIT});
    require_binary_unit(s.SUB_CBC_UNIT, "CELL-BY-CELL FLOW TERMS");
  }
  if (s.OUTPUT_CONTROL_RECORD_COUNT > 0) {
    write_record(iout, " OUTPUT CONTROL RECORDS FOR SUB PACKAGE WILL BE READ EACH TIME STEP.");
  }
  require_binary_unit(s.RESTART_SAVE_UNIT, "SAVING DELAY-BED RESTART RECORDS");
  if (s.HAS_DELAY_BEDS) require_binary_unit(s.RESTART_READ_UNIT, "READING DELAY-BED RESTART RECORDS");

  // Every size the counts set, before anything is made from them.
  const std::int64_t layer_cells = s.CELLS_PER_LAYER;
  check_size(layer_cells * s.NO_DELAY_SYSTEM_COUNT,
             std::to_string(s.NO_DELAY_SYSTEM_COUNT) + " NO-DELAY SYSTEMS OF " + std::to_string(layer_cells) + " CELLS",
             "VALUES PER ARRAY");
  check_size(layer_cells * s.DELAY_SYSTEM_COUNT,
             std::to_string(s.DELAY_SYSTEM_COUNT) + " DELAY SYSTEMS OF " + std::to_string(layer_cells) + " CELLS",
             "VALUES PER ARRAY");
  check_size(std::int64_t{s.MATERIAL_ZONE_COUNT} * 3,
             std::to_string(s.MATERIAL_ZONE_COUNT) + " MATERIAL ZONES OF 3 PROPERTIES", "VALUES");
  check_size(s.OUTPUT_STEP_COUNT * SUB_SWITCH_COUNT,
             std::to_string(s.OUTPUT_STEP_COUNT) + " TIME STEPS OF " + std::to_string(SUB_SWITCH_COUNT) +
                 " OUTPUT SWITCHES",
             "SWITCHES");

  const auto one_or = [](int count) { return static_cast<std::size_t>(std::max(count, 1)); };
  s.NO_DELAY_LAYER.allocate(one_or(s.NO_DELAY_SYSTEM_COUNT), 0);
  s.DELAY_LAYER.allocate(one_or(s.DELAY_SYSTEM_COUNT), 0);
  if (s.HAS_NO_DELAY_BEDS) read_system_layers(s.NO_DELAY_LAYER, s.NO_DELAY_SYSTEM_COUNT, " NO-DELAY", in, line);
  if (s.HAS_DELAY_BEDS) read_system_layers(s.DELAY_LAYER, s.DELAY_SYSTEM_COUNT, " DELAY", in, line);

  const std::size_t cells_per_layer = static_cast<std::size_t>(s.CELLS_PER_LAYER);
  const std::size_t delay_cells = s.HAS_DELAY_BEDS ? cells_per_layer * static_cast<std::size_t>(s.DELAY_SYSTEM_COUNT) : 1;
  s.RNB.allocate(delay_cells, 0.0f);
  if (s.HAS_DELAY_BEDS) {
    std::int64_t with_beds = 0;
    for (int sys = 1; sys <= s.DELAY_SYSTEM_COUNT; ++sys) {
      system_heading(sys, true);
      auto rnb = section(s.RNB, sys);
      read_layer_real(rnb, "NUMBER OF BEDS IN SYSTEM", s.DELAY_LAYER(sys), in);
      for (float r : rnb) with_beds += r >= 1.0f ? 1 : 0;
    }
    const std::int64_t total = with_beds * s.NN;
    if (total < 1) {
      stop_listed({" STOPPING-- Delay beds were not found in  array specifying numbers of delay beds (RNB)."});
    }
    check_size(total,
               std::to_string(with_beds) + " CELLS WITH DELAY BEDS AND " + std::to_string(s.NN) +
                   " NODES IN EACH STRING (NN)",
               "STRING NODES");
    s.DELAY_NODE_TOTAL = static_cast<int>(total);
  }

  const std::size_t no_delay_cells =
      s.HAS_NO_DELAY_BEDS ? cells_per_layer * static_cast<std::size_t>(s.NO_DELAY_SYSTEM_COUNT) : 1;
  s.PRECONSOLIDATION_HEAD.allocate(no_delay_cells, 0.0f);
  s.ELASTIC_STORAGE.allocate(no_delay_cells, 0.0f);
  s.VIRGIN_STORAGE.allocate(no_delay_cells, 0.0f);
  s.NO_DELAY_COMPACTION.allocate(no_delay_cells, 0.0f);
  s.DZ.allocate(delay_cells, 0.0f);
  s.MATERIAL_ZONE.allocate(delay_cells, 0);
  s.DELAY_COMPACTION.allocate(delay_cells, 0.0f);
  const std::size_t string_nodes = static_cast<std::size_t>(std::max(s.DELAY_NODE_TOTAL, 1));
  s.DELAY_HEAD.allocate(string_nodes, 0.0f);
  s.DELAY_HEAD_START.allocate(string_nodes, 0.0f);
  s.DELAY_PRECONSOLIDATION_HEAD.allocate(string_nodes, 0.0f);
  s.ZONE_PROPERTIES.allocate(one_or(s.MATERIAL_ZONE_COUNT) * 3, 0.0f);
  s.DELAY_VOLUME_BUDGET.allocate(one_or(s.DELAY_SYSTEM_COUNT) * 4, 0.0);
  s.STRING_DIAGONAL.allocate(one_or(s.NN), 0.0f);
  s.STRING_OFF_DIAGONAL.allocate(one_or(s.NN), 0.0f);
  s.STRING_RHS.allocate(one_or(s.NN), 0.0f);
  s.SUB_PRINT_FORMATS.allocate(SUB_OUTPUT_KIND_COUNT, 0);
  s.SUB_SAVE_UNITS.allocate(SUB_OUTPUT_KIND_COUNT, 0);
  s.SUB_OUTPUT_FLAGS.allocate(static_cast<std::size_t>(std::max<std::int64_t>(s.OUTPUT_STEP_COUNT, 1)) * SUB_SWITCH_COUNT, 0);
  s.STEPS_BEFORE_PERIOD.allocate(static_cast<std::size_t>(std::max(d.NPER, 1)), 0);
  s.SYSTEM_LIST.allocate(one_or(s.NO_DELAY_SYSTEM_COUNT), 0);
  s.LAYER_FLAGS.allocate(static_cast<std::size_t>(std::max(d.NLAY, 1)), 0);

  if (s.HAS_DELAY_BEDS && s.RESTART_READ_UNIT > 0) {
    // A raw binary stream: the node count, the heads, the preconsolidation heads.
    const std::int32_t count = read_int32(s.RESTART_READ_UNIT);
    if (count != s.DELAY_NODE_TOTAL) {
      stop_listed({" HEAD AND PRECONSOLIDATION HEAD FOR DELAY BEDS CANNOT BE READ FROM RESTART RECORDS",
                   " SIMULATION ABORTING"});
    }
    write_record(iout, " HEAD AND PRECONSOLIDATION HEAD FOR DELAY BEDS ARE BEING READ FROM RESTART RECORDS");
    read_float32(s.RESTART_READ_UNIT, s.DELAY_HEAD.span());
    read_float32(s.RESTART_READ_UNIT, s.DELAY_PRECONSOLIDATION_HEAD.span());
    std::copy(s.DELAY_HEAD.begin(), s.DELAY_HEAD.end(), s.DELAY_HEAD_START.begin());
  }

  if (s.HAS_NO_DELAY_BEDS) {
    // Where each system's two storage arrays were read (their control
    // records, which lead to each value's own line).
    std::vector<read_position> storage_read_at;
    for (int sys = 1; sys <= s.NO_DELAY_SYSTEM_COUNT; ++sys) {
      const int layer = s.NO_DELAY_LAYER(sys);
      system_heading(sys, false);
      read_layer_real(section(s.PRECONSOLIDATION_HEAD, sys), "   PRECONSOLIDATION HEAD", layer, in);
      system_heading(sys, false);
      read_layer_real(section(s.ELASTIC_STORAGE, sys), "ELASTIC INTERBED STORAGE", layer, in);
      check_node_values_where("SUB", SUB_ELASTIC_STORAGE, std::span<const float>(section(s.ELASTIC_STORAGE, sys)),
                              node_of(layer, 1), interbeds_used, nullptr, interbeds_later());
      storage_read_at.push_back(last_array_control_position());
      system_heading(sys, false);
      read_layer_real(section(s.VIRGIN_STORAGE, sys), " VIRGIN INTERBED STORAGE", layer, in);
      check_node_values_where("SUB", SUB_VIRGIN_STORAGE, std::span<const float>(section(s.VIRGIN_STORAGE, sys)),
                              node_of(layer, 1), interbeds_used, nullptr, interbeds_later());
      storage_read_at.push_back(last_array_control_position());
      system_heading(sys, false);
      read_layer_real(section(s.NO_DELAY_COMPACTION, sys), "     STARTING COMPACTION", layer, in);
    }
    for (int sys = 1; sys <= s.NO_DELAY_SYSTEM_COUNT; ++sys) {
      const int layer = s.NO_DELAY_LAYER(sys);
      for (int j = 1; j <= s.CELLS_PER_LAYER; ++j) {
        const int n = node_of(layer, j);
        const std::int64_t e = static_cast<std::int64_t>(sys - 1) * s.CELLS_PER_LAYER + j;
        if (cells.HNEW(n) < widen(s.PRECONSOLIDATION_HEAD(e))) s.PRECONSOLIDATION_HEAD(e) = to_single(cells.HNEW(n));
        s.ELASTIC_STORAGE(e) = to_single(widen(s.ELASTIC_STORAGE(e)) * cells.AREA(n));
        s.VIRGIN_STORAGE(e) = to_single(widen(s.VIRGIN_STORAGE(e)) * cells.AREA(n));
      }
      const auto at = static_cast<std::size_t>(2 * (sys - 1));
      require_finite_scaled("SUB", SUB_ELASTIC_STORAGE, section(s.ELASTIC_STORAGE, sys), node_of(layer, 1),
                            interbeds_used, storage_read_at[at], interbeds_later());
      require_finite_scaled("SUB", SUB_VIRGIN_STORAGE, section(s.VIRGIN_STORAGE, sys), node_of(layer, 1),
                            interbeds_used, storage_read_at[at + 1], interbeds_later());
    }
  }
  if (s.HAS_DELAY_BEDS) read_delay_input(in);
  read_output_control(in, line);
}

void SUB_DEALLOCATE() {
  sub_state = sub_interbed_state{};
}

}  // namespace sim
