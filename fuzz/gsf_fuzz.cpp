// The GSF version 1.1.0 reader. Option byte % 16 + 1 is the model's cell
// count (the reader checks the file's cells against it). The rest is the file.
#include <memory>
#include <vector>

#include "cells/cell.h"
#include "cells/gsf_grid.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::input in(data, size);
  const int count = in.byte() % 16 + 1;
  const std::string name = fuzz::write_file("grid.gsf", in.data(), in.size());
  std::vector<std::unique_ptr<cls_bhlt_cell>> owned;
  std::vector<cls_cell*> cells;
  for (int node = 1; node <= count; ++node) {
    owned.push_back(std::make_unique<cls_bhlt_cell>(node, 1, 1, 1, 10.0, 0.0, 1.0, 1.0, 1.0, 0.3, 1.0, 0.0, 0.0, 0.0));
    cells.push_back(owned.back().get());
  }
  gsf_grid grid;
  double x_extent = 0.0, y_extent = 0.0;
  read_gsf_v110(grid, name, x_extent, y_extent, count, cells.data());
  return 0;
}
