// ui/dialogs/dlg_advanced_options.h - CDlgAdvancedOptions, the extra functions ("Доп. функции"): two
// columns of buttons that open further page dialogs, re-initialise the web service, lock the operator
// panels and start the calibration and clock programs named in "Parameters".
#pragma once

#include "platform/program_starter.h"
#include "ui/dialogs/dlg_base.h"
#include "ui/dialogs/extra_programs.h"

#include <functional>
#include <map>

class QPushButton;

namespace ui {

/// What the main window does for the dialog's buttons; an empty action leaves its button at the click.
struct AdvancedOptionsActions {
  std::function<void()> showRadiostations;     // refresh and toggle the radio stations dialog
  std::function<void()> showInternal;          // refresh and toggle the intercom dialog
  std::function<void()> togglePttAssign;       // the push-to-talk assignment dialog
  std::function<void()> toggleSoundChannels;   // the sound channels dialog
  std::function<void()> initialiseWebService;  // the web service and the terminal's settings anew
  std::function<void()> toggleStatusWindow;    // the information window
  std::function<void(bool)> setPanelsEnabled;  // the operator panels locked (false) or free again
};

class CDlgAdvancedOptions final : public CDlgBase {
public:
  static constexpr int kIDD = 229;
  /// The button ids, left column top to bottom, then the right column; 1 closes.
  static constexpr int kButtonIds[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1};

  CDlgAdvancedOptions(QWidget* mainWindow, DialogServices services, platform::ProgramStarter& starter);

  void SetActions(AdvancedOptionsActions actions) { m_actions = std::move(actions); }
  /// Buttons 5 to 10 and 15 together: usable only with the right to change the terminal's configuration.
  void EnableButtons(bool enable);
  /// The click of a button, as the operator's.
  void OnButton(int id);

  QPushButton* Button(int id) const;
  const ExtraPrograms& Programs() const { return m_programs; }

protected:
  void InitControls() override;

private:
  ExtraPrograms m_programs;
  AdvancedOptionsActions m_actions;
  std::map<int, QPushButton*> m_buttons;
};

}  // namespace ui
