// Opening the audio channels of calls over loopback H.323: which direction gets a device channel, a null
// channel (registered with the listening mixer or not) by call kind and device names; cycle keys; a device
// that does not open; the silence disconnect on the test clock.
#include "audio/null_sound_channel.h"
#include "call/my_connection.h"
#include "call/my_endpoint.h"
#include "engine/ports/connection_port.h"
#include "foundation/call_records.h"
#include "foundation/globals.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "fake_sound_devices.h"
#include "h323stack/h323_audio_channel.h"
#include "headset_end_point.h"
#include "terminal_fixture.h"
#include "usb/sound_channel_fixture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace calltest {
namespace {

using testsupport::waitUntil;

/// A terminal with its own stand-in sound devices.
struct Terminal {
  explicit Terminal(platform::Clock& clock = platform::steadyClock()) : side(clock, nullptr, &devices) {}
  FakeSoundDevices devices;
  BasicTerminal<HeadsetEndPoint> side;
};

/// What each direction of a call was given: "device", "null", "null+mixer", "room" or "-" (nothing yet).
struct Routing {
  std::string encoder = "-", decoder = "-";
  bool operator==(const Routing&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Routing& r) { return out << r.encoder << "/" << r.decoder; }

std::string kindOf(PSoundChannel* channel) {
  if (channel == nullptr) return "-";
  if (dynamic_cast<usb::CUsbSoundChannel*>(channel)) return "device";
  if (const auto* null = dynamic_cast<audio::CNullSoundChannel*>(channel)) return null->IsListener() ? "null+mixer" : "null";
  return "room";
}

Routing RoutingOf(call::CMyEndPoint& endpoint, const std::string& token) {
  Routing routing;
  engine::ConnectionLock locked(endpoint.findMyConnection(token));
  if (!locked) return routing;
  auto* connection = static_cast<call::CMyConnection*>(locked.get());
  for (size_t i = 0; i < connection->GetLogicalChannelCount(); ++i) {
    auto* channel = dynamic_cast<h323::H323AudioChannel*>(connection->GetLogicalChannel(i));
    if (!channel || !channel->GetCodec()) continue;
    const std::string kind = kindOf(channel->GetCodec()->GetRawDataChannel());
    (channel->GetDirection() == h323::H323Channel::IsTransmitter ? routing.encoder : routing.decoder) = kind;
  }
  return routing;
}

bool BothOpen(const Routing& r) { return r.encoder != "-" && r.decoder != "-"; }

/// The token of the only call of a terminal.
std::string OnlyCall(call::CMyEndPoint& endpoint) {
  std::string token;
  waitUntil([&] {
    const auto all = endpoint.GetAllConnections();
    if (all.size() == 1) token = all.front();
    return !token.empty();
  });
  return token;
}

foundation::USER_REQUEST_MSG Devices(foundation::USER_REQUEST_MSG request, std::string_view speaker,
                                     std::string_view microphone) {
  foundation::copyText(request.property.speaker, speaker);
  foundation::copyText(request.property.microphone, microphone);
  return request;
}

enum class Kind { Plain, Listening, Simplex };

TEST(CallAudioChannels, RoutingByCallKindAndDevices) {
  struct Case {
    const char* name;
    Kind kind;
    const char* speaker;
    const char* microphone;
    Routing caller, callee;
  };
  const Case cases[] = {
      // The calling side of a listening call only hears; the answering side sends what its mixer hears.
      {"listening", Kind::Listening, "headset #1", "headset #1", {"null", "device"}, {"null+mixer", "null+mixer"}},
      // A simplex call records on the calling side and plays on the answering side.
      {"simplex", Kind::Simplex, "headset #1", "headset #1", {"device", "null"}, {"null", "device"}},
      {"plain", Kind::Plain, "headset #1", "headset #1", {"device", "device"}, {"device", "device"}},
      // No device named in the button: null channels, not registered with the mixer.
      {"no devices", Kind::Plain, "", "", {"null", "null"}, {"device", "device"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal a, b;
    const auto request = Devices(Request(b.side.address()), c.speaker, c.microphone);
    std::string token;
    if (c.kind == Kind::Listening) {
      ASSERT_TRUE(engine::ConnectionLock(a.side.endpoint.MakeListeningCall(request, token)));
    } else if (c.kind == Kind::Simplex) {
      ASSERT_TRUE(engine::ConnectionLock(a.side.endpoint.MakeSimplexCall(request, token)));
    } else {
      ASSERT_TRUE(engine::ConnectionLock(a.side.endpoint.MakeCallLocked(request, token)));
      const auto incoming = b.side.waitFor(foundation::ENDPOINT_INCOMING_CALL);
      ASSERT_TRUE(incoming);
      const std::string answered(
          foundation::fieldText(incoming->as<foundation::INCOMING_CALL_PROPERTY_MSG>().szToken));
      ASSERT_TRUE(b.side.endpoint.AnswerCall(answered, nullptr));
    }
    const std::string callee = OnlyCall(b.side.endpoint);
    EXPECT_TRUE(waitUntil([&] { return BothOpen(RoutingOf(a.side.endpoint, token)); }));
    EXPECT_TRUE(waitUntil([&] { return BothOpen(RoutingOf(b.side.endpoint, callee)); }));
    EXPECT_EQ(RoutingOf(a.side.endpoint, token), c.caller);
    EXPECT_EQ(RoutingOf(b.side.endpoint, callee), c.callee);
    EXPECT_EQ(a.devices.Listeners(), 0);
    EXPECT_TRUE(a.side.waitFor(foundation::CONNECTION_AUDIO_OPEN));
  }
}

TEST(CallAudioChannels, ASecondCallOnTheSamePairOfDevicesGetsNullChannels) {
  Terminal a, b;
  // Capitals and blanks: the trimmed lower-case device differs from the button's text, so a key is held.
  const auto request = Devices(Request(b.side.address()), " Headset #1", " Headset #1");
  std::string first, second;
  ASSERT_TRUE(engine::ConnectionLock(a.side.endpoint.MakeSimplexCall(request, first)));
  EXPECT_TRUE(waitUntil([&] { return BothOpen(RoutingOf(a.side.endpoint, first)); }));
  EXPECT_EQ(RoutingOf(a.side.endpoint, first), (Routing{"device", "null"}));
  // Both directions hold their keys, the one that plays nothing too.
  auto keys = a.side.endpoint.GetCycleConnections();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"headset #1-> Headset #1", "headset #1<- Headset #1"}));

