/*
 * Builds and fills the table of named parameters: their names, types, values, cluster ranges or
 * list-row ranges, and instance names. The table is created first; a parameter value file, if
 * there is one, then fills slots from 1 on with names and values but a blank type. Package
 * definitions follow, and each finds its slot by name or takes the first free one, then reserves
 * consecutive ranges by moving shared running counters on. A definition pass other than the first
 * reads the same lines again to keep the input in step, but works from the ranges stored on the
 * first pass. Names are compared through a common upper-case, fixed-length key, while the stored
 * text keeps the case in which it was read.
 */
#include "simulator/utilities/parameters.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "simulator/core/mult_zone_arrays.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/parameter_input.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"
#include "simulator/utilities/stop_report.h"

namespace sim {

// ---- table ------------------------------------------------------------------

parameter_slot& named_parameter_table_record::slot(int index) {
  // Slots are numbered from 1, so slot 1 is element 0. The range is a precondition stated by the
  // assert; an index that comes from a caller goes through check_parameter_index first, as UINSRP
  // does.
  assert(index >= 1 && index <= static_cast<int>(slots.size()));
  return slots[static_cast<std::size_t>(index - 1)];
}
const parameter_slot& named_parameter_table_record::slot(int index) const {
  assert(index >= 1 && index <= static_cast<int>(slots.size()));
  return slots[static_cast<std::size_t>(index - 1)];
}
int& named_parameter_table_record::cluster(int index, int column) {
  // Cluster and column both count from 1. The columns are addressed by the CLUSTER_ constants,
  // which is why code holding a plain std::array subtracts 1 from them.
  assert(index >= 1 && index <= static_cast<int>(clusters.size()));
  assert(column >= 1 && column <= CLUSTER_WIDTH);
  return clusters[static_cast<std::size_t>(index - 1)][static_cast<std::size_t>(column - 1)];
}
int named_parameter_table_record::cluster(int index, int column) const {
  assert(index >= 1 && index <= static_cast<int>(clusters.size()));
  assert(column >= 1 && column <= CLUSTER_WIDTH);
  return clusters[static_cast<std::size_t>(index - 1)][static_cast<std::size_t>(column - 1)];
}
std::string& named_parameter_table_record::instance_name(int index) {
  assert(index >= 1 && index <= static_cast<int>(instance_names.size()));
  return instance_names[static_cast<std::size_t>(index - 1)];
}
const std::string& named_parameter_table_record::instance_name(int index) const {
  assert(index >= 1 && index <= static_cast<int>(instance_names.size()));
  return instance_names[static_cast<std::size_t>(index - 1)];
}

// Sizes every table to its full limit at once, so later code assigns into existing elements and
// does not grow them. The two counters differ in meaning: clusters_used is the last cluster taken
// (0 for none), whereas next_instance_slot is the first one still free (1 at the start).
void create_named_parameter_table() {
  named_parameter_table_record& t = named_parameter_table;
  t.slots.assign(MXPAR, parameter_slot{});
  t.clusters.assign(MAX_PARAMETER_CLUSTERS, std::array<int, CLUSTER_WIDTH>{});
  t.instance_names.assign(MAX_PARAMETER_INSTANCES, std::string(PARAMETER_NAME_LENGTH, ' '));
  t.PARAMETER_COUNT = 0;
  t.NPVAL = 0;
  t.pval_origins.clear();
  t.clusters_used = 0;
  t.next_instance_slot = 1;
}

// Replacing the whole record drops tables and counters together, so no count can outlive its
// table. References to slots taken earlier must not be used afterwards.
void release_named_parameter_table() { named_parameter_table = named_parameter_table_record{}; }

// Cuts or pads to exactly PARAMETER_NAME_LENGTH characters. Two names that differ beyond that
// length therefore count as the same name.
std::string parameter_name_10(std::string_view name) {
  std::string out(name.substr(0, PARAMETER_NAME_LENGTH));
  out.resize(PARAMETER_NAME_LENGTH, ' ');
  return out;
}

// Form used for comparing names, not for storing them: "Kx1" and "KX1" give the same key, and
// trailing blanks make no difference.
std::string parameter_key(std::string_view name) {
  std::string key = parameter_name_10(name);
  UPPER_CASE_TEXT(key, PARAMETER_NAME_LENGTH);
  return key;
}

// The shorter text is treated as if padded with blanks, so "HK" equals "HK  ". Case does matter
// here, unlike in parameter_key.
bool same_parameter_type(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = i < a.size() ? a[i] : ' ';
    const char y = i < b.size() ? b[i] : ' ';
    if (x != y) return false;
  }
  return true;
}

