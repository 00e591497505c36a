// Test helper: a small gatekeeper on a UDP socket, built on the stack's RAS codec. It confirms discovery,
// registers endpoints (or rejects them with a chosen reason), admits calls between its registered aliases,
// confirms disengage and unregistration, can stay silent, and sends service-control indications. It keeps
// every message it received, in order, for the tests to read.
//
// Given a password, it checks the MD5 password hash token of every registration, admission, disengage and
// unregistration request the way gatekeepers in use do, by its own reckoning rather than the stack's: the
// ClearToken it hashes holds the password and the alias each with a NUL character appended. A request
// without that token, or whose digest differs, is refused with securityDenial.
#pragma once

#include "h323stack/h225_fields.h"
#include "h323stack/h235_types.h"
#include "h323stack/password_tokens.h"
#include "h323stack/per_codec.h"
#include "h323stack/ras_pdu.h"
#include "platform/tcp_socket.h"
#include "platform/udp_socket.h"
#include "support/wait_until.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace h323::test {

class TestGatekeeper {
public:
  struct Options {
    std::string identifier = "TestGK";
    /// Answer nothing at all, or nothing to registration requests.
    bool silent = false;
    bool silentToRegistration = false;
    /// Answer no admission request, or answer each with a RequestInProgress of this delay (ms).
    bool silentToAdmission = false;
    std::optional<unsigned> admissionProgress;
    /// The interval of information reports an admission confirm asks for, in seconds.
    std::optional<unsigned> irrFrequency;
    /// Refuse requests (securityDenial) whose password hash token does not hold this password.
    std::string password;
    /// Reject full registrations with the alternative of RegistrationRejectReason at this index.
    std::optional<size_t> rejectReason;
    /// Reject lightweight registrations with fullRegistrationRequired.
    bool requireFullRegistration = false;
    std::optional<unsigned> timeToLive = 60;
    /// A call-credit notice in every confirm of a full registration.
    std::optional<CreditNotice> registrationCredit;
    /// Discovery: a group to join on the interface with address `multicastInterface`, which is also the
    /// address the gatekeeper gives for itself when its socket is bound to any address.
    std::string multicastGroup;
    std::string multicastInterface;
  };
  struct Received {
    std::string kind;
    AsnValue message;
    platform::SocketAddress from;
  };

