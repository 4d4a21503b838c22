#include "flowmodels/vava_model.h"

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <system_error>
#include <cstdint>
#include <iostream>
#include <limits>
#include <utility>

#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "cells/cell.h"
#include "cells/cell_block.h"
#include "cells/drift.h"
#include "cells/drift_file.h"
#include "cells/gsf_grid.h"
#include "cells/kriged_velocity.h"
#include "cells/parallel_build.h"
#include "cells/point.h"
#include "cells/variogram.h"
#include "flowmodels/settings_text.h"
#include "flowmodels/vava_grid_files.h"
#include "shell/console.h"
#include "shell/json_writer.h"
#include "shell/switches.h"

namespace {

// The shortest record a cell can have in a GSF file ("1 0 0 3 1 2 3 0 0 0"
// and its line end), and the memory of a cell before its outline and
// neighbours.
constexpr std::uintmax_t min_gsf_cell_bytes = 20;
constexpr std::size_t bytes_per_vava_cell = sizeof(cls_trem_cell) + sizeof(vava_cell_part);

using flow_settings::lower_case;
using flow_settings::upper_case;

// The member of an object, or null when the value is not an object or has
// no such member.
const Json::Value* member(const Json::Value& value, const char* key) {
  if (!value.isObject()) return nullptr;
  return value.find(key, key + std::char_traits<char>::length(key));
}

// A finite number member, or the fallback when absent. False when present but
// not a finite number.
bool number_member(const Json::Value& value, const char* key, double fallback, double& out) {
  const Json::Value* found = member(value, key);
  if (!found) {
    out = fallback;
    return true;
  }
  if (!found->isNumeric() || found->isBool()) return false;
  out = found->asDouble();
  return std::isfinite(out);
}

// The first member name in byte order, and its value; false for a value that
// is not an object or has no member.
bool first_member(const Json::Value& value, std::string& name, const Json::Value*& section) {
  if (!value.isObject() || value.empty()) return false;
  const Json::Value::Members names = value.getMemberNames();
  name = names.front();
  section = &value[name];
  return true;
}


}  // namespace

std::unique_ptr<time_step_record> init_event_step(std::int32_t sper, std::int32_t tstp, double start_time,
                                                  double totim, const std::string& event_name,
                                                  const std::string& grid_file_name) {
  auto step = std::make_unique<time_step_record>(sper, tstp, totim);
  step->start_time = start_time;
  step->DELT = 0.0;
  step->name = event_name;
  step->file_name = grid_file_name;
  return step;
}

void add_grid_item(time_step_record& step, std::istream* stream, const std::string* file_name) {
  auto item = std::make_shared<binary_record_item>();
  item->kind = 1;
  item->counts.push_back(-999);
  item->text = "VAVA_EVENT";
  item->stream = stream;
  item->file_name = file_name;
  step.items.push_back(std::move(item));
}

cls_vava::cls_vava(const Json::Value& section) : cls_flowmodel(section) {
  drift_list = nullptr;
  if (error_flag || !read_section(section)) return;
  log["GSF file"] = gsf_file_name;
  log["Output precision"] = output_precision;
  log["Model type"] = "VAVA";
  start_workers(&vava_worker);
}

