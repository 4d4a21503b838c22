// Master timing against indexed head and budget files, and the tracking
// sequence each simulation builds from the master steps.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "flowmodels/flowmodel.h"
#include "flowmodels/output_files.h"
#include "support/flow_files.h"
#include "support/log_helpers.h"

namespace {

class timed_model : public cls_flowmodel {
 public:
  explicit timed_model(bool with_workers = false) : cls_flowmodel(Json::Value(Json::objectValue)) {
    if (with_workers) start_workers(&idle_worker);
  }
  static void ignore_item(cls_flowmodel&, const binary_record_item&) {}
  static void idle_worker(flow_worker_arg* arg) { run_flow_worker(arg, &ignore_item); }

  // Master steps as a model reader makes them: SPER 1, TSTP 1..n, with the
  // given end times; the first step's length is given, the others are set
  // by the master timing.
  void add_steps(const std::vector<double>& totims, double first_delt) {
    for (double totim : totims) {
      auto step = std::make_unique<time_step_record>(1, static_cast<int>(master_time_steps.size()) + 1, totim);
      step->DELT = first_delt;
      master_time_steps.push_back(std::move(step));
    }
  }
  using cls_flowmodel::set_master_timing_from_files;
};

// Five steps of 10 time units, [0,10] to [40,50], after master timing.
std::unique_ptr<timed_model> five_step_model(bool with_workers = false) {
  auto model = std::make_unique<timed_model>(with_workers);
  model->add_steps({10, 20, 30, 40, 50}, 10);
  model->set_master_timing_from_files(nullptr, {}, false);
  return model;
}

// TSTP, start, end, length of a step of the sequence.
using step_bounds = std::array<double, 4>;

std::vector<step_bounds> queue_bounds(const cls_flowmodel& model) {
  std::vector<step_bounds> bounds;
  for (const time_step_record* step : model.time_step_queue)
    bounds.push_back({static_cast<double>(step->TSTP), step->start_time, step->TOTIM, step->DELT});
  return bounds;
}

void expect_untouched_masters(const cls_flowmodel& model) {
  ASSERT_EQ(model.master_time_steps.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(model.master_time_steps[k]->start_time, 10.0 * k);
    EXPECT_EQ(model.master_time_steps[k]->TOTIM, 10.0 * (k + 1));
    EXPECT_EQ(model.master_time_steps[k]->DELT, 10.0);
  }
}

struct tracking_case {
  const char* what;
  const char* direction;
  double end;
  double min_release;
  double max_release;
  std::vector<step_bounds> expected;
  bool warning;
};

const std::vector<tracking_case> tracking_cases = {
    {"forward, end inside step 3", "forward", 25, 0, 0, {{1, 0, 10, 10}, {2, 10, 20, 10}, {3, 20, 25, 5}}, false},
    {"forward, end beyond the model",
     "forward",
     70,
     0,
     0,
     {{1, 0, 10, 10}, {2, 10, 20, 10}, {3, 20, 30, 10}, {4, 30, 40, 10}, {5, 40, 70, 30}},
     false},
    {"forward, releases after step 2",
     "forward",
     50,
     25,
     45,
     {{3, 20, 30, 10}, {4, 30, 40, 10}, {5, 40, 50, 10}},
     false},
    {"forward, end at the end of step 3",
     "forward",
     30,
     0,
     0,
     {{1, 0, 10, 10}, {2, 10, 20, 10}, {3, 20, 30, 10}},
     false},
    {"forward, end at the start of step 3", "forward", 20, 0, 0, {{1, 0, 10, 10}, {2, 10, 20, 10}}, false},
    {"forward, release at the end of step 2",
     "forward",
     50,
     20,
     20,
     {{2, 10, 20, 10}, {3, 20, 30, 10}, {4, 30, 40, 10}, {5, 40, 50, 10}},
     false},
    {"forward, only step left is cut", "forward", 45, 42, 42, {{5, 40, 45, 5}}, false},
    {"forward, only step left is stretched", "forward", 80, 45, 45, {{5, 40, 80, 40}}, false},
    {"forward, every release after the model's end", "forward", 70, 60, 60, {}, false},
    {"forward, end before the model's start", "forward", -5, 0, 0, {}, false},
    {"backward, end inside step 2, releases in step 4",
     "backward",
     15,
     35,
     35,
     {{4, 30, 40, 10}, {3, 20, 30, 10}, {2, 15, 20, 5}},
     false},
    {"reverse is backward too",
     "reverse",
     15,
     35,
     35,
     {{4, 30, 40, 10}, {3, 20, 30, 10}, {2, 15, 20, 5}},
     false},
    {"backward, end beyond the model", "backward", 60, 45, 45, {{5, 40, 50, 10}}, true},
    {"backward, end at the model's end", "backward", 50, 45, 45, {{5, 40, 50, 10}}, false},
    {"backward, end before the model's start",
     "backward",
     -10,
     50,
     50,
     {{5, 40, 50, 10}, {4, 30, 40, 10}, {3, 20, 30, 10}, {2, 10, 20, 10}, {1, -10, 10, 20}},
     false},
    {"backward, end at the start of step 3",
     "backward",
     20,
     50,
     50,
     {{5, 40, 50, 10}, {4, 30, 40, 10}, {3, 20, 30, 10}},
     false},
    {"backward, releases in step 3", "backward", 0, 25, 25, {{3, 20, 30, 10}, {2, 10, 20, 10}, {1, 0, 10, 10}}, false},
    {"backward, every release before the model's start", "backward", 0, -5, -5, {}, false},
};

const char* const backward_warning =
    "SIMULATION_END_TIME option greater than actual end time when backward tracking. Ignoring.";

}  // namespace

