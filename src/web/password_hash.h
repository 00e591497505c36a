// web/password_hash.h - The administrator's password kept as a salted PBKDF2-HMAC-SHA256 verifier.
//
// Stored form: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". A stored text in any other form is a
// password written in the clear (by hand or by an older terminal): it is compared as it stands and is
// replaced by a verifier at the next save of its page.
#pragma once

#include <string>
#include <string_view>

namespace web {

inline constexpr int kPasswordHashIterations = 200000;

/// A new verifier of `password` with a fresh random salt; empty when the system gives no random bytes.
std::string HashPassword(std::string_view password, int iterations = kPasswordHashIterations);
/// True when `stored` is a verifier written by HashPassword (well formed or not).
bool IsPasswordHash(std::string_view stored);
/// True when `password` matches `stored` (a verifier, or a clear text compared in constant time).
/// A malformed verifier matches nothing.
bool VerifyPassword(std::string_view stored, std::string_view password);
/// Compares two texts in time that depends only on their lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace web
