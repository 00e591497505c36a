// h323stack/q931.h - Q.931 messages as H.225.0 call signalling carries them, with the information elements
// H.323 uses.
//
// A Q931 message is a call reference (two octets, with the flag that marks the side that did not
// originate the call), a message type and an ordered list of information elements kept as raw octets.
// Typed accessors read and write the elements the stack uses; any other element a peer sends is kept as
// it came. The user-user element carries the PER-encoded H323-UserInformation with its two-octet length,
// as H.225.0 specifies. decode() checks every length against the input and never reads past it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace h323 {

class Q931 {
public:
  enum class MsgType : uint8_t {
    Alerting = 0x01,
    CallProceeding = 0x02,
    Progress = 0x03,
    Setup = 0x05,
    Connect = 0x07,
    SetupAcknowledge = 0x0D,
    ConnectAcknowledge = 0x0F,
    ReleaseComplete = 0x5A,
    Facility = 0x62,
    Notify = 0x6E,
    StatusEnquiry = 0x75,
    Information = 0x7B,
    Status = 0x7D,
  };

  enum Ie : uint8_t {
    kBearerCapabilityIe = 0x04,
    kCauseIe = 0x08,
    kFacilityIe = 0x1C,
    kProgressIndicatorIe = 0x1E,
    kNotificationIndicatorIe = 0x27,
    kDisplayIe = 0x28,
    kKeypadIe = 0x2C,
    kSignalIe = 0x34,
    kCallingPartyNumberIe = 0x6C,
    kCalledPartyNumberIe = 0x70,
    kUserUserIe = 0x7E,
  };

  /// Numbering plan and type of number of a party number element (Q.931 4.5.8, 4.5.10).
  struct PartyNumber {
    std::string digits;
    uint8_t plan = 1;         ///< 1 = ISDN/telephony (E.164), 0 = unknown, 9 = private
    uint8_t type = 0;         ///< 0 = unknown, 1 = international, 2 = national, 4 = subscriber
    int presentation = -1;    ///< calling party only: 0 allowed, 1 restricted; -1 omits octet 3a
    uint8_t screening = 0;
  };

  struct Element {
    uint8_t id;
    std::vector<uint8_t> contents;  // empty for single-octet elements
  };

  Q931() = default;
  Q931(MsgType type, uint16_t callReference, bool fromDestination)
      : m_type(type), m_callReference(callReference & 0x7FFF), m_fromDestination(fromDestination) {}

  MsgType type() const { return m_type; }
  uint8_t typeCode() const { return static_cast<uint8_t>(m_type); }
  /// The message type's name ("Setup", "Release Complete"), or "Unknown" for a type not listed above.
  std::string_view typeName() const;
  uint16_t callReference() const { return m_callReference; }
  /// True when the flag of the call reference is set: sent by the side the call was placed to.
  bool fromDestination() const { return m_fromDestination; }

  std::vector<uint8_t> encode() const;
  /// Parses one message. False with a reason for a wrong protocol discriminator, a call reference longer
  /// than two octets, or an element whose length runs past the end.
  static bool decode(std::span<const uint8_t> data, Q931& out, std::string* error = nullptr);

  // Raw elements.
  bool has(uint8_t id) const { return find(id) != nullptr; }
  const Element* find(uint8_t id) const;
  void set(uint8_t id, std::vector<uint8_t> contents);
  void remove(uint8_t id);
  const std::vector<Element>& elements() const { return m_elements; }

  // Typed elements; getters give std::nullopt when the element is absent or too short.
  /// Bearer capability as H.323 endpoints send it: unrestricted digital information, circuit mode,
  /// 64 kbit/s, user layer 1 H.221/H.242.
  void setBearerCapability();
  /// Cause value 1..127 with location 0 (user), ITU-T coding.
  void setCause(uint8_t cause, uint8_t location = 0);
  std::optional<uint8_t> cause() const;
  void setDisplay(std::string_view text);
  std::optional<std::string> display() const;
  void setKeypad(std::string_view digits);
  std::optional<std::string> keypad() const;
  void setProgressIndicator(uint8_t description, uint8_t location = 0);
  std::optional<uint8_t> progressDescription() const;
  void setSignal(uint8_t signal);
  void setCallingPartyNumber(const PartyNumber& number);
  std::optional<PartyNumber> callingPartyNumber() const;
  void setCalledPartyNumber(const PartyNumber& number);
  std::optional<PartyNumber> calledPartyNumber() const;
  /// The H.225.0 user-user element (protocol discriminator 5, X.208/X.209 coded user information).
  void setUserUser(std::vector<uint8_t> h225);
  std::optional<std::vector<uint8_t>> userUser() const;

private:
  MsgType m_type = MsgType::Setup;
  uint16_t m_callReference = 0;
  bool m_fromDestination = false;
  std::vector<Element> m_elements;
};

}  // namespace h323
