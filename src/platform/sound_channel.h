// platform/sound_channel.h - The interface of a paced audio channel (device, null or test channel).
//
// Read and Write block for as long as the audio they move takes to play, so whoever calls them is paced
// by the channel. The counts of the last call are kept per direction.
#pragma once

#include <cstddef>

class PSoundChannel {
public:
  enum Directions { Recorder = 0, Player = 1 };

  virtual ~PSoundChannel() = default;

  virtual bool Read(void* buffer, std::size_t length) = 0;
  virtual bool Write(const void* buffer, std::size_t length) = 0;
  virtual bool Close() = 0;
  virtual bool IsOpen() const = 0;
  /// Sizes the channel's internal buffering; channels without buffers accept any value.
  virtual bool SetBuffers(std::size_t size, std::size_t count) { (void)size; (void)count; return true; }

  std::size_t GetLastReadCount() const { return m_lastReadCount; }
  std::size_t GetLastWriteCount() const { return m_lastWriteCount; }

protected:
  std::size_t m_lastReadCount = 0;
  std::size_t m_lastWriteCount = 0;
};
