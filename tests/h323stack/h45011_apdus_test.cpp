// The intrusion notification's address extension, the isolation invoke and result, and the argument
// decoding of the intrusion operations.
#include "h323stack/h45011_apdus.h"

#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"

#include <gtest/gtest.h>

namespace {

using h323::AsnValue;
using h323::RosComponent;
using h323::h45011::CIStatus;

/// A component after a trip through the wire encoding.
RosComponent roundTrip(const RosComponent& component) {
  std::vector<uint8_t> wire;
  // EXPECT is used because the function returns a value, and gtest's ASSERT macros only compile in
  // functions returning void.
  EXPECT_TRUE(h323::encodeH450({component}, wire));
  std::vector<RosComponent> components;
  EXPECT_TRUE(h323::decodeH450(wire, components));
  EXPECT_EQ(components.size(), 1u);
  // If nothing was decoded a default component is returned, so the caller's comparisons fail in
  // the ordinary way instead of indexing an empty vector.
  return components.empty() ? RosComponent() : components[0];
}

/// The notification's argument after a trip through the wire encoding.
AsnValue decodedArgument(const RosComponent& invoke) {
  const RosComponent decoded = roundTrip(invoke);
  EXPECT_EQ(decoded.code, h323::h45011::kCallIntrusionNotification);
  auto argument = h323::decodeCallIntrusionArgument(decoded);
  EXPECT_TRUE(argument);
  return argument.value_or(AsnValue());
}

TEST(IntrusionNotification, CarriesTheAddressWithItsZeroByte) {
  const AsnValue argument =
      decodedArgument(h323::buildCallIntrusionNotification(9, CIStatus::ForceReleased, "alice@ip$10.0.0.1:1720"));
  // The cast works only while the CIStatus values follow the order of the alternatives in the
  // ASN.1 choice.
  EXPECT_EQ(argument.find("ciStatusInformation")->choiceIndex(), static_cast<int>(CIStatus::ForceReleased));
  const AsnValue& parameter = *(*argument.find("argumentExtension"))[0].alternative("nonStandardData");
  EXPECT_EQ(parameter.find("nonStandardIdentifier")->alternative("object")->oidText(), "1.2.840.113549.1.1.2");
  // The address travels with a closing zero byte, which callIntrusionAddress() takes off again, as
  // the next check shows.
  EXPECT_EQ(parameter.find("data")->octets().back(), 0);
  EXPECT_EQ(h323::callIntrusionAddress(argument), "alice@ip$10.0.0.1:1720");
}

TEST(IntrusionNotification, AddressOfForeignOrMissingExtensions) {
  const AsnValue plain = decodedArgument(h323::buildCallIntrusionNotification(1, CIStatus::IntrusionImpending));
  // Two answers are kept apart: no extension at all gives nullopt, while an extension without an
  // address of ours gives an empty string.
  EXPECT_EQ(h323::callIntrusionAddress(plain), std::nullopt);

  AsnValue foreign(h323::h450::CINotificationArg);
  foreign.field("ciStatusInformation").selectIndex(0);
  AsnValue& parameter = foreign.field("argumentExtension").append().select("nonStandardData");
  parameter.field("nonStandardIdentifier").select("object").setOidText("1.2.3.4");
  // The length is given because a string_view made from the literal alone would stop at the zero
  // byte and hold 3 characters, not 4.
  parameter.field("data").setOctets(std::string_view("bob\0", 4));
  // The data is well formed, but it stands under another object identifier, so "bob" must not be
  // taken for an address.
  EXPECT_EQ(h323::callIntrusionAddress(foreign), "");

  AsnValue empty(h323::h450::CINotificationArg);
  empty.field("ciStatusInformation").selectIndex(0);
  // Naming the field is enough to make it present, here as a list without elements. The lookup
  // must not reach for a first element.
  empty.field("argumentExtension");
  EXPECT_EQ(h323::callIntrusionAddress(empty), "");
}

TEST(IntrusionIsolate, ResultCarriesAnEmptyValueOfItsType) {
  const RosComponent result = roundTrip(h323::buildCallIntrusionIsolateResult(12));
  EXPECT_EQ(result.kind, RosComponent::Kind::ReturnResult);
  EXPECT_EQ(result.invokeId, 12);
  EXPECT_EQ(result.code, h323::h45011::kCallIntrusionIsolate);
  // The contents must be present although the value has no fields set; a result without them could
  // not be decoded as the operation's result type.
  ASSERT_TRUE(result.contents);
  AsnValue value;
  ASSERT_TRUE(h323::perDecode(h323::h450::CIIsOptRes, *result.contents, value));
  EXPECT_FALSE(value.find("resultExtension"));
}

TEST(IntrusionArguments, OptionalAndRequiredArguments) {
  // Absent and optional: a value of the argument's type with nothing present; absent and required, or not
  // an intrusion operation: nothing.
  const auto absent = h323::decodeCallIntrusionArgument(RosComponent::invoke(1, h323::h45011::kCallIntrusionForcedRelease));
  ASSERT_TRUE(absent);
  // Types are compared by address, so the decoded value must refer to the very same schema object.
  EXPECT_EQ(absent->type(), &h323::h450::CIFrcRelArg);
  EXPECT_EQ(absent->find("ciCapabilityLevel"), nullptr);
  EXPECT_FALSE(h323::decodeCallIntrusionArgument(RosComponent::invoke(1, h323::h45011::kCallIntrusionSilentMonitor)));
  EXPECT_FALSE(h323::decodeCallIntrusionArgument(RosComponent::invoke(1, 101)));
  // Contents that are present but zero bytes long are not the same as absent ones: they are
  // decoded, and that fails.
  EXPECT_FALSE(h323::decodeCallIntrusionArgument(RosComponent::invoke(1, h323::h45011::kCallIntrusionRequest, std::vector<uint8_t>{})));
}

}  // namespace
