// The call data record in a signalling PDU: identifier, exact size, texts at the byte boundary.
#include "call/call_property_data.h"

#include "h323stack/h225_fields.h"
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using foundation::CALL_PROPERTY_DATA;

h323::SignalPdu EmptySetup() { return h323::SignalPdu::build(h323::Q931::MsgType::Setup, 1, false); }

/// A Setup carrying `size` bytes of non-standard data under `oid`, the simplex flag set.
h323::SignalPdu SetupWith(std::string_view oid, std::size_t size) {
  // Byte 8 is written without a size check, so callers must ask for at least 9 bytes; the smallest
  // size used here is 815. The other bytes stay zero, which is why a flag other than bSimplexCall
  // reads as 0 later.
  h323::SignalPdu pdu = EmptySetup();
  std::vector<uint8_t> data(size, 0);
  data[8] = 1;  // bSimplexCall
  h323::setNonStandardByOid(pdu.uuPdu().field("nonStandardData"), oid, data);
  return pdu;
}

/// Encodes and decodes the PDU, as a peer would receive it.
h323::SignalPdu OverTheWire(const h323::SignalPdu& pdu) {
  std::vector<uint8_t> wire;
  // EXPECT rather than ASSERT, because an ASSERT returns void and cannot be used in a function
  // that returns a value. After a failure the PDU is still handed back as it stands.
  EXPECT_TRUE(pdu.encode(wire));
  h323::SignalPdu received;
  EXPECT_TRUE(h323::SignalPdu::decode(wire, received));
  return received;
}

TEST(CallPropertyData, OnlyAnExactRecordUnderTheTerminalsIdentifierIsRead) {
  struct Case {
    const char* name;
    std::string_view oid;
    std::size_t size;
    bool read;
  };
  // The size must match to the byte: 816 is read, and one byte less or more gives no record at all
  // rather than a cut or padded one. The last case has the right size, so its identifier alone
  // decides.
  const Case cases[] = {{"exact", call::kCallPropertyOid, 816, true},
                        {"815 bytes", call::kCallPropertyOid, 815, false},
                        {"817 bytes", call::kCallPropertyOid, 817, false},
                        {"foreign identifier", "1.2.840.113549.1.1.2", 816, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto record = call::ReadWireRecord(OverTheWire(SetupWith(c.oid, c.size)));
    // The loop stops here on a mismatch, so the flag below is compared only when a record was both
    // expected and found.
    ASSERT_EQ(record.has_value(), c.read);
    if (record) {
      EXPECT_EQ(record->bSimplexCall, 1u);
    }
  }
  EXPECT_FALSE(call::ReadWireRecord(OverTheWire(EmptySetup())).has_value()) << "no nonStandardData at all";
}

TEST(CallPropertyData, FieldsWrittenOneByOneShareOneRecord) {
  h323::SignalPdu pdu = EmptySetup();
  call::EditWireRecord(pdu, [](CALL_PROPERTY_DATA& r) { r.bSimplexCall = 1; });
  // The second edit has to start from the record the first one left in the PDU. Starting from
  // zeros would lose bSimplexCall.
  call::EditWireRecord(pdu, [](CALL_PROPERTY_DATA& r) { r.bListeningCall = 1; });
  const auto record = call::ReadWireRecord(OverTheWire(pdu));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->bSimplexCall, 1u);
  EXPECT_EQ(record->bListeningCall, 1u);
}

TEST(CallPropertyData, AWronglySizedRecordIsReplacedByAFreshOne) {
  // SetupWith sets the simplex flag in the 815 bytes, so the 0 read back for bSimplexCall at the
  // end shows that nothing of the misfit record was carried over.
  h323::SignalPdu pdu = SetupWith(call::kCallPropertyOid, 815);
  call::EditWireRecord(pdu, [](CALL_PROPERTY_DATA& r) { r.bListeningCall = 1; });
  const auto record = call::ReadWireRecord(OverTheWire(pdu));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->bListeningCall, 1u);
  EXPECT_EQ(record->bSimplexCall, 0u);
}

TEST(CallPropertyData, TextsAreWindows1251OnTheWireAndCutTo127Bytes) {
  CALL_PROPERTY_DATA record{};
  // Nine Cyrillic letters take 18 bytes in UTF-8 and 9 in Windows-1251, so storing the text
  // unconverted would fail the comparison with utf8ToCp1251.
  call::SetWireText(record.szCallDataText, "Диспетчер");
  EXPECT_EQ(std::string(record.szCallDataText), platform::utf8ToCp1251("Диспетчер"));
  EXPECT_EQ(call::WireText(record.szCallDataText), "Диспетчер");

  // Of 200 characters 127 are kept, and index 127, the last byte of the field, holds the
  // terminator.
  call::SetWireText(record.szLineAddress, std::string(200, 'x'));
  EXPECT_EQ(call::WireText(record.szLineAddress), std::string(127, 'x'));
  EXPECT_EQ(record.szLineAddress[127], '\0');

  // A peer that fills the field to its last byte: read within the field, never beyond it.
  std::memset(record.szGgsLineAddress, 'g', sizeof record.szGgsLineAddress);
  // None of these four bytes is zero, so they offer no terminator to a read that ran on into them.
  // The expected text is all 128 bytes of the field, one more than SetWireText would write.
  record.bSwitchAddress = 0x01010101;
  EXPECT_EQ(call::WireText(record.szGgsLineAddress), std::string(128, 'g'));
}

}  // namespace
