// H.450.1 APDUs with ROS components: the operations and results the call layer sends, read back.
#include "h323stack/h450_apdu.h"

#include "h323stack/h225_fields.h"
#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"

#include <gtest/gtest.h>

namespace h323 {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(H450Apdu, AllComponentKindsRoundTrip) {
  AsnValue identify(h450::CTIdentifyRes);
  identify.field("callIdentity").setText("1234");
  setAlias(identify.field("reroutingNumber").field("destinationAddress").append(), "2001");

  AsnValue notification(h450::CINotificationArg);
  notification.field("ciStatusInformation").select("callIntrusionImpending");
  // The identifier is given in its H.221 form, as numbers and not as an object identifier, with
  // one byte of data.
  setNonStandardByH221(notification.field("argumentExtension").append().select("nonStandardData"), 0x3D, 0, 0x1234,
                       {0x01});

  // The order matters, since the checks below address components by position: 1 is the
  // notification, 2 the identify result and 5 the reject.
  const std::vector<RosComponent> sent{
      RosComponent::invoke(1, 101),                                      // holdNotific without argument
      RosComponent::invoke(2, 117, encodeContents(notification)),        // callIntrusionNotification
      RosComponent::result(3, 7, encodeContents(identify)),              // callTransferIdentify result
      RosComponent::result(4, 102),                                      // result without contents
      RosComponent::error(5, 1004),                                      // invalidReroutingNumber
      RosComponent::reject(6, "invoke", 1),                              // unrecognizedOperation
  };
  Bytes wire;
  std::string error;
  ASSERT_TRUE(encodeH450(sent, wire, &error)) << error;

  std::vector<RosComponent> got;
  ASSERT_TRUE(decodeH450(wire, got, &error)) << error;
  ASSERT_EQ(got.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(got[i].kind, sent[i].kind) << i;
    EXPECT_EQ(got[i].invokeId, sent[i].invokeId) << i;
    // The fourth component is sent with code 102 but without contents, so the code is lost on the
    // wire and must not be compared.
    if (sent[i].hasResult) {  // a bare result carries no opcode
      EXPECT_EQ(got[i].code, sent[i].code) << i;
    }
    EXPECT_EQ(got[i].hasResult, sent[i].hasResult) << i;
  }
  EXPECT_FALSE(got[0].contents);
  EXPECT_EQ(got[5].problemKind, "invoke");

  AsnValue arg;
  // Contents travel as encoded octets with no type of their own. The reader has to choose the type
  // that fits the component's operation, here the notification argument for 117.
  ASSERT_TRUE(perDecode(h450::CINotificationArg, *got[1].contents, arg, &error)) << error;
  EXPECT_TRUE(arg.find("ciStatusInformation")->is("callIntrusionImpending"));
  const AsnValue& ext = (*arg.find("argumentExtension"))[0];
  EXPECT_EQ(ext.alternative("nonStandardData")->find("data")->octetCopy(), Bytes{0x01});

  AsnValue res;
  // For a result the type likewise follows from the operation code, 7 here, which is why a result
  // with contents has to carry one.
  ASSERT_TRUE(perDecode(h450::CTIdentifyRes, *got[2].contents, res, &error)) << error;
  EXPECT_EQ(res.find("callIdentity")->text(), "1234");
  EXPECT_EQ(aliasText((*res.find("reroutingNumber")->find("destinationAddress"))[0]), "2001");
}

TEST(H450Apdu, BrokenApdusAreRefused) {
  Bytes wire;
  ASSERT_TRUE(encodeH450({RosComponent::invoke(9, 7)}, wire));
  std::vector<RosComponent> got;
  // Each shortened copy must be refused, starting with the empty one. For a wire of 10 bytes the
  // lengths tried are 0 to 8. Writing n + 1 on the left avoids a subtraction that would wrap
  // around if the size were 0.
  for (size_t n = 0; n + 1 < wire.size(); ++n) {
    std::string error;
    EXPECT_FALSE(decodeH450(std::span(wire).first(n), got, &error)) << n;
  }
  std::string error;
  // The problem kind is given as text and has to name a known alternative; any other word makes
  // the encoding fail instead of sending a malformed reject.
  EXPECT_FALSE(encodeH450({RosComponent::reject(1, "nonsense", 0)}, wire, &error));
  EXPECT_FALSE(encodeH450({}, wire, &error));  // at least one component
}

}  // namespace
}  // namespace h323
