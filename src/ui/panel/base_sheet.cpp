// ui/panel/base_sheet.cpp - The common part of every tabbed panel.
#include "ui/panel/base_sheet.h"

#include "ui/panel/base_page.h"
#include "ui/panel/log_font.h"
#include "ui/panel/tab_bar.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QStackedWidget>

#include <algorithm>

namespace ui {

namespace {

constexpr int kTabHeight = 30;

}  // namespace

BaseSheet::BaseSheet(QString sheetName, platform::ConfigStore& store, BlinkClock& clock, QWidget* parent)
    : QWidget(parent),
      m_sheetName(std::move(sheetName)),
      m_store(store),
      m_boldFont(FontFromLogFont(MakeLogFont(16, 7, 700))),
      m_normalFont(FontFromLogFont(MakeLogFont(16, 7, 400))),
      m_tabBar(new TabBar(*this, clock)),
      m_stack(new QStackedWidget(this)) {
  m_tabBar->setFont(m_normalFont);
  // The pages stand in a raised frame under the tabs, so that the panel's extent shows on the window.
  m_stack->setFrameStyle(QFrame::Panel | QFrame::Raised);
  m_stack->setLineWidth(1);
  watchKeys(this);
}

BaseSheet::~BaseSheet() = default;

int BaseSheet::addPage(BasePage* page) {
  m_pages.push_back(page);
  m_stack->addWidget(page);
  page->setGeometry(m_stack->contentsRect());
  return m_tabBar->addTab(page->GetPageName());
}

void BaseSheet::removePage(BasePage* page) {
  const int index = indexOf(page);
  if (index < 0) return;
  m_tabBar->ForgetPage(page);
  m_pages.erase(m_pages.begin() + index);
  m_tabBar->removeTab(index);
  m_stack->removeWidget(page);
  delete page;
}

BasePage* BaseSheet::pageAt(int index) const {
  return index >= 0 && index < pageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

int BaseSheet::indexOf(const BasePage* page) const {
  const auto it = std::find(m_pages.begin(), m_pages.end(), page);
  return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

int BaseSheet::currentIndex() const { return m_tabBar->currentIndex(); }

void BaseSheet::SetDefaultPage(bool enable, int index, int timeMs) {
  m_defaultPage = {enable, index, timeMs};
  PanelStore(m_store, m_sheetName.toStdString()).writeDefaultPage(enable, index, timeMs);
  m_tabBar->RestartDefaultPageTimer();
}

void BaseSheet::SetTabBlink(int mode, int index) { m_tabBar->SetTabBlink(mode, index); }

void BaseSheet::SetTabState(int state, int index) { m_tabBar->SetTabState(state, index); }

void BaseSheet::RedrawPageTab(BasePage* page) { m_tabBar->RedrawTab(page); }

void BaseSheet::ToggleVisible() {
  m_visible = !m_visible;
  setVisible(m_visible);
}

void BaseSheet::setTabArea(const QRect& area) {
  m_tabArea = area;
  layoutArea();
}

void BaseSheet::showPage(int index) {
  if (BasePage* page = pageAt(index)) m_stack->setCurrentWidget(page);
}

void BaseSheet::onDefaultPageTimeout(int index) { m_tabBar->SelectTab(index); }

void BaseSheet::resizeEvent(QResizeEvent*) { layoutArea(); }

void BaseSheet::layoutArea() {
  const QRect area = m_tabArea.isValid() ? m_tabArea : rect();
  m_tabBar->setGeometry(area.left(), area.top(), area.width(), kTabHeight);
  m_stack->setGeometry(area.left(), area.top() + kTabHeight, area.width(), std::max(0, area.height() - kTabHeight));
  // Every page gets the client size now, shown or not: buttons are placed and clipped against it.
  for (BasePage* page : m_pages) page->setGeometry(m_stack->contentsRect());
}

void BaseSheet::watchKeys(QObject* object) {
  object->installEventFilter(this);
  for (QObject* child : object->children()) watchKeys(child);
}

bool BaseSheet::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
      watchKeys(static_cast<QChildEvent*>(event)->child());
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
      // A dialog or message box the panel opens is a window of its own: what is typed there is its own.
      if (const auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget->window() != window())
        return false;
      // The panel is worked with the pointer alone: only the strip's arrows get through.
      const int key = static_cast<QKeyEvent*>(event)->key();
      const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right;
      return !(watched == m_tabBar && event->type() == QEvent::KeyPress && arrow);
    }
    default:
      return QWidget::eventFilter(watched, event);
  }
}

}  // namespace ui
