// ui/dialogs/dlg_radio_mode.h - The one-touch choice of the talk devices in use: CDlgRadioMode for one
// radio station (three receive and five transmit devices), CDlgInternalMode for the intercom (the same
// eight and the telephone handset both ways). Each device is a large button whose icon tells whether the
// device is configured and attached; a press stores the mode and asks the link thread to move the calls'
// audio. User-interface thread only.
#pragma once

#include "foundation/radiostation_cfg.h"
#include "ui/dialogs/dlg_base.h"
#include "ui/dialogs/mode_buttons.h"
#include "ui/dialogs/talk_device_queries.h"

#include <string>
#include <vector>

class QAbstractButton;
class QToolButton;

namespace ui {

class CDlgRadioMode : public CDlgBase {
public:
  /// One device button: its control, its group and index (= the stored mode), the setting it stands for
  /// and its two icons.
  struct DeviceButton {
    int control;
    bool receive;
    int index;
    std::string foundation::CCommonCfg::*device;
    int normalIcon;
    int missingIcon;
    QToolButton* button = nullptr;
    int icon = 0;
  };

  static constexpr int kIDD = 244;
  /// The title while no station is shown.
  static constexpr const char* kNoStationTitle = "Радиостанция не определена";

  CDlgRadioMode(QWidget* mainWindow, DialogServices services, TalkDeviceQueries& devices);

  /// Shows `station`'s settings; an empty id shows the intercom's.
  void SetRadiostation(const std::string& station);
  /// Redraws the buttons from the settings of the station on show, read afresh; the argument (the
  /// station an event names) does not change what is shown.
  void UpdateDeviceButtons(const std::string& station);
  /// A device button was pressed: a changed mode is stored and posted when its device is attached.
  virtual void OnModeButton();

  /// The station on show; empty for the intercom.
  const std::string& Station() const { return m_Station.m_strIdf; }
  int ReceiveMode() const { return m_modes.receiveMode; }
  int TransmitMode() const { return m_modes.transmitMode; }
  /// The button of a control id and the id of the icon it shows (0 for an unknown control).
  QAbstractButton* Button(int control) const;
  int IconOf(int control) const;

protected:
  CDlgRadioMode(QWidget* mainWindow, DialogServices services, TalkDeviceQueries& devices, int idd,
                const QString& caption, std::vector<DeviceButton> buttons);

  void InitControls() override {}
  void BeforeShowing() override;
  /// Re-reads the settings on show and the attached devices; enables each button whose device is set and
  /// gives it the icon of an attached or a missing device.
  void drawButtons();
  /// Steps shared by both dialogs' mode press: each changed mode is checked with `valid`, stored, saved
  /// and posted by `post`; a refused one goes back to the stored mode.
  template <class Valid, class Post>
  void applyModes(Valid valid, Post post);

  TalkDeviceQueries& m_devices;
  foundation::CCommonCfg m_Station;
  std::vector<DeviceButton> m_buttons;
  /// The device buttons, each one's id its mode, and the modes they show.
  ModeButtons m_modes;

private:
  void setTitle();
};

class CDlgInternalMode final : public CDlgRadioMode {
public:
  static constexpr int kIDD = 259;

  CDlgInternalMode(QWidget* mainWindow, DialogServices services, TalkDeviceQueries& devices);

  /// Shows the intercom's settings as stored now, the telephone buttons included.
  void UpdateDeviceButtons();
  void OnModeButton() override;

protected:
  void InitControls() override;
  void BeforeShowing() override { UpdateDeviceButtons(); }
};

}  // namespace ui
