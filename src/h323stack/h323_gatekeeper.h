// h323stack/h323_gatekeeper.h - The endpoint's gatekeeper: discovery, registration with its time-to-live
// and keep-alive, admission of calls and their disengage, unregistration, and the gatekeeper's own
// requests (unregistration, forced disengage, information and service-control indications). Answers and
// requests are taken only from the gatekeeper's address: after discovery, the one that confirmed.
//
// Threads: discovery, registration and unregistration run on the caller's thread; admission and
// disengage on the call's signalling thread; the keep-alive has a thread of its own, which also registers
// again after the gatekeeper's unregistration and sends the admitted calls' information reports, and the
// gatekeeper's requests are answered on the RAS channel's reading thread. Every wait ends at a time-out of
// the channel's timing on the clock it was given, or at once when its call is cleared, so a silent or
// stalling gatekeeper never holds anything for long.
#pragma once

#include "h323stack/call_end_reason.h"
#include "h323stack/clock_condition.h"
#include "h323stack/h225_fields.h"
#include "h323stack/ras_channel.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace h323 {

class H323EndPoint;

class H323Gatekeeper {
public:
  /// Why the last registration failed or ended. A gatekeeper's reject reason without a code of its own is
  /// given as RegistrationRejectReasonMask | the reason's index in RegistrationRejectReason.
  enum RegistrationFailReasons {
    RegistrationSuccessful,
    UnregisteredLocally,
    UnregisteredByGatekeeper,
    GatekeeperLostRegistration,
    InvalidListener,
    DuplicateAlias,
    SecurityDenied,
    TransportError,
    NumRegistrationFailReasons,
    RegistrationRejectReasonMask = 0x8000,
  };

  /// What an admission request says of the call.
  struct CallInfo {
    std::string token;
    /// Set, followed by WakeAdmissions(), when the call is cleared: its admission ends at once.
    const std::atomic<bool>* abandoned = nullptr;
    bool answering = false;
    unsigned callReference = 0;
    Guid callIdentifier{};
    Guid conferenceID{};
    std::string destinationAlias;
    std::optional<IpEndpoint> destinationAddress;
    std::vector<std::string> sourceAliases;
    std::optional<IpEndpoint> sourceAddress;
  };
  struct Admission {
    bool admitted = false;
    std::optional<IpEndpoint> destination;  ///< where to send the Setup (outgoing calls)
    CallEndReason reason = EndedByGatekeeper;  ///< why the call may not go on, when not admitted
  };

  H323Gatekeeper(H323EndPoint& endpoint, platform::Clock& clock, RasChannel::Timing timing, RasChannel::Tap tap);
  /// Stops the keep-alive and closes the channel without unregistering (Unregister does that).
  ~H323Gatekeeper();
  H323Gatekeeper(const H323Gatekeeper&) = delete;
  H323Gatekeeper& operator=(const H323Gatekeeper&) = delete;

  /// Opens the RAS channel on `localInterface` ("a.b.c.d[:port]", empty: any) and asks for a gatekeeper:
  /// at `address` ("[ip$]a.b.c.d[:port]", port 1719) or, when it is empty, by multicast. With a non-empty
  /// `identifier` only that gatekeeper may answer. False when none confirmed.
  bool Discover(const std::string& address, const std::string& identifier, const std::string& localInterface);
  /// Full registration; on success starts the keep-alive when the gatekeeper gave a time-to-live.
  bool Register();
  /// Unregisters (when registered) and stops the keep-alive.
  void Unregister();

  bool IsRegistered() const { return m_registered; }
  RegistrationFailReasons GetRegistrationFailReason() const { return m_failReason; }
  /// "identifier@ip$a.b.c.d:port", or the address alone when the gatekeeper has no identifier.
  std::string GetName() const;
  std::string GetIdentifier() const;
  std::string GetEndpointIdentifier() const;

