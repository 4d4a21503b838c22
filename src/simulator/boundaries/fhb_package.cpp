/*
 * Turns tables of flows and heads given at data times into boundary values for the current time
 * step. FHB_ALLOCATE_READ fills the tables in the shared fhb state, ordered by cell, then series,
 * then time, with series 0 the flow or head itself and the rest auxiliary variables. FHB_ADVANCE
 * then evaluates them for a step, writing heads straight into the model arrays and flows into
 * flow_current, from which FHB_FORMULATE and FHB_BUDGET take them. It therefore has to run after
 * the step's TOTIM and DELT are set and before the other two.
 */
#include "simulator/boundaries/fhb_package.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

// One block header: where the block's values come from and how they are
// scaled and echoed.
struct block_header {
  int unit = 0;
  float factor = 1.0f;
  // Above 0 the data times or cell values are echoed to the listing, after the factor has been
  // applied.
  int print = 0;
};

// Each block of times, cells or auxiliary values starts with such a header. The unit is checked
// here, so the callers can measure and read h.unit without testing it again.
block_header read_block_header(int fhb_unit) {
  block_header h;
  read_list(fhb_unit, {h.unit, h.factor, h.print});
  if (h.unit <= 0 || !unit_is_open(h.unit)) {
    stop_boundary_input("FHB INPUT: DATA UNIT " + std::to_string(h.unit) + " NAMED IN " +
                        input_file_text(fhb_unit) + " IS NOT OPEN");
  }
  return h;
}

// The values a block's data unit must hold: `records` records of `numbers`
// numbers each, every number a character at least and all but the last
// followed by a separator. A count the file cannot hold is refused before
// anything is sized by it; a unit that is no plain file is not measured.
void check_block_fits(const block_header& h, std::int64_t records, std::int64_t numbers, const char* what,
                      int fhb_unit) {
  // A number takes at least two bytes with its separator, and the +1 allows for a missing
  // separator at the very end. Three records of 4 numbers need 23 bytes: (23 + 1) / 8 = 3 passes,
  // while 22 bytes give 2 and are refused.
  const std::int64_t bytes = unit_file_size(h.unit);
  if (bytes < 0 || records <= 0 || numbers <= 0) return;
  // Compared without forming the product, which two counts near 2^31 and a
  // record of as many numbers would overflow.
  if (records <= (bytes + 1) / (2 * numbers)) return;
  stop_boundary_input("FHB INPUT (" + input_file_text(fhb_unit) + "): " + trimmed(what) + ": " +
                      std::to_string(records) + (records == 1 ? " RECORD OF " : " RECORDS OF ") +
                      std::to_string(numbers) + " NUMBERS ARE MORE THAN " + input_file_text(h.unit) + " (" +
                      std::to_string(bytes) + " BYTES) CAN HOLD");
}

// Values of a table of `cells` cells, `series` series of `times` values each
// (a kind without cells keeps one placeholder cell), refused past what a
// vector can be asked for.
std::size_t table_values(int cells, int series, int times, int fhb_unit) {
  // The callers pass at least one time and one series, so k * n is never 0. The further division
  // by 4 leaves room for the size in bytes of 4-byte values. Ten cells with 3 series of 4 times
  // need 120 values; no cells still give 12.
  const std::int64_t c = std::max(cells, 1), k = series, n = times;
  if (c > std::numeric_limits<std::int64_t>::max() / (k * n) / 4) {
    stop_boundary_input("FHB INPUT: " + std::to_string(n) + " TIMES FOR " + std::to_string(cells) + " CELLS IN " +
                        input_file_text(fhb_unit) + " ARE MORE THAN THE TABLES CAN HOLD");
  }
  return static_cast<std::size_t>(c * k * n);
}

// Integers come first and reals after them, read as one list. The targets refer to the elements of
// both vectors, whose sizes set how many numbers are taken.
void read_values(int unit, std::vector<std::int32_t>& ints, std::vector<float>& reals) {
  std::vector<input_target> targets;
  targets.reserve(ints.size() + reals.size());
  for (auto& v : ints) targets.emplace_back(v);
  for (auto& v : reals) targets.emplace_back(v);
  unit_records source(unit);
  read_list(source, targets);
}

