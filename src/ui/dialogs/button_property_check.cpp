/*
 * Fills a BUTTON_PROPERTY_MSG from the operator's entries, or returns the first rule they break.
 * The plain choices are copied first; caption, gateway and address are then tested in that order,
 * because an empty gateway makes the address rule stricter. Lookups go through the callbacks of
 * ButtonCheckLinks, which are called without testing that they are set.
 */
#include "ui/dialogs/button_property_check.h"

#include "foundation/channel_address.h"
#include "foundation/record_text.h"
#include "ui/panel/name_list.h"

#include <pwd.h>
#include <unistd.h>

namespace ui {

// Index 2 wins over the function, and an index other than 1 or 2, -1 included, counts as
// momentary. Otherwise the function may override the choice: (0, 15) gives 2, (1, 5) gives 1 and
// (1, 10) keeps 2.
std::uint32_t ButtonTypeOf(int typeIndex, int function) {
  const std::uint32_t chosen = typeIndex == 1 ? 2 : typeIndex == 2 ? 4 : 1;
  if (chosen == 4) return chosen;
  switch (function) {
    case 15:
    case 16:
    case 17:
    case 20:
      return 2;  // recording, playback and the like hold until pressed again
    case 0:
    case 10:
      return chosen;
    default:
      return 1;
  }
}

std::variant<foundation::BUTTON_PROPERTY_MSG, ButtonCheckFailure> CheckButtonForm(const ButtonForm& form, bool adding,
                                                                                  const ButtonCheckLinks& links) {
  using foundation::copyText;
  foundation::BUTTON_PROPERTY_MSG r{};
  r.buttonId = form.buttonId;
  r.mode = 1;
  r.function = static_cast<std::uint32_t>(form.function < 0 ? 0 : form.function);
  r.type = ButtonTypeOf(form.typeIndex, form.function);
  r.column = form.column;
  r.row = form.row;
  r.autoAnswer = form.hotLine ? 1 : 0;
  r.simplex = form.simplex ? 1 : 0;
  r.duplexHandsetPtt = form.handsetPtt ? 1 : 0;

  if (form.caption.empty()) return ButtonCheckFailure{ButtonField::Caption, "Надпись на кнопке не может быть пустой!"};
  // The caption names the button's stored section and joins the page's comma-separated button list.
  if (!IsStorableName(form.caption))
    return ButtonCheckFailure{ButtonField::Caption, "Надпись на кнопке не может содержать точку или запятую!"};
  copyText(r.caption, form.caption);
  // Tested only when adding, so an existing button can keep its caption.
  if (adding && links.captionTaken(form.caption))
    return ButtonCheckFailure{ButtonField::Caption, "Кнопка с такой надписью уже есть!"};

  std::string gateway = form.gateway;
  if (!gateway.empty()) {
    gateway = links.resolveAddress(gateway);
    if (gateway.empty()) return ButtonCheckFailure{ButtonField::Gateway, "Неправильный IP-адрес шлюза!"};
  }
  copyText(r.gateway, gateway);

  if (form.address.empty())
    return ButtonCheckFailure{ButtonField::Address, "Адрес вызываемого абонента не может быть пустым!"};
  const std::string converted = links.convertNumber(form.address);
  // Without a gateway, an address that the conversion changes must be a dial string. One that it
  // leaves as typed passes, and with a gateway this test does not apply.
  if (gateway.empty() && converted != form.address && !foundation::IsDialString(form.address))
    return ButtonCheckFailure{ButtonField::Address, "Неправильный номер вызываемого абонента!"};
  // Both the converted and the typed form are looked up, but the record keeps the typed one. An
  // empty conversion is not looked up.
  if (adding && ((!converted.empty() && links.addressTaken(converted)) || links.addressTaken(form.address)))
    return ButtonCheckFailure{ButtonField::Address, "Кнопка с таким номером вызываемого абонента уже есть!"};

  copyText(r.address, form.address);
  copyText(r.alias, links.userName);
  // A list selection wins over typed text and leaves the enabled flag at 0 from the
  // initialisation; the microphone below follows the same rule.
  if (!form.receiveSelected.empty()) {
    copyText(r.additionalSpeaker, form.receiveSelected);
  } else {
    copyText(r.additionalSpeaker, form.receiveTyped);
    r.secondSpeakerEnabled = 1;
  }
  if (!form.transmitSelected.empty()) {
    copyText(r.additionalMicrophone, form.transmitSelected);
  } else {
    copyText(r.additionalMicrophone, form.transmitTyped);
    r.secondMicrophoneEnabled = 1;
  }
  r.width = form.width;
  r.height = form.height;
  r.font = form.font;
  r.bkColor = form.bkColor;
  return r;
}

std::string ProcessUserName() {
  // The name is copied into the returned string, since getpwuid's result may be overwritten by a
  // later call.
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
  return {};
}

}  // namespace ui
