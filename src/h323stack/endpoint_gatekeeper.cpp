// The endpoint's side of the gatekeeper: making and replacing it, and the options its registration reads.
#include "h323stack/h323_endpoint.h"

#include "platform/trace.h"

namespace h323 {

bool H323EndPoint::UseGatekeeper(const std::string& address, const std::string& identifier,
                                 const std::string& localAddress) {
  // The old gatekeeper is unregistered before the new one is looked for, so a failed discovery
  // leaves the endpoint with none.
  RemoveGatekeeper();
  auto gatekeeper = std::make_shared<H323Gatekeeper>(*this, *m_rasClock, m_rasTiming, m_rasTap);
  if (!gatekeeper->Discover(address, identifier, localAddress)) return false;
  {
    std::lock_guard guard(m_gatekeeperMutex);
    // Published after discovery but before registration: when Register() returns false, the
    // gatekeeper stays set and GetGatekeeper() still returns it. The mutex is free again by then,
    // so the accessors do not wait for the registration.
    m_gatekeeper = gatekeeper;
  }
  return gatekeeper->Register();
}

bool H323EndPoint::RemoveGatekeeper() {
  std::shared_ptr<H323Gatekeeper> gatekeeper;
  {
    std::lock_guard guard(m_gatekeeperMutex);
    // Moving the pointer out under the mutex lets just one of several concurrent callers
    // unregister it; the others find null and return false.
    gatekeeper = std::move(m_gatekeeper);
  }
  if (!gatekeeper) return false;
  gatekeeper->Unregister();
  return true;
}

std::shared_ptr<H323Gatekeeper> H323EndPoint::GetGatekeeper() const {
  std::lock_guard guard(m_gatekeeperMutex);
  return m_gatekeeper;
}

bool H323EndPoint::IsRegisteredWithGatekeeper() const {
  // Works on its own shared pointer, so a concurrent RemoveGatekeeper() cannot destroy the object
  // between the two checks.
  const auto gatekeeper = GetGatekeeper();
  return gatekeeper && gatekeeper->IsRegistered();
}

std::string H323EndPoint::GetGatekeeperPassword() const {
  std::lock_guard guard(m_gatekeeperMutex);
  return m_gatekeeperPassword;
}

void H323EndPoint::SetGatekeeperPassword(const std::string& password) {
  std::lock_guard guard(m_gatekeeperMutex);
  m_gatekeeperPassword = password;
}

void H323EndPoint::OnCallCreditServiceControl(const std::string& amount, bool debit) {
  CTRACE(3, "RAS\t{} notice from the gatekeeper: {}", debit ? "Debit" : "Credit", amount);
}

}  // namespace h323
