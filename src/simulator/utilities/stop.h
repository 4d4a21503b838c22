#pragma once

// How the simulator stops.
//
// The simulator never ends the process itself. `STOP_WITH_MESSAGE` (words.h)
// and the record layer's own failures (units.h) throw `simulator_stop`; it
// unwinds to the entry point that started the simulator:
//
//   - the stand-alone simulator's main catches it and returns
//     `finish_simulator_stop(stop)` (status 1);
//   - the tracker's shell catches it around the model loader, records it as a
//     run error in "KVTXI.log" and exits with status 1.
//
// `run_simulator_guarded` does the first for any callable.
//
// Before it throws, the stop has already written its records (console, list
// file), one line saying where the fault lies, the standard-error line
// saying that the simulator stopped and naming the list file, and flushed
// every open unit, so that nothing is lost even if a caller swallows the
// exception.
//
// Two kinds of stop (`stop_cause`):
//
//   - an input error: a line or value of the input. The stop names the line
//     read last (most messages name neither file nor line), or the line the
//     value came from when a check made later keeps it (stop_origin_scope);
//     standard error says "stopped on an input error".
//   - a stop of the run: a solution that broke down, a figure that is no
//     longer finite, a write that failed, memory running out. The line read
//     last has nothing to do with it and is not named; the stop names the
//     place of the run (run_phase_scope) or what its own trailer says (the
//     solver's settings, a computed figure); standard error says "stopped
//     during the run".
//
// Which one a stop is follows from the scopes alive when it is made: a
// named origin makes it an input error (a value read earlier caused it,
// even while the run solves); otherwise a run_phase_scope, a
// run_failure_scope or a trailer of the run makes it a stop of the run.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

class simulator_stop : public std::runtime_error {
 public:
  simulator_stop(const std::string& message, int status)
      : std::runtime_error(message), status_(status < 1 ? 1 : status) {}
  // The exit status the process should end with; never 0.
  int status() const { return status_; }

 private:
  int status_;
};

// Where a value was read: the file and line of a text unit (line 0 for a
// binary unit). A package that checks a value later, when other input has
// been read since, keeps it (units.h, last_read_position()) so that the stop
// names the value's own line rather than the line read last.
struct read_position {
  std::string file;  // "" when nothing was read
  int unit = 0;
  long line = 0;
};

// While one lives, a stop names `origin` (" THE VALUE WAS READ AT LINE 7 OF
// FILE ...") in place of the line read last. STOP_WITH_MESSAGE_AT (words.h)
// is the usual way to use it.
class stop_origin_scope {
 public:
  explicit stop_origin_scope(const read_position& origin);
  // The same for a position that may be unknown: a null one, or one without
  // a file, leaves the stop naming what it would name without the scope.
  explicit stop_origin_scope(const read_position* origin);
  ~stop_origin_scope();
  stop_origin_scope(const stop_origin_scope&) = delete;
  stop_origin_scope& operator=(const stop_origin_scope&) = delete;

 private:
  const read_position* previous_;
};

// Entry `number` (from 1) of positions kept per layer or per period; null
// when there is none.
inline const read_position* entry_origin(const std::vector<read_position>& origins, int number) {
  const std::size_t at = static_cast<std::size_t>(number - 1);
  return number >= 1 && at < origins.size() ? &origins[at] : nullptr;
}

// What caused a stop (see the top of this header).
enum class stop_cause { input, run };

// Builds a trailer only when a stop needs it, from the context its scope
// was given: a scope opened for every solve then costs no text.
using stop_trailer_maker = std::string (*)(const void* context);

// While one lives, a stop writes `trailer` in place of the line naming where
// the input was read last: for a stop that line would mislead (the end of
// some package file read long before), and the trailer says what the stop
// concerns instead. A trailer of `stop_cause::run` (a solve, a figure the
// solution computed) makes the stop a stop of the run wherever it is made.
class stop_trailer_scope {
 public:
  explicit stop_trailer_scope(std::string trailer, stop_cause cause = stop_cause::input);
  // The trailer is make(context), built when a stop asks for it.
  stop_trailer_scope(stop_trailer_maker make, const void* context, stop_cause cause = stop_cause::input);
  ~stop_trailer_scope();
  stop_trailer_scope(const stop_trailer_scope&) = delete;
  stop_trailer_scope& operator=(const stop_trailer_scope&) = delete;

