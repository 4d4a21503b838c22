#include "simulator/utilities/units.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <new>
#include <algorithm>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

enum class last_operation { none, reading, writing };

struct unit_file {
  std::FILE* handle = nullptr;
  std::string name;
  unit_form form = unit_form::formatted;
  unit_action action = unit_action::readwrite;
  last_operation last = last_operation::none;
  // Text units: records passed since the open or the last rewind (read or
  // written), so that a stop can name the line it was reading; and whether
  // the last read found the end of the file.
  long records = 0;
  bool at_end = false;
  // Text units: the byte offset of the stream while it has moved only by
  // record reads since the open, a rewind or a backspace (-1 when unknown),
  // and where the record read last began (-1 unless the last operation was
  // a read that found a record). A backspace right after a read seeks
  // straight back to that start instead of walking back byte by byte.
  long offset = -1;
  long last_record_start = -1;
  dev_t device = 0;  // identity of the file, to refuse a second writer
  ino_t inode = 0;
  // A plain file (or a block device) holds records that a sequential write
  // ends; a character device or a pipe ("/dev/null", a FIFO) takes what is
  // written and holds nothing to end or to protect.
  bool holds_records = true;
  // Whether anything was written on the unit since it was opened: a file
  // opened for reading and writing that was only read is input.
  bool written = false;
  // Text units: the buffer the records are read into, grown to the longest.
  char* line_buffer = nullptr;
  std::size_t line_capacity = 0;
  // Text units: the record written last, so that a stop does not repeat in
  // the list file a message its caller has just written there.
  std::string last_written;

  unit_file() = default;
  unit_file(const unit_file&) = delete;
  unit_file& operator=(const unit_file&) = delete;
  ~unit_file() {
    if (handle) std::fclose(handle);
    std::free(line_buffer);
  }
};

// The byte some DOS editors put at the end of a text file: with nothing but
// line ends after it, it ends the file (the readers see no record from it,
// and a last record it closes is read without it).
constexpr int DOS_END_OF_FILE = 0x1A;

// Whether the stream holds nothing but line ends from its position on; the
// position is left as it was. A stream that cannot be looked ahead in (a
// pipe) is asked for one byte only.
bool only_line_ends_follow(std::FILE* h) {
  const long here = std::ftell(h);
  if (here < 0) {
    const int c = std::fgetc(h);
    if (c == EOF) {
      std::clearerr(h);
      return true;
    }
    std::ungetc(c, h);
    return false;
  }
  int c;
  while ((c = std::fgetc(h)) == '\n' || c == '\r') {
  }
  std::clearerr(h);
  std::fseek(h, here, SEEK_SET);
  return c == EOF;
}

