#include "simulator/lakes/lak_streams.h"

#include <string>

#include "simulator/utilities/words.h"

namespace sim {

namespace {

[[noreturn]] void no_segments(const char* what) {
  STOP_WITH_MESSAGE(std::string(what) + ": stream segments are not supported by this version");
}

class no_stream_view final : public lak_stream_view {
 public:
  int segment_count() const override { return 0; }
  int outflow_segment(int) const override { no_segments("LAKE INFLOW FROM STREAM SEGMENTS"); }
  int upstream_segment(int) const override { no_segments("LAKE OUTFLOW TO STREAM SEGMENTS"); }
  int icalc(int) const override { no_segments("STREAM SEGMENT ICALC"); }
  float segment_value(int, int) const override { no_segments("STREAM SEGMENT VALUES"); }
  float flow_to_lake(int) const override { no_segments("STREAM FLOW INTO LAKES"); }
  double outflow_table(int, int, int) const override { no_segments("STREAM LAKE-OUTFLOW TABLES"); }
  void set_lake_outflow(int, float, float) override { no_segments("LAKE OUTFLOW TO STREAM SEGMENTS"); }
};

no_stream_view without_streams;
lak_stream_view* installed = &without_streams;

}  // namespace

lak_stream_view& lak_streams() { return *installed; }

void set_lak_stream_view(lak_stream_view* view) { installed = view ? view : &without_streams; }

}  // namespace sim