// Auxiliary definitions of one kind into entries first..first + count - 1.
void read_aux_definitions(int fhb_unit, int count, int first, const char* kind) {
  const int iout = global_dimensions.LIST_UNIT;
  write_formatted(iout, "(1X,/1X,I3,' AUXILIARY VARIABLES FOR ',A,' CELLS WILL',/,'  BE DEFINED BY FHB FOR USE BY OTHER PACKAGES.')",
                  {count, kind});
  // The count line above is written for a count of 0 as well; just the table heading and the reads
  // are left out.
  if (count < 1) return;
  write_record(iout, "        NAME      WEIGHTING FACTOR");
  write_record(iout, " " + std::string(32, '-'));
  std::string line(200, ' ');
  for (int k = 0; k < count; ++k) {
    if (!read_fixed_record(fhb_unit, line, iout)) {
      stop_boundary_input("FHB INPUT: " + input_file_text(fhb_unit) +
                          " ENDS BEFORE ALL AUXILIARY VARIABLE NAMES AND WEIGHTS");
    }
    int column = 1, start = 0, end = 0, integer = 0;
    float weight = 0.0f;
    PARSE_NEXT_WORD(line, column, start, end, 1, integer, weight, iout, fhb_unit);
    std::string name = word_text(line, start, end);
    // Names are padded or cut to 16 characters to match the A16 field, so IFACE is stored with 11
    // trailing blanks.
    name.resize(16, ' ');
    PARSE_NEXT_WORD(line, column, start, end, 3, integer, weight, iout, fhb_unit);
    write_formatted(iout, "(1X,A16,F12.2)", {name, weight});
    // FHB_ADVANCE uses the weight as a position within the time step, 0 for its start and 1 for
    // its end, so a value outside that range would point outside the step. The weight is listed
    // first, so the refused value can be seen.
    if (weight < 0.0f || weight > 1.0f) {
      report_records()
          .add(" Aborting. Weights for Auxiliary variables cannot")
          .add(" be less than 0.0 or greater than 1.0.")
          .stop(iout);
    }
    // first counts from 1: flow variables begin at entry 1 and head variables at FHB_MAX_AUX + 1,
    // which gives each kind its own half of the tables.
    fhb.FHB_AUX_NAMES[static_cast<std::size_t>(first - 1 + k)] = name;
    fhb.FHB_AUX_WEIGHTS[static_cast<std::size_t>(first - 1 + k)] = weight;
  }
}

// Cell indices and values of one kind of cell: `cells` gets node, row,
// column, IAUX per cell and `data` the first time series of each cell; both
// are sized here, once the block's data unit shows it can hold the cells.
void read_cells(int fhb_unit, int count, std::vector<int>& cells, std::vector<float>& data,
                int series, const char* what) {
  const auto& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  const int n = fhb.FHB_TIME_COUNT;
  const block_header h = read_block_header(fhb_unit);
  const bool node_form = d.UNSTRUCTURED_FLAG != 0;
  // A record holds node and IAUX, or layer, row, column and IAUX, followed by one value per data
  // time: with 3 times that is 5 or 7 numbers.
  check_block_fits(h, count, std::int64_t{node_form ? 2 : 4} + n, what, fhb_unit);
  cells.assign(4 * static_cast<std::size_t>(count), 0);
  data.assign(table_values(count, series, n, fhb_unit), 0.0f);
  write_formatted(iout, "(1X,/1X,'CELL INDICIES AND ',A,' ','WILL BE READ ON UNIT',I4,'. ',A,/1X,A,1PG12.4)",
                  {what, h.unit, std::string(what).find("FLOW") != std::string::npos ? "RATES WILL" : "HEAD VALUES",
                   std::string(what).find("FLOW") != std::string::npos ? "BE MULTIPLIED BY" : "WILL BE MULTIPLIED BY",
                   h.factor});
  std::vector<std::int32_t> ints(node_form ? 2 : 4);
  std::vector<float> values(static_cast<std::size_t>(n));
  for (int c = 1; c <= count; ++c) {
    read_values(h.unit, ints, values);
    int node = 0, row = 0, column = 0;
    // IAUX is the last integer in both record forms.
    const int iaux = ints.back();
    if (node_form) {
      node = ints[0];
      if (node < 1 || node > d.NEQS) {
        stop_boundary_input("FHB INPUT: " + std::string(what) + " CELL " + std::to_string(c) +
                            " ON " + input_file_text(h.unit) + " NAMES NODE " +
                            std::to_string(node) + ", OUTSIDE 1 TO " + std::to_string(d.NEQS));
      }
    } else {
      const int layer = ints[0];
      row = ints[1];
      column = ints[2];
      // Each index is checked on its own before the node is formed, because a column past the
      // row's end would otherwise give the number of a valid node elsewhere.
      if (layer < 1 || layer > d.NLAY || row < 1 || row > d.NROW || column < 1 || column > d.NCOL) {
        stop_boundary_input("FHB INPUT: " + std::string(what) + " CELL " + std::to_string(c) +
                            " ON " + input_file_text(h.unit) + " (LAYER " + std::to_string(layer) +
                            ", ROW " + std::to_string(row) + ", COLUMN " + std::to_string(column) +
                            ") IS OUTSIDE THE GRID");
      }
      // Nodes count along columns, then rows, then layers, from 1. With 10 rows and 20 columns,
      // layer 2, row 3, column 4 is 4 + (10 + 2) x 20 = 244.
      node = column + ((layer - 1) * d.NROW + row - 1) * d.NCOL;
    }
    // Four entries per cell; in node form row and column stay 0.
    const std::size_t at = static_cast<std::size_t>(c - 1) * 4;
    cells[at] = node;
    cells[at + 1] = row;
    cells[at + 2] = column;
    cells[at + 3] = iaux;
    // Series 0 of the cell starts here. With 3 series of 4 times, cell 2 begins at 12 and its
    // auxiliary series follow at 16 and 20, where read_cell_aux puts them.
    const std::size_t base = static_cast<std::size_t>(c - 1) * series * n;
    for (int t = 0; t < n; ++t) data[base + static_cast<std::size_t>(t)] = values[static_cast<std::size_t>(t)] * h.factor;
    if (h.print > 0) {
      if (node_form) {
        write_formatted_values(iout, "(1X,I8,I7,1P,10G12.4/(16X,1P,10G12.4))",
                               std::span<const float>(data.data() + base, static_cast<std::size_t>(n)),
                               {node, iaux});
      } else {
        write_formatted_values(iout, "(1X,4I5,1P,5G12.4/(21X,1P,5G12.4))",
                               std::span<const float>(data.data() + base, static_cast<std::size_t>(n)),
                               {ints[0], row, column, iaux});
      }
    }
  }
}