// ---- shared helpers -----------------------------------------------------------

void read_parameter_line(int unit, std::string& line, int list_unit, std::string_view expected) {
  line.assign(PARAMETER_LINE_LENGTH, ' ');
  if (!read_fixed_record(unit, line, list_unit)) {
    array_input_failure(list_unit, "END OF FILE ON " + describe_unit(unit) + " WHERE " +
                                       std::string(expected) + " WAS EXPECTED");
  }
}

// A name made up of blanks gives an empty string, which callers use as the test for a blank name,
// a free slot or a type not yet set.
std::string trim_name(std::string_view name) {
  const std::size_t end = name.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(name.substr(0, end + 1));
}

void require_parameter_table(int list_unit, std::string_view routine) {
  if (!named_parameter_table.created()) {
    array_input_failure(list_unit, "THE NAMED-PARAMETER TABLE HAS NOT BEEN CREATED (" +
                                       std::string(routine) + ")");
  }
}

// The upper limit is PARAMETER_COUNT rather than MXPAR because slots are filled from 1 without
// gaps, so every number up to the count is in use and every one beyond it is free.
void check_parameter_index(int index, int list_unit, std::string_view routine) {
  require_parameter_table(list_unit, routine);
  if (index < 1 || index > named_parameter_table.PARAMETER_COUNT) {
    array_input_failure(list_unit, "PARAMETER NUMBER " + std::to_string(index) +
                                       " IS NOT A DEFINED PARAMETER (" + std::string(routine) + ")");
  }
}

