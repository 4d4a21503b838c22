#include "tracking/simulation_options.h"

#include <shapefil.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>

#include "cells/cell.h"
#include "cells/gsf_grid.h"
#include "flowmodels/flowmodel.h"
#include "shell/console.h"
#include "shell/json_writer.h"
#include "shell/run_files.h"
#include "tracking/particle.h"
#include "tracking/particle_memory.h"

namespace {

const char* const manual_action = "See manual for details.";
const char* const attribute_action = "Check starting locations shapefile and verify attr. is specified correctly.";

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool holds(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

std::string number_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Typed readers of a section's members: an absent or null member gives the
// default; a member of another JSON type is an error of the simulation that
// names the key, never an exception out of the run.
class section_reader {
 public:
  section_reader(const Json::Value& section, simulation_record& record) : section(section), record(record) {}

  bool number(const char* key, double fallback, double& out) {
    const Json::Value& v = member(key);
    if (v.isNull()) {
      out = fallback;
      return true;
    }
    if (!v.isNumeric() || !std::isfinite(v.asDouble())) return fail(key, " must be a finite number.");
    out = v.asDouble();
    return true;
  }

  bool integer(const char* key, std::int64_t fallback, std::int64_t& out) {
    const Json::Value& v = member(key);
    if (v.isNull()) {
      out = fallback;
      return true;
    }
    if (!v.isInt64()) return fail(key, " must be a whole number.");
    out = v.asInt64();
    return true;
  }

  // A number given for a text is taken in the log's number forms. A refused
  // member leaves its default (so a refused NAME files the error under
  // NOTSET).
  bool text(const char* key, const char* fallback, std::string& out) {
    std::string refusal;
    if (input_member_text(section, key, fallback, out, refusal)) return true;
    out = fallback;
    record.set_error(refusal, manual_action);
    return false;
  }

  const Json::Value& member(const char* key) const {
    static const Json::Value null_value;
    return section.isObject() && section.isMember(key) ? section[key] : null_value;
  }

 private:
  bool fail(const char* key, const char* problem) {
    record.set_error(std::string(key) + problem, manual_action);
    return false;
  }
  const Json::Value& section;
  simulation_record& record;
};

// The text without the blanks that pad a table's fields.
std::string trimmed_copy(const char* text) {
  const std::string_view view = text != nullptr ? text : "";
  const std::size_t first = view.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  return std::string(view.substr(first, view.find_last_not_of(' ') - first + 1));
}

// The attribute table's fields by lower-cased name.
struct attribute_fields {
  std::map<std::string, int> index;
  std::map<std::string, DBFFieldType> type;
  bool has(const std::string& name) const { return index.count(name) != 0; }
};

// The library's own hooks, except that it prints nothing: every failure is
// reported in the simulation's message section instead.
SAHooks* quiet_hooks() {
  static SAHooks hooks = [] {
    SAHooks h;
    SASetupDefaultHooks(&h);
    h.Error = [](const char*) {};
    return h;
  }();
  return &hooks;
}

DBFHandle open_table(const std::string& path) {
  return DBFOpenLL(path.c_str(), "rb", quiet_hooks());
}

SHPHandle open_points(const std::string& path) {
  return SHPOpenLL(path.c_str(), "rb", quiet_hooks());
}

// Closes the shapelib handles on every path.
struct shape_files {
  SHPHandle points = nullptr;
  DBFHandle table = nullptr;
  ~shape_files() {
    if (points != nullptr) SHPClose(points);
    if (table != nullptr) DBFClose(table);
  }
};

struct shape_object {
  SHPObject* object = nullptr;
  ~shape_object() {
    if (object != nullptr) SHPDestroyObject(object);
  }
};

}  // namespace

std::ostream& simulation_console() { return *console_handle.stream; }

simulation_record::simulation_record() = default;

simulation_record::~simulation_record() {
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

void simulation_record::set_error(const std::string& message, const std::string& action) {
  Json::Value error;
  error["Message"] = message;
  error["Possible Action(s)"] = action;
  log[name]["Error(s)"] = error;
  error_flag = true;
}

std::string shapefile_base_path(const std::string& file_name) {
  const std::size_t slash = file_name.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? std::string() : file_name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  const std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return folder + base;
}

void simulation_record::read_run_settings(const Json::Value& section) {
  section_reader in(section, *this);
  std::int64_t count = 1;
  if (!in.integer("THREAD_COUNT", 1, count)) return;
  if (count < 1 || count > max_thread_count) {
    set_error("THREAD_COUNT must be a whole number from 1 to " + std::to_string(max_thread_count) + ".",
              manual_action);
    return;
  }
  thread_count = static_cast<std::int32_t>(count);
  if (!in.number("MAX_STEPSIZE", 1e6, max_stepsize)) return;
  if (!(max_stepsize > 0.0)) return set_error("MAX_STEPSIZE must be greater than 0.", manual_action);
  // Every step would be no longer than the stagnation time: every particle
  // would stop as stagnated after its first step.
  if (stagnation_dt >= max_stepsize)
    set_error("STAGNATION_DT (" + number_text(stagnation_dt) + ") must be smaller than MAX_STEPSIZE (" +
                  number_text(max_stepsize) + "): every step would count as stagnation.",
              manual_action);
}

void simulation_record::read_options(const Json::Value& section, cls_flowmodel* flow_model) {
  section_reader in(section, *this);
  // Settings given as anything but an object would all be read as their
  // defaults: a run that does nothing without a word.
  if (!section.isNull() && !section.isObject())
    return set_error("The simulation's section must be an object of its settings (NAME, DIRECTION, "
                     "PARTICLE_START_LOCATIONS ...).",
                     manual_action);

  // Name.
  if (!in.text("NAME", "NOTSET", name)) return;
  name_accepted = true;
  if (holds(name, "NOTSET"))
    print_centred_yellow(simulation_console(), "NAME KEY not specified. Setting to default: NOTSET");
  else
    print_centred_cyan(simulation_console(), name);
  log[name] = Json::Value(Json::objectValue);

  // Step settings. A zero step, tolerance or stagnation time would stall
  // every particle or accept nothing, so they are refused; the sign of the
  // first three is not used (the direction gives it).
  double stepsize = 0.0;
  if (!in.number("INITIAL_STEPSIZE", 0.1, stepsize)) return;
  stepsize = std::fabs(stepsize);
  if (!(stepsize > 0.0)) return set_error("INITIAL_STEPSIZE must not be 0.", manual_action);
  entry("Initial_Stepsize") = stepsize;

  if (!in.number("STAGNATION_DT", 1e-15, stagnation_dt)) return;
  stagnation_dt = std::fabs(stagnation_dt);
  if (!(stagnation_dt > 0.0)) return set_error("STAGNATION_DT must not be 0.", manual_action);
  entry("Stagnation_DT") = stagnation_dt;

  double euler = -999.0;
  if (!in.number("EULER_DT", -999.0, euler)) return;
  if (std::fabs(euler + 999.0) < 1.0) {
    euler_dt = stagnation_dt / 10.0;
  } else {
    if (!(euler > 0.0)) return set_error("EULER_DT must be greater than 0.", manual_action);
    euler_dt = euler;
    entry("Euler_DT") = euler_dt;
    if (stagnation_dt > euler_dt) entry("Warning") = "Specified EULER_DT is less than STAGNATION_DT.";
  }

  if (!in.number("ADAPTIVE_STEP_ERROR", 1e-6, adaptive_step_error)) return;
  adaptive_step_error = std::fabs(adaptive_step_error);
  if (!(adaptive_step_error > 0.0)) return set_error("ADAPTIVE_STEP_ERROR must not be 0.", manual_action);
  entry("Adaptive_Step_Error") = adaptive_step_error;

  // Options: the first word an entry contains decides.
  bool track_to = false;
  const Json::Value& options = in.member("OPTIONS");
  if (!options.isNull()) {
    if (!options.isArray()) return set_error("SIMULATION OPTIONS must be specified as an array.", manual_action);
    Json::Value& listed = entry("Option(s)");
    listed = Json::Value(Json::arrayValue);
    for (const Json::Value& option : options) {
      std::string word, refusal;
      if (!input_value_text(option, "An entry of SIMULATION OPTIONS", word, refusal))
        return set_error(refusal, manual_action);
      word = lower(word);
      if (holds(word, "dispersion")) dispersion = true;
      else if (holds(word, "retard")) retard = true;
      else if (holds(word, "track_to")) track_to = true;
      else if (holds(word, "instant_capture")) instant_capture = true;
      else if (holds(word, "do_not_drop")) do_not_drop = true;
      else if (holds(word, "dopri")) dopri = true;
      else {
        listed.append("Ignoring unknown option " + word);
        continue;
      }
      listed.append(word);
    }
  }

  // The retardation and dispersivities act only in a simulation that asks
  // for them, so only such a simulation checks them.
  const cls_flowmodel::property_refusal refusal = flow_model->used_property_refusal(retard, dispersion);
  if (!refusal.message.empty()) {
    const bool in_file = !flow_model->property_file.empty();
    const std::string action = std::string("Correct the value in the ") +
                               (in_file ? "PATH file" : "flow model's section") + ", or leave out the " +
                               refusal.option + " option, and try again.";
    if (!in_file) return set_error(refusal.message, action);
    return set_file_error(refusal.message, action, flow_model->property_file);
  }

  // Every simulation sets it, so one without "retard" undoes an earlier one.
  for (std::int32_t i = 0; i < flow_model->cell_count; ++i)
    if (flow_model->cells[static_cast<std::size_t>(i)] != nullptr)
      flow_model->cells[static_cast<std::size_t>(i)]->set_effective_porosity(retard);

  std::string direction;
  if (!in.text("DIRECTION", "NOTSET", direction)) return;
  direction = lower(direction);
  backward = holds(direction, "back") || holds(direction, "rev");
  initial_step = backward ? -stepsize : stepsize;
  entry("Tracking_Direction") = backward ? "Backward" : "Forward";
  print_centred_white(simulation_console(), backward ? "Backward tracking" : "Forward tracking");
  print_centred_cyan(simulation_console(), dopri ? "4/5th-order Dormand-Prince Runge-Kutta Scheme"
                                      : "4th-order Runge-Kutta Step-doubling Scheme");

  if (!in.number("CAPTURE_RADIUS", 10.0, capture_radius)) return;
  // A distance: squared at wells it would act as its size, against drift
  // lines it would capture nothing.
  if (capture_radius < 0.0) return set_error("CAPTURE_RADIUS must be 0 or more.", manual_action);
  entry("Well_Capture_Radius") = capture_radius;

  const auto& steps = flow_model->master_time_steps;
  const double model_end = steps.empty() ? 0.0 : steps.back()->TOTIM;
  const double model_start = steps.empty() ? 0.0 : steps.front()->start_time;
  const double default_end = track_to ? (backward ? -1e12 : 1e12) : (backward ? model_start : model_end);
  if (!in.number("SIMULATION_END_TIME", default_end, end_time)) return;
  entry("Simulation_End_Time") = end_time;

  const Json::Value& locations = in.member("PARTICLE_START_LOCATIONS");
  if (locations.isNull()) {
    print_centred_yellow(simulation_console(), "No particles specified. Nothing to do.");
    return;
  }
  if (!locations.isObject())
    return set_error("PARTICLE_START_LOCATIONS must be specified as an object.", manual_action);
  if (!read_particles(locations, flow_model)) {
    // An error met part-way leaves no half set of particles behind.
    if (error_flag) particles.clear();
    return;
  }

  flow_model->set_tracking_time_steps(direction, &end_time, min_release, max_release);
}

namespace {

// One accepted starting location, kept between the reading of the file and
// the making of its particles.
struct start_location {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double time = 0.0;
  cls_cell* cell = nullptr;
  double mass = 0.0;
  std::vector<std::int32_t> ints;
  std::vector<double> reals;
  std::vector<std::string> texts;
  // Releases at this location (each of REPEAT particles), as the release
  // loop will make them, but for the rounding of a long series.
  double releases = 0.0;
};

const char* field_type_text(DBFFieldType type) {
  switch (type) {
    case FTString: return "a text field";
    case FTLogical: return "a logical field";
    case FTDate: return "a date field";
    default: return "a field of a kind that holds no number";
  }
}

// A particle count for a message: in full while it fits in 64 bits.
std::string count_text(double count) {
  if (count < 9.2e18) return std::to_string(static_cast<std::uint64_t>(count));
  if (!std::isfinite(count)) return "more than 1e308";
  return "about " + number_text(count);
}

// The size of the file behind an open attribute table, through the
// library's own file hooks; -1 when unknown.
long long table_file_size(DBFHandle table) {
  if (table->sHooks.FSeek(table->fp, 0, SEEK_END) != 0) return -1;
  return static_cast<long long>(table->sHooks.FTell(table->fp));
}

}  // namespace

void simulation_record::set_file_error(const std::string& message, const std::string& action,
                                       const std::string& file) {
  set_error(message, action);
  log[name]["Error(s)"]["File"] = file;
}

bool simulation_record::read_particles(const Json::Value& locations, cls_flowmodel* flow_model) {
  section_reader in(locations, *this);
  Json::Value& start = entry("Particle_Start_Locations");
  start = Json::Value(Json::objectValue);

  std::int64_t repeat = 1;
  if (!in.integer("REPEAT", 1, repeat)) return false;
  if (repeat < 1) return set_error("REPEAT must be at least 1.", manual_action), false;
  double repeat_dt = 1e30;
  if (!in.number("REPEAT_DT", 1e30, repeat_dt)) return false;
  if (!(repeat_dt > 0.0)) return set_error("REPEAT_DT must be greater than 0.", manual_action), false;
  const auto& steps = flow_model->master_time_steps;
  const double default_stop =
      steps.empty() ? 0.0 : (backward ? steps.front()->start_time : steps.back()->TOTIM);
  double repeat_stop = default_stop;
  const bool stop_of_model = in.member("REPEAT_DT_STOP").isNull();
  if (!in.number("REPEAT_DT_STOP", default_stop, repeat_stop)) return false;
  min_release = 1e12;
  max_release = -1e12;

  const Json::Value& shapefile = in.member("SHAPEFILE");
  if (shapefile.isNull()) return true;
  if (!shapefile.isObject()) return set_error("SHAPEFILE must be specified as an object.", manual_action), false;
  section_reader shp(shapefile, *this);

  std::string file_name;
  if (!shp.text("FILE_NAME", "NOTSET", file_name)) return false;
  if (holds(file_name, "NOTSET")) {
    print_centred_yellow(simulation_console(), "SHP FILE_NAME not specified. Nothing to do.");
    return false;  // nothing to track, and no error either
  }
  print_centred_grey(simulation_console(), file_name);
  const std::string path = shapefile_base_path(file_name);
  const std::string table_file = path + ".dbf";
  const std::string points_file = path + ".shp";
  // Whatever the run writes later must not replace these.
  for (const char* extension : {".dbf", ".shp", ".shx", ".DBF", ".SHP", ".SHX"}) {
    std::error_code ignored;
    if (std::filesystem::exists(path + extension, ignored)) run_inputs().add(path + extension);
  }

  attribute_fields fields;
  {
    shape_files files;
    files.table = open_table(path);
    if (files.table == nullptr) {
      print_centred_yellow(simulation_console(), "Bad file name.");
      return set_file_error("Unable to open Starting Locations shapefile.", "Check file name and try again.",
                            table_file),
             false;
    }
    start["File"] = path;
    // A table whose header promises more records than the file holds would
    // read the missing ones as empty values.
    const long long size = table_file_size(files.table);
    const long long records = files.table->nRecords;
    const long long record_length = files.table->nRecordLength;
    const long long header_length = files.table->nHeaderLength;
    if (size >= 0 && record_length > 0 && header_length + records * record_length > size) {
      const long long whole = size > header_length ? (size - header_length) / record_length : 0;
      return set_file_error("The attribute table " + table_file + " of the Starting Locations shapefile is cut "
                                "short: its header gives " + std::to_string(records) + " records of " +
                                std::to_string(record_length) + " bytes, but the file holds " +
                                std::to_string(whole) + " of them.",
                            "Check Starting Locations shapefile. See manual for details.", table_file),
             false;
    }
    const int count = DBFGetFieldCount(files.table);
    for (int i = 0; i < count; ++i) {
      char field_name[XBASE_FLDNAME_LEN_READ + 1] = {};
      int width = 0;
      int decimals = 0;
      const DBFFieldType type = DBFGetFieldInfo(files.table, i, field_name, &width, &decimals);
      const std::string key = lower(field_name);
      fields.index[key] = i;
      fields.type[key] = type;
    }
  }

  // The three required attributes, then the optional ones. Each of those
  // that holds a number must name a field of numbers.
  std::string cellid_attr, time_attr, zloc_attr, mass_attr;
  const auto numeric_field = [&](const char* key, const std::string& attr) {
    const DBFFieldType type = fields.type[attr];
    if (type == FTInteger || type == FTDouble) return true;
    set_file_error("The attribute " + attr + " (" + key + ") of " + table_file + " is " + field_type_text(type) +
                       "; it must hold numbers.",
                   attribute_action, table_file);
    return false;
  };
  struct required {
    const char* key;
    const char* log_key;
    std::string* value;
  };
  for (const required& r : {required{"CELLID_ATTR", "CellID_Attr", &cellid_attr},
                            required{"TIME_ATTR", "Time_Attr", &time_attr},
                            required{"ZLOC_ATTR", "ZLoc_Attr", &zloc_attr}}) {
    if (!shp.text(r.key, "NOTSET", *r.value)) return false;
    *r.value = lower(*r.value);
    if (holds(*r.value, "notset") || !fields.has(*r.value))
      return set_file_error(std::string(r.key) + " not specified or not present in SHP file.", attribute_action,
                            table_file),
             false;
    start["Attributes"][r.log_key] = *r.value;
  }
  if (!shp.text("MASS_ATTR", "NOTSET", mass_attr)) return false;
  mass_attr = lower(mass_attr);
  const bool with_mass = !holds(mass_attr, "notset");
  if (with_mass) {
    if (!fields.has(mass_attr))
      return set_file_error("MASS_ATTR not specified or not present in SHP file.", attribute_action, table_file),
             false;
    start["Attributes"]["Mass_Attr"] = mass_attr;
  }
  if (!numeric_field("CELLID_ATTR", cellid_attr) || !numeric_field("TIME_ATTR", time_attr) ||
      !numeric_field("ZLOC_ATTR", zloc_attr) || (with_mass && !numeric_field("MASS_ATTR", mass_attr)))
    return false;
  std::vector<std::string> additional;
  const Json::Value& addtl = shp.member("ADDTL_ATTR");
  if (!addtl.isNull()) {
    if (!addtl.isArray()) return set_error("Particle ADDTL_ATTRS must be specified as an array.", manual_action), false;
    Json::Value& listed = start["Attributes"]["Additional"];
    listed = Json::Value(Json::arrayValue);
    for (const Json::Value& a : addtl) {
      std::string attr, refusal;
      if (!input_value_text(a, "An entry of ADDTL_ATTR", attr, refusal))
        return set_error(refusal, manual_action), false;
      attr = lower(attr);
      if (!fields.has(attr)) {
        listed.append("Unable to find ATTR: " + attr + " in supplied shapefile. Ignoring.");
        continue;
      }
      listed.append(attr);
      additional.push_back(attr);
    }
  }
  const bool with_attributes = !with_mass && !additional.empty();
  if (with_attributes) {
    for (const std::string& attr : additional) {
      switch (fields.type[attr]) {
        case FTString: string_attr_names.push_back(attr); break;
        case FTInteger: int_attr_names.push_back(attr); break;
        case FTDouble: double_attr_names.push_back(attr); break;
        default: break;
      }
    }
  }

  // The points.
  shape_files files;
  files.table = open_table(path);
  files.points = open_points(path);
  if (files.table == nullptr || files.points == nullptr) {
    // Name the file that is missing; when both are there, one is damaged.
    std::string file = points_file;
    std::error_code ignored;
    if (std::filesystem::exists(points_file, ignored) && !std::filesystem::exists(path + ".shx", ignored))
      file = path + ".shx";
    return set_file_error("Unable to open the points (.shp) or their index (.shx) of the Starting Locations "
                          "shapefile.",
                          "Check that the .shp and .shx files lie beside the .dbf file and try again.", file),
           false;
  }
  int entity_count = 0;
  int shape_type = 0;
  SHPGetInfo(files.points, &entity_count, &shape_type, nullptr, nullptr);
  if (shape_type != SHPT_POINT)
    return set_file_error("Only POINT shapefiles are supported.",
                          "Check Starting Locations shapefile. See manual for details.", points_file),
           false;
  if (DBFGetRecordCount(files.table) < entity_count)
    return set_file_error("The Starting Locations shapefile has " + std::to_string(entity_count) + " points (" +
                              points_file + ") but " + std::to_string(DBFGetRecordCount(files.table)) +
                              " attribute records (" + table_file + ").",
                          "Check Starting Locations shapefile. See manual for details.", table_file),
           false;

  const int cellid_field = fields.index[cellid_attr];
  const int time_field = fields.index[time_attr];
  const int zloc_field = fields.index[zloc_attr];
  const int mass_field = with_mass ? fields.index[mass_attr] : -1;
  const std::string check_locations = "Check the starting locations shapefile.";
  const double model_start = steps.empty() ? 0.0 : steps.front()->start_time;
  const double model_end = steps.empty() ? 0.0 : steps.back()->TOTIM;
  std::int64_t skipped = 0;
  std::int64_t out_of_time = 0;
  std::int64_t inactive = 0;
  std::int64_t unreleased = 0;
  double total = 0.0;
  std::vector<start_location> starts;

  // First every location is read and checked, and its particles counted:
  // nothing is made before the whole count is known to fit.
  for (int i = 0; i < entity_count; ++i) {
    // Named only in a refusal: nothing is built for a location that is good.
    const auto location = [i] { return "Starting location " + std::to_string(i + 1); };
    shape_object shape;
    shape.object = SHPReadObject(files.points, i);
    if (shape.object == nullptr)
      return set_file_error("Unable to read starting location " + std::to_string(i + 1) + " of the shapefile " +
                                points_file + ": the file is damaged or cut short.",
                            check_locations, points_file),
             false;
    // A value of a required attribute that is empty would be read as 0.
    const auto given = [&](int field, const char* key, const std::string& attr) {
      if (!DBFIsAttributeNULL(files.table, i, field)) return true;
      set_file_error(location() + " of " + table_file + " has no value of its " + key + " attribute " + attr + ".",
                     check_locations, table_file);
      return false;
    };
    // The library reads a value that is no number ("abc") as 0, and says
    // nothing: each value read as a number is first checked as the text the
    // table holds.
    const auto number_of = [&](int field, const char* key, const std::string& attr, double& value) {
      const std::string text = trimmed_copy(DBFReadStringAttribute(files.table, i, field));
      char* end = nullptr;
      const double parsed = std::strtod(text.c_str(), &end);
      const char* problem = text.empty() || end != text.c_str() + text.size() ? "no number"
                            : !std::isfinite(parsed)                           ? "no finite number"
                                                                               : nullptr;
      if (problem != nullptr)
        return set_file_error(location() + " of " + table_file + " has the value \"" + text + "\" of its " + key +
                                  " attribute " + attr + ", which is " + problem + ".",
                              check_locations, table_file),
               false;
      value = parsed;
      return true;
    };
    if (!given(cellid_field, "CELLID_ATTR", cellid_attr)) return false;
    double number = 0.0;
    if (!number_of(cellid_field, "CELLID_ATTR", cellid_attr, number)) return false;
    if (number != std::floor(number))
      return set_file_error(location() + " of " + table_file + " has the cell number " + number_text(number) +
                                " (CELLID_ATTR " + cellid_attr + "); a cell number is a whole number.",
                            check_locations, table_file),
             false;
    if (number < 1.0 || number > static_cast<double>(flow_model->cell_count)) {
      ++skipped;
      continue;
    }
    const auto n = static_cast<std::int32_t>(number);
    if (shape.object->nVertices < 1 || shape.object->padfX == nullptr || shape.object->padfY == nullptr)
      return set_file_error(location() + " of the shapefile " + points_file + " has no point.", check_locations,
                            points_file),
             false;
    start_location s;
    s.x = shape.object->padfX[0];
    s.y = shape.object->padfY[0];
    if (!std::isfinite(s.x) || !std::isfinite(s.y))
      return set_file_error(location() + " of " + points_file + " lies at (" + number_text(s.x) + ", " +
                                number_text(s.y) + "), which is not a place.",
                            check_locations, points_file),
             false;
    if (!given(time_field, "TIME_ATTR", time_attr) || !number_of(time_field, "TIME_ATTR", time_attr, s.time) ||
        !given(zloc_field, "ZLOC_ATTR", zloc_attr) || !number_of(zloc_field, "ZLOC_ATTR", zloc_attr, s.z))
      return false;
    s.cell = flow_model->cells[static_cast<std::size_t>(n - 1)];
    // A particle outside the cell it is given to would be tracked with that
    // cell's flows from a place the cell does not hold. The cell's edges and
    // corners are its own, wherever rounding the grid's coordinates put
    // them, and so is the place a particle is kept at, just off the given
    // one.
    if (s.cell == nullptr || (s.cell->polygon != nullptr && !within_rounding_of(*s.cell, s.x, s.y) &&
                              !within_rounding_of(*s.cell, s.x + tracking_epsilon, s.y + tracking_epsilon)))
      return set_file_error(location() + " at (" + number_text(s.x) + ", " + number_text(s.y) +
                                ") does not lie in cell " + std::to_string(n) + " of its " + cellid_attr +
                                " attribute.",
                            "Check the coordinates and the CELLID_ATTR values of the starting locations.",
                            points_file),
             false;
    // An inactive cell ends its particles at once, whatever their height.
    const bool active = s.cell->ibound != 0;
    if (!active) ++inactive;
    if (active && !(s.z >= 0.0 && s.z <= 1.0))
      return set_file_error(location() + " of " + table_file + " has the local z " + number_text(s.z) + " (ZLOC_ATTR " +
                                zloc_attr + "); it must be from 0 (the cell's bottom) to 1 (its saturated top).",
                            check_locations, table_file),
             false;
    if (with_mass) {
      double mass = 0.0;
      if (!given(mass_field, "MASS_ATTR", mass_attr) || !number_of(mass_field, "MASS_ATTR", mass_attr, mass))
        return false;
      if (active && !(std::isfinite(mass) && mass >= 0.0))
        return set_file_error(location() + " of " + table_file + " has the mass " + number_text(mass) + " (MASS_ATTR " +
                                  mass_attr + "); it must be 0 or more.",
                              check_locations, table_file),
               false;
      s.mass = mass / static_cast<double>(repeat);
    } else if (with_attributes) {
      // An empty number is read as 0, as the library gives it: these values
      // are only carried to the output, which must not receive one that is
      // no number.
      for (const std::string& attr : additional) {
        const int f = fields.index[attr];
        const DBFFieldType type = fields.type[attr];
        double value = 0.0;
        if ((type == FTInteger || type == FTDouble) && !DBFIsAttributeNULL(files.table, i, f) &&
            !number_of(f, "ADDTL_ATTR", attr, value))
          return false;
        switch (type) {
          case FTString: s.texts.emplace_back(DBFReadStringAttribute(files.table, i, f)); break;
          case FTInteger: s.ints.push_back(DBFReadIntegerAttribute(files.table, i, f)); break;
          case FTDouble: s.reals.push_back(DBFReadDoubleAttribute(files.table, i, f)); break;
          default: break;
        }
      }
    }
    min_release = std::min(min_release, s.time);
    max_release = std::max(max_release, s.time);
    if (s.time < model_start || s.time > model_end) ++out_of_time;
    const double span = backward ? s.time - repeat_stop : repeat_stop - s.time;
    s.releases = span >= 0.0 ? std::floor(span / repeat_dt) + 1.0 : 0.0;
    if (s.releases == 0.0) ++unreleased;
    total += s.releases * static_cast<double>(repeat);
    starts.push_back(std::move(s));
  }
  files.points = (SHPClose(files.points), nullptr);
  files.table = (DBFClose(files.table), nullptr);

  if (skipped > 0)
    entry("Warning(s)").append(std::to_string(skipped) +
                               " starting location(s) skipped: their cell number lies outside 1 to " +
                               std::to_string(flow_model->cell_count) + ".");
  if (out_of_time > 0) {
    // Such a start is released at the model's first or last step, or (after
    // the end of a forward run) never: nothing else would say so.
    const std::string warning = std::to_string(out_of_time) +
                                " starting location(s) have a release time outside the flow model's time, " +
                                number_text(model_start) + " to " + number_text(model_end) + ".";
    entry("Warning(s)").append(warning);
    print_centred_yellow(simulation_console(), warning);
  }
  if (unreleased > 0)
    entry("Warning(s)").append(std::to_string(unreleased) + " starting location(s) release no particle: their " +
                               "release time lies beyond REPEAT_DT_STOP, " + number_text(repeat_stop) + ".");
  if (entity_count == 0) {
    const std::string warning = "The Starting Locations shapefile " + points_file + " holds no points.";
    entry("Warning(s)").append(warning);
    print_centred_yellow(simulation_console(), warning);
  }
  if (inactive > 0)
    entry("Warning(s)").append(std::to_string(inactive) +
                               " starting location(s) lie in inactive cells: their particles end at once, with the "
                               "status Inactive_Cell.");

  // The whole count, and the memory it needs, before anything is made.
  // Without REPEAT_DT_STOP a location repeats its release up to the end of
  // the model's time: where that makes it release more than once, a count
  // too large may come from the time discretization's file (a period far
  // too long), which the error then names.
  const bool repeated_to_model_end =
      stop_of_model && !flow_model->time_source_file.empty() &&
      std::any_of(starts.begin(), starts.end(), [](const start_location& s) { return s.releases > 1.0; });
  const auto count_error = [&](const std::string& message) {
    if (!repeated_to_model_end) return set_error(message, fewer_particles_action);
    set_file_error(message + " Without REPEAT_DT_STOP the releases repeat every REPEAT_DT (" +
                       number_text(repeat_dt) + ") up to the end of the model's time, " + number_text(repeat_stop) +
                       ", which the time steps of " + flow_model->time_source + " give.",
                   "Check the lengths of the stress periods (PERLEN) in that file, or give REPEAT_DT_STOP, and try "
                   "again.",
                   flow_model->time_source_file);
  };
  constexpr double most_particles = std::numeric_limits<std::int32_t>::max();
  particle_count_planned = total;
  if (total > most_particles)
    return count_error("The simulation " + name + " would have " + count_text(total) +
                       " particles: its starting locations and their REPEAT settings give more than " +
                       std::to_string(std::numeric_limits<std::int32_t>::max()) + " particles."),
           false;
  double bytes = 0.0;
  for (const start_location& s : starts)
    bytes += static_cast<double>(particle_memory_bytes(s.ints.size(), s.reals.size(), s.texts)) * s.releases *
             static_cast<double>(repeat);
  particle_memory = bytes;
  const double usable = static_cast<double>(usable_memory_bytes());
  if (bytes > usable)
    return count_error("The simulation " + name + " would have " + count_text(total) +
                       " particles, which need about " + memory_text(bytes) + " of memory; only " +
                       memory_text(usable) + " can be had."),
           false;

  // Memory that fails now is reported by the run, as the making of these.
  memory_use = "creating";
  std::int64_t particle_count = 0;
  {
    particles.reserve(static_cast<std::size_t>(total));
    for (const start_location& s : starts) {
      // Releases: every REPEAT_DT from the location's time up to
      // REPEAT_DT_STOP (down, backward).
      const double dt = backward ? -repeat_dt : repeat_dt;
      for (double t = s.time; backward ? t >= repeat_stop : t <= repeat_stop;) {
        if (static_cast<double>(particle_count + repeat) > most_particles)
          return set_error("The simulation " + name + " would have more than " +
                               std::to_string(std::numeric_limits<std::int32_t>::max()) +
                               " particles: its starting locations and their REPEAT settings give more.",
                           fewer_particles_action),
                 false;
        for (std::int64_t k = 0; k < repeat; ++k) {
          const auto id = static_cast<std::int32_t>(++particle_count);
          std::unique_ptr<cls_particle> p;
          if (dispersion) {
            if (with_mass) p = std::make_unique<cls_particle_dispersion>(s.x, s.y, s.z, t, s.cell, id, initial_step, s.mass);
            else if (with_attributes)
              p = std::make_unique<cls_particle_dispersion>(s.x, s.y, s.z, t, s.cell, id, initial_step, s.ints,
                                                            s.reals, s.texts);
            else p = std::make_unique<cls_particle_dispersion>(s.x, s.y, s.z, t, s.cell, id, initial_step);
          } else {
            if (with_mass) p = std::make_unique<cls_particle_advection>(s.x, s.y, s.z, t, s.cell, id, initial_step, s.mass);
            else if (with_attributes)
              p = std::make_unique<cls_particle_advection>(s.x, s.y, s.z, t, s.cell, id, initial_step, s.ints,
                                                           s.reals, s.texts);
            else p = std::make_unique<cls_particle_advection>(s.x, s.y, s.z, t, s.cell, id, initial_step);
          }
          particles.push_back(std::move(p));
        }
        const double next = t + dt;
        // A REPEAT_DT lost in the rounding of a large time would repeat the
        // same release for ever.
        if (next == t)
          return set_error("REPEAT_DT " + number_text(repeat_dt) + " is too small to advance the release time " +
                               number_text(t) + ".",
                           "Increase REPEAT_DT."),
                 false;
        t = next;
      }
    }
  }

  print_centred_magenta(simulation_console(), std::to_string(particles.size()) + " particles");
  start["Number_of_Particles"] = static_cast<Json::UInt64>(particles.size());
  start["Minimum_Release_Time"] = min_release;
  start["Maximum_Release_Time"] = max_release;
  return true;
}

std::string simulation_record::out_of_memory_text() const {
  if (memory_use == "reading") return "The simulation " + name + " ran out of memory while reading its input.";
  return "The simulation " + name + " ran out of memory while " + memory_use + " its " +
         count_text(particle_count_planned) + " particles (about " + memory_text(particle_memory) + " asked for).";
}
