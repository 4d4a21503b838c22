#pragma once

// What the lake package reads from, and writes into, the stream package's
// segments. Every lake routine reaches the stream state through the view
// installed here and nowhere else, so that the stream package can be joined
// to the lakes by installing one view.
//
// The installed view reads the stream package's state (sfr_state); a run
// without a stream file has no segments there. Tests may install their own.

namespace sim {

struct read_position;

class lak_stream_view {
 public:
  virtual ~lak_stream_view() = default;
  // NSS.
  virtual int segment_count() const = 0;
  // Outflow segment of segment s (negative: the lake receiving it).
  virtual int outflow_segment(int s) const = 0;
  // Upstream or diversion segment of s (negative: the lake it draws from).
  virtual int upstream_segment(int s) const = 0;
  virtual int icalc(int s) const = 0;
  // Real value `which` of segment s (2: specified inflow, 8: outlet elevation).
  virtual float segment_value(int s, int which) const = 0;
  // Flow that segment s delivers to the lake in which it ends.
  virtual float flow_to_lake(int s) const = 0;
  // Row `row` (1..200) of segment s's lake-outflow tables: column 1 stage,
  // 2 slope of the outflow, 3 outflow.
  virtual double outflow_table(int s, int column, int row) const = 0;
  // The two lake-outflow results of a segment drawing from a lake.
  virtual void set_lake_outflow(int s, float smoothed, float from_tables) = 0;
  // Where the elevation of segment s's outlet was read (the record that
  // gives the streambed top at its upstream end); null when not known.
  virtual const read_position* outlet_origin(int /*s*/) const { return nullptr; }
};

// The view the lake routines use now (never null).
lak_stream_view& lak_streams();
// Installs `view` (null: back to the stream package's view). The caller
// keeps it alive while it is installed.
void set_lak_stream_view(lak_stream_view* view);

}  // namespace sim
