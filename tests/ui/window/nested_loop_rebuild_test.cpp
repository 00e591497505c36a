// A rebuild of the panels delivered while a panel's menu, question, chooser or dialog runs its own event loop:
// the real Qt loops are opened, the rebuild is handed to the event hub from inside the loop, and the loop is
// closed. The rebuild waits for the loop's opener to return (the address sanitizer build checks that nothing
// was used after its deletion) and runs at once after it.
#include "window_fixture.h"

#include "foundation/message_codes.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/prop_sheet.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <initializer_list>

namespace ui::testing {
namespace {

class NestedLoopRebuildTest : public WindowFixture {
protected:
  NestedLoopRebuildTest() {
    MainWindowEnvironment env = environment(firstStart);
    env.prompts = nullptr;  // Qt's own message boxes and choosers
    makeWindow(std::move(env));
    EXPECT_TRUE(window->OnInitDialog());
  }

  OperatorSheet& firstPanel() const { return *window->PagePanels().begin()->second; }
  OperatorPage& firstPage() const { return *static_cast<OperatorPage*>(firstPanel().pageAt(0)); }
  CallButton& peerButton() const { return *window->Button_FindByCaption("Пульт 2", nullptr, nullptr); }

  /// Opens the loop with `open`; from inside it the records `codes` go through the event hub and the loop is
  /// closed. The panel must still be the same when the loop closes, and built anew once the opener returned.
  void rebuildInside(std::initializer_list<std::uint32_t> codes, const std::function<void()>& open) {
    const std::uint32_t before = firstPanel().GetSheetId();
    bool delivered = false;
    QTimer inside;
    inside.setInterval(5);
    QObject::connect(&inside, &QTimer::timeout, [&] {
      QWidget* popup = QApplication::activePopupWidget();
      auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (popup == nullptr && modal == nullptr) return;
      inside.stop();
      for (const std::uint32_t code : codes) window->DialogQueue().Post(code);
      window->ProcessQueuedMessages();
      delivered = true;
      EXPECT_EQ(firstPanel().GetSheetId(), before) << "the rebuild waits while the loop is open";
      if (popup != nullptr)
        popup->close();
      else
        modal->reject();
    });
    inside.start();
    open();
    ASSERT_TRUE(delivered) << "the loop opened";
    EXPECT_FALSE(window->OpenLoops().AnyOpen());
    QCoreApplication::sendPostedEvents();
    EXPECT_NE(firstPanel().GetSheetId(), before) << "the rebuild ran once the loop's opener returned";
  }

  static void rightRelease(QWidget& widget) {
    const QPoint at(5, 5);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
  }

  platform::ConfigStore firstStart{FIRST_START_INI};
};

TEST_F(NestedLoopRebuildTest, ARebuildInsideAPanelsLoopWaitsUntilTheLoopsOpenerReturned) {
  const std::pair<const char*, std::function<void()>> loops[] = {
      {"the page's question box", [this] { firstPanel().DeletePage(firstPage().GetPageId()); }},
      {"the button's question box", [this] { window->Button_Delete(peerButton().buttonId); }},
      {"the add-page dialog", [this] { firstPanel().RunAddPageDialog(); }},
      {"the page properties dialog", [this] { firstPanel().RunPageMenuCommand(kPageProperties); }},
      {"the panel properties dialog", [this] { firstPanel().RunPageMenuCommand(kPanelProperties); }},
      {"the panel menu", [this] { rightRelease(firstPanel()); }},
      {"the page menu", [this] { rightRelease(firstPage()); }},
      {"the button menu", [this] { rightRelease(peerButton()); }},
      {"the button's font dialog", [this] { peerButton().RunMenuCommand(kButtonFont); }},
      {"the button's colour dialog", [this] { peerButton().RunMenuCommand(kButtonColour); }},
      {"the page editor's menu",
       [this] {
         CPropSheet* editor = window->OpenPanelEditor();
         ASSERT_NE(editor, nullptr);
         emit editor->PagesPage().List().customContextMenuRequested(QPoint(5, 5));
       }},
      {"the page editor's add-page dialog",
       [this] {
         CPropSheet* editor = window->OpenPanelEditor();
         ASSERT_NE(editor, nullptr);
         editor->PagesPage().OnAddPage();
       }},
  };
  for (const std::uint32_t code : {foundation::GUI_PAGES_RELOAD, foundation::WEB_SERVICE_INITIALISE})
    for (const auto& [name, open] : loops) {
      SCOPED_TRACE(std::string(name) + (code == foundation::GUI_PAGES_RELOAD ? ", pages reload" : ", set-up"));
      rebuildInside({code}, open);
    }
}

// The page menu closes and, before the event loop's turn, its opener runs the chosen command's dialog: the
// rebuild held back in the menu does not run inside that dialog's loop when its turn comes, but once the
// dialog's opener has returned.
TEST_F(NestedLoopRebuildTest, ARebuildHeldInAMenuWaitsThroughTheDialogTheMenusCommandOpens) {
  const std::uint32_t before = firstPanel().GetSheetId();
  bool chosen = false;
  bool insideTheDialog = false;
  QTimer inside;
  inside.setInterval(5);
  QObject::connect(&inside, &QTimer::timeout, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu != nullptr && !chosen) {
      window->DialogQueue().Post(foundation::GUI_PAGES_RELOAD);
      window->ProcessQueuedMessages();
      for (QAction* action : menu->actions())
        if (action->data().toInt() == kPageProperties) menu->setActiveAction(action);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(menu, &enter);
      chosen = true;
      return;
    }
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    inside.stop();
    insideTheDialog = true;
    QCoreApplication::sendPostedEvents();  // the held rebuild's turn
    EXPECT_EQ(firstPanel().GetSheetId(), before) << "the rebuild waits while the dialog is open";
    dialog->reject();
  });
  inside.start();
  rightRelease(firstPage());
  ASSERT_TRUE(chosen) << "the page menu opened";
  ASSERT_TRUE(insideTheDialog) << "the page properties dialog opened";
  EXPECT_FALSE(window->OpenLoops().AnyOpen());
  QCoreApplication::sendPostedEvents();
  EXPECT_NE(firstPanel().GetSheetId(), before) << "the rebuild ran once the dialog's opener returned";
}

// A set-up and then a reload asked for inside one loop: the set-up, which loads the pages too, runs once the
// loop's opener returned; the reload asked for after it does not take its place.
TEST_F(NestedLoopRebuildTest, AReloadAskedAfterASetUpInsideALoopLeavesTheSetUpToRun) {
  firstStart.setBoolean("RunTime", "TerminalInitialize", true);  // a set-up writes it back, a reload does not
  rebuildInside({foundation::WEB_SERVICE_INITIALISE, foundation::GUI_PAGES_RELOAD},
                [this] { firstPanel().RunPageMenuCommand(kPageProperties); });
  EXPECT_FALSE(firstStart.getBoolean("RunTime", "TerminalInitialize", true)) << "the set-up ran";
}

}  // namespace
}  // namespace ui::testing
