// usb/usb_device_monitor.h - The one object that knows which operator devices are plugged in: once a second
// it opens new devices and starts a thread for each, passes the threads' reports on to the link thread,
// keeps the attach list in the configuration, and answers other threads' device queries by name.
//
// Lock order: the device map, then the control-thread map or the sound-thread map, then a device thread's
// own locks. No device thread is stopped while a map lock is held.
#pragma once

#include "foundation/my_thread.h"
#include "usb/device_thread_factory.h"
#include "usb/usb_control_thread.h"
#include "usb/usb_device.h"
#include "usb/usb_driver.h"
#include "usb/usb_play_sound_thread.h"
#include "usb/usb_sound_thread.h"

#include "platform/timer_service.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace usb {

inline constexpr const char* kAttachListSection = "RunTime\\AttachDevices";

/// The attach-list suffix of a control device's state words: ";w8;w9;line 1..8;w10" for the line states,
/// ";t4;t5;interface 1..4" for the terminal states.
std::string ControlStateSuffix(const CUsbControlThread& thread, bool lineStatus);

/// What the monitor reaches outside itself.
struct MonitorLinks {
  /// The link thread's queue: every report goes there, and every device thread gets it.
  foundation::Queue* linkQueue = nullptr;
  /// The main window's queue for information texts; may be null.
  foundation::Queue* infoQueue = nullptr;
  /// Runs the monitor's and its device threads' timers; null for the process's own.
  platform::TimerService* timers = nullptr;
  /// Whether the link thread exists (handed to the control threads); null counts as existing.
  std::function<bool()> isLinkThreadReady;
  /// Where the listening mixer writes its recordings; empty for the working directory.
  std::filesystem::path recordDirectory;
};

class CUsbDeviceMonitor : public foundation::CMyThread {
public:
  /// Takes its work from `inputQueue` (its own queue when null), which it binds to its thread.
  CUsbDeviceMonitor(UsbDriver& driver, DeviceThreadFactory& factory, foundation::Queue* inputQueue,
                    MonitorLinks links);
  /// A monitor on its own queue that reports to no one, with the process's timers; clears g_UsbDevicesReady.
  CUsbDeviceMonitor(UsbDriver& driver, DeviceThreadFactory& factory);
  ~CUsbDeviceMonitor() override;

  foundation::Queue& GetInputQueue() { return *m_inputQueue; }
  /// Records handled so far.
  std::uint32_t GetProcessedCount() const { return m_processed.load(); }

  // Device lists, in the order the devices were opened. In set-up mode the merged lists are followed by the
  // attach list's entries that they do not hold yet.
  /// Kind 1: the devices that can play; any other kind: every sound device. Merged.
  std::vector<std::string> GetSoundDeviceNames(int kind) const;
  /// GetSoundDeviceNames without the first "bluetooth av/hs audio".
  std::vector<std::string> GetSoundDeviceList(int kind) const;
  std::vector<std::string> GetAttachedSoundDeviceNames() const;
  /// GetAttachedSoundDeviceNames without the first "bluetooth av/hs audio"; never merged.
  std::vector<std::string> GetAllSoundDeviceNames() const;
  std::vector<std::string> GetControlDeviceNames() const;
  std::vector<std::string> GetRadioControlDeviceNames() const;
  std::vector<std::string> GetPttDeviceNames() const;
  std::vector<std::string> GetGgsTerminalDeviceNames() const;
  /// Control device names, radio-control units and loudspeaker-line terminals with their state words.
  std::vector<std::string> GetControlDeviceStates() const;

  // Threads by device name. A caller uses a thread at once and does not keep it.
  std::shared_ptr<CUsbSoundThread> FindSoundThread(const std::string& name) const;
  std::shared_ptr<CUsbControlThread> FindControlThread(const std::string& name) const;
  std::vector<std::shared_ptr<CUsbSoundThread>> GetSoundThreadList() const;
  /// Posts a record to the control thread of `device`; false when it has none.
  bool PostToControlThread(const std::string& device, std::uint32_t code, std::uint32_t size, const void* data);