namespace {

// Selects the wording of the message when the table is full; the search itself is the same for
// both kinds.
enum class definition_kind { array, list };

// Finds the slot of a name being defined, or takes the first free slot for a
// new one (storing the name as read and the value read). A name defined
// earlier by a package is a duplicate on the first pass; a name that only the
// parameter value file gave keeps that file's value.
int define_parameter_name(const std::string& name, float value, bool first_pass, int list_unit,
                          definition_kind kind) {
  named_parameter_table_record& t = named_parameter_table;
  const std::string key = parameter_key(name);
  // A blank name has to be refused before the search, because free slots have blank names too and
  // the key would match the first of them.
  if (trim_name(key).empty()) {
    STOP_WITH_REPORT(list_unit, "(1X,A)", {"Blank parameter name in a parameter definition"});
  }
  // The search can stop at the first free slot: slots are taken in order, so a name already known
  // must lie before it.
  for (int i = 1; i <= MXPAR; ++i) {
    parameter_slot& s = t.slot(i);
    if (parameter_key(s.name) == key) {
      // A type that is not blank shows that a package has already defined the name. A slot filled
      // from the parameter value file still has a blank type and is let through, and later passes
      // skip the test because they meet their own definitions again.
      if (first_pass && trim_name(s.type) != "") {
        STOP_WITH_REPORT(list_unit, "(2A)", {" Duplicate parameter name: ", trim_name(key)});
      }
      return i;
    }
    if (trim_name(s.name).empty()) {
      s.name = parameter_name_10(name);
      s.value = value;
      ++t.PARAMETER_COUNT;
      return i;
    }
  }
  if (kind == definition_kind::array)
    STOP_WITH_REPORT(list_unit, "(1X,A)", {"The number of parameters has exceeded the maximum"});
  // Reached when all MXPAR slots hold other names.
  STOP_WITH_REPORT(list_unit, "(A)", {" Number of parameters exceeds MXPAR -- STOP EXECUTION"});
}

// Compares the value in force with the one on the definition line. A new slot received exactly
// that number, so the exact comparison differs just when the slot kept another value, the one from
// the parameter value file.
void echo_parameter_value(const parameter_slot& s, float value_read, int list_unit) {
  write_formatted(list_unit, "(1X,'Parameter value from package file is: ',1P,G13.5)", {value_read});
  if (s.value != value_read) {
    write_formatted(list_unit,
                    "(1X,'This value has been changed to:',7X,1P,G13.5,', as read from',/,"
                    "' the Parameter Value file')",
                    {s.value});
  }
}

// Moves the next free instance slot past `instances` names; a count beyond
// any table stays a large number for the limit check instead of wrapping.
void reserve_instance_slots(int instances) {
  // With the counter at 5, three instances reserve slots 5 to 7 and leave it at 8; zero instances
  // leave it where it was.
  named_parameter_table_record& t = named_parameter_table;
  t.next_instance_slot = static_cast<int>(
      std::min<long long>(static_cast<long long>(t.next_instance_slot) + instances, 2147483647LL));
}

void instance_limit_failure(int list_unit) {
  // The counter points one past the last reserved slot, so subtracting 1 gives the number of names
  // requested so far by all parameters together.
  STOP_WITH_REPORT(list_unit, "(1X,'EXCEEDED THE MAXIMUM NUMBER OF INSTANCES:'/1X,I5,"
                             "' instances have been specified'/1X,"
                             "'The maximum number of instances is',I5)", {named_parameter_table.next_instance_slot - 1, MAX_PARAMETER_INSTANCES});
}

[[noreturn]] void instance_count_failure(const std::string& name, const std::string& type,
                                         const char* routine, int list_unit) {
  report_records()
      .add("")
      .add("(1X,'*** ERROR: NUMINST SPECIFIED LESS THAN 1',' FOR PARAMETER ',3A)", {"\"", trim_name(name), "\""})
      .add("(12X,'OF TYPE ',3A,' -- STOP EXECUTION ',A)", {"\"", trim_name(type), "\"", routine})
      .stop(list_unit);
}

// Reads an instance-name line into slot first instance slot + instance - 1
// and refuses a name the parameter already has (compared upper-cased).
void read_instance_name(int instance, int input_unit, int list_unit, int parameter_index,
                        bool first_pass) {
  named_parameter_table_record& t = named_parameter_table;
  const parameter_slot& s = t.slot(parameter_index);
  // A parameter without instances reserved no instance slot: writing one
  // would overwrite the next parameter's first instance name.
  if (instance < 1 || instance > s.instance_count ||
      s.first_instance_slot + instance - 1 < 1 ||
      s.first_instance_slot + instance - 1 > MAX_PARAMETER_INSTANCES) {
    array_input_failure(list_unit, "INSTANCE " + std::to_string(instance) + " IS NOT AN INSTANCE OF PARAMETER \"" +
                                       trim_name(s.name) + "\" (UINSRP)");
  }
  std::string line;
  read_parameter_line(input_unit, line, list_unit,
                      "AN INSTANCE NAME OF PARAMETER \"" + trim_name(s.name) + "\"");
  word_reader words{line, input_unit, list_unit};
  const std::string name = words.next(0);
  const int slot = s.first_instance_slot + instance - 1;
  // Stored on every pass but echoed on the first alone. The text is kept as read; the comparison
  // below uses the key.
  t.instance_name(slot) = parameter_name_10(name);
  if (first_pass) write_formatted(list_unit, "(/,3X,'INSTANCE:  ',A)", {t.instance_name(slot)});
  const std::string key = parameter_key(name);
  // Compares with the earlier instances of this parameter, so the names must be read in order from
  // instance 1. With first slot 5, instance 3 goes to slot 7 and is checked against 5 and 6. Two
  // different parameters may share an instance name.
  for (int k = s.first_instance_slot; k < slot; ++k) {
    if (parameter_key(t.instance_name(k)) == key) {
      report_records()
          .add("")
          .add("(1X,'*** ERROR: ',3A,' IS A DUPLICATE INSTANCE NAME FOR THIS PARAMETER')", {"\"", trim_name(t.instance_name(k)), "\""})
          .add("(A)", {" -- STOP EXECUTION (UINSRP)"})
          .stop(list_unit);
    }
  }
}

// Reads and decodes one cluster line into cluster `index`.
void read_cluster(int index, int input_unit, int list_unit, int layer_flag, bool first_pass,
                  const parameter_slot& s) {
  named_parameter_table_record& t = named_parameter_table;
  std::string line;
  read_parameter_line(input_unit, line, list_unit,
                      "A CLUSTER LINE OF PARAMETER \"" + trim_name(s.name) + "\"");
  // A later pass must still consume the line so that the input stands at the next one, but the
  // cluster decoded on the first pass is kept.
  if (!first_pass) return;
  word_reader words{line, input_unit, list_unit};
  int layer = 0;
  // The line starts with a layer number just when the flag is set; otherwise the multiplier name
  // is its first word and the stored layer stays 0.
  if (layer_flag != 0) {
    words.next(2);
    layer = words.integer;
  }
  const std::string multiplier_name = words.next(0);
  const std::string zone_name = words.next(0);
  // Starts at the column before the first zone value, which stands for "no zones read"; after
  // three zone values it is CLUSTER_LAST_ZONE + 3. The difference from CLUSTER_LAST_ZONE is used
  // below as the number of zones, so CLUSTER_FIRST_ZONE has to be the very next column.
  int last_zone = CLUSTER_LAST_ZONE;
  std::array<int, CLUSTER_WIDTH> cluster{};
  for (int c = CLUSTER_FIRST_ZONE; c <= CLUSTER_WIDTH; ++c) {
    words.next(2, -1);
    // Zero ends the zone list, so it cannot be used as a zone value in a cluster. The loop also
    // ends when the last cluster column is filled.
    if (words.integer == 0) break;
    cluster[static_cast<std::size_t>(c - 1)] = words.integer;
    last_zone = c;
  }
  if (layer_flag != 0) {
    write_formatted(list_unit, "(16X,'LAYER: ',I3,'    MULTIPLIER ARRAY: ',A,'    ZONE ARRAY: ',A)",
                    {layer, multiplier_name, zone_name});
  } else {
    write_formatted(list_unit, "(16X,'MULTIPLIER ARRAY: ',A,'    ZONE ARRAY: ',A)",
                    {multiplier_name, zone_name});
  }
  // Zero in the cluster means that no multiplier array applies. find_named_array also returns 0
  // for an unknown name, so that case must stop here, or a misspelt name would pass for NONE.
  int multiplier = 0;
  if (parameter_key(multiplier_name) != parameter_key("NONE")) {
    multiplier = find_named_array(mult_zone_arrays.MULTIPLIER_NAMES, multiplier_name);
    if (multiplier == 0) {
      STOP_WITH_REPORT(list_unit, "(A)", {" Multiplier array has not been defined"});
    }
  }
  // ALL leaves the zone number at 0 and needs no zone values. Any other name needs at least one
  // value and must be a defined zone array, for the same reason as the multiplier name.
  int zone = 0;
  if (parameter_key(zone_name) != parameter_key("ALL")) {
    if (last_zone == CLUSTER_LAST_ZONE) {
      report_records()
          .add("(1X,A)", {"There were no zone values specified in the cluster"})
          .add("(1X,A)", {"At least one zone must be specified"})
          .stop(list_unit);
    }
    write_formatted_values(list_unit, cached_format("(1X,'               ZONE VALUES:',10I5)"),
                           std::span<const int>(cluster.data() + CLUSTER_FIRST_ZONE - 1,
                                                static_cast<std::size_t>(last_zone - CLUSTER_LAST_ZONE)));
    zone = find_named_array(mult_zone_arrays.ZONE_NAMES, zone_name);
    if (zone == 0) {
      STOP_WITH_REPORT(list_unit, "(A)", {" Zone array has not been defined"});
    }
  }
  cluster[CLUSTER_LAYER - 1] = layer;
  cluster[CLUSTER_MULTIPLIER - 1] = multiplier;
  cluster[CLUSTER_ZONE - 1] = zone;
  cluster[CLUSTER_LAST_ZONE - 1] = last_zone;
  // Copied in one go after all checks have passed. The local cluster started at zero, so unused
  // zone columns overwrite whatever the table held.
  for (int c = 1; c <= CLUSTER_WIDTH; ++c) t.cluster(index, c) = cluster[static_cast<std::size_t>(c - 1)];
}

}  // namespace

