// Call transfer through the call layer between terminals on 127.0.0.1: a consultation transfer and the
// records each terminal's link thread gets, the transfer identities, a transfer to a button's party, the
// pairing of the two calls when the far end never answers the identify, and the recording of a call's
// sent audio.
#include "call/my_connection.h"
#include "call/my_h4502_handler.h"
#include "foundation/message_codes.h"
#include "h323stack/h323_audio_channel.h"
#include "h323stack/media/paced_sound_channels.h"
#include "h323stack/service_clock.h"
#include "support/goertzel.h"
#include "support/temp_directory.h"
#include "support/wav_samples.h"
#include "terminal_fixture.h"

#include <deque>
#include <filesystem>

namespace calltest {
namespace {

using h323test::TestClock;
using testsupport::lastHalfSecondCarries;
using testsupport::waitUntil;
using Call = call::CMyConnection;

/// The token a record names; empty for records without one.
std::string TokenOf(const Posted& p) {
  // Several codes share one record layout, and the cases are grouped by it. A code must be read
  // with its own layout, so a new code belongs in the group whose structure it is posted with; one
  // left out counts as a record without a token.
  switch (p.code) {
    case foundation::CONNECTION_ALERTING:
      return std::string(foundation::fieldText(p.as<foundation::ALERTING_PROPERTY_MSG>().szToken));
    case foundation::ENDPOINT_INCOMING_CALL:
    case foundation::ENDPOINT_TRANSFER_START:
    case foundation::ENDPOINT_INCOMING_CALL_BEGIN:
      return std::string(foundation::fieldText(p.as<foundation::INCOMING_CALL_PROPERTY_MSG>().szToken));
    case foundation::ENDPOINT_CONNECTION_ESTABLISHED:
    case foundation::CONNECTION_SWITCHED:
      return std::string(foundation::fieldText(p.as<foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG>().szToken));
    case foundation::ENDPOINT_CONNECTION_CLEARED:
    case foundation::ENDPOINT_CONNECTION_CLEARED_2:
      return std::string(foundation::fieldText(p.as<foundation::CONNECTION_CLEARED_PROPERTY_MSG>().szToken));
    default: return {};
  }
}

/// Codes of the records about `token` among those taken so far, in posting order.
std::vector<std::uint32_t> CodesFor(const std::vector<Posted>& posted, const std::string& token) {
  std::vector<std::uint32_t> codes;
  for (const Posted& p : posted)
    if (TokenOf(p) == token) codes.push_back(p.code);
  return codes;
}

// The first match is returned as a copy, so it stays usable after the list is drained again or
// cleared.
std::optional<Posted> Find(const std::vector<Posted>& posted, std::uint32_t code, const std::string& token) {
  for (const Posted& p : posted)
    if (p.code == code && TokenOf(p) == token) return p;
  return std::nullopt;
}

TEST(CallTransfer, AConsultationTransferPostsTheRecordsOfEachTerminalInOrder) {
  struct Case {
    const char* name;
    bool lineCall;                 // the primary call reaches the transferred terminal as a line call
    std::uint32_t newEstablished;  // how the transferred terminal reports the new call
  };
  // Both rounds run the same transfer. They differ in the line address set on the primary call,
  // and so in the code under which the transferred terminal reports the new call.
  for (const Case& c : {Case{"ordinary call", false, foundation::ENDPOINT_CONNECTION_ESTABLISHED},
                        Case{"line call", true, foundation::CONNECTION_SWITCHED}}) {
    SCOPED_TRACE(c.name);
    TestTerminal a, b, carol;
    AutoAnswer(b);
    AutoAnswer(carol);
    std::string primary, secondary;
    {
      // MakeCallLocked hands the call back locked, so the line address is set before the lock goes
      // at the end of the block. The cast is valid because the endpoint creates its connections as
      // CMyConnection.
      engine::ConnectionLock placed(a.endpoint.MakeCallLocked(Request(b.address(), 1), primary));
      ASSERT_TRUE(placed);
      if (c.lineCall) static_cast<Call*>(placed.get())->SetLineAddress("5001");
    }
    // The temporary lock ends with this statement; kept longer, it would hold the call during the
    // waits below.
    ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(carol.address(), 2), secondary)));
    ASSERT_TRUE(waitUntil([&] { return Established(a, primary) && Established(a, secondary); }));
    // Each terminal has its own token for a call. These two records give the names b and carol use
    // for the old calls, needed at the end to recognise their clearing.
    const auto bPrimary = b.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED);
    const auto cSecondary = carol.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED);
    ASSERT_TRUE(bPrimary && cSecondary);
    for (TestTerminal* t : {&a, &b, &carol}) {
      // Draining comes first so that records still queued are cleared too. A set-up record
      // arriving later would upset the checks below that allow exactly one record for a token.
      t->drain();
      t->posted.clear();
    }

    a.endpoint.ConsultationTransfer(primary, secondary);

    // The transferred-to terminal offers the new call as part of the transfer; its operator takes it.
    const auto offered = carol.waitFor(foundation::ENDPOINT_TRANSFER_START);
    ASSERT_TRUE(offered);
    // This is carol's token for the new call; b's name for the same call is read separately from
    // b's own endpoint.
    const std::string cNew = TokenOf(*offered);
    EXPECT_EQ(carol.endpoint.GetLastTransferToken(), cNew);
    ASSERT_TRUE(carol.endpoint.AnswerCall(cNew, nullptr));
    ASSERT_TRUE(carol.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED));

    // The transferred terminal placed the new call under the last transfer token and registered it.
    const std::string bNew = b.endpoint.GetLastTransferToken();
    ASSERT_FALSE(bNew.empty());
    ASSERT_TRUE(b.waitFor(c.newEstablished));
    // Find looks only at records already taken from the queue, so each round of the poll has to
    // drain first.
    ASSERT_TRUE(waitUntil([&] {
      b.drain();
      return Find(b.posted, foundation::ENDPOINT_CONNECTION_CLEARED, TokenOf(*bPrimary)).has_value();
    }));
    // The list is compared whole, so a repeated or additional record for the new call fails as
    // well as a wrong order.
    EXPECT_EQ(CodesFor(b.posted, bNew), (std::vector<std::uint32_t>{foundation::CONNECTION_ALERTING, c.newEstablished}));
    EXPECT_EQ(Find(b.posted, foundation::ENDPOINT_CONNECTION_CLEARED, TokenOf(*bPrimary))
                  ->as<foundation::CONNECTION_CLEARED_PROPERTY_MSG>()
                  .bTransferred,
              1u)
        << "the call the far end transferred";
    if (c.lineCall) {
      // A line call's new record also carries the switched address, so that the terminal can still
      // tell whom the line call was with.
      const auto established = Find(b.posted, c.newEstablished, bNew)->as<foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG>();
      EXPECT_EQ(established.callData.bSwitchAddress, 1u);
      EXPECT_EQ(foundation::fieldText(established.callData.szSwitchAddress), "127.0.0.1") << "the old call's party";
    }

    // The transferring terminal's calls both end; the primary as transferred.
    ASSERT_TRUE(waitUntil([&] {
      a.drain();
      // One record each means that the two calls were cleared and nothing else was posted about
      // them after the transfer began.
      return CodesFor(a.posted, primary).size() == 1 && CodesFor(a.posted, secondary).size() == 1;
    }));
    const auto aPrimary = Find(a.posted, foundation::ENDPOINT_CONNECTION_CLEARED, primary);
    ASSERT_TRUE(aPrimary);
    // The end reason tells a transferred call from one that was simply hung up.
    EXPECT_EQ(aPrimary->as<foundation::CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason,
              static_cast<std::uint32_t>(h323::EndedByCallForwarded));
    EXPECT_TRUE(Find(a.posted, foundation::ENDPOINT_CONNECTION_CLEARED, secondary));

    // At the transferred-to terminal: offered, then established; the consultation call is gone.
    ASSERT_TRUE(waitUntil([&] {
      carol.drain();
      return Find(carol.posted, foundation::ENDPOINT_CONNECTION_CLEARED, TokenOf(*cSecondary)).has_value();
    }));
    // The offer has to come before the established record, and an ordinary incoming-call record
    // for the same token would break the comparison.
    EXPECT_EQ(CodesFor(carol.posted, cNew),
              (std::vector<std::uint32_t>{foundation::ENDPOINT_TRANSFER_START, foundation::ENDPOINT_CONNECTION_ESTABLISHED}));
    EXPECT_TRUE(Established(b, bNew));
    // The new call runs between b and carol and has outlived the transfer, so it is ended before
    // the terminals of this round are destroyed.
    b.endpoint.ClearCallSynchronous(bNew);
  }
}

