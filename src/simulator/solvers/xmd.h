#pragma once

// The XMD linear solver: settings input and release, preprocessing (row
// check, ordering, red-black reduction, structure check), the level-of-fill
// and drop-tolerance incomplete factorisations, and the three accelerators.
// State in xmd_state.h.
//
// The model's IA/JA are never changed: the preprocessing regroups a private
// copy of JA (xmd_factor_storage.REGROUPED_JA, with REGROUPED_POSITION mapping
// each copy entry to its model position). Every routine below that takes
// (a, ia, ja) works on that copy: `ja` is REGROUPED_JA and `a` holds the
// matrix values gathered into copy order (xmd_gather_matrix), so the
// factorisations and products run exactly as they would on a regrouped
// model JA. Spans are 0-based views of 1-based model arrays (element k - 1
// holds entry k).

#include <span>

namespace sim {

// Settings, input and release.
void XMD_ALLOCATE_READ(int input_unit, int preset);
void XMD_DEALLOCATE();
void XMD_DEALLOCATE_WORK();

// Preprocessing.
void xmdprpc(std::span<const int> ia, std::span<int> ja, int nja, int neqs, int norder, int& error_flag,
             bool reduced_system);
void xmdcheck(std::span<const int> ia, std::span<const int> ja, int neqs, int nja, int& error_flag);

// Copies the model's matrix values into REGROUPED_JA order (a work array of
// NJA doubles kept between solves).
std::span<double> xmd_gather_matrix(std::span<const double> model_values);

// Level-of-fill factorisation: structure (at input) and values (each solve).
void xmdprecl(std::span<const int> ia, std::span<const int> ja, int level, int nja, int neqs, int& error_flag);
void xmdnfctr(std::span<const double> a, std::span<double> b, std::span<const int> ia, std::span<const int> ja,
              int nja, int neqs, int& error_flag);
// Drop-tolerance factorisation: structure and values (first solve), values
// on the kept structure afterwards through xmdnfctr.
void xmdprecd(std::span<const double> a, std::span<double> b, double epsrn, std::span<const int> ia,
              std::span<const int> ja, int nja, int neqs, int level, int& error_flag);

// Accelerators. iterations: in, the limit; out, the count used when the
// accelerator converged (unchanged otherwise).
void xmdsolv(std::span<const double> a, std::span<const double> b, std::span<double> x, double change_closure,
             double rrctol, std::span<const int> ia, std::span<const int> ja, int nja, int neqs, int north,
             int& iterations, int iacl, int& error_flag);
void XMD_REDUCED_PRODUCT(std::span<const double> a, std::span<double> x, std::span<double> y,
                         std::span<const int> ia, std::span<const int> ja, std::span<const int> node_at_position,
                         int first_red, int black_count, int red_count);
void XMD_PRECONDITION(std::span<double> z, std::span<const double> r, std::span<const double> factor_values,
                      std::span<const int> row_start, std::span<const int> column,
                      std::span<const int> diagonal_position, int entry_count, int black_count);

}  // namespace sim
