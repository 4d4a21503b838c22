// The PCGU and XMD linear solvers against Eigen's incomplete-Cholesky
// conjugate gradient on the 7-point Laplacian of a 100 x 100 x 100 grid (Dirichlet
// boundaries: diagonal 6, neighbours -1), b = A x* for a fixed x*, x0 = 0;
// then PCGU against XMD on the first Picard and the first Newton matrix of a
// heterogeneous unconfined layer of 1000 x 1000 cells (see make_heterogeneous),
// from the start heads.
//
// Counters, side by side for every method:
//   iterations            inner iterations of the solve
//   ns_per_unknown_iter   call time / (unknowns x iterations); a PCGU call
//                         builds its preconditioner, so Eigen's is compute +
//                         solve as well
//   build_ms              preconditioner build alone (PCGU: one factorisation
//                         of the same matrix; Eigen: compute())
//   iteration_ns_per_unknown  the same as ns_per_unknown_iter without the build
//   rel_residual          |b - A x| / |b - A x0|
//   max_error             largest |x - x*|
// Eigen's tolerance and XMD's RRCTOL are the relative residual that PCGU's
// ILU0-CG reached.
// Everything runs on one thread.

#include <benchmark/benchmark.h>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "simulator_bench_model.h"

#include "simulator/core/model_state.h"
#include "simulator/driver/driver.h"
#include "simulator/solvers/pcgu.h"
#include "simulator/solvers/pcgu_kernels.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/xmd.h"
#include "simulator/solvers/xmd_state.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"
#include "support/simulator_model.h"

namespace {

// One linear system A x = b in the simulator's compressed rows (1-based IA,
// JA, diagonal first), the start x0 and, where known, the exact solution.
struct linear_system {
  int n = 0;
  std::vector<int> ia, ja;
  std::vector<double> values, b, x0, x_star;
  // Inner iteration limit of both solvers.
  int limit = 2000;
};

constexpr int side = 100;

linear_system make_laplacian() {
  linear_system p;
  p.n = side * side * side;
  p.ia.reserve(p.n + 1);
  p.ia.push_back(1);
  auto id = [](int i, int j, int k) { return (k * side + j) * side + i + 1; };
  for (int k = 0; k < side; ++k)
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        p.ja.push_back(id(i, j, k));
        p.values.push_back(6.0);
        auto add = [&](int c) {
          p.ja.push_back(c);
          p.values.push_back(-1.0);
        };
        if (k > 0) add(id(i, j, k - 1));
        if (j > 0) add(id(i, j - 1, k));
        if (i > 0) add(id(i - 1, j, k));
        if (i + 1 < side) add(id(i + 1, j, k));
        if (j + 1 < side) add(id(i, j + 1, k));
        if (k + 1 < side) add(id(i, j, k + 1));
        p.ia.push_back(static_cast<int>(p.ja.size()) + 1);
      }
  p.x_star.resize(p.n);
  for (int i = 0; i < p.n; ++i) p.x_star[i] = 1.0 + 0.5 * std::sin(0.001 * i);
  p.b.assign(p.n, 0.0);
  sim::PCGU_MATRIX_VECTOR(p.n, p.values, p.x_star, p.b, p.ia, p.ja);
  p.x0.assign(p.n, 0.0);
  return p;
}

// The heterogeneous unconfined case: the simulator benchmark's model (one
// layer of 1000 x 1000 cells of 10 m, constant heads 12 and 8 on the west
// and east columns, 100 wells of -50, recharge 1e-4), the layer convertible
// and K lognormal about 5 (geometric mean) with sigma(ln K) 2 from a fixed seed. The first
// outer iteration's matrix is taken from the simulator's own input and
// formulate routines, as the solve would receive it: Picard, or Newton with
// its terms added.
constexpr int hetero_side = 1000;

struct formulated {};  // thrown once the matrix is taken: the run ends there