bool cls_vava::read_section(const Json::Value& section) {
  // The grid specification file.
  const Json::Value* gsf = member(section, "GSF_FILE");
  if (!gsf) return fail("GSF_FILE must be specified.");
  std::string refusal;
  if (!input_member_text(*gsf, "TYPE", "NOT_SET", gsf_type, refusal)) return fail("GSF_FILE: " + refusal);
  if (gsf_type == "NOT_SET") return fail("TYPE must be specified for GSF_FILE.");
  if (gsf_type != "GSF_V.1.1.0")
    return fail("This program only supports GSF v.1.1.0.",
                       "Please convert using program ravizAVERUV.exe. See manual for details.");
  if (!input_member_text(*gsf, "FILE_NAME", "NOT_SET", gsf_file_name, refusal)) return fail("GSF_FILE: " + refusal);
  if (gsf_file_name == "NOT_SET") return fail("FILE_NAME must be specified for GSF_FILE.");
  add_input_file(gsf_file_name);

  std::string precision;
  if (!input_member_text(section, "OUTPUT_PRECISION", "DOUBLE", precision, refusal)) return fail(refusal);
  output_precision = lower_case(precision);

  krige_only = false;
  if (const Json::Value* options = member(section, "OPTIONS")) {
    if (!options->isArray()) return fail("VAVA OPTIONS must be specified as an array.");
    for (const Json::Value& option : *options) {
      std::string text;
      if (!input_value_text(option, "An entry of VAVA OPTIONS", text, refusal)) return fail(refusal);
      text = lower_case(text);
      if (text.find("krige_only") != std::string::npos) {
        krige_only = true;
        log["Option(s)"].append(text);
      }
    }
  }

  if (const Json::Value* drifts = member(section, "DRIFTS")) {
    if (!drifts->isArray()) return fail("When DRIFTS is specified it must be a vector.");
    for (Json::ArrayIndex i = 0; i < drifts->size(); ++i) {
      std::string name;
      const Json::Value* drift_section = nullptr;
      if (!first_member((*drifts)[i], name, drift_section))
        return fail("DRIFTS entry " + std::to_string(i + 1) +
                           " must be an object with one member named NOFLOW, LINESINK or WELL.");
      const std::string kind = upper_case(name);
      std::unique_ptr<cls_uk_drift_file> file;
      if (kind == "NOFLOW") {
        file = std::make_unique<cls_noflow_drift_file>(*drift_section);
      } else if (kind == "LINESINK") {
        file = std::make_unique<cls_linesink_drift_file>(*drift_section);
      } else if (kind == "WELL") {
        file = std::make_unique<cls_well_drift_file>(*drift_section);
      } else {
        add_warning("Unrecognized drift type: " + kind);
        continue;
      }
      // A drift section without its keys would silently give no drifts.
      if (file->error_flag) {
        log["Drift_Files"].append(file->log);
        return fail("The " + kind + " drift section (DRIFTS entry " + std::to_string(i + 1) +
                               ") cannot be used: " + file->log["Error(s)"]["Message"].asString(),
                           "Update input file and try again.");
      }
      if (!file->file_name.empty()) add_input_file(file->file_name);
      drift_files.push_back(std::move(file));
    }
  }

  // Grid size.
  const Json::Value* grid_object = member(section, "GRID");
  const bool grid_grd = grid_object == nullptr;
  if (grid_grd) grid_object = member(section, "GRID_GRD");
  if (!grid_object)
    return fail("GRID or GRID_GRD (incl. NCOLS, NROWS) must be specified for VAVA flow model type.");
  const std::string grid_key = grid_grd ? "GRID_GRD" : "GRID";
  for (const char* key : {"NCOLS", "NROWS"}) {
    const Json::Value* size = member(*grid_object, key);
    if (!size) return fail(std::string(key) + " must be specified for VAVA " + grid_key + ".");
    if (!size->isInt() || size->asInt() < 1)
      return fail(std::string(key) + " of VAVA " + grid_key + " must be a whole number of 1 or more.");
    (std::string(key) == "NCOLS" ? ncols : nrows) = size->asInt();
  }
  const std::int64_t count = static_cast<std::int64_t>(ncols) * nrows;
  const std::string grid_text = "The VAVA " + grid_key + " of " + std::to_string(ncols) + " x " +
                                std::to_string(nrows) + " = " + std::to_string(count) + " cells";
  if (count > std::numeric_limits<std::int32_t>::max())
    return fail(grid_text + " is larger than this program can hold.");
  // The cells are made before the GSF file is read. Each is a record of
  // that file (its number, centre, vertex count, three vertices or more and
  // as many neighbours: 20 bytes at the least), and each takes memory: a
  // grid that neither could hold is refused before its cells are made.
  std::error_code size_error;
  const std::uintmax_t gsf_size = std::filesystem::file_size(gsf_file_name, size_error);
  if (!size_error && static_cast<std::uintmax_t>(count) > gsf_size / min_gsf_cell_bytes)
    return fail_on_file(grid_text + " cannot be described by the GSF file (" + gsf_file_name + ") of " +
                            std::to_string(gsf_size) + " bytes: each cell takes a record of " +
                            std::to_string(min_gsf_cell_bytes) + " bytes at the least.",
                        "Check NCOLS and NROWS against the GSF file and try again.", gsf_file_name);
  const double memory = physical_memory_bytes();
  const double needed = static_cast<double>(count) * static_cast<double>(bytes_per_vava_cell);
  if (memory > 0.0 && needed > memory) {
    std::ostringstream text;
    text << grid_text << " would need about " << std::setprecision(3) << needed
         << " bytes, more than the memory of this computer (" << memory << " bytes).";
    return fail(text.str(), "Check NCOLS and NROWS and try again.");
  }

  std::vector<double> hk_values;
  std::vector<double> porosity_values;
  std::string hk_file, porosity_file;
  if (!read_property(section, "HHK", true, grid_grd, hk_values, hk_file) ||
      !read_property(section, "POROSITY", false, grid_grd, porosity_values, porosity_file))
    return false;

  double dl = 0.0;
  double dth = 0.0;
  double retardation = 1.0;
  if (const Json::Value* dispersion = member(section, "DISPERSION")) {
    if (!number_member(*dispersion, "LONGITUDINAL", 0.0, dl) ||
        !number_member(*dispersion, "TRANSVERSE_HORIZONTAL", 0.0, dth))
      return fail("LONGITUDINAL and TRANSVERSE_HORIZONTAL of DISPERSION must be numbers.");
  }
  if (!number_member(section, "RETARDATION", 1.0, retardation)) return fail("RETARDATION must be a number.");
  // The porosity within its range, by the rule of every kind of model; the
  // retardation and the dispersivities are checked by the simulations that
  // use them.
  property_source = "The VAVA section";
  uniform_properties = true;
  for (std::size_t i = 0; i < porosity_values.size(); ++i) {
    const std::string problem = porosity_problem(porosity_values[i]);
    if (problem.empty()) continue;
    const std::string message =
        "The VAVA section gives " +
        (porosity_values.size() == 1 ? std::string("every cell") : "cell " + std::to_string(i + 1)) + " " + problem +
        ".";
    return porosity_file.empty() ? fail(message)
                                 : fail_on_file(message, "Check the file and try again.", porosity_file);
  }

  cell_count = static_cast<std::int32_t>(count);
  cells.assign(static_cast<std::size_t>(count), nullptr);
  cell_storage = std::make_unique<cell_block>(cells.size(), sizeof(cls_trem_cell));
  // The cells are independent: built in blocks on THREAD_COUNT threads,
  // each at its own index.
  for_each_block(build_threads(), cells.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const double hk = hk_values.size() == 1 ? hk_values[0] : hk_values[i];
      const double porosity = porosity_values.size() == 1 ? porosity_values[0] : porosity_values[i];
      cells[i] = cell_storage->make<cls_trem_cell>(i, static_cast<int>(i + 1), 1, 1, 1, 99999.0, -99999.0, hk, 1.0,
                                                   1.0, porosity, retardation, dl, dth, 0.0);
    }
  });

  if (!number_member(section, "SEARCH_RADIUS", 1000.0, search_radius) || !(search_radius > 0.0))
    return fail("SEARCH_RADIUS must be a number greater than 0.");
  log["Search Radius"] = search_radius;

  return read_events(section);
}

