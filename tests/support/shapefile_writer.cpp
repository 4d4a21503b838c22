/*
 * Writes test points through shapelib as one shape and one attribute row each;
 * write_start_locations only converts its points and hands them to write_point_shapefile with a
 * fixed set of fields.
 */
#include "support/shapefile_writer.h"

#include <stdexcept>

void write_point_shapefile(const std::string& base, const std::vector<shapefile_field>& fields,
                           const std::vector<shapefile_point>& points, int shape_type) {
  SHPHandle shp = SHPCreate(base.c_str(), shape_type);
  DBFHandle dbf = DBFCreate(base.c_str());
  if (shp == nullptr || dbf == nullptr) throw std::runtime_error("cannot create shapefile " + base);
  // Strings get 50 characters, integers 9, and reals 18 with 8 decimals, so a real is rounded to
  // 1e-8 in the table.
  for (const shapefile_field& f : fields)
    DBFAddField(dbf, f.name.c_str(), f.type, f.type == FTString ? 50 : f.type == FTInteger ? 9 : 18, f.type == FTDouble ? 8 : 0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const shapefile_point& p = points[i];
    double xs[2] = {p.x, p.x + 1.0};
    double ys[2] = {p.y, p.y};
    // A point uses just the first of the two prepared vertices; n = 0 gives a null shape that
    // still takes its attribute row. The arrays hold two vertices, so n must not exceed 2.
    const int n = shape_type == SHPT_ARC ? 2 : p.vertices;
    SHPObject* object = SHPCreateSimpleObject(n == 0 ? SHPT_NULL : shape_type, n, xs, ys, nullptr);
    SHPWriteObject(shp, -1, object);
    SHPDestroyObject(object);
    const int row = static_cast<int>(i);
    for (std::size_t k = 0; k < fields.size() && k < p.values.size(); ++k) {
      const int field = static_cast<int>(k);
      const shapefile_value& v = p.values[k];
      // The type held by the value picks the write call, not the declared field type, so the two
      // should agree.
      if (const int* iv = std::get_if<int>(&v)) DBFWriteIntegerAttribute(dbf, row, field, *iv);
      else if (const double* dv = std::get_if<double>(&v)) DBFWriteDoubleAttribute(dbf, row, field, *dv);
      else DBFWriteStringAttribute(dbf, row, field, std::get<std::string>(v).c_str());
    }
  }
  SHPClose(shp);
  DBFClose(dbf);
}

void write_start_locations(const std::string& base, const std::vector<start_point>& points) {
  std::vector<shapefile_point> shapes;
  // The values must keep the order of the fields listed in the call below.
  for (const start_point& p : points) shapes.push_back({p.x, p.y, {p.cell, p.time, p.zloc}, 1});
  write_point_shapefile(base, {{"CELLID", FTInteger}, {"TIME", FTDouble}, {"ZLOC", FTDouble}}, shapes);
}
