#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "shell/log_section.h"

class cls_flowmodel;
class cls_particle;

// One simulation: its options, its particles and its message section. The
// run functions make it, run the simulation on it and hand it to the shell,
// which writes its message section into the run log.
struct simulation_record {
  simulation_record();
  virtual ~simulation_record();
  simulation_record(const simulation_record&) = delete;
  simulation_record& operator=(const simulation_record&) = delete;

  // Reads the simulation's section: every option into the record and the
  // message section, the effective porosity of every cell, the particles
  // from the starting-locations shapefile, and at the end the flow model's
  // tracking sequence. An error is recorded under log[name]["Error(s)"],
  // sets error_flag and ends the reading there.
  void read_options(const Json::Value& section, cls_flowmodel* flow_model);

  // THREAD_COUNT (default 1, from 1 to max_thread_count) and MAX_STEPSIZE
  // (default 1e6, above 0) of the section, read by the runs; a bad value is
  // an error of the simulation.
  void read_run_settings(const Json::Value& section);

  // Records an error under log[name]["Error(s)"] and sets error_flag.
  void set_error(const std::string& message, const std::string& action);
  // The same, with the file the error is about in the entry's "File".
  void set_file_error(const std::string& message, const std::string& action, const std::string& file);
  // The error text of memory that could not be had while the particles were
  // read, made or tracked (memory_use): the simulation, its particle count
  // and the memory they were estimated to need.
  std::string out_of_memory_text() const;

  static constexpr int max_thread_count = 1024;

  bool do_not_drop = false;
  std::string name = "NOTSET";
  // NAME was read (not refused): the output files of this NAME are this
  // simulation's own.
  bool name_accepted = false;
  std::vector<std::thread> threads;
  double adaptive_step_error = 1e-6;
  // Every particle, in creation order.
  std::vector<std::unique_ptr<cls_particle>> particles;
  bool dispersion = false;
  bool retard = false;
  bool backward = false;
  bool dopri = false;
  bool instant_capture = false;
  double capture_radius = 10.0;
  // +INITIAL_STEPSIZE forward, -INITIAL_STEPSIZE backward.
  double initial_step = 0.1;
  double stagnation_dt = 1e-15;
  double euler_dt = 1e-16;
  std::vector<std::string> int_attr_names;
  std::vector<std::string> double_attr_names;
  std::vector<std::string> string_attr_names;
  log_section log;
  bool error_flag = false;

  // Run settings.
  std::int32_t thread_count = 1;
  double max_stepsize = 1e6;
  // The end time handed to the flow model (SIMULATION_END_TIME or its
  // default) and the release range of the particles.
  double end_time = 0.0;
  double min_release = 1e12;
  double max_release = -1e12;
  // The particles the starting locations give, counted before any is made,
  // and the memory they were estimated to need (bytes).
  double particle_count_planned = 0.0;
  double particle_memory = 0.0;
  // What the simulation does with its particles while it runs ("reading",
  // "creating", "tracking"), for the report of memory that cannot be had.
  std::string memory_use = "reading";

 private:
  // Member `key` of the simulation's own log member.
  Json::Value& entry(const char* key) { return log[name][key]; }
  bool read_particles(const Json::Value& locations, cls_flowmodel* flow_model);
};

// What to do about more particles than can be made or held.
inline constexpr const char* fewer_particles_action =
    "Reduce REPEAT, the range of REPEAT_DT to REPEAT_DT_STOP or the number of starting locations, or split them "
    "over several simulations.";

// Where the simulations print: the console stream the shell set up.
std::ostream& simulation_console();

// Folder and base name of a shapefile name, split the POSIX way: the folder
// runs up to the last "/" (a "\" counts as one, so names written on other
// systems open the same files), the extension after the last "." of the
// file name is dropped. "./in/start.shp" gives "./in/start",
// "data.v2/start.points.shp" gives "data.v2/start.points".
std::string shapefile_base_path(const std::string& file_name);
