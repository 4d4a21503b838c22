// The input-array readers. Option bytes: byte 0 % 6 picks the real, integer
// or double reader of a layer (0-2) or of one dimension (3-5); bytes 1 and 2
// give rows and columns (% 6 + 1; one dimension reads rows x columns
// values). The rest is the input file: control record and values.
#include <vector>

#include "fuzz_support.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::input in(data, size);
  const fuzz::in_scratch_folder here;
  const int reader = in.byte() % 6;
  const int rows = in.byte() % 6 + 1;
  const int columns = in.byte() % 6 + 1;
  const std::string name = fuzz::write_file("array.in", in.data(), in.size());
  const std::size_t count = static_cast<std::size_t>(rows * columns);
  std::vector<float> reals(count, 0.0f);
  std::vector<std::int32_t> integers(count, 0);
  std::vector<double> doubles(count, 0.0);
  const char* const array_name = "            FUZZED ARRAY";
  try {
    fuzz::open_input_and_list(name, fuzz::input_unit, fuzz::list_unit);
    switch (reader) {
      case 0: sim::READ_ARRAY_REAL_LAYER(reals, array_name, rows, columns, 1, fuzz::input_unit, fuzz::list_unit); break;
      case 1: sim::READ_ARRAY_INTEGER_LAYER(integers, array_name, rows, columns, 1, fuzz::input_unit, fuzz::list_unit); break;
      case 2: sim::READ_ARRAY_DOUBLE_LAYER(doubles, array_name, rows, columns, 1, fuzz::input_unit, fuzz::list_unit); break;
      case 3: sim::READ_ARRAY_REAL_1D(reals, array_name, rows * columns, 1, fuzz::input_unit, fuzz::list_unit); break;
      case 4: sim::READ_ARRAY_INTEGER_1D(integers, array_name, rows * columns, 1, fuzz::input_unit, fuzz::list_unit); break;
      default: sim::READ_ARRAY_DOUBLE_1D(doubles, array_name, rows * columns, 1, fuzz::input_unit, fuzz::list_unit); break;
    }
  } catch (const sim::simulator_stop&) {
  }
  sim::close_all_units();
  return 0;
}
