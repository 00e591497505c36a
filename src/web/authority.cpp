// web/authority.cpp - Basic authentication against a stored password verifier.
#include "web/authority.h"

#include "platform/trace.h"
#include "web/host_names.h"
#include "web/password_hash.h"

#include <openssl/evp.h>

#include <cctype>

namespace web {

namespace {

// Gives -1 for a character outside the standard alphabet; '=' is among them, so the caller must
// stop at padding first.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Collects six bits per character and emits a byte once eight are there. "TWE=" brings 19, 22 and
// 4: 'M' comes out after the second, 'a' after the third, and the 2 bits left over are dropped.
bool decodeBase64(std::string_view text, std::string& out) {
  out.clear();
  unsigned buffer = 0;
  int bits = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != '='; ++i) {
    const int value = base64Value(text[i]);
    if (value < 0) return false;
    // At most 6 bits are pending here, so 12 after the shift; bytes already emitted just run off
    // the top of the unsigned.
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  // After the first '=' nothing but '=' may follow, so text behind the padding is refused.
  for (; i < text.size(); ++i)
    if (text[i] != '=') return false;
  return true;
}

std::string sha256(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  // A failed digest gives an empty string, which credentialsMatch takes as "not cached".
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace

// `user` and `password` are assigned only once the whole header has been accepted; on false they
// keep what they held.
bool DecodeBasicAuthorization(std::string_view header, std::string& user, std::string& password) {
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  constexpr std::string_view kScheme = "basic ";
  // Something must follow the scheme; this also keeps the index of the loop below inside the
  // header.
  if (header.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i]) return false;
  header.remove_prefix(kScheme.size());
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  while (!header.empty() && header.back() == ' ') header.remove_suffix(1);
  std::string decoded;
  if (!decodeBase64(header, decoded)) return false;
  // The first colon divides the two, so a password may hold colons: "admin:a:b" gives "admin" and
  // "a:b".
  const std::size_t colon = decoded.find(':');
  if (colon == std::string::npos) return false;
  user = decoded.substr(0, colon);
  password = decoded.substr(colon + 1);
  return true;
}

bool IsLoopbackAddress(std::string_view address) {
  if (address.starts_with("::ffff:")) address.remove_prefix(7);
  return address == "::1" || address.starts_with("127.");
}

Authority::Authority(bool open, std::string realm, CredentialSource credentials,
                     std::shared_ptr<LoginThrottle> throttle)
    : m_open(open), m_realm(std::move(realm)), m_credentials(std::move(credentials)), m_throttle(std::move(throttle)) {}

std::shared_ptr<const Authority> Authority::Open() {
  // One instance serves all callers. Its empty credentials are never asked for, since Check and
  // IsActive test m_open first.
  static const auto open = std::make_shared<const Authority>(true, std::string{}, [] { return Credentials{}; });
  return open;
}

std::shared_ptr<const Authority> Authority::Administrator(std::string realm, std::string user,
                                                          std::string storedPassword) {
  return Administrator(
      std::move(realm),
      [credentials = Credentials{std::move(user), std::move(storedPassword)}] { return credentials; },
      std::make_shared<LoginThrottle>());
}

std::shared_ptr<const Authority> Authority::Administrator(std::string realm, CredentialSource credentials,
                                                          std::shared_ptr<LoginThrottle> throttle) {
  return std::make_shared<const Authority>(false, std::move(realm), std::move(credentials), std::move(throttle));
}

Authority::Verdict Authority::Check(const HttpRequest& request) const {
  if (m_open) return Verdict::Allowed;
  // One copy serves the whole request, so a login changed meanwhile cannot mix an old user name
  // with a new password.
  const Credentials credentials = m_credentials();
  const bool ownHost = IsOwnHostName(request.header("Host"));
  if (!isActive(credentials))
    return IsLoopbackAddress(request.remoteAddress) && ownHost ? Verdict::Allowed : Verdict::LoopbackOnly;
  // A page of another site that points its own name at this terminal must not get to try a login.
  if (!ownHost) return Verdict::ForeignHost;
  const std::string authorization = request.header("Authorization");
  if (authorization.empty()) return Verdict::Unauthorised;
  // Asked before the login is verified: a barred address costs no key derivation, and even its
  // correct login is refused.
  if (m_throttle->Barred(request.remoteAddress)) {
    CTRACE(2, "HTTP: login from {} refused unchecked: too many wrong logins in a row", request.remoteAddress);
    return Verdict::Throttled;
  }
  if (credentialsMatch(authorization, credentials)) {
    m_throttle->Succeeded(request.remoteAddress);
    return Verdict::Allowed;
  }
  const int failures = m_throttle->Failed(request.remoteAddress);
  CTRACE(2, "HTTP: wrong user name or password from {} ({} in a row)", request.remoteAddress, failures);
  return Verdict::Unauthorised;
}

bool Authority::credentialsMatch(const std::string& authorization, const Credentials& credentials) const {
  std::string cacheKey = authorization;
  // The NUL before each part keeps "ab" + "c" apart from "a" + "bc". With the credentials in the
  // key, a changed login no longer matches the digest accepted earlier.
  for (const std::string* part : {&credentials.user, &credentials.storedPassword}) cacheKey += '\0' + *part;
  const std::string digest = sha256(cacheKey);
  {
    std::lock_guard lock(m_cacheMutex);
    // The lock covers only the cached digest; the slow verification below runs without it, so
    // other requests need not wait.
    if (!digest.empty() && !m_acceptedDigest.empty() && ConstantTimeEquals(digest, m_acceptedDigest)) return true;
  }
  std::string user, password;
  if (!DecodeBasicAuthorization(authorization, user, password)) return false;
  // Both comparisons run before either result is used, so a wrong user name does not skip the key
  // derivation and answer sooner.
  const bool userMatches = ConstantTimeEquals(user, credentials.user);
  const bool passwordMatches = VerifyPassword(credentials.storedPassword, password);
  if (!userMatches || !passwordMatches) return false;
  std::lock_guard lock(m_cacheMutex);
  // Only a verified login gets here, so wrong ones cannot push out the cached digest.
  m_acceptedDigest = digest;
  return true;
}

}  // namespace web
