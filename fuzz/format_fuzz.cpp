// Edit-descriptor formats: the first line of the input is a format text;
// when it parses, the other lines are read through it into a fixed mix of
// targets, and values are written through it.
#include <vector>

#include "fuzz_support.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::scratch();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::size_t end = text.find('\n');
  const std::string format_text = text.substr(0, end);
  std::vector<std::string> records;
  for (std::size_t at = end; at != std::string::npos && at < text.size();) {
    const std::size_t next = text.find('\n', at + 1);
    records.push_back(text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    at = next;
  }
  try {
    const sim::edit_format format(format_text);
    std::int32_t i1 = 0, i2 = 0;
    float f1 = 0.0f;
    double d1 = 0.0, d2 = 0.0;
    std::string s1;
    const std::vector<sim::input_target> targets = {i1, f1, d1, s1, i2, d2};
    for (bool implied : {false, true}) {
      sim::text_records source(records);
      try {
        sim::read_formatted(source, format, targets, sim::read_options{implied});
      } catch (const sim::simulator_stop&) {
      }
    }
    const std::vector<sim::format_item> items = {-12345, 3.25f, -1.5e-300, "text", 7, 1.0e300, 0.0, -0.001};
    sim::format_records(format, items);
  } catch (const sim::simulator_stop&) {
  }
  return 0;
}
