// A picture of the started main window on a real X screen: the three default panels, each with a button.
// It needs an X display (ctest runs it under xvfb-run); offscreen it is skipped.
#include "window_fixture.h"

#include "ui/panel/operator_page.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTest>

namespace ui::testing {
namespace {

TEST_F(WindowFixture, ScreenshotShowsTheThreePanels) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X display; the ctest ui_window_screenshot runs this under xvfb-run";
  CCorvaneDlg& w = startWindow();
  int n = 0;
  for (const auto& [id, sheet] : w.PagePanels()) {
    auto record = buttonRecord(n == 0 ? "Дежурный" : n == 1 ? "Связь" : "Р/С 1", std::to_string(100 + n).c_str());
    record.column = 1;
    record.row = 1;
    ASSERT_TRUE(sheet->AddAndSaveButton(record, static_cast<OperatorPage*>(sheet->pageAt(0))));
    ++n;
  }
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::qWait(200);  // lets the X server finish drawing before the grab

  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QStringLiteral(CORVANE_SCREENSHOT_DIR "/main_window.png")));
  ASSERT_EQ(w.PagePanels().size(), 3u);
  for (const auto& [id, sheet] : w.PagePanels()) {
    SCOPED_TRACE(sheet->GetSheetName().toStdString());
    ASSERT_TRUE(sheet->isVisible());
    const QRect area(sheet->mapToGlobal(QPoint(0, 0)), sheet->size());
    QSet<QRgb> colours;
    for (int y = area.top(); y < area.bottom(); y += 3)
      for (int x = area.left(); x < area.right(); x += 3) colours.insert(shot.pixel(x, y));
    EXPECT_GE(colours.size(), 3) << "the panel shows its tab and its button";
  }
}

}  // namespace
}  // namespace ui::testing
