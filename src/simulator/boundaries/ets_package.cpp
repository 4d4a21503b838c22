/*
 * Reads and applies evapotranspiration whose rate falls with the depth of the head below a
 * surface, along a chain of straight segments. The shared record ets_state is set up by the
 * allocate-and-read routine, refreshed by the read of each stress period, and then used by the
 * formulate and budget steps, so the calls must come in that order. Both steps take their rate
 * from rate_at, which returns it as a constant and a slope in head, so the budget follows the same
 * curve as the equations. Columns are numbered from 1, while the arrays that hold them start at 0.
 */
#include "simulator/boundaries/ets_package.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/boundary_ranges.h"
#include "simulator/boundaries/evt_package.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

// The two banners differ only in the width of the unit number, five places when the package is set
// up and four in each stress period.
constexpr std::string_view ETS_BANNER_HEADER =
    "(1X,/1X,'ETS8 -- EVAPOTRANSPIRATION SEGMENTS PACKAGE, VERSION 8,',' 10/05/2015',/,9X,'INPUT READ FROM UNIT ',I5)";
constexpr std::string_view ETS_BANNER_PERIOD =
    "(1X,/1X,'ETS8 -- EVAPOTRANSPIRATION SEGMENTS PACKAGE, VERSION 8,',' 10/05/2015',/,9X,'INPUT READ FROM UNIT ',I4)";

// Column k's values outside their ranges (node n, active): the stop names
// the first, with its variable and intersection. Kept out of the formulate
// loop, which only tests.
[[noreturn, gnu::cold, gnu::noinline]] void stop_column_values(const ets_state_record& s, int k, int n) {
  // These checks must cover whatever mark_columns_in_range tests; a condition added there alone
  // would run through to the abort. ETSR already holds the rate multiplied by the cell's area, so
  // the message turns it back into the figure that was read.
  const std::size_t i = static_cast<std::size_t>(k - 1);
  check_scaled_rate("ETS", ETS_ETSR.variable, s.ETSR[i], k, n, s.IETS[i], s.etsr_origin);
  if (!value_in_range(ETS_ETSR.range, s.ETSR[i]))
    stop_column_value("ETS", ETS_ETSR, rate_as_read(s.ETSR[i], s.IETS[i]), k, n, s.etsr_origin);
  check_column_value("ETS", ETS_ETSX, s.ETSX[i], k, n, s.etsx_origin);
  const std::size_t first = i * static_cast<std::size_t>(s.intersections);
  // PXDP and PETM may still be empty here with two or more segments. The column was then marked
  // for its rate or extinction depth, and one of the checks above has already stopped the run.
  for (int j = 1; j < s.ETS_SEGMENT_COUNT; ++j) {
    const std::size_t at = static_cast<std::size_t>(j - 1);
    check_column_value("ETS", ETS_PXDP, s.PXDP[first + at], k, n, s.pxdp_origins[at], j);
    check_column_value("ETS", ETS_PETM, s.PETM[first + at], k, n, s.petm_origins[at], j);
  }
  std::abort();  // not reached: the caller found a value out of range
}

// Whether each column's values lie in their ranges (boundary_ranges.h): rate
// and extinction depth 0 or more, the segments' end points 0 to 1. They
// change only with a period's input, so the test is made once there for
// every column, and the formulate loop reads one flag for each active one.
void mark_columns_in_range(ets_state_record& s) {
  const std::size_t columns = static_cast<std::size_t>(std::max(s.ETS_COLUMN_COUNT, 0));
  s.values_in_range.assign(columns, 1);
  // Until a period has given the end points there is nothing to test, and rate_at takes zeros for
  // them, which lie in range.
  const int ends = s.ETS_SEGMENT_COUNT >= 2 && !s.PXDP.empty() ? s.ETS_SEGMENT_COUNT - 1 : 0;
  for (std::size_t i = 0; i < columns; ++i) {
    bool inside = value_in_range(ETS_ETSR.range, s.ETSR[i]) && value_in_range(ETS_ETSX.range, s.ETSX[i]);
    // The end points of one column lie side by side. With 4 segments there are 3 intersections, so
    // the second column (i = 1) owns entries 3 to 5.
    const std::size_t first = i * static_cast<std::size_t>(s.intersections);
    for (std::size_t at = first; at < first + static_cast<std::size_t>(ends); ++at) {
      inside = inside && value_in_range(ETS_PXDP.range, s.PXDP[at]) && value_in_range(ETS_PETM.range, s.PETM[at]);
    }
    s.values_in_range[i] = inside ? 1 : 0;
  }
}

