// List-directed input: the input's lines are the records, read into a
// fixed mix of targets, then again into many integers.
#include <vector>

#include "fuzz_support.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::scratch();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> records;
  // The bound is <= so that empty input still gives one empty record, and text ending in a newline
  // gives a last empty one: "a\n" becomes "a" and "".
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t next = text.find('\n', at);
    records.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) break;
    at = next + 1;
  }
  std::int32_t i1 = 0;
  float f1 = 0.0f;
  double d1 = 0.0;
  std::string s1, s2;
  const std::vector<sim::input_target> mixed = {i1, f1, s1, d1, s2};
  std::vector<std::int32_t> many(40, 0);
  const std::vector<sim::input_target> integers(many.begin(), many.end());
  for (const std::vector<sim::input_target>* targets : {&mixed, &integers}) {
    // Built anew for each target list, so the integer pass starts again at the first record.
    sim::text_records source(records);
    try {
      // A stop ends only the current pass; the catch inside the loop lets the integers still be
      // read after the mixed targets fail.
      sim::read_list(source, *targets);
    } catch (const sim::simulator_stop&) {
    }
  }
  return 0;
}