cls_vava::~cls_vava() {
  // The cells' outlines point into the grid and their kriging systems to
  // the drifts and the variogram, all of which go with this object: the
  // cells go first. The loader threads are parked and touch nothing until
  // the base destructor releases and joins them.
  release_cells();
}

bool cls_vava::fail(const std::string& message, const std::string& action) {
  set_error(message, action);
  return false;
}

bool cls_vava::fail_on_file(const std::string& message, const std::string& action, const std::string& file) {
  set_error(message, action, file);
  return false;
}

void cls_vava::add_warning(const std::string& message) { log["Warnings(s)"]["Message"].append(message); }

bool cls_vava::read_property(const Json::Value& section, const char* key, bool log_kind, bool grid_grd,
                             std::vector<double>& cell_values, std::string& file_name) {
  file_name.clear();
  const std::string name(key);
  const Json::Value* property = member(section, key);
  if (!property) {
    return fail(name + " must be specified for VAVA flow model type.");
  }
  // Conductivity may be 0 (no flow); porosity divides the velocities.
  const bool porosity = name == "POROSITY";
  const std::string range = porosity ? "a number greater than 0" : "a number of 0 or more";
  const auto acceptable = [&](double v) { return std::isfinite(v) && (porosity ? v > 0.0 : v >= 0.0); };
  if (log_kind) log[name] = "Constant";
  if (member(*property, "CONSTANT")) {
    double value = 0.0;
    if (!number_member(*property, "CONSTANT", 0.0, value) || !acceptable(value)) {
      return fail("CONSTANT of " + name + " must be " + range + ".");
    }
    cell_values.assign(1, value);
    return true;
  }
  const Json::Value* file_member = member(*property, "FILE_NAME");
  if (!file_member || file_member->isNull()) {
    return fail(name + " must hold a CONSTANT or a FILE_NAME for VAVA flow model type.");
  }
  std::string refusal;
  if (!input_value_text(*file_member, "FILE_NAME of " + name, file_name, refusal)) return fail(refusal);
  add_input_file(file_name);
  if (log_kind) log[name] = grid_grd ? "Grid_GRD" : "Grid";
  const std::string problem =
      read_property_grid(file_name, static_cast<std::size_t>(ncols), static_cast<std::size_t>(nrows),
                         grid_grd ? grid_row_order::first_row_first : grid_row_order::last_row_first, cell_values);
  if (!problem.empty()) {
    return fail_on_file(name + ": " + problem, "Check the file and NCOLS and NROWS of the grid, and try again.",
                        file_name);
  }
  for (std::size_t i = 0; i < cell_values.size(); ++i) {
    if (!acceptable(cell_values[i])) {
      return fail_on_file(name + ": the value of cell " + std::to_string(i + 1) + " in the grid file (" + file_name +
                              ") must be " + range + ".",
                          "Check the file and try again.", file_name);
    }
  }
  return true;
}