// Auxiliary variable values of one kind, series k (1-based) of every cell.
void read_cell_aux(int fhb_unit, int count, int aux_count, int first_name, std::vector<float>& data,
                   const char* kind) {
  // Must follow read_cells for the same kind of cell, which sizes data for 1 + aux_count series
  // and clears it. Each variable has a block header of its own, so its values may come from
  // another unit with another factor.
  const int iout = global_dimensions.LIST_UNIT;
  const int n = fhb.FHB_TIME_COUNT;
  std::vector<float> values(static_cast<std::size_t>(n));
  for (int k = 1; k <= aux_count; ++k) {
    const block_header h = read_block_header(fhb_unit);
    check_block_fits(h, count, n, fhb.FHB_AUX_NAMES[static_cast<std::size_t>(first_name - 1 + k - 1)].c_str(),
                     fhb_unit);
    write_formatted(iout, "(1X,/1X,A,'FOR ',A,' CELLS WILL BE READ ON UNIT',I4,/1X,' VALUES WILL BE MULTIPLIED BY',1PG12.4)",
                    {fhb.FHB_AUX_NAMES[static_cast<std::size_t>(first_name - 1 + k - 1)], kind, h.unit, h.factor});
    for (int c = 1; c <= count; ++c) {
      read_list_values(h.unit, values);
      // Skips the full cells before this one and then k series: cell 2 with 2 auxiliary variables
      // and 4 times puts variable 1 at (3 + 1) x 4 = 16.
      const std::size_t base = (static_cast<std::size_t>(c - 1) * (1 + aux_count) + k) * n;
      for (int t = 0; t < n; ++t) data[base + static_cast<std::size_t>(t)] = values[static_cast<std::size_t>(t)] * h.factor;
    }
  }
}

// The value of series k of a cell at time x (interval searched from 2).
template <class Data>
float series_at(Data data, float x) {
  // data is called with 1-based time indices i - 1 and i, so at least two times are needed;
  // FHB_ADVANCE handles a single time before it gets here.
  const std::vector<float>& T = fhb.FHB_TIMES;
  const int i = fhb_interval(T, x);
  return fhb_value_at(T, i, x, data(i - 1), data(i), fhb.FHB_STAIRCASE_FLAG != 0);
}

}  // namespace

// Returns the 1-based index of the data time that closes the interval holding x. For times 0, 10,
// 20, an x of 5 or 10 gives 2 and 15 gives 3. The result is at least 2 when there are two or more
// times, so the time before it exists. A search for a later x can start at the previous result
// through first.
int fhb_interval(const std::vector<float>& times, float x, int first) {
  const int n = static_cast<int>(times.size());
  for (int i = std::max(first, 2); i <= n; ++i) {
    if (x <= times[static_cast<std::size_t>(i - 1)]) return i;
  }
  // Past the last data time the last interval is used.
  return n;
}

// Interpolates between the two ends of interval i, which must be 2 or more. With times 0 and 10
// and values 2 and 6, x = 5 gives 4. Beyond the last time the line simply continues: x = 15 gives
// 8.
float fhb_value_at(const std::vector<float>& times, int i, float x, float v_before, float v_after,
                   bool staircase) {
  // A staircase holds the value from the start of the interval up to and including its closing
  // time.
  if (staircase) return v_before;
  const float t0 = times[static_cast<std::size_t>(i - 2)];
  const float t1 = times[static_cast<std::size_t>(i - 1)];
  // A zero-length interval (two equal data times) has no slope: its later
  // value holds, also when a run goes past two equal last times.
  if (t1 == t0) return v_after;
  const float f = (x - t0) / (t1 - t0);
  return v_before + (v_after - v_before) * f;
}

