// call/my_endpoint_forwarding.cpp - Forwarding at the endpoint: the operator's forwarding number, the
// forwarding rules for incoming calls, and the report of calls the far end forwarded elsewhere.
#include "call/my_connection.h"
#include "call/my_endpoint.h"
#include "engine/journal.h"
#include "foundation/channel_address.h"
#include "foundation/message_codes.h"
#include "foundation/number_plan.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

namespace call {

namespace {

constexpr int kForwardingOnText = 212;
constexpr int kForwardingOffText = 213;

/// A forward party from a Facility in the terminal's form: port and transport prefix go, a user part stays.
std::string forwardPartyText(std::string text) {
  // Without a colon, find() gives npos and min() turns it into the text's length, so erase removes
  // nothing instead of throwing.
  text.erase(std::min(text.find(':'), text.size()));
  const auto at = text.find('@');
  // A leading "@" has no user part before it: "@host" becomes "host", while "205@host" stays as it
  // is.
  const bool hasUser = at != std::string::npos && at > 0;
  const auto dollar = text.find('$');
  if (dollar == std::string::npos) {
    if (at == 0) text.erase(0, 1);
  } else if (hasUser && at < dollar) {
    // "205@ip$host:1720" has lost its port by now; with "@" at 3 and "$" at 6, three characters
    // from 4 on go, leaving "205@host".
    text.erase(at + 1, dollar - at);
  } else {
    // Also covers an "@" behind the "$": "ip$205@host" becomes "205@host".
    text.erase(0, dollar + 1);
  }
  return text;
}

}  // namespace

// Returns false once the call has been forwarded and true to let it go on here. A ForwardCall that
// fails therefore leaves the call to be handled locally.
bool CMyEndPoint::OnIncomingCall(h323::H323Connection& base, const h323::H323SignalPDU&, h323::H323SignalPDU&) {
  auto& connection = static_cast<CMyConnection&>(base);
  if (!foundation::IsLocalChannelAddress(connection.GetRemoteAddress()))
    m_linkQueue.Post(foundation::TIMING_MARK_2);  // a call from outside this terminal's own channels
  // Self calls and mix-listening calls are exempt from every forwarding rule below.
  if (connection.IsSelfCall() || connection.IsMixListeningCall()) return true;
  // The unconditional number comes first; while it is set, the no-answer and busy rules are not
  // looked at.
  if (const std::string number = GetForwardingAddress(); !number.empty())
    return !connection.ForwardCall(number);
  const std::string noAnswerNumber = GetForwardOnNoAnswerNumber();
  if (noAnswerNumber.empty()) return true;
  // One number serves both no answer and busy. A time of 0 disables only the timer, and busy
  // forwarding still applies. AnswerCall stops the timer.
  if (GetForwardOnNoAnswerTime() != 0) connection.ArmForwardNoAnswerTimer();
  if (GetSettings().forwardOnBusy && m_notify && m_notify->IsBusy()) return !connection.ForwardCall(noAnswerNumber);
  return true;
}

bool CMyEndPoint::OnConnectionForwarded(h323::H323Connection& base, const std::string& forwardParty,
                                        const h323::H323SignalPDU&) {
  if (forwardParty.empty()) return true;
  auto& connection = static_cast<CMyConnection&>(base);
  const std::string remote = connection.GetRemoteAddress();
  foundation::CALL_PROPERTY_DATA data{};
  connection.FillCallPropertyData(data);
  // This view points into data, which must stay alive until the record is filled.
  const std::string_view callDataText = foundation::fieldText(data.szCallDataText);

  foundation::FORWARD_CALL_PROPERTY_MSG record{};
  foundation::copyText(record.szToken, connection.GetCallToken());
  foundation::copyText(record.szForwardParty, forwardPartyText(forwardParty));
  foundation::copyText(record.szRemoteAddress, remote);
  // The origin is the call data text, or the remote address when that is empty.
  foundation::copyText(record.szOrigin, callDataText.empty() ? std::string_view(remote) : callDataText);
  m_linkQueue.Post(foundation::ENDPOINT_CALL_FORWARDED, sizeof record, &record);
  return true;
}

void CMyEndPoint::EnableForwarding(const std::string& target) {
  {
    // The guard covers only the assignment, so the mutex is not held while the text is posted.
    std::lock_guard guard(m_settingsMutex);
    m_settings.forwardingNumber = target;
  }
  if (m_dialogQueue)
    engine::PostInfoString(*m_dialogQueue, kForwardingOnText, foundation::GetCurrentTimeString(),
                           foundation::NumberPlan::ConvertIp2Name(target));
}

void CMyEndPoint::DisableForwarding() {
  std::string old;
  {
    std::lock_guard guard(m_settingsMutex);
    // The old number is taken and cleared in one locked step, because the text below names it. If
    // none was set, no text is posted.
    old = std::exchange(m_settings.forwardingNumber, std::string());
  }
  if (old.empty() || !m_dialogQueue) return;
  engine::PostInfoString(*m_dialogQueue, kForwardingOffText, foundation::GetCurrentTimeString(),
                         foundation::NumberPlan::ConvertIp2Name(old));
}

// Returns a copy made under the guard, so callers can use it while another thread changes the
// setting.
std::string CMyEndPoint::GetForwardingAddress() {
  std::lock_guard guard(m_settingsMutex);
  return m_settings.forwardingNumber;
}

}  // namespace call
