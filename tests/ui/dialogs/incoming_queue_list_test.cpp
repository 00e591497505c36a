// The incoming queue as the operator sees it: how a caller is named, the caption, and rows that stay with
// their call tokens however long the queue grows.
#include "ui/dialogs/incoming_queue_list.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

// These tests cover how a caller's known details become the one text shown, and how the list keeps
// each row's name together with its call token. Tokens are what calls are removed by and what a
// row answers with, so a row that mixed two calls would act on the wrong one.
TEST(IncomingQueueList, CallersAreNamedByPlanNumberGatewayNameOrAddress) {
  const std::string city = "10.0.0.1";
  const std::string ats = "10.0.0.2";
  struct Case {
    const char* name;
    QueuedCaller caller;
    const char* shown;
  };
  // The fields are plan name, remote name, number, address, city gateway and ATS gateway. The
  // first four are tried as plan name, number, remote name, address; the host after '@' only
  // chooses the mark behind a number. An empty host must not count as equal to a gateway that is
  // not set.
  const Case cases[] = {
      {"plan name wins, no gateway mark", {"Дежурный", "", "5551", "5551@10.0.0.1", city, ats}, "Дежурный"},
      {"number through the city gateway", {"", "Иванов", "5551", "5551@10.0.0.1", city, ats}, "5551 [АТС]"},
      {"number through the ATS gateway", {"", "", "5551", "5551@10.0.0.2", city, ats}, "5551 [МБ]"},
      {"number through another host", {"", "", "5551", "5551@10.0.0.9", city, ats}, "5551"},
      {"number without a host", {"", "", "5551", "10.0.0.1", city, ats}, "5551"},
      {"number of an empty host with no gateway set", {"", "", "5551", "5551@", "", ""}, "5551"},
      {"remote name without a number", {"", "Иванов", "", "5551@10.0.0.1", city, ats}, "Иванов"},
      {"only the address", {"", "", "", "10.0.0.7", city, ats}, "10.0.0.7"},
      {"nothing at all", {"", "", "", "", city, ats}, "Нет данных"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QueuedCallerName(c.caller), c.shown);
  }
}

TEST(IncomingQueueList, TheCaptionCountsTheWaitingCalls) {
  IncomingQueueList list;
  EXPECT_EQ(list.Caption(), "Очередь входящих вызовов - 0");
  list.Add({"a", "10:00:00", "t1"});
  list.Add({"b", "10:00:01", "t2"});
  EXPECT_EQ(list.Caption(), "Очередь входящих вызовов - 2");
  EXPECT_FALSE(list.Remove("unknown"));
  EXPECT_EQ(list.Caption(), "Очередь входящих вызовов - 2");
  EXPECT_TRUE(list.Remove("t1"));
  EXPECT_EQ(list.TokenAt(0), "t2");
  // A row number outside the list, negative ones included, gives an empty token.
  EXPECT_EQ(list.TokenAt(1), "");
  EXPECT_EQ(list.TokenAt(-1), "");
}

TEST(IncomingQueueList, BeyondAHundredRowsEveryRowStillAnswersItsOwnCall) {
  IncomingQueueList list;
  // Name and token carry the same number behind prefixes of 7 and 6 characters, which the loop
  // below cuts off to compare them.
  for (int i = 0; i < 150; ++i) list.Add({"caller " + std::to_string(i), "", "token " + std::to_string(i)});
  const auto& rows = list.Rows();
  ASSERT_EQ(rows.size(), IncomingQueueList::kMaxRows + 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    // The name and the token of a row belong to the same call.
    EXPECT_EQ(rows[i].name.substr(7), rows[i].token.substr(6));
    EXPECT_EQ(list.TokenAt(static_cast<int>(i)), rows[i].token);
  }
  EXPECT_EQ(rows.front().token, "token 0");
  // Once the list is full the newest call takes the last row, so call 149 stands there and the
  // caption counts the 101 rows, not the 150 calls added.
  EXPECT_EQ(rows.back().token, "token 149");
  EXPECT_EQ(list.Caption(), "Очередь входящих вызовов - 101");
}

}  // namespace
}  // namespace ui