TEST(TrackingSequence, TableOfCases) {
  for (const tracking_case& c : tracking_cases) {
    SCOPED_TRACE(c.what);
    auto model = five_step_model();
    double end = c.end;
    model->set_tracking_time_steps(c.direction, &end, c.min_release, c.max_release);
    EXPECT_EQ(queue_bounds(*model), c.expected);
    EXPECT_EQ(end, c.end);
    expect_untouched_masters(*model);
    if (c.warning) {
      EXPECT_EQ(model->log["Warning"]["Message"].asString(), backward_warning);
    } else {
      EXPECT_FALSE(model->log.isMember("Warning"));
    }
  }
}

TEST(TrackingSequence, LogsFirstAndLastStepOfEachCall) {
  auto model = five_step_model();
  double end = 25;
  model->set_tracking_time_steps("forward", &end, 0, 0);
  EXPECT_EQ(model->log["Tracking Stress Period - Range"]["Table"],
            parse_json(R"([["TSTP","SPER","BEGIN","TOTIM","DELT"],[1,1,0.0,10.0,10.0],[3,1,20.0,25.0,5.0]])"));

  // A second simulation appends its own block: one step, no last row; an
  // empty sequence says so.
  end = 45;
  model->set_tracking_time_steps("forward", &end, 42, 42);
  end = 70;
  model->set_tracking_time_steps("forward", &end, 60, 60);
  const Json::Value& table = model->log["Tracking Stress Period - Range"]["Table"];
  ASSERT_EQ(table.size(), 7u);
  EXPECT_EQ(table[4], parse_json(R"([5,1,40.0,45.0,5.0])"));
  EXPECT_EQ(table[5][0].asString(), "TSTP");
  EXPECT_EQ(table[6].asString(), "No time step of the flow model lies within this simulation's tracking range.");
}

// A later simulation of the same run starts from the master steps, not from
// what an earlier one cut, stretched or widened.
TEST(TrackingSequence, SecondSimulationGetsUntouchedMasterSteps) {
  for (const tracking_case& later : tracking_cases) {
    SCOPED_TRACE(later.what);
    auto fresh = five_step_model();
    double end = later.end;
    fresh->set_tracking_time_steps(later.direction, &end, later.min_release, later.max_release);

    auto model = five_step_model();
    double first_end = 25;
    model->set_tracking_time_steps("forward", &first_end, 0, 0);
    first_end = 15;
    model->set_tracking_time_steps("backward", &first_end, 35, 35);
    model->set_tracking_time_steps(later.direction, &end, later.min_release, later.max_release);
    EXPECT_EQ(queue_bounds(*model), queue_bounds(*fresh));
  }
}

// Instant capture widens the step the run is tracking; the widening stays in
// that simulation's sequence.
TEST(TrackingSequence, InstantCaptureWideningStaysWithTheSimulation) {
  auto model = five_step_model(true);
  double end = 50;
  model->set_tracking_time_steps("forward", &end, 0, 0);
  for (int k = 0; k < 5; ++k) {
    time_step_record* step = model->advance_time_step();
    ASSERT_NE(step, nullptr);
    step->TOTIM = 1e12;
  }
  EXPECT_EQ(model->advance_time_step(), nullptr);
  expect_untouched_masters(*model);

  end = 0;
  model->set_tracking_time_steps("backward", &end, 50, 50);
  time_step_record* step = model->advance_time_step();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->TSTP, 5);
  EXPECT_EQ(step->TOTIM, 50.0);
  step->start_time = -1e12;
  step->DELT = step->TOTIM + 1e12;
  expect_untouched_masters(*model);
  EXPECT_EQ(model->time_step_queue.size(), 4u);
  EXPECT_EQ(model->time_step_queue.front()->TSTP, 4);
}

// A model without time steps (no stress period) gives an empty sequence,
// which advance_time_step answers with null instead of waiting.
TEST(TrackingSequence, ModelWithoutStepsGivesAnEmptySequence) {
  timed_model model(true);
  model.set_master_timing_from_files(nullptr, {}, false);
  double end = 10;
  model.set_tracking_time_steps("forward", &end, 0, 0);
  EXPECT_TRUE(model.time_step_queue.empty());
  EXPECT_EQ(model.advance_time_step(), nullptr);
  EXPECT_FALSE(model.error_flag);
  EXPECT_EQ(model.log["Tracking Stress Period - Range"]["Table"].size(), 2u);
}

