// call/call_property_data.cpp - Reading and writing the call data record in nonStandardData.
#include "call/call_property_data.h"

#include "h323stack/h225_fields.h"
#include "platform/text_encoding.h"

#include <cstring>

namespace call {

using foundation::CALL_PROPERTY_DATA;

// Yields a record only when the field is present, its object identifier matches and the size is
// exact; anything else gives nullopt, so callers never see a partly filled record.
std::optional<CALL_PROPERTY_DATA> ReadWireRecord(const h323::SignalPdu& pdu) {
  const h323::AsnValue* uu = pdu.findUuPdu();
  const h323::AsnValue* data = uu ? uu->find("nonStandardData") : nullptr;
  if (!data) return std::nullopt;
  const h323::AsnValue* identifier = data->find("nonStandardIdentifier");
  const h323::AsnValue* object = identifier ? identifier->alternative("object") : nullptr;
  if (!object || object->oidText() != kCallPropertyOid) return std::nullopt;
  const h323::AsnValue* bytes = data->find("data");
  if (!bytes || bytes->octets().size() != sizeof(CALL_PROPERTY_DATA)) return std::nullopt;
  CALL_PROPERTY_DATA record;
  // Copying avoids reading the structure through a byte pointer that may not be aligned for it.
  std::memcpy(&record, bytes->octets().data(), sizeof record);
  return record;
}

// Edits in place: a record of the right size already in the PDU is the starting point, so fields
// that `edit` leaves alone survive. Otherwise it starts from zeros.
void EditWireRecord(h323::SignalPdu& pdu, const std::function<void(CALL_PROPERTY_DATA&)>& edit) {
  CALL_PROPERTY_DATA record{};
  h323::AsnValue& data = pdu.uuPdu().field("nonStandardData");
  if (const h323::AsnValue* bytes = data.find("data"); bytes && bytes->octets().size() == sizeof record)
    std::memcpy(&record, bytes->octets().data(), sizeof record);
  edit(record);
  // The structure's memory image goes out as it stands, so changing its layout changes the wire
  // format.
  const auto* raw = reinterpret_cast<const uint8_t*>(&record);
  h323::setNonStandardByOid(data, kCallPropertyOid, std::vector<uint8_t>(raw, raw + sizeof record));
}

void SetWireText(char (&field)[128], std::string_view utf8) {
  // Clears the whole field first, so no remains of a longer earlier text stay behind a shorter
  // one.
  std::memset(field, 0, sizeof field);
  platform::utf8ToCp1251(utf8, field, sizeof field);
}

std::string WireText(const char (&field)[128]) {
  return platform::cp1251ToUtf8(platform::fixedFieldText(field, sizeof field));
}

}  // namespace call
