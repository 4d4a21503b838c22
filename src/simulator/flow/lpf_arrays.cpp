// The layer-property input's per-node arrays, layer by layer, read directly
// or built from named parameters; on unstructured grids also the face angles
// and the per-connection conductivities.
#include <span>
#include <string_view>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_input.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/flow_ranges.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// Each label is padded on the left to 24 characters; keep that width when changing one.
constexpr std::string_view LABEL_HK = "   HYD. COND. ALONG ROWS";
constexpr std::string_view LABEL_HANI = "  HORIZ. ANI. (COL./ROW)";
constexpr std::string_view LABEL_VK = "     VERTICAL HYD. COND.";
constexpr std::string_view LABEL_VANI = " HORIZ. TO VERTICAL ANI.";
constexpr std::string_view LABEL_VKCB = "QUASI3D VERT. HYD. COND.";
constexpr std::string_view LABEL_SY = "          SPECIFIC YIELD";
constexpr std::string_view LABEL_WETDRY = "        WETDRY PARAMETER";
constexpr std::string_view LABEL_FACE_ANGLE = "              FACE ANGLE";
constexpr std::string_view LABEL_CONNECTION = " CONNECTION CONDUCTIVITY";

// Reads layer k's arrays in their order. `connection_input`: the horizontal
// properties come per connection (unstructured, IKCFLAG not 0), so HK, HANI,
// VKA and VKCB are not read per node.
void read_lpf_layer(layer_array_reader& reader, int k, const lpf_parameter_flags& flags,
                    std::string_view primary_label, int no_check, bool connection_input) {
  const global_dimensions_record& d = global_dimensions;
  bcf_flow_properties_record& f = bcf_flow_properties;
  // Empty origins are still appended, so that both lists keep one entry per layer and entry k - 1
  // goes on belonging to layer k.
  if (connection_input) {
    f.HK_READ_AT.emplace_back();
    f.VKA_READ_AT.emplace_back();
  } else {
    // One parameter of a type switches that property to parameters in every layer, since the flags
    // are kept for the whole input and not per layer.
    if (flags.hk == 1)
      reader.read_by_parameters(f.HK, LABEL_HK, k, "HK", "HK  ", FLAG_SLOT_HK, no_check, &LPF_HK);
    else reader.read(f.HK, LABEL_HK, k, &LPF_HK);
    f.HK_READ_AT.push_back(reader.last_origin());
    // A positive CHANI is the ratio for the whole layer and needs no array. Zero or less as read
    // has become a negative ordinal by now, so this test still selects the layers with per-node
    // values.
    if (f.CHANI(k) <= 0.0f) {
      if (flags.hani == 1)
        reader.read_by_parameters(f.HANI, LABEL_HANI, k, "HANI", "HANI", FLAG_SLOT_HANI, no_check, &LPF_HANI);
      else reader.read(f.HANI, LABEL_HANI, k, &LPF_HANI);
    }
    // LAYVKA decides what VKA means in this layer, and with it the label and the parameter type. A
    // VK or a VANI parameter sends all layers to the parameter reader, each under the type its own
    // LAYVKA calls for.
    const bool vertical_k = f.LAYVKA(k) == 0;
    const std::string_view vka_label = vertical_k ? LABEL_VK : LABEL_VANI;
    const std::string_view vka_type = vertical_k ? "VK  " : "VANI";
    // Unchecked: a vertical conductivity, or an anisotropy, not above 0
    // closes the vertical connection.
    if (flags.vk == 1 || flags.vani == 1)
      reader.read_by_parameters(f.VKA, vka_label, k, vka_type, vka_type, FLAG_SLOT_VKA, no_check);
    else reader.read(f.VKA, vka_label, k);
    f.VKA_READ_AT.push_back(reader.last_origin());
  }
  // A steady run reads no storage arrays at all, so its input must not contain them.
  const bool transient = d.SIMULATION_KIND != 0;
  if (transient) {
    // A specific storage is scaled by thickness and area, a storage
    // coefficient (and a specific yield) by the area alone.
    const value_check ss_rule(&LPF_SS, f.STORAGECOEFFICIENT == 0 ? capacity_scale::thickness_area
                                                                 : capacity_scale::area);
    const value_check sy_rule(&LPF_SY, capacity_scale::area);
    if (flags.ss == 1)
      reader.read_by_parameters(f.PRIMARY_STORAGE, primary_label, k, "SS", "SS  ", FLAG_SLOT_PRIMARY, no_check,
                                ss_rule);
    else reader.read(f.PRIMARY_STORAGE, primary_label, k, ss_rule);
    // LAYTYP is an ordinal by now, 0 for confined layers, including those made confined by
    // THICKSTRT; these have no specific yield in the input.
    if (f.LAYTYP(k) != 0) {
      if (flags.sy == 1)
        reader.read_by_parameters(f.SECONDARY_STORAGE, LABEL_SY, k, "SY", "SY  ", FLAG_SLOT_SECONDARY, no_check,
                                  sy_rule);
      else reader.read(f.SECONDARY_STORAGE, LABEL_SY, k, sy_rule);
    }
  }
  // Unchecked too: a bed conductivity not above 0 closes the connection
  // through the bed.
  if (!connection_input && global_cell_arrays.LAYCBD(k) != 0) {
    if (flags.vkcb == 1)
      reader.read_by_parameters(f.VKCB, LABEL_VKCB, k, "VKCB", "VKCB", FLAG_SLOT_VKCB, no_check);
    else reader.read(f.VKCB, LABEL_VKCB, k);
  }
  // The wetting array comes before the Richards arrays of the same layer; the order of the calls
  // is the order of the input.
  if (f.LAYWET(k) != 0) reader.read(f.WETDRY, LABEL_WETDRY, k);
  if (f.LAYCON(k) == 5) read_richards_layer(reader, k);
}

}  // namespace

