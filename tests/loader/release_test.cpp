// Nothing of the simulator outlives a load: after a success, a detected
// failure, a stop of the simulator's input and memory exhaustion, and a
// later load in the same process gives the same model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "loader/loader_support.h"
#include "simulator/core/package_table.h"
#include "support/framework_files.h"
#include "support/instrumented_allocator_state.h"

namespace {

using loader_test::cell_summary;
using loader_test::expect_simulator_released;
using loader_test::load;
using quarlen_fixture::model;

using loader_test::bytes_of;

// Three loads in one process are compared by their cell summaries: one of a freshly written model,
// one of the same folder again, and one after a stop partway through the input. State left behind
// by an earlier load would show as a different summary or in the release check.
TEST(Release, SecondLoadAndLoadAfterAStopGiveTheSameCells) {
  framework_dir d("release_repeat");
  const auto first = load(model{});
  ASSERT_FALSE(first.model->error_flag) << first.model->log.toStyledString();
  const std::string cells = cell_summary(*first.model);
  EXPECT_EQ(cells.empty(), false);

  // Given only the section, the load reads the files the first load left in the folder, so both
  // summaries come from the same input.
  const auto second = load(quarlen_fixture::section());
  ASSERT_FALSE(second.model->error_flag);
  EXPECT_EQ(cell_summary(*second.model), cells);
  expect_simulator_released();

  // A package this version refuses stops the simulator's input midway
  // (every package of the table is built: DPT is refused for the test).
  framework_files::write_text("model.nam", bytes_of("model.nam") + "DPT 20 model.dpt\n");
  // The file exists, so the stop comes from the package type and not from a file that cannot be
  // found.
  framework_files::write_text("model.dpt", "0\n");
  {
    // The refusal list is shared by the whole process. The destructor clears it however the block
    // is left, since a DPT entry left behind would reach later loads.
    struct refuse_dpt {
      refuse_dpt() { sim::ADDED_REFUSED_PACKAGE_TYPES = {"DPT"}; }
      ~refuse_dpt() { sim::ADDED_REFUSED_PACKAGE_TYPES.clear(); }
    } refused;
    console_capture console;
    loader_test::simulator_console quiet;
    // Declared inside the block so that the half-read model is destroyed before the release check
    // below.
    cls_quarlen stopped(quarlen_fixture::section());
    try {
      stopped.read_model();
      ADD_FAILURE() << "the refused package did not stop the input";
    } catch (const sim::simulator_stop& stop) {
      EXPECT_NE(std::string(stop.what()).find("DPT"), std::string::npos) << stop.what();
    }
  }
  expect_simulator_released();
  // Writes the name file anew without the DPT row, which would otherwise still be read by the next
  // load.
  quarlen_fixture::write_model(std::filesystem::current_path(), model{});
  const auto after = load(quarlen_fixture::section());
  ASSERT_FALSE(after.model->error_flag);
  EXPECT_EQ(cell_summary(*after.model), cells);
}

// Here the failure comes back through error_flag and not as an exception, so the release after an
// ordinary return is covered too.
TEST(Release, LoadAfterADetectedFailureIsTheSame) {
  framework_dir d("release_after_failure");
  model broken;
  broken.path_type = "";
  const auto failed = load(broken);
  EXPECT_TRUE(failed.model->error_flag);
  expect_simulator_released();
  const auto good = load(model{});
  ASSERT_FALSE(good.model->error_flag) << good.model->log.toStyledString();
  const auto again = load(model{});
  EXPECT_EQ(cell_summary(*good.model), cell_summary(*again.model));
}

TEST(Release, LoadKeepsTheBytesOfEveryFileTheRunWrote) {
  framework_dir d("release_checksums");
  model m;
  // The data files are reached in two ways: notes.txt by its row in the name file, wells.out and
  // sum.out only through the FILE: entries inside the MNW1 input.
  m.extra_name_lines = {"MNW1 18 model.mnw1", "DATA 60 notes.txt"};
  m.extra_files = {{"model.mnw1", "1 50\n\nFILE:wells.out WEL1:61\nFILE:sum.out QSUM:62\n"},
                   {"wells.out", "wells of the run\n"},
                   {"sum.out", "sums of the run\n"},
                   {"notes.txt", "notes of the run\n"}};
  // Budget texts are padded on the left to 16 characters; the log is expected to give this one as
  // plain MNW.
  m.extra_budget_texts = {"             MNW"};
  quarlen_fixture::write_model(std::filesystem::current_path(), m);
  std::map<std::string, std::string> before;
  for (const char* name : {"model.hds", "model.cbb", "wells.out", "sum.out", "notes.txt", "model.nam"})
    before[name] = bytes_of(name);
  const auto loaded = load(quarlen_fixture::section());
  ASSERT_FALSE(loaded.model->error_flag) << loaded.model->log.toStyledString();
  EXPECT_EQ(loaded.model->log["Boundary_Packages"]["MNW1"]["Binary_Header"].asString(), "MNW");
  for (const auto& [name, bytes] : before) EXPECT_TRUE(bytes_of(name) == bytes) << name << " changed";
  expect_simulator_released();
}

TEST(Release, MemoryExhaustionAnywhereInTheLoadLeavesNothing) {
  framework_dir d("release_allocation");
  model m;
  m.extra_name_lines = {"WEL 16 model.wel", "GHB 17 model.ghb", "RCH 18 model.rch"};
  m.extra_files = {{"model.wel", "1 50\n"}, {"model.ghb", "1 50\n"}, {"model.rch", "1 50\n"}};
  m.extra_budget_texts = {"           WELLS", " HEAD DEP BOUNDS", "        RECHARGE"};
  const auto reference = load(m);
  ASSERT_FALSE(reference.model->error_flag) << reference.model->log.toStyledString();
  const std::string cells = cell_summary(*reference.model);

  // Count the requests of one read.
  long total = 0;
  {
    console_capture console;
    loader_test::simulator_console quiet;
    cls_quarlen counted(quarlen_fixture::section());
    // Taken after the constructor, so that only requests made by read_model count. The countdown
    // below is armed at the same point, which keeps n and total on one scale.
    const long start = allocation_count;
    counted.read_model();
    total = allocation_count - start;
  }
  ASSERT_GT(total, 100);
  int failures = 0;
  // The step spreads at most 23 failing points over the read: a total of 1000 gives a step of 44
  // and n = 0, 44, ..., 968.
  for (long n = 0; n < total; n += total / 23 + 1) {
    {
      console_capture console;
      loader_test::simulator_console quiet;
      cls_quarlen model(quarlen_fixture::section());
      fail_countdown = n;
      try {
        model.read_model();
      } catch (const std::bad_alloc&) {
        ++failures;
      } catch (...) {
        // Disarmed before rethrowing, so that reporting the unexpected exception does not run out
        // of memory itself.
        fail_countdown = -1;
        throw;
      }
      fail_countdown = -1;
    }
    expect_simulator_released();
    // Stops at the first failing point, since state left by one round would also spoil the rounds
    // after it.
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "after failing request " << n << " of " << total;
      break;
    }
  }
  EXPECT_GT(failures, 10);
  const auto next = load(quarlen_fixture::section());
  ASSERT_FALSE(next.model->error_flag);
  EXPECT_EQ(cell_summary(*next.model), cells);
}

}  // namespace
