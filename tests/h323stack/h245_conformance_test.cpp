// H.245 and clearing as other endpoints see them: a far end made by hand sends what our own endpoint would
// not (parallel H.245 in the Setup, unknown requests, channels for codecs we do not offer, its own
// fast-start channel numbers, a stranger on the H.245 port) and reads what we answer.
#include "call_fixture.h"
#include "raw_peer.h"
#include "service_clock.h"

#include "h323stack/h245_codec.h"
#include "h323stack/h245_types.h"
#include "h323stack/per_codec.h"
#include "h323stack/signal_tap.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace h323test {
namespace {

using h323::H245Message;
using h323::Q931;
using K = H245Message::Kind;

// The kind is captured by value, so the predicate can outlive this call. Octets that do not decode
// leave `message` empty and count as no match, not as a failure of the test.
std::function<bool(const h323::Octets&)> isKind(K kind) {
  return [kind](const h323::Octets& encoded) {
    std::string error;
    auto message = h323::decodeH245(encoded, error);
    return message && message->kind == kind;
  };
}

h323::Octets encoded(const H245Message& message) { return h323::encodeH245(message); }

/// A caller made by hand that tunnels H.245, against our endpoint `b`.
class HandMadeCallerTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(peer.connect(port)); }
  h323::SignalPdu setup() {
    auto pdu = h323::SignalPdu::build(Q931::MsgType::Setup, 7, false);
    // The Setup has to say that the caller tunnels, since the tests built on it exchange their
    // H.245 inside signalling messages and open no second connection.
    pdu.uuPdu().field("h245Tunnelling").setBoolean(true);
    return pdu;
  }
  /// Sends a Setup and reads up to the Connect.
  void call(h323::SignalPdu pdu) {
    m_setup = pdu;
    // A failed ASSERT in a helper returns from the helper alone. Tests therefore wrap call() in
    // ASSERT_NO_FATAL_FAILURE, or they would go on without a connected call.
    ASSERT_TRUE(peer.send(pdu));
    ASSERT_TRUE(peer.readUntil(Q931::MsgType::Connect));
  }
  /// Sends `message` tunnelled in a Facility of the call.
  void sendTunnelled(const h323::Octets& message) {
    // The same 7 and the same direction flag as in setup() keep this Facility within the call that
    // the Setup began.
    auto facility = h323::SignalPdu::build(Q931::MsgType::Facility, 7, false);
    facility.body().field("reason").select("undefinedReason");
    facility.uuPdu().field("h323-message-body").select("empty");
    RawPeer::tunnel(facility, message);
    ASSERT_TRUE(peer.send(facility));
  }

  TestEndPoint b{"bob"};
  // Members are initialised in declaration order, so `b` exists when listen() runs and the port is
  // known before SetUp() connects to it. On teardown the order reverses and the peer goes before
  // the endpoint.
  uint16_t port = b.listen();
  RawPeer peer;
  h323::SignalPdu m_setup;
};

TEST_F(HandMadeCallerTest, ParallelH245ControlInTheSetupIsReadAndAnswered) {
  auto pdu = setup();
  H245Message tcs = H245Message::make(K::TerminalCapabilitySet);
  tcs.sequenceNumber = 5;
  tcs.audioCapabilities = {{h323::AudioCodec::G711Alaw64k, 20}};
  // Each element of this list is one complete encoded H.245 message, here a capability set. The
  // test sends the Setup itself, not through call(), so that nothing is read from the endpoint
  // before it looks for the ack.
  pdu.body().field("parallelH245Control").append().setOctets(encoded(tcs));
  ASSERT_TRUE(peer.send(pdu));
  EXPECT_TRUE(peer.readTunnelled(isKind(K::TerminalCapabilitySetAck)));
}

TEST_F(HandMadeCallerTest, AnUnknownRequestIsAnsweredWithFunctionNotUnderstood) {
  ASSERT_NO_FATAL_FAILURE(call(setup()));
  // The request is built straight from the ASN.1 type and the answer is read the same way, without
  // going through H245Message.
  h323::AsnValue request(h323::h245::MultimediaSystemControlMessage);
  request.select("request").select("maintenanceLoopRequest").field("type").select("systemLoop");
  h323::Octets bytes;
  ASSERT_TRUE(h323::perEncode(request, bytes));
  sendTunnelled(bytes);
  EXPECT_TRUE(peer.readTunnelled([](const h323::Octets& encoded) {
    h323::AsnValue root;
    // The order of the conditions matters: chosen() is only followed once the octets have decoded
    // and the root is known to be an indication.
    return h323::perDecode(h323::h245::MultimediaSystemControlMessage, encoded, root) && root.is("indication") &&
           root.chosen()->is("functionNotUnderstood");
  }));
}