// Returns the position counted from 1, with 0 kept free to mean "not found". If two stored names
// share a key, the first one wins.
int find_named_array(const std::vector<std::string>& names, std::string_view name) {
  const std::string key = parameter_key(name);
  for (std::size_t k = 0; k < names.size(); ++k)
    if (parameter_key(names[k]) == key) return static_cast<int>(k) + 1;
  return 0;
}

// ---- parameter value file -------------------------------------------------------

namespace {

// One entry of the parameter value file: a name (quoted when it holds blanks)
// and a value, separated by blanks or commas. False when the record is
// missing, has no value or the value is not a number.
bool read_parameter_value_entry(int unit, int list_unit, std::string& name, float& value) {
  std::string line(PARAMETER_LINE_LENGTH, ' ');
  if (!read_fixed_record(unit, line, list_unit)) return false;
  const int L = static_cast<int>(line.size());
  int column = 1, start = 0, end = 0, integer = 0;
  float real = 0.0f;
  PARSE_NEXT_WORD(line, column, start, end, 0, integer, real, -1, unit);
  name = word_text(line, start, end);
  // Goes on from the column where the name ended, since both calls share `column`.
  PARSE_NEXT_WORD(line, column, start, end, 3, integer, real, -1, unit);
  // A start at the last column or beyond means that no value was found. An E in the last column
  // marks text that could not be read as a number; the caller then writes its own report.
  if (start >= L || line[static_cast<std::size_t>(L - 1)] == 'E') return false;
  value = real;
  return true;
}

}  // namespace

