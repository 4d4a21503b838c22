// The whole program on a JSON input. The scratch folder holds two models
// written once: the example model in "example/" and a one-row model of ten
// cells in "uniform/" (with starting locations "uniform/starts"), which the
// seed inputs name.
#include "fuzz_support.h"
#include "shell/program.h"
#include "simulator/utilities/stop.h"
#include "support/framework_files.h"
#include "support/shapefile_writer.h"

namespace {

void write_models() {
  static const bool written = [] {
    const std::string example = (fuzz::scratch() / "example").string();
    const std::string uniform = (fuzz::scratch() / "uniform").string();
    std::filesystem::create_directories(example);
    std::filesystem::create_directories(uniform);
    framework_files::write_example_model(example);
    framework_files::write_uniform_model(uniform, {});
    write_start_locations(uniform + "/starts", {{5.0, 5.0, 1, 0.0, 0.5}, {15.0, 5.0, 2, 1.0, 0.25}});
    return true;
  }();
  (void)written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_models();
  const fuzz::in_scratch_folder here;
  const std::string input = fuzz::write_file("input.json", data, size);
  kvtxi::run_environment environment;
  environment.in = &std::cin;
  environment.out = &fuzz::null_stream();
  environment.err = &fuzz::null_stream();
  environment.log_path = (fuzz::scratch() / "KVTXI.log").string();
  kvtxi::run_tracker({input}, environment);
  sim::close_all_units();
  return 0;
}