linear_system make_heterogeneous(bool newton) {
  sim_test::simulator_model m = simulator_bench_model(hetero_side, hetero_side);
  // Convertible; for Newton upstream-weighted (LAYTYP 4), the layer type
  // that has Newton terms (with LAYTYP 1 the Newton matrix is the Picard one).
  m.layer_type = newton ? 4 : 1;
  if (newton) m.sms = "1.0E-4 1.0E-6 100 2000 0 1 2\n0.9 0.0001 0.0 0.0 0\nBCGS 2 0 0 1.0E-11\n";

  const auto folder = std::filesystem::temp_directory_path() / (newton ? "kvtxi_pcgu_bench_newton" : "kvtxi_pcgu_bench_picard");
  std::filesystem::create_directories(folder);
  const std::string constant_k = "CONSTANT " + sim_test::real_text(m.hk) + "\n";
  for (sim_test::written_file& f : sim_test::simulator_model_files(m)) {
    if (f.name == "bench.lpf") {
      const std::size_t at = f.content.find(constant_k);
      f.content.replace(at, constant_k.size(), "OPEN/CLOSE hk.txt 1.0 (FREE) -1\n");
    }
    std::ofstream(folder / f.name) << f.content;
  }
  {
    std::mt19937_64 engine(20261216);
    std::normal_distribution<double> ln_k(std::log(5.0), 2.0);
    std::ofstream k(folder / "hk.txt");
    char text[32];
    for (int i = 0; i < hetero_side * hetero_side; ++i) {
      std::snprintf(text, sizeof text, "%.7E%c", std::exp(ln_k(engine)), i % 10 == 9 ? '\n' : ' ');
      k << text;
    }
  }

  linear_system p;
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  sim::run_simulator_guarded([&] {
    sim::open_unit(sim::DRIVER_NAME_FILE_UNIT, "bench.nam", sim::unit_form::formatted, sim::unit_status::old_file,
                   sim::unit_action::read);
    sim::simulation_driver driver;
    driver.replace("SMS_OUTER_ITERATION", [&p] {
      // What the outer iteration does before its linear solve (no
      // backtracking, no dual porosity here).
      auto& cells = sim::global_cell_arrays;
      const auto& c = sim::global_connectivity;
      if (sim::sms_controls.NONLINMETH < 1) sim::save_matrix_coefficients();
      else sim::SMS_NEWTON_TERMS(1);
      sim::release_iteration_arrays();
      p.n = sim::global_dimensions.NEQS;
      p.ia.assign(c.IA.begin(), c.IA.end());
      p.ja.assign(c.JA.begin(), c.JA.end());
      p.values.assign(cells.MATRIX_COEFFICIENTS.begin(), cells.MATRIX_COEFFICIENTS.end());
      p.b.assign(cells.RIGHT_HAND_SIDE.begin(), cells.RIGHT_HAND_SIDE.end());
      p.x0.assign(cells.HNEW.begin(), cells.HNEW.end());
      for (int i = 0; i < p.n; ++i) {
        const int diagonal = p.ia[i] - 1;
        if (cells.IBOUND(i + 1) <= 0) {
          p.values[diagonal] = 1.0;
          for (int k = diagonal + 1; k < p.ia[i + 1] - 1; ++k) p.values[k] = 0.0;
          p.b[i] = p.x0[i];
        } else if (std::abs(p.values[diagonal]) < sim::SMS_ZERO_DIAGONAL) {
          p.values[diagonal] = 1.0;
          p.b[i] = std::max(p.b[i], 0.0) + p.x0[i];
        }
      }
      throw formulated{};
    });
    try {
      driver.run_model();
    } catch (const formulated&) {
    }
    sim::close_all_units();
  });
  std::filesystem::current_path(here);
  std::filesystem::remove_all(folder);
  // PCGU needs about 1,900 CG iterations here; a setting that needs more
  // than 5,000 is reported as not reaching the residual.
  p.limit = 5000;
  return p;
}

enum system_id { laplace = 0, picard = 1, newton = 2 };

const linear_system& problem(int id) {
  static const linear_system laplacian = make_laplacian();
  if (id == laplace) return laplacian;
  if (id == picard) {
    static const linear_system p = make_heterogeneous(false);
    return p;
  }
  static const linear_system p = make_heterogeneous(true);
  return p;
}

struct quality {
  double rel_residual = 0.0, max_error = 0.0;
};

// |b - A x| / |b - A x0|, the measure RRCTOL stops at; the largest error
// where the solution is known.
quality measure(const linear_system& p, const std::vector<double>& x) {
  std::vector<double> ax(p.n), ax0(p.n);
  sim::PCGU_MATRIX_VECTOR(p.n, p.values, x, ax, p.ia, p.ja);
  sim::PCGU_MATRIX_VECTOR(p.n, p.values, p.x0, ax0, p.ia, p.ja);
  double rr = 0.0, r0 = 0.0, err = 0.0;
  for (int i = 0; i < p.n; ++i) {
    rr += (p.b[i] - ax[i]) * (p.b[i] - ax[i]);
    r0 += (p.b[i] - ax0[i]) * (p.b[i] - ax0[i]);
    if (!p.x_star.empty()) err = std::max(err, std::abs(x[i] - p.x_star[i]));
  }
  return {std::sqrt(rr / r0), err};
}

