// web/password_hash.cpp - PBKDF2 verifiers through OpenSSL's libcrypto.
#include "web/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

namespace web {

namespace {

// Makes and checks password verifiers with OpenSSL's PBKDF2. HashPassword draws a salt, derives a
// hash and joins the iteration count, salt and hash into one text; VerifyPassword splits that
// text, derives again with the same salt and count, and compares. Both go through derive, so a
// change to its digest leaves verifiers already stored without a match.
constexpr std::string_view kPrefix = "pbkdf2-sha256$";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// Bounds the work that a count read from a stored text can cause. HashPassword does not check it,
// so a caller asking for more would get a verifier that VerifyPassword refuses.
constexpr int kMaxIterations = 10'000'000;

std::string toHex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0x0f];
  }
  return out;
}

// An empty text succeeds with no bytes, so a caller that needs some must check for that itself.
bool fromHex(std::string_view text, std::vector<unsigned char>& out) {
  if (text.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    // from_chars stops quietly at the first character that is no digit, so "1g" would pass as 1
    // without the test of the end.
    if (error != std::errc{} || end != text.data() + i + 2) return false;
    out.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

bool derive(std::string_view password, const std::vector<unsigned char>& salt, int iterations, unsigned char* out,
            std::size_t size) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(size),
                           out) == 1;
}

}  // namespace

std::string HashPassword(std::string_view password, int iterations) {
  std::vector<unsigned char> salt(kSaltBytes);
  // OpenSSL reports success as exactly 1; any other result gives an empty text, which callers must
  // not store as a verifier.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return {};
  unsigned char hash[kHashBytes];
  if (!derive(password, salt, iterations, hash, sizeof hash)) return {};
  return std::string(kPrefix) + std::to_string(iterations) + "$" + toHex(salt.data(), salt.size()) + "$" +
         toHex(hash, sizeof hash);
}

bool IsPasswordHash(std::string_view stored) { return stored.starts_with(kPrefix); }

bool VerifyPassword(std::string_view stored, std::string_view password) {
  if (!IsPasswordHash(stored)) return ConstantTimeEquals(stored, password);
  std::string_view rest = stored.substr(kPrefix.size());
  const std::size_t first = rest.find('$');
  const std::size_t second = first == std::string_view::npos ? first : rest.find('$', first + 1);
  // One test covers both separators, because second is also npos when the first is not found.
  if (second == std::string_view::npos) return false;
  int iterations = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + first, iterations);
  // The number must fill the whole span up to the separator: "20x" stops early and is refused, and
  // a count too large for int sets the error.
  if (error != std::errc{} || end != rest.data() + first || iterations < 1 || iterations > kMaxIterations)
    return false;
  std::vector<unsigned char> salt, expected;
  if (!fromHex(rest.substr(first + 1, second - first - 1), salt) || !fromHex(rest.substr(second + 1), expected) ||
      expected.empty())
    return false;
  // The hash length comes from the stored text and not from kHashBytes, so a verifier with another
  // hash length can still be checked.
  std::vector<unsigned char> actual(expected.size());
  if (!derive(password, salt, iterations, actual.data(), actual.size())) return false;
  return CRYPTO_memcmp(actual.data(), expected.data(), expected.size()) == 0;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // Unequal lengths set a bit that the later ORs cannot clear. The loop runs over the shorter
  // length without leaving early at a difference, so the time does not show where the texts
  // differ.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace web
