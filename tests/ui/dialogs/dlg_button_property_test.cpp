// The button property dialog: the add loop that runs until the fields pass or the operator leaves, the
// defaults of radio and loudspeaker-line buttons, the edit step's records, and the typed "*" aliases.
#include "dialog_fixture.h"

#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "panel/panel_fixture.h"
#include "ui/dialogs/dlg_button_property.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

namespace ui::testing {
namespace {

// The dialog talks to the rest of the program through its links, and here the test answers them:
// lambdas for the lookups, a fake for the prompts and a queue read in place of the dispatch
// thread. The dialog is the last member because the links point at the queue and the prompts.
class ButtonPropertyTest : public DialogFixture {
protected:
  ButtonPropertyLinks links() {
    ButtonPropertyLinks l;
    l.dispatchQueue = &dispatch;
    l.prompts = &prompts;
    // One caption is taken and no address is, so a refusal in these tests can only come from the
    // caption.
    l.captionTaken = [](const std::string& caption) { return caption == "Дежурный"; };
    l.addressTaken = [](const std::string&) { return false; };
    // Kind 1 offers the headset alone, other kinds the microphone as well, so the two device lists
    // can differ.
    l.soundDevices = [](int kind) {
      return kind == 1 ? std::vector<std::string>{"headset #1"} : std::vector<std::string>{"headset #1", "mic #1"};
    };
    l.resolveAddress = [](const std::string& gateway) { return gateway; };
    l.convertNumber = [](const std::string& address) { return address; };
    // Reads the member at the time of the call, so a test can change host between two runs of the
    // same dialog.
    l.hostAddress = [this] { return host; };
    return l;
  }
  /// Runs the add loop; each step runs inside one round of the dialog's modal loop.
  int runAdd(int kind, std::deque<std::function<void()>> steps) {
    // Takes the next step off the queue and hands it to a zero timer; the step runs once the
    // dialog's loop turns and then schedules its successor.
    std::function<void()> next = [&] {
      // Once the steps are used up nothing more is scheduled, so the last step has to end the
      // loop, or RunAdd does not return.
      if (steps.empty()) return;
      auto step = std::move(steps.front());
      steps.pop_front();
      // The step is copied because it is local to this call. The references to next and steps hold
      // because runAdd does not return before the modal loop ends.
      QTimer::singleShot(0, &dialog, [&, step] {
        step();
        next();
      });
    };
    // Must come before RunAdd, which blocks until the dialog is left.
    next();
    return dialog.RunAdd(kind, 2, 3);
  }
  // Empties the dispatch queue, so each call returns what was posted since the last one.
  std::vector<foundation::LINK_MSG> dispatched() {
    std::vector<foundation::LINK_MSG> records;
    foundation::LINK_MSG msg;
    while (dispatch.Get(msg)) records.push_back(std::move(msg));
    return records;
  }

  std::string host = "10.1.2.3";
  foundation::Queue dispatch;
  FakePrompts prompts;
  CDlgButtonProperty dialog{&mainWindow, links()};
};

TEST_F(ButtonPropertyTest, AddLoopRunsAgainUntilTheFieldsPass) {
  const int result = runAdd(CDlgButtonProperty::kPlain,
                            {[&] {
                               EXPECT_EQ(dialog.ActionButton().text(), QStringLiteral("Добавить"));
                               EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Добавить кнопку"));
                               // This caption counts as taken, so the first press brings the
                               // message and the loop runs again for the second step.
                               dialog.CaptionEdit().setText(QStringLiteral("Дежурный"));
                               dialog.AddressEdit().setText(QStringLiteral("300"));
                               dialog.ActionButton().click();
                             },
                             [&] {
                               // The address is not typed again; the record below still holds 300,
                               // so a refusal keeps the other fields.
                               dialog.CaptionEdit().setText(QStringLiteral("Склад"));
                               dialog.SetFunction(16);
                               dialog.ActionButton().click();
                             }});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(prompts.messages, std::vector<QString>{QStringLiteral("Кнопка с такой надписью уже есть!")});
  const foundation::BUTTON_PROPERTY_MSG record = dialog.GetButtonProperty();
  EXPECT_EQ(foundation::fieldText(record.caption), "Склад");
  EXPECT_EQ(foundation::fieldText(record.address), "300");
  EXPECT_EQ(record.type, 2u) << "recording latches";
  // Column and row are the 2 and 3 passed to RunAdd; the width and height after them are defaults,
  // as no step sets them.
  EXPECT_EQ(record.column, 2);
  EXPECT_EQ(record.row, 3);
  EXPECT_EQ(record.width, 60);
  EXPECT_EQ(record.height, 50);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(dialog.IsAdding());
  // A successful add sends nothing by itself: the caller takes the record from GetButtonProperty
  // after the result 1.
  EXPECT_TRUE(dispatched().empty());
}

TEST_F(ButtonPropertyTest, RadioAndLineButtonsProposeThisNetworkAndLeavingReturnsTwo) {
  struct Case {
    int kind;
    std::string host;
    QString gateway;
    QString address;
    bool devices;
  };
  const Case cases[] = {
      {CDlgButtonProperty::kRadio, "10.1.2.3", "10.1.2.", "*radio control #1", false},
      {CDlgButtonProperty::kRadio, "", "127.0.0.", "*radio control #1", false},
      {CDlgButtonProperty::kGgs, "192.168.7.40", "192.168.7.", "*ggs control #1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toStdString() + " on " + c.host);
    host = c.host;
    const int result = runAdd(c.kind, {[&] {
                                EXPECT_EQ(dialog.GatewayEdit().text(), c.gateway);
                                EXPECT_EQ(dialog.AddressEdit().text(), c.address);
                                EXPECT_EQ(dialog.ReceiveList().isEnabled(), c.devices);
                                EXPECT_EQ(dialog.TransmitList().isEnabled(), c.devices);
                                dialog.OnCancel();  // "Выход"
                              }});
    EXPECT_EQ(result, CDlgButtonProperty::kLeft);
    const auto records = dispatched();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, foundation::BUTTON_PROPERTY_CHANGED);
    // Leaving sends the change code without data, which tells it apart from a saved button, whose
    // record follows the code.
    EXPECT_EQ(records[0].size, 0u);
  }
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ButtonPropertyTest, EditStepAsksFirstThenSendsTheCheckedRecord) {
  dialog.ShowProperties();
  EXPECT_TRUE(dialog.CaptionEdit().isReadOnly());
  EXPECT_FALSE(dialog.FunctionButton(3)->isEnabled());
  // The first press only asks for permission; the fields stay locked until EnableEditing is
  // called.
  dialog.OnActionButton();  // "Изменить"
  auto records = dispatched();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, foundation::BUTTON_PROPERTY_EDIT_BEGIN);
  EXPECT_EQ(records[0].size, 4u);

