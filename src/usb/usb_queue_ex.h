// usb/usb_queue_ex.h - Receive ring of one device with the frame decoder and its resynchronisation.
//
// The device's thread writes every block it reads from the device into the ring and then calls ReadMessage
// until it returns nothing. Junk before a start word is dropped; a frame split over reads is joined; a frame
// with a bad header or check word is traced and skipped and the reader resynchronises on the next start word.
#pragma once

#include "audio/cyclic_buffer.h"
#include "usb/usb_message.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace usb {

class CUsbQueueEx : public audio::CyclicBuffer {
public:
  /// A ring of `capacity` bytes (the device threads use 65535); `name` appears in the trace dumps.
  CUsbQueueEx(std::string name, int capacity);

  bool IsInSync() const { return m_inSync; }
  const std::string& GetName() const { return m_name; }

  /// The next complete frame with a valid check word, or nullptr when the stored bytes hold none yet.
  /// `position`, when given, receives where the last scan found (the beginning of) a start word.
  std::unique_ptr<CUsbMessage> ReadMessage(int* position = nullptr);

private:
  /// Out of sync: drops the bytes before the next start word. False when no complete one is stored yet.
  bool Resync(int* position);
  void Dump(const char* prefix, const char* what, const CUsbMessage& frame, long long elapsedMs) const;

  // Touched only by the reading thread.
  std::string m_name;
  bool m_inSync = false;
  std::vector<std::uint8_t> m_scratch;
};

}  // namespace usb
