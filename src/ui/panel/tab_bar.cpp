// ui/panel/tab_bar.cpp - Drawing, selection, blinking and the default-page time-out of the tab strip.
#include "ui/panel/tab_bar.h"

#include "platform/trace.h"
#include "ui/panel/base_page.h"
#include "ui/panel/base_sheet.h"
#include "ui/panel/blink_clock.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/colours.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <optional>

namespace ui {

namespace {

const QColor kTabText(0, 0, 127);
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kGrey(140, 140, 140);

}  // namespace

// The clock calls back into this object, so the destructor has to unsubscribe, and the clock must
// outlive the strip.
TabBar::TabBar(BaseSheet& owner, BlinkClock& clock) : QTabBar(&owner), m_owner(owner), m_clock(clock) {
  setDrawBase(false);
  setExpanding(false);
  setFocusPolicy(Qt::StrongFocus);
  m_subscription = m_clock.subscribe([this](std::uint32_t now, std::uint32_t due) { onTick(now, due); });
}

TabBar::~TabBar() { m_clock.unsubscribe(m_subscription); }

BasePage* TabBar::PageAt(int index) const { return m_owner.pageAt(index); }

bool TabBar::SelectTab(int index) {
  if (index < 0 || index >= count()) return false;
  setCurrentIndex(index);
  // The timer compares the default page with the current index, so it has to be restarted after
  // setCurrentIndex.
  RestartDefaultPageTimer();
  m_owner.showPage(index);
  return true;
}

// Looks to the right of `from` for an enabled tab and returns -1 if there is none. With four tabs,
// `from` 2 and tab 3 disabled, wrapping goes on to tab 0, while no wrapping gives -1. A wrapping
// search stops on coming back to `from`, which must be a real tab index.
int TabBar::NextEnabledTab(int from, bool wrap) const {
  const int tabs = count();
  for (int i = from + 1;; ++i) {
    if (i >= tabs) {
      if (!wrap || tabs == 0) return -1;
      i = 0;
    }
    if (i == from) return -1;
    if (isTabEnabled(i)) return i;
  }
}

int TabBar::PrevEnabledTab(int from, bool wrap) const {
  const int tabs = count();
  for (int i = from - 1;; --i) {
    if (i < 0) {
      if (!wrap || tabs == 0) return -1;
      i = tabs - 1;
    }
    if (i == from) return -1;
    if (isTabEnabled(i)) return i;
  }
}

void TabBar::SetTabBlink(int mode, int index) {
  BasePage* page = PageAt(index);
  if (!page) return;
  const auto bits = static_cast<std::uint32_t>(mode);
  // The steady bit wins over any blink bits. The redraw only schedules a paint, so the mode set at
  // the end of this method is already in place when the tab is drawn.
  if (bits & kBlinkSteady) {
    page->m_nBlinkPhase = 0;
    if (std::erase(m_blinking, page) > 0) RedrawTab(page);
  } else if ((bits & kBlinkBits) && !IsInBlinkList(page)) {
    // The phase is reset only for a page that was not blinking yet, so repeating the call does not
    // disturb a running blink.
    page->m_nBlinkPhase = 0;
    m_blinking.push_back(page);
  }
  page->m_nBlinkMode = ApplyBlinkMode(page->m_nBlinkMode, bits);
}

void TabBar::SetTabState(int state, int index) {
  BasePage* page = PageAt(index);
  if (!page) return;
  page->m_nTabState = state;
  RedrawTab(page);
}

void TabBar::RedrawTab(BasePage* page) {
  const int index = page ? m_owner.indexOf(page) : -1;
  if (index >= 0) update(tabRect(index));
}

// The list holds plain pointers that AdvanceBlink follows, so a page must be forgotten before it
// is destroyed.
void TabBar::ForgetPage(BasePage* page) { std::erase(m_blinking, page); }

bool TabBar::IsInBlinkList(const BasePage* page) const {
  return std::find(m_blinking.begin(), m_blinking.end(), page) != m_blinking.end();
}

void TabBar::RestartDefaultPageTimer() {
  m_defaultPending = false;
  const DefaultPage& def = m_owner.defaultPage();
  if (!def.enable) return;
  // No wait starts when the default page is already current, does not exist or has a time of zero.
  // Any earlier wait was cancelled above.
  if (def.index != currentIndex() && PageAt(def.index) && def.timeMs != 0) {
    m_defaultPending = true;
    m_defaultStart = m_clock.now();
  }
}

void TabBar::onTick(std::uint32_t now, std::uint32_t dueBits) {
  if (dueBits & kBlink500) AdvanceBlink(kBlink500);
  if (dueBits & kBlink250) AdvanceBlink(kBlink250);
  if (dueBits & kBlink125) AdvanceBlink(kBlink125);
  const DefaultPage& def = m_owner.defaultPage();
  // With a start of 12000 and a time of 5000, the first tick at 17000 or later fires. The time is
  // read on each tick, so a change applies to a wait in progress.
  if (m_defaultPending && now - m_defaultStart >= static_cast<std::uint32_t>(def.timeMs)) {
    CTRACE(5, "Enter - OnDefaultPageTimeout");
    // Cleared before the call, so a new wait started while the owner handles the time-out is not
    // cancelled afterwards.
    m_defaultPending = false;
    m_owner.onDefaultPageTimeout(def.index);
    CTRACE(5, "Exit - OnDefaultPageTimeout");
  }
}

void TabBar::AdvanceBlink(std::uint32_t bit) {
  for (BasePage* page : m_blinking) {
    if (!(page->m_nBlinkMode & bit)) continue;
    // DrawTab looks only at whether the phase is odd, so each step swaps the tab between its two
    // looks.
    ++page->m_nBlinkPhase;
    RedrawTab(page);
  }
}

void TabBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (int i = 0; i < count(); ++i) DrawTab(painter, i, tabRect(i));
}

