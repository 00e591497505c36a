/*
 * Loads one Russian catalogue into a translator parented to the application; failure leaves Qt's
 * texts English.
 */
#include "ui/window/qt_language.h"

#include "platform/trace.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ui {

bool InstallQtLanguage(QCoreApplication& application) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* translator = new QTranslator(&application);
  // Names are tried from specific to general, so qtbase_ru.qm serves ru_RU; installing needs a
  // successful load.
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                        folder) ||
      !QCoreApplication::installTranslator(translator)) {
    CTRACE(2, "Qt's own texts stay English: no Russian translation \"qtbase_ru\" in {}", folder.toStdString());
    // Otherwise the parent would keep the unused translator until the application is destroyed.
    delete translator;
    return false;
  }
  return true;
}

}  // namespace ui
