#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "simulator/core/basic_input.h"
#include "simulator/core/model_state.h"
#include "simulator/core/package_table.h"
#include "simulator/lakes/lak_grid.h"
#include "simulator/lakes/lak_records.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/lakes/lak_step_common.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/stop_report.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {


// 2 of the per-period input: initial stages, limits and table units.
void read_initial_stages(lak_state_record& s, int in, int iout, int transport_unit) {
  const bool steady = lak_step::steady_period(1);
  write_formatted(iout,
                  "(//1X,'LAKE PACKAGE ACTIVE:  CALCULATED LAKE STAGE FOR EACHTIME STEP WILL BE STORED IN "
                  "HNEW ARRAY.')",
                  {});
  if (steady)
    write_formatted(iout, "(///1X,'INITIAL LAKE STAGE:  LAKE    STAGE    SS MIN    SS MAX',/)", {});
  else
    write_formatted(iout, "(/1X,'INITIAL LAKE STAGE:  LAKE    STAGE',/)", {});
  if (transport_unit > 0) {
    // No line of the lake file or the transport file is at fault, but that
    // the name file gives both: the stop names those two entries.
    const stop_trailer_scope named(name_file_entries_trailer({LAK_ROW, BCT_ROW}));
    STOP_WITH_REPORT(iout, "(1X,A,A,/,1X,A)",
                     {"Transport not correct for ZEBs", "--program stopping", "Please change input and restart program"});
  }
  const bool free = global_options.FREE_FORMAT_FLAG != 0;
  for (int lake = 1; lake <= s.NLAKES; ++lake) {
    lak_statement record(in, free);
    s.LAK_STAGE_INITIAL(lake) = record.next_real(10, 4);
    if (s.initial_stage_origins.size() < static_cast<std::size_t>(lake))
      s.initial_stage_origins.resize(static_cast<std::size_t>(lake));
    s.initial_stage_origins[static_cast<std::size_t>(lake - 1)] = last_read_position();
    if (steady) {
      s.LAK_STAGE_MIN(lake) = record.next_real(10, 4);
      s.LAK_STAGE_MAX(lake) = record.next_real(10, 4);
    }
    if (s.LAK_TABLE_INPUT_FLAG == 1) {
      // The table is read from its own text file: the lake file itself, or
      // a unit with no file, would hand the table the lake file's records
      // or none.
      const int unit = record.next_integer(5);
      if (unit <= 0 || unit == in || !unit_is_open(unit) || unit_file_form(unit) != unit_form::formatted)
        stop_lake_input("LAKE " + std::to_string(lake) + ": TABLE UNIT " + std::to_string(unit) +
                        " IS NOT AN OPEN TEXT FILE OTHER THAN THE LAKE FILE");
      s.LAK_TABLE_UNIT(lake) = unit;
    }
    if (steady)
      write_formatted(iout, "(22X,I3,3F10.3)",
                      {lake, s.LAK_STAGE_INITIAL(lake), s.LAK_STAGE_MIN(lake), s.LAK_STAGE_MAX(lake)});
    else
      write_formatted(iout, "(22X,I3,F10.3)", {lake, s.LAK_STAGE_INITIAL(lake)});
  }
}

void write_table_heading(int iout, int lake) {
  write_formatted(iout, "(//1X,'STAGE/VOLUME RELATION FOR LAKE',I3,//6X,'STAGE',8X,'VOLUME',9X,'AREA')",
                  {lake});
}