// Has to run after the table is created and before any package defines a parameter: it writes
// slots from 1 on and sets PARAMETER_COUNT to the number of entries, which would overwrite
// definitions already there.
void PVAL_READ(int pval_unit, int list_unit) {
  require_parameter_table(list_unit, "PVAL_READ");
  named_parameter_table_record& t = named_parameter_table;
  write_record(list_unit, " ");
  write_formatted(list_unit, "(1X,'PARAMETER VALUE INPUT FILE,  INPUT READ FROM UNIT ',I4)", {pval_unit});
  std::string line(PARAMETER_LINE_LENGTH, ' ');
  READ_LINE_SKIP_COMMENTS(pval_unit, list_unit, line);
  word_reader words{line, pval_unit, list_unit};
  words.next(2);
  const int npval = words.integer;
  t.NPVAL = npval;
  write_record(list_unit, " ");
  write_formatted(list_unit, "(1X,'NUMBER OF PARAMETER VALUES TO BE READ FROM',' PARAMETER VALUE FILE:',I5)",
                  {npval});
  if (npval < 1) {
    report_records()
        .add(" NPVAL IN PARAMETER INPUT FILE MUST BE > 0 -- STOP EXECUTION")
        .stop(list_unit);
  }
  t.PARAMETER_COUNT = npval;
  if (npval > MXPAR) {
    report_records()
        .add_list({" PARAMETER FILE CONTAINS", npval,
                           " VALUES, BUT THE MAXIMUM NUMBER OF PARAMETERS IS", MXPAR})
        .stop(list_unit);
  }
  write_record(list_unit, "");
  write_record(list_unit, " INFORMATION ON PARAMETERS LISTED IN PARAMETER FILE");
  write_record(list_unit, std::string(13, ' ') + "  VALUE IN");
  write_record(list_unit, "    NAME     PARAMETER FILE");
  write_record(list_unit, " ----------  --------------");
  bool duplicates = false;
  for (int n = 1; n <= npval; ++n) {
    std::string name;
    float value = 0.0f;
    if (!read_parameter_value_entry(pval_unit, list_unit, name, value)) {
      report_records()
          .add(" ")
          .add(" ERROR ENCOUNTERED IN READING PARAMETER INPUT FILE")
          .add(" -- STOP EXECUTION")
          .stop(list_unit);
    }
    const std::string key = parameter_key(name);
    if (trim_name(key).empty()) {
      STOP_WITH_REPORT(list_unit, "(1X,'BLANK PARAMETER NAME IN LINE',I5,' OF THE PARAMETER VALUE FILE')", {n});
    }
    parameter_slot& s = t.slot(n);
    s.name = parameter_name_10(name);
    s.value = value;
    // One position is added per entry, in slot order, so element n - 1 belongs to slot n. It is
    // taken before the next entry is read, while it still refers to this one.
    t.pval_origins.push_back(last_read_position());
    // The blank type marks a name that no package has defined yet; define_parameter_name relies on
    // it to accept the first definition instead of calling it a duplicate.
    s.type = std::string(PARAMETER_TYPE_LENGTH, ' ');
    write_formatted(list_unit, "(1X,A10,2X,G12.5)", {s.name, value});
    // Duplicates are reported but reading goes on, so one run lists them all before the stop below
    // the table. A name is compared with each earlier entry, so one listed three times gives one
    // message at its second entry and two at its third.
    for (int k = 1; k < n; ++k) {
      if (parameter_key(t.slot(k).name) == key) {
        write_formatted(list_unit, "(' PARAMETER ',3A,' IS LISTED MORE THAN ONCE IN PARAMETER FILE')",
                        {"\"", s.name, "\""});
        write_record(list_unit, " -- STOP EXECUTION");
        duplicates = true;
      }
    }
  }
  write_record(list_unit, " " + std::string(77, '-'));
  write_record(list_unit, " FOR THE PARAMETERS LISTED IN THE TABLE ABOVE, PARAMETER VALUES IN INDIVIDUAL");
  write_record(list_unit, " PACKAGE INPUT FILES ARE REPLACED BY THE VALUES FROM THE PARAMETER INPUT FILE.");
  if (duplicates) {
    report_records()
        .add("")
        .add(" ERROR FOUND IN PARAMETER INPUT FILE.  SEARCH ABOVE")
        .add(" FOR \"STOP EXECUTION\"")
        .stop(list_unit);
  }
  close_read_input(pval_unit);
}

