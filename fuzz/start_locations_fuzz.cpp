// Starting locations from a POINT shapefile, read by a simulation's options
// over a block grid of 3 x 2 cells of 10 x 10 (x 0 to 30, y 0 to 20).
// Option byte % 3 picks the part of a valid shapefile (the seed's) that the
// rest of the input replaces: the points (.shp), their index (.shx) or the
// attribute table (.dbf).
#include <memory>

#include "fuzz_support.h"
#include "support/shapefile_writer.h"
#include "support/stepped_grid_model.h"
#include "tracking/simulation_options.h"

namespace {

const std::string& valid_base() {
  static const std::string base = [] {
    const std::string b = (fuzz::scratch() / "valid").string();
    write_start_locations(b, {{5.0, 15.0, 1, 0.0, 0.5}, {25.0, 5.0, 6, 12.0, 0.25}});
    return b;
  }();
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& valid = valid_base();
  fuzz::input in(data, size);
  const int part = in.byte() % 3;
  const char* const extensions[] = {".shp", ".shx", ".dbf"};
  const std::string base = (fuzz::scratch() / "starts").string();
  for (int k = 0; k < 3; ++k) {
    if (k == part) {
      fuzz::write_file(std::string("starts") + extensions[k], in.data(), in.size());
    } else {
      std::filesystem::copy_file(valid + extensions[k], base + extensions[k],
                                 std::filesystem::copy_options::overwrite_existing);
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