// 4: the table files of the first stress period.
void read_table_files(lak_state_record& s, int iout) {
  for (int lake = 1; lake <= s.NLAKES; ++lake) {
    write_table_heading(iout, lake);
    const int unit = s.LAK_TABLE_UNIT(lake);
    for (int i = 1; i <= LAK_TABLE_ROWS; ++i) {
      double stage = 0.0, volume = 0.0, area = 0.0;
      read_list(unit, {stage, volume, area});
      const auto row = [&] { return "ROW " + std::to_string(i) + " OF THE TABLE OF LAKE " + std::to_string(lake); };
      check_value("LAK", LAK_TABLE_VOLUME, volume, row);
      check_value("LAK", LAK_TABLE_AREA, area, row);
      // The rows are taken in the order given. A table whose stages or
      // volumes do not ascend gives whatever the lookups' row-by-row search
      // finds first: a row's own value, or an interpolation across two
      // neighbouring rows whose keys ascend (never a division by a zero
      // difference), so every result stays a finite number.
      s.stage_table(i, lake) = stage;
      s.volume_table(i, lake) = volume;
      s.area_table(i, lake) = area;
      write_formatted(iout, LAK_TABLE_ROW_FORMAT, {stage, volume, area});
    }
  }
}

// 13: connected-lake systems. Counts and lake numbers that do not fit the
// per-lake tables stop the run: they would be written past the tables.
void read_systems(lak_state_record& s, int in, int iout) {
  const bool free = global_options.FREE_FORMAT_FLAG != 0;
  s.LAK_MAX_SYSTEM_SIZE = 0;
  s.LAK_SYSTEM_COUNT = 0;
  int systems = 0;
  {
    lak_statement count(in, free);
    systems = count.next_integer(5);
  }
  write_formatted(iout, "(/1X,'NUMBER OF CONNECTED LAKE SYSTEMS IN SIMULATION IS ',I3)", {systems});
  if (systems > s.NLAKES)
    stop_lake_input("THE NUMBER OF CONNECTED LAKE SYSTEMS (" + std::to_string(systems) +
                    ") EXCEEDS THE NUMBER OF LAKES (" + std::to_string(s.NLAKES) + ")");
  int read = 0;
  for (int system = 1; system <= systems; ++system) {
    lak_statement members(in, free, 16, true);
    const int n = members.next_integer(5);
    if (members.at_end() || n < 1) break;
    if (n > s.NLAKES)
      stop_lake_input("CONNECTED LAKE SYSTEM " + std::to_string(system) + " HAS " + std::to_string(n) +
                      " LAKES, MORE THAN THE NUMBER OF LAKES (" + std::to_string(s.NLAKES) + ")");
    for (int j = 1; j <= n; ++j) {
      const int lake = members.next_integer(5);
      if (members.at_end()) stop_lake_input("THE FILE ENDS INSIDE CONNECTED LAKE SYSTEM " + std::to_string(system));
      if (lake < 1 || lake > s.NLAKES)
        stop_lake_input("CONNECTED LAKE SYSTEM " + std::to_string(system) + " NAMES LAKE " +
                        std::to_string(lake) + ", NOT ONE OF LAKES 1 TO " + std::to_string(s.NLAKES));
      s.system_lake(system, j) = lake;
    }
    s.LAK_MAX_SYSTEM_SIZE = std::max(s.LAK_MAX_SYSTEM_SIZE, n);
    s.LAK_SYSTEM_SIZE(system) = n;
    {
      lak_statement sills(in, free, 100);
      // A read with no values still takes its record.
      if (n == 1) read_required_record(in);
      for (int j = 1; j < n; ++j) s.sill(system, j) = sills.next_real(10, 2);
    }
    write_formatted(iout,
                    "(/10X,'SYSTEM',I3,//1X,'NUMBER OF LAKES IN SYSTEM',I5,'  CENTER LAKE NUMBER',I5,//1X,"
                    "'SUBLAKE NUMBER',3X,'SILL ELEVATION',/)",
                    {system, n, s.system_lake(system, 1)});
    for (int j = 2; j <= n; ++j)
      write_formatted(iout, "(8X,I2,8X,F10.2)", {s.system_lake(system, j), s.sill(system, j - 1)});
    read = system;
  }
  s.LAK_SYSTEM_COUNT = read;
  write_formatted(iout, "(/1X,'READ DATA FOR',I5,' LAKE SYSTEMS',/)", {read});
}

