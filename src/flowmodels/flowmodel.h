#pragma once

#include <barrier>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <atomic>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "flowmodels/time_step.h"
#include "shell/log_section.h"

class cls_cell;
class cell_block;
struct face_flow_entry;
class vertical_link_arena;
class cls_flowmodel;
class cls_uk_drift;
struct cell_lookup_shortcut;
class drift_list;
class quarlen_binary_file;
struct resolved_area;

// The per-layer index of cell bounding boxes, defined with the cells.
template <class DATATYPE, class ELEMTYPE, int NUMDIMS, class ELEMTYPEREAL, int TMAXNODES, int TMINNODES>
class RTree;
using layer_rtree = RTree<int, double, 2, double, 8, 4>;

// Given to each loader thread when it starts; the thread owns it.
struct flow_worker_arg {
  std::int32_t thread_index;  // 1 for the first worker
  cls_flowmodel* model;
};

// A loader thread's procedure. It owns its argument and ends when the pool
// is stopped; run_flow_worker is the loop that every kind of worker runs.
using flow_worker_procedure = void (*)(flow_worker_arg* arg);

// Loads one item of the step being loaded into the model's cells. Runs on a
// loader thread, several at once on different items of the same step; file
// reads go under flow_pool::flow_read_mutex. A failure is reported through
// cls_flowmodel::report_load_error, never thrown (a thrown exception is
// carried to the thread that called advance_time_step and rethrown there).
using flow_item_loader = void (*)(cls_flowmodel& model, const binary_record_item& item);

// Where the face flows that one loader worker books lie in the model's
// face-flow block (entry numbers, no_entry for a face flow that books
// nothing), so that booking a face-flow array writes the block straight
// from the values instead of reaching each cell and searching its row.
// Made on the worker's first array of a kind: the connections are fixed by
// then. An index is usable only when every entry it names lies in the
// block; otherwise the worker books as the cells find their entries.
struct loader_face_index {
  static constexpr std::uint32_t no_entry = 0xffffffffu;
  static constexpr std::uint8_t no_slot = 255;
  // For face-flow arrays in compressed connection order, per cell of the
  // worker's share: its number of connections, its number of face flows,
  // then for each connection the place of its face flow in the cell's row
  // (no_slot: none); the rows follow each other in the block from
  // connection_base on. One byte a value, not an entry number: the index
  // lives as long as the model.
  bool connection_made = false;
  bool connection_usable = false;
  std::size_t connection_base = 0;
  std::vector<std::uint8_t> connection;
  // Per face-pair array kind (right, front, lower), two entries per cell of
  // the worker's share: the flow out of the cell and the flow into the
  // cell across the face.
  bool pair_made[3] = {false, false, false};
  bool pair_usable[3] = {false, false, false};
  std::vector<std::uint32_t> pair[3];
};

// The loader pool's meeting points and shared state, one per flow model.
struct flow_pool {
  explicit flow_pool(std::ptrdiff_t workers);

  // The step-start meeting of the caller and the workers; also releases the
  // workers for exit.
  std::barrier<> flow_barrier_start;
  // The step-end meeting.
  std::barrier<> flow_barrier_done;
  // Guards flow_work_counter.
  std::mutex flow_work_mutex;
  // Held by a worker while it positions and reads one of the shared streams.
  std::mutex flow_read_mutex;
  // Written by the caller of advance_time_step while every worker is parked;
  // passing flow_barrier_start publishes them.
  const time_step_record* flow_current_step = nullptr;
  std::size_t flow_work_counter = 0;
  bool flow_stop_flag = false;

  // What went wrong while loading the current step, gathered from the
  // workers and moved into the model's log by the calling thread.
  std::mutex load_error_mutex;
  bool load_failed = false;
  std::string load_error_message;
  std::string load_error_action;
  std::string load_error_file;
  std::exception_ptr load_exception;

  // Where each loader worker's cells begin in a face-flow array in
  // compressed connection order, found once per model by the first worker
  // that meets one (the cells' connections are fixed by then).
  std::once_flag connection_rows_once;
  std::vector<std::int64_t> connection_rows;
  // Per worker, where the face flows its arrays write lie in the model's
  // face-flow block; each worker makes and reads only its own.
  std::vector<loader_face_index> face_indexes;
  // Whether every cell's first lower neighbour comes after it among the
  // cells, found once per model by the loader.
  std::once_flag lower_order_once;
  bool lower_neighbours_follow = false;
  // Whether every cell lies at the index of its number (node - 1), found
  // once per model by the loader.
  std::once_flag numbered_once;
  bool cells_numbered = false;
};

