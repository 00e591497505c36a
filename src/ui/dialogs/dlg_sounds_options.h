// ui/dialogs/dlg_sounds_options.h - CSoundsOptionsDlg: the eleven sound signals, each switched on or off,
// its volume set a step at a time, and played for trial. Every change writes only the setting changed to
// "SoundsParameters", at once, and hands the on/off state to the link thread, which plays the signals;
// closing stops what plays on the default device.
#pragma once

#include "ui/dialogs/dlg_base.h"
#include "ui/dialogs/sound_dialog_host.h"

#include <array>

class QProgressBar;
class QPushButton;

namespace ui {

class CMyComboBox;

class CSoundsOptionsDlg final : public CDlgBase {
public:
  static constexpr int kIDD = 161;
  static constexpr int kSignals = 11;

  CSoundsOptionsDlg(QWidget* mainWindow, DialogServices services, SoundDialogHost& host);

  void OnSignalSelected();
  void OnEnable();
  void OnVolumeUp();
  void OnVolumeDown();
  void OnPlay();
  /// "Закрыть": stops the default device's playing, writes the settings to disk and hides.
  void OnClose();

  /// The signal shown, 1..11; 0 with no selection.
  int CurrentSignal() const;
  void SelectSignal(int signal);
  CMyComboBox& SignalList() { return *m_SignalList; }
  QPushButton& EnableButton() { return *m_EnableButton; }
  QProgressBar& VolumeBar() { return *m_VolumeBar; }

protected:
  void InitControls() override;

private:
  struct Signal {
    bool enabled = true;
    int volume = 50;
  };

  void loadSignal(int signal);
  void showSignal(int signal);
  void takeSignal(int signal);
  /// Write the one setting the operator changed, so that the other, which the web page may have set
  /// since this dialog read it, stays as stored.
  void saveEnabled(int signal);
  void saveVolume(int signal);
  void playSignal(int signal);
  void stepVolume(int position);
  Signal& signal(int number) { return m_signals[static_cast<std::size_t>(number - 1)]; }

  SoundDialogHost& m_host;
  QPushButton* m_UpButton;
  QPushButton* m_DownButton;
  QPushButton* m_PlayButton;
  QPushButton* m_EnableButton;
  QProgressBar* m_VolumeBar;
  CMyComboBox* m_SignalList;
  std::array<Signal, kSignals> m_signals{};
};

}  // namespace ui
