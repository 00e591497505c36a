// Test fixture for the station, line and number-plan settings: an in-memory settings store and this
// host pinned to 10.0.0.1.
#pragma once

#include "foundation/config_text.h"
#include "foundation/host_address.h"
#include "platform/config_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace foundation::testing {

inline constexpr const char* kOwnHost = "10.0.0.1";

// A text that does not parse fails the test without stopping it, and the streamed text shows which
// address it was. The result is then 0 unless the parser wrote something.
inline std::uint32_t ip(const std::string& dotted) {
  std::uint32_t address = 0;
  EXPECT_TRUE(config_text::ParseIpv4(dotted, address)) << dotted;
  return address;
}

// A derived fixture that overrides SetUp must call this one, or the readers have neither the store
// nor the host address.
class StationConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::setSettingsStore(&store);
    setHostAddressProvider([] { return std::optional<std::uint32_t>(ip(kOwnHost)); });
  }
  void TearDown() override {
    // Provider and store pointer are process-wide, so both are reset to keep one test's setup out
    // of the next.
    setHostAddressProvider({});
    platform::setSettingsStore(nullptr);
  }

  void set(const std::string& section, const std::string& key, const std::string& value) {
    store.setString(section, key, value);
  }
  // The key alone lists the station; its value may stay empty.
  void station(const std::string& id, const std::string& listValue = "") { set("Radiostations", id, listValue); }
  void stationKey(const std::string& id, const std::string& key, const std::string& value) {
    set("RadiostationsControl\\" + id, key, value);
  }

  platform::ConfigStore store;
};

}  // namespace foundation::testing
