// Conference audio end to end: three calls of a terminal to its own room over loopback H.323. The room's
// members are the placed legs; each answered leg plays a tone into the room and records what the room
// sends back, so it hears the other two tones and not its own.
#include "call/my_connection.h"
#include "call/my_endpoint.h"
#include "foundation/host_address.h"
#include "h323stack/media/h323_codec.h"
#include "h323stack/media/paced_sound_channels.h"
#include "support/goertzel.h"
#include "terminal_fixture.h"

#include <algorithm>
#include <array>
#include <map>

namespace calltest {
namespace {

using testsupport::waitUntil;

constexpr std::array<double, 3> kTones{400, 600, 800};

/// The reference part of a call token: both legs of a call to oneself share it.
std::string referenceOf(const std::string& token) { return token.substr(token.rfind('/') + 1); }

/// A terminal whose room members use the room channels and whose answered legs play the tone given to
/// their call and record what they hear.
class RoomEndPoint : public call::CMyEndPoint {
public:
  using CMyEndPoint::CMyEndPoint;
  ~RoomEndPoint() override { ShutDown(); }
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override;

  /// Gives the call placed as `token` the tone `index` (before its Setup is sent).
  void assignTone(const std::string& token, std::size_t index) {
    std::lock_guard guard(m_mutex);
    m_toneOfReference[referenceOf(token)] = index;
  }
  std::optional<std::size_t> toneOf(const std::string& token) {
    std::lock_guard guard(m_mutex);
    const auto found = m_toneOfReference.find(referenceOf(token));
    return found == m_toneOfReference.end() ? std::nullopt : std::optional(found->second);
  }

  std::array<h323::ToneSoundChannel, 3> tones{h323::ToneSoundChannel(kTones[0], 8000),
                                              h323::ToneSoundChannel(kTones[1], 8000),
                                              h323::ToneSoundChannel(kTones[2], 8000)};
  std::array<h323::RecordingSoundChannel, 3> recorders;

private:
  std::mutex m_mutex;
  std::map<std::string, std::size_t> m_toneOfReference;
};

class RoomConnection : public call::CMyConnection {
public:
  RoomConnection(RoomEndPoint& endpoint, unsigned callReference)
      : CMyConnection(endpoint, callReference, endpoint.linkQueue()), m_room(endpoint) {}
  bool OpenAudioChannel(bool isEncoding, unsigned bufferSize, h323::H323Codec& codec) override {
    if (IsMcuMember()) return OpenMcuAudioChannel(isEncoding, bufferSize, codec);
    const auto tone = m_room.toneOf(H323Connection::GetCallToken());
    if (!tone) return false;
    return isEncoding ? codec.AttachChannel(&m_room.tones[*tone], false)
                      : codec.AttachChannel(&m_room.recorders[*tone], false);
  }

private:
  RoomEndPoint& m_room;
};

std::shared_ptr<h323::H323Connection> RoomEndPoint::CreateConnection(unsigned callReference) {
  return std::make_shared<RoomConnection>(*this, callReference);
}

/// Power of `frequency` in the last half second that `recorder` kept.
double PowerAt(const h323::RecordingSoundChannel& recorder, double frequency) {
  const auto samples = recorder.Samples();
  return testsupport::goertzelPower(samples, samples.size() - 4000, 4000, frequency);
}

bool HearsOthersOnly(const h323::RecordingSoundChannel& recorder, std::size_t own) {
  if (recorder.Samples().size() < 8000) return false;
  const double ownPower = PowerAt(recorder, kTones[own]);
  for (std::size_t i = 0; i < kTones.size(); ++i)
    if (i != own && PowerAt(recorder, kTones[i]) < 100 * ownPower + 1e9) return false;
  return true;
}

TEST(ConferenceCall, EachMemberOfARoomHearsTheOtherTwoTonesAndNotItsOwn) {
  foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(0x0100007Fu); });  // 127.0.0.1
  {
    platform::ConfigStore config;
    foundation::Queue linkQueue, dialogQueue;
    platform::TimerService timers(platform::steadyClock(), "CallTimers");
    RoomEndPoint endpoint{call::EndPointContext{linkQueue, config, timers, nullptr, &dialogQueue}};
    ASSERT_TRUE(endpoint.StartListener("ip$127.0.0.1:0"));
    const std::string listener = endpoint.GetListenerAddresses().back();
    const std::string own = "127.0.0.1:" + listener.substr(listener.rfind(':') + 1);

    std::array<std::string, 3> members;
    for (std::size_t i = 0; i < kTones.size(); ++i) {
      engine::ConnectionLock placed(endpoint.MakeCallLocked(Request("1234@" + own, 7 + i), members[i]));
      ASSERT_TRUE(placed);
      endpoint.assignTone(members[i], i);
    }
    ASSERT_TRUE(waitUntil([&] { return endpoint.McuGetAllMember("1234").size() == 3; }));
    auto joined = endpoint.McuGetAllMember("1234");
    std::ranges::sort(joined);
    EXPECT_EQ(std::vector<std::string>(members.begin(), members.end()), joined);
    for (std::size_t i = 0; i < kTones.size(); ++i) {
      SCOPED_TRACE(kTones[i]);
      EXPECT_TRUE(waitUntil([&] { return HearsOthersOnly(endpoint.recorders[i], i); }));
    }
    // A member that ends closes the room: every call of the room is cleared.
    ASSERT_TRUE(endpoint.ClearCall(members[0], h323::EndedByLocalUser));
    EXPECT_TRUE(waitUntil([&] { return endpoint.GetAllConnections().empty(); }));
    EXPECT_FALSE(endpoint.McuIsContainsRoom("1234"));
  }
  foundation::setHostAddressProvider({});
}

}  // namespace
}  // namespace calltest