// ---- counts -------------------------------------------------------------------------

void READ_ARRAY_PARAMETER_COUNT(int input_unit, int list_unit, std::string& line, int& count) {
  // With a unit of 0 or less nothing is read, and the count passed in by the caller is just
  // echoed.
  if (input_unit > 0) {
    count = 0;
    // An empty string becomes a blank record, in which no keyword is found, so the count stays 0.
    if (line.empty()) line.assign(PARAMETER_LINE_LENGTH, ' ');
    word_reader words{line, input_unit, list_unit};
    if (words.next(1) == "PARAMETER") {
      words.next(2);
      count = words.integer;
      // Once the PARAMETER line is used up, the next record takes its place. Either way `line`
      // leaves holding the record that the caller has to decode next.
      read_parameter_line(input_unit, line, list_unit, "THE LINE AFTER THE PARAMETER COUNT");
    }
  }
  if (count > 0) {
    write_formatted(list_unit, "(1X,I5,' Named Parameters     ')", {count});
  } else {
    // A negative count is returned as 0, so callers can loop up to it without a test of their own.
    count = 0;
    write_formatted(list_unit, "(A)", {" No named parameters"});
  }
}

void READ_LIST_PARAMETER_COUNT(int input_unit, int list_unit, std::string& line, int& count,
                               int& list_rows) {
  count = 0;
  list_rows = 0;
  if (line.empty()) line.assign(PARAMETER_LINE_LENGTH, ' ');
  word_reader words{line, input_unit, list_unit};
  if (words.next(1) != "PARAMETER") {
    // The record was not a parameter line, so it stays in `line` for the caller to decode, and
    // both results are 0.
    write_formatted(list_unit, "(A)", {" No named parameters"});
    return;
  }
  words.next(2);
  count = std::max(words.integer, 0);
  words.next(2);
  list_rows = std::max(words.integer, 0);
  write_formatted(list_unit, "(1X,I10,' Named Parameters     ',I10,' List entries')", {count, list_rows});
  read_parameter_line(input_unit, line, list_unit, "THE LINE AFTER THE PARAMETER COUNT");
}

// ---- array parameters --------------------------------------------------------------

