/*
 * Checks how a memory size is put into words, how much one particle is estimated to take, and how
 * much memory the process may still use. The estimates are held to bounds built from sizeof, since
 * object sizes differ between platforms. The last test lowers the address-space limit of the whole
 * process for one call and then puts it back.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tracking/particle.h"
#include "tracking_helpers.h"
#include "tracking/particle_memory.h"

namespace {

TEST(ParticleMemory, TextsInDecimalUnitsWithThreeDigits) {
  // The unit follows the rounded value: 999499 gives 999 kB, but 999500 would round to 1000 kB and
  // so becomes 1 MB. Nothing follows EB, so 1e22 falls back to an exponent.
  const struct {
    double bytes;
    const char* text;
  } cases[] = {
      {0.0, "0 bytes"},      {999.0, "999 bytes"}, {1000.0, "1 kB"},     {1500.0, "1.5 kB"},
      {999499.0, "999 kB"},  {999500.0, "1 MB"},   {2.53e10, "25.3 GB"}, {7.2e11, "720 GB"},
      {4.6e19, "46 EB"},     {1e22, "1e+04 EB"},
  };
  for (const auto& c : cases) EXPECT_EQ(memory_text(c.bytes), c.text) << c.bytes;
}

// A particle takes at least its object and its place in the run's lists,
// and each attribute at least its own size.
TEST(ParticleMemory, EachParticleCountsItsObjectItsListsAndItsAttributes) {
  const std::uint64_t plain = particle_memory_bytes(0, 0, {});
  EXPECT_GE(plain, sizeof(cls_particle_dispersion) + 5 * sizeof(void*));
  EXPECT_LT(plain, 2 * sizeof(cls_particle_dispersion) + 5 * sizeof(void*));
  EXPECT_GE(particle_memory_bytes(3, 0, {}), plain + 3 * sizeof(std::int32_t));
  EXPECT_GE(particle_memory_bytes(0, 2, {}), plain + 2 * sizeof(double));
  const std::uint64_t short_text = particle_memory_bytes(0, 0, {"W-1"});
  EXPECT_GE(short_text, plain + sizeof(std::string));
  EXPECT_GE(particle_memory_bytes(0, 0, {std::string(100, 'x')}), short_text + 100);
}

TEST(ParticleMemory, UsableMemoryIsHeldToThePhysicalMemoryAndTheLimits) {
  const std::uint64_t physical =
      static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  const std::uint64_t usable = usable_memory_bytes();
  EXPECT_GT(usable, 0u);
  EXPECT_LE(usable, physical);
#ifdef KVTXI_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer needs an address space without a limit";
#else
  // An address-space limit 64 MB above the space in use leaves no more.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  long size_pages = 0;
  {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    ASSERT_NE(statm, nullptr);
    ASSERT_EQ(std::fscanf(statm, "%ld", &size_pages), 1);
    std::fclose(statm);
  }
  // Copying the saved limits keeps the hard limit as it was, which lets the soft limit be raised
  // again afterwards.
  rlimit held = saved;
  // The first number in statm is the total program size in pages.
  held.rlim_cur = static_cast<rlim_t>(size_pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64ull << 20);
  if (saved.rlim_max != RLIM_INFINITY && held.rlim_cur > saved.rlim_max) GTEST_SKIP() << "the hard limit is lower";
  ASSERT_EQ(setrlimit(RLIMIT_AS, &held), 0);
  const std::uint64_t limited = usable_memory_bytes();
  // Restored before the checks, so that a failing one cannot leave the process short of address
  // space.
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_LE(limited, 64ull << 20);
  // The lower bound leaves room for memory mapped between reading statm and the call.
  EXPECT_GT(limited, 32ull << 20);
#endif
}

}  // namespace