  /// Asks to place (or answer) a call; a refusal or no answer gives its end reason.
  Admission AdmissionRequest(const CallInfo& call);
  /// Tells the gatekeeper that an admitted call ended.
  void DisengageRequest(const CallInfo& call, bool answered);
  /// Makes admissions under way look whether their call was cleared.
  void WakeAdmissions() { m_channel.wake(); }

private:
  void onIndication(const AsnValue& message, const platform::SocketAddress& from);
  /// One registration at a time; a lightweight one the gatekeeper refuses for want of a full one is
  /// followed by a full one.
  bool registerNow(bool lightweight);
  bool attemptRegistration(bool lightweight, bool& fullNeeded);
  /// The keep-alive thread renews the registration, registers again at once when the gatekeeper ended it,
  /// and sends the information reports of admitted calls at the intervals the gatekeeper asked for.
  void startKeepAlive();
  void stopKeepAlive();
  void keepAliveMain(platform::Clock::time_point due);
  /// Wakes the keep-alive thread to register in full now.
  void registerAgain();
  /// When the registration is renewed: at three quarters of the time-to-live, leaving room for resends.
  platform::Clock::duration keepAliveInterval() const;
  /// When the next information report of an admitted call is due (time_point::max(): none).
  platform::Clock::time_point nextReportDue() const;
  void sendDueReports(platform::Clock::time_point now);
  /// With m_mutex held: an information report on `calls`, unsolicited or the answer to a request.
  AsnValue infoReport(unsigned sequence, const std::vector<CallInfo>& calls, bool unsolicited) const;
  /// Adds the password tokens, when the endpoint has a password, to a request's body. A password or alias
  /// that cannot go in a token leaves the request without, for the gatekeeper to refuse as it would any.
  void addTokens(AsnValue& requestBody);
  AsnValue registrationRequest(bool lightweight);
  /// With m_mutex held: our listeners' addresses, as the gatekeeper reaches them.
  void setCommonAddresses(AsnValue& callSignalList) const;
  void reportCredit(const AsnValue* serviceControl);
  void clearCallByGatekeeper(const AsnValue& request);
  /// With m_mutex held: the admitted call a gatekeeper's request names, by its call reference, conference
  /// and (when given) call identifier.
  const CallInfo* admittedCall(const AsnValue& request) const;

  H323EndPoint& m_endpoint;
  RasChannel m_channel;
  RasChannel::Timing m_timing;
  RasChannel::Tap m_tap;

  mutable std::mutex m_mutex;  ///< guards the texts and addresses below
  platform::SocketAddress m_gatekeeperAddress;
  IpEndpoint m_rasAddress;   ///< ours, as the gatekeeper sees it
  std::atomic<uint32_t> m_localIp{0};  ///< the interface the gatekeeper is reached through
  std::string m_identifier;
  std::string m_endpointIdentifier;
  std::optional<std::chrono::seconds> m_timeToLive;  ///< as the gatekeeper confirmed it
  /// The addresses of the last full registration: an unregistration names them after the listeners end.
  std::vector<IpEndpoint> m_registeredSignalAddresses;
  /// A call admitted and not yet disengaged, and when it is next reported to the gatekeeper.
  struct AdmittedCall {
    CallInfo call;
    std::optional<std::chrono::seconds> reportEvery{};  ///< the gatekeeper's irrFrequency
    platform::Clock::time_point nextReport{};
  };
  std::vector<AdmittedCall> m_admitted;

  std::atomic<uint8_t> m_tokenRandom{0};  ///< the random octet of the last access token
  std::atomic<bool> m_registered{false};
  /// How often the gatekeeper has ended the registration with its own unregistration request. It changes,
  /// and a confirm is taken against it, with m_mutex held.
  std::atomic<unsigned> m_endedByGatekeeper{0};
  std::atomic<RegistrationFailReasons> m_failReason{RegistrationSuccessful};
  std::mutex m_registerMutex;  ///< one registration at a time (start-up and keep-alive)

  ClockCondition m_keepAliveCondition;  ///< guards the three flags below
  bool m_keepAliveStop = false;
  bool m_registerAgain = false;
  bool m_reportsChanged = false;
  std::thread m_keepAlive;
};

}  // namespace h323