// PXDP and PETM of every column, sized when a period first gives them. Each
// of the 2 x (segments - 1) arrays a period gives starts with a control
// record of its own line in the package file (at least a character and its
// end): a segment count the file cannot hold is refused before it sizes the
// tables.
void size_end_points(ets_state_record& s, int input_unit) {
  // The tables are sized once; later periods write over them in place.
  if (!s.PXDP.empty()) return;
  // Held in 64 bits because doubling a large segment count would overflow a 32-bit integer.
  const std::int64_t arrays = 2 * (std::int64_t{s.ETS_SEGMENT_COUNT} - 1);
  const std::int64_t bytes = unit_file_size(input_unit);
  // The last record may lack its line end, hence the minus one: 3 segments need 4 arrays and so at
  // least 7 bytes. A negative size skips the test.
  if (bytes >= 0 && 2 * arrays - 1 > bytes) {
    stop_boundary_input("ETS INPUT (" + input_file_text(input_unit) + "): " + std::to_string(s.ETS_SEGMENT_COUNT) +
                        " SEGMENTS NEED " + std::to_string(arrays) +
                        " PXDP AND PETM ARRAYS IN A STRESS PERIOD THAT GIVES THEM, MORE THAN THE FILE (" +
                        std::to_string(bytes) + " BYTES) CAN HOLD");
  }
  const std::size_t values =
      static_cast<std::size_t>(std::max(s.ETS_COLUMN_CAPACITY, 0)) * static_cast<std::size_t>(s.intersections);
  s.PXDP.assign(values, 0.0f);
  s.PETM.assign(values, 0.0f);
  s.pxdp_origins.assign(static_cast<std::size_t>(s.intersections), {});
  s.petm_origins.assign(static_cast<std::size_t>(s.intersections), {});
}

// The rate function itself, inlined into the formulate loop and behind
// ets_rate_at.
[[gnu::always_inline]] inline ets_rate rate_at(const ets_state_record& s, int k, double h) {
  const std::size_t i = static_cast<std::size_t>(k - 1);
  const float S = s.ETSS[i], R = s.ETSR[i], X = s.ETSX[i];
  ets_rate out;
  // At or above the surface the rate is the maximum whatever the head, so `full` tells the callers
  // to use e without a slope.
  if (h >= widen(S)) {
    out.acts = out.full = true;
    out.e = widen(R);
    return out;
  }
  const double d = widen(S) - h;
  // Below the extinction depth nothing is taken and `acts` stays unset. A zero extinction depth
  // also ends here for any head below the surface, so neither form below divides by a zero X.
  if (d >= widen(X)) return out;
  out.acts = true;
  if (s.ETS_SEGMENT_COUNT <= 1) {
    // The linear function, with EVT's single-precision quotients.
    const evt_linear q = evt_quotients(S, R, X);
    out.t = -widen(q.rx);
    out.e = widen(R) - widen(q.srx);
    return out;
  }
  // (pj, rj) is the upper end of the segment being tried and (pk, rk) its lower end, as
  // proportions of depth and rate. The curve starts at (0, 1) on the surface and ends at (1, 0) at
  // the extinction depth.
  double pj = 0.0, rj = 1.0, pk = 1.0, rk = 0.0;
  const int n = s.ETS_SEGMENT_COUNT;
  for (int seg = 1; seg <= n; ++seg) {
    if (seg < n) {
      const std::size_t at = i * static_cast<std::size_t>(s.intersections) + static_cast<std::size_t>(seg - 1);
      // Before a period gives them, the end points are the zeros they
      // would have been allocated with.
      pk = s.PXDP.empty() ? 0.0 : widen(s.PXDP[at]);
      rk = s.PETM.empty() ? 0.0 : widen(s.PETM[at]);
    } else {
      pk = 1.0;
      rk = 0.0;
    }
    // The last segment has pk = 1 and d is already known to be less than X, so the search ends
    // there at the latest. A depth exactly on an end point belongs to the segment above it.
    if (d <= widen(X) * pk) break;
    pj = pk;
    rj = rk;
  }
  // Take S = 100, X = 10, R = 8 and a first end point of 0.5 and 0.2. A head of 97 gives d = 3,
  // inside the first segment, with span 5, slope t of about 8 * (0.2 - 1) / 5 = -1.28 and e of
  // about 100 * -1.28 + 8 = -120. The rate e - t * h is then about 4.16, as expected on the line
  // from 8 down to 1.6.
  const double span = widen(X) * (pk - pj);
  // Equal depth proportions leave no slope to divide by: the segment's end
  // rate holds.
  out.t = span != 0.0 ? rounded_to_single(widen(R) * (rk - rj) / span) : 0.0;
  out.e = span != 0.0 ? (widen(S) - widen(X) * pj) * out.t + widen(R) * rj : widen(R) * rk;
  return out;
}

}  // namespace

