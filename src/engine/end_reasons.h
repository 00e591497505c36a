// engine/end_reasons.h - The call end reasons the engine gives and reads: the numbers of the call layer's
// end-reason list, which records carry as plain numbers, and the engine's own mark for reports it made itself.
#pragma once

namespace engine {

constexpr int kEndedByLocalUser = 0;
constexpr int kEndedByNoAccept = 1;
constexpr int kEndedByAnswerDenied = 2;
constexpr int kEndedByRemoteUser = 3;
/// Not a call-layer reason: the value of a release report that tells the main window a button could not
/// be attached to a call.
constexpr int kButtonNotAttached = 4;
constexpr int kEndedByTransportFail = 7;
constexpr int kEndedByConnectFail = 8;
constexpr int kEndedByNoBandwidth = 11;
constexpr int kEndedByCapabilityExchange = 12;
constexpr int kEndedBySecurityDenial = 14;
constexpr int kEndedByLocalBusy = 15;
constexpr int kEndedByRemoteBusy = 17;
constexpr int kEndedByUnreachable = 19;
constexpr int kEndedByNoEndPoint = 20;
constexpr int kEndedByHostOffline = 21;
/// A release report that the engine made itself, with no call-layer reason behind it.
constexpr int kEngineReport = 255;

}  // namespace engine
