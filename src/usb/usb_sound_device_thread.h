// usb/usb_sound_device_thread.h - The thread that serves one sound device: a USB operator device of a sound
// product, or, when no USB device has the name, a sound card of that name. It keeps the channels that play to
// and record from the device, the documenting channels that copy the device's audio to other devices, and the
// device's filters, and reports its start and stop to the device monitor.
//
// A USB device's stream is read as AUDIO_DATA and key frames (framed mode) until more than 100 reads in a row
// find no frame start; from then on it is read as raw A-law samples (raw mode). In framed mode one block is
// played back for every block received; in raw mode the listening mixer's tick plays. A sound card moves one
// block at a time between its recorder, its player and the channel lists.
//
// Locks: the record list before the documenting channels; the player list is never held with either. The
// list locks are recursive and are held only while the lists' buffers are used: a channel's own locks are
// never taken under a list lock (a channel's Close reaches the lists through the monitor while holding its
// own lock). `m_lock` keeps the mixer's play cycle away from the thread's exit; the device write that ends a
// play cycle runs after it, under the write lock alone. The filter installation locks come before the
// filter-list lock; the handlers run under the filter-list lock, which is taken after the player list
// (playing) and before the record list (receiving). Device writes and the sent sequence numbers sit under a
// leaf lock.
#pragma once

#include "audio/adpcm_codec.h"
#include "audio/audio_buffer.h"
#include "audio/device_filters.h"
#include "audio/rt_mode_filter.h"
#include "audio/second_operator_filter.h"
#include "platform/timer_service.h"
#include "usb/pcm_device.h"
#include "usb/sound_channel_host.h"
#include "usb/usb_message.h"
#include "usb/usb_queue_ex.h"
#include "usb/usb_sound_channel.h"
#include "usb/usb_sound_thread.h"
#include "usb/volume.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace usb {

struct SoundThreadLinks {
  SoundChannelHost* host = nullptr;
  /// Receives USB_SOUND_THREAD_STARTED and USB_SOUND_THREAD_STOPPED.
  foundation::Queue* monitorQueue = nullptr;
  /// Receives the device's push-to-talk and line reports.
  foundation::Queue* linkQueue = nullptr;
  /// The sound cards; null for none.
  PcmDeviceProvider* pcm = nullptr;
  /// Clocks of the documenting channels the thread opens; the timers also run the thread's control tick and
  /// time the line keys' hold-off.
  SoundChannelClocks clocks;
};

class UsbSoundDeviceThread final : public CUsbSoundThread {
public:
  /// Reads that find no frame start before the stream counts as raw A-law.
  static constexpr int kMaxFramelessReads = 100;
  /// The largest read of the device's stream in one step.
  static constexpr std::size_t kMaxRead = 65536;
  /// The largest AUDIO_DATA payload taken in.
  static constexpr std::size_t kMaxAudioPayload = 8192;
  static constexpr std::chrono::milliseconds kControlPeriod{1000};
  static constexpr std::chrono::milliseconds kLineKeyHoldOff{100};
  /// The device's time-outs on the USB route. A write that makes no progress for a few of these is given up
  /// (CUsbDevice::kMaxWriteStalls), which ends the thread as any failed write does.
  static constexpr std::chrono::milliseconds kDeviceReadTimeout{100};
  static constexpr std::chrono::milliseconds kDeviceWriteTimeout{16};

  /// The thread of `device` (its description is the thread's name), or with a null device the thread of the
  /// sound card `name`; created suspended.
  UsbSoundDeviceThread(std::shared_ptr<CUsbDevice> device, std::string name, SoundThreadLinks links);
  ~UsbSoundDeviceThread() override;

  // Queries.
  std::string GetDeviceName() const override;
  std::shared_ptr<CUsbDevice> GetUsbDevice() const override { return m_device; }
  bool IsHeadset1() const { return GetDeviceName() == "headset #1"; }
  bool IsSecondOperatorDevice() const;
  /// The filters chosen by the device's product id at the start; null before the start and without them.
  const audio::DeviceFilterSet* GetFilters() const {
    std::lock_guard lock(m_filtersLock);
    return m_filters.get();
  }
  // Sequence numbers by message id (0x1000..0x1050; other ids read 0 and are not stored).
  std::uint32_t GetRxSequence(std::uint16_t id) const;
  void SetRxSequence(std::uint16_t id, std::uint32_t value);
  std::uint32_t GetTxSequence(std::uint16_t id) const;
  /// Frames found missing by their sequence numbers, received and sent.
  std::uint64_t GetSkippedRxTotal() const { return m_skippedRxTotal.load(); }
  std::uint64_t GetSkippedTxTotal() const { return m_skippedTxTotal.load(); }
  /// Bytes read from the device or the card's recorder.
  std::uint32_t GetRecordedBytes() const { return m_recordedBytes.load(); }
  /// Whether line key `line` (1..8) of group 1 or 2 counts as pressed.
  bool IsLineKeyPressed(int group, int line) const;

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
  bool HasPlayers() const;
  bool HasRecordConsumers() const;
  /// Hands a recorded block to the record channels and the documenting channels, and keeps it for RT mode
  /// when a radio-documenting consumer took it; true when the device is "headset #1".
  bool DistributeRecordedAudio(const std::int16_t* samples, int bytes);