  // Per-device settings, handed to the device's sound thread. Without one they do nothing and answer 0
  // (SetOutputGain answers 1 while "ButtonControlEnable" is off, as the pages that set it expect).
  int SetOutputGain(const std::string& name, double gain);
  int SetInputGain(const std::string& name, double gain);
  int SetOutputScaleHold(const std::string& name, bool hold);
  int SetLoopback(const std::string& name, bool enable, int value);
  int SetSelfListening(const std::string& name, bool enable, double level);
  int SetUserRecording(const std::string& name, bool on);
  bool IsPttPressed(const std::string& name) const;
  // The settings read back from the device's sound thread; each answers 0 without one and leaves the output
  // as it was. The gains answer 1, loop-back and self-listening whether they are on.
  int GetOutputGain(const std::string& name, double& gain) const;
  int GetInputGain(const std::string& name, double& gain) const;
  bool GetLoopback(const std::string& name, int& value) const;
  bool GetSelfListening(const std::string& name, double& level) const;
  /// Unmutes or mutes the sound card's monitoring line of its recording source; false without a thread or line.
  bool SetInputMonitorLine(const std::string& name, bool enable);

  // The dispatcher's headset and the second operator.
  static std::string GetHeadset1Name() { return "headset #1"; }
  bool IsHeadset1PttPressed() const;
  bool IsSecondOperatorPttPressed() const;
  bool ForceHeadset1Ptt(bool flag);
  /// Sets or clears the pressed flag of "headset #1" alone (not forced); false without its thread.
  bool SetHeadset1PttPressed(bool flag);
  void SetSecondOperatorDevice(const std::string& name);
  std::string GetSecondOperatorDevice() const;
  void SetSecondOperatorFilterMode(int mode);

  // Settings over all devices.
  /// While set, nothing is written to the write-blockable devices.
  void SetWriteDisabled(bool flag);
  /// Puts the named device's thread in RT mode and marks every other thread but the documenting devices'
  /// as a source of it (or undoes both for mode 0).
  int SetRTMode(int mode, const std::string& device);
  /// Adds the RT buffers of every source thread into `buffer`; at most kMaxRtBytes are mixed.
  int MixRtModeSources(void* buffer, std::size_t bytes);
  static constexpr std::size_t kMaxRtBytes = 65536;

  // The documenting devices, read from "EndPointParameters" at the monitor's start. Setting stores the name
  // (empty allowed) and tells whether it is among the attached play devices.
  bool SetRadioDocumentizeDevice(const std::string& name);
  bool SetTelefoneDocumentizeDevice(const std::string& name);
  std::string GetRadioDocumentizeDevice() const;
  std::string GetTelefoneDocumentizeDevice() const;

  /// Whether the stored documenting device is among the attached play devices.
  bool IsRadioDocumentizeDeviceAttached() const;
  bool IsTelefoneDocumentizeDeviceAttached() const;

  // Documenting channels: play channels that the sound thread of `device` keeps towards `source`. A route is
  // "device:source". Each answers 0 when the device (or, for adding, both names) is empty, when the route has
  // not exactly one colon, or when the device has no sound thread.
  int AddDocumentingChannel(const std::string& device, const std::string& source, bool telephone, int value);
  int RemoveDocumentingChannel(const std::string& device, const std::string& source);
  int HasDocumentingChannel(const std::string& device, const std::string& source);
  int AddDocumentingChannelByRoute(const std::string& route, bool telephone, int value);
  int RemoveDocumentingChannelByRoute(const std::string& route);
  int HasDocumentingChannelByRoute(const std::string& route);

  // Channels of calls, tones and files on a device. Attaching hands the channel its play buffer (half full
  // of silence) or its record buffer from the device's sound thread; false without one. An attached channel
  // stays bound to its device until it is detached: when the device goes and comes back, the new sound thread
  // takes the channel again, and the operator is told both times.
  bool AttachChannel(AttachedSoundChannel& channel, const std::string& device, bool player);
  bool DetachChannel(AttachedSoundChannel& channel);
  /// Channels bound to `device`, whether its thread serves them now or not.
  std::size_t CountBoundChannels(const std::string& device) const;