// The loop of every loader thread: waits at the start barrier, takes the
// current step's items one at a time and hands each to `load`, meets the
// caller at the done barrier when none is left, and ends (deleting its
// argument) when the stop flag is found set. A kind's thread procedure is
//   void vava_worker(flow_worker_arg* arg) { run_flow_worker(arg, &load_vava_item); }
// and its constructor ends with start_workers(&vava_worker).
void run_flow_worker(flow_worker_arg* arg, flow_item_loader load);

// Loads the part of every item of a step that falls to worker `share` of
// `shares` (from 0); see run_share_worker.
using flow_share_loader = void (*)(cls_flowmodel& model, const time_step_record& step, std::int64_t share,
                                   std::int64_t shares);

// The loop of a loader thread that shares every item with the others
// instead of taking items one at a time: at each step it hands the whole
// step to `load` with its own share number, so that each worker can book
// onto cells of its own and every cell receives its entries in the same
// order whatever the number of workers.
void run_share_worker(flow_worker_arg* arg, flow_share_loader load);

// The tracker's own properties of a cell (from a PATH file, or a VAVA
// section). The porosity moves every particle (the velocity is the flow over
// it), so every active cell's is checked when the model is read: above 0 and
// at most 1 (below 2^-23 it is the "zero porosity" of the models' own
// message). The retardation acts only in a simulation with the retard
// option and the dispersivities only in one with the dispersion option:
// they are checked by such a simulation (cls_flowmodel::used_property_refusal)
// and may hold anything where none uses them.

// "a POROSITY of 25; it must be above 0 and at most 1" for a porosity out of
// its range; "" for one within it, and for one below 2^-23 (zero porosity),
// which is left to the caller's message.
std::string porosity_problem(double porosity);

// The computer's physical memory in bytes; 0 when it cannot be told.
double physical_memory_bytes();

// The abstract flow model through which the shell, the simulations and the
// particles see a groundwater flow model: its cells, an R-tree of cell boxes
// per layer, its time steps and the pool of threads that loads each step's
// heads and flows into the cells. The kinds (QUARLEN, FRAMEWORK, VAVA)
// derive from it.
class cls_flowmodel {
 public:
  // Reads THREAD_COUNT (default 1) and makes the pool's barriers; a count
  // that is not a whole number from 1 to max_thread_count is an input error.
  explicit cls_flowmodel(const Json::Value& section);
  // Stops and joins every loader thread that was started, whatever errors
  // were recorded, then releases the steps, cells and R-trees.
  virtual ~cls_flowmodel();
  cls_flowmodel(const cls_flowmodel&) = delete;
  cls_flowmodel& operator=(const cls_flowmodel&) = delete;

  // Virtual operations, in this order.

  // Takes the next step of the tracking sequence, lets the loader threads
  // load it and returns it. Returns null, without waiting for any thread,
  // when the sequence is empty; returns null as well when the step could not
  // be loaded (the reason is then recorded in `log` and `error_flag` set).
  virtual time_step_record* advance_time_step();
  virtual void print_summary(std::ostream& os);
  virtual void read_model();
  virtual void set_master_timing();
  // Rebuilds the tracking sequence of one simulation from the master steps
  // (which it never changes): direction lower-cased ("back" or "rev" for
  // backward), its end time (only read) and the range of release times.
  virtual void set_tracking_time_steps(std::string direction, double* end_time, double min_release,
                                       double max_release);
  // The cell of one layer (1-based) whose outline contains (x, y): the
  // first, in the layer R-tree's order, whose polygon test succeeds; null
  // for a layer out of range or a point outside every cell of the layer.
  virtual cls_cell* find_cell_in_layer(double x, double y, int layer);
  // The first cell, layer 1 downwards, that contains (x, y) and for which
  // bottom <= z < top (an elevation on a shared face belongs to the upper
  // cell); null when none does.
  virtual cls_cell* find_cell_xyz(double x, double y, double z);
  // The cell containing (x, y) in the start layer (1-based); while it is not
  // wet above its bottom, the first cell below it, as long as there is one.
  // Null when the point is outside the start layer or the cell reached is
  // dry (saturated top below its bottom).
  virtual cls_cell* find_cell_from_layer_down(double x, double y, int start_layer);
  // Drops the lookup shortcut; called wherever the cells or the R-trees are
  // replaced (the next lookup builds it again from what is there then),
  // never while lookups run.
  void forget_lookup_shortcut();
  virtual void no_operation();

