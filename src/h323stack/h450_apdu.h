// h323stack/h450_apdu.h - H.450.1 supplementary service APDUs carrying ROS invoke, return result,
// return error and reject components.
//
// One H4501SupplementaryService APDU goes in each element of the H323-UU-PDU h4501SupplementaryService
// list. Operation arguments, results and error parameters are open types: RosComponent keeps their PER
// encoding as octets, so the caller encodes the argument type of the operation (h450::CTIdentifyRes,
// h450::CINotificationArg ...) with perEncode and decodes it with perDecode. Operation and error codes are
// the local integer codes of H.450.2/.4/.11 (7 callTransferIdentify, 101 holdNotific, 1004 ...).
#pragma once

#include "h323stack/asn_value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace h323 {

struct RosComponent {
  enum class Kind : uint8_t { Invoke, ReturnResult, ReturnError, Reject };

  Kind kind = Kind::Invoke;
  int64_t invokeId = 0;
  /// Invoke and ReturnResult: the operation code; ReturnError: the error code; Reject: the problem value.
  int64_t code = 0;
  /// Reject: which problem kind ("general", "invoke", "returnResult", "returnError").
  std::string problemKind = "general";
  /// The PER encoding of the argument, result or error parameter, when present.
  std::optional<std::vector<uint8_t>> contents;
  /// False for a ReturnResult without a result (the operation returns nothing); such a result carries no
  /// operation code on the wire, so `code` reads 0 after decoding.
  bool hasResult = true;

  static RosComponent invoke(int64_t invokeId, int64_t opcode, std::optional<std::vector<uint8_t>> argument = {});
  static RosComponent result(int64_t invokeId, int64_t opcode, std::optional<std::vector<uint8_t>> result = {});
  static RosComponent error(int64_t invokeId, int64_t errorCode, std::optional<std::vector<uint8_t>> parameter = {});
  static RosComponent reject(int64_t invokeId, std::string problemKind, int64_t problem);
};

/// Encodes an H4501SupplementaryService APDU with the components (at least one), sent from and to an
/// endpoint. False with `error` set when a value does not fit its type.
bool encodeH450(const std::vector<RosComponent>& components, std::vector<uint8_t>& out, std::string* error = nullptr);

/// Decodes an H4501SupplementaryService APDU. Components with a global (object identifier) code, and
/// service APDUs of a kind other than ROS, are skipped; a malformed APDU gives false with the reason.
bool decodeH450(std::span<const uint8_t> data, std::vector<RosComponent>& out, std::string* error = nullptr);

/// Encodes `value` (an argument, result or error parameter) for RosComponent::contents.
std::optional<std::vector<uint8_t>> encodeContents(const AsnValue& value, std::string* error = nullptr);

}  // namespace h323