  auto other = request;
  other.property.buttonId = 8;
  ASSERT_TRUE(engine::ConnectionLock(a.side.endpoint.MakeSimplexCall(other, second)));
  EXPECT_TRUE(waitUntil([&] { return BothOpen(RoutingOf(a.side.endpoint, second)); }));
  EXPECT_EQ(RoutingOf(a.side.endpoint, second), (Routing{"null", "null"}));

  // The key goes with the call that holds it.
  ASSERT_TRUE(a.side.endpoint.ClearCall(first, h323::EndedByLocalUser));
  EXPECT_TRUE(waitUntil([&] { return a.side.endpoint.GetCycleConnections().empty(); }));
}

TEST(CallAudioChannels, AnUnknownMicrophoneGivesANullChannelAndIsReportedToTheOperatorWhileTheCallStaysUp) {
  Terminal a, b;
  const auto request = Devices(Request(b.side.address()), "headset #1", "no such headset");
  std::string token;
  ASSERT_TRUE(engine::ConnectionLock(a.side.endpoint.MakeSimplexCall(request, token)));
  const auto failed = a.side.waitFor(foundation::CONNECTION_SOUND_DEVICE_FAILED);
  ASSERT_TRUE(failed);
  const auto record = failed->as<foundation::SOUND_DEVICE_MSG>();
  EXPECT_EQ(foundation::fieldText(record.szToken), token);
  EXPECT_EQ(foundation::fieldText(record.szDevice), "no such headset");
  EXPECT_EQ(record.value, 1u);
  // The operator reads which device is missing.
  bool told = false;
  for (foundation::LINK_MSG msg; a.side.dialogQueue.Get(msg);)
    if (msg.code == foundation::INFO_MESSAGE && msg.data &&
        std::string(reinterpret_cast<const char*>(msg.data.get()), msg.size).find("no such headset") != std::string::npos)
      told = true;
  EXPECT_TRUE(told) << "an information line names the missing device";
  EXPECT_TRUE(waitUntil([&] { return BothOpen(RoutingOf(a.side.endpoint, token)); }));
  EXPECT_EQ(RoutingOf(a.side.endpoint, token).encoder, "null");
  EXPECT_TRUE(a.side.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED));
  EXPECT_TRUE(a.side.endpoint.HasConnection(token));
}