  // The listening mixer, which mixes every sound device and records the mix while function key 16 is held.
  bool AddChannelToListeningMixer(AttachedSoundChannel& channel);
  bool RemoveChannelFromListeningMixer(AttachedSoundChannel& channel);
  /// For the silent channels of calls, which receive the mix.
  bool AddToListeningMixer(audio::ListeningChannel& channel);
  bool RemoveFromListeningMixer(audio::ListeningChannel& channel);
  /// Starts a recording for `value` (key down) or closes the running one (key up).
  void OnMixerRecordKey(bool down, std::uint32_t value);
  audio::CSoundListeningMixer& GetListeningMixer() { return *m_mixer; }

  // The state words a control device last reported; 0 without its control thread. The line states read 3
  // while the thread talks the text protocol; lines outside 1..8 and interfaces outside 1..4 read 0.
  std::uint32_t GetLineState(const std::string& name, int line) const;
  std::uint32_t GetLineStateWord8(const std::string& name) const;
  std::uint32_t GetLineStateWord10(const std::string& name) const;
  std::uint32_t GetTerminalInterfaceState(const std::string& name, int interfaceNumber) const;
  std::uint32_t GetTerminalStateWord4(const std::string& name) const;
  std::uint32_t GetTerminalStateWord5(const std::string& name) const;

  // The running tone and file players, by device. Stopped or ended players stay listed until the next
  // once-a-second test deletes them.
  /// Keeps a player that has not ended yet; false (the player stays the caller's) otherwise.
  bool PlayingListAdd(const std::string& device, std::shared_ptr<CUsbPlaySoundThread> player);
  /// Stops every player of the device.
  int PlayingListDelete(const std::string& device);
  /// Stops the device's players of `file`; tone players are never stopped by it.
  void StopPlayingFile(const std::string& device, const std::filesystem::path& file);
  /// Stops and deletes every player.
  int PlayingListDeleteAll();
  /// Deletes the finished players.
  int PlayingListTest();
  std::size_t GetPlayingListSize() const;
  static constexpr std::chrono::milliseconds kPlayingListPeriod{1000};

  // The attach list.
  void WriteAttachList(const std::vector<std::string>& controlEntries, const std::vector<std::string>& soundNames);
  std::vector<std::string> ReadAttachList() const;
  void RebuildAttachList();

  // Devices and threads by name.
  bool RemoveDevice(const std::string& name);
  std::shared_ptr<CUsbDevice> Usb_FindDevice(const std::string& name) const;
  /// Removes every device that no longer answers; the number removed.
  std::size_t RemoveDeadDevices();
  bool IsControlThreadRunning(const std::string& name) const;
  bool IsControlThreadInitialised(const std::string& name) const;
  bool HasSoundThread(const std::string& name) const;
  bool HasControlThread(const std::string& name) const;
  /// A sound thread is stored under the name and has not ended.
  bool IsSoundThreadRunning(const std::string& name) const;
  /// Takes every ended sound thread out of the map (closing the documenting channels towards its device) and
  /// stops it.
  void PruneSoundThreads();

  static constexpr std::chrono::milliseconds kTickPeriod{1000};
  /// The driver's listing holds at most this many devices.
  static constexpr std::size_t kMaxDevices = 1023;

protected:
  int Main() override;
  bool InitInstance() override;
  int ExitInstance() override;

private:
  struct DeviceEntry {
    std::string key;  // the name on the first scan, the listed description later
    std::shared_ptr<CUsbDevice> device;
  };

