/*
 * Writes and reads PER numbers, lengths and octets on top of single-bit steps. The put and get
 * methods mirror each other, so a value comes back intact only when both sides use the same range
 * or bounds. The encoder grows an octet buffer and keeps a bit count beside it. The decoder walks
 * one or more borrowed pieces and checks each read against the bits left. Its first failure sets a
 * flag that turns later reads into zeros, so a read made of several steps need not test each one.
 */
#include "h323stack/per_stream.h"

#include <algorithm>

namespace h323 {

// Counts the bits of range - 1: range 5 has 4 as its largest value and gives 3. Range 0 stands for
// the full 64-bit span, since the subtraction wraps to all ones and gives 64. The test on bits
// comes first because a shift by 64 is undefined.
unsigned perBitsFor(uint64_t range) {
  unsigned bits = 0;
  while (bits < 64 && (range - 1) >> bits) ++bits;
  return bits;
}

namespace {

// Zero still takes one octet; 255 gives 1 and 256 gives 2.
unsigned octetsFor(uint64_t value) {
  unsigned n = 1;
  while (n < 8 && (value >> (8 * n))) ++n;
  return n;
}

// Finds the shortest two's-complement width: 127 fits one octet, 128 needs two and -128 needs one.
// Widths up to 7 are tested, which keeps the shifts within int64_t; what is left takes 8.
unsigned signedOctetsFor(int64_t value) {
  unsigned n = 1;
  while (n < 8) {
    int64_t lo = -(int64_t{1} << (8 * n - 1));
    int64_t hi = (int64_t{1} << (8 * n - 1)) - 1;
    if (value >= lo && value <= hi) break;
    ++n;
  }
  return n;
}

}  // namespace

void PerEncoder::putBit(bool bit) {
  // A zero octet is added as soon as its first bit is written, so the unused bits of a partial
  // octet are already the padding.
  if (m_bits % 8 == 0) m_data.push_back(0);
  if (bit) m_data.back() |= static_cast<uint8_t>(0x80u >> (m_bits % 8));
  ++m_bits;
}

void PerEncoder::putBits(uint64_t value, unsigned count) {
  for (unsigned i = count; i > 0; --i) putBit((value >> (i - 1)) & 1u);
}

void PerEncoder::align() {
  // The padding bits exist as zeros in the last octet, so only the count moves; on a boundary
  // nothing changes.
  m_bits = m_data.size() * 8;
}

void PerEncoder::putOctets(std::span<const uint8_t> octets) {
  if (m_bits % 8 == 0) {
    m_data.insert(m_data.end(), octets.begin(), octets.end());
    m_bits += octets.size() * 8;
    return;
  }
  for (uint8_t o : octets) putBits(o, 8);
}

void PerEncoder::putConstrained(uint64_t value, uint64_t range) {
  if (range == 1) return;
  if (range <= 255) {
    putBits(value, perBitsFor(range));
  } else if (range == 256) {
    align();
    putBits(value, 8);
  } else if (range <= 65536) {
    align();
    putBits(value, 16);
  } else {
    // Example: range 100000 needs up to 3 octets, so value 300 writes its octet count 2 as 1 in a
    // 2-bit field, aligns, then writes 0x01 0x2C. The nested call has a range of at most 8 and
    // ends in the bit-field branch.
    unsigned maxOctets = range == 0 ? 8 : octetsFor(range - 1);
    unsigned n = octetsFor(value);
    putConstrained(n - 1, maxOctets);
    align();
    putBits(value, 8 * n);
  }
}

void PerEncoder::putSemiConstrained(uint64_t value) {
  unsigned n = octetsFor(value);
  align();
  putBits(n, 8);
  putBits(value, 8 * n);
}

void PerEncoder::putUnconstrained(int64_t value) {
  unsigned n = signedOctetsFor(value);
  align();
  putBits(n, 8);
  putBits(static_cast<uint64_t>(value), 8 * n);
}

void PerEncoder::putSmall(uint64_t value) {
  if (value <= 63) {
    putBit(false);
    putBits(value, 6);
  } else {
    putBit(true);
    putSemiConstrained(value);
  }
}

void PerEncoder::putSmallLength(uint64_t n) {
  // Storing n - 1 lets 1..64 fit six bits, which is why n must be at least 1.
  if (n <= 64) {
    putBit(false);
    putBits(n - 1, 6);
  } else {
    putBit(true);
    bool more = false;
    putLength(n, 0, 0, false, more);
  }
}

uint64_t PerEncoder::putLength(uint64_t remaining, uint64_t lb, uint64_t ub, bool bounded, bool& more) {
  more = false;
  if (bounded && ub < 65536) {
    putConstrained(remaining - lb, ub - lb + 1);
    return remaining;
  }
  align();
  if (remaining < 128) {
    putBits(remaining, 8);
    return remaining;
  }
  if (remaining < kPerFragment) {
    putBits(0x8000u | remaining, 16);
    return remaining;
  }
  // Example: 40000 items give m = 2, so 0xC2 is written and 32768 returned with `more` set. The
  // caller's next call, with 7232 left, writes 0x9C40 and ends the run.
  uint64_t m = remaining / kPerFragment;
  if (m > 4) m = 4;
  putBits(0xC0u | m, 8);
  more = true;
  return m * kPerFragment;
}

// The array of spans is borrowed as well as the octets, so both must outlive the decoder.
PerDecoder::PerDecoder(std::span<const std::span<const uint8_t>> pieces) : m_pieces(pieces) {
  for (const auto& piece : pieces) m_totalBits += piece.size() * 8;
  if (!pieces.empty()) m_data = pieces.front();
}

// Call this only when the current piece is used up, because m_start grows by its whole size. On
// false nothing changes, and a decoder built on a single buffer has no piece list and gets false
// at once.
bool PerDecoder::nextPiece() {
  size_t next = m_piece + 1;
  while (next < m_pieces.size() && m_pieces[next].empty()) ++next;
  if (next >= m_pieces.size()) return false;
  m_start += m_data.size() * 8;
  m_piece = next;
  m_data = m_pieces[next];
  m_pos = 0;
  return true;
}

void PerDecoder::fail(const char* why) {
  // The first reason is kept, as later failures are often just its consequences. Only the pointer
  // is stored, so the text must outlive the decoder.
  if (!m_failed) m_error = why;
  m_failed = true;
}

bool PerDecoder::getBit() {
  if (m_failed) return false;
  if (m_pos >= m_data.size() * 8 && !nextPiece()) {
    fail("truncated input");
    return false;
  }
  bool bit = (m_data[m_pos / 8] >> (7 - m_pos % 8)) & 1u;
  ++m_pos;
  return bit;
}

uint64_t PerDecoder::getBits(unsigned count) {
  if (m_failed) return 0;
  // Checking the whole count first means a short input fails without consuming part of the value.
  if (count > remainingBits()) {
    fail("truncated input");
    return 0;
  }
  uint64_t value = 0;
  for (unsigned i = 0; i < count; ++i) value = (value << 1) | (getBit() ? 1u : 0u);
  return value;
}

void PerDecoder::align() {
  if (m_failed) return;
  // Pieces hold whole octets, so rounding within the current piece also aligns the whole input:
  // position 9 becomes 16. The skipped bits are not examined.
  size_t next = (m_pos + 7) / 8 * 8;
  if (next > m_data.size() * 8) {
    fail("truncated input");
    return;
  }
  m_pos = next;
}

void PerDecoder::getOctetsInto(uint8_t* out, size_t count) {
  if (m_failed) return;
  if (count > remainingBits() / 8) {
    fail("length beyond the end of the input");
    return;
  }
  if (m_pos % 8 == 0) {
    // A view stops at the end of a piece, so a run that crosses pieces is copied in several turns.
    while (count > 0 && !m_failed) {
      const auto part = viewOctets(count);
      out = std::copy(part.begin(), part.end(), out);
      count -= part.size();
    }
  } else {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(getBits(8));
  }
}

std::span<const uint8_t> PerDecoder::viewOctets(size_t count) {
  if (m_failed) return {};
  if (m_pos % 8 != 0 || count > remainingBits() / 8) {
    fail("length beyond the end of the input");
    return {};
  }
  // The move to the next piece is made only when octets are wanted, so a zero count leaves the
  // position alone.
  if (count > 0 && m_pos == m_data.size() * 8 && !nextPiece()) {
    fail("length beyond the end of the input");
    return {};
  }
  const size_t inPiece = std::min(count, m_data.size() - m_pos / 8);
  auto view = m_data.subspan(m_pos / 8, inPiece);
  m_pos += inPiece * 8;
  return view;
}

bool PerDecoder::peekBit(size_t position) const {
  auto bitOf = [](std::span<const uint8_t> piece, size_t at) { return ((piece[at / 8] >> (7 - at % 8)) & 1u) != 0; };
  // The current piece is tried first; other positions, including earlier ones, need a walk from
  // the first piece.
  if (position >= m_start && position - m_start < m_data.size() * 8) return bitOf(m_data, position - m_start);
  size_t start = 0;
  for (const auto& piece : m_pieces) {
    if (position - start < piece.size() * 8) return bitOf(piece, position - start);
    start += piece.size() * 8;
  }
  return false;
}

void PerDecoder::skipBits(size_t count) {
  if (m_failed) return;
  if (count > remainingBits()) {
    fail("length beyond the end of the input");
    return;
  }
  // Uses up whole pieces until the rest fits. Landing exactly on a piece's end is allowed, as the
  // next read moves on.
  while (count > m_data.size() * 8 - m_pos) {
    count -= m_data.size() * 8 - m_pos;
    m_pos = m_data.size() * 8;
    if (!nextPiece()) {
      fail("length beyond the end of the input");
      return;
    }
  }
  m_pos += count;
}

uint64_t PerDecoder::getConstrained(uint64_t range) {
  uint64_t value = 0;
  if (range == 1) return 0;
  if (range <= 255) {
    value = getBits(perBitsFor(range));
  } else if (range == 256) {
    align();
    value = getBits(8);
  } else if (range <= 65536) {
    align();
    value = getBits(16);
  } else {
    unsigned maxOctets = range == 0 ? 8 : octetsFor(range - 1);
    uint64_t n = getConstrained(maxOctets) + 1;
    align();
    value = getBits(static_cast<unsigned>(8 * n));
  }
  // A bit field can hold more than the range allows: range 5 takes 3 bits, so 5, 6 and 7 are
  // refused here. Range 0 has no upper limit to test.
  if (range != 0 && value >= range) {
    fail("whole number outside its range");
    return 0;
  }
  return value;
}

uint64_t PerDecoder::getSemiConstrained() {
  align();
  uint64_t n = getBits(8);
  if (n == 0 || n > 8) {
    fail("unsupported whole number length");
    return 0;
  }
  return getBits(static_cast<unsigned>(8 * n));
}

int64_t PerDecoder::getUnconstrained() {
  align();
  uint64_t n = getBits(8);
  if (n == 0 || n > 8) {
    fail("unsupported whole number length");
    return 0;
  }
  uint64_t raw = getBits(static_cast<unsigned>(8 * n));
  // Copies the sign bit upward, so the single octet 0xFF gives -1. Eight octets already fill the
  // value, and shifting by 64 would be undefined.
  if (n < 8 && (raw >> (8 * n - 1)) & 1u) raw |= ~uint64_t{0} << (8 * n);
  return static_cast<int64_t>(raw);
}

uint64_t PerDecoder::getSmall() {
  if (!getBit()) return getBits(6);
  return getSemiConstrained();
}

uint64_t PerDecoder::getSmallLength() {
  if (!getBit()) return getBits(6) + 1;
  bool more = false;
  uint64_t n = getLength(0, 0, false, more);
  // A bit map must have its length in one piece and hold at least one bit, so fragments and zero
  // are refused.
  if (more || n == 0) fail("bad extension bit map length");
  return n;
}

uint64_t PerDecoder::getLength(uint64_t lb, uint64_t ub, bool bounded, bool& more) {
  more = false;
  if (bounded && ub < 65536) return lb + getConstrained(ub - lb + 1);
  align();
  uint64_t first = getBits(8);
  if ((first & 0x80u) == 0) return first;
  // Two-octet form: 0x81 0x2C gives (1 << 8) | 0x2C = 300.
  if ((first & 0x40u) == 0) return ((first & 0x3Fu) << 8) | getBits(8);
  uint64_t m = first & 0x3Fu;
  if (m < 1 || m > 4) {
    fail("bad length fragment");
    return 0;
  }
  more = true;
  return m * kPerFragment;
}

}  // namespace h323