ets_rate ets_rate_at(const ets_state_record& s, int k, double h) { return rate_at(s, k, h); }

// Reads the package's header input and sizes the column arrays. The input is taken from the unit
// in sequence, so the reads must stay in the order of the records: options, column capacity where
// it has a record, solute fractions, parameters.
void GWF2ETS8U1AR(int input_unit, int transport_unit) {
  const int in = input_unit;
  const auto& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  ets_state_record& s = ets_state;
  // Starting from a fresh record keeps the arrays and the "given" counts of an earlier simulation
  // from passing as input of this one.
  s = ets_state_record{};
  s.allocated = true;
  // A.1, A.2: the budget unit is kept before anything can stop.
  write_formatted(iout, ETS_BANNER_HEADER, {in});
  std::string line(200, ' ');
  READ_LINE_SKIP_COMMENTS(in, iout, line);
  int values[5] = {0, 0, 0, 0, 0};
  // The fifth field is read only with transport; without it ESFRACTION_FLAG stays 0.
  const int fields = transport_unit > 0 ? 5 : 4;
  int column = 1, start = 0, end = 0;
  float real = 0.0f;
  for (int f = 0; f < fields; ++f) {
    if (global_options.FREE_FORMAT_FLAG != 0) {
      PARSE_NEXT_WORD(line, column, start, end, 2, values[f], real, iout, in);
    } else {
      // Fixed format gives each field ten characters, so the second (f = 1) is taken from columns
      // 11 to 20.
      std::int32_t v = 0;
      if (!parse_integer_field(std::string_view(line).substr(static_cast<std::size_t>(f) * 10, 10), v)) {
        stop_boundary_input("ERROR READING ETS INPUT (" + input_file_text(in) + "): FIELD " + std::to_string(f + 1) +
                            " IS NOT AN INTEGER");
      }
      values[f] = v;
    }
  }
  s.ETS_LAYER_OPTION = values[0];
  s.ETS_BUDGET_UNIT = values[1];
  s.ETS_PARAMETER_COUNT = values[2];
  s.ETS_SEGMENT_COUNT = values[3];
  s.ESFRACTION_FLAG = values[4];
  if (s.ESFRACTION_FLAG == 1) {
    write_formatted(iout, "(1X,'ESFRACTION ARRAY WILL BE READ FOR SOLUTE FRACTION',1X,'LEAVING WITH WATER')", {});
  }
  // A.3, A.4.
  if (d.UNSTRUCTURED_FLAG != 0 && s.ETS_LAYER_OPTION == 2) {
    // Only this combination has a capacity record of its own. In other cases the nodes of the
    // first layer set the capacity and nothing is read.
    std::int32_t capacity = 0;
    read_list(in, {capacity});
    s.ETS_COLUMN_CAPACITY = capacity;
  } else {
    s.ETS_COLUMN_CAPACITY = nodes_of_layer_one();
  }
  // Has to come before option_text is indexed with the option less one.
  if (s.ETS_LAYER_OPTION < 1 || s.ETS_LAYER_OPTION > 3) {
    STOP_WITH_REPORT(iout, "(1X,'ILLEGAL ET OPTION CODE. SIMULATION ABORTING')", {});
  }
  // A negative capacity would turn into a huge size in the conversion below, so it is refused
  // before any array is sized.
  if (s.ETS_COLUMN_CAPACITY < 0 || s.ETS_PARAMETER_COUNT < 0) {
    stop_boundary_input("ETS INPUT (" + input_file_text(in) + "): A NEGATIVE NUMBER OF ET ENTRIES OR PARAMETERS");
  }
  static const char* const option_text[] = {
      "(1X,'OPTION 1 -- EVAPOTRANSPIRATION FROM TOP LAYER')",
      "(1X,'OPTION 2 -- EVAPOTRANSPIRATION FROM ONE SPECIFIED',' NODE IN EACH VERTICAL COLUMN')",
      "(1X,'OPTION 3 -- EVAPOTRANSPIRATION FROM UPPERMOST ACTIVE ','CELL')"};
  write_formatted(iout, option_text[s.ETS_LAYER_OPTION - 1], {});
  if (s.ETS_BUDGET_UNIT > 0) {
    write_formatted(iout, "(1X,'CELL-BY-CELL FLOWS WILL BE SAVED ON UNIT ',I4)", {s.ETS_BUDGET_UNIT});
  }
  // A.5.
  if (s.ETS_PARAMETER_COUNT > 0) {
    write_formatted(iout, "(1X,I5,' Named Parameters     ')", {s.ETS_PARAMETER_COUNT});
  } else {
    write_record(iout, " No named parameters");
  }
  // A.6.
  if (s.ETS_SEGMENT_COUNT >= 2) {
    write_formatted(iout, "(1X,I5,' SEGMENTS DEFINE EVAPOTRANSPIRATION RATE FUNCTION')", {s.ETS_SEGMENT_COUNT});
  } else if (s.ETS_SEGMENT_COUNT == 1) {
    write_record(iout, "  EVAPOTRANSPIRATION RATE FUNCTION IS LINEAR");
  } else {
    STOP_WITH_REPORT(iout, "(1X,' ERROR: EVAPOTRANSPIRATION RATE FUNCTION MUST CONTAIN AT',/,1X,' LEAST ONE SEGMENT -- STOP EXECUTION (GWF2ETS8U1AR)')", {});
  }
  // A.7.
  const std::size_t capacity = static_cast<std::size_t>(s.ETS_COLUMN_CAPACITY);
  // At least 1, so the stride between columns is not zero for the linear function either.
  s.intersections = std::max(s.ETS_SEGMENT_COUNT - 1, 1);
  s.ETSR.assign(capacity, 0.0f);
  s.ETSX.assign(capacity, 0.0f);
  s.ETSS.assign(capacity, 0.0f);
  s.IETS.assign(capacity, 0);
  // PXDP and PETM are sized when a period first gives them (size_end_points):
  // the segment count is measured then against the records its arrays take.
  s.budget_nodes.assign(capacity, 0);
  s.budget_layers.assign(capacity, 0);
  // A.8.
  if (transport_unit > 0) {
    s.ETS_TRANSPORT_FLOW.assign(capacity, 0.0f);
    if (s.ESFRACTION_FLAG != 0) {
      read_species_fractions(s.ESFRACTION, in, "ETS", ETS_ESFRACTION);
      write_formatted(iout, "(1X,'ESFRACTION ARRAY FOR COMPONENTS 1 TO MCOMP',/,1X,44('-'))", {});
      write_formatted_values(iout, "(20F10.4)", s.ESFRACTION);
    } else {
      // Without the flag the fractions are zeros, one per species, so the array has its full
      // length in both cases.
      s.ESFRACTION.assign(static_cast<std::size_t>(std::max(bct_transport.MCOMP, 0)), 0.0f);
    }
  }
  // A.9.
  write_formatted(iout, "(/,/,1X,I5,' Evapotranspiration segments parameters')", {s.ETS_PARAMETER_COUNT});
  for (int p = 1; p <= s.ETS_PARAMETER_COUNT; ++p) {
    int ip = 0;
    std::string type;
    UPARARRRP(in, iout, ip, 0, type, 1, 1, 0);
    if (!same_parameter_type(type, "ETS")) {
      STOP_WITH_REPORT(iout, "(1X,'Parameter type must be ETS')", {});
    }
  }
}