/// Call sound devices over real sound threads that are never started, so that the test decides when one stops.
class IdleThreadSoundDevices final : public call::CallSoundDevices {
public:
  std::shared_ptr<usb::UsbSoundDeviceThread> AddThread(const std::string& name) {
    usb::SoundThreadLinks links;
    links.host = &host;
    links.clocks.time = &time;
    auto thread = std::make_shared<usb::UsbSoundDeviceThread>(nullptr, name, links);
    host.Add(thread, name);
    return thread;
  }
  usb::SoundChannelHost& ChannelHost() override { return host; }
  bool AddToListeningMixer(audio::ListeningChannel&) override { return true; }
  bool RemoveFromListeningMixer(audio::ListeningChannel&) override { return true; }
  bool PlaySoundFile(int, const std::string&, const std::string&, const std::filesystem::path&) override {
    return false;
  }
  bool PlaySine(int, const std::string&, const std::string&, int, int, int, int, int, int) override { return false; }

  usbtest::CountingTime time;
  usbtest::ThreadHost host;
};

// A device whose sound thread is stopping (unplugged, or the monitor is ending it) refuses the call's channels:
// the call takes null channels and reports the device, as for a device nobody serves, and stays up.
TEST(CallAudioChannels, ADeviceWhoseSoundThreadIsStoppingGivesNullChannelsAndIsReported) {
  for (const bool stopping : {false, true}) {
    SCOPED_TRACE(stopping ? "stopping" : "running");
    IdleThreadSoundDevices devices;
    const auto thread = devices.AddThread("headset #1");
    if (stopping) thread->Stop();
    BasicTerminal<HeadsetEndPoint> a(platform::steadyClock(), nullptr, &devices);
    Terminal b;
    std::string token;
    ASSERT_TRUE(engine::ConnectionLock(
        a.endpoint.MakeSimplexCall(Devices(Request(b.side.address()), "headset #1", "headset #1"), token)));
    EXPECT_TRUE(waitUntil([&] { return BothOpen(RoutingOf(a.endpoint, token)); }));
    EXPECT_EQ(RoutingOf(a.endpoint, token).encoder, stopping ? "null" : "device");
    ASSERT_TRUE(a.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED));
    const auto reported = std::find_if(a.posted.begin(), a.posted.end(), [](const Posted& p) {
      return p.code == foundation::CONNECTION_SOUND_DEVICE_FAILED;
    });
    ASSERT_EQ(reported != a.posted.end(), stopping);
    if (stopping) {
      EXPECT_EQ(foundation::fieldText(reported->as<foundation::SOUND_DEVICE_MSG>().szDevice), "headset #1");
    }
    EXPECT_TRUE(a.endpoint.HasConnection(token));
    ASSERT_TRUE(a.endpoint.ClearCall(token, h323::EndedByLocalUser));
    EXPECT_TRUE(waitUntil([&] { return !a.endpoint.HasConnection(token); }));
  }
}

/// Whether the device channel of a direction of the call is muted; none without a device channel.
std::optional<bool> DeviceMuted(call::CMyEndPoint& endpoint, const std::string& token, bool encoder) {
  engine::ConnectionLock locked(endpoint.findMyConnection(token));
  if (!locked) return std::nullopt;
  auto* connection = static_cast<call::CMyConnection*>(locked.get());
  for (size_t i = 0; i < connection->GetLogicalChannelCount(); ++i) {
    auto* channel = dynamic_cast<h323::H323AudioChannel*>(connection->GetLogicalChannel(i));
    if (!channel || !channel->GetCodec() || (channel->GetDirection() == h323::H323Channel::IsTransmitter) != encoder)
      continue;
    if (const auto* device = dynamic_cast<usb::CUsbSoundChannel*>(channel->GetCodec()->GetRawDataChannel()))
      return device->IsMuted();
  }
  return std::nullopt;
}