TEST_F(HandMadeCallerTest, ChannelsForCodecsWeDoNotOfferAreRefusedWithTheirCause) {
  b.withMedia = true;
  // Limiting the endpoint to A-law before the call starts is what makes the mu-law channel below
  // one to refuse and the A-law channel one to accept.
  b.SetAudioCapabilities({{h323::AudioCodec::G711Alaw64k, 20}});
  ASSERT_NO_FATAL_FAILURE(call(setup()));
  H245Message olc = H245Message::make(K::OpenLogicalChannel);
  olc.channel = {11, false, {h323::AudioCodec::G711Ulaw64k, 20}, 1, std::nullopt, h323::TransportAddress{0x7F000001, 5001}};
  sendTunnelled(encoded(olc));
  auto reject = peer.readTunnelled(isKind(K::OpenLogicalChannelReject));
  ASSERT_TRUE(reject);
  std::string error;
  // The decoded message is used without a check because isKind() has already decoded these same
  // octets successfully.
  EXPECT_EQ(h323::decodeH245(*reject, error)->rejectCause, H245Message::RejectCause::DataTypeNotSupported);

  // The second opening differs in its number and codec alone. Its ack shows that the codec caused
  // the refusal, and that a refused channel leaves the call able to open another.
  olc.channel.number = 12;
  olc.channel.capability.codec = h323::AudioCodec::G711Alaw64k;
  sendTunnelled(encoded(olc));
  EXPECT_TRUE(peer.readTunnelled(isKind(K::OpenLogicalChannelAck)));
}

TEST_F(HandMadeCallerTest, OneReceivedChannelPerCallInTheAudioSessionWhateverSessionTheFarEndNames) {
  b.withMedia = true;
  ASSERT_NO_FATAL_FAILURE(call(setup()));
  H245Message olc = H245Message::make(K::OpenLogicalChannel);
  // The far end names session 5, yet the channel must be found under the endpoint's own audio
  // session, as looked up below.
  olc.channel = {11, false, {h323::AudioCodec::G711Alaw64k, 20}, 5, std::nullopt, h323::TransportAddress{0x7F000001, 5001}};
  sendTunnelled(encoded(olc));
  ASSERT_TRUE(peer.readTunnelled(isKind(K::OpenLogicalChannelAck)));
  {
    // The locked connection is let go at the end of this block, before the loop waits for answers
    // that the endpoint must produce for the same call.
    auto call = b.FindConnectionWithLock(b.incomingToken());
    ASSERT_TRUE(call);
    EXPECT_TRUE(call->FindChannel(h323::kAudioSession, true));
  }
  // Channel 12 names session 1 and channel 13 names session 6. Both numbers are new, so the
  // refusals come from the receive channel already open and not from a repeated number.
  for (const uint8_t session : {uint8_t{1}, uint8_t{6}}) {
    olc.channel.number = static_cast<uint16_t>(olc.channel.number + 1);
    olc.channel.sessionID = session;
    sendTunnelled(encoded(olc));
    EXPECT_TRUE(peer.readTunnelled(isKind(K::OpenLogicalChannelReject)))
        << "a further channel in session " << int{session};
  }
}

