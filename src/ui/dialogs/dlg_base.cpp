/*
 * Gives page dialogs their shared life: create once, show over the main window, hide and save.
 * Showing, moving and resizing end in a position that is clamped to the main window, remembered as
 * the last good one and stored. The m_placing flag separates the dialog's own moves from the
 * operator's, and m_bInitialised holds back storing until Create has built the controls. The
 * time-out, the OK and the Cancel paths all hide through hideAndSave and clear m_bVisible, on
 * which ToggleVisible relies.
 */
#include "ui/dialogs/dlg_base.h"

#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "platform/trace.h"
#include "ui/panel/settings_save.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>

#include <fmt/format.h>

#include <algorithm>

namespace ui {

namespace {

/// The window rectangle of a widget in screen coordinates, right and bottom just outside.
WinRect screenRect(const QWidget& widget) {
  // QRect::right() is left + width - 1, so the exclusive edge is summed from the width instead.
  const QRect r = widget.frameGeometry();
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

CDlgBase::CDlgBase(QWidget* mainWindow, DialogServices services, int idd, const QString& caption)
    : QDialog(mainWindow, Qt::Tool),
      m_services(std::move(services)),
      m_Config(m_services.store),
      m_pMainDlg(mainWindow),
      m_nIDD(idd),
      m_position(m_services.store, idd),
      m_showMessage([this](const QString& text) { QMessageBox::information(this, windowTitle(), text); }),
      m_VisibleTimer(m_services.store, m_services.timers, [this] {
        // The timer thread hands the time-out to the window's thread; it is dropped with the dialog.
        QMetaObject::invokeMethod(this, [this] { OnVisibleTimeOut(); }, Qt::QueuedConnection);
      }) {
  setModal(false);
  setWindowTitle(caption);
  // The face of the original's large and small fonts: 30 pixels for big displays, 8 points for lists.
  m_LargeFont = QFont(QStringLiteral("MS Sans Serif"));
  m_LargeFont.setPixelSize(30);
  m_SmallFont = QFont(QStringLiteral("MS Sans Serif"));
  m_SmallFont.setPointSize(8);
}

CDlgBase::~CDlgBase() = default;

void CDlgBase::Create() {
  // The mask brings the setting into 0 to 255, the range that SetTransparency divides by; 255 is
  // opaque.
  SetTransparency(m_Config.getInteger("EndPointParameters", "TransparencyWindow", 255) & 0xFF);
  InitControls();
  // Must precede the restore, which does nothing while the flag is false. Set any earlier, a move
  // or resize while the controls are built could overwrite the stored position.
  m_bInitialised = true;
  RestoreWindowPosition();
}

void CDlgBase::Show(bool show) {
  if (show)
    showOverMainWindow();
  else
    hideAndSave();
  m_bVisible = show;
}

void CDlgBase::ToggleVisible() {
  // The choice rests on this flag and not on the widget's own visibility, so code that hides the
  // dialog has to clear it, or the next toggle would hide a hidden window.
  if (m_bVisible)
    hideAndSave();
  else
    showOverMainWindow();
  m_bVisible = !m_bVisible;
}

void CDlgBase::showOverMainWindow() {
  // Comes before the placing because new contents may change the size that the placing reads.
  BeforeShowing();
  if (m_pMainDlg != nullptr) {
    // The main window may have moved since the dialog was last shown: it opens over it again, and that
    // place is the one stored. A dialog placed nowhere yet opens in the middle of it.
    const QRect frame = frameGeometry();
    const WindowPos current{frame.x(), frame.y(), frame.width(), frame.height()};
    const WinRect main = screenRect(*m_pMainDlg);
    const WindowPos placed = testAttribute(Qt::WA_Moved) ? PlaceOverMainWindow(current, main)
                                                         : CentreOverMainWindow(current, main);
    placeAt(placed.x, placed.y, placed.cx, placed.cy, false);
  }
  QDialog::show();
  // The first show gives the window its frame: the place stored is the framed one.
  SaveWindowPosition();
  RestartVisibleTimer();
}

// Only queues the request; the interface thread does not wait for the sound.
void CDlgBase::PlayClickSound() { m_services.linkQueue.Post(foundation::KEY_CLICK_SOUND); }

void CDlgBase::SaveToDisk() {
  SaveSettingsNow(m_Config, fmt::format("Dialog {}", m_nIDD));
}

void CDlgBase::hideAndSave() {
  hide();
  SaveToDisk();
}

void CDlgBase::OnOK() {
  PlayClickSound();
  m_bVisible = false;
  hideAndSave();
}

void CDlgBase::OnCancel() {
  PlayClickSound();
  m_bVisible = false;
  hideAndSave();
}

void CDlgBase::OnVisibleTimeOut() {
  CTRACE(5, "Enter - OnVisibleTimeOut");
  // The callback is optional, and unlike OnOK and OnCancel this path sounds no click, since the
  // operator did nothing.
  if (m_services.stopDefaultPlaying) m_services.stopDefaultPlaying();
  hideAndSave();
  m_bVisible = false;
  CTRACE(5, "Exit - OnVisibleTimeOut");
}

void CDlgBase::SetTransparency(int alpha) { setWindowOpacity(alpha / 255.0); }

void CDlgBase::RestoreWindowPosition() {
  if (!m_bInitialised) return;
  const auto placement = m_position.Load();
  if (!placement) return;
  const QRect frame = frameGeometry();
  // Without both far edges the current frame size is used for the clamp and the window is not
  // resized.
  if (placement->right && placement->bottom)
    placeAt(placement->left, placement->top, *placement->right - placement->left, *placement->bottom - placement->top,
            true);
  else
    placeAt(placement->left, placement->top, frame.width(), frame.height(), false);
}

void CDlgBase::SaveWindowPosition() {
  if (foundation::g_HiddenMode != 0 || !m_bInitialised) return;
  m_position.Save(screenRect(*this), IsSizable());
}

// Clamps the request, records it as the last position and only then moves the window, so that a
// later request wholly outside the main window has a place to go back to. The parameters w and h
// are frame sizes.
void CDlgBase::placeAt(int x, int y, int w, int h, bool resizeToo) {
  RestartVisibleTimer();
  WindowPos request{x, y, w, h};
  if (m_pMainDlg != nullptr) ClampToMainWindow(request, screenRect(*m_pMainDlg), m_nLastX, m_nLastY);
  m_nLastX = request.x;
  m_nLastY = request.y;
  // Resizing and moving can call moveEvent and resizeEvent before they return. The flag makes
  // keepInside ignore those, which would otherwise clamp and store a half-finished placement.
  m_placing = true;
  if (resizeToo) {
    // The stored size is the frame's; the window's own size leaves the frame out.
    const QSize margins = frameGeometry().size() - geometry().size();
    // With a frame 8 wider and 38 higher than the window, a stored 400 by 300 becomes 392 by 262;
    // the lower bound of 1 covers a stored size smaller than the frame.
    resize(std::max(1, w - margins.width()), std::max(1, h - margins.height()));
  }
  move(request.x, request.y);
  m_placing = false;
  SaveWindowPosition();
}

// Runs after a move or resize from outside placeAt. Such a change counts as use and restarts the
// time-out; the resulting position is remembered and stored whether or not it had to be corrected.
void CDlgBase::keepInside() {
  if (m_placing) return;
  RestartVisibleTimer();
  const QRect frame = frameGeometry();
  WindowPos request{frame.x(), frame.y(), frame.width(), frame.height()};
  if (m_pMainDlg != nullptr && ClampToMainWindow(request, screenRect(*m_pMainDlg), m_nLastX, m_nLastY)) {
    m_nLastX = request.x;
    m_nLastY = request.y;
    m_placing = true;
    move(request.x, request.y);
    m_placing = false;
  } else {
    m_nLastX = request.x;
    m_nLastY = request.y;
  }
  SaveWindowPosition();
}

void CDlgBase::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  keepInside();
}

void CDlgBase::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  keepInside();
}

QPushButton* CDlgBase::AddCloseKey(QBoxLayout& layout) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* key = new QPushButton(QStringLiteral("Закрыть"), this);
  key->setFocusPolicy(Qt::NoFocus);
  key->setMinimumHeight(30);
  // Goes through the virtual reject, so a derived dialog that overrides it also governs this key.
  connect(key, &QPushButton::clicked, this, [this] { reject(); });
  row->addWidget(key);
  layout.addLayout(row);
  return key;
}

void CDlgBase::FitComboBox(QComboBox* box) {
  if (box == nullptr) return;
  const QFontMetrics metrics(box->font());
  int widest = 0;
  for (int i = 0; i < box->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(box->itemText(i)));
  // A widest text of 120 pixels, a scroll bar of 16 and frames of 2 give 120 + 16 + 4 = 140. The
  // width is set on the drop-down view, so the closed box may stay narrower.
  const int width = widest + box->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                    2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  box->view()->setMinimumWidth(width);
  box->setMinimumHeight(50);
  // Only an editable box has a line edit; for others the pointer is null.
  if (QLineEdit* edit = box->lineEdit()) edit->setAlignment(Qt::AlignCenter);
}

}  // namespace ui
