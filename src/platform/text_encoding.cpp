#include "platform/text_encoding.h"

#include "platform/trace.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// One conversion descriptor per direction and thread: iconv_t keeps shift state and is not thread-safe.
class Converter {
public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
    if (!ok()) CTRACE(1, "iconv {} -> {} unavailable: {}", from, to, std::strerror(errno));
  }
  ~Converter() {
    if (ok()) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of `in`; an input sequence that does not convert becomes one '?' and is skipped
  // (`badLength` tells how many bytes to skip for it).
  template <class BadLength>
  std::string convert(std::string_view in, BadLength badLength) {
    std::string out;
    if (!ok()) return out;
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(in.size() * 2 + 4);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t used = 0;
    while (srcLeft > 0) {
      char* dst = out.data() + used;
      std::size_t dstLeft = out.size() - used;
      const std::size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
      used = out.size() - dstLeft;
      if (rc != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // EILSEQ or EINVAL: an unconvertible or malformed (or cut-off) sequence.
      const std::size_t skip = std::min(srcLeft, badLength(std::string_view(src, srcLeft)));
      src += skip;
      srcLeft -= skip;
      if (used == out.size()) out.resize(out.size() * 2);
      out[used++] = '?';
    }
    out.resize(used);
    return out;
  }

private:
  bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t m_cd;
};

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the malformed or unmappable UTF-8 sequence at the start of `s`: its lead byte and the
// continuation bytes that follow it.
std::size_t utf8BadLength(std::string_view s) {
  std::size_t n = 1;
  while (n < s.size() && n < 4 && isContinuation(static_cast<unsigned char>(s[n]))) ++n;
  return n;
}

std::size_t oneByte(std::string_view) { return 1; }

std::size_t copyFixed(const std::string& text, std::size_t length, char* out) {
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
  return length;
}

}  // namespace

std::string utf8ToCp1251(std::string_view utf8) {
  thread_local Converter converter("WINDOWS-1251", "UTF-8");
  return converter.convert(utf8, utf8BadLength);
}

std::string cp1251ToUtf8(std::string_view cp1251) {
  thread_local Converter converter("UTF-8", "WINDOWS-1251");
  return converter.convert(cp1251, oneByte);
}

std::size_t utf8ToCp1251(std::string_view utf8, char* out, std::size_t outSize) {
  if (outSize == 0) return 0;
  const std::string text = utf8ToCp1251(utf8);
  return copyFixed(text, std::min(text.size(), outSize - 1), out);
}

std::size_t cp1251ToUtf8(std::string_view cp1251, char* out, std::size_t outSize) {
  if (outSize == 0) return 0;
  const std::string text = cp1251ToUtf8(cp1251);
  std::size_t length = std::min(text.size(), outSize - 1);
  if (length < text.size()) {
    while (length > 0 && isContinuation(static_cast<unsigned char>(text[length]))) --length;
  }
  return copyFixed(text, length, out);
}

std::string_view fixedFieldText(const char* field, std::size_t size) {
  const void* zero = std::memchr(field, '\0', size);
  return std::string_view(field, zero ? static_cast<const char*>(zero) - field : size);
}

}  // namespace platform