// Installs the problem's connectivity, writes the settings line and opens it
// (unit 31) and a list file (unit 32).
void install_problem(const linear_system& p, const std::string& settings) {
  sim::reset_model_state();
  sim::global_dimensions.NEQS = sim::global_dimensions.NODES = p.n;
  sim::global_dimensions.NJA = static_cast<int>(p.ja.size());
  sim::global_connectivity.IA.allocate(p.ia.size());
  std::copy(p.ia.begin(), p.ia.end(), sim::global_connectivity.IA.begin());
  sim::global_connectivity.JA.allocate(p.ja.size());
  std::copy(p.ja.begin(), p.ja.end(), sim::global_connectivity.JA.begin());
  auto dir = std::filesystem::temp_directory_path();
  std::string in = (dir / "kvtxi_pcgu_bench.in").string();
  std::string list = (dir / "kvtxi_pcgu_bench.lst").string();
  std::ofstream(in) << settings << "\n";
  sim::close_unit(31);
  sim::close_unit(32);
  sim::open_unit(31, in, sim::unit_form::formatted, sim::unit_status::old_file,
                 sim::unit_action::read);
  sim::open_unit(32, list, sim::unit_form::formatted, sim::unit_status::replace,
                 sim::unit_action::write);
  sim::global_dimensions.LIST_UNIT = 32;
}

// Sets up the solver's state for one settings line.
void set_up(const linear_system& p, const std::string& settings) {
  install_problem(p, settings);
  int accelerator = 0;
  // Head change 1e-7 and residual 1e-5 (absolute) close the solve.
  sim::PCGU7AR(31, sim::global_dimensions.NJA, p.n, 1, 1e-7, p.limit, 0, 0, accelerator);
}

// Per system: the relative residual the reference PCGU run reached (ILU0-CG;
// ILU0-BiCGSTAB on the nonsymmetric Newton matrix).
double pcgu_reached_residual[3] = {0.0, 0.0, 0.0};

void pcgu(benchmark::State& state, int id, const std::string& settings, bool reference) {
  const linear_system& p = problem(id);
  set_up(p, settings);
  std::vector<double> values = p.values, b = p.b, x;
  int flag = 0, count = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    x = p.x0;
    auto start = std::chrono::steady_clock::now();
    sim::PCGU_SOLVE(values, b, x, p.ia, p.ja, flag, count, 32);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(x.data());
  }
  // The preconditioner build alone, on the same arrays.
  sim::pcgu_state& s = *sim::pcgu_current_state();
  auto start = std::chrono::steady_clock::now();
  sim::SPCGU_PCU(32, p.n, s.options.IPC, s.options.RELAXPCGU, values, p.ia, p.ja,
                 s.work.PRECONDITIONER_VALUES, s.work.PRECONDITIONER_ROW_START,
                 s.work.PRECONDITIONER_COLUMNS, s.work.PRECONDITIONER_FLAGS,
                 s.work.PRECONDITIONER_WORK);
  double build = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  quality q = measure(p, x);
  if (reference) pcgu_reached_residual[id] = q.rel_residual;
  state.counters["iterations"] = count;
  state.counters["converged"] = flag;
  state.counters["ns_per_unknown_iter"] = seconds * 1e9 / (double(p.n) * count);
  state.counters["build_ms"] = build * 1e3;
  state.counters["iteration_ns_per_unknown"] = (seconds - build) * 1e9 / (double(p.n) * count);
  state.counters["rel_residual"] = q.rel_residual;
  state.counters["max_error"] = q.max_error;
  sim::PCGU_DEALLOCATE();
  sim::close_unit(31);
  sim::close_unit(32);
}

