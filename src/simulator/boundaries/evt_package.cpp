/*
 * Carries evapotranspiration from the header input through to the water budget, one loss per
 * column entry. EVT_ALLOCATE_READ resets evt_state and sizes its arrays, GWF2EVT8U1RPSS fills them
 * for a stress period, EVT_FORMULATE adds the losses to the flow equations, and EVT_BUDGET works
 * out the same losses again from the heads. The rates travel in EVTR with the cell area already
 * multiplied in, so the last two steps apply no area. The order matters: the period read returns
 * at once without an allocated record, and the later steps loop over the entry count it sets.
 */
#include "simulator/boundaries/evt_package.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/boundary_ranges.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

constexpr std::string_view EVT_BANNER =
    "(1X,/1X,'EVT -- EVAPOTRANSPIRATION PACKAGE, VERSION 7,',' 5/2/2005',/,9X,'INPUT READ FROM UNIT ',I4)";

// Fields are ten characters wide and counted from 0, so field 2 is characters 20 to 29, while the
// message names it as field 3. The line must reach at least the start of the field, since substr
// throws beyond the end.
int fixed_integer(const std::string& line, int field, int input_unit, std::string_view package) {
  const std::string text = line.substr(static_cast<std::size_t>(field) * 10, 10);
  std::int32_t value = 0;
  if (!parse_integer_field(text, value)) {
    stop_boundary_input("ERROR READING " + std::string(package) + " INPUT (" + input_file_text(input_unit) +
                        "): FIELD " + std::to_string(field + 1) + " \"" + text + "\" IS NOT AN INTEGER");
  }
  return value;
}

// columns() hands out the count by value, so a count changed in an et_columns has to be copied
// back before the loops over the state use it.
void sync_count(evt_state_record& e, const et_columns& c) { e.EVT_COLUMN_COUNT = c.count; }

}  // namespace

// Both callers come here only with the head below S and less than X below it. That implies X above
// 0, so the divisions are defined. With S = 100, R = 20 and X = 5, srx is 400 and rx is 4. The
// quotients stay in single precision and are shared so that formulate and budget use identical
// numbers.
evt_linear evt_quotients(float s, float r, float x) {
  evt_linear q;
  q.srx = s * r / x;
  q.rx = r / x;
  return q;
}

