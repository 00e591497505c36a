// ui/dialogs/dlg_usb_proto_statistic.h - CDlgUsbProtoStatistic: the USB protocol counters of one operator
// device (bytes, speeds, frame numbers and skipped frames, of all frames and of the audio frames, in both
// directions) as its last statistics record gave them; until a record came (a headset or handset sends
// none), it says so. Closing it only hides it.
#pragma once

#include "foundation/device_records.h"
#include "ui/dialogs/dlg_base.h"
#include "ui/dialogs/usb_statistic_view.h"

#include <map>
#include <string>

class QLabel;

namespace ui {

class CDlgUsbProtoStatistic final : public CDlgBase {
public:
  static constexpr int kIDD = 311;

  /// The window of `device`, whose name is also its caption.
  CDlgUsbProtoStatistic(QWidget* mainWindow, DialogServices services, const std::string& device);

  /// Rewrites the values of the record that changed.
  void Update(const foundation::USB_STATISTIC_MSG& record);
  /// Hidden with the key click; the window stays and can be shown again.
  void OnClose();

  const std::string& Device() const { return m_Device; }
  /// The text a value control shows now.
  QString ValueText(int controlId) const;
  /// Whether the window says that no statistics came from the device.
  bool SaysNoStatistics() const;

protected:
  void InitControls() override;
  void reject() override { OnClose(); }

private:
  const std::string m_Device;
  UsbStatisticView m_view;
  std::map<int, QLabel*> m_values;
  QLabel* m_noStatistics;
};

}  // namespace ui