/// Asks the far end of `token` to identify its call for a transfer, as a transferring terminal does.
void SendIdentify(TestTerminal& t, const std::string& token) {
  engine::ConnectionLock call(t.endpoint.FindConnectionWithLock(token));
  // A failed ASSERT leaves only this helper. A caller that has to stop as well wraps the call in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(call);
  auto& dispatcher = static_cast<Call*>(call.get())->GetH450Dispatcher();
  // The bare invoke goes out through the dispatcher, without starting a transfer on this
  // terminal's handler, so the far end draws an identity and both calls stay up.
  dispatcher.Send({h323::RosComponent::invoke(dispatcher.GetNextInvokeId(), h323::h4502::kCallTransferIdentify)});
}

// The result is empty both for a call that is gone and for one not identified yet, so callers poll
// until it is filled.
std::string IdentityOf(TestTerminal& t, const std::string& token) {
  engine::ConnectionLock call(t.endpoint.FindConnectionWithLock(token));
  return call ? static_cast<Call*>(call.get())->GetTransferCallIdentity() : std::string();
}

TEST(CallTransfer, TwoIdentitiesThatDrawTheSameValueDiffer) {
  TestTerminal a, carol;
  AutoAnswer(carol);
  std::array<std::string, 2> calls;
  for (std::string& token : calls) ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(carol.address()), token)));
  ASSERT_TRUE(waitUntil([&] {
    return carol.endpoint.GetAllConnections().size() == 2 && Established(a, calls[0]) && Established(a, calls[1]);
  }));
  const auto identify = [&](const std::string& token) { SendIdentify(a, token); };
  const auto identityOf = [&](const std::string& token) { return IdentityOf(carol, token); };
  // These are carol's own tokens, and their order says nothing about which of them belongs to
  // calls[0]. The loop below finds out by looking for the call that has received an identity.
  const std::vector<std::string> cTokens = carol.endpoint.GetAllConnections();
  identify(calls[0]);
  std::string first, firstToken;
  ASSERT_TRUE(waitUntil([&] {
    // The comma expression stores the token and then yields true, which ends the wait with both
    // first and firstToken set.
    for (const std::string& token : cTokens)
      if (first = identityOf(token); !first.empty()) return (firstToken = token), true;
    return false;
  }));
  // The identity counter goes once round its 13 bits: the next draw gives the first identity's value again.
  for (int i = 0; i < 8191; ++i) carol.endpoint.RemoveCallIdentity(carol.endpoint.RegisterNewCallIdentity("elsewhere"));
  identify(calls[1]);
  const std::string secondToken = cTokens[0] == firstToken ? cTokens[1] : cTokens[0];
  std::string second;
  ASSERT_TRUE(waitUntil([&] { return !(second = identityOf(secondToken)).empty(); }));
  // The value in use is skipped in favour of the next one. If the first identity was 100, the
  // second becomes 101; after 8191 it wraps, since 8192 & 0x1FFF is 0.
  EXPECT_EQ(std::stoi(second), (std::stoi(first) + 1) & 0x1FFF);
  // Both identities must lead to their own call: the second must not have overwritten the entry of
  // the first.
  EXPECT_EQ(carol.endpoint.FindCallIdentity(first), firstToken);
  EXPECT_EQ(carol.endpoint.FindCallIdentity(second), secondToken);
  EXPECT_EQ(identityOf(firstToken), first);
}