bool cls_vava::read_events(const Json::Value& section) {
  const Json::Value* events = member(section, "EVENTS");
  if (!events) {
    return fail("EVENTS must be specified for VAVA flow model type.");
  }
  if (!events->isArray()) {
    return fail("EVENTS must be listed in a JSON vector/array.");
  }
  const Json::ArrayIndex n = events->size();
  Json::Value& periods = log["Stress period(s)"];
  periods["Number of periods"] = n;
  Json::Value header(Json::arrayValue);
  for (const char* column : {"TSTP", "SPER", "DELT", "TOTIM", "EVENT"}) header.append(column);
  periods["Periods"].append(header);

  double t = 0.0;
  for (Json::ArrayIndex i = 0; i < n; ++i) {
    const Json::Value& entry = (*events)[i];
    if (!entry.isObject()) continue;
    std::string name;
    const Json::Value* event = nullptr;
    if (!first_member(entry, name, event)) {
      add_warning("EVENTS entry " + std::to_string(i + 1) + " names no event, ignoring.");
      continue;
    }
    if (!member(*event, "DURATION")) {
      add_warning("EVENT " + name + " does not contain DURATION, ignoring.");
      continue;
    }
    if (!member(*event, "FILE_NAME")) {
      add_warning("EVENT " + name + " does not contain FILE_NAME, ignoring.");
      continue;
    }
    double duration = 0.0;
    if (!number_member(*event, "DURATION", 0.0, duration) || !(duration > 0.0)) {
      return fail("DURATION of EVENT " + name + " must be a number greater than 0.");
    }
    std::string file_name, refusal;
    if (!input_value_text(*member(*event, "FILE_NAME"), "FILE_NAME of EVENT " + name, file_name, refusal)) {
      return fail(refusal);
    }
    event_grid_files.push_back(file_name);
    add_input_file(file_name);
    auto step = init_event_step(static_cast<std::int32_t>(i + 1), 1, t, t + duration, name, file_name);
    step->DELT = duration;
    master_time_steps.push_back(std::move(step));

    if (verbose_log || i < 3 || i + 1 + 3 >= n) {
      Json::Value row(Json::arrayValue);
      row.append(1);
      row.append(static_cast<Json::Int>(i + 1));
      row.append(duration);
      row.append(t + duration);
      row.append(name);
      periods["Periods"].append(row);
    } else if (i == 3) {
      periods["Periods"].append("... Skipped periods - use the VERBOSE command line switch to see all ...");
    }
    t += duration;
  }
  return true;
}

void cls_vava::print_summary(std::ostream& os) {
  print_centred_white(os, "VAVA");
  os << '\n';
}

