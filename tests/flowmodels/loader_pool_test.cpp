// The loader pool of the flow model: starting the workers, handing steps to
// them through the two barriers, and stopping and joining them on every
// path.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "flowmodels/flowmodel.h"

namespace {

// Workers of every counting model ended so far (a worker ends only when its
// model stops the pool).
std::atomic<int> workers_ended{0};

// A flow model whose workers count the items they load.
class counting_model : public cls_flowmodel {
 public:
  explicit counting_model(const Json::Value& section, bool fail_before_start = false) : cls_flowmodel(section) {
    if (fail_before_start) set_error("A required key is missing.", "Add it.");
    start_workers(&counting_worker);
  }

  // A step of `n` items whose texts are their numbers.
  time_step_record* add_step(int n, double totim) {
    auto step = std::make_unique<time_step_record>(1, static_cast<int>(master_time_steps.size()) + 1, totim);
    step->start_time = totim - 10.0;
    step->DELT = 10.0;
    for (int i = 0; i < n; ++i) {
      auto item = std::make_shared<binary_record_item>();
      item->text = std::to_string(i);
      step->items.push_back(item);
    }
    master_time_steps.push_back(std::move(step));
    return master_time_steps.back().get();
  }

  static void counting_worker(flow_worker_arg* arg) {
    run_flow_worker(arg, &count_item);
    ++workers_ended;
  }

  static void count_item(cls_flowmodel& model, const binary_record_item& item) {
    auto& self = static_cast<counting_model&>(model);
    const int index = std::stoi(item.text);
    ++self.loads[static_cast<std::size_t>(index)];
    {
      const std::lock_guard<std::mutex> lock(self.threads_mutex);
      self.threads.insert(std::this_thread::get_id());
    }
    if (item.text == self.failing_text) self.report_load_error("Item " + item.text + " could not be read.", "Retry.");
    if (item.text == self.throwing_text) throw std::bad_alloc();
    if (self.wait_for_company && index == 0) {
      // Holds the first item until another worker has taken a second one:
      // proves that items of one step are loaded side by side.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (self.loads[1].load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
  }

  void queue_all() { set_tracking_time_steps("forward", nullptr, -1e30, 1e30); }

  using cls_flowmodel::load_step;
  std::array<std::atomic<int>, 64> loads{};
  std::mutex threads_mutex;
  std::set<std::thread::id> threads;
  std::string failing_text = "none";
  std::string throwing_text = "none";
  bool wait_for_company = false;
};

Json::Value section_with_threads(const Json::Value& count) {
  Json::Value section(Json::objectValue);
  section["THREAD_COUNT"] = count;
  return section;
}

}  // namespace

TEST(LoaderPool, DefaultsToOneWorker) {
  const int ended_before = workers_ended;
  {
    counting_model model{Json::Value(Json::objectValue)};
    EXPECT_FALSE(model.error_flag);
    EXPECT_EQ(model.worker_threads.size(), 1u);
    model.add_step(5, 10.0);
    model.queue_all();
    ASSERT_NE(model.advance_time_step(), nullptr);
    EXPECT_EQ(model.threads.size(), 1u);
  }
  EXPECT_EQ(workers_ended - ended_before, 1);
}

// Every item of every step is loaded exactly once, whatever the number of
// workers; the queue is consumed from the front and an empty queue returns
// null at once.
TEST(LoaderPool, EveryItemLoadedOnceThroughTheBarriers) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const int ended_before = workers_ended;
    {
      counting_model model(section_with_threads(threads));
      ASSERT_FALSE(model.error_flag);
      ASSERT_EQ(model.worker_threads.size(), static_cast<std::size_t>(threads));
      model.add_step(40, 10.0);
      model.add_step(0, 20.0);  // a step without items
      model.add_step(3, 30.0);
      model.queue_all();
      ASSERT_EQ(model.time_step_queue.size(), 3u);

      time_step_record* first = model.advance_time_step();
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(first->TSTP, 1);
      EXPECT_EQ(model.time_step_queue.size(), 2u);
      for (int i = 0; i < 40; ++i) EXPECT_EQ(model.loads[i], 1) << i;

      time_step_record* empty = model.advance_time_step();
      ASSERT_NE(empty, nullptr);
      EXPECT_EQ(empty->TSTP, 2);
      for (int i = 0; i < 40; ++i) EXPECT_EQ(model.loads[i], 1) << i;

      time_step_record* third = model.advance_time_step();
      ASSERT_NE(third, nullptr);
      EXPECT_EQ(third->TSTP, 3);
      EXPECT_TRUE(model.time_step_queue.empty());
      for (int i = 0; i < 3; ++i) EXPECT_EQ(model.loads[i], 2) << i;
      for (int i = 3; i < 40; ++i) EXPECT_EQ(model.loads[i], 1) << i;

      // Nothing left: null, without waiting for the workers.
      EXPECT_EQ(model.advance_time_step(), nullptr);
      EXPECT_FALSE(model.error_flag);
    }
    EXPECT_EQ(workers_ended - ended_before, threads);
  }
}