void UPARARRRP(int input_unit, int list_unit, int& parameter_index, int layer_flag,
               std::string& type, int first_pass, int instances_allowed, int initial_active) {
  // One call reads one whole definition: the line with name, type, value and cluster count, then
  // the cluster lines, with a name line ahead of each instance's clusters. The first pass reserves
  // ranges and decodes clusters; any other pass reads the same lines against the stored ranges.
  require_parameter_table(list_unit, "UPARARRRP");
  named_parameter_table_record& t = named_parameter_table;
  const bool first = first_pass == 1;
  std::string line;
  read_parameter_line(input_unit, line, list_unit, "AN ARRAY PARAMETER DEFINITION");
  word_reader words{line, input_unit, list_unit};
  const std::string name = words.next(0);
  type = words.next(1).substr(0, PARAMETER_TYPE_LENGTH);
  type.resize(PARAMETER_TYPE_LENGTH, ' ');
  words.next(3);
  const float value_read = words.real;
  const int index = define_parameter_name(name, value_read, first, list_unit, definition_kind::array);
  parameter_index = index;
  parameter_slot& s = t.slot(index);
  // Set after define_parameter_name, which needs the old type to tell a duplicate from a name that
  // came from the parameter value file.
  s.type = type;

  words.next(2);
  const int cluster_count = words.integer;
  if (cluster_count < 1) {
    report_records()
        .add("(1X,'ERROR:  DEFINITION FOR PARAMETER ',3A,' INCLUDES NO CLUSTERS')", {"\"", name, "\""})
        .add("(A)", {"   -- STOP EXECUTION (UPARARRRP)"})
        .stop(list_unit);
  }

  int instances = 0;
  if (first) {
    // The keyword is looked for just when the caller allows instances; otherwise the rest of the
    // line is ignored and the parameter has none.
    if (instances_allowed >= 1 && words.next(1) == "INSTANCES") {
      words.next(2);
      instances = words.integer;
      if (instances < 1) instance_count_failure(s.name, s.type, "(UPARARRRP)", list_unit);
    }
    s.instance_count = instances;
    // Each parameter takes the clusters right after the previous one's. With 10 used, 2 instances
    // of 3 clusters get 11 to 16; without instances one set is still needed, hence the max. The
    // product is formed in 64 bits so that a huge count reaches the limit check instead of
    // wrapping.
    s.first_location = t.clusters_used + 1;
    const long long used = static_cast<long long>(t.clusters_used) +
                           static_cast<long long>(std::max(1, instances)) * cluster_count;
    if (used > MAX_PARAMETER_CLUSTERS) {
      // The oversized range is stored, capped to what an int holds, so that the message and the
      // slot listing below show what was asked for.
      t.clusters_used = static_cast<int>(std::min<long long>(used, 2147483647LL));
      s.last_location = t.clusters_used;
      const std::vector<std::string> reason =
          format_records("(1X,I5,' CLUSTERS WERE SPECIFIED, BUT THERE IS SPACE FOR ONLY',I5)",
                         {t.clusters_used, MAX_PARAMETER_CLUSTERS});
      for (const std::string& record : reason) write_record(list_unit, record);
      write_list(list_unit, {index, cluster_count});
      write_formatted(list_unit, "(A)", {s.name});
      for (const parameter_slot& p : t.slots) {
        write_formatted(list_unit, "(4I10)",
                        {p.first_location, p.last_location, p.instance_count, p.first_instance_slot});
      }
      // The table of every slot stays in the list file; the console has the reason.
      STOP_AFTER_LISTED_REPORT(reason);
    }
    t.clusters_used = static_cast<int>(used);
    s.last_location = t.clusters_used;
    // Without instances this is merely the next free slot, which the following parameter may
    // claim, so it has meaning just when instance_count is above 0.
    s.first_instance_slot = t.next_instance_slot;
    reserve_instance_slots(instances);

    write_formatted(list_unit, "(1X,/1X,'PARAMETER NAME:',A,'   TYPE:',A,'   CLUSTERS:',I4)",
                    {s.name, s.type, cluster_count});
    echo_parameter_value(s, value_read, list_unit);
    if (instances > 0) {
      write_formatted(list_unit, "(3X,'NUMBER OF INSTANCES: ',I4)", {instances});
      // A table filled exactly leaves the counter at the maximum plus 1, which is still valid. The
      // test comes before any instance name is written.
      if (t.next_instance_slot > MAX_PARAMETER_INSTANCES + 1) instance_limit_failure(list_unit);
    }
  } else {
    instances = s.instance_count;
  }
  s.active_instance = initial_active;

  // Clusters of each instance follow one another from the first location on.
  const int per_instance = (s.last_location - s.first_location + 1) / std::max(1, instances);
  // The share comes from the stored range, not from the count on the line: 11 to 16 with 2
  // instances gives 3 each. The check keeps every cluster number used below inside the table.
  if (s.first_location < 1 || s.last_location > MAX_PARAMETER_CLUSTERS || per_instance < 1) {
    array_input_failure(list_unit, "PARAMETER \"" + trim_name(s.name) +
                                       "\" HAS NO VALID CLUSTER RANGE (UPARARRRP)");
  }
  // Runs on across instances without being reset: in the example, instance 1 fills 11 to 13 and
  // instance 2 fills 14 to 16. Activation finds an instance's share by this layout.
  int next_cluster = s.first_location;
  for (int k = 1; k <= std::max(1, instances); ++k) {
    if (instances > 0) read_instance_name(k, input_unit, list_unit, index, first);
    for (int c = 1; c <= per_instance; ++c) {
      read_cluster(next_cluster++, input_unit, list_unit, layer_flag, first, s);
    }
  }
}

// ---- list parameters ------------------------------------------------------------------

