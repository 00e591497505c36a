// What the operator sees of the started window: the first start's panels with named tabs, the command
// column's labels whole and the general-answer and release keys; right clicks that open the page and button
// menus; and blinking that runs by itself.
#include "window_fixture.h"

#include "engine/support/flag_guard.h"
#include "support/wait_until.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/tab_bar.h"
#include "ui/window/command_label.h"
#include "ui/window/label_check.h"
#include "ui/window/terminal_rights.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

#include <gmock/gmock.h>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class WindowLookTest : public WindowFixture {
protected:
  /// Starts the window on the settings scripts/run writes on a first start, and shows it.
  CCorvaneDlg& startFirstStart() {
    makeWindow(environment(firstStart));
    EXPECT_TRUE(window->OnInitDialog());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *window;
  }
  /// The titles of the menus that a right click at `point` on `widget` opens, each closed again. The press
  /// is followed by the context-menu request that an X screen makes of it, before the release.
  static QStringList MenusOfRightClick(QWidget& widget, QPoint point) {
    QStringList titles;
    // A menu runs its own loop: it is read and closed from inside that loop.
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&titles] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        titles << menu->title();
        menu->close();
      }
    });
    closer.start();
    QTest::mousePress(&widget, Qt::RightButton, {}, point);
    QContextMenuEvent request(QContextMenuEvent::Mouse, point, widget.mapToGlobal(point));
    QApplication::sendEvent(&widget, &request);
    QTest::mouseRelease(&widget, Qt::RightButton, {}, point);
    QTest::qWait(200);
    return titles;
  }

  platform::ConfigStore firstStart{FIRST_START_INI};
};

TEST_F(WindowLookTest, FirstStartShowsNamedTabsWholeLabelsAndTheCommandKeys) {
  CCorvaneDlg& w = startFirstStart();
  std::vector<std::string> tabs;
  for (const auto& [id, sheet] : w.PagePanels())
    for (int i = 0; i < sheet->pageCount(); ++i) tabs.push_back(sheet->pageAt(i)->GetPageName().toStdString());
  EXPECT_THAT(tabs, ElementsAre("Пульты", "Функции", "Радиостанции"));
  EXPECT_THAT(CutLabels(w), IsEmpty());
  // The first panel holds the general-answer and release keys and stays clear of the command column.
  ASSERT_EQ(w.Button_GetListByFunction(3).size(), 1u);
  ASSERT_EQ(w.Button_GetListByFunction(4).size(), 1u);
  for (const auto& [id, sheet] : w.PagePanels())
    EXPECT_LT(sheet->geometry().right(), w.CommandButton(1001)->geometry().left()) << sheet->GetSheetName().toStdString();
  EXPECT_EQ(w.CommandButton(1204)->text().simplified(), QStringLiteral("Дополн."));
  // A stored button keeps its size: the page has its size before the button is placed on it.
  const CallButton* peer = w.Button_FindByCaption("Пульт 2", nullptr, nullptr);
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->size(), QSize(60, 50));
}

TEST_F(WindowLookTest, CommandLabelsAreWrappedOrShrunkUntilTheyFit) {
  QPushButton button;
  button.resize(60, 52);
  for (const char* text : {"ИНИТ", "Опер. связь", "Разг приб", "Микрофон", "Дополн."}) {
    SCOPED_TRACE(text);
    button.setFont(QApplication::font());
    FitCommandLabel(button, QString::fromUtf8(text));
    EXPECT_TRUE(LabelFits(button));
    EXPECT_EQ(button.text().simplified(), QString::fromUtf8(text));
  }
  button.setFont(QApplication::font());
  button.setText(QStringLiteral("Переадресация вызова"));
  EXPECT_FALSE(LabelFits(button)) << "an unwrapped long label is found cut";
}

TEST_F(WindowLookTest, RightClicksOpenThePageAndButtonMenusAndTheAboutEntryOnlyBesideThePanels) {
  CCorvaneDlg& w = startFirstStart();
  CallButton* button = w.Button_FindByCaption("Пульт 2", nullptr, nullptr);
  ASSERT_NE(button, nullptr);
  auto* page = static_cast<QWidget*>(button->parentWidget());
  EXPECT_EQ(MenusOfRightClick(*page, QPoint(page->width() - 5, page->height() - 5)), QStringList{"Меню страницы"});
  EXPECT_EQ(MenusOfRightClick(*button, button->rect().center()), QStringList{"Меню кнопки"});
  QPoint beside(w.width() - 80, w.height() - 2);
  while (w.childAt(beside) != nullptr && beside.x() > 0) beside.rx() -= 10;
  ASSERT_EQ(w.childAt(beside), nullptr) << "the window shows some background";
  EXPECT_EQ(MenusOfRightClick(w, beside), QStringList{QString()}) << "the About menu, which has no title";
}

TEST_F(WindowLookTest, TheBackgroundMenuOpensThePageEditorOnlyForAnOperatorWithTheConfigurationRight) {
  CCorvaneDlg& w = startFirstStart();
  QPoint beside(w.width() - 80, w.height() - 2);
  while (w.childAt(beside) != nullptr && beside.x() > 0) beside.rx() -= 10;
  ASSERT_EQ(w.childAt(beside), nullptr) << "the window shows some background";
  for (const int right : {0, 1}) {
    SCOPED_TRACE(right);
    engine::test::FlagGuard keepRight(g_bTerminalConfigEnable, right);
    std::optional<bool> offered;
    // The menu runs its own loop: its entry is read, and chosen when it may be, from inside that loop.
    QTimer chooser;
    chooser.setInterval(10);
    QObject::connect(&chooser, &QTimer::timeout, [&offered] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Настройки панели оперативной связи...")) {
          offered = action->isEnabled();
          if (action->isEnabled()) {
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
          }
        }
      menu->close();
    });
    chooser.start();
    QContextMenuEvent request(QContextMenuEvent::Mouse, beside, w.mapToGlobal(beside));
    QApplication::sendEvent(&w, &request);
    ASSERT_TRUE(offered.has_value()) << "the menu holds the page editor's entry";
    EXPECT_EQ(*offered, right != 0);
    EXPECT_EQ(w.PanelEditor() != nullptr, right != 0);
  }
}

TEST_F(WindowLookTest, ARingingButtonBlinksWithoutAnyoneTickingTheClock) {
  CCorvaneDlg& w = startFirstStart();
  CallButton* button = w.Button_FindByCaption("Пульт 2", nullptr, nullptr);
  ASSERT_NE(button, nullptr);
  button->SetState(4);
  w.Button_SetBlinkMode(button->buttonId, 4);
  // The 250 ms rate changes the phase four times a second; the face follows.
  const QImage first = button->grab().toImage();
  const std::uint32_t phase = button->blinkPhase;
  QImage other;
  EXPECT_TRUE(testsupport::waitUntil(
      [&] {
        QCoreApplication::processEvents();
        if (button->blinkPhase == phase) return false;
        other = button->grab().toImage();
        return other != first;
      },
      std::chrono::seconds(3)));
}

}  // namespace
}  // namespace ui::testing
