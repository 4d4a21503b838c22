/*
 * Writes the text output of lake gages: the header and initial line of each gage's file, then one
 * line per gage for a time step. Column titles sit in tables of blanks and text that
 * gage_header_line joins, while the numbers are added by the small append functions. The header
 * writer picks a table by output type and by the UZF or transport setting, and GAGE_WRITE_LAKE
 * puts its values in the order of the tables without transport, so a new column has to go into the
 * table, its zero count and the writer together. The gages come from gage_state and the lake
 * figures from lak_state, and both writers only read them.
 */
#include <cmath>
#include <cstdlib>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/lakes/gage_lines.h"
#include "simulator/lakes/gage_state.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop_report.h"

namespace sim {

namespace {

int list_file() { return global_dimensions.LIST_UNIT; }

constexpr std::string_view DQ = "\"";

// ---- lake headers without transport -------------------------------------------

constexpr gage_piece L1_START[] = {{4, "\"DATA: Time"}, {7, "Stage(H)"}, {9, "Volume"}};

// One form of the header without transport, chosen by outtype and uzf together. The zeros fill the
// initial line, one for each entry of columns, so the two must change together.
struct lake_header {
  int outtype;
  bool uzf;
  std::span<const gage_piece> columns;  // after Volume, before the closing quote
  int zeros;
};

// Blanks and title add up to 15 in each entry, such as 8 + 7 for Precip. and 10 + 5 for Evap., to
// match a value written as one blank and 14 characters. A renamed column needs its blanks
// adjusted.
constexpr gage_piece L1_BUDGET[] = {{8, "Precip."},    {10, "Evap."},     {9, "Runoff"},    {7, "GW-Inflw"},
                                    {6, "GW-Outflw"},  {7, "SW-Inflw"},   {6, "SW-Outflw"}, {5, "Withdrawal"},
                                    {5, "Lake-Inflx"}, {4, "Total-Cond."}, {4, "Percent-Err"}};
constexpr gage_piece L1_BUDGET_UZF[] = {
    {8, "Precip."},    {10, "Evap."},    {5, "LAK-Runoff"}, {5, "UZF-Runoff"}, {7, "GW-Inflw"},
    {6, "GW-Outflw"},  {5, "LAK-to-UZF"}, {7, "SW-Inflw"},  {6, "SW-Outflw"},  {5, "Withdrawal"},
    {5, "Lake-Inflx"}, {4, "Total-Cond."}, {4, "Percent-Err"}};
constexpr gage_piece L1_CHANGES[] = {
    {7, "Del-H-TS"}, {7, "Del-V-TS"}, {6, "Del-H-Cum"}, {6, "Del-V-Cum"}, {2, "Cum-Prcnt-Err"}};
constexpr gage_piece L1_BOTH[] = {
    {8, "Precip."},   {10, "Evap."},     {9, "Runoff"},     {7, "GW-Inflw"},   {6, "GW-Outflw"},
    {7, "SW-Inflw"},  {6, "SW-Outflw"},  {5, "Withdrawal"}, {5, "Lake-Inflx"}, {4, "Total-Cond."},
    {7, "Del-H-TS"},  {7, "Del-V-TS"},   {6, "Del-H-Cum"},  {6, "Del-V-Cum"},  {2, "Cum-Prcnt-Err"}};
constexpr gage_piece L1_BOTH_UZF[] = {
    {8, "Precip."},    {10, "Evap."},      {5, "LAK-Runoff"}, {5, "UZF-Runoff"}, {7, "GW-Inflw"},
    {6, "GW-Outflw"},  {5, "LAK-to-UZF"},  {7, "SW-Inflw"},   {6, "SW-Outflw"},  {5, "Withdrawal"},
    {5, "Lake-Inflx"}, {4, "Total-Cond."}, {7, "Del-H-TS"},   {7, "Del-V-TS"},   {6, "Del-H-Cum"},
    {6, "Del-V-Cum"},  {2, "Cum-Prcnt-Err"}};
// The rate form spells its conductance column without the point.
constexpr gage_piece L1_RATES[] = {
    {5, "Vol.Change"}, {8, "Precip."},   {10, "Evap."},     {9, "Runoff"},     {7, "GW-Inflw"},
    {6, "GW-Outflw"},  {7, "SW-Inflw"},  {6, "SW-Outflw"},  {5, "Withdrawal"}, {5, "Lake-Inflx"},
    {5, "Total-Cond"}, {4, "Percent-Err"}};
constexpr gage_piece L1_RATES_UZF[] = {
    {5, "Vol.Change"}, {8, "Precip."},    {10, "Evap."},    {5, "LAK-Runoff"}, {5, "UZF-Runoff"},
    {7, "GW-Inflw"},   {6, "GW-Outflw"},  {5, "LAK-to-UZF"}, {7, "SW-Inflw"},  {6, "SW-Outflw"},
    {5, "Withdrawal"}, {5, "Lake-Inflx"}, {4, "Total-Cond."}, {4, "Percent-Err"}};

// Each pair of outtype and uzf appears once, so the header writer finds at most one match. Type 2
// has no runoff columns and shares one table between both settings.
const lake_header L1[] = {
    {0, false, {}, 0},                {0, true, {}, 0},
    {1, false, L1_BUDGET, 11},        {1, true, L1_BUDGET_UZF, 13},
    {2, false, L1_CHANGES, 5},        {2, true, L1_CHANGES, 5},
    {3, false, L1_BOTH, 15},          {3, true, L1_BOTH_UZF, 17},
    {4, false, L1_RATES, 12},         {4, true, L1_RATES_UZF, 14},
};

// ---- lake headers with transport -----------------------------------------------

struct transport_header {
  int outtype;
  std::span<const gage_piece> pieces;
  // Width 13 goes with the tables that put 8 blanks before Stage(H), and 14 with those that put 9,
  // so the stage stays under its title.
  int stage_width;
};

constexpr gage_piece L2_0[] = {{1, "\"DATA: Time"}, {9, "Stage(H)"}, {7, "Volume"}, {2, "[C]"}, {1, DQ}};
constexpr gage_piece L2_1[] = {
    {1, "\"DATA: Time"}, {8, "Stage(H)"},   {7, "Volume"},    {3, "[C]"},         {9, "Precip"},
    {10, "Evap."},       {9, "Runoff"},     {7, "GW-Inflw"},  {6, "GW-Outflw"},   {7, "SW-Inflw"},
    {6, "SW-Outflw"},    {6, "Withdrawal"}, {5, "Lake-Inflx"}, {5, "Total-Cond."}, {4, "Percent-Err"},
    {2, DQ}};
constexpr gage_piece L2_2[] = {
    {1, "\"DATA: Time"}, {9, "Stage(H)"},  {7, "Volume"},    {3, "[C]"}, {7, "Del-H-TS"}, {7, "Del-V-TS"},
    {5, "[T]"},          {5, "Del-H-Cum"}, {6, "Del-V-Cum"}, {4, "[M]"}, {3, "Cum-Prcnt-Err"}, {2, DQ}};
constexpr gage_piece L2_3[] = {
    {1, "\"DATA: Time"}, {9, "Stage(H)"},    {7, "Volume"},      {3, "[C]"},         {9, "Precip"},
    {10, "Evap."},       {9, "Runoff"},      {7, "GW-Inflw"},    {6, "GW-Outflw"},   {7, "SW-Inflw"},
    {6, "SW-Outflw"},    {6, "Withdrawal"},  {5, "Lake-Inflx"},  {5, "Total-Cond."}, {5, "Del-H-TS"},
    {7, "Del-V-TS"},     {5, "[T]"},         {4, "Del-H-Cum"},   {6, "Del-V-Cum"},   {5, "[M]"},
    {3, "Cum-Prcnt-Err"}, {1, DQ}};
constexpr gage_piece L2_4[] = {
    {1, "\"DATA: Time"}, {8, "Stage(H)"},   {7, "Volume"},    {3, "[C]"},         {6, "Vol.Change"},
    {8, "Precip"},       {10, "Evap."},     {9, "Runoff"},    {8, "GW-Inflw"},    {6, "GW-Outflw"},
    {7, "SW-Inflw"},     {6, "SW-Outflw"},  {6, "Withdrawal"}, {5, "Lake-Inflx"}, {4, "Total-Cond."},
    {4, "Percent-Err"},  {1, DQ}};

const transport_header L2[] = {
    {0, L2_0, 14}, {1, L2_1, 13}, {2, L2_2, 14}, {3, L2_3, 14}, {4, L2_4, 13},
};

// Zeros after the concentrations of the initial line with transport, for
// `n` solutes.
int transport_zeros(int outtype, int n) {
  // The sums follow the tables from the column after [C]: n stands for each group of solute
  // columns. With two solutes, type 2 gives 2 + 2 + 2 + 2 + 1 = 9 zeros and type 3 gives 12 + 2 +
  // 2 + 2 + 1 = 19.
  switch (outtype) {
    case 1: return 11;
    case 2: return 2 + n + 2 + n + 1;
    case 3: return 12 + n + 2 + n + 1;
    case 4: return 12;
    default: return 0;
  }
}

std::string two_digits(int k) { return edit_integer(k, 2, 2); }

// Text already as wide as the field is returned whole, never cut.
std::string right_justified(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The names of solutes 1..n; "NSOL TOO BIG" beyond 99.
gage_solute_names solute_names(int n, bool changes) {
  gage_solute_names names;
  // The names hold two digits, so building ends at 99 even though the stop for a larger count
  // comes only after the loop.
  const int built = n > 99 ? 99 : n;
  for (int k = 1; k <= built; ++k) {
    const std::string nn = two_digits(k);
    names.concentration += right_justified("Conc_" + nn, 12);
    if (changes) {
      // The step and total names are cut to 9 and 10 characters.
      names.step_change += right_justified(("Del-C_" + nn + "-TS").substr(0, 9), 12);
      // For solute 1 the cuts leave "Del-C_01-" for the step and "Del-C_01-C" for the total, each
      // then set at the right of 12 characters.
      names.total_change += right_justified(("Del-C_" + nn + "-Cum").substr(0, 10), 12);
    }
  }
  names.count = n;
  if (n > 99) STOP_WITH_REPORT(list_file(), "(1X,A)", {"***ERROR***  NSOL TOO BIG"});
  return names;
}

// ---- warnings -----------------------------------------------------------------

void warn_not_placed(int gage, std::string_view what, std::string_view where) {
  // A lake gage's unit may be negative, which marks a record that carries its own OUTTYPE; the
  // file itself is on the absolute value.
  const int unit = std::abs(gage_state.gage_unit(gage));
  write_formatted(list_file(), "(/,2X,'*** WARNING ***   GAGE ',I3,A,A,/,10X,'NO DATA WILL BE WRITTEN TO UNIT ',I3,/)",
                  {gage, what, where, unit});
}

}  // namespace

// ---- shared pieces --------------------------------------------------------------

void gage_append(std::string& line, int blanks, std::string_view text) {
  line.append(static_cast<std::size_t>(blanks), ' ');
  line.append(text);
}

void gage_append_exponent(std::string& line, int blanks, double value) {
  line.append(static_cast<std::size_t>(blanks), ' ');
  line += edit_exponent(value, 14, 7, 1);
}

void gage_append_fixed(std::string& line, int blanks, double value, int width) {
  line.append(static_cast<std::size_t>(blanks), ' ');
  line += edit_fixed(value, width, 7);
}

// The bracketed pieces are places for solute text: [C], [T] and [M] take the joined names and [N]
// the count. Their blanks go in once, before the whole group, and names left empty add only those
// blanks.
std::string gage_header_line(std::span<const gage_piece> pieces, const gage_solute_names& names) {
  std::string line;
  for (const gage_piece& p : pieces) {
    if (p.text == "[C]")
      gage_append(line, p.blanks, names.concentration);
    else if (p.text == "[T]")
      gage_append(line, p.blanks, names.step_change);
    else if (p.text == "[M]")
      gage_append(line, p.blanks, names.total_change);
    else if (p.text == "[N]")
      gage_append(line, p.blanks, edit_integer(names.count, 3));
    else
      gage_append(line, p.blanks, p.text);
  }
  return line;
}

std::string gage_unit_problem(int gage) {
  const int unit = std::abs(gage_state.gage_unit(gage));
  // The tests run from left to right, so the form and the action are asked only of a positive unit
  // that is open. Any action other than read alone passes.
  const bool usable = unit > 0 && unit_is_open(unit) && unit_file_form(unit) == unit_form::formatted &&
                      unit_file_action(unit) != unit_action::read;
  if (usable) return {};
  return "GAGE " + std::to_string(gage) + ": UNIT " + std::to_string(unit) +
         " IS NOT OPEN AS A TEXT FILE FOR WRITING (" + describe_unit(unit) + ")";
}

// Gives the unit number to write to, or ends the run. The problem goes to the list file before the
// stop, so it is found there as well as in the stop message.
int gage_output_unit(int gage) {
  const std::string problem = gage_unit_problem(gage);
  if (!problem.empty()) {
    write_record(list_file(), blanks_then(1, problem));
    STOP_WITH_MESSAGE(problem);
  }
  return std::abs(gage_state.gage_unit(gage));
}

void gage_warn_lakes_inactive(int gage) { warn_not_placed(gage, " SPECIFIED, YET LAKES", " NOT ACTIVE"); }
void gage_warn_lake_missing(int gage) { warn_not_placed(gage, " NOT LOCATED ON ACTIVE", " LAKE"); }

// The identification line is written for every outtype. A type that the tables do not hold gets
// nothing more, since no entry matches. The initial line shows time zero, the starting stage and
// volume, and zeros for the budget and change columns.
void gage_write_lake_header(int gage, int lake, int unit, bool transport, bool uzf, int solutes) {
  const lak_state_record& s = lak_state;
  const int outtype = gage_state.OUTTYPE(gage);
  write_record(unit, " \"GAGE No." + edit_integer(gage, 3) + ":  Lake No. = " + edit_integer(lake, 3) + " \"");
  const double stage = s.LAK_STAGE_INITIAL(lake);
  const double volume = s.LAK_VOLUME(lake);
  std::string line;
  if (!transport) {
    for (const lake_header& h : L1) {
      if (h.outtype != outtype || h.uzf != uzf) continue;
      std::string header = gage_header_line(L1_START);
      header += gage_header_line(h.columns);
      gage_append(header, 1, DQ);
      write_record(unit, header);
      gage_append_exponent(line, 4, 0.0);
      gage_append_fixed(line, 1, stage);
      gage_append_exponent(line, 1, volume);
      for (int k = 0; k < h.zeros; ++k) gage_append_exponent(line, 1, 0.0);
      write_record(unit, line);
    }
    return;
  }
  // The transport tables have no UZF columns, so the setting only leads to this notice and plays
  // no part in choosing the header.
  if (uzf) {
    write_list(list_file(), {"*****WARNING  UZF PACKAGE ACTIVE WITH TRANSPORT "});
    write_list(list_file(), {"TRANSPORT PROCESS DOES NOT SUPPORT THE UZF PACKAGE"});
    write_list(list_file(), {"RUNOFF FROM UZF TO GAGED LAKE WILL NOT BE PRINTED"});
  }
  // Step and total names are built only for types 2 and 3, whose tables are the ones with [T] and
  // [M].
  const gage_solute_names names = solute_names(solutes, outtype == 2 || outtype == 3);
  for (const transport_header& h : L2) {
    if (h.outtype != outtype) continue;
    write_record(unit, gage_header_line(h.pieces, names));
    gage_append_exponent(line, 4, 0.0);
    gage_append_fixed(line, 1, stage, h.stage_width);
    gage_append_exponent(line, 1, volume);
    for (int k = 1; k <= solutes; ++k) {
      // Concentrations lie solute after solute, each block LAK_ARRAY_SIZE long, and the index
      // starts at 1. With size 5, lake 2 and solute 3 the position is 2 + 5 * 2 = 12. A position
      // outside the array prints as zero.
      const std::ptrdiff_t at = lake + static_cast<std::ptrdiff_t>(s.LAK_ARRAY_SIZE) * (k - 1);
      gage_append_exponent(line, 1, s.LAK_CONCENTRATION.in_range(at) ? s.LAK_CONCENTRATION(at) : 0.0f);
    }
    for (int k = transport_zeros(outtype, solutes); k > 0; --k) gage_append_exponent(line, 1, 0.0);
    write_record(unit, line);
  }
}

// ---- the lake lines of a time step ----------------------------------------------

void stop_gage_figure(int gage, std::string_view column, double value, int period, int step) {
  // The sign of the location tells the kind of gage, so -3 is reported as LAKE 3 and 3 as SEGMENT
  // 3.
  const int location = gage_state.gage_location(gage);
  const std::string where = location < 0 ? "LAKE " + std::to_string(-location) : "SEGMENT " + std::to_string(location);
  require_finite_figure("GAGE", std::string(column) + " OF GAGE " + std::to_string(gage) + " (" + where + ")", value,
                        period, step);
}

// The flow spans are indexed by lake number less one and so must reach the highest gaged lake. The
// step length has to be above zero, because type 4 divides by it.
void GAGE_WRITE_LAKE(int uzf_unit, float time, std::span<const float> gw_inflow, std::span<const float> gw_outflow,
                     std::span<const float> connected_influx, std::span<const float> volume_start, int period,
                     int step) {
  gage_state_record& g = gage_state;
  const lak_state_record& s = lak_state;
  const double delt = time_discretization.DELT;
  const bool uzf = uzf_unit > 0;
  // One line buffer for every gage: reserved once, reused.
  static thread_local std::string line;
  for (int i = 1; i <= g.NUMGAGE; ++i) {
    const int lake = -g.gage_location(i);
    // A stream gage has a positive location and so gives a negative number here. Lakes above
    // NLAKES are passed by as well, which keeps the array reads below within the lakes of the
    // model.
    if (lake < 1 || lake > s.NLAKES) continue;
    const int outtype = g.OUTTYPE(i);
    if (outtype < 0 || outtype > 4) continue;
    const auto at = static_cast<std::size_t>(lake - 1);
    // Values are rounded to single precision before they are examined and written, so the figure
    // examined is the one that appears in the file.
    const auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    // Rates of the step, and what they bring in or take out over the step.
    const double p = s.LAK_PRECIP(lake), e = s.LAK_EVAP(lake), r = LAK_SPECIFIED_RUNOFF(lake);
    const double ru = s.LAK_UZF_RUNOFF(lake), gi = gw_inflow[at], go = gw_outflow[at];
    const double lu = s.LAK_UZF_FROM_LAKE(lake), si = s.LAK_STREAM_INFLOW(lake), so = s.LAK_STREAM_OUTFLOW(lake);
    const double w = s.LAK_WITHDRAWAL(lake), li = connected_influx[at];
    const double volume = s.LAK_VOLUME(lake);
    // The extra column of the unsaturated-zone forms has no value of its own.
    constexpr double extra = 0.0;

    // The buffer outlives the call, so without this the line would still begin with the text of
    // the gage before.
    line.clear();
    const auto put = [&](double v, std::string_view column) {
      const double shown = single(v);
      gage_figure(i, column, shown, period, step);
      gage_append_exponent(line, 1, shown);
    };
    gage_figure(i, "STAGE(H)", s.LAK_STAGE_NEW(lake), period, step);
    gage_figure(i, "VOLUME", volume, period, step);
    gage_append_exponent(line, 4, time);
    gage_append_fixed(line, 1, s.LAK_STAGE_NEW(lake));
    gage_append_exponent(line, 1, volume);
    // The factor turns rates into amounts: a rate of 2 over a step of 10 prints as 20 for types 1
    // and 3, which pass the step length, and as 2 for type 4, which passes 1. The two UZF values
    // stand inside the sequence, where the UZF tables have their titles.
    const auto budget = [&](double factor) {
      put(p * factor, "PRECIP.");
      put(e * factor, "EVAP.");
      put(r * factor, "RUNOFF");
      if (uzf) put(ru * factor, "UZF-RUNOFF");
      put(gi * factor, "GW-INFLW");
      put(go * factor, "GW-OUTFLW");
      if (uzf) put(lu * factor, "LAK-TO-UZF");
      put(si * factor, "SW-INFLW");
      put(so * factor, "SW-OUTFLW");
      put(w * factor, "WITHDRAWAL");
    };
    const auto changes = [&] {
      put(s.LAK_STAGE_CHANGE(lake), "DEL-H-TS");
      put(s.LAK_VOLUME_CHANGE(lake), "DEL-V-TS");
      put(s.LAK_STAGE_CHANGE_TOTAL(lake), "DEL-H-CUM");
      // The difference is taken in double precision and rounded only afterwards, so a small change
      // in a large lake is not lost before the subtraction.
      put(volume - static_cast<double>(s.LAK_VOLUME_INITIAL(lake)), "DEL-V-CUM");
      put(s.LAK_CUM_PERCENT_DISCREPANCY(lake), "CUM-PRCNT-ERR");
    };
    // Type 0 matches no case, so its line ends after time, stage and volume.
    switch (outtype) {
      case 1:
        budget(delt);
        // Unlike the rates in budget, the connected-lake inflow is already an amount for the step,
        // so it is printed as it stands here and divided by the step length in type 4: 50 over a
        // step of 10 gives 50 here and 5 there.
        put(li, "LAKE-INFLX");
        put(s.LAK_CONDUCTANCE_SUM(lake), "TOTAL-COND.");
        put(s.LAK_PERCENT_DISCREPANCY(lake), "PERCENT-ERR");
        if (uzf) put(extra, "LAST");
        break;
      case 2:
        changes();
        break;
      case 3:
        budget(delt);
        put(li, "LAKE-INFLX");
        put(s.LAK_CONDUCTANCE_SUM(lake), "TOTAL-COND.");
        changes();
        if (uzf) put(extra, "LAST");
        break;
      case 4:
        // The volume at the start of the step comes from the caller, since LAK_VOLUME holds the
        // present one. A rise from 100 to 130 over a step of 10 prints as 3.
        put((volume - static_cast<double>(volume_start[at])) / delt, "VOL.CHANGE");
        budget(1.0);
        put(li / delt, "LAKE-INFLX");
        put(s.LAK_CONDUCTANCE_SUM(lake), "TOTAL-COND.");
        put(s.LAK_PERCENT_DISCREPANCY(lake), "PERCENT-ERR");
        if (uzf) put(extra, "LAST");
        break;
      default:
        break;
    }
    write_record(std::abs(g.gage_unit(i)), line);
  }
}

}  // namespace sim