// A call placed for a button as the transfer of another call carries the identity to its far end, which
// takes it in place of the call it identified; the new call is reported under the button.
TEST(CallTransfer, ACallTransferredToAButtonsPartyTakesThatButton) {
  TestTerminal a, carol;
  AutoAnswer(carol);
  std::string consultation;
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(carol.address(), 1), consultation)));
  ASSERT_TRUE(waitUntil([&] { return Established(a, consultation) && carol.endpoint.GetAllConnections().size() == 1; }));
  const std::string cConsultation = carol.endpoint.GetAllConnections().front();
  ASSERT_NO_FATAL_FAILURE(SendIdentify(a, consultation));
  std::string identity;
  ASSERT_TRUE(waitUntil([&] { return !(identity = IdentityOf(carol, cConsultation)).empty(); }));
  // The record is awaited before the list is cleared, so that the consultation call's report is
  // gone before the new call is looked for.
  ASSERT_TRUE(carol.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED));
  carol.posted.clear();

  std::string newToken;
  // Button 1 still belongs to the consultation call. The next request uses the free button 5, so
  // there the missing address alone is the cause of the refusal.
  EXPECT_FALSE(a.endpoint.TransferCallForButton(Request(carol.address(), 1), consultation, newToken, identity))
      << "the button has a call";
  EXPECT_FALSE(a.endpoint.TransferCallForButton(Request("", 5), consultation, newToken, identity)) << "no address";
  // A refused transfer must leave nothing behind: no second connection and no token.
  EXPECT_EQ(a.endpoint.GetAllConnections().size(), 1u);
  EXPECT_EQ(newToken, "");

  foundation::USER_REQUEST_MSG request = Request(carol.address(), 5);
  foundation::copyText(request.property.alias, "3001");
  ASSERT_TRUE(a.endpoint.TransferCallForButton(request, consultation, newToken, identity));
  ASSERT_FALSE(newToken.empty());
  {
    engine::ConnectionLock call(a.endpoint.FindConnectionWithLock(newToken));
    ASSERT_TRUE(call);
    foundation::USER_REQUEST_MSG reference{};
    // The button is checked twice: here on the connection itself, and at the end in the record
    // that is posted once the call is established.
    static_cast<Call*>(call.get())->GetButtonReference(reference);
    EXPECT_EQ(reference.property.buttonId, 5u);
  }

  // Carol's terminal offers the call as the transfer of her identified call, which ends.
  const auto offered = carol.waitFor(foundation::ENDPOINT_TRANSFER_START);
  ASSERT_TRUE(offered);
  ASSERT_TRUE(carol.endpoint.AnswerCall(TokenOf(*offered), nullptr));
  // The new call carried the identity of this consultation call, so carol's terminal ends that one
  // when the new one takes its place.
  ASSERT_TRUE(waitUntil([&] {
    carol.drain();
    return Find(carol.posted, foundation::ENDPOINT_CONNECTION_CLEARED, cConsultation).has_value();
  }));
  ASSERT_TRUE(waitUntil([&] {
    a.drain();
    return Find(a.posted, foundation::ENDPOINT_CONNECTION_ESTABLISHED, newToken).has_value();
  }));
  const auto established = Find(a.posted, foundation::ENDPOINT_CONNECTION_ESTABLISHED, newToken)
                               ->as<foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG>();
  EXPECT_EQ(established.request.property.buttonId, 5u) << "registered under the new token";
  a.endpoint.ClearCallSynchronous(newToken);
}

