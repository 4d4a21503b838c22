#pragma once

// The package table of the name file: which four-character file type is
// which row of PACKAGE_UNITS, the fixed texts and row numbers both callers of
// the simulator input pass, and the one list of file types this version
// refuses.
//
// Two variants of the table exist. The simulator's own driver passes
// PACKAGE_NAMES; the tracker's model loader passes LOADER_PACKAGE_TYPES, which
// differs only in rows 50 to 52 and 60 (MNW2, MNWI, MNW1 and GLO there). Rows
// 43, 49 and 56 are lower case on purpose: a name-file type word is
// upper-cased before it is compared, so those rows never match.
//
// A package that is not built yet must not be skipped in silence: a model that
// names it would run without it. Its type word is listed in
// UNSUPPORTED_PACKAGE_TYPES and the name-file reader stops on it, naming the
// package, its unit and its file. The change that builds a package removes its
// entry here. File types that no package of this version reads at all (and
// none is planned to) are listed in UNREAD_PACKAGE_TYPES: they are opened as
// usual and draw one warning line.

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/core/model_state.h"

namespace sim {

// Rows of PACKAGE_NAMES, each four characters, blank-padded.
using package_name_table = std::array<std::string_view, PACKAGE_ROW_COUNT>;

namespace package_table_detail {

struct row_entry {
  int row;
  std::string_view type;
};

// Rows the two variants share.
inline constexpr row_entry common_rows[] = {
    {1, "BCF6"}, {2, "WEL "}, {3, "DRN "}, {4, "RIV "}, {5, "EVT "}, {6, "EVS "},
    {7, "GHB "}, {8, "RCH "}, {9, "RTS "}, {10, "TIB "}, {11, "DPF "}, {12, "OC  "},
    {13, "SMS "}, {14, "PCB "}, {15, "BCT "}, {16, "FHB "}, {17, "RES "}, {18, "STR "},
    {19, "IBS "}, {20, "CHD "}, {21, "HFB6"}, {22, "LAK "}, {23, "LPF "}, {24, "DIS "},
    {25, "DISU"}, {26, "PVAL"}, {27, "SGB "}, {28, "HOB "}, {29, "CLN "}, {30, "DPT "},
    {31, "ZONE"}, {32, "MULT"}, {33, "DROB"}, {34, "RVOB"}, {35, "GBOB"}, {36, "GNC "},
    {37, "DDF "}, {38, "CHOB"}, {39, "ETS "}, {40, "DRT "}, {41, "QRT "}, {42, "GMG "},
    {43, "hyd "}, {44, "SFR "}, {46, "GAGE"}, {47, "LVDA"}, {49, "lmt6"}, {53, "KDEP"},
    {54, "SUB "}, {55, "UZF "}, {56, "gwm "}, {57, "SWT "}, {58, "PATH"}, {59, "PTH "},
    {64, "TVM "}};

inline constexpr row_entry driver_rows[] = {{50, "MNW1"}};
inline constexpr row_entry loader_rows[] = {{50, "MNW2"}, {51, "MNWI"}, {52, "MNW1"}, {60, "GLO "}};

template <std::size_t N>
constexpr package_name_table make_table(const row_entry (&extra)[N]) {
  package_name_table table{};
  for (auto& t : table) t = "    ";
  for (const row_entry& e : common_rows) table[static_cast<std::size_t>(e.row - 1)] = e.type;
  for (const row_entry& e : extra) table[static_cast<std::size_t>(e.row - 1)] = e.type;
  return table;
}

}  // namespace package_table_detail

// The driver's table.
inline constexpr package_name_table PACKAGE_NAMES =
    package_table_detail::make_table(package_table_detail::driver_rows);
// The model loader's table.
inline constexpr package_name_table LOADER_PACKAGE_TYPES =
    package_table_detail::make_table(package_table_detail::loader_rows);

// Row numbers both callers pass to the basic input.
inline constexpr int BCF_ROW = 1;
// The transient boundary array, which turns cells on and off by period.
inline constexpr int TIB_ROW = 10;
inline constexpr int OC_ROW = 12;
inline constexpr int BCT_ROW = 15;
// The lake package, which a stop of its own on a combination of packages
// names with its name-file entry.
inline constexpr int LAK_ROW = 22;
// The prescribed-concentration file, read with transport.
inline constexpr int PCB_ROW = 14;
inline constexpr int DIS_ROW = 24;
inline constexpr int DISU_ROW = 25;
inline constexpr int PVAL_ROW = 26;
inline constexpr int SGB_ROW = 27;
inline constexpr int CLN_ROW = 29;
inline constexpr int DPT_ROW = 30;
inline constexpr int ZONE_ROW = 31;
inline constexpr int MULT_ROW = 32;
inline constexpr int GNC_ROW = 36;

// Name-file units of the two callers.
inline constexpr int LOADER_NAME_FILE_UNIT = 141;
inline constexpr int DRIVER_NAME_FILE_UNIT = 99;
// Highest unit number a name-file entry may use.
inline constexpr int HIGHEST_NAME_FILE_UNIT = 199;

// The fixed texts: the version text is 40 characters, the program name 14.
inline constexpr std::string_view VERSION_TEXT = "ZEB-TRANSPORT VERSION 1.0.0             ";
inline constexpr std::string_view PROGRAM_NAME_TEXT = "ZEB-TRANSPORT ";
// The list file is always created under this name.
inline constexpr std::string_view LIST_FILE_NAME = "kvtxi_quarlen.lst";

// Name-file types this version refuses, by type word (upper case, no
// padding). A type matches only where the caller's table gives it a row, so
// "MNW1" is row 50 of PACKAGE_NAMES and row 52 of LOADER_PACKAGE_TYPES.
// Every package of the table is built: the list is empty, and stays the
// place where a type the simulator cannot run would be refused.
inline constexpr std::array<std::string_view, 0> UNSUPPORTED_PACKAGE_TYPES{};

// Types refused besides those, added at run time by a caller (none in the
// programs): a test of the refusal names a type its own table has a row for.
inline std::vector<std::string> ADDED_REFUSED_PACKAGE_TYPES;

// Name-file types that no package of this version reads: the file is opened
// as the table says and a warning names it. Ghost nodes are among them: the
// name file's GNC entry is ignored, and a user who counts on the correction
// must hear so on the console.
inline constexpr std::string_view UNREAD_PACKAGE_TYPES[] = {
    "RES", "IBS", "HOB", "DROB", "RVOB", "GBOB", "CHOB",
    "GMG", "LVDA", "MNWI", "KDEP", "UZF", "SWT", "GLO", "GNC"};

// The type word without trailing blanks.
inline std::string_view trimmed_package_type(std::string_view type) {
  const std::size_t end = type.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : type.substr(0, end + 1);
}

// True when this version refuses the file type (compared without trailing
// blanks; the type word is already upper case).
inline bool package_type_unsupported(std::string_view type) {
  const std::string_view t = trimmed_package_type(type);
  if (t.empty()) return false;
  if (std::find(ADDED_REFUSED_PACKAGE_TYPES.begin(), ADDED_REFUSED_PACKAGE_TYPES.end(), t) !=
      ADDED_REFUSED_PACKAGE_TYPES.end())
    return true;
  return std::find(std::begin(UNSUPPORTED_PACKAGE_TYPES), std::end(UNSUPPORTED_PACKAGE_TYPES),
                   t) != std::end(UNSUPPORTED_PACKAGE_TYPES);
}

// True when no package of this version reads the file type.
inline bool package_type_unread(std::string_view type) {
  const std::string_view t = trimmed_package_type(type);
  return !t.empty() && std::find(std::begin(UNREAD_PACKAGE_TYPES), std::end(UNREAD_PACKAGE_TYPES),
                                 t) != std::end(UNREAD_PACKAGE_TYPES);
}

// The row of `type` in `names` (exact, blank-padded comparison, first equal
// row), or 0. A word longer than four characters matches no row.
int package_row(const package_name_table& names, std::string_view type);

// "WEL package (unit 12, file w.wel) is not supported by this version"
std::string unsupported_package_text(std::string_view type, int unit, std::string_view file_name);

// Stops when this version refuses the file type: the text above goes to the
// list file (when `list_unit` > 0) and is the stop's text. Returns otherwise.
void check_package_supported(std::string_view type, int unit, std::string_view file_name,
                             int list_unit);

}  // namespace sim
