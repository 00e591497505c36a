// Calls between terminals on 127.0.0.1 whose calls carry device channels: radio-control strings reach the
// far end as H.245 user input, push-to-talk mutes the microphone and the loudspeaker on the test clock,
// and hold and retrieve pause the media, play the hold signal or hold the call at the far end.
#include "audio/null_sound_channel.h"
#include "call/my_connection.h"
#include "call/my_h4504_handler.h"
#include "fake_sound_devices.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "h323stack/h323_audio_channel.h"
#include "h323stack/media/h323_codec.h"
#include "h323stack/pcap_signal_tap.h"
#include "h323stack/wire_check.h"
#include "terminal_fixture.h"
#include "usb/usb_sound_channel.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>

namespace calltest {
namespace {

using testsupport::waitUntil;

/// The call's own hold handler, counting the hold notifications it receives.
class CountingHold final : public call::CMyH4504Handler {
public:
  using CMyH4504Handler::CMyH4504Handler;
  // Counts first and then hands the notification on, so the call still reacts to the hold just as
  // it would with the plain handler. The retrieve below works the same way.
  void OnReceivedLocalCallHold(int64_t invokeId) override {
    ++holds;
    CMyH4504Handler::OnReceivedLocalCallHold(invokeId);
  }
  void OnReceivedLocalCallRetrieve(int64_t invokeId) override {
    ++retrieves;
    CMyH4504Handler::OnReceivedLocalCallRetrieve(invokeId);
  }
  // Atomic because the stack's thread counts while the test's thread reads.
  std::atomic<int> holds{0}, retrieves{0};
};

// Makes a DeviceConnection for each call and collects the user input of its calls. The strings are
// kept here and not in the connection, so a test can read them without locking a call.
class DeviceEndPoint : public call::CMyEndPoint {
public:
  using CMyEndPoint::CMyEndPoint;
  // The calls reach `mutex`, `userInput` and `markNewCalls` through their reference to this
  // object. These members are gone by the time the base destructor runs, so the calls have to end
  // here.
  ~DeviceEndPoint() override { ShutDown(); }
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override;

  // Returns a copy made under the mutex, so a test can compare it while further strings still
  // arrive.
  std::vector<std::string> UserInput() const {
    std::lock_guard guard(mutex);
    return userInput;
  }

  // Set before calls start.
  bool withChannels = true;
  // Run by the constructor of each new call, so what it sets, such as a line address, is in place
  // before the call opens a channel. When empty, nothing is marked.
  std::function<void(call::CMyConnection&)> markNewCalls;

  // Guards `userInput`; mutable so that the const reader can lock it.
  mutable std::mutex mutex;
  std::vector<std::string> userInput;
};

/// A call that records the user input it receives and counts the hold notifications of its far end.
class DeviceConnection : public call::CMyConnection {
public:
  DeviceConnection(DeviceEndPoint& endpoint, unsigned callReference)
      : CMyConnection(endpoint, callReference, endpoint.linkQueue()), m_terminal(endpoint) {
    auto hold = std::make_unique<CountingHold>(*this, GetH450Dispatcher());
    // The pointer has to be taken before the move. From then on the connection owns the handler
    // and `holdService` merely looks at it, so it must not be used after the call is gone.
    holdService = hold.get();
    SetH4504Handler(std::move(hold));
    // The hook sees a connection that no shared_ptr owns yet, as make_shared has not returned. It
    // should therefore just set values and not ask for a shared pointer to the call.
    if (endpoint.markNewCalls) endpoint.markNewCalls(*this);
  }

  std::unique_ptr<h323::H323Channel> CreateLogicalChannel(const h323::AudioCapability& capability,
                                                          h323::H323Channel::Directions direction,
                                                          uint8_t sessionID) override {
    // Refusing the channel leaves the call without logical channels while its signalling goes on,
    // which is how the test of a call without channels gets its count of 0.
    if (!m_terminal.withChannels) return nullptr;
    return CMyConnection::CreateLogicalChannel(capability, direction, sessionID);
  }
  // Does not pass the string on to the base class. Strings are appended in the order they arrive,
  // which the radio-control test compares.
  void OnUserInputString(const std::string& value) override {
    std::lock_guard guard(m_terminal.mutex);
    m_terminal.userInput.push_back(value);
  }

  /// The sound channel behind the codec of the transmitting (microphone) or receiving channel.
  PSoundChannel* RawChannel(bool transmitting) const {
    for (std::size_t i = 0; i < GetLogicalChannelCount(); ++i) {
      auto* channel = dynamic_cast<h323::H323AudioChannel*>(GetLogicalChannel(i));
      // Skips channels that are not audio, have no codec yet or run the other way. With
      // `transmitting` true, a receiving channel gives false != true and is passed over; with
      // false, the transmitter gives true != false.
      if (!channel || !channel->GetCodec() ||
          (channel->GetDirection() == h323::H323Channel::IsTransmitter) != transmitting)
        continue;
      return channel->GetCodec()->GetRawDataChannel();
    }
    return nullptr;
  }
  // Null means either that the direction has no sound channel yet or that it has one of another
  // kind, since a dynamic_cast of null is null. RawChannel tells the two apart.
  usb::CUsbSoundChannel* DeviceChannel(bool transmitting) const {
    return dynamic_cast<usb::CUsbSoundChannel*>(RawChannel(transmitting));
  }
  audio::CNullSoundChannel* NullChannel(bool transmitting) const {
    return dynamic_cast<audio::CNullSoundChannel*>(RawChannel(transmitting));
  }
  /// The counts of the call's audio session (both directions share it).
  h323::RTP_Statistics Statistics() const {
    for (std::size_t i = 0; i < GetLogicalChannelCount(); ++i)
      if (auto* channel = dynamic_cast<h323::H323AudioChannel*>(GetLogicalChannel(i)))
        return channel->GetSession().GetStatistics();
    // Without an audio channel the result is an empty record, so a caller that waits for growth
    // keeps waiting.
    return {};
  }
  usb::CUsbSoundChannel* Microphone() const { return DeviceChannel(true); }
  usb::CUsbSoundChannel* Loudspeaker() const { return DeviceChannel(false); }
  /// Paused state of each audio channel: transmitting first.
  std::pair<bool, bool> Paused() const {
    // Starts as false for both, so a direction without an audio channel reads as not paused. Tests
    // that depend on the channels check that they exist separately.
    std::pair<bool, bool> paused{};
    for (std::size_t i = 0; i < GetLogicalChannelCount(); ++i)
      if (auto* channel = dynamic_cast<h323::H323AudioChannel*>(GetLogicalChannel(i)))
        (channel->GetDirection() == h323::H323Channel::IsTransmitter ? paused.first : paused.second) =
            channel->IsPaused();
    return paused;
  }

