// ui/dialogs/button_property_check.h - The check of what the operator entered in the button property
// dialog, and the record it fills: the fields in a fixed order, each failure naming its field and message.
#pragma once

#include "foundation/button_records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace ui {

/// The dialog's fields as the operator left them.
struct ButtonForm {
  std::uint32_t buttonId = 0;
  std::string caption;
  std::string address;
  std::string gateway;
  int typeIndex = -1;  // 0 "Без фиксации", 1 "С фиксацией", 2 "Выключена", -1 none chosen
  int function = 0;    // index in the function group
  bool hotLine = false;
  bool simplex = false;
  bool handsetPtt = false;
  int column = 0;
  int row = 0;
  std::string receiveSelected;   // the selected entry of the receive list; empty without one
  std::string receiveTyped;      // the text in its edit part
  std::string transmitSelected;
  std::string transmitTyped;
  int width = 60;
  int height = 50;
  foundation::LOGFONT font{};
  std::uint32_t bkColor = 0;
};

enum class ButtonField { Caption, Address, Gateway };

struct ButtonCheckFailure {
  ButtonField field;
  const char* message;
};

/// What the check asks of the terminal.
struct ButtonCheckLinks {
  std::function<bool(const std::string& caption)> captionTaken;
  std::function<bool(const std::string& address)> addressTaken;
  /// A dial string unchanged, else the dotted IPv4 address; empty when it cannot be resolved.
  std::function<std::string(const std::string& gateway)> resolveAddress;
  /// The number plan's and gateway prefixes' conversion of an address.
  std::function<std::string(const std::string& address)> convertNumber;
  std::string userName;  // the alias of every button the dialog fills
};

/// The stored button type of a type index and function: 1 momentary, 2 latching, 4 switched off.
std::uint32_t ButtonTypeOf(int typeIndex, int function);

/// Checks the form in order (caption empty or with a full stop or comma, duplicate caption when adding,
/// gateway, address, dial string, duplicate address when adding) and fills the record; the first failure
/// otherwise.
std::variant<foundation::BUTTON_PROPERTY_MSG, ButtonCheckFailure> CheckButtonForm(const ButtonForm& form, bool adding,
                                                                                  const ButtonCheckLinks& links);

/// The name of the user the process runs as.
std::string ProcessUserName();

}  // namespace ui
