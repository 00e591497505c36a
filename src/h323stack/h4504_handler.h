// h323stack/h4504_handler.h - H.450.4 call hold by notification, both ways.
//
// HoldCall(true) tells the far end that we hold the call (holdNotific) and RetrieveCall that we took it
// back (retrieveNotific); the media of the hold itself is the caller's. Receiving either notification sets
// the remote hold state and calls OnReceivedLocalCallHold or OnReceivedLocalCallRetrieve, which the call
// layer overrides. Every operation runs with the connection locked; the states are also read unlocked.
#pragma once

#include "h323stack/h450_dispatcher.h"

#include <atomic>

namespace h323 {

class H323Connection;

namespace h4504 {
constexpr int64_t kHoldNotific = 101;
constexpr int64_t kRetrieveNotific = 102;
}  // namespace h4504

class H4504Handler : public H450Handler {
public:
  /// The far end's hold of the call as the notifications report it (3: held by the remote endpoint).
  enum HoldState { HoldIdle = 0, HeldByRemote = 3 };

  H4504Handler(H323Connection& connection, H450Dispatcher& dispatcher);

  bool OnReceivedInvoke(const RosComponent& invoke) override;

  /// Holds the call at this end and notifies the far end. Only the local hold is offered: false for a
  /// remote hold request, and false when the call is already held here.
  bool HoldCall(bool localHold);
  /// Notifies the far end that the call is taken back; false when it was not held here.
  bool RetrieveCall();
  bool IsLocalHold() const { return m_localHold; }
  bool IsRemoteHold() const { return m_holdState == HeldByRemote; }
  HoldState GetHoldState() const { return m_holdState; }
  void SetHoldState(HoldState state) { m_holdState = state; }

  /// The far end holds the call; the base records it (HeldByRemote).
  virtual void OnReceivedLocalCallHold(int64_t invokeId);
  /// The far end took the call back; the base records it (HoldIdle).
  virtual void OnReceivedLocalCallRetrieve(int64_t invokeId);

  H323Connection& GetConnection() const { return m_connection; }

protected:
  H323Connection& m_connection;

private:
  std::atomic<HoldState> m_holdState{HoldIdle};
  std::atomic<bool> m_localHold{false};
};

}  // namespace h323
