/*
 * Checks two tables of four-character package names, PACKAGE_NAMES and LOADER_PACKAGE_TYPES, and
 * the functions that classify a package type. The tests first pin the rows themselves, then the
 * look-up from a name back to its row, then the refused and unread types. The last test edits the
 * global ADDED_REFUSED_PACKAGE_TYPES and has to clear it again, or the edit would outlive the
 * test.
 */
#include <gtest/gtest.h>

#include <string>

#include "simulator/core/package_table.h"

namespace {

using namespace sim;

// Rows count from 1, so row 1 is element 0 and r must be at least 1. Trailing blanks are kept, and
// the expected texts rely on them.
std::string row(const package_name_table& t, int r) { return std::string(t[static_cast<std::size_t>(r - 1)]); }

TEST(PackageTable, VariantsDifferOnlyInTheWellAndGlobalRows) {
  for (int r = 1; r <= PACKAGE_ROW_COUNT; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(row(PACKAGE_NAMES, r).size(), 4u);
    // These four rows differ between the tables and are pinned one by one below; their width has
    // already been checked.
    if (r == 50 || r == 51 || r == 52 || r == 60) continue;
    EXPECT_EQ(row(PACKAGE_NAMES, r), row(LOADER_PACKAGE_TYPES, r));
  }
  EXPECT_EQ(row(PACKAGE_NAMES, 50), "MNW1");
  EXPECT_EQ(row(PACKAGE_NAMES, 51), "    ");
  EXPECT_EQ(row(PACKAGE_NAMES, 52), "    ");
  EXPECT_EQ(row(PACKAGE_NAMES, 60), "    ");
  EXPECT_EQ(row(LOADER_PACKAGE_TYPES, 50), "MNW2");
  EXPECT_EQ(row(LOADER_PACKAGE_TYPES, 51), "MNWI");
  EXPECT_EQ(row(LOADER_PACKAGE_TYPES, 52), "MNW1");
  EXPECT_EQ(row(LOADER_PACKAGE_TYPES, 60), "GLO ");
  // A few rows by hand; the lower-case rows stay lower case.
  EXPECT_EQ(row(PACKAGE_NAMES, 1), "BCF6");
  EXPECT_EQ(row(PACKAGE_NAMES, 12), "OC  ");
  EXPECT_EQ(row(PACKAGE_NAMES, 24), "DIS ");
  EXPECT_EQ(row(PACKAGE_NAMES, 25), "DISU");
  EXPECT_EQ(row(PACKAGE_NAMES, 43), "hyd ");
  EXPECT_EQ(row(PACKAGE_NAMES, 45), "    ");
  EXPECT_EQ(row(PACKAGE_NAMES, 49), "lmt6");
  EXPECT_EQ(row(PACKAGE_NAMES, 56), "gwm ");
  EXPECT_EQ(row(PACKAGE_NAMES, 64), "TVM ");
  EXPECT_EQ(row(PACKAGE_NAMES, 100), "    ");
}

TEST(PackageTable, RowLookUpIsExactAndBlankPadded) {
  struct look_up {
    const char* type;
    int driver_row;
    int loader_row;
  };
  // A row of 0 means not found. MNW1 is row 50 in one table and 52 in the other, so a row number
  // is valid only for the table it came from. DISUX must not be cut to DISU, BCF must not match
  // BCF6, and an empty type must not match a blank row such as 45.
  const look_up cases[] = {
      {"OC", 12, 12},     {"DIS", 24, 24},   {"DISU", 25, 25},  {"DISUX", 0, 0},
      {"MNW1", 50, 52},   {"MNW2", 0, 50},   {"MNWI", 0, 51},   {"GLO", 0, 60},
      {"HYD", 0, 0},      {"hyd", 43, 43},   {"GNC", 36, 36},   {"", 0, 0},
      {"BCF6", 1, 1},     {"BCF", 0, 0},
  };
  for (const look_up& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(package_row(PACKAGE_NAMES, c.type), c.driver_row);
    EXPECT_EQ(package_row(LOADER_PACKAGE_TYPES, c.type), c.loader_row);
  }
}

TEST(PackageTable, RefusedAndUnreadTypes) {
  // Every package of the table is built; the check still refuses a type
  // added at run time, with or without its padding.
  EXPECT_TRUE(UNSUPPORTED_PACKAGE_TYPES.empty());
  ADDED_REFUSED_PACKAGE_TYPES = {"LAKT"};
  EXPECT_TRUE(package_type_unsupported("LAKT"));
  EXPECT_TRUE(package_type_unsupported("LAKT  "));
  // LAK is a prefix of the refused LAKT and must still pass.
  EXPECT_FALSE(package_type_unsupported("LAK"));
  ADDED_REFUSED_PACKAGE_TYPES.clear();
  EXPECT_FALSE(package_type_unsupported("LAKT"));
  for (const char* type : {"BAS6", "DIS", "DISU", "OC", "ZONE", "MULT", "BCF6", "LPF", "WEL", "DRN", "RIV", "GHB",
                           "CHD", "SGB", "RCH", "RTS", "DRT", "QRT", "EVT", "EVS", "ETS", "MNW1",
                           "MNW2", "FHB", "PVAL", "LIST", "GNC", "PATH", "SMS", "TIB", "HFB6", "ATS",
                           "FASTFORWARD", "CLN", "TVM", "SUB", "DPF", "DDF", "LAK", "SFR", "STR", "GAGE",
                           "PTH", "HOB", "DATA", "BCT", "PCB", "DPT", ""})
    EXPECT_FALSE(package_type_unsupported(type)) << type;
  // Unread is separate from unsupported: HOB and GNC are also in the list above.
  for (const char* type : {"RES", "IBS", "UZF", "HOB", "KDEP", "SWT", "GMG", "LVDA", "MNWI", "GLO", "GNC"})
    EXPECT_TRUE(package_type_unread(type)) << type;
  // The padding blank of the type is dropped from the message.
  EXPECT_EQ(unsupported_package_text("WEL ", 12, "w.wel"),
            "WEL package (unit 12, file w.wel) is not supported by this version");
}

}  // namespace
