#pragma once

// How the simulator stops on a fatal input error.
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
// file), the line naming the file and line the simulator read last (most
// messages name neither), the standard-error line saying that the simulator
// stopped and naming the list file, and flushed every open unit, so that
// nothing is lost even if a caller swallows the exception.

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

// While one lives, a stop writes `trailer` in place of the line naming where
// the input was read last: for a stop that line would mislead (the end of
// some package file read long before), and the trailer says what the stop
// concerns instead.
class stop_trailer_scope {
 public:
  explicit stop_trailer_scope(std::string trailer);
  ~stop_trailer_scope();
  stop_trailer_scope(const stop_trailer_scope&) = delete;
  stop_trailer_scope& operator=(const stop_trailer_scope&) = delete;

 private:
  std::string trailer_;
  const std::string* previous_;
};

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

// The standard-error line of a stop, e.g.
// "ZEB-TRANSPORT stopped on an input error; see the list file \"a.lst\"".
std::string stop_notice();

// What a stop writes before it throws: `detail` (the record layer's own
// report; "" for none) in the list file, unless the caller has written it
// there already, and on the console when `detail_on_console` (each line after
// one blank); the line naming where the input was read last (units.h,
// `last_read_location`) on the console and in the list file; then, after a
// flush of every unit, `detail` and the notice on standard error.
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
