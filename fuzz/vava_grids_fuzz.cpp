// The value-grid readers of VAVA models. Option bytes: byte 0 bit 0 a
// property grid (clear) or an event's head grid (set), bit 1 the head grid's
// ".grd" form (checked for values, then read); bytes 1 and 2 give NCOLS and NROWS (% 8 + 1). The rest is the
// file.
#include <sstream>
#include <vector>

#include "flowmodels/vava_grid_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::input in(data, size);
  const std::uint8_t options = in.byte();
  const std::size_t ncols = in.byte() % 8 + 1;
  const std::size_t nrows = in.byte() % 8 + 1;
  std::vector<double> values;
  if ((options & 1) == 0) {
    const std::string name = fuzz::write_file("property.txt", in.data(), in.size());
    read_property_grid(name, ncols, nrows, grid_row_order::last_row_first, values);
  } else {
    const head_grid_form form = head_grid_form_of((options & 2) != 0 ? "event.GRD" : "event.asc");
    std::istringstream file(in.rest());
    // The master timing's check first, as a run makes it; it must leave the
    // stream at its start for the load.
    head_grid_problem(file, form);
    if (header_lines_problem(file, form.header_lines).empty()) read_grid_numbers(file, ncols * nrows, values);
  }
  return 0;
}
