// h323stack/call_end_reason.h - Why a call ended, and how that maps to and from Release Complete.
//
// The numbers are carried in records between threads and must keep their values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace h323 {

enum CallEndReason : int {
  EndedByLocalUser = 0,
  EndedByNoAccept = 1,
  EndedByAnswerDenied = 2,
  EndedByRemoteUser = 3,
  EndedByRefusal = 4,
  EndedByNoAnswer = 5,
  EndedByCallerAbort = 6,
  EndedByTransportFail = 7,
  EndedByConnectFail = 8,
  EndedByGatekeeper = 9,
  EndedByNoUser = 10,
  EndedByNoBandwidth = 11,
  EndedByCapabilityExchange = 12,
  EndedByCallForwarded = 13,
  EndedBySecurityDenial = 14,
  EndedByLocalBusy = 15,
  EndedByLocalCongestion = 16,
  EndedByRemoteBusy = 17,
  EndedByRemoteCongestion = 18,
  EndedByUnreachable = 19,
  EndedByNoEndPoint = 20,
  EndedByHostOffline = 21,
  EndedByTemporaryFailure = 22,
  EndedByQ931Cause = 23,
  EndedByDurationLimit = 24,
  NumCallEndReasons
};

std::string_view callEndReasonName(CallEndReason reason);

/// Q.850 cause values used in Release Complete.
namespace q931cause {
inline constexpr uint8_t UnallocatedNumber = 1;
inline constexpr uint8_t NoRouteToDestination = 3;
inline constexpr uint8_t NormalCallClearing = 16;
inline constexpr uint8_t UserBusy = 17;
inline constexpr uint8_t NoResponse = 18;
inline constexpr uint8_t NoAnswer = 19;
inline constexpr uint8_t SubscriberAbsent = 20;
inline constexpr uint8_t CallRejected = 21;
inline constexpr uint8_t NumberChanged = 22;
inline constexpr uint8_t Redirection = 23;
inline constexpr uint8_t DestinationOutOfOrder = 27;
inline constexpr uint8_t InvalidNumberFormat = 28;
inline constexpr uint8_t NormalUnspecified = 31;
inline constexpr uint8_t NoCircuitChannelAvailable = 34;
inline constexpr uint8_t NetworkOutOfOrder = 38;
inline constexpr uint8_t TemporaryFailure = 41;
inline constexpr uint8_t Congestion = 42;
inline constexpr uint8_t ResourceUnavailable = 47;
inline constexpr uint8_t InvalidCallReference = 81;
}  // namespace q931cause

/// H.225.0 ReleaseCompleteReason alternatives, by their index in the CHOICE.
enum class ReleaseCompleteReason : uint8_t {
  noBandwidth = 0,
  gatekeeperResources = 1,
  unreachableDestination = 2,
  destinationRejection = 3,
  invalidRevision = 4,
  noPermission = 5,
  unreachableGatekeeper = 6,
  gatewayResources = 7,
  badFormatAddress = 8,
  adaptiveBusy = 9,
  inConf = 10,
  undefinedReason = 11,
  facilityCallDeflection = 12,
  securityDenied = 13,
  calledPartyNotRegistered = 14,
  callerNotRegistered = 15,
};

/// What a Release Complete carries for a local end reason: a cause, or an H.225.0 reason (never both).
struct ReleaseInfo {
  std::optional<uint8_t> cause;
  std::optional<ReleaseCompleteReason> reason;
};

ReleaseInfo releaseInfoFor(CallEndReason reason);

/// The end reason a received Release Complete gives; a cause wins over the H.225.0 reason.
CallEndReason callEndReasonFrom(std::optional<uint8_t> cause, std::optional<ReleaseCompleteReason> reason);

}  // namespace h323
