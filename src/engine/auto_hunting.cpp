// engine/auto_hunting.cpp - Auto-hunting: the members of a hunting group ("AutoHunting") are called one
// after another, stepping on through the link queue whenever a member is this terminal, is not among the
// free hosts, or clears the call, until the operator ends the hunt.
#include "engine/auto_hunting.h"

#include "engine/call_back.h"
#include "engine/call_sets.h"
#include "engine/dialed_property.h"
#include "engine/link_settings.h"
#include "engine/room_calls.h"
#include "engine/tone_signals.h"

#include "foundation/channel_address.h"
#include "foundation/config_text.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/number_plan.h"
#include "foundation/queue.h"
#include "foundation/records.h"
#include "foundation/time_stamp.h"
#include "platform/config_store.h"
#include "platform/trace.h"

#include <utility>

namespace engine {
namespace {

using namespace foundation::config_text;

constexpr const char* kAutoHuntingSection = "AutoHunting";
/// The caption of a member's request when the main window has no button for it.
constexpr const char* kHuntingButtonKey = "autohunting group";

/// The call address of a member number: the number plan's, or the number itself.
std::string MemberAddress(const std::string& member) {
  std::string address = foundation::NumberPlan::ConvertNumber2Ip(member);
  return address.empty() ? member : address;
}

// False when the own address is unknown or `address` is not an IPv4 address, so such a member is
// not taken for this terminal.
bool IsThisHost(const std::string& address) {
  const std::optional<std::uint32_t> own = foundation::hostAddress();
  std::uint32_t value = 0;
  return own && ParseIpv4(address, value) && value == *own;
}

}  // namespace

// Reads each value of the section as a list split at semicolons and returns the first one whose
// first entry is `number`. A value 300;301;302 is found by 300 but not by 301. A number that is no
// dial string, or that heads no list, gives an empty list.
std::vector<std::string> CLinkSettings::GetAutoHuntingNumberTokens(const std::string& number) {
  return Guarded(
      std::vector<std::string>(),
      [&]() -> std::vector<std::string> {
        if (!foundation::IsDialString(number)) return {};
        const platform::ConfigStore& store = platform::settingsStore();
        for (const std::string& key : store.keys(kAutoHuntingSection)) {
          std::vector<std::string> list = SplitDropEmpty(store.getString(kAutoHuntingSection, key), ';');
          if (!list.empty() && list.front() == number) return list;
        }
        return {};
      },
      [&] { return "Exception:GetAutoHuntingNumberTokens()\tNumber:" + number; });
}

CAutoHunting::CAutoHunting(foundation::Queue& linkQueue, foundation::Queue& dialogQueue,
                           const std::unique_ptr<EndPointPort>& endPoint, CToneSignals& toneSignals,
                           const CCallSets& callSets, const CCallBack& callBack, CRoomCalls& roomCalls,
                           PlaceCall placeCall, ReleaseButton releaseButton, ClearCall clearCall)
    : m_LinkQueue(linkQueue),
      m_DialogQueue(dialogQueue),
      m_EndPoint(endPoint),
      m_ToneSignals(toneSignals),
      m_CallSets(callSets),
      m_CallBack(callBack),
      m_RoomCalls(roomCalls),
      m_PlaceCall(std::move(placeCall)),
      m_ReleaseButton(std::move(releaseButton)),
      m_ClearCall(std::move(clearCall)) {}

// Starts the hunt at the group's own number, the list's first entry, or ends a running one. The
// first member is called with the button's own request; if it is not free, the search goes on
// through a posted step, and if a call with it is already established or incoming, only the error
// signal sounds.
void CAutoHunting::AutoHunting_Begin(const foundation::USER_REQUEST_MSG& request) {
  std::vector<std::string> list =
      CLinkSettings::GetAutoHuntingNumberTokens(std::string(foundation::fieldText(request.property.address)));
  if (list.empty()) {
    CTRACE(2, "LinkThread: no hunting group for {}", foundation::fieldText(request.property.address));
    m_ToneSignals.SignalError();
    m_ReleaseButton(request);
    return;
  }
  // The hunting function during a hunt ends it, whatever group the button names.
  if (m_Hunt.IsRunning()) {
    AutoHunting_Stop();
    return;
  }
  m_Hunt.Start(std::move(list));
  // Current() is not null here: the list was found non-empty above and Start has just set the hunt
  // to entry 0.
  const std::string address = MemberAddress(*m_Hunt.Current());
  std::string token;
  if (m_CallSets.FindAddressIn({CallSet::Established, CallSet::Incoming}, address, token)) {
    m_ToneSignals.SignalError();
    return;
  }
  // Without free host lines the first member is stepped over, whereas AutoHunting_Next does place
  // its calls in that case.
  if (m_CallBack.HasFreeHostLines() && m_CallBack.IsFreeHostLine(address)) {
    ConnectionBeginOptions options;
    options.hunting = true;
    m_PlaceCall(request, options);
    return;
  }
  AutoHunting_PostStep();
}

void CAutoHunting::AutoHunting_PostStep() {
  // The step carries the identity of its hunt: posted with 5, it no longer matches after a stop
  // (6) or after a stop and a new start (7).
  const std::uint32_t hunt = m_Hunt.Id();
  m_LinkQueue.Post(foundation::AUTOHUNTING_NEXT, sizeof hunt, &hunt);
}

void CAutoHunting::AutoHunting_QueuedStep(std::uint32_t hunt) {
  if (!m_Hunt.IsRunningHunt(hunt)) {
    CTRACE(4, "LinkThread: a step of the ended hunt {} is dropped (running: {})", hunt, m_Hunt.Id());
    return;
  }
  AutoHunting_Next();
}

void CAutoHunting::AutoHunting_Next() {
  const std::string* next = m_Hunt.Advance();
  if (next == nullptr) return;
  // Copied because the pointer leads into the hunt's own list, which Start and Stop discard.
  const std::string member = *next;
  const std::string address = MemberAddress(member);
  if (IsThisHost(address) || (m_CallBack.HasFreeHostLines() && !m_CallBack.IsFreeHostLine(address))) {
    // Skipping goes through the queue instead of a loop: if no member can be called the hunt keeps
    // circling, and the link thread can still take other messages, such as the one that ends it.
    AutoHunting_PostStep();
    return;
  }
  foundation::USER_REQUEST_MSG request{};
  if (!m_RoomCalls.MemberRequest(member, false, request)) {
    request = {};
    foundation::GetTimeStamp(&request.stamp);
    FillDialedProperty(request.property, member, kHuntingButtonKey, m_EndPoint.get());
  }
  ConnectionBeginOptions options;
  options.hunting = true;
  m_PlaceCall(request, options);
}

// During a hunt this ends it and does nothing else. Otherwise the request's own address is looked
// up: an established call stays up and is only shown again, an incoming or outgoing one is
// cleared. The error signal sounds on each path without a hunt, also when no call is found.
void CAutoHunting::AutoHunting_Cancel(const foundation::USER_REQUEST_MSG& request) {
  if (m_Hunt.IsRunning()) {
    AutoHunting_Stop();
    return;
  }
  const std::string address = CLinkSettings::FormCallAddress(request);
  std::string token;
  if (m_CallSets.Established().FindAddress(address, token)) {
    // The button goes back to showing its established call.
    foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG record{};
    foundation::copyText(record.szRemoteName, address);
    record.request = request;
    foundation::GetTimeStamp(&record.stamp);
    m_DialogQueue.Post(foundation::CONNECTION_ESTABLISHED, sizeof record, &record);
  } else if (m_CallSets.FindAddressIn({CallSet::Incoming, CallSet::Outgoing}, address, token)) {
    m_ClearCall(token);
  }
  m_ToneSignals.SignalError();
}

void CAutoHunting::AutoHunting_Stop() {
  if (const std::string* member = m_Hunt.Current(); member != nullptr && !member->empty()) {
    const std::string address = foundation::NumberPlan::ConvertNumber2Ip(*member);
    std::string token;
    // Only an outgoing call is cleared; an established call with the member outlives the hunt.
    if (!address.empty() && m_CallSets.CallsOf(CallSet::Outgoing).FindAddress(address, token)) m_ClearCall(token);
  }
  // Comes last: it discards the list that `member` points into, and the new identity makes queued
  // steps void.
  m_Hunt.Stop();
}

}  // namespace engine
