/*
 * Cuts the byte stream of a device into checked frames. ReadMessage finds a start word through
 * Resync, then peeks at the header and at the whole frame, and removes a frame's bytes only once
 * it knows whether the frame is good. m_inSync carries over between calls: while it is true the
 * next frame is expected right at the head of the ring, and a bad header or check word clears it.
 */
#include "usb/usb_queue_ex.h"

#include "platform/trace.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace usb {

namespace {

constexpr std::array<std::uint8_t, 4> kStartBytes = {0x2D, 0xAB, 0xE5, 0xE4};

std::string hexLines(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += (i % 8 == 0) ? '\n' : ' ';
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

}  // namespace

CUsbQueueEx::CUsbQueueEx(std::string name, int capacity) : audio::CyclicBuffer(capacity), m_name(std::move(name)) {}

bool CUsbQueueEx::Resync(int* position) {
  const int n = GetSize();
  m_scratch.resize(static_cast<std::size_t>(n));
  if (n == 0 || !Peek(m_scratch.data(), n)) return false;
  const auto begin = m_scratch.begin();
  const auto end = m_scratch.end();
  const auto match = std::search(begin, end, kStartBytes.begin(), kStartBytes.end());
  if (match != end) {
    const int p = static_cast<int>(match - begin);
    if (position) *position = p;
    if (p > 0) Skip(p);
    m_inSync = true;
    return true;
  }
  // A start word cut off by the end of the stored bytes is kept for the next read to complete.
  int keep = 0;
  // With 00 2D AB E5 stored, n is 4 and k = 3 matches: position becomes 1, one byte is dropped and
  // three stay. Dropping them too would lose the frame whose last start byte is still to come.
  for (int k = 3; k > 0 && keep == 0; --k)
    if (n >= k && std::equal(end - k, end, kStartBytes.begin())) keep = k;
  if (position) *position = n - keep;
  if (n - keep > 0) Skip(n - keep);
  return false;
}

void CUsbQueueEx::Dump(const char* prefix, const char* what, const CUsbMessage& frame, long long elapsedMs) const {
  CTRACE(0, "{}{}{}   ST: {:08x}  LEN: {}   ID: {:08x}  SEC: {} FLAG: {:08x} Blen: {} Time: {}\nMSG:{{\n{}\n}}\n",
         prefix, m_name, what, frame.GetStart(), frame.GetLength(), frame.GetId(), frame.GetSequence(),
         frame.GetFlag(), GetSize(), elapsedMs, hexLines(frame.bytes()));
}

std::unique_ptr<CUsbMessage> CUsbQueueEx::ReadMessage(int* position) {
  const auto began = std::chrono::steady_clock::now();
  auto elapsedMs = [&] {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
  };
  while (GetSize() > 0) {
    if (!m_inSync && !Resync(position)) return nullptr;

    CUsbMessage header(0);  // the 14 header bytes and two zero bytes
    if (!Peek(header.data(), static_cast<int>(kUsbHeaderBytes))) return nullptr;
    const bool startOk = header.GetStart() == kUsbStartWord;
    const std::uint16_t id = header.GetId();
    // The length comes from the wire, so it is bounded before a frame of that size is allocated.
    if (!startOk || id < msgid::kFirstAccepted || id > msgid::kLastAccepted ||
        header.GetLength() > kUsbMaxPayloadBytes) {
      Dump("USB-PROTO\t", " HDER FAILED", header, elapsedMs());
      // Steps over the start word just refused; otherwise Resync would find it again at once and
      // the loop would not end.
      if (startOk) Skip(4);
      m_inSync = false;
      continue;
    }

    auto frame = std::make_unique<CUsbMessage>(header.GetLength());
    if (!Peek(frame->data(), static_cast<int>(frame->size()))) return nullptr;  // the rest has not arrived yet
    if (frame->IsChecksumValid()) {
      Skip(static_cast<int>(frame->size()));
      return frame;
    }
    Dump("USB-PROTO ", " CSUM FAILED", *frame, elapsedMs());
    // Only the start word goes, not the whole frame: the length may be the damaged field, and a
    // good frame may begin within these bytes.
    Skip(4);
    m_inSync = false;
  }
  return nullptr;
}

}  // namespace usb
