/*
 * Checks the parsing and classifying of addresses of the form channel*device@host, along with dial
 * strings, IPv4 texts and external line prefixes. What counts as local depends on this host's
 * address, so the fixture pins it through a provider, and one test replaces that provider to play
 * an unknown host. Prefixes are read from the settings store installed by the fixture. The parsers
 * run through a table that also records what a failing call leaves in its outputs.
 */
#include "foundation/channel_address.h"

#include "foundation/host_address.h"
#include "platform/config_store.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace foundation {
namespace {

constexpr const char* kOwnHost = "10.0.0.5";
constexpr const char* kOtherHost = "10.0.0.9";

// Returns the address in network byte order, as inet_pton writes it, so GetHostIpAddress is
// compared in that same order. Text that is no dotted IPv4 address gives nullopt.
std::optional<std::uint32_t> dotted(const char* text) {
  in_addr address{};
  if (inet_pton(AF_INET, text, &address) != 1)
    return std::nullopt;
  return address.s_addr;
}

// Pins this host's address and gives every test an empty settings store.
class AddressTest : public ::testing::Test {
protected:
  void SetUp() override {
    setHostAddressProvider([] { return dotted(kOwnHost); });
    platform::setSettingsStore(&store);
  }
  void TearDown() override {
    // The global pointer is cleared while the store member still exists, because the fixture and
    // its store are destroyed after TearDown.
    platform::setSettingsStore(nullptr);
    setHostAddressProvider({});
  }
  platform::ConfigStore store;
};

TEST_F(AddressTest, HostAddressComesFromTheProvider) {
  EXPECT_EQ(GetHostAddressString(), kOwnHost);
  EXPECT_EQ(GetHostIpAddress(), *dotted(kOwnHost));
  EXPECT_TRUE(IsHostAddress(kOwnHost));
  EXPECT_FALSE(IsHostAddress(kOtherHost));
}

struct ParseCase {
  const char* text;
  bool any, local, remote;  // ParseChannelAddress, ParseLocalChannelAddress, ParseRemoteChannelAddress
  // The channel can change even when parsing fails, so callers must go by the return value and not
  // by this number.
  int channel;              // channel output afterwards; -1 = untouched
  const char* device;       // device output on success
};

constexpr ParseCase kParseCases[] = {
    {"12*ggs control #1", true, true, true, 12, "ggs control #1"},
    {"12*ggs control #1@10.0.0.5", true, true, false, 12, "ggs control #1"},
    {"12*ggs control #1@10.0.0.9", true, false, true, 12, "ggs control #1"},
    {"0*ggs control #1@10.0.0.5", false, false, false, 0, nullptr},
    {"*ggs control #1", false, false, false, 0, nullptr},
    {"x3*radio control #2", false, false, false, 0, nullptr},
    {"12 ggs control #1", false, false, false, -1, nullptr},
    {"99999999999*dev", false, false, false, 0, nullptr},
    {"7*radio control #2@", true, false, true, 7, "radio control #2"},
};

TEST_F(AddressTest, ParsersByHost) {
  using Parser = bool (*)(std::string_view, int&, std::string&);
  // The order must match that of expected[] below, since both are indexed by p.
  const Parser parsers[] = {ParseChannelAddress, ParseLocalChannelAddress, ParseRemoteChannelAddress};
  for (const ParseCase& c : kParseCases) {
    const bool expected[] = {c.any, c.local, c.remote};
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE(testing::Message() << '"' << c.text << "\" parser " << p);
      int channel = -1;
      std::string device = "unchanged";
      EXPECT_EQ(parsers[p](c.text, channel, device), expected[p]);
      EXPECT_EQ(channel, c.channel);
      // The device is written only on success. Rows that fail in all three parsers hold nullptr,
      // which this choice never reads.
      EXPECT_EQ(device, expected[p] ? c.device : "unchanged");
    }
  }
}

TEST_F(AddressTest, ChannelAddressTests) {
  struct Case {
    const char* text;
    bool channelAddress, localChannelAddress;
  };
  const Case cases[] = {
      {"12*dev@10.0.0.5", true, true},
      {"12*dev@10.0.0.9", true, false},
      {"12*dev", false, false},              // no host
      {"12*dev@somehost", false, false},     // host is no IPv4 address
      {"12*dev@1234", false, false},         // digits only: a dial string, not an address
      {"0*dev@10.0.0.5", false, false},
      {"12*dev@10.0.0.5 ", false, false},    // the host text is taken whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsChannelAddress(c.text), c.channelAddress);
    EXPECT_EQ(IsLocalChannelAddress(c.text), c.localChannelAddress);
  }
}

TEST_F(AddressTest, UnknownHostFailsEveryAddressWithAHost) {
  setHostAddressProvider([] { return std::optional<std::uint32_t>(); });
  EXPECT_EQ(GetHostAddressString(), "");
  EXPECT_EQ(GetHostIpAddress(), 0u);
  // The unknown host's text is empty too, yet an empty address must not pass as this host.
  EXPECT_FALSE(IsHostAddress(""));
  int channel = 0;
  std::string device;
  EXPECT_FALSE(ParseLocalChannelAddress("12*dev@10.0.0.5", channel, device));
  // With the own address unknown, a host cannot be told to be foreign either, so the remote parser
  // also fails. Only an address without a host still parses as local.
  EXPECT_FALSE(ParseRemoteChannelAddress("12*dev@10.0.0.9", channel, device));
  EXPECT_TRUE(ParseLocalChannelAddress("12*dev", channel, device));
  EXPECT_FALSE(IsLocalChannelAddress("12*dev@"));
}

