// XMD settings: input (from the SMS file or a preset), echo, the one-time
// structure preparation, and the release routines.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/solvers/finite_values.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/xmd.h"
#include "simulator/solvers/xmd_accelerators.h"
#include "simulator/solvers/xmd_factor.h"
#include "simulator/solvers/xmd_state.h"
#include "simulator/solvers/xmd_stop.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

constexpr int XMD_LINE_LENGTH = 200;

// Tolerances of the presets, single precision as the values read are.
constexpr float PRESET_RRCTOL = 0.0f;
constexpr float PRESET_EPSRN_COARSE = 0.001f;
constexpr float PRESET_EPSRN_FINE = 1.0e-5f;

struct xmd_preset {
  int iacl, norder, level, north, iredsys;
  float rrctol;
  int idroptol;
  float epsrn;
};

// SIMPLE, MODERATE, COMPLEX (preset codes 1 to 3). Each uses the reduced
// system.
constexpr xmd_preset XMD_PRESETS[3] = {
    {1, 0, 3, 5, 1, PRESET_RRCTOL, 0, PRESET_EPSRN_COARSE},
    {2, 0, 3, 5, 1, PRESET_RRCTOL, 1, PRESET_EPSRN_COARSE},
    {2, 1, 5, 7, 1, PRESET_RRCTOL, 1, PRESET_EPSRN_FINE},
};

// The NJA matrix values in the order of the regrouped copy, kept between
// solves so that the solve allocates nothing after the first one.
model_array<double> gathered_values;

void echo_integer(int unit, const char* label, int value) {
  write_formatted(unit, "(1X,A,I9)", {label, value});
}
void echo_real(int unit, const char* label, double value) {
  write_formatted(unit, "(1X,A,E13.6)", {label, value});
}

}  // namespace

