/*
 * Translates between the stack's own end reasons and what a Release Complete message carries, and
 * gives each reason a printable name. Clearing a call turns the local reason into either a Q.850
 * cause or an H.225.0 reason, while a received release goes the other way, with the cause looked
 * at first. The two directions are not inverses, because a reason is told from the side that holds
 * it: EndedByLocalBusy goes out as cause 17 and is read back as EndedByRemoteBusy. The functions
 * keep no state, so they can be called in any order.
 */
#include "h323stack/call_end_reason.h"

#include <array>

namespace h323 {

std::string_view callEndReasonName(CallEndReason reason) {
  // Indexed by the enum value, so the order must follow CallEndReason exactly. A new reason needs
  // its name at the same position; if it is left out, the last entry becomes an empty string.
  static constexpr std::array<std::string_view, NumCallEndReasons> kNames = {
      "EndedByLocalUser",     "EndedByNoAccept",        "EndedByAnswerDenied",     "EndedByRemoteUser",
      "EndedByRefusal",       "EndedByNoAnswer",        "EndedByCallerAbort",      "EndedByTransportFail",
      "EndedByConnectFail",   "EndedByGatekeeper",      "EndedByNoUser",           "EndedByNoBandwidth",
      "EndedByCapabilityExchange", "EndedByCallForwarded", "EndedBySecurityDenial", "EndedByLocalBusy",
      "EndedByLocalCongestion", "EndedByRemoteBusy",    "EndedByRemoteCongestion", "EndedByUnreachable",
      "EndedByNoEndPoint",    "EndedByHostOffline",     "EndedByTemporaryFailure", "EndedByQ931Cause",
      "EndedByDurationLimit"};
  // Guards the index: 0 to 24 have names, while a negative value or NumCallEndReasons itself (25)
  // would read outside the array.
  if (reason < 0 || reason >= NumCallEndReasons) return "EndedByUnknown";
  return kNames[static_cast<size_t>(reason)];
}

// Each result fills one of the two members and leaves the other empty, which is the rule
// ReleaseInfo states. EndedByNoAnswer gives cause 19 and no reason; EndedByNoBandwidth gives no
// cause and reason index 0.
ReleaseInfo releaseInfoFor(CallEndReason reason) {
  using R = ReleaseCompleteReason;
  namespace c = q931cause;
  switch (reason) {
    case EndedByLocalUser: return {c::NormalCallClearing, {}};
    case EndedByNoAccept: return {c::CallRejected, {}};
    case EndedByAnswerDenied: return {c::CallRejected, {}};
    case EndedByRemoteUser: return {c::NormalCallClearing, {}};
    case EndedByRefusal: return {{}, R::destinationRejection};
    case EndedByNoAnswer: return {c::NoAnswer, {}};
    case EndedByCallerAbort: return {c::NormalCallClearing, {}};
    case EndedByTransportFail: return {{}, R::undefinedReason};
    case EndedByConnectFail: return {{}, R::unreachableDestination};
    case EndedByGatekeeper: return {{}, R::gatekeeperResources};
    case EndedByNoUser: return {{}, R::calledPartyNotRegistered};
    case EndedByNoBandwidth: return {{}, R::noBandwidth};
    case EndedByCapabilityExchange: return {{}, R::undefinedReason};
    case EndedByCallForwarded: return {{}, R::facilityCallDeflection};
    case EndedBySecurityDenial: return {{}, R::securityDenied};
    case EndedByLocalBusy: return {c::UserBusy, {}};
    case EndedByLocalCongestion: return {c::Congestion, {}};
    case EndedByRemoteBusy: return {c::UserBusy, {}};
    case EndedByRemoteCongestion: return {c::Congestion, {}};
    case EndedByUnreachable: return {c::NoRouteToDestination, {}};
    case EndedByNoEndPoint: return {c::NoRouteToDestination, {}};
    case EndedByHostOffline: return {c::SubscriberAbsent, {}};
    case EndedByTemporaryFailure: return {c::TemporaryFailure, {}};
    case EndedByQ931Cause: return {c::NormalUnspecified, {}};
    case EndedByDurationLimit: return {c::NormalCallClearing, {}};
    default: return {c::NormalUnspecified, {}};
  }
}

// Once a cause is present its switch returns in each branch, so the H.225.0 reason is not
// consulted even when the cause is unspecific.
CallEndReason callEndReasonFrom(std::optional<uint8_t> cause, std::optional<ReleaseCompleteReason> reason) {
  if (cause) {
    namespace c = q931cause;
    switch (*cause) {
      case c::NormalCallClearing: return EndedByRemoteUser;
      case c::UserBusy: return EndedByRemoteBusy;
      case c::NoResponse:
      case c::NoAnswer: return EndedByNoAnswer;
      case c::CallRejected: return EndedByRefusal;
      case c::UnallocatedNumber:
      case c::InvalidNumberFormat: return EndedByNoUser;
      case c::NoRouteToDestination:
      case c::NetworkOutOfOrder: return EndedByUnreachable;
      case c::SubscriberAbsent:
      case c::DestinationOutOfOrder: return EndedByHostOffline;
      case c::Redirection: return EndedByCallForwarded;
      case c::TemporaryFailure: return EndedByTemporaryFailure;
      case c::Congestion:
      case c::NoCircuitChannelAvailable:
      case c::ResourceUnavailable: return EndedByRemoteCongestion;
      // Causes without a closer match end here, for example 31 (NormalUnspecified) or 22
      // (NumberChanged).
      default: return EndedByQ931Cause;
    }
  }
  if (reason) {
    using R = ReleaseCompleteReason;
    // All sixteen alternatives are listed and there is no default, so a compiler can warn when a
    // new one is added without a mapping.
    switch (*reason) {
      case R::noBandwidth: return EndedByNoBandwidth;
      case R::gatekeeperResources:
      case R::unreachableGatekeeper:
      case R::callerNotRegistered: return EndedByGatekeeper;
      case R::unreachableDestination: return EndedByUnreachable;
      case R::destinationRejection: return EndedByRefusal;
      case R::noPermission:
      case R::securityDenied: return EndedBySecurityDenial;
      case R::gatewayResources: return EndedByRemoteCongestion;
      case R::badFormatAddress:
      case R::calledPartyNotRegistered: return EndedByNoUser;
      case R::adaptiveBusy:
      case R::inConf: return EndedByRemoteBusy;
      case R::facilityCallDeflection: return EndedByCallForwarded;
      case R::invalidRevision:
      case R::undefinedReason: return EndedByRemoteUser;
    }
  }
  // A release with neither cause nor reason still means that the far end hung up.
  return EndedByRemoteUser;
}

}  // namespace h323