std::mutex table_mutex;
std::map<int, std::unique_ptr<unit_file>>& table() {
  static std::map<int, std::unique_ptr<unit_file>> units;
  return units;
}
// Guarded by table_mutex, like the table.
std::map<int, std::string>& missing_files() {
  static std::map<int, std::string> files;
  return files;
}
// Units named for results before any file need be open on them (guarded by
// table_mutex): the refusal and where the unit was read.
struct expected_output {
  std::string refusal;
  read_position origin;
};
std::map<int, expected_output>& expected_outputs() {
  static std::map<int, expected_output> units;
  return units;
}
// The files the run has opened for reading (guarded by table_mutex): its
// input, which no open for writing may empty.
// A file is known by its device, its inode and the time its inode last
// changed: an inode the system hands to a new file after the old one was
// removed is not that file.
struct file_read {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec changed {};
  int unit = 0;
  std::string name;
};
bool same_file(const file_read& known, const struct stat& info) {
  return known.device == info.st_dev && known.inode == info.st_ino &&
         known.changed.tv_sec == info.st_ctim.tv_sec && known.changed.tv_nsec == info.st_ctim.tv_nsec;
}
std::vector<file_read>& files_read() {
  static std::vector<file_read> files;
  return files;
}
// A character device, a pipe or a socket: a stream that keeps nothing, so
// that two units may write it and writing it changes no input.
bool is_stream_device(const struct stat& info) {
  return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

// Warnings of input left unread (guarded by table_mutex): whether they are
// on, and the files warned of already, by device and inode.
bool warn_unread_input = false;
std::vector<std::pair<dev_t, ino_t>>& files_warned() {
  static std::vector<std::pair<dev_t, ino_t>> files;
  return files;
}

std::ostream* console = &std::cout;
std::istream* console_input = &std::cin;

// Called with table_mutex held.
void remember_file_read(int unit, const unit_file& f) {
  struct stat info {};
  if (f.handle == nullptr || !f.holds_records || ::fstat(fileno(f.handle), &info) != 0) return;
  for (const file_read& known : files_read())
    if (same_file(known, info)) return;
  files_read().push_back({info.st_dev, info.st_ino, info.st_ctim, unit, f.name});
}

// The unit read last and the one read before it (-1: none). A stop names the
// line of the unit read last; when that unit is closed (an OPEN/CLOSE file
// read to its end) the one before it takes its place, so that a check made
// after an array came in names the line of its control record. Atomics, as
// the tracker's workers read their binary files through here too; a store
// happens only when the unit changes.
std::atomic<int> last_read_unit{-1};
std::atomic<int> earlier_read_unit{-1};

void note_read(int unit) {
  const int last = last_read_unit.load(std::memory_order_relaxed);
  if (last == unit) return;
  earlier_read_unit.store(last, std::memory_order_relaxed);
  last_read_unit.store(unit, std::memory_order_relaxed);
}

void forget_read(int unit) {
  if (earlier_read_unit.load(std::memory_order_relaxed) == unit)
    earlier_read_unit.store(-1, std::memory_order_relaxed);
  if (last_read_unit.load(std::memory_order_relaxed) == unit) {
    last_read_unit.store(earlier_read_unit.load(std::memory_order_relaxed), std::memory_order_relaxed);
    earlier_read_unit.store(-1, std::memory_order_relaxed);
  }
}

std::string unit_text(int unit, const std::string& name) {
  return "UNIT " + std::to_string(unit) + " (FILE " + name + ")";
}

[[noreturn]] void io_failure(const std::string& message) {
  announce_stop(message, false, true);
  throw simulator_io_error(message);
}

// "WRITE FAILED ON UNIT 51 (FILE x): <the system's reason>", taken while
// errno is still the failed call's.
std::string write_failure_text(int unit, const unit_file& f) {
  const int error = errno;
  return "WRITE FAILED ON " + unit_text(unit, f.name) + ": " + std::strerror(error);
}

// A write that failed (a full disk, a device that refuses it) is a failure
// of the run, whichever package wrote: the stop names the file, and no line
// of the input, which is not at fault.
[[noreturn]] void report_write_failure(const std::string& message) {
  const run_failure_scope failure;
  io_failure(message);
}

[[noreturn]] void write_failure(int unit, const unit_file& f) { report_write_failure(write_failure_text(unit, f)); }

unit_file* find_unit(int unit) {
  std::lock_guard<std::mutex> lock(table_mutex);
  auto it = table().find(unit);
  return it == table().end() ? nullptr : it->second.get();
}

// The refusal of a unit named for results, when it is one.
bool expected_output_of(int unit, expected_output& named) {
  std::lock_guard<std::mutex> lock(table_mutex);
  const auto entry = expected_outputs().find(unit);
  if (entry == expected_outputs().end()) return false;
  named = entry->second;
  return true;
}

// The open file of a unit, or a failure naming the unit.
unit_file& lookup(int unit, const char* what) {
  unit_file* f = find_unit(unit);
  if (!f) {
    // A unit named for results: who named it, and where.
    if (expected_output named; expected_output_of(unit, named)) {
      const stop_origin_scope origin(named.origin);
      io_failure(named.refusal);
    }
    const std::string missing = missing_file_name(unit);
    io_failure(std::string(what) + " ON UNIT " + std::to_string(unit) + ", WHICH IS NOT OPEN" +
               (missing.empty() ? std::string() : ": ITS FILE \"" + missing + "\" DOES NOT EXIST"));
  }
  return *f;
}

// Switching between reading and writing on one stream needs a seek between.
void prepare(unit_file& f, last_operation op) {
  if (f.last != op && f.last != last_operation::none) std::fseek(f.handle, 0, SEEK_CUR);
  f.last = op;
}

void check_can_read(int unit, unit_file& f) {
  if (f.action == unit_action::write)
    io_failure("READ FROM " + unit_text(unit, f.name) + ", WHICH IS OPEN FOR WRITING ONLY");
  prepare(f, last_operation::reading);
}
void check_can_write(int unit, unit_file& f) {
  if (f.action == unit_action::read)
    io_failure("WRITE ON " + unit_text(unit, f.name) + ", WHICH IS OPEN FOR READING ONLY");
  prepare(f, last_operation::writing);
  f.offset = f.last_record_start = -1;
  f.written = true;
}

unit_file& binary_unit(int unit, const char* what) {
  unit_file& f = lookup(unit, what);
  if (f.form != unit_form::binary)
    io_failure(std::string(what) + " ON " + unit_text(unit, f.name) +
               ", WHICH IS A TEXT UNIT, NOT A BINARY ONE");
  return f;
}
unit_file& text_unit(int unit, const char* what) {
  unit_file& f = lookup(unit, what);
  if (f.form != unit_form::formatted)
    io_failure(std::string(what) + " ON " + unit_text(unit, f.name) +
               ", WHICH IS A BINARY UNIT, NOT A TEXT ONE");
  return f;
}

// A sequential write ends the file after it, on read-write units of either
// form: records (or bytes) beyond the position are gone, so a shorter rerun
// leaves nothing of an earlier, longer one behind.
void end_file_at_write(int unit, unit_file& f, bool was_writing) {
  if (was_writing || f.action != unit_action::readwrite || !f.holds_records) return;
  std::fflush(f.handle);
  long here = std::ftell(f.handle);
  if (here >= 0 && ::ftruncate(fileno(f.handle), here) != 0)
    write_failure(unit, f);
}

void put_bytes(int unit, const void* data, std::size_t count) {
  unit_file& f = binary_unit(unit, "BINARY WRITE");
  const bool was_writing = f.last == last_operation::writing;
  check_can_write(unit, f);
  end_file_at_write(unit, f, was_writing);
  if (count && std::fwrite(data, 1, count, f.handle) != count)
    write_failure(unit, f);
}

void get_bytes(int unit, void* data, std::size_t count) {
  unit_file& f = binary_unit(unit, "BINARY READ");
  check_can_read(unit, f);
  note_read(unit);
  std::size_t got = count ? std::fread(data, 1, count, f.handle) : 0;
  if (got != count) {
    if (std::ferror(f.handle))
      io_failure("READ ERROR ON " + unit_text(unit, f.name) + ": " + std::strerror(errno));
    io_failure("END OF FILE ON " + unit_text(unit, f.name) + ": " + std::to_string(count) +
               " BYTES WANTED, " + std::to_string(got) + " LEFT");
  }
}

// Values are stored little-endian whatever the host's order.
template <class T>
void to_little_endian(T* values, std::size_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < count; ++i) {
      unsigned char* p = reinterpret_cast<unsigned char*>(values + i);
      for (std::size_t a = 0, b = sizeof(T) - 1; a < b; ++a, --b) std::swap(p[a], p[b]);
    }
  } else {
    (void)values;
    (void)count;
  }
}