TEST(LoaderPool, WorkersShareTheItemsOfOneStep) {
  counting_model model(section_with_threads(4));
  model.wait_for_company = true;
  model.add_step(2, 10.0);
  model.queue_all();
  ASSERT_NE(model.advance_time_step(), nullptr);
  EXPECT_EQ(model.threads.size(), 2u);
}

TEST(LoaderPool, DestroyedRightAfterConstructionJoinsEveryWorker) {
  for (int threads : {1, 4, 16}) {
    const int ended_before = workers_ended;
    delete new counting_model(section_with_threads(threads));
    EXPECT_EQ(workers_ended - ended_before, threads);
  }
}

// An error recorded after the workers started (by the model reading, say)
// does not leave them parked: the destructor still stops and joins them.
TEST(LoaderPool, DestroyedAfterAnErrorJoinsEveryWorker) {
  const int ended_before = workers_ended;
  {
    counting_model model(section_with_threads(3));
    model.error_flag = true;
    model.log["Error(s)"]["Message"] = "The model could not be read.";
  }
  EXPECT_EQ(workers_ended - ended_before, 3);
}

TEST(LoaderPool, ErrorBeforeStartStartsNoWorker) {
  const int ended_before = workers_ended;
  {
    counting_model model(section_with_threads(4), true);
    EXPECT_TRUE(model.error_flag);
    for (const std::thread& t : model.worker_threads) EXPECT_FALSE(t.joinable());
    // A step handed to a pool that never started is refused, not waited for.
    model.add_step(2, 10.0);
    model.queue_all();
    EXPECT_EQ(model.advance_time_step(), nullptr);
    EXPECT_EQ(model.log["Error(s)"]["Message"].asString(),
              "The flow model's loader threads are not running, so no time step can be loaded.");
  }
  EXPECT_EQ(workers_ended - ended_before, 0);
}

TEST(LoaderPool, InvalidThreadCountIsAnInputError) {
  struct thread_case {
    Json::Value count;
    std::string shown;
  };
  const std::vector<thread_case> cases = {
      {0, "0"}, {-2, "-2"}, {1025, "1025"}, {2.5, "2.5"}, {"4", "\"4\""}, {Json::Value(Json::arrayValue), "[]"}};
  for (const thread_case& c : cases) {
    SCOPED_TRACE(c.shown);
    const int ended_before = workers_ended;
    {
      counting_model model(section_with_threads(c.count));
      EXPECT_TRUE(model.error_flag);
      EXPECT_TRUE(model.worker_threads.empty());
      EXPECT_EQ(model.log["Error(s)"]["Message"].asString(),
                "Invalid THREAD_COUNT (" + c.shown +
                    ") in the flow model section. It must be a whole number from 1 to 1024.");
      EXPECT_EQ(model.log["Error(s)"]["Possible Action(s)"].asString(),
                "Set THREAD_COUNT to the number of threads that load the flow model's time steps, or leave it out "
                "to use one.");
    }
    EXPECT_EQ(workers_ended - ended_before, 0);
  }
  // A whole number written as a real is accepted.
  counting_model model(section_with_threads(2.0));
  EXPECT_FALSE(model.error_flag);
  EXPECT_EQ(model.worker_threads.size(), 2u);
}

TEST(LoaderPool, LoadErrorIsRecordedAndTheStepNotReturned) {
  counting_model model(section_with_threads(2));
  model.failing_text = "3";
  model.add_step(6, 10.0);
  model.add_step(2, 20.0);
  model.queue_all();
  EXPECT_EQ(model.advance_time_step(), nullptr);
  EXPECT_TRUE(model.error_flag);
  EXPECT_EQ(model.log["Error(s)"]["Message"].asString(), "Item 3 could not be read.");
  EXPECT_EQ(model.log["Error(s)"]["Possible Action(s)"].asString(), "Retry.");
  // Every item was still taken, and the pool goes on working.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(model.loads[i], 1) << i;
  EXPECT_NE(model.advance_time_step(), nullptr);
}

// An exception in a worker (memory exhaustion) reaches the caller of
// advance_time_step, and the pool still stops cleanly afterwards.
TEST(LoaderPool, ExceptionInWorkerReachesTheCaller) {
  const int ended_before = workers_ended;
  {
    counting_model model(section_with_threads(4));
    model.throwing_text = "1";
    model.add_step(8, 10.0);
    model.add_step(8, 20.0);
    model.queue_all();
    EXPECT_THROW(model.advance_time_step(), std::bad_alloc);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(model.loads[i], 1) << i;
    model.throwing_text = "none";
    EXPECT_NE(model.advance_time_step(), nullptr);
  }
  EXPECT_EQ(workers_ended - ended_before, 4);
}
