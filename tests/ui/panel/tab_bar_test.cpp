// The tab strip: colours per state and blink phase by pixel samples, blinking on the manual clock,
// selection by press and arrows only, and the default-page return.
#include "ui/panel/tab_bar.h"

#include "support/qt_app.h"
#include "ui/panel/base_page.h"
#include "ui/panel/base_sheet.h"
#include "ui/panel/blink_clock.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

namespace ui {
namespace {

using namespace std::chrono_literals;

class TabBarTest : public ::testing::Test {
protected:
  TabBarTest() {
    testsupport::qtApp();
    sheet = std::make_unique<BaseSheet>("S", store, blink);
    for (const char* name : {"A", "B", "C"}) pages.push_back(new BasePage(name));
    for (BasePage* page : pages) sheet->addPage(page);
    sheet->resize(400, 200);
    blink.tick();  // the first tick makes every rate due: start the test from there
  }

  TabBar& bar() { return sheet->tabBar(); }

  /// Lets `span` pass in 10 ms ticks, as the running timer would.
  void run(std::chrono::milliseconds span) {
    for (auto passed = 0ms; passed < span; passed += 10ms) {
      clock.advance(10ms);
      blink.tick();
    }
  }

  /// The colour inside tab `index`, clear of its caption.
  QColor fillOf(int index) {
    const QImage image = bar().grab().toImage();
    return image.pixelColor(bar().tabRect(index).topLeft() + QPoint(3, 4));
  }

  bool showsColour(int index, const QColor& colour) {
    const QImage image = bar().grab().toImage();
    const QRect rect = bar().tabRect(index);
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x)
        if (image.pixelColor(x, y) == colour) return true;
    return false;
  }

