#pragma once

// Named parameters: one value, defined once by name, given to a set of cells.
//
// Array parameters build a layer array out of clusters (a layer, a multiplier
// array, a zone array and zone values); list parameters own a block of rows of
// a boundary package's list. A parameter may have named instances, of which a
// stress period activates one (parameter_activation.h). Its clusters or rows
// are divided into equal consecutive shares, one per instance.
//
// `named_parameter_table` is shared by every package. The basic package
// creates it before any package is read (create_named_parameter_table), fills
// it from the parameter value file when the name file has one (PVAL_READ), and
// releases it at the end (release_named_parameter_table). The definition
// readers below fill it while the packages read their input.
//
// Names: a name is kept as first read, cut or padded to 10 characters. Every
// look-up (parameters, instances, multiplier and zone arrays) compares the
// first 10 characters upper-cased, so "hk_1" and "HK_1" are one parameter and a
// second definition of it in any case is a duplicate.
//
// Every input error writes its message to the list unit and stops the
// simulator through STOP_WITH_MESSAGE (never with exit status 0).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/utilities/stop.h"

namespace sim {

inline constexpr int MXPAR = 5000;                   // parameter slots
inline constexpr int MAX_PARAMETER_CLUSTERS = 5000;  // clusters of all array parameters
inline constexpr int MAX_PARAMETER_INSTANCES = 5000; // instance names of all parameters
inline constexpr int PARAMETER_NAME_LENGTH = 10;
inline constexpr int PARAMETER_TYPE_LENGTH = 4;
inline constexpr int CLUSTER_WIDTH = 14;
inline constexpr int PARAMETER_LINE_LENGTH = 200;

// Columns of a cluster (1-based, as the cluster table numbers them).
inline constexpr int CLUSTER_LAYER = 1;       // 0 when the package's clusters have no layer
inline constexpr int CLUSTER_MULTIPLIER = 2;  // multiplier-array number, 0 = "NONE"
inline constexpr int CLUSTER_ZONE = 3;        // zone-array number, 0 = "ALL"
inline constexpr int CLUSTER_LAST_ZONE = 4;   // column of the last zone value, 4 = none
inline constexpr int CLUSTER_FIRST_ZONE = 5;  // zone values in columns 5 to 14

struct parameter_slot {
  std::string name = std::string(PARAMETER_NAME_LENGTH, ' ');
  std::string type = std::string(PARAMETER_TYPE_LENGTH, ' ');
  float value = 0.0f;
  // The four location integers.
  int first_location = 0;      // first cluster (array) or list row (list)
  int last_location = 0;       // last one, over all instances
  int instance_count = 0;      // 0: no instances
  int first_instance_slot = 0; // in the instance-name table
  int active_instance = 0;     // 0: inactive this stress period
};

struct named_parameter_table_record {
  std::vector<parameter_slot> slots;                       // MXPAR once created
  std::vector<std::array<int, CLUSTER_WIDTH>> clusters;    // MAX_PARAMETER_CLUSTERS
  std::vector<std::string> instance_names;                 // MAX_PARAMETER_INSTANCES
  int PARAMETER_COUNT = 0;
  int NPVAL = 0;  // values read from the parameter value file (0 without one)
  // Where each of those values was read (entry i of the file at i - 1): a
  // value that no package defines is found only when the second stress
  // period starts, and the stop names its own line.
  std::vector<read_position> pval_origins;
  int clusters_used = 0;
  int next_instance_slot = 1;

  bool created() const { return !slots.empty(); }
  // Slot 1 to MXPAR.
  parameter_slot& slot(int index);
  const parameter_slot& slot(int index) const;
  // Cluster 1 to MAX_PARAMETER_CLUSTERS, column 1 to CLUSTER_WIDTH.
  int& cluster(int index, int column);
  int cluster(int index, int column) const;
  // Instance-name slot 1 to MAX_PARAMETER_INSTANCES.
  std::string& instance_name(int index);
  const std::string& instance_name(int index) const;
};

inline named_parameter_table_record named_parameter_table;

// The table as the basic package creates it: every name and type blank,
// every location and active instance 0, no parameters, no clusters used, next
// instance slot 1.
void create_named_parameter_table();
void release_named_parameter_table();

// Reads the parameter value file on `pval_unit` and closes it: the count
// NPVAL (comment lines before it are skipped and echoed; NPVAL 1 to 5000) and
// NPVAL records of a name and a value (blanks or a comma between; a name with
// blanks in apostrophes), which fill slots 1 to NPVAL (type left blank);
// NPVAL and PARAMETER_COUNT become the count. The table is echoed with its
// footer; names listed more than once (compared upper-cased) are reported
// where met and stop the run after the footer. A count out of range, a
// missing or unreadable entry and a blank name stop at once.
void PVAL_READ(int pval_unit, int list_unit);

// The comparison key of a name: its first 10 characters, upper-cased,
// blank-padded to 10.
std::string parameter_key(std::string_view name);
// A name as stored: the first 10 characters, blank-padded.
std::string parameter_name_10(std::string_view name);
// The number (1-based) of the first of `names` whose key equals the key of
// `name`, 0 when none does: how multiplier and zone arrays are found by name.
int find_named_array(const std::vector<std::string>& names, std::string_view name);
// Two types compared as blank-padded texts.
bool same_parameter_type(std::string_view a, std::string_view b);

// ---- definitions -------------------------------------------------------------
// Examines the line the package has just read: "PARAMETER n" gives the count
// and the next record replaces the line. Without it the count is 0 and the
// line stays.
void READ_ARRAY_PARAMETER_COUNT(int input_unit, int list_unit, std::string& line, int& count);
void READ_LIST_PARAMETER_COUNT(int input_unit, int list_unit, std::string& line, int& count,
                               int& list_rows);

// Reads one array parameter definition with its instances and clusters.
// Returns the slot and the type word read (upper-cased, 4 characters).
void UPARARRRP(int input_unit, int list_unit, int& parameter_index, int layer_flag,
               std::string& type, int first_pass, int instances_allowed, int initial_active);

// Reads one instance-name line of a list parameter.
void UINSRP(int instance, int input_unit, int list_unit, int parameter_index, int first_pass);

// Reads one list parameter definition line and reserves its rows from
// `next_row` on.
void UPARLSTRP(int& next_row, int last_usable_row, int input_unit, int list_unit,
               int& parameter_index, std::string_view package_name,
               std::string_view required_type, int first_pass, int& instance_count);

}  // namespace sim