// Reads the package input in file order: counts and options, auxiliary definitions, data times,
// then flow cells and head cells, each followed by its auxiliary blocks. That order can't change,
// because the blocks are read one after another from the same unit. unit_entry is set to 0 when
// there are no cells at all.
void FHB_ALLOCATE_READ(int input_unit, int& unit_entry) {
  const auto& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  fhb = fhb_state{};
  write_formatted(iout, "(1X,/1X,'FHB1 -- SPECIFIED FLOW PACKAGE, VERSION 1,12/3/96',' INPUT READ FROM',I4)",
                  {input_unit});

  std::string line(200, ' ');
  READ_LINE_SKIP_COMMENTS(input_unit, iout, line);
  int column = 1, start = 0, end = 0, integer = 0;
  float real = 0.0f;
  int counts[7] = {};
  // The counts are positional and are stored in this order below; the options are looked for after
  // the seventh.
  for (int& c : counts) {
    PARSE_NEXT_WORD(line, column, start, end, 2, integer, real, iout, input_unit);
    c = integer;
  }
  fhb.FHB_TIME_COUNT = counts[0];
  fhb.FHB_FLOW_CELL_COUNT = counts[1];
  fhb.FHB_HEAD_CELL_COUNT = counts[2];
  fhb.FHB_STEADY_STATE_OPTION = counts[3];
  fhb.FHB_BUDGET_UNIT = counts[4];
  fhb.FHB_FLOW_AUX_COUNT = counts[5];
  fhb.FHB_HEAD_AUX_COUNT = counts[6];
  while (column < static_cast<int>(line.size())) {
    PARSE_NEXT_WORD(line, column, start, end, 1, integer, real, iout, input_unit);
    // An empty word means nothing is left on the line.
    if (start > end) break;
    if (word_text(line, start, end) == "STAIRCASE") {
      fhb.FHB_STAIRCASE_FLAG = 1;
      fhb.FHB_NEXT_DATA_TIME = 0.0;
      write_record(iout, " STAIRCASING WILL BE USED INSTEAD OF INTERPOLATION  BETWEEN DATA POINTS - OPTION STAIRCASE IS ON");
    }
  }

  // Returns before any table is sized. The counts are raised to 0 so that the loops over cells in
  // the later steps have nothing to do.
  if (fhb.FHB_FLOW_CELL_COUNT < 1 && fhb.FHB_HEAD_CELL_COUNT < 1) {
    write_record(iout, " SPECIFIED FLOW AND HEAD BOUNDARY OPTION CANCELLED.");
    write_record(iout, " NO BOUNDARY CELLS WERE SPECIFIED.");
    fhb.FHB_FLOW_CELL_COUNT = std::max(fhb.FHB_FLOW_CELL_COUNT, 0);
    fhb.FHB_HEAD_CELL_COUNT = std::max(fhb.FHB_HEAD_CELL_COUNT, 0);
    unit_entry = 0;
    return;
  }
  // One kind may have been given a negative count while the other has cells; from here on both
  // counts serve as sizes.
  fhb.FHB_FLOW_CELL_COUNT = std::max(fhb.FHB_FLOW_CELL_COUNT, 0);
  fhb.FHB_HEAD_CELL_COUNT = std::max(fhb.FHB_HEAD_CELL_COUNT, 0);
  const int n = fhb.FHB_TIME_COUNT;
  // At least one time is needed: the size checks below divide by the number of times, and the
  // start time is read from the first entry.
  if (n < 1) {
    report_records()
        .add(" SIMULATION ABORTING.  NOT ENOUGH TIMES SPECIFIED FOR FHB1 PACKAGE.")
        .stop(iout);
  }
  if (n == 1) {
    write_record(iout, " SPECIFIED FLOW AND HEAD VALUES WILL REMAIN CONSTANT FOR ENTIRE SIMULATION.");
  } else {
    write_formatted(iout, "(1X,'TOTAL OF',I5,' TIMES WILL BE USED TO DEFINE ','VARIATIONS IN FLOW AND HEAD.')", {n});
  }
  write_formatted(iout, "(1X,'FLOW WILL BE SPECIFIED AT A TOTAL OF',I5,' CELLS.')", {fhb.FHB_FLOW_CELL_COUNT});
  write_formatted(iout, "(1X,'HEAD WILL BE SPECIFIED AT A TOTAL OF',I5,' CELLS.')", {fhb.FHB_HEAD_CELL_COUNT});
  // The steady-state option matters only when SIMULATION_KIND is 0, as in the test at the head of
  // FHB_ADVANCE.
  if (d.SIMULATION_KIND != 0) {
    write_record(iout, " FHB STEADY-STATE OPTION FLAG WILL BE IGNORED,");
    write_record(iout, " AT LEAST ONE STRESS PERIOD IS TRANSIENT.");
  } else if (fhb.FHB_STEADY_STATE_OPTION != 0) {
    write_record(iout, " FLOW, HEAD, AND AUX VARIABLES WILL BE INTERPOLATED");
    write_record(iout, " IN SIMULATIONS.");
  } else {
    write_record(iout, " FLOW, HEAD, AND AUX VARIABLES AT TIME=0 WILL BE");
    write_record(iout, " USED IN STEADY-STATE SIMULATIONS.");
  }
  if (fhb.FHB_BUDGET_UNIT > 0) {
    write_formatted(iout, "(1X,'CELL-BY-CELL FLOWS WILL BE RECORDED ON UNIT',I4)", {fhb.FHB_BUDGET_UNIT});
  } else if (fhb.FHB_BUDGET_UNIT < 0) {
    write_record(iout, " CELL-BY-CELL FLOWS WILL BE PRINTED WHEN ICBCFL NOT 0");
  }
  // Names and weights have FHB_MAX_AUX entries per kind, so a larger flow count would run into the
  // head entries and a larger head count off the end.
  if (fhb.FHB_FLOW_AUX_COUNT > FHB_MAX_AUX || fhb.FHB_HEAD_AUX_COUNT > FHB_MAX_AUX) {
    report_records()
        .add(" ABORTING. A MAXIMUM OF 5 AUXILIARY VARIABLES")
        .add(" CAN BE DEFINED BY FHB.")
        .stop(iout);
  }
  // A count of -1 would make 1 + count series equal to 0, and table_values divides by that number.
  if (fhb.FHB_FLOW_AUX_COUNT < 0 || fhb.FHB_HEAD_AUX_COUNT < 0) {
    stop_boundary_input("FHB INPUT: A NEGATIVE NUMBER OF AUXILIARY VARIABLES IN " +
                        input_file_text(input_unit));
  }
  fhb.FHB_AUX_NAMES.assign(2 * FHB_MAX_AUX, std::string(16, ' '));
  fhb.FHB_AUX_WEIGHTS.assign(2 * FHB_MAX_AUX, 0.0f);
  read_aux_definitions(input_unit, fhb.FHB_FLOW_AUX_COUNT, 1, "SPECIFIED-FLOW");
  read_aux_definitions(input_unit, fhb.FHB_HEAD_AUX_COUNT, FHB_MAX_AUX + 1, "SPECIFIED-HEAD");

  // Data times: the counts that size the tables are measured against the
  // data units that must hold their values (times here, cells with their
  // blocks) before anything is sized by them.
  const block_header th = read_block_header(input_unit);
  check_block_fits(th, 1, n, "THE DATA TIMES", input_unit);
  fhb.FHB_TIMES.assign(static_cast<std::size_t>(n), 0.0f);
  // The tables of a kind without cells keep one placeholder entry; the cell
  // tables are sized with their blocks.
  const std::size_t flows = static_cast<std::size_t>(std::max(fhb.FHB_FLOW_CELL_COUNT, 1));
  const std::size_t heads = static_cast<std::size_t>(std::max(fhb.FHB_HEAD_CELL_COUNT, 1));
  fhb.FHB_FLOW_CELLS.assign(4, 0);
  // With 0 cells table_values still allows for one, so the accessors have a table to point into
  // until read_cells sizes it for real.
  fhb.FHB_FLOW_DATA.assign(table_values(0, 1 + fhb.FHB_FLOW_AUX_COUNT, n, input_unit), 0.0f);
  fhb.FHB_HEAD_CELLS.assign(4, 0);
  fhb.FHB_HEAD_DATA.assign(table_values(0, 1 + fhb.FHB_HEAD_AUX_COUNT, n, input_unit), 0.0f);
  write_formatted(iout, "(1X,/1X,'TIMES FOR SPECIFIED-FLOW AND HEAD VALUES WILL BE READ',' ON UNIT',I4,' AND',/1X,' MULTIPLIED BY',1PG12.4)",
                  {th.unit, th.factor});
  read_list_values(th.unit, fhb.FHB_TIMES);
  // The factor is applied before the checks below, which therefore test the times as the run will
  // use them.
  for (float& t : fhb.FHB_TIMES) t *= th.factor;
  if (th.print >= 1) {
    write_formatted(iout, "(1X,/1X,I5,' TIMES FOR SPECIFYING FLOWS AND HEADS:')", {n});
    std::vector<int> numbers(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) numbers[static_cast<std::size_t>(t)] = t + 1;
    write_formatted_values(iout, "(1X,5I12)", numbers);
    write_record(iout, " " + std::string(60, '-'));
    write_formatted_values(iout, "(1X,1P,5G12.4)", fhb.FHB_TIMES);
  }
  // A start other than 0 is reported before the order of the times.
  report_records report;
  if (fhb.FHB_TIMES[0] != 0.0f) report.add(" STARTING TIME FOR SPECIFIED FLOWS AND HEADS MUST BE ZERO. ABORTING.");
  // Equal neighbours pass and give a sudden change: with times 0, 10, 10, 20, values up to 10 come
  // from the first interval and later ones from the third. A message about the start time is still
  // held in report and goes out together with this one.
  for (int t = 1; t < n; ++t) {
    if (fhb.FHB_TIMES[static_cast<std::size_t>(t)] < fhb.FHB_TIMES[static_cast<std::size_t>(t - 1)])
      report.add(" TIMES FOR SPECIFIED FLOWS MUST INCREASE.  ABORTING.").stop(iout);
  }
  if (!report.empty()) report.stop(iout);

  auto& ibound = global_cell_arrays.IBOUND;
  if (fhb.FHB_FLOW_CELL_COUNT >= 1) {
    read_cells(input_unit, fhb.FHB_FLOW_CELL_COUNT, fhb.FHB_FLOW_CELLS, fhb.FHB_FLOW_DATA,
               1 + fhb.FHB_FLOW_AUX_COUNT, "SPECIFIED-FLOW RATES");
    read_cell_aux(input_unit, fhb.FHB_FLOW_CELL_COUNT, fhb.FHB_FLOW_AUX_COUNT, 1, fhb.FHB_FLOW_DATA,
                  "SPECIFIED-FLOW");
  }
  if (fhb.FHB_HEAD_CELL_COUNT >= 1) {
    read_cells(input_unit, fhb.FHB_HEAD_CELL_COUNT, fhb.FHB_HEAD_CELLS, fhb.FHB_HEAD_DATA,
               1 + fhb.FHB_HEAD_AUX_COUNT, "SPECIFIED-HEAD VALUES");
    for (int c = 1; c <= fhb.FHB_HEAD_CELL_COUNT; ++c) {
      const int node = fhb.head_node(c);
      if (ibound(node) != 0) {
        // A negative IBOUND marks a fixed head. Taking the absolute value first keeps a node that
        // is already fixed, or listed twice, from being flipped back to active.
        ibound(node) = -std::abs(ibound(node));
      } else if (d.UNSTRUCTURED_FLAG != 0) {
        write_formatted(iout, "(1X,'SPECIFIED-HEAD VALUE IGNORED AT NODE',I8,'.')", {node});
      } else {
        const grid_cell g = cell_of_node(node);
        write_formatted(iout, "(1X,'SPECIFIED-HEAD VALUE IGNORED AT ROW',I5,', COLUMN',I5,', AND LAYER',I5,'.')",
                        {g.row, g.column, g.layer});
      }
    }
    read_cell_aux(input_unit, fhb.FHB_HEAD_CELL_COUNT, fhb.FHB_HEAD_AUX_COUNT, FHB_MAX_AUX + 1,
                  fhb.FHB_HEAD_DATA, "SPECIFIED-HEAD");
  }
  // Per flow cell, slot 1 holds the step's rate, slot 2 the rate FHB_BUDGET last applied, and the
  // slots from 3 on the auxiliary values: two variables make four slots.
  fhb.FHB_FLOW_CURRENT.assign(flows * (fhb.FHB_FLOW_AUX_COUNT + 2), 0.0f);
  fhb.FHB_HEAD_AUX_CURRENT.assign(heads * std::max(fhb.FHB_HEAD_AUX_COUNT, 1), 0.0f);
}

