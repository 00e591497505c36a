// call/my_h45011_handler.h - The call's H.450.11 intrusion handler: the stack's procedures, with the
// terminal's decision and reports. At the intruded terminal (B), an allowed intrusion offers the intruding
// call to the operator as an incoming call and carries the intruder's address to the intruded party (C)
// in the notifications; a refused one is reported and the intruding call cleared. At C the notifications
// are reported with the address they carry; at an intruding terminal the errors of its request are.
// Every outcome goes to the link queue as a zero-terminated text.
//
// Runs with its connection locked (signalling thread or the connection's service timer); the other call
// of an intrusion is used only while it is locked through the endpoint's lookup, and only with this call's
// lock let go (see the lock order in h323stack/connection_lock.h).
#pragma once

#include "foundation/queue.h"
#include "h323stack/h45011_handler.h"

#include <string>

namespace call {

class CMyConnection;
class CMyEndPoint;

class CMyH45011Handler : public h323::H45011Handler {
public:
  CMyH45011Handler(CMyConnection& connection, h323::H450Dispatcher& dispatcher, foundation::Queue& linkQueue);

  bool OnReceivedReturnResult(const h323::RosComponent& result) override;
  bool OnReceivedReturnError(const h323::RosComponent& error) override;
  void AttachToReleaseComplete(std::vector<h323::RosComponent>& out) override;
  bool OnReceivedCallIntrusionForcedRelease(std::int64_t invokeId, const h323::AsnValue& argument) override;
  void OnReceivedCallIntrusionNotification(std::int64_t invokeId, h323::h45011::CIStatus status,
                                           const std::optional<std::string>& address) override;
  void OnCallIntrudeTimeOut() override;

  /// B on B-C: C's protection level arrived; the intrusion is allowed when the intruding call's capability
  /// exceeds it.
  void OnReceivedCIRequestResult(const h323::RosComponent& result);
  /// A: our intrusion request failed with `code` (or CI-T1 ran out). True when the error is final
  /// (not authorized, reported to the link queue; not busy), false when a later attempt may succeed.
  bool OnReceivedInvokeReturnError(std::int64_t code, bool timerExpiry);

private:
  void post(std::uint32_t code, const std::string& text) const;
  CMyEndPoint& endpoint() const;

  CMyConnection& m_myConnection;
  foundation::Queue& m_linkQueue;
};

}  // namespace call
