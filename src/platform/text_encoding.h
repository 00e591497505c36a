// platform/text_encoding.h - UTF-8 <-> Windows-1251 at the boundary of byte layouts that peers read.
//
// Characters that the other side cannot express, and malformed input bytes, become '?'. Copies into
// fixed buffers stop at the last whole character that fits and are always zero-terminated.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::string utf8ToCp1251(std::string_view utf8);
std::string cp1251ToUtf8(std::string_view cp1251);

/// Converts into `out` of `outSize` bytes (room for the terminating zero included); returns the bytes
/// written before the zero. Nothing is written when outSize is 0.
std::size_t utf8ToCp1251(std::string_view utf8, char* out, std::size_t outSize);
std::size_t cp1251ToUtf8(std::string_view cp1251, char* out, std::size_t outSize);

/// The text of a fixed field: the bytes up to the first zero, or all `size` bytes when none is zero.
std::string_view fixedFieldText(const char* field, std::size_t size);

}  // namespace platform