  dialog.EnableEditing();  // the main window's answer
  EXPECT_EQ(dialog.ActionButton().text(), QStringLiteral("Сохранить"));
  EXPECT_FALSE(dialog.CaptionEdit().isReadOnly());
  EXPECT_TRUE(dialog.FunctionButton(3)->isEnabled());
  EXPECT_FALSE(dialog.FunctionButton(13)->isEnabled()) << "volume functions stay disabled";
  dialog.CaptionEdit().setText(QStringLiteral("Дежурный"));  // its own caption: no duplicate check on edit
  dialog.AddressEdit().setText(QStringLiteral("100"));
  dialog.OnActionButton();  // "Сохранить"
  records = dispatched();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, foundation::BUTTON_PROPERTY_CHANGED);
  // Has to stop the test on a mismatch, because the copy below reads the full size of the record
  // from the data.
  ASSERT_EQ(records[0].size, sizeof(foundation::BUTTON_PROPERTY_MSG));
  foundation::BUTTON_PROPERTY_MSG sent{};
  std::memcpy(&sent, records[0].data.get(), sizeof sent);
  EXPECT_EQ(foundation::fieldText(sent.caption), "Дежурный");
  EXPECT_FALSE(dialog.IsEditing());
  // The caption is one that captionTaken reports as taken, yet no message appears.
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ButtonPropertyTest, AnAddWhileAnEditIsOpenEndsTheEditSoOtherButtonsPropertiesOpenAgain) {
  dialog.ShowProperties();
  dialog.OnActionButton();  // "Изменить", then left open
  // The dialog counts as editing from the request on, before EnableEditing has answered it.
  ASSERT_TRUE(dialog.IsEditing());
  runAdd(CDlgButtonProperty::kPlain, {[&] {
           dialog.CaptionEdit().setText(QStringLiteral("Склад"));
           dialog.AddressEdit().setText(QStringLiteral("300"));
           dialog.ActionButton().click();
         }});
  const auto records = dispatched();
  // The begin record and the empty change that closes the edit; the add that succeeds contributes
  // no record.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].code, foundation::BUTTON_PROPERTY_EDIT_BEGIN);
  EXPECT_EQ(records[1].code, foundation::BUTTON_PROPERTY_CHANGED) << "the edit's end, which frees the dispatch thread";
  EXPECT_EQ(records[1].size, 0u);
  EXPECT_FALSE(dialog.IsEditing());
}

TEST_F(ButtonPropertyTest, TypedAliasesBecomeStarsAndSimplexExcludesHandsetPtt) {
  dialog.EnableEditing();
  dialog.show();
  // Sent as single key presses, since the replacement concerns typing: the comma, the dollar sign
  // and the tilde turn into stars and the digits pass unchanged.
  QTest::keyClicks(&dialog.AddressEdit(), "1,2$3~");
  EXPECT_EQ(dialog.AddressEdit().text(), QStringLiteral("1*2*3*"));
  dialog.SimplexBox().click();
  // The box clicked last wins and clears the other, in both directions, so the two cannot end up
  // checked together.
  dialog.HandsetPttBox().click();
  EXPECT_FALSE(dialog.SimplexBox().isChecked());
  EXPECT_TRUE(dialog.HandsetPttBox().isChecked());
  dialog.SimplexBox().click();
  EXPECT_FALSE(dialog.HandsetPttBox().isChecked());
}

}  // namespace
}  // namespace ui::testing
