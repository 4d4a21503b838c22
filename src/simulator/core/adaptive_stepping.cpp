#include "simulator/core/adaptive_stepping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "simulator/boundaries/evt_package.h"
#include "simulator/boundaries/fhb_package.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

constexpr int ats_line_length = 200;

// Stress-period length, widened.
double period_length(int stress_period) {
  return widen(time_discretization.PERLEN(stress_period));
}

bool steady_state_period(int stress_period) {
  return time_discretization.STEADY_STATE_FLAGS(stress_period) != 0;
}


// A parameter that would make the stepping run backwards or cut for ever.
[[noreturn]] void bad_parameter(int oc_unit, int list_unit, const std::string& what) {
  const std::string text = "OUTPUT CONTROL INPUT (" + describe_unit(oc_unit) + "): " + what;
  write_record(list_unit, " ");
  write_record(list_unit, blanks_then(1, text));
  STOP_WITH_MESSAGE(text);
}

// The next step length that the outer iterations K of the step just solved
// ask for, before any limit or trim.
double length_for_effort(int outer_iterations) {
  const ats_controls_record& a = ats_controls;
  const double delt = time_discretization.DELT;
  const int mxiter = sms_controls.MXITER;
  // At the limit and counted as converged (the CONVERGE option): grows.
  if (global_options.CONVERGE_FLAG == 1 && outer_iterations == mxiter) return delt * a.TADJAT;
  if (outer_iterations <= mxiter / 3) return delt * a.TADJAT;
  if (outer_iterations > (2 * mxiter) / 3) return delt / a.TADJAT;
  return delt;
}

// A step that cannot be followed by one of TMINAT or longer: the run ends as
// failed to converge. The list file and the console say why.
void stepping_cannot_go_on(int time_step, int stress_period, double next_length) {
  const ats_controls_record& a = ats_controls;
  const std::string text = "**** TIME STEP " + std::to_string(time_step) + " OF STRESS PERIOD " +
                           std::to_string(stress_period) + " (DELT =" + edit_general(time_discretization.DELT, 12, 4) +
                           "): THE NEXT STEP WOULD BE" + edit_general(next_length, 12, 4) +
                           ", BELOW TMINAT =" + edit_general(a.TMINAT, 12, 4) + "; THE RUN ENDS AS FAILED TO CONVERGE ****";
  const int list_unit = global_dimensions.LIST_UNIT;
  write_record(list_unit, "");
  write_record(list_unit, std::string(10, ' ') + text);
  write_record(CONSOLE_UNIT, " " + text);
}

// "  *** ... " lines of the series echo.
void series_echo(int list_unit, const std::string& text) { write_record(list_unit, "  " + text); }

}  // namespace

// Print time i (1-based), within the entries read at start-up.
double print_time(int i) {
  const model_array<double>& times = ats_controls.PRINT_TIMES;
  if (!times.allocated()) return ATS_LAST_PRINT_TIME;
  return times(std::clamp<std::ptrdiff_t>(i, 1, times.last_index()));
}

void ATS_CHECK_PRINT_TIMES(int oc_unit, int list_unit) {
  ats_controls_record& a = ats_controls;
  if (a.NPTIMES <= 0) return;
  // The times follow in the file, a digit and a separator each at least: a
  // count the file cannot hold is refused before it sizes the table.
  if (const std::int64_t bytes = unit_file_size(oc_unit);
      bytes >= 0 && 2 * static_cast<std::int64_t>(a.NPTIMES) - 1 > bytes)
    STOP_WITH_MESSAGE("OUTPUT CONTROL INPUT: NPTIMES " + std::to_string(a.NPTIMES) + " ASKS FOR " +
                      std::to_string(a.NPTIMES) + " PRINT TIMES, BUT " + describe_unit(oc_unit) + " HOLDS ONLY " +
                      std::to_string(bytes) + " BYTES");
  a.PRINT_TIMES.allocate(static_cast<std::size_t>(a.NPTIMES) + 1, 0.0);
  a.NEXT_PRINT_TIME = 1;
  write_record(list_unit, "");
  write_record(list_unit, std::string(10, ' ') + "OUTPUT WILL BE PRINTED AT FOLLOWING" +
                              edit_integer(a.NPTIMES, 8) + " TIMES");
  write_record(list_unit, std::string(10, ' ') + std::string(50, '-'));
  std::span<double> times = a.PRINT_TIMES.span().first(static_cast<std::size_t>(a.NPTIMES));
  read_list_values(oc_unit, times);
  std::string line;
  for (std::size_t i = 0; i < times.size(); ++i) {
    line += edit_general(times[i], 15, 7, 1);
    if ((i + 1) % 10 == 0 || i + 1 == times.size()) {
      write_record(list_unit, line);
      line.clear();
    }
  }
  a.PRINT_TIMES(static_cast<std::ptrdiff_t>(a.NPTIMES) + 1) = ATS_LAST_PRINT_TIME;
  for (int i = 1; i < a.NPTIMES; ++i) {
    if (a.TMINAT >= a.PRINT_TIMES(i + 1) - a.PRINT_TIMES(i))
      write_record(list_unit, "PRINT TIMES ARE NOT SEQUENTIALLY INCREASING OR ARE LESS THAN TMINAT APART");
  }
}