TEST(TrackingSequence, NoEndTimeRunsToTheModelsEnds) {
  auto model = five_step_model();
  model->set_tracking_time_steps("forward", nullptr, 0, 0);
  EXPECT_EQ(queue_bounds(*model).size(), 5u);
  model->set_tracking_time_steps("backward", nullptr, 50, 50);
  EXPECT_EQ(queue_bounds(*model).size(), 5u);
  EXPECT_EQ(model->time_step_queue.front()->TSTP, 5);
}

// ---------------------------------------------------------------------------
// Master timing

namespace {

flow_files::head_header head_of(int tstp, double totim) {
  flow_files::head_header h;
  h.tstp = tstp;
  h.sper = 1;
  h.pertim = totim;
  h.totim = totim;
  h.ncol = 2;
  h.nrow = 1;
  return h;
}

flow_files::budget_header budget_of(int tstp, double totim, double delt) {
  flow_files::budget_header h;
  h.tstp = tstp;
  h.sper = 1;
  h.text = "FLOW RIGHT FACE";
  h.ncol = 2;
  h.nrow = 1;
  h.nlay = -1;
  h.imeth = 1;
  h.delt = delt;
  h.pertim = totim;
  h.totim = totim;
  return h;
}

// A head file with records of the given steps (two layers each) and a
// budget file with one record of each given step, indexed.
struct timing_files {
  explicit timing_files(const std::vector<int>& head_steps, const std::vector<int>& budget_steps)
      : dir("timing") {
    flow_files::writer heads(4), budget(4);
    for (int tstp : head_steps) {
      for (int layer = 1; layer <= 2; ++layer) {
        auto h = head_of(tstp, tstp);
        h.ilay = layer;
        heads.head_record(h, {1.0, 2.0});
      }
    }
    for (int tstp : budget_steps) budget.budget_array(budget_of(tstp, tstp, 1.0), {0.5, 0.25});
    heads.save(dir.file("heads.hds"));
    budget.save(dir.file("budget.cbb"));
    head = std::make_unique<quarlen_hds_file>(dir.file("heads.hds"), "single");
    head->index_heads(0, 1);
    cbb = std::make_unique<quarlen_cbb_file>(dir.file("budget.cbb"), "single");
    cbb->index_budget(0, 1, 2);
  }
  flow_files::temp_dir dir;
  std::unique_ptr<quarlen_hds_file> head;
  std::unique_ptr<quarlen_cbb_file> cbb;
};

Json::Value numbers(Json::Value sper, Json::Value tstp, Json::Value totim = Json::Value()) {
  Json::Value v;
  v["SPER"] = sper;
  v["TSTP"] = tstp;
  if (!totim.isNull()) v["TOTIM"] = totim;
  return v;
}

}  // namespace

// A head file with records for steps 2 and 4 of a four-step period: steps 1
// and 2 use record 2, steps 3 and 4 record 4; the head items come first.
TEST(MasterTiming, MissingStepsUseTheNextRecord) {
  timing_files files({2, 4}, {1, 2, 3, 4});
  ASSERT_FALSE(files.head->error_flag);
  ASSERT_FALSE(files.cbb->error_flag);
  timed_model model;
  model.add_steps({1, 2, 3, 4}, 1);
  model.set_master_timing_from_files(files.head.get(), {files.cbb.get()}, false);
  ASSERT_FALSE(model.error_flag);

  const int head_record_of_step[] = {0, 0, 1, 1};
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const time_step_record& master = *model.master_time_steps[k];
    // Step 1 lies before the file's first head array: it has no heads of
    // its own or of an earlier step, and loading it will be refused.
    EXPECT_EQ(master.heads_missing_from, k == 0 ? &files.head->file_name : nullptr);
    ASSERT_EQ(master.items.size(), 2u);
    EXPECT_EQ(master.items[0], files.head->index[head_record_of_step[k]]->items[0]);
    EXPECT_EQ(master.items[1], files.cbb->index[k]->items[0]);
    EXPECT_EQ(master.DELT, 1.0);
    EXPECT_EQ(master.start_time, static_cast<double>(k));

    const Json::Value& row = model.log["Master Timing Info"]["Table"][static_cast<int>(k)];
    EXPECT_EQ(row["MASTER"], numbers(1, static_cast<int>(k + 1), k + 1.0));
    const int used = head_record_of_step[k] == 0 ? 2 : 4;
    EXPECT_EQ(row[files.head->base_name], numbers(1, used, static_cast<double>(used)));
    EXPECT_EQ(row[files.cbb->base_name], numbers(1, static_cast<int>(k + 1), k + 1.0));
  }
  const Json::Value& description = model.log["Master Timing Info"]["Description"];
  ASSERT_EQ(description.size(), 4u);
  EXPECT_EQ(description[0].asString(),
            "kor-VANTEXI will always loop through the stress-periods/timesteps defined in the DIS file, unless "
            "adaptive time stepping is used, in which case timesteps are determined from the CBB file.");
  EXPECT_EQ(description[1].asString(),
            "If a timestep is missing from either the HDS or CBB files, it will use the next available to fill in "
            "the gaps.");
  EXPECT_EQ(description[2].asString(),
            "The table below summarizes the entry in the HDS and CBB files used for each timestep. This table is "
            "important. All of the timesteps, regardless of how many, are reported here.");
  EXPECT_EQ(description[3].asString(),
            "If you do not like it, update the OUTPUT CONTROL package of QUARLEN, rerun it and then rerun "
            "kor-VANTEXI. See manual for more details.");
  EXPECT_FALSE(model.log["Master Timing Info"].isMember("Warning(s)"));
}

