// usb/usb_sound_device_thread.h - The thread that serves one sound device: a USB operator device of a sound
// product, or, when no USB device has the name, a sound card of that name. It keeps the channels that play to
// and record from the device, the documenting channels that copy the device's audio to other devices, and the
// device's filters, and reports its start and stop to the device monitor.
//
// Locks: the record list before the documenting channels; the player list is never held with either. The
// list locks are recursive and are held only while the lists' buffers are used: a channel's own locks are
// never taken under a list lock (a channel's Close reaches the lists through the monitor while holding its
// own lock). `m_lock` keeps the mixer's play cycle away from the thread's exit.
#pragma once

#include "audio/audio_buffer.h"
#include "audio/device_filters.h"
#include "usb/pcm_device.h"
#include "usb/sound_channel_host.h"
#include "usb/usb_message.h"
#include "usb/usb_sound_channel.h"
#include "usb/usb_sound_thread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace usb {

struct SoundThreadLinks {
  SoundChannelHost* host = nullptr;
  /// Receives USB_SOUND_THREAD_STARTED and USB_SOUND_THREAD_STOPPED.
  foundation::Queue* monitorQueue = nullptr;
  /// Receives the device's push-to-talk and line reports.
  foundation::Queue* linkQueue = nullptr;
  /// The sound cards; null for none.
  PcmDeviceProvider* pcm = nullptr;
  /// Clocks of the documenting channels the thread opens.
  SoundChannelClocks clocks;
};

class UsbSoundDeviceThread final : public CUsbSoundThread {
public:
  /// The thread of `device` (its description is the thread's name), or with a null device the thread of the
  /// sound card `name`; created suspended.
  UsbSoundDeviceThread(std::shared_ptr<CUsbDevice> device, std::string name, SoundThreadLinks links);
  ~UsbSoundDeviceThread() override;

  // Queries.
  std::string GetDeviceName() const override;
  std::shared_ptr<CUsbDevice> GetUsbDevice() const override { return m_device; }
  bool IsHeadset1() const { return GetDeviceName() == "headset #1"; }
  /// The filters chosen by the device's product id at the start; null before the start and without them.
  const audio::DeviceFilterSet* GetFilters() const {
    std::lock_guard lock(m_filtersLock);
    return m_filters.get();
  }
  // Sequence numbers by message id (0x1000..0x1050; other ids read 0 and are not stored); thread only.
  std::uint32_t GetRxSequence(std::uint16_t id) const;
  void SetRxSequence(std::uint16_t id, std::uint32_t value);
  std::uint32_t GetTxSequence(std::uint16_t id) const;

  // Player and record lists.
  std::shared_ptr<audio::AudioBuffer> AddToPlayerList(AttachedSoundChannel& channel) override;
  bool DeleteFromPlayerList(AttachedSoundChannel& channel) override;
  std::shared_ptr<audio::AudioBuffer> AddToRecordList(AttachedSoundChannel& channel) override;
  bool DeleteFromRecordList(AttachedSoundChannel& channel) override;
  /// Detaches every listed channel; the lists then refuse new channels.
  void ClearChannelLists();

  // Audio steps over the lists.
  /// Mixes one block of every open player that has audio into `destination` (silence when none had); true
  /// when a player delivered.
  bool ReadPlayersMix(std::int16_t* destination, int bytes);
  bool HasRecordConsumers() const;
  /// Hands a recorded block to the record channels and the documenting channels, and keeps it for RT mode
  /// when a radio-documenting consumer took it; true when the device is "headset #1".
  bool DistributeRecordedAudio(const std::int16_t* samples, int bytes);

  // Documenting channels.
  bool AddDocumentingChannel(const std::string& target, bool telephone, int mode) override;
  bool HasDocumentingChannel(const std::string& target) const override;
  bool RemoveDocumentingChannel(const std::string& target) override;
  void CloseAllDocumentingChannels() override;

