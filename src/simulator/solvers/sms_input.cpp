// SMS input: settings, presets, echo, linear-solver input and the arrays.

#include <cstdlib>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/core/package_table.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/solvers/finite_values.h"
#include "simulator/solvers/iteration_history.h"
#include "simulator/solvers/pcgu.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/sms_hooks.h"
#include "simulator/solvers/sms_newton.h"
#include "simulator/solvers/xmd.h"
#include "simulator/solvers/xmd_state.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

constexpr int SMS_LINE_LENGTH = 200;

// The numbers are positions in PRESETS and are also handed to XMD_ALLOCATE_READ and PCGU7AR, so
// renumbering them would change what all three select.
enum sms_preset { preset_none = 0, preset_simple = 1, preset_moderate = 2, preset_complex = 3 };

// Held in single precision and widened on assignment, so a preset gives the same doubles as the
// same numbers typed in the file. There is no field for RES_LIM, which therefore stays at 0 under
// a preset.
struct preset_values {
  float theta, kappa, gamma, amomentum;
  int numtrack;
  float btol, breduc;
};

// Under-relaxation and backtracking values of the three presets.
constexpr preset_values PRESETS[4] = {
    {1.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f},     // none (not used)
    {1.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f},     // SIMPLE
    {0.9f, 1.0e-4f, 0.0f, 0.0f, 0, 0.0f, 0.0f},  // MODERATE
    {0.8f, 1.0e-4f, 0.0f, 0.0f, 20, 1.05f, 0.1f} // COMPLEX
};

void echo_real(int list_unit, const char* label, double value) {
  write_formatted(list_unit, "(1X,A,E15.6)", {label, value});
}
void echo_integer(int list_unit, const char* label, int value) {
  write_formatted(list_unit, "(1X,A,I9)", {label, value});
}

// The input file's name, for stop messages.
std::string sms_file_text(int input_unit) {
  // A unit without a known file name is described by describe_unit instead, so the stop message
  // still points at the input.
  std::string name = unit_file_name(input_unit);
  return name.empty() ? describe_unit(input_unit) : "\"" + name + "\"";
}

// A stop with its text in the list file and on the console.
[[noreturn]] void sms_input_stop(int list_unit, const std::string& text) {
  // The list file may not be open yet when a stop is raised, so the text goes there only when the
  // unit is usable; the stop itself carries it in either case.
  if (list_unit > 0 && unit_is_open(list_unit)) write_record(list_unit, blanks_then(1, text));
  STOP_WITH_MESSAGE(text);
}

// A check that fails writes an empty line and the message on the console
// (and, so that the list file shows why the run ended, there too).
[[noreturn]] void sms_count_stop(int list_unit, const std::string& text) {
  write_record(CONSOLE_UNIT, "");
  if (list_unit > 0 && unit_is_open(list_unit)) write_record(list_unit, "");
  sms_input_stop(list_unit, text);
}

// The settings of the under-relaxation line that the solution uses
// (sms.h), while the line read last is theirs.
void check_relaxation_settings(const sms_controls_record& s) {
  // The sign of NONLINMETH picks Newton or Picard and its size picks the under-relaxation scheme,
  // so 1 and -1 are checked alike. Settings that the chosen scheme does not use are left
  // unchecked.
  const int scheme = s.NONLINMETH < 0 ? -s.NONLINMETH : s.NONLINMETH;
  if (scheme == 1) {
    check_value("SMS", SMS_KAPPA, s.KAPPA, "THE UNDER-RELAXATION LINE");
    check_value("SMS", SMS_AMOMENTUM, s.AMOMENTUM, "THE UNDER-RELAXATION LINE");
  }
  if (scheme == 1 || scheme == 2) check_value("SMS", SMS_GAMMA, s.GAMMA, "THE UNDER-RELAXATION LINE");
  if (s.NUMTRACK > 0) {
    check_value("SMS", SMS_BREDUC, s.BREDUC, "THE UNDER-RELAXATION LINE");
  }
}

// Returns 1 at the first layer whose LAYCON is 4 or 5. The range test ends the search when LAYCON
// holds fewer than NLAY entries, in which case the layers looked at so far decide the answer.
int richards_layers_present() {
  const bcf_flow_properties_record& f = bcf_flow_properties;
  for (int k = 1; k <= global_dimensions.NLAY; ++k) {
    if (!f.LAYCON.in_range(k)) break;
    if (f.LAYCON(k) == 4 || f.LAYCON(k) == 5) return 1;
  }
  return 0;
}

