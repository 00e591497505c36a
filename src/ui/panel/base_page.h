// ui/panel/base_page.h - One tab of a sheet: its name, its button count and the three values its tab is
// drawn from.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

namespace ui {

class BasePage : public QWidget {
public:
  explicit BasePage(QString name, QWidget* parent = nullptr);

  /// The tab's caption and the page part of its stored section; empty for the unnamed page.
  const QString& GetPageName() const { return m_name; }
  int GetButtonCount() const { return m_buttonCount; }

  /// Display state of the tab (1 at first): selects its colours.
  int m_nTabState = 1;
  /// Blink mode of the tab (blink_mode.h), steady at first.
  std::uint32_t m_nBlinkMode = 1;
  /// Phase changes since the tab began to blink; odd is the highlighted phase.
  std::uint32_t m_nBlinkPhase = 0;

protected:
  int m_buttonCount = 0;

private:
  QString m_name;
};

}  // namespace ui