template <class Preconditioner>
void eigen_cg(benchmark::State& state) {
  const linear_system& p = problem(laplace);
  using matrix = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;
  std::vector<Eigen::Triplet<double, int>> entries;
  entries.reserve(p.ja.size());
  for (int i = 0; i < p.n; ++i)
    for (int k = p.ia[i] - 1; k < p.ia[i + 1] - 1; ++k)
      entries.emplace_back(i, p.ja[k] - 1, p.values[k]);
  matrix a(p.n, p.n);
  a.setFromTriplets(entries.begin(), entries.end());
  Eigen::Map<const Eigen::VectorXd> b(p.b.data(), p.n);
  Eigen::VectorXd x;
  Eigen::ConjugateGradient<matrix, Eigen::Lower | Eigen::Upper, Preconditioner> cg;
  cg.setTolerance(pcgu_reached_residual[laplace] > 0.0 ? pcgu_reached_residual[laplace] : 1e-8);
  cg.setMaxIterations(2000);
  double seconds = 0.0, build = 0.0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    cg.compute(a);
    auto built = std::chrono::steady_clock::now();
    x = cg.solve(b);
    auto end = std::chrono::steady_clock::now();
    seconds = std::chrono::duration<double>(end - start).count();
    build = std::chrono::duration<double>(built - start).count();
    benchmark::DoNotOptimize(x.data());
  }
  std::vector<double> xs(x.data(), x.data() + p.n);
  quality q = measure(p, xs);
  state.counters["iterations"] = static_cast<double>(cg.iterations());
  state.counters["converged"] = cg.info() == Eigen::Success ? 1 : 0;
  state.counters["ns_per_unknown_iter"] = seconds * 1e9 / (double(p.n) * cg.iterations());
  state.counters["build_ms"] = build * 1e3;
  state.counters["iteration_ns_per_unknown"] =
      (seconds - build) * 1e9 / (double(p.n) * cg.iterations());
  state.counters["rel_residual"] = q.rel_residual;
  state.counters["max_error"] = q.max_error;
}

// XMD with one settings line (IACL NORDER LEVEL NORTH IREDSYS RRCTOL IDROPTOL
// EPSRN); it stops at the relative residual PCGU's ILU0-CG reached (RRCTOL,
// no change closure). setup_ms is the input with preprocessing and, for a
// level of fill, the structure; build_ms one gather and numeric
// factorisation (for a drop tolerance the first call also builds the
// structure; build_ms is then a later refactorisation).
void xmd(benchmark::State& state, int id, int iacl, int level, int reduced, int droptol) {
  const linear_system& p = problem(id);
  const std::string settings = std::to_string(iacl) + " 0 " + std::to_string(level) + " 0 " +
                               std::to_string(reduced) + " 0.0 " + std::to_string(droptol) + " 1.0E-3";
  install_problem(p, settings);
  sim::sms_controls = {};
  sim::sms_controls.LINMETH = 1;
  sim::sms_controls.ITER1 = p.limit;
  auto setup_start = std::chrono::steady_clock::now();
  sim::XMD_ALLOCATE_READ(31, 0);
  const double setup = std::chrono::duration<double>(std::chrono::steady_clock::now() - setup_start).count();
  sim::xmd_options.RRCTOL = pcgu_reached_residual[id] > 0.0 ? pcgu_reached_residual[id] : 1e-8;
  std::vector<double> values = p.values, b, x;
  int flag = 0, count = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    x = p.x0;
    b = p.b;
    auto start = std::chrono::steady_clock::now();
    sim::SMS_LINEAR_SOLVE(32, 1, flag, 1, 1, values, x, b, {}, 0.0, p.n, static_cast<int>(p.ja.size()), 1,
                          count);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(x.data());
  }
  // One gather and numeric factorisation alone.
  b = p.b;
  auto start = std::chrono::steady_clock::now();
  const std::span<double> gathered = sim::xmd_gather_matrix(values);
  sim::xmdnfctr(gathered, b, sim::global_connectivity.IA.span(), sim::xmd_factor_storage.REGROUPED_JA.span(),
                static_cast<int>(p.ja.size()), p.n, sim::xmd_options.XMD_ERROR_FLAG);
  const double build = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  quality q = measure(p, x);
  state.counters["iterations"] = count;
  state.counters["ns_per_unknown_iter"] = seconds * 1e9 / (double(p.n) * count);
  state.counters["setup_ms"] = setup * 1e3;
  state.counters["build_ms"] = build * 1e3;
  state.counters["iteration_ns_per_unknown"] = (seconds - build) * 1e9 / (double(p.n) * count);
  state.counters["rel_residual"] = q.rel_residual;
  state.counters["max_error"] = q.max_error;
  state.counters["factor_entries"] = sim::xmd_factor_storage.FACTOR_ENTRY_COUNT;
  sim::XMD_DEALLOCATE();
  sim::XMD_DEALLOCATE_WORK();
  sim::close_unit(31);
  sim::close_unit(32);
}

