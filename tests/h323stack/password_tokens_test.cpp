// The password tokens against digests worked out apart from the stack: the hash token's MD5 against one
// a gatekeeper in use accepted from another endpoint, the access token's MD5 over the random octet, the
// password and the time stamp.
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

TEST(PasswordTokens, DigestsMatchKnownValues) {
  // Taken from another endpoint's registration on the wire, which a gatekeeper checking passwords accepted:
  // the MD5 of 61 00 01 00 c0 6b 24 d3 00 0c 00 73 00 65 00 63 00 72 00 65 00 74 00 00 0e 00 72 00 65 00 66
  // 00 70 00 65 00 65 00 72 00 00, where both strings end in a NUL character.
  const auto digest = h323::passwordHashDigest("refpeer", "secret", 1797575425);
  ASSERT_TRUE(digest);
  EXPECT_EQ(hex(*digest), "d410ebec0bad92bbb8094a5d83cd88d3");
  // MD5 of 01 "secret" 65 53 f1 00.
  EXPECT_EQ(hex(h323::accessTokenChallenge(1, "secret", kTime)), "725f7323bdbdb811302e999ee383e827");
}

TEST(PasswordTokens, AStringThatCannotGoInTheTokenWithItsNulGivesNoDigestAndNoTokens) {
  const std::string longest(127, 'p');
  EXPECT_TRUE(h323::passwordHashDigest("1001", longest, kTime));
  EXPECT_TRUE(h323::passwordHashDigest(longest, "secret", kTime));
  const struct {
    std::string alias, password;
  } cases[] = {{"1001", longest + 'p'}, {longest + '1', "secret"}, {"1001", "\U0001F511"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alias.size() + c.password.size());
    EXPECT_FALSE(h323::passwordHashDigest(c.alias, c.password, kTime));
    h323::AsnValue rrq = h323::makeRas("registrationRequest", 1);
    EXPECT_FALSE(h323::addPasswordTokens(*h323::rasBody(rrq), c.alias, c.password, kTime, 1));
    EXPECT_FALSE(h323::rasBody(rrq)->find("tokens"));
    EXPECT_FALSE(h323::rasBody(rrq)->find("cryptoTokens"));
  }
}

TEST(PasswordTokens, ARequestCarriesBothTokensWithTheAliasAsSenderAndNoneWithoutAPassword) {
  h323::AsnValue rrq = h323::makeRas("registrationRequest", 1);
  h323::AsnValue& body = *h323::rasBody(rrq);
  EXPECT_TRUE(h323::addPasswordTokens(body, "1001", "", kTime, 1));
  EXPECT_FALSE(body.find("tokens"));
  EXPECT_FALSE(body.find("cryptoTokens"));

  EXPECT_TRUE(h323::addPasswordTokens(body, "1001", "secret", kTime, 1));
  ASSERT_EQ(body.find("cryptoTokens")->size(), 1u);
  const h323::AsnValue* hash = (*body.find("cryptoTokens"))[0].alternative("cryptoEPPwdHash");
  ASSERT_TRUE(hash);
  EXPECT_TRUE(hash->find("alias")->is("h323-ID"));
  EXPECT_EQ(h323::aliasText(*hash->find("alias")), "1001");
  EXPECT_EQ(hash->find("timeStamp")->integer(), kTime);
  EXPECT_EQ(hash->find("token")->find("algorithmOID")->oidText(), "1.2.840.113549.2.5");
  EXPECT_EQ(hash->find("token")->find("hash")->bitCount(), 128u);
  EXPECT_EQ(hex(hash->find("token")->find("hash")->octets()), "e83f674bad5ad28efdeffeb053fff1c8");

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
