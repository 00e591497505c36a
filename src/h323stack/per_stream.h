// h323stack/per_stream.h - Bit-level writer and reader with the aligned-PER (X.691 ALIGNED) primitives.
//
// PerEncoder appends bits to a growing buffer; PerDecoder reads from a borrowed buffer, or from borrowed
// pieces read one after another as one input, and never reads past its end. The decoder keeps a sticky
// failure flag: once a read fails (truncation, a value outside its constraint, a length larger than the
// remaining input), every later read returns zero and ok() stays false, so callers can check once at the end
// of a structure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace h323 {

/// Largest fragment of a PER length determinant (16K items).
inline constexpr uint64_t kPerFragment = 16384;

class PerEncoder {
public:
  void putBit(bool bit);
  /// Appends the low `count` bits of `value`, most significant first (count <= 64).
  void putBits(uint64_t value, unsigned count);
  /// Pads with zero bits to the next octet boundary.
  void align();
  /// Appends whole octets at the current bit position (the caller aligns first when the rule says so).
  void putOctets(std::span<const uint8_t> octets);

  /// A whole number in lb..ub: bit-field, one octet, two octets or length + octets, as X.691 10.5.7 says.
  void putConstrained(uint64_t offsetFromLb, uint64_t range);
  /// A non-negative whole number in the minimum number of octets, preceded by its length (X.691 10.6, 10.7).
  void putSemiConstrained(uint64_t offsetFromLb);
  /// A two's-complement whole number with its length (X.691 10.8).
  void putUnconstrained(int64_t value);
  /// A normally small non-negative whole number (X.691 10.6).
  void putSmall(uint64_t value);
  /// The length of a bit map of extension additions, n >= 1 (X.691 10.9.3.4).
  void putSmallLength(uint64_t n);
  /// A length determinant for the next chunk of `remaining` items; returns how many items that chunk holds.
  /// `bounded` with `ub` < 65536 gives a constrained length (nothing at all when lb == ub). Otherwise the
  /// length is octet-aligned and, from 16K items on, split into fragments: `more` is then set and the caller
  /// writes the chunk's items and calls again (a final zero length follows an exact multiple of 16K).
  uint64_t putLength(uint64_t remaining, uint64_t lb, uint64_t ub, bool bounded, bool& more);

  size_t bitLength() const { return m_bits; }
  /// The octets written so far; a trailing partial octet is padded with zero bits.
  const std::vector<uint8_t>& octets() const { return m_data; }
  std::vector<uint8_t> take() { m_bits = 0; return std::move(m_data); }

private:
  std::vector<uint8_t> m_data;
  size_t m_bits = 0;
};

class PerDecoder {
public:
  explicit PerDecoder(std::span<const uint8_t> data) : m_data(data), m_totalBits(data.size() * 8) {}
  /// Reads `pieces` in order as one input: the octets of an open type that came in fragments, where they
  /// lie in the message. Positions count from the first piece's start.
  explicit PerDecoder(std::span<const std::span<const uint8_t>> pieces);

  bool ok() const { return !m_failed; }
  /// Marks the input as malformed; `why` is kept for the trace line the caller writes.
  void fail(const char* why);
  const char* error() const { return m_error; }

  bool getBit();
  uint64_t getBits(unsigned count);
  void align();
  /// Copies `count` octets at the current bit position into `out`, which has room for them.
  void getOctetsInto(uint8_t* out, size_t count);
  /// The next octets of the input without a copy: `count` of them, or fewer where a piece of the input
  /// ends (the rest follow on the next call). The position must be on an octet boundary and `count` octets
  /// must remain.
  std::span<const uint8_t> viewOctets(size_t count);
  /// The bit at `position` (as bitPosition() counts), without moving; false past the end.
  bool peekBit(size_t position) const;
  void skipBits(size_t count);

  uint64_t getConstrained(uint64_t range);
  uint64_t getSemiConstrained();
  int64_t getUnconstrained();
  uint64_t getSmall();
  uint64_t getSmallLength();
  /// Reads a length determinant. `more` is set when the chunk is a fragment and another length follows.
  uint64_t getLength(uint64_t lb, uint64_t ub, bool bounded, bool& more);

  size_t bitPosition() const { return m_start + m_pos; }
  size_t remainingBits() const { return m_failed ? 0 : m_totalBits - m_start - m_pos; }

private:
  /// Moves to the start of the next piece that holds octets; false when there is none.
  bool nextPiece();

  std::span<const uint8_t> m_data;  // the piece being read
  size_t m_pos = 0;                 // bits read of m_data
  std::span<const std::span<const uint8_t>> m_pieces;
  size_t m_piece = 0;  // index of m_data in m_pieces
  size_t m_start = 0;  // bits in the pieces before m_data
  size_t m_totalBits = 0;
  bool m_failed = false;
  const char* m_error = "";
};

/// Number of bits needed to hold values 0..range-1 (0 for range 1).
unsigned perBitsFor(uint64_t range);

}  // namespace h323
