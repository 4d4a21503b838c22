#include "simulator/lakes/lak_streams.h"

#include "simulator/streams/sfr_state.h"

namespace sim {

namespace {

// The stream package's segments as the lakes see them. Without a stream
// file the state holds no segments (NSS 0), so no lake lists a segment and
// no other call is made.
class sfr_stream_view final : public lak_stream_view {
 public:
  int segment_count() const override { return sfr_state.NSS; }
  int outflow_segment(int s) const override { return sfr_state.segment_outflow(s); }
  int upstream_segment(int s) const override { return sfr_state.segment_divert(1, s); }
  int icalc(int s) const override { return sfr_state.segment_flags(1, s); }
  float segment_value(int s, int which) const override { return sfr_state.segment_data(which, s); }
  float flow_to_lake(int s) const override { return sfr_state.segment_outflow_to_lake(s); }
  double outflow_table(int s, int column, int row) const override {
    const sfr_state_record& st = sfr_state;
    switch (column) {
      case 1:
        return st.lake_outflow_stage(row, s);
      case 2:
        return st.lake_outflow_derivative(row, s);
      default:
        return st.lake_outflow_flow(row, s);
    }
  }
  // The smoothed outflow serves segments with a specified inflow, the
  // table outflow the others.
  void set_lake_outflow(int s, float smoothed, float from_tables) override {
    sfr_state.segment_lake_outflow_given(s) = smoothed;
    sfr_state.segment_lake_outflow(s) = from_tables;
  }
  // The streambed top at the upstream end is the first reach's (from its
  // own record, ISFROPT 1 to 3) or the segment's upstream record.
  const read_position* outlet_origin(int s) const override {
    // Entry s of the index is the first reach of segment s (entry 0 unused,
    // the last one past the reach list).
    const std::vector<int>& first = sfr_state.segment_first_reach;
    const std::size_t at = static_cast<std::size_t>(s);
    if (s >= 1 && at + 1 < first.size()) return sfr_reach_origin(first[at]);
    return sfr_segment_origin(s);
  }
};

sfr_stream_view with_streams;
lak_stream_view* installed = &with_streams;

}  // namespace

lak_stream_view& lak_streams() { return *installed; }

void set_lak_stream_view(lak_stream_view* view) { installed = view ? view : &with_streams; }

}  // namespace sim
