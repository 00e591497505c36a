// The incoming queue dialog: rows and caption as calls come and go, and the selected call's token sent
// to the link thread by "Ответ" and "Отбой".
#include "dialog_fixture.h"

#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "ui/dialogs/dlg_incoming_queue.h"
#include "ui/dialogs/owner_drawn_controls.h"

#include <QPushButton>

namespace ui::testing {
namespace {

// Builds queue entries by hand and feeds them to the dialog, then checks the rows, the caption and
// the records its keys post. The token is the thread through it all: it removes a call, it stays
// with the row when rows move up, and it is the text sent on answer or hang-up. Address and number
// serve for display. Since posted() empties the queue of records, tests call it before the step
// they measure.
foundation::INCOMING_CALL_PROPERTY_MSG queuedCall(const std::string& token, const std::string& address,
                                                  const std::string& number = {}) {
  // Zeroes the whole record, so fields not filled below hold no leftover data.
  foundation::INCOMING_CALL_PROPERTY_MSG call{};
  foundation::copyText(call.szToken, token);
  foundation::copyText(call.szAddress, address);
  foundation::copyText(call.szRemoteNumber, number);
  foundation::GetTimeStamp(&call.stamp);
  return call;
}

class IncomingQueueTest : public DialogFixture {
protected:
  IncomingQueueTest() {
    dialog.Create();
    dialog.Show(true);
  }
  CDlgIncomingQueue dialog{&mainWindow, services()};
};

TEST_F(IncomingQueueTest, AnEmptyQueueSaysSoAndItsUnnamedKeyIsOff) {
  EXPECT_EQ(dialog.List().EmptyText(), QStringLiteral("Очередь пуста"));
  // The picture of the untouched empty list is the reference: equal after a call came and went,
  // different once the text is taken away.
  const QImage saying = dialog.List().grab().toImage();
  dialog.AddCall(queuedCall("t1", "10.1.1.1"));
  dialog.RemoveCall("t1");
  EXPECT_EQ(dialog.List().grab().toImage(), saying) << "emptied again, it says so again";
  dialog.List().SetEmptyText(QString());
  EXPECT_NE(dialog.List().grab().toImage(), saying) << "the line is drawn";
  for (const QPushButton* key : dialog.findChildren<QPushButton*>())
    if (key->text().isEmpty()) {
      EXPECT_FALSE(key->isEnabled());
    }
}

TEST_F(IncomingQueueTest, RowsAndCaptionFollowTheQueue) {
  dialog.AddCall(queuedCall("t1", "10.1.1.1"));
  // With neither address nor number the row falls back to "Нет данных".
  dialog.AddCall(queuedCall("t2", "", ""));
  EXPECT_EQ(dialog.windowTitle(), "Очередь входящих вызовов - 2");
  ASSERT_EQ(dialog.List().RowCount(), 2);
  EXPECT_EQ(dialog.List().ItemText(1, 0), "Нет данных");
  EXPECT_FALSE(dialog.List().ItemText(0, 1).isEmpty());

  dialog.RemoveCall("unknown");
  EXPECT_EQ(dialog.List().RowCount(), 2);
  // Removing row 0 moves t2 up, and its token must move with its text.
  dialog.RemoveCall("t1");
  EXPECT_EQ(dialog.windowTitle(), "Очередь входящих вызовов - 1");
  EXPECT_EQ(dialog.List().ItemText(0, 0), "Нет данных");
  EXPECT_EQ(dialog.GetTokenAt(0), "t2");
}

TEST_F(IncomingQueueTest, ANumberFromTheCityGatewayIsMarked) {
  store.setString("EndPointParameters", "DefaultCityGateway", "10.9.9.9");
  // The part after @ equals the stored gateway address, which earns the number its mark.
  dialog.AddCall(queuedCall("t1", "5551@10.9.9.9", "5551"));
  EXPECT_EQ(dialog.List().ItemText(0, 0), "5551 [АТС]");
}

TEST_F(IncomingQueueTest, AnswerAndHangUpSendTheSelectedCallsToken) {
  dialog.AddCall(queuedCall("token-a", "10.1.1.1"));
  dialog.AddCall(queuedCall("token-b", "10.1.1.2"));
  posted();
  dialog.AnswerKey().click();  // no row selected: only the click
  auto records = posted();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, foundation::KEY_CLICK_SOUND);

  dialog.List().SelectRow(1);
  dialog.AnswerKey().click();
  dialog.HangUpKey().click();
  records = posted();
  // Each key posts its click sound first, so the order is click, answer, click, hang-up, and the
  // tokens sit at 1 and 3.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].code, foundation::INCOMING_QUEUE_ANSWER);
  EXPECT_EQ(records[1].text, "token-b");
  // Seven characters of "token-b" plus the closing zero.
  EXPECT_EQ(records[1].size, 8u);
  EXPECT_EQ(records[3].code, foundation::INCOMING_QUEUE_HANGUP);
  EXPECT_EQ(records[3].text, "token-b");
  // The row stays until the call leaves the queue.
  EXPECT_EQ(dialog.List().RowCount(), 2);
}

TEST_F(IncomingQueueTest, BeyondAHundredCallsEachRowAnswersItsOwnCall) {
  for (int i = 0; i < 130; ++i) dialog.AddCall(queuedCall("token " + std::to_string(i), "10.0.0." + std::to_string(i)));
  // The list stops at 101 rows although 130 calls were added; the rows tried below lie at both
  // ends, in the middle and next to the hundredth.
  ASSERT_EQ(dialog.List().RowCount(), 101);
  for (int row : {0, 50, 99, 100}) {
    SCOPED_TRACE(row);
    dialog.List().SelectRow(row);
    posted();
    dialog.OnAnswer();
    const auto records = posted();
    ASSERT_EQ(records.size(), 2u);
    const std::string address = dialog.List().ItemText(row, 0).toStdString();
    EXPECT_EQ(records[1].text.substr(6), address.substr(7));
  }
}

}  // namespace
}  // namespace ui::testing
