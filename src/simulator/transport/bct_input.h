#pragma once

// Input of the BCT transport package: the option records of the BCT file,
// the grid nodes' transport arrays (layered or unstructured form) and the
// network nodes' transport arrays, which follow the network's own arrays in
// its file. Fills bct_transport (bct_state.h) and the shared transport
// settings (TRANSPORT_FLAG, FMBE_FLAG, the imbalance units).
//
// Input that would reach arrays the settings never create is refused with a
// stop that names the BCT file and the flags: IADSORB outside 0..2, IZOD or
// IFOD 3 without positive IADSORB, IDISP above 2, a negative IDISP in a model
// with network nodes. ITRNSP 2 (transport on a previously run flow field)
// and an active transport node where flow is inactive stop with the file's
// name (and the node).

namespace sim {

// Reads the BCT file on `input_unit` from its first record and, with a
// network, the network's transport arrays from CLN_UNIT at its position.
// Every array of an earlier read is released first.
void BCT_ALLOCATE_READ(int input_unit);

// The grid arrays, in the file's order; called by BCT_ALLOCATE_READ.
void BCT_READ_SPECIES_ARRAYS_LAYERED(int input_unit, int ic_ibound_flag);
void BCT_READ_SPECIES_ARRAYS_NODES(int input_unit, int ic_ibound_flag);
// The network nodes' arrays from `cln_unit`; called by BCT_ALLOCATE_READ.
void BCT_READ_CLN_ARRAYS(int cln_unit, int ic_ibound_flag);

// Releases every array of the transport state and FACE_ANGLE and clears the
// settings (MCOMP 0): run by the driver's release table and by the shared
// state's release, so that a second model read starts empty.
void BCT_DEALLOCATE();

// Makes BAS_DEALLOCATE release the transport state as well.
void install_transport_release();

}  // namespace sim