  CountingHold* holdService = nullptr;

private:
  DeviceEndPoint& m_terminal;
};

// Stands after DeviceConnection because make_shared needs the complete class. Since calls are made
// nowhere else, Locked can cast a connection of this endpoint without a check.
std::shared_ptr<h323::H323Connection> DeviceEndPoint::CreateConnection(unsigned callReference) {
  return std::make_shared<DeviceConnection>(*this, callReference);
}

/// Stand-in devices ("headset #1") made before the terminal that uses them.
struct HeadsetDevices {
  FakeSoundDevices devices;
};

// The order of the bases matters: they are built from left to right and destroyed in reverse.
// `devices` thus exists before BasicTerminal is given its address, and it is still there while the
// endpoint ends its calls.
class DeviceTerminal : public HeadsetDevices, public BasicTerminal<DeviceEndPoint> {
public:
  // Timers run on real time unless a test passes a clock of its own, as the push-to-talk test does
  // to step through delays exactly.
  explicit DeviceTerminal(platform::Clock& clock = platform::steadyClock())
      : BasicTerminal(clock, nullptr, &devices) {}
};

/// The number plan and the station table read the process's settings store: the test's store for its life.
class SettingsStoreGuard {
public:
  // Holds no copy, so the guard must be declared after the owner of the store and go before it.
  // Its destructor sets null and not an earlier store, so guards are not to be nested.
  explicit SettingsStoreGuard(platform::ConfigStore& store) { platform::setSettingsStore(&store); }
  ~SettingsStoreGuard() { platform::setSettingsStore(nullptr); }
};

/// This host is 127.0.0.1 for the test's life, so that channel addresses at 127.0.0.1 are local.
class LoopbackHostGuard {
public:
  LoopbackHostGuard() {
    // The first octet is in the lowest byte: 0x7F is 127, then come two zero bytes, and 0x01 on
    // top is the last octet.
    foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0100007Fu); });
  }
  ~LoopbackHostGuard() { foundation::setHostAddressProvider({}); }
};

/// A channel address uses the button's second devices: the same headset here.
foundation::USER_REQUEST_MSG SecondDevices(foundation::USER_REQUEST_MSG request) {
  // Works on its own copy of the request, so it can wrap a temporary and return the changed copy.
  foundation::copyText(request.property.additionalSpeaker, "headset #1");
  foundation::copyText(request.property.additionalMicrophone, "headset #1");
  return request;
}

// The key goes into the terminal's store first and the whole section is loaded from there, so keys
// set earlier, for instance by DocumentingDevices, stay in force.
void AutoAnswer(DeviceTerminal& t) {
  t.config.setBoolean("EndPointParameters", "Auto Answer", true);
  call::NullPageFieldSink page;
  t.endpoint.LoadConfiguration(platform::Config(t.config, "EndPointParameters"), page);
}

/// A connection of `t`, locked; with `token` empty the first one found.
class Locked {
public:
  Locked(DeviceTerminal& t, const std::string& token) : m_lock(t.endpoint.FindConnectionWithLock(token)) {}
  explicit operator bool() const { return static_cast<bool>(m_lock); }
  // Test the object with `if` or ASSERT_TRUE first: when no connection was found there is nothing
  // to point to. The static_cast holds because DeviceEndPoint makes DeviceConnection objects only.
  DeviceConnection* operator->() const { return static_cast<DeviceConnection*>(m_lock.get()); }

private:
  // Held for the object's whole life. Tests therefore put a Locked into a block of its own
  // wherever another thread has to work on the call before the next check.
  engine::ConnectionLock m_lock;
};

// Gives an empty string while the terminal has no call, which Connect uses to see that the far end
// is not ready. Take care when passing it on: an empty token makes Locked pick the first call it
// finds.
std::string AnyCall(DeviceTerminal& t) {
  const std::vector<std::string> tokens = t.endpoint.GetAllConnections();
  return tokens.empty() ? std::string() : tokens.front();
}

/// Places a call from `a` to `b` (answered automatically) with `place` and waits until it is established
/// and, with channels, until both of its device channels stand; returns the caller's token.
std::string Connect(DeviceTerminal& a, DeviceTerminal& b, const foundation::USER_REQUEST_MSG& request,
                    bool duplexPtt = false) {
  // Has to come before the call is placed, as nobody answers at b otherwise.
  AutoAnswer(b);
  std::string token;
  {
    // Both ways of placing return the call locked. The lock ends with this block, before the wait
    // below looks the call up again.
    engine::ConnectionLock placed(duplexPtt ? a.endpoint.MakeDuplexPttCall(request, token)
                                            : a.endpoint.MakeCallLocked(request, token));
    EXPECT_TRUE(placed);
  }
  // Each round takes the lock afresh and drops it on return, so the threads that set up the call
  // get their turn between two rounds.
  const bool ready = waitUntil([&] {
    Locked call(a, token);
    if (!call || !call->IsEstablished() || AnyCall(b).empty()) return false;
    // A terminal without channels is ready once the call is established. Otherwise both directions
    // need a device channel, and a direction on a null channel would never satisfy this;
    // ConnectWithAnyChannels is for such calls.
    return !a.endpoint.withChannels ||
           (call->Microphone() && call->Loudspeaker() && call->GetLogicalChannelCount() == 2);
  });
  EXPECT_TRUE(ready) << "the call is established";
  return token;
}