// 15: per-lake rates.
void read_rates(lak_state_record& s, int in, int iout, int period) {
  const bool free = global_options.FREE_FORMAT_FLAG != 0;
  const bool limits = period > 1 && lak_step::steady_period(period);
  if (limits)
    write_formatted(iout,
                    "(/1X,'LAKE',4X,'PRECIP',5X,'EVAP',5X,'RUNOFF',3X,'WITHDRAW',3X,'BOTTOM',5X,'AREA',5X,"
                    "'SS MIN',4X,'SS MAX',/1X,90('-'))",
                    {});
  else
    write_formatted(iout,
                    "(/1X,'LAKE',4X,'PRECIP',5X,'EVAP',5X,'RUNOFF',3X,'WITHDRAW',3X,'BOTTOM',5X,'AREA',/1X,"
                    "70('-'))",
                    {});
  s.rates_origins.resize(static_cast<std::size_t>(std::max(s.NLAKES, 0)));
  for (int lake = 1; lake <= s.NLAKES; ++lake) {
    lak_statement record(in, free, 6);
    const float precip = record.next_real(10, 4);
    const float evap = record.next_real(10, 4);
    s.LAK_PRECIP_RATE(lake) = widen(precip);
    s.LAK_EVAP_RATE(lake) = widen(evap);
    s.LAK_RUNOFF_RATE(lake) = record.next_real(10, 4);
    s.LAK_WITHDRAWAL_RATE(lake) = record.next_real(10, 4);
    if (limits) {
      s.LAK_STAGE_MIN(lake) = record.next_real(10, 4);
      s.LAK_STAGE_MAX(lake) = record.next_real(10, 4);
      write_formatted(iout, "(1X,I3,4X,1P,8E10.3)",
                      {lake, precip, evap, s.LAK_RUNOFF_RATE(lake), s.LAK_WITHDRAWAL_RATE(lake),
                       s.LAK_BOTTOM(lake), s.LAK_RUNOFF_AREA(lake), s.LAK_STAGE_MIN(lake),
                       s.LAK_STAGE_MAX(lake)});
    } else {
      write_formatted(iout, "(1X,I3,4X,1P,6E10.3)",
                      {lake, precip, evap, s.LAK_RUNOFF_RATE(lake), s.LAK_WITHDRAWAL_RATE(lake),
                       s.LAK_BOTTOM(lake), s.LAK_RUNOFF_AREA(lake)});
    }
    s.rates_origins[static_cast<std::size_t>(lake - 1)] = last_read_position();
  }
  write_record(iout, "");
}

// Lake numbers outside 1..NLAKES are no lake.
void clip_lake_numbers(lak_state_record& s) {
  for (int& v : s.LKARR)
    if (v < 1 || v > s.NLAKES) v = 0;
}

// A lake with cells of which none lies in layer 1 gets no bottom (999999)
// and its stage would be floored there: such a model is refused.
void check_lakes_reach_layer_one(lak_state_record& s) {
  const int per_layer = global_connectivity.LAST_NODE_IN_LAYER.allocated()
                            ? global_connectivity.LAST_NODE_IN_LAYER(1)
                            : global_dimensions.NROW * global_dimensions.NCOL;
  std::vector<char> in_top(static_cast<std::size_t>(s.NLAKES) + 1, 0), anywhere(in_top);
  const int nodes = global_dimensions.NODES;
  for (int n = 1; n <= nodes; ++n) {
    const int lake = s.LKARR(n);
    if (lake == 0) continue;
    anywhere[static_cast<std::size_t>(lake)] = 1;
    if (n <= per_layer) in_top[static_cast<std::size_t>(lake)] = 1;
  }
  for (int lake = 1; lake <= s.NLAKES; ++lake)
    if (anywhere[static_cast<std::size_t>(lake)] && !in_top[static_cast<std::size_t>(lake)])
      stop_lake_input("LAKE " + std::to_string(lake) + " HAS CELLS BUT NONE IN LAYER 1");
}

