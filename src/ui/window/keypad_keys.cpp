/*
 * Holds the keypad as one constant table, which callers either walk whole or search by control id.
 */
#include "ui/window/keypad_keys.h"

#include <algorithm>
#include <array>

namespace ui {

namespace {

// The size is written out: an extra entry does not compile, but a missing one leaves a zeroed key
// with id 0, a null caption and the action Digit.
constexpr std::array<KeypadKey, 20> kKeys = {{
    {1007, "1", KeypadAction::Digit},        {1008, "2", KeypadAction::Digit},
    {1009, "3", KeypadAction::Digit},        {1011, "4", KeypadAction::Digit},
    {1012, "5", KeypadAction::Digit},        {1013, "6", KeypadAction::Digit},
    {1015, "7", KeypadAction::Digit},        {1016, "8", KeypadAction::Digit},
    {1017, "9", KeypadAction::Digit},        {1024, "0", KeypadAction::Digit},
    {1023, "*", KeypadAction::Symbol},       {1025, "#", KeypadAction::Symbol},
    {1003, "CLR", KeypadAction::Clear},      {1002, "<", KeypadAction::Nothing},
    {1005, ">", KeypadAction::Nothing},      {1018, "ЗАП. КН", KeypadAction::Nothing},
    {1026, "ВЫП", KeypadAction::Nothing},    {1006, "ВНУТР", KeypadAction::Nothing},
    {1010, "АТС А/П", KeypadAction::Inactive}, {1014, "ГОРОД", KeypadAction::Inactive},
}};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const KeypadKey> KeypadKeys() { return kKeys; }

std::optional<KeypadKey> FindKeypadKey(int id) {
  const auto* it = std::find_if(kKeys.begin(), kKeys.end(), [id](const KeypadKey& key) { return key.id == id; });
  if (it == kKeys.end()) return std::nullopt;
  // Returns a copy, so the caller holds no reference into the table.
  return *it;
}

}  // namespace ui