  void ProcessMessages();
  void OnMonitorMessage(foundation::LINK_MSG& record);
  void Tick();
  void ScanDevices();
  std::size_t ListDeviceDescriptions(std::set<std::string>& descriptions);
  void OpenNewDevices(const std::set<std::string>& descriptions, std::size_t number);
  void RemoveDeadUnthreadedDevices();
  /// Removes the devices that `remove` accepts, as RemoveDevice does; their names.
  std::vector<std::string> RemoveDevicesWhere(const std::function<bool(const CUsbDevice&)>& remove);
  /// Starts a thread for every sound device without one; true when every sound device now has its thread.
  bool StartSoundThreads();
  /// Starts a thread for every control device without one and waits for each to finish its start; true when
  /// every control device has an initialised thread.
  bool StartControlThreads();
  void PruneControlThreads();
  void StopAllThreads();
  void CloseAllDevices();
  void AddControlThread(const std::string& name, std::shared_ptr<CUsbControlThread> thread);
  void RemoveSoundThread(const std::string& name);
  /// Gives the listening mixer the sound threads as the map now holds them; under the map's lock.
  void RefreshMixSources();
  void RewriteAttachList();
  void OnStateRecord(const foundation::LINK_MSG& record, bool lineStatus);
  void PassOn(const foundation::LINK_MSG& record);
  void StartListeningMixer();
  void StopListeningMixer();
  /// The sound thread of `device` ended: tells the operator when channels were bound to it.
  void OnSoundDeviceGone(const std::string& device);
  /// A sound thread of `device` started: hands it the bound channels that lost their buffers.
  void OnSoundDeviceBack(const std::string& device);
  /// An information text for the main window.
  void PostInfoText(const std::string& text) const;
  /// The names of the devices that `keep` accepts, in map order; in set-up mode followed, when `merged`, by
  /// the attach list's entries not yet in it.
  std::vector<std::string> ListDevices(const std::function<bool(const CUsbDevice&)>& keep, bool merged) const;
  void MergeAttachList(std::vector<std::string>& list) const;
  ControlThreadLinks ThreadLinks();

  UsbDriver& m_driver;
  DeviceThreadFactory& m_factory;
  foundation::Queue* m_inputQueue;
  MonitorLinks m_links;
  platform::TimerService& m_timers;
  std::atomic<std::uint32_t> m_processed{0};

  // Device map and its counts.
  mutable std::timed_mutex m_deviceLock;  // taken through TracedSemaphoreLock
  std::vector<DeviceEntry> m_devices;  // in the order they were opened
  std::size_t m_openedCount = 0;
  std::size_t m_lastListedCount = 0;

  mutable std::recursive_mutex m_controlLock;
  std::map<std::string, std::shared_ptr<CUsbControlThread>> m_controlThreads;
  mutable std::recursive_mutex m_soundLock;
  std::map<std::string, std::shared_ptr<CUsbSoundThread>> m_soundThreads;
  // The sound threads as the listening mixer reads them at every block: replaced whole, never changed, so
  // that the mixer only copies the pointer, under a leaf lock of its own.
  mutable std::mutex m_mixSourcesLock;
  std::shared_ptr<const audio::MixSourceList> m_mixSources;

  // Names read by other threads; set and read under this lock.
  mutable std::mutex m_namesLock;
  std::string m_secondOperatorDevice;
  std::string m_radioDocumentingDevice;
  std::string m_telephoneDocumentingDevice;

  // Monitor thread only.
  bool m_firstScan = true;
  bool m_controlDevicesReady = false;
  bool m_running = false;

  std::unique_ptr<platform::Timer> m_tickTimer;

  // The channels attached through the monitor and their devices. Taken after the sound-thread map's lock and
  // before a sound thread's list locks.
  struct BoundChannel {
    std::string device;
    bool player = true;
  };
  mutable std::mutex m_boundLock;
  std::map<AttachedSoundChannel*, BoundChannel> m_boundChannels;

  mutable std::recursive_mutex m_playingLock;
  std::multimap<std::string, std::shared_ptr<CUsbPlaySoundThread>> m_playingList;
  std::unique_ptr<platform::Timer> m_playingListTimer;

  std::shared_ptr<audio::CSoundListeningMixer> m_mixer;
};

}  // namespace usb