TEST_F(HandMadeCallerTest, AnOpeningTheFarEndLeavesUnansweredIsWithdrawnAndEndsTheCallAtItsBound) {
  TestClock clock;
  // The clock and the timeout are set before the call starts, so the opening's deadline is
  // reckoned on the test clock and no real nine seconds pass.
  b.SetServiceClock(clock.function());
  b.SetLogicalChannelTimeout(9s);
  b.withMedia = true;
  ASSERT_NO_FATAL_FAILURE(call(setup()));
  H245Message tcs = H245Message::make(K::TerminalCapabilitySet);
  tcs.sequenceNumber = 1;
  tcs.audioCapabilities = {{h323::AudioCodec::G711Alaw64k, 20}};
  sendTunnelled(encoded(tcs));
  // An ack has to repeat the sequence number of the set it answers. The peer writes 1 without
  // reading the endpoint's set first, so the test relies on that set being numbered 1.
  H245Message tcsAck = H245Message::make(K::TerminalCapabilitySetAck);
  tcsAck.sequenceNumber = 1;
  sendTunnelled(encoded(tcsAck));
  // With this the peer has played its part in both opening procedures, the capability exchange and
  // the master/slave determination, and the endpoint can go on to open its channel.
  H245Message msdAck = H245Message::make(K::MasterSlaveDeterminationAck);
  msdAck.decisionMaster = true;
  sendTunnelled(encoded(msdAck));
  // The opening is read but deliberately not answered. Its number is kept so that the later
  // withdrawal can be matched to it.
  auto olc = peer.readTunnelled(isKind(K::OpenLogicalChannel));
  ASSERT_TRUE(olc);
  std::string error;
  const unsigned number = h323::decodeH245(*olc, error)->channel.number;
  const auto opened = clock.now();
  {
    auto call = b.FindConnectionWithLock(b.incomingToken());
    ASSERT_TRUE(call);
    // The bound is exact: at 8.999 s the channel still counts, at 9.000 s it is gone. The timers
    // are run by hand, so the result does not depend on when a background thread wakes.
    clock.set(opened + 9s - 1ms);
    call->RunDueTimers();
    EXPECT_EQ(call->GetLogicalChannelCount(), 1u);
    clock.set(opened + 9s);
    call->RunDueTimers();
    EXPECT_EQ(call->GetLogicalChannelCount(), 0u);
  }
  // The withdrawal may travel in the Release Complete itself.
  std::optional<h323::Octets> close;
  bool released = false;
  // Reading stops at the Release Complete or when read() yields nothing more. Tunnelled messages
  // are looked at before the type of their carrier, because a test for the release first would
  // miss a withdrawal inside it.
  while (auto pdu = peer.read()) {
    for (const h323::Octets& encoded : h323::tunnelledControl(*pdu))
      if (isKind(K::CloseLogicalChannel)(encoded)) close = encoded;
    // The assignment inside the condition is intended: `released` stays false when reading ends
    // without a Release Complete, and the check below then fails.
    if ((released = pdu->q931().type() == Q931::MsgType::ReleaseComplete)) break;
  }
  ASSERT_TRUE(close);
  EXPECT_EQ(h323::decodeH245(*close, error)->channel.number, number);
  EXPECT_TRUE(released) << "a call without media ends";
  EXPECT_TRUE(b.log.waitFor("OnConnectionCleared"));
  EXPECT_EQ(b.endReason(b.incomingToken()), h323::EndedByCapabilityExchange);
}

/// Our endpoint `a` calling a callee made by hand, which has read the Setup.
class HandMadeCallee : public ::testing::Test {
protected:
  void call() {
    // MakeCall() has to return without waiting for the far end, since this same thread then
    // accepts the connection and reads the Setup.
    ASSERT_TRUE(a.MakeCall("1234@127.0.0.1:" + std::to_string(peer.port()), token));
    ASSERT_TRUE(peer.accept());
    setup = peer.readUntil(Q931::MsgType::Setup);
    ASSERT_TRUE(setup);
  }

  TestEndPoint a{"alice"};
  RawPeer peer;
  std::string token;
  std::optional<h323::SignalPdu> setup;
};

TEST_F(HandMadeCallee, FastStartAnswersUnderTheCalleesOwnNumbersArePaired) {
  a.withMedia = true;
  a.DisableH245Tunneling(true);
  ASSERT_NO_FATAL_FAILURE(call());
  auto connect = RawPeer::reply(*setup, Q931::MsgType::Connect);
  bool answeredReceive = false;
  bool answeredTransmit = false;
  // The Setup may propose several channels in each direction. The callee takes the first of each
  // and skips the rest, as a real answer picks one codec per direction.
  for (const h323::AsnValue& element : setup->body("setup")->find("fastStart")->elements()) {
    std::string error;
    auto proposal = h323::decodeFastStartChannel(element.octets(), error);
    ASSERT_TRUE(proposal) << error;
    // The reference selects the flag for this proposal's direction, seen from the caller: a
    // reverse channel is one on which the caller receives.
    bool& answered = proposal->reverse ? answeredReceive : answeredTransmit;
    if (answered) continue;
    answered = true;
    h323::LogicalChannelParameters answer = *proposal;
    // Proposal 1, for example, is answered as 101. The caller therefore cannot pair an answer with
    // its proposal by channel number.
    answer.number = static_cast<uint16_t>(proposal->number + 100);  // a number of the callee's own
    if (!answer.reverse) answer.mediaChannel = h323::TransportAddress{0x7F000001, 6000};
    connect.body().field("fastStart").append().setOctets(h323::encodeFastStartChannel(answer));
  }
  ASSERT_TRUE(peer.send(connect));
  ASSERT_TRUE(a.log.waitFor("OnConnectionEstablished"));
  auto call = a.FindConnectionWithLock(token);
  ASSERT_TRUE(call);
  EXPECT_TRUE(call->IsFastStartActive());
  EXPECT_TRUE(call->FindChannel(1, true));
  EXPECT_TRUE(call->FindChannel(1, false));
  // Two starts, one for each direction, show that the proposals left unanswered started nothing.
  EXPECT_EQ(static_cast<TestConnection&>(*call).startedChannels, 2);
}

