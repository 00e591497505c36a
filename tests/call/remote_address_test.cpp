// The remote party in the terminal's address form.
#include "call/remote_address.h"
#include "foundation/host_address.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

/// Whether a radio-control address is another terminal's depends on this host's own address: it is pinned,
/// so that the table holds on any machine, one with only a loopback address too.
class TerminalRemoteAddress : public ::testing::Test {
protected:
  TerminalRemoteAddress() {
    foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0100000A); });  // 10.0.0.1
  }
  ~TerminalRemoteAddress() override { foundation::setHostAddressProvider({}); }
};

struct Case {
  const char* party;
  const char* signalling;
  const char* expected;
};

TEST_F(TerminalRemoteAddress, Table) {
  const Case cases[] = {
      {"1234@ip$10.0.0.7:1720", "", "1234@10.0.0.7"},                // dial-string alias kept
      {"alice@ip$10.0.0.7:1720", "", "10.0.0.7"},                    // other alias dropped
      {"ip$10.0.0.7:1720", "", "10.0.0.7"},                          // bare transport address
      {"", "ip$10.0.0.8:40000", "10.0.0.8"},                         // no party: the signalling address
      {"", "", ""},
      {"12*radio control#st1@ip$10.0.0.9:1720", "", "12*radio control#st1@10.0.0.9"},  // remote radio control
      {"12*radio control#st1@ip$10.0.0.1:1720", "", "10.0.0.1"},     // this terminal's own radio control
      {"3*ggs control@ip$10.0.0.9:1720", "", "3*ggs control@10.0.0.9"},                // intercom control
      {"3*headset #1@ip$10.0.0.9:1720", "", "10.0.0.9"},             // another channel address
      {"*#1@10.0.0.5", "", "*#1@10.0.0.5"},                          // no transport prefix, dial string
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.party);
    EXPECT_EQ(call::TerminalRemoteAddress(c.party, c.signalling), c.expected);
  }
}

}  // namespace
