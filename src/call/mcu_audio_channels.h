// call/mcu_audio_channels.h - The sound channels of a conference member's codecs: what the decoder writes
// goes to the room, what the encoder reads is the member's mix. Both are paced to real time (a frame of n
// bytes of 8000 Hz 16-bit mono lasts n/16 ms) and drop the frame whenever the pacing reports lateness: on
// the first frame and whenever the codec runs a whole frame or more behind.
//
// Read or Write run on the codec's media thread and keep the pace outside the lock; Close may come from any
// thread and waits only for a frame being handed to the room. Lock order: a channel's lock, then the room
// lock (in the connection's calls).
#pragma once

#include "audio/audio_delay.h"
#include "platform/sound_channel.h"

#include <mutex>

namespace call {

/// The call behind the conference channels.
class McuAudioConnection {
public:
  virtual ~McuAudioConnection() = default;
  /// Fills `buffer` with the call's mix; false when it has no room (the channel sends silence).
  virtual bool OnMcuOutgoingAudio(void* buffer, int length) = 0;
  /// Hands what the call's remote party said to the other members of its room.
  virtual bool OnMcuIncomingAudio(const void* buffer, int length) = 0;
};

/// Base of both channels: open from construction, its lock, and the pacing.
class McuAudioChannel : public PSoundChannel {
public:
  /// `connection` (and `time`, when given) outlive the channel; without `time` it paces on the steady clock.
  explicit McuAudioChannel(McuAudioConnection& connection, audio::AudioDelay::TimeSource* time = nullptr);
  /// False when it was closed already. A closed channel refuses every read and write.
  bool Close() override;
  bool IsOpen() const override;

protected:
  /// Waits for `length` bytes of audio; true when the frame is late and must be dropped. Media thread only,
  /// without m_mutex.
  bool paceIsLate(std::size_t length);

  McuAudioConnection& m_connection;
  mutable std::mutex m_mutex;
  bool m_open = true;

private:
  audio::AudioDelay m_delay;
};

/// The decoder's channel: Write passes what the remote party said to the room.
class CMcuIncomingAudio final : public McuAudioChannel {
public:
  using McuAudioChannel::McuAudioChannel;
  bool Read(void* buffer, std::size_t length) override;
  bool Write(const void* buffer, std::size_t length) override;
};

/// The encoder's channel: Read gives the member's mix, silence without a room.
class CMcuOutgoingAudio final : public McuAudioChannel {
public:
  using McuAudioChannel::McuAudioChannel;
  bool Read(void* buffer, std::size_t length) override;
  bool Write(const void* buffer, std::size_t length) override;
};

}  // namespace call
