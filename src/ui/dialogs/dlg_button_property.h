// ui/dialogs/dlg_button_property.h - CDlgButtonProperty, the one dialog through which the operator sees,
// edits and adds the call buttons: a read-only view of a live button, an edit step that goes through the
// dispatch thread and the main window, and a modal add loop for a free cell of a page.
//
// User-interface thread only.
#pragma once

#include "foundation/queue.h"
#include "ui/dialogs/button_property_check.h"
#include "ui/dialogs/button_property_dialog.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ui {

class UiPrompts;

/// What the dialog uses of the terminal.
struct ButtonPropertyLinks {
  foundation::Queue* dispatchQueue = nullptr;  // where the edit step posts; null posts nothing
  UiPrompts* prompts = nullptr;                // the check's error messages
  /// Whether a button on any panel has this caption, respectively this address.
  std::function<bool(const std::string&)> captionTaken;
  std::function<bool(const std::string&)> addressTaken;
  /// The sound devices of a kind (1: receive, 0: all) for the two device lists; empty: no devices.
  std::function<std::vector<std::string>(int kind)> soundDevices;
  /// The gateway's and the number plan's conversions; empty: the number plan's own.
  std::function<std::string(const std::string&)> resolveAddress;
  std::function<std::string(const std::string&)> convertNumber;
  /// This host's IPv4 address; empty when unknown. Empty function: the system's.
  std::function<std::string()> hostAddress;
};

class CDlgButtonProperty final : public QDialog, public ButtonPropertyDialog {
public:
  static constexpr int kIDD = 145;
  /// The function buttons' control ids by function index.
  static constexpr std::array<int, 32> kFunctionIds = {1016, 1020, 1021, 1024, 1026, 1135, 1136, 1133, 1134, 1137, 1138,
                                                       1139, 1140, 1141, 1142, 1143, 1144, 1145, 1146, 1147, 1148, 1149,
                                                       1150, 1151, 1152, 1153, 1154, 1155, 1156, 1157, 1158, 1159};
  enum AddKind { kPlain = 0, kRadio = 1, kGgs = 2 };
  /// The results of the add loop besides 1 (a checked record is ready).
  static constexpr int kNoParent = 0;
  static constexpr int kLeft = 2;

  CDlgButtonProperty(QWidget* mainWindow, ButtonPropertyLinks links);
  ~CDlgButtonProperty() override;

  // The main window's side.
  int RunAdd(int kind, int column, int row) override;
  foundation::BUTTON_PROPERTY_MSG GetButtonProperty() override;
  void LoadFromButton(CallButton& button) override;
  void ShowProperties() override;
  void EnableEditing();
  void DisableEditing();

  int RunAddButton(int column, int row) { return RunAdd(kPlain, column, row); }
  int RunAddRadioButton(int column, int row) { return RunAdd(kRadio, column, row); }
  int RunAddGgsButton(int column, int row) { return RunAdd(kGgs, column, row); }

  /// The check of the fields; on failure the message is shown and the focus put on the faulty field.
  bool Validate();
  /// "Изменить", "Сохранить" or "Добавить", by mode.
  void OnActionButton();
  /// "Выход": hidden, an add loop ends with 2, and the dispatch thread forgets the edited button.
  void OnCancel();

  bool IsEditing() const { return m_editing; }
  bool IsAdding() const { return m_adding; }
  const foundation::BUTTON_PROPERTY_MSG& Record() const { return m_record; }

  QLineEdit& CaptionEdit() { return *m_caption; }
  QLineEdit& AddressEdit() { return *m_address; }
  QLineEdit& GatewayEdit() { return *m_gateway; }
  QComboBox& ReceiveList() { return *m_receive; }
  QComboBox& TransmitList() { return *m_transmit; }
  QPushButton& ActionButton() { return *m_action; }
  QPushButton* FunctionButton(int index) const;
  QCheckBox& HotLineBox() { return *m_hotLine; }
  QCheckBox& SimplexBox() { return *m_simplex; }
  QCheckBox& HandsetPttBox() { return *m_handsetPtt; }
  /// Chooses the type (0 "Без фиксации", 1 "С фиксацией", 2 "Выключена") or the function by index.
  void SetTypeIndex(int index);
  void SetFunction(int index);

protected:
  void accept() override;
  void reject() override { OnCancel(); }
  void closeEvent(QCloseEvent* event) override;

private:
  void ResetFields(int column, int row);
  void ClearTexts();
  void FillDeviceLists();
  void setSwitchableEnabled(bool enabled);
  void setTextsWritable(bool writable);
  ButtonForm readForm() const;
  QWidget* fieldWidget(ButtonField field) const;
  void post(std::uint32_t code, const void* data, std::uint32_t size);

  ButtonPropertyLinks m_links;
  std::uint32_t m_buttonId = 0;
  bool m_adding = false;
  bool m_editing = false;
  foundation::BUTTON_PROPERTY_MSG m_record{};
  int m_column = 0;
  int m_row = 0;
  int m_width = 60;
  int m_height = 50;
  foundation::LOGFONT m_font{};
  std::uint32_t m_bkColor = 0;

  QLineEdit* m_caption;
  QLineEdit* m_address;
  QLineEdit* m_gateway;
  QButtonGroup* m_types;
  QButtonGroup* m_functions;
  QCheckBox* m_hotLine;
  QCheckBox* m_simplex;
  QCheckBox* m_handsetPtt;
  QComboBox* m_receive;
  QComboBox* m_transmit;
  QPushButton* m_action;
};

}  // namespace ui