TEST(MasterTiming, LengthsFollowTheEndTimes) {
  timed_model model;
  model.add_steps({2.5, 3, 7, 7.5}, 2.5);
  model.set_master_timing_from_files(nullptr, {}, false);
  const double delt[] = {2.5, 0.5, 4, 0.5};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(model.master_time_steps[k]->DELT, delt[k]);
    EXPECT_EQ(model.master_time_steps[k]->start_time, model.master_time_steps[k]->TOTIM - delt[k]);
  }
}

TEST(MasterTiming, AfterAFilesLastRecordThatRecordServes) {
  timing_files files({1, 2}, {1, 2, 3, 4});
  timed_model model;
  model.add_steps({1, 2, 3, 4}, 1);
  model.set_master_timing_from_files(files.head.get(), {files.cbb.get()}, false);
  EXPECT_EQ(model.master_time_steps[2]->items[0], files.head->index[1]->items[0]);
  EXPECT_EQ(model.master_time_steps[3]->items[0], files.head->index[1]->items[0]);
}

TEST(MasterTiming, EmptyHeadFileAttachesNothing) {
  timing_files files({}, {1, 2});
  EXPECT_EQ(files.head->log["Warnings(s)"].asString(), "File is empty.");
  timed_model model;
  model.add_steps({1, 2}, 1);
  model.set_master_timing_from_files(files.head.get(), {files.cbb.get()}, false);
  ASSERT_FALSE(model.error_flag);
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(model.master_time_steps[k]->items.size(), 1u);
    EXPECT_EQ(model.master_time_steps[k]->items[0]->text, "FLOW RIGHT FACE");
    EXPECT_EQ(model.log["Master Timing Info"]["Table"][k][files.head->base_name], numbers("-", "-"));
  }
}

// A record of a step the model does not have is passed over with a warning;
// the records after it are still matched to their own steps.
TEST(MasterTiming, ExtraRecordIsAWarningAndDoesNotStopTheMatching) {
  timing_files files({1, 2, 3, 4}, {1, 2, 9, 3, 4});
  timed_model model;
  model.add_steps({1, 2, 3, 4}, 1);
  model.set_master_timing_from_files(files.head.get(), {files.cbb.get()}, false);
  ASSERT_FALSE(model.error_flag);
  EXPECT_EQ(model.master_time_steps[2]->items[1], files.cbb->index[3]->items[0]);
  EXPECT_EQ(model.master_time_steps[3]->items[1], files.cbb->index[4]->items[0]);
  const Json::Value& warnings = model.log["Master Timing Info"]["Warning(s)"];
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].asString(), "The file (" + files.cbb->file_name +
                                        ") holds records of time steps that the model does not have. They are not "
                                        "used: TSTP 9, SPER 1.");
}

TEST(MasterTiming, RecordsOutOfOrderAreAnError) {
  timing_files files({2, 1, 3}, {1, 2, 3});
  timed_model model;
  model.add_steps({1, 2, 3}, 1);
  model.set_master_timing_from_files(files.head.get(), {files.cbb.get()}, false);
  EXPECT_TRUE(model.error_flag);
  EXPECT_EQ(model.log["Error(s)"]["Message"].asString(),
            "The records of the file (" + files.head->file_name +
                ") are not in time order: TSTP 1, SPER 1 comes after TSTP 2, SPER 1.");
  EXPECT_EQ(model.log["Error(s)"]["Possible Action(s)"].asString(),
            "Ensure the file was written by this model's run, once, and that its time steps are those of the "
            "model's stress periods.");
}