void cls_vava::read_model() {
  error_flag = false;
  print_justified_white(std::cout, "- Reading and pre-processing VAVA files");
  print_justified_white(std::cout, "  (this can take some time if the model is large)");

  const std::int32_t count = cell_count;
  log["Grid"]["Number of layers"] = 1;
  layer_last_node = {0, count};
  layer_count = 1;
  nlay = 1;
  nrow = nrows;
  ncol = ncols;
  log["Grid"]["Last node-number in layer"].append(count);

  grid = std::make_unique<gsf_grid>();
  read_gsf_v110(*grid, gsf_file_name, x_extent, y_extent, count, cells.data(), build_threads());
  log["GSF"].append(grid->log);
  if (grid->error_flag) {
    // The grid's own log, under "GSF", holds the details.
    set_grid_error(grid->log, gsf_file_name);
    return;
  }
  // Cell r x NCOLS + c + 1 of the grid is the file's cell of that number:
  // a file with more cells than the grid numbers them for another width,
  // and every value would land on another cell.
  if (grid->records_beyond_cells) {
    set_error("The GSF file (" + gsf_file_name + ") holds more cell records than the " + std::to_string(ncols) +
                  " x " + std::to_string(nrows) + " = " + std::to_string(count) +
                  " cells of the VAVA grid; it must describe exactly these cells.",
              "Check NCOLS and NROWS against the GSF file and try again.", gsf_file_name);
    return;
  }
  vertical_extent = 1.0;

  // Edge neighbours become connections, each neighbouring cell once even
  // when it shares several edges with the cell: the edges in their order
  // are each cell's row of a connection list, connected like the rows of
  // the other kinds (in blocks of the model, blocks of cells on threads of
  // their own).
  std::vector<std::int32_t> ia(cells.size() + 1, 1);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    std::int32_t row = 0;
    for (const cls_cell* neighbour : cells[i]->edge_neighbours) row += neighbour ? 1 : 0;
    ia[i + 1] = ia[i] + row;
  }
  std::vector<std::int32_t> ja(static_cast<std::size_t>(ia.back() - 1));
  for_each_block(build_threads(), cells.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      std::size_t at = static_cast<std::size_t>(ia[i] - 1);
      for (const cls_cell* neighbour : cells[i]->edge_neighbours)
        if (neighbour) ja[at++] = neighbour->node;
    }
  });
  make_face_flow_rows(ia.data());
  for_each_block(build_threads(), cells.size(),
                 [&](std::size_t begin, std::size_t end) { connect_rows(ia.data(), ja.data(), begin, end); });
  // A single layer: no cell has neighbours above or below.
  neighbour_storage.reset();

  // Every cell lies in the one layer: its tree holds them in node order.
  forget_lookup_shortcut();
  build_layer_rtrees(build_threads());

  for (const auto& file : drift_files) {
    file->read_file();
    log["Drift_Files"].append(file->log);
    if (file->error_flag) {
      set_error("A drift input file (" + file->file_name +
                    ") cannot be used: " + file->log["Error(s)"]["Message"].asString(),
                "Check the drift file and its section in DRIFTS, and try again.", file->file_name);
      return;
    }
    // A row is used only in the event it names: rows of an event the model
    // does not have would be left out without a word.
    std::string unknown;
    std::size_t unknown_count = 0;
    for (const auto& event_terms : file->terms) {
      const std::string& event = event_terms.first;
      const bool known = std::any_of(master_time_steps.begin(), master_time_steps.end(),
                                     [&](const auto& step) { return step->name == event; });
      if (known) continue;
      if (unknown_count++ < 5) unknown += (unknown.empty() ? "" : ", ") + event;
    }
    if (unknown_count > 0)
      add_warning("The drift file (" + file->file_name + ") holds rows of " + std::to_string(unknown_count) +
                  " EVENT name(s) that no EVENT of the model has (" + unknown + (unknown_count > 5 ? ", ..." : "") +
                  "): those rows are not used. Check the EVENT column against the names of EVENTS.");
  }

  kriging_variogram = std::make_unique<variogram>(search_radius);

  // One R-tree query per cell: every cell whose box overlaps the square of
  // half side R around the cell's centre, the cell itself included.
  std::vector<int> hits;
  for (cls_cell* cell : cells) {
    const double cx = cell->centre->x;
    const double cy = cell->centre->y;
    const double lo[2] = {cx - search_radius, cy - search_radius};
    const double hi[2] = {cx + search_radius, cy + search_radius};
    hits.clear();
    layer_rtrees[0]->search(lo, hi, rtree_collect_hit, &hits);
    cell->vava->search_neighbours.clear();
    cell->vava->search_neighbours.reserve(hits.size());
    for (const int id : hits) cell->vava->search_neighbours.push_back(cells[static_cast<std::size_t>(id)]);
  }
}