// ----- Calls with audio: each call plays its terminal's tone and records what it hears.

struct CallAudio {
  // The rate of 8000 samples a second is the one the tests below count with: 8000 recorded samples
  // are one second.
  explicit CallAudio(double hz) : tone(hz, 8000) {}
  h323::ToneSoundChannel tone;
  h323::RecordingSoundChannel recorder;
};

// Each call gets a CallAudio of its own, numbered in order of creation. The endpoint owns them and
// the connections only refer to them, so they stay readable after a call has ended.
class ToneEndPoint : public call::CMyEndPoint {
public:
  using CMyEndPoint::CMyEndPoint;
  // The shutdown has to happen here, while m_audio still exists. Left to the base class
  // destructor, it would run after the tones and recorders were destroyed, with calls possibly
  // still using them.
  ~ToneEndPoint() override { ShutDown(); }
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override;
  /// The audio of the call created `index`-th.
  CallAudio& audio(std::size_t index) {
    // The mutex guards the list, as calls may be created on other threads while the test reads it.
    // An index whose call has not been created yet makes at() throw.
    std::lock_guard guard(m_mutex);
    return *m_audio.at(index);
  }
  CallAudio& newAudio() {
    std::lock_guard guard(m_mutex);
    // The tone is fixed when the call is created, so toneHz must be set before that. The pointer
    // in the deque keeps the object in place, and the returned reference stays valid when more
    // calls are added.
    return *m_audio.emplace_back(std::make_unique<CallAudio>(toneHz));
  }
  double toneHz = 1000;
  bool silentIdentify = false;  // the calls never answer a transfer identify

private:
  std::mutex m_mutex;
  std::deque<std::unique_ptr<CallAudio>> m_audio;
};

/// A transfer handler that lets an identify request go unanswered.
class SilentIdentifyHandler final : public call::CMyH4502Handler {
public:
  using CMyH4502Handler::CMyH4502Handler;
  // With no answer sent, the asking side stays in its waiting state until its own timer runs out.
  void OnReceivedCallTransferIdentify(std::int64_t) override {}
};

class ToneConnection : public call::CMyConnection {
public:
  // The connection holds a reference into the endpoint's audio list and so must not outlive the
  // endpoint.
  ToneConnection(ToneEndPoint& endpoint, unsigned callReference)
      : CMyConnection(endpoint, callReference, endpoint.linkQueue()), m_audio(endpoint.newAudio()) {
    // silentIdentify is read once, in the constructor; changing it later has no effect on calls
    // that already exist.
    if (endpoint.silentIdentify) SetH4502Handler(std::make_unique<SilentIdentifyHandler>(*this, GetH450Dispatcher()));
  }
  bool OpenAudioChannel(bool isEncoding, unsigned, h323::H323Codec& codec) override {
    // The sending direction plays the tone and the receiving one records. Both channels are
    // members of the CallAudio that the endpoint owns, so the codec must not delete them.
    return isEncoding ? codec.AttachChannel(&m_audio.tone, false) : codec.AttachChannel(&m_audio.recorder, false);
  }

private:
  CallAudio& m_audio;
};

std::shared_ptr<h323::H323Connection> ToneEndPoint::CreateConnection(unsigned callReference) {
  return std::make_shared<ToneConnection>(*this, callReference);
}

using ToneTerminal = BasicTerminal<ToneEndPoint>;

