// ui/dialogs/dlg_internal.h - CDlgInternal, the talk devices of the intercom: headsets, speaker and
// telephone handset for listening, their microphones and the handset for speaking, and the devices in use.
// The settings are edited in a working copy that "Ввести " writes, after which the intercom mode dialog
// shows them. User-interface thread only.
#pragma once

#include "foundation/radiostation_cfg.h"
#include "ui/dialogs/dlg_device_settings.h"

#include <functional>

namespace ui {

class CDlgInternalMode;

class CDlgInternal final : public CDlgDeviceSettings {
public:
  static constexpr int kIDD = 242;

  /// `internalMode` is the intercom mode dialog that shows the saved settings; it may be null.
  CDlgInternal(QWidget* mainWindow, DialogServices services, TalkDeviceQueries& devices,
               CDlgInternalMode* internalMode);

  /// `saved` runs after "Ввести " wrote the settings.
  void SetSaved(std::function<void()> saved) { m_saved = std::move(saved); }
  /// The stored settings and the attached devices; unsaved edits are dropped.
  void Refresh();
  void OnApply() override;

  const foundation::CCommonCfg& Intercom() const { return m_Intercom; }

protected:
  void InitControls() override {}
  foundation::CCommonCfg* record() override { return &m_Intercom; }

private:
  foundation::CCommonCfg m_Intercom;
  CDlgInternalMode* m_internalMode;
  std::function<void()> m_saved;
};

}  // namespace ui