void EVT_ALLOCATE_READ(int input_unit, int transport_unit) {
  const int in = input_unit;
  const auto& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  evt_state_record& e = evt_state;
  // Starting from a fresh record drops arrays, flags and reuse counts of an earlier allocation, so
  // reuse checks can't pass on old data.
  e = evt_state_record{};
  e.allocated = true;
  // A.1, A.2.
  write_formatted(iout, EVT_BANNER, {in});
  std::string line(200, ' ');
  READ_LINE_SKIP_COMMENTS(in, iout, line);
  int np = 0;
  READ_ARRAY_PARAMETER_COUNT(in, iout, line, np);
  e.EVT_PARAMETER_COUNT = np;
  // A.3: the budget unit is kept before anything can stop.
  int column = 1, start = 0, end = 0, value = 0;
  float real = 0.0f;
  if (global_options.FREE_FORMAT_FLAG != 0) {
    PARSE_NEXT_WORD(line, column, start, end, 2, e.NEVTOP, real, iout, in);
    PARSE_NEXT_WORD(line, column, start, end, 2, e.EVT_BUDGET_UNIT, real, iout, in);
    // The third integer is taken only with a transport unit; otherwise EVT_SOLUTE_FLAG keeps its
    // 0.
    if (transport_unit > 0) PARSE_NEXT_WORD(line, column, start, end, 2, e.EVT_SOLUTE_FLAG, real, iout, in);
  } else {
    e.NEVTOP = fixed_integer(line, 0, in, "EVT");
    e.EVT_BUDGET_UNIT = fixed_integer(line, 1, in, "EVT");
    if (transport_unit > 0) e.EVT_SOLUTE_FLAG = fixed_integer(line, 2, in, "EVT");
  }
  // A.4.
  column = 1;
  // The scan starts again at column 1, so the integers read above pass by once more as words that
  // do not match ETS.
  while (column < 200) {
    PARSE_NEXT_WORD(line, column, start, end, 1, value, real, iout, in);
    if (word_text(line, start, end) != "ETS") continue;
    if (ats_controls.ATS_FLAG == 0) {
      STOP_WITH_REPORT(iout, "(1X,'ET TIME-SERIES NEEDS ADAPTIVE TIME-STEPPING.','STOPPING')", {});
    }
    // This zone count is provisional: a period that reads zones replaces mxznevt with its own
    // INEVTZONES value.
    PARSE_NEXT_WORD(line, column, start, end, 2, e.mxznevt, real, iout, in);
    write_formatted(iout, "(1X,'ET TIME-SERIES FILE WITH',I8,' ZONES WILL BE',' READ. ET ZONE INDICES WILL BE READ FROM EVT FILE.',/1X,95('-'),/10X,'*** TIME-SERIES OF ET SUPERSCEDES ARRAY',' INPUT VIA STRESS PERIODS ***')",
                    {e.mxznevt});
    e.EVT_ETS_OPTION = 1;
  }
  // A.5, A.6.
  if (d.UNSTRUCTURED_FLAG != 0 && e.NEVTOP == 2) {
    // With option 2 on an unstructured grid the entries name their own nodes, so their number
    // can't be derived from the grid and is read. In the other cases there is one entry per node
    // of layer one.
    std::int32_t capacity = 0;
    read_list(in, {capacity});
    e.EVT_COLUMN_CAPACITY = capacity;
  } else {
    e.EVT_COLUMN_CAPACITY = nodes_of_layer_one();
  }
  // NEVTOP - 1 indexes option_text below, so a code outside 1 to 3 has to stop here.
  if (e.NEVTOP < 1 || e.NEVTOP > 3) {
    STOP_WITH_REPORT(iout, "(1X,'ILLEGAL ET OPTION CODE (NEVTOP = ',I5,') -- SIMULATION ABORTING')", {e.NEVTOP});
  }
  // A negative capacity would turn into a huge size in the cast that sizes the arrays.
  if (e.EVT_COLUMN_CAPACITY < 0) {
    stop_boundary_input("EVT INPUT (" + input_file_text(in) + "): THE NUMBER OF ET ENTRIES IS NEGATIVE: " +
                        std::to_string(e.EVT_COLUMN_CAPACITY));
  }
  static const char* const option_text[] = {
      "(1X,'OPTION 1 -- EVAPOTRANSPIRATION FROM TOP LAYER')",
      "(1X,'OPTION 2 -- EVAPOTRANSPIRATION FROM ONE SPECIFIED',' NODE IN EACH VERTICAL COLUMN')",
      "(1X,'OPTION 3 -- EVAPOTRANSPIRATION FROM HIGHEST ACTIVE',' NODE IN EACH VERTICAL COLUMN')"};
  write_formatted(iout, option_text[e.NEVTOP - 1], {});
  if (e.EVT_BUDGET_UNIT > 0) {
    write_formatted(iout, "(1X,'CELL-BY-CELL FLOWS WILL BE SAVED ON UNIT ',I4)", {e.EVT_BUDGET_UNIT});
  }
  // A.7.
  const std::size_t capacity = static_cast<std::size_t>(e.EVT_COLUMN_CAPACITY);
  e.SURF.assign(capacity, 0.0f);
  e.EXDP.assign(capacity, 0.0f);
  e.EVTR.assign(capacity, 0.0f);
  e.IEVT.assign(capacity, 0);
  // Without ETS one placeholder entry is enough, because zoned() tests the option before it
  // indexes iznevt.
  e.iznevt.assign(e.EVT_ETS_OPTION != 0 ? capacity : 1, 0);
  e.budget_nodes.assign(capacity, 0);
  e.budget_layers.assign(capacity, 0);
  // A.8.
  if (transport_unit > 0) {
    // EVT_BUDGET hands this array on whenever its own transport unit is above 0, so both calls
    // need to agree on that unit.
    e.EVT_TRANSPORT_FLOW.assign(capacity, 0.0f);
    if (e.EVT_SOLUTE_FLAG > 0) {
      read_species_fractions(e.EVT_SOLUTE_FRACTION, in, "EVT", EVT_SOLUTE_FRACTION);
    } else {
      // A negative flag with MCOMP = 3 gives fractions 1, 1, 1; a flag of 0 gives 0, 0, 0. The max
      // keeps a negative MCOMP from becoming a huge size.
      e.EVT_SOLUTE_FRACTION.assign(static_cast<std::size_t>(std::max(bct_transport.MCOMP, 0)),
                                   e.EVT_SOLUTE_FLAG < 0 ? 1.0f : 0.0f);
    }
  }
  // A.9.
  write_formatted(iout, "(/,/,1X,I5,' Evapotranspiration parameters')", {np});
  // The definitions are read once here; the period read later builds EVTR from those it names.
  for (int p = 1; p <= np; ++p) {
    int ip = 0;
    std::string type;
    UPARARRRP(in, iout, ip, 0, type, 1, 1, 0);
    if (!same_parameter_type(type, "EVT")) {
      STOP_WITH_REPORT(iout, "(1X,'Parameter type must be EVT')", {});
    }
  }
}