// Auto answer takes effect when the configuration is loaded, so the value is set first. The tone
// goes straight to the endpoint and applies to calls created from then on.
void AutoAnswer(ToneTerminal& t, double hz) {
  t.config.setBoolean("EndPointParameters", "Auto Answer", true);
  call::NullPageFieldSink page;
  t.endpoint.LoadConfiguration(platform::Config(t.config, "EndPointParameters"), page);
  t.endpoint.toneHz = hz;
}

// Both directions of session 1 must be there. That is more than an established call, and the tests
// that work with the audio wait for it. An unknown token gives false.
bool ChannelsRunning(ToneTerminal& t, const std::string& token) {
  engine::ConnectionLock c(t.endpoint.FindConnectionWithLock(token));
  auto* call = static_cast<Call*>(c.get());
  return call && call->FindChannel(1, false) && call->FindChannel(1, true);
}

TEST(CallTransfer, AnUnansweredIdentifyPairsTheTwoCallsWhichThenEndTogether) {
  ToneTerminal a, b, carol;
  TestClock clock;
  // The endpoint runs on the test's clock, so the transfer timeout of 4 seconds set next is
  // reached by moving the clock, not by waiting.
  a.endpoint.SetServiceClock(clock.function());
  a.endpoint.SetCallTransferTimeout(1, std::chrono::seconds(4));
  // The limit is set well above what this test needs, so that the pair ends because carol hangs
  // up; the next test uses a limit of 1 to end it by duration.
  a.config.setInteger("EndPointParameters", "EnforcedDurationLimit", 30);
  // Three different tones, 300 for this terminal, 500 for b and 900 for carol, show later who is
  // being heard.
  a.endpoint.toneHz = 300;
  AutoAnswer(b, 500);
  AutoAnswer(carol, 900);
  // This must be set before the call to carol is placed, as the connection picks its handler when
  // it is created.
  carol.endpoint.silentIdentify = true;
  std::string primary, secondary;
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address(), 1), primary)));
  // The channels have to be running before the transfer, because pairing these calls means
  // redirecting their audio.
  ASSERT_TRUE(waitUntil([&] { return ChannelsRunning(a, primary); }));
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(carol.address(), 2), secondary)));
  ASSERT_TRUE(waitUntil([&] { return ChannelsRunning(a, secondary); }));
  a.drain();
  a.posted.clear();

  // The identify request goes out on the secondary call, so it is that call's handler that waits
  // for the answer.
  a.endpoint.ConsultationTransfer(primary, secondary);
  {
    // The lock is held from reading the state to expiring the timer, so the handler cannot move on
    // in between.
    engine::ConnectionLock call(a.endpoint.FindConnectionWithLock(secondary));
    ASSERT_TRUE(call);
    h323::H4502Handler& handler = static_cast<Call*>(call.get())->GetH4502Handler();
    ASSERT_EQ(handler.GetState(), h323::H4502Handler::CtAwaitIdentifyResponse);
    const auto deadline = handler.TimerDeadline();
    ASSERT_TRUE(deadline);
    // The clock is put exactly on the deadline and the expiry is run by hand; a timer counts as
    // expired at its deadline, not only after it.
    clock.set(*deadline);
    handler.GetDispatcher().ExpireTimers();
    EXPECT_EQ(handler.GetState(), h323::H4502Handler::CtIdle);
  }

  // The primary call owns the pair; the link thread hears of it with the owner first.
  const auto pair = a.waitFor(foundation::CONNECTION_TOKEN_PAIR);
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->data.size(), sizeof(foundation::TOKEN_PAIR_MSG));
  const auto tokens = pair->as<foundation::TOKEN_PAIR_MSG>();
  EXPECT_EQ(foundation::fieldText(tokens.szToken), primary);
  EXPECT_EQ(foundation::fieldText(tokens.szPairedToken), secondary);
  {
    // Both calls are locked together, so that the owner and the other call are read in one state.
    engine::ConnectionLock owner(a.endpoint.FindConnectionWithLock(primary));
    engine::ConnectionLock other(a.endpoint.FindConnectionWithLock(secondary));
    ASSERT_TRUE(owner && other);
    EXPECT_TRUE(static_cast<Call*>(owner.get())->IsPairOwner());
    EXPECT_FALSE(static_cast<Call*>(other.get())->IsPairOwner());
    EXPECT_EQ(static_cast<Call*>(owner.get())->GetPairedToken(), secondary);
    EXPECT_EQ(static_cast<Call*>(other.get())->GetPairedToken(), primary);
  }
  // Each far end hears the other, no longer this terminal.
  EXPECT_TRUE(waitUntil([&] { return lastHalfSecondCarries(b.endpoint.audio(0).recorder.Samples(), 900, 300); }));
  EXPECT_TRUE(waitUntil([&] { return lastHalfSecondCarries(carol.endpoint.audio(0).recorder.Samples(), 500, 300); }));

  // The far end of the other call holds it: the hold passes to the owner, whose far end hears of it.
  {
    engine::ConnectionLock held(carol.endpoint.FindConnectionWithLock(carol.endpoint.GetAllConnections().front()));
    ASSERT_TRUE(held);
    // The hold travels from carol to the secondary call here, from there to the owner, and on the
    // primary call to b.
    held->HoldCall();
  }
  const auto remoteHold = b.waitFor(foundation::CONNECTION_REMOTE_HOLD);
  ASSERT_TRUE(remoteHold);
  EXPECT_EQ(remoteHold->data.size(), sizeof(foundation::TOKEN_STAMP_MSG));
  // This is checked after b has received the hold, so the hold has already passed through this
  // terminal and a record of it would have been posted.
  a.drain();
  for (const Posted& p : a.posted) EXPECT_NE(p.code, foundation::CONNECTION_REMOTE_HOLD) << "the paired call passes it on";

  // The other call ends: so does the pair's owner, and both are reported paired.
  ASSERT_TRUE(carol.endpoint.ClearCall(carol.endpoint.GetAllConnections().front(), h323::EndedByLocalUser));
  ASSERT_TRUE(waitUntil([&] {
    a.drain();
    return Find(a.posted, foundation::ENDPOINT_CONNECTION_CLEARED, primary) &&
           Find(a.posted, foundation::ENDPOINT_CONNECTION_CLEARED, secondary);
  }));
  const auto owner = Find(a.posted, foundation::ENDPOINT_CONNECTION_CLEARED, primary)->as<foundation::CONNECTION_CLEARED_PROPERTY_MSG>();
  EXPECT_EQ(owner.bAudioPaired, 1u);
  // The owner was ended by this terminal, as a consequence of the other call's end, so its reason
  // is the local user.
  EXPECT_EQ(owner.callEndReason, static_cast<std::uint32_t>(h323::EndedByLocalUser));
  EXPECT_EQ(Find(a.posted, foundation::ENDPOINT_CONNECTION_CLEARED, secondary)
                ->as<foundation::CONNECTION_CLEARED_PROPERTY_MSG>()
                .bAudioPaired,
            1u);
  // The far end of the owner must be gone too; otherwise b would be left in a call whose partner
  // has hung up.
  EXPECT_TRUE(waitUntil([&] { return b.endpoint.GetAllConnections().empty(); }));
}

