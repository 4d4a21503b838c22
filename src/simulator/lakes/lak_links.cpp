/*
 * Builds, for each lake, the list of stream segments that flow into it and the list of those that
 * draw from it, and prints both. GWF2LAK7SFR7U1RPS makes sure the lists are wide enough, clears
 * them, then passes over the segments once, letting link append to the lists in lak_state. The
 * counts must be zero before that pass, since they also give the next free place. It needs the
 * record that GWF2LAK7U1AR has allocated.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/lakes/lak_records.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/lakes/lak_streams.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/stop_report.h"

namespace sim {

namespace {

// The lake a segment names (as a negative segment number), checked: a
// number beyond the lakes would be written past the per-lake lists.
int linked_lake(int segment, int value, const char* role) {
  // The caller passes only negative values, so the lake number is at least 1 and just the upper
  // end needs a test.
  const int lake = -value;
  if (lake > lak_state.NLAKES)
    stop_lake_input("STREAM SEGMENT " + std::to_string(segment) + " " + role + " LAKE " + std::to_string(lake) +
                    ", NOT ONE OF LAKES 1 TO " + std::to_string(lak_state.NLAKES));
  return lake;
}

// Row 1: segment `seg` ends in lake -value; row 2: it draws from it.
void link(lak_state_record& s, int seg, int value, int row, const char* role) {
  // Zero or a positive value does not name a lake and adds nothing.
  if (value >= 0) return;
  const int lake = linked_lake(seg, value, role);
  // The raised count is the position of the new entry. If segments 3 and 7 both end in lake 2, its
  // inflow list becomes 3, 7 and its count 2. A segment adds at most one entry per row, so k
  // cannot pass the number of segments.
  const int k = ++s.stream_count(row, lake);
  if (row == 1) {
    s.inflow_stream(lake, k) = seg;
    s.LAK_MAX_INFLOW_STREAMS = std::max(s.LAK_MAX_INFLOW_STREAMS, k);
  } else {
    s.outflow_segment(lake, k) = seg;
    s.LAK_MAX_OUTFLOW_SEGMENTS = std::max(s.LAK_MAX_OUTFLOW_SEGMENTS, k);
  }
}

void write_lists(lak_state_record& s, int iout, int row) {
  for (int lake = 1; lake <= s.NLAKES; ++lake) {
    const int count = s.stream_count(row, lake);
    if (count == 0) continue;
    std::string line = std::string(5, ' ') + edit_integer(lake, 5) + std::string(14, ' ');
    for (int k = 1; k <= count; ++k) {
      // A record holds 100 segments. The 101st starts a new one, indented by 24 blanks, the width
      // of the lead 5 + 5 + 14, so the columns line up; exactly 100 stay on one record.
      if (k > 1 && (k - 1) % 100 == 0) {
        write_record(iout, line);
        line = std::string(24, ' ');
      }
      line += edit_integer(row == 1 ? s.inflow_stream(lake, k) : s.outflow_segment(lake, k), 5);
    }
    write_record(iout, line);
  }
}

}  // namespace

void GWF2LAK7SFR7U1RPS() {
  lak_state_record& s = lak_state;
  const int iout = global_dimensions.LIST_UNIT;
  lak_stream_view& streams = lak_streams();
  // 1.
  if (global_dimensions.NODES < 2 * static_cast<std::int64_t>(s.NLAKES)) {
    STOP_WITH_REPORT(iout, "(1X,A)", {"***NLAKES too large for BUFF in Subroutine GWF2LAK7SFR7U1RPS***  STOP EXECUTION"});
  }
  const int nss = streams.segment_count();
  // The lists only grow. Their old contents need not be kept because everything is cleared and
  // rebuilt below.
  if (nss > s.LAK_STREAM_LIST_WIDTH) {
    s.LAK_STREAM_LIST_WIDTH = nss;
    const std::size_t entries = static_cast<std::size_t>(s.NLAKES) * static_cast<std::size_t>(nss);
    s.LAK_INFLOW_STREAMS.allocate(entries, 0);
    s.LAK_OUTFLOW_SEGMENTS.allocate(entries, 0);
  }
  // 2.
  s.LAK_STREAM_COUNTS.fill(0);
  // Clearing on each call keeps a repeated call from appending to the earlier links.
  s.LAK_INFLOW_STREAMS.fill(0);
  s.LAK_OUTFLOW_SEGMENTS.fill(0);
  s.LAK_MAX_INFLOW_STREAMS = 0;
  s.LAK_MAX_OUTFLOW_SEGMENTS = 0;
  // 3.
  for (int seg = 1; seg <= nss; ++seg) {
    // The two links are independent: one segment may leave one lake and end in another, and then
    // appears in both kinds of list.
    link(s, seg, streams.outflow_segment(seg), 1, "FLOWS INTO");
    link(s, seg, streams.upstream_segment(seg), 2, "DRAWS FROM");
  }
  // 4.
  write_formatted(iout, "(6X,'LAKE ',4X,'INFLOWING STREAM SEGMENT')", {});
  write_lists(s, iout, 1);
  write_formatted(iout, "(/1X,'MAXIMUM NUMBER OF STREAMS INFLOWING TO A LAKE IS',I5,/)", {s.LAK_MAX_INFLOW_STREAMS});
  // 5.
  write_formatted(iout, "(6X,'LAKE ',4X,'OUTFLOWING STREAM SEGMENT')", {});
  write_lists(s, iout, 2);
  // 6.
  for (int seg = 1; seg <= nss; ++seg) {
    const int up = streams.upstream_segment(seg);
    if (up >= 0) continue;
    const int icalc = streams.icalc(seg);
    const float flow = streams.segment_value(seg, 2);
    // Only a warning; the run goes on. An ICALC of 0 with a flow of 0 is reported, the same ICALC
    // with a flow of 5 is not.
    if (icalc < 1 && flow <= 0.0f)
      write_formatted(iout,
                      "(/1X,'WARNING****  OUTFLOWING STREAM SEGMENT',I6,' FROM LAKE',I6,' HAS AN ICALC VALUE OF',"
                      "I6,' AND FLOW INTO THE SEGMENT IS',E12.4,/1X,'NO OUTFLOW FROM THE LAKE INTO SEGMENT WILL BE "
                      "SIMULATED',/1X,'SUGGEST CHANGING ICALC TO ANOTHER OPTION')",
                      {seg, -up, icalc, flow});
  }
  // 7.
  write_formatted(iout, "(/1X,'MAXIMUM NUMBER OF STREAMS OUTFLOWING FROM A LAKE IS',I5,/)",
                  {s.LAK_MAX_OUTFLOW_SEGMENTS});
}

}  // namespace sim