  // The device's audio frames.
  /// A received AUDIO_DATA payload of `count` A-law bytes: decoded, gained, RT-mixed, filtered, distributed.
  void OnReceivedAudio(const std::uint8_t* alaw, std::size_t count);
  /// Sends `count` A-law bytes (the even part of them) in one AUDIO_DATA frame; false when nothing was sent.
  bool SendAudioFrame(const std::uint8_t* alaw, std::size_t count);
  /// The one-second check: ends a sound card's thread whose recorder stopped delivering.
  void OnSystemAudioDeviceControlTimer();

  // Documenting channels.
  bool AddDocumentingChannel(const std::string& target, bool telephone, int mode) override;
  bool HasDocumentingChannel(const std::string& target) const override;
  bool RemoveDocumentingChannel(const std::string& target) override;
  void CloseAllDocumentingChannels() override;

  // The listening mixer's source.
  bool IsFramedMode() const override { return m_framedProtocol.load(); }
  /// Sends one block of the players' mix to a USB device (a frame in framed mode, raw A-law bytes in raw
  /// mode); with no player listed, only the play filters see a block of silence.
  void OnUsbPlaying() override;
  int ReadMixedAudio(std::int16_t* buffer, int bytes) override;

  // Filter host.
  bool CheckUsbDeviceKind(int direction) const override;
  bool GetSelfListening(double& level) const override;
  bool IsPttPressed() const override { return m_pttPressed.load(); }
  void GetOutputGain(double& gain) const override;
  bool GetOutputScaleHold() const override { return m_outputScaleHold.load(); }

  // Settings.
  int SetOutputGain(double gain) override;
  int SetInputGain(double gain) override;
  void GetInputGain(double& gain) const override;
  int SetOutputScaleHold(bool hold) override;
  /// Received audio goes straight back to the device; with `alaw` set it passes through A-law coding.
  int SetLoopback(bool enable, int alaw) override;
  bool GetLoopback(int& alaw) const override;
  int SetSelfListening(bool enable, double level) override;
  int SetUserRecording(bool on) override;
  bool IsUserRecording() const { return m_userRecording.load(); }
  void SetForcedPtt(bool flag) override;
  void SetPttPressed(bool flag) override { m_pttPressed = flag; }
  bool SetInputMonitorLine(bool enable) override;
  int SetRtMode(int mode) override;
  bool IsRtMode() const { return m_rtMode.load(); }
  int SetRtModeSource(bool source) override;
  bool IsRtModeSource() const override { return m_rtSource.load(); }
  int ReadRtModeBlock(void* buffer, std::size_t bytes) override;
  void SetSecondOperatorDevice(const std::string& name) override;
  void SetSecondOperatorFilterMode(int mode) override;
  /// The second-operator filter installed on "headset #1"; null without one.
  const audio::CSecondOperatorFilter* GetSecondOperatorFilter() const;

  // Filter handler lists: 0 the record side, 1 the play side.
  void AddFilterHandler(const audio::PacketNotifier* handler, int side);
  /// Removes the first entry of `handler` from each list; an absent handler is no error.
  void RemoveFilterHandlers(const audio::PacketNotifier* handler);
  std::size_t GetFilterHandlerCount(int side) const;

protected:
  bool InitInstance() override;
  int Main() override;
  int ExitInstance() override;

private:
  using ChannelList = std::map<AttachedSoundChannel*, std::shared_ptr<audio::AudioBuffer>>;

  std::shared_ptr<audio::AudioBuffer> AddToList(ChannelList& list, std::recursive_mutex& lock,
                                                AttachedSoundChannel& channel);
  bool HasLiveDevice() const { return m_device && !m_device->IsDead(); }
  platform::TimerService& Timers() const;
  bool StartUsbDevice();
  void StartSoundCard();
  void OpenCardVolumes(const std::shared_ptr<MixerBackend>& mixer);
  bool DiscardWaitingBytes();
  /// One round of the main loop; false ends the loop.
  bool ServeDevice();
  /// One record-and-play step of a sound card; false when the card failed.
  bool ServeSoundCard();
  void ProcessQueuedMessages();
  void PostStarted();
  void PostStopped(const std::string& lowerName);
  void PostLink(std::uint32_t code, std::uint32_t size, const void* data);