  // Called by loader threads: records why an item could not be loaded, and
  // the file it was to be read from ("" for a fault that no file caused).
  // The first report of a step is kept; advance_time_step writes it into
  // `log`.
  void report_load_error(const std::string& message, const std::string& action, const std::string& file = {});

  // Loader threads a section may ask for.
  static constexpr int max_thread_count = 1024;

  // Fields, in this order.

  // One per layer, entry k-1 for layer k; ids are 0-based cell indices.
  // Owned.
  std::vector<layer_rtree*> layer_rtrees;
  // For connected-linear-network node i, the grid cell it joins (QUARLEN
  // only); not owned.
  std::vector<cls_cell*> cln_cells;
  // Orientation of the network node joined to a cell (QUARLEN only).
  std::map<cls_cell*, double> cln_orientation;
  // Budget text to IFACE code, from the JSON option IFACE.
  std::map<std::string, std::int32_t> iface_by_budget_text;
  // The budget texts (trimmed) that the model's packages write in every
  // time step whose budget they save: a saved step of a budget file that
  // lacks one of them while the file's other saved steps hold it has lost
  // a record (set_master_timing_from_files).
  std::set<std::string> every_step_budget_texts;
  // The same for texts written in every saved step of the stress periods
  // that write them at all (storage, in the transient periods only): a
  // saved step that lacks one while another saved step of its period holds
  // it has lost a record.
  std::set<std::string> every_period_step_budget_texts;
  // By budget file (as the name file names it): the texts that the
  // model's boundary packages saving to that file write in every step whose
  // budget the file holds in compact form, with whatever their list holds,
  // none or many. A compact step of the file without one of them has lost
  // a record, also when the file holds no other step to compare it with.
  // Each text with the package that writes it.
  std::map<std::string, std::map<std::string, std::string>> compact_step_budget_texts;
  std::int32_t ncol = 0;
  std::int32_t nrow = 0;
  std::int32_t nlay = 0;
  bool unstructured = false;
  double search_radius = 0.0;
  bool krige_only = false;
  // OUTPUT_PRECISION lower-cased.
  std::string output_precision;
  // nlay+1 entries: entry 0 is 0, entry k the last node number of layer k.
  std::vector<std::int32_t> layer_last_node;
  // Why the first nodes are not the first layer's cells, which a record of
  // one layer's values presumes (a DISU grid numbered in another order), and
  // the grid file; both "" when they are.
  std::string first_layer_order_fault;
  std::string first_layer_order_file;
  std::int32_t layer_count = 0;
  log_section log;
  bool error_flag = false;
  // Every file the model's read took as input, as it was named (the grid,
  // time, head, budget, PATH and GSF files; for a QUARLEN-ZEB model its name
  // file and every file the name file opens for reading), so that the shell
  // can refuse an output that would replace one of them.
  std::vector<std::string> input_files;
  // Adds a file to input_files, once.
  void add_input_file(const std::string& name);
  // Where the cells' own properties (porosity, retardation, dispersivities)
  // come from, to begin a sentence ("The PATH file (m.path)", "The VAVA
  // section"), and the file that holds them ("" when none does); with
  // uniform_properties every cell holds the same retardation and
  // dispersivities.
  std::string property_source;
  std::string property_file;
  bool uniform_properties = false;
  // The first active cell whose property a simulation with these options
  // uses outside its range: a sentence naming property_source, the cell and
  // the value, and the option that uses it ("retard" or "dispersion"); an
  // empty message when there is none. With `retard` the retardation must be
  // above 0 (the effective porosity is the porosity times it); with
  // `dispersion` every dispersivity must be 0 or more; neither may be a
  // value that is not finite.
  struct property_refusal {
    std::string message;
    const char* option = "";
  };
  property_refusal used_property_refusal(bool retard, bool dispersion) const;
  // Every model time step in time order; after set_master_timing they never
  // change.
  std::vector<std::unique_ptr<time_step_record>> master_time_steps;
  // Where the master steps' times come from ("the TDIS file (name)") and
  // that file; both "" when a budget file's records time them.
  std::string time_source;
  std::string time_source_file;
  std::int32_t cell_count = 0;
  // cell_count owned cells, index = node number - 1; empty until the model
  // is read.
  std::vector<cls_cell*> cells;
  // Storage of the cells a build made in one block (null when each cell was
  // allocated on its own); the cells in it are destroyed, not deleted.
  std::unique_ptr<cell_block> cell_storage;
  // The face flows of every cell in one block, cells in index order, each
  // cell's entries in its key order (null until the connections are made;
  // a cell connected later keeps a block of its own).
  struct face_flow_block_deleter {
    void operator()(face_flow_entry* block) const;
  };
  std::unique_ptr<face_flow_entry[], face_flow_block_deleter> face_flow_storage;
  // The number of entries of face_flow_storage.
  std::size_t face_flow_storage_size = 0;
  // The connected cells of every cell, and their sorting into lower, side
  // and upper neighbours, in blocks of the face flows' rows: a cell's
  // entries at its row's place (null until make_face_flow_rows; a cell
  // connected later keeps blocks of its own).
  std::unique_ptr<cls_cell*[]> connection_storage;
  std::unique_ptr<cls_cell*[]> neighbour_storage;
  // The vertical links of the cells, in the chunks of the build threads'
  // arenas (keep_vertical_links).
  std::vector<std::unique_ptr<std::pair<int, cls_cell*>[]>> vertical_link_storage;
  // Takes the chunks of a build thread's arena, from any thread.
  void keep_vertical_links(vertical_link_arena& arena);
  // The cell lists of cells packed into one block after their build.
  std::unique_ptr<cls_cell*[]> cell_list_storage;
  // Makes a new face_flow_storage, connection_storage and neighbour_storage
  // with one place per entry of a connection list of compressed rows (ia
  // and ja 1-based over cell_count cells, ia holding cell_count + 1 row
  // starts), for connect_rows.
  void make_face_flow_rows(const std::int32_t* ia);
  // Gives cells begin to end - 1 (indices) their connections in the order
  // of their rows, each cell's face flows and connected cells in its row's
  // place of the blocks make_face_flow_rows made: one allocation for every
  // cell's list, none per entry. Entries outside 1 to cell_count and the
  // cell itself are left out. Each cell changes only its own links, so
  // blocks of cells may be connected on threads of their own.
  void connect_rows(const std::int32_t* ia, const std::int32_t* ja, std::size_t begin, std::size_t end);
  // The storage term of every cell of `cells` for the current step, by cell
  // index: the loader books storage arrays straight into it. Made and each
  // cell's storage_flow placed in it (place_step_values) before the first
  // step loads; step_values_placed then says that cells[l] books at
  // step_storage[l] for every l.
  std::unique_ptr<double[]> step_storage;
  bool step_values_placed = false;
  // The cells that were placed (to notice a rebuilt list).
  const cls_cell* const* step_values_cells = nullptr;
  std::size_t step_values_count = 0;
  // Makes step_storage for the cells as they are and places their values
  // there, unless done; only while no loader worker runs.
  void place_step_values();

