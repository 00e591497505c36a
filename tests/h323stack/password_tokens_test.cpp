// The password tokens against digests worked out apart from the stack: the hash token's MD5 over a
// ClearToken encoded by hand (OID 0.0, time stamp, password and alias), the access token's MD5 over the
// random octet, the password and the time stamp.
#include "h323stack/password_tokens.h"

#include "h323stack/h225_fields.h"
#include "h323stack/ras_pdu.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

std::string hex(std::span<const uint8_t> bytes) {
  std::string out;
  char digit[3];
  for (uint8_t b : bytes) {
    std::snprintf(digit, sizeof digit, "%02x", b);
    out += digit;
  }
  return out;
}

constexpr uint32_t kTime = 1700000000;

TEST(PasswordTokens, DigestsMatchValuesWorkedOutByHand) {
  // MD5 of 61 00 01 00 c0 65 53 f0 ff 0a 00 73 00 65 00 63 00 72 00 65 00 74 06 00 31 00 30 00 30 00 31.
  EXPECT_EQ(hex(h323::passwordHashDigest("1001", "secret", kTime)), "4614423bb3524079f75c41c55ca6d796");
  // MD5 of 01 "secret" 65 53 f1 00.
  EXPECT_EQ(hex(h323::accessTokenChallenge(1, "secret", kTime)), "725f7323bdbdb811302e999ee383e827");
}

TEST(PasswordTokens, ARequestCarriesBothTokensWithTheAliasAsSenderAndNoneWithoutAPassword) {
  h323::AsnValue rrq = h323::makeRas("registrationRequest", 1);
  h323::AsnValue& body = *h323::rasBody(rrq);
  h323::addPasswordTokens(body, "1001", "", kTime, 1);
  EXPECT_FALSE(body.find("tokens"));
  EXPECT_FALSE(body.find("cryptoTokens"));

  h323::addPasswordTokens(body, "1001", "secret", kTime, 1);
  ASSERT_EQ(body.find("cryptoTokens")->size(), 1u);
  const h323::AsnValue* hash = (*body.find("cryptoTokens"))[0].alternative("cryptoEPPwdHash");
  ASSERT_TRUE(hash);
  EXPECT_TRUE(hash->find("alias")->is("h323-ID"));
  EXPECT_EQ(h323::aliasText(*hash->find("alias")), "1001");
  EXPECT_EQ(hash->find("timeStamp")->integer(), kTime);
  EXPECT_EQ(hash->find("token")->find("algorithmOID")->oidText(), "1.2.840.113549.2.5");
  EXPECT_EQ(hash->find("token")->find("hash")->bitCount(), 128u);
  EXPECT_EQ(hex(hash->find("token")->find("hash")->octets()), "4614423bb3524079f75c41c55ca6d796");

  ASSERT_EQ(body.find("tokens")->size(), 1u);
  const h323::AsnValue& access = (*body.find("tokens"))[0];
  EXPECT_EQ(access.find("tokenOID")->oidText(), "1.2.840.113548.10.1.2.1");
  EXPECT_EQ(access.find("generalID")->text(), "1001");
  EXPECT_EQ(access.find("timeStamp")->integer(), kTime);
  EXPECT_EQ(access.find("random")->integer(), 1);
  EXPECT_EQ(hex(access.find("challenge")->octets()), "725f7323bdbdb811302e999ee383e827");

  std::vector<uint8_t> datagram;
  std::string error;
  EXPECT_TRUE(h323::encodeRas(rrq, datagram, &error)) << error;
}

}  // namespace
