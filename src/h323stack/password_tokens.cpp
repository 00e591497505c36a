/*
 * Builds the two password tokens of a RAS request from one alias, password and time stamp. The
 * hash token's digest covers an encoded ClearToken, the access token's challenge a plain byte
 * string, and both go through the same MD5 helper. The time stamp is written into each token as
 * well as hashed, so a receiver that knows the password can repeat the calculation.
 */
#include "h323stack/password_tokens.h"

#include "h323stack/h235_types.h"
#include "h323stack/per_codec.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

namespace h323 {

namespace {

constexpr const char* kMd5Oid = "1.2.840.113549.2.5";
constexpr const char* kAccessTokenOid = "1.2.840.113548.10.1.2.1";

Md5Digest md5(std::span<const uint8_t> data) {
  Md5Digest digest{};
  unsigned size = 0;
  if (!EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_md5(), nullptr) || size != digest.size())
    throw std::runtime_error("MD5 is not available");
  return digest;
}

}  // namespace

std::optional<Md5Digest> passwordHashDigest(const std::string& alias, const std::string& password,
                                            uint32_t timeStamp) {
  AsnValue token(h235::ClearToken);
  token.field("tokenOID").setOidText("0.0");
  token.field("timeStamp").setInteger(timeStamp);
  token.field("password").setChars(utf8ToChars(password) + U'\0');
  token.field("generalID").setChars(utf8ToChars(alias) + U'\0');
  std::vector<uint8_t> encoded;
  if (!perEncode(token, encoded)) return std::nullopt;
  return md5(encoded);
}

Md5Digest accessTokenChallenge(uint8_t random, const std::string& password, uint32_t timeStamp) {
  std::vector<uint8_t> data{random};
  data.insert(data.end(), password.begin(), password.end());
  // The time stamp goes in most significant byte first, whatever the host's byte order: 0x01020304
  // adds 01 02 03 04.
  for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(timeStamp >> shift));
  return md5(data);
}

bool addPasswordTokens(AsnValue& requestBody, const std::string& alias, const std::string& password,
                       uint32_t timeStamp, uint8_t random) {
  if (password.empty()) return true;
  // The digest is made before any change to the request, so an alias or password that cannot be
  // encoded leaves both token lists as they were.
  const auto digest = passwordHashDigest(alias, password, timeStamp);
  if (!digest) return false;
  AsnValue& access = requestBody.field("tokens").append();
  access.field("tokenOID").setOidText(kAccessTokenOid);
  access.field("timeStamp").setInteger(timeStamp);
  const Md5Digest challenge = accessTokenChallenge(random, password, timeStamp);
  access.field("challenge").setOctets(challenge);
  access.field("random").setInteger(random);
  access.field("generalID").setText(alias);

  AsnValue& hash = requestBody.field("cryptoTokens").append().select("cryptoEPPwdHash");
  hash.field("alias").select("h323-ID").setText(alias);
  hash.field("timeStamp").setInteger(timeStamp);
  AsnValue& hashed = hash.field("token");
  hashed.field("algorithmOID").setOidText(kMd5Oid);
  hashed.field("paramS");
  // The length is given in bits: 16 octets make 128.
  hashed.field("hash").setBits(*digest, digest->size() * 8);
  return true;
}

}  // namespace h323