void LPF_READ_LAYER_ARRAYS(int input_unit, const lpf_parameter_flags& flags,
                           std::string_view primary_storage_label, int no_check) {
  // The layered grid sets its face angles here instead of reading them, and only when some CHANI
  // differs from 1.
  if (bcf_flow_properties.ANISOTROPY_FLAG == 1) set_layered_face_angles();
  layer_array_reader reader(input_unit, "LPF");
  for (int k = 1; k <= global_dimensions.NLAY; ++k)
    read_lpf_layer(reader, k, flags, primary_storage_label, no_check, false);
  reader.finish();
}

void LPF_READ_NODE_ARRAYS(int input_unit, const lpf_parameter_flags& flags,
                          std::string_view primary_storage_label, int no_check) {
  const global_dimensions_record& d = global_dimensions;
  global_connectivity_record& c = global_connectivity;
  const global_cell_arrays_record& cells = global_cell_arrays;
  bcf_flow_properties_record& f = bcf_flow_properties;
  const int iout = d.LIST_UNIT;
  // On unstructured grids the face angles come ahead of all layer arrays in the input, so this
  // read must stay before the layer loop.
  if (f.ANISOTROPY_FLAG == 1) {
    READ_CONNECTION_ARRAY_REAL(f.FACE_ANGLE.span(), c.GRID_IA.span(), LABEL_FACE_ANGLE, d.NJAG,
                               input_unit, iout, d.IDSYMRD);
  }
  const bool connection_input = f.IKCFLAG != 0;
  layer_array_reader reader(input_unit, "LPF");
  for (int k = 1; k <= d.NLAY; ++k) {
    if (connection_input && (f.LAYCON(k) == 1 || f.LAYCON(k) == 3)) {
      write_formatted(iout, "(5X,'**LAYTYP=1 IS NOT ALLOWED WITH IKCFLAG = 1 OR -1,',"
                            "1X,'SINCE K OF CONNECTIVITY IS READ. CHECK LAYER',I8)", {k});
    }
    read_lpf_layer(reader, k, flags, primary_storage_label, no_check, connection_input);
  }
  reader.finish();
  if (!connection_input) return;

  // One value per symmetric connection, read after the arrays of the last layer.
  std::vector<float> values(static_cast<std::size_t>(d.NJAS), 0.0f);
  READ_CONNECTION_ARRAY_REAL(values, c.GRID_IA.span(), LABEL_CONNECTION, d.NJAG, input_unit, iout,
                             d.IDSYMRD);
  // The check has to see the values as entered, before the geometry is multiplied in below.
  check_connection_values("LPF", LPF_CONNECTION_K, values, last_array_control_position());
  // With IKCFLAG 1 the values are conductivities and still need geometry and thickness. A value of
  // 3 with geometric factor 2 and cell thicknesses 4 and 6 becomes 3 * 2 * 5 = 30.
  if (f.IKCFLAG == 1) {
    for (int ic = 1; ic <= d.NJAS; ++ic)
      c.GEOMETRIC_FACTOR(ic) = widen(values[static_cast<std::size_t>(ic - 1)]) * c.GEOMETRIC_FACTOR(ic);
    for (int n = 1; n <= d.NODES; ++n) {
      for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos) {
        const int m = c.JA(pos);
        // Both directions of a connection share one geometric factor, so only the side with m
        // above n applies the mean thickness; taking both would multiply by it twice. Connections
        // to network nodes get no thickness.
        if (m <= n || m > d.NODES) continue;
        const float mean = (to_single(cells.TOP(m) - cells.BOT(m)) + to_single(cells.TOP(n) - cells.BOT(n))) * 0.5f;
        c.GEOMETRIC_FACTOR(c.SYMMETRIC_INDEX(pos)) *= widen(mean);
      }
    }
  } else {
    // Otherwise the values replace the geometric factor as they stand, with no geometry applied.
    for (int ic = 1; ic <= d.NJAS; ++ic) c.GEOMETRIC_FACTOR(ic) = widen(values[static_cast<std::size_t>(ic - 1)]);
  }
  // Must follow both branches, because only then does GEOMETRIC_FACTOR hold the final connection
  // values.
  derive_conductivity_from_conductances(true);
}

}  // namespace sim