TEST(MasterTiming, AdaptiveSteppingTakesTheStepsFromTheBudgetFile) {
  {
    timed_model model;
    model.add_steps({1, 2}, 1);
    model.set_master_timing_from_files(nullptr, {}, true);
    EXPECT_TRUE(model.error_flag);
    EXPECT_EQ(model.log["Error(s)"]["Message"].asString(),
              "Adaptive time stepping active - but there are no CBB files to process. With adaptive time stepping, "
              "CBB is required to get time.");
    EXPECT_EQ(model.log["Error(s)"]["Possible Action(s)"].asString(), "Ensure the CBB file(s) exists and was written.");
  }
  flow_files::temp_dir dir("adaptive");
  flow_files::writer budget(8);
  budget.budget_array(budget_of(1, 0.5, 0.5), {1, 2});
  budget.budget_array(budget_of(2, 1.5, 1.0), {1, 2});
  budget.budget_array(budget_of(3, 4.0, 2.5), {1, 2});
  budget.save(dir.file("adaptive.cbb"));
  quarlen_cbb_file cbb(dir.file("adaptive.cbb"), "double");
  cbb.index_budget(0, 1, 2);
  timed_model model;
  model.add_steps({10, 20}, 10);  // the discretization's steps do not count
  model.set_master_timing_from_files(nullptr, {&cbb}, true);
  ASSERT_FALSE(model.error_flag);
  ASSERT_EQ(model.master_time_steps.size(), 3u);
  const double totim[] = {0.5, 1.5, 4.0}, delt[] = {0.5, 1.0, 2.5}, start[] = {0, 0.5, 1.5};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(model.master_time_steps[k]->TSTP, static_cast<int>(k + 1));
    EXPECT_EQ(model.master_time_steps[k]->TOTIM, totim[k]);
    EXPECT_EQ(model.master_time_steps[k]->DELT, delt[k]);
    EXPECT_EQ(model.master_time_steps[k]->start_time, start[k]);
    ASSERT_EQ(model.master_time_steps[k]->items.size(), 1u);
    EXPECT_EQ(model.master_time_steps[k]->items[0], cbb.index[k]->items[0]);
  }
}

namespace {

// The warnings of the master timing about record times.
std::vector<std::string> time_warnings(const cls_flowmodel& model) {
  std::vector<std::string> found;
  for (const Json::Value& w : model.log["Master Timing Info"]["Warning(s)"])
    if (w.asString().find("differs from the end of its time step") != std::string::npos) found.push_back(w.asString());
  return found;
}

}  // namespace

