// h323stack/h45011_apdus.h - The H.450.11 call-intrusion codes, the argument types of its operations, and
// the callIntrusionNotification that can carry the intruding party's address.
//
// The address rides in the notification's argumentExtension: one MixedExtension, choice nonStandard, whose
// identifier is the object identifier kIntrusionAddressOid and whose data is the address text followed by
// a zero byte.
#pragma once

#include "h323stack/asn_value.h"
#include "h323stack/h450_apdu.h"

#include <cstdint>
#include <optional>
#include <string>

namespace h323 {

namespace h45011 {
constexpr int64_t kCallIntrusionRequest = 43;
constexpr int64_t kCallIntrusionGetCIPL = 44;
constexpr int64_t kCallIntrusionIsolate = 45;
constexpr int64_t kCallIntrusionForcedRelease = 46;
constexpr int64_t kCallIntrusionWOBRequest = 47;
constexpr int64_t kCfbOverride = 49;
constexpr int64_t kCallWaiting = 105;
constexpr int64_t kRemoteUserAlerting = 115;
constexpr int64_t kCallIntrusionSilentMonitor = 116;
constexpr int64_t kCallIntrusionNotification = 117;

/// Every operation the intrusion handler serves, in the order it registers them.
constexpr int64_t kOperations[] = {kCallIntrusionRequest,        kCallIntrusionGetCIPL, kCallIntrusionIsolate,
                                   kCallIntrusionForcedRelease,  kCallIntrusionWOBRequest,
                                   kCallIntrusionSilentMonitor,  kCallIntrusionNotification,
                                   kCfbOverride,                 kRemoteUserAlerting,   kCallWaiting};

constexpr int64_t kTemporarilyUnavailable = 1000;
constexpr int64_t kNotAuthorized = 1007;
constexpr int64_t kNotBusy = 1009;

constexpr const char* kIntrusionAddressOid = "1.2.840.113549.1.1.2";

/// CIStatusInformation, by its choice index.
enum class CIStatus {
  IntrusionImpending = 0,
  Intruded = 1,
  Isolated = 2,
  ForceReleased = 3,
  IntrusionComplete = 4,
  IntrusionEnd = 5,
};
}  // namespace h45011

/// The argument of an invoke of one of the intrusion operations, decoded with the operation's type. A value
/// of that type with no component present when the operation's argument is optional and absent (so that
/// reading a component finds nothing instead of throwing); nullopt when a required argument is missing,
/// the argument does not decode or the operation is not one of them.
std::optional<AsnValue> decodeCallIntrusionArgument(const RosComponent& invoke, std::string* error = nullptr);

/// A callIntrusionNotification invoke with `status`, carrying `address` in its extension when given.
RosComponent buildCallIntrusionNotification(int64_t invokeId, h45011::CIStatus status,
                                            const std::optional<std::string>& address = std::nullopt);

/// The result that answers callIntrusionIsolate `invokeId`: an empty CIIsOptRes.
RosComponent buildCallIntrusionIsolateResult(int64_t invokeId);

/// The address a CINotificationArg carries: nullopt without an argument extension; empty when the first
/// element of the extension is not our address (another identifier or kind); else the text up to its zero.
std::optional<std::string> callIntrusionAddress(const AsnValue& notification);

}  // namespace h323
