#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What one particle takes in memory while its simulation runs: the object
// with the allocator's overhead, its entries in the record's list and in the
// run's four particle lists, and its own copies of the given attributes.
std::uint64_t particle_memory_bytes(std::size_t int_attributes, std::size_t real_attributes,
                                    const std::vector<std::string>& text_attributes);

// The memory the process can count on for new data: the computer's
// physical memory, or the limit the process is held to when that is less
// (its address-space or data-size limit, its control group's memory limit),
// less what the process already holds. Memory beyond it is not refused by
// the system at once: it is taken from other programs or, with the system's
// overcommitting, the process is ended without a word.
std::uint64_t usable_memory_bytes();

// A number of bytes for a message: "900 bytes", "12.5 kB", "3.2 GB", in
// decimal units (1 GB = 10^9 bytes), three significant digits.
std::string memory_text(double bytes);
