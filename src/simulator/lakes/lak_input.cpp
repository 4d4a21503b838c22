/*
 * Reads the head of the lake input and fills the shared lak_state record. GWF2LAK7U1AR starts from
 * a fresh record, takes the optional TABLEINPUT line, the header and the THETA line in that order,
 * settles the iteration settings and then allocates the arrays. The lake count goes through
 * check_lake_count before anything is sized with it, which is what lets allocate_active form its
 * products in plain int. With no lake unit or no lakes the routine returns early with a few small
 * arrays; in the second case it also sets the caller's unit to 0.
 */
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "simulator/core/model_state.h"
#include "simulator/lakes/lak_records.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/lakes/lak_streams.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {


// The lake tables are sized by NLAKES alone (per lake), by NLAKES squared
// (the connected-lake systems and sets), by 151 table rows, by the solute
// count and by the stream segments the lakes may list: each extent is formed
// in 64 bits and refused, naming the lake file's header, before anything is
// allocated with it, since every one of them is indexed in int.
void check_lake_extent(std::int64_t extent, const std::string& what) {
  // An extent equal to the int limit still passes. For the squared tables this means 46340 lakes
  // are accepted (2147395600 entries) and 46341 are refused (2147488281).
  if (extent > std::numeric_limits<int>::max())
    stop_lake_input("HEADER: " + what + " (" + std::to_string(extent) +
                    ") IS BEYOND THE LARGEST TABLE THIS PROGRAM HOLDS");
}

// Must run after NLAKES is read and before any allocation that uses it. Each product formed here
// matches an array made in allocate_active or in step 10 of GWF2LAK7U1AR, so a new table with a
// larger extent needs its own check here.
void check_lake_count(const lak_state_record& s, int stream_unit, int nsol) {
  const std::int64_t n = s.NLAKES;
  // Zero or a negative count is not an error at this point: it passes through and step 11 of
  // GWF2LAK7U1AR turns the package off.
  if (n < 1) return;
  // Every lake is a set of grid cells marked with its number: more lakes
  // than nodes cannot all be placed.
  if (n > global_dimensions.NODES)
    stop_lake_input("HEADER: THE NUMBER OF LAKES (NLAKES = " + std::to_string(n) +
                    ") EXCEEDS THE NUMBER OF GRID NODES (NODES = " + std::to_string(global_dimensions.NODES) + ")");
  // n is 64 bits wide, so the product is exact even for the largest count an int can hold.
  check_lake_extent(n * n, "NLAKES TIMES NLAKES");
  check_lake_extent(n * LAK_TABLE_ROWS, "NLAKES TIMES THE 151 TABLE ROWS");
  // A solute count below 1 counts as one, the same rule the allocations use, so the checked extent
  // equals the allocated one.
  check_lake_extent(n * std::max(nsol, 1), "NLAKES TIMES THE SOLUTES");
  // Without a stream unit the lists are one entry wide per lake, which the squared check already
  // covers.
  if (stream_unit > 0)
    check_lake_extent(n * std::max(lak_streams().segment_count(), 1), "NLAKES TIMES THE STREAM SEGMENTS");
  // Six rows for each of the NODES / 2 interfaces that MXLKND is later set to. The division comes
  // first, as it does there: 1001 nodes give 500 interfaces and 3000 entries.
  check_lake_extent(6 * static_cast<std::int64_t>(global_dimensions.NODES / 2), "THE INTERFACE LIST");
}

// The three overloads differ only in element type. A length of zero or less still gives one
// element, so an array made here is not left empty.
void zeroed(model_array<float>& a, int n) { a.allocate(static_cast<std::size_t>(std::max(n, 1)), 0.0f); }
void zeroed(model_array<double>& a, int n) { a.allocate(static_cast<std::size_t>(std::max(n, 1)), 0.0); }
void zeroed(model_array<int>& a, int n) { a.allocate(static_cast<std::size_t>(std::max(n, 1)), 0); }

