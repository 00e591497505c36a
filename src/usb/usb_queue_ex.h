// usb/usb_queue_ex.h - Receive ring of one device with the frame decoder and its resynchronisation.
//
// The device's thread writes every block it reads from the device into the ring and then calls ReadMessage
// until it returns nothing. Junk before a start word is dropped; a frame split over reads is joined; a frame
// with a bad header or check word is traced and skipped and the reader resynchronises on the next start word.
#pragma once

#include "usb/usb_message.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace usb {

class CUsbQueueEx {
public:
  /// A ring of `capacity` bytes (the device threads use 65535); `name` appears in the trace dumps.
  CUsbQueueEx(std::string name, std::size_t capacity);

  /// Appends received bytes; when they do not fit the oldest stored bytes are dropped.
  bool Write(const void* bytes, std::size_t count);
  /// Number of stored bytes.
  std::size_t GetSize() const;
  std::size_t GetBufferSize() const { return m_storage.size(); }
  bool IsInSync() const { return m_inSync; }
  const std::string& GetName() const { return m_name; }

  /// The next complete frame with a valid check word, or nullptr when the stored bytes hold none yet.
  /// `position`, when given, receives where the last scan found (the beginning of) a start word.
  std::unique_ptr<CUsbMessage> ReadMessage(std::size_t* position = nullptr);

private:
  bool Peek(void* dst, std::size_t count) const;
  void Skip(std::size_t count);
  std::uint8_t At(std::size_t index) const;  // caller holds m_mutex
  /// Out of sync: drops bytes up to the next start word. False when none is complete yet.
  bool Resync(std::size_t* position);
  void Dump(const char* prefix, const char* what, const std::uint8_t* bytes, std::size_t size, std::uint32_t start, std::uint32_t length,
            std::uint32_t id, std::uint32_t sequence, std::uint32_t flag, long long elapsedMs) const;

  std::string m_name;
  bool m_inSync = false;  // touched only by the reading thread

  mutable std::mutex m_mutex;  // guards the ring below
  std::vector<std::uint8_t> m_storage;
  std::size_t m_start = 0;
  std::size_t m_len = 0;
};

}  // namespace usb