TEST(CallTransfer, APairEndsTogetherAtTheEnforcedDurationLimit) {
  ToneTerminal a, b, carol;
  TestClock clock;
  a.endpoint.SetServiceClock(clock.function());
  // With a limit of 1 the duration ends the pair; no call is cleared by the test itself.
  a.config.setInteger("EndPointParameters", "EnforcedDurationLimit", 1);
  AutoAnswer(b, 500);
  AutoAnswer(carol, 900);
  carol.endpoint.silentIdentify = true;
  std::string primary, secondary;
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address(), 1), primary)));
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(carol.address(), 2), secondary)));
  ASSERT_TRUE(waitUntil([&] { return Established(a, primary) && Established(a, secondary); }));
  a.endpoint.ConsultationTransfer(primary, secondary);
  {
    engine::ConnectionLock call(a.endpoint.FindConnectionWithLock(secondary));
    h323::H4502Handler& handler = static_cast<Call*>(call.get())->GetH4502Handler();
    // This is the one place where the clock is moved. The expired identify creates the pair, and
    // the duration limit then has to end it without another setting of the clock.
    clock.set(*handler.TimerDeadline());
    handler.GetDispatcher().ExpireTimers();
  }
  ASSERT_TRUE(waitUntil([&] {
    a.drain();
    return Find(a.posted, foundation::ENDPOINT_CONNECTION_CLEARED, primary) &&
           Find(a.posted, foundation::ENDPOINT_CONNECTION_CLEARED, secondary);
  }));
  // The reasons differ because the limit ends the owner, and the owner's end then takes the other
  // call with it as a local clearing.
  EXPECT_EQ(Find(a.posted, foundation::ENDPOINT_CONNECTION_CLEARED, primary)->as<foundation::CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason,
            static_cast<std::uint32_t>(h323::EndedByDurationLimit));
  EXPECT_EQ(Find(a.posted, foundation::ENDPOINT_CONNECTION_CLEARED, secondary)->as<foundation::CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason,
            static_cast<std::uint32_t>(h323::EndedByLocalUser));
}