TEST_F(HandMadeCallee, ClearingEndsTheSessionGracefully) {
  ASSERT_NO_FATAL_FAILURE(call());
  ASSERT_TRUE(peer.send(RawPeer::reply(*setup, Q931::MsgType::Connect)));
  ASSERT_TRUE(a.log.waitFor("OnReceivedSignalConnect"));
  // The clearing must not wait here: it completes only after the peer, driven by this same thread,
  // has sent its Release Complete further down.
  a.ClearCall(token);
  ASSERT_TRUE(peer.readUntil(Q931::MsgType::ReleaseComplete));
  // An empty read alone could mean an error as well as an end of stream, so the byte count is
  // checked next: 0 is an orderly end, a reset would give a negative value.
  EXPECT_FALSE(peer.read());
  EXPECT_EQ(peer.lastRead(), 0);  // the caller ended its direction, it did not reset the connection
  EXPECT_FALSE(a.log.contains("OnConnectionCleared"));  // and it still reads what the callee has to say
  ASSERT_TRUE(peer.send(RawPeer::reply(*setup, Q931::MsgType::ReleaseComplete)));
  peer.socket().close();
  EXPECT_TRUE(a.log.waitFor("OnConnectionCleared"));
}

/// A socket bound to `from` and connected to `to`.
platform::TcpSocket connectFrom(uint32_t from, const h323::TransportAddress& to) {
  int error = 0;
  auto socket = platform::TcpSocket::startConnectFrom(from, {to.ip, to.port}, error);
  pollfd ready{socket.fd(), POLLOUT, 0};
  // The connect is only started above. Poll waits up to 5000 ms for the socket to become writable,
  // which also happens when a connect fails, so finishConnect() has to fetch the outcome. On
  // failure a default socket is returned, which callers recognise with isOpen().
  if (!socket.isOpen() || ::poll(&ready, 1, 5000) != 1 || socket.finishConnect() != 0) return {};
  return socket;
}

TEST(HandMadeCaller, TheSeparateH245ChannelMayComeFromAnotherAddressOfTheCaller) {
  TestEndPoint b{"bob"};
  b.DisableH245Tunneling(true);
  RawPeer peer;
  ASSERT_TRUE(peer.connect(b.listen()));
  // This Setup does not announce tunnelling and the endpoint has it switched off, so the Connect
  // has to carry an address for a separate H.245 connection.
  ASSERT_TRUE(peer.send(h323::SignalPdu::build(Q931::MsgType::Setup, 9, false)));
  auto connect = peer.readUntil(Q931::MsgType::Connect);
  ASSERT_TRUE(connect);
  const auto h245 = h323::transportField(*connect, "h245Address");
  ASSERT_TRUE(h245);
  // The caller's signalling came from 127.0.0.1, its H.245 comes from 127.0.0.2.
  auto channel = connectFrom(0x7F000002, *h245);
  ASSERT_TRUE(channel.isOpen());
  std::array<uint8_t, 64> buffer;
  EXPECT_GT(channel.readSome(buffer), 0);  // our capability set
  EXPECT_FALSE(b.log.contains("OnConnectionCleared"));
}

