#include "usb/usb_queue_ex.h"

#include "platform/trace.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace usb {

namespace {

constexpr std::array<std::uint8_t, 4> kStartBytes = {0x2D, 0xAB, 0xE5, 0xE4};

std::string hexLines(const std::uint8_t* bytes, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    if (i > 0) out += (i % 8 == 0) ? '\n' : ' ';
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

}  // namespace

CUsbQueueEx::CUsbQueueEx(std::string name, std::size_t capacity)
    : m_name(std::move(name)), m_storage(std::max<std::size_t>(capacity, 1), 0) {}

bool CUsbQueueEx::Write(const void* bytes, std::size_t count) {
  if (count == 0) return false;
  std::lock_guard lock(m_mutex);
  const std::size_t size = m_storage.size();
  auto src = static_cast<const std::uint8_t*>(bytes);
  if (count > size) {  // only the newest bytes can be kept
    src += count - size;
    count = size;
  }
  if (m_len + count > size) {
    const std::size_t drop = m_len + count - size;
    m_start = (m_start + drop) % size;
    m_len -= drop;
  }
  std::size_t pos = (m_start + m_len) % size;
  const std::size_t first = std::min(count, size - pos);
  std::memcpy(m_storage.data() + pos, src, first);
  std::memcpy(m_storage.data(), src + first, count - first);
  m_len += count;
  return true;
}

std::size_t CUsbQueueEx::GetSize() const {
  std::lock_guard lock(m_mutex);
  return m_len;
}

std::uint8_t CUsbQueueEx::At(std::size_t index) const { return m_storage[(m_start + index) % m_storage.size()]; }

bool CUsbQueueEx::Peek(void* dst, std::size_t count) const {
  std::lock_guard lock(m_mutex);
  if (count == 0 || m_len < count) return false;
  const std::size_t first = std::min(count, m_storage.size() - m_start);
  auto out = static_cast<std::uint8_t*>(dst);
  std::memcpy(out, m_storage.data() + m_start, first);
  std::memcpy(out + first, m_storage.data(), count - first);
  return true;
}

void CUsbQueueEx::Skip(std::size_t count) {
  std::lock_guard lock(m_mutex);
  const std::size_t n = std::min(count, m_len);
  m_start = (m_start + n) % m_storage.size();
  m_len -= n;
}

bool CUsbQueueEx::Resync(std::size_t* position) {
  std::lock_guard lock(m_mutex);
  const std::size_t n = m_len;
  for (std::size_t p = 0; p < n; ++p) {
    std::size_t matched = 0;
    while (matched < kStartBytes.size() && p + matched < n && At(p + matched) == kStartBytes[matched]) ++matched;
    if (matched == kStartBytes.size()) {
      if (position) *position = p;
      m_start = (m_start + p) % m_storage.size();
      m_len -= p;
      m_inSync = true;
      return true;
    }
    if (p + matched == n && matched > 0) {
      // The start word is cut off by the end of the stored bytes: keep it for the next read to complete.
      if (position) *position = p;
      m_start = (m_start + p) % m_storage.size();
      m_len -= p;
      return false;
    }
  }
  if (position) *position = n;
  m_start = (m_start + n) % m_storage.size();
  m_len = 0;
  return false;
}

void CUsbQueueEx::Dump(const char* prefix, const char* what, const std::uint8_t* bytes, std::size_t size, std::uint32_t start,
                       std::uint32_t length, std::uint32_t id, std::uint32_t sequence, std::uint32_t flag,
                       long long elapsedMs) const {
  CTRACE(0, "{}{}{}   ST: {:08x}  LEN: {}   ID: {:08x}  SEC: {} FLAG: {:08x} Blen: {} Time: {}\nMSG:{{\n{}\n}}\n",
         prefix, m_name, what, start, length, id,
         sequence, flag, GetSize(), elapsedMs, hexLines(bytes, size));
}

std::unique_ptr<CUsbMessage> CUsbQueueEx::ReadMessage(std::size_t* position) {
  const auto began = std::chrono::steady_clock::now();
  auto elapsedMs = [&] {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
  };
  while (GetSize() > 0) {
    if (!m_inSync && !Resync(position)) return nullptr;

    CUsbMessage header(0);  // the 14 header bytes and two zero bytes
    if (!Peek(header.data(), kUsbHeaderBytes)) return nullptr;
    const bool startOk = header.GetStart() == kUsbStartWord;
    const std::uint16_t id = header.GetId();
    const std::uint32_t payloadBytes = header.GetLength();
    if (!startOk || id < msgid::kFirstAccepted || id > msgid::kLastAccepted || payloadBytes > kUsbMaxPayloadBytes) {
      Dump("USB-PROTO\t", " HDER FAILED", header.GetHeader(), header.size(), header.GetStart(), payloadBytes, id,
           header.GetSequence(), header.GetFlag(), elapsedMs());
      if (startOk) Skip(4);
      m_inSync = false;
      continue;
    }

    auto frame = std::make_unique<CUsbMessage>(payloadBytes);
    if (!Peek(frame->data(), frame->size())) return nullptr;  // the rest has not arrived yet
    if (frame->IsChecksumValid()) {
      Skip(frame->size());
      return frame;
    }
    Dump("USB-PROTO ", " CSUM FAILED", frame->GetHeader(), frame->size(), frame->GetStart(), payloadBytes, id,
         frame->GetSequence(), frame->GetFlag(), elapsedMs());
    Skip(4);
    m_inSync = false;
  }
  return nullptr;
}

}  // namespace usb