// A duplex push-to-talk call starts with its microphone muted (the key opens it) and its speaker open; any
// other call leaves both open.
TEST(CallAudioChannels, APushToTalkCallStartsWithItsMicrophoneMuted) {
  for (const bool ptt : {true, false}) {
    SCOPED_TRACE(ptt ? "push-to-talk" : "plain");
    Terminal a, b;
    std::string token;
    const auto request = Request(b.side.address());
    if (ptt)
      ASSERT_TRUE(engine::ConnectionLock(a.side.endpoint.MakeDuplexPttCall(request, token)));
    else
      ASSERT_TRUE(engine::ConnectionLock(a.side.endpoint.MakeCallLocked(request, token)));
    const auto incoming = b.side.waitFor(foundation::ENDPOINT_INCOMING_CALL);
    ASSERT_TRUE(incoming);
    ASSERT_TRUE(b.side.endpoint.AnswerCall(
        std::string(foundation::fieldText(incoming->as<foundation::INCOMING_CALL_PROPERTY_MSG>().szToken)), nullptr));
    ASSERT_TRUE(waitUntil([&] {
      return DeviceMuted(a.side.endpoint, token, true).has_value() && DeviceMuted(a.side.endpoint, token, false);
    }));
    ASSERT_TRUE(a.side.waitFor(foundation::ENDPOINT_CONNECTION_ESTABLISHED));
    EXPECT_EQ(DeviceMuted(a.side.endpoint, token, true), ptt);
    EXPECT_EQ(DeviceMuted(a.side.endpoint, token, false), false);
  }
}

/// The microphone and speaker mutes of the device channels of a call, as "mic/speaker" with "+" muted, "-"
/// open and "?" for a direction without a device channel.
std::string Mutes(call::CMyEndPoint& endpoint, const std::string& token) {
  const auto mark = [](std::optional<bool> muted) { return muted ? (*muted ? "+" : "-") : "?"; };
  return std::string(mark(DeviceMuted(endpoint, token, true))) + "/" + mark(DeviceMuted(endpoint, token, false));
}

// The push-to-talk key of a room member works the operator's devices on the other leg of the call to the room;
// that of an answered mix-listening invite opens and closes its microphone alone.
TEST(CallAudioChannels, PushToTalkOnARoomMemberAndOnAMixListeningInvite) {
  struct Case {
    const char* name;
    bool room;
    std::vector<int> keys;  // pressed (1) and released (0) in turn
    std::string before, after;  // the mutes of the leg with the devices
  };
  const Case cases[] = {
      {"room member, pressed", true, {1}, "+/-", "-/+"},
      {"room member, released", true, {1, 0}, "+/-", "+/-"},
      {"mix-listening invite, pressed", false, {1}, "+/-", "-/-"},
      {"mix-listening invite, released", false, {1, 0}, "+/-", "+/-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal a, b;
    std::string keyed, devices;  // the call whose key is worked, and the call with the operator's devices
    call::CMyEndPoint* owner = nullptr;
    // A call to this host is a call to itself: the room's calls are, and the invite to B must not be.
    if (c.room)
      foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0100007Fu); });  // 127.0.0.1
    else
      foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(htonl(0x0A000005)); });
    if (c.room) {
      const std::string own = a.side.address();
      ASSERT_TRUE(engine::ConnectionLock(a.side.endpoint.MakeDuplexPttCall(
          Devices(Request("1234@" + own), "headset #1", "headset #1"), keyed)));
      ASSERT_TRUE(waitUntil([&] { return a.side.endpoint.GetAllConnections().size() == 2; }));
      for (const std::string& token : a.side.endpoint.GetAllConnections())
        if (token != keyed) devices = token;
      owner = &a.side.endpoint;
    } else {
      // A invites B into its room 1234.
      a.side.rooms.rooms.insert("1234");
      std::string placed;
      {
        engine::ConnectionLock call(a.side.endpoint.MakeCircularCall(
            Devices(Request("1234@" + b.side.address()), "headset #1", "headset #1"), placed));
        ASSERT_TRUE(call);
        static_cast<call::CMyConnection*>(call.get())->SetDuplexPttCall();
      }
      keyed = devices = OnlyCall(b.side.endpoint);
      owner = &b.side.endpoint;
    }
    // The mutes settle once both legs have started their channels: in a room, the devices' leg may be up
    // before the keyed leg's channels mute it.
    EXPECT_TRUE(waitUntil([&] { return Mutes(*owner, devices) == c.before; })) << Mutes(*owner, devices);
    {
      engine::ConnectionLock call(owner->FindConnectionWithLock(keyed));
      ASSERT_TRUE(call);
      for (const int key : c.keys) call->SetReverseMute(key);
    }
    EXPECT_EQ(Mutes(*owner, devices), c.after);
  }
  foundation::setHostAddressProvider({});
}

