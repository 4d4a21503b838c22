#include "simulator/solvers/xmd_stop.h"

#include "simulator/solvers/xmd_state.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

// The text naming the settings file, fixed when the settings are read: the
// unit may be closed or reused by the time a solve stops.
std::string settings_file_text;

}  // namespace

void xmd_remember_settings_file(int input_unit) {
  const std::string name = unit_file_name(input_unit);
  settings_file_text = name.empty() ? describe_unit(input_unit) : "\"" + name + "\"";
}

void xmd_forget_settings_file() { settings_file_text.clear(); }

std::string xmd_settings_file_text() {
  return "SMS file " + (settings_file_text.empty() ? std::string("(unknown)") : settings_file_text);
}

void xmd_stop(const std::string& text) {
  const std::string message = xmd_settings_file_text() + ": " + text;
  const int list = xmd_factor_storage.XMD_LIST_UNIT;
  if (list > 0 && unit_is_open(list)) write_record(list, blanks_then(1, message));
  STOP_WITH_MESSAGE(message);
}

}  // namespace sim