template <class T>
void put_values(int unit, std::span<const T> values) {
  if constexpr (std::endian::native == std::endian::little) {
    put_bytes(unit, values.data(), values.size_bytes());
  } else {
    std::vector<T> copy(values.begin(), values.end());
    to_little_endian(copy.data(), copy.size());
    put_bytes(unit, copy.data(), copy.size() * sizeof(T));
  }
}

template <class T>
void get_values(int unit, std::span<T> values) {
  get_bytes(unit, values.data(), values.size_bytes());
  to_little_endian(values.data(), values.size());
}

// The longest record a text unit may hold (line end excluded). The package
// readers take lines of at most 5000 characters; list-directed arrays may put
// a whole row, or a whole array, on one line: a row of a million values of up
// to 64 characters each stays below it. A longer record is no input of this
// simulator (a binary file or a device named as a package file): it is
// refused as soon as it passes the limit, before it can take the memory.
std::size_t record_length_limit = std::size_t{1} << 26;

[[noreturn]] void record_too_long(int unit, unit_file& f) {
  ++f.records;  // the stop names the line that would not end
  f.at_end = false;
  io_failure("RECORD TOO LONG ON " + unit_text(unit, f.name) + ": LINE " + std::to_string(f.records) +
             " RUNS ON FOR MORE THAN " + std::to_string(record_length_limit) +
             " CHARACTERS WITHOUT A LINE END; NO INPUT RECORD IS THAT LONG -- IS IT A TEXT FILE?");
}

// Reads the next line, its line feed included, into the unit's own buffer
// and returns its length in bytes (0 at the end of the file). Arrays of a
// million values come through here a record at a time, so the line is taken
// in growing chunks by the stream's own line reader (one locked pass, no
// per-character work here); a line that never ends stops at the record limit
// with its buffer no larger than that.
//
// The chunk's bytes are found without counting on the terminating NUL, since
// a record may hold NUL bytes: the chunk is first filled with line feeds.
// The reader reads at most `chunk` bytes, stops after a line feed and writes
// a NUL after what it read. So the first line feed within the chunk is
//   - the record's own, when a NUL follows it;
//   - a filler, when the file ended first: the record's bytes end two before
//     it (the reader's NUL sits between);
// and with no line feed within it, the chunk is full and the line goes on.
std::size_t read_bounded_line(int unit, unit_file& f) {
  std::FILE* h = f.handle;
  const std::size_t most = record_length_limit + 2;  // the text, a carriage return and the line feed
  std::size_t n = 0, chunk = 256;
  bool too_long = false;
  flockfile(h);
  for (;;) {
    if (n >= most) {
      too_long = true;
      break;
    }
    chunk = std::min(chunk, most - n);
    if (f.line_capacity < n + chunk + 2) {
      const std::size_t grown = std::max(n + chunk + 2, std::min(2 * f.line_capacity, most + 2));
      char* larger = static_cast<char*>(std::realloc(f.line_buffer, grown));
      if (larger == nullptr) {
        funlockfile(h);
        throw std::bad_alloc();
      }
      f.line_buffer = larger;
      f.line_capacity = grown;
    }
    char* at = f.line_buffer + n;
    std::memset(at, '\n', chunk + 2);
    if (fgets_unlocked(at, static_cast<int>(chunk + 1), h) == nullptr) break;  // the end, nothing read
    const char* feed = static_cast<const char*>(std::memchr(at, '\n', chunk + 1));
    if (feed == nullptr) {  // a full chunk: the line goes on
      n += chunk;
      chunk = 2 * chunk;
      continue;
    }
    const std::size_t p = static_cast<std::size_t>(feed - at);
    n += feed[1] == '\0' ? p + 1 : p - 1;
    break;
  }
  funlockfile(h);
  // The limit counts the text; a carriage return before the line feed and
  // the line feed are not part of it.
  std::size_t text = n;
  const char* buffer = f.line_buffer;
  if (text > 0 && buffer[text - 1] == '\n') --text;
  if (text > 0 && buffer[text - 1] == '\r') --text;
  if (too_long || text > record_length_limit) record_too_long(unit, f);
  return n;
}