void cls_vava::set_master_timing() {
  error_flag = false;
  Json::Value& info = log["Master Timing Info"];
  for (const char* text :
       {"kor-VANTEXI will always loop through the stress-periods/timesteps defined in the DIS file.",
        "If a timestep is missing from either the HDS or CBB files, it will use the next available to fill in the "
        "gaps.",
        "The table below summarizes the entry in the HDS and CBB files used for each timestep. This table is "
        "important. All of the timesteps, regardless of how many, are reported here.",
        "If you do not like what was done, update the OUTPUT CONTROL package of QUARLEN, rerun it and then rerun "
        "kor-VANTEXI. See manual for more details."})
    info["Description"].append(text);
  Json::Value header(Json::arrayValue);
  for (const char* column : {"EVENT_TSTP", "EVENT_SPER", "TSTP_DELT"}) header.append(column);
  info["Table"].append(header);

  event_streams.clear();
  event_streams.reserve(master_time_steps.size());
  std::string unreadable;
  std::string unreadable_file;
  std::string unreadable_action = "Check FILE_NAME of the event and try again.";
  for (std::size_t k = 0; k < master_time_steps.size(); ++k) {
    time_step_record& step = *master_time_steps[k];
    if (k >= 1) step.DELT = step.TOTIM - master_time_steps[k - 1]->TOTIM;
    step.items.clear();
    event_streams.push_back(std::make_unique<std::ifstream>(event_grid_files[k]));
    add_grid_item(step, event_streams.back().get(), &event_grid_files[k]);
    std::ifstream& grid_file = *event_streams.back();
    if (unreadable.empty()) {
      unreadable_file = event_grid_files[k];
      if (!grid_file.is_open()) {
        unreadable = "The head grid file (" + event_grid_files[k] + ") of EVENT " + step.name +
                     " cannot be opened. It does not exist or cannot be read.";
      } else if (const std::string problem = head_grid_problem(grid_file, head_grid_form_of(event_grid_files[k]));
                 !problem.empty()) {
        // Found here rather than when the event is loaded, so that no run
        // over such an event can pass for a success.
        unreadable = "The head grid file (" + event_grid_files[k] + ") of EVENT " + step.name + " " + problem;
        unreadable_action = "Check the event's head grid file and FILE_NAME of the event, and try again.";
      }
    }
    Json::Value row(Json::arrayValue);
    row.append(step.TSTP);
    row.append(step.SPER);
    row.append(step.DELT);
    info["Table"].append(row);
  }
  if (!unreadable.empty()) set_error(unreadable, unreadable_action, unreadable_file);
}

void cls_vava::set_tracking_time_steps(std::string direction, double* end_time, double min_release,
                                       double max_release) {
  log_kriging_failures();
  build_tracking_sequence(direction, end_time, min_release, max_release, "Tracking Stress Periods");
}

cls_cell* cls_vava::find_cell_from_layer_down(double x, double y, int start_layer) {
  return find_wet_cell_from_layer_down(x, y, start_layer);
}

time_step_record* cls_vava::advance_time_step() {
  log_kriging_failures();
  if (time_step_queue.empty()) return nullptr;
  time_step_record* step = time_step_queue.front();
  time_step_queue.pop_front();

  // The previous event's elements go before the new ones are made; the
  // cells have let go of their kriging systems in the reset before this.
  drift_list = nullptr;
  current_drifts.reset();
  current_drifts = std::make_unique<::drift_list>();
  for (const auto& file : drift_files) file->prepare_event(step->name, *current_drifts);
  drift_list = current_drifts.get();

  for (const drift_group& group : current_drifts->groups) {
    for (const auto& element : group) {
      if (element->drift_type != 1) continue;
      double x = 0.0;
      double y = 0.0;
      element->location(x, y);
      if (cls_cell* cell = find_cell_in_layer(x, y, 1)) cell->well_flag = true;
    }
  }
  loaded_event = step->name;
  return load_step(step) ? step : nullptr;
}

void cls_vava::log_kriging_failures() {
  for (const kriging_failure& failure : take_kriging_failures()) {
    std::string text = "EVENT " + loaded_event + ": the kriging system of cell " + std::to_string(failure.node) +
                       " could not be factorised; ";
    if (failure.stopped)
      text += "the cell gives no velocity and its particles stop there.";
    else
      text += "the cell was kriged with the linear drift alone.";
    add_warning(text);
  }
}
