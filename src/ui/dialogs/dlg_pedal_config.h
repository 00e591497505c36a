// ui/dialogs/dlg_pedal_config.h - CDlgPedalConfig: the stations the foot pedal keys. All configured
// stations on the left, the pedal's on the right (descriptions, sorted); "Добавить", "Удалить" and
// "Удалить все" change the stored set at once.
#pragma once

#include "ui/dialogs/dlg_base.h"

#include <functional>
#include <string>

namespace ui {

class CMyListBox;

class CDlgPedalConfig final : public CDlgBase {
public:
  static constexpr int kIDD = 272;
  /// Shows a message to the operator and waits until it is read.
  using MessageSink = std::function<void(const QString& text)>;

  explicit CDlgPedalConfig(QWidget* mainWindow, DialogServices services);

  void Refresh();
  void OnAdd();
  void OnRemove();
  void OnRemoveAll();

  CMyListBox& AllStations() { return *m_AllStationsList; }
  CMyListBox& PedalStations() { return *m_PedalStationsList; }
  void SetMessageSink(MessageSink sink) { m_showMessage = std::move(sink); }

protected:
  void InitControls() override { Refresh(); }
  void BeforeShowing() override { Refresh(); }

private:
  CMyListBox* m_AllStationsList;
  CMyListBox* m_PedalStationsList;
  MessageSink m_showMessage;
};

}  // namespace ui