void FHB_ADVANCE() {
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  auto& cells = global_cell_arrays;
  const std::vector<float>& T = fhb.FHB_TIMES;
  const int n = fhb.FHB_TIME_COUNT;
  if (n < 1) return;
  const int nflow = fhb.FHB_FLOW_CELL_COUNT;
  const int nhead = fhb.FHB_HEAD_CELL_COUNT;
  const int nfa = fhb.FHB_FLOW_AUX_COUNT;
  const int nha = fhb.FHB_HEAD_AUX_COUNT;
  // Ignored head cells (no-flow when read) keep their heads.
  auto set_head = [&](int node, float h) {
    if (cells.IBOUND(node) == 0) return;
    cells.HNEW(node) = h;
    cells.HEAD_OLD(node) = h;
  };

  // With one data time, or in a steady run without the option, the first time's values hold and
  // nothing is interpolated. The single-time case must leave here, since the interval search needs
  // two times.
  if (n == 1 || (d.SIMULATION_KIND == 0 && fhb.FHB_STEADY_STATE_OPTION == 0)) {
    for (int c = 1; c <= nflow; ++c) {
      fhb.flow_current(c, 1) = fhb.flow_data(c, 0, 1);
      for (int k = 1; k <= nfa; ++k) fhb.flow_current(c, 2 + k) = fhb.flow_data(c, k, 1);
    }
    for (int c = 1; c <= nhead; ++c) {
      set_head(fhb.head_node(c), fhb.head_data(c, 0, 1));
      for (int k = 1; k <= nha; ++k) {
        fhb.FHB_HEAD_AUX_CURRENT[static_cast<std::size_t>(c - 1) * nha + k - 1] = fhb.head_data(c, k, 1);
      }
    }
    return;
  }

  const bool staircase = fhb.FHB_STAIRCASE_FLAG != 0;
  // The start is subtracted in double and then rounded, so that it is compared with the data times
  // in their own precision.
  const float ts = to_single(t.TOTIM - t.DELT);
  const float te = to_single(t.TOTIM);
  auto aux_time = [&](int slot) {
    // Places the weight within the step: for a step from 10 to 20, weight 0.25 gives 20 - 0.75 x
    // 10 = 12.5.
    return to_single(t.TOTIM - (1.0 - widen(fhb.FHB_AUX_WEIGHTS[static_cast<std::size_t>(slot)])) * t.DELT);
  };
  if (nflow > 0) {
    const int a = fhb_interval(T, ts);
    // The end is not before the start, so the search goes on from interval a, and b is at least a.
    const int b = fhb_interval(T, te, a);
    for (int c = 1; c <= nflow; ++c) {
      auto v = [&](int i) { return fhb.flow_data(c, 0, i); };
      const float fs = fhb_value_at(T, a, ts, v(a - 1), v(a), staircase);
      const float fe = fhb_value_at(T, b, te, v(b - 1), v(b), staircase);
      float flow = 0.0f;
      if (a == b) {
        // Inside one interval the curve is a straight line, so the mean of its ends is its time
        // average.
        flow = (fs + fe) / 2.0f;
      } else {
        // The time average of the piecewise-linear curve through the start,
        // the data points inside the step and the end.
        float sum = (T[static_cast<std::size_t>(a - 1)] - ts) * (fs + v(a)) / 2.0f;
        // Adds the intervals lying wholly inside the step. For times 0, 10, 20, 30 with flows 0,
        // 10, 0, 10 and a step from 5 to 25, a is 2 and b is 4. The first part gives 37.5, this
        // loop 50 and the last part 12.5; their sum of 100 over 20 is a flow of 5.
        for (int i = a; i < b - 1; ++i) {
          sum += (T[static_cast<std::size_t>(i)] - T[static_cast<std::size_t>(i - 1)]) * (v(i) + v(i + 1)) / 2.0f;
        }
        sum += (te - T[static_cast<std::size_t>(b - 2)]) * (v(b - 1) + fe) / 2.0f;
        flow = to_single(sum / t.DELT);
      }
      fhb.flow_current(c, 1) = flow;
      // Auxiliary values are taken at one instant of the step set by their weight, not averaged
      // like the flow.
      for (int k = 1; k <= nfa; ++k) {
        const float x = aux_time(k - 1);
        fhb.flow_current(c, 2 + k) = series_at([&](int i) { return fhb.flow_data(c, k, i); }, x);
      }
    }
  }
  for (int c = 1; c <= nhead; ++c) {
    // Heads use the value at the end of the step, not an average over it.
    set_head(fhb.head_node(c), series_at([&](int i) { return fhb.head_data(c, 0, i); }, te));
    for (int k = 1; k <= nha; ++k) {
      const float x = aux_time(FHB_MAX_AUX + k - 1);
      fhb.FHB_HEAD_AUX_CURRENT[static_cast<std::size_t>(c - 1) * nha + k - 1] =
          series_at([&](int i) { return fhb.head_data(c, k, i); }, x);
    }
  }
  if (staircase) {
    const int r = fhb_interval(T, te);
    // A step that ends within TMINAT of a data time counts as having reached it, so the following
    // time is next. With times 0, 10, 20 and TMINAT 0.01, a step ending at 6 gives 10 and one
    // ending at 9.995 gives 20. Once the last time is reached there is no next one.
    if (t.TOTIM >= widen(T[static_cast<std::size_t>(r - 1)]) - ats_controls.TMINAT) {
      fhb.FHB_NEXT_DATA_TIME = r == n ? FHB_NO_NEXT_TIME : widen(T[static_cast<std::size_t>(r)]);
    } else {
      fhb.FHB_NEXT_DATA_TIME = widen(T[static_cast<std::size_t>(r - 1)]);
    }
  }
}