  platform::ManualClock clock;
  BlinkClock blink{clock};
  platform::ConfigStore store;
  std::unique_ptr<BaseSheet> sheet;
  std::vector<BasePage*> pages;
};

TEST_F(TabBarTest, SteadyTabColoursFollowThePageState) {
  const QColor face = bar().palette().color(QPalette::Active, QPalette::Button);
  const QColor background = bar().grab().toImage().pixelColor(bar().rect().right() - 2, 10);
  struct Case {
    int state;
    QColor fill;
    QColor text;
  };
  const Case cases[] = {
      {0, QColor(140, 140, 140), Qt::white}, {1, face, Qt::black},          {3, face, Qt::black},
      {2, QColor(0, 255, 0), Qt::black},     {8, QColor(0, 255, 0), Qt::black}, {9, QColor(255, 255, 0), Qt::black},
      {4, background, QColor(0, 0, 127)},    {7, background, QColor(0, 0, 127)}, {10, background, QColor(0, 0, 127)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    sheet->SetTabState(c.state, 1);
    EXPECT_EQ(fillOf(1), c.fill);
    EXPECT_TRUE(showsColour(1, c.text));
  }
}

TEST_F(TabBarTest, BlinkingTabAlternatesHighlightAndItsStateColour) {
  const QColor face = bar().palette().color(QPalette::Active, QPalette::Button);
  sheet->SetTabState(2, 0);
  sheet->SetTabState(4, 1);
  sheet->SetTabBlink(2, 0);
  sheet->SetTabBlink(2, 1);
  EXPECT_EQ(fillOf(0), QColor(0, 255, 0));  // phase 0: state 2 keeps green
  EXPECT_EQ(fillOf(1), face);               // phase 0: other states show the face
  run(510ms);
  EXPECT_EQ(pages[0]->m_nBlinkPhase, 1u);
  EXPECT_EQ(fillOf(0), QColor(255, 255, 0));
  EXPECT_TRUE(showsColour(0, QColor(255, 0, 0)));
  EXPECT_EQ(fillOf(1), QColor(255, 255, 0));
}

TEST_F(TabBarTest, BlinkRatesOnTheManualClock) {
  sheet->SetTabBlink(2, 0);
  sheet->SetTabBlink(6, 1);
  sheet->SetTabBlink(8, 2);
  run(500ms);
  EXPECT_EQ(pages[0]->m_nBlinkPhase, 0u);  // not yet more than 500 ms
  run(10ms);
  EXPECT_EQ(pages[0]->m_nBlinkPhase, 1u);
  EXPECT_EQ(pages[1]->m_nBlinkPhase, 2u);  // the 250 ms tick at 260 and the 500 ms tick at 510
  EXPECT_EQ(pages[2]->m_nBlinkPhase, 3u);  // 125 ms ticks at 130, 260, 390

  sheet->SetTabBlink(1 + 4, 1);  // bit 1 wins: steady, out of the list, phase reset
  EXPECT_FALSE(bar().IsInBlinkList(pages[1]));
  EXPECT_EQ(pages[1]->m_nBlinkPhase, 0u);
  EXPECT_EQ(pages[1]->m_nBlinkMode, 1u);

  sheet->SetTabBlink(8, 0);  // a new rate keeps the place in the list and the phase
  EXPECT_TRUE(bar().IsInBlinkList(pages[0]));
  EXPECT_EQ(pages[0]->m_nBlinkPhase, 1u);
  EXPECT_EQ(pages[0]->m_nBlinkMode, 8u);
  sheet->SetTabBlink(0, 0);  // none of the low bits: nothing changes
  EXPECT_EQ(pages[0]->m_nBlinkMode, 8u);
  run(1000ms);
  EXPECT_EQ(pages[1]->m_nBlinkPhase, 0u);
  EXPECT_GT(pages[0]->m_nBlinkPhase, 5u);
}

TEST_F(TabBarTest, PressSelectsATabAndBesideTheTabsReselectsTheCurrent) {
  sheet->SetDefaultPage(true, 0, 5000);
  QTest::mouseClick(&bar(), Qt::LeftButton, {}, bar().tabRect(2).center());
  EXPECT_EQ(bar().currentIndex(), 2);
  EXPECT_TRUE(pages[2]->isVisibleTo(sheet.get()));
  EXPECT_TRUE(bar().IsDefaultPageTimerRunning());

  run(3000ms);
  QTest::mouseClick(&bar(), Qt::LeftButton, {}, QPoint(bar().width() - 3, 10));  // beside the tabs
  EXPECT_EQ(bar().currentIndex(), 2);
  run(3000ms);  // restarted by the press: 6 s after the first selection, 3 s after the second
  EXPECT_EQ(bar().currentIndex(), 2);
}

TEST_F(TabBarTest, ArrowsMoveOneTabAndEveryOtherKeyIsSwallowed) {
  bar().SelectTab(0);
  QTest::keyClick(&bar(), Qt::Key_Left);  // first tab: nothing to the left
  EXPECT_EQ(bar().currentIndex(), 0);
  QTest::keyClick(&bar(), Qt::Key_Right);
  QTest::keyClick(&bar(), Qt::Key_Right);
  EXPECT_EQ(bar().currentIndex(), 2);
  QTest::keyClick(&bar(), Qt::Key_Right);  // last tab
  EXPECT_EQ(bar().currentIndex(), 2);
  QTest::keyClick(&bar(), Qt::Key_Home);
  QTest::keyClick(&bar(), Qt::Key_Tab);
  EXPECT_EQ(bar().currentIndex(), 2);

  auto* edit = new QLineEdit(pages[2]);
  QTest::keyClicks(edit, "123");
  QTest::keyClick(edit, Qt::Key_Left);
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_EQ(bar().currentIndex(), 2);
}

TEST_F(TabBarTest, DisabledTabsAreSkippedAndGreyed) {
  bar().setTabEnabled(1, false);
  bar().SelectTab(0);
  QTest::keyClick(&bar(), Qt::Key_Right);
  EXPECT_EQ(bar().currentIndex(), 2);
  EXPECT_EQ(bar().NextEnabledTab(2, true), 0);
  EXPECT_EQ(bar().NextEnabledTab(2, false), -1);
  EXPECT_EQ(bar().PrevEnabledTab(0, true), 2);
  EXPECT_TRUE(showsColour(1, bar().palette().color(QPalette::Disabled, QPalette::Text)));
}

TEST_F(TabBarTest, DefaultPageReturnsOnceAfterItsTime) {
  bar().SelectTab(2);
  sheet->SetDefaultPage(true, 0, 1000);
  run(990ms);
  EXPECT_EQ(bar().currentIndex(), 2);
  run(10ms);
  EXPECT_EQ(bar().currentIndex(), 0);
  EXPECT_TRUE(pages[0]->isVisibleTo(sheet.get()));
  EXPECT_FALSE(bar().IsDefaultPageTimerRunning());
  bar().SelectTab(0);  // the default page itself: the timer stays stopped
  EXPECT_FALSE(bar().IsDefaultPageTimerRunning());
}

TEST_F(TabBarTest, NoDefaultPageReturnWhenItShouldNot) {
  struct Case {
    const char* name;
    bool enable;
    int index;
    int timeMs;
  };
  const Case cases[] = {
      {"disabled", false, 0, 1000}, {"time 0", true, 0, 0}, {"already current", true, 2, 1000}, {"no such page", true, 7, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bar().SelectTab(2);
    sheet->SetDefaultPage(c.enable, c.index, c.timeMs);
    EXPECT_FALSE(bar().IsDefaultPageTimerRunning());
    run(2000ms);
    EXPECT_EQ(bar().currentIndex(), 2);
  }
  EXPECT_EQ(store.getBoolean("S", "DefaultPageEnable", true), true);
  sheet->SetDefaultPage(false, 1, 30000);
  EXPECT_EQ(store.keys("S"), (std::vector<std::string>{"DefaultPageEnable", "DefaultPageIndex", "DefaultPageTime"}));
  EXPECT_FALSE(store.getBoolean("S", "DefaultPageEnable", true));
  EXPECT_EQ(store.getInteger("S", "DefaultPageTime"), 30000);
}

TEST_F(TabBarTest, FirstToggleShowsTheSheet) {
  sheet->ToggleVisible();
  EXPECT_TRUE(sheet->isVisible());
  sheet->ToggleVisible();
  EXPECT_FALSE(sheet->isVisible());
}

}  // namespace
}  // namespace ui
