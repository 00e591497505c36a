/*
 * Brackets each blocking menu, prompt and dialog with a Scope that raises a shared open count and
 * lowers it again on return. The Counting classes forward to an inner object they do not own, so
 * that object and the counter must outlive them. Scopes may nest, and the callback runs when the
 * outermost one ends.
 */
#include "ui/panel/nested_loops.h"

#include <QMenu>

namespace ui {

NestedLoops::Scope::Scope(NestedLoops* loops) : m_loops(loops) {
  if (m_loops != nullptr) ++m_loops->m_open;
}

NestedLoops::Scope::~Scope() {
  // With two scopes open, the inner one lowers the count to 1 and stops here; the outer one
  // reaches 0 and goes on.
  if (m_loops == nullptr || --m_loops->m_open > 0) return;
  // Calling an empty std::function would throw, so a counter with no callback set is skipped.
  if (m_loops->m_allClosed) m_loops->m_allClosed();
}

QAction* RunMenu(QMenu& menu, const QPoint& at, NestedLoops* loops) {
  const NestedLoops::Scope scope(loops);
  return menu.exec(at);
}

bool CountingPrompts::askYesNo(QWidget* parent, const QString& question) {
  const NestedLoops::Scope scope(&m_loops);
  return m_inner.askYesNo(parent, question);
}

void CountingPrompts::showMessage(QWidget* parent, const QString& text) {
  const NestedLoops::Scope scope(&m_loops);
  m_inner.showMessage(parent, text);
}

std::optional<QColor> CountingPrompts::chooseColour(QWidget* parent, const QColor& initial) {
  const NestedLoops::Scope scope(&m_loops);
  return m_inner.chooseColour(parent, initial);
}

std::optional<QFont> CountingPrompts::chooseFont(QWidget* parent, const QFont& initial) {
  const NestedLoops::Scope scope(&m_loops);
  return m_inner.chooseFont(parent, initial);
}

std::optional<PageSpec> CountingPanelDialogs::runAddPage(QWidget* parent) {
  const NestedLoops::Scope scope(&m_loops);
  return m_inner.runAddPage(parent);
}

std::optional<PageProperties> CountingPanelDialogs::runPageProperties(QWidget* parent, const PageProperties& current) {
  const NestedLoops::Scope scope(&m_loops);
  return m_inner.runPageProperties(parent, current);
}

std::optional<PanelProperties> CountingPanelDialogs::runPanelProperties(QWidget* parent,
                                                                        const PanelProperties& current) {
  const NestedLoops::Scope scope(&m_loops);
  return m_inner.runPanelProperties(parent, current);
}

}  // namespace ui
