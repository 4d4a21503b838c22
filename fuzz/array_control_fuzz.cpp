// The array control record. Option byte: bit 0 the one-dimensional readers'
// decoding (else the layer readers'), bit 1 integer values (else real). The
// rest is the input file whose first line is the record.
#include "fuzz_support.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::input in(data, size);
  const fuzz::in_scratch_folder here;
  const std::uint8_t options = in.byte();
  const std::string name = fuzz::write_file("array.in", in.data(), in.size());
  try {
    fuzz::open_input_and_list(name, fuzz::input_unit, fuzz::list_unit);
    const auto reader = (options & 1) != 0 ? sim::array_reader_kind::one_dimensional : sim::array_reader_kind::layer;
    const auto values = (options & 2) != 0 ? sim::array_value_kind::integer : sim::array_value_kind::real;
    sim::read_array_control_record("            FUZZED ARRAY", 1, fuzz::input_unit, fuzz::list_unit, reader, values);
  } catch (const sim::simulator_stop&) {
  }
  sim::close_all_units();
  return 0;
}
