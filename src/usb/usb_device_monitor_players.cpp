// The device monitor's list of running tone and file players: added by the play requests, stopped by device
// or by file, and reaped once a second when they have finished.
#include "usb/usb_device_monitor.h"

#include "platform/trace.h"

namespace usb {

namespace {

const void* id(const std::shared_ptr<CUsbPlaySoundThread>& player) { return player.get(); }

}  // namespace

// A null or already terminated player is refused with false, so the other methods can dereference
// the entries without a check.
bool CUsbDeviceMonitor::PlayingListAdd(const std::string& device, std::shared_ptr<CUsbPlaySoundThread> player) {
  std::lock_guard lock(m_playingLock);
  if (!player || player->IsTerminated())
    return false;
  // The trace has to come first, because the emplace below moves the pointer out of player.
  CTRACE(5, "PlayingListAdd() [pThread={}, device={}]", id(player), device);
  m_playingList.emplace(device, std::move(player));
  return true;
}

// Only asks the device's players to stop. Their entries stay in the list until PlayingListTest
// finds them finished, and the result is 0 even for an unknown device.
int CUsbDeviceMonitor::PlayingListDelete(const std::string& device) {
  std::lock_guard lock(m_playingLock);
  const auto [begin, end] = m_playingList.equal_range(device);
  for (auto it = begin; it != end; ++it) {
    CTRACE(5, "PlayingListDelete() [pThread={}, device={}]", id(it->second), device);
    it->second->StopPlaying();
  }
  return 0;
}

void CUsbDeviceMonitor::StopPlayingFile(const std::string& device, const std::filesystem::path& file) {
  std::lock_guard lock(m_playingLock);
  const auto [begin, end] = m_playingList.equal_range(device);
  for (auto it = begin; it != end; ++it) {
    const auto playing = it->second->GetFileName();
    // The empty test keeps a player without a file name from matching an empty file argument.
    if (!playing.empty() && playing == file)
      it->second->StopPlaying();
  }
}

int CUsbDeviceMonitor::PlayingListDeleteAll() {
  std::lock_guard lock(m_playingLock);
  // Unlike PlayingListDelete, this drops each entry at once; erase returns the next iterator, so
  // the loop needs no increment of its own.
  for (auto it = m_playingList.begin(); it != m_playingList.end(); it = m_playingList.erase(it)) {
    CTRACE(5, "PlayingListDeleteAll() [pThread={}, device={}]", id(it->second), it->first);
    it->second->StopPlaying();
  }
  return 0;
}

int CUsbDeviceMonitor::PlayingListTest() {
  CTRACE(5, "Enter - PlayingListTest()");
  {
    std::lock_guard lock(m_playingLock);
    CTRACE(5, "PlayingListTest() - 1\tsize:{}", m_playingList.size());
    for (auto it = m_playingList.begin(); it != m_playingList.end();) {
      if (!it->second->IsFinished()) {
        ++it;
        continue;
      }
      // The copy keeps the player alive until this pass ends, beyond the erase of its entry.
      const auto player = it->second;
      // A std::exception from StopPlaying is logged and the entry is still erased, so one failing
      // player does not block the reaping of the rest.
      try {
        player->StopPlaying();
      } catch (const std::exception& error) {
        CTRACE(0, "Exception: Stop playing thread:\tpThread:{} {}", id(player), error.what());
      }
      CTRACE(5, "PlayingListTest() - 5\tpthread:{}\tpThread:{}", player->GetThreadName(), id(player));
      it = m_playingList.erase(it);
    }
  }
  CTRACE(5, "Exit - PlayingListTest()");
  return 1;
}

std::size_t CUsbDeviceMonitor::GetPlayingListSize() const {
  std::lock_guard lock(m_playingLock);
  return m_playingList.size();
}

}  // namespace usb