  // The listening mixer's source.
  bool IsFramedMode() const override { return true; }
  void OnUsbPlaying() override;
  int ReadMixedAudio(std::int16_t* buffer, int bytes) override;

  // Filter host.
  bool CheckUsbDeviceKind(int direction) const override;
  bool GetSelfListening(double& level) const override;
  bool IsPttPressed() const override { return m_pttPressed.load(); }
  void GetOutputGain(double& gain) const override { gain = m_outputGain.load(); }
  bool GetOutputScaleHold() const override { return m_outputScaleHold.load(); }

  // Settings.
  int SetOutputGain(double gain) override;
  int SetInputGain(double gain) override;
  int SetOutputScaleHold(bool hold) override;
  int SetLoopback(bool enable, int value) override;
  int SetSelfListening(bool enable, double level) override;
  void SetForcedPtt(bool flag) override;
  int SetRtMode(int mode) override;
  int SetRtModeSource(bool source) override;
  bool IsRtModeSource() const override { return m_rtSource.load(); }
  int ReadRtModeBlock(void* buffer, std::size_t bytes) override;
  void SetSecondOperatorDevice(const std::string& name) override;
  void SetSecondOperatorFilterMode(int mode) override;

protected:
  bool InitInstance() override;
  int Main() override;
  int ExitInstance() override;

private:
  using ChannelList = std::map<AttachedSoundChannel*, std::shared_ptr<audio::AudioBuffer>>;

  std::shared_ptr<audio::AudioBuffer> AddToList(ChannelList& list, std::recursive_mutex& lock,
                                                AttachedSoundChannel& channel);
  bool HasLiveDevice() const { return m_device && !m_device->IsDead(); }
  bool StartUsbDevice();
  void StartSoundCard();
  bool DiscardWaitingBytes();
  /// One round of the main loop; false ends the loop.
  bool ServeDevice();
  void PostStarted();
  void PostStopped(const std::string& lowerName);

  const std::shared_ptr<CUsbDevice> m_device;
  const std::string m_name;
  SoundThreadLinks m_links;

  std::mutex m_lock;
  std::string m_reportName;  // thread only
  bool m_usbRoute = false;   // thread only: fixed at the start
  std::atomic<bool> m_working{true};
  // Made by the thread at its start while the listening mixer may already read the mix: hence the lock.
  mutable std::mutex m_filtersLock;
  std::unique_ptr<audio::DeviceFilterSet> m_filters;
  std::unique_ptr<PcmDevice> m_player;
  std::unique_ptr<PcmDevice> m_recorder;
  std::atomic<bool> m_soundCardOpen{false};

  mutable std::recursive_mutex m_playerListLock;
  ChannelList m_playerList;
  mutable std::recursive_mutex m_recordListLock;
  ChannelList m_recordList;
  std::atomic<bool> m_listsClosed{false};  // set at exit: the lists take no more channels

  mutable std::recursive_mutex m_documentingLock;
  std::map<std::string, std::unique_ptr<CUsbSoundChannel>> m_documentingChannels;

  audio::AudioBuffer m_listenRecordBuffer;
  USB_SEQUENCE_COUNTERS m_sequences;  // thread only

  std::atomic<double> m_outputGain{1.0};
  std::atomic<double> m_inputGain{1.0};
  std::atomic<double> m_selfListeningLevel{0.251189};
  std::atomic<bool> m_selfListeningEnabled{false};
  std::atomic<bool> m_outputScaleHold{false};
  std::atomic<bool> m_loopback{false};
  std::atomic<int> m_loopbackValue{0};
  std::atomic<bool> m_pttPressed{false};
  std::atomic<bool> m_forcedPtt{false};
  std::atomic<bool> m_rtMode{false};
  std::atomic<bool> m_rtSource{false};
  std::atomic<int> m_secondOperatorMode{0};
  mutable std::mutex m_secondOperatorLock;
  std::string m_secondOperatorDevice;
};

}  // namespace usb
