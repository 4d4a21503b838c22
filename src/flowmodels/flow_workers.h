#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "flowmodels/flowmodel.h"

// The loader threads of the QUARLEN and FRAMEWORK kinds: each goes through
// every head and budget record of the step being loaded and books heads,
// face flows, storage and the boundary terms onto its own share of the
// cells (an equal range of cell indices per worker), reading only what its
// cells need of the arrays. No cell is booked by two workers, so booking
// takes no lock, and each cell receives its entries in the records' order
// whatever the number of workers: the same sums, bit for bit.
// The two differ only in the width of the stored reals (4 or 8 bytes) and in
// how the double-precision files lay out "FLOW-JA-FACE" for a cell without
// connections.
//
// Every node number, count and layer indicator of an item is checked
// against the grid before anything of the item is booked; an item that does
// not fit the grid books nothing and is reported through
// cls_flowmodel::report_load_error with the file's name, so that
// advance_time_step records the error and refuses the step. So is an item
// that cannot be read whole (a file cut short after it was indexed), though
// the workers whose part of it could be read have booked that part.

// The records the flow simulator writes for its connected linear network
// (CLN), by trimmed text, and what loading a step does with each. Network
// nodes are not cells: only the grid's side of the exchange ("CLN", a list
// or array by grid cell) reaches the cells, as a well term of the joined
// cell (network orientation below 1) or a boundary term. Everything else
// concerns the network alone and is passed over unread: storage, constant
// heads and face flows of network nodes, the network's side of the exchange
// ("GWF"), the SGB network array, and the network's heads, drawdowns and
// balance errors. All are water flows or heads; the tracker books water
// flows only. The packages' network parts carry the grid part's text; the
// budget-file index keeps them out (quarlen_cbb_file::set_network_lists).
enum class network_record_use { grid_exchange, network_only };
struct network_record_text {
  const char* text;
  network_record_use use;
};
const std::vector<network_record_text>& network_record_texts();
// The entry of a trimmed record text; null when it is no network record.
const network_record_text* find_network_record(std::string_view text);

// Whether loading a step books water flows from the item onto the cells:
// not for the records it passes over (the network's own, a channel's flow,
// solute masses), nor for heads, nor for a full array of a text that no
// array rule books.
bool books_water(const binary_record_item& item);

// Thread procedures for cls_flowmodel::start_workers.
void flow_worker_single(flow_worker_arg* arg);
void flow_worker_double(flow_worker_arg* arg);

// The procedure for a precision text (the flow model's OUTPUT_PRECISION):
// flow_worker_single when it contains "single", flow_worker_double for any
// other text, by the readers' own rule (precision_width), so that the
// readers and the loader threads never disagree about the width of a real.
flow_worker_procedure flow_worker_for_precision(const std::string& precision_text);
