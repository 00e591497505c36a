// The call generator on a manual clock: every address of the chosen entry starts and stops together, the
// call time 0 holds calls from 2000 to 20000 ms, an empty list places no call, and deleting the generator
// during a call releases that call.
#include "ui/dialogs/call_generator_thread.h"

#include "generator_fixture.h"

#include <gmock/gmock.h>

namespace ui {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Posted;

constexpr auto START = foundation::GENERATOR_CALL_START;
constexpr auto STOP = foundation::GENERATOR_CALL_STOP;

// `window` is a member, so it outlives the generators the tests create; their destructors still
// post the stops of a running call to it.
class CallGeneratorTest : public testing::GeneratorFixture {
protected:
  std::unique_ptr<CCallGeneratorThread> make(const std::string& list, int callMs, int pauseMs) {
    return std::make_unique<CCallGeneratorThread>(list, callMs, pauseMs, 100ms, &window, timers, random);
  }
  // Empties the window's queue and leaves out the INFO_MESSAGE announcements, so that only starts
  // and stops remain.
  std::vector<Posted> calls() { return testing::Drain(window, foundation::INFO_MESSAGE); }

  foundation::Queue window;
};

TEST_F(CallGeneratorTest, BothAddressesOfAnEntryStartAndStopTogether) {
  // The empty entry between ";;" and the empty address between "::" are skipped, which leaves two
  // entries, "a:b" and "c:d". Number 1 picks the second; 2 wraps round to the first.
  random.Push({1, 2});  // the second entry, then the first
  auto generator = make("a:b;;c::d", 1000, 500);
  advance(99ms);
  EXPECT_THAT(calls(), IsEmpty()) << "the first call starts 100 ms after creation";
  advance(1ms);
  EXPECT_THAT(calls(), ElementsAre(Posted{START, "c"}, Posted{START, "d"}));
  advance(999ms);
  EXPECT_THAT(calls(), IsEmpty());
  advance(1ms);
  EXPECT_THAT(calls(), ElementsAre(Posted{STOP, "c"}, Posted{STOP, "d"}));
  advance(499ms);
  EXPECT_THAT(calls(), IsEmpty()) << "the pause lasts its time";
  advance(1ms);
  EXPECT_THAT(calls(), ElementsAre(Posted{START, "a"}, Posted{START, "b"}));
}

TEST_F(CallGeneratorTest, EachCallIsAnnouncedWithItsNumberAndTheWholeList) {
  auto generator = make("a;b", 1000, 1000);
  advance(100ms);
  const std::vector<Posted> posted = testing::Drain(window);
  ASSERT_EQ(posted.size(), 2u);
  // The text gives the whole list "a;b", whichever entry was chosen.
  EXPECT_EQ(posted[1], (Posted{foundation::INFO_MESSAGE, "Вызов номер:1\tАдрес:a;b\n"}));
}

TEST_F(CallGeneratorTest, CallTimeZeroHoldsEachCallFrom2To20Seconds) {
  struct Case {
    std::uint32_t number;
    std::chrono::milliseconds hold;
  };
  // The hold is 2000 ms plus the number's remainder by 18001: 7 gives 2007 ms, 18000 gives the
  // longest, 20000 ms, and 18001 wraps round to 2000 ms.
  for (const Case c : {Case{0, 2000ms}, Case{18000, 20000ms}, Case{18001, 2000ms}, Case{7, 2007ms}}) {
    SCOPED_TRACE(c.number);
    // The first number picks the entry, the second the length of the call.
    random.Push({0, c.number});
    auto generator = make("a", 0, 1000);
    advance(100ms);
    EXPECT_THAT(calls(), ElementsAre(Posted{START, "a"}));
    advance(c.hold - 1ms);
    EXPECT_THAT(calls(), IsEmpty());
    advance(1ms);
    EXPECT_THAT(calls(), ElementsAre(Posted{STOP, "a"}));
  }
}

TEST_F(CallGeneratorTest, AnEmptyListPlacesNoCall) {
  for (const char* list : {"", ";;;", "::"}) {
    SCOPED_TRACE(list);
    auto generator = make(list, 1000, 1000);
    advance(60s);
    // Drained without leaving anything out, so the announcement must be missing as well as the
    // call.
    EXPECT_THAT(testing::Drain(window), IsEmpty());
  }
}

TEST_F(CallGeneratorTest, DeletingItDuringACallReleasesEveryAddressOfTheCall) {
  auto generator = make("a:b", 5000, 5000);
  // The call began at 100 ms and would last until 5100 ms, so the deletion falls inside it.
  advance(1s);
  EXPECT_THAT(calls(), ElementsAre(Posted{START, "a"}, Posted{START, "b"}));
  generator.reset();
  EXPECT_THAT(calls(), ElementsAre(Posted{STOP, "a"}, Posted{STOP, "b"}));
  advance(60s);
  EXPECT_THAT(calls(), IsEmpty()) << "nothing runs after the deletion";
}

TEST_F(CallGeneratorTest, DeletingItDuringAPauseReleasesNothing) {
  auto generator = make("a", 1000, 5000);
  // The call runs from 100 to 1100 ms and the pause would last until 6100 ms, so at the deletion
  // no address is left to release.
  advance(100ms);
  advance(1000ms);
  EXPECT_THAT(calls(), ElementsAre(Posted{START, "a"}, Posted{STOP, "a"}));
  generator.reset();
  EXPECT_THAT(calls(), IsEmpty());
}

}  // namespace
}  // namespace ui
