// The carrier generator on a manual clock: a radio-control channel is reported busy at most once a second,
// the channels 16 to 18 never; deleting the generator frees exactly the channels it made busy; the
// terminal-state cycle of a line unit reports its common words and every interface's nodes; lines are read
// as the terminal reads a control device's lines.
#include "ui/dialogs/carrier_detect_generator_thread.h"

#include "foundation/state_records.h"
#include "generator_fixture.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include <algorithm>

namespace ui {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::Posted;

using Generator = CCarrierDetectGeneratorThread;

// The part of a channel message the tests compare; the equality is what the matchers use.
struct ChannelEvent {
  std::uint32_t code;
  std::uint32_t channel;
  bool operator==(const ChannelEvent&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChannelEvent. It prints the code in hexadecimal and the channel in decimal.
void PrintTo(const ChannelEvent& e, std::ostream* out) { *out << "{0x" << std::hex << e.code << std::dec << " " << e.channel << "}"; }

// Gives the generator real queues and reads back what it posts. Channel events and states share
// `events`, so their order of posting is kept, while `monitor` and `window` are checked
// separately.
class CarrierGeneratorTest : public testing::GeneratorFixture {
protected:
  std::unique_ptr<Generator> make(const std::string& address, int intervalMs = 10) {
    // The readiness function reads `linkReady` at each call, so a test can change it under a
    // living generator. The last function supplies node names as "device-line", for example "ggs
    // control #1-2".
    CarrierGeneratorLinks links{timers, &window, [this] { return linkReady; },
                                [](const std::string& device, int line) {
                                  return std::vector<std::string>{fmt::format("{}-{}", device, line)};
                                }};
    return std::make_unique<Generator>(address, intervalMs, &events, &monitor, &events, std::move(links));
  }
  /// The channel events posted since the last call.
  std::vector<ChannelEvent> channelEvents() {
    // Empties the queue; messages that do not carry a channel record are dropped from the result.
    std::vector<ChannelEvent> result;
    foundation::LINK_MSG msg;
    while (events.Get(msg))
      if (const auto* r = msg.as<foundation::INTERFACE_CHANNEL_MSG>()) result.push_back({msg.code, r->channel});
    return result;
  }

  foundation::Queue events;   // the link thread's: events and states
  foundation::Queue monitor;  // the USB device monitor's
  foundation::Queue window;
  bool linkReady = true;
};

constexpr auto BUSY = foundation::INTERFACE_RADIOSTATION_BUSY_EVENT;
constexpr auto FREE = foundation::INTERFACE_RADIOSTATION_FREE_EVENT;

TEST_F(CarrierGeneratorTest, AChannelIsReportedBusyAtMostOnceASecond) {
  auto generator = make("5*radio control #1", 10);
  EXPECT_THAT(channelEvents(), ElementsAre(ChannelEvent{BUSY, 5})) << "the first line comes at creation";
  // Single steps of 10 ms, each one settled, bring the clock to 990 ms with a line at every step,
  // all of them inside the second that began at creation.
  for (int step = 0; step < 99; ++step) advance(10ms);
  EXPECT_THAT(channelEvents(), IsEmpty()) << "99 further lines within the second";
  // Two steps, to 1000 and 1010 ms, cross the end of the second; whichever of them reports the
  // channel, the other must stay silent, hence exactly one event.
  advance(10ms);
  advance(10ms);
  EXPECT_THAT(channelEvents(), ElementsAre(ChannelEvent{BUSY, 5})) << "the next second's first line";
  generator.reset();
  EXPECT_THAT(channelEvents(), ElementsAre(ChannelEvent{FREE, 5}));
}

TEST_F(CarrierGeneratorTest, ChannelsOutsideTheGuardedRangeAreNeverReported) {
  for (const char* address : {"16*radio control #1", "17*radio control #1", "18*radio control #1", "28*radio control #1"}) {
    SCOPED_TRACE(address);
    auto generator = make(address);
    advance(2s);
    generator.reset();
    // Read only after the deletion, so it covers the first line at creation, the repeats and the
    // freeing: a channel that was never made busy is not freed either.
    EXPECT_THAT(channelEvents(), IsEmpty());
  }
}

TEST_F(CarrierGeneratorTest, DeletingItFreesExactlyTheChannelsItMadeBusy) {
  // Address 255 makes eight channels busy at creation, 1 to 5 and 19 to 21, in ascending order; 16
  // to 18 are left out.
  auto generator = make("255*radio control #1");
  std::vector<ChannelEvent> busy;
  for (const std::uint32_t channel : {1u, 2u, 3u, 4u, 5u, 19u, 20u, 21u}) busy.push_back({BUSY, channel});
  EXPECT_THAT(channelEvents(), ElementsAreArray(busy));
  // Still within the first second, so no channel is reported busy again and the queue then holds
  // only the FREE events.
  advance(500ms);
  generator.reset();
  std::vector<ChannelEvent> freed = busy;
  for (ChannelEvent& event : freed) event.code = FREE;
  EXPECT_THAT(channelEvents(), ElementsAreArray(freed));
  advance(5s);
  EXPECT_THAT(channelEvents(), IsEmpty()) << "nothing runs after the deletion";
}

TEST_F(CarrierGeneratorTest, AnAddressThatDoesNotParseGivesASilentGenerator) {
  // Without the "channel*" prefix the object is still created, but it generates nothing.
  auto generator = make("radio control #1");
  EXPECT_FALSE(generator->IsGenerating());
  advance(5s);
  generator.reset();
  EXPECT_THAT(testing::Drain(events), IsEmpty());
  EXPECT_THAT(testing::Drain(monitor), IsEmpty());
}

TEST_F(CarrierGeneratorTest, LinesOfTheOtherDevicesBecomeTheirEvents) {
  struct Case {
    const char* device;
    const char* line;
    std::vector<Posted> posted;
  };
  // The device decides what a word means: "BUSY_from" is a busy line on "ggs control" and a
  // pressed foot pedal on "ptt pedal", and "Call from" is an incoming call on one and PTT_DOWN on
  // the other. A headset's line posts nothing, yet HandleLine() still returns true.
  const Case cases[] = {
      {"ggs control #1", "# BUSY_from #07  *", {{foundation::INTERFACE_LINE_BUSY, ""}}},
      {"ggs control #1", "# FREE_from #07  *", {{foundation::INTERFACE_LINE_FREE, ""}}},
      {"ggs control #1", "# Call from #07  *", {{foundation::INTERFACE_LINE_INCOMING, ""}}},
      {"ggs control #1", "# Break from #07  *", {{foundation::INTERFACE_LINE_BREAK, ""}}},
      {"radio control #1", "# Call from #03  *", {{foundation::INTERFACE_LINE_INCOMING, ""}}},
      {"ptt pedal #1", "# BUSY_from #01  *", {{foundation::FOOT_PEDAL_DOWN, ""}}},
      {"ptt pedal #1", "# FREE_from #01  *", {{foundation::FOOT_PEDAL_UP, ""}}},
      {"ptt pedal #1", "# Call from #01  *", {{foundation::PTT_DOWN, "ptt pedal #1"}}},
      {"ptt pedal #1", "# Break from #01  *", {{foundation::PTT_UP, "ptt pedal #1"}}},
      {"headset #1", "# BUSY_from #01  *", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + ": " + c.line);
    // Channel 256 on a device without a state line imitates nothing by itself.
    auto generator = make(std::string("256*") + c.device, 60000);
    // A "ggs control" has already posted its first state line at creation; it is emptied out here
    // so that only the line under test is compared.
    testing::Drain(events);
    EXPECT_TRUE(generator->HandleLine(c.line));
    std::vector<Posted> posted = testing::Drain(events);
    // Only the PTT messages are compared with their text, the device name; the text of the others
    // is cleared to match the empty strings of the table.
    for (Posted& p : posted)
      if (p.code != foundation::PTT_DOWN && p.code != foundation::PTT_UP) p.text.clear();
    EXPECT_EQ(posted, c.posted);
  }
}

// The channel as a control device's text gives it; the event differs only in taking any "STAT".
TEST_F(CarrierGeneratorTest, LineChannelAndEvent) {
  struct Case {
    const char* line;
    int channel;
    std::uint32_t event;
  };
  // At most two digits are read, so "#123" gives 12. A "#" with nothing after it gives 0, while
  // "#STAT" and a line without "#" give -1. When a line has both "FREE_from" and "Break from", the
  // latter decides: event 4.
  const Case cases[] = {
      {"# BUSY_from #05  *", 5, 1}, {"# FREE_from #21  *", 21, 2}, {"# Call from #123 *", 12, 3},
      {"Break from #7*", 7, 4},     {"#STAT 0,3,3,3,3,3*", -1, 8},  {"no channel", -1, 0},
      {"x#", 0, 0},                 {"# FREE_from Break from #1", 1, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(usb::ParseChannel(c.line), c.channel) << c.line;
    EXPECT_EQ(Generator::GetLineEvent(c.line), c.event) << c.line;
  }
}

TEST_F(CarrierGeneratorTest, TheStateCycleDropsEachWordInTurnAndRepeatsAfter121Steps) {
  struct Case {
    int step;
    const char* line;
  };
  // The rows stand at the edges of the cycle: the first word is 0 at steps 1 and 10 and back to 3
  // at 11, the following ones drop at 21, 41, 61 and 81, and the sixth is still 0 at 110. Steps
  // 111 and 121 have every word at 3.
  const Case cases[] = {{1, "#STAT 0,3,3,3,3,3*"},   {10, "#STAT 0,3,3,3,3,3*"},  {11, "#STAT 3,3,3,3,3,3*"},
                        {21, "#STAT 3,0,3,3,3,3*"},  {41, "#STAT 3,3,0,3,3,3*"},  {61, "#STAT 3,3,3,0,3,3*"},
                        {81, "#STAT 3,3,3,3,0,3*"},  {110, "#STAT 3,3,3,3,3,0*"}, {111, "#STAT 3,3,3,3,3,3*"},
                        {121, "#STAT 3,3,3,3,3,3*"}};
  for (const Case& c : cases) EXPECT_EQ(Generator::StateLineOfStep(c.step), c.line) << c.step;
}

/// The codes and node states a state step posted to the link thread.
struct StateReport {
  // Codes of all messages other than GGS_LINE_STATE, in the order posted.
  std::vector<std::uint32_t> codes;
  // The name and state from each GGS_LINE_STATE message, in the order posted.
  std::vector<std::pair<std::string, int>> nodes;
};

// Empties the queue, so each call reports only what was posted since the one before; that is how
// the tests tell one step from the next.
StateReport ReadStates(foundation::Queue& queue) {
  StateReport report;
  foundation::LINK_MSG msg;
  while (queue.Get(msg)) {
    if (const auto* r = msg.as<foundation::NAME_STATE_MSG>(); r != nullptr && msg.code == foundation::GGS_LINE_STATE)
      report.nodes.emplace_back(std::string(foundation::fieldText(r->szName)), r->state);
    else
      report.codes.push_back(msg.code);
  }
  return report;
}

TEST_F(CarrierGeneratorTest, TheTerminalStateCycleReportsTheCommonWordsAndEveryInterfacesNodes) {
  auto generator = make("256*ggs control #1", 10);
  // The expected nodes of one report: one for each of the four interfaces, in line order, all in
  // the same state.
  const auto nodesWith = [](int state) {
    std::vector<std::pair<std::string, int>> nodes;
    for (int line = 1; line <= 4; ++line) nodes.emplace_back(fmt::format("ggs control #1-{}", line), state);
    return nodes;
  };
  // Step 1 ("0,3,..."): every word is new.
  StateReport first = ReadStates(events);
  // One code for each of the six words: the first is 0 and gives GGS_STATE_2, the second is 3 and
  // gives GGS_STATE_3, and the four interface words give GGS_STATE_6 each.
  EXPECT_THAT(first.codes, ElementsAre(foundation::GGS_STATE_2, foundation::GGS_STATE_3, foundation::GGS_STATE_6,
                                       foundation::GGS_STATE_6, foundation::GGS_STATE_6, foundation::GGS_STATE_6));
  EXPECT_EQ(first.nodes, nodesWith(1));
  EXPECT_EQ(testing::Drain(monitor).size(), 6u);
  // Step 1 was taken at creation, so nine advances lead to step 10.
  for (int step = 2; step <= 10; ++step) advance(10ms);
  EXPECT_TRUE(ReadStates(events).codes.empty()) << "steps 2 to 10 repeat step 1";

  advance(10ms);  // step 11: A goes from 0 to 3
  StateReport eleventh = ReadStates(events);
  // Only the first word changed, yet the four interfaces are reported again with it, since their
  // state depends on the common words too.
  EXPECT_THAT(eleventh.codes, ElementsAre(foundation::GGS_STATE_1, foundation::GGS_STATE_5, foundation::GGS_STATE_5,
                                          foundation::GGS_STATE_5, foundation::GGS_STATE_5));
  EXPECT_EQ(eleventh.nodes, nodesWith(0));
  // One message for the changed common word and four for the interfaces, against six when every
  // word was new.
  EXPECT_EQ(testing::Drain(monitor).size(), 5u);

  for (int step = 12; step <= 21; ++step) advance(10ms);  // step 21: B goes from 3 to 0
  StateReport twentyFirst = ReadStates(events);
  EXPECT_THAT(twentyFirst.codes, ElementsAre(foundation::GGS_STATE_4, foundation::GGS_STATE_5, foundation::GGS_STATE_5,
                                             foundation::GGS_STATE_5, foundation::GGS_STATE_5));
  EXPECT_EQ(twentyFirst.nodes, nodesWith(6));

  for (int step = 22; step <= 122; ++step) advance(10ms);  // 121 ends the cycle, 122 is its step 1 again
  StateReport cycle = ReadStates(events);
  // Guards the index below: with fewer than five codes the unsigned subtraction would wrap round.
  ASSERT_GE(cycle.codes.size(), 5u);
  // The last report ends with four interface codes, so the code of the common word is fifth from
  // the end.
  EXPECT_EQ(cycle.codes[cycle.codes.size() - 5], foundation::GGS_STATE_2) << "A drops to 0 again at step 122";
  EXPECT_EQ(cycle.nodes.back().second, 1);
  testing::Drain(monitor);
  generator.reset();
  EXPECT_TRUE(testing::Drain(events).empty()) << "the state cycle makes no channel busy, so none is freed";
}

TEST_F(CarrierGeneratorTest, StateLinesWaitForTheLinkThreadAndOtherFormsMakeEveryWordUnknown) {
  // Set before the generator is made, because the first state line is already handled at creation
  // and would otherwise be posted.
  linkReady = false;
  auto generator = make("256*ggs control #1", 60000);
  // False means that the line was not taken: neither queue checked below receives anything, from
  // this line or from the one at creation.
  EXPECT_FALSE(generator->HandleLine("#STAT 3,3,3,3,3,3*"));
  EXPECT_TRUE(testing::Drain(events).empty());
  EXPECT_TRUE(testing::Drain(window).empty());

  linkReady = true;
  EXPECT_TRUE(generator->HandleLine("#STAT 3,3,3,3,3,3*"));
  ReadStates(events);
  testing::Drain(monitor);
  // Exactly one message, so the lines turned away earlier are not made up for once the link thread
  // is ready.
  EXPECT_THAT(testing::Drain(window), ElementsAre(Posted{foundation::INFO_MESSAGE, "\nСостояние ГГС: #STAT 3,3,3,3,3,3*\n"}));
  EXPECT_TRUE(generator->HandleLine("#STAT 3,3,3,3,3*"));  // five values: all words 0xFFFF, every word changed
  foundation::LINK_MSG msg;
  // Only the first message is read: it carries all six words at once, so it is enough to check
  // them.
  ASSERT_TRUE(monitor.Get(msg));
  const auto* state = msg.as<foundation::TERMINAL_STATE_MSG>();
  ASSERT_NE(state, nullptr);
  EXPECT_THAT(state->state, ElementsAre(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF));
  EXPECT_EQ(foundation::fieldText(state->szDevice), "ggs control #1");
}

}  // namespace
}  // namespace ui