// Step 7 of the header: the re-read of a negative THETA line. Free format
// takes the words of this one line only: a fourth value missing means no
// surface depth, it is never taken from the line after.
void reread_negative_theta(lak_state_record& s, int in) {
  // The THETA line has already been consumed by step 6, so the unit is moved back one record to
  // read the same line again.
  backspace_unit(in);
  const std::string line = read_required_record(in);
  if (global_options.FREE_FORMAT_FLAG != 0) {
    std::string_view words[4];
    const std::size_t n = split_line_words(line, words, 4);
    // Each value is stored as soon as its word parses, and the first missing or unreadable word
    // ends the reading without a stop. Whatever was not reached keeps its earlier value: what step
    // 6 read when SIMULATION_KIND is below 1, otherwise 0. The line "-0.7 50 0.001" sets 50 and
    // 0.001 and leaves the depth at 0.
    float ignored = 0.0f;
    std::int32_t nssitr = 0;
    float sscncr = 0.0f, depth = 0.0f;
    s.LAK_SURFACE_DEPTH = 0.0f;
    // The first word is THETA itself, already stored by the caller as a positive value. It is
    // parsed only to get past it, yet if it cannot be read the words after it are not used.
    if (n < 1 || !parse_real_field(words[0], ignored)) return;
    if (n < 2 || !parse_integer_field(words[1], nssitr)) return;
    s.NSSITR = nssitr;
    if (n < 3 || !parse_real_field(words[2], sscncr)) return;
    s.SSCNCR = sscncr;
    if (n < 4 || !parse_real_field(words[3], depth)) return;
    s.LAK_SURFACE_DEPTH = depth;
    return;
  }
  // Fixed format: four fields of 10 columns. The line is cut or padded to 40 so that field(3) can
  // be taken from a short line too.
  std::string text = line.substr(0, std::min<std::size_t>(line.size(), 40));
  text.resize(40, ' ');
  const auto field = [&text](int k) { return std::string_view(text).substr(static_cast<std::size_t>(k) * 10, 10); };
  std::int32_t nssitr = 0;
  float sscncr = 0.0f, depth = 0.0f;
  // Unlike the free-format branch, an unreadable field stops the run. Both values are parsed
  // before either is stored.
  if (!parse_integer_field(field(1), nssitr)) stop_lake_input("\"" + std::string(field(1)) + "\" IS NOT AN INTEGER");
  if (!parse_real_field(field(2), sscncr, 5)) stop_lake_input("\"" + std::string(field(2)) + "\" IS NOT A NUMBER");
  s.NSSITR = nssitr;
  s.SSCNCR = sscncr;
  s.LAK_SURFACE_DEPTH = 0.0f;
  const std::size_t used = text.find_last_not_of(' ');
  // The depth counts as given only when something stands in column 31 or later. A line whose last
  // character is in column 30 leaves the depth at 0.
  if (used != std::string::npos && used + 1 >= 31) {
    if (!parse_real_field(field(3), depth, 5)) stop_lake_input("\"" + std::string(field(3)) + "\" IS NOT A NUMBER");
    s.LAK_SURFACE_DEPTH = depth;
  }
}

