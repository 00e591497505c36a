// The parts of call signalling that need no network: party texts, end-reason mapping, master/slave
// determination and capability exchange, the H.245 message codec and the connection lock.
#include "h323stack/call_end_reason.h"
#include "h323stack/connection_lock.h"
#include "h323stack/h245_codec.h"
#include "h323stack/h245_control.h"
#include "h323stack/party_address.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace h323;

TEST(PartyAddress, ParsesAliasHostAndPort) {
  struct Case {
    const char* text;
    bool valid;
    const char* alias;
    const char* host;
    uint16_t port;
  };
  const Case cases[] = {
      {"1234@127.0.0.1:1721", true, "1234", "127.0.0.1", 1721},
      {"127.0.0.1", true, "", "127.0.0.1", 1720},
      {"ip$127.0.0.1:1722", true, "", "127.0.0.1", 1722},
      {"11*radio control#st1@ip$10.0.0.5", true, "11*radio control#st1", "10.0.0.5", 1720},
      {"a@b@10.0.0.6:5", true, "a@b", "10.0.0.6", 5},
      {"1234@", false, "", "", 0},
      {"*", false, "", "", 0},
      {"tcp$10.0.0.1:1720", false, "", "", 0},
      {"10.0.0.1:0", false, "", "", 0},
      {"10.0.0.1:70000", false, "", "", 0},
      {"10.0.0.1:", false, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto party = PartyAddress::parse(c.text);
    ASSERT_EQ(party.has_value(), c.valid);
    // A refused text leaves the optional empty, so the checks below must not dereference it.
    if (!c.valid) continue;
    EXPECT_EQ(party->alias, c.alias);
    EXPECT_EQ(party->host, c.host);
    EXPECT_EQ(party->port, c.port);
    EXPECT_TRUE(party->address.has_value());
  }
  // A host name is valid party text, but it is no numeric address: parse() succeeds and leaves
  // only the address unset.
  EXPECT_FALSE(PartyAddress::parse("1@gateway.example:1720")->address.has_value());
  EXPECT_TRUE(isDialString("0123456789*#"));
  EXPECT_FALSE(isDialString("12a"));
  EXPECT_FALSE(isDialString(""));
}

TEST(CallEndReason, ReleaseCompleteCarriesWhatTheFarEndMapsBack) {
  struct Case {
    CallEndReason local;
    CallEndReason remote;
  };
  // The mapping is seen from the other side, so a local reason turns into its remote counterpart.
  // It cannot be reversed: not accepting, denying the answer and refusing all arrive as
  // EndedByRefusal.
  const Case cases[] = {
      {EndedByLocalUser, EndedByRemoteUser},       {EndedByNoAccept, EndedByRefusal},
      {EndedByAnswerDenied, EndedByRefusal},       {EndedByRefusal, EndedByRefusal},
      {EndedByNoAnswer, EndedByNoAnswer},          {EndedByCallForwarded, EndedByCallForwarded},
      {EndedByLocalBusy, EndedByRemoteBusy},       {EndedByLocalCongestion, EndedByRemoteCongestion},
      {EndedByDurationLimit, EndedByRemoteUser},   {EndedByNoUser, EndedByNoUser},
      {EndedBySecurityDenial, EndedBySecurityDenial}, {EndedByTemporaryFailure, EndedByTemporaryFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(callEndReasonName(c.local));
    const ReleaseInfo info = releaseInfoFor(c.local);
    // Comparing the two flags for inequality demands exactly one of them: either a Q.931 cause or
    // an H.225.0 reason, never both and never neither.
    EXPECT_NE(info.cause.has_value(), info.reason.has_value());
    EXPECT_EQ(callEndReasonFrom(info.cause, info.reason), c.remote);
  }
  // A release that gives no cause and no reason counts as the remote user hanging up, while a
  // cause without a mapping of its own becomes EndedByQ931Cause.
  EXPECT_EQ(callEndReasonFrom(std::nullopt, std::nullopt), EndedByRemoteUser);
  EXPECT_EQ(callEndReasonFrom(uint8_t{100}, std::nullopt), EndedByQ931Cause);
  EXPECT_EQ(callEndReasonName(EndedByDurationLimit), "EndedByDurationLimit");
  // Pins the numeric value, so adding or removing an enumerator ahead of this one shows up here.
  EXPECT_EQ(static_cast<int>(EndedByDurationLimit), 24);
}

/// Runs two controls against each other until neither has anything to send.
void exchange(H245Control& a, H245Control& b) {
  // toB holds what a has sent and b has yet to handle; toA is the opposite direction.
  std::vector<H245Message> toB, toA;
  a.start(toB);
  b.start(toA);
  // The limit of 20 rounds stops two controls that keep answering each other; the caller's checks
  // then find the procedures unfinished.
  for (int round = 0; round < 20 && (!toA.empty() || !toB.empty()); ++round) {
    // Replies go into new lists and are delivered in the next round, so messages from both sides
    // cross as they would on a network, and no list grows while it is being walked.
    std::vector<H245Message> nextToA, nextToB;
    for (const auto& m : toB) b.handle(m, nextToA);
    for (const auto& m : toA) a.handle(m, nextToB);
    toA = std::move(nextToA);
    toB = std::move(nextToB);
  }
}

TEST(H245Control, MasterSlaveDeterminationAgreesOnOneMaster) {
  struct Case {
    const char* name;
    unsigned typeA, typeB;
    uint32_t numberA, numberB;
    bool aIsMaster;
  };
  // With equal types the difference, remote minus local, is taken modulo 2^24 and compared with
  // half the range, 0x800000. For 100 against 200, a sees 100 and is master, while b sees 0xFFFF9C
  // and is slave. Across the wrap, 0x000010 minus 0xFFFFF0 gives 0x20, so a is master although its
  // number is larger.
  const Case cases[] = {
      {"higher terminal type wins", 70, 50, 5, 9, true},
      {"lower terminal type loses", 50, 70, 9, 5, false},
      {"equal types, remote minus local below half", 70, 70, 100, 200, true},
      {"equal types, remote minus local above half", 70, 70, 200, 100, false},
      {"numbers across the wrap", 70, 70, 0xFFFFF0, 0x000010, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    H245Control a, b;
    a.configure(c.typeA, {{AudioCodec::G711Alaw64k, 10}}, c.numberA);
    // b lists a codec that a lacks first, so the common capability has to be searched for and
    // cannot just be the first entry.
    b.configure(c.typeB, {{AudioCodec::G711Ulaw64k, 20}, {AudioCodec::G711Alaw64k, 30}}, c.numberB);
    exchange(a, b);
    ASSERT_TRUE(a.masterSlaveDone() && b.masterSlaveDone());
    EXPECT_EQ(a.masterSlave() == H245Control::MasterSlave::Master, c.aIsMaster);
    // Checking a alone would not notice both sides believing they are master.
    EXPECT_NE(a.masterSlave(), b.masterSlave());
    EXPECT_TRUE(a.capabilityExchangeDone() && b.capabilityExchangeDone());
    EXPECT_FALSE(a.failed() || b.failed());
    ASSERT_TRUE(b.commonCapability());
    EXPECT_EQ(b.commonCapability()->codec, AudioCodec::G711Alaw64k);
    EXPECT_EQ(b.commonCapability()->framesPerPacket, 10u);  // a takes at most 10 frames a packet
    EXPECT_EQ(a.commonCapability()->framesPerPacket, 10u);  // b would take 30, a sends its own 10
    // configure() is told nothing about DTMF, so a can only have learned this from the capability
    // set b sent.
    EXPECT_TRUE(a.remoteUserInputDtmf());
  }
}

// Equal types and equal numbers give a difference of 0, which decides nothing, so new numbers must
// be drawn until they differ. Which side wins is left open; the test asks only that the roles
// differ.
TEST(H245Control, IdenticalNumbersAreRetriedWithNewOnes) {
  H245Control a, b;
  a.configure(70, {}, 1234);
  b.configure(70, {}, 1234);
  exchange(a, b);
  EXPECT_TRUE(a.masterSlaveDone() && b.masterSlaveDone());
  EXPECT_NE(a.masterSlave(), b.masterSlave());
  // Both capability lists are empty: determination still completes, but there is no codec in
  // common.
  EXPECT_FALSE(a.commonCapability());
}

TEST(H245Codec, MessagesSurviveTheRoundTrip) {
  using K = H245Message::Kind;
  std::vector<H245Message> messages;
  // The returned reference points into the vector and may dangle once the next add() makes it
  // grow, so each message must be filled in before another is added.
  auto add = [&](K kind) -> H245Message& { return messages.emplace_back(H245Message::make(kind)); };
  add(K::MasterSlaveDetermination).terminalType = 70;
  messages.back().statusDeterminationNumber = 0xFFFFFF;
  add(K::MasterSlaveDeterminationAck).decisionMaster = true;
  add(K::MasterSlaveDeterminationReject);
  H245Message& tcs = add(K::TerminalCapabilitySet);
  tcs.sequenceNumber = 3;
  // 256 is the top of the G.711 frame count range, 1 to 256, and does not fit an octet unless it
  // is stored less one.
  tcs.audioCapabilities = {{AudioCodec::G711Alaw64k, 10}, {AudioCodec::G711Ulaw64k, 256}};
  tcs.userInputBasicString = tcs.userInputDtmf = tcs.userInputHookflash = true;
  add(K::TerminalCapabilitySetAck).sequenceNumber = 3;
  H245Message& olc = add(K::OpenLogicalChannel);
  // This channel leaves one of its two addresses empty and the reverse one below fills both, so an
  // absent address must stay absent after decoding.
  olc.channel = {7, false, {AudioCodec::G711Ulaw64k, 20}, 1, std::nullopt, TransportAddress{0x7F000001, 5001}};
  H245Message& reverse = add(K::OpenLogicalChannel);
  reverse.channel = {8, true, {AudioCodec::G711Alaw64k, 10}, 1, TransportAddress{0x7F000001, 5002}, TransportAddress{0x7F000001, 5003}};
  H245Message& ack = add(K::OpenLogicalChannelAck);
  ack.channel = {7, false, {}, 1, TransportAddress{0x0A000001, 6000}, TransportAddress{0x0A000001, 6001}};
  add(K::OpenLogicalChannelReject).channel.number = 9;
  add(K::CloseLogicalChannel).channel.number = 7;
  add(K::CloseLogicalChannelAck).channel.number = 7;
  add(K::RoundTripDelayRequest).sequenceNumber = 255;
  add(K::RoundTripDelayResponse).sequenceNumber = 255;
  add(K::UserInputAlphanumeric).alphanumeric = "####11####1####";
  add(K::UserInputAlphanumeric).alphanumeric = "Zone \xE2\x82\xAC \xC3\xA9 \xFF";  // UTF-8 beyond Latin-1, a stray byte
  H245Message& signal = add(K::UserInputSignal);
  signal.signalType = '!';
  signal.signalDuration = 500;
  add(K::EndSessionCommand);

  for (const H245Message& m : messages) {
    SCOPED_TRACE(m.kindName());
    const Octets encoded = encodeH245(m);
    // encodeH245() reports failure by returning no octets, so this has to be checked before
    // decoding.
    ASSERT_FALSE(encoded.empty());
    std::string error;
    auto decoded = decodeH245(encoded, error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->kind, m.kind);
    // The fields are compared for every kind, so those a message does not carry must come back
    // with their defaults.
    EXPECT_EQ(decoded->terminalType, m.terminalType);
    EXPECT_EQ(decoded->statusDeterminationNumber, m.statusDeterminationNumber);
    EXPECT_EQ(decoded->decisionMaster, m.decisionMaster);
    EXPECT_EQ(decoded->sequenceNumber, m.sequenceNumber);
    EXPECT_EQ(decoded->audioCapabilities, m.audioCapabilities);
    EXPECT_EQ(decoded->userInputDtmf, m.userInputDtmf);
    EXPECT_EQ(decoded->alphanumeric, m.alphanumeric);
    EXPECT_EQ(decoded->signalType, m.signalType);
    EXPECT_EQ(decoded->signalDuration, m.signalDuration);
    // The whole channel is compared only for an open and its acknowledgement; for the other kinds
    // just the number is.
    if (m.kind == K::OpenLogicalChannel || m.kind == K::OpenLogicalChannelAck) EXPECT_EQ(decoded->channel, m.channel);
    else EXPECT_EQ(decoded->channel.number, m.channel.number);
  }
}

TEST(H245Codec, MalformedInputIsRejected) {
  std::string error;
  const Octets empty;
  EXPECT_FALSE(decodeH245(empty, error));
  H245Message tcs = H245Message::make(H245Message::Kind::TerminalCapabilitySet);
  tcs.audioCapabilities = {{AudioCodec::G711Alaw64k, 10}};
  Octets encoded = encodeH245(tcs);
  // Tries each proper prefix, from one octet to one short of the full message; the empty input was
  // tried above.
  for (size_t cut = 1; cut < encoded.size(); ++cut)
    EXPECT_FALSE(decodeH245(std::span<const uint8_t>(encoded.data(), cut), error)) << cut;
  H245Message signal = H245Message::make(H245Message::Kind::UserInputSignal);
  signal.signalType = 'x';  // outside the permitted alphabet
  // An invalid signal character is refused when encoding, so it never reaches the wire.
  EXPECT_TRUE(encodeH245(signal).empty());
}

TEST(ConnectionMutex, ReleaseAllGivesUpEveryLevelAndTakesItBack) {
  ConnectionMutex first, second;
  first.lock();
  first.lock();
  second.lock();
  auto held = ConnectionMutex::ReleaseAll();
  // Three lock() calls give two entries: one for each mutex, not one for each level.
  EXPECT_EQ(held.size(), 2u);
  EXPECT_FALSE(first.heldByCurrentThread());
  // Another thread can take both mutexes only if every level was given up; with one level left
  // over, it would block and join() would never return.
  std::thread other([&] {
    first.lock();
    second.lock();
    second.unlock();
    first.unlock();
  });
  other.join();
  // The saved entries must restore the depth as well as the ownership: first was locked twice, so
  // it is still held after one unlock() and free only after the second.
  ConnectionMutex::ReacquireAll(held);
  EXPECT_TRUE(first.heldByCurrentThread());
  first.unlock();
  EXPECT_TRUE(first.heldByCurrentThread());
  first.unlock();
  second.unlock();
  EXPECT_FALSE(first.heldByCurrentThread() || second.heldByCurrentThread());
}

}  // namespace