// A record from the console: the same limit.
bool read_console_record(std::string& record) {
  record.clear();
  std::istream& in = *console_input;
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr) return false;
  bool any = false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) break;
    any = true;
    if (c == '\n') break;
    if (record.size() > record_length_limit) {
      announce_stop("RECORD TOO LONG ON THE CONSOLE: MORE THAN " + std::to_string(record_length_limit) +
                        " CHARACTERS WITHOUT A LINE END",
                    false, true);
      throw simulator_io_error("RECORD TOO LONG ON THE CONSOLE");
    }
    record.push_back(static_cast<char>(c));
  }
  if (!any) {
    in.setstate(std::ios::eofbit | std::ios::failbit);
    return false;
  }
  if (!record.empty() && record.back() == '\r') record.pop_back();
  return true;
}

}  // namespace

std::size_t set_record_length_limit(std::size_t limit) {
  const std::size_t previous = record_length_limit;
  record_length_limit = limit < 1 ? 1 : limit;
  return previous;
}

// Taken from the failed look-up, so that a file in a folder one may not enter
// says so instead of claiming that the file is missing.
std::string missing_file_reason(const std::string& file_name) {
  struct stat info;
  if (::stat(file_name.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  return {};
}

bool file_exists(const std::string& file_name) { return missing_file_reason(file_name).empty(); }

std::string try_open_unit(int unit, const std::string& file_name, unit_form form,
                          unit_status status, unit_action action, std::string* reason) {
  std::string cannot = "CANNOT OPEN FILE " + file_name + " ON UNIT " + std::to_string(unit);
  // The message, and apart from it the bare reason for readers that write a
  // report of their own.
  auto refuse = [&](const std::string& why) {
    if (reason) *reason = why;
    return cannot + ": " + why;
  };
  if (reason) reason->clear();
  if (unit <= 0) return refuse("UNIT NUMBERS MUST BE GREATER THAN 0");
  if (unit_file* in_use = find_unit(unit)) return refuse("THE UNIT IS ALREADY IN USE BY FILE " + in_use->name);
  // Why the file cannot be found: the system's own words ("No such file or
  // directory", "Permission denied" for a folder one may not enter).
  const std::string missing =
      status == unit_status::scratch ? std::string("-") : missing_file_reason(file_name);
  const bool exists = missing.empty();
  const char* mode = nullptr;
  switch (status) {
    case unit_status::old_file:
      if (!exists) return refuse(missing);
      mode = action == unit_action::read ? "rb" : (action == unit_action::write ? "wb" : "r+b");
      break;
    case unit_status::new_file:
      if (exists) return refuse("A NEW FILE WAS ASKED FOR, BUT THE FILE EXISTS");
      mode = action == unit_action::write ? "wb" : "w+b";
      break;
    case unit_status::replace:
      mode = action == unit_action::write ? "wb" : "w+b";
      break;
    case unit_status::unknown:
      if (action == unit_action::read)
        mode = "rb";
      else if (action == unit_action::write)
        mode = "wb";
      else
        mode = exists ? "r+b" : "w+b";
      break;
    case unit_status::scratch:
      break;
  }
  if (action == unit_action::read && status != unit_status::scratch && !exists) {
    cannot += " FOR READING";
    return refuse(missing);
  }
  // One file on two units is allowed only when both only read it: a second
  // writer would interleave or truncate the records of the first.
  struct stat info;
  if (exists && ::stat(file_name.c_str(), &info) == 0 && !is_stream_device(info)) {
    std::lock_guard<std::mutex> lock(table_mutex);
    for (const auto& [other, open] : table())
      if (open->device == info.st_dev && open->inode == info.st_ino &&
          (action != unit_action::read || open->action != unit_action::read))
        return refuse("THE FILE IS ALREADY OPEN ON UNIT " + std::to_string(other) +
                      " AND ONE OF THE TWO UNITS WOULD WRITE IT");
    // A file the run has read (and closed since) is its input: an open that
    // would empty it is refused. Read-write units, which keep what a file
    // holds, work as before.
    const bool empties = status != unit_status::scratch && mode != nullptr && mode[0] == 'w';
    if (empties)
      for (const file_read& earlier : files_read())
        if (same_file(earlier, info))
          return refuse("THE RUN HAS READ THIS FILE AS INPUT (ON UNIT " + std::to_string(earlier.unit) +
                        " AS FILE " + earlier.name + "); NO RUN CHANGES AN INPUT FILE");
  }
  auto f = std::make_unique<unit_file>();
  f->handle = status == unit_status::scratch ? std::tmpfile() : std::fopen(file_name.c_str(), mode);
  // errno is taken at once: building the message may change it.
  if (!f->handle) return refuse(std::strerror(errno));
  f->name = file_name;
  f->form = form;
  f->action = action;
  f->offset = std::ftell(f->handle);
  if (::fstat(fileno(f->handle), &info) == 0) {
    f->device = info.st_dev;
    f->inode = info.st_ino;
    f->holds_records = !is_stream_device(info);
  }
  std::lock_guard<std::mutex> lock(table_mutex);
  if (action == unit_action::read && status != unit_status::scratch) remember_file_read(unit, *f);
  table()[unit] = std::move(f);
  return {};
}

void forget_files_read() {
  std::lock_guard<std::mutex> lock(table_mutex);
  files_read().clear();
  for (const auto& [unit, open] : table())
    if (open->action == unit_action::read) remember_file_read(unit, *open);
}

void open_unit(int unit, const std::string& file_name, unit_form form, unit_status status,
               unit_action action) {
  std::string failure = try_open_unit(unit, file_name, form, status, action);
  if (!failure.empty()) io_failure(failure);
}

void close_unit(int unit) {
  std::unique_ptr<unit_file> f;
  {
    std::lock_guard<std::mutex> lock(table_mutex);
    auto it = table().find(unit);
    if (it == table().end()) return;
    f = std::move(it->second);
    table().erase(it);
  }
  forget_read(unit);
  std::FILE* handle = f->handle;
  f->handle = nullptr;
  if (std::fclose(handle) != 0)
    io_failure("CLOSING " + unit_text(unit, f->name) + " FAILED: " + std::strerror(errno));
}

namespace {

// Flushes every unit open for writing (an input file has nothing to
// write, and its read position must stay where it is). The first that fails
// is closed (its records are lost either way, and another flush must not
// fail again) and its failure returned; "" when every unit took its records.
std::string flush_every_unit() {
  std::string failure;
  int failed_unit = 0;
  std::unique_ptr<unit_file> failed;
  {
    std::lock_guard<std::mutex> lock(table_mutex);
    for (auto it = table().begin(); it != table().end(); ++it) {
      if (it->second->action == unit_action::read) continue;
      if (std::fflush(it->second->handle) == 0 || !failure.empty()) continue;
      failure = write_failure_text(it->first, *it->second);
      failed_unit = it->first;
    }
    if (failed_unit != 0) {
      failed = std::move(table()[failed_unit]);
      table().erase(failed_unit);
    }
  }
  if (failed_unit != 0) forget_read(failed_unit);
  return failure;
}

}  // namespace

void check_unit_writes() {
  const std::string failure = flush_every_unit();
  if (!failure.empty()) report_write_failure(failure);
}

void close_all_units(bool report_failed_writes) {
  // Records a buffer held until now are written here: a write that fails
  // then must not pass for a finished run.
  const std::string failure = flush_every_unit();
  if (!failure.empty() && report_failed_writes) {
    try {
      report_write_failure(failure);
    } catch (const simulator_stop&) {
      close_all_units(false);
      throw;
    }
  }
  std::map<int, std::unique_ptr<unit_file>> all;
  {
    std::lock_guard<std::mutex> lock(table_mutex);
    all.swap(table());
    // The run is over: its input is no one's input any more, and no unit
    // waits for its results.
    files_read().clear();
    expected_outputs().clear();
    warn_unread_input = false;
    files_warned().clear();
  }
  last_read_unit.store(-1, std::memory_order_relaxed);
  earlier_read_unit.store(-1, std::memory_order_relaxed);
  all.clear();  // each file is flushed and closed by its destructor
  console->flush();
}

void flush_all_units() {
  std::lock_guard<std::mutex> lock(table_mutex);
  for (auto& [unit, f] : table()) std::fflush(f->handle);
  console->flush();
}

void flush_output_units() {
  console->flush();
  const std::string failure = flush_every_unit();
  if (failure.empty()) return;
  // No line of the input caused it, and no step was under way.
  const stop_trailer_scope trailer(" THE RUN HAD ENDED: NO INPUT LINE CAUSED THIS STOP");
  report_write_failure(failure);
}

void remember_missing_file(int unit, const std::string& file_name) {
  std::lock_guard<std::mutex> lock(table_mutex);
  missing_files()[unit] = file_name;
}

std::string missing_file_name(int unit) {
  std::lock_guard<std::mutex> lock(table_mutex);
  const auto entry = missing_files().find(unit);
  return entry == missing_files().end() ? std::string() : entry->second;
}

void forget_missing_files() {
  std::lock_guard<std::mutex> lock(table_mutex);
  missing_files().clear();
}

void expect_output_unit(int unit, const std::string& refusal, const read_position& origin) {
  std::lock_guard<std::mutex> lock(table_mutex);
  expected_outputs().emplace(unit, expected_output{refusal, origin});
}

void forget_expected_output_units() {
  std::lock_guard<std::mutex> lock(table_mutex);
  expected_outputs().clear();
}

bool unit_is_open(int unit) {
  if (unit == CONSOLE_UNIT) return true;
  std::lock_guard<std::mutex> lock(table_mutex);
  return table().count(unit) != 0;
}

std::string unit_file_name(int unit) {
  std::lock_guard<std::mutex> lock(table_mutex);
  auto it = table().find(unit);
  return it == table().end() ? std::string() : it->second->name;
}

unit_form unit_file_form(int unit) { return lookup(unit, "INQUIRY").form; }
unit_action unit_file_action(int unit) { return lookup(unit, "INQUIRY").action; }

std::string describe_unit(int unit) {
  if (unit == CONSOLE_UNIT) return "THE CONSOLE";
  std::lock_guard<std::mutex> lock(table_mutex);
  auto it = table().find(unit);
  if (it == table().end()) return "UNIT " + std::to_string(unit) + " (NOT OPEN)";
  return unit_text(unit, it->second->name);
}

std::int64_t unit_file_size(int unit) {
  const unit_file* f = find_unit(unit);
  struct stat info {};
  if (f == nullptr || ::fstat(fileno(f->handle), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

std::string last_record_written(int unit) {
  std::lock_guard<std::mutex> lock(table_mutex);
  auto it = table().find(unit);
  return it == table().end() ? std::string() : it->second->last_written;
}

namespace {

// The position of the unit read last, with whether its last read found the
// end of the file; `unit` 0 when no open unit was read.
struct last_read_state {
  read_position position;
  bool binary = false, at_end = false;
};

last_read_state last_read_state_now() {
  const int unit = last_read_unit.load(std::memory_order_relaxed);
  if (unit <= 0) return {};
  std::lock_guard<std::mutex> lock(table_mutex);
  auto it = table().find(unit);
  if (it == table().end()) return {};
  const unit_file& f = *it->second;
  return {{f.name, unit, f.records}, f.form == unit_form::binary, f.at_end};
}

}  // namespace

std::string last_read_location() {
  const last_read_state last = last_read_state_now();
  const read_position& p = last.position;
  if (p.unit <= 0) return {};
  const std::string file = "FILE \"" + p.file + "\" (UNIT " + std::to_string(p.unit) + ")";
  if (last.binary) return " LAST READ: " + file;
  if (!last.at_end) return " LAST READ: LINE " + std::to_string(p.line) + " OF " + file;
  if (p.line == 0) return " LAST READ: THE END OF " + file + ", WHICH HOLDS NO LINE";
  return " LAST READ: THE END OF " + file + ", AFTER LINE " + std::to_string(p.line);
}

read_position last_read_position() {
  last_read_state last = last_read_state_now();
  if (last.binary) last.position.line = 0;
  return last.position;
}

read_position unit_read_position(int unit) {
  std::lock_guard<std::mutex> lock(table_mutex);
  const auto it = table().find(unit);
  if (it == table().end() || it->second->form != unit_form::formatted) return {};
  return {it->second->name, unit, it->second->records};
}

std::string read_position_text(const read_position& position) {
  if (position.file.empty()) return {};
  const std::string file = "FILE \"" + position.file + "\" (UNIT " + std::to_string(position.unit) + ")";
  return position.line > 0 ? "LINE " + std::to_string(position.line) + " OF " + file : file;
}

namespace {

// What a text unit holds after the record read last: the first line that is
// neither blank nor a comment, with its line number; false when there is
// none. Read byte by byte from the stream's position, which is put back
// afterwards; only as much of a line is kept as a warning shows.
bool first_unread_line(unit_file& f, long& line_number, std::string& text, std::size_t shown = 80) {
  std::FILE* h = f.handle;
  const long start = std::ftell(h);
  if (start < 0) return false;
  bool found = false;
  long number = f.records;
  std::string line;
  for (;;) {
    line.clear();
    bool any = false, significant = false, comment = false;
    int c;
    while ((c = std::fgetc(h)) != EOF && c != '\n') {
      // A DOS end-of-file mark with nothing but line ends after it ends the
      // file here, as it does for the readers.
      if (c == DOS_END_OF_FILE && only_line_ends_follow(h)) {
        c = EOF;
        break;
      }
      if (!any) comment = c == '#';
      any = true;
      if (c != ' ' && c != '\t' && c != '\r') significant = true;
      if (line.size() < shown) line.push_back(static_cast<char>(c));
    }
    if (!any && c == EOF) break;
    ++number;
    if (significant && !comment) {
      found = true;
      break;
    }
    if (c == EOF) break;
  }
  std::clearerr(h);
  std::fseek(h, start, SEEK_SET);
  if (!found) return false;
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
  line_number = number;
  text = line;
  return true;
}

}  // namespace

bool first_line_left_unread(int unit, long& line, std::string& text, std::size_t shown) {
  std::lock_guard<std::mutex> lock(table_mutex);
  const auto it = table().find(unit);
  if (it == table().end() || it->second->form != unit_form::formatted || it->second->handle == nullptr) return false;
  return first_unread_line(*it->second, line, text, shown);
}

void set_unread_input_warnings(bool on) {
  std::lock_guard<std::mutex> lock(table_mutex);
  warn_unread_input = on;
}

bool unread_input_warnings() {
  std::lock_guard<std::mutex> lock(table_mutex);
  return warn_unread_input;
}

void warn_of_unread_input(int unit) {
  std::string warning;
  {
    std::lock_guard<std::mutex> lock(table_mutex);
    const auto it = table().find(unit);
    if (!warn_unread_input || it == table().end()) return;
    unit_file& f = *it->second;
    // A text file that some reader has read and nothing has written (one
    // opened for reading, or a data file of the name file that an array
    // reader took as input), and that holds records (a device or a pipe
    // cannot be looked ahead in).
    if (f.form != unit_form::formatted || f.action == unit_action::write || f.written || !f.holds_records ||
        f.records == 0 || f.at_end)
      return;
    const std::pair<dev_t, ino_t> identity{f.device, f.inode};
    if (std::find(files_warned().begin(), files_warned().end(), identity) != files_warned().end()) return;
    long line = 0;
    std::string text;
    if (!first_unread_line(f, line, text)) return;
    files_warned().push_back(identity);
    // Why no reader took it is not known here: the counts and periods read
    // before it, or an option that skips what follows, may each end the input.
    warning = " WARNING: NO INPUT WAS TAKEN FROM LINE " + std::to_string(line) + " OF FILE \"" + f.name +
              "\" (UNIT " + std::to_string(unit) + ") ON (\"" + text +
              "\"): NO READER OF THIS RUN TOOK THIS LINE OR THE LINES AFTER IT, SO THE REST OF THE FILE WAS "
              "IGNORED";
  }
  const int list = list_unit();
  if (list > 0 && list != unit && unit_is_open(list)) write_record(list, warning);
  write_record(CONSOLE_UNIT, warning);
}

void warn_of_unread_input_on_all_units() {
  std::vector<int> units;
  {
    std::lock_guard<std::mutex> lock(table_mutex);
    if (!warn_unread_input) return;
    for (const auto& [unit, open] : table()) units.push_back(unit);
  }
  for (const int unit : units) warn_of_unread_input(unit);
}

void close_read_input(int unit) {
  warn_of_unread_input(unit);
  close_unit(unit);
}

void rewind_unit(int unit) {
  unit_file& f = lookup(unit, "REWIND");
  std::fflush(f.handle);
  std::rewind(f.handle);
  f.offset = 0;
  f.last_record_start = -1;
  f.last = last_operation::none;
  f.records = 0;
  f.at_end = false;
}

void backspace_unit(int unit) {
  unit_file& f = text_unit(unit, "BACKSPACE");
  if (f.last == last_operation::reading && f.last_record_start >= 0) {
    std::fseek(f.handle, f.last_record_start, SEEK_SET);
    f.offset = f.last_record_start;
    f.last_record_start = -1;
    f.last = last_operation::none;
    if (f.records > 0) --f.records;
    f.at_end = false;
    return;
  }
  std::fflush(f.handle);
  long here = std::ftell(f.handle);
  if (here <= 0) return;
  // The byte before the position ends the previous record; its start follows
  // the line feed before that (or is the start of the file).
  long pos = here - 1;
  while (pos > 0) {
    std::fseek(f.handle, pos - 1, SEEK_SET);
    if (std::fgetc(f.handle) == '\n') break;
    --pos;
  }
  std::fseek(f.handle, pos, SEEK_SET);
  f.offset = pos;
  f.last_record_start = -1;
  f.last = last_operation::none;
  if (f.records > 0) --f.records;
  f.at_end = false;
}

void set_console_stream(std::ostream* stream) { console = stream ? stream : &std::cout; }
std::ostream& console_stream() { return *console; }
void set_console_input(std::istream* stream) { console_input = stream ? stream : &std::cin; }

void write_record(int unit, std::string_view text) {
  if (unit == CONSOLE_UNIT) {
    console->write(text.data(), static_cast<std::streamsize>(text.size()));
    console->put('\n');
    return;
  }
  unit_file& f = text_unit(unit, "WRITE");
  bool was_writing = f.last == last_operation::writing;
  check_can_write(unit, f);
  end_file_at_write(unit, f, was_writing);
  if ((!text.empty() && std::fwrite(text.data(), 1, text.size(), f.handle) != text.size()) ||
      std::fputc('\n', f.handle) == EOF)
    write_failure(unit, f);
  ++f.records;
  f.last_written.assign(text);
}

bool read_record(int unit, std::string& record) {
  if (unit == CONSOLE_UNIT) {
    console->flush();  // a prompt shows before the answer is read
    return read_console_record(record);
  }
  unit_file& f = text_unit(unit, "READ");
  check_can_read(unit, f);
  note_read(unit);
  const std::size_t got = read_bounded_line(unit, f);
  const bool any = got > 0;
  const long consumed = static_cast<long>(got);
  std::size_t length = got;
  if (any && f.line_buffer[length - 1] == '\n') --length;
  record.assign(any ? f.line_buffer : "", length);
  if (std::ferror(f.handle))
    io_failure("READ ERROR ON " + unit_text(unit, f.name) + ": " + std::strerror(errno));
  f.last_record_start = any && f.offset >= 0 ? f.offset : -1;
  if (f.offset >= 0) f.offset += consumed;
  f.at_end = !any;
  if (!any) return false;
  ++f.records;
  if (!record.empty() && record.back() == '\r') record.pop_back();
  if (!record.empty() && record.back() == DOS_END_OF_FILE && only_line_ends_follow(f.handle)) {
    record.pop_back();
    if (record.empty()) {  // the mark alone: the file ended before it
      --f.records;
      std::fseek(f.handle, 0, SEEK_END);
      f.offset = std::ftell(f.handle);
      f.last_record_start = -1;
      f.at_end = true;
      return false;
    }
  }
  // Editors that save "UTF-8 with signature" put a byte-order mark before
  // the first line; it is no part of the input's text, and left in place it
  // would spoil the first word (a number that does not convert, a heading
  // not seen as one) with a cause the user cannot see.
  if (f.last_record_start == 0 && record.compare(0, 3, "\xEF\xBB\xBF") == 0) record.erase(0, 3);
  return true;
}

std::string read_required_record(int unit) {
  std::string record;
  if (!read_record(unit, record))
    io_failure("END OF FILE ON " + describe_unit(unit) + " WHERE A RECORD WAS EXPECTED");
  return record;
}

void write_int32(int unit, std::int32_t value) { put_values<std::int32_t>(unit, {&value, 1}); }
void write_float32(int unit, float value) { put_values<float>(unit, {&value, 1}); }
void write_float64(int unit, double value) { put_values<double>(unit, {&value, 1}); }
void write_int32(int unit, std::span<const std::int32_t> values) { put_values(unit, values); }
void write_float32(int unit, std::span<const float> values) { put_values(unit, values); }
void write_float64(int unit, std::span<const double> values) { put_values(unit, values); }
void write_bytes(int unit, std::span<const std::byte> bytes) {
  put_bytes(unit, bytes.data(), bytes.size());
}
void write_text(int unit, std::string_view text, std::size_t length) {
  std::string fixed(text.substr(0, length));
  fixed.resize(length, ' ');
  put_bytes(unit, fixed.data(), fixed.size());
}

std::int32_t read_int32(int unit) {
  std::int32_t v;
  get_values<std::int32_t>(unit, {&v, 1});
  return v;
}
float read_float32(int unit) {
  float v;
  get_values<float>(unit, {&v, 1});
  return v;
}
double read_float64(int unit) {
  double v;
  get_values<double>(unit, {&v, 1});
  return v;
}
void read_int32(int unit, std::span<std::int32_t> values) { get_values(unit, values); }
void read_float32(int unit, std::span<float> values) { get_values(unit, values); }
void read_float64(int unit, std::span<double> values) { get_values(unit, values); }
std::string read_text(int unit, std::size_t length) {
  std::string text(length, ' ');
  get_bytes(unit, text.data(), length);
  return text;
}

}  // namespace sim
