// The endpoint's side of the supplementary services: the call identities it hands out for H.450.2, the
// new call of a transfer, the transfer and intrusion timers and the clock of the service timers.
#include "h323stack/h323_endpoint.h"

#include "platform/trace.h"

namespace h323 {

bool H323EndPoint::OnCallTransferInitiate(H323Connection&, const std::string&) { return true; }

bool H323EndPoint::OnCallTransferIdentify(H323Connection&) { return true; }

// Starts the second call of a transfer and ties it to the first. The LockedConnection stays in
// scope until return, so the new call is still held while its H.450.2 handler learns the identity
// and the old call's token. When no call comes back, the handler step is skipped and the result is
// false.
bool H323EndPoint::SetupTransfer(const std::string& token, const std::string& callIdentity, const std::string& remoteParty,
                                 std::string& newToken) {
  LockedConnection call = MakeCallLocked(remoteParty, newToken);
  if (!call) return false;
  CTRACE(3, "H4502\tTransfer of {} continues as {} to {}", token, newToken, remoteParty);
  call->GetH4502Handler().SetupTransferCall(callIdentity, token);
  return true;
}

bool H323EndPoint::TransferCall(const std::string& token, const std::string& remoteParty, const std::string& callIdentity) {
  LockedConnection call = FindConnectionWithLock(token);
  return call && call->TransferCall(remoteParty, callIdentity);
}

std::string H323EndPoint::RegisterNewCallIdentity(const std::string& token) {
  std::lock_guard guard(m_callIdentityMutex);
  std::string identity;
  // Masking keeps identities within 0 to 8191, so a counter at 8192 gives "0" again. After such a
  // wrap a number can still belong to a pending transfer, and the loop then steps on to the next
  // one.
  do identity = std::to_string(++m_lastCallIdentity & 0x1FFF);
  while (m_callIdentities.contains(identity));
  m_callIdentities.emplace(identity, token);
  return identity;
}

// Returns a copy of the token made under the mutex, so it stays valid if the entry is removed
// right after.
std::optional<std::string> H323EndPoint::FindCallIdentity(const std::string& identity) const {
  std::lock_guard guard(m_callIdentityMutex);
  const auto it = m_callIdentities.find(identity);
  if (it == m_callIdentities.end()) return std::nullopt;
  return it->second;
}

// Frees the number for reuse by RegisterNewCallIdentity; an unknown identity changes nothing.
void H323EndPoint::RemoveCallIdentity(const std::string& identity) {
  std::lock_guard guard(m_callIdentityMutex);
  m_callIdentities.erase(identity);
}

void H323EndPoint::SetServiceClock(H450Dispatcher::NowFunction now) {
  std::lock_guard guard(m_serviceClockMutex);
  m_serviceClock = std::move(now);
}

// Hands out a copy, so the clock is called without this mutex held.
H450Dispatcher::NowFunction H323EndPoint::GetServiceClock() const {
  std::lock_guard guard(m_serviceClockMutex);
  return m_serviceClock;
}

// Timers count from 1: timer 1 reads index 0. Timer 0 or one past the end makes at() throw
// std::out_of_range.
std::chrono::milliseconds H323EndPoint::GetCallTransferTimeout(int timer) const {
  return std::chrono::milliseconds(m_callTransferTimeoutMs.at(static_cast<size_t>(timer - 1)).load());
}

void H323EndPoint::SetCallTransferTimeout(int timer, std::chrono::milliseconds timeout) {
  m_callTransferTimeoutMs.at(static_cast<size_t>(timer - 1)) = timeout.count();
}

std::chrono::milliseconds H323EndPoint::GetCallIntrusionTimeout(int timer) const {
  return std::chrono::milliseconds(m_callIntrusionTimeoutMs.at(static_cast<size_t>(timer - 1)).load());
}

void H323EndPoint::SetCallIntrusionTimeout(int timer, std::chrono::milliseconds timeout) {
  m_callIntrusionTimeoutMs.at(static_cast<size_t>(timer - 1)) = timeout.count();
}

}  // namespace h323