// The terminal that answers an invitation into another terminal's room reports it by its kind: one that is
// both push-to-talk and mix-listening as ENDPOINT_ESTABLISHED_3, any other as ENDPOINT_ESTABLISHED_2.
TEST(CallAudioChannels, AnAnsweredInviteIsReportedByItsKind) {
  struct Case {
    const char* name;
    bool mixListening, ptt;
    std::uint32_t wanted;
  };
  const Case cases[] = {
      {"push-to-talk mix-listening invite", true, true, foundation::ENDPOINT_ESTABLISHED_3},
      {"mix-listening invite", true, false, foundation::ENDPOINT_ESTABLISHED_2},
      {"push-to-talk invite without mix-listening", false, true, foundation::ENDPOINT_ESTABLISHED_2},
  };
  foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(htonl(0x0A000005)); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal a, b;
    a.side.rooms.rooms.insert("1234");
    const auto request = Devices(Request("1234@" + b.side.address()), "headset #1", "headset #1");
    std::string placed;
    {
      engine::ConnectionLock call(c.mixListening ? a.side.endpoint.MakeCircularCall(request, placed)
                                                 : a.side.endpoint.MakeConferenceInviteCall(request, placed));
      ASSERT_TRUE(call);
      if (c.ptt) static_cast<call::CMyConnection*>(call.get())->SetDuplexPttCall();
    }
    if (!c.mixListening) {
      // Only a mix-listening invite is answered at once: this one waits for the operator.
      const auto incoming = b.side.waitFor(foundation::ENDPOINT_INCOMING_CALL);
      ASSERT_TRUE(incoming);
      ASSERT_TRUE(b.side.endpoint.AnswerCall(
          std::string(foundation::fieldText(incoming->as<foundation::INCOMING_CALL_PROPERTY_MSG>().szToken)), nullptr));
    }
    ASSERT_TRUE(b.side.waitFor(c.wanted));
    for (const Posted& p : b.side.drain()) {
      if (p.code == foundation::ENDPOINT_ESTABLISHED_2 || p.code == foundation::ENDPOINT_ESTABLISHED_3) {
        EXPECT_EQ(p.code, c.wanted);
      }
      EXPECT_NE(p.code, foundation::ENDPOINT_CONNECTION_ESTABLISHED);
    }
  }
  foundation::setHostAddressProvider({});
}

/// A call to a loudspeaker-line control channel of this terminal, opened without the network: its remote
/// address is given, and its codecs are the test's.
class ControlChannelConnection : public call::CMyConnection {
public:
  using CMyConnection::CMyConnection;
  std::string GetRemoteAddress() const override { return "12*ggs control #1@10.0.0.5"; }
};

// A circular call to a loudspeaker-line control channel sends nothing, and its speaker plays the urgent
// signal when the terminal is set to send it on external lines (and not otherwise).
TEST(CallAudioChannels, ACircularCallToALoudspeakerLineControlChannel) {
  foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(htonl(0x0A000005)); });
  for (const bool urgent : {true, false}) {
    SCOPED_TRACE(urgent ? "urgent signal on" : "urgent signal off");
    foundation::g_bSendUrgentSignalOnExternalLine = urgent ? 1 : 0;
    FakeSoundDevices devices;
    BasicTerminal<> terminal(platform::steadyClock(), nullptr, &devices);
    auto connection = std::make_shared<ControlChannelConnection>(terminal.endpoint, 1, terminal.linkQueue);
    connection->SetCircularCall();
    connection->SetSecondSoundPlayDevice("headset #1");
    connection->SetSecondSoundRecordDevice("headset #1");
    h323::H323_ALawCodec encoder(h323::H323Codec::Encoder, true, 160), decoder(h323::H323Codec::Decoder, true, 160);

    EXPECT_FALSE(connection->OpenAudioChannel(true, 320, encoder));
    EXPECT_EQ(encoder.GetRawDataChannel(), nullptr);
    EXPECT_TRUE(connection->OpenAudioChannel(false, 320, decoder));
    EXPECT_EQ(kindOf(decoder.GetRawDataChannel()), "device");
    EXPECT_EQ(devices.Played(), urgent ? std::vector<std::string>{"headset #1"} : std::vector<std::string>{});
    decoder.CloseRawDataChannel();
  }
  foundation::g_bSendUrgentSignalOnExternalLine = 0;
  foundation::setHostAddressProvider({});
}