  // Room for the lower, side and upper neighbours of cell index n in its
  // row's place of neighbour_storage (as many as its row has connections),
  // for classify_connections and link_vertical_by_elevation; null without
  // the block.
  cls_cell** neighbour_room(const std::int32_t* ia, std::size_t n) const {
    return neighbour_storage ? neighbour_storage.get() + (ia[n] - 1) : nullptr;
  }
  double x_extent = 0.0;
  double y_extent = 0.0;
  double vertical_extent = 0.0;
  // The steps still to track, in tracking order: records of the current
  // simulation's own sequence, emptied from the front by advance_time_step.
  std::deque<time_step_record*> time_step_queue;
  // The current step's drift groups, each a list of drift elements (VAVA
  // only; null otherwise).
  ::drift_list* drift_list = nullptr;
  std::vector<std::thread> worker_threads;

  // Present when THREAD_COUNT was valid; the loader threads reach the
  // barriers and mutexes through it.
  std::unique_ptr<flow_pool> pool;

 protected:
  // Starts one loader thread per entry of worker_threads with `procedure`;
  // does nothing when an error has been recorded. The last thing a derived
  // constructor does. A thread that cannot be created is a recorded error;
  // the threads already running are then still stopped and joined.
  void start_workers(flow_worker_procedure procedure);

