// The unedited tracker examples through the variant harness: both run to
// their normal end and change no input, so that an edited variant's failure
// is the edit's.

#include <gtest/gtest.h>

#include "tracker_variant.h"

namespace {

using namespace sim_test;

TEST(TrackerVariant, BothExamplesRunAsTheyAreAndChangeNoInput) {
  for (const tracker_example example : {tracker_example::framework, tracker_example::simulator}) {
    temp_folder folder;
    const tracker_run run = run_tracker_variant(folder, example, {});
    expect_tracker_success(run);
    EXPECT_NE(run.log.find("\"Simulation(s)\""), std::string::npos) << run.log;
    EXPECT_NE(run.console.find("Normal termination of kor-VANTEXI."), std::string::npos) << run.console;
  }
}

}  // namespace