void UINSRP(int instance, int input_unit, int list_unit, int parameter_index, int first_pass) {
  // Called by the package once per instance, in order from 1, after UPARLSTRP, which reads no
  // instance names itself. The parameter number comes from the caller, so it is checked before the
  // slot is used.
  check_parameter_index(parameter_index, list_unit, "UINSRP");
  read_instance_name(instance, input_unit, list_unit, parameter_index, first_pass == 1);
}

void UPARLSTRP(int& next_row, int last_usable_row, int input_unit, int list_unit,
               int& parameter_index, std::string_view package_name,
               std::string_view required_type, int first_pass, int& instance_count) {
  // Reads the definition line and reserves rows; reading the rows themselves is left to the
  // caller. `next_row` enters as the first free row of the list and leaves as the one after this
  // parameter's rows.
  require_parameter_table(list_unit, "UPARLSTRP");
  named_parameter_table_record& t = named_parameter_table;
  const bool first = first_pass == 1;
  std::string line;
  read_parameter_line(input_unit, line, list_unit, "A LIST PARAMETER DEFINITION");
  word_reader words{line, input_unit, list_unit};
  const std::string name = words.next(0);
  std::string type = words.next(1).substr(0, PARAMETER_TYPE_LENGTH);
  type.resize(PARAMETER_TYPE_LENGTH, ' ');
  words.next(3);
  const float value_read = words.real;
  words.next(2);
  const int rows = words.integer;
  int instances = 0;
  if (words.next(1) == "INSTANCES") {
    words.next(2);
    instances = words.integer;
    if (instances < 1) instance_count_failure(name, type, "(UPARLSTRP)", list_unit);
  }
  // On a later pass the name leads back to the slot filled on the first one.
  const int index = define_parameter_name(name, value_read, first, list_unit, definition_kind::list);
  parameter_index = index;
  parameter_slot& s = t.slot(index);

  if (first) {
    s.type = type;
    s.first_location = next_row;
    const long long after = static_cast<long long>(next_row) +
                            static_cast<long long>(std::max(1, instances)) * rows;
    // From row 21, 2 instances of 5 rows take 21 to 30 and leave 31. A zero, negative or huge row
    // count has not been refused yet, so the result is clamped; the lower bound leaves room for
    // the subtraction of 1 that follows.
    next_row = static_cast<int>(std::clamp<long long>(after, -2147483647LL, 2147483647LL));
    s.last_location = next_row - 1;
    s.instance_count = instances;
    s.first_instance_slot = t.next_instance_slot;
    reserve_instance_slots(instances);

    write_record(list_unit, " ");
    write_formatted(list_unit, "(1X,'PARAMETER NAME:',A,'   TYPE:',A)", {s.name, s.type});
    echo_parameter_value(s, value_read, list_unit);
    write_formatted(list_unit, "(A,I6)", {"   NUMBER OF ENTRIES: ", rows});
    if (instances > 0) write_formatted(list_unit, "(A,I4)", {"   NUMBER OF INSTANCES: ", instances});

    // The limits, the type and the row count are checked after the echo above, so the list file
    // shows the definition that caused the stop.
    if (s.last_location > last_usable_row) {
      STOP_WITH_REPORT(list_unit, "(1X,'EXCEEDED THE MAXIMUM NUMBER OF LIST ENTRIES:'/1X,I5,"
                                 "' list entries have been specified'/1X,"
                                 "'The maximum number of list entries is',I5)", {s.last_location, last_usable_row});
    }
    if (t.next_instance_slot > MAX_PARAMETER_INSTANCES + 1) instance_limit_failure(list_unit);
    if (!same_parameter_type(s.type, required_type)) {
      STOP_WITH_REPORT(list_unit, "(1X,'Parameter type must be:',A,' in the ',A,' Package')", {required_type, package_name});
    }
    if (rows < 1) {
      report_records()
          .add("(1X,'ERROR:  DEFINITION FOR PARAMETER ',3A,' INCLUDES NO CELLS')", {"\"", name, "\""})
          .add("(A)", {"   -- STOP EXECUTION (UPARLSTRP)"})
          .stop(list_unit);
    }
  } else {
    // A later pass moves on by the size of the stored range, 10 rows for 21 to 30, and pays no
    // heed to the row count on the line.
    next_row += s.last_location - s.first_location + 1;
  }
  // Tells the caller how many instance names to read; 0 means that the rows follow directly.
  instance_count = s.instance_count;
  // Instances count from 1, so 0 selects none of them. It is reset on every pass.
  s.active_instance = 0;
}

}  // namespace sim
