#include "tracking/particle_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>

#include "flowmodels/flowmodel.h"
#include "tracking/particle.h"

namespace {

// What the allocator adds to every block it hands out, about.
constexpr std::uint64_t block_overhead = 16;

std::uint64_t block_bytes(std::uint64_t payload) { return payload == 0 ? 0 : payload + block_overhead; }

// A control group's memory limit (version 2, then version 1); the largest
// value when there is none or it cannot be read.
std::uint64_t control_group_limit() {
  for (const char* file : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
    std::ifstream in(file);
    unsigned long long limit = 0;
    if (in >> limit && limit > 0) return limit;
  }
  return std::numeric_limits<std::uint64_t>::max();
}

std::uint64_t resource_limit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

// The bytes the process holds in memory now, and the size of its address
// space (what an address-space limit counts); 0 when unknown.
void process_usage(std::uint64_t& resident, std::uint64_t& address_space) {
  resident = 0;
  address_space = 0;
  std::ifstream in("/proc/self/statm");
  unsigned long long size_pages = 0;
  unsigned long long resident_pages = 0;
  if (!(in >> size_pages >> resident_pages)) return;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  resident = resident_pages * static_cast<std::uint64_t>(page);
  address_space = size_pages * static_cast<std::uint64_t>(page);
}

}  // namespace

std::uint64_t particle_memory_bytes(std::size_t int_attributes, std::size_t real_attributes,
                                    const std::vector<std::string>& text_attributes) {
  // Every kind of particle has the same fields; the dispersion kind stands
  // for both.
  std::uint64_t bytes = block_bytes(sizeof(cls_particle_dispersion));
  // Its owner in the record's list, and the record's pending, active,
  // continuing and finished lists of the run.
  bytes += sizeof(void*) * 5;
  bytes += block_bytes(int_attributes * sizeof(std::int32_t));
  bytes += block_bytes(real_attributes * sizeof(double));
  bytes += block_bytes(text_attributes.size() * sizeof(std::string));
  for (const std::string& text : text_attributes) {
    // Short texts live inside the string object itself.
    if (text.size() >= sizeof(std::string)) bytes += block_bytes(text.size() + 1);
  }
  return bytes;
}

std::uint64_t usable_memory_bytes() {
  const double memory = physical_memory_bytes();
  const std::uint64_t physical =
      memory > 0.0 ? static_cast<std::uint64_t>(memory) : std::numeric_limits<std::uint64_t>::max();
  std::uint64_t resident = 0;
  std::uint64_t address_space = 0;
  process_usage(resident, address_space);
  const auto less = [](std::uint64_t limit, std::uint64_t used) { return limit > used ? limit - used : 0; };
  std::uint64_t usable = less(std::min(physical, control_group_limit()), resident);
  usable = std::min(usable, less(resource_limit(RLIMIT_AS), address_space));
  usable = std::min(usable, less(resource_limit(RLIMIT_DATA), resident));
  return usable;
}

std::string memory_text(double bytes) {
  static const char* const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
  std::size_t unit = 0;
  while (bytes >= 999.5 && unit + 1 < std::size(units)) {
    bytes /= 1000.0;
    ++unit;
  }
  char text[48];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f bytes", bytes);
  } else {
    std::snprintf(text, sizeof text, "%.3g %s", bytes, units[unit]);
  }
  return text;
}
