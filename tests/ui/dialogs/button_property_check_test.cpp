// The check of the button property dialog's fields: its order, messages and faulty fields, the stored
// type, and the record it fills.
#include "ui/dialogs/button_property_check.h"

#include "foundation/record_text.h"

#include <gtest/gtest.h>

#include <set>
#include <variant>

namespace ui {
namespace {

/// A terminal with a button "Дежурный" at "100" ("100@10.0.0.9" after the number plan) and a number plan
/// that knows "100", "200" and "abc" ("*" numbers pass as they are).
struct Terminal {
  // The two lambdas of each pair have the same signature, so only their position tells the caption
  // check from the address check, and the gateway lookup from the number plan.
  ButtonCheckLinks links() const {
    return {[](const std::string& caption) { return caption == "Дежурный"; },
            [](const std::string& address) { return address == "100" || address == "100@10.0.0.9"; },
            [](const std::string& gateway) -> std::string {
              if (gateway == "gw.local") return "10.0.0.1";
              // An empty result stands for a gateway that was not resolved. An empty gateway comes
              // back empty too, yet forms without one must pass, so the check has to tell the two
              // apart.
              return gateway == "nowhere" ? "" : gateway;
            },
            [](const std::string& address) -> std::string {
              if (address == "100") return "100@10.0.0.9";
              // Both numbers convert to the same text, so when "abc" is refused and "200" accepted
              // without a gateway, the difference can only come from what was typed.
              if (address == "200" || address == "abc") return "host@10.0.0.8";
              return address;
            },
            "operator"};
  }
};

// The pointers must not be null, since they are assigned to strings. Fields not set here keep the
// form's defaults.
ButtonForm Form(const char* caption, const char* address, const char* gateway = "") {
  ButtonForm form;
  form.caption = caption;
  form.address = address;
  form.gateway = gateway;
  return form;
}

// Rows with two faults fix the order of the checks: an empty caption wins over an empty address,
// and an unresolved gateway wins over an empty address.
TEST(ButtonPropertyCheck, FailuresComeInOrderWithTheirMessageAndField) {
  struct Case {
    const char* name;
    ButtonForm form;
    // Duplicates are refused only while adding; the punctuation rule for captions holds while
    // editing as well.
    bool adding;
    // Compared only when a message is expected; in passing rows it just fills the place.
    ButtonField field;
    const char* message;  // null: passes
  };
  // Rows aimed at the gateway or the address use the free caption "Новая", because a caption fault
  // would be reported first and hide them.
  const Case cases[] = {
      {"empty caption before an empty address", Form("", ""), true, ButtonField::Caption,
       "Надпись на кнопке не может быть пустой!"},
      {"caption with a full stop, while adding", Form("Дисп. 3", "300"), true, ButtonField::Caption,
       "Надпись на кнопке не может содержать точку или запятую!"},
      {"caption with a comma, while editing", Form("Удерж, А", "300"), false, ButtonField::Caption,
       "Надпись на кнопке не может содержать точку или запятую!"},
      {"caption taken", Form("Дежурный", "300"), true, ButtonField::Caption, "Кнопка с такой надписью уже есть!"},
      {"caption taken, while editing", Form("Дежурный", "300"), false, ButtonField::Caption, nullptr},
      {"gateway not resolved before an empty address", Form("Новая", "", "nowhere"), true, ButtonField::Gateway,
       "Неправильный IP-адрес шлюза!"},
      {"empty address", Form("Новая", ""), true, ButtonField::Address,
       "Адрес вызываемого абонента не может быть пустым!"},
      {"converted address with a letter, no gateway", Form("Новая", "abc"), true, ButtonField::Address,
       "Неправильный номер вызываемого абонента!"},
      {"the same with a gateway", Form("Новая", "abc", "gw.local"), true, ButtonField::Address, nullptr},
      {"converted dial string", Form("Новая", "200"), true, ButtonField::Address, nullptr},
      {"address taken as converted", Form("Новая", "100"), true, ButtonField::Address,
       "Кнопка с таким номером вызываемого абонента уже есть!"},
      {"address taken as typed, while editing", Form("Новая", "100"), false, ButtonField::Address, nullptr},
  };
  const Terminal terminal;
  for (const Case& c : cases) {
    // The rows share the same assertions, so this names the row that failed.
    SCOPED_TRACE(c.name);
    const auto result = CheckButtonForm(c.form, c.adding, terminal.links());
    if (c.message == nullptr) {
      EXPECT_TRUE(std::holds_alternative<foundation::BUTTON_PROPERTY_MSG>(result));
      continue;
    }
    // Stops the test here, because std::get on the other alternative would throw.
    ASSERT_TRUE(std::holds_alternative<ButtonCheckFailure>(result));
    EXPECT_EQ(std::get<ButtonCheckFailure>(result).field, c.field);
    EXPECT_STREQ(std::get<ButtonCheckFailure>(result).message, c.message);
  }
}

// Type index 2 gives type 4 whatever the function. Otherwise functions 15, 16, 17 and 20 give 2,
// functions 0 and 10 follow the index, and the remaining ones tested give 1.
TEST(ButtonPropertyCheck, TypeFollowsTheFunctionUnlessSwitchedOff) {
  struct Case {
    // Index 0 stands for type 1 and index 1 for type 2; -1 is treated like 0.
    int typeIndex;
    int function;
    std::uint32_t type;
  };
  // In {1, 3, 1} the index alone would give type 2, but function 3 overrides it with 1.
  const Case cases[] = {
      {0, 16, 2}, {0, 15, 2}, {1, 17, 2}, {0, 20, 2},  // recording and playback latch
      {2, 16, 4}, {2, 3, 4},                           // switched off stays off
      {1, 10, 2}, {0, 10, 1}, {1, 0, 2}, {-1, 0, 1},   // "Нет" and function 10 keep the chosen type
      {1, 3, 1},  {1, 25, 1},                          // every other function is momentary
  };
  for (const Case& c : cases)
    EXPECT_EQ(ButtonTypeOf(c.typeIndex, c.function), c.type) << "type index " << c.typeIndex << ", function " << c.function;
}

TEST(ButtonPropertyCheck, RecordCarriesTheResolvedGatewayTheAliasAndTheDevices) {
  ButtonForm form = Form("Склад", "300", "gw.local");
  form.buttonId = 7;
  // The type index is left alone, so the type 2 expected below comes from this function.
  form.function = 16;
  form.hotLine = true;
  form.column = 2;
  form.row = 3;
  // Equal selected and typed texts count as picking a list entry. The transmit device has only
  // typed text, so it counts as typed in.
  form.receiveSelected = "headset #2";
  form.receiveTyped = "headset #2";
  form.transmitTyped = "mic,typed";
  // Replaces the caption given to Form. It has no full stop or comma, so it passes the check and
  // reaches the record, where it is cut.
  form.caption = std::string(200, 'x');
  const auto result = CheckButtonForm(form, true, Terminal().links());
  ASSERT_TRUE(std::holds_alternative<foundation::BUTTON_PROPERTY_MSG>(result));
  const auto& r = std::get<foundation::BUTTON_PROPERTY_MSG>(result);
  EXPECT_EQ(r.buttonId, 7u);
  EXPECT_EQ(r.mode, 1u);
  EXPECT_EQ(r.type, 2u);
  EXPECT_EQ(r.function, 16u);
  EXPECT_EQ(foundation::fieldText(r.gateway), "10.0.0.1");
  EXPECT_EQ(foundation::fieldText(r.address), "300");
  // The alias comes from the last value in links(), not from the form.
  EXPECT_EQ(foundation::fieldText(r.alias), "operator");
  EXPECT_EQ(foundation::fieldText(r.caption).size(), 127u) << "texts are cut at 127 characters";
  EXPECT_EQ(foundation::fieldText(r.additionalSpeaker), "headset #2");
  EXPECT_EQ(r.secondSpeakerEnabled, 0u) << "a selected entry sets no flag";
  EXPECT_EQ(foundation::fieldText(r.additionalMicrophone), "mic,typed");
  EXPECT_EQ(r.secondMicrophoneEnabled, 1u) << "a typed device sets the flag";
  EXPECT_EQ(r.autoAnswer, 1u);
  EXPECT_EQ(r.column, 2);
  EXPECT_EQ(r.row, 3);
  EXPECT_EQ(foundation::fieldText(r.speaker), "");
  // The form above sets no size, so 60 by 50 is what the record gets without one.
  EXPECT_EQ(r.width, 60);
  EXPECT_EQ(r.height, 50);
}

}  // namespace
}  // namespace ui
