// The PCGU and XMD linear solvers against Eigen's incomplete-Cholesky
// conjugate gradient on the 7-point Laplacian of a 100 x 100 x 100 grid (Dirichlet
// boundaries: diagonal 6, neighbours -1), b = A x* for a fixed x*, x0 = 0.
//
// Counters, side by side for every method:
//   iterations            inner iterations of the solve
//   ns_per_unknown_iter   call time / (unknowns x iterations); a PCGU call
//                         builds its preconditioner, so Eigen's is compute +
//                         solve as well
//   build_ms              preconditioner build alone (PCGU: one factorisation
//                         of the same matrix; Eigen: compute())
//   iteration_ns_per_unknown  the same as ns_per_unknown_iter without the build
//   rel_residual          |b - A x| / |b|
//   max_error             largest |x - x*|
// Eigen's tolerance and XMD's RRCTOL are the relative residual that PCGU's
// ILU0-CG reached.
// Everything runs on one thread.

#include <benchmark/benchmark.h>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/solvers/pcgu.h"
#include "simulator/solvers/pcgu_kernels.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/xmd.h"
#include "simulator/solvers/xmd_state.h"
#include "simulator/utilities/units.h"

namespace {

constexpr int side = 100;

struct laplacian {
  int n = side * side * side;
  std::vector<int> ia, ja;
  std::vector<double> values, x_star, b;
  laplacian() {
    ia.reserve(n + 1);
    ia.push_back(1);
    auto id = [](int i, int j, int k) { return (k * side + j) * side + i + 1; };
    for (int k = 0; k < side; ++k)
      for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
          ja.push_back(id(i, j, k));
          values.push_back(6.0);
          auto add = [&](int c) {
            ja.push_back(c);
            values.push_back(-1.0);
          };
          if (k > 0) add(id(i, j, k - 1));
          if (j > 0) add(id(i, j - 1, k));
          if (i > 0) add(id(i - 1, j, k));
          if (i + 1 < side) add(id(i + 1, j, k));
          if (j + 1 < side) add(id(i, j + 1, k));
          if (k + 1 < side) add(id(i, j, k + 1));
          ia.push_back(static_cast<int>(ja.size()) + 1);
        }
    x_star.resize(n);
    for (int i = 0; i < n; ++i) x_star[i] = 1.0 + 0.5 * std::sin(0.001 * i);
    b.assign(n, 0.0);
    sim::PCGU_MATRIX_VECTOR(n, values, x_star, b, ia, ja);
  }
};

const laplacian& problem() {
  static const laplacian p;
  return p;
}

struct quality {
  double rel_residual = 0.0, max_error = 0.0;
};

quality measure(const std::vector<double>& x) {
  const laplacian& p = problem();
  std::vector<double> ax(p.n);
  sim::PCGU_MATRIX_VECTOR(p.n, p.values, x, ax, p.ia, p.ja);
  double rr = 0.0, bb = 0.0, err = 0.0;
  for (int i = 0; i < p.n; ++i) {
    rr += (p.b[i] - ax[i]) * (p.b[i] - ax[i]);
    bb += p.b[i] * p.b[i];
    err = std::max(err, std::abs(x[i] - p.x_star[i]));
  }
  return {std::sqrt(rr / bb), err};
}

// Installs the problem's connectivity, writes the settings line and opens it
// (unit 31) and a list file (unit 32).
void install_problem(const std::string& settings) {
  const laplacian& p = problem();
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
void set_up(const std::string& settings) {
  const laplacian& p = problem();
  install_problem(settings);
  int accelerator = 0;
  // Head change 1e-7 and residual 1e-5 (absolute) close the solve.
  sim::PCGU7AR(31, sim::global_dimensions.NJA, p.n, 1, 1e-7, 2000, 0, 0, accelerator);
}

double pcgu_reached_residual = 0.0;

void pcgu(benchmark::State& state, const std::string& settings) {
  const laplacian& p = problem();
  set_up(settings);
  std::vector<double> values = p.values, b = p.b, x;
  int flag = 0, count = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    x.assign(p.n, 0.0);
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
  quality q = measure(x);
  if (settings.rfind("CG 2 ", 0) == 0) pcgu_reached_residual = q.rel_residual;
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
  const laplacian& p = problem();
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
  cg.setTolerance(pcgu_reached_residual > 0.0 ? pcgu_reached_residual : 1e-8);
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
  quality q = measure(xs);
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
void xmd(benchmark::State& state, int iacl, int level, int reduced, int droptol) {
  const laplacian& p = problem();
  const std::string settings = std::to_string(iacl) + " 0 " + std::to_string(level) + " 0 " +
                               std::to_string(reduced) + " 0.0 " + std::to_string(droptol) + " 1.0E-3";
  install_problem(settings);
  sim::sms_controls = {};
  sim::sms_controls.LINMETH = 1;
  sim::sms_controls.ITER1 = 2000;
  auto setup_start = std::chrono::steady_clock::now();
  sim::XMD_ALLOCATE_READ(31, 0);
  const double setup = std::chrono::duration<double>(std::chrono::steady_clock::now() - setup_start).count();
  sim::xmd_options.RRCTOL = pcgu_reached_residual > 0.0 ? pcgu_reached_residual : 1e-8;
  std::vector<double> values = p.values, b, x;
  int flag = 0, count = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    x.assign(p.n, 0.0);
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
  quality q = measure(x);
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

void pcgu_ilu0_cg(benchmark::State& s) { pcgu(s, "CG 2 0 0 1e-5"); }
void pcgu_milu0_cg(benchmark::State& s) { pcgu(s, "CG 3 0 0 1e-5 0.97"); }
void pcgu_ilu0_bicgstab(benchmark::State& s) { pcgu(s, "BCGS 2 0 0 1e-5"); }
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
BENCHMARK_CAPTURE(xmd, cg_l0, 0, 0, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, cg_l0_reduced, 0, 0, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, cg_l1, 0, 1, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, cg_l1_reduced, 0, 1, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, cg_l2, 0, 2, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, cg_l2_reduced, 0, 2, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, cg_drop, 0, 0, 0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, orthomin_l0, 1, 0, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, orthomin_l0_reduced, 1, 0, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, orthomin_l1, 1, 1, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, orthomin_l1_reduced, 1, 1, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, orthomin_l2, 1, 2, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, orthomin_l2_reduced, 1, 2, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, orthomin_drop, 1, 0, 0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, bicgstab_l0, 2, 0, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, bicgstab_l0_reduced, 2, 0, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, bicgstab_l1, 2, 1, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, bicgstab_l1_reduced, 2, 1, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, bicgstab_l2, 2, 2, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, bicgstab_l2_reduced, 2, 2, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(xmd, bicgstab_drop, 2, 0, 0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