// Runs after the THETA, NSSITR and SSCNCR rules have been applied and MXLKND is set, so the
// listing shows the values in use and not the ones typed: a THETA of 1.3 is printed as 1.000.
void write_header_echo(const lak_state_record& s, int iout) {
  write_formatted(iout,
                  "(1X,'SPACE ALLOCATION FOR',I7,' GRID CELL FACES ADJACENT TOLAKES',/1X,"
                  "'MAXIMUM NUMBER OF LAKES IS',I3,' FOR THIS SIMULATION')",
                  {s.MXLKND, s.NLAKES});
  if (s.LAK_BUDGET_UNIT > 0)
    write_formatted(iout, "(1X,'CELL-BY-CELL FLOWS WILL BE RECORDED ON UNIT',I5)", {s.LAK_BUDGET_UNIT});
  else
    write_formatted(iout, "(1X,'CELL-BY-CELL SEEPAGES WILL NOT BE PRINTED OR SAVED')", {});
  // Models with SIMULATION_KIND below 1 get this one text and return; the two texts further down
  // are for the other models.
  if (global_dimensions.SIMULATION_KIND < 1) {
    write_formatted(
        iout,
        "(//1X,'NEWTON ITERATION METHOD FOR COMPUTING LAKE STAGE DURING STEADY-STATE STRESS PERIODS HAS "
        "BEEN MODIFIED:',/1X,'SPECIFIED THETA OF',F6.3,' WILL BE AUTOMATICALLY CHANGED TO 1.0 FOR ALL "
        "STEADY STATE STRESS PERIODS.',/1X,'MAXIMUM NUMBER OF STEADY-STATE ITERATIONS (NSSITR) = ',I5,/1X,"
        "'CLOSURE CRITERIA FOR STEADY-STATE LAKE STAGE (SSCNCR) = ',1PE14.6,//)",
        {s.THETA, s.NSSITR, s.SSCNCR});
    return;
  }
  write_formatted(
      iout,
      "(/1X,'THETA = ',F6.3,/1X,'THETA IS THE TIME WEIGHTING FACTOR FOR COMPUTING LAKE STAGE DURING "
      "TRANSIENT QUARLEN TIME STEPS AND ITS DEFINITION HAS BEEN MODIFIED.',/1X,'A THETA OF LESS THEN 0.5 "
      "IS AUTOMATICALLY SET TO 0 AND LAKE STAGE IS EQUAL TO THE STAGE AT THE END OF THE PREVIOUS TIME "
      "STEP. ',/1X,'TRANSIENT SIMULATIONS OF LAKE STAGE WITH THE CURRENT TIME STEP REQUIRES A THETA "
      "BETWEEN 0.5 AND 1.0. ',/1X,'VALUES GREATER THAN 1.0 ARE AUTOMATICALLY RESET TO  1.0 AND VALUES "
      "LESS THAN 0.5 ARE RESET TO 0.0.',/1X,'A THETA OF 0.5 REPRESENTS THE AVERAGE LAKE STAGE DURING A "
      "TIME STEP.',/1X,'A THETA OF 1.0 REPRESENTS THE LAKE STAGE AT THE END OF THE TIME STEP.',//)",
      {s.THETA});
  write_formatted(
      iout,
      "(//1X,'LAKE PACKAGE HAS BEEN MODIFIED TO ITERATIVELY SOLVE FOR LAKE STAGE DURING TRANSIENT STRESS "
      "PERIODS:',/1X,'MAXIMUM NUMBER OF ITERATIONS (NSSITR) = ',I5,/1X,'CLOSURE CRITERIA FOR LAKE STAGE "
      "(SSCNCR) = ',1PE14.6,/1X,'DEFAULT VALUES FOR TRANSIENT ONLY SIMULATIONS ARE: NSSITR = 100 AND "
      "SSCNCR = 0.0001',/1X,'VALUES OTHER THAN DEFAULT CAN BE READ BY SPECIFYING A THETA LESS THAN ZERO "
      "THEN ADDING NSSITR AND SSCNCR PER ORIGINAL INSTRUCTIONS.',/1X,'NEGATIVE THETA MUST BE LESS THAN "
      "ZERO BUT NOT MORE THAN ONE. THETA IS CONVERTED TO A POSITIVE VALUE.',/1X,'MINIMUM AND MAXIMUM LAKE "
      "STAGES FOR TRANSIENT SIMULATIONS ARE SET TO BOTTOM AND TOP ELEVATIONS USED TO COMPUTE LAKE VOLUME, "
      "RESPECTIVELY.',//)",
      {s.NSSITR, s.SSCNCR});
}

