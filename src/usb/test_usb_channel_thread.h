// usb/test_usb_channel_thread.h - A thread that exercises the binding of sound channels to their devices:
// round after round it opens a record channel on the first line interface and a play channel on the second,
// both with a documenting copy on the eleventh, and closes them again after 10 ms. It moves no audio; it
// shows whether attaching and detaching channels holds up under a thread that does nothing else.
#pragma once

#include "foundation/my_thread.h"
#include "usb/sound_channel_host.h"
#include "usb/usb_sound_channel.h"

namespace usb {

class CTestUsbChannelThread final : public foundation::CMyThread {
public:
  inline static const std::string kRecordDevice = "line inteface #1";
  inline static const std::string kPlayDevice = "line inteface #2";
  inline static const std::string kDocumentingDevice = "line inteface #11";
  /// How long both channels stay open in each round.
  static constexpr std::chrono::milliseconds kHoldOpen{10};

  /// Starts at once, at time-critical priority.
  explicit CTestUsbChannelThread(SoundChannelHost& host, SoundChannelClocks clocks = {});
  ~CTestUsbChannelThread() override;

protected:
  int Main() override;

private:
  std::unique_ptr<CUsbSoundChannel> OpenChannel(const std::string& device, PSoundChannel::Directions direction);

  SoundChannelHost& m_host;
  const SoundChannelClocks m_clocks;
};

}  // namespace usb
