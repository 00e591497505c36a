// h323stack/password_tokens.h - The password tokens a RAS request carries to a gatekeeper that checks a
// password: an MD5 hash of the password with the sender's alias and a time stamp (a crypto token), and an
// access token (CAT) whose challenge is an MD5 of a random octet, the password and the time stamp.
//
// The hash token's digest is the MD5 of the PER encoding of a ClearToken holding the OID 0.0, the time
// stamp, the password and the alias as general identifier, each of the two strings with a NUL character
// appended: gatekeepers in use build the ClearToken they hash that way from what they know and compare,
// so a digest over the bare strings never matches. Both tokens name the sender by the alias and carry the
// time stamp in seconds since 1970, which the gatekeeper checks against its own clock.
#pragma once

#include "h323stack/asn_value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace h323 {

using Md5Digest = std::array<uint8_t, 16>;

/// The digest of the password hash token; nullopt when the password or the alias, with its NUL, is longer
/// than the 128 characters of a ClearToken's string or holds a character outside the BMP.
std::optional<Md5Digest> passwordHashDigest(const std::string& alias, const std::string& password,
                                            uint32_t timeStamp);
/// The challenge of the access token.
Md5Digest accessTokenChallenge(uint8_t random, const std::string& password, uint32_t timeStamp);

/// Adds both tokens to a RAS request's body (its "tokens" and "cryptoTokens"); nothing for an empty password.
/// False, with nothing added, when the password or the alias cannot go in the hash token.
bool addPasswordTokens(AsnValue& requestBody, const std::string& alias, const std::string& password,
                       uint32_t timeStamp, uint8_t random);

}  // namespace h323