TEST(CallPairing, CallsWithoutChannelsArePairedWithoutTakingTheirCodecs) {
  TestTerminal t;
  // The connections are created directly and never placed, so they have no channels and no codecs.
  const auto owner = std::static_pointer_cast<Call>(t.endpoint.CreateConnection(21));
  const auto other = std::static_pointer_cast<Call>(t.endpoint.CreateConnection(22));
  // The flag is set before the pairing so that the check below can show it being taken away.
  other->SetDuplexPttCall();
  owner->PairAudio(*other);
  const auto& posted = t.drain();
  // One record covers the pair. A second one, posted for the other call, would fail here.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].code, foundation::CONNECTION_TOKEN_PAIR);
  EXPECT_EQ(foundation::fieldText(posted[0].as<foundation::TOKEN_PAIR_MSG>().szToken), owner->GetCallToken());
  EXPECT_EQ(foundation::fieldText(posted[0].as<foundation::TOKEN_PAIR_MSG>().szPairedToken), other->GetCallToken());
  EXPECT_TRUE(owner->IsAudioPaired() && other->IsAudioPaired());
  EXPECT_FALSE(other->IsDuplexPttCall()) << "a paired call is no longer push-to-talk";
  // Detaching reports whether there was a codec to give its channel back to; without one it
  // returns false and must not crash on the missing codec.
  EXPECT_FALSE(owner->DetachFromPair()) << "no codec to take a channel";
}

TEST(CallHold, TheFarEndsHoldAndRetrieveReachTheLinkThread) {
  TestTerminal a, b;
  AutoAnswer(b);
  std::string token;
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address(), 1), token)));
  const auto established = b.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED);
  ASSERT_TRUE(established);
  const std::string bToken = TokenOf(*established);
  // Both flags are read under one lock: the call counts as held, and the hold as set by the far
  // end. A call that is gone gives false.
  const auto heldAtB = [&] {
    engine::ConnectionLock call(b.endpoint.FindConnectionWithLock(bToken));
    return call && call->IsHeld() && call->IsRemoteHold();
  };
  ASSERT_TRUE(waitUntil([&] { return Established(a, token); }));
  // The temporary lock lasts until the end of the statement, so the call stays locked while the
  // hold is sent and is free again before the wait.
  engine::ConnectionLock(a.endpoint.FindConnectionWithLock(token))->HoldCall();
  const auto hold = b.waitFor(foundation::CONNECTION_REMOTE_HOLD);
  ASSERT_TRUE(hold);
  EXPECT_EQ(foundation::fieldText(hold->as<foundation::TOKEN_STAMP_MSG>().szToken), bToken);
  EXPECT_TRUE(heldAtB());
  engine::ConnectionLock(a.endpoint.FindConnectionWithLock(token))->RetrieveCall();
  // The record is awaited before the flags are read, as the retrieve reaches b on another thread.
  ASSERT_TRUE(b.waitFor(foundation::CONNECTION_REMOTE_RETRIEVE));
  EXPECT_FALSE(heldAtB());
}

