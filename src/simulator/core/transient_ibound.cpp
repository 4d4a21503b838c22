#include "simulator/core/transient_ibound.h"

#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/value_ranges.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

constexpr int tib_line_length = 200;

// A cell the period's block turned on, with the line that did it. Whether a
// value kept for the cell is used is judged once every package has read the
// period: a later package may set that value anew first (a time-variant
// record replacing a conductivity), and then the old one is never used.
struct cell_turned_on {
  int node;
  int new_ibound;
  bool was_inactive;  // its connections may come into use too
  read_position line;
};
std::vector<cell_turned_on> turned_on;

struct tib_reader {
  int unit;
  int list_unit;
  int stress_period;
  bool free_format;

  [[noreturn]] void stop(const std::string& what) const {
    const std::string text = "TIB INPUT (" + describe_unit(unit) + "), STRESS PERIOD " +
                             std::to_string(stress_period) + ": " + what;
    write_record(list_unit, blanks_then(1, text));
    STOP_WITH_MESSAGE(text);
  }

  void check_node(int n) const {
    if (n < 1 || n > global_dimensions.NEQS)
      stop("NODE " + std::to_string(n) + " IS OUTSIDE 1.." + std::to_string(global_dimensions.NEQS));
  }

  void check_count(int count, const char* what) const {
    if (count > global_dimensions.NEQS)
      stop(std::to_string(count) + " " + what + " EXCEED THE " + std::to_string(global_dimensions.NEQS) +
           " NODES OF THE MODEL");
  }

  // The mean head of the active neighbours of n: a single-precision sum, each
  // term added in double, divided by the count in single precision.
  double neighbour_mean(int n) const {
    const global_connectivity_record& g = global_connectivity;
    const global_cell_arrays_record& c = global_cell_arrays;
    float sum = 0.0f;
    int count = 0;
    for (int k = g.IA(n) + 1; k < g.IA(n + 1); ++k) {
      const int m = g.JA(k);
      if (c.IBOUND(m) == 0) continue;
      sum = to_single(widen(sum) + c.HNEW(m));
      ++count;
    }
    if (count == 0) stop("AVHEAD FOR NODE " + std::to_string(n) + ", WHICH HAS NO ACTIVE NEIGHBOUR");
    return widen(sum / static_cast<float>(count));
  }

  // One cell line of the activated or prescribed groups.
  void cell(int new_ibound, const char* stop_text) const {
    std::string line(tib_line_length, ' ');
    READ_LINE_SKIP_COMMENTS(unit, list_unit, line);
    int column = 1, start = 0, end = 0, n = 0;
    float r = 0.0f;
    if (free_format) {
      PARSE_NEXT_WORD(line, column, start, end, 2, n, r, list_unit, unit);
    } else {
      std::vector<input_target> targets = {n};
      text_records source({line});
      read_formatted(source, cached_format("(I10)"), targets);
      column = 11;
    }
    check_node(n);
    int unused = 0;
    PARSE_NEXT_WORD(line, column, start, end, 1, unused, r, list_unit, unit);
    const std::string keyword = word_text(line, start, end);
    global_cell_arrays_record& c = global_cell_arrays;
    const int previous = c.IBOUND(n);
    // A cell turned on now uses its properties from this period on: a value
    // that was out of range where no equation used it stops the run once the
    // period's input is read (TIB_STOP_ON_VALUES_TURNED_ON).
    if (previous == 0 || (previous < 0 && new_ibound > 0))
      turned_on.push_back({n, new_ibound, previous == 0, last_read_position()});
    c.IBOUND(n) = new_ibound;
    if (keyword == "HEAD") {
      float h = 0.0f;
      PARSE_NEXT_WORD(line, column, start, end, 3, unused, h, list_unit, unit);
      c.HNEW(n) = widen(h);
    } else if (keyword == "AVHEAD") {
      c.HNEW(n) = neighbour_mean(n);
    } else if (previous == 0) {
      STOP_WITH_REPORT(list_unit, {std::string(" *** NEED TO SET HEAD IF INACTIVE CELL IS MADE ") + stop_text +
                                   edit_integer(n, 9) + ", STOPPING ***"});
    }
  }
};

}  // namespace

void TIB_STOP_ON_VALUES_TURNED_ON(int stress_period) {
  std::vector<cell_turned_on> cells;
  cells.swap(turned_on);
  for (const cell_turned_on& cell : cells)
    stop_on_value_of_node_turned_on(cell.node, cell.new_ibound, stress_period, cell.line);
  // A connection is used once both its ends take part: a cell may be the
  // second of its pair.
  for (const cell_turned_on& cell : cells)
    if (cell.was_inactive) stop_on_connection_values_in_use(cell.node, cell.new_ibound, stress_period, cell.line);
}

void TIB_READ_PERIOD(int tib_unit, int stress_period) {
  turned_on.clear();
  const int list_unit = global_dimensions.LIST_UNIT;
  tib_reader reader{tib_unit, list_unit, stress_period, global_options.FREE_FORMAT_FLAG != 0};
  write_record(list_unit, " ");
  write_record(list_unit, " TIB -- TRANSIENT IBOUND PACKAGE, VERSION 1,  12/24/2012, INPUT READ FROM UNIT " +
                              edit_integer(tib_unit, 4));
  std::string line(tib_line_length, ' ');
  READ_LINE_SKIP_COMMENTS(tib_unit, list_unit, line);
  int counts[3] = {0, 0, 0};
  if (reader.free_format) {
    int column = 1, start = 0, end = 0;
    float r = 0.0f;
    for (int& count : counts) PARSE_NEXT_WORD(line, column, start, end, 2, count, r, list_unit, tib_unit);
  } else {
    std::vector<input_target> targets = {counts[0], counts[1], counts[2]};
    text_records source({line});
    read_formatted(source, cached_format("(3I10)"), targets);
  }
  reader.check_count(counts[0], "CELLS TO SWITCH OFF");
  reader.check_count(counts[1], "CELLS TO MAKE ACTIVE");
  reader.check_count(counts[2], "CELLS TO MAKE PRESCRIBED HEAD");

  global_cell_arrays_record& c = global_cell_arrays;
  if (counts[0] > 0) {
    std::vector<std::int32_t> nodes(static_cast<std::size_t>(counts[0]), 0);
    READ_ARRAY_INTEGER_1D(nodes, "     ZEROED IBOUND CELLS", counts[0], 1, tib_unit, list_unit);
    for (int n : nodes) reader.check_node(n);
    for (int n : nodes) {
      c.IBOUND(n) = 0;
      c.HNEW(n) = widen(global_options.NO_FLOW_HEAD);
    }
  } else {
    write_record(list_unit, " ");
    write_record(list_unit, " NO CELLS INACTIVATED FROM LAST STRESS PERIOD");
  }
  if (counts[1] < 1) {
    write_record(list_unit, " ");
    write_record(list_unit, " NO CELLS ACTIVATED FROM LAST STRESS PERIOD");
  } else {
    for (int i = 0; i < counts[1]; ++i) reader.cell(1, "ACTIVE FOR CELL ");
  }
  if (counts[2] < 1) {
    write_record(list_unit, "");
    write_record(list_unit, " NO CELLS PRESCRIBED HEAD FROM LAST STRESS PERIOD");
  } else {
    for (int i = 0; i < counts[2]; ++i) reader.cell(-1, "PRESCRIBED HEAD FOR CELL ");
  }
}

}  // namespace sim
