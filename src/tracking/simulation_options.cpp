#include "tracking/simulation_options.h"

#include <shapefil.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "cells/cell.h"
#include "flowmodels/flowmodel.h"
#include "shell/console.h"
#include "shell/json_writer.h"
#include "tracking/particle.h"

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
  if (!(max_stepsize > 0.0)) set_error("MAX_STEPSIZE must be greater than 0.", manual_action);
}

void simulation_record::read_options(const Json::Value& section, cls_flowmodel* flow_model) {
  section_reader in(section, *this);

  // Name.
  if (!in.text("NAME", "NOTSET", name)) return;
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

  attribute_fields fields;
  {
    shape_files files;
    files.table = open_table(path);
    if (files.table == nullptr) {
      print_centred_yellow(simulation_console(), "Bad file name.");
      return set_error("Unable to open Starting Locations shapefile.", "Check file name and try again."), false;
    }
    start["File"] = path;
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

  // The three required attributes, then the optional ones.
  std::string cellid_attr, time_attr, zloc_attr, mass_attr;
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
      return set_error(std::string(r.key) + " not specified or not present in SHP file.", attribute_action), false;
    start["Attributes"][r.log_key] = *r.value;
  }
  if (!shp.text("MASS_ATTR", "NOTSET", mass_attr)) return false;
  mass_attr = lower(mass_attr);
  const bool with_mass = !holds(mass_attr, "notset");
  if (with_mass) {
    if (!fields.has(mass_attr))
      return set_error("MASS_ATTR not specified or not present in SHP file.", attribute_action), false;
    start["Attributes"]["Mass_Attr"] = mass_attr;
  }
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
  if (files.table == nullptr || files.points == nullptr)
    return set_error("Unable to open the points (.shp) or their index (.shx) of the Starting Locations shapefile.",
                     "Check that the .shp and .shx files lie beside the .dbf file and try again."),
           false;
  int entity_count = 0;
  int shape_type = 0;
  SHPGetInfo(files.points, &entity_count, &shape_type, nullptr, nullptr);
  if (shape_type != SHPT_POINT)
    return set_error("Only POINT shapefiles are supported.",
                     "Check Starting Locations shapefile. See manual for details."),
           false;
  if (DBFGetRecordCount(files.table) < entity_count)
    return set_error("The Starting Locations shapefile has " + std::to_string(entity_count) + " points but " +
                         std::to_string(DBFGetRecordCount(files.table)) + " attribute records.",
                     "Check Starting Locations shapefile. See manual for details."),
           false;

  const int cellid_field = fields.index[cellid_attr];
  const int time_field = fields.index[time_attr];
  const int zloc_field = fields.index[zloc_attr];
  const int mass_field = with_mass ? fields.index[mass_attr] : -1;
  const std::string check_locations = "Check the starting locations shapefile.";
  std::int64_t skipped = 0;
  std::int64_t particle_count = 0;
  std::vector<std::int32_t> ints;
  std::vector<double> reals;
  std::vector<std::string> texts;

  for (int i = 0; i < entity_count; ++i) {
    shape_object shape;
    shape.object = SHPReadObject(files.points, i);
    if (shape.object == nullptr)
      return set_error("Unable to read starting location " + std::to_string(i + 1) + " of the shapefile.",
                       check_locations),
             false;
    const int n = DBFReadIntegerAttribute(files.table, i, cellid_field);
    if (n < 1 || n > flow_model->cell_count) {
      ++skipped;
      continue;
    }
    if (shape.object->nVertices < 1 || shape.object->padfX == nullptr || shape.object->padfY == nullptr)
      return set_error("Starting location " + std::to_string(i + 1) + " of the shapefile has no point.",
                       check_locations),
             false;
    const double t0 = DBFReadDoubleAttribute(files.table, i, time_field);
    const double z = DBFReadDoubleAttribute(files.table, i, zloc_field);
    if (!std::isfinite(t0) || !std::isfinite(z))
      return set_error("Starting location " + std::to_string(i + 1) + " has no valid release time or local z.",
                       check_locations),
             false;
    min_release = std::min(min_release, t0);
    max_release = std::max(max_release, t0);

    double mass = 0.0;
    if (with_mass) {
      mass = DBFReadDoubleAttribute(files.table, i, mass_field) / static_cast<double>(repeat);
    } else if (with_attributes) {
      ints.clear();
      reals.clear();
      texts.clear();
      for (const std::string& attr : additional) {
        const int f = fields.index[attr];
        switch (fields.type[attr]) {
          case FTString: texts.emplace_back(DBFReadStringAttribute(files.table, i, f)); break;
          case FTInteger: ints.push_back(DBFReadIntegerAttribute(files.table, i, f)); break;
          case FTDouble: reals.push_back(DBFReadDoubleAttribute(files.table, i, f)); break;
          default: break;
        }
      }
    }

    const double x = shape.object->padfX[0];
    const double y = shape.object->padfY[0];
    cls_cell* cell = flow_model->cells[static_cast<std::size_t>(n - 1)];
    // A particle outside the cell it is given to would be tracked with that
    // cell's flows from a place the cell does not hold.
    if (cell == nullptr || (cell->polygon != nullptr && !cell->contains(x, y) &&
                            !cell->contains(x + tracking_epsilon, y + tracking_epsilon)))
      return set_error("Starting location " + std::to_string(i + 1) + " at (" + number_text(x) + ", " +
                           number_text(y) + ") does not lie in cell " + std::to_string(n) + " of its " +
                           cellid_attr + " attribute.",
                       "Check the coordinates and the CELLID_ATTR values of the starting locations."),
             false;

    // Releases: every REPEAT_DT from t0 up to REPEAT_DT_STOP (down, backward).
    const double dt = backward ? -repeat_dt : repeat_dt;
    const double span = backward ? t0 - repeat_stop : repeat_stop - t0;
    const double releases = span >= 0.0 ? std::floor(span / repeat_dt) + 1.0 : 0.0;
    constexpr double most_particles = std::numeric_limits<std::int32_t>::max();
    for (double t = t0; backward ? t >= repeat_stop : t <= repeat_stop;) {
      if (static_cast<double>(particle_count) + releases * static_cast<double>(repeat) > most_particles)
        return set_error("The starting locations and their REPEAT settings give more than " +
                             std::to_string(std::numeric_limits<std::int32_t>::max()) + " particles.",
                         "Reduce REPEAT or the range of REPEAT_DT to REPEAT_DT_STOP."),
               false;
      for (std::int64_t k = 0; k < repeat; ++k) {
        const auto id = static_cast<std::int32_t>(++particle_count);
        std::unique_ptr<cls_particle> p;
        if (dispersion) {
          if (with_mass) p = std::make_unique<cls_particle_dispersion>(x, y, z, t, cell, id, initial_step, mass);
          else if (with_attributes)
            p = std::make_unique<cls_particle_dispersion>(x, y, z, t, cell, id, initial_step, ints, reals, texts);
          else p = std::make_unique<cls_particle_dispersion>(x, y, z, t, cell, id, initial_step);
        } else {
          if (with_mass) p = std::make_unique<cls_particle_advection>(x, y, z, t, cell, id, initial_step, mass);
          else if (with_attributes)
            p = std::make_unique<cls_particle_advection>(x, y, z, t, cell, id, initial_step, ints, reals, texts);
          else p = std::make_unique<cls_particle_advection>(x, y, z, t, cell, id, initial_step);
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

  print_centred_magenta(simulation_console(), std::to_string(particles.size()) + " particles");
  start["Number_of_Particles"] = static_cast<Json::UInt64>(particles.size());
  start["Minimum_Release_Time"] = min_release;
  start["Maximum_Release_Time"] = max_release;
  if (skipped > 0)
    entry("Warning(s)").append(std::to_string(skipped) +
                               " starting location(s) skipped: their cell number lies outside 1 to " +
                               std::to_string(flow_model->cell_count) + ".");
  return true;
}
