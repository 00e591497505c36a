// tools/guigallery/button_gallery.cpp - Rows of call buttons for the gallery.
#include "button_gallery.h"

#include "gallery_services.h"
#include "platform/clock.h"
#include "platform/config_store.h"
#include "ui/panel/blink_clock.h"
#include "ui/panel/call_button.h"

#include <functional>
#include <memory>

namespace gallery {

namespace {

// Draws rows of call buttons into a gallery sheet, so that their looks can be compared side by
// side. One Bench supplies the context shared by the buttons; addRow builds a row, applies a
// common set-up and then each button's own function, and hands the row to the sheet. addButtonRows
// goes through the states and blink phases first, then the layouts, and last the microphone mode,
// which is a global switch.
constexpr int kWidth = 110;
constexpr int kHeight = 70;

struct Bench {
  platform::ManualClock clock;
  // The order of the members matters: the blink clock is given the clock, and the context below is
  // given most of the others, so they must be constructed first.
  ui::BlinkClock blink{clock};
  platform::ConfigStore store;
  GalleryServices services;
  SilentPrompts prompts;
  ui::PanelContext context{nullptr, store, clock, blink, services, prompts, nullptr, {}};
};

/// One row of buttons, each set up by its own function after the common caption and address.
void addRow(GallerySheet& picture, Bench& bench, const QString& caption,
            const std::vector<std::pair<std::string, std::function<void(ui::CallButton&)>>>& buttons) {
  // The row lives only for this call and deletes its buttons, which are its children, so the sheet
  // must be given the picture before the function returns.
  QWidget row;
  // Each button takes its width and a gap of 6, also after the last one: three buttons give 3 *
  // 116 = 348.
  row.resize(static_cast<int>(buttons.size()) * (kWidth + 6), kHeight);
  int x = 0;
  for (const auto& [text, setUp] : buttons) {
    auto* button = new ui::CallButton(bench.context, nullptr, nullptr, &row);
    button->setGeometry(x, 0, kWidth, kHeight);
    button->SetCaption(text);
    button->SetType(1);
    button->SetBkColor(0xC8D0D4);
    // Runs after the common settings so that it can override them, as the button with type 4 does.
    setUp(*button);
    x += kWidth + 6;
  }
  picture.addRow(caption, row);
}

}  // namespace

void addButtonRows(GallerySheet& picture) {
  Bench bench;
  for (std::uint32_t state = 0; state <= 10; ++state) {
    const auto withPhase = [state](std::uint32_t mode, std::uint32_t phase) {
      return [state, mode, phase](ui::CallButton& button) {
        button.SetState(state);
        button.SetBlinkMode(mode);
        // The phase is set directly, so both halves of a blink can be drawn without moving the
        // clock.
        button.blinkPhase = phase;
      };
    };
    addRow(picture, bench, QStringLiteral("State %1: steady, blink on-phase, blink off-phase").arg(state),
           {{"Абонент " + std::to_string(state), withPhase(1, 0)},
            {"Абонент " + std::to_string(state), withPhase(2, 1)},
            {"Абонент " + std::to_string(state), withPhase(2, 2)}});
  }
  addRow(picture, bench, "Station buttons: receive (selected, ВНС), transmit, control with frequency",
         {{"Прием РС1",
           [](ui::CallButton& b) {
             b.SetAddress("1*radio control 1", "");
             b.SetVnsText("РС2");
             b.SetSelected(true);
           }},
          {"Передача РС1", [](ui::CallButton& b) { b.SetAddress("6*radio control 1", ""); }},
          {"РС1", [](ui::CallButton& b) { b.SetAddress("11*radio control 1", ""); }},
          {"Прием РС1 нажата",
           [](ui::CallButton& b) {
             b.SetAddress("1*radio control 1", "");
             b.SetType(2);
             b.SwitchOn();
           }}});
  addRow(picture, bench, "Function buttons 3, 11, 12; АВТО mark; switched off; moving",
         {{"Общ. ответ", [](ui::CallButton& b) { b.SetFunction(3); }},
          {"режим НС", [](ui::CallButton& b) { b.SetFunction(11); }},
          {"режим РС", [](ui::CallButton& b) { b.SetFunction(12); }},
          {"Автоответ", [](ui::CallButton& b) { b.SetAutoMark(true); }},
          {"Выключена", [](ui::CallButton& b) { b.SetType(4); }},
          {"Перемещение", [](ui::CallButton& b) { b.RunMenuCommand(ui::kButtonMove); }}});
  // The mode is global and not part of the bench, so it is set just for this row and put back to 0
  // afterwards; otherwise it would reach buttons drawn later.
  ui::g_bMicrophoneMode = 1;
  addRow(picture, bench, "Microphone mode: states 1 and 3 hatched",
         {{"Состояние 1", [](ui::CallButton& b) { b.SetState(1); }}, {"Состояние 3", [](ui::CallButton& b) { b.SetState(3); }}});
  ui::g_bMicrophoneMode = 0;
}

}  // namespace gallery