// Reads the flag line first, settles the entry count, checks the reuse flags and then reads the
// arrays in file order. Area scaling waits until IEVT is known, because the area belongs to the
// entry's node, and zoned rates come last so that they replace the array's values.
void GWF2EVT8U1RPSS(int input_unit, int series_unit, int kper) {
  const int in = input_unit;
  const auto& d = global_dimensions;
  const auto& area = global_cell_arrays.AREA;
  const int iout = d.LIST_UNIT;
  evt_state_record& e = evt_state;
  if (!e.allocated) return;
  const bool layered = d.UNSTRUCTURED_FLAG == 0;
  // B.1, B.2.
  write_formatted(iout, EVT_BANNER, {in});
  std::string line(200, ' ');
  READ_LINE_SKIP_COMMENTS(in, iout, line);
  int column = 1, start = 0, end = 0, value = 0, zone_flag = 0;
  float real = 0.0f;
  // The line is scanned for the zone keyword first and again from column 1 for the flags. Without
  // the keyword zone_flag stays 0, which counts as reading zones, not as reusing them.
  while (column < 200) {
    PARSE_NEXT_WORD(line, column, start, end, 1, value, real, iout, in);
    if (word_text(line, start, end) == "INEVTZONES") {
      PARSE_NEXT_WORD(line, column, start, end, 2, zone_flag, real, iout, in);
      write_formatted(iout, "(/1X,'FLAG FOR INPUT OF RTS ZONES (INIZNEVT) = ',I8)", {zone_flag});
    }
  }
  // B.3.
  int flags[4] = {0, 0, 0, 0};
  // flags[0] to flags[3] govern SURF, EVTR, EXDP and IEVT in that order, and a negative one reuses
  // the array. Only option 2 has the fourth in its input.
  const int leading = e.NEVTOP == 2 ? 4 : 3;
  column = 1;
  for (int f = 0; f < leading; ++f) {
    if (global_options.FREE_FORMAT_FLAG != 0) {
      PARSE_NEXT_WORD(line, column, start, end, 2, flags[f], real, iout, in);
    } else {
      flags[f] = fixed_integer(line, f, in, "EVT");
    }
  }
  if (e.NEVTOP != 2) flags[3] = nodes_of_layer_one();
  if (flags[3] >= 0) e.count_given = true;
  e.EVT_IEVT_COUNT_FLAG = flags[3];
  et_columns c = e.columns();
  // On a layered grid option 2 caps the count at the capacity: a flag of 20 with room for 12
  // entries gives 12.
  if (layered && flags[3] >= 0) {
    c.count = e.NEVTOP == 2 ? std::min(flags[3], c.capacity) : flags[3];
  } else {
    set_column_count(c, flags[3], "EVT", in, kper);
  }
  sync_count(e, c);
  const int count = e.EVT_COLUMN_COUNT;
  // Flags that reuse entries no period has read. The maximum rates are the
  // exception: they start at 0, so rates reused before any period gave them
  // are 0 (with the time series, zoned columns take the series' rates).
  const int read_entries = entries_read(e.EVT_COLUMN_CAPACITY, count);
  const int reused_entries = entries_to_reuse(e.EVT_COLUMN_CAPACITY, count, e.count_given);
  // The checks run before any array is read, while surf_given and its companions still describe
  // earlier periods.
  check_reuse(flags[0] < 0, "EVT", "SURF", flags[0], "SURF", e.surf_given, reused_entries, in, kper);
  check_reuse(flags[2] < 0, "EVT", "EXDP", flags[2], "EXDP", e.exdp_given, reused_entries, in, kper);
  if (e.NEVTOP == 2)
    check_reuse(flags[3] < 0, "EVT", "IEVT", flags[3], "IEVT", e.ievt_given, reused_entries, in, kper);
  // The series file is read with the first zones: they must come in the
  // first period (a later one may reuse them).
  if (e.EVT_ETS_OPTION != 0 && e.EVT_SERIES_UNIT == 0)
    check_reuse(zone_flag < 0, "EVT", "INEVTZONES", zone_flag, "THE ET ZONES (iznevt)", 0, 1, in, kper);
  // B.4.
  if (flags[0] < 0) {
    write_formatted(iout, "(1X,'REUSING SURF FROM LAST STRESS PERIOD')", {});
  } else {
    read_column_array(e.SURF, count, "              ET SURFACE", in);
    e.surf_given = read_entries;
  }
  // B.5.
  static const std::string rate_label = " EVAPOTRANSPIRATION RATE";
  if (flags[1] < 0) {
    write_formatted(iout, "(1X,'REUSING EVTR FROM LAST STRESS PERIOD')", {});
  } else if (e.EVT_PARAMETER_COUNT > 0) {
    // With parameters defined, the EVTR flag is the number of parameters that make up this
    // period's rates, which is why 0 stops the run instead of meaning an empty read.
    RESET_PARAMETER_ACTIVE_FLAGS("EVT");
    write_formatted(iout, "(/,/,/,1X,'EVTR array defined by the following parameters:')", {});
    if (flags[1] == 0) {
      STOP_WITH_REPORT(iout, "(1X,' ERROR: When parameters are defined for the EVT',' Package, at least one parameter',/,1X,' must be specified',' each stress period -- STOP EXECUTION (GWF2EVT8U1RPSS)')", {});
    }
    int print_code = e.EVT_PARAMETER_PRINT_FLAG;
    // A layered grid fills the full layer whatever the count is, for example 12 entries for 3 rows
    // of 4 columns. An unstructured grid fills one row of count entries.
    const std::span<float> target =
        std::span<float>(e.EVTR).first(layered ? static_cast<std::size_t>(d.NROW) * d.NCOL : static_cast<std::size_t>(count));
    UPARARRSUB2(target, layered ? d.NCOL : count, layered ? d.NROW : 1, 0, flags[1], in, iout, "EVT", rate_label,
                "EVT", print_code);
    // The position is kept because a bad rate is reported later, in EVT_FORMULATE, where the input
    // line is long past.
    e.evtr_origin = last_read_position();
  } else {
    e.evtr_origin = read_column_array(e.EVTR, count, rate_label, in);
  }
  // B.6.
  if (flags[2] < 0) {
    write_formatted(iout, "(1X,'REUSING EXDP FROM LAST STRESS PERIOD')", {});
  } else {
    e.exdp_origin = read_column_array(e.EXDP, count, "        EXTINCTION DEPTH", in);
    e.exdp_given = read_entries;
  }
  // B.7.
  if (e.NEVTOP == 2) {
    if (flags[3] < 0) {
      write_formatted(iout, "(1X,'REUSING IEVT FROM LAST STRESS PERIOD')", {});
    } else {
      // c points at IEVT and carries the count, so the count is copied back after the nodes are
      // read and in_use is taken from it afterwards.
      read_column_nodes(c, "          ET LAYER INDEX", "IEVT", in, kper);
      sync_count(e, c);
      e.ievt_given = e.EVT_COLUMN_COUNT;
    }
  } else {
    // Options 1 and 3 have no node input: entry k stands for node k of layer one.
    for (int k = 1; k <= e.EVT_COLUMN_COUNT; ++k) e.IEVT[static_cast<std::size_t>(k - 1)] = k;
  }
  const int in_use = e.EVT_COLUMN_COUNT;
  // B.8.
  if (flags[1] >= 0) {
    // Reused rates were scaled in the period that read them; scaling them again would apply the
    // area twice.
    for (int k = 1; k <= in_use; ++k)
      scale_rate_by_area("EVT", EVT_EVTR.variable, e.EVTR[static_cast<std::size_t>(k - 1)], k,
                         e.IEVT[static_cast<std::size_t>(k - 1)], e.NEVTOP, e.evtr_origin);
  }
  // B.9.
  if (e.EVT_ETS_OPTION != 0) {
    if (zone_flag < 0) {
      write_formatted(iout, "(1X,'REUSING iznevt FROM LAST STRESS PERIOD')", {});
    } else {
      // The series values are sized in stress period 1 (which must give the
      // zones): more zones later have no values to take.
      if (kper > 1 && zone_flag > static_cast<int>(e.EVT_SERIES_VALUES.size())) {
        stop_boundary_input("EVT INPUT (" + input_file_text(in) + "), STRESS PERIOD " + std::to_string(kper) + ": " +
                            std::to_string(zone_flag) + " ET ZONES, MORE THAN THE " +
                            std::to_string(e.EVT_SERIES_VALUES.size()) + " OF STRESS PERIOD 1");
      }
      e.mxznevt = zone_flag;
      READ_ARRAY_INTEGER_LAYER(
          std::span<std::int32_t>(e.iznevt).first(layered ? static_cast<std::size_t>(d.NROW) * d.NCOL
                                                          : static_cast<std::size_t>(in_use)),
          "      zone array for ets", layered ? d.NROW : 1, layered ? d.NCOL : in_use, 0, in, iout);
      if (kper == 1) {
        // Without an EVS file the record would be read from the console.
        if (series_unit <= 0 || !unit_is_open(series_unit)) {
          stop_boundary_input("EVT INPUT (" + input_file_text(in) +
                              "): OPTION ETS NEEDS AN ET TIME-SERIES FILE (EVS) IN THE NAME FILE");
        }
        check_series_zones_fit("EVT", e.mxznevt, series_unit, in);
        e.EVT_SERIES_UNIT = series_unit;
        e.series_origin = {unit_file_name(series_unit), series_unit, 0};
        e.EVT_SERIES_VALUES.assign(static_cast<std::size_t>(e.mxznevt), 0.0f);
        // The targets refer to the state's own fields, so EVT_SERIES_VALUES must keep its size
        // until read_list is done. The record holds start, end, factor and one value per zone: 3
        // zones make 6 numbers.
        std::vector<input_target> targets = {e.EVT_SERIES_START_TIME, e.EVT_SERIES_END_TIME, e.EVT_SERIES_FACTOR};
        for (float& v : e.EVT_SERIES_VALUES) targets.emplace_back(v);
        unit_records source(series_unit);
        read_list(source, targets);
        write_formatted(iout, "(2X,'*** ETS read - Tstart, Tend, Factor, Ets(mxznevt)')", {});
        std::vector<format_item> items = {e.EVT_SERIES_START_TIME, e.EVT_SERIES_END_TIME, e.EVT_SERIES_FACTOR};
        for (float v : e.EVT_SERIES_VALUES) items.emplace_back(v);
        write_formatted(iout, cached_format("(5X,10000G15.7)"), items);
        e.EVT_SERIES_NEXT_TIME = e.EVT_SERIES_END_TIME;
        e.EVT_SERIES_READ_NEXT = 0;
      }
      // Entries with a zone outside 1 to mxznevt keep the rate from the EVTR array. The test
      // matches zoned(), which decides whether a later message names the series file or the EVTR
      // input.
      for (int k = 1; k <= in_use; ++k) {
        const std::size_t i = static_cast<std::size_t>(k - 1);
        const int z = e.iznevt[i];
        if (z < 1 || z > e.mxznevt || z > static_cast<int>(e.EVT_SERIES_VALUES.size())) continue;
        // A series value of 0.002 with factor 1.5 on an area of 10000 stores 30. The product is
        // formed in double and rounded once.
        e.EVTR[i] = to_single(widen(e.EVT_SERIES_VALUES[static_cast<std::size_t>(z - 1)]) * e.EVT_SERIES_FACTOR *
                              area(e.IEVT[i]));
      }
      write_formatted(iout, "(2X,'*** EVTR ARRAY UPDATED FROM ETS FILE ***')", {});
    }
  }
}

