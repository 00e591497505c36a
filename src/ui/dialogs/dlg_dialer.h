// ui/dialogs/dlg_dialer.h - CDlgDialer, the operator's telephone keypad: a number typed and called
// internally or through one of the two gateways, each digit also sent into the current call; in the
// retune mode the keypad of a new frequency for one radio station.
#pragma once

#include "ui/dialogs/dialer_keys.h"
#include "ui/dialogs/dlg_base.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;

namespace ui {

class CMyListBox;

/// The main window's dialers, each given the number.
struct DialerCalls {
  std::function<void(const std::string&)> dialNumber;
  std::function<void(const std::string&)> dialViaCityGateway;
  std::function<void(const std::string&)> dialViaAtcGateway;
};

class CDlgDialer final : public CDlgBase {
public:
  static constexpr int kIDD = 173;

  CDlgDialer(QWidget* mainWindow, DialogServices services, DialerCalls calls);

  /// Both return to the normal mode first, and show its face when the dialog is about to be shown.
  void Show(bool show) override;
  void ToggleVisible() override;
  /// The retune mode for `station`: hides a shown dialer, otherwise shows the frequency keypad.
  void ToggleFrequencyMode(const std::string& station);
  /// The gateways' names from the settings on their keys; a key whose gateway has no name or no address
  /// is disabled.
  void UpdateGatewayNames();
  /// A dial that failed before its call came through: shows the dialog (in the normal mode when it was
  /// hidden) with the party and the reason under the number, until the next key.
  void ShowDialFailure(const std::string& party, std::string_view reason);

  /// The key of a control id (1006 ... 1116, 1 "Закрыть"); null for none.
  QPushButton* Key(int id) const;
  const DialerKeys& Number() const { return m_keys; }
  QStringList NumberRows() const;
  /// The failure shown under the number; empty when none is shown.
  QString FailureText() const;
  bool IsRetuneMode() const { return !m_retuneStation.empty(); }

protected:
  void InitControls() override;

private:
  void OnDigit(const std::string& text);
  void OnHash();
  void OnDelete();
  void OnClear();
  void OnLast();
  void OnFlash();
  void OnCall(const std::function<void(const std::string&)>& dialer, bool evenEmpty);
  void sendUserInput(const std::string& text);
  void showNumber();
  void showNormalFace();

  DialerCalls m_calls;
  DialerKeys m_keys;
  std::string m_retuneStation;  // empty: normal mode
  CMyListBox* m_numberList;
  QLabel* m_failure;
  std::map<int, QPushButton*> m_buttons;
};

}  // namespace ui
