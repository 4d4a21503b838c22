// Generator and phase timer of the simulator benchmark (simulator_bench.sh).
//
//   bench_simulator_model_generator write DIR ROWS COLS
//     writes a steady one-layer model of ROWS x COLS cells of 10 m: LPF
//     (K 5 m/day, 20 m thick), constant heads on the west and east columns,
//     100 wells, uniform recharge, SMS with PCGU (CG, ILU0); heads and
//     compact budgets saved at the end.
//   bench_simulator_model_generator phases DIR
//     runs the model in this process through the simulator's driver, with
//     every call timed, and prints the input time, the outer iterations and
//     their time, and the time of the budgets and output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "simulator/driver/driver.h"
#include "simulator/utilities/units.h"
#include "simulator_bench_model.h"
#include "support/simulator_model.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct timer {
  double seconds = 0;
  long calls = 0;
};

// Wraps every call of the table so that its time adds to `t`.
void time_table(sim::call_table& table, timer& t) {
  for (sim::call_row& r : table) {
    auto real = r.call;
    r.call = [real, &t] {
      const auto start = clock_type::now();
      real();
      t.seconds += std::chrono::duration<double>(clock_type::now() - start).count();
    };
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write" && argc == 5) {
    std::filesystem::create_directories(argv[2]);
    sim_test::write_simulator_model(simulator_bench_model(std::atoi(argv[3]), std::atoi(argv[4])), argv[2]);
    return 0;
  }
  if (mode == "phases" && argc == 3) {
    std::filesystem::current_path(argv[2]);
    const int status = sim::run_simulator_guarded([] {
      sim::open_unit(sim::DRIVER_NAME_FILE_UNIT, "bench.nam", sim::unit_form::formatted,
                     sim::unit_status::old_file, sim::unit_action::read);
      sim::simulation_driver driver;
      timer input, period, formulate, solve, output, release;
      // The input rows one by one: the slow ones are named.
      std::vector<timer> input_rows(driver.allocate_read.size());
      for (std::size_t i = 0; i < driver.allocate_read.size(); ++i) {
        sim::call_table one{driver.allocate_read[i]};
        time_table(one, input_rows[i]);
        driver.allocate_read[i].call = one.front().call;
      }
      time_table(driver.period_input, period);
      time_table(driver.advance, period);
      time_table(driver.step_start, period);
      time_table(driver.decide, output);
      time_table(driver.budget, output);
      time_table(driver.output, output);
      time_table(driver.release, release);
      // The formulate rows apart from the solver's outer iteration.
      for (sim::call_row& r : driver.formulate) {
        const bool solver = r.name == "SMS_OUTER_ITERATION";
        timer& t = solver ? solve : formulate;
        auto real = r.call;
        r.call = [real, &t, solver] {
          const auto start = clock_type::now();
          real();
          t.seconds += std::chrono::duration<double>(clock_type::now() - start).count();
          if (solver) ++t.calls;
        };
      }
      const sim::run_end end = driver.run_model();
      for (std::size_t i = 0; i < input_rows.size(); ++i) {
        input.seconds += input_rows[i].seconds;
        if (input_rows[i].seconds >= 0.05)
          std::printf("input_row_s %s %.3f\n", driver.allocate_read[i].name.c_str(), input_rows[i].seconds);
      }
      const long outer = solve.calls > 0 ? solve.calls : 1;
      std::printf("input_s %.3f\nouter_iterations %ld\nformulate_s_per_outer %.3f\nsolve_s_per_outer %.3f\n"
                  "period_and_advance_s %.3f\nbudget_output_s %.3f\nrelease_s %.3f\nend %s\n",
                  input.seconds, solve.calls, formulate.seconds / outer, solve.seconds / outer, period.seconds,
                  output.seconds, release.seconds, end == sim::run_end::normal ? "normal" : "not converged");
      sim::close_all_units();
    });
    return status;
  }
  std::fprintf(stderr, "usage: %s write DIR ROWS COLS | phases DIR\n", argv[0]);
  return 2;
}
