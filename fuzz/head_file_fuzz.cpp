// Head-save file indexing. Option byte: bit 0 unstructured, bit 1 single
// precision. The rest is the file.
#include "flowmodels/output_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::input in(data, size);
  const std::uint8_t options = in.byte();
  const std::string name = fuzz::write_file("heads.hds", in.data(), in.size());
  quarlen_hds_file file(name, (options & 2) != 0 ? "single" : "double");
  file.index_heads(options & 1, 3);
  return 0;
}