// Reads one stress period. A negative flag keeps an array from earlier periods, and another value
// reads it anew. Counts and reuse checks come first, then the arrays in the order of the file, and
// last the steps that depend on them: rates scaled by area and columns marked as in range.
void GWF2ETS7RPSS(int input_unit, int kper) {
  const int in = input_unit;
  const auto& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  ets_state_record& s = ets_state;
  if (!s.allocated) return;
  const bool layered = d.UNSTRUCTURED_FLAG == 0;
  // B.1, B.2: read directly, no comment lines and no keywords.
  write_formatted(iout, ETS_BANNER_PERIOD, {in});
  std::int32_t flags[5] = {0, 0, 0, 0, 0};  // ETSS, ETSR, ETSX, IETS, segments
  // The record holds just the fields the options call for, so without IETS the segment flag is its
  // fourth field and not its fifth. Fields not listed stay 0.
  std::vector<input_target> targets = {flags[0], flags[1], flags[2]};
  if (s.ETS_LAYER_OPTION == 2) targets.emplace_back(flags[3]);
  if (s.ETS_SEGMENT_COUNT >= 2) targets.emplace_back(flags[4]);
  if (global_options.FREE_FORMAT_FLAG != 0) {
    unit_records source(in);
    read_list(source, targets);
  } else {
    unit_records source(in);
    read_formatted(source, cached_format("(5I10)"), targets);
  }
  // Without an IETS field the number of columns is that of the first layer, set anew each period,
  // so the tests below need no separate case for these options.
  if (s.ETS_LAYER_OPTION != 2) flags[3] = nodes_of_layer_one();
  if (flags[3] >= 0) s.count_given = true;
  s.ETS_IETS_COUNT_FLAG = flags[3];
  et_columns c = s.columns();
  if (layered && flags[3] >= 0) {
    // On a structured grid with option 2, a count above the capacity is cut to it, since the
    // column arrays hold no more entries.
    c.count = s.ETS_LAYER_OPTION == 2 ? std::min<int>(flags[3], c.capacity) : flags[3];
  } else {
    set_column_count(c, flags[3], "ETS", in, kper);
  }
  s.ETS_COLUMN_COUNT = c.count;
  const int count = s.ETS_COLUMN_COUNT;
  // Flags that reuse entries no period has read. The maximum rates are the
  // exception: they start at 0, so rates reused before any period gave them
  // are 0.
  const int read_entries = entries_read(s.ETS_COLUMN_CAPACITY, count);
  const int reused_entries = entries_to_reuse(s.ETS_COLUMN_CAPACITY, count, s.count_given);
  // The checks compare with what earlier periods gave, so they must run before the reads below
  // update those counts.
  check_reuse(flags[0] < 0, "ETS", "ETSS", flags[0], "ETSS", s.etss_given, reused_entries, in, kper);
  check_reuse(flags[2] < 0, "ETS", "ETSX", flags[2], "ETSX", s.etsx_given, reused_entries, in, kper);
  if (s.ETS_LAYER_OPTION == 2)
    check_reuse(flags[3] < 0, "ETS", "IETS", flags[3], "IETS", s.iets_given, reused_entries, in, kper);
  if (s.ETS_SEGMENT_COUNT >= 2)
    check_reuse(flags[4] < 0, "ETS", "SEGMENT", flags[4], "PXDP AND PETM", s.end_points_given, reused_entries, in,
                kper);
  // B.3.
  if (flags[0] < 0) {
    write_formatted(iout, "(1X,'REUSING ETSS FROM LAST STRESS PERIOD')", {});
  } else {
    // Where the surface was read from is not kept, unlike for rate and depth: an elevation may
    // take any value, so no range check needs to name its line.
    read_column_array(s.ETSS, count, "       ET SURFACE (ETSS)", in);
    s.etss_given = read_entries;
  }
  // B.4.
  static const std::string rate_label = " EVAPOTRANS. RATE (ETSR)";
  if (flags[1] < 0) {
    write_formatted(iout, "(1X,'REUSING ETSR FROM LAST STRESS PERIOD')", {});
  } else if (s.ETS_PARAMETER_COUNT > 0) {
    RESET_PARAMETER_ACTIVE_FLAGS("ETS");
    write_formatted(iout, "(/,/,/,1X,'ETSR array defined by the following parameters:')", {});
    if (flags[1] == 0) {
      STOP_WITH_REPORT(iout, "(1X,' ERROR: When parameters are defined for the ETS',' Package, at least one parameter',/,1X,' must be specified',' each stress period -- STOP EXECUTION (GWF2ETS7RPSS)')", {});
    }
    int print_code = s.ETS_PARAMETER_PRINT_FLAG;
    // Parameters fill the whole layer of a structured grid, NROW by NCOL, whatever the number of
    // columns in use; an unstructured grid takes one row of `count` values.
    const std::span<float> target =
        std::span<float>(s.ETSR).first(layered ? static_cast<std::size_t>(d.NROW) * d.NCOL : static_cast<std::size_t>(count));
    UPARARRSUB2(target, layered ? d.NCOL : count, layered ? d.NROW : 1, 0, flags[1], in, iout, "ETS", rate_label,
                "ETS", print_code);
    s.etsr_origin = last_read_position();
  } else {
    s.etsr_origin = read_column_array(s.ETSR, count, rate_label, in);
  }
  // B.5.
  if (flags[2] < 0) {
    write_formatted(iout, "(1X,'REUSING ETSX FROM LAST STRESS PERIOD')", {});
  } else {
    s.etsx_origin = read_column_array(s.ETSX, count, " EXTINCTION DEPTH (ETSX)", in);
    s.etsx_given = read_entries;
  }
  // B.6.
  if (s.ETS_LAYER_OPTION == 2) {
    if (flags[3] < 0) {
      write_formatted(iout, "(1X,'REUSING IETS FROM LAST STRESS PERIOD')", {});
    } else {
      read_column_nodes(c, "   ET LAYER INDEX (IETS)", "IETS", in, kper);
      // Reading the nodes can change the count held in c, so it is copied back and the steps below
      // work with the new one.
      s.ETS_COLUMN_COUNT = c.count;
      s.iets_given = s.ETS_COLUMN_COUNT;
    }
  } else {
    // With options 1 and 3 column k stands over node k of the first layer.
    for (int k = 1; k <= s.ETS_COLUMN_COUNT; ++k) s.IETS[static_cast<std::size_t>(k - 1)] = k;
  }
  const int in_use = s.ETS_COLUMN_COUNT;
  // B.7.
  if (flags[1] >= 0) {
    // Runs only on rates read in this period, since reused ones already contain the area. On a
    // cell of 100 by 100 a rate of 0.002 becomes 20, and scaling it again would make it 200000. It
    // follows the IETS read because it is given the column's node.
    for (int k = 1; k <= in_use; ++k)
      scale_rate_by_area("ETS", ETS_ETSR.variable, s.ETSR[static_cast<std::size_t>(k - 1)], k,
                         s.IETS[static_cast<std::size_t>(k - 1)], s.ETS_LAYER_OPTION, s.etsr_origin);
  }
  // B.8.
  if (s.ETS_SEGMENT_COUNT >= 2) {
    if (flags[4] < 0) {
      write_formatted(iout, "(1X,'REUSING PXDP AND PETM FROM LAST STRESS PERIOD')", {});
    } else {
      size_end_points(s, in);
      // The arrays of a structured grid cover the whole layer even when fewer columns are in use,
      // so the full layer must be read to leave the unit at the next record.
      const std::size_t cells = layered ? static_cast<std::size_t>(d.NROW) * d.NCOL : static_cast<std::size_t>(in_use);
      std::vector<float> work(cells);
      for (int i = 1; i < s.ETS_SEGMENT_COUNT; ++i) {
        write_formatted(iout, "(/,1X,' PXDP AND PETM ARRAYS FOR INTERSECTION ',I4,' OF HEAD/ET RELATION:')", {i});
        for (std::vector<float>* target : {&s.PXDP, &s.PETM}) {
          const bool depths = target == &s.PXDP;
          (depths ? s.pxdp_origins : s.petm_origins)[static_cast<std::size_t>(i - 1)] = read_column_array(
              work, static_cast<int>(cells), depths ? "EXTINCT. DEP. PROPORTION" : "      ET RATE PROPORTION", in);
          // The input gives one intersection for all columns, while the tables keep all
          // intersections of a column together. With 3 intersections, the second value (i = 2) of
          // the fifth column (k = 4) goes to 4 * 3 + 1 = 13. The bound on capacity keeps a layer
          // larger than the tables from writing past them.
          for (std::size_t k = 0; k < cells && k < static_cast<std::size_t>(s.ETS_COLUMN_CAPACITY); ++k) {
            (*target)[k * static_cast<std::size_t>(s.intersections) + static_cast<std::size_t>(i - 1)] = work[k];
          }
        }
      }
      s.end_points_given = static_cast<int>(cells);
    }
  }
  // Comes last because it tests the scaled rates. It also runs when all arrays are reused, since
  // the number of columns may have changed.
  mark_columns_in_range(s);
}