TEST_F(AddressTest, DeviceKinds) {
  // An address without a host counts as local.
  EXPECT_TRUE(IsLocalGgsControl("12*ggs control #1"));
  EXPECT_TRUE(IsLocalGgsControl("12*ggs control #1@10.0.0.5"));
  EXPECT_FALSE(IsLocalGgsControl("12*ggs control #1@10.0.0.9"));
  EXPECT_TRUE(IsGgsControl("12*ggs control #1@10.0.0.9"));
  EXPECT_FALSE(IsGgsControl("12*radio control #1"));
  // The kind is recognised inside the device name, not just at its start.
  EXPECT_TRUE(IsGgsControlDevice("usb ggs control #2"));
  EXPECT_FALSE(IsGgsControlDevice("GGS CONTROL #2"));  // case-sensitive
  EXPECT_FALSE(IsGgsControlDevice(""));
  EXPECT_TRUE(IsJexControlDevice("jex control #1"));
  EXPECT_TRUE(IsLocalJexControl("3*jex control #1"));
  EXPECT_FALSE(IsLocalJexControl("3*ggs control #1"));
}

TEST_F(AddressTest, DialStringsAndStarAliases) {
  EXPECT_TRUE(IsDialString("123*#"));
  EXPECT_TRUE(IsDialString("+7495"));
  EXPECT_FALSE(IsDialString("12a4"));
  EXPECT_FALSE(IsDialString(""));
  // A comma is not accepted as a dial character, although ReplaceStarAliases turns it into a star.
  EXPECT_FALSE(IsDialString("12,4"));

  std::string typed = "12,3$4~5";
  EXPECT_TRUE(ReplaceStarAliases(typed));
  EXPECT_EQ(typed, "12*3*4*5");
  std::string digits = "12345";
  // The result tells whether anything was replaced, so text without an alias returns false and
  // stays as it was.
  EXPECT_FALSE(ReplaceStarAliases(digits));
  EXPECT_EQ(digits, "12345");
  std::string empty;
  EXPECT_FALSE(ReplaceStarAliases(empty));
}

TEST_F(AddressTest, IpAddressesAndSplitting) {
  EXPECT_TRUE(IsIpAddress(kOwnHost));
  EXPECT_FALSE(IsIpAddress("1234"));
  EXPECT_FALSE(IsIpAddress("10.0.0"));
  EXPECT_FALSE(IsIpAddress("10.0.0.256"));
  EXPECT_FALSE(IsIpAddress("host.example"));

  std::string user = "u", host = "h";
  EXPECT_FALSE(SplitAddress("12345", user, host));
  EXPECT_EQ(user, "u");
  EXPECT_EQ(host, "h");
  // The split is at the first "@", and any later one stays in the host.
  EXPECT_TRUE(SplitAddress("12*dev@10.0.0.9@x", user, host));
  EXPECT_EQ(user, "12*dev");
  EXPECT_EQ(host, "10.0.0.9@x");
}

// The first key in the store's order that begins the address wins, also when a longer key would fit.
TEST_F(AddressTest, LinePrefixFirstListedWins) {
  store.setString("LinePrefixPlan", "9", "");
  store.setString("LinePrefixPlan", "90", "");
  std::string number = "untouched";
  EXPECT_EQ(GetExternalLinePrefix("901234@10.0.0.9", number), "9");
  EXPECT_EQ(number, "01234");

  // Deleting and setting the key again moves it to the end, so "90" is now met first and the
  // number becomes "1234".
  store.deleteKey("LinePrefixPlan", "9");
  store.setString("LinePrefixPlan", "9", "");  // now listed after "90"
  EXPECT_EQ(GetExternalLinePrefix("901234@10.0.0.9", number), "90");
  EXPECT_EQ(number, "1234");
  EXPECT_TRUE(HasExternalLinePrefix("95"));
  EXPECT_FALSE(HasExternalLinePrefix("85@10.0.0.9"));
}

TEST_F(AddressTest, LinePrefixWithoutAtLeavesTheNumber) {
  // The blank key comes first but is passed over; trimmed to nothing it would begin every address.
  // " 9 " is trimmed to "9", while the address itself is not, so " 9123" matches no prefix.
  store.setString("LinePrefixPlan", "  ", "");
  store.setString("LinePrefixPlan", " 9 ", "");
  std::string number = "untouched";
  EXPECT_EQ(GetExternalLinePrefix("9123", number), "9");
  EXPECT_EQ(number, "untouched");
  EXPECT_EQ(GetExternalLinePrefix("", number), "");
  EXPECT_EQ(GetExternalLinePrefix(" 9123", number), "");
}

}  // namespace
}  // namespace foundation