TEST(CallRadioControl, TheStringsReachTheFarEndOnceEachAndInOrderAsH245Text) {
  // The ten calls below produce these six strings. The other four repeat a state that is already
  // set and send nothing: the first and third 11 with true, the second 01 with true and the second
  // 06 with false.
  const std::vector<std::string> expected = {"####11####0####", "####11####1####", "####11####0####",
                                             "####01####1####", "####06####1####", "####06####0####"};
  // The capture is an extra check that needs tshark. Without it the test still compares the
  // strings that arrive at b.
  const bool capture = h323::test::haveTshark();
  h323::test::TempCapture file("radio_control.pcap");
  h323::test::PcapSignalTap tap(file.path());
  {
    // The inner block ends both terminals before the capture is read. The tap is declared outside,
    // so it outlives the terminal that writes to it.
    DeviceTerminal a, b;
    AutoAnswer(a);  // "UserInputMode" 1: user input as text
    // Set before the call is placed, so that the capture holds the signalling from its beginning.
    if (capture) a.endpoint.SetSignalTap(&tap);
    // A channel of the station's control group: the call starts keyed.
    const std::string token = Connect(a, b, Request("12*radio control #1", 7, b.address()));
    {
    // The link thread's way: the strings are sent under the connection lock, which is let go afterwards.
    Locked call(a, token);
    ASSERT_TRUE(call);
    ASSERT_TRUE(call->IsLocalGroup3Call());
    ASSERT_TRUE(call->IsGroup3ControlOn());
    // Valid as long as the call stays locked and its channel is not replaced, so it is used inside
    // this block only.
    usb::CUsbSoundChannel* microphone = call->Microphone();

    call->SendRadioControlState11(true);  // already keyed: nothing
    call->SendRadioControlState11(false);
    EXPECT_TRUE(microphone->IsMuted()) << "released: the microphone is muted";
    call->SendRadioControlState11(true);
    call->SendRadioControlState11(true);
    EXPECT_FALSE(microphone->IsMuted()) << "keyed: the microphone is open";
    call->SendRadioControlState11(false);
    EXPECT_TRUE(microphone->IsMuted());
    call->SendRadioControlState01(true);
    call->SendRadioControlState01(true);
    EXPECT_TRUE(microphone->IsMuted()) << "only the control group moves the microphone";
    call->SendRadioControlState06(true);
    call->SendRadioControlState06(false);
    call->SendRadioControlState06(false);
    // Control 11 was released, 01 is still on and 06 was switched on and off again, which leaves
    // one.
    EXPECT_EQ(call->GetRadioControlOnCount(), 1);
    EXPECT_EQ(call->GetRadioControlAddress(), "@127.0.0.1") << "a station without a control line";
    }

    // TCP keeps the order: a repeated string would arrive before the ones after it.
    EXPECT_TRUE(waitUntil([&] { return b.endpoint.UserInput().size() >= expected.size(); }));
    // The wait ends at six or more strings, so this comparison is what catches an additional one.
    EXPECT_EQ(b.endpoint.UserInput(), expected);
    if (capture) a.endpoint.SetSignalTap(nullptr);
  }
  if (!capture) return;
  // Done after the terminals are gone, when no more frames can be added.
  tap.flush();
  // One line per frame, the strings of a frame joined by commas.
  std::string strings;
  for (const std::string& s : expected) strings += s + "\n";
  std::string decoded = h323::test::tshark(file.path(), "-Y h245.alphanumeric -T fields -e h245.alphanumeric");
  // A frame with two strings is printed as "x,y" on one line. With the comma turned into a line
  // break it reads like two frames, so the result does not depend on how the strings were packed.
  std::replace(decoded.begin(), decoded.end(), ',', '\n');
  EXPECT_EQ(decoded, strings);
  EXPECT_EQ(h323::test::problems(file.path()), "");
}

