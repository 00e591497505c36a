// usb/usb_sound_thread.h - What the device monitor asks of the thread that runs one sound device (headset,
// handset, loudspeaker, microphone). The monitor creates these threads through its DeviceThreadFactory and
// reaches every per-device setting through them; the thread's audio work lives with its implementation.
#pragma once

#include "audio/audio_buffer.h"
#include "audio/device_filter_host.h"
#include "audio/sound_listening_mixer.h"
#include "foundation/my_thread.h"
#include "usb/attached_sound_channel.h"
#include "usb/usb_device.h"

#include <cstddef>
#include <memory>
#include <string>

namespace usb {

/// The listening mixer reads each sound thread as a mix source (IsFramedMode, OnUsbPlaying, ReadMixedAudio), and
/// the thread's device filters (audio::DeviceFilterSet, chosen by the device's product id) ask it for the
/// device's state as their filter host; it names itself as the producer of the blocks it hands them.
class CUsbSoundThread : public foundation::CMyThread, public audio::MixSource, public audio::DeviceFilterHost {
public:
  ~CUsbSoundThread() override = default;

  /// The USB device's name when the thread has one; otherwise the name it was created with while a
  /// sound-card control of it is open; otherwise "none".
  virtual std::string GetDeviceName() const = 0;
  /// The device the thread works, or null for a thread without a USB side.
  virtual std::shared_ptr<CUsbDevice> GetUsbDevice() const = 0;

  // The channels that play to and record from the device. Each gets a buffer of the default size that the
  // thread keeps in its list; deleting gives true when the channel had an entry.
  virtual std::shared_ptr<audio::AudioBuffer> AddToPlayerList(AttachedSoundChannel& channel) = 0;
  virtual bool DeleteFromPlayerList(AttachedSoundChannel& channel) = 0;
  virtual std::shared_ptr<audio::AudioBuffer> AddToRecordList(AttachedSoundChannel& channel) = 0;
  virtual bool DeleteFromRecordList(AttachedSoundChannel& channel) = 0;

  /// Opens, unless there is one already, a documenting play channel towards `source` with the telephone
  /// (flag set) or radio documenting device as its second name, and keeps `value` in it; true when stored.
  virtual bool AddDocumentingChannel(const std::string& source, bool telephone, int value) = 0;
  virtual bool HasDocumentingChannel(const std::string& source) const = 0;
  /// Closes and deletes the documenting channel towards `source`; true when there was one.
  virtual bool RemoveDocumentingChannel(const std::string& source) = 0;
  virtual void CloseAllDocumentingChannels() = 0;

  virtual int SetOutputGain(double gain) = 0;
  virtual int SetInputGain(double gain) = 0;
  /// The input gain (a sound card's: its recording line read back); leaves `gain` as it was when there is none.
  virtual void GetInputGain(double& gain) const = 0;
  virtual int SetOutputScaleHold(bool hold) = 0;
  virtual int SetLoopback(bool enable, int value) = 0;
  /// Whether loop-back is on, with the value it was set with in `value`.
  virtual bool GetLoopback(int& value) const = 0;
  virtual int SetSelfListening(bool enable, double level) = 0;
  /// Stores the device's user recording mode (the operator records what the device carries).
  virtual int SetUserRecording(bool on) = 0;
  bool IsPttPressed() const override = 0;
  /// Sets the forced push-to-talk flag and the pressed flag to `flag`.
  virtual void SetForcedPtt(bool flag) = 0;
  /// Sets the pressed flag alone: the device's next key report changes it again.
  virtual void SetPttPressed(bool flag) = 0;
  /// Unmutes (`enable`) or mutes a sound card's monitoring line of its recording source, the second line the
  /// input gain sets; false when the thread has no such line.
  virtual bool SetInputMonitorLine(bool enable) = 0;
  virtual int SetRtMode(int mode) = 0;
  virtual int SetRtModeSource(bool source) = 0;
  virtual bool IsRtModeSource() const = 0;
  /// Reads `bytes` of the thread's RT buffer, zero-filling what it lacks.
  virtual int ReadRtModeBlock(void* buffer, std::size_t bytes) = 0;
  virtual void SetSecondOperatorDevice(const std::string& name) = 0;
  virtual void SetSecondOperatorFilterMode(int mode) = 0;

protected:
  CUsbSoundThread() : CMyThread("UsbSoundThread") {}
};

}  // namespace usb
