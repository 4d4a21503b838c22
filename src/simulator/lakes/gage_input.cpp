#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/core/model_state.h"
#include "simulator/lakes/gage_state.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/streams/sfr_state.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/stop_report.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

int list_file() { return global_dimensions.LIST_UNIT; }

// A list-directed read of `targets` (four at most) from the unit; returns
// how many records it used. With `at`, the line that held target `index` is
// put there: a record may run on over several lines.
int read_values(int unit, std::initializer_list<input_target> targets, std::size_t index = 0,
                read_position* at = nullptr) {
  counted_unit_records source(unit);
  std::array<int, 4> records{};
  read_list(source, std::span<const input_target>(targets.begin(), targets.size()),
            std::span<int>(records.data(), targets.size()));
  if (at != nullptr) {
    *at = unit_read_position(unit);
    at->line -= source.count() - records[index];
  }
  return source.count();
}

void step_back(int unit, int records) {
  for (int k = 0; k < records; ++k) backspace_unit(unit);
}

void write_count_message(int count) {
  const int iout = list_file();
  if (count == 1) {
    write_formatted(iout,
                    "(///I4,' GAGING STATION WAS SPECIFIED.',/5X,'(Lakes are ',"
                    "'identified by a negative value of the Lake Number)',/5X,'RECORDS',"
                    "' WILL BE WRITTEN TO SEPARATE OUTPUT FILE REPRESENTED BY ','FOLLOWING UNIT NUMBER:')",
                    {count});
  } else {
    write_formatted(iout,
                    "(///I4,' GAGING STATIONS WERE SPECIFIED.',/5X,'(Lakes are ',"
                    "'identified by a negative value of the Lake Number)',/5X,'RECORDS',"
                    "' WILL BE WRITTEN TO SEPARATE OUTPUT FILES REPRESENTED BY ','FOLLOWING UNIT NUMBERS:',/)",
                    {count});
  }
}

// A stop of the gage list's own checks: the file in the text, the record as
// the line read last (or the line of the value at fault, where one is
// named).
[[noreturn]] void gage_input_stop(int unit, const std::string& what) {
  stop_boundary_input("GAGE INPUT (" + input_file_text(unit) + "): " + what);
}

// A gage that names a lake or a reach the model lacks is placed nowhere:
// the header writer warns of it in the list file and its file gets no data.
// It is said at its record as well, on the console, so that a mistyped
// number does not pass unseen. A gage on a package that is not in the model
// keeps the warning of the header writer.
void warn_gage_placed_nowhere(int unit, const std::string& what) {
  const std::string warning = " WARNING: " + what + " (" + read_position_text(last_read_position()) +
                              "): NO DATA WILL BE WRITTEN TO UNIT " + std::to_string(unit);
  write_record(global_dimensions.LIST_UNIT, warning);
  write_record(CONSOLE_UNIT, warning);
}

void check_gage(int unit, int gage, int stream_unit, int lake_unit, const read_position& unit_at) {
  gage_state_record& g = gage_state;
  const std::string name = "GAGE " + std::to_string(gage);
  const int output = std::abs(g.gage_unit(gage));
  if (g.gage_location(gage) < 0) {
    if (lake_unit < 1) return;
    const std::int64_t lake = -static_cast<std::int64_t>(g.gage_location(gage));
    if (lake > lak_state.NLAKES) {
      warn_gage_placed_nowhere(output, name + " NAMES LAKE " + std::to_string(lake) +
                                           ", ABOVE THE NUMBER OF LAKES (NLAKES = " +
                                           std::to_string(lak_state.NLAKES) + ")");
      return;
    }
  } else {
    if (stream_unit < 1) return;
    const int segment = g.gage_location(gage), reach = g.gage_reach(gage);
    if (sfr_reach_position(segment, reach) == 0) {
      warn_gage_placed_nowhere(output, name + " NAMES REACH " + std::to_string(reach) + " OF SEGMENT " +
                                           std::to_string(segment) + ", WHICH THE STREAM DOES NOT HAVE");
      return;
    }
  }
  // OUTTYPE is taken as it stands. A value with no form of its own (for a
  // lake other than 0 to 4, for a stream other than 0 to 7) is no fault:
  // the header writer gives such a gage's file its identification line (and
  // the notice of a stream gage's 8 under transport), and the writers of
  // the steps pass it by.
  // Gages may share a unit with each other, with the list file or with
  // another text result: their lines then go to that file among the
  // others', in gage order. What the unit must be is a text file open for
  // writing; a binary file or an input file would take the lines otherwise.
  const std::string problem = gage_unit_problem(gage);
  if (!problem.empty()) {
    const stop_origin_scope named(unit_at);
    gage_input_stop(unit, problem);
  }
}