  // Reception.
  void ReadFramedStream(std::size_t waiting);
  void ReadRawAlawStream();
  void DispatchUsbMessage(const CUsbMessage& frame);
  void OnPttState(bool pressed);
  void OnLineState(const CUsbMessage& frame);
  void OnLineKey(std::uint16_t id, std::uint16_t line);
  void Beep(int hertz, int milliseconds) const;
  /// Writes bytes to the device under the write lock.
  bool WriteDevice(const void* bytes, std::size_t count);
  /// Runs the handlers of one side on the block, under the filter-list lock.
  void RunFilters(int side, std::int16_t* samples, int bytes);

  const std::shared_ptr<CUsbDevice> m_device;
  const std::string m_name;
  SoundThreadLinks m_links;

  std::mutex m_lock;
  bool m_exited = false;     // under m_lock
  std::string m_reportName;  // thread only
  std::atomic<bool> m_usbRoute{false};  // fixed at the start
  std::atomic<bool> m_working{true};
  std::atomic<bool> m_quitReceived{false};
  // Made by the thread at its start while the listening mixer may already read the mix: hence the lock.
  mutable std::mutex m_filtersLock;
  std::unique_ptr<audio::DeviceFilterSet> m_filters;

  // The sound card and its mixer lines; the volumes under their lock (setters come from other threads).
  std::unique_ptr<PcmDevice> m_player;
  std::unique_ptr<PcmDevice> m_recorder;
  std::atomic<bool> m_soundCardOpen{false};
  std::atomic<bool> m_cardPlayerOpen{false};
  std::atomic<bool> m_cardRecorderOpen{false};
  mutable std::mutex m_volumeLock;
  std::unique_ptr<IVolume> m_volumeMaster;
  std::unique_ptr<IVolume> m_volumeWave;
  std::unique_ptr<IVolume> m_volumeIn;
  std::unique_ptr<IVolume> m_volumeOut;

  mutable std::recursive_mutex m_playerListLock;
  ChannelList m_playerList;
  mutable std::recursive_mutex m_recordListLock;
  ChannelList m_recordList;
  std::atomic<bool> m_listsClosed{false};  // set at exit: the lists take no more channels

  mutable std::recursive_mutex m_documentingLock;
  std::map<std::string, std::unique_ptr<CUsbSoundChannel>> m_documentingChannels;

  // Filter handlers and the filters the settings install.
  mutable std::mutex m_filterListLock;
  std::vector<const audio::PacketNotifier*> m_recordFilters;
  std::vector<const audio::PacketNotifier*> m_playFilters;
  mutable std::mutex m_filterLock;  // the second-operator filter
  std::unique_ptr<audio::CSecondOperatorFilter> m_secondOperatorFilter;
  std::mutex m_rtLock;  // the RT mode filter
  std::unique_ptr<audio::CRTModeFilter> m_rtModeFilter;

  audio::AudioBuffer m_listenRecordBuffer;

  // Reception: thread only, except the counters other threads read.
  CUsbQueueEx m_usbReader{"UsbQueue::Reader::UsbSoundThread", 65535};
  std::vector<std::uint8_t> m_readBuffer;
  int m_notFoundCount = 0;
  std::atomic<bool> m_framedProtocol{true};
  std::atomic<std::uint64_t> m_skippedRxTotal{0};
  std::atomic<std::uint64_t> m_skippedTxTotal{0};
  std::atomic<std::uint32_t> m_recordedBytes{0};
  std::array<std::uint16_t, 8> m_lineState{};
  std::uint16_t m_lineStateWord8 = 0;
  std::uint16_t m_lineStateWord9 = 0;
  std::array<std::atomic<bool>, 8> m_group1Keys{};
  std::array<std::atomic<bool>, 8> m_group2Keys{};
  std::array<platform::Clock::time_point, 32> m_channelHoldOffEnd{};

  audio::CAdpcmCodec m_adpcm;  // coder state, reset when the thread starts; the device speaks G.711

  mutable std::mutex m_writeLock;     // leaf: device writes and the sent sequence numbers
  USB_SEQUENCE_COUNTERS m_sequences;  // received: thread only; sent: under m_writeLock

  // The control tick (timer thread).
  std::unique_ptr<platform::Timer> m_controlTimer;
  std::atomic<bool> m_firstControlTick{true};
  std::uint32_t m_recordedBytesSnapshot = 0;

  std::atomic<double> m_outputGain{1.0};
  std::atomic<double> m_inputGain{1.0};
  std::atomic<double> m_selfListeningLevel{0.251189};
  std::atomic<bool> m_selfListeningEnabled{false};
  std::atomic<bool> m_outputScaleHold{false};
  std::atomic<bool> m_userRecording{false};
  std::atomic<bool> m_loopback{false};
  std::atomic<bool> m_loopbackAlaw{false};
  std::atomic<bool> m_pttPressed{false};
  std::atomic<bool> m_forcedPtt{false};
  std::atomic<bool> m_rtMode{false};
  std::atomic<bool> m_rtSource{false};
};

}  // namespace usb