void pcgu_ilu0_cg(benchmark::State& s) { pcgu(s, laplace, "CG 2 0 0 1e-5", true); }
void pcgu_milu0_cg(benchmark::State& s) { pcgu(s, laplace, "CG 3 0 0 1e-5 0.97", false); }
void pcgu_ilu0_bicgstab(benchmark::State& s) { pcgu(s, laplace, "BCGS 2 0 0 1e-5", false); }
void eigen_ichol_default(benchmark::State& s) {
  eigen_cg<Eigen::IncompleteCholesky<double, Eigen::Lower>>(s);
}
void eigen_ichol_natural(benchmark::State& s) {
  eigen_cg<Eigen::IncompleteCholesky<double, Eigen::Lower, Eigen::NaturalOrdering<int>>>(s);
}

// Registered in this order: PCGU ILU0-CG runs first and sets Eigen's tolerance.
BENCHMARK(pcgu_ilu0_cg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(pcgu_milu0_cg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(pcgu_ilu0_bicgstab)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(eigen_ichol_default)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(eigen_ichol_natural)->Unit(benchmark::kMillisecond)->Iterations(3);
// XMD: CG, ORTHOMIN, BiCGSTAB x level 0, 1, 2 x reduced system off, on, then
// each with the drop tolerance 1e-3 (level 0, no reduction).
BENCHMARK_CAPTURE(xmd, cg_l0, laplace, 0, 0, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, cg_l0_reduced, laplace, 0, 0, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, cg_l1, laplace, 0, 1, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, cg_l1_reduced, laplace, 0, 1, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, cg_l2, laplace, 0, 2, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, cg_l2_reduced, laplace, 0, 2, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, cg_drop, laplace, 0, 0, 0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, orthomin_l0, laplace, 1, 0, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, orthomin_l0_reduced, laplace, 1, 0, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, orthomin_l1, laplace, 1, 1, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, orthomin_l1_reduced, laplace, 1, 1, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, orthomin_l2, laplace, 1, 2, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, orthomin_l2_reduced, laplace, 1, 2, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, orthomin_drop, laplace, 1, 0, 0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, bicgstab_l0, laplace, 2, 0, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, bicgstab_l0_reduced, laplace, 2, 0, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, bicgstab_l1, laplace, 2, 1, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, bicgstab_l1_reduced, laplace, 2, 1, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, bicgstab_l2, laplace, 2, 2, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, bicgstab_l2_reduced, laplace, 2, 2, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, bicgstab_drop, laplace, 2, 0, 0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The heterogeneous case, one call each (a solve takes seconds): the PCGU
// runs first, then XMD's accelerators (CG on the Picard matrix only) at
// level 0, 1, 2, reduced off and on, and the drop tolerance 1e-3.
const bool heterogeneous_registered = [] {
  struct pcgu_row {
    const char* name;
    const char* settings;
    bool reference;
  };
  struct system_row {
    system_id id;
    const char* name;
    std::vector<pcgu_row> pcgu_rows;
    std::vector<int> accelerators;
  };
  const std::vector<system_row> systems = {
      {picard,
       "picard",
       {{"pcgu_ilu0_cg", "CG 2 0 0 1e-5", true},
        {"pcgu_milu0_cg", "CG 3 0 0 1e-5 0.97", false},
        {"pcgu_ilu0_bicgstab", "BCGS 2 0 0 1e-5", false}},
       {0, 1, 2}},
      {newton, "newton", {{"pcgu_ilu0_bicgstab", "BCGS 2 0 0 1e-5", true}}, {1, 2}},
  };
  const char* accelerator_names[] = {"cg", "orthomin", "bicgstab"};
  for (const system_row& sys : systems) {
    for (const pcgu_row& r : sys.pcgu_rows) {
      const std::string settings = r.settings;
      const system_id id = sys.id;
      const bool reference = r.reference;
      benchmark::RegisterBenchmark((std::string(sys.name) + "/" + r.name).c_str(),
                                   [=](benchmark::State& s) { pcgu(s, id, settings, reference); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
    for (int iacl : sys.accelerators) {
      struct variant {
        std::string name;
        int level, reduced, droptol;
      };
      const std::vector<variant> variants = {{"l0", 0, 0, 0}, {"l0_reduced", 0, 1, 0}, {"l1", 1, 0, 0},
                                             {"l1_reduced", 1, 1, 0}, {"l2", 2, 0, 0}, {"l2_reduced", 2, 1, 0},
                                             {"drop", 0, 0, 1}};
      for (const variant& v : variants) {
        const system_id id = sys.id;
        benchmark::RegisterBenchmark(
            (std::string(sys.name) + "/xmd_" + accelerator_names[iacl] + "_" + v.name).c_str(),
            [=](benchmark::State& s) { xmd(s, id, iacl, v.level, v.reduced, v.droptol); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
      }
    }
  }
  return true;
}();

}  // namespace