void XMD_ALLOCATE_READ(int input_unit, int preset) {
  const int iout = global_dimensions.LIST_UNIT;
  xmd_options_record& o = xmd_options;
  xmd_factor_storage_record& f = xmd_factor_storage;

  // 1. Banner.
  write_formatted(iout, "(1X,'XMD -- LINEAR SOLUTION BY XMD PACKAGE VERSION',1X,'1.30')", {});
  write_record(iout, " INCOMPLETE FACTORISATION WITH ORTHOMIN, CONJUGATE GRADIENT OR BICGSTAB ACCELERATION");
  write_formatted(iout, "(1X,'                INPUT READ FROM UNIT',I3)", {input_unit});

  // 2, 3. Fresh settings.
  XMD_DEALLOCATE();
  XMD_DEALLOCATE_WORK();
  o.created = true;
  f.XMD_LIST_UNIT = iout;
  xmd_remember_settings_file(input_unit);
  o.XMD_PRINT_FLAG = sms_controls.IPRSMS - 1;

  // 4, 5. The settings line, or a preset.
  int iredsys_read = 0;
  if (preset == 0) {
    std::string line(XMD_LINE_LENGTH, ' ');
    READ_LINE_SKIP_COMMENTS(input_unit, iout, line);
    word_reader words{line, input_unit, iout};
    o.IACL = words.next_integer();
    o.NORDER = words.next_integer();
    o.LEVEL = words.next_integer();
    o.NORTH = words.next_integer();
    iredsys_read = words.next_integer();
    o.RRCTOL = widen(words.next_real());
    o.IDROPTOL = words.next_integer();
    o.EPSRN = widen(words.next_real());
    if (o.NORTH == 0) o.NORTH = 7;
  } else if (preset >= 1 && preset <= 3) {
    const xmd_preset& p = XMD_PRESETS[preset - 1];
    o.IACL = p.iacl;
    o.NORDER = p.norder;
    o.LEVEL = p.level;
    o.NORTH = p.north;
    iredsys_read = p.iredsys;
    o.RRCTOL = widen(p.rrctol);
    o.IDROPTOL = p.idroptol;
    o.EPSRN = widen(p.epsrn);
  } else {
    xmd_stop("XMD preset code " + std::to_string(preset) + " is not 0 to 3 (internal error)");
  }
  o.REDUCED_SYSTEM = iredsys_read == 1;
  o.IREDSYS = o.REDUCED_SYSTEM ? 1 : 0;

  // 6. The reduced system's warning.
  if (o.REDUCED_SYSTEM) {
    write_record(iout, "");
    write_formatted(iout,
                    "(5X,'*** WARNING: REDUCED SYSTEM (IREDSYS=1) SHOULD NOT',1X,"
                    "'BE USED WITH QUARLEN-ZEB. ***')",
                    {});
    write_formatted(iout, "(5X,'IREDSYS=1  REQUIRES',1X,'ASCENDING ORDER OF JA COLUMNS AND GNC CONNECTIONS')",
                    {});
  }

  // 7. Echo.
  echo_integer(iout, "ACCELERATION METHOD                    (IACL) = ", o.IACL);
  echo_integer(iout, "EQUATION ORDERING FLAG               (NORDER) = ", o.NORDER);
  echo_integer(iout, "LEVEL OF FILL                         (LEVEL) = ", o.LEVEL);
  echo_integer(iout, "MAXIMUM NUMBER OF ORTHOGONALIZATIONS  (NORTH) = ", o.NORTH);
  echo_integer(iout, "INDEX FOR USING REDUCED SYSTEM      (IREDSYS) = ", iredsys_read);
  echo_real(iout, "RESID. REDUCTION CONVERGE CRITERION  (RRCTOL) = ", o.RRCTOL);
  echo_integer(iout, "INDEX FOR USING DROP TOLERANCE     (IDROPTOL) = ", o.IDROPTOL);
  echo_real(iout, "DROP TOLERANCE VALUE                 ((EPSRN) = ", o.EPSRN);

  // Values without a meaning would leave the accelerator's solution or the
  // ordering unfilled: refuse them here, naming the file.
  if (o.IACL < 0 || o.IACL > 2)
    xmd_stop("XMD acceleration method IACL = " + std::to_string(o.IACL) +
             " is not 0 (CG), 1 (ORTHOMIN) or 2 (BiCGSTAB)");
  if (o.NORDER < 0 || o.NORDER > 2)
    xmd_stop("XMD equation ordering NORDER = " + std::to_string(o.NORDER) +
             " is not 0 (model order), 1 (reverse Cuthill-McKee) or 2 (minimum degree)");
  // NORTH is read where an accelerator uses it: ORTHOMIN's count of kept
  // directions (IACL 1, and every transport solve, which takes ORTHOMIN in
  // place of conjugate gradients) and BiCGSTAB's interval between true
  // residuals (IACL 2). Below 1 it means neither; conjugate gradients in a
  // run without transport never read it.
  const bool orthomin = o.IACL == 1 || (o.IACL == 0 && global_options.TRANSPORT_FLAG > 0);
  if ((orthomin || o.IACL == 2) && o.NORTH < 1)
    xmd_stop("XMD number of orthogonalizations NORTH = " + std::to_string(o.NORTH) +
             " must be at least 1 (0 means 7)" +
             (o.IACL == 0 ? ": the transport solves take ORTHOMIN in place of conjugate gradients" : ""));
  // ORTHOMIN keeps NORTH search directions of every equation: the table's
  // count must stay within the 32-bit counts that index it.
  const std::int64_t directions = static_cast<std::int64_t>(o.NORTH) * std::max(global_dimensions.NEQS, 0);
  if (orthomin && directions > std::numeric_limits<int>::max())
    xmd_stop("XMD number of orthogonalizations NORTH = " + std::to_string(o.NORTH) + " keeps " +
             std::to_string(directions) + " values for " + std::to_string(global_dimensions.NEQS) +
             " equations, more than " + std::to_string(std::numeric_limits<int>::max()));
  // LEVEL 0 or below creates no fill, RRCTOL 0 or below lets only the change
  // closure end an iteration, and EPSRN below 0 admits every fill entry
  // within LEVEL: each value has a meaning. Only a real that is no number
  // (or beyond single precision) has none, where it is used: RRCTOL by every
  // accelerator, EPSRN by the drop-tolerance factorisation, which admits
  // fill only with a level of fill above 0.
  if (!std::isfinite(o.RRCTOL))
    xmd_stop("XMD residual reduction criterion RRCTOL = " + value_text(o.RRCTOL) + " is not a finite number");
  if (o.IDROPTOL != 0 && o.LEVEL > 0 && !std::isfinite(o.EPSRN))
    xmd_stop("XMD drop tolerance EPSRN = " + value_text(o.EPSRN) + " is not a finite number");

  // 8, 9. Preprocessing and structure check on the private JA copy. A
  // reported error leaves arrays the factorisation would read as complete:
  // the run ends after the messages.
  global_connectivity_record& c = global_connectivity;
  const int neqs = global_dimensions.NEQS;
  const int nja = global_dimensions.NJA;
  xmdprpc(c.IA.span(), c.JA.span(), nja, neqs, o.NORDER, o.XMD_ERROR_FLAG, o.REDUCED_SYSTEM);
  if (o.XMD_ERROR_FLAG > 0)
    xmd_stop("XMD preprocessing of the matrix structure failed (error flag " +
             std::to_string(o.XMD_ERROR_FLAG) + ")");
  xmdcheck(c.IA.span(), f.REGROUPED_JA.span(), neqs, nja, o.XMD_ERROR_FLAG);
  if (o.XMD_ERROR_FLAG > 0)
    xmd_stop("XMD check of the matrix structure failed (error flag " +
             std::to_string(o.XMD_ERROR_FLAG) + ")");

  // 10. The level-of-fill structure, built once (IDROPTOL 0); the drop-
  // tolerance structure waits for the first matrix. xmdprecl stops the run
  // itself after reporting an error.
  if (o.IDROPTOL == 0) xmdprecl(c.IA.span(), f.REGROUPED_JA.span(), o.LEVEL, nja, neqs, o.XMD_ERROR_FLAG);
  o.FACTOR_STRUCTURE_DONE = false;
}

void XMD_DEALLOCATE() {
  xmd_options = xmd_options_record{};
  xmd_forget_settings_file();
}

void XMD_DEALLOCATE_WORK() {
  xmd_factor_storage = xmd_factor_storage_record{};
  gathered_values.release();
  xmd_release_factor_work();
  xmd_release_accelerator_work();
}

std::span<double> xmd_gather_matrix(std::span<const double> model_values) {
  const model_array<int>& position = xmd_factor_storage.REGROUPED_POSITION;
  const std::size_t count = position.size();
  if (gathered_values.size() != count) gathered_values.allocate(count, 0.0);
  double* out = gathered_values.data();
  const int* from = position.data();
  for (std::size_t k = 0; k < count; ++k) out[k] = model_values[static_cast<std::size_t>(from[k] - 1)];
  return gathered_values.span();
}

}  // namespace sim