// A record whose time differs from its step's end in the model by more than
// the rounding of a single-precision file is warned of, once per file, with
// the first such step; a full-form budget record carries no time.
TEST(MasterTiming, RecordTimesOffTheModelsStepsAreWarnedOf) {
  struct time_case {
    const char* name;
    std::vector<double> model_ends;  // the files end step k at k
    std::size_t warnings;
    const char* first;  // the first step named
  };
  for (const time_case& c : {time_case{"same", {1, 2, 3, 4}, 0, ""},
                             time_case{"rounding", {1.000005, 2, 3, 4}, 0, ""},
                             time_case{"step 1 off", {1.00002, 2, 3, 4}, 2, "TSTP 1, SPER 1 ends at 1 in the file "
                                                                             "but at 1.00002 in the model's"},
                             time_case{"twice as many steps", {0.5, 1, 1.5, 2}, 2, "TSTP 1, SPER 1 ends at 1 in the "
                                                                                   "file but at 0.5 in the model's"}}) {
    SCOPED_TRACE(c.name);
    timing_files files({1, 2, 3, 4}, {1, 2, 3, 4});
    timed_model model;
    model.add_steps(c.model_ends, c.model_ends[0]);
    model.set_master_timing_from_files(files.head.get(), {files.cbb.get()}, false);
    ASSERT_FALSE(model.error_flag);
    const std::vector<std::string> warnings = time_warnings(model);
    ASSERT_EQ(warnings.size(), c.warnings);
    for (const std::string& w : warnings) EXPECT_NE(w.find(c.first), std::string::npos) << w;
    if (c.warnings == 0) continue;
    EXPECT_NE(warnings[0].find("of the file (" + files.head->file_name + ")"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("of the file (" + files.cbb->file_name + ")"), std::string::npos) << warnings[1];
    const std::string count = std::string(c.name) == "step 1 off" ? "The time of 1 record(s)" : "The time of 4 record(s)";
    EXPECT_EQ(warnings[0].rfind(count, 0), 0u) << warnings[0];
  }

  // Full-form budget records hold no times (0): nothing to compare.
  flow_files::temp_dir dir("timing_full_form");
  flow_files::writer budget(4);
  for (int tstp : {1, 2}) {
    flow_files::budget_header h = budget_of(tstp, 0.0, 0.0);
    h.nlay = 1;
    h.extension = false;
    budget.budget_array(h, {0.5, 0.25});
  }
  budget.save(dir.file("full.cbb"));
  quarlen_cbb_file full(dir.file("full.cbb"), "single");
  full.index_budget(0, 1, 2);
  ASSERT_FALSE(full.error_flag);
  timed_model model;
  model.add_steps({5, 10}, 5);
  model.set_master_timing_from_files(nullptr, {&full}, false);
  EXPECT_TRUE(time_warnings(model).empty());
}

// A record of other texts alone (DRAWDOWN) gives its step no heads: the
// step is a gap of the head file, filled by the next head array whatever
// the tracking direction, and only a step before the first head array is
// left without heads.
TEST(MasterTiming, ARecordWithoutAHeadArrayIsAGapOfTheHeadFile) {
  flow_files::temp_dir dir("timing_drawdown");
  flow_files::writer heads(4);
  for (int tstp : {1, 2, 3}) {
    flow_files::head_header h = head_of(tstp, tstp);
    h.text = tstp == 2 ? "DRAWDOWN" : "HEAD";
    heads.head_record(h, {1.0, 2.0});
  }
  heads.save(dir.file("heads.hds"));
  quarlen_hds_file file(dir.file("heads.hds"), "single");
  file.index_heads(0, 1);
  ASSERT_FALSE(file.error_flag);
  timed_model model;
  model.add_steps({1, 2, 3}, 1);
  model.set_master_timing_from_files(&file, {}, false);
  ASSERT_FALSE(model.error_flag);
  ASSERT_EQ(model.master_time_steps[1]->items.size(), 1u);
  EXPECT_EQ(model.master_time_steps[1]->items[0], file.index[2]->items[0]);
  EXPECT_EQ(model.log["Master Timing Info"]["Table"][1][file.base_name], numbers(1, 3, 3.0));
  for (const auto& step : model.master_time_steps) EXPECT_EQ(step->heads_missing_from, nullptr);
}

namespace {

// Writes a record of the budget files below: a well term as the list that
// loading books (IMETH 2, one entry at node 1; a full array of a boundary
// text books nothing), any other text as an array of two values.
void write_record(flow_files::writer& budget, flow_files::budget_header h) {
  if (h.text == "WELLS") {
    h.imeth = 2;
    budget.budget_list(h, {{1, -0.5}});
  } else {
    budget.budget_array(h, {0.5, 0.25});
  }
}

// A single-precision budget file of the records of the given headers,
// indexed.
std::unique_ptr<quarlen_cbb_file> indexed_budget(const flow_files::temp_dir& dir, const std::string& name,
                                                 const std::vector<flow_files::budget_header>& records) {
  flow_files::writer budget(4);
  for (const flow_files::budget_header& h : records) write_record(budget, h);
  budget.save(dir.file(name));
  auto cbb = std::make_unique<quarlen_cbb_file>(dir.file(name), "single");
  cbb->index_budget(0, 1, 2);
  return cbb;
}

flow_files::budget_header budget_text_of(int tstp, const std::string& text) {
  flow_files::budget_header h = budget_of(tstp, tstp, 1.0);
  h.text = text;
  return h;
}

}  // namespace

// A budget file whose face flows are missing from one of its steps (a record
// cut out or renamed) is refused, naming the file, the text and the step: the
// step's particles would otherwise drift with the boundary flows alone. A
// file without any face flows (a boundary package's own file) is left alone.
TEST(MasterTiming, AStepWithoutTheFilesFaceFlowsIsAnError) {
  struct face_case {
    const char* name;
    std::vector<std::string> step3;  // the texts of step 3's records
    const char* missing;             // "" when the file is accepted
  };
  for (const face_case& c : {face_case{"complete", {"FLOW RIGHT FACE", "FLOW FRONT FACE", "WELLS"}, ""},
                             face_case{"one text missing", {"FLOW RIGHT FACE", "WELLS"}, "FLOW FRONT FACE"},
                             face_case{"renamed", {"XYZ", "FLOW FRONT FACE", "WELLS"}, "FLOW RIGHT FACE"},
                             face_case{"boundary only", {"WELLS"}, "FLOW FRONT FACE"},
                             face_case{"every step without", {}, ""}}) {
    SCOPED_TRACE(c.name);
    std::vector<flow_files::budget_header> records;
    const bool faces = !(c.step3.empty());
    for (int tstp = 1; tstp <= 4; ++tstp) {
      const std::vector<std::string> texts =
          tstp == 3 ? c.step3
                    : (faces ? std::vector<std::string>{"FLOW RIGHT FACE", "FLOW FRONT FACE", "WELLS"}
                             : std::vector<std::string>{"WELLS"});
      for (const std::string& text : texts) records.push_back(budget_text_of(tstp, text));
    }
    flow_files::temp_dir dir("timing_faces");
    const auto cbb = indexed_budget(dir, "faces.cbb", records);
    ASSERT_FALSE(cbb->error_flag);
    timed_model model;
    model.add_steps({1, 2, 3, 4}, 1);
    model.set_master_timing_from_files(nullptr, {cbb.get()}, false);
    if (std::string(c.missing).empty()) {
      EXPECT_FALSE(model.error_flag) << model.log["Error(s)"];
      continue;
    }
    ASSERT_TRUE(model.error_flag);
    EXPECT_EQ(model.log["Error(s)"]["Message"].asString(),
              "The cell-by-cell flow file (" + cbb->file_name + ") holds no " + c.missing +
                  " record for TSTP 3, SPER 1, while its other time steps do: the flows between the cells of that "
                  "step are not in the file, and its particles would move with the boundary flows alone.");
  }
}

namespace {

// A solute-mass record as a transport run writes it beside the flows: in
// full form (no compact extension, NLAY positive), IMETH 0.
flow_files::budget_header mass_record_of(int tstp, const std::string& text) {
  flow_files::budget_header h = budget_text_of(tstp, text);
  h.extension = false;
  h.nlay = 1;
  h.imeth = 0;
  return h;
}

}  // namespace

// A transport run saves its solute masses in every step whose concentrations
// the output control saves, also where it saves no flows. A step of such
// records alone (or of any records loading passes over) holds no flows: it
// is a gap of the file, filled by the file's next step with flows, and not a
// step that lost its face flows. A step with water records that lacks the
// face flows of the other steps is still refused.
TEST(MasterTiming, AStepWithoutWaterRecordsIsAGapOfTheBudgetFile) {
  struct gap_case {
    const char* name;
    std::vector<std::string> step3_masses;  // solute-mass records of step 3 (full form)
    std::vector<std::string> step3_flows;   // compact records of step 3
    int used_for_step3;                     // the record step that serves master step 3; 0: refused
  };
  for (const gap_case& c :
       {gap_case{"solute masses only", {"CNST H MASS FLUX", "  WELL MASS FLUX"}, {}, 4},
        gap_case{"network records only", {}, {"CLN STORAGE", "FLOW CLN FACE"}, 4},
        gap_case{"a channel's flow only", {}, {"STREAM FLOW OUT"}, 4},
        gap_case{"a drawdown array only", {}, {"DRAWDOWN"}, 4},
        gap_case{"masses beside complete flows", {"CNST H MASS FLUX"}, {"FLOW RIGHT FACE", "FLOW FRONT FACE", "WELLS"}, 3},
        gap_case{"masses beside a well list alone", {"CNST H MASS FLUX"}, {"WELLS"}, 0}}) {
    SCOPED_TRACE(c.name);
    flow_files::writer budget(4);
    for (int tstp = 1; tstp <= 4; ++tstp) {
      const bool gap = tstp == 3;
      for (const std::string& text :
           gap ? c.step3_flows : std::vector<std::string>{"FLOW RIGHT FACE", "FLOW FRONT FACE", "WELLS"})
        write_record(budget, budget_text_of(tstp, text));
      for (const std::string& text : gap ? c.step3_masses : std::vector<std::string>{"CNST H MASS FLUX"})
        budget.budget_array(mass_record_of(tstp, text), {0.125, 0.0625});
    }
    flow_files::temp_dir dir("timing_masses");
    budget.save(dir.file("masses.cbb"));
    quarlen_cbb_file cbb(dir.file("masses.cbb"), "single");
    cbb.index_budget(0, 1, 2);
    ASSERT_FALSE(cbb.error_flag) << cbb.log;
    ASSERT_EQ(cbb.index.size(), 4u);
    timed_model model;
    model.add_steps({1, 2, 3, 4}, 1);
    model.set_master_timing_from_files(nullptr, {&cbb}, false);
    if (c.used_for_step3 == 0) {
      ASSERT_TRUE(model.error_flag);
      EXPECT_EQ(model.log["Error(s)"]["Message"].asString(),
                "The cell-by-cell flow file (" + cbb.file_name +
                    ") holds no FLOW FRONT FACE record for TSTP 3, SPER 1, while its other time steps do: the flows "
                    "between the cells of that step are not in the file, and its particles would move with the "
                    "boundary flows alone.");
      continue;
    }
    ASSERT_FALSE(model.error_flag) << model.log["Error(s)"];
    EXPECT_FALSE(model.log["Master Timing Info"].isMember("Warning(s)")) << model.log["Master Timing Info"];
    const int used = c.used_for_step3;
    const time_step_record& step3 = *model.master_time_steps[2];
    ASSERT_EQ(step3.items.size(), cbb.index[static_cast<std::size_t>(used - 1)]->items.size());
    EXPECT_EQ(step3.items[0], cbb.index[static_cast<std::size_t>(used - 1)]->items[0]);
    EXPECT_EQ(step3.DELT, 1.0);
    EXPECT_EQ(model.log["Master Timing Info"]["Table"][2][cbb.base_name], numbers(1, used, static_cast<double>(used)));
    EXPECT_EQ(model.master_time_steps[3]->items[0], cbb.index[3]->items[0]);
  }
}

// A step of solute masses only that the model does not have is still a
// step of another model's time in the file: it is warned of like any other.
TEST(MasterTiming, AStepOfSoluteMassesTheModelLacksIsWarnedOf) {
  flow_files::writer budget(4);
  for (int tstp : {1, 9, 2}) {
    if (tstp != 9) write_record(budget, budget_text_of(tstp, "FLOW RIGHT FACE"));
    write_record(budget, mass_record_of(tstp, "CNST H MASS FLUX"));
  }
  flow_files::temp_dir dir("timing_masses_extra");
  budget.save(dir.file("extra.cbb"));
  quarlen_cbb_file cbb(dir.file("extra.cbb"), "single");
  cbb.index_budget(0, 1, 2);
  ASSERT_FALSE(cbb.error_flag) << cbb.log;
  timed_model model;
  model.add_steps({1, 2}, 1);
  model.set_master_timing_from_files(nullptr, {&cbb}, false);
  ASSERT_FALSE(model.error_flag) << model.log["Error(s)"];
  const Json::Value& warnings = model.log["Master Timing Info"]["Warning(s)"];
  ASSERT_EQ(warnings.size(), 1u) << warnings;
  EXPECT_EQ(warnings[0].asString(), "The file (" + cbb.file_name +
                                        ") holds records of time steps that the model does not have. They are not "
                                        "used: TSTP 9, SPER 1.");
  EXPECT_EQ(model.master_time_steps[1]->items[0], cbb.index[2]->items[0]);
}

// With adaptive time stepping the budget file's steps are the model's: a step
// of solute masses only is none of them, as a step the file does not hold.
TEST(MasterTiming, AdaptiveSteppingTakesNoStepFromSoluteMassesAlone) {
  flow_files::writer budget(4);
  const double totim[] = {0.5, 1.5, 4.0};
  for (int tstp = 1; tstp <= 3; ++tstp) {
    if (tstp != 2) {
      flow_files::budget_header flow = budget_of(tstp, totim[tstp - 1], 1.0);
      budget.budget_array(flow, {1, 2});
    }
    flow_files::budget_header mass = mass_record_of(tstp, "CNST H MASS FLUX");
    budget.budget_array(mass, {0.5, 0.25});
  }
  flow_files::temp_dir dir("adaptive_masses");
  budget.save(dir.file("adaptive.cbb"));
  quarlen_cbb_file cbb(dir.file("adaptive.cbb"), "single");
  cbb.index_budget(0, 1, 2);
  ASSERT_FALSE(cbb.error_flag) << cbb.log;
  ASSERT_EQ(cbb.index.size(), 3u);
  timed_model model;
  model.set_master_timing_from_files(nullptr, {&cbb}, true);
  ASSERT_FALSE(model.error_flag) << model.log["Error(s)"];
  ASSERT_EQ(model.master_time_steps.size(), 2u);
  EXPECT_EQ(model.master_time_steps[0]->TSTP, 1);
  EXPECT_EQ(model.master_time_steps[1]->TSTP, 3);
  EXPECT_EQ(model.master_time_steps[1]->TOTIM, 4.0);
  // The step spans the time of the step without flows as well.
  EXPECT_EQ(model.master_time_steps[1]->DELT, 3.5);
  EXPECT_EQ(model.master_time_steps[1]->start_time, 0.5);
  EXPECT_EQ(model.master_time_steps[1]->items[0], cbb.index[2]->items[0]);
}

// A file that ends before the model's last step serves the later steps with
// its last record, as the timing table shows; a warning names the file, its
// last step and the number of steps that reuse it. A file that reaches the
// model's last step gives no such warning.
TEST(MasterTiming, AFileEndingBeforeTheModelIsWarnedOf) {
  timing_files files({1, 2}, {1, 2, 3, 4});
  timed_model model;
  model.add_steps({1, 2, 3, 4}, 1);
  model.set_master_timing_from_files(files.head.get(), {files.cbb.get()}, false);
  ASSERT_FALSE(model.error_flag);
  const Json::Value& warnings = model.log["Master Timing Info"]["Warning(s)"];
  ASSERT_EQ(warnings.size(), 1u) << warnings;
  EXPECT_EQ(warnings[0].asString(), "The file (" + files.head->file_name +
                                        ") ends with TSTP 2, SPER 1, before the model's last time step (TSTP 4, "
                                        "SPER 1, TOTIM 4): the 2 time step(s) after it use the heads of that "
                                        "record. Check that the file is complete.");
}

// A record time that is no number is no time of the model's step: it is
// warned of like any other time that differs, and refused where the file's
// times are the model's (adaptive time stepping).
TEST(MasterTiming, ARecordTimeThatIsNoNumberIsWarnedOf) {
  flow_files::temp_dir dir("timing_nan");
  const auto cbb = indexed_budget(dir, "nan.cbb", {budget_of(1, std::nan(""), 1.0), budget_of(2, 2.0, 1.0)});
  timed_model model;
  model.add_steps({1, 2}, 1);
  model.set_master_timing_from_files(nullptr, {cbb.get()}, false);
  ASSERT_FALSE(model.error_flag);
  const std::vector<std::string> warnings = time_warnings(model);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("TSTP 1, SPER 1 ends at nan in the file but at 1 in the model's"), std::string::npos)
      << warnings[0];

  timed_model adaptive;
  adaptive.set_master_timing_from_files(nullptr, {cbb.get()}, true);
  ASSERT_TRUE(adaptive.error_flag);
  EXPECT_NE(adaptive.log["Error(s)"]["Message"].asString().find("gives TSTP 1, SPER 1 the time nan"),
            std::string::npos);
}
