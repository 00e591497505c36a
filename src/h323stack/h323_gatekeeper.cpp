/*
 * Speaks RAS with an H.323 gatekeeper on behalf of an endpoint. Discover opens the channel and
 * settles the gatekeeper's address, Register sends the full registration and then starts a
 * keep-alive thread, and Unregister joins that thread before it tells the gatekeeper. Outgoing
 * requests are built as ASN.1 values and sent through m_channel, while the gatekeeper's own
 * requests arrive in onIndication. m_mutex guards the identifiers, addresses and admitted calls
 * and is released before waiting for an answer; m_registerMutex is held across a whole
 * registration or unregistration. The keep-alive thread is steered by flags under the mutex of
 * m_keepAliveCondition, which is not taken while m_mutex is held.
 */
#include "h323stack/h323_gatekeeper.h"

#include "h323stack/h323_endpoint.h"
#include "h323stack/party_address.h"
#include "h323stack/password_tokens.h"
#include "h323stack/ras_pdu.h"
#include "platform/trace.h"
#include "platform/unique_fd.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <ctime>

namespace h323 {

namespace {

// The address is held as one number with the first octet in the top byte: 0x0A000001 becomes {10,
// 0, 0, 1}. toSocketAddress is the exact inverse.
IpEndpoint toIpEndpoint(const platform::SocketAddress& a) {
  return {{static_cast<uint8_t>(a.ip >> 24), static_cast<uint8_t>(a.ip >> 16), static_cast<uint8_t>(a.ip >> 8),
           static_cast<uint8_t>(a.ip)},
          a.port};
}

platform::SocketAddress toSocketAddress(const IpEndpoint& e) {
  return {static_cast<uint32_t>(e.ip[0]) << 24 | static_cast<uint32_t>(e.ip[1]) << 16 |
              static_cast<uint32_t>(e.ip[2]) << 8 | e.ip[3],
          e.port};
}

/// The local address the system sends from towards `destination` (0 when it has no route).
uint32_t localIpToward(const platform::SocketAddress& destination) {
  // Connecting a datagram socket sends nothing. It makes the system choose a route and a source
  // address, which getsockname then reads back. UniqueFd closes the socket on each return path.
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  const sockaddr_in to = destination.toSockaddr();
  if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return 0;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return platform::SocketAddress::fromSockaddr(local).ip;
}

/// "a.b.c.d[:port]" with an optional "ip$" prefix.
std::optional<platform::SocketAddress> parseAddress(std::string_view text, uint16_t defaultPort) {
  if (text.starts_with("ip$")) text.remove_prefix(3);
  return platform::SocketAddress::parse(text, defaultPort);
}

// Three reasons have codes of their own. Any other is given by its index under the mask, so index
// 5 becomes 0x8005, which cannot collide with the small enumerators.
H323Gatekeeper::RegistrationFailReasons failReasonOf(const AsnValue& rejectReason) {
  if (rejectReason.is("invalidCallSignalAddress")) return H323Gatekeeper::InvalidListener;
  if (rejectReason.is("duplicateAlias")) return H323Gatekeeper::DuplicateAlias;
  if (rejectReason.is("securityDenial")) return H323Gatekeeper::SecurityDenied;
  return static_cast<H323Gatekeeper::RegistrationFailReasons>(H323Gatekeeper::RegistrationRejectReasonMask |
                                                              (rejectReason.choiceIndex() & 0x7FFF));
}

/// Bandwidth asked for a call, in units of 100 bit/s: G.711 both ways.
constexpr int64_t kCallBandwidth = 1280;

}  // namespace

H323Gatekeeper::H323Gatekeeper(H323EndPoint& endpoint, platform::Clock& clock, RasChannel::Timing timing,
                               RasChannel::Tap tap)
    : m_endpoint(endpoint), m_channel(clock), m_timing(timing), m_tap(std::move(tap)), m_keepAliveCondition(clock) {}

// The keep-alive thread sends through the channel and reads the members, so it is joined before
// the channel closes. A std::thread still joinable when destroyed would also terminate the
// process.
H323Gatekeeper::~H323Gatekeeper() {
  stopKeepAlive();
  m_channel.close();
}

// Takes m_mutex, which is not recursive, so it must not be called with that lock held;
// attemptRegistration calls it after leaving its locked block.
std::string H323Gatekeeper::GetName() const {
  std::lock_guard guard(m_mutex);
  const std::string address = "ip$" + m_gatekeeperAddress.text();
  return m_identifier.empty() ? address : m_identifier + '@' + address;
}

std::string H323Gatekeeper::GetIdentifier() const {
  std::lock_guard guard(m_mutex);
  return m_identifier;
}

std::string H323Gatekeeper::GetEndpointIdentifier() const {
  std::lock_guard guard(m_mutex);
  return m_endpointIdentifier;
}

// ----- Discovery.

bool H323Gatekeeper::Discover(const std::string& address, const std::string& identifier,
                              const std::string& localInterface) {
  // Stays the any address with port 0 when the interface is empty or "*". An interface given
  // without a port also leaves the port at 0, for the system to choose.
  platform::SocketAddress local{};
  if (!localInterface.empty() && localInterface != "*") {
    auto parsed = parseAddress(localInterface, 0);
    if (!parsed) {
      CTRACE(1, "RAS\tLocal interface \"{}\" is not an address", localInterface);
      return false;
    }
    local = *parsed;
  }
  const bool multicast = address.empty();
  platform::SocketAddress target;
  if (multicast) {
    // The outcome is dereferenced unchecked because the text is a constant of the program, not
    // input.
    target = *platform::SocketAddress::parse(kRasDiscoveryGroup, kRasDiscoveryPort);
  } else if (auto parsed = parseAddress(address, kRasPort)) {
    // A literal address is tried first, so name resolution is reached only for text that does not
    // parse as one.
    target = *parsed;
  } else if (auto resolved = platform::SocketAddress::resolve(address, kRasPort)) {
    target = *resolved;
  } else {
    CTRACE(1, "RAS\tGatekeeper address \"{}\" cannot be resolved", address);
    return false;
  }

  // A channel bound to any address shows in captures with the address the gatekeeper is reached from.
  RasChannel::Tap tap;
  // The tap is wrapped only when there is one, and m_tap is kept rather than moved so that another
  // Discover can wrap it again. The wrapper reads m_localIp without m_mutex, which is why that
  // member is atomic: onIndication sends its information report with m_mutex held.
  if (m_tap)
    tap = [this](platform::SocketAddress from, platform::SocketAddress to, std::span<const uint8_t> datagram) {
      if (from.isAny()) from.ip = m_localIp;
      if (to.isAny()) to.ip = m_localIp;
      m_tap(from, to, datagram);
    };
  std::string error;
  if (!m_channel.open(local, [this](const AsnValue& m, const platform::SocketAddress& from) { onIndication(m, from); },
                      std::move(tap), error)) {
    CTRACE(1, "RAS\tCannot open the RAS channel: {}", error);
    return false;
  }
  // With no interface named, the address comes from the route to the target; it is 0 when there is
  // none.
  const uint32_t localIp = local.isAny() ? localIpToward(target) : local.ip;
  if (multicast) m_channel.setMulticastInterface(localIp);
  {
    std::lock_guard guard(m_mutex);
    m_localIp = localIp;
    // The port is read back from the open channel, since the one asked for may have been 0. This
    // is the address the gatekeeper is told to answer to.
    m_rasAddress = toIpEndpoint({localIp, m_channel.localAddress().port});
    // Holds the identifier asked for until a confirm brings the gatekeeper's own, which then
    // replaces it.
    m_identifier = identifier;
  }

  AsnValue grq = makeRas("gatekeeperRequest", m_channel.nextSequenceNumber());
  AsnValue& body = *rasBody(grq);
  setIpEndpoint(body.field("rasAddress"), m_rasAddress);
  setTerminalType(body.field("endpointType"), m_endpoint.GetTerminalType() == 70, m_endpoint.GetVendor());
  if (!identifier.empty()) body.field("gatekeeperIdentifier").setText(identifier);
  if (const auto aliases = m_endpoint.GetAliasNames(); !aliases.empty()) {
    AsnValue& list = body.field("endpointAlias");
    for (const std::string& alias : aliases) setAlias(list.append(), alias);
  }
  CTRACE(3, "RAS\tLooking for a gatekeeper at {}{}", target.text(), multicast ? " (multicast)" : "");
  // Only the gatekeeper asked for may confirm: the one at the address given, or, by multicast, any with
  // the identifier wanted.
  platform::SocketAddress answeredFrom;
  RasChannel::Answering answering{.fromAnywhere = multicast, .answeredFrom = &answeredFrom};
  if (!identifier.empty())
    answering.accept = [&identifier](const AsnValue& answer) {
      // A reject may leave out its identifier and still count, but one naming another gatekeeper
      // is passed over. Any other answer must carry the wanted identifier. With "gk1" wanted, a
      // confirm from "gk2" or without a name is ignored and the wait goes on.
      const AsnValue* id = rasBody(answer)->find("gatekeeperIdentifier");
      return answer.is("gatekeeperReject") ? !id || id->text() == identifier : id && id->text() == identifier;
    };
  const auto answer = m_channel.request(std::move(grq), target, m_timing, answering);
  if (!answer) {
    CTRACE(2, "RAS\tNo gatekeeper answered at {}", target.text());
    return false;
  }
  if (const AsnValue* reject = answer->alternative("gatekeeperReject")) {
    CTRACE(2, "RAS\tGatekeeper at {} refused discovery: {}", answeredFrom.text(), reject->find("rejectReason")->choiceName());
    return false;
  }
  const AsnValue* confirm = answer->alternative("gatekeeperConfirm");
  if (!confirm) {
    CTRACE(2, "RAS\tGatekeeper at {} answered discovery with {}", answeredFrom.text(), answer->choiceName());
    return false;
  }
  std::lock_guard guard(m_mutex);
  const auto ras = ipEndpoint(*confirm->find("rasAddress"));
  m_gatekeeperAddress = ras && toSocketAddress(*ras).ip != 0 ? toSocketAddress(*ras) : answeredFrom;
  if (const AsnValue* id = confirm->find("gatekeeperIdentifier")) m_identifier = id->text();
  CTRACE(3, "RAS\tGatekeeper \"{}\" found at {}", m_identifier, m_gatekeeperAddress.text());
  return true;
}

// ----- Registration.

void H323Gatekeeper::setCommonAddresses(AsnValue& callSignalList) const {
  for (const std::string& listener : m_endpoint.GetListenerAddresses()) {
    auto address = parseAddress(listener, kDefaultSignalPort);
    if (!address) continue;
    if (address->isAny()) address->ip = m_localIp;
    setIpEndpoint(callSignalList.append(), toIpEndpoint(*address));
  }
}

void H323Gatekeeper::addTokens(AsnValue& requestBody) {
  // The counter differs from one request to the next, so two tokens made in the same second differ
  // too. It is one octet and wraps from 255 to 0; being atomic, it can be advanced by signalling
  // and keep-alive threads at once.
  const std::string alias = m_endpoint.GetLocalUserName();
  if (!addPasswordTokens(requestBody, alias, m_endpoint.GetGatekeeperPassword(),
                         static_cast<uint32_t>(std::time(nullptr)), ++m_tokenRandom))
    CTRACE(1, "RAS\tThe password or the alias \"{}\" cannot go in a password token (at most 127 characters of the "
           "BMP each): the request goes without",
           alias);
}

// Takes m_mutex itself, so the caller must not hold it. A lightweight request carries the endpoint
// identifier and stops before the aliases and credit capability, which go only in a full one.
AsnValue H323Gatekeeper::registrationRequest(bool lightweight) {
  AsnValue rrq = makeRas("registrationRequest", m_channel.nextSequenceNumber());
  AsnValue& body = *rasBody(rrq);
  addTokens(body);
  std::lock_guard guard(m_mutex);
  body.field("discoveryComplete").setBoolean(true);
  AsnValue& signalAddresses = body.field("callSignalAddress");
  setCommonAddresses(signalAddresses);
  if (!lightweight) {
    // Unregister names these addresses later. They are read back from the list just built so that
    // both requests agree, and a lightweight renewal leaves them as the last full registration set
    // them.
    m_registeredSignalAddresses.clear();
    for (const AsnValue& address : signalAddresses.elements())
      if (const auto ip = ipEndpoint(address)) m_registeredSignalAddresses.push_back(*ip);
  }
  setIpEndpoint(body.field("rasAddress").append(), m_rasAddress);
  const VendorIdentity vendor = m_endpoint.GetVendor();
  setTerminalType(body.field("terminalType"), m_endpoint.GetTerminalType() == 70, vendor);
  setVendor(body.field("endpointVendor"), vendor);
  if (!m_identifier.empty()) body.field("gatekeeperIdentifier").setText(m_identifier);
  // A zero or negative time-to-live means none is asked for, and the field is left out.
  if (const auto ttl = m_endpoint.GetGatekeeperTimeToLive(); ttl.count() > 0)
    body.field("timeToLive").setInteger(ttl.count());
  body.field("keepAlive").setBoolean(lightweight);
  if (lightweight) {
    body.field("endpointIdentifier").setText(m_endpointIdentifier);
    return rrq;
  }
  if (const auto aliases = m_endpoint.GetAliasNames(); !aliases.empty()) {
    AsnValue& list = body.field("terminalAlias");
    for (const std::string& alias : aliases) setAlias(list.append(), alias);
  }
  if (m_endpoint.CanDisplayAmountString()) body.field("callCreditCapability").field("canDisplayAmountString").setBoolean(true);
  return rrq;
}

bool H323Gatekeeper::Register() {
  // A failed first registration starts no thread, so trying again is then up to the caller.
  if (!registerNow(false)) return false;
  startKeepAlive();
  return true;
}

bool H323Gatekeeper::registerNow(bool lightweight) {
  // Held over both attempts, so neither another registration nor Unregister can come between a
  // refused renewal and the full one that follows.
  std::lock_guard registering(m_registerMutex);
  bool fullNeeded = false;
  if (attemptRegistration(lightweight, fullNeeded)) return true;
  // There is at most one further attempt: a full request sets fullNeeded to false when it is
  // rejected.
  return fullNeeded && attemptRegistration(false, fullNeeded);
}

bool H323Gatekeeper::attemptRegistration(bool lightweight, bool& fullNeeded) {
  platform::SocketAddress gatekeeper;
  {
    std::lock_guard guard(m_mutex);
    gatekeeper = m_gatekeeperAddress;
    // A renewal has to name the registration it renews. Without an endpoint identifier the request
    // becomes a full one, and the failure codes below follow that changed value.
    if (m_endpointIdentifier.empty()) lightweight = false;
  }
  // A registration the gatekeeper ends while this request is answered stays ended: its confirm may reach
  // this thread after the reading thread has handled the gatekeeper's unregistration.
  const unsigned endedBefore = m_endedByGatekeeper.load();
  const auto answer = m_channel.request(registrationRequest(lightweight), gatekeeper, m_timing);
  if (!answer) {
    CTRACE(2, "RAS\tNo answer to the registration from {}", gatekeeper.text());
    // Silence during a renewal means a registration that existed is now lost; silence to a full
    // request means none was reached. Clearing m_registered makes the keep-alive thread's next
    // attempt a full one.
    m_failReason = lightweight ? GatekeeperLostRegistration : TransportError;
    m_registered = false;
    return false;
  }
  if (const AsnValue* reject = answer->alternative("registrationReject")) {
    const AsnValue& reason = *reject->find("rejectReason");
    CTRACE(2, "RAS\tGatekeeper at {} rejected the registration: {}", gatekeeper.text(), reason.choiceName());
    m_registered = false;
    // Both reasons are met with a full registration to the same gatekeeper; discovery is not run
    // again. Other rejections end the attempt here.
    fullNeeded = lightweight && (reason.is("fullRegistrationRequired") || reason.is("discoveryRequired"));
    m_failReason = failReasonOf(reason);
    return false;
  }
  const AsnValue* confirm = answer->alternative("registrationConfirm");
  if (!confirm) {
    CTRACE(2, "RAS\tGatekeeper at {} answered the registration with {}", gatekeeper.text(), answer->choiceName());
    m_failReason = TransportError;
    m_registered = false;
    return false;
  }
  {
    std::lock_guard guard(m_mutex);
    // A confirm that leaves out an identifier keeps the stored one. The time-to-live differs: a
    // renewal without one keeps the old value, but a full registration without one clears it,
    // which stops periodic renewals.
    if (const AsnValue* id = confirm->find("endpointIdentifier")) m_endpointIdentifier = id->text();
    if (const AsnValue* id = confirm->find("gatekeeperIdentifier")) m_identifier = id->text();
    if (const AsnValue* ttl = confirm->find("timeToLive"))
      m_timeToLive = std::chrono::seconds(ttl->integer());
    else if (!lightweight)
      m_timeToLive.reset();
    // Looked at and marked under the lock the reading thread ends a registration under, so that an
    // unregistration handled in between cannot be overwritten by this confirm.
    if (m_endedByGatekeeper != endedBefore) {
      CTRACE(2, "RAS\tThe gatekeeper ended our registration while it was renewed");
      return false;
    }
    m_failReason = RegistrationSuccessful;
    m_registered = true;
  }
  CTRACE(lightweight ? 4 : 3, "RAS\tRegistered with {} as \"{}\"", GetName(), GetEndpointIdentifier());
  // Runs after m_mutex is released but with m_registerMutex still held, so the endpoint's credit
  // callback must not call Register or Unregister on this thread.
  reportCredit(confirm->find("serviceControl"));
  return true;
}

void H323Gatekeeper::Unregister() {
  // Must come before m_registerMutex is taken: the keep-alive thread takes that mutex in
  // registerNow, so joining it while holding the mutex could wait forever.
  stopKeepAlive();
  std::lock_guard registering(m_registerMutex);
  // The exchange makes a second call do nothing. The state becomes unregistered before the request
  // goes out, so it holds even when the gatekeeper does not answer.
  if (!m_registered.exchange(false)) return;
  m_failReason = UnregisteredLocally;
  AsnValue urq = makeRas("unregistrationRequest", m_channel.nextSequenceNumber());
  AsnValue& body = *rasBody(urq);
  addTokens(body);
  platform::SocketAddress gatekeeper;
  {
    std::lock_guard guard(m_mutex);
    gatekeeper = m_gatekeeperAddress;
    AsnValue& signalAddresses = body.field("callSignalAddress");
    // Uses the addresses saved by the last full registration instead of asking the endpoint, whose
    // listeners may already be gone.
    for (const IpEndpoint& address : m_registeredSignalAddresses) setIpEndpoint(signalAddresses.append(), address);
    if (const auto aliases = m_endpoint.GetAliasNames(); !aliases.empty()) {
      AsnValue& list = body.field("endpointAlias");
      for (const std::string& alias : aliases) setAlias(list.append(), alias);
    }
    body.field("endpointIdentifier").setText(m_endpointIdentifier);
    if (!m_identifier.empty()) body.field("gatekeeperIdentifier").setText(m_identifier);
  }
  const auto answer = m_channel.request(std::move(urq), gatekeeper, m_timing);
  if (!answer)
    CTRACE(2, "RAS\tNo answer to the unregistration from {}", gatekeeper.text());
  else
    CTRACE(3, "RAS\tUnregistered from {}: {}", gatekeeper.text(), answer->choiceName());
}

// ----- Keep-alive.

platform::Clock::duration H323Gatekeeper::keepAliveInterval() const {
  std::lock_guard guard(m_mutex);
  const std::chrono::seconds ttl = m_timeToLive.value_or(std::chrono::seconds(60));
  // Whole seconds, rounded down: 60 gives 45 and 10 gives 7. A time-to-live of 1 would give 0 and
  // make the thread spin, hence the floor of one second. Without a time-to-live, 60 is assumed, so
  // a lost registration is still looked at every 45 seconds.
  return std::max<platform::Clock::duration>(ttl * 3 / 4, std::chrono::seconds(1));
}

void H323Gatekeeper::startKeepAlive() {
  // One thread serves repeated calls to Register; assigning over a joinable std::thread would
  // terminate the process. After stopKeepAlive has joined it, a new one can start.
  if (m_keepAlive.joinable()) return;
  {
    std::lock_guard guard(m_keepAliveCondition.mutex());
    // Cleared before the thread exists, or a start after an earlier stop would end at once.
    m_keepAliveStop = false;
  }
  // The first renewal counts from the confirm, not from whenever the thread gets to run.
  const auto due = m_keepAliveCondition.clock().now() + keepAliveInterval();
  m_keepAlive = std::thread([this, due] { keepAliveMain(due); });
}

void H323Gatekeeper::stopKeepAlive() {
  {
    // Setting the flag under the condition's mutex keeps the wake-up from falling between the
    // thread's check and its wait.
    std::lock_guard guard(m_keepAliveCondition.mutex());
    m_keepAliveStop = true;
    m_keepAliveCondition.notifyAll();
  }
  // Joined with the mutex released, since the thread needs it to see the flag. For the same reason
  // this must not run on the keep-alive thread. A registration under way is waited for.
  if (m_keepAlive.joinable()) m_keepAlive.join();
}

// Called on the channel's reading thread, which just leaves a flag: registering there would hold
// up the thread that takes in the answers.
void H323Gatekeeper::registerAgain() {
  std::lock_guard guard(m_keepAliveCondition.mutex());
  m_registerAgain = true;
  m_keepAliveCondition.notifyAll();
}

void H323Gatekeeper::keepAliveMain(platform::Clock::time_point due) {
  for (;;) {
    bool again = false;
    {
      // Worked out before the condition's mutex is taken, as nextReportDue locks m_mutex. A call
      // admitted between the two steps sets m_reportsChanged, so the wait returns at once and the
      // next pass computes the time anew.
      const auto wakeAt = std::min(due, nextReportDue());
      std::unique_lock lock(m_keepAliveCondition.mutex());
      m_keepAliveCondition.waitUntil(lock, wakeAt, [&] { return m_keepAliveStop || m_registerAgain || m_reportsChanged; });
      if (m_keepAliveStop) return;
      // Taken and cleared under the lock, so a request that arrives during the registration below
      // is kept for the next pass.
      again = std::exchange(m_registerAgain, false);
      m_reportsChanged = false;
    }
    const auto now = m_keepAliveCondition.clock().now();
    try {
      if (again || now >= due) {
        // Moved on before the attempt, so a failed or throwing registration is tried again after
        // an interval and not in a tight loop. A wake-up for a report alone leaves this time as it
        // was.
        due = now + keepAliveInterval();
        bool renew;
        {
          std::lock_guard guard(m_mutex);
          // With a time-to-live, a registered endpoint sends a lightweight renewal. Without one it
          // sends nothing while registered, and a full request once m_registered is false or the
          // gatekeeper has ended the registration.
          renew = m_timeToLive.has_value();
        }
        // A registration the gatekeeper lost or ended is renewed in full; without a time-to-live only then.
        if (again || renew || !m_registered) registerNow(m_registered && !again);
      }
      sendDueReports(now);
    } catch (const std::exception& e) {
      // An exception leaving a thread's function would terminate the process, so it is traced and
      // the loop carries on.
      CTRACE(1, "RAS\tKeep-alive failed: {}", e.what());
    }
  }
}

platform::Clock::time_point H323Gatekeeper::nextReportDue() const {
  std::lock_guard guard(m_mutex);
  // With no reporting calls this stays at the maximum, and the min in keepAliveMain then picks the
  // renewal time.
  auto due = platform::Clock::time_point::max();
  for (const AdmittedCall& admitted : m_admitted)
    if (admitted.reportEvery) due = std::min(due, admitted.nextReport);
  return due;
}

void H323Gatekeeper::sendDueReports(platform::Clock::time_point now) {
  std::vector<AsnValue> reports;
  platform::SocketAddress gatekeeper;
  {
    std::lock_guard guard(m_mutex);
    gatekeeper = m_gatekeeperAddress;
    for (AdmittedCall& admitted : m_admitted) {
      if (!admitted.reportEvery || admitted.nextReport > now) continue;
      // Counted from now, not from the missed time, so a late pass sends one report instead of a
      // burst. With a 10 second interval due at 100 and a pass at 125, one goes out and the next
      // is due at 135.
      admitted.nextReport = now + *admitted.reportEvery;
      reports.push_back(infoReport(m_channel.nextSequenceNumber(), {admitted.call}, true));
    }
  }
  // Sent after m_mutex is released. The reports say that no response is needed, so nothing waits
  // for one.
  for (AsnValue& report : reports) m_channel.send(std::move(report), gatekeeper);
}

AsnValue H323Gatekeeper::infoReport(unsigned sequence, const std::vector<CallInfo>& calls, bool unsolicited) const {
  AsnValue irr = makeRas("infoRequestResponse", sequence);
  AsnValue& body = *rasBody(irr);
  setTerminalType(body.field("endpointType"), m_endpoint.GetTerminalType() == 70, m_endpoint.GetVendor());
  // Before a registration has given an identifier, a single space stands in, so that the field is
  // not empty.
  body.field("endpointIdentifier").setText(m_endpointIdentifier.empty() ? std::string(" ") : m_endpointIdentifier);
  setIpEndpoint(body.field("rasAddress"), m_rasAddress);
  setCommonAddresses(body.field("callSignalAddress"));
  if (!calls.empty()) {
    AsnValue& list = body.field("perCallInfo");
    for (const CallInfo& call : calls) {
      AsnValue& info = list.append();
      // The field holds 16 bits, so 0x12345 goes out as 0x2345. Admission and disengage use the
      // same mask, and admittedCall compares under it.
      info.field("callReferenceValue").setInteger(call.callReference & 0xFFFF);
      setGuid(info.field("conferenceID"), call.conferenceID);
      info.field("originator").setBoolean(!call.answering);
      info.field("callType").select("pointToPoint");
      info.field("bandWidth").setInteger(kCallBandwidth);
      info.field("callModel").select("direct");
      setGuid(info.field("callIdentifier").field("guid"), call.callIdentifier);
    }
  }
  body.field("needResponse").setBoolean(false);
  body.field("unsolicited").setBoolean(unsolicited);
  return irr;
}

// ----- Admission and disengage.

H323Gatekeeper::Admission H323Gatekeeper::AdmissionRequest(const CallInfo& call) {
  AsnValue arq = makeRas("admissionRequest", m_channel.nextSequenceNumber());
  AsnValue& body = *rasBody(arq);
  addTokens(body);
  platform::SocketAddress gatekeeper;
  {
    std::lock_guard guard(m_mutex);
    gatekeeper = m_gatekeeperAddress;
    body.field("endpointIdentifier").setText(m_endpointIdentifier);
    if (!m_identifier.empty()) body.field("gatekeeperIdentifier").setText(m_identifier);
  }
  body.field("callType").select("pointToPoint");
  body.field("callModel").select("direct");
  if (!call.destinationAlias.empty()) setAlias(body.field("destinationInfo").append(), call.destinationAlias);
  if (call.destinationAddress) setIpEndpoint(body.field("destCallSignalAddress"), *call.destinationAddress);
  // The list is made even when the call has no source aliases, while the destination fields are
  // added only when there is something to put in them.
  AsnValue& sources = body.field("srcInfo");
  for (const std::string& alias : call.sourceAliases) setAlias(sources.append(), alias);
  if (call.sourceAddress) setIpEndpoint(body.field("srcCallSignalAddress"), *call.sourceAddress);
  body.field("bandWidth").setInteger(kCallBandwidth);
  body.field("callReferenceValue").setInteger(call.callReference & 0xFFFF);
  setGuid(body.field("conferenceID"), call.conferenceID);
  body.field("activeMC").setBoolean(false);
  body.field("answerCall").setBoolean(call.answering);
  body.field("canMapAlias").setBoolean(true);
  setGuid(body.field("callIdentifier").field("guid"), call.callIdentifier);

  // Starts as not admitted with EndedByGatekeeper. No answer, a cleared call, an unexpected answer
  // and most rejections return just that.
  Admission result;
  // The flag is watched during the wait, so it must outlive this call. Setting it and then calling
  // WakeAdmissions ends the wait early.
  const auto answer = m_channel.request(std::move(arq), gatekeeper, m_timing, {.abandoned = call.abandoned});
  if (!answer) {
    CTRACE(2, "RAS\tNo answer to the admission of call {} from {}", call.callReference, gatekeeper.text());
    return result;
  }
  if (const AsnValue* reject = answer->alternative("admissionReject")) {
    const AsnValue& reason = *reject->find("rejectReason");
    CTRACE(2, "RAS\tGatekeeper refused call {}: {}", call.callReference, reason.choiceName());
    if (reason.is("calledPartyNotRegistered")) result.reason = EndedByNoUser;
    reportCredit(reject->find("serviceControl"));
    return result;
  }
  const AsnValue* confirm = answer->alternative("admissionConfirm");
  if (!confirm) {
    CTRACE(2, "RAS\tGatekeeper answered the admission of call {} with {}", call.callReference, answer->choiceName());
    return result;
  }
  result.admitted = true;
  // Empty when the confirmed address is not an IP address; the call is admitted all the same.
  result.destination = ipEndpoint(*confirm->find("destCallSignalAddress"));
  AdmittedCall admitted{call};
  // The stored copy stays until the call is disengaged and may outlive the caller's flag, so the
  // pointer is dropped.
  admitted.call.abandoned = nullptr;
  if (const AsnValue* frequency = confirm->find("irrFrequency")) {
    admitted.reportEvery = std::chrono::seconds(frequency->integer());
    admitted.nextReport = m_keepAliveCondition.clock().now() + *admitted.reportEvery;
  }
  // Read before the move below, after which admitted should no longer be relied on.
  const bool reported = admitted.reportEvery.has_value();
  {
    std::lock_guard guard(m_mutex);
    m_admitted.push_back(std::move(admitted));
  }
  if (reported) {
    // The call is already in m_admitted when the thread wakes, so its new deadline includes the
    // first report. Without the wake-up it would sleep until the deadline it had before.
    std::lock_guard guard(m_keepAliveCondition.mutex());
    m_reportsChanged = true;
    m_keepAliveCondition.notifyAll();
  }
  reportCredit(confirm->find("serviceControl"));
  return result;
}

void H323Gatekeeper::DisengageRequest(const CallInfo& call, bool answered) {
  AsnValue drq = makeRas("disengageRequest", m_channel.nextSequenceNumber());
  AsnValue& body = *rasBody(drq);
  addTokens(body);
  platform::SocketAddress gatekeeper;
  {
    std::lock_guard guard(m_mutex);
    // Removed before the request is sent, so no later report names the ended call, whether or not
    // the gatekeeper answers. Calls are matched by token.
    std::erase_if(m_admitted, [&](const AdmittedCall& admitted) { return admitted.call.token == call.token; });
    gatekeeper = m_gatekeeperAddress;
    body.field("endpointIdentifier").setText(m_endpointIdentifier);
    if (!m_identifier.empty()) body.field("gatekeeperIdentifier").setText(m_identifier);
  }
  setGuid(body.field("conferenceID"), call.conferenceID);
  body.field("callReferenceValue").setInteger(call.callReference & 0xFFFF);
  body.field("disengageReason").select("normalDrop");
  setGuid(body.field("callIdentifier").field("guid"), call.callIdentifier);
  body.field("answeredCall").setBoolean(answered);
  const auto answer = m_channel.request(std::move(drq), gatekeeper, m_timing);
  CTRACE(answer ? 4 : 2, "RAS\tDisengage of call {}: {}", call.callReference, answer ? answer->choiceName() : "no answer");
}

// ----- The gatekeeper's requests.

void H323Gatekeeper::reportCredit(const AsnValue* serviceControl) {
  // Takes no lock, and its callers have released m_mutex, so the endpoint may ask for GetName or
  // similar from the callback.
  for (const CreditNotice& notice : creditNotices(serviceControl))
    m_endpoint.OnCallCreditServiceControl(notice.amount, notice.debit);
}

void H323Gatekeeper::onIndication(const AsnValue& message, const platform::SocketAddress& from) {
  {
    std::lock_guard guard(m_mutex);
    // Anything from another address is dropped before it can change state or get a reply. The
    // comparison takes in whatever Discover stored, so a message from elsewhere cannot end the
    // registration or clear a call.
    if (from != m_gatekeeperAddress) {
      CTRACE(2, "RAS\t{} from {}, which is not our gatekeeper: ignored", message.choiceName(), from.text());
      return;
    }
  }
  // A reply repeats the number of its request so that the gatekeeper can pair them; 1 is used when
  // the message has none.
  const unsigned sequence = rasSequenceNumber(message).value_or(1);
  if (const AsnValue* sci = message.alternative("serviceControlIndication")) {
    reportCredit(sci->find("serviceControl"));
    AsnValue scr = makeRas("serviceControlResponse", sequence);
    rasBody(scr)->field("result").select("started");
    m_channel.send(std::move(scr), from);
  } else if (message.is("unregistrationRequest")) {
    CTRACE(2, "RAS\tThe gatekeeper ended our registration");
    {
      // The count and the state change together under m_mutex, because attemptRegistration
      // compares the count and marks success under the same lock.
      std::lock_guard guard(m_mutex);
      ++m_endedByGatekeeper;
      m_registered = false;
      m_failReason = UnregisteredByGatekeeper;
    }
    m_channel.send(makeRas("unregistrationConfirm", sequence), from);
    // Comes after the confirm is sent, so the gatekeeper's request is answered before the new
    // registration is asked for.
    registerAgain();
  } else if (const AsnValue* drq = message.alternative("disengageRequest")) {
    clearCallByGatekeeper(*drq);
    m_channel.send(makeRas("disengageConfirm", sequence), from);
  } else if (message.is("infoRequest")) {
    // Held through the send, since infoReport reads the identifiers and addresses it guards. The
    // answer lists all admitted calls, including those without periodic reports, and leaves their
    // report times alone.
    std::lock_guard guard(m_mutex);
    std::vector<CallInfo> calls;
    for (const AdmittedCall& admitted : m_admitted) calls.push_back(admitted.call);
    m_channel.send(infoReport(sequence, calls, false), from);
  } else {
    CTRACE(3, "RAS\t{} from the gatekeeper is not handled", message.choiceName());
  }
}

// The pointer leads into m_admitted, so it is good only while m_mutex stays held. Call reference
// and conference must both be present and match.
const H323Gatekeeper::CallInfo* H323Gatekeeper::admittedCall(const AsnValue& request) const {
  const AsnValue* reference = request.find("callReferenceValue");
  const AsnValue* conferenceField = request.find("conferenceID");
  const auto conference = conferenceField ? guidOf(*conferenceField) : std::nullopt;
  const AsnValue* identifier = request.find("callIdentifier");
  const AsnValue* guidField = identifier ? identifier->find("guid") : nullptr;
  const auto guid = guidField ? guidOf(*guidField) : std::nullopt;
  for (const AdmittedCall& admitted : m_admitted) {
    const CallInfo& call = admitted.call;
    // A stored reference of 0x12345 matches 0x2345 in the request. A missing call identifier is
    // accepted, but one that is present without a readable GUID matches no call.
    if (reference && (call.callReference & 0xFFFF) == static_cast<unsigned>(reference->integer()) && conference &&
        call.conferenceID == *conference && (!identifier || (guid && call.callIdentifier == *guid)))
      return &call;
  }
  return nullptr;
}

void H323Gatekeeper::clearCallByGatekeeper(const AsnValue& request) {
  std::string token;
  {
    std::lock_guard guard(m_mutex);
    // The token is copied because the pointer may dangle once the lock is gone. ClearCall then
    // runs unlocked, so the endpoint can come back into methods such as DisengageRequest, which
    // take m_mutex and remove the entry.
    if (const CallInfo* call = admittedCall(request)) token = call->token;
  }
  // An empty token marks that no call matched, so admitted calls need a non-empty token to be
  // cleared this way. onIndication confirms the request in either case.
  if (token.empty()) {
    CTRACE(2, "RAS\tThe gatekeeper asks to end a call we do not have");
    return;
  }
  CTRACE(2, "RAS\tThe gatekeeper ends call {}", token);
  m_endpoint.ClearCall(token, EndedByGatekeeper);
}

}  // namespace h323
