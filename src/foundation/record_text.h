// foundation/record_text.h - Bounded, zero-terminated texts in the fixed char fields of records.
//
// Records carry texts in fixed fields (usually 128 bytes). A writer stores at most the field size less one
// byte and always a terminating zero; a reader never trusts a terminator to be there, because some
// producers fill a field to its last byte.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace foundation {

/// Stores `text` in `field`: at most N - 1 bytes, cut back to the start of a UTF-8 character when the
/// cut would split one, and zero bytes up to the end of the field. Returns false when the text was cut.
template <std::size_t N>
bool copyText(char (&field)[N], std::string_view text) noexcept {
  static_assert(N > 0);
  std::size_t length = text.size();
  const bool fits = length < N;
  if (!fits) {
    length = N - 1;
    // A UTF-8 continuation byte (10xxxxxx) at the cut means the character began earlier: leave it out whole.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
      --length;
  }
  if (length > 0) std::memcpy(field, text.data(), length);  // an empty view may carry a null pointer
  std::memset(field + length, 0, N - length);
  return fits;
}

/// The text of a fixed field: up to its first zero byte, or the whole field when it holds none.
template <std::size_t N>
std::string_view fieldText(const char (&field)[N]) noexcept {
  const void* zero = std::memchr(field, 0, N);
  const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : N;
  return std::string_view(field, length);
}

}  // namespace foundation