void ats_start_up(int oc_unit, int list_unit, int bct_unit) {
  ats_controls_record& a = ats_controls;
  time_discretization_record& t = time_discretization;
  for (int p = 1; p <= global_dimensions.NPER; ++p)
    t.NSTP(p) = (!steady_state_period(p) || bct_unit != 0) ? ATS_PERIOD_STEPS : 1;
  a.DELTAT = 1.0;
  a.TMINAT = ATS_DEFAULT_TMINAT;
  a.TMAXAT = ATS_DEFAULT_TMAXAT;
  a.TADJAT = 2.0;
  a.TCUTAT = 5.0;
  a.NEXT_PRINT_TIME = 1;
  ATS_CHECK_PRINT_TIMES(oc_unit, list_unit);
}

void ATS_READ_PERIOD(int stress_period, int oc_unit, int list_unit) {
  ats_controls_record& a = ats_controls;
  write_record(list_unit, " ");
  write_record(list_unit, " READING ADAPTIVE TIME STEPPING PARAMETERS");
  std::string line(ats_line_length, ' ');
  READ_LINE_SKIP_COMMENTS(oc_unit, list_unit, line);
  float values[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  if (global_options.FREE_FORMAT_FLAG != 0) {
    int column = 1, start = 0, end = 0, integer = 0;
    for (float& v : values) PARSE_NEXT_WORD(line, column, start, end, 3, integer, v, list_unit, oc_unit);
  } else {
    int nptimes = 0, npstps = 0;
    std::vector<input_target> targets(std::begin(values), std::end(values));
    targets.emplace_back(nptimes);
    targets.emplace_back(npstps);
    text_records source({line});
    read_formatted(source, cached_format("(5F10.3,2I10)"), targets, read_options{true});
    // The print times were read once, at start-up: a period cannot ask for
    // more of them than there are.
    const int read_at_start = a.PRINT_TIMES.allocated() ? static_cast<int>(a.PRINT_TIMES.size()) - 1 : 0;
    if (nptimes > read_at_start)
      bad_parameter(oc_unit, list_unit,
                    "NPTIMES " + std::to_string(nptimes) + " OF STRESS PERIOD " + std::to_string(stress_period) +
                        " EXCEEDS THE " + std::to_string(read_at_start) + " PRINT TIMES READ AT START-UP");
    a.NPTIMES = nptimes;
    a.NPSTPS = npstps > 0 ? npstps : ATS_NO_STEP_OUTPUT;
  }
  a.DELTAT = widen(values[0]);
  a.TMINAT = widen(values[1]);
  a.TMAXAT = widen(values[2]);
  a.TADJAT = widen(values[3]);
  a.TCUTAT = widen(values[4]);
  if (a.DELTAT < ATS_DEFAULT_THRESHOLD) a.DELTAT = 1.0;
  if (a.TMINAT < ATS_DEFAULT_THRESHOLD) a.TMINAT = ATS_DEFAULT_TMINAT;
  if (a.TMAXAT < ATS_DEFAULT_THRESHOLD) a.TMAXAT = ATS_DEFAULT_TMAXAT;
  if (a.TADJAT < 1.0) a.TADJAT = 2.0;
  if (a.TCUTAT < 1.0) a.TCUTAT = 5.0;
  // A divisor of 1 would repeat a failed step at the same length for ever.
  if (a.TCUTAT <= 1.0)
    bad_parameter(oc_unit, list_unit,
                  "TCUTAT OF STRESS PERIOD " + std::to_string(stress_period) + " MUST BE GREATER THAN 1");
  if (a.NPTIMES > 0) {
    // Print time k bounds the first step of period k; past the last print
    // time (and its 1.0E20 sentinel) there is nothing to bound it by.
    if (stress_period == 1) {
      a.DELTAT = std::min(a.DELTAT, print_time(1));
    } else if (stress_period <= static_cast<std::int64_t>(a.NPTIMES) + 1) {
      a.DELTAT = std::min(a.DELTAT, print_time(stress_period) - print_time(stress_period - 1));
    }
  }
  if (steady_state_period(stress_period)) a.DELTAT = period_length(stress_period);
  write_record(list_unit, "");
  const auto echo = [&](const char* label, double value) {
    write_record(list_unit, std::string("     ") + label + edit_general(value, 16, 8));
  };
  echo("INITIAL TIME STEP SIZE............(DELTAT) =", a.DELTAT);
  echo("MINIMUM TIME STEP SIZE............(TMINAT) =", a.TMINAT);
  echo("MAXIMUM TIME STEP SIZE............(TMAXAT) =", a.TMAXAT);
  echo("MULTIPLIER FOR DELT...............(TADJAT) =", a.TADJAT);
  echo("DIVIDER FOR DELT..................(TCUTAT) =", a.TCUTAT);
}

void ats_save_output_flags() {
  ats_controls_record& a = ats_controls;
  a.SAVED_BUDGET_PRINT_FLAG = output_control.BUDGET_PRINT_FLAG;
  a.SAVED_ICBCFL = output_control.ICBCFL;
  a.SAVED_HEAD_OUTPUT_FLAG = output_control.HEAD_OUTPUT_FLAG;
  if (global_options.TRANSPORT_FLAG != 0) a.SAVED_ISPCFL = output_control.ISPCFL;
}

void ATS_OUTPUT_STEP(int outer_iterations, int time_step, int stress_period, int converged, int& accept) {
  (void)converged;
  ats_controls_record& a = ats_controls;
  const time_discretization_record& t = time_discretization;
  const bool steady = steady_state_period(stress_period);
  bool output = steady;
  if (a.NPSTPS > 0 && time_step % a.NPSTPS == 0) output = true;
  const bool period_ends = std::fabs(t.PERTIM - period_length(stress_period)) < a.TMINAT;
  if (period_ends) output = true;
  // A step at the shortest length whose effort asks for a shorter one would
  // be followed by steps that never reach the period end (with MXITER 1
  // every step asks for that): it is the last step, with its output.
  const double next_length = length_for_effort(outer_iterations);
  const bool stalled = !steady && !period_ends && t.DELT <= a.TMINAT && next_length < a.TMINAT;
  if (stalled) {
    stepping_cannot_go_on(time_step, stress_period, next_length);
    output = true;
    accept = 1;
  }
  if (a.NPTIMES > 0 && t.TOTIM >= print_time(a.NEXT_PRINT_TIME) - a.TMINAT) {
    output = true;
    ++a.NEXT_PRINT_TIME;
  }
  output_control_record& oc = output_control;
  oc.BUDGET_PRINT_FLAG = a.SAVED_BUDGET_PRINT_FLAG;
  const bool transport = oc.transport_at_start && global_options.TRANSPORT_FLAG != 0;
  oc.ICBCFL = output ? a.SAVED_ICBCFL : 0;
  oc.HEAD_OUTPUT_FLAG = output ? a.SAVED_HEAD_OUTPUT_FLAG : 0;
  if (transport) oc.ISPCFL = output ? a.SAVED_ISPCFL : 0;
  if (stalled) {
    oc.HEAD_OUTPUT_FLAG = 1;
    oc.BUDGET_PRINT_FLAG = 1;
  }
}

void ATS_CUT_STEP(int outer_iterations, int time_step, int stress_period, int converged, int oc_unit,
                  int& accept, int evt_unit, int rch_unit) {
  (void)outer_iterations;
  (void)converged;
  (void)oc_unit;
  ats_controls_record& a = ats_controls;
  time_discretization_record& t = time_discretization;
  const int list_unit = global_dimensions.LIST_UNIT;
  write_record(list_unit, "");
  write_record(list_unit, std::string(10, ' ') + "**** NONLINEAR ITERATIONS DID NOT CONVERGE FOR DELT =" +
                              edit_general(t.DELT, 12, 4) + " IN TIME STEP " + edit_integer(time_step, 5) +
                              " OF STRESS PERIOD" + edit_integer(stress_period, 7) + " ****");
  a.DELTAT = t.DELT / a.TCUTAT;
  t.TOTIM -= t.DELT;
  t.PERTIM -= t.DELT;
  write_record(list_unit, "");
  write_record(list_unit, std::string(10, ' ') + "**** REDUCING TIME STEP SIZE TO DELT = " +
                              edit_general(a.DELTAT, 12, 4) + ", NEW TOTIM IS =" +
                              edit_general(widen(to_single(t.TOTIM + a.DELTAT)), 12, 4) +
                              ", NEW PERTIM IS = " + edit_general(widen(to_single(t.PERTIM + a.DELTAT)), 12, 4) +
                              " ****");
  global_cell_arrays_record& c = global_cell_arrays;
  for (int n = 1; n <= global_dimensions.NEQS; ++n) {
    c.HNEW(n) = c.HEAD_OLD(n);
    if (c.CELL_SATURATION.allocated() && c.CELL_SATURATION_OLD.allocated())
      c.CELL_SATURATION(n) = c.CELL_SATURATION_OLD(n);
  }
  if (a.DELTAT < a.TMINAT || steady_state_period(stress_period)) {
    output_control.HEAD_OUTPUT_FLAG = 1;
    output_control.BUDGET_PRINT_FLAG = 1;
    output_control.ICBCFL = 0;
    accept = 1;
  }
  // A step shortened to meet a series time is not taken: the next record
  // is not due yet.
  if (rch_unit > 0) rch_state.RTS_READ_NEXT = 0;
  if (evt_unit > 0) evt_state.EVT_SERIES_READ_NEXT = 0;
}

ats_series_link ats_recharge_series() {
  rch_state_record& r = rch_state;
  ats_series_link s;
  s.recharge = true;
  s.unit = &r.RTS_UNIT;
  s.zone_count = &r.mxznrch;
  s.start = &r.RTS_START_TIME;
  s.end = &r.RTS_END_TIME;
  s.factor = &r.RTS_FACTOR;
  s.next_time = &r.RTS_NEXT_TIME;
  s.read_next = &r.RTS_READ_NEXT;
  s.series_flag = &r.RCH_RTS_OPTION;
  s.cell_count = &r.RCH_COLUMN_COUNT;
  s.values = &r.RTS_VALUES;
  s.zones = &r.iznrch;
  s.nodes = &r.IRCH;
  s.rates = &r.RECH;
  s.base = &r.RECH_BASE;
  return s;
}

ats_series_link ats_evapotranspiration_series() {
  evt_state_record& e = evt_state;
  ats_series_link s;
  s.recharge = false;
  s.unit = &e.EVT_SERIES_UNIT;
  s.zone_count = &e.mxznevt;
  s.start = &e.EVT_SERIES_START_TIME;
  s.end = &e.EVT_SERIES_END_TIME;
  s.factor = &e.EVT_SERIES_FACTOR;
  s.next_time = &e.EVT_SERIES_NEXT_TIME;
  s.read_next = &e.EVT_SERIES_READ_NEXT;
  s.series_flag = &e.EVT_ETS_OPTION;
  s.cell_count = &e.EVT_COLUMN_COUNT;
  s.values = &e.EVT_SERIES_VALUES;
  s.zones = &e.iznevt;
  s.nodes = &e.IEVT;
  s.rates = &e.EVTR;
  s.base = nullptr;
  return s;
}

void ats_read_series_record(const ats_series_link& s) {
  const int list_unit = global_dimensions.LIST_UNIT;
  const time_discretization_record& t = time_discretization;
  const int zones = *s.zone_count;
  s.values->resize(static_cast<std::size_t>(std::max(zones, 0)), 0.0f);
  std::vector<input_target> targets = {*s.start, *s.end, *s.factor};
  for (int z = 0; z < zones; ++z) targets.emplace_back((*s.values)[static_cast<std::size_t>(z)]);
  counted_unit_records source(*s.unit);
  read_list(source, targets);
  if (s.recharge) write_record(list_unit, "");
  series_echo(list_unit, s.recharge ? "*** RTS read - Tstart, Tend, Factor, Rts(mxznrch)"
                                    : "*** ETS read - Tstart, Tend, Factor, Ets(mxznevt)");
  std::vector<format_item> items = {*s.start, *s.end, *s.factor};
  for (int z = 0; z < zones; ++z) items.emplace_back((*s.values)[static_cast<std::size_t>(z)]);
  write_formatted(list_unit, cached_format("(5X,200G15.7)"), items);

  const int cells = *s.cell_count;
  if (*s.start > t.TOTIM) {
    *s.next_time = *s.start;
    std::fill(s.values->begin(), s.values->end(), 0.0f);
    for (int j = 0; j < cells; ++j) {
      const std::size_t i = static_cast<std::size_t>(j);
      (*s.rates)[i] = s.base != nullptr ? (*s.base)[i] : 0.0f;
    }
    // The record belongs to a later time: read it again next time, over
    // every line it took.
    for (int k = 0; k < source.count(); ++k) backspace_unit(*s.unit);
    if (s.recharge) {
      series_echo(list_unit, "*** ZERO RECHARGE APPLIED FROM RTS SINCE  TSTARTRCH" + edit_general(*s.start, 15, 6) +
                                 ", IS LARGER THAN CURRENT TOTIM" + edit_general(t.TOTIM, 15, 6) + ". ***");
    } else {
      series_echo(list_unit, "*** ZERO ET APPLIED FROM ETS SINCE  TSTARTEVT" + edit_general(*s.start, 15, 6) +
                                 ", IS LARGER THAN TOTIM" + edit_general(t.TOTIM, 15, 6) + ". ***");
    }
  } else {
    *s.next_time = *s.end;
    const model_array<double>& area = global_cell_arrays.AREA;
    for (int j = 0; j < cells; ++j) {
      const std::size_t i = static_cast<std::size_t>(j);
      // The zone belongs to the cell's column, as in the period input.
      const int z = (*s.zones)[i];
      if (z < 1 || z > zones) continue;
      const int n = (*s.nodes)[i];
      const double base = s.base != nullptr ? widen((*s.base)[i]) : 0.0;
      (*s.rates)[i] =
          to_single(base + widen((*s.values)[static_cast<std::size_t>(z - 1)]) * *s.factor * area(n));
    }
    series_echo(list_unit, s.recharge ? "*** RECH ARRAY UPDATED FROM RTS FILE FOR USE IN THE FOLLOWING TIME STEP***"
                                      : "*** EVTR ARRAY UPDATED FROM ETS FILE ***");
  }
  *s.read_next = 0;
}

void ATS_PREPARE_NEXT_STEP(int outer_iterations, int time_step, int stress_period, int converged,
                           int oc_unit, int& period_end, int& accept, int evt_unit, int rch_unit,
                           int fhb_unit) {
  (void)converged;
  (void)oc_unit;
  ats_controls_record& a = ats_controls;
  const time_discretization_record& t = time_discretization;
  const ats_series_link rch = ats_recharge_series();
  const bool rch_series = rch_unit > 0 && rch_state.RCH_RTS_OPTION != 0 && rch_state.RTS_UNIT > 0;
  const ats_series_link evt = ats_evapotranspiration_series();
  const bool evt_series = evt_unit > 0 && evt_state.EVT_ETS_OPTION != 0 && evt_state.EVT_SERIES_UNIT > 0;

  if (rch_series && rch_state.RTS_READ_NEXT == 1) ats_read_series_record(rch);
  if (evt_series && evt_state.EVT_SERIES_READ_NEXT == 1) ats_read_series_record(evt);

  a.DELTAT = std::min(length_for_effort(outer_iterations), a.TMAXAT);
  // Never shorter than TMINAT: halving without a floor would shrink the
  // steps until they underflow to 0. A step already at TMINAT that asks for
  // less ended the run in ATS_OUTPUT_STEP.
  if (!(a.DELTAT >= a.TMINAT)) a.DELTAT = a.TMINAT;

  // Each trim works on what the one before left; a target is taken only
  // when it lies more than TMINAT ahead, so no step is zero or negative.
  const auto trim_to = [&](double target) {
    if (target - t.TOTIM > a.TMINAT && t.TOTIM + a.DELTAT > target - a.TMINAT) {
      a.DELTAT = target - t.TOTIM;
      return true;
    }
    return false;
  };
  if (a.NPTIMES > 0 && time_step > 1) trim_to(print_time(a.NEXT_PRINT_TIME));
  // A series time reached within TMINAT makes its next record due even when
  // no trim is left to make.
  const auto series_due = [&](double target) {
    const bool due = t.TOTIM + a.DELTAT > target - a.TMINAT;
    trim_to(target);
    return due;
  };
  if (rch_series && series_due(rch_state.RTS_NEXT_TIME)) rch_state.RTS_READ_NEXT = 1;
  if (evt_series && series_due(evt_state.EVT_SERIES_NEXT_TIME)) evt_state.EVT_SERIES_READ_NEXT = 1;
  if (fhb_unit > 0 && fhb.FHB_STAIRCASE_FLAG != 0) trim_to(fhb.FHB_NEXT_DATA_TIME);

  const double perlen = period_length(stress_period);
  if (std::fabs(t.PERTIM - perlen) < a.TMINAT) {
    period_end = 1;
    return;
  }
  if (t.PERTIM + a.DELTAT > perlen - a.TMINAT) {
    a.DELTAT = perlen - t.PERTIM;
    // Only a period already overrun leaves less than TMINAT here; no step
    // of that length (0 or negative) is taken.
    if (a.DELTAT < a.TMINAT) {
      stepping_cannot_go_on(time_step, stress_period, a.DELTAT);
      accept = 1;
    }
  }
}

}  // namespace sim
