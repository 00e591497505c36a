// The dialer dialog: digits into the call, the three dialers, and the retune mode's face and request.
#include "dialog_fixture.h"

#include "foundation/message_codes.h"
#include "foundation/state_records.h"
#include "ui/dialogs/dlg_dialer.h"

#include <QPushButton>

namespace ui::testing {
namespace {

// Clicks the dialer's keys by id and checks both outlets: the records it posts, and the three call
// functions, replaced here by lambdas that append to one list. posted() hands over each record
// once, so a test calls it to discard what came before the action it measures. Gateway names are
// read from the settings store, and a change there is picked up through UpdateGatewayNames(). In
// the retune mode the same keys build a frequency, and the request carries the station id passed
// to ToggleFrequencyMode().
class DialerTest : public DialogFixture {
protected:
  DialerTest() {
    dialog.Create();
    dialog.Show(true);
    posted();
  }
  // click() does nothing on a disabled button, so pressing a key that is off leaves no call and no
  // record.
  void press(int id) { dialog.Key(id)->click(); }
  /// A key's text as one line (long texts are wrapped to fit the key).
  QString keyText(int id) const { return dialog.Key(id)->text().replace(QLatin1Char('\n'), QLatin1Char(' ')); }
  /// The texts of the USER_INPUT records posted since the last call.
  std::vector<std::string> userInput() {
    // Taking the records empties the queue for all codes: whatever is not USER_INPUT is dropped
    // here and cannot be checked afterwards.
    std::vector<std::string> texts;
    for (const PostedRecord& r : posted())
      if (r.code == foundation::USER_INPUT) texts.push_back(r.text);
    return texts;
  }

  std::vector<std::string> calls;
  // The prefix tells which dialer ran, so one list shows both the choice and the order of calls.
  CDlgDialer dialog{&mainWindow, services(),
                    DialerCalls{[this](const std::string& n) { calls.push_back("internal " + n); },
                                [this](const std::string& n) { calls.push_back("city " + n); },
                                [this](const std::string& n) { calls.push_back("ats " + n); }}};
};

TEST_F(DialerTest, DigitsShowInRowZeroAndGoIntoTheCallAsUserInput) {
  press(1007);
  press(1008);
  press(1009);
  EXPECT_EQ(dialog.NumberRows(), (QStringList{"123"}));
  EXPECT_EQ(userInput(), (std::vector<std::string>{"1", "2", "3"}));
  press(1023);
  press(1025);
  press(1115);
  EXPECT_EQ(userInput(), (std::vector<std::string>{"*", "#", "!"}));
}

TEST_F(DialerTest, CallingMovesTheNumberIntoTheHistory) {
  // Both names must be stored and read in before the gateway keys are pressed; without them keys
  // 1014 and 1010 are off and their clicks would be lost.
  store.setString("EndPointParameters", "DefaultCityGatewayName", "Город");
  store.setString("EndPointParameters", "DefaultAtcGatewayName", "АТС");
  dialog.UpdateGatewayNames();
  press(1006);  // an empty number is not called internally
  EXPECT_TRUE(calls.empty());
  press(1010);  // the gateways are called even so
  press(1014);
  EXPECT_EQ(calls, (std::vector<std::string>{"ats ", "city "}));
  calls.clear();
  press(1007);
  press(1008);
  press(1009);
  press(1006);
  EXPECT_EQ(calls, (std::vector<std::string>{"internal 123"}));
  // The call pushed "123" down, so the 4 starts a new row 0 above it; key 1114 then brings "123"
  // back to the top.
  press(1011);
  EXPECT_EQ(dialog.NumberRows(), (QStringList{"4", "123"}));
  press(1114);
  EXPECT_EQ(dialog.NumberRows(), (QStringList{"123", "4"}));
}

TEST_F(DialerTest, AGatewayKeyWithoutANameIsOff) {
  EXPECT_FALSE(dialog.Key(1014)->isEnabled()) << "no city gateway name";
  EXPECT_FALSE(dialog.Key(1010)->isEnabled()) << "no exchange gateway name";
  press(1014);
  EXPECT_TRUE(posted().empty());
  store.setString("EndPointParameters", "DefaultCityGatewayName", "Город");
  dialog.UpdateGatewayNames();
  EXPECT_TRUE(dialog.Key(1014)->isEnabled());
  EXPECT_FALSE(dialog.Key(1010)->isEnabled());
  dialog.ToggleVisible();
  dialog.ToggleVisible();
  EXPECT_TRUE(dialog.Key(1014)->isEnabled()) << "showing the dialer again keeps a named key on";
  EXPECT_FALSE(dialog.Key(1010)->isEnabled()) << "and an unnamed one off";
}

TEST_F(DialerTest, TheRetuneModeTypesAFrequencyAndSendsItForTheStation) {
  store.setString("EndPointParameters", "DefaultCityGatewayName", "Город");
  dialog.UpdateGatewayNames();
  EXPECT_EQ(keyText(1014), "Город");
  // The dialer must be hidden first: a retune request on a shown one hides it instead of opening
  // the mode.
  dialog.Show(false);
  dialog.ToggleFrequencyMode("7");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.windowTitle().startsWith("Перестр.частоты р/с: "));
  EXPECT_EQ(keyText(1115), "Установить частоту");
  EXPECT_EQ(keyText(1023), ".");
  EXPECT_FALSE(dialog.Key(1006)->isEnabled());
  EXPECT_FALSE(dialog.Key(1025)->isEnabled());
  posted();
  press(1115);  // an empty number sends nothing
  press(1011);
  press(1023);
  press(1012);
  EXPECT_EQ(dialog.NumberRows(), (QStringList{"4.5"}));
  press(1115);
  // Covers both presses of 1115, so exactly one request below also proves that the press on the
  // empty number sent nothing.
  const auto records = posted();
  std::vector<PostedRecord> requests;
  for (const PostedRecord& r : records) {
    EXPECT_NE(r.code, foundation::USER_INPUT) << "no digit goes into a call";
    if (r.code == foundation::RADIOSTATION_FREQ_REQUEST) requests.push_back(r);
  }
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].size, sizeof(foundation::RADIOSTATION_REQUEST_MSG));
  EXPECT_EQ(requests[0].text, "7");

  // Opened normally again, the dialer shows its own face.
  dialog.ToggleVisible();
  // The first toggle closes the retune face, the second opens the dialer in its normal mode.
  dialog.ToggleVisible();
  EXPECT_EQ(dialog.windowTitle(), "Номеронабиратель");
  EXPECT_EQ(keyText(1115), "FLASH");
  EXPECT_EQ(keyText(1023), "*");
  EXPECT_TRUE(dialog.Key(1006)->isEnabled());
}

TEST_F(DialerTest, AStationIdTooLongForTheRequestSendsNothing) {
  dialog.Show(false);
  dialog.ToggleFrequencyMode("1234");
  // A digit is typed so that the request is held back by the four-character id and not by an empty
  // number.
  press(1007);
  press(1115);
  for (const PostedRecord& r : posted()) EXPECT_NE(r.code, foundation::RADIOSTATION_FREQ_REQUEST);
}

TEST_F(DialerTest, TheRetuneRequestOnAShownDialerHidesIt) {
  dialog.ToggleFrequencyMode("7");
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(dialog.IsShown());
}

}  // namespace
}  // namespace ui::testing
