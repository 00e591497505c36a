// call/my_endpoint_gatekeeper.cpp - Registration with the gatekeeper that the settings name, the
// operator's texts of its outcome, and the gatekeeper's call-credit notices.
#include "call/my_endpoint.h"

#include "engine/journal.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

namespace call {

namespace {

constexpr const char* kParameterSection = "EndPointParameters";

// Information texts of the registration's outcome and of credit notices.
constexpr int kListenerRefusedText = 149;
constexpr int kDuplicateAliasText = 150;
constexpr int kSecurityDenialText = 151;
constexpr int kRejectReasonText = 152;
constexpr int kTerminalBlockedText = 153;
constexpr int kNotFoundText = 155;
constexpr int kNotFoundWithIdText = 156;
constexpr int kTransportFailureText = 157;
constexpr int kDebitText = 158;
constexpr int kCreditText = 159;
constexpr int kUnregisteringText = 160;
constexpr int kRegisteredText = 161;

// The registration time-to-live the page accepts, in seconds.
constexpr int kMinTimeToLive = 1, kMaxTimeToLive = 3600;

}  // namespace

// Shared by the settings page and the registration, so both apply the same limits. The password is
// set in any case, while a time-to-live outside 1 to 3600 is traced and the current one stays:
// 3600 is accepted, 0 and 7200 are not.
void CMyEndPoint::applyGatekeeperCredentials(const platform::Config& config) {
  SetGatekeeperPassword(config.getString("GatekeeperPassword"));
  const auto current = GetGatekeeperTimeToLive();
  // The current value is the default, so a missing key leaves the time-to-live as it is.
  const int ttl = config.getInteger("TimeToLive", static_cast<int>(current.count()));
  if (ttl >= kMinTimeToLive && ttl <= kMaxTimeToLive)
    SetGatekeeperTimeToLive(std::chrono::seconds(ttl));
  else
    CTRACE(2, "LoadConfiguration: \"TimeToLive\" {} is not {} to {}; the registration keeps {} s", ttl,
           kMinTimeToLive, kMaxTimeToLive, current.count());
}

void CMyEndPoint::LoadGatekeeperParameters(const platform::Config& config, PageFieldSink& page) {
  page.AddCheckBox("RequireGatekeeper", "Работа только через Gatekeeper", config.getBoolean("RequireGatekeeper", false));
  page.AddTextField("GatekeeperHost", "Адрес", 25, config.getString("GatekeeperHost"));
  page.AddTextField("GatekeeperId", "Идентификатор", 25, config.getString("GatekeeperId"));
  // Must run before the TTL field is added, since that field shows the endpoint's value and not
  // the stored one. With 7200 stored and 60 in force, the page shows 60.
  applyGatekeeperCredentials(config);
  // Unlike the text fields, this one is given no stored value to show.
  page.AddPasswordField("GatekeeperPassword", "Пароль", 25);
  page.AddTextField("GatekeeperInterface", "Локальный интерфейс", 25, config.getString("GatekeeperInterface"));
  page.AddIntegerField("TimeToLive", "TTL", kMinTimeToLive, kMaxTimeToLive,
                       static_cast<int>(GetGatekeeperTimeToLive().count()), "(сек)");
}

// Drops any previous registration, applies the settings afresh, registers and tells the operator
// the outcome. The result is false only when registration failed and a gatekeeper is required; an
// optional one that fails still gives true.
bool CMyEndPoint::RegisterWithGatekeeper() {
  const platform::Config config(m_config, kParameterSection);
  if (const auto previous = GetGatekeeper()) {
    // The name is read before the removal, because the text posted afterwards needs it.
    const std::string name = previous->GetName();
    RemoveGatekeeper();
    if (m_dialogQueue) engine::PostInfoString(*m_dialogQueue, kUnregisteringText, name);
  }
  const bool required = config.getBoolean("RequireGatekeeper", false);
  SetGatekeeperRequired(required);
  applyGatekeeperCredentials(config);
  const std::string host = config.getString("GatekeeperHost");
  const std::string identifier = config.getString("GatekeeperId");
  const std::string localInterface = config.getString("GatekeeperInterface");
  {
    // Holding starts before UseGatekeeper because a credit notice may arrive while it runs.
    // Clearing the old text keeps an amount from an earlier registration from being posted again.
    std::lock_guard guard(m_creditMutex);
    m_heldCreditText.clear();
    m_holdCreditNotices = true;
  }
  const bool registered = UseGatekeeper(host, identifier, localInterface);
  std::string heldText;
  int heldNumber;
  {
    // The hold ends and the text and number are copied under one lock. A notice therefore either
    // is in this copy or comes later and is posted directly by OnCallCreditServiceControl. If
    // several arrived during the hold, the last one counts.
    std::lock_guard guard(m_creditMutex);
    m_holdCreditNotices = false;
    heldText = m_heldCreditText;
    heldNumber = m_creditTextNumber;
  }
  const auto gatekeeper = GetGatekeeper();
  CTRACE(2, "RegisterWithGatekeeper: {} \"{}\" (id \"{}\")", registered ? "registered with" : "no registration with",
         gatekeeper ? gatekeeper->GetName() : host, identifier);
  // Without a dialog queue there is nobody to tell, but the result follows the same rule as below.
  if (!m_dialogQueue) return registered || !required;
  foundation::Queue& texts = *m_dialogQueue;
  if (registered) {
    // The held notice is posted after this text, so the operator reads of the registration before
    // its credit. After a failed registration the held notice is not posted.
    engine::PostInfoString(texts, kRegisteredText, foundation::GetCurrentTimeString(), gatekeeper->GetName());
    if (!heldText.empty()) engine::PostInfoString(texts, heldNumber, heldText);
    return true;
  }
  // A gatekeeper object without a registration means that a reason can be asked for; with none at
  // all, the texts say that it was not found.
  if (gatekeeper) {
    const unsigned reason = gatekeeper->GetRegistrationFailReason();
    switch (reason) {
      case h323::H323Gatekeeper::InvalidListener: engine::PostInfoString(texts, kListenerRefusedText); break;
      case h323::H323Gatekeeper::DuplicateAlias: engine::PostInfoString(texts, kDuplicateAliasText); break;
      case h323::H323Gatekeeper::SecurityDenied: engine::PostInfoString(texts, kSecurityDenialText); break;
      case h323::H323Gatekeeper::TransportError: engine::PostInfoString(texts, kTransportFailureText); break;
      default:
        // Reasons not named above give a text only if they have bits under the mask. The number
        // shown is the low 15 bits, so 0x8003 would appear as 3.
        if (reason & h323::H323Gatekeeper::RegistrationRejectReasonMask)
          engine::PostInfoString(texts, kRejectReasonText, reason & 0x7FFFu);
        break;
    }
  } else {
    // The identifier is named in the text only when one is configured.
    if (identifier.empty())
      engine::PostInfoString(texts, kNotFoundText, foundation::GetCurrentTimeString(), host);
    else
      engine::PostInfoString(texts, kNotFoundWithIdText, foundation::GetCurrentTimeString(), identifier, host);
    if (required) engine::PostInfoString(texts, kTerminalBlockedText, foundation::GetCurrentTimeString());
  }
  return !required;
}

// Stores the notice under the mutex in any case. While RegisterWithGatekeeper is holding, it stops
// there and leaves the posting to that method; otherwise it posts at once, after the mutex is
// released.
void CMyEndPoint::OnCallCreditServiceControl(const std::string& amount, bool debit) {
  const int number = debit ? kDebitText : kCreditText;
  {
    std::lock_guard guard(m_creditMutex);
    m_creditTextNumber = number;
    m_heldCreditText = amount;
    if (m_holdCreditNotices) return;
  }
  if (m_dialogQueue) engine::PostInfoString(*m_dialogQueue, number, amount);
}

}  // namespace call
