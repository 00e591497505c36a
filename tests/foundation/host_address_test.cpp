#include "foundation/host_address.h"

#include <gtest/gtest.h>

#include <chrono>

namespace foundation {
namespace {

using namespace std::chrono_literals;

// Address checks within the cache's age share one read of the interfaces; the next read comes once the
// age has passed, and a missing address is kept the same way.
TEST(HostAddressCache, ReadsAgainOnlyAfterItsAge) {
  platform::ManualClock clock;
  int reads = 0;
  std::optional<std::uint32_t> current = 0x0100000Au;
  HostAddressCache cache([&] { ++reads; return current; }, clock, 1s);
  EXPECT_EQ(cache.get(), 0x0100000Au);
  current = 0x0200000Au;
  clock.advance(999ms);
  EXPECT_EQ(cache.get(), 0x0100000Au);
  EXPECT_EQ(reads, 1);
  clock.advance(1ms);
  EXPECT_EQ(cache.get(), 0x0200000Au);
  EXPECT_EQ(reads, 2);
  current.reset();
  clock.advance(1s);
  EXPECT_EQ(cache.get(), std::nullopt);
  EXPECT_EQ(cache.get(), std::nullopt);
  EXPECT_EQ(reads, 3);
}

// A provider set by a test is asked at every call, so a pinned address takes effect at once.
TEST(HostAddressCache, PinnedProviderIsNotCached) {
  setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0100000Au); });
  EXPECT_EQ(GetHostIpAddress(), 0x0100000Au);
  setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0200000Au); });
  EXPECT_EQ(GetHostIpAddress(), 0x0200000Au);
  setHostAddressProvider({});
}

}  // namespace
}  // namespace foundation