TEST(CallRecording, ARecordedCallsFileHoldsTheToneItSent) {
  namespace fs = std::filesystem;
  // The short recording goes to the working directory: this test's own, so that runs side by side do not
  // share the file; the per-call recordings go to their setting's directory below it.
  testsupport::TempDirectory work("corvane-callrec");
  ASSERT_FALSE(work.path.empty());
  const fs::path dir = work.path / "calls";
  fs::create_directories(dir);
  struct WorkingDirectory {
    // The present directory is stored in the initialiser, before the body changes it; the
    // destructor goes back to it even when an ASSERT leaves the test early.
    explicit WorkingDirectory(const fs::path& to) : before(fs::current_path()) { fs::current_path(to); }
    ~WorkingDirectory() { fs::current_path(before); }
    fs::path before;
  } inWork(work.path);
  {
    // The terminals live in an inner block, so they are shut down before the recordings are read
    // and while the working directory is still this test's own.
    ToneTerminal a, b;
    a.endpoint.toneHz = 700;
    AutoAnswer(b, 1100);
    std::string token;
    ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(Request(b.address(), 1), token)));
    ASSERT_TRUE(waitUntil([&] { return ChannelsRunning(a, token); }));
    {
      engine::ConnectionLock call(a.endpoint.FindConnectionWithLock(token));
      // With recording switched off the call still answers true, but it must not create a file.
      // The empty directory shows that.
      EXPECT_TRUE(static_cast<Call*>(call.get())->StartCallRecording()) << "recording off: nothing to do";
      EXPECT_TRUE(fs::is_empty(dir));
      // The settings change during the call and apply to the next start, so the same connection
      // can record without being set up again.
      a.endpoint.UpdateSettings([&](call::EndPointSettings& s) {
        s.recordCalls = true;
        s.recordingDirectory = dir.string();
      });
      EXPECT_TRUE(static_cast<Call*>(call.get())->StartCallRecording());
      EXPECT_TRUE(static_cast<Call*>(call.get())->StartShortTimeRecord());
    }
    // What b hears after this point may include blocks a sent before its recordings started (the jitter
    // buffer's depth), so b waits for a quarter second more than the second both files must hold.
    const std::size_t heard = b.endpoint.audio(0).recorder.Samples().size();
    // 8000 samples are one second and 2000 a quarter second, so the wait is for more than 10000
    // new samples. Counting from the present size leaves out what b heard before the recordings
    // began.
    ASSERT_TRUE(waitUntil([&] { return b.endpoint.audio(0).recorder.Samples().size() > heard + 8000 + 2000; }));
    // The call is locked anew, because the earlier lock was released for the wait, during which
    // the audio had to flow.
    engine::ConnectionLock call(a.endpoint.FindConnectionWithLock(token));
    EXPECT_TRUE(static_cast<Call*>(call.get())->StopCallRecording());
    // The second stop finds no recording running and says so.
    EXPECT_FALSE(static_cast<Call*>(call.get())->StopCallRecording());
    EXPECT_TRUE(static_cast<Call*>(call.get())->StopShortTimeRecord());
  }
  // The short recording holds what the call heard, decoded.
  const std::vector<std::int16_t> heard = testsupport::readWavSamples("ShortTimeRecord.wav");
  ASSERT_GE(heard.size(), 8000u);
  // The short recording must carry b's 1100 Hz at more than 100 times the power of this terminal's
  // own 700 Hz, that is 20 dB, over the first second.
  EXPECT_GT(testsupport::goertzelPower(heard, 0, 8000, 1100), 100 * testsupport::goertzelPower(heard, 0, 8000, 700));
  std::vector<fs::path> files(fs::directory_iterator(dir), fs::directory_iterator{});
  // A single file also confirms that the start with recording switched off left nothing behind.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].filename().string().ends_with("--OUT--.wav")) << files[0];
  const std::vector<std::int16_t> samples = testsupport::readWavSamples(files[0]);
  ASSERT_GE(samples.size(), 8000u);
  // The tones are compared the other way round than for the short recording: the per-call file
  // holds what was sent, the 700 Hz.
  EXPECT_GT(testsupport::goertzelPower(samples, 0, 8000, 700), 100 * testsupport::goertzelPower(samples, 0, 8000, 1100));
}

TEST(CallAlerting, OnlyAnAlertingIsReportedAndAHuntingCallGetsItsTimeOut) {
  TestTerminal t;
  // A value of 25 shows up as 25 seconds in the signalling timeout of the hunting call.
  t.endpoint.UpdateSettings([](call::EndPointSettings& s) { s.autoHuntingTimeout = 25; });
  for (const bool hunting : {false, true}) {
    SCOPED_TRACE(hunting);
    // Each round takes a fresh connection, so the timeout set for one cannot be mistaken for that
    // of the other.
    const auto connection = std::static_pointer_cast<Call>(t.endpoint.CreateConnection(5));
    connection->SetButtonReference(Request("1001", 33));
    connection->SetAutoHuntingCall(hunting);
    const auto before = connection->GetSignallingReadTimeout();
    const auto progress = h323::SignalPdu::build(h323::Q931::MsgType::Progress, 5, true);
    // A Progress message comes through the same handler. It is accepted and posts nothing, yet it
    // already gives a hunting call its timeout; an ordinary call keeps the one it had.
    EXPECT_TRUE(connection->OnAlerting(progress, ""));
    EXPECT_TRUE(Codes(t.linkQueue).empty());
    EXPECT_EQ(connection->GetSignallingReadTimeout(), hunting ? std::chrono::seconds(25) : before);

    const auto alerting = h323::SignalPdu::build(h323::Q931::MsgType::Alerting, 5, true);
    EXPECT_TRUE(connection->OnAlerting(alerting, ""));
    const auto& posted = t.drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].code, foundation::CONNECTION_ALERTING);
    // The size is written as a number so that a change in the record's layout fails here; the
    // receiver reads it as a fixed structure.
    EXPECT_EQ(posted[0].data.size(), 1472u);
    const auto record = posted[0].as<foundation::ALERTING_PROPERTY_MSG>();
    // Button 33 was set on the connection before the message came in, so the record takes its
    // request from there and not from the PDU.
    EXPECT_EQ(record.request.property.buttonId, 33u);
    EXPECT_EQ(record.bAlerting, 1u);
    EXPECT_EQ(foundation::fieldText(record.szToken), connection->GetCallToken());
    // The list is emptied so that the next round again expects exactly one record.
    t.posted.clear();
  }
}

}  // namespace
}  // namespace calltest
