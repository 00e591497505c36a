// The command keys at rest and the cancel key: a refresh returns every common-answer or release key to
// idle unless a pending function marked it; the cancel key takes back the marks on the pages only.
#include "panel_window_fixture.h"

#include "foundation/message_codes.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_sheet.h"

namespace ui::testing {
namespace {

using namespace foundation;

class CommandKeysTest : public PanelWindowFixture {
protected:
  CommandKeysTest() {
    if (sheet->releaseButton() == nullptr) {
      sheet->SetCommandButtons(1);
      EXPECT_TRUE(sheet->CreateCommandButtons());
    }
    add(buttonRecord("Отбой", "", 1, 4), 1, 1, functionSheet());
    add(buttonRecord("Пульт 2", "10.77.0.2"), 1, 1);
    add(buttonRecord("Пульт 3", "10.77.0.3"), 1, 2);
  }
  void post(std::uint32_t code) {
    window->DialogQueue().Post(code);
    window->ProcessQueuedMessages();
  }
};

TEST_F(CommandKeysTest, ReleaseKeysRefreshKeepsTheMarkOfAPendingFunctionAndTheCancelKeyTakesItBack) {
  CallButton& pageKey = button("Отбой");
  CallButton& ownKey = *sheet->releaseButton();
  CallButton& answerKey = *sheet->generalAnswerButton();
  pageKey.SetState(10);
  ownKey.SetState(2);
  window->Button_SetBlinkMode(ownKey.buttonId, 2);
  answerKey.SetState(4);

  post(HOST_BUTTONS_REFRESH_2);  // the release keys come to rest
  EXPECT_EQ(pageKey.GetState(), 10u);
  EXPECT_EQ(ownKey.GetState(), 3u);
  EXPECT_EQ(ownKey.GetBlinkMode(), 1u);
  EXPECT_EQ(answerKey.GetState(), 4u) << "the common-answer keys are not release keys";

  button("Пульт 2").SetState(10);
  button("Пульт 3").SetState(6);
  ownKey.SetState(10);
  post(CANCEL_KEY_PRESSED);
  EXPECT_EQ(pageKey.GetState(), 3u);
  EXPECT_EQ(button("Пульт 2").GetState(), 3u);
  EXPECT_EQ(button("Пульт 3").GetState(), 6u) << "only the marks go";
  EXPECT_EQ(ownKey.GetState(), 10u) << "the panel's own command keys are not looked at";
}

TEST_F(CommandKeysTest, CommonAnswerRefreshReturnsThePanelsOwnKeyWithoutKeysOnPages) {
  CallButton& answerKey = *sheet->generalAnswerButton();
  answerKey.SetState(4);
  window->Button_SetBlinkMode(answerKey.buttonId, 4);
  post(HOST_BUTTONS_REFRESH);
  EXPECT_EQ(answerKey.GetState(), 3u);
  EXPECT_EQ(answerKey.GetBlinkMode(), 1u);
}

}  // namespace
}  // namespace ui::testing