TEST(HandMadeCaller, OurH245ConnectionLeavesFromTheSignallingAddress) {
  TestEndPoint b{"bob"};
  b.DisableH245Tunneling(true);
  ASSERT_TRUE(b.StartListener("ip$127.0.0.2:0"));
  const std::string listener = b.GetListenerAddresses().back();
  const auto port = static_cast<uint16_t>(std::stoi(listener.substr(listener.rfind(':') + 1)));
  RawPeer peer;
  int error = 0;
  peer.socket() = platform::TcpSocket::connect({0x7F000002, port}, std::chrono::seconds(2), error);
  ASSERT_TRUE(peer.socket().isOpen());
  ASSERT_TRUE(peer.send(h323::SignalPdu::build(Q931::MsgType::Setup, 9, false)));
  ASSERT_TRUE(peer.readUntil(Q931::MsgType::Connect));
  // The caller asks to start H.245 on its own address instead; our endpoint connects there.
  platform::TcpListener h245 = platform::TcpListener::listen({0x7F000001, 0}, error);
  ASSERT_TRUE(h245.isOpen());
  auto facility = h323::SignalPdu::build(Q931::MsgType::Facility, 9, false);
  facility.body().field("reason").select("startH245");
  h323::setTransportValue(facility.body().field("h245Address"), {0x7F000001, h245.localAddress()->port});
  ASSERT_TRUE(peer.send(facility));
  platform::TcpSocket accepted;
  // accept() is tried repeatedly until it yields an open socket. The lambda assigns to the outer
  // variable, so the accepted connection stays open for the check below.
  ASSERT_TRUE(waitUntil([&] { return (accepted = h245.accept()).isOpen(); }));
  EXPECT_EQ(accepted.remoteAddress()->ip, 0x7F000002u) << accepted.remoteAddress()->text();
}

/// Every H.225.0 message an endpoint sends, with the H.245 it tunnels, in order.
class SentMessages : public h323::SignalTap {
public:
  explicit SentMessages(uint16_t toPort) : m_toPort(toPort) {}
  void onTcpData(const platform::SocketAddress&, const platform::SocketAddress& to, std::span<const uint8_t> bytes) override {
    // Filtering on the destination port keeps one direction of the call; what the callee sends
    // back goes to another port and is dropped.
    if (to.port != m_toPort) return;
    std::lock_guard guard(m_mutex);
    m_stream.feed(bytes);
    // TCP keeps no message borders: one chunk can hold part of a message or several. The
    // reassembler keeps the remainder between calls, and the loop takes out each message that is
    // complete.
    while (auto payload = m_stream.next()) {
      h323::SignalPdu pdu;
      if (!h323::SignalPdu::decode(*payload, pdu)) continue;
      for (const h323::Octets& encoded : h323::tunnelledControl(pdu)) {
        std::string error;
        if (auto message = h323::decodeH245(encoded, error)) m_sequence.push_back(message->kindName());
      }
      // The carrier is noted after the H.245 inside it. A Release Complete that tunnels an
      // EndSessionCommand gives "EndSessionCommand", "Release Complete".
      m_sequence.push_back(std::string(pdu.q931().typeName()));
    }
  }
  std::vector<std::string> sequence() const {
    // The copy is made under the lock because the tap may be adding entries from another thread
    // while the test reads.
    std::lock_guard guard(m_mutex);
    return m_sequence;
  }

private:
  uint16_t m_toPort;
  mutable std::mutex m_mutex;
  h323::TpktReassembler m_stream;
  std::vector<std::string> m_sequence;
};

TEST(ClearingOrder, ChannelsThenSessionThenCall) {
  TestEndPoint a{"alice"};
  TestEndPoint b{"bob"};
  a.withMedia = b.withMedia = true;
  // Without fast start the channels are opened by H.245 messages after the call is set up.
  a.DisableFastStart(true);
  const uint16_t port = b.listen();
  SentMessages sent(port);
  a.SetSignalTap(&sent);
  std::string token;
  ASSERT_TRUE(a.MakeCall("1234@127.0.0.1:" + std::to_string(port), token));
  // Both directions must be open and started before clearing, or there might be no channel to
  // close. The lock is dropped between attempts so that the endpoint can make progress.
  ASSERT_TRUE(waitUntil([&] {
    auto call = a.FindConnectionWithLock(token);
    return call && call->GetLogicalChannelCount() == 2 && static_cast<TestConnection&>(*call).startedChannels == 2;
  }));
  // The synchronous form returns after the call is gone, so the recorded sequence is complete when
  // it is copied.
  ASSERT_TRUE(a.ClearCallSynchronous(token));
  const auto sequence = sent.sequence();
  // This has to be an ASSERT: with fewer than three entries, end() - 3 below would point before
  // the start of the vector.
  ASSERT_GE(sequence.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(sequence.end() - 3, sequence.end()),
            (std::vector<std::string>{"CloseLogicalChannel", "EndSessionCommand", "Release Complete"}));
}

}  // namespace
}  // namespace h323test
