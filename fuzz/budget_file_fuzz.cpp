// Budget-file indexing. Option bytes: byte 0 bit 0 unstructured, bits 1-7 the
// cells per layer; byte 1 bit 0 single precision; byte 2 bit 1 the
// FRAMEWORK reader (always double precision). The rest is the file.
#include <memory>

#include "flowmodels/output_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::input in(data, size);
  const std::uint8_t layout = in.byte();
  const bool single = (in.byte() & 1) != 0;
  const bool framework = (in.byte() & 2) != 0;
  const std::string name = fuzz::write_file("budget.cbb", in.data(), in.size());
  std::unique_ptr<quarlen_binary_file> file;
  if (framework) {
    file = std::make_unique<veva_cbb_file>(name);
  } else {
    file = std::make_unique<quarlen_cbb_file>(name, single ? "single" : "double");
  }
  file->index_budget(layout & 1, 3, layout >> 1);
  return 0;
}