void release_sms_arrays() {
  sms_controls_record& s = sms_controls;
  s.HEAD_PREVIOUS_ITERATE.release();
  s.ITERATION_MAX_CHANGE.release();
  s.ITERATION_MAX_CHANGE_LOCATION.release();
  s.ITERATION_CLN_MAX_CHANGE.release();
  s.ITERATION_CLN_MAX_CHANGE_NODE.release();
  s.SAVED_MATRIX_COEFFICIENTS.release();
  s.DBD_WEIGHT.release();
  s.DBD_CHANGE_HISTORY.release();
  s.DBD_LAST_CHANGE.release();
  release_newton_arrays();
}

// The state of the linear solver the current record chose.
void release_linear_solver() {
  // Reads LINMETH from the record, so it has to run before the record is reset; afterwards LINMETH
  // is 0 and the solver's state would stay allocated. The same 0 makes the call do nothing when no
  // solver was chosen.
  if (sms_controls.LINMETH == 1) {
    XMD_DEALLOCATE();
    XMD_DEALLOCATE_WORK();
  } else if (sms_controls.LINMETH == 2) {
    PCGU_DEALLOCATE();
  }
}

}  // namespace

// Reads the file strictly in sequence: option line, settings line, under-relaxation line if one is
// due, then the linear solver's input. Each step depends on the file position the one before it
// leaves, so a read added or dropped here shifts everything after it.
void SMS_ALLOCATE_READ(int input_unit) {
  const int iout = global_dimensions.LIST_UNIT;
  sms_controls_record& s = sms_controls;

  // 1. Banner.
  write_formatted(iout,
                  "(1X,/,1X,'SMS -- SPARSE MATRIX SOLVER PACKAGE, VERSION 7',', 5/2/2005',"
                  "/,9X,'INPUT READ FROM UNIT',I3)",
                  {input_unit});

  // 2. A fresh record with its defaults (also after an earlier model).
  release_linear_solver();
  release_sms_arrays();
  s = sms_controls_record{};
  s.settings_created = true;
  int preset = preset_none;

  // 3. Option line; a "PARAMETER" line is read (and its counts echoed) first.
  std::string line(SMS_LINE_LENGTH, ' ');
  READ_LINE_SKIP_COMMENTS(input_unit, iout, line);
  int parameter_count = 0, list_rows = 0;
  READ_LIST_PARAMETER_COUNT(input_unit, iout, line, parameter_count, list_rows);

  // 4. Preset word, or the line goes back to be read as the settings line.
  {
    word_reader words{line, input_unit, iout};
    const std::string option = words.next(1);
    if (option == "SIMPLE" || option == "MODERATE" || option == "COMPLEX") {
      s.SOLVER_PRESET = option;
      // The position is taken now, while the preset line is still the last one read. Without a
      // preset it is taken after the linear solver's own input instead.
      s.SOLVER_SETTINGS_ORIGIN = last_read_position();
    }
    if (option == "SIMPLE") {
      preset = preset_simple;
      write_record(iout, " SIMPLE OPTION:");
      write_record(iout, " DEFAULT SOLVER INPUT VALUES FOR FAST SOLUTIONS");
    } else if (option == "MODERATE") {
      preset = preset_moderate;
      write_record(iout, " MODERATE OPTION:");
      write_record(iout, " DEFAULT SOLVER INPUT VALUES REFLECT MODERETELY NONLINEAR MODEL");
    } else if (option == "COMPLEX") {
      preset = preset_complex;
      write_record(iout, " COMPLEX OPTION:");
      write_record(iout, " DEFAULT SOLVER INPUT VALUES REFLECT STRONGLY NONLINEAR MODEL");
    } else {
      // The line just examined is already the settings line, so the unit steps back and step 5
      // reads it again. With a preset word no step back is made and the settings are expected on
      // the following line.
      backspace_unit(input_unit);
      write_record(iout, " ALL SOLVER INPUT DATA WILL BE READ ");
      write_record(iout, "FROM THE SOLVER INPUT FILE. ");
    }
  }

  // 5. The seven settings.
  READ_LINE_SKIP_COMMENTS(input_unit, iout, line);
  {
    word_reader words{line, input_unit, iout};
    s.HCLOSE = words.next_real();
    s.HICLOSE = words.next_real();
    s.MXITER = words.next_integer();
    s.ITER1 = words.next_integer();
    s.IPRSMS = words.next_integer();
    s.NONLINMETH = words.next_integer();
    s.LINMETH = words.next_integer();
  }

  // 6. Under-relaxation and backtracking: preset, or one more line.
  if (s.NONLINMETH != 0) {
    if (preset != preset_none) {
      const preset_values& p = PRESETS[preset];
      s.THETA = widen(p.theta);
      s.KAPPA = widen(p.kappa);
      s.GAMMA = widen(p.gamma);
      s.AMOMENTUM = widen(p.amomentum);
      s.NUMTRACK = p.numtrack;
      s.BTOL = widen(p.btol);
      s.BREDUC = widen(p.breduc);
    } else {
      READ_LINE_SKIP_COMMENTS(input_unit, iout, line);
      word_reader words{line, input_unit, iout};
      s.THETA = words.next_real();
      s.KAPPA = words.next_real();
      s.GAMMA = words.next_real();
      s.AMOMENTUM = words.next_real();
      s.NUMTRACK = words.next_integer();
      // The last three values are looked for only when backtracking is on; otherwise the line may
      // end after NUMTRACK and they keep their defaults of 0.
      if (s.NUMTRACK > 0) {
        s.BTOL = words.next_real();
        s.BREDUC = words.next_real();
        s.RES_LIM = words.next_real();
      }
      // Must come before the next read, because a failed check refers to the line read last.
      // Presets skip it, as their values come from the table and not from the file.
      check_relaxation_settings(s);
    }
  }

  // 7.
  if (s.THETA < SMS_THETA_MINIMUM) s.THETA = SMS_THETA_FLOOR;

  // 8.
  global_options.RICHARDS_LAYER_FLAG = richards_layers_present();

  // 9. Echo.
  echo_real(iout, "OUTER ITERATION CONVERGENCE CRITERION (HCLOSE) = ", s.HCLOSE);
  echo_real(iout, "INNER ITERATION CONVERGENCE CRITERION (HICLOSE) = ", s.HICLOSE);
  echo_integer(iout, "MAXIMUM NUMBER OF OUTER ITERATIONS (MXITER)     = ", s.MXITER);
  echo_integer(iout, "MAXIMUM NUMBER OF INNER ITERATIONS (ITER1)      = ", s.ITER1);
  echo_integer(iout, "SOLVER PRINTOUT INDEX             (IPRSMS)      = ", s.IPRSMS);
  echo_integer(iout, "NONLINEAR ITERATION METHOD    (NONLINMETH)      = ", s.NONLINMETH);
  echo_integer(iout, "LINEAR SOLUTION METHOD           (LINMETH)      = ", s.LINMETH);
  if (s.NONLINMETH != 0) {
    echo_real(iout, "D-B-D WEIGHT REDUCTION FACTOR      (THETA)      = ", s.THETA);
    echo_real(iout, "D-B-D WEIGHT INCREASE INCREMENT    (KAPPA)      = ", s.KAPPA);
    echo_real(iout, "D-B-D PREVIOUS HISTORY FACTOR      (GAMMA)      = ", s.GAMMA);
    echo_real(iout, "MOMENTUM TERM                  (AMOMENTUM)      = ", s.AMOMENTUM);
    echo_integer(iout, "MAXIMUM NUMBER OF BACKTRACKS    (NUMTRACK)      = ", s.NUMTRACK);
    if (s.NUMTRACK != 0) {
      echo_real(iout, "BACKTRACKING TOLERANCE FACTOR       (BTOL)      = ", s.BTOL);
      echo_real(iout, "BACKTRACKING REDUCTION FACTOR     (BREDUC)      = ", s.BREDUC);
      echo_real(iout, "BACKTRACKING REIDUAL LIMIT       (RES_LIM)      = ", s.RES_LIM);
    }
  }

  // 10. Iteration counts.
  if (s.MXITER < 1) sms_count_stop(iout, "ERROR: OUTER ITERATION NUMBER MUST BE > 0.");
  if (s.ITER1 < 1) sms_count_stop(iout, "ERROR: INNER ITERATION NUMBER MUST BE > 0.");

  // 11. Linearisation.
  global_options.ISYMFLG = 1;
  if (s.NONLINMETH > 0) {
    write_list(iout, {"***Newton Linearization will be used***"});
    global_options.ISYMFLG = 0;
  } else if (s.NONLINMETH == 0) {
    write_list(iout, {"***Picard Linearization will be used***"});
  } else {
    write_list(iout, {"***Picard Linearization will be used with relaxation***"});
  }
  write_record(iout, "");

  // 12. Linear solver.
  if (s.LINMETH == 1) {
    write_list(iout, {"***XMD linear solver will be used***"});
    XMD_ALLOCATE_READ(input_unit, preset);
    // Taken directly after the solver's input, since a further read would move the position to
    // another line. Under a preset the position of the preset word, stored in step 4, is kept.
    if (preset == preset_none) s.SOLVER_SETTINGS_ORIGIN = last_read_position();
    write_record(iout, "");
    // XMD counts as symmetric for IACL 0 and as unsymmetric for any other value.
    global_options.ISYMFLG = xmd_options.IACL == 0 ? 1 : 0;
  } else if (s.LINMETH == 2) {
    write_list(iout, {"***PCGU linear solver will be used***"});
    int accelerator = 0;
    // The solver receives the outer and inner limits and the closure read above, and returns its
    // choice in accelerator. A value of 1 marks it as symmetric, any other as unsymmetric.
    PCGU7AR(input_unit, global_dimensions.NJA, global_dimensions.NEQS, s.MXITER, s.HICLOSE,
            s.ITER1, s.IPRSMS, preset, accelerator);
    if (preset == preset_none) s.SOLVER_SETTINGS_ORIGIN = last_read_position();
    write_record(iout, "");
    global_options.ISYMFLG = accelerator == 1 ? 1 : 0;
  } else {
    // LINMETH 4 (a parallel PCGU) has no solver behind it: it would solve
    // nothing and report convergence, so it is refused like any other value.
    write_list(iout, {"***Incorrect value for Linear solution method ", "specified. Check input.***"});
    write_record(iout, "");
    std::string why = "Incorrect value for Linear solution method (LINMETH = " +
                      std::to_string(s.LINMETH) + ") in SMS file " + sms_file_text(input_unit);
    if (s.LINMETH == 4) why += ": the parallel PCGU solver is not available; use PCGU (LINMETH 2)";
    sms_input_stop(iout, why);
  }

  // 13. An unsymmetric ghost-node correction needs an unsymmetric solver.
  if (global_options.GNC_UNIT != 0 && sms_package_hooks.gnc_symmetric_flag &&
      sms_package_hooks.gnc_symmetric_flag() == 0 && global_options.ISYMFLG == 1) {
    write_list(iout, {"***ISYMGNCn and ISYMFLG mismatch, unsymmetric option selected with "
                      "symmetric solver. Stopping.***"});
    STOP_WITH_MESSAGE(
        "***ISYMGNCn and ISYMFLG mismatch, unsymmetric option selected with symmetric solver. "
        "Stopping.***");
  }

  // 14. Arrays.
  const int neqs = global_dimensions.NEQS;
  const int nja = global_dimensions.NJA;
  // Turns a zero or negative dimension into an empty array; cast directly, -1 would become a huge
  // unsigned size.
  const auto count = [](int n) { return static_cast<std::size_t>(n > 0 ? n : 0); };
  s.HEAD_PREVIOUS_ITERATE.allocate(count(neqs), 0.0);
  // The iteration history: MXITER entries, or fewer for a large MXITER
  // (iteration_history.h).
  const std::size_t history = first_history_length(s.MXITER);
  s.ITERATION_MAX_CHANGE.allocate(history, 0.0);
  // Three integers per iteration, so its length must stay three times that of the other history
  // arrays, here and when they grow.
  s.ITERATION_MAX_CHANGE_LOCATION.allocate(3 * history, 0);
  s.ITERATION_CLN_MAX_CHANGE.allocate(history, 0.0);
  s.ITERATION_CLN_MAX_CHANGE_NODE.allocate(history, 0);
  s.SAVED_MATRIX_COEFFICIENTS.allocate(count(nja), 0.0);
  // Both signs of scheme 1 need the per-node arrays, Newton as well as Picard. For any other
  // scheme they stay empty, so code that uses them must test NONLINMETH first.
  if (std::abs(s.NONLINMETH) == 1) {
    s.DBD_WEIGHT.allocate(count(neqs), 0.0);
    s.DBD_CHANGE_HISTORY.allocate(count(neqs), 0.0);
    s.DBD_LAST_CHANGE.allocate(count(neqs), 0.0);
  }
}

void SMS_DEALLOCATE() {
  sms_controls_record& s = sms_controls;
  release_sms_arrays();
  // The flag keeps this away from a solver that was never set up through this package. Resetting
  // the record afterwards clears both the flag and LINMETH, which is why a second call finds
  // nothing to release.
  if (s.settings_created) release_linear_solver();
  s = sms_controls_record{};
}

void sms_grow_iteration_history(int iterations) {
  sms_controls_record& s = sms_controls;
  // The size of ITERATION_MAX_CHANGE stands for all four arrays, so they must be allocated and
  // grown together. A new length of 100 gives 100 entries in three of them and 300 in the location
  // array.
  const std::size_t length = grown_history_length(s.ITERATION_MAX_CHANGE.size(), iterations);
  grow_history(s.ITERATION_MAX_CHANGE, 1, length);
  grow_history(s.ITERATION_MAX_CHANGE_LOCATION, 3, length);
  grow_history(s.ITERATION_CLN_MAX_CHANGE, 1, length);
  grow_history(s.ITERATION_CLN_MAX_CHANGE_NODE, 1, length);
}

}  // namespace sim