void read_period(bool unstructured, int in, int bcf_unit, int transport_unit, int lpf_unit, int row37_unit,
                 int stream_unit, int period) {
  lak_state_record& s = lak_state;
  const auto& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  // 1.
  if (s.MXLKND < 1) return;
  if (unstructured && d.IVSD != -1) {
    // The value is the grid's, read long before the lake file's line.
    const stop_origin_scope named(&discretization_origins.HEADER);
    STOP_WITH_REPORT(iout,
                     "(10X,'*** THE LAKE PACKAGE REQUIRES THAT ALL LAYERS HAVE',1X,'THE SAME DISCRETIZATION "
                     "(FLAG IVSD = -1). ***',/10X,'*** STOPPING ***.')",
                     {});
  }
  // 2.
  if (period == 1) read_initial_stages(s, in, iout, transport_unit);
  // 3.
  write_formatted(iout,
                  "(/,//1X,'If any subsequent steady-state stress periods, min. and max. stages for each lake "
                  "will be read in Record 9a.',//)",
                  {});
  // 4.
  if (period == 1 && s.LAK_TABLE_INPUT_FLAG == 1) read_table_files(s, iout);
  // 5.
  int configuration = 0, rates = 0;
  {
    lak_statement control(in, global_options.FREE_FORMAT_FLAG != 0);
    configuration = control.next_integer(10);
    rates = control.next_integer(10);
    s.LAK_PRINT_FLAG = control.next_integer(10);
  }
  bool read_rest = true;
  if (configuration < 0) {
    // 6. The first stress period has no lake cells, leakances or tables to
    // take over: the lakes would be left without any.
    if (period == 1)
      stop_lake_input("STRESS PERIOD 1: THE CONFIGURATION FLAG " + std::to_string(configuration) +
                      " ASKS TO REUSE THE LAKE CONFIGURATION OF THE LAST STRESS PERIOD, BUT THERE IS NO EARLIER "
                      "STRESS PERIOD");
    write_formatted(iout, "(/1X,'REUSING LAKE CONFIGURATION DATA FROM LAST STRESS PERIOD')", {});
  } else {
    // 7.
    s.LAK_INTERFACE_COUNT = 0;
    if (configuration == 0) {
      read_rest = false;
    } else {
      // 8 to 11.
      for (float& a : s.LAK_RUNOFF_AREA) a = 0.0f;
      if (unstructured)
        lak_place_lakes_nodes(s, in, iout, period);
      else
        lak_place_lakes_layered(s, in, iout, period);
      // 12, 13.
      if (stream_unit <= 0) {
        s.LAK_MAX_OUTFLOW_SEGMENTS = 0;
        s.LAK_MAX_INFLOW_STREAMS = 0;
      }
      read_systems(s, in, iout);
    }
  }
  if (read_rest) {
    // 14, 15.
    if (rates < 0) {
      // Rates are read only with a configuration of its own or a reused
      // one: a model whose earlier periods gave none has no rates to reuse.
      if (s.rates_origins.empty())
        stop_lake_input("STRESS PERIOD " + std::to_string(period) + ": THE RATES FLAG " + std::to_string(rates) +
                        " ASKS TO REUSE THE LAKE RATES OF THE LAST STRESS PERIOD, BUT NO EARLIER STRESS PERIOD "
                        "GAVE ANY");
      write_record(iout, "0REUSING RECH,ET,WITHDRAWAL RATES FROM LAST STRESS PERIOD");
    } else
      read_rates(s, in, iout, period);
    // 16.
    if (period == 1) {
      for (int lake = 1; lake <= s.NLAKES; ++lake) {
        const float v = to_single(LAK_VOLUME_FROM_STAGE(widen(s.LAK_STAGE_INITIAL(lake)), lake));
        // The starting volume is listed, gaged and the start of every
        // balance: an initial stage so far above the table that it has none
        // stops here.
        if (!std::isfinite(v))
          stop_lake_input_at("LAKE " + std::to_string(lake) + ": THE VOLUME AT THE INITIAL STAGE " +
                                 value_text(s.LAK_STAGE_INITIAL(lake)) + " IS " + value_text(v) +
                                 ", NOT A FINITE NUMBER",
                             static_cast<std::size_t>(lake) <= s.initial_stage_origins.size()
                                 ? &s.initial_stage_origins[static_cast<std::size_t>(lake - 1)]
                                 : nullptr);
        s.LAK_VOLUME(lake) = v;
        s.LAK_VOLUME_INITIAL(lake) = v;
      }
      for (model_array<float>* a :
           {&s.LAK_CUM_PRECIP, &s.LAK_CUM_EVAP, &s.LAK_CUM_RUNOFF, &s.LAK_CUM_GW_INFLOW, &s.LAK_CUM_GW_OUTFLOW,
            &s.LAK_CUM_SW_INFLOW, &s.LAK_CUM_SW_OUTFLOW, &s.LAK_CUM_WITHDRAWAL, &s.LAK_CUM_CONNECTED_INFLUX})
        a->fill(0.0f);
    }
  }
  // 17. The flow input stores the LPF unit in row 1, so an LPF model passes
  // here; row 23 alone means the flow input never ran. What stops the run
  // is a name file that gives LAK without a flow package: no line of the
  // lake file is at fault, so the stop names the LAK entry.
  if (bcf_unit <= 0) {
    const stop_trailer_scope named(name_file_entries_trailer({LAK_ROW}));
    STOP_WITH_REPORT(iout, "(1X,A)",
                     {lpf_unit > 0     ? "CANT USE LPF WITH ZEBs"
                      : row37_unit > 0 ? "CANT USE HUF WITH ZEBs"
                                       : "LAK Package with ZEBs requires BCF"});
  }
  LAK_INTERFACE_CONDUCTANCES();
  // 18.
  if (stream_unit > 0) GWF2LAK7SFR7U1RPS();
}

}  // namespace

