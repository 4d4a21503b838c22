// Stress periods, time steps and the start of an outer iteration.

#include "simulator/core/time_steps.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop_report.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

std::size_t count(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }

// TSMULT to an integer power in single precision, by squaring.
float single_power(float base, int exponent) {
  float result = 1.0f;
  while (exponent > 0) {
    if (exponent & 1) result *= base;
    base *= base;
    exponent >>= 1;
  }
  return result;
}

}  // namespace

float first_step_length(float perlen, int nstp, float tsmult) {
  if (tsmult == 1.0f) return perlen / static_cast<float>(nstp);
  return perlen * (1.0f - tsmult) / (1.0f - single_power(tsmult, nstp));
}

void check_period_step_lengths() {
  if (ats_controls.ATS_FLAG != 0) return;
  const auto& t = time_discretization;
  const auto& origins = discretization_origins.PERIODS;
  for (int p = 1; p <= global_dimensions.NPER; ++p) {
    const float perlen = t.PERLEN(p);
    const int nstp = t.NSTP(p);
    if (!(perlen > 0.0f) || nstp < 1) continue;
    const float tsmult = t.TSMULT(p);
    const double first = widen(first_step_length(perlen, nstp, tsmult));
    const double last = first * std::pow(widen(tsmult), static_cast<double>(nstp - 1));
    if (std::isfinite(first) && first > 0.0 && std::isfinite(last) && last > 0.0) continue;
    const std::string message =
        "STRESS PERIOD " + std::to_string(p) + ": " + std::to_string(nstp) + " TIME STEPS WITH MULTIPLIER " +
        trimmed(edit_general(widen(tsmult), 15, 7)) + " CANNOT FILL THE PERIOD LENGTH " +
        trimmed(edit_general(widen(perlen), 15, 7)) + ": THE FIRST STEP WOULD BE " + value_text(first) +
        " AND THE LAST " + value_text(last) + " -- GIVE FEWER STEPS OR A MULTIPLIER CLOSER TO 1";
    write_record(global_dimensions.LIST_UNIT, " " + message);
    STOP_WITH_MESSAGE_AT(message, entry_origin(origins, p));
  }
}

void BAS_START_PERIOD(int& period) {
  auto& t = time_discretization;
  const int list = global_dimensions.LIST_UNIT;
  const float perlen = t.PERLEN(period);
  write_record(list, "1");
  write_record(list, std::string(28, ' ') + "STRESS PERIOD NO. " + edit_integer(period, 4) +
                         ", LENGTH =" + edit_general(widen(perlen), 15, 7));
  write_record(list, std::string(28, ' ') + std::string(47, '-'));

  if (ats_controls.ATS_FLAG != 0) {
    ats_controls.DELTAT = std::min(widen(perlen), ats_controls.DELTAT);
    t.DELT = ats_controls.DELTAT;
  } else {
    const int nstp = t.NSTP(period);
    const float tsmult = t.TSMULT(period);
    write_record(list, "");
    write_record(list, std::string(30, ' ') + "NUMBER OF TIME STEPS =" + edit_integer(nstp, 10));
    write_record(list, "");
    write_record(list, std::string(31, ' ') + "MULTIPLIER FOR DELT =" + edit_fixed(widen(tsmult), 10, 3));
    // Checked step by step in BAS_ADVANCE: a steady period of length 0 is a
    // valid period with steps of length 0.
    t.DELT = widen(first_step_length(perlen, nstp, tsmult));
  }
  write_record(list, " ");
  write_record(list, std::string(28, ' ') + "INITIAL TIME STEP SIZE =" + edit_general(t.DELT, 15, 7));
  t.PERTIM = 0.0;

  if (period > 1) PVAL_CHECK_DEFINED();

  if (period == 1 && global_options.CONSTANTCV == 0) {
    const auto& c = global_connectivity;
    auto& cells = global_cell_arrays;
    int fixed_raised = 0;
    for (int k = 1; k <= global_dimensions.NLAY; ++k) {
      for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
        if (cells.IBOUND(n) == 0) continue;
        if (cells.BOT(n) > cells.HNEW(n)) {
          // A fixed head is the user's own value: changing it silently would
          // hide a boundary that is not the one given.
          if (cells.IBOUND(n) < 0 && ++fixed_raised <= RAISED_FIXED_HEAD_LINES)
            write_record(list, raised_fixed_head_line(n, cells.HNEW(n), cells.BOT(n)));
          cells.HNEW(n) = cells.BOT(n);
          cells.HEAD_OLD(n) = cells.BOT(n);
        }
      }
    }
    if (fixed_raised > RAISED_FIXED_HEAD_LINES)
      write_record(list, " ***WARNING***  " + std::to_string(fixed_raised - RAISED_FIXED_HEAD_LINES) +
                             " MORE FIXED-HEAD CELLS BELOW THEIR BOTTOMS WERE RAISED TO THEM");
  }
}

