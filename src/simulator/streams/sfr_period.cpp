// Per-period input of the streamflow-routing package: the period's segment
// records or parameter instances, the network checks and classification,
// reach values interpolated from the segment ends, the land-surface mode of
// diversions, the unsaturated set-up, the lake-outflow tables and the
// tabular inflows.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simulator/lakes/lak_state.h"
#include "simulator/streams/sfr_detail.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_value_lines.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/stop.h"

namespace sim {

using sfr_detail::input_stop;
using sfr_detail::input_stop_at;
using sfr_detail::layout_stop;
using sfr_detail::list_file_unit;

namespace {

// A stop in one of the package's layouts about `segment`, found after the
// whole period was read: it names where the segment's data was read, not
// the line read last (often another package's file by then).
[[noreturn]] void segment_layout_stop(int segment, std::string_view layout,
                                      std::initializer_list<format_item> items) {
  // The scope is a named object so that it is still alive when layout_stop runs; a temporary would
  // end at the semicolon and the stop would lose the segment's origin.
  const stop_origin_scope named(sfr_segment_origin(segment));
  layout_stop(layout, items);
}

// The same about a value of `segment` read at `line`: it names that line.
[[noreturn]] void value_layout_stop(int segment, long line, std::string_view layout,
                                    std::initializer_list<format_item> items) {
  // The scope takes the address of this position, so the position is declared first and outlives
  // it. Folding the two lines into one expression would leave a dangling pointer.
  const read_position at = sfr_segment_value_position(segment, line);
  const stop_origin_scope named(&at);
  layout_stop(layout, items);
}

// The line numbers sit in zero-based arrays while the segment arrays count from 1: the line of
// segment_data(13, seg) is data[12], and that of segment_data(8, seg) is data[7].
const sfr_row_lines& lines_of(int segment) { return sfr_value_lines.row(segment); }

// Checks segments 1 to NSS before the later steps use them, and repairs some values in place. It
// has to run ahead of reach_values, which turns the same end elevations into slopes, and ahead of
// the diversions_present scan at the end of SFR_READ_PERIOD, which looks at the priorities as
// corrected here.
void segment_checks(int in, int period) {
  sfr_state_record& s = sfr_state;
  const int out = list_file_unit();
  for (int seg = 1; seg <= s.NSS; ++seg) {
    if (s.ISFROPT == 0) {
      const int count = s.segment_definition_count(seg);
      // A missing definition is reported in period 1 alone. In a later period the counts start
      // again from zero when new records are announced, so a count of zero then just means that
      // the segment was not redefined and keeps the values it had.
      if (count < 1 && period == 1)
        write_formatted(out, "(/,5X,'*** WARNING ***  INPUT DATA FOR SEGMENT',I7,' WERE NOT DEFINED')", {seg});
      if (count > 1)
        segment_layout_stop(seg, "(/,5X,'*** ERROR ***  DATA FOR SEGMENT',I6,' WERE DEFINED',I3,' TIMES (INSTEAD OF ONCE)')",
                    {seg, count});
    }
    const int icalc = s.segment_flags(1, seg);
    // Under these options the bed elevations come from the two segment ends, so a fall between
    // them can be tested here. Under the others reach_values keeps the elevations already stored
    // for the reaches.
    if (s.ISFROPT == 0 || s.ISFROPT == 4 || s.ISFROPT == 5) {
      if (s.segment_data(13, seg) >= s.segment_data(8, seg)) {
        write_formatted(out,
                        "(/,5X,'*** WARNING *** UPSTREAM ELEVATION IS ','EQUAL TO OR LOWER THAN DOWNSTREAM ELEVATION "
                        "FOR ','SEGMENT No. ',I6)",
                        {seg});
        // Two values make the slope: the stop names the downstream
        // elevation's line, and a line after the message the upstream
        // elevation's when that is another.
        if (icalc == 1 || icalc == 2) {
          // The longer message needs two known and different lines. If either is not positive, or
          // both values came from one record, the shorter stop below names the downstream
          // elevation's line alone.
          const long up = lines_of(seg).data[7], down = lines_of(seg).data[12];
          const read_position upstream = sfr_segment_value_position(seg, up);
          if (up > 0 && down > 0 && up != down)
            value_layout_stop(seg, down,
                              "(/,5X,'*** ERROR ***  ','SLOPE IS ZERO OR NEGATIVE FOR SEGMENT No.',I5,'   SLOPE MUST "
                              "BE POSITIVE WHEN ICALC IS',I3,/,1X,A,A)",
                              {seg, icalc, "THE UPSTREAM ELEVATION WAS READ AT ", read_position_text(upstream)});
          value_layout_stop(seg, down,
                            "(/,5X,'*** ERROR ***  ','SLOPE IS ZERO OR NEGATIVE FOR SEGMENT No.',I5,'   SLOPE MUST BE "
                            "POSITIVE WHEN ICALC IS',I3)",
                            {seg, icalc});
        }
      }
    }
    // Taken by reference, so the resets below change the stored priority. What survives is 0, -1,
    // -2 or -3: for example 2 and -5 both end up as 0.
    int& iprior = s.segment_divert(2, seg);
    if (iprior > 0) {
      write_formatted(out,
                      "(/,5X,'*** WARNING *** IPRIOR > 0 FOR NSEG =',I7,/,10X,'THIS OPTION NOT YET AVAILABLE; CODE "
                      "WILL ','ASSUME IPRIOR = 0',/)",
                      {seg});
      iprior = 0;
    } else if (iprior < -3) {
      write_formatted(out,
                      "(/,5X,'*** WARNING *** IPRIOR < -3 FOR NSEG =',I7,/,10X,'THIS VALUE IS OUT OF RANGE; CODE WILL "
                      "','ASSUME IPRIOR = 0',/)",
                      {seg});
      // With priority -2 the flow value is a fraction, accepted from 0 to 1 with both ends
      // included. A value of 1.5 is not cut back to 1 but set to 0, so the diversion takes
      // nothing.
      iprior = 0;
    } else if (iprior == -2 && (s.segment_data(2, seg) < 0.0f || s.segment_data(2, seg) > 1.0f)) {
      write_formatted(out,
                      "(/,5X,'*** WARNING *** IPRIOR = -2 FOR NSEG =',I7,' & FLOW VALUE IS OUT OF RANGE (.0 - 1.);',"
                      "/,10X,'ASSUME NO DIVERSION OF FLOW',/)",
                      {seg});
      s.segment_data(2, seg) = 0.0f;
    }
  }
  (void)in;
}

// A segment ending in, or drawing from, a lake the lake input does not
// declare: named here, in the stream file that holds it, before the lakes
// list their segments. Without a lake package in force (none in the name
// file, or one of no lakes) no lake takes or gives water: a segment naming
// one would lose its outflow, or wait for an inflow that never comes.
void check_lake_numbers(int in, int lake_unit) {
  const sfr_state_record& s = sfr_state;
  // NLAKES is read from the lake package's state, so that package must have set it before this
  // call. A lake unit of zero or less gives a count of 0, which makes a reference to lake 1 or
  // higher a stop.
  const int lakes = lake_unit > 0 ? lak_state.NLAKES : 0;
  for (int seg = 1; seg <= s.NSS; ++seg) {
    // A lake is written as a negative segment number, so -3 becomes lake 3, while segments and
    // zero turn into values that cannot exceed the lake count. The negation is done in 64 bits
    // because the most negative 32-bit integer has no positive counterpart.
    const std::int64_t into = -static_cast<std::int64_t>(s.segment_outflow(seg));
    const std::int64_t from = -static_cast<std::int64_t>(s.segment_divert(1, seg));
    const auto check = [&](std::int64_t lake, const char* role, long line) {
      if (lake > lakes) {
        const read_position at = sfr_segment_value_position(seg, line);
        input_stop_at(in,
                      "SEGMENT " + std::to_string(seg) + " " + role + " LAKE " + std::to_string(lake) +
                          (lakes > 0 ? ", NOT ONE OF LAKES 1 TO " + std::to_string(lakes)
                                     : ", BUT THE MODEL HAS NO LAKE PACKAGE WITH LAKES"),
                      &at);
      }
    };
    check(into, "FLOWS INTO", lines_of(seg).outflow);
    check(from, "DRAWS FROM", lines_of(seg).upstream);
  }
}

// Stores a class in segment_flags(3, seg): 5 for a headwater, 6 for a diversion, 7 for a segment
// fed by the outflow of another. The three counts add up to NSS, since a segment falls into one
// class.
void classify(int in) {
  sfr_state_record& s = sfr_state;
  int headwater = 0, diversion = 0, tributary = 0;
  // The segments some segment flows into, marked in one pass.
  std::vector<char> receives_flow(static_cast<std::size_t>(s.NSS) + 1, 0);
  for (int k = 1; k <= s.NSS; ++k) {
    const int to = s.segment_outflow(k);
    // Zero and negative outflows (no segment, or a lake) and numbers beyond NSS are passed over,
    // which also keeps the index inside the vector. The vector has NSS + 1 places so that segment
    // numbers index it directly.
    if (to >= 1 && to <= s.NSS) receives_flow[static_cast<std::size_t>(to)] = 1;
  }
  for (int seg = 1; seg <= s.NSS; ++seg) {
    const int upstream = s.segment_divert(1, seg);
    // A diversion is served when the segment after its source starts, so a
    // diversion from the last segment (or beyond it) would never get water.
    if (upstream >= s.NSS) {
      const read_position at = sfr_segment_value_position(seg, lines_of(seg).upstream);
      input_stop_at(in,
                    "SEGMENT " + std::to_string(seg) + " DIVERTS FROM SEGMENT " + std::to_string(upstream) +
                        "; A DIVERSION MUST TAKE ITS WATER FROM A SEGMENT BEFORE THE LAST (NSS = " +
                        std::to_string(s.NSS) + ")",
                    &at);
    }
    int cls = 5;
    // A source takes precedence over tributary inflow: a segment that both draws from a source and
    // receives another's outflow is classed 6, not 7. The test is for non-zero, so segments
    // drawing from a lake (negative source) count as diversions too.
    if (upstream != 0) {
      cls = 6;
      ++diversion;
    } else {
      if (receives_flow[static_cast<std::size_t>(seg)] != 0) {
        cls = 7;
        ++tributary;
      } else {
        ++headwater;
      }
    }
    s.segment_flags(3, seg) = cls;
  }
  write_formatted(list_file_unit(),
                  "(/,/,/,1X,'CLASSIFICATION & COUNT OF STREAM SEGMENTS ','BASED ON SOURCE OF INFLOW:',/,/,16X,"
                  "'HEADWATER     DIVERSION     RECEIVES TRIBUTARY FLOW',/,16X,'---------     ---------    ',' "
                  "-----------------------',/,16X,I6,I15,I16,/)",
                  {headwater, diversion, tributary});
}

// The routing takes a segment's water downstream only: a segment's outflow
// is passed on when the next segment starts, a diversion is served when the
// segment after its source starts. Outflow and diversion routes that lead
// back into a segment the water has left (a segment flowing into itself,
// two flowing into each other, a diversion fed by its own outflow) would
// send the same water round again at every iteration, with no balance to
// close: such a loop stops the run, its segments named in route order.
void check_routes_form_no_loop(int in, int period) {
  // A depth-first walk over the segment graph, with the route kept in a vector rather than in
  // recursive calls, so a long chain of segments does not use up the call stack. Numbers outside 1
  // to NSS, lakes included, are not followed, because the checks that refuse bad ones run later.
  const sfr_state_record& s = sfr_state;
  const int nss = s.NSS;
  const auto segment = [nss](int v) { return v >= 1 && v <= nss; };
  // The diversion segments of each source, in compressed rows.
  std::vector<int> first(static_cast<std::size_t>(nss) + 2, 0);
  // Counts are stored one place beyond the source, so that the running sum below turns them into
  // start positions. With NSS = 3 and segments 2 and 3 diverting from 1, the counts give first[2]
  // = 2, and the sums give first[1] = 0 and first[2] = first[3] = first[4] = 2.
  for (int k = 1; k <= nss; ++k)
    if (segment(s.segment_divert(1, k))) ++first[static_cast<std::size_t>(s.segment_divert(1, k)) + 1];
  for (int v = 1; v <= nss + 1; ++v) first[static_cast<std::size_t>(v)] += first[static_cast<std::size_t>(v) - 1];
  std::vector<int> diverted(static_cast<std::size_t>(first[static_cast<std::size_t>(nss) + 1]));
  {
    // A copy of the starts serves as write cursors, which leaves first unchanged for the lookups.
    // In the example above diverted becomes {2, 3}, and the diversions of v lie from first[v] up
    // to, but not including, first[v + 1].
    std::vector<int> at(first.begin(), first.end() - 1);
    for (int k = 1; k <= nss; ++k)
      if (segment(s.segment_divert(1, k))) diverted[static_cast<std::size_t>(at[static_cast<std::size_t>(s.segment_divert(1, k))]++)] = k;
  }
  // The successors of v: its outflow segment (index 0), then its diversions.
  const auto successor = [&](int v, int index) {
    if (index == 0) return segment(s.segment_outflow(v)) ? s.segment_outflow(v) : 0;
    const int at = first[static_cast<std::size_t>(v)] + index - 1;
    return at < first[static_cast<std::size_t>(v) + 1] ? diverted[static_cast<std::size_t>(at)] : -1;
  };
  // Meeting a finished segment is just two routes joining, as at a confluence. Meeting one still
  // on the current route closes a loop. A plain visited flag could not tell the two apart.
  enum : char { unseen = 0, on_route = 1, finished = 2 };
  std::vector<char> state(static_cast<std::size_t>(nss) + 1, unseen);
  std::vector<int> parent(static_cast<std::size_t>(nss) + 1, 0);
  std::vector<std::pair<int, int>> route;  // segment and its next successor index
  for (int root = 1; root <= nss; ++root) {
    // A segment reached from an earlier root is finished by now, so it is not walked again, and
    // the work stays proportional to the segments plus their diversions.
    if (state[static_cast<std::size_t>(root)] != unseen) continue;
    state[static_cast<std::size_t>(root)] = on_route;
    route.emplace_back(root, 0);
    while (!route.empty()) {
      // Both names refer into the vector's last element. The increment therefore advances the
      // stored index for the next visit, and the names must not be used after the pop_back or
      // emplace_back below, which can leave them dangling.
      auto& [v, index] = route.back();
      const int w = successor(v, index++);
      if (w < 0) {
        state[static_cast<std::size_t>(v)] = finished;
        route.pop_back();
        continue;
      }
      if (w == 0) continue;
      if (state[static_cast<std::size_t>(w)] == unseen) {
        state[static_cast<std::size_t>(w)] = on_route;
        parent[static_cast<std::size_t>(w)] = v;
        route.emplace_back(w, 0);
      } else if (state[static_cast<std::size_t>(w)] == on_route) {
        // The loop in route order: from w down the route to v, and back to w.
        std::vector<int> back;
        // Follows the parents from v up to w, which gives the loop backwards. For 2 -> 3 -> 4 -> 2
        // the walk stops with w = 2 and v = 4, back holds 4 and 3, and reading it in reverse
        // prints the route order. A segment flowing into itself leaves back empty and prints as 5
        // -> 5.
        for (int u = v; u != w; u = parent[static_cast<std::size_t>(u)]) back.push_back(u);
        std::string text = std::to_string(w);
        for (auto it = back.rbegin(); it != back.rend(); ++it) text += " -> " + std::to_string(*it);
        text += " -> " + std::to_string(w);
        // The record that closes the loop: v's own outflow, or w's diversion.
        const bool by_outflow = s.segment_outflow(v) == w;
        // A link from v to w is written either in v's record, as its outflow, or in w's, as its
        // source. When both exist the outflow is the one named.
        const int closing = by_outflow ? v : w;
        const read_position at =
            sfr_segment_value_position(closing, by_outflow ? lines_of(v).outflow : lines_of(w).upstream);
        input_stop_at(in,
                      "STRESS PERIOD " + std::to_string(period) + ": THE OUTFLOW AND DIVERSION ROUTES OF SEGMENTS " +
                          text + " FORM A LOOP; A STREAM NETWORK MUST NOT LEAD WATER BACK INTO A SEGMENT IT HAS LEFT",
                      &at);
      }
    }
  }
}

// Walks the reaches in segment order with one running index r, so the reaches of a segment must be
// stored together and in the same order as the segments. Values given at the two segment ends are
// interpolated linearly to the midpoint of the reach.
void reach_values(int in) {
  sfr_state_record& s = sfr_state;
  const global_cell_arrays_record& cells = global_cell_arrays;
  const int out = list_file_unit();
  int r = 1, altitude_error = 0;
  for (int seg = 1; seg <= s.NSS; ++seg) {
    const int icalc = s.segment_flags(1, seg);
    const float ls = s.segment_data(1, seg);
    // Fall per unit length, positive when the value drops downstream, which is why the
    // interpolations below subtract x times the gradient. It divides by the segment length, so
    // that length must not be zero.
    const auto gradient = [&](int up, int down) { return (s.segment_data(up, seg) - s.segment_data(down, seg)) / ls; };
    const bool by_ends = s.ISFROPT == 0 || s.ISFROPT == 4 || s.ISFROPT == 5;
    const float gw = icalc <= 1 ? gradient(9, 14) : 0.0f;
    const float gd = icalc == 0 ? gradient(10, 15) : 0.0f;
    const float gk = by_ends ? gradient(6, 11) : 0.0f, gz = by_ends ? gradient(8, 13) : 0.0f,
                gt = by_ends ? gradient(7, 12) : 0.0f;
    float before = 0.0f;
    for (int k = 1; k <= s.segment_flags(4, seg); ++k, ++r) {
      const float length = s.reach_data(1, r);
      // Distance from the segment's upstream end to the middle of the reach. For reaches of 100
      // and 300, x is 50 and then 250; with bed elevations 10 and 6 at the ends the gradient is
      // 0.01 and the tops come out at 9.5 and 7.5.
      const float x = before + length * 0.5f;
      before += length;
      // The segment's total is shared out by length, so a reach of 100 in a segment of 400 gets a
      // quarter. The shares add up to the total when the reach lengths add up to the segment
      // length.
      s.reach_data(12, r) = length / ls * s.segment_data(3, seg);
      if (by_ends) {
        s.reach_data(3, r) = s.segment_data(8, seg) - x * gz;
        s.reach_data(2, r) = gz;
        s.reach_data(8, r) = s.segment_data(7, seg) - x * gt;
        s.reach_data(4, r) = s.reach_data(3, r) - s.reach_data(8, r);
        const int layer = s.reach_location(1, r);
        // A layer number outside the array counts as flag 0 instead of being used as an index.
        const int flag = cells.LAYER_TRANSMISSIVITY_VARIES.in_range(layer) ? cells.LAYER_TRANSMISSIVITY_VARIES(layer) : 0;
        if (SFR_CHECK_REACH_ALTITUDES(flag, r, altitude_error, out) == 1) altitude_error = 1;
        s.reach_data(6, r) = s.segment_data(6, seg) - x * gk;
      } else if (k == 1) {
        // Here the reach values are the given ones, and the segment's upstream elevation is worked
        // back from them: from the middle of the first reach, up half its length along its slope.
        // A top of 9.5, a length of 100 and a slope of 0.01 give 10.0.
        s.segment_data(8, seg) = s.reach_data(3, r) + length / 2.0f * s.reach_data(2, r);
      }
      if (s.reach_data(8, r) < sfr_constants::tiny_content) {
        write_formatted(out,
                        "(/,' *** WARNING *** STREAMBED THICKNESS','FOR SEGMENT ',I10,' REACH ',I10,' IS ',E11.4,' "
                        "WHICH IS ZERO OR LESS. ',/,' VALUE MUST BE GREATER THAN ZERO-- IT HAS BEEN ','RESET TO 1.0')",
                        {seg, r, s.reach_data(8, r)});
        s.reach_data(8, r) = 1.0f;
        // The bed bottom was formed from the thickness as given: with it at or
        // above the bed's top, the seepage beneath the stream would be formed
        // across a bed of the reset thickness but limited at the wrong bottom.
        s.reach_data(4, r) = s.reach_data(3, r) - 1.0f;
      }
      // The thickness is picked up after the reset above, so the division that forms the
      // conductance below uses the corrected value.
      const float et = s.segment_data(4, seg), p = s.segment_data(5, seg);
      const float top = s.reach_data(3, r), kb = s.reach_data(6, r), thick = s.reach_data(8, r);
      float width = 1.0f;
      switch (icalc) {
        case 0:
        case 1:
          width = s.segment_data(9, seg) - x * gw;
          s.reach_data(5, r) = width;
          // For ICALC 0 the depth is input, interpolated between the ends, and the stage is bed
          // top plus depth. For ICALC 1 the depth starts at a placeholder of 1 and the stage at
          // the bed top.
          s.reach_data(7, r) = icalc == 0 ? s.segment_data(10, seg) - x * gd : 1.0f;
          s.reach_data(13, r) = et * length * width;
          s.reach_data(14, r) = length * p * width;
          s.reach_data(15, r) = icalc == 0 ? top + s.reach_data(7, r) : top;
          break;
        case 2:
        case 3:
        case 4:
          // The width is not interpolated from the segment ends for these values of ICALC, so it
          // is set to 1 and the evaporation, precipitation and conductance terms are formed per
          // unit width.
          s.reach_data(5, r) = 1.0f;
          s.reach_data(7, r) = 1.0f;
          s.reach_data(13, r) = et * length;
          s.reach_data(14, r) = length * p;
          s.reach_data(15, r) = top;
          break;
        default:
          STOP_WITH_MESSAGE("icalc problem, < 0 or > 4");
      }
      // Length times conductivity times width over thickness: 100 x 0.5 x 10 / 2 gives 250. Under
      // the other options this term is not set here.
      if (by_ends) s.reach_data(16, r) = length * kb * width / thick;
    }
  }
  (void)in;
}

// Checks what ICALC 2 and 4 read beyond the segment ends, and the roughness that ICALC 1 and 2
// depend on. Errors stop the run at the line of the offending value, while a first table value
// that is not positive is replaced with a warning.
void section_and_table_checks() {
  sfr_state_record& s = sfr_state;
  const int out = list_file_unit();
  for (int seg = 1; seg <= s.NSS; ++seg) {
    if (s.segment_flags(1, seg) != 2) continue;
    const sfr_row_lines& lines = lines_of(seg);
    // The tolerance accepts a first X slightly above zero. One slightly below zero passes this
    // test but is stopped by the sign test that follows.
    if (std::fabs(s.segment_cross_section(1, seg)) > sfr_constants::cross_section_origin_tolerance)
      value_layout_stop(seg, lines.section[0],
                        "(1X,/,' *** ERROR *** EIGHT POINT CROSS ','SECTION FOR STREAM SEGMENT',I7,' DOES NOT BEGIN "
                        "WITH ZERO FOR FIRST VALUE --','PROGRAM STOPPING')",
                        {seg});
    // The first eight values are the X distances and the next eight the Z heights of the same
    // points, so point k has its height at k + 8, whose line is section[k + 7] when counted from
    // zero.
    for (int k = 1; k <= 8; ++k) {
      if (s.segment_cross_section(k, seg) < 0.0f)
        value_layout_stop(seg, lines.section[static_cast<std::size_t>(k - 1)],
                          "(1X,/,' *** ERROR *** STREAM SEGMENT',I7,' HAS A NEGATIVE X DISTANCE FOR POINT',I6,' "
                          "INPUT VALUE IS',E11.3,/,' ALL VALUES MUST BE POSITIVE WITH ','FIRST X VALUE STARTING AT "
                          "EXTREME LEFT ','EDGE OF SECTION LOOKING DOWNSTREAM PROGRAM STOPPING')",
                          {seg, k, s.segment_cross_section(k, seg)});
      if (s.segment_cross_section(k + 8, seg) < 0.0f)
        value_layout_stop(seg, lines.section[static_cast<std::size_t>(k + 7)],
                          "(1X,/,' *** ERROR *** STREAM SEGMENT',I7,' HAS A NEGATIVE Z DISTANCE FOR POINT',I6,' "
                          "INPUT VALUE IS',E11.3,/,' ALL VALUES MUST BE POSITIVE RELATIVE ','TO STREAMBED ELEVATION ')",
                          {seg, k + 8, s.segment_cross_section(k + 8, seg)});
    }
  }
  for (int seg = 1; seg <= s.NSS; ++seg) {
    const int icalc = s.segment_flags(1, seg);
    const float channel = s.segment_data(16, seg), bank = s.segment_data(17, seg);
    const sfr_row_lines& lines = lines_of(seg);
    if (icalc == 1 && channel <= 0.0f)
      value_layout_stop(seg, lines.data[15],
                        "('*** ERROR *** ROUGHNESS COEFFICIENT WHEN ','ICALC = 1 IS LESS THAN OR EQUAL TO ZERO',/,/,' "
                        "VALUE IS',1P,E11.3,/,/,' PROGRAM STOPPING')",
                        {channel});
    if (icalc == 2 && channel <= 0.0f)
      value_layout_stop(seg, lines.data[15],
                        "('*** ERROR *** ROUGHNESS COEFFICIENT FOR ','CHANNEL WHEN ICALC =2 IS LESS THAN OR EQUAL TO "
                        "ZERO',/,/,' VALUE IS',1P,E11.3,/,/,' PROGRAM STOPPING')",
                        {channel});
    if (icalc == 2 && bank <= 0.0f)
      value_layout_stop(seg, lines.data[16],
                        "('*** ERROR *** ROUGHNESS COEFFICIENT FOR BANK ','WHEN ICALC =2 IS LESS THAN OR EQUAL TO "
                        "ZERO',/,/,' VALUE IS',1P,E11.3,/,/,' PROGRAM STOPPING')",
                        {bank});
  }
  // Manning's relation divides by the constant for every ICALC 1 and 2
  // segment with reaches (and the lake-outflow table of a lake-fed one).
  for (int seg = 1; seg + 1 < static_cast<int>(s.segment_first_reach.size()); ++seg) {
    const int icalc = s.segment_flags(1, seg);
    if (icalc == 1 || icalc == 2) {
      sfr_detail::check_sfr_value(sfr_detail::SFR_CONST, s.manning_constant, "THE DIMENSION LINE (SEGMENT " +
                                  std::to_string(seg) + " HAS ICALC " + std::to_string(icalc) + ")",
                                  &s.dimension_origin);
      // There is one constant for the whole model, so checking it for the first segment that needs
      // it is enough. A model without such segments is not checked.
      break;
    }
  }
  for (int seg = 1; seg <= s.NSS; ++seg) {
    if (s.segment_flags(1, seg) != 4) continue;
    // The table is one contiguous run of n flows, then n depths, then n widths. With n = 3 the
    // depths are values 4 to 6, so the second depth has index 1 * 3 + 2 = 5, the number handed to
    // table_line below.
    const int n = s.segment_flags(2, seg);
    float* q = &s.segment_rating_table(1, seg);
    float* d = q + n;
    float* w = q + 2 * n;
    // The three first values are repaired before the order test, so the replacement takes part in
    // it: flows of 0 and 0.05 become 0.1 and 0.05, and the run stops at location 2.
    if (q[0] <= 0.0f) {
      write_formatted(out,
                      "(/,' *** WARNING *** FIRST FLOW VALUE IN ','TABLE OF FLOW VERSUS DEPTH AND WIDTH IS ','LESS "
                      "THAN OR EQUAL TO ZERO FOR SEGMENT NUMBER',I7,/,' VALUE SHOULD BE GREATER THAN ZERO-- IT HAS "
                      "BEEN RESET ','TO 0.1 BUT MAY CAUSE INSTABILITY')",
                      {seg});
      q[0] = 0.1f;
    }
    if (d[0] <= 0.0f) {
      write_formatted(out,
                      "(/,' *** WARNING *** FIRST DEPTH VALUE IN TABLE ','OF FLOW VERSUS DEPTH AND WIDTH IS LESS THAN "
                      "','OR EQUAL TO ZERO FOR SEGMENT NUMBER',I7,/,' VALUE SHOULD BE GREATER THAN ZERO-- ','IT HAS "
                      "BEEN RESET TO 0.01 BUT MAY CAUSE INSTABILITY')",
                      {seg});
      d[0] = 0.01f;
    }
    if (w[0] <= 0.0f) {
      write_formatted(out,
                      "(/,' *** WARNING *** FIRST WIDTH VALUE IN TABLE OF ','FLOW VERSUS DEPTH AND WIDTH IS LESS THAN "
                      "OR EQUAL',' TO ZERO FOR SEGMENT NUMBER',I7,/,' VALUE SHOULD BE GREATER THAN ZERO-- IT HAS BEEN "
                      "','RESET TO 1.0 BUT MAY CAUSE INSTABILITY')",
                      {seg});
      w[0] = 1.0f;
    }
    for (int k = 2; k <= n; ++k) {
      const float* increasing[2] = {q, d};
      const char* what[2] = {"FLOW", "DEPTH"};
      for (int t = 0; t < 2; ++t)
        if (increasing[t][k - 1] <= increasing[t][k - 2]) {
          const std::string layout = std::string("(/,' *** ERROR *** SEGMENT NUMBER',I7,'HAS SPECIFIED ") + what[t] +
                                     " VALUE OF',1P,E11.2,' IN LOCATION',I6,' THAT IS LESS THAN OR EQUAL TO PRECEDING "
                                     "VALUE',/,' " + what[t] +
                                     " VALUES MUST BE GREATER THAN PRECEDING VALUE',' IN TABLE-- PROGRAM STOPPING')";
          value_layout_stop(seg, lines_of(seg).table_line(t * n + k), layout, {seg, increasing[t][k - 1], k});
        }
      // Widths are interpolated in logarithms.
      if (!value_in_range(sfr_detail::SFR_TABLE_WIDTH.range, w[k - 1])) {
        const read_position at = sfr_segment_value_position(seg, lines_of(seg).table_line(2 * n + k));
        sfr_detail::check_sfr_value(sfr_detail::SFR_TABLE_WIDTH, w[k - 1],
                                    "LOCATION " + std::to_string(k) + " OF THE TABLE OF SEGMENT " + std::to_string(seg),
                                    &at);
      }
      if (w[k - 1] < w[k - 2])
        write_formatted(out,
                        "(/,' *** WARNING *** SEGMENT NUMBER',I7,' HAS SPECIFIED WIDTH VALUE OF',1P,E11.2,' IN "
                        "LOCATION',I6,' THAT IS LESS THAN PRECEDING VALUE',/,' FOR MOST CHANNELS, WIDTH NORMALLY "
                        "INCREASES WITH FLOW')",
                        {seg, w[k - 1], k});
    }
  }
  write_formatted(out, "(/,/)", {});
}

// Land surface at a reach is the top of the uppermost cell found above it, not the top of the cell
// that holds the reach.
double land_surface(int reach) {
  const sfr_state_record& s = sfr_state;
  const int top = SFR_TOP_NODE_OF_COLUMN(s.reach_location(6, reach), s.reach_location(1, reach));
  return global_cell_arrays.TOP(top);
}

// Streambeds of diversions laid parallel to the land surface.
void land_surface_mode() {
  // Overwrites bed top, bed bottom, stage and slope for segments whose source is another segment;
  // those drawing from a lake are left as they are. The stage for ICALC 0 uses the depth in
  // reach_data(7), so reach_values must have run at some point before this.
  sfr_state_record& s = sfr_state;
  // First reach of each segment.
  int r = 1;
  for (int seg = 1; seg <= s.NSS; ++seg) {
    const int n = s.segment_flags(4, seg);
    if (s.segment_divert(1, seg) > 0 && n >= 1) {
      const int last = r + n - 1;
      // Depth of the bed below land at the downstream end, taken from the land surface at the last
      // reach. The subtraction is done in double precision and rounded once.
      s.segment_land_depth(seg) = to_single(land_surface(last) - widen(s.segment_data(13, seg)));
      const float ls = s.segment_data(1, seg);
      const float depth_down = s.segment_land_depth(seg);
      float before = 0.0f, du = 0.0f;
      for (int k = 0; k < n; ++k) {
        const int i = r + k;
        const float length = s.reach_data(1, i);
        const float x = before + length * 0.5f;
        before += length;
        const float land = to_single(land_surface(i));
        // The matching depth at the upstream end, fixed at the first reach and kept for the rest
        // of the segment.
        if (k == 0) du = land - s.segment_data(8, seg);
        // The depth below land, not the elevation, is what varies linearly along the segment. With
        // depths of 2 and 4 over a length of 400, x = 100 gives 2.5, so land at 50 puts the bed at
        // 47.5.
        s.reach_data(3, i) = land - (du - (du - depth_down) / ls * x);
        s.reach_data(4, i) = s.reach_data(3, i) -
                             (s.segment_data(7, seg) - x * (s.segment_data(7, seg) - s.segment_data(12, seg)) / ls);
        s.reach_data(15, i) = s.segment_flags(1, seg) == 0 ? s.reach_data(3, i) + s.reach_data(7, i) : s.reach_data(3, i);
      }
      // A second pass is needed because a slope uses the bed top of the following reach, which the
      // first pass has to set beforehand.
      for (int k = 0; k < n; ++k) {
        const int i = r + k;
        const float l = s.reach_data(1, i);
        const float down_top = to_single(land_surface(last)) - depth_down;  // the downstream elevation
        if (n == 1)
          s.reach_data(2, i) = (s.segment_data(8, seg) - down_top) / l;
        else if (k == 0)
          s.reach_data(2, i) = (s.segment_data(8, seg) - s.reach_data(3, i + 1)) / (l + s.reach_data(1, i + 1) / 2.0f);
        else if (k == n - 1)
          s.reach_data(2, i) = (s.reach_data(3, i - 1) - down_top) / (s.reach_data(1, i - 1) / 2.0f + l);
        else
          s.reach_data(2, i) = (s.reach_data(3, i - 1) - s.reach_data(3, i + 1)) /
                               ((s.reach_data(1, i - 1) + s.reach_data(1, i + 1)) / 2.0f + l);
      }
    }
    // Segments that are skipped above must still move r past their reaches, or the following
    // segments would work on the wrong ones. A negative count does not move it back.
    r += std::max(n, 0);
  }
  // Covers reaches of the whole network, not just those of the diversions handled above. Flat and
  // adverse slopes are replaced by the same small positive value.
  for (int i = 2; i <= s.NSTRM - 1; ++i)
    if (s.reach_data(2, i) < sfr_constants::minimum_land_slope) {
      s.reach_data(2, i) = sfr_constants::land_slope_replacement;
      write_formatted(list_file_unit(),
                      "(1X,'SLOPE FOR SEGMENT AND REACH ',2(1X,I5),'IS LESS THAN 1.0E-07: SETTING SLOPE TO ','1.0E-06 "
                      "')",
                      {s.reach_location(4, i), s.reach_location(5, i)});
    }
  write_formatted(list_file_unit(), "(/,/)", {});
}

// Reads its records from the stream file at the point where the period's segment input ended, so
// it must come after that input. The rows themselves come from the unit that a record names.
void tabular_inflows(int in) {
  sfr_state_record& s = sfr_state;
  const int out = list_file_unit();
  for (int i = 1; i <= s.tabular_inflow_count; ++i) {
    std::int32_t segment = 0, rows = 0, unit = 0;
    read_list(in, {segment, rows, unit});
    const std::string record = "TABULAR INFLOW RECORD " + std::to_string(i);
    if (segment < 1 || segment > s.NSS)
      input_stop(in, record + ": SEGMENT " + std::to_string(segment) + " IS NOT ONE OF 1 TO NSS");
    // The rows of a segment's table are kept by segment: a second file for
    // the same segment would write over the first one's rows.
    for (int k = 1; k < i; ++k)
      if (s.tabular_inflow_files(1, k) == segment)
        input_stop(in, record + ": SEGMENT " + std::to_string(segment) +
                           " ALREADY TAKES ITS INFLOW FROM TABULAR INFLOW RECORD " + std::to_string(k));
    // The rows are stored at (j, segment) in arrays shared by the segments, so the count is held
    // to the declared maximum before the loop below starts writing.
    if (rows < 1 || rows > s.tabular_inflow_max_rows)
      input_stop(in, record + ": ROW COUNT " + std::to_string(rows) + " IS NOT ONE OF 1 TO " +
                         std::to_string(s.tabular_inflow_max_rows));
    // Naming the stream file itself would make the row reads below consume its remaining records.
    if (unit <= 0 || unit == in || !unit_is_open(unit) || unit_file_form(unit) != unit_form::formatted)
      input_stop(in, record + ": UNIT " + std::to_string(unit) + " IS NOT AN OPEN TEXT FILE OTHER THAN THIS ONE");
    // Stored at once, because the duplicate test for later records looks through these entries.
    s.tabular_inflow_files(1, i) = segment;
    s.tabular_inflow_files(2, i) = rows;
    s.tabular_inflow_files(3, i) = unit;
    write_formatted(out, "('TABULAR INFLOWS WERE READ FOR SEGMENT ',I6,/,'FROM FILE UNIT NUMBER ',I6,/)",
                    {segment, unit});
    write_formatted(out, "(10X,'TIMES',20X,'INFLOWS')", {});
    for (int j = 1; j <= rows; ++j) {
      float& time = s.tabular_inflow_times(j, segment);
      float& flow = s.tabular_inflow_values(j, segment);
      read_list(unit, {time, flow});
      if (flow < 0.0f) {
        flow = 0.0f;
        write_formatted(out,
                        "('A NEGATIVE VALUE FOR FLOW WAS SPECIFIED IN A ','SFR TABULAR INFLOW FILE. VALUE WILL BE "
                        "RESET TO ZERO')",
                        {});
      }
      write_formatted(out, "(5X,F20.10,1X,F20.10)", {time, flow});
    }
  }
}

}  // namespace

// Finds the uppermost node above a given one. A node in the first layer is its own answer, so past
// the first return the node lies below layer 1 and layer - 1 should be at least 1.
int SFR_TOP_NODE_OF_COLUMN(int node, int layer) {
  const global_connectivity_record& cn = global_connectivity;
  const int first_layer_end = cn.LAST_NODE_IN_LAYER(1);
  if (node <= first_layer_end) return node;
  // Here layers are taken to be numbered alike, so the place within the layer is also the node
  // number in layer 1. With 100 nodes in a layer, node 234 in layer 3 gives 234 - 200 = 34.
  if (global_dimensions.IVSD == -1) return node - cn.LAST_NODE_IN_LAYER(layer - 1);
  int n = node;
  // Otherwise the walk climbs through the vertical connections, at most layer - 1 steps, for
  // example 250 to 150 to 50. Nodes are numbered downwards, so a vertical neighbour with a lower
  // number lies above. The scan starts after the first entry of the node's row.
  for (int step = 1; step < layer && n > first_layer_end; ++step) {
    int next = 0;
    for (int p = cn.IA(n) + 1; p < cn.IA(n + 1) && next == 0; ++p) {
      const int m = cn.JA(p);
      if (m < n && cn.VERT_CONNECT_INDEX(cn.SYMMETRIC_INDEX(p)) == 1) next = m;
    }
    if (next == 0) break;  // no node above: the walk ends here
    n = next;
  }
  return n;
}

// Runs one period's stream input in a fixed order: counts, segment records, parameter instances,
// checks, reach values, then the steps that need those values. The records are read sequentially,
// so moving a reading step would make it take another step's lines.
void SFR_READ_PERIOD(int input_unit, int transport_unit, int lake_unit, int period, int solute_count,
                     int solute_list_unit) {
  sfr_state_record& s = sfr_state;
  const int in = input_unit;
  const int out = list_file_unit();
  // In period 1 without parameters nothing is read here, and the counts must already be in the
  // state. The fourth number is on the line just when parameters are in use; otherwise it is set
  // to 0 for the loop below.
  if (period > 1 || s.NSFRPAR > 0) {
    if (s.NSFRPAR > 0) {
      read_list(in, {s.period_segment_count, s.period_input_print_flag, s.period_output_print_flag,
                     s.period_parameter_count});
    } else {
      read_list(in, {s.period_segment_count, s.period_input_print_flag, s.period_output_print_flag});
      s.period_parameter_count = 0;
    }
  }
  const int n_seg = s.period_segment_count;
  if (n_seg > s.NSS) layout_stop("(/,' CANNOT SPECIFY MORE THAN NSS STREAM SEGMENTS')", {});
  bool skip_to_flag = false;
  if (n_seg < 0) {
    if (period == 1)
      layout_stop("(/,/,'  ***  STREAM SEGMENTS MUST BE DEFINED FOR ','FIRST STRESS PERIOD; CODE STOPPING ***')", {});
    write_formatted(out, "(/,' REUSING STREAM SEGMENT DATA FROM LAST STRESS PERIOD')", {});
    // The active instances are about to be replaced by this period's choice, so the counts of
    // their segments are cleared first; otherwise applying them again would look like a double
    // definition. This needs the active flags as the last period left them, so it must precede
    // RESET_PARAMETER_ACTIVE_FLAGS.
    if (s.NSFRPAR > 0) {
      const named_parameter_table_record& t = named_parameter_table;
      for (int i = 1; i <= t.PARAMETER_COUNT; ++i) {
        const parameter_slot& p = t.slot(i);
        if (!same_parameter_type(p.type, "SFR") || p.active_instance == 0) continue;
        for (int row = p.first_location; row <= p.last_location; ++row) {
          const int seg = s.segment_flags(3, row);
          if (seg >= 1 && seg <= s.NSS) s.segment_definition_count(seg) = 0;
        }
      }
    } else if (s.unsat_flag == 0) {
      // With the data reused, no parameters and no unsaturated flow, what remains is the diversion
      // flag and the period number. With unsaturated flow on, the heads and the set-up below are
      // still needed.
      skip_to_flag = true;
    }
  }
  if (!skip_to_flag) {
    // A count of zero also clears the definition counts, but without parameters no check follows
    // in a later period, so the segments keep their values.
    if (period > 1 && n_seg >= 0) s.segment_definition_count.fill(0);
    // Period 1 keeps the origins of the records the allocate-and-read took.
    if (period > 1 && (n_seg > 0 || s.NSFRPAR > 0)) s.segment_origins.clear();
    if (n_seg > 0 && (period > 1 || s.NSFRPAR > 0))
      SFR_READ_SEGMENTS(n_seg, 1, in, transport_unit, s.segment_definition_count, 1, period, solute_count);
    if (s.NSFRPAR > 0) {
      RESET_PARAMETER_ACTIVE_FLAGS("SFR");
      for (int k = 1; k <= s.period_parameter_count; ++k) SGWF2SFR7PARMOV(in, transport_unit, solute_count);
    }
    // The first period always gets its checks and reach values, also when it
    // names no segment: the reaches would otherwise have no width or
    // conductance.
    if (period == 1 || n_seg > 0 || s.NSFRPAR > 0) {
      // The routes are tested before classification, and the segments are printed before
      // reach_values, which can overwrite the upstream elevation. The section and table checks
      // come last.
      segment_checks(in, period);
      check_routes_form_no_loop(in, period);
      classify(in);
      if (s.period_input_print_flag <= 0)
        SFR_PRINT_SEGMENTS(s.NSS, 1, transport_unit, period, solute_count, solute_list_unit);
      reach_values(in);
      section_and_table_checks();
    }
    // A print flag of 2 or -2 doubles as the switch for this mode. It follows reach_values because
    // it replaces bed values formed there.
    if (s.period_input_print_flag == 2 || s.period_input_print_flag == -2) land_surface_mode();
    for (int i = 1; i <= s.NSTRM; ++i) s.reach_head_old(i) = global_cell_arrays.HNEW(s.reach_location(6, i));
    if (s.unsat_flag == 1) {
      const model_array<int>& steady = time_discretization.STEADY_STATE_FLAGS;
      const bool steady_now = steady.in_range(period) && steady(period) == 1;
      // Mode 1 sets up the first period, and mode 2 the first transient period after a steady one;
      // 0 means no set-up. Periods that are steady, steady, transient and transient give 1, 0, 2
      // and 0.
      int mode = 0;
      if (period == 1)
        mode = 1;
      else if (!steady_now && steady.in_range(period - 1) && steady(period - 1) == 1)
        mode = 2;
      if (mode != 0)
        for (int i = 1; i <= s.NSTRM; ++i) sfr_unsat_setup(i, mode, steady_now);
    }
    // Comes before the outflow table, so that a segment naming an undeclared lake is stopped
    // before the table is built.
    check_lake_numbers(in, lake_unit);
    if (lake_unit > 0) SFR_LAKE_OUTFLOW_TABLE();
    if (period == 1) tabular_inflows(in);
  }
  // Worked out afresh in each period, also when the data are reused. A source, be it a segment or
  // a lake, or a remaining non-zero priority sets it.
  s.diversions_present = 0;
  for (int seg = 1; seg <= s.NSS; ++seg)
    if (s.segment_divert(1, seg) != 0 || s.segment_divert(2, seg) != 0) s.diversions_present = 1;
  s.last_period_read = period;
}

}  // namespace sim