void TabBar::DrawTab(QPainter& painter, int index, QRect rect) {
  const QPalette& pal = palette();
  const BasePage* page = PageAt(index);
  const bool enabled = isTabEnabled(index);
  const QColor enabledText = enabled ? ButtonTextColour(pal) : ButtonHighlightColour(pal);
  const int state = page ? page->m_nTabState : 1;
  const bool blinking = page && IsBlinking(page->m_nBlinkMode);
  std::optional<QColor> fill;
  QColor text = kTabText;
  // Blinking overrides the tab state: odd phases are yellow with red text, and even phases show
  // green for state 2 and the button face for all others. A steady tab whose state is not listed
  // below gets no fill and keeps the default text colour.
  if (blinking && (page->m_nBlinkPhase & 1)) {
    fill = kYellow;
    text = kRed;
  } else if (blinking) {
    fill = state == 2 ? kGreen : ButtonFaceColour(pal);
    text = state == 2 ? QColor(Qt::black) : enabledText;
  } else if (state == 0) {
    fill = kGrey;
    text = Qt::white;
  } else if (state == 1 || state == 3) {
    fill = ButtonFaceColour(pal);
    text = enabledText;
  } else if (state == 2 || state == 8) {
    fill = kGreen;
    text = enabledText;
  } else if (state == 9) {
    fill = kYellow;
    text = enabledText;
  }

  // The tab's edge: light on the top and left, dark on the right, as a raised tab.
  painter.setPen(pal.color(QPalette::Light));
  painter.drawLine(rect.bottomLeft(), rect.topLeft());
  painter.drawLine(rect.topLeft(), rect.topRight());
  painter.setPen(pal.color(QPalette::Dark));
  painter.drawLine(rect.topRight(), rect.bottomRight());
  // The fill is inset on the left, top and right so that it does not cover the edge lines just
  // drawn.
  const QRect inner = rect.adjusted(1, 1, -1, 0);
  if (fill) painter.fillRect(inner, *fill);

  painter.setFont(index == currentIndex() ? m_owner.boldFont() : m_owner.normalFont());
  const QString name = page ? page->GetPageName() : QString();
  const QRect textRect = inner.translated(0, 2);
  painter.setPen(text);
  painter.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, name);
  // A disabled name is drawn a second time in grey, one pixel up and left of the
  // highlight-coloured copy, which makes it look engraved.
  if (!enabled) {
    painter.setPen(GrayTextColour(pal));
    painter.drawText(textRect.translated(-1, -1), Qt::AlignCenter | Qt::TextWordWrap, name);
  }
}

void TabBar::mousePressEvent(QMouseEvent* event) {
  // A press on a tab selects it; a press beside the tabs selects the current tab again, which restarts
  // the default-page timer. The strip never changes the selection by itself.
  const int hit = tabAt(event->position().toPoint());
  // Without tabs the current index is -1, which SelectTab rejects.
  SelectTab(hit >= 0 ? hit : currentIndex());
  event->accept();
}

void TabBar::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// Qt sends a double click in place of the second press, so it is handled as a press to keep quick
// clicking from losing one.
void TabBar::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TabBar::keyPressEvent(QKeyEvent* event) {
  int target = -1;
  if (event->key() == Qt::Key_Left) target = PrevEnabledTab(currentIndex(), false);
  else if (event->key() == Qt::Key_Right) target = NextEnabledTab(currentIndex(), false);
  // At either end of the strip the search gives -1 and the selection stays where it is.
  if (target >= 0) SelectTab(target);
  event->accept();
}

// QTabBar would change the current tab on a wheel turn, bypassing SelectTab and so the page switch
// and the timer.
void TabBar::wheelEvent(QWheelEvent* event) { event->accept(); }

QSize TabBar::tabSizeHint(int index) const {
  // Measured in the bold font of the selected tab, so selecting a tab does not change its width. A
  // name 60 pixels wide gives a tab of 76.
  const QFontMetrics metrics(m_owner.boldFont());
  const BasePage* page = PageAt(index);
  const int textWidth = page ? metrics.horizontalAdvance(page->GetPageName()) : 0;
  return QSize(std::max(10, textWidth + 16), 30);
}

QSize TabBar::minimumTabSizeHint(int index) const { return tabSizeHint(index); }

}  // namespace ui
