/*
 * Checks the conversion between subscriber numbers and network addresses in both directions. The
 * fixture loads one plan entry for each kind of value: a plain host, a host with a dial string,
 * channel lists, a group and a blank list. Gateway prefixes are set test by test, because a
 * matching prefix takes precedence over the plan. The tests compare whole tables of inputs and
 * results, and later ones feed converted addresses back or normalise remote addresses first.
 */
#include "foundation/number_plan.h"

#include "station_config_fixture.h"

namespace foundation {
namespace {

using testing::StationConfigTest;

class NumberPlanTest : public StationConfigTest {
protected:
  void SetUp() override {
    StationConfigTest::SetUp();
    NumberPlan::SetEngineAvailable(true);
    NumberPlan::SetGgsGateways({"10.0.0.9"});
    const std::pair<const char*, const char*> plan[] = {
        {"100", "10.0.0.5"},
        {"101", "10.0.0.5,555"},
        {"102", "10.0.0.5, 555"},
        {"103", "12*ggs control #1@10.0.0.9;3*ggs control #2@10.0.0.1"},
        {"104", " 12*GGS Control #1@10.0.0.9 "},
        {"105", "10.0.0.5,3*ggs control #2@10.0.0.1"},
        {"106", "grp;200;201"},
        {"107", " ,, "},
        {"108", "4*ggs control #1@10.0.0.12"},
        {"109", "7*ggs control #1@10.0.0.8;5*ggs control #1@10.0.0.9"},
    };
    for (const auto& [number, value] : plan) set("NumberPlan", number, value);
  }
  // The engine switch and the gateway list are static and would otherwise carry over into later
  // tests.
  void TearDown() override {
    NumberPlan::SetEngineAvailable(false);
    NumberPlan::SetGgsGateways({});
    StationConfigTest::TearDown();
  }
  void prefixes(const char* atcPrefix, const char* atc, const char* cityPrefix, const char* city) {
    set("EndPointParameters", "DefaultAtcGatewayPrefix", atcPrefix);
    set("EndPointParameters", "DefaultAtcGateway", atc);
    set("EndPointParameters", "DefaultCityGatewayPrefix", cityPrefix);
    set("EndPointParameters", "DefaultCityGateway", city);
  }
};

// The PBX prefix is tried first and wins even when its gateway is missing; prefixes are trimmed,
// the number is returned as passed.
TEST_F(NumberPlanTest, GatewayPrefixOrder) {
  struct Case {
    const char *atcPrefix, *atc, *cityPrefix, *city, *number, *result;
  };
  // With prefixes 9 and 98 both matching 98123, the first one wins and sends the call to 10.0.1.1.
  // In the third row its gateway is empty, and the result is empty too instead of falling back to
  // the second gateway.
  const Case cases[] = {
      {"7", "10.0.1.1", "98", "10.0.2.2", "98123", "98123@10.0.2.2"},
      {"9", "10.0.1.1", "98", "10.0.2.2", "98123", "98123@10.0.1.1"},
      {"9", "", "98", "10.0.2.2", "98123", ""},
      {" 9 ", "10.0.1.1", "", "", "9123", "9123@10.0.1.1"},
      {"9", "10.0.1.1", "", "", " 9123 ", " 9123 @10.0.1.1"},
      {"9123", "10.0.1.1", "", "", "912", ""},
      {"", "10.0.1.1", "", "10.0.2.2", "9123", ""},
  };
  for (const auto& c : cases) {
    prefixes(c.atcPrefix, c.atc, c.cityPrefix, c.city);
    EXPECT_EQ(NumberPlan::IsPrefixPresent(c.number), c.result) << c.atcPrefix << " / " << c.cityPrefix;
  }
}

TEST_F(NumberPlanTest, NumberToAddress) {
  struct Case {
    const char *number, *address;
  };
  const Case cases[] = {
      {"100", "10.0.0.5"},
      {"101", "555@10.0.0.5"},
      {"102", ""},  // a blank after the comma: neither a dial string nor a channel list
      {"103", "3*ggs control #2@10.0.0.1"},  // this host comes before a gateway
      {"104", "12*ggs control #1@10.0.0.9"},
      {"105", "3*ggs control #2@10.0.0.1"},
      {"106", ""},
      {"107", ""},
      {"108", ""},  // 10.0.0.12 is neither this host nor a gateway
      {"109", "5*ggs control #1@10.0.0.9"},
      {"10.0.0.7", "10.0.0.7"},
      {"999", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberPlan::ConvertNumber2Ip(c.number), c.address) << c.number;

  prefixes("10", "10.0.1.1", "", "");
  EXPECT_EQ(NumberPlan::ConvertNumber2Ip("10.0.0.7"), "10.0.0.7@10.0.1.1") << "the prefix test comes first";
  EXPECT_EQ(NumberPlan::ConvertNumber2Ip("100"), "100@10.0.1.1");
}

TEST_F(NumberPlanTest, AddressToNumber) {
  struct Case {
    const char *address, *number;
  };
  // The lookup finds a channel anywhere in a list, so either half of entry 103 leads back to 103.
  // An unknown bare host is returned unchanged, while an unknown dial string on a known host gives
  // an empty text.
  const Case cases[] = {
      {"555", "555"},
      {"3*ggs control #2@10.0.0.1", "103"},
      {"3*GGS control #2@10.0.0.1", "3*GGS control #2@10.0.0.1"},  // compared with lower-cased pieces
      {"12*ggs control #1@10.0.0.9", "103"},
      {"555@10.0.0.5", "101"},
      {"777@10.0.0.5", ""},
      {"@10.0.0.5", ""},
      {"10.0.0.5", "100"},
      {"10.0.0.77", "10.0.0.77"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberPlan::ConvertIp2Number(c.address), c.number) << c.address;

  prefixes("9", "10.0.1.1", "", "");
  EXPECT_EQ(NumberPlan::ConvertIp2Number("9123@10.0.1.1"), "9123") << "an outside number is shown as dialled";
  set("LinePrefixPlan", "9", "");
  // With 9 entered in the line prefix plan, the same address no longer yields the dialled number.
  EXPECT_EQ(NumberPlan::ConvertIp2Number("9123@10.0.1.1"), "");

  NumberPlan::SetEngineAvailable(false);
  EXPECT_EQ(NumberPlan::ConvertIp2Number("555"), "");
}

// These three cover a plain host, a dial string and a channel list. For 103 the forward step picks
// its second channel, and the way back still finds the entry.
TEST_F(NumberPlanTest, NumbersAndAddressesConvertBothWays) {
  for (const char* number : {"100", "101", "103"})
    EXPECT_EQ(NumberPlan::ConvertIp2Number(NumberPlan::ConvertNumber2Ip(number)), number) << number;
}

TEST_F(NumberPlanTest, RemoteAddressesAreNormalised) {
  struct Case {
    const char *remote, *normalised, *name;
  };
  // Normalising drops the ip$ mark and the port. Digits and known channel addresses keep their
  // left part, but a name such as alice or the self-listening channel 30 is cut down to the host.
  // The name is then looked up from the normalised address and falls back to it when no number
  // matches.
  const Case cases[] = {
      {"555@ip$10.0.0.5:1720", "555@10.0.0.5", "101"},
      {"ip$10.0.0.5:1720", "10.0.0.5", "100"},
      {"alice@10.0.0.5", "10.0.0.5", "100"},
      {"12*ggs control #1@ip$10.0.0.5:1720", "12*ggs control #1@10.0.0.5", "12*ggs control #1@10.0.0.5"},
      {"12*radio control #1@10.0.0.5", "12*radio control #1@10.0.0.5", "12*radio control #1@10.0.0.5"},
      {"30*radio control #1@10.0.0.5", "10.0.0.5", "100"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberPlan::NormaliseRemoteAddress(c.remote), c.normalised) << c.remote;
    EXPECT_EQ(NumberPlan::ConvertIp2Name(c.remote), c.name) << c.remote;
  }
}

TEST_F(NumberPlanTest, ResolveKeepsDialStringsAndDottedAddresses) {
  EXPECT_EQ(NumberPlan::ResolveAddress("12*#"), "12*#");
  EXPECT_EQ(NumberPlan::ResolveAddress("10.0.0.5"), "10.0.0.5");
  EXPECT_EQ(NumberPlan::ResolveAddress(""), "");
}

TEST_F(NumberPlanTest, ChannelSelectionPrefersThisHostThenGatewaysInOrder) {
  NumberPlan::SetGgsGateways({"10.0.0.8", "10.0.0.9"});
  EXPECT_EQ(NumberPlan::SelectGatewayChannelAddress("1*a@10.0.0.9;2*a@10.0.0.8"), "2*a@10.0.0.8");
  EXPECT_EQ(NumberPlan::SelectGatewayChannelAddress(";;2*a@10.0.0.8;3*a@10.0.0.1"), "3*a@10.0.0.1");
  EXPECT_EQ(NumberPlan::SelectGatewayChannelAddress("0*a@10.0.0.1;a@10.0.0.1;4*b@10.0.0.11"), "");
  EXPECT_EQ(NumberPlan::SelectGatewayChannelAddress(""), "");
}

}  // namespace
}  // namespace foundation