  std::string text() const;
  stop_cause cause() const { return cause_; }

 private:
  std::string trailer_;
  stop_trailer_maker make_ = nullptr;
  const void* context_ = nullptr;
  stop_cause cause_;
  const stop_trailer_scope* previous_;
};

// While one lives, the simulator runs a time step past its input: `phase`
// ("THE SOLUTION", "THE BUDGET", "THE OUTPUT", "THE TRANSPORT SOLUTION")
// of time step `step` of stress period `period`, both read when a stop
// needs them. A stop made then without a named origin is a stop of the run:
// it writes " THE RUN STOPPED IN THE SOLUTION OF TIME STEP 3, STRESS PERIOD
// 2" (or its own trailer) in place of the line read last.
class run_phase_scope {
 public:
  run_phase_scope(const char* phase, const int& period, const int& step);
  ~run_phase_scope();
  run_phase_scope(const run_phase_scope&) = delete;
  run_phase_scope& operator=(const run_phase_scope&) = delete;

  std::string text() const;

 private:
  const char* phase_;
  const int* period_;
  const int* step_;
  const run_phase_scope* previous_;
};

// While one lives, a stop is a failure of the run whatever else is alive: a
// write that failed, memory that ran out. No input line is named, not even a
// value's origin; the place of the run (or a trailer) is, when one is known.
class run_failure_scope {
 public:
  run_failure_scope();
  ~run_failure_scope();
  run_failure_scope(const run_failure_scope&) = delete;
  run_failure_scope& operator=(const run_failure_scope&) = delete;

 private:
  bool previous_;
};

// The cause a stop made now would have.
stop_cause current_stop_cause();

// The trailer of a stop on a figure the simulator computed (a budget term,
// a head, a residual) rather than a value it read.
inline constexpr const char* COMPUTED_FIGURE_TRAILER =
    " THIS FIGURE WAS COMPUTED FROM THE INPUT AS A WHOLE, NOT READ FROM A LINE: NO INPUT LINE IS NAMED";

// The trailer of a stop on an entry the name file lacks: it names that file.
std::string name_file_trailer(const std::string& name_file);

// The unit of the simulator's list file, named in the standard-error line of
// a stop; 0 (the default) when none is known. Set by the name-file reader.
void set_list_unit(int unit);
int list_unit();

// The file whose line the last stop named as the place of the fault (a
// value's origin, or the line read last); "" when it named none (a failure
// of the run, a trailer, the place of a time step). A caller that catches
// the stop, such as the tracker's model loader, names the file with it.
std::string last_stop_file();

// The standard-error line of a stop, e.g.
// "ZEB-TRANSPORT stopped on an input error; see the list file \"a.lst\"" or
// "ZEB-TRANSPORT stopped during the run; see the list file \"a.lst\"".
std::string stop_notice(stop_cause cause);
// The same for a stop made now (current_stop_cause()).
std::string stop_notice();

// What a stop writes before it throws: `detail` (the record layer's own
// report; "" for none) in the list file, unless the caller has written it
// there already, and on the console when `detail_on_console` (each line after
// one blank); the line saying where the fault lies on the console and in the
// list file: a named origin, else a trailer, else the place of the run
// during a time step, else the line read last (units.h,
// `last_read_location`), and for a failure of the run (run_failure_scope)
// only a trailer or the place of the run; then, after a flush of every unit,
// `detail` and the notice on standard error.
void announce_stop(const std::string& detail, bool detail_in_list_file = false, bool detail_on_console = false);

// Writes a record of a stop's report; a unit that cannot take it (closed, or
// the very unit whose write failed) is passed over: the report must not fail
// in its turn.
void write_report_record(int unit, std::string_view text);

// For entry points: closes every unit and returns the exit status (>= 1).
int finish_simulator_stop(const simulator_stop& stop);

// Runs `body`; returns 0 when it returns, the stop's status when it stops.
template <class F>
int run_simulator_guarded(F&& body) {
  try {
    std::forward<F>(body)();
    return 0;
  } catch (const simulator_stop& stop) {
    return finish_simulator_stop(stop);
  }
}

}  // namespace sim
