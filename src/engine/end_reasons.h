// engine/end_reasons.h - The call end reasons the engine gives and reads: the numbers of the call layer's
// end-reason list, which records carry as plain numbers, and the engine's own mark for reports it made itself.
#pragma once

namespace engine {

constexpr int kEndedByLocalUser = 0;
constexpr int kEndedBySecurityDenial = 14;
constexpr int kEndedByLocalBusy = 15;
constexpr int kEndedByRemoteBusy = 17;
constexpr int kEndedByUnreachable = 19;
/// A release report that the engine made itself, with no call-layer reason behind it.
constexpr int kEngineReport = 255;

}  // namespace engine
