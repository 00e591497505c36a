/*
 * Edits the intercom's devices in the working copy m_Intercom. Refresh loads the copy and fills
 * the boxes from it, and OnApply stores it and then tells the mode dialog and the callback.
 */
#include "ui/dialogs/dlg_internal.h"

#include "ui/dialogs/dlg_radio_mode.h"

namespace ui {

namespace {

using Cfg = foundation::CCommonCfg;

/// The station's boxes with the telephone handset after the speaker and after the hand microphones.
std::vector<CDlgDeviceSettings::DeviceBox> intercomBoxes() {
  std::vector<CDlgDeviceSettings::DeviceBox> boxes = StationDeviceBoxes();
  // The fixed offset needs at least three boxes from StationDeviceBoxes, with the speaker as the
  // third.
  const auto speaker = std::next(boxes.begin(), 3);
  boxes.insert(speaker, {1167, "Тел. трубка", &Cfg::m_strTelephone, true, 1022});
  boxes.push_back({1164, "Тел. трубка", &Cfg::m_strMicTelephone, false, 1021});
  return boxes;
}

}  // namespace

CDlgInternal::CDlgInternal(QWidget* mainWindow, DialogServices services, TalkDeviceQueries& devices,
                           CDlgInternalMode* internalMode)
    : CDlgDeviceSettings(mainWindow, std::move(services), devices, kIDD, QStringLiteral("Настройка внутренней связи"),
                         intercomBoxes(), QStringLiteral("Ввести ")),
      m_internalMode(internalMode) {}

void CDlgInternal::Refresh() {
  m_Intercom.Reload();
  m_modes.show(m_Intercom.m_nReciveMode, m_Intercom.m_nTransmitMode);
  fillBoxes(&m_Intercom);
  setApplyEnabled(false);
}

void CDlgInternal::OnApply() {
  PlayClickSound();
  RestartVisibleTimer();
  // The copy is saved before anyone is told, so the mode dialog and m_saved run after the write.
  m_Intercom.Save();
  SaveToDisk();
  setApplyEnabled(false);
  if (m_internalMode != nullptr) m_internalMode->UpdateDeviceButtons();
  if (m_saved) m_saved();
}

}  // namespace ui
