// The dialogs left open over the main window stay over it when a set-up makes the window anew: the window
// system stacks a window over those shown before it, and a dialog names the window it stands over only
// when it is shown.
#include "window_fixture.h"

#include "engine/support/flag_guard.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "ui/dialogs/dlg_advanced_options.h"
#include "ui/dialogs/dlg_dialer.h"
#include "ui/dialogs/page_dialogs.h"
#include "ui/window/terminal_rights.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <vector>

namespace ui::testing {
namespace {

/// The stacking of the application's windows as a window system keeps it: a window shown goes over all
/// others, a hidden one leaves the stack.
class WindowStack final : public QObject {
public:
  /// Starts from the windows shown so far, bottom first.
  explicit WindowStack(std::vector<QWidget*> shown) : m_stack(std::move(shown)) { qApp->installEventFilter(this); }
  ~WindowStack() override { qApp->removeEventFilter(this); }

  /// Whether `upper` stands over `lower`; false when either is not shown.
  bool isOver(const QWidget* upper, const QWidget* lower) const {
    const auto top = std::find(m_stack.begin(), m_stack.end(), upper);
    const auto bottom = std::find(m_stack.begin(), m_stack.end(), lower);
    return top != m_stack.end() && bottom != m_stack.end() && top > bottom;
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || !widget->isWindow()) return false;
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) std::erase(m_stack, widget);
    if (event->type() == QEvent::Show) m_stack.push_back(widget);
    return false;
  }

private:
  std::vector<QWidget*> m_stack;  // bottom first
};

class DialogsOverWindowTest : public WindowFixture {};

// Taking the right to configure away makes the window anew to stay on top; the advanced options and the
// dialer that stood open are over it afterwards, so one press of their key closes them.
TEST_F(DialogsOverWindowTest, DialogsOpenAtASetUpStayOverTheWindowMadeAnew) {
  engine::test::FlagGuard setup{foundation::g_SetupMode, 0};
  engine::test::FlagGuard configRight{g_bTerminalConfigEnable, 1};
  startWindow();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  CDlgBase& options = window->Dialogs().AdvancedOptions();
  CDlgBase& dialer = window->Dialogs().Dialer();
  options.Show(true);
  dialer.Show(true);
  WindowStack stack({window.get(), &options, &dialer});

  store.setBoolean("Parameters", "Terminal Config Enable", false);
  window->DialogQueue().Post(foundation::WEB_SERVICE_INITIALISE);
  window->ProcessQueuedMessages();
  ASSERT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "the window was made anew";
  ASSERT_TRUE(window->isVisible());

  for (CDlgBase* dialog : {&options, &dialer}) {
    SCOPED_TRACE(dialog->windowTitle().toStdString());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_TRUE(stack.isOver(dialog, window.get()));
  }
  options.ToggleVisible();
  EXPECT_FALSE(options.isVisible()) << "one press closes the dialog";
}

}  // namespace
}  // namespace ui::testing
