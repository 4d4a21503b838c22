// Starting locations from a POINT shapefile, read by a simulation's options
// over a block grid of 3 x 2 cells of 10 x 10 (x 0 to 30, y 0 to 20).
// Option byte % 3 picks the part of a valid shapefile (the seed's) that the
// rest of the input replaces: the points (.shp), their index (.shx) or the
// attribute table (.dbf).
#include <array>
#include <fstream>
#include <iterator>
#include <memory>

#include "fuzz_support.h"
#include "support/shapefile_writer.h"
#include "support/stepped_grid_model.h"
#include "tracking/simulation_options.h"

namespace {

// The three parts of the valid shapefile, written once and kept in memory:
// each input writes them afresh (a file copy can be interrupted by the
// fuzzer's own timer signal, which is no finding of the reader).
const std::array<std::string, 3>& valid_parts() {
  static const std::array<std::string, 3> parts = [] {
    const std::string b = (fuzz::scratch() / "valid").string();
    write_start_locations(b, {{5.0, 15.0, 1, 0.0, 0.5}, {25.0, 5.0, 6, 12.0, 0.25}});
    std::array<std::string, 3> texts;
    const char* const extensions[] = {".shp", ".shx", ".dbf"};
    for (int k = 0; k < 3; ++k) {
      std::ifstream file(b + extensions[k], std::ios::binary);
      texts[static_cast<std::size_t>(k)].assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return texts;
  }();
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::array<std::string, 3>& valid = valid_parts();
  fuzz::input in(data, size);
  const int part = in.byte() % 3;
  const char* const extensions[] = {".shp", ".shx", ".dbf"};
  const std::string base = (fuzz::scratch() / "starts").string();
  for (int k = 0; k < 3; ++k) {
    if (k == part) {
      fuzz::write_file(std::string("starts") + extensions[k], in.data(), in.size());
    } else {
      fuzz::write_file(std::string("starts") + extensions[k], valid[static_cast<std::size_t>(k)]);
    }
  }
  stepped_grid_model model(grid_flow_model::layout{.ncol = 3, .nrow = 2, .dx = 10.0, .dy = 10.0, .dz = 5.0, .top = 5.0},
                           nullptr, {10.0, 20.0, 30.0});
  Json::Value section;
  section["NAME"] = "fuzz";
  section["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["FILE_NAME"] = base + ".shp";
  section["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["CELLID_ATTR"] = "CELLID";
  section["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["TIME_ATTR"] = "TIME";
  section["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["ZLOC_ATTR"] = "ZLOC";
  simulation_record record;
  record.read_options(section, &model);
  return 0;
}
