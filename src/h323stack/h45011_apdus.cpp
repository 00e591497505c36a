/*
 * Turns call-intrusion operations into ROS components and back. A table pairs each operation code
 * with the ASN.1 type of its argument; decoding looks the code up there, while the builders fill a
 * value of a fixed type and encode it. The address reader undoes the extension layout that the
 * notification builder writes. No state is kept between calls, so the functions need no particular
 * order.
 */
#include "h323stack/h45011_apdus.h"

#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"

#include <algorithm>

namespace h323 {

namespace {

// `optional` decides only what a missing argument means; one that is present must decode either
// way.
struct ArgumentType {
  int64_t opcode;
  const AsnType* type;
  bool optional;
};

constexpr ArgumentType kArgumentTypes[] = {
    {h45011::kCallIntrusionRequest, &h450::CIRequestArg, false},
    {h45011::kCallIntrusionGetCIPL, &h450::CIGetCIPLOptArg, true},
    {h45011::kCallIntrusionIsolate, &h450::CIIsOptArg, true},
    {h45011::kCallIntrusionForcedRelease, &h450::CIFrcRelArg, true},
    {h45011::kCallIntrusionWOBRequest, &h450::CIWobOptArg, true},
    {h45011::kCallIntrusionSilentMonitor, &h450::CISilentArg, false},
    {h45011::kCallIntrusionNotification, &h450::CINotificationArg, false},
    {h45011::kCfbOverride, &h450::CfbOvrOptArg, true},
    {h45011::kRemoteUserAlerting, &h450::RUAlertOptArg, true},
    {h45011::kCallWaiting, &h450::CallWaitingArg, true},
};

}  // namespace

std::optional<AsnValue> decodeCallIntrusionArgument(const RosComponent& invoke, std::string* error) {
  const auto* entry = std::find_if(std::begin(kArgumentTypes), std::end(kArgumentTypes),
                                   [&](const ArgumentType& t) { return t.opcode == invoke.code; });
  if (entry == std::end(kArgumentTypes)) {
    if (error) *error = "not an intrusion operation";
    return std::nullopt;
  }
  if (!invoke.contents) {
    // For example, code 44 without contents yields an empty CIGetCIPLOptArg, while code 43 without
    // contents fails because its row is not optional.
    if (entry->optional) return AsnValue(*entry->type);
    if (error) *error = "the argument is missing";
    return std::nullopt;
  }
  AsnValue argument;
  if (!perDecode(*entry->type, *invoke.contents, argument, error)) return std::nullopt;
  return argument;
}

RosComponent buildCallIntrusionNotification(int64_t invokeId, h45011::CIStatus status,
                                            const std::optional<std::string>& address) {
  AsnValue argument(h450::CINotificationArg);
  // The enumerator values double as choice indexes, so Isolated selects index 2; renumbering
  // CIStatus would change what is sent.
  argument.field("ciStatusInformation").selectIndex(static_cast<size_t>(status));
  if (address) {
    AsnValue& parameter = argument.field("argumentExtension").append().select("nonStandardData");
    parameter.field("nonStandardIdentifier").select("object").setOidText(h45011::kIntrusionAddressOid);
    std::vector<uint8_t> data(address->begin(), address->end());
    // An address of 5 characters travels as 6 octets. One that itself held a zero would be read
    // back cut at that point.
    data.push_back(0);
    parameter.field("data").setOctets(std::move(data));
  }
  return RosComponent::invoke(invokeId, h45011::kCallIntrusionNotification, encodeContents(argument));
}

RosComponent buildCallIntrusionIsolateResult(int64_t invokeId) {
  return RosComponent::result(invokeId, h45011::kCallIntrusionIsolate, encodeContents(AsnValue(h450::CIIsOptRes)));
}

std::optional<std::string> callIntrusionAddress(const AsnValue& notification) {
  const AsnValue* extension = notification.find("argumentExtension");
  if (!extension) return std::nullopt;
  if (extension->size() == 0) return std::string();
  const AsnValue* parameter = (*extension)[0].alternative("nonStandardData");
  const AsnValue* identifier = parameter ? parameter->find("nonStandardIdentifier") : nullptr;
  const AsnValue* object = identifier ? identifier->alternative("object") : nullptr;
  const AsnValue* data = parameter ? parameter->find("data") : nullptr;
  // A null from any lookup above ends up here, so a first element of another shape gives an empty
  // string, not nullopt.
  if (!object || !data || object->oidText() != h45011::kIntrusionAddressOid) return std::string();
  const auto bytes = data->octets();
  // Without a zero octet std::find returns the end and the whole data is taken.
  return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t{0}));
}

}  // namespace h323