// Each case presses and releases the reverse mute and watches both devices. The kinds differ in
// whether anything is switched at all, and in what waits for the timer after a release.
TEST(CallRadioControl, PushToTalkMutesAndGivesTheLoudspeakerBackOnTheTestClock) {
  enum class Kind { Ordinary, Line, ExternalLine, LocalChannel, NotPushToTalk };
  struct Case {
    const char* name;
    Kind kind;
    // After a release: what stays until the delay has run, in milliseconds (0: at once).
    bool microphoneOpenDuringDelay;
    int delayMs;
  };
  const Case cases[] = {
      {"ordinary call", Kind::Ordinary, false, 0},
      {"line call", Kind::Line, false, 200},
      {"external line", Kind::ExternalLine, true, 350},
      {"local channel address", Kind::LocalChannel, false, 0},
      {"not a push-to-talk call", Kind::NotPushToTalk, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the terminal that keeps using it, so it is destroyed later. Terminal b stays
    // on real time.
    platform::ManualClock clock;
    DeviceTerminal a(clock), b;
    // Declared after a, whose store it publishes, so the setting is withdrawn before the store is
    // destroyed.
    SettingsStoreGuard settings(a.config);
    // Two terminals on one host: only the channel address case makes 127.0.0.1 this host, as otherwise
    // a call to a number there would be a call into this terminal's own room.
    std::optional<LoopbackHostGuard> host;
    if (c.kind == Kind::LocalChannel) {
      // The guard is built inside the outer variable and so lasts until the end of the case, not
      // just of this block.
      host.emplace();
    }
    // Makes a number that begins with 9 an outside call, which is why the external line case dials
    // "9123" while the others dial "2001".
    a.config.setString("LinePrefixPlan", "9", "city");
    // The same 350 ms as in the case table. The 200 ms of the line call are not configured here.
    a.config.setInteger("EndPointParameters", "ExternalLineSpeakerEnableTimeout", 350);
    // The line address is what makes this a line call; the number dialled is the same as in the
    // ordinary case.
    if (c.kind == Kind::Line) a.endpoint.markNewCalls = [](call::CMyConnection& call) { call.SetLineAddress("3*line #1"); };
    const foundation::USER_REQUEST_MSG request = c.kind == Kind::ExternalLine   ? Request("9123", 7, b.address())
                                                 : c.kind == Kind::LocalChannel ? SecondDevices(Request("1*ggs control #1", 7, b.address()))
                                                                                : Request("2001", 7, b.address());
    const std::string token = Connect(a, b, request, c.kind != Kind::NotPushToTalk);
    // The link thread presses and releases under the connection lock and lets it go; the timer's
    // notifier takes the lock itself.
    const auto reverseMute = [&](int on) {
      Locked call(a, token);
      // A failed ASSERT leaves just this lambda, not the test.
      ASSERT_TRUE(call);
      call->SetReverseMute(on);
      EXPECT_EQ(call->IsReverseMute(), on != 0) << "the state is stored in every case";
    };
    // Moving the clock makes a timer due, and settle() lets it finish before the next check. The
    // call must not be locked here, because the timer's notifier needs that lock.
    const auto advance = [&](int ms) {
      clock.advance(std::chrono::milliseconds(ms));
      a.timers.settle();
    };
    // Both pointers are used after the lock is dropped. That works because no step of this test
    // switches or replaces a device, which would end the old channel.
    usb::CUsbSoundChannel *microphone = nullptr, *loudspeaker = nullptr;
    {
      Locked call(a, token);
      ASSERT_TRUE(call);
      microphone = call->Microphone();
      loudspeaker = call->Loudspeaker();
    }
    // Starts muted so that a press has something to change, and so that the cases in which nothing
    // is switched can be told apart.
    microphone->SetMute(true);

    reverseMute(1);
    // In these two cases the reverse mute is remembered by the call, as the lambda checks, but
    // neither device follows it.
    if (c.kind == Kind::LocalChannel || c.kind == Kind::NotPushToTalk) {
      EXPECT_TRUE(microphone->IsMuted()) << "nothing is switched";
      EXPECT_FALSE(loudspeaker->IsMuted());
      reverseMute(0);
      continue;
    }
    EXPECT_FALSE(microphone->IsMuted()) << "pressed: the operator talks";
    EXPECT_TRUE(loudspeaker->IsMuted());

    reverseMute(0);
    if (c.delayMs == 0) {
      EXPECT_TRUE(microphone->IsMuted()) << "released: at once";
      EXPECT_FALSE(loudspeaker->IsMuted());
      continue;
    }
    // On the external line the microphone stays open until the delay has run, while on the line
    // call it is muted at once. The loudspeaker waits in both cases.
    EXPECT_EQ(microphone->IsMuted(), !c.microphoneOpenDuringDelay);
    advance(c.delayMs - 1);
    EXPECT_TRUE(loudspeaker->IsMuted()) << "1 ms before the delay has run";
    EXPECT_EQ(microphone->IsMuted(), !c.microphoneOpenDuringDelay);

    // A new press within the delay stops the timer: the loudspeaker stays muted.
    reverseMute(1);
    // For the line call the clock now stands 199 + 200 = 399 ms after the first release. A timer
    // still running from that release would have given the loudspeaker back at 200 ms.
    advance(c.delayMs);
    EXPECT_TRUE(loudspeaker->IsMuted()) << "pressed again within the delay";
    EXPECT_FALSE(microphone->IsMuted());

    // A release starts the full delay again.
    reverseMute(0);
    // The delay counts from this second release: 199 ms leave the loudspeaker muted and 1 ms more
    // opens it.
    advance(c.delayMs - 1);
    EXPECT_TRUE(loudspeaker->IsMuted());
    advance(1);
    EXPECT_FALSE(loudspeaker->IsMuted()) << "the delay has run";
    EXPECT_TRUE(microphone->IsMuted());
  }
}

/// The far end's hold notifications so far: holds and retrieves.
std::pair<int, int> Notifications(DeviceTerminal& t, const std::string& token) {
  Locked call(t, token);
  // Without the call the result is -1 for both, which no real count can equal, so a missing call
  // cannot pass for one without notifications.
  return call ? std::make_pair(call->holdService->holds.load(), call->holdService->retrieves.load())
              : std::make_pair(-1, -1);
}

// With a host in the remote address the hold stays local and the far end listens to a signal.
// Without one, both directions pause and the far end is notified.
TEST(CallHold, ACallWithAHostIsHeldHereWithTheHoldSignalAndOthersAtTheFarEnd) {
  struct Case {
    const char* name;
    bool aliased;  // a dial-string alias keeps the host in the remote address
  };
  for (const Case c : {Case{"remote address with a host", true}, Case{"remote address without a host", false}}) {
    SCOPED_TRACE(c.name);
    DeviceTerminal a, b;
    const std::string token =
        Connect(a, b, c.aliased ? Request("2001", 7, b.address()) : Request(b.address()));
    // Connect returned after b had its call, so the token is there.
    const std::string far = AnyCall(b);
    // Each step takes the connection lock and lets it go, as the link thread does.
    {
      Locked call(a, token);
      ASSERT_TRUE(call);
      // Held twice on purpose. The second call must report success as well without sending a
      // second notification, which the counts at the end show.
      EXPECT_EQ(call->HoldCall(), 1);
    }
    {
      Locked call(a, token);
      ASSERT_TRUE(call);
      EXPECT_EQ(call->HoldCall(), 1) << "a second hold";
      // IsHeld() stays false for a hold of one's own on an ordinary call. It is set by a hold from
      // the far end or on a held line, as the later tests show.
      EXPECT_FALSE(call->IsHeld());
      usb::CUsbSoundChannel* microphone = call->Microphone();
      if (c.aliased) {
        // The transmitting direction must keep running because the hold signal travels to the far
        // end through the microphone's channel. Only reception is paused.
        EXPECT_EQ(call->Paused(), std::make_pair(false, true)) << "the held party hears the hold signal";
        EXPECT_TRUE(microphone->IsHoldActive());
        EXPECT_FALSE(microphone->IsMuted());
        EXPECT_FALSE(call->IsLocalHold()) << "held here only";
      } else {
        EXPECT_EQ(call->Paused(), std::make_pair(true, true));
        EXPECT_FALSE(microphone->IsHoldActive());
        EXPECT_TRUE(microphone->IsMuted());
        EXPECT_TRUE(call->IsLocalHold());
      }
    }
    if (!c.aliased) {
      // The notification crosses the network, so the far end's state has to be waited for, with
      // the lock on a's call already dropped.
      EXPECT_TRUE(waitUntil([&] {
        Locked held(b, far);
        return held && held->IsRemoteHold();
      }));
    }
    {
      Locked call(a, token);
      ASSERT_TRUE(call);
      // Set just before the retrieve, to show that retrieving clears it and does not leave the
      // microphone and loudspeaker swapped.
      call->SetReverseMute(1);
      EXPECT_EQ(call->RetrieveCall(), 1);
      EXPECT_FALSE(call->IsReverseMute()) << "retrieve clears the reverse mute";
      EXPECT_EQ(call->Paused(), std::make_pair(false, false));
      EXPECT_FALSE(call->Microphone()->IsHoldActive());
      EXPECT_FALSE(call->Microphone()->IsMuted());
      EXPECT_FALSE(call->IsLocalHold());
    }
    if (c.aliased) {
      EXPECT_EQ(Notifications(b, far), std::make_pair(0, 0)) << "nothing was sent";
      continue;
    }
    // The retrieve is sent after the holds on the same connection. Once it has been counted, a
    // second hold notification would have been counted too.
    EXPECT_TRUE(waitUntil([&] { return Notifications(b, far).second == 1; }));
    EXPECT_EQ(Notifications(b, far), std::make_pair(1, 1)) << "one hold notification for two holds";
    Locked held(b, far);
    EXPECT_FALSE(held->IsRemoteHold());
  }
}

// Holding and retrieving have two parts, the media and the notification to the far end. Without
// channels the second still happens, and the return value of the retrieve tells that there was no
// media to resume.
TEST(CallHold, ACallWithoutChannelsIsHeldButNotRetrieved) {
  DeviceTerminal a, b;
  // Both ends refuse channels, and before the call is placed, because the connection reads the
  // flag whenever a channel is to be created.
  a.endpoint.withChannels = false;
  b.endpoint.withChannels = false;
  const std::string token = Connect(a, b, Request(b.address()));
  const std::string far = AnyCall(b);
  {
    Locked call(a, token);
    ASSERT_TRUE(call);
    ASSERT_EQ(call->GetLogicalChannelCount(), 0u);
    EXPECT_EQ(call->HoldCall(), 1);
    EXPECT_TRUE(call->IsLocalHold()) << "the far end is told all the same";
  }
  EXPECT_TRUE(waitUntil([&] { return Notifications(b, far).first == 1; }));
  {
    Locked call(a, token);
    ASSERT_TRUE(call);
    // The result is 0 although the far end is notified, so a caller must not take 0 to mean that
    // nothing was sent.
    EXPECT_EQ(call->RetrieveCall(), 0);
    EXPECT_FALSE(call->IsLocalHold()) << "and hears of the retrieve";
  }
  EXPECT_TRUE(waitUntil([&] { return Notifications(b, far) == std::make_pair(1, 1); }));
}

// Here b holds and a is the party held. Pausing, muting and resuming are the same for both kinds
// of call; only the report to a's owner differs.
TEST(CallHold, TheFarEndsHoldPausesTheCallAndIsReportedExceptOnLineCalls) {
  for (const bool line : {false, true}) {
    SCOPED_TRACE(line ? "line call" : "ordinary call");
    DeviceTerminal a, b;
    if (line) a.endpoint.markNewCalls = [](call::CMyConnection& call) { call.SetLineAddress("3*line #1"); };
    const std::string token = Connect(a, b, Request(b.address()));
    const std::string far = AnyCall(b);
    // Runs one step on b's call under its lock and drops the lock on return, so the notification
    // can be processed before a is checked.
    const auto farEnd = [&](auto step) {
      Locked call(b, far);
      ASSERT_TRUE(call);
      step(*call.operator->());
    };
    // Collects just the codes for a remote hold and a remote retrieve, in the order posted, and
    // leaves out the other messages of the call.
    const auto reports = [&] {
      std::vector<std::uint32_t> codes;
      for (const Posted& p : a.drain())
        if (p.code == foundation::CONNECTION_REMOTE_HOLD || p.code == foundation::CONNECTION_REMOTE_RETRIEVE)
          codes.push_back(p.code);
      return codes;
    };
    // The far end's call has no host of its own: its hold goes out as an H.450.4 notification.
    farEnd([](DeviceConnection& call) { EXPECT_EQ(call.HoldCall(), 1); });
    // IsHeld() at a turns true once the notification has been handled. The checks after it rely on
    // that and do not wait any more.
    ASSERT_TRUE(waitUntil([&] {
      Locked call(a, token);
      return call && call->IsHeld();
    }));
    {
      Locked call(a, token);
      EXPECT_TRUE(call->IsRemoteHold());
      EXPECT_EQ(call->Paused(), std::make_pair(true, true));
      EXPECT_TRUE(call->Microphone()->IsMuted());
      // Left on while the call is held, so that the far end's retrieve can be seen to clear it.
      call->SetReverseMute(1);
    }
    farEnd([](DeviceConnection& call) { EXPECT_EQ(call.RetrieveCall(), 1); });
    ASSERT_TRUE(waitUntil([&] {
      Locked call(a, token);
      return call && !call->IsHeld();
    }));
    {
      Locked call(a, token);
      EXPECT_FALSE(call->IsRemoteHold());
      EXPECT_EQ(call->Paused(), std::make_pair(false, false));
      EXPECT_FALSE(call->Microphone()->IsMuted());
      EXPECT_FALSE(call->IsReverseMute());
    }
    // Checked after the retrieve has arrived, so reports of both the hold and the retrieve would
    // be found if a line call made them.
    if (line) {
      EXPECT_TRUE(reports().empty()) << "a line call's hold is not reported";
      continue;
    }
    // Comparing the whole list also rules out a doubled or swapped report.
    EXPECT_EQ(reports(), (std::vector<std::uint32_t>{foundation::CONNECTION_REMOTE_HOLD,
                                                     foundation::CONNECTION_REMOTE_RETRIEVE}));
    const auto held = std::find_if(a.posted.begin(), a.posted.end(),
                                   [](const Posted& p) { return p.code == foundation::CONNECTION_REMOTE_HOLD; });
    // The size is checked first because the next line reads the bytes as this structure.
    ASSERT_EQ(held->data.size(), sizeof(foundation::TOKEN_STAMP_MSG));
    EXPECT_EQ(foundation::fieldText(held->as<foundation::TOKEN_STAMP_MSG>().szToken), token);
  }
}

// A held line call swaps its loudspeaker device for a null channel that plays the hold signal. The
// retrieve tries to open the second loudspeaker device again, and the call leaves the held state
// only when that works.
TEST(CallHold, AHeldLineHearsTheHoldSignalOnItsDeviceUntilItIsOpenedAgain) {
  struct Case {
    const char* name;
    const char* deviceOnRetrieve;
    bool reopened;
  };
  const Case cases[] = {{"the line device opens again", "headset #1", true},
                        {"the line device is gone", "headset #9", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHostGuard host;  // the loudspeaker-line channel at 127.0.0.1 is this terminal's
    DeviceTerminal a, b;
    a.endpoint.markNewCalls = [](call::CMyConnection& call) { call.SetLineAddress("1*ggs control #1"); };
    // The channel address takes the second devices of the request, so they have to be filled in
    // for the call to get device channels at all.
    const std::string token = Connect(a, b, SecondDevices(Request("1*ggs control #1", 7, b.address())));
    const std::string far = AnyCall(b);
    // Names what the receiving direction runs on: a device, a null channel with its hold timer
    // running, a silent null channel, or "-" when there is no such direction. Words make a failed
    // comparison readable.
    const auto loudspeakerKind = [&] {
      Locked call(a, token);
      for (std::size_t i = 0; i < call->GetLogicalChannelCount(); ++i) {
        auto* channel = dynamic_cast<h323::H323AudioChannel*>(call->GetLogicalChannel(i));
        if (!channel || channel->GetDirection() != h323::H323Channel::IsReceiver) continue;
        PSoundChannel* raw = channel->GetCodec()->GetRawDataChannel();
        if (dynamic_cast<usb::CUsbSoundChannel*>(raw)) return std::string("device");
        if (auto* null = dynamic_cast<audio::CNullSoundChannel*>(raw))
          return null->IsHoldTimerRunning() ? std::string("hold signal") : std::string("null");
      }
      return std::string("-");
    };
    ASSERT_EQ(loudspeakerKind(), "device");
    {
      Locked call(a, token);
      ASSERT_TRUE(call->IsLineCall());
      EXPECT_EQ(call->HoldCall(), 1);
      EXPECT_TRUE(call->IsHeld());
      // The reverse of an ordinary call with a host: here the receiving side goes on, since it
      // feeds the line, and the transmitting side is paused.
      EXPECT_EQ(call->Paused(), std::make_pair(true, false)) << "the line keeps hearing";
      EXPECT_TRUE(call->IsLocalHold()) << "a call to a local channel is held at the far end too";
      // Cleared first, so a 1 in `bOnHold` can only come from the call.
      foundation::CALL_PROPERTY_DATA data{};
      call->FillCallPropertyData(data);
      EXPECT_EQ(data.bOnHold, 1u);
    }
    EXPECT_EQ(loudspeakerKind(), "hold signal");
    EXPECT_TRUE(waitUntil([&] { return Notifications(b, far).first == 1; }));
    {
      Locked call(a, token);
      call->SetSecondSoundPlayDevice(c.deviceOnRetrieve);
      // Returns 1 and resumes both directions even when the device does not open. The failure
      // shows in IsHeld(), which stays true, and in the hold signal going on.
      EXPECT_EQ(call->RetrieveCall(), 1);
      EXPECT_EQ(call->IsHeld(), !c.reopened);
      EXPECT_EQ(call->Paused(), std::make_pair(false, false));
    }
    EXPECT_EQ(loudspeakerKind(), c.reopened ? "device" : "hold signal");
  }
}

TEST(CallHold, ACallSwitchedInOpensItsSecondDevicesWhenRetrieved) {
  DeviceTerminal a, b;
  // Adds a second device that can be opened. Without it the names stored below would lead to
  // nothing.
  a.devices.host.devices.insert("headset #2");
  const std::string token = Connect(a, b, Request("2001", 7, b.address()));
  // One lock spans the whole test, as each step acts on this side and waits for nothing from the
  // far end.
  Locked call(a, token);
  ASSERT_TRUE(call);
  // For a call marked like this, the retrieve opens the two second devices in place of the ones it
  // was held on. The names are set before the hold, so the hold itself still runs on the old
  // microphone.
  call->SetSwitchedIn(true);
  call->SetSecondSoundPlayDevice("headset #2");
  call->SetSecondSoundRecordDevice("headset #2");
  EXPECT_EQ(call->HoldCall(), 1);
  EXPECT_TRUE(call->Microphone()->IsHoldActive());
  EXPECT_EQ(call->RetrieveCall(), 1);
  EXPECT_EQ(call->Microphone()->GetDeviceName(), "headset #2");
  EXPECT_EQ(call->Loudspeaker()->GetDeviceName(), "headset #2");
  EXPECT_FALSE(call->Microphone()->IsHoldActive()) << "the new microphone carries no hold signal";
  EXPECT_EQ(call->Paused(), std::make_pair(false, false));
}

// A switch opens the stored device in a new channel and then drops the old one. If opening fails,
// the result is false and the old channel goes on, but the reverse mute ends all the same.
TEST(CallSwitching, ADirectionMovesToTheStoredDeviceAndEverySwitchEndsTheReverseMute) {
  struct Case {
    const char* name;
    bool transmit;
    const char* device;  // the device stored before the switch
    bool result;
    const char* after;  // the device channel's device afterwards ("" when it stays the old channel)
  };
  const Case cases[] = {
      {"microphone to another headset", true, "headset #2", true, "headset #2"},
      {"loudspeaker to another headset", false, "headset #2", true, "headset #2"},
      {"microphone to the headset in use", true, "headset #1", true, "headset #1"},
      {"loudspeaker to a device that does not open", false, "headset #9", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTerminal a, b;
    a.devices.host.devices.insert("headset #2");
    const std::string token = Connect(a, b, Request("2001", 7, b.address()));
    Locked call(a, token);
    ASSERT_TRUE(call);
    usb::CUsbSoundChannel* before = call->DeviceChannel(c.transmit);
    ASSERT_TRUE(before);
    // Storing a name changes no channel yet; the switch below is what acts on it.
    if (c.transmit)
      call->SetSoundRecordDevice(c.device);
    else
      call->SetSoundPlayDevice(c.device);
    call->SetReverseMute(1);
    EXPECT_EQ(c.transmit ? call->SwitchTransmitDevice() : call->SwitchReceiveDevice(), c.result);
    EXPECT_FALSE(call->IsReverseMute());
    usb::CUsbSoundChannel* after = call->DeviceChannel(c.transmit);
    ASSERT_TRUE(after);
    // An empty `after` marks the case in which opening fails, and then the very same channel
    // object must still be in use.
    if (std::string(c.after).empty()) {
      EXPECT_EQ(after, before) << "the call keeps its channel";
      continue;
    }
    EXPECT_NE(after, before) << "a new channel, even on the same device";
    EXPECT_EQ(after->GetDeviceName(), c.after);
    EXPECT_TRUE(after->IsOpen());
    EXPECT_EQ(call->Paused(), std::make_pair(false, false));
    EXPECT_EQ(call->DeviceChannel(!c.transmit)->GetDeviceName(), "headset #1") << "the other direction stays";
  }
}

TEST(CallSwitching, ADirectionWithoutADeviceChannelHasNothingToSwitch) {
  DeviceTerminal a, b;
  foundation::USER_REQUEST_MSG request = Request("2001", 7, b.address());
  // Connect cannot be used for this call, because it waits for a device channel in both
  // directions.
  foundation::copyText(request.property.speaker, "");  // the loudspeaker side runs on a null channel
  AutoAnswer(b);
  std::string token;
  // The lock is a temporary and is dropped at the end of this statement, before the wait begins.
  ASSERT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(request, token)));
  ASSERT_TRUE(waitUntil([&] {
    Locked call(a, token);
    return call && call->IsEstablished() && call->Microphone() && call->GetLogicalChannelCount() == 2;
  }));
  Locked call(a, token);
  call->SetSoundPlayDevice("headset #1");
  call->SetReverseMute(1);
  // The result is true although nothing was switched. A stored name alone does not turn a null
  // channel into a device channel.
  EXPECT_TRUE(call->SwitchReceiveDevice());
  EXPECT_FALSE(call->IsReverseMute());
  EXPECT_EQ(call->Loudspeaker(), nullptr) << "still no device channel";
}

// ----- A device gone or back during a call.

void DocumentingDevices(DeviceTerminal& t) {
  // Telephone and radio calls get different recorder names, so a test can tell which of them a
  // null channel was given.
  t.config.setString("EndPointParameters", "SoundTelefoneDocumentizeDevice", "telephone recorder");
  t.config.setString("EndPointParameters", "SoundRadioDocumentizeDevice", "radio recorder");
  call::NullPageFieldSink page;
  t.endpoint.LoadConfiguration(platform::Config(t.config, "EndPointParameters"), page);
}

/// Places a call from `a` to `b` and waits until both directions have a sound channel, of whatever kind.
std::string ConnectWithAnyChannels(DeviceTerminal& a, DeviceTerminal& b, const foundation::USER_REQUEST_MSG& request) {
  AutoAnswer(b);
  std::string token;
  EXPECT_TRUE(engine::ConnectionLock(a.endpoint.MakeCallLocked(request, token)));
  // RawChannel is enough here, so a direction on a null channel counts as ready. That is the
  // difference from Connect.
  EXPECT_TRUE(waitUntil([&] {
    Locked call(a, token);
    return call && call->IsEstablished() && call->GetLogicalChannelCount() == 2 && call->RawChannel(true) &&
           call->RawChannel(false);
  })) << "the call is established";
  return token;
}

/// Waits until the call's session sent and received `packets` more packets than it had.
bool AudioFlows(DeviceTerminal& t, const std::string& token, std::uint64_t packets = 25) {
  const auto counts = [&] {
    Locked call(t, token);
    return call ? call->Statistics() : h323::RTP_Statistics{};
  };
  // The baseline. With 40 packets sent and 38 received so far, the wait ends at 65 and 63 or more.
  const h323::RTP_Statistics before = counts();
  return waitUntil([&] {
    const h323::RTP_Statistics now = counts();
    // Both counts must grow, since a null channel in one direction must not stop the other.
    return now.packetsSent >= before.packetsSent + packets && now.packetsReceived >= before.packetsReceived + packets;
  });
}

// The null channel takes over the name of the lost device and the recorder that fits the kind of
// call. The name is what ReplaceEncoderNullByDevice later compares when the device is back.
TEST(CallDeviceLoss, AGoneDeviceGivesWayToANullChannelOfItsNameAndTheCallGoesOn) {
  struct Case {
    const char* name;
    bool transmit;
    const char* address;
    const char* documenting;
  };
  const Case cases[] = {
      {"the microphone of a telephone call", true, "2001", "telephone recorder"},
      {"the loudspeaker of a call to a local radio-control channel", false, "12*radio control #1", "radio recorder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTerminal a, b;
    DocumentingDevices(a);
    const std::string token = Connect(a, b, Request(c.address, 7, b.address()));
    const auto replace = [&](DeviceConnection& call) {
      return c.transmit ? call.ReplaceEncoderDeviceByNull("headset #1") : call.ReplaceDecoderDeviceByNull("headset #1");
    };
    // Declared outside the block because it shares the buffer and is examined again after the
    // audio has run for a while.
    std::shared_ptr<audio::AudioBuffer> goneDevice;
    {
      Locked call(a, token);
      ASSERT_TRUE(call);
      EXPECT_TRUE(replace(*call.operator->()));
      audio::CNullSoundChannel* null = call->NullChannel(c.transmit);
      ASSERT_TRUE(null);
      EXPECT_TRUE(null->IsOpen());
      EXPECT_EQ(null->GetName(), "headset #1");
      EXPECT_EQ(null->GetDocumentingDevice(), c.documenting);
      EXPECT_EQ(call->Paused(), std::make_pair(false, false));
      ASSERT_TRUE(call->DeviceChannel(!c.transmit));
      EXPECT_EQ(call->DeviceChannel(!c.transmit)->GetDeviceName(), "headset #1") << "the other direction stays";
      // A second loss of the same device changes nothing: the direction no longer has a device
      // channel, so the request is refused and the null channel is kept.
      EXPECT_FALSE(replace(*call.operator->())) << "already on a null channel";
      EXPECT_EQ(call->NullChannel(c.transmit), null);
      // From now on the gone device's buffer of this direction is left alone: what the test puts into its
      // microphone stays there, and its loudspeaker gets nothing more.
      if (c.transmit) {
        goneDevice = a.devices.host.Microphone("headset #1");
        const std::vector<std::int16_t> spoken(160, 1000);
        // The length is in bytes: 160 samples of 2 bytes are 320. If the call still read this
        // microphone, they would be gone at the end.
        goneDevice->Write(spoken.data(), 320);
      } else {
        goneDevice = a.devices.host.Speaker("headset #1");
        // Takes out exactly what is waiting, so the buffer is empty and anything in it later must
        // have been played after the replacement.
        std::vector<std::byte> played(static_cast<std::size_t>(goneDevice->GetSize()));
        goneDevice->Read(played.data(), static_cast<int>(played.size()));
      }
    }
    // Called outside the block above, since it locks the call itself in each round.
    EXPECT_TRUE(AudioFlows(a, token)) << "the null channel carries the direction";
    Locked call(a, token);
    ASSERT_TRUE(call);
    EXPECT_TRUE(call->IsEstablished());
    // Untouched on the microphone side, 320 bytes are still there; on the loudspeaker side there
    // are still none.
    EXPECT_EQ(goneDevice->GetSize(), c.transmit ? 320 : 0);
  }
}

// A replacement needs both the right kind of channel and the right name. The third case has a
// matching name but already runs on a null channel, and the fourth asks for a null channel where a
// device is in use.
TEST(CallDeviceLoss, ReplacingIsRefusedUnlessTheDirectionHasTheChannelItExpects) {
  struct Case {
    const char* name;
    const char* speaker;  // the loudspeaker device the call is placed with
    bool (*replace)(DeviceConnection&);
  };
  const Case cases[] = {
      {"a microphone of another name", "headset #1",
       [](DeviceConnection& call) { return call.ReplaceEncoderDeviceByNull("headset #2"); }},
      {"a loudspeaker of another name", "headset #1",
       [](DeviceConnection& call) { return call.ReplaceDecoderDeviceByNull("headset #2"); }},
      {"a loudspeaker without a device channel", "headset #9",
       [](DeviceConnection& call) { return call.ReplaceDecoderDeviceByNull("headset #9"); }},
      {"a microphone back while it has its device channel", "headset #1",
       [](DeviceConnection& call) { return call.ReplaceEncoderNullByDevice("headset #1"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTerminal a, b;
    foundation::USER_REQUEST_MSG request = Request("2001", 7, b.address());
    foundation::copyText(request.property.speaker, c.speaker);
    // "headset #9" does not open, so that case starts with a null channel, which Connect would
    // wait on in vain.
    const std::string token = ConnectWithAnyChannels(a, b, request);
    Locked call(a, token);
    ASSERT_TRUE(call);
    PSoundChannel* microphone = call->RawChannel(true);
    PSoundChannel* loudspeaker = call->RawChannel(false);
    EXPECT_FALSE(c.replace(*call.operator->()));
    // A refusal must leave the call as it was: the same two channel objects, and neither direction
    // left paused.
    EXPECT_EQ(call->RawChannel(true), microphone);
    EXPECT_EQ(call->RawChannel(false), loudspeaker);
    EXPECT_EQ(call->Paused(), std::make_pair(false, false));
  }
}

// Two names play a part. The one passed in must match the null channel's name, while the device
// opened is the stored one, so a call can come back on a different headset.
TEST(CallDeviceLoss, AMicrophoneBackTakesTheStoredRecordDeviceInPlaceOfItsNullChannel) {
  struct Case {
    const char* name;
    const char* stored;     // the record device stored before the device is back
    const char* nullName;   // the name the device comes back under
    bool result;
  };
  const Case cases[] = {
      {"the stored device opens", "headset #2", "headset #1", true},
      {"a null channel of another name", "headset #2", "headset #3", false},
      {"the stored device does not open", "headset #9", "headset #1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTerminal a, b;
    a.devices.host.devices.insert("headset #2");
    // The answering call plays what it receives on its headset, as the link thread would set it up.
    b.endpoint.markNewCalls = [](call::CMyConnection& call) { call.SetSoundPlayDevice("headset #1"); };
    const std::string token = Connect(a, b, Request("2001", 7, b.address()));
    {
      Locked call(a, token);
      ASSERT_TRUE(call);
      ASSERT_TRUE(call->ReplaceEncoderDeviceByNull("headset #1"));
      audio::CNullSoundChannel* null = call->NullChannel(true);
      call->SetSoundRecordDevice(c.stored);
      // The null channel is called "headset #1". Asked for "headset #3" it is refused, although
      // the stored "headset #2" would open.
      EXPECT_EQ(call->ReplaceEncoderNullByDevice(c.nullName), c.result);
      EXPECT_EQ(call->Paused(), std::make_pair(false, false));
      if (!c.result) {
        EXPECT_EQ(call->NullChannel(true), null) << "the null channel stays";
        // Without a device there is nothing to speak into, so the audio part is left out for these
        // cases.
        continue;
      }
      ASSERT_TRUE(call->Microphone());
      EXPECT_EQ(call->Microphone()->GetDeviceName(), c.stored);
      EXPECT_TRUE(call->Microphone()->IsOpen());
      EXPECT_FALSE(call->ReplaceEncoderNullByDevice(c.nullName)) << "the null channel is gone";
    }
    // What is spoken into the stored device reaches the far end's loudspeaker.
    const std::shared_ptr<audio::AudioBuffer> microphone = a.devices.host.Microphone(c.stored);
    const std::shared_ptr<audio::AudioBuffer> farSpeaker = b.devices.host.Speaker("headset #1");
    // Loud enough that half of it, the limit of 4000 used below, still leaves room for what coding
    // loses, while silence stays far under it.
    const std::vector<std::int16_t> spoken(160, 8000);
    EXPECT_TRUE(waitUntil([&] {
      // Written again in each round, because speech is used up as it is sent and a single block
      // might pass before anybody looks.
      microphone->Write(spoken.data(), 320);
      // The size is in bytes, so half of it is the number of samples. Reading empties the buffer,
      // and each round looks at new sound only.
      std::vector<std::int16_t> heard(static_cast<std::size_t>(farSpeaker->GetSize() / 2));
      farSpeaker->Read(heard.data(), static_cast<int>(heard.size() * 2));
      return std::any_of(heard.begin(), heard.end(), [](std::int16_t sample) { return sample > 4000; });
    }));
    Locked call(a, token);
    EXPECT_TRUE(call && call->IsEstablished());
  }
}

}  // namespace
}  // namespace calltest