  explicit TestGatekeeper(Options options, const std::string& local = "127.0.0.1:0") : m_options(std::move(options)) {
    std::string error;
    if (!m_socket.open(*platform::SocketAddress::parse(local), error)) throw std::runtime_error(error);
    if (!m_options.multicastGroup.empty()) {
      ip_mreq membership{};
      inet_pton(AF_INET, m_options.multicastGroup.c_str(), &membership.imr_multiaddr);
      inet_pton(AF_INET, m_options.multicastInterface.c_str(), &membership.imr_interface);
      if (::setsockopt(m_socket.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0)
        throw std::runtime_error("cannot join the discovery group");
    }
    m_thread = std::thread([this] { run(); });
  }
  ~TestGatekeeper() {
    m_stop = true;
    m_wake.signal();
    m_thread.join();
  }

  platform::SocketAddress address() const { return m_socket.localEndpoint(); }
  std::string addressText() const { return address().text(); }

  std::vector<Received> received() const {
    std::lock_guard guard(m_mutex);
    return m_received;
  }
  /// The kinds of message received, in order.
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const Received& r : received()) out.push_back(r.kind);
    return out;
  }
  /// The kinds of request refused for their password hash token, in order.
  std::vector<std::string> denied() const {
    std::lock_guard guard(m_mutex);
    return m_denied;
  }
  size_t count(const std::string& kind) const {
    size_t n = 0;
    for (const Received& r : received()) n += r.kind == kind;
    return n;
  }
  /// The RAS address of the endpoint registered with `alias`.
  std::optional<platform::SocketAddress> rasAddressOf(const std::string& alias) const {
    std::lock_guard guard(m_mutex);
    auto it = m_registrations.find(alias);
    if (it == m_registrations.end()) return std::nullopt;
    return it->second.ras;
  }
  /// Sends a service-control indication with one call-credit notice.
  void sendCredit(const platform::SocketAddress& to, const std::string& amount, bool debit) {
    AsnValue sci = makeRas("serviceControlIndication", ++m_sequence);
    addCredit(rasBody(sci)->field("serviceControl"), {amount, debit});
    send(sci, to);
  }

  /// Sends a request of the gatekeeper's own: `kind` of RasMessage, completed by `fill`.
  template <class Fill>
  void sendRequest(const platform::SocketAddress& to, const std::string& kind, Fill fill) {
    reply(to, kind, ++m_sequence, fill);
  }
  /// Sends a message of `kind` with the sequence number given, completed by `fill`.
  template <class Fill>
  void reply(const platform::SocketAddress& to, const std::string& kind, unsigned sequence, Fill fill) {
    AsnValue message = makeRas(kind, sequence);
    fill(*rasBody(message));
    send(message, to);
  }
  /// The last message of `kind` received (throws when there was none).
  Received last(const std::string& kind) const {
    const auto all = received();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->kind == kind) return *it;
    throw std::logic_error("the test gatekeeper received no " + kind);
  }
  /// The datagrams read and dealt with (answered or not), and those sent: once handled() reaches a count,
  /// sent() counts every answer to the datagrams read so far.
  size_t handled() const { return m_handled; }
  size_t sent() const { return m_sent; }
  /// Sends an information request to `to` and waits until it is answered: everything `to` was sent before
  /// has then been handled by its reading thread.
  bool handledBy(const platform::SocketAddress& to) {
    const size_t before = count("infoRequestResponse");
    sendRequest(to, "infoRequest", [](AsnValue&) {});
    return testsupport::waitUntil([&] { return count("infoRequestResponse") > before; });
  }