// Step 13: every array of an active record.
void allocate_active(lak_state_record& s, int stream_unit, int transport_unit, int nsol) {
  // Called with NLAKES of at least 1 and MXLKND already set. The int products below rely on the
  // limits checked in check_lake_count.
  const int n = s.NLAKES;
  const int nodes = global_dimensions.NODES;
  // A grid of one node gives an MXLKND of 0; the capacity is still 1, so it agrees with the arrays
  // made from it.
  s.LAK_INTERFACE_CAPACITY = std::max(s.MXLKND, 1);
  zeroed(s.LAK_INTERFACE_LIST, 6 * s.LAK_INTERFACE_CAPACITY);
  zeroed(s.LAK_INTERFACE_LEAKANCE, s.LAK_INTERFACE_CAPACITY);
  zeroed(s.LAK_INTERFACE_CONDUCTANCE, s.LAK_INTERFACE_CAPACITY);
  zeroed(s.LAK_MARK_SAVED, s.LAK_INTERFACE_CAPACITY);
  zeroed(s.LAK_PRECIP_RATE, n);
  zeroed(s.LAK_EVAP_RATE, n);
  zeroed(s.LAK_RUNOFF_RATE, n);
  zeroed(s.LAK_WITHDRAWAL_RATE, n);
  zeroed(s.CPPT, n * std::max(nsol, 1));
  zeroed(s.CRNF, n * std::max(nsol, 1));
  zeroed(s.CAUG, n * std::max(nsol, 1));
  zeroed(s.LAK_BOTTOM, n);
  zeroed(s.LAK_RUNOFF_AREA, n);
  zeroed(s.LAK_STAGE_MIN, n);
  zeroed(s.LAK_STAGE_MAX, n);
  zeroed(s.LAK_SYSTEM_LAKES, n * n);
  zeroed(s.LAK_SILL_ELEVATION, n * n);
  zeroed(s.LAK_SYSTEM_SIZE, n);
  zeroed(s.LAK_STREAM_COUNTS, 2 * n);
  // Room for every segment in every lake's list, since one lake may be linked to all of them. The
  // width must be set before the two lists are sized with it; GWF2LAK7SFR7U1RPS widens it when the
  // segment count turns out larger.
  s.LAK_STREAM_LIST_WIDTH = stream_unit > 0 ? std::max(lak_streams().segment_count(), 1) : 1;
  zeroed(s.LAK_INFLOW_STREAMS, n * s.LAK_STREAM_LIST_WIDTH);
  zeroed(s.LAK_OUTFLOW_SEGMENTS, n * s.LAK_STREAM_LIST_WIDTH);
  zeroed(s.LKARR, nodes);
  zeroed(s.LAK_LEAKANCE_ARRAY, nodes);
  // One entry per lake only with TABLEINPUT; otherwise a single zero entry.
  zeroed(s.LAK_TABLE_UNIT, s.LAK_TABLE_INPUT_FLAG == 1 ? n : 1);
  zeroed(s.LAK_STAGE_TABLE, LAK_TABLE_ROWS * n);
  zeroed(s.LAK_VOLUME_TABLE, LAK_TABLE_ROWS * n);
  zeroed(s.LAK_AREA_TABLE, LAK_TABLE_ROWS * n);
  zeroed(s.LAK_VOLUME_INITIAL, n);
  zeroed(s.LAK_VOLUME_START, n);
  zeroed(s.LAK_UZF_RUNOFF, s.LAK_ARRAY_SIZE);
  zeroed(s.LAK_INTERFACE_TRANSPORT_FLAG, transport_unit > 0 ? s.MXLKND : 1);
  for (model_array<float>* a : {&s.LAK_CUM_PRECIP, &s.LAK_CUM_EVAP, &s.LAK_CUM_RUNOFF, &s.LAK_CUM_GW_INFLOW,
                                &s.LAK_CUM_GW_OUTFLOW, &s.LAK_CUM_SW_INFLOW, &s.LAK_CUM_SW_OUTFLOW,
                                &s.LAK_CUM_WITHDRAWAL, &s.LAK_CUM_CONNECTED_INFLUX, &s.LAK_CUM_UZF_FROM_LAKE})
    zeroed(*a, n);
  zeroed(s.LAK_CUM_UZF_RUNOFF, s.LAK_ARRAY_SIZE);
  // The work of the stage solution and the budget, made once here so that
  // neither allocates in a step.
  for (model_array<float>* a :
       {&s.LAK_STREAM_INFLOW, &s.LAK_STREAM_OUTFLOW, &s.LAK_STREAM_OUTFLOW_SLOPE, &s.LAK_INFLOW_LIMIT,
        &s.LAK_CONDUCTANCE_SUM, &s.LAK_GW_INFLOW, &s.LAK_GW_OUTFLOW, &s.LAK_CONNECTED_INFLUX, &s.LAK_STAGE_CHANGE,
        &s.LAK_STAGE_CHANGE_TOTAL, &s.LAK_VOLUME_CHANGE, &s.LAK_CUM_VOLUME_CHANGE, &s.LAK_INFLOW_SUM,
        &s.LAK_OUTFLOW_SUM, &s.LAK_PERCENT_DISCREPANCY, &s.LAK_CUM_PERCENT_DISCREPANCY, &s.LAK_SET_SILL,
        &s.LAK_STAGE_CORRECTION})
    zeroed(*a, n);
  for (model_array<double>* a :
       {&s.LAK_AVAILABLE, &s.LAK_AVAILABLE_PERTURBED, &s.LAK_SEEPAGE, &s.LAK_SEEPAGE_PERTURBED, &s.LAK_PRECIP,
        &s.LAK_EVAP, &s.LAK_PRECIP_PERTURBED, &s.LAK_EVAP_PERTURBED, &s.LAK_WITHDRAWAL, &s.LAK_SURFACE_AREA,
        &s.LAK_UZF_FROM_LAKE})
    zeroed(*a, n);
  for (model_array<int>* a : {&s.LAK_CONVERGED, &s.LAK_SET_FLAG, &s.LAK_SILL_FIXED, &s.LAK_SET_MEMBERS,
                              &s.LAK_SET_SIZES})
    zeroed(*a, n);
  zeroed(s.LAK_SOLUTE_COLUMNS, 3 * n);
  zeroed(s.LAK_DRY_SECTIONS, nodes);
  zeroed(s.LAK_SETS, n * n);
  zeroed(s.LAK_SYSTEM_LINKED, n * n);
}

}  // namespace