void ETS_FORMULATE() {
  ets_state_record& s = ets_state;
  auto& cells = global_cell_arrays;
  const auto& ia = global_connectivity.IA;
  const et_columns c = s.columns();
  // Marked with each period's input; a state set up otherwise is marked here.
  if (s.values_in_range.size() != static_cast<std::size_t>(std::max(s.ETS_COLUMN_COUNT, 0))) mark_columns_in_range(s);
  for (int k = 1; k <= s.ETS_COLUMN_COUNT; ++k) {
    const int n = et_receiving_node(c, k);
    if (cells.IBOUND(n) <= 0) continue;
    // The mark is looked at after the IBOUND test, so a bad value in a column over an inactive
    // cell does not stop the run.
    if (s.values_in_range[static_cast<std::size_t>(k - 1)] == 0) stop_column_values(s, k, n);
    const ets_rate r = rate_at(s, k, cells.HNEW(n));
    if (!r.acts) continue;
    // The outflow e - t * h moves into the equation as e on the right-hand side and t on the
    // diagonal. Since t is zero or negative on a falling curve, it adds to the diagonal in the
    // same direction as a drain's conductance.
    cells.RIGHT_HAND_SIDE(n) += r.e;
    if (!r.full) cells.MATRIX_COEFFICIENTS(ia(n)) += r.t;
  }
}

void ETS_BUDGET(int kstp, int kper, int transport_unit) {
  ets_state_record& s = ets_state;
  // Gives the outflow of column k at head h as a positive rate, or 0 below the extinction depth;
  // et_budget calls it and does the summing and output. The node argument is not needed, as the
  // curve belongs to the column.
  auto rate = [&](int k, int, double h, bool& acts) {
    const ets_rate r = ets_rate_at(s, k, h);
    acts = r.acts;
    return r.acts ? (r.full ? r.e : r.rate(h)) : 0.0;
  };
  // The transport flows are passed only with transport on, because the array is sized under that
  // same condition at allocation.
  et_budget(s.columns(), s.ETS_BUDGET_UNIT, budget_term_labels::ET_SEGMENTS, kstp, kper, rate, s.budget_nodes,
            s.budget_layers, transport_unit > 0 ? &s.ETS_TRANSPORT_FLOW : nullptr);
}

// Clears `allocated` along with the arrays, so a period read after this returns at once.
void ETS_DEALLOCATE(int) { ets_state = ets_state_record{}; }

}  // namespace sim