  // The hand-off of a step to the loader threads: publishes it, releases
  // the workers and waits until every item is loaded. False, with the error
  // recorded in `log`, when an item could not be loaded.
  bool load_step(time_step_record* step);

  // The master timing of the QUARLEN and FRAMEWORK kinds: gives every master
  // step the items of the head and budget records it is to load. With
  // adaptive time stepping the master steps are made from the first budget
  // file. head_file may be null (no head file).
  void set_master_timing_from_files(const quarlen_binary_file* head_file,
                                    const std::vector<const quarlen_binary_file*>& budget_files,
                                    bool adaptive_time_stepping);

  // The tracking sequence of one simulation, logged under `log_member`.
  // Without an end time the sequence runs to the end (forward) or the start
  // (backward) of the model.
  void build_tracking_sequence(const std::string& direction, const double* end_time, double min_release,
                               double max_release, const std::string& log_member);

  // The descent of the VAVA kind: the first cell, from the start layer
  // (1-based) down and in each layer in R-tree order, that contains (x, y)
  // and whose saturated top lies above its bottom; null when none does.
  cls_cell* find_wet_cell_from_layer_down(double x, double y, int start_layer) const;

  // The threads a model build may use: THREAD_COUNT.
  std::size_t build_threads() const { return thread_count_; }

  // Deletes the cells (destroys those in cell_storage, then frees it) and
  // the R-trees.
  void release_cells();
  // One R-tree per layer (layer_count of them) of the cells' boxes, each
  // cell (in node order) in the tree of its own layer; cells of no layer in
  // range stay out. The layers' trees are built on up to `threads` threads.
  void build_layer_rtrees(std::size_t threads);

  // A read that writes the list file `list_file` in the run folder would
  // replace an input of the same file: true, with the error recorded naming
  // both, when one of input_files is that file.
  bool list_file_is_input(const std::string& list_file, const std::string& model_kind);

  // The master steps of stress periods of lengths `perlen`, NSTP steps each
  // and step multipliers TSMULT, in time order, and their rows under
  // "Stress period(s)"/"Periods" (with "Steady-state" or "Transient" when
  // `steady` flags are given). False, with the error naming `source` (the
  // time discretization) and its file `source_file`, when the steps would
  // not fit the memory or a step has no finite, positive length. Both are
  // kept as time_source and time_source_file.
  bool make_master_steps(const std::vector<double>& perlen, const std::vector<std::int32_t>& nstp,
                         const std::vector<double>& tsmult, const std::vector<std::int32_t>* steady,
                         const std::string& source, const std::string& source_file);
  // Whether `steps` master time steps (each also copied for a simulation's
  // tracking sequence) fit the computer's memory; if not, the error names
  // the time discretization (time_source, time_source_file).
  bool master_steps_fit(std::int64_t steps);