std::string raised_fixed_head_line(int node, double head, double bottom) {
  std::string cell;
  if (global_dimensions.UNSTRUCTURED_FLAG != 0) {
    cell = edit_integer(node, 9);
  } else {
    const grid_cell g = cell_of_node(node);
    cell = edit_integer(g.layer, 3) + "," + edit_integer(g.row, 5) + "," + edit_integer(g.column, 5);
  }
  return " ***WARNING***  FIXED-HEAD CELL (" + cell + ") HEAD" + edit_general(head, 15, 7) +
         " IS BELOW THE CELL BOTTOM; RAISED TO" + edit_general(bottom, 15, 7);
}

void PVAL_CHECK_DEFINED() {
  const auto& table = named_parameter_table;
  const int list = global_dimensions.LIST_UNIT;
  report_records report;
  // The stop names the line of the first value no package defined, not the
  // line some package read last.
  const read_position* first_undefined = nullptr;
  for (int i = 1; i <= table.NPVAL; ++i) {
    const parameter_slot& slot = table.slot(i);
    if (slot.type.find_first_not_of(' ') != std::string::npos) continue;
    std::string name = slot.name;
    name.resize(PARAMETER_NAME_LENGTH, ' ');
    report.add(" ");
    report.add("PARAMETER \"" + name + "\" IN PARAMETER INPUT FILE HAS NOT BEEN DEFINED");
    report.add(" -- STOP EXECUTION");
    if (first_undefined == nullptr) first_undefined = entry_origin(table.pval_origins, i);
  }
  if (report.empty()) return;
  const stop_origin_scope origin(first_undefined);
  report.stop(list);
}

void BAS_ADVANCE(int& period, int& step) {
  auto& t = time_discretization;
  if (ats_controls.ATS_FLAG != 0) {
    t.DELT = ats_controls.DELTAT;
  } else if (step > 1) {
    t.DELT = t.DELT * widen(t.TSMULT(period));
  }
  // Storage terms divide by the length of a transient step; a length that
  // is not finite ruins the clock of any step.
  const bool transient = t.STEADY_STATE_FLAGS(period) == 0;
  if (!std::isfinite(t.DELT) || (transient && !(t.DELT > 0.0))) {
    const std::string message = "STRESS PERIOD " + std::to_string(period) + ", TIME STEP " + std::to_string(step) +
                                ": THE TIME STEP LENGTH IS" + edit_general(t.DELT, 15, 7) +
                                (transient ? "; A TRANSIENT STEP NEEDS A POSITIVE FINITE LENGTH"
                                           : "; A STEP NEEDS A FINITE LENGTH");
    write_record(global_dimensions.LIST_UNIT, " " + message);
    // Without adaptive stepping the length follows from the period's record
    // of the discretization file: the stop names that line.
    STOP_WITH_MESSAGE_AT(message,
                         ats_controls.ATS_FLAG == 0 ? entry_origin(discretization_origins.PERIODS, period) : nullptr);
  }
  t.TOTIM += t.DELT;
  t.PERTIM += t.DELT;
  auto& cells = global_cell_arrays;
  const int neqs = global_dimensions.NEQS;
  for (int n = 1; n <= neqs; ++n) cells.HEAD_OLD(n) = cells.HNEW(n);
  if (cells.CELL_SATURATION.allocated() && cells.CELL_SATURATION_OLD.allocated())
    for (int n = 1; n <= neqs; ++n) cells.CELL_SATURATION_OLD(n) = cells.CELL_SATURATION(n);
}

void BAS_FORMULATE() {
  auto& cells = global_cell_arrays;
  cells.MATRIX_COEFFICIENTS.fill(0.0);
  cells.RIGHT_HAND_SIDE.fill(0.0);
  // The solver drops its handle at the end of the iteration; the storage
  // stays with CONNECTION_FACTOR_STORAGE and is refilled here, which on a
  // large grid saves the page faults of a fresh array in every iteration.
  auto& kept = cells.CONNECTION_FACTOR_STORAGE;
  const std::size_t size = count(global_dimensions.NJAS);
  if (!kept.allocated() || kept.size() != size)
    kept.allocate(size, 1.0);
  else
    kept.fill(1.0);
  cells.CONNECTION_FACTORS.refer_to(kept);
}

}  // namespace sim