// Leaves the record as step 1 of GWF2LAK7U1AR does, without reading anything.
void reset_lak_state() { lak_state = lak_state_record{}; }

// lake_unit is both input and output: it comes back as 0 when the header names no lakes. The local
// copy `in` keeps the unit number for the reads.
void GWF2LAK7U1AR(int& lake_unit, int stream_unit, int transport_unit, int /*uzf_unit*/, int nsol) {
  lak_state_record& s = lak_state;
  const int iout = global_dimensions.LIST_UNIT;
  const int in = lake_unit;
  // 1. A fresh record: nothing of an earlier model read survives.
  s = lak_state_record{};
  s.NLAKES = 0;
  s.LAK_INPUT_UNIT = lake_unit;
  s.LAK_ARRAY_SIZE = 1;
  s.THETA = 0.0f;
  if (lake_unit > 0) {
    // 3.
    s.LAK_BUDGET_UNIT = 0;
    s.NSSITR = 0;
    s.SSCNCR = 0.0f;
    s.LAK_SURFACE_DEPTH = 0.0f;
    s.LAK_INTERFACE_COUNT = 0;
    s.LAK_TABLE_INPUT_FLAG = 0;
    write_formatted(iout, LAK_BANNER, {in});
    // 4.
    std::string line(200, ' ');
    READ_LINE_SKIP_COMMENTS(in, iout, line);
    int parameters = 0, parameter_rows = 0;
    READ_LIST_PARAMETER_COUNT(in, iout, line, parameters, parameter_rows);
    int column = 1, start = 0, end = 0, ival = 0;
    float rval = 0.0f;
    // The first line decides the layout. If its first word is TABLEINPUT the header is on the next
    // line; otherwise this line is already the header and the unit is moved back so that step 5
    // reads it again.
    PARSE_NEXT_WORD(line, column, start, end, 1, ival, rval, iout, in);
    if (end >= start && word_text(line, start, end) == "TABLEINPUT") {
      s.LAK_TABLE_INPUT_FLAG = 1;
      write_formatted(iout,
                      "(1X,'Stage, volume and area relationship specified based on an external tabular input file')",
                      {});
    } else {
      backspace_unit(in);
      write_formatted(iout, "(1X,'Model grid will be used to develop ',/1X,'volume and area relationship. ')", {});
    }
    const bool free = global_options.FREE_FORMAT_FLAG != 0;
    // 5: the budget unit is kept before anything later can stop.
    {
      lak_statement header(in, free);
      s.NLAKES = header.next_integer(10);
      s.LAK_BUDGET_UNIT = header.next_integer(10);
    }
    // Has to stand before step 9, the first place that allocates by the number of lakes.
    check_lake_count(s, stream_unit, nsol);
    // 6.
    {
      lak_statement theta_line(in, free);
      s.THETA = theta_line.next_real(10, 2);
      // Only these models take the iteration count and closure from the THETA line here. For the
      // others both stay 0 until step 7 gives them the defaults or reads them from the line.
      if (global_dimensions.SIMULATION_KIND < 1) {
        s.NSSITR = theta_line.next_integer(10);
        s.SSCNCR = theta_line.next_real(10, 2);
      }
    }
    // 7.
    if (s.THETA < 0.0f) {
      // The sign is only a signal to read more values, so it is dropped before the limits of step
      // 8: -0.7 goes on as 0.7, and -0.3 as 0.3, which step 8 then turns into 0.
      s.THETA = std::abs(s.THETA);
      reread_negative_theta(s, in);
    } else if (s.NSSITR == 0) {
      // A count of 0 with a THETA that is not negative replaces both values, so a closure given
      // beside it is replaced too: "0.7 0 0.01" runs with 100 and 0.0001. After a negative THETA
      // this branch is not taken and a count of 0 stays.
      s.NSSITR = 100;
      s.SSCNCR = 0.0001f;
    }
    // 8.
    if (s.THETA > 1.0f)
      s.THETA = 1.0f;
    else if (s.THETA < 0.5f)
      s.THETA = 0.0f;
    // The stage iterations run in a steady period (which weighs the stage
    // with 1) and in a transient one whose THETA is 0.5 or more; a
    // transient-only model whose THETA became 0 solves each stage from its
    // volume balance and never counts iterations. Where they run, a
    // negative count would leave the lake out of every stage iteration and
    // out of the aquifer's equations while its budget still books seepage.
    const bool stage_iterations = global_dimensions.SIMULATION_KIND < 1 || s.THETA >= 0.5f;
    // THETA is by now either 0 or within 0.5 to 1. In a transient-only model a line with THETA
    // -0.4 and a count of -5 is therefore accepted, while -0.6 with the same count stops.
    if (s.NSSITR < 0 && stage_iterations)
      stop_lake_input("THE NUMBER OF LAKE-STAGE ITERATIONS (NSSITR) IS NEGATIVE: " + std::to_string(s.NSSITR));
  }
  // 9.
  if (s.NLAKES > 0) s.LAK_ARRAY_SIZE = s.NLAKES;
  // These five arrays are made before the test of the unit, so they exist with one zero entry even
  // when there is no lake input.
  zeroed(s.LAK_VOLUME, s.LAK_ARRAY_SIZE);
  zeroed(s.LAK_STAGE_OLD, s.LAK_ARRAY_SIZE);
  zeroed(s.LAK_STAGE_NEW, s.LAK_ARRAY_SIZE);
  zeroed(s.LAK_VOLUME_OLD, s.LAK_ARRAY_SIZE);
  zeroed(s.LAK_STAGE_ITER, s.LAK_ARRAY_SIZE);
  if (lake_unit <= 0) return;
  // 10.
  zeroed(s.LAK_STAGE_INITIAL, s.LAK_ARRAY_SIZE);
  zeroed(s.LAK_CONCENTRATION, s.LAK_ARRAY_SIZE * std::max(nsol, 1));
  s.LAK_TOTAL_GW_INFLOW = s.LAK_TOTAL_GW_OUTFLOW = s.LAK_TOTAL_VOLUME = s.LAK_TOTAL_VOLUME_NEW = 0.0f;
  s.LAK_TOTAL_EVAP = s.LAK_TOTAL_PRECIP = s.LAK_TOTAL_RUNOFF = s.LAK_TOTAL_WITHDRAWAL = 0.0f;
  s.LAK_TOTAL_SW_INFLOW = s.LAK_TOTAL_SW_OUTFLOW = 0.0f;
  // Half the nodes, rounded down. It must be set before write_header_echo prints it and
  // allocate_active sizes the interface arrays with it.
  s.MXLKND = global_dimensions.NODES / 2;
  // 11.
  if (s.NLAKES < 1) {
    write_formatted(iout, "(1X,'NUMBER OF LAKES=0,  SO LAKE PACKAGE IS BEING TURNED OFF')", {});
    // Tells the caller that the package is off. NLAKES is set again because the header may have
    // held a negative number, and allocate_active is not reached.
    lake_unit = 0;
    s.NLAKES = 0;
    return;
  }
  // 12, 13.
  write_header_echo(s, iout);
  allocate_active(s, stream_unit, transport_unit, nsol);
}

}  // namespace sim
