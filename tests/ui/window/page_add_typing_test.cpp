// The add-page dialog of a panel takes the name the operator types, and the page it adds is there after a
// restart.
#include "window_fixture.h"

#include "ui/panel/operator_page.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace ui::testing {
namespace {

// Types a page name into the add-page dialog and looks the page up again in a second window.
// RunAddPageDialog returns only when the dialog closes, so a timer started beforehand does the
// typing while the dialog is up. The first window is then destroyed, so the page found later comes
// from what was stored.
class PageAddTypingTest : public WindowFixture {
protected:
  OperatorSheet& firstPanel() const { return *window->PagePanels().begin()->second; }
};

TEST_F(PageAddTypingTest, APageNamedByTypingIsAddedAndKeptAfterARestart) {
  startWindow();
  bool typed = false;
  QTimer typist;
  typist.setInterval(5);
  QObject::connect(&typist, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    typist.stop();
    auto* name = dialog->findChild<QLineEdit*>();
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QStringLiteral("Smena 2"));
    typed = name->text() == QStringLiteral("Smena 2");
    // Without this reject the dialog would stay open and the test would hang instead of failing.
    if (!typed) {
      dialog->reject();
      return;
    }
    QTest::keyClick(name, Qt::Key_Return);
  });
  typist.start();
  const OperatorPage* added = firstPanel().RunAddPageDialog();
  ASSERT_TRUE(typed) << "the dialog took the typed name";
  ASSERT_NE(added, nullptr);
  // Copied now, because the panel goes away with the window.
  const QString panel = firstPanel().GetSheetName();

  window.reset();
  startWindow();
  EXPECT_NE(window->FindPanelByName(panel)->GetPageByName(QStringLiteral("Smena 2")), nullptr);
}

}  // namespace
}  // namespace ui::testing