// Adds each loss in the form the equations take: the part that depends on head goes to the
// diagonal, the rest to the right-hand side. With S = 100, R = 20, X = 5 and a head of 98, the
// right side changes by 20 - 400 = -380 and the diagonal by -4. The flow they express is -4 x 98 +
// 380 = -12, a loss of 12.
void EVT_FORMULATE() {
  evt_state_record& e = evt_state;
  auto& cells = global_cell_arrays;
  const auto& ia = global_connectivity.IA;
  const et_columns c = e.columns();
  for (int k = 1; k <= e.EVT_COLUMN_COUNT; ++k) {
    const int n = et_receiving_node(c, k);
    // Inactive and fixed-head nodes are passed over before the value checks, so bad values there
    // do not stop the run.
    if (cells.IBOUND(n) <= 0) continue;
    const std::size_t i = static_cast<std::size_t>(k - 1);
    const float s = e.SURF[i], r = e.EVTR[i], x = e.EXDP[i];
    check_scaled_rate("EVT", EVT_EVTR.variable, r, k, n, e.IEVT[i], e.zoned(k) ? e.series_origin : e.evtr_origin);
    if (!value_in_range(EVT_EVTR.range, r))
      stop_column_value("EVT", EVT_EVTR, rate_as_read(r, e.IEVT[i]), k, n,
                        e.zoned(k) ? e.series_origin : e.evtr_origin);
    check_column_value("EVT", EVT_EXDP, x, k, n, e.exdp_origin);
    const double h = cells.HNEW(n);
    // At or above the surface the loss no longer depends on head, so the diagonal is untouched.
    if (h >= widen(s)) {
      cells.RIGHT_HAND_SIDE(n) += widen(r);
    } else if (widen(s) - h >= widen(x)) {
      continue;  // beyond the extinction depth (tested before any division)
    } else {
      const evt_linear q = evt_quotients(s, r, x);
      cells.RIGHT_HAND_SIDE(n) += widen(r) - widen(q.srx);
      cells.MATRIX_COEFFICIENTS(ia(n)) -= widen(q.rx);
    }
  }
}

