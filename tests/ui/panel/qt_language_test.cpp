// Qt's own message boxes and choosers speak the terminal's language once its translation is installed.
#include "support/qt_app.h"
#include "ui/panel/ui_prompts.h"
#include "ui/window/qt_language.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFontDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

namespace ui::testing {
namespace {

// Opens real Qt dialogs through QtUiPrompts with the translation installed and reads the captions
// they show. Each test gives whileOpen two functions: one that opens a modal box and blocks, and
// one that examines the box from inside its event loop. SetUp installs the translation and
// TearDown takes it out again, so it lasts for one test.
class QtLanguageTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(InstallQtLanguage(app)) << "Qt's Russian translation (qt6-translations-l10n) is missing";
    owner.setWindowTitle(QStringLiteral("Терминал связи"));
  }
  // Other tests of this binary meet Qt's texts untranslated.
  void TearDown() override {
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }

  /// Runs `open`, which shows a modal box, and hands the box, drawn, to `look` before closing it.
  static void whileOpen(const std::function<void()>& open, const std::function<void(QDialog&)>& look) {
    bool seen = false;
    // The timer cannot fire until an event loop runs, which happens inside open(). Capturing by
    // reference is fine because open() returns only after the box has closed.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // A failed ASSERT leaves this lambda only, so seen stays false and the check after open() is
      // not reached as a success.
      ASSERT_NE(box, nullptr);
      EXPECT_FALSE(box->grab().toImage().isNull());
      look(*box);
      seen = true;
      // Rejecting ends the modal loop and gives the caller the refusal the tests expect: false for
      // a question, no value for a font.
      box->reject();
    });
    open();
    EXPECT_TRUE(seen);
  }

  static QStringList buttonTexts(const QDialog& box) {
    QStringList texts;
    // Hidden buttons are left out, and the mnemonic mark is removed, so "&Да" is compared as "Да".
    for (const QAbstractButton* button : box.findChildren<QAbstractButton*>())
      if (button->isVisible()) texts << button->text().remove(QLatin1Char('&'));
    return texts;
  }

  QApplication& app = testsupport::qtApp();  // first: the widgets below need it
  QWidget owner;
  QtUiPrompts prompts;
};

TEST_F(QtLanguageTest, QuestionBoxAnswersYesOrNoInRussianUnderItsWindowsTitle) {
  whileOpen([&] { EXPECT_FALSE(prompts.askYesNo(&owner, QStringLiteral("Удалить страницу?"))); },
            [](QDialog& box) {
              EXPECT_EQ(box.windowTitle(), QStringLiteral("Терминал связи"));
              const QStringList texts = buttonTexts(box);
              EXPECT_TRUE(texts.contains(QStringLiteral("Да"))) << texts.join(u'|').toStdString();
              EXPECT_TRUE(texts.contains(QStringLiteral("Нет"))) << texts.join(u'|').toStdString();
            });
}

TEST_F(QtLanguageTest, FontChooserShowsRussianButtonsAndFields) {
  whileOpen([&] { EXPECT_FALSE(prompts.chooseFont(&owner, QFont()).has_value()); },
            [](QDialog& box) {
              ASSERT_NE(qobject_cast<QFontDialog*>(&box), nullptr);
              const QStringList texts = buttonTexts(box);
              EXPECT_TRUE(texts.contains(QStringLiteral("Отмена"))) << texts.join(u'|').toStdString();
              EXPECT_FALSE(texts.contains(QStringLiteral("Cancel")));
              QStringList labels;
              // Unlike buttonTexts, this takes hidden labels too.
              for (const QLabel* label : box.findChildren<QLabel*>()) labels << label->text().remove(QLatin1Char('&'));
              EXPECT_TRUE(labels.contains(QStringLiteral("Шрифт"))) << labels.join(u'|').toStdString();
            });
}

}  // namespace
}  // namespace ui::testing