void lak_after_lake_cells(lak_state_record& s) {
  clip_lake_numbers(s);
  check_lakes_reach_layer_one(s);
}

void LAK_READ_PERIOD(int lake_unit, int bcf_unit, int transport_unit, int lpf_unit, int row37_unit,
                     int stream_unit, int uzf_unit, int period, int nsol, int transport_output_unit) {
  write_formatted(global_dimensions.LIST_UNIT, LAK_BANNER, {lake_unit});
  if (global_dimensions.UNSTRUCTURED_FLAG == 0)
    LAK_READ_PERIOD_LAYERED(lake_unit, bcf_unit, transport_unit, lpf_unit, row37_unit, stream_unit, uzf_unit,
                            period, nsol, transport_output_unit);
  else
    LAK_READ_PERIOD_NODES(lake_unit, bcf_unit, transport_unit, lpf_unit, row37_unit, stream_unit, uzf_unit,
                          period, nsol, transport_output_unit);
}

void LAK_READ_PERIOD_LAYERED(int lake_unit, int bcf_unit, int transport_unit, int lpf_unit, int row37_unit,
                             int stream_unit, int /*uzf_unit*/, int period, int /*nsol*/,
                             int /*transport_output_unit*/) {
  read_period(false, lake_unit, bcf_unit, transport_unit, lpf_unit, row37_unit, stream_unit, period);
}

void LAK_READ_PERIOD_NODES(int lake_unit, int bcf_unit, int transport_unit, int lpf_unit, int row37_unit,
                           int stream_unit, int /*uzf_unit*/, int period, int /*nsol*/,
                           int /*transport_output_unit*/) {
  read_period(true, lake_unit, bcf_unit, transport_unit, lpf_unit, row37_unit, stream_unit, period);
}

}  // namespace sim
