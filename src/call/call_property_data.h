// call/call_property_data.h - The terminal's call data record as it travels between terminals: the
// H323-UU-PDU nonStandardData of a Setup (and of a Connect), identified by its object identifier and its
// exact size of 816 bytes.
//
// Inside the program the record's texts are UTF-8; on the wire they are Windows-1251, converted here and
// only here. A reader takes a text within its field even when the peer left out the terminating zero.
#pragma once

#include "foundation/call_records.h"
#include "h323stack/signal_pdu.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace call {

/// The object identifier that marks the record.
inline constexpr std::string_view kCallPropertyOid = "1.2.840.113549.1.1.1";

/// The record carried by `pdu`, with its texts still Windows-1251; none when the PDU carries no
/// nonStandardData, a foreign identifier or data of any size but 816 bytes.
std::optional<foundation::CALL_PROPERTY_DATA> ReadWireRecord(const h323::SignalPdu& pdu);

/// Changes the record of an outgoing PDU: starts from the record the PDU already carries when its data is
/// 816 bytes long (fields written before survive), else from an all-zero one; lets `edit` change it; then
/// stores it with the terminal's identifier.
void EditWireRecord(h323::SignalPdu& pdu, const std::function<void(foundation::CALL_PROPERTY_DATA&)>& edit);

/// Stores a UTF-8 text in a wire field as Windows-1251: at most 127 bytes on a character boundary, zero-filled.
void SetWireText(char (&field)[128], std::string_view utf8);
/// The UTF-8 text of a wire field, read within the field.
std::string WireText(const char (&field)[128]);

}  // namespace call
