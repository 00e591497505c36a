// engine/auto_hunting.h - CAutoHunting, the hunt through a hunting group ("AutoHunting"): the hunting key
// starts or ends it, the members are called one after another, and the hunt steps on through the link
// queue whenever a member is this terminal, is not among the free hosts, or clears the call, until the
// operator ends it. The calls are placed and cleared by the engine's call road.
//
// Threads: link thread only.
#pragma once

#include "engine/auto_hunt.h"
#include "engine/connection_begin_options.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace foundation {
class Queue;
struct USER_REQUEST_MSG;
}  // namespace foundation

namespace engine {

class CCallBack;
class CCallSets;
class CRoomCalls;
class CToneSignals;
class EndPointPort;

class CAutoHunting {
public:
  /// Places the call a request asks for with the given options; 1 when a new call was placed.
  using PlaceCall =
      std::function<int(const foundation::USER_REQUEST_MSG& request, const ConnectionBeginOptions& options)>;
  /// Reports the button of a request released, for the engine's own reason, to the main window and the
  /// notify thread.
  using ReleaseButton = std::function<void(const foundation::USER_REQUEST_MSG& request)>;
  /// Clears the call of a token and stops the ring-in signal once no call is offered any more.
  using ClearCall = std::function<void(const std::string& token)>;

  /// Posts its steps to `linkQueue` and the button's established call to `dialogQueue`; `endPoint` is the
  /// owner's slot of the endpoint, read at every use; `callSets` and `callBack` tell which members are
  /// busy or free; `roomCalls` finds a member's button.
  CAutoHunting(foundation::Queue& linkQueue, foundation::Queue& dialogQueue,
               const std::unique_ptr<EndPointPort>& endPoint, CToneSignals& toneSignals, const CCallSets& callSets,
               const CCallBack& callBack, CRoomCalls& roomCalls, PlaceCall placeCall, ReleaseButton releaseButton,
               ClearCall clearCall);
  CAutoHunting(const CAutoHunting&) = delete;
  CAutoHunting& operator=(const CAutoHunting&) = delete;

  void AutoHunting_Begin(const foundation::USER_REQUEST_MSG& request);
  void AutoHunting_Cancel(const foundation::USER_REQUEST_MSG& request);
  void AutoHunting_Next();
  /// A step the hunt `hunt` posted to itself: taken only while that hunt still runs.
  void AutoHunting_QueuedStep(std::uint32_t hunt);
  /// Whether `number` is the member called now.
  bool IsCurrentMember(const std::string& number) const { return m_Hunt.IsCurrentMember(number); }

private:
  /// Posts the next step of the running hunt to the link queue.
  void AutoHunting_PostStep();
  /// Clears the current member's outgoing call and forgets the hunting list.
  void AutoHunting_Stop();

  foundation::Queue& m_LinkQueue;
  foundation::Queue& m_DialogQueue;
  const std::unique_ptr<EndPointPort>& m_EndPoint;
  CToneSignals& m_ToneSignals;
  const CCallSets& m_CallSets;
  const CCallBack& m_CallBack;
  CRoomCalls& m_RoomCalls;
  PlaceCall m_PlaceCall;
  ReleaseButton m_ReleaseButton;
  ClearCall m_ClearCall;

  CAutoHunt m_Hunt;
};

}  // namespace engine
