#pragma once

// Adaptive time stepping: step lengths that follow the nonlinear solver's
// effort. A step that converged in few outer iterations makes the next one
// longer, one that needed many makes it shorter, one that failed is repeated
// shorter. Steps are trimmed to end on print times, on the record times of
// the recharge and evapotranspiration series, on the specified-flow
// staircase times and on the end of the stress period.
//
// The controls live in ats_controls (output_control.h). The stand-alone
// driver, per stress period: OC_READ_PERIOD with step 1 (reads the period's
// parameters in the numeric form), ats_save_output_flags, BAS_START_PERIOD;
// per step: BAS_ADVANCE (takes DELTAT), the solve, ATS_OUTPUT_STEP after a
// converged solve or ATS_CUT_STEP after a failed one (then solve again unless
// accepted), the step's output, ATS_PREPARE_NEXT_STEP.

#include <vector>

namespace sim {

// The single-precision constants of the stepping, widened exactly.
inline constexpr double ATS_DEFAULT_TMINAT = static_cast<double>(1.0e-10f);
inline constexpr double ATS_DEFAULT_TMAXAT = static_cast<double>(1.0e10f);
inline constexpr double ATS_DEFAULT_THRESHOLD = static_cast<double>(1.0e-20f);
inline constexpr double ATS_LAST_PRINT_TIME = static_cast<double>(1.0e20f);
// Step count of a period under adaptive stepping (ended by its length).
inline constexpr int ATS_PERIOD_STEPS = 1000000;
// NPSTPS when no output step count is given.
inline constexpr int ATS_NO_STEP_OUTPUT = 100000000;

// Start-up under OC_ALLOCATE_READ once ATS_FLAG is 1: NSTP of every period
// (1000000 when transient or with a transport unit, else 1), the start
// values of the controls, and the print times when NPTIMES > 0.
void ats_start_up(int oc_unit, int list_unit, int bct_unit);

// Reads NPTIMES print times (list-directed) from the OC unit, echoes them and
// warns when they are less than TMINAT apart.
// Print time i (1-based), within the entries read at start-up (the last
// one beyond them).
double print_time(int i);

void ATS_CHECK_PRINT_TIMES(int oc_unit, int list_unit);

// The numeric form's parameter line of a stress period.
void ATS_READ_PERIOD(int stress_period, int oc_unit, int list_unit);

// Copies the period's output flags (set by its output-control record) into
// the saved flags that ATS_OUTPUT_STEP applies step by step; the transport
// output flag only in transport runs.
void ats_save_output_flags();

// After a converged solve: the step's output flags from the saved ones. A
// step at TMINAT or shorter whose outer iterations ask for a still shorter
// next step (and that does not end its period) cannot go on: the list file
// and the console say so, the step gets head and budget output, and `accept`
// becomes 1; the driver then ends the run as failed to converge.
void ATS_OUTPUT_STEP(int outer_iterations, int time_step, int stress_period, int converged, int& accept);

void ATS_CUT_STEP(int outer_iterations, int time_step, int stress_period, int converged, int oc_unit,
                  int& accept, int evt_unit, int rch_unit);

// After the step's output: the next series records, the next length from
// the outer iterations (never below TMINAT, never above TMAXAT), trimmed to
// print, series, staircase and period-end times. `period_end` becomes 1 when
// the period is done; `accept` becomes 1 (with a message) when the period end
// leaves less than TMINAT to go, which ends the run as failed to converge.
void ATS_PREPARE_NEXT_STEP(int outer_iterations, int time_step, int stress_period, int converged,
                           int oc_unit, int& period_end, int& accept, int evt_unit, int rch_unit,
                           int fhb_unit);

// A time series of zone values that the stepping reads between steps (the
// recharge RTS and the evapotranspiration ETS files), as pointers into the
// package's own state. Cell j of the package has node
// nodes[j-1] and zone zones[j-1] (the zone of its column); its rate becomes
// base + value(zone) * factor * AREA(node), base 0 when there is none.
struct ats_series_link {
  bool recharge = true;  // selects the echo texts
  int* unit = nullptr;
  int* zone_count = nullptr;
  double* start = nullptr;
  double* end = nullptr;
  double* factor = nullptr;
  double* next_time = nullptr;
  int* read_next = nullptr;
  int* series_flag = nullptr;
  int* cell_count = nullptr;
  std::vector<float>* values = nullptr;
  std::vector<int>* zones = nullptr;
  std::vector<int>* nodes = nullptr;
  std::vector<float>* rates = nullptr;
  std::vector<float>* base = nullptr;
};

// The series of the recharge (RTS option) and evapotranspiration (ETS
// option) states.
ats_series_link ats_recharge_series();
ats_series_link ats_evapotranspiration_series();

// One record of a series: read, echo, apply (or zero and step back when it
// starts after TOTIM), clear the read flag.
void ats_read_series_record(const ats_series_link& series);

}  // namespace sim