// One gage record: its first value decides its form, and the record is then
// read again from the line where it began. `unit_at` gets the line that holds
// the gage's unit.
void read_gage(int unit, int gage, int& streams, int& lakes, read_position& unit_at) {
  gage_state_record& g = gage_state;
  int& location = g.gage_location(gage);
  read_values(unit, {location});
  // The step back leaves the line before as the line read last: a stop on
  // the first value names the line that holds it.
  const read_position first_line = last_read_position();
  backspace_unit(unit);
  if (location > 0) {
    read_values(unit, {location, g.gage_reach(gage), g.gage_unit(gage), g.OUTTYPE(gage)}, 2, &unit_at);
    ++streams;
  } else if (location < 0) {
    const int used = read_values(unit, {location, g.gage_unit(gage)}, 1, &unit_at);
    g.gage_reach(gage) = 0;
    ++lakes;
    if (g.gage_unit(gage) < 0) {
      // The three values start where the record began, also when the first
      // two took more than one line.
      step_back(unit, used);
      read_values(unit, {location, g.gage_unit(gage), g.OUTTYPE(gage)}, 1, &unit_at);
    } else {
      g.OUTTYPE(gage) = 0;
    }
  } else {
    const stop_origin_scope named(&first_line);
    STOP_WITH_REPORT(list_file(),
                     "(/,'*** ERROR *** Expected non-zero value for segment no.',/,25X,'EXECUTION STOPPING')", {});
  }
}

void list_gages(int streams, int lakes) {
  gage_state_record& g = gage_state;
  const int iout = list_file();
  if (streams > 0) {
    write_list(iout, {"Stream Gages:"});
    write_record(iout, "  GAGE #   SEGMENT   REACH   UNIT   OUTTYPE");
    for (int i = 1; i <= g.NUMGAGE; ++i)
      if (g.gage_location(i) > 0)
        write_formatted(iout, "(5I8)", {i, g.gage_location(i), g.gage_reach(i), g.gage_unit(i), g.OUTTYPE(i)});
  }
  if (lakes > 0) {
    write_list(iout, {"Lake Gages:"});
    write_record(iout, "  GAGE #    LAKE     UNIT   OUTTYPE");
    for (int i = 1; i <= g.NUMGAGE; ++i) {
      if (g.gage_location(i) >= 0) continue;
      if (g.gage_unit(i) < 0)
        write_formatted(iout, "(4I8)", {i, g.gage_location(i), g.gage_unit(i), g.OUTTYPE(i)});
      else
        write_formatted(iout, "(3I8)", {i, g.gage_location(i), g.gage_unit(i)});
    }
  }
  write_formatted(iout, "(///)", {});
}

}  // namespace

void GAGE_ALLOCATE_READ(int& gage_unit, int stream_unit, int lake_unit) {
  gage_state_record& g = gage_state;
  g = gage_state_record{};
  g.count_allocated = true;
  g.NUMGAGE = 0;
  if (stream_unit < 1 && lake_unit < 1) {
    write_record(list_file(), " GAGE PACKAGE ACTIVE EVEN THOUGH SFR AND LAK PACKAGES ARE INACTIVE: "
                              "GAGE PACKAGE IS BEING TURNED OFF");
    gage_unit = 0;
    return;
  }
  const int in = gage_unit;
  int count = 0;
  read_values(in, {count});
  if (count <= 0) {
    write_record(list_file(), " NUMGAGE=0, SO GAGE IS BEING TURNED OFF");
    gage_unit = 0;
    g.NUMGAGE = 0;
    return;
  }
  // Four columns a gage, addressed in int.
  if (count > INT_MAX / 4)
    gage_input_stop(in, "NUMGAGE " + std::to_string(count) + " IS BEYOND THE LARGEST TABLE THIS PROGRAM HOLDS");
  g.NUMGAGE = count;
  write_count_message(count);
  int streams = 0, lakes = 0;
  // The table grows by the records read: a count the file does not hold
  // stops at the end of the file without its table ever being made.
  for (int gage = 1; gage <= count; ++gage) {
    g.gage_table.resize(static_cast<std::size_t>(4) * static_cast<std::size_t>(gage), 0);
    read_position unit_at;
    read_gage(in, gage, streams, lakes, unit_at);
    check_gage(in, gage, stream_unit, lake_unit, unit_at);
  }
  list_gages(streams, lakes);
}

void GAGE_DEALLOCATE() { gage_state = gage_state_record{}; }

bool gage_state_allocated() { return gage_state.count_allocated; }

}  // namespace sim