private:
  struct Registration {
    platform::SocketAddress ras;
    std::optional<IpEndpoint> signal;
  };

  static void addCredit(AsnValue& serviceControl, const CreditNotice& notice) {
    AsnValue& session = serviceControl.append();
    session.field("sessionId").setInteger(1);
    session.field("reason").select("open");
    AsnValue& credit = session.field("contents").select("callCreditServiceControl");
    credit.field("amountString").setText(notice.amount);
    credit.field("billingMode").select(notice.debit ? "debit" : "credit");
  }

  static platform::SocketAddress toSocket(const IpEndpoint& e) {
    return {static_cast<uint32_t>(e.ip[0]) << 24 | static_cast<uint32_t>(e.ip[1]) << 16 |
                static_cast<uint32_t>(e.ip[2]) << 8 | e.ip[3],
            e.port};
  }
  IpEndpoint ownEndpoint() const {
    auto a = address();
    if (a.isAny()) a.ip = platform::SocketAddress::parse(m_options.multicastInterface)->ip;
    return {{static_cast<uint8_t>(a.ip >> 24), static_cast<uint8_t>(a.ip >> 16), static_cast<uint8_t>(a.ip >> 8),
             static_cast<uint8_t>(a.ip)},
            a.port};
  }

  void send(AsnValue message, const platform::SocketAddress& to) {
    std::vector<uint8_t> datagram;
    if (!encodeRas(message, datagram)) throw std::logic_error("test gatekeeper cannot encode its message");
    m_socket.sendTo(std::as_bytes(std::span(datagram)), to);
    ++m_sent;
  }

  void run() {
    std::vector<std::byte> buffer(8192);
    while (!m_stop) {
      std::array<pollfd, 2> fds{{{m_wake.fd(), POLLIN, 0}, {m_socket.fd(), POLLIN, 0}}};
      if (::poll(fds.data(), fds.size(), -1) <= 0 || m_stop) continue;
      platform::SocketAddress from;
      const long size = m_socket.receiveFrom(buffer, from, std::chrono::milliseconds(0));
      if (size <= 0) continue;
      handle({reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<size_t>(size)}, from);
      ++m_handled;
    }
  }

  void handle(std::span<const uint8_t> datagram, const platform::SocketAddress& from) {
    AsnValue message;
    if (!decodeRas(datagram, message)) return;
    {
      std::lock_guard guard(m_mutex);
      m_received.push_back({std::string(message.choiceName()), message, from});
    }
    if (!m_options.silent) answer(message, from);
  }

  void answer(const AsnValue& message, const platform::SocketAddress& from) {
    const unsigned sequence = rasSequenceNumber(message).value_or(1);
    const AsnValue& body = *rasBody(message);
    if (message.is("gatekeeperRequest")) {
      AsnValue gcf = makeRas("gatekeeperConfirm", sequence);
      rasBody(gcf)->field("gatekeeperIdentifier").setText(m_options.identifier);
      setIpEndpoint(rasBody(gcf)->field("rasAddress"), ownEndpoint());
      send(gcf, ipEndpoint(*body.find("rasAddress")) ? toSocket(*ipEndpoint(*body.find("rasAddress"))) : from);
    } else if (!m_options.password.empty() && isChecked(message) && !holdsPassword(body)) {
      {
        std::lock_guard guard(m_mutex);
        m_denied.emplace_back(message.choiceName());
      }
      const std::string kind(message.choiceName());
      reply(from, kind.substr(0, kind.find("Request")) + "Reject", sequence,
            [](AsnValue& reject) { reject.field("rejectReason").select("securityDenial"); });
    } else if (message.is("registrationRequest")) {
      answerRegistration(body, sequence, from);
    } else if (message.is("admissionRequest")) {
      answerAdmission(body, sequence, from);
    } else if (message.is("disengageRequest")) {
      send(makeRas("disengageConfirm", sequence), from);
    } else if (message.is("unregistrationRequest")) {
      send(makeRas("unregistrationConfirm", sequence), from);
    }
  }

  /// The requests whose password hash token is checked.
  static bool isChecked(const AsnValue& message) {
    for (const char* kind : {"registrationRequest", "admissionRequest", "disengageRequest", "unregistrationRequest"})
      if (message.is(kind)) return true;
    return false;
  }

  /// The digest a gatekeeper in use expects: the MD5 of the PER encoding of a ClearToken with the OID 0.0,
  /// the time stamp, and the password and the alias as BMP strings that each end in a NUL character.
  static Md5Digest expectedDigest(const std::string& alias, const std::string& password, uint32_t timeStamp) {
    AsnValue token(h235::ClearToken);
    token.field("tokenOID").setOidText("0.0");
    token.field("timeStamp").setInteger(timeStamp);
    token.field("password").setChars(utf8ToChars(password) + U'\0');
    token.field("generalID").setChars(utf8ToChars(alias) + U'\0');
    std::vector<uint8_t> encoded;
    if (!perEncode(token, encoded)) throw std::logic_error("test gatekeeper cannot encode the password token");
    Md5Digest digest{};
    unsigned size = 0;
    EVP_Digest(encoded.data(), encoded.size(), digest.data(), &size, EVP_md5(), nullptr);
    return digest;
  }

  /// Whether the request's password hash token was made with our password.
  bool holdsPassword(const AsnValue& request) const {
    const AsnValue* tokens = request.find("cryptoTokens");
    if (!tokens || tokens->size() != 1) return false;
    const AsnValue* hash = (*tokens)[0].alternative("cryptoEPPwdHash");
    const auto alias = hash ? aliasText(*hash->find("alias")) : std::nullopt;
    if (!alias) return false;
    const Md5Digest expected =
        expectedDigest(*alias, m_options.password, static_cast<uint32_t>(hash->find("timeStamp")->integer()));
    const AsnValue& bits = *hash->find("token")->find("hash");
    return bits.bitCount() == 128 && std::equal(expected.begin(), expected.end(), bits.octets().begin());
  }

  void answerRegistration(const AsnValue& rrq, unsigned sequence, const platform::SocketAddress& from) {
    if (m_options.silentToRegistration) return;
    const bool lightweight = rrq.find("keepAlive") && rrq.find("keepAlive")->boolean();
    if (lightweight && m_options.requireFullRegistration) {
      AsnValue rrj = makeRas("registrationReject", sequence);
      rasBody(rrj)->field("rejectReason").select("fullRegistrationRequired");
      send(rrj, from);
      return;
    }
    if (!lightweight && m_options.rejectReason) {
      AsnValue rrj = makeRas("registrationReject", sequence);
      AsnValue& reason = rasBody(rrj)->field("rejectReason").selectIndex(*m_options.rejectReason);
      if (reason.type()->kind == AsnKind::SequenceOf) setAlias(reason.append(), "taken");
      rasBody(rrj)->field("gatekeeperIdentifier").setText(m_options.identifier);
      send(rrj, from);
      return;
    }
    std::string endpointId = "ep" + std::to_string(from.port);
    if (!lightweight) {
      std::lock_guard guard(m_mutex);
      const AsnValue* signal = rrq.find("callSignalAddress");
      Registration registration{from, signal && signal->size() ? ipEndpoint((*signal)[0]) : std::nullopt};
      if (const AsnValue* aliases = rrq.find("terminalAlias"))
        for (const AsnValue& alias : aliases->elements())
          if (auto text = aliasText(alias)) m_registrations[*text] = registration;
    }
    AsnValue rcf = makeRas("registrationConfirm", sequence);
    AsnValue& body = *rasBody(rcf);
    if (const AsnValue* signal = rrq.find("callSignalAddress")) body.field("callSignalAddress") = *signal;
    body.field("gatekeeperIdentifier").setText(m_options.identifier);
    body.field("endpointIdentifier").setText(endpointId);
    if (m_options.timeToLive) body.field("timeToLive").setInteger(*m_options.timeToLive);
    if (!lightweight && m_options.registrationCredit) addCredit(body.field("serviceControl"), *m_options.registrationCredit);
    send(rcf, from);
  }

  void answerAdmission(const AsnValue& arq, unsigned sequence, const platform::SocketAddress& from) {
    if (m_options.silentToAdmission) return;
    if (m_options.admissionProgress) {
      reply(from, "requestInProgress", sequence, [&](AsnValue& rip) { rip.field("delay").setInteger(*m_options.admissionProgress); });
      return;
    }
    std::optional<IpEndpoint> destination;
    if (arq.find("answerCall")->boolean()) {
      destination = ownEndpoint();
    } else if (const AsnValue* info = arq.find("destinationInfo"); info && info->size()) {
      std::lock_guard guard(m_mutex);
      if (auto text = aliasText((*info)[0]); text && m_registrations.contains(*text))
        destination = m_registrations[*text].signal;
    }
    if (!destination) {
      AsnValue arj = makeRas("admissionReject", sequence);
      rasBody(arj)->field("rejectReason").select("calledPartyNotRegistered");
      send(arj, from);
      return;
    }
    AsnValue acf = makeRas("admissionConfirm", sequence);
    AsnValue& body = *rasBody(acf);
    body.field("bandWidth").setInteger(arq.find("bandWidth")->integer());
    body.field("callModel").select("direct");
    setIpEndpoint(body.field("destCallSignalAddress"), *destination);
    if (m_options.irrFrequency) body.field("irrFrequency").setInteger(*m_options.irrFrequency);
    send(acf, from);
  }

  Options m_options;
  platform::UdpSocket m_socket;
  platform::WakeEvent m_wake;
  std::atomic<bool> m_stop{false};
  std::atomic<unsigned> m_sequence{100};
  std::atomic<size_t> m_sent{0};
  std::atomic<size_t> m_handled{0};
  mutable std::mutex m_mutex;
  std::vector<Received> m_received;
  std::vector<std::string> m_denied;
  std::map<std::string, Registration> m_registrations;
  std::thread m_thread;
};

}  // namespace h323::test
