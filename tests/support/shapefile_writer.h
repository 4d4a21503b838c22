#pragma once

#include <shapefil.h>

#include <string>
#include <variant>
#include <vector>

// Writes small shapefiles for tests with shapelib's own writer: the points
// (.shp), their index (.shx) and the attribute table (.dbf).
struct shapefile_field {
  std::string name;
  DBFFieldType type;  // FTInteger, FTDouble or FTString
};
using shapefile_value = std::variant<int, double, std::string>;
struct shapefile_point {
  double x = 0.0;
  double y = 0.0;
  std::vector<shapefile_value> values;  // one per field
  int vertices = 1;                      // 0 writes a shape without a point
};

// `base` is the path without extension. shape_type SHPT_ARC writes each
// point as a two-vertex line instead.
void write_point_shapefile(const std::string& base, const std::vector<shapefile_field>& fields,
                           const std::vector<shapefile_point>& points, int shape_type = SHPT_POINT);

// Starting locations with the fields CELLID (integer), TIME and ZLOC (real).
struct start_point {
  double x;
  double y;
  int cell;
  double time;
  double zloc = 0.5;
};
void write_start_locations(const std::string& base, const std::vector<start_point>& points);
