// The boundary-package list readers. Option bytes: byte 0 bit 0 the node
// form (else layer, row, column on a 3 x 4 x 2 grid), bit 1 free format,
// bit 2 the echo; byte 1 % 5 + 1 entries. Each entry has two values, the
// auxiliary value IFACE and one work column. The rest is the input file.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "simulator/utilities/list_readers.h"
#include "simulator/utilities/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::input in(data, size);
  const fuzz::in_scratch_folder here;
  const std::uint8_t options = in.byte();
  const int entries = in.byte() % 5 + 1;
  const std::string name = fuzz::write_file("list.in", in.data(), in.size());
  constexpr int row_width = 7;
  std::vector<float> list(static_cast<std::size_t>(row_width * 5), 0.0f);
  const std::vector<std::string> auxiliary = {"IFACE"};
  const int free_format = (options & 2) != 0 ? 1 : 0;
  const int print = (options & 4) != 0 ? 1 : 0;
  try {
    fuzz::open_input_and_list(name, fuzz::input_unit, fuzz::list_unit);
    if ((options & 1) != 0) {
      sim::READ_LIST_NODE(entries, list, 1, row_width, 5, 1, fuzz::input_unit, fuzz::list_unit, "WELL NO.",
                          auxiliary, 1, 1, free_format, 24, 4, 5, print);
    } else {
      sim::READ_LIST_LAYER_ROW_COLUMN(entries, list, 1, row_width, 5, 1, fuzz::input_unit, fuzz::list_unit,
                                      "WELL NO.  LAYER   ROW   COL", auxiliary, 1, 1, free_format, 4, 3, 2, 4, 5,
                                      print);
    }
  } catch (const sim::simulator_stop&) {
  }
  sim::close_all_units();
  return 0;
}