// The other leg of a call to the own room may mute this call's devices before their channels exist: the
// channels then start with that mute instead of open until the first key press.
TEST(CallAudioChannels, AMuteAskedBeforeTheDeviceChannelOpensIsKept) {
  FakeSoundDevices devices;
  BasicTerminal<> terminal(platform::steadyClock(), nullptr, &devices);
  auto connection = std::make_shared<call::CMyConnection>(terminal.endpoint, 1, terminal.linkQueue);
  connection->SetSoundPlayDevice("headset #1");
  connection->SetSoundRecordDevice("headset #1");
  connection->SetMicrophoneMute(true);
  connection->SetSpeakerMute(true);
  h323::H323_ALawCodec encoder(h323::H323Codec::Encoder, true, 160), decoder(h323::H323Codec::Decoder, true, 160);
  ASSERT_TRUE(connection->OpenAudioChannel(true, 320, encoder));
  ASSERT_TRUE(connection->OpenAudioChannel(false, 320, decoder));
  ASSERT_EQ(kindOf(encoder.GetRawDataChannel()), "device");
  ASSERT_EQ(kindOf(decoder.GetRawDataChannel()), "device");
  const auto muted = [](h323::H323Codec& codec) {
    return static_cast<usb::CUsbSoundChannel*>(codec.GetRawDataChannel())->IsMuted();
  };
  EXPECT_TRUE(muted(encoder));
  EXPECT_TRUE(muted(decoder));
  connection->SetMicrophoneMute(false);
  EXPECT_FALSE(muted(encoder));
  encoder.CloseRawDataChannel();
  decoder.CloseRawDataChannel();
}

// Both sides silent: the side with a 30 s time-out clears the call after 30 s on the test clock, with the
// duration-limit reason; the other side, with a time-out of 0, never would.
TEST(CallAudioChannels, ThirtySecondsOfSilenceClearTheCall) {
  platform::ManualClock clock;
  Terminal a(clock), b(clock);
  a.side.endpoint.UpdateSettings([](call::EndPointSettings& s) { s.disconnectOnSilenceTimeOut = 30; });
  std::string token;
  ASSERT_TRUE(engine::ConnectionLock(a.side.endpoint.MakeCallLocked(Request(b.side.address()), token)));
  const auto incoming = b.side.waitFor(foundation::ENDPOINT_INCOMING_CALL);
  ASSERT_TRUE(incoming);
  ASSERT_TRUE(b.side.endpoint.AnswerCall(
      std::string(foundation::fieldText(incoming->as<foundation::INCOMING_CALL_PROPERTY_MSG>().szToken)), nullptr));
  const auto timerRunning = [&] {
    engine::ConnectionLock locked(a.side.endpoint.findMyConnection(token));
    return locked && static_cast<call::CMyConnection*>(locked.get())->IsSilenceTimerRunning();
  };
  ASSERT_TRUE(waitUntil(timerRunning));

  clock.advance(std::chrono::seconds(29));
  a.side.timers.settle();
  EXPECT_TRUE(a.side.endpoint.HasConnection(token));
  clock.advance(std::chrono::seconds(2));
  a.side.timers.settle();
  const auto cleared = a.side.waitFor(foundation::ENDPOINT_CONNECTION_CLEARED);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->as<foundation::CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason,
            static_cast<std::uint32_t>(h323::EndedByDurationLimit));
}

}  // namespace
}  // namespace calltest