  // Records an error in `log` and sets `error_flag`.
  void set_error(const std::string& message, const std::string& action);
  // As set_error for an error about one file: the file in a member of its
  // own ("File"), whether or not the message names it; no member when no
  // file is known ("").
  void set_error(const std::string& message, const std::string& action, const std::string& file);
  // As set_error for a head-save or budget file that could not be indexed:
  // the reader's own message goes beside it as the error's "Reason", and
  // the file as its "File".
  void set_file_error(const std::string& message, const std::string& action, const quarlen_binary_file& file);
  // A GSF file that goes on after the records of the model's cells: the
  // rest is not read, which a warning says (in "Warning(s)" and on the
  // console), naming the file.
  void warn_of_grid_records_beyond_cells(const std::string& file);
  // The GSF file's cells must be the grid file's, checked in one pass over
  // the cells once they hold their connections. The first cell, in node
  // order, whose outline encloses an area further from the grid file's
  // (grid_area of its index) than rounding the numbers of both to a small
  // fraction of the cell's width could make (grid_rounding_fraction), or
  // whose outline lies apart from that of a cell it is connected to by more
  // than such rounding could open (a GSF file numbering its cells
  // otherwise, two cells swapped, gives that), is an error naming the GSF
  // file, the grid file (`grid_kind`, such as "GRB file", and its name), the
  // cells, both areas or the gap, and the tolerance, `formed` telling how
  // the grid file gives its area ("DELR x DELC"). The tolerance is a part of
  // each cell's own size: a grid moved, rotated or written to the usual
  // digits keeps its areas and its cells' places among each other, wherever
  // it lies and whatever the size of its cells. Cells without an outline
  // are left alone; without grid_area only the connections are checked.
  // False after the error.
  // With grid_centroid (the centroid of cell n in the grid file's own
  // coordinates; false when it has none), the cells must also lie among
  // each other as in the grid file: the step from each cell's centroid to
  // that of a cell it is connected to, with the grid turned (or mirrored)
  // and moved as the GSF file places it as a whole (grid_placement), may
  // differ by no more than rounding could move the centroids
  // (centroid_round_off); rows slid along each other, a grid sheared, or
  // one layer moved under another, keep every area and every contact and
  // are refused so.
  bool check_gsf_cells(const std::string& gsf_file, const std::string& grid_kind, const std::string& grid_file,
                       const std::string& formed, const std::function<resolved_area(std::size_t)>& grid_area,
                       const std::function<bool(std::size_t, double&, double&)>& grid_centroid);
  // check_gsf_cells for a layered grid whose cells have the areas DELR x
  // DELC of their column and row, in every layer; widths that do not fit
  // the grid leave only the connections to check.
  bool check_gsf_layered_cells(const std::string& gsf_file, const std::string& grid_kind,
                               const std::string& grid_file, const std::vector<double>& delr,
                               const std::vector<double>& delc);
  // As set_error for a GSF grid file whose read failed: the grid's own
  // message, and the file in a member of its own ("File").
  void set_grid_error(const Json::Value& grid_log, const std::string& file);
  // As set_error, but the message is appended to the error's "Message",
  // which becomes an array of texts (an earlier text stays its first entry).
  // A file named goes into the error's "File": a text while one message
  // names it, else an array of the messages' files, entry for entry ("" for
  // a message that names none).
  void append_error(const std::string& message, const std::string& action, const std::string& file = {});

 private:
  // " (layer k, row i, column j)" of the cell at index n of a layered grid,
  // " (layer k)" of an unstructured grid of several layers, else "".
  std::string cell_place(std::size_t n) const;
  // Appends to `hits` the indices of the cells of layer (1-based, in range)
  // whose boxes hold (x, y), in the R-tree's order.
  void search_layer(double x, double y, int layer, std::vector<int>& hits) const;
  // What find_cell_in_layer answers, for the other lookups.
  cls_cell* first_cell_in_layer(double x, double y, int layer) const;
  // The cell of a hit, or null for an index that names no cell.
  cls_cell* hit_cell(int index) const;
  // The R-tree lookup's answer in one layer without the R-tree, where it is
  // certain: `decided` false sends the caller to the R-tree.
  cls_cell* shortcut_in_layer(double x, double y, int layer, bool& decided) const;
  // The shortcut of the current cells and R-trees, built on first use; null
  // when it cannot serve this layer.
  const cell_lookup_shortcut* lookup_shortcut(int layer) const;
  // Remembers, for this thread, the cell an R-tree lookup found in a layer.
  void remember_lookup(int layer, int index) const;
  // The first cell, layer first_layer (1-based) downwards and in each layer
  // in R-tree order, that contains (x, y) and that accept takes.
  template <class Accept>
  cls_cell* first_accepted_cell(double x, double y, std::size_t first_layer, Accept&& accept) const;

  void stop_workers();

  // The current simulation's own copies of the master steps, which its
  // trimming and widening change; time_step_queue points into it.
  std::vector<std::unique_ptr<time_step_record>> tracking_steps;
  bool workers_started = false;
  // THREAD_COUNT, kept after the loader threads are gone (a release at the
  // end still runs on that many threads).
  std::size_t thread_count_ = 1;

  // The lookup shortcuts built since the last forget_lookup_shortcut (the
  // current one last); a stale one stays alive until then, so a lookup
  // never meets a freed one.
  mutable std::mutex shortcut_mutex;
  mutable std::vector<std::shared_ptr<cell_lookup_shortcut>> shortcuts;
  mutable std::atomic<cell_lookup_shortcut*> current_shortcut{nullptr};
};
