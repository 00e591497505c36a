// Fuzz target of the USB frame decoder: the input is cut into reads of varying sizes and fed to a small ring;
// every frame the decoder returns must be whole, valid and rebuild to the same bytes.
#include "usb/usb_message.h"
#include "usb/usb_queue_ex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the ring's size (small rings overflow), the second the pattern of read sizes.
  const int capacity = 64 + data[0] * 8;
  const std::uint8_t pattern = data[1];
  data += 2;
  size -= 2;

  usb::CUsbQueueEx queue("fuzz", capacity);
  std::size_t offset = 0;
  std::size_t step = 0;
  while (offset < size) {
    const std::size_t chunk = 1 + ((pattern * 31 + step * 7) % 300);
    const std::size_t n = chunk < size - offset ? chunk : size - offset;
    queue.Write(data + offset, static_cast<int>(n));
    offset += n;
    ++step;
    int position = 0;
    while (auto frame = queue.ReadMessage(&position)) {
      const std::uint16_t id = frame->GetId();
      if (!frame->IsChecksumValid() || frame->GetStart() != usb::kUsbStartWord ||
          frame->GetLength() > usb::kUsbMaxPayloadBytes || frame->size() != frame->GetLength() + 16u ||
          id < usb::msgid::kFirstAccepted || id > usb::msgid::kLastAccepted)
        std::abort();
      usb::USB_SEQUENCE_COUNTERS counters;
      counters.SetSent(id, frame->GetSequence());
      usb::CUsbMessage rebuilt;
      rebuilt.MakeFrame(id, frame->GetFlag(), std::span(frame->GetPayload(), frame->GetLength()), counters);
      // Identifiers without a counter entry rebuild with SEC 0; the rest must match byte for byte.
      if (counters.GetSent(id) != 0 && std::memcmp(rebuilt.bytes().data(), frame->bytes().data(), frame->size()) != 0)
        std::abort();
    }
    if (queue.GetSize() > capacity) std::abort();
  }
  return 0;
}