void EVT_BUDGET(int kstp, int kper, int transport_unit) {
  evt_state_record& e = evt_state;
  // Gives the loss as a positive rate for et_budget, with the same three cases as EVT_FORMULATE so
  // that the budget agrees with the equations solved. acts turns false beyond the extinction
  // depth, which tells that case apart from a rate that happens to be 0.
  auto rate = [&](int k, int, double h, bool& acts) {
    const std::size_t i = static_cast<std::size_t>(k - 1);
    const float s = e.SURF[i], r = e.EVTR[i], x = e.EXDP[i];
    acts = true;
    if (h >= widen(s)) return widen(r);
    if (widen(s) - h >= widen(x)) {
      acts = false;
      return 0.0;
    }
    const evt_linear q = evt_quotients(s, r, x);
    // Combines the terms as they went into the equations: for the head of 98 above, -(98 x -4 +
    // (400 - 20)) = 12.
    return -(h * -widen(q.rx) + (widen(q.srx) - widen(r)));
  };
  evt_state_record& state = e;
  et_budget(state.columns(), e.EVT_BUDGET_UNIT, budget_term_labels::ET, kstp, kper, rate, e.budget_nodes,
            e.budget_layers, transport_unit > 0 ? &e.EVT_TRANSPORT_FLOW : nullptr);
}

// The fresh record also clears allocated, so a later period read returns without touching its
// input.
void EVT_DEALLOCATE(int) { evt_state = evt_state_record{}; }

}  // namespace sim
