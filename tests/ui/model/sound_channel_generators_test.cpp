// The sound channels dialog's generators: call generator 1 runs one generator per entry, their first calls
// 100 to 250 ms apart, and stops them all together; generators 2 and 3 run one generator for the whole text;
// times below a second become 250 ms and the carrier interval at least 10 ms; destroying the set stops
// every generator; the used addresses are stored each followed by a comma.
#include "ui/dialogs/sound_channel_generators.h"

#include "generator_fixture.h"

#include <gmock/gmock.h>

namespace ui {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using testing::Posted;

constexpr auto START = foundation::GENERATOR_CALL_START;
constexpr auto STOP = foundation::GENERATOR_CALL_STOP;

class SoundChannelGeneratorsTest : public testing::GeneratorFixture {
protected:
  // Reading empties the queue, so each call returns just what was posted since the one before;
  // tests also call it without using the result, to discard records they don't check.
  std::vector<Posted> calls() { return testing::Drain(window, foundation::INFO_MESSAGE); }

  // Declared before the generators and so destroyed after them: the set posts its last stop
  // records into these queues while it is being destroyed.
  foundation::Queue window, link, usb;
  SoundChannelGenerators generators{GeneratorServices{timers, window, link, usb, random, {}}};
};

// The first calls fall at 100, 350 and 450 ms: 150 % 151 gives a gap of 250 ms, 151 % 151 one of
// 100 ms. Both call times are at least a second, so no STOP can mix into these checks. The entry
// "b:c" is one generator that places two calls together.
TEST_F(SoundChannelGeneratorsTest, GeneratorOneStartsOneGeneratorPerEntryApartAndStopsThemTogether) {
  // Gaps of 100 + n % 151 ms between the first calls; each entry generator then chooses its only entry.
  random.Push({150, 151});
  generators.StartCallGenerator(0, "a;b:c;d", 2, 1);
  EXPECT_EQ(generators.CallGeneratorThreads(0), 3u) << "all started at once, the clock not moved";
  EXPECT_THAT(generators.Generator1Entries(), ElementsAre("a", "b:c", "d"));
  EXPECT_THAT(calls(), IsEmpty());
  advance(99ms);
  EXPECT_THAT(calls(), IsEmpty());
  advance(1ms);
  EXPECT_THAT(calls(), ElementsAre(Posted{START, "a"})) << "the first 100 ms after the start";
  advance(249ms);
  EXPECT_THAT(calls(), IsEmpty());
  advance(1ms);
  EXPECT_THAT(calls(), ElementsAre(Posted{START, "b"}, Posted{START, "c"})) << "a gap of 250 ms";
  advance(99ms);
  EXPECT_THAT(calls(), IsEmpty());
  advance(1ms);
  EXPECT_THAT(calls(), ElementsAre(Posted{START, "d"})) << "then one of 100 ms";

  generators.StopCallGenerator(0);
  EXPECT_EQ(generators.CallGeneratorThreads(0), 0u);
  // One STOP for each address, so "b:c" yields two; the order among generators is left open.
  EXPECT_THAT(calls(), UnorderedElementsAre(Posted{STOP, "a"}, Posted{STOP, "b"}, Posted{STOP, "c"}, Posted{STOP, "d"}));
  // A minute is far beyond the times in use, so a timer left running would post again here.
  advance(60s);
  EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(SoundChannelGeneratorsTest, GeneratorsTwoAndThreeRunOneGeneratorForTheWholeText) {
  generators.StartCallGenerator(1, "a;b:c;d", 1, 1);
  generators.StartCallGenerator(2, "e", 1, 1);
  EXPECT_EQ(generators.CallGeneratorThreads(1), 1u);
  EXPECT_EQ(generators.CallGeneratorThreads(2), 1u);
  generators.StartCallGenerator(0, "f", 1, 1);
  EXPECT_EQ(generators.CallGeneratorThreads(0), 1u) << "one entry: one generator";
}

TEST_F(SoundChannelGeneratorsTest, RestartingGeneratorOneEndsTheGeneratorsOfItsLastStart) {
  generators.StartCallGenerator(0, "a;b", 10, 10);
  // The script is empty, so the random number is 0 and the gap 100 ms: "a" starts at 100 ms, "b"
  // at 200 ms, and both calls are still open at the restart.
  advance(1s);
  calls();
  generators.StartCallGenerator(0, "c", 10, 10);
  EXPECT_EQ(generators.CallGeneratorThreads(0), 1u);
  // No START for "c" is expected yet, since its first call is due only after the clock moves
  // another 100 ms.
  EXPECT_THAT(calls(), UnorderedElementsAre(Posted{STOP, "a"}, Posted{STOP, "b"}));
}

TEST_F(SoundChannelGeneratorsTest, TimesBelowOneSecondBecomeAQuarterSecond) {
  EXPECT_EQ(SoundChannelGenerators::TimeMs(0), 250);
  EXPECT_EQ(SoundChannelGenerators::TimeMs(-3), 250);
  EXPECT_EQ(SoundChannelGenerators::TimeMs(1), 1000);
  generators.StartCallGenerator(1, "a", 0, 0);
  advance(100ms);
  EXPECT_THAT(calls(), ElementsAre(Posted{START, "a"}));
  // The call began at 100 ms and must end at 350 ms, exactly 250 ms later.
  advance(250ms);
  EXPECT_THAT(calls(), ElementsAre(Posted{STOP, "a"})) << "a call time of 0 holds the call 250 ms, not a random time";
}

TEST_F(SoundChannelGeneratorsTest, TheCarrierIntervalIsAtLeastTenMilliseconds) {
  // The first pedal record is posted at once, without moving the clock; the requested 5 ms is
  // raised to 10, so the next is due at 10 ms and not at 5.
  generators.StartCarrierGenerator("1*ptt pedal #1", 5);
  EXPECT_THAT(testing::Drain(link), ElementsAre(Posted{foundation::FOOT_PEDAL_DOWN, ""}));
  advance(5ms);
  EXPECT_THAT(testing::Drain(link), IsEmpty());
  advance(5ms);
  EXPECT_THAT(testing::Drain(link), ElementsAre(Posted{foundation::FOOT_PEDAL_DOWN, ""}));
  generators.StopCarrierGenerator();
  EXPECT_THAT(testing::Drain(link), ElementsAre(Posted{foundation::FOOT_PEDAL_UP, ""}));
  EXPECT_FALSE(generators.IsCarrierGeneratorRunning());
}

TEST_F(SoundChannelGeneratorsTest, DestroyingTheSetStopsEveryGenerator) {
  // Held by pointer so the test can choose the moment of destruction; it posts to the same queues
  // as the fixture's own set, which stays idle here.
  auto set = std::make_unique<SoundChannelGenerators>(GeneratorServices{timers, window, link, usb, random, {}});
  set->StartCallGenerator(0, "a;b", 10, 10);
  set->StartCallGenerator(1, "c", 10, 10);
  set->StartCarrierGenerator("3*ptt pedal #1", 10);
  // By 200 ms "a", "b" and "c" have all started and, with times of ten seconds, none has ended, so
  // destruction finds three open calls.
  advance(200ms);
  calls();
  // Drops the repeated pedal records, leaving the release posted by the destructor as the only one
  // checked below.
  testing::Drain(link);
  set.reset();
  EXPECT_THAT(calls(), UnorderedElementsAre(Posted{STOP, "a"}, Posted{STOP, "b"}, Posted{STOP, "c"}));
  EXPECT_THAT(testing::Drain(link), ElementsAre(Posted{foundation::FOOT_PEDAL_UP, ""}));
  advance(60s);
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_THAT(testing::Drain(link), IsEmpty());
}

TEST(SavedAddresses, EachAddressIsFollowedByACommaAndEmptyPiecesAreDropped) {
  platform::ConfigStore store;
  StoreSavedAddresses(store, {"a", "b"});
  EXPECT_EQ(store.getString("Options", "SavedAddress"), "a,b,");
  // A leading comma, a doubled one and no closing one: loading skips the empty pieces and does not
  // need the comma that storing puts at the end.
  store.setString("Options", "SavedAddress", ",x,,y");
  EXPECT_THAT(LoadSavedAddresses(store), ElementsAre("x", "y"));
}

}  // namespace
}  // namespace ui
