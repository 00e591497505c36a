// ui/panel/tab_bar.h - The owner-drawn tab strip of a sheet: tab colours by the page's display state and
// blink phase, selection only by a press on a tab or the left and right arrow keys, and the return to
// the panel's default page after its time-out.
//
// Blinking and the default-page time-out both run on the shared blink clock. User-interface thread only.
#pragma once

#include <QTabBar>

#include <cstdint>
#include <vector>

namespace ui {

class BaseSheet;
class BasePage;
class BlinkClock;

class TabBar final : public QTabBar {
public:
  TabBar(BaseSheet& owner, BlinkClock& clock);
  ~TabBar() override;

  /// Makes `index` the current tab, restarts the default-page timer and shows its page. Also for the
  /// tab that is already current.
  bool SelectTab(int index);
  /// The next (previous) enabled tab after `from`, going round when `wrap`; -1 when there is none.
  int NextEnabledTab(int from, bool wrap) const;
  int PrevEnabledTab(int from, bool wrap) const;
  BasePage* PageAt(int index) const;

  /// Sets the blink mode of the page at `index`: a steady mode takes it out of the blinking list, a
  /// blinking one puts it in (each with its phase reset); a page keeps its place when its rate changes.
  void SetTabBlink(int mode, int index);
  void SetTabState(int state, int index);
  void RedrawTab(BasePage* page);
  /// Forgets a page that is about to go.
  void ForgetPage(BasePage* page);
  bool IsInBlinkList(const BasePage* page) const;

  /// Runs the default-page time-out from now when the default page is enabled, is not the current tab,
  /// exists and has a time; otherwise leaves it stopped.
  void RestartDefaultPageTimer();
  void StopDefaultPageTimer() { m_defaultPending = false; }
  bool IsDefaultPageTimerRunning() const { return m_defaultPending; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  QSize tabSizeHint(int index) const override;
  QSize minimumTabSizeHint(int index) const override;

private:
  void onTick(std::uint32_t now, std::uint32_t dueBits);
  void AdvanceBlink(std::uint32_t bit);
  void DrawTab(QPainter& painter, int index, QRect rect);

  BaseSheet& m_owner;
  BlinkClock& m_clock;
  int m_subscription = 0;
  std::vector<BasePage*> m_blinking;   // pages whose tabs blink, in the order they began
  bool m_defaultPending = false;
  std::uint32_t m_defaultStart = 0;
};

}  // namespace ui