void FHB_FORMULATE() {
  auto& cells = global_cell_arrays;
  for (int c = 1; c <= fhb.FHB_FLOW_CELL_COUNT; ++c) {
    const int node = fhb.flow_node(c);
    // A positive rate is water entering the node and lowers the right-hand side, the opposite sign
    // to a loss. Fixed-head and inactive nodes are passed over, as they are in FHB_BUDGET.
    if (cells.IBOUND(node) > 0) cells.RIGHT_HAND_SIDE(node) -= widen(fhb.flow_current(c, 1));
  }
}

void FHB_BUDGET(int kstp, int kper) {
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  auto& cells = global_cell_arrays;
  const int iout = d.LIST_UNIT;
  const int unit = fhb.FHB_BUDGET_UNIT;
  const std::string_view label = budget_term_labels::SPECIFIED_FLOWS;
  const budget_output mode = budget_output_mode(unit);
  const int cln_unit = cln_access::budget_unit();
  const int cln_nodes = cln_access::node_count();
  static const std::vector<std::string> iface = {"IFACE"};

  // The list headers need their lengths beforehand, so the cells are counted first. Inactive cells
  // are included, because the loop below writes an entry for them too, with rate 0.
  if (mode == budget_output::compact_save) {
    int grid_count = 0, cln_count = 0;
    for (int c = 1; c <= fhb.FHB_FLOW_CELL_COUNT; ++c) (fhb.flow_node(c) <= d.NODES ? grid_count : cln_count)++;
    BEGIN_SPLIT_CLN_LISTS(d.UNSTRUCTURED_FLAG, kstp, kper, iout, unit, cln_unit, d.NODES, cln_nodes, d.NCOL,
                          d.NROW, d.NLAY, grid_count, cln_count, 1, label, iface, t.DELT, t.PERTIM, t.TOTIM);
  }
  // The buffer is cleared first because the loop adds to it: several flow cells may name the same
  // node, and their rates must sum.
  clear_budget_buffer(d.NEQS);
  double rin = 0.0, rout = 0.0;
  for (int c = 1; c <= fhb.FHB_FLOW_CELL_COUNT; ++c) {
    const int node = fhb.flow_node(c);
    float q = 0.0f;
    if (cells.IBOUND(node) >= 1) {
      q = fhb.flow_current(c, 1);
      if (mode == budget_output::print) {
        require_finite_row_figure("FHB", "RATE OF FLOW CELL", c, q, kper, kstp);
        if (d.UNSTRUCTURED_FLAG != 0) {
          write_formatted(iout, "('0',A,'   PERIOD',I4,'   STEP',I3,' SEQ NO',I6,'    NODE',I8,'   RATE',G15.7)",
                          {label, kper, kstp, c, node, q});
        } else {
          const grid_cell g = cell_of_node(node);
          write_formatted(iout, "('0',A,'   PERIOD',I4,'   STEP',I3,' SEQ NO',I6,'   LAYER',I4,'   ROW ',I4,'   COL',I4,'   RATE',G15.7)",
                          {label, kper, kstp, c, g.layer, g.row, g.column, q});
        }
      }
      cells.WORK_BUFFER(node) += q;
      // Every flow term goes into the node balance, so that it holds the
      // flow solution's true imbalance (the transport's flow correction
      // reads it).
      cells.NODE_FLOW_BALANCE(node) += widen(q);
      // Both totals are kept positive: a rate of -3 adds 3 to rout.
      if (q >= 0.0f) {
        rin += widen(q);
      } else {
        rout -= widen(q);
      }
    }
    if (mode == budget_output::compact_save) {
      // The cell's IAUX is the entry's one auxiliary value, "IFACE".
      const float aux[1] = {static_cast<float>(fhb.flow_iaux(c))};
      WRITE_BUDGET_LIST_ENTRY_SPLIT_CLN(d.UNSTRUCTURED_FLAG, node, d.NODES, cln_nodes, unit, cln_unit, 1, 1, 1, q,
                                        aux, cells.IBOUND.span(), d.NCOL, d.NROW);
    }
    // Slot 2 records what was really applied, 0 at a node that is not active, while slot 1 keeps
    // the specified rate.
    fhb.flow_current(c, 2) = q;
  }
  if (mode == budget_output::array_save) {
    const std::span<const float> buffer = cells.WORK_BUFFER.span();
    if (d.UNSTRUCTURED_FLAG != 0) {
      UBUDSVU(kstp, kper, label, unit, buffer.first(static_cast<std::size_t>(d.NODES)), d.NODES, iout);
    } else {
      UBUDSV(kstp, kper, label, unit, buffer, d.NCOL, d.NROW, d.NLAY, iout);
    }
    // Nodes numbered above NODES follow the grid nodes in the buffer: with 100 grid nodes and 5
    // others, theirs are entries 100 to 104 counted from 0.
    if (cln_unit > 0) {
      UBUDSVU(kstp, kper, label, cln_unit, buffer.subspan(static_cast<std::size_t>(d.NODES)), cln_nodes, iout);
    }
  }
  // The sums are kept in double over the cells and rounded once at the end, so many small rates
  // are not lost along the way.
  const double in_rate = rounded_to_single(rin);
  const double out_rate = rounded_to_single(rout);
  add_budget_row(label, in_rate, out_rate, in_rate, out_rate);
}

// Leaves the cell counts as a new fhb_state has them, and releases the tables.
void FHB_DEALLOCATE() { fhb = fhb_state{}; }

}  // namespace sim
