// ui/dialogs/dlg_base.h - CDlgBase, the common base of the operator's page dialogs: modeless windows over
// the main window that hide after a time without use, never leave the main window's rectangle, keep their
// position in the settings, show the configured transparency and sound the key click when used.
//
// User-interface thread only; the visibility time-out fires on the timer thread and is handed over.
#pragma once

#include "foundation/queue.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"
#include "ui/dialogs/dialog_placement.h"
#include "ui/dialogs/visibility_timer.h"

#include <QDialog>
#include <QFont>

#include <functional>

class QBoxLayout;
class QComboBox;
class QPushButton;

namespace ui {

/// What a page dialog uses of the terminal.
struct DialogServices {
  platform::ConfigStore& store;
  platform::TimerService& timers;  // the visibility time-out
  foundation::Queue& linkQueue;    // the key click and the dialogs' requests
  /// At the time-out: stops what plays on the default sound device; may be empty.
  std::function<void()> stopDefaultPlaying;
};

class CDlgBase : public QDialog {
public:
  /// Shows a message to the operator and waits until it is read.
  using MessageSink = std::function<void(const QString& text)>;

  /// The dialog stands over `mainWindow` and inside its rectangle; `idd` names its settings section.
  CDlgBase(QWidget* mainWindow, DialogServices services, int idd, const QString& caption);
  ~CDlgBase() override;

  /// Builds the controls, applies the transparency and restores the stored position; once, after
  /// construction.
  void Create();

  virtual void Show(bool show);
  virtual void ToggleVisible();
  bool IsShown() const { return m_bVisible; }

  void RestartVisibleTimer() { m_VisibleTimer.Restart(); }
  void SetKeepVisible(bool keep) { m_VisibleTimer.SetKeepVisible(keep); }
  bool IsVisibleTimerRunning() const { return m_VisibleTimer.IsRunning(); }
  /// Posts the key click to the link thread.
  void PlayClickSound();
  /// Writes the settings to disk now, so that a change the dialog applied survives a terminal killed at
  /// once rather than waiting for the flush thread's quiet period. Closing the dialog does it too.
  void SaveToDisk();

  /// Hides the dialog after the key click, as its "Закрыть" does.
  void OnOK();
  void OnCancel();

  /// Moves the dialog, kept inside the main window; the position then stands in the settings.
  void MoveTo(int x, int y) { placeAt(x, y, frameGeometry().width(), frameGeometry().height(), false); }
  void RestoreWindowPosition();
  void SaveWindowPosition();

  int IDD() const { return m_nIDD; }
  /// Replaces the message box the dialog shows its messages in.
  void SetMessageSink(MessageSink sink) { m_showMessage = std::move(sink); }

protected:
  /// The derived dialog's controls and their contents.
  virtual void InitControls() = 0;
  /// Whether the operator can size the window (only then are its right and bottom stored).
  virtual bool IsSizable() const { return false; }
  /// Hides the window: the visibility time-out, handed to this thread.
  virtual void OnVisibleTimeOut();
  /// Fills the dialog anew just before Show or ToggleVisible makes it visible.
  virtual void BeforeShowing() {}

  /// A "Закрыть" key at the right of a row of its own under `layout`, closing the dialog as its Cancel
  /// (reject) does: the way to close a window where no window manager draws a frame.
  QPushButton* AddCloseKey(QBoxLayout& layout);

  /// Shows `text` to the operator: a message box over the dialog unless SetMessageSink replaced it.
  void ShowMessage(const QString& text) { m_showMessage(text); }

  /// Widest item, scroll bar and frames for the drop-down; a centred edit field and 50-pixel rows.
  static void FitComboBox(QComboBox* box);

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  DialogServices m_services;
  platform::ConfigStore& m_Config;
  QFont m_LargeFont;
  QFont m_SmallFont;
  QWidget* m_pMainDlg;

private:
  void SetTransparency(int alpha);
  /// Hides the window and writes what it changed to disk.
  void hideAndSave();
  /// Fills the dialog, places it over the main window and shows it.
  void showOverMainWindow();
  /// Places the frame at (x, y) with the size (w, h), kept inside the main window, and saves it.
  void placeAt(int x, int y, int w, int h, bool resize);
  /// Whether the window as it stands now lies inside the main window; moves it back when not.
  void keepInside();

  bool m_bVisible = false;
  bool m_bInitialised = false;
  bool m_placing = false;  // a placement of our own is under way
  int m_nLastX = 0;
  int m_nLastY = 0;
  const int m_nIDD;
  StoredWindowPosition m_position;
  MessageSink m_showMessage;
  VisibilityTimer m_VisibleTimer;  // last: stopped before the rest goes
};

}  // namespace ui
