// Group and circular numbers: the "NumberPlan" lookups, and the member calls into the number's room
// once the operator's own call to it is established.
#include "call_road_support.h"
#include "engine/end_reasons.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

using namespace foundation;

FakeButton Button(std::uint32_t id, std::string_view address, std::string_view caption = "",
                  std::string_view gateway = "") {
  FakeButton button;
  button.property.buttonId = id;
  button.property.type = 1;
  copyText(button.property.address, address);
  copyText(button.property.caption, caption);
  copyText(button.property.gateway, gateway);
  return button;
}

std::vector<std::string> LinesWith(const std::vector<std::string>& lines, std::string_view text) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) found.push_back(line);
  return found;
}

// The marker is lower-cased but not trimmed; members are the non-empty pieces after it, untrimmed and in
// their case; a key that is not a dial string names nothing.
TEST(GroupNumbers, LookupsReadTheMarkerAndTheMembers) {
  EngineHarness h;
  struct Case {
    const char* number;
    const char* value;
    bool group, circular;
    std::vector<std::string> members;
  };
  const Case cases[] = {
      {"500", "grp;201;;202", true, false, {"201", "202"}},
      {"501", "GRP;201", true, false, {"201"}},
      {"502", "grp", true, false, {}},
      {"503", " grp;201", false, false, {}},
      {"504", "cir;201; Дежурный ", false, true, {"201", " Дежурный "}},
      {"abc", "grp;201", false, false, {}},
      {"505", "10.0.0.7", false, false, {}},
      {"", "", false, false, {}},
  };
  for (const Case& c : cases)
    if (*c.number != '\0') h.config().setString("NumberPlan", c.number, c.value);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(CLinkThread::IsGroupNumber(c.number), c.group);
    EXPECT_EQ(CLinkThread::IsCircularNumber(c.number), c.circular);
    const auto members = c.group ? CLinkThread::GetGroupNumberTokens(c.number)
                                 : CLinkThread::GetCircularNumberTokens(c.number);
    EXPECT_EQ(members, c.members);
    if (!c.group) {
      EXPECT_TRUE(CLinkThread::GetGroupNumberTokens(c.number).empty());
    }
    if (!c.circular) {
      EXPECT_TRUE(CLinkThread::GetCircularNumberTokens(c.number).empty());
    }
  }
  EXPECT_EQ(h.traces().count("CLinkThread::GetGroupNumberTokens()\tNumber [500] {1}=202"), 1u);
}

class RoomMembers : public ::testing::Test {
protected:
  RoomMembers() {
    h.setHostAddress(kOwnHost);
    h.config().setString("NumberPlan", "201", "10.0.0.7");
    h.config().setString("NumberPlan", "301", "10.0.0.8");
    h.endpoint()->nextCallToken = "ip$10.0.0.7:1720/9";
    h.endpoint()->defaultRoomName = "room";
  }

  void FollowUp(const std::string& number) {
    h.postRecord(ENDPOINT_GROUP_FOLLOW_UP, Established("localhost/1", "", Request(number)));
    h.sync();
  }
  bool IsOutgoing(const std::string& address) {
    std::string token;
    return h.calls(CallSet::Outgoing).FindAddress(address, token);
  }

  EngineHarness h;
};

// Each group member with a button is invited in order: one on a plain host asks that host for the room,
// one reached through a gateway keeps its address; a member without a button is skipped. Without the
// room nobody is called.
TEST_F(RoomMembers, GroupMembersAreInvitedIntoTheRoom) {
  h.config().setString("NumberPlan", "500", "grp;201;203;202");
  h.window().addButton(Button(11, "201"));
  h.window().addButton(Button(12, "202", "", "10.0.0.9"));

  FollowUp("500");
  EXPECT_TRUE(LinesWith(h.endpoint()->log().lines(), "Make").empty());

  h.endpoint()->rooms = {"500"};
  FollowUp("500");
  EXPECT_EQ(LinesWith(h.endpoint()->log().lines(), "Make"),
            (std::vector<std::string>{"MakeConferenceInviteCall 500", "MakeConferenceInviteCall 202"}));
  EXPECT_TRUE(IsOutgoing("500@10.0.0.7"));
  EXPECT_TRUE(IsOutgoing("202@10.0.0.9"));
  EXPECT_EQ(h.endpoint()->connection("ip$10.0.0.7:1720/9")->conferenceRoom, "500");
  EXPECT_EQ(OfCode(h.windowRecords(), CONFERENCE_CREATED).size(), 2u);
}

// A circular call first holds (or, in hang-up mode 1, clears) the operator's call, then invites the
// members, found by address or by caption, while the default room is the number; the room name is
// restored afterwards.
TEST_F(RoomMembers, CircularMembersAreCalledUnderTheNumbersRoom) {
  h.config().setString("NumberPlan", "600", "cir;201;Дежурный;204");
  h.window().addButton(Button(11, "201"));
  h.window().addButton(Button(13, "301", "Дежурный"));
  h.endpoint()->rooms = {"600"};
  for (const int hungoffMode : {0, 1}) {
    SCOPED_TRACE(hungoffMode);
    h.endpoint()->log().clear();
    h.calls(CallSet::Outgoing).Clear();
    h.endpoint()->hungoffMode = hungoffMode;
    h.endpoint()->addConnection("ip$10.0.0.5:1720/1");
    h.calls(CallSet::Established).Add("10.0.0.5", "ip$10.0.0.5:1720/1");

    FollowUp("600");
    const auto lines = h.endpoint()->log().lines();
    const std::vector<std::string> expected{"SetDefaultRoomName 600", "MakeCircularCall 600", "MakeCircularCall 600",
                                            "SetDefaultRoomName room"};
    const std::size_t first = lines.size() - expected.size();
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end()), expected);
    const bool cleared = !LinesWith(lines, "ClearCall ip$10.0.0.5:1720/1").empty();
    EXPECT_EQ(cleared, hungoffMode == 1);
    if (hungoffMode == 0) {
      EXPECT_TRUE(h.endpoint()->connection("ip$10.0.0.5:1720/1")->held);
    }
    EXPECT_TRUE(IsOutgoing("600@10.0.0.7"));
    EXPECT_TRUE(IsOutgoing("600@10.0.0.8"));
    EXPECT_EQ(h.endpoint()->defaultRoomName, "room");
    h.calls(CallSet::Established).Clear();
    h.calls(CallSet::Held).Clear();
    h.endpoint()->removeConnection("ip$10.0.0.5:1720/1");
  }
}

// A member whose button gives no address gets the error signal, a released report of the engine's own
// and the journal text; the other members are still called.
TEST_F(RoomMembers, MemberWithoutAddressIsReportedAndSkipped) {
  h.config().setString("NumberPlan", "600", "cir;Пусто;201");
  h.window().addButton(Button(14, "", "Пусто"));
  h.window().addButton(Button(11, "201"));
  h.endpoint()->rooms = {"600"};

  FollowUp("600");
  EXPECT_EQ(Sounded(h, Tone::Error), 1u);
  const auto released = OfCode(h.windowRecords(), CONNECTION_RELEASED);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].as<CONNECTION_CLEARED_PROPERTY_MSG>().callEndReason, static_cast<std::uint32_t>(kEngineReport));
  const auto journal = OfCode(h.windowRecords(), INFO_MESSAGE);
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_NE(journal[0].text().find("НЕ ВЫПОЛНЕН: отсутсвует конференция"), std::string::npos);
  EXPECT_EQ(LinesWith(h.endpoint()->log().lines(), "Make"), (std::vector<std::string>{"MakeCircularCall 600"}));
}

}  // namespace
}  // namespace engine::test
