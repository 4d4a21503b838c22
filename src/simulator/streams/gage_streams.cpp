/*
 * Writes the text output of the gages in two stages over the shared gage list in gage_state:
 * headers once, then data lines for each routing sub-step. The header stage turns a stream gage's
 * reach number into a position in the reach list, or 0 when no such reach exists, and may change
 * its OUTTYPE. It must therefore run before the data stage, which indexes the reach tables with
 * that position. The header tables and the figures of the data lines are tied together by column
 * order alone, so a column added to one needs its counterpart in the other.
 */
#include "simulator/streams/gage_streams.h"

#include <cstdlib>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/lakes/gage_lines.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/stop_report.h"

namespace sim {

namespace {

int list_file() { return global_dimensions.LIST_UNIT; }

// ---- stream headers without transport -------------------------------------------

struct stream_header {
  int outtype;
  int uzf;  // 0 without, 1 with the unsaturated-zone forms, -1 either
  std::span<const gage_piece> pieces;
};

// In these tables the first piece opens a double quote and the last piece closes it, so that a
// header line without transport is one quoted string. A piece added at the end has to take over
// the closing quote.
constexpr gage_piece S1_FLOW[] = {{5, "\"DATA: Time"}, {11, "Stage"}, {12, "Flow\""}};
constexpr gage_piece S1_1[] = {{5, "\"DATA: Time"}, {11, "Stage"}, {12, "Flow"},       {11, "Depth"},
                               {11, "Width"},       {6, "Midpt-Flow"}, {9, "Precip."}, {14, "ET"},
                               {10, "Runoff\""}};
constexpr gage_piece S1_1_UZF[] = {{5, "\"DATA: Time"}, {11, "Stage"},      {12, "Flow"},   {11, "Depth"},
                                   {11, "Width"},       {6, "Midpt-Flow"}, {9, "Precip."}, {14, "ET"},
                                   {6, "SFR-Runoff"},   {6, "UZF-Runoff\""}};
constexpr gage_piece S1_2[] = {{5, "\"DATA: Time"}, {11, "Stage"},    {12, "Flow"},
                               {5, "Conductance"},  {8, "HeadDiff"}, {7, "Hyd.Grad.\""}};
constexpr gage_piece S1_4[] = {{5, "\"DATA: Time"}, {11, "Stage"},     {12, "Flow"},     {11, "Depth"},
                               {11, "Width"},       {6, "Midpt-Flow"}, {9, "Precip."},   {14, "ET"},
                               {10, "Runoff"},      {5, "Conductance"}, {8, "HeadDiff"}, {7, "Hyd.Grad.\""}};
constexpr gage_piece S1_4_UZF[] = {{5, "\"DATA: Time"}, {11, "Stage"},       {12, "Flow"},     {11, "Depth"},
                                   {11, "Width"},       {6, "Midpt-Flow"},   {9, "Precip."},   {14, "ET"},
                                   {6, "SFR-Runoff"},   {6, "UZF-Runoff"},   {5, "Conductance"}, {8, "HeadDiff"},
                                   {7, "Hyd.Grad."},    {1, "\""}};
constexpr gage_piece S1_5[] = {{5, "\"DATA: Time"},  {11, "Stage"},         {7, "Max.-Rate"},
                               {3, "Rate-Diverted"}, {3, "Upstream-Flow"}, {1, "\""}};
constexpr gage_piece S1_6[] = {{5, "\"DATA: Time"},   {11, "Stage"},          {11, "Depth"},
                               {9, "GW-Head"},        {4, "Midpt-Flow"},      {7, "Stream-Loss"},
                               {8, "GW-Rech."},       {2, "Chnge-UZ-Stor."},  {3, "Vol.-UZ-Stor.\""}};
constexpr gage_piece S1_7[] = {{5, "\"DATA: Time"},
                               {11, "Depth"},
                               {7, "Width-Ave.-Water-Content"},
                               {5, "Cell-Water-Content\""}};

// One row per OUTTYPE where the unsaturated-zone setting makes no difference (-1), and a pair of
// rows for types 1 and 4, whose data lines gain a UZF-RUNOFF figure. For a type from 0 to 7
// exactly one row matches. Type 4 with the setting on, for example, passes over {4, 0} and takes
// {4, 1}.
const stream_header S1[] = {
    {0, -1, S1_FLOW}, {3, -1, S1_FLOW}, {1, 0, S1_1},   {1, 1, S1_1_UZF}, {2, -1, S1_2},
    {4, 0, S1_4},     {4, 1, S1_4_UZF}, {5, -1, S1_5},  {6, -1, S1_6},    {7, -1, S1_7},
};

// ---- stream headers with transport: one solute, and two or more ----------------

struct transport_header {
  int outtype;
  std::span<const gage_piece> one, several;
};

// Holds the closing quote for the forms with two or more solutes. That is why the tables ending in
// _N leave their quoted string open, while those ending in _1 close it themselves.
constexpr gage_piece SOLUTES[] = {{1, "of"}, {1, "[N]"}, {1, "Solutes"}, {1, "\""}};

constexpr gage_piece S2_0_1[] = {{2, "\"DATA: Time"}, {9, "Stage"}, {11, "Flow"}, {5, "Concentration\""}};
constexpr gage_piece S2_0_N[] = {{2, "\"DATA: Time"}, {9, "Stage"}, {11, "Flow"}, {5, "Concentration"}};
constexpr gage_piece S2_1_1[] = {{2, "\"DATA: Time"}, {9, "Stage"},       {11, "Flow"},   {10, "Depth"},
                                 {10, "Width"},       {6, "Midpt-Flow"}, {7, "Precip."}, {12, "ET"},
                                 {10, "Runoff"},      {5, "Concentration\""}};
constexpr gage_piece S2_1_N[] = {{2, "\"DATA: Time"}, {9, "Stage"},       {11, "Flow"},   {10, "Depth"},
                                 {10, "Width"},       {6, "Midpt-Flow"}, {7, "Precip."}, {12, "ET"},
                                 {10, "Runoff"},      {4, "Concentration"}};
constexpr gage_piece S2_2_1[] = {{2, "\"DATA: Time"}, {9, "Stage"},     {11, "Flow"},
                                 {6, "Conductance"},  {5, "HeadDiff"}, {7, "Hyd.Grad."}, {4, "Concentration\""}};
constexpr gage_piece S2_2_N[] = {{2, "\"DATA: Time"}, {9, "Stage"},     {11, "Flow"},
                                 {6, "Conductance"},  {5, "HeadDiff"}, {7, "Hyd.Grad."}, {4, "Concentration"}};
constexpr gage_piece S2_3_1[] = {{2, "\"DATA: Time"}, {9, "Stage"}, {11, "Flow"}, {5, "Concentration"},
                                 {6, "Load"},         {1, "\""}};
constexpr gage_piece S2_3_N[] = {{2, "\"DATA: Time"}, {9, "Stage"}, {11, "Flow"}, {4, "Concentration"},
                                 {2, "&"},            {2, "Load"}};
constexpr gage_piece S2_4_1[] = {{2, "\"DATA: Time"}, {9, "Stage"},       {11, "Flow"},       {10, "Depth"},
                                 {10, "Width"},       {6, "Midpt-Flow"}, {7, "Precip."},     {12, "ET"},
                                 {10, "Runoff"},      {6, "Conductance"}, {5, "HeadDiff"},   {7, "Hyd.Grad."},
                                 {4, "Concentration"}, {6, "Load"},       {1, "\""}};
constexpr gage_piece S2_4_N[] = {{2, "\"DATA: Time"}, {9, "Stage"},       {11, "Flow"},       {10, "Depth"},
                                 {10, "Width"},       {6, "Midpt-Flow"}, {7, "Precip."},     {12, "ET"},
                                 {10, "Runoff"},      {6, "Conductance"}, {5, "HeadDiff"},   {7, "Hyd.Grad."},
                                 {4, "Concentration"}, {2, "&"},          {2, "Load"}};
constexpr gage_piece S2_5_1[] = {{2, "\"DATA: Time"}, {9, "Stage"},         {8, "Max.-Rate"},
                                 {5, "Rate-Diverted"}, {3, "Upstream-Flow"}, {3, "Concentration"},
                                 {7, "Load"},          {1, "\""}};
constexpr gage_piece S2_5_N[] = {{2, "\"DATA: Time"}, {9, "Stage"},         {8, "Max.-Rate"},
                                 {5, "Rate-Diverted"}, {3, "Upstream-Flow"}, {3, "Concentration"},
                                 {1, "&"},             {1, "Load"}};

// The forms for two or more solutes go on with SOLUTES.
const transport_header S2[] = {
    {0, S2_0_1, S2_0_N}, {1, S2_1_1, S2_1_N}, {2, S2_2_1, S2_2_N},
    {3, S2_3_1, S2_3_N}, {4, S2_4_1, S2_4_N}, {5, S2_5_1, S2_5_N},
};

// ---- placing a stream gage ------------------------------------------------------

// Upstream segment and IPRIOR of a segment (0, 0 beyond the table).
std::pair<int, int> diversion_of(int segment) {
  const sfr_state_record& s = sfr_state;
  // The pair (0, 0) reads as "no upstream segment" in place_stream_gage, so a segment beyond the
  // table is handled like one that is not a diversion. Numbers below 1 are not tested here; the
  // caller passes positive segments.
  if (!s.segment_divert.allocated() || segment > s.segment_divert.extent2()) return {0, 0};
  return {s.segment_divert(1, segment), s.segment_divert(2, segment)};
}

void write_stream_header(int gage, int unit, bool transport, bool uzf, int solutes) {
  gage_state_record& g = gage_state;
  // OUTTYPE is read here, after place_stream_gage may have reset it from 5 to 0, so the header
  // describes the columns that the data lines will really carry.
  const int outtype = g.OUTTYPE(gage);
  if (!transport) {
    // A row with -1 matches either way; otherwise its 0 or 1 has to agree with uzf. An OUTTYPE
    // without a row, such as 8, leaves the file without a header line.
    for (const stream_header& h : S1)
      if (h.outtype == outtype && (h.uzf < 0 || (h.uzf == 1) == uzf)) write_record(unit, gage_header_line(h.pieces));
    return;
  }
  // With transport the unsaturated-zone forms are not available. The list file gets the warning
  // once for each placed stream gage, and the header is then chosen from S2, which has no such
  // column.
  if (uzf) {
    write_list(list_file(), {"*****WARNING  UZF PACKAGE ACTIVE WITH TRANSPORT "});
    write_list(list_file(), {"TRANSPORT PROCESS DOES NOT SUPPORT THE UZF PACKAGE"});
    write_list(list_file(), {"RUNOFF FROM UZF TO GAGED STREAM WILL NOT BE PRINTED"});
  }
  // The choice between the one-solute and several-solute forms below depends on this count, so a
  // count under 1 ends the run before a transport header is written.
  if (solutes < 1)
    STOP_WITH_REPORT(list_file(),
                     "(/,2X,'*** ERROR ***   NSOL NEEDED BUT NOT DEFINED IN ','GAGE PACKAGE.  PROGRAM TERMINATING.')",
                     {});
  // S2 has no rows for these types. The gage file receives the explanation in place of a header.
  if (outtype >= 6 && outtype <= 8) {
    write_record(unit, " \"****Warning: Gage " + edit_integer(gage, 5) +
                           " was specified with an unsaturated flow option beneath stream.");
    write_record(unit, " The transport process does not support unsaturated flow "
                       "beneath streams, no output will be printed to gage.");
    return;
  }
  gage_solute_names names;
  names.count = solutes;
  for (const transport_header& h : S2) {
    if (h.outtype != outtype) continue;
    if (solutes == 1) {
      write_record(unit, gage_header_line(h.one));
    } else {
      write_record(unit, gage_header_line(h.several) + gage_header_line(SOLUTES, names));
    }
  }
}

// Finds the gage's reach, writes the identification line, settles OUTTYPE and then writes the
// header. The order matters: the header has to follow the OUTTYPE decision, and the output unit is
// asked for only once the reach is known to exist.
void place_stream_gage(int gage, bool transport, bool uzf, int solutes) {
  gage_state_record& g = gage_state;
  const int segment = g.gage_location(gage);
  const int j = sfr_reach_position(segment, g.gage_reach(gage));
  if (j == 0) {
    write_formatted(list_file(),
                    "(/,2X,'*** WARNING ***   GAGE ',I3,' NOT LOCATED ON ACTIVE',' STREAM REACH',/,10X,"
                    "'NO DATA WILL BE WRITTEN TO UNIT ',I3,/)",
                    {gage, std::abs(g.gage_unit(gage))});
    // The zero is the mark that GAGE_WRITE_STREAM tests to pass over this gage for the rest of the
    // run.
    g.gage_reach(gage) = 0;
    return;
  }
  // From here on gage_reach is a column of the reach tables and no longer a reach number within
  // the segment. With segments of 3 and 2 reaches, segment 2 reach 1 becomes 4. A second run over
  // the same list would look up 4 as a reach number.
  g.gage_reach(gage) = j;
  const int unit = gage_output_unit(gage);
  const sfr_state_record& s = sfr_state;
  write_formatted(unit,
                  "(1X,'\"GAGE No.',I3,':  K,I,J Coord. = ',I3,',',I3,',',I3,';  STREAM SEGMENT = ',I3,"
                  "';  REACH = ',I3,1X,'\"')",
                  {gage, s.reach_location(1, j), s.reach_location(2, j), s.reach_location(3, j),
                   s.reach_location(4, j), s.reach_location(5, j)});
  // A diversion gage needs an upstream segment of at least 1, an IPRIOR of 0 or below, and a place
  // on reach 1 of its segment. If one of these fails the gage stays in use as type 0, with a
  // warning in its own file.
  if (g.OUTTYPE(gage) == 5) {
    const auto [upstream, iprior] = diversion_of(segment);
    if (upstream < 1 || iprior > 0) {
      write_formatted(unit,
                      "(/,2X,'*** WARNING ***  GAGE ',I3,' ON STREAM SEGMENT ',I3,"
                      "' NOT A DIVERSION AS THERE IS NO UPSTREAM SEGMENT OR ',' DIVERSION TYPE (IPRIOR)',/,10X,"
                      "' RESETTING OUTTYPE FROM 5 TO 0')",
                      {gage, segment});
      g.OUTTYPE(gage) = 0;
    } else if (s.reach_location(5, j) == 1) {
      write_formatted(unit,
                      "(1X,'\"STREAM SEGMENT',1X,I3,' IS DIVERTED FROM SEGMENT ',I3,"
                      "' DIVERSION TYPE IS IPRIOR OF ',I3,1X,'\"')",
                      {segment, upstream, iprior});
    } else {
      write_formatted(unit,
                      "(/,2X,'*** WARNING ***  GAGE ',I3,' ON STREAM SEGMENT ',I3,' REACH NO. ',I3,"
                      "' IS NOT LOCATED ON FIRST REACH OF A',' DIVERSION',/,10X,' RESETTING OUTTYPE FROM 5 TO 0')",
                      {gage, segment, s.reach_location(5, j)});
      g.OUTTYPE(gage) = 0;
    }
  }
  write_stream_header(gage, unit, transport, uzf, solutes);
}

}  // namespace

void GAGE_WRITE_HEADERS(int transport_unit, int lake_unit, int uzf_unit, int solute_count) {
  gage_state_record& g = gage_state;
  const bool transport = transport_unit > 0, uzf = uzf_unit > 0;
  for (int i = 1; i <= g.NUMGAGE; ++i) {
    // The sign of gage_location tells the two kinds apart: 7 is stream segment 7, while -3 is lake
    // 3. Lake gages are checked against the lake count before their header is written.
    if (g.gage_location(i) > 0) {
      place_stream_gage(i, transport, uzf, solute_count);
      continue;
    }
    if (lake_unit < 1) {
      gage_warn_lakes_inactive(i);
      continue;
    }
    const int lake = -g.gage_location(i);
    if (lake > lak_state.NLAKES) {
      gage_warn_lake_missing(i);
      continue;
    }
    gage_write_lake_header(i, lake, gage_output_unit(i), transport, uzf, solute_count);
  }
}

void GAGE_WRITE_STREAM(int uzf_unit, float time, const sfr_table<float>& reach_flows, int leakage_mode, int period,
                       int step) {
  gage_state_record& g = gage_state;
  const sfr_state_record& s = sfr_state;
  // Adds the UZF-RUNOFF figure in types 1 and 4. It has to agree with the uzf_unit given to
  // GAGE_WRITE_HEADERS, or these lines hold one figure more or less than their header names.
  const bool uzf = uzf_unit > 0;
  // One line buffer for every gage: reserved once, reused.
  static thread_local std::string line;
  for (int i = 1; i <= g.NUMGAGE; ++i) {
    const int segment = g.gage_location(i), r = g.gage_reach(i);
    // Passes over lake gages, whose location is not positive, and stream gages whose reach was not
    // found.
    if (segment <= 0 || r == 0) continue;
    const int outtype = g.OUTTYPE(i);
    if (outtype < 0 || outtype > 7) continue;
    const int unit = std::abs(g.gage_unit(i));
    const float stage = s.reach_data(15, r), flow = s.reach_data(9, r), inflow = s.reach_data(10, r);
    // With segment flag 1 at zero the depth is the stage less reach row 3, the streambed top:
    // stage 12.5 over a top of 10.0 gives 2.5. Otherwise the depth stored in row 7 is used.
    const float depth = s.segment_flags(1, segment) == 0 ? stage - s.reach_data(3, r) : s.reach_data(7, r);
    const float width = s.reach_data(5, r), midpoint = reach_flows(1, r);

    line.clear();
    // Hands the figure to gage_figure with its column name before it is appended, so a figure that
    // is not finite is reported by gage, column, period and step. The empty line is what marks a
    // first figure (4 instead of 2), hence the clear before each new line.
    const auto put = [&](double v, std::string_view column) {
      gage_figure(i, column, v, period, step);
      gage_append_exponent(line, line.empty() ? 4 : 2, v);
    };
    if (outtype == 7) {
      // Leaves the gage out of this sub-step altogether, so that no time line stands without its
      // profile.
      if (leakage_mode == 0) continue;
      put(time, "TIME");
      write_record(unit, line);
      // Writes one line fewer than there are profile points: 20 lines for the 21 points used with
      // unsaturated flow. Without it the point count is 1, the loop is empty, and the profile
      // tables, which then have a single column, are not indexed by r.
      for (int k = 1; k <= s.unsat_profile_points - 1; ++k) {
        line.clear();
        gage_figure(i, "DEPTH", s.unsat_profile_a(k, r), period, step);
        gage_figure(i, "WIDTH-AVE.-WATER-CONTENT", s.unsat_profile_b(k, r), period, step);
        gage_figure(i, "CELL-WATER-CONTENT", s.unsat_profile_c(k, r), period, step);
        gage_append_exponent(line, 20, s.unsat_profile_a(k, r));
        gage_append_exponent(line, 17, s.unsat_profile_b(k, r));
        gage_append_exponent(line, 11, s.unsat_profile_c(k, r));
        write_record(unit, line);
      }
      continue;
    }
    put(time, "TIME");
    put(stage, "STAGE");
    const auto channel = [&] {
      put(depth, "DEPTH");
      put(width, "WIDTH");
      put(midpoint, "MIDPT-FLOW");
      put(s.reach_data(14, r), "PRECIP.");
      put(s.reach_data(13, r), "ET");
      put(s.reach_data(12, r), "RUNOFF");
      if (uzf) put(s.reach_data(24, r), "UZF-RUNOFF");
    };
    const auto exchange = [&] {
      put(s.reach_data(16, r), "CONDUCTANCE");
      put(s.reach_data(17, r), "HEADDIFF");
      put(s.reach_data(18, r), "HYD.GRAD.");
    };
    switch (outtype) {
      case 0:
      case 3:
        put(flow, "FLOW");
        break;
      case 1:
        put(flow, "FLOW");
        channel();
        break;
      case 2:
        put(flow, "FLOW");
        exchange();
        break;
      case 4:
        put(flow, "FLOW");
        channel();
        exchange();
        break;
      case 5: {
        const int upstream = s.segment_divert(1, segment), iprior = s.segment_divert(2, segment);
        // The flow ahead of the diversion is rebuilt from what was diverted plus the outflow rate
        // of the upstream segment: 2 diverted and 6 passed on give 8. An upstream number outside
        // the table adds 0.
        const float upstream_flow =
            inflow + (upstream >= 1 && upstream <= static_cast<int>(s.segment_outflow_rate.size())
                          ? s.segment_outflow_rate(upstream)
                          : 0.0f);
        const float specified = s.segment_data(2, segment);
        // Segment row 2 is read according to IPRIOR. With an upstream flow of 8, IPRIOR -2 takes
        // it as a fraction (0.25 gives 2), and -3 as the flow to be left upstream (5 gives 3,
        // while 10 gives -2, written as it is). Other values use it as the rate itself.
        float most = specified;
        if (iprior == -2) most = specified * upstream_flow;
        if (iprior == -3) most = upstream_flow - specified;
        put(most, "MAX.-RATE");
        put(inflow, "RATE-DIVERTED");
        put(upstream_flow, "UPSTREAM-FLOW");
        break;
      }
      // This type has no FLOW column, which is why the flow is put in the separate cases and not
      // ahead of the switch.
      case 6:
        put(depth, "DEPTH");
        put(s.reach_data(19, r), "GW-HEAD");
        put(midpoint, "MIDPT-FLOW");
        put(s.reach_data(11, r), "STREAM-LOSS");
        put(s.reach_data(21, r), "GW-RECH.");
        put(s.reach_data(22, r), "CHNGE-UZ-STOR.");
        put(s.reach_data(23, r), "VOL.-UZ-STOR.");
        break;
      default:
        break;
    }
    write_record(unit, line);
  }
}

}  // namespace sim
