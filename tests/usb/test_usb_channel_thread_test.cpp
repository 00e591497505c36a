// The channel exercise thread: round after round it attaches a record channel, a play channel and their
// documenting copies and detaches them again, never more than one round's worth at a time, and goes on when a
// device is missing.
#include "usb/test_usb_channel_thread.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <utility>

using usb::CTestUsbChannelThread;

namespace {

// Attaches any device but the missing ones and counts attachments by device and direction.
class CountingHost final : public usb::SoundChannelHost {
public:
  explicit CountingHost(std::set<std::string> missing = {}) : m_missing(std::move(missing)) {}

  // Called from the exercise thread while the test polls the counters, so all bookkeeping happens
  // under the mutex. The attempt is counted before the missing check: a refused device raises
  // Attempts but neither Attached nor the set of open channels.
  bool AttachChannel(usb::AttachedSoundChannel& channel, const std::string& device, bool player) override {
    std::lock_guard lock(m_mutex);
    ++m_attempts[device];
    if (m_missing.count(device) != 0) return false;
    ++m_attached[{device, player}];
    m_open.insert(&channel);
    // Taken right after the insert, so the peak includes the channel just attached; detaching
    // never lowers it.
    m_mostOpen = std::max(m_mostOpen, m_open.size());
    if (player)
      channel.SetPlayBuffer(std::make_shared<audio::AudioBuffer>());
    else
      channel.SetRecordBuffer(std::make_shared<audio::AudioBuffer>());
    return true;
  }
  // Erasing an address that is not in the set does nothing, so detaching a channel whose
  // attachment was refused also succeeds and leaves the counts alone.
  bool DetachChannel(usb::AttachedSoundChannel& channel) override {
    std::lock_guard lock(m_mutex);
    m_open.erase(&channel);
    return true;
  }
  bool AddChannelToListeningMixer(usb::AttachedSoundChannel&) override { return true; }
  bool RemoveChannelFromListeningMixer(usb::AttachedSoundChannel&) override { return true; }
  std::string GetRadioDocumentizeDevice() const override { return {}; }
  std::string GetTelefoneDocumentizeDevice() const override { return {}; }

  // Looks up with find because operator[] would insert an entry and is not available on a const
  // map; a device never asked for gives 0.
  int Attempts(const std::string& device) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_attempts.find(device);
    return it == m_attempts.end() ? 0 : it->second;
  }
  int Attached(const std::string& device, bool player) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_attached.find({device, player});
    return it == m_attached.end() ? 0 : it->second;
  }
  std::size_t OpenNow() const {
    std::lock_guard lock(m_mutex);
    return m_open.size();
  }
  std::size_t MostOpen() const {
    std::lock_guard lock(m_mutex);
    return m_mostOpen;
  }

private:
  const std::set<std::string> m_missing;
  // Mutable so that the const getters can lock it too.
  mutable std::mutex m_mutex;
  std::map<std::string, int> m_attempts;
  std::map<std::pair<std::string, bool>, int> m_attached;
  // Keyed by channel address and not owning; the pointers are never dereferenced here.
  std::set<const usb::AttachedSoundChannel*> m_open;
  std::size_t m_mostOpen = 0;
};

constexpr bool kPlayer = true;
constexpr bool kRecorder = false;

TEST(TestUsbChannelThreadTest, OpensAndClosesBothChannelsAndTheirCopiesRoundAfterRound) {
  CountingHost host;
  auto thread = std::make_shared<CTestUsbChannelThread>(host);
  EXPECT_EQ(thread->GetThreadName(), "TestUsbChannelThread");
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return host.Attached(CTestUsbChannelThread::kRecordDevice, kRecorder) >= 3 &&
           host.Attached(CTestUsbChannelThread::kPlayDevice, kPlayer) >= 3;
  }));
  // The exact comparisons below need the thread at rest: in the middle of a round one device could
  // be an attachment ahead of the other.
  thread->Stop();
  EXPECT_EQ(host.OpenNow(), 0u);
  // One round at a time: two channels and a documenting copy of each.
  EXPECT_EQ(host.MostOpen(), 4u);
  const int rounds = host.Attached(CTestUsbChannelThread::kRecordDevice, kRecorder);
  EXPECT_EQ(host.Attached(CTestUsbChannelThread::kPlayDevice, kPlayer), rounds);
  // Both copies are play attachments on the same device, so three rounds give three record, three
  // play and six documenting attachments.
  EXPECT_EQ(host.Attached(CTestUsbChannelThread::kDocumentingDevice, kPlayer), 2 * rounds);
  EXPECT_EQ(host.Attached(CTestUsbChannelThread::kRecordDevice, kPlayer), 0);
  EXPECT_EQ(host.Attached(CTestUsbChannelThread::kPlayDevice, kRecorder), 0);
}

TEST(TestUsbChannelThreadTest, GoesOnWhenADeviceIsMissing) {
  CountingHost host({CTestUsbChannelThread::kPlayDevice, CTestUsbChannelThread::kDocumentingDevice});
  auto thread = std::make_shared<CTestUsbChannelThread>(host);
  // The play device is awaited by attempts, since its attached count stays 0 while it is missing.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return host.Attached(CTestUsbChannelThread::kRecordDevice, kRecorder) >= 3 &&
           host.Attempts(CTestUsbChannelThread::kPlayDevice) >= 3;
  }));
  thread->Stop();
  EXPECT_EQ(host.OpenNow(), 0u);
  // With the play and documenting devices refused, only the record channel ever enters the open
  // set, hence a peak of 1 instead of 4.
  EXPECT_EQ(host.MostOpen(), 1u);
}

}  // namespace
