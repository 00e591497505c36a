// ui/panel/call_button.h - The owner-drawn call button: it draws its display state, debounces presses,
// reports every press, release and menu command to the dispatch thread as the exact request record, and
// edits its own place, size, font and colour in place.
//
// The button decides nothing about calls: what a press means is the dispatch thread's business. The main
// window drives its look through its state, blink mode and marks. User-interface thread only.
#pragma once

#include "foundation/button_records.h"
#include "ui/panel/panel_context.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QMenu;

namespace ui {

class TabBar;

/// Commands of the button menu.
enum ButtonMenuCommand : int {
  kButtonProperties = 32785,
  kButtonDelete = 32787,
  kButtonMove = 32792,
  kButtonTalkDevice = 32795,
  kButtonVolume = 32796,
  kButtonSize = 32798,
  kButtonFont = 32799,
  kButtonColour = 32810,
  kButtonPriority = 32813,
};

class CallButton final : public QWidget {
public:
  /// `menu` is the page's shared button menu (null: no menu); `defaultPageTimer` the tab strip whose
  /// default-page timer presses stop and restart (null for a button with no sheet above it).
  CallButton(PanelContext& context, QMenu* menu, TabBar* defaultPageTimer, QWidget* parent);

  std::uint32_t buttonId = 0;

  // Setters; SetState, SwitchOn and SwitchOff repaint.
  void SetCaption(const std::string& caption);
  void SetAlias(const std::string& alias);
  void SetFunction(std::uint32_t function) { m_function = function; }
  void SetType(std::uint32_t type) { m_type = type; }
  void SetPosition(int row, int column);
  void SetAutoAnswer(bool on) { m_autoAnswer = on; }
  void SetSimplex(bool on) { m_simplex = on; }
  void SetDuplexWithHandsetPtt(bool on) { m_duplexHandsetPtt = on; }
  void SetConnectSpeaker(bool on) { m_connectSpeaker = on; }
  void SetConnectMicrophone(bool on) { m_connectMicrophone = on; }
  void SetSecondSpeakerEnabled(bool on) { m_secondSpeakerEnabled = on; }
  void SetSecondMicrophoneEnabled(bool on) { m_secondMicrophoneEnabled = on; }
  void SetBkColor(std::uint32_t colour);
  void SetPageRect(const QRect& rect) { m_pageRect = rect; }
  /// Device names are kept trimmed and in lower case.
  void SetSpeaker(const std::string& device);
  void SetMicrophone(const std::string& device);
  void SetAdditionalSpeaker(const std::string& device);
  void SetAdditionalMicrophone(const std::string& device);
  /// Stores both and classifies the address: a station's control, receive or transmit channel.
  void SetAddress(const std::string& address, const std::string& gateway);
  /// The caption font from the record's font fields.
  void SetFontFromProperty(const foundation::BUTTON_PROPERTY_MSG& record);
  /// The blink mode rule of blink_mode.h; the page keeps its blink list in step.
  void SetBlinkMode(std::uint32_t mode);
  void SetState(std::uint32_t state);
  void SwitchOn();
  void SwitchOff();
  void SetBlocked(bool blocked) { m_blocked = blocked; }
  bool IsBlocked() const { return m_blocked; }
  void SetAutoMark(bool on);
  void SetSelected(bool on);
  void SetFrequencyText(const std::string& text);
  void SetVnsText(const std::string& text);
  void SetRtrText(const std::string& text);
  /// Called by the page when the button enters state 2, 8 or 9.
  void setStateListener(std::function<void(std::uint32_t)> listener) { m_stateListener = std::move(listener); }

  /// For a radio line: the stored "connected" flag of its full address, written only on change.
  void SetRadioChannelEnable(bool value);
  bool GetRadioChannelEnable() const;

  const std::string& GetCaption() const { return m_caption; }
  /// Where the caption of a button that is up is drawn: the button less 4 pixels a side, moved 1 pixel left
  /// and 2 up (a pushed button draws it that much lower right).
  QRect CaptionRoom() const;
  const std::string& GetAddress() const { return m_address; }
  const std::string& GetGateway() const { return m_gateway; }
  std::string GetFullAddress() const;
  const std::string& GetAlias() const { return m_alias; }
  /// The effective devices: the station's (or intercom's) current device, else the button's own.
  std::string GetSpeaker() const;
  std::string GetMicrophone() const;
  const std::string& GetAdditionalSpeaker() const { return m_additionalSpeaker; }
  const std::string& GetAdditionalMicrophone() const { return m_additionalMicrophone; }
  std::uint32_t GetFunction() const { return m_function; }
  bool IsFunctionButton() const { return m_function != 0; }
  std::uint32_t GetType() const { return m_type; }
  std::uint32_t GetState() const { return m_state; }
  std::uint32_t GetBlinkMode() const { return m_mode; }
  int GetColumn() const { return m_column; }
  int GetRow() const { return m_row; }
  std::uint32_t GetBkColor() const { return m_bkColor; }
  foundation::LOGFONT GetLogFont() const { return m_logFont; }
  const QRect& GetPageRect() const { return m_pageRect; }
  bool IsStation() const { return m_isStation; }
  /// The station whose control channel the address names; empty for other buttons.
  const std::string& GetStationId() const { return m_stationId; }
  bool IsOn() const { return m_on; }
  bool IsMoving() const { return m_moving; }
  bool IsResizing() const { return m_resizing; }
  bool IsSelected() const { return m_selectedMark; }
  bool IsAutoMark() const { return m_autoMark; }
  const std::string& GetFrequencyText() const { return m_frequencyText; }
  const std::string& GetVnsText() const { return m_vnsText; }
  const std::string& GetRtrText() const { return m_rtrText; }
  /// Fills every field but width, height, font and colour (left zero) and fromButton.
  void GetButtonProperty(foundation::BUTTON_PROPERTY_MSG& record);
  /// The record the store keeps: the button property with the size, font and colour filled in.
  foundation::BUTTON_PROPERTY_MSG StoredRecord();

  /// Presses and releases that the main window asks for; `click` 0 reports the silent codes. False when
  /// the press came within the debounce time of the previous one and was dropped.
  bool SimulatePress(bool click);
  bool SimulateRelease(bool click);
  /// Runs a command of the button menu as if chosen there.
  void RunMenuCommand(int command);

  std::uint32_t blinkPhase = 0;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  void OnLButtonDown();
  void OnLButtonUp();
  void OnMouseMove(QPoint inParent);
  void OnRButtonUp(QPoint global);
  bool takeOneShotModes();
  void postRequest(std::uint32_t code);
  void postId(std::uint32_t code);
  void restartDefaultPageTimer();
  void stopDefaultPageTimer();
  void chooseColour();
  void chooseFont();
  bool isRadioLine() const;
  bool isPushed() const;

  PanelContext& m_context;
  QMenu* m_menu;
  TabBar* m_defaultPageTimer;
  std::function<void(std::uint32_t)> m_stateListener;

  std::uint32_t m_bkColor;
  bool m_autoMark = false;
  bool m_selectedMark = false;
  std::string m_frequencyText;
  std::string m_vnsText;
  std::string m_rtrText;
  bool m_isStation = false;
  bool m_isStationControl = false;
  bool m_isStationGroup1 = false;
  bool m_isStationGroup2 = false;
  std::string m_stationId;
  foundation::LOGFONT m_logFont;
  bool m_moving = false;
  bool m_moveActive = false;
  bool m_resizing = false;
  bool m_resizeDrag = false;
  QPoint m_resizeOrigin;
  QSize m_resizeStartSize;
  std::uint32_t m_function = 0;
  std::uint32_t m_state = 1;
  bool m_blocked = false;
  bool m_autoAnswer = false;
  bool m_simplex = false;
  bool m_duplexHandsetPtt = false;
  bool m_connectSpeaker = false;
  bool m_connectMicrophone = false;
  bool m_secondSpeakerEnabled = false;
  bool m_secondMicrophoneEnabled = false;
  bool m_on = false;
  bool m_down = false;           // held by the mouse: the pushed look of a momentary button
  bool m_clickFlag = true;
  QRect m_pageRect;
  std::uint32_t m_mode = 1;
  std::uint32_t m_type = 0;
  int m_column = 0;
  int m_row = 0;
  std::string m_caption;
  std::string m_address;
  std::string m_alias;
  std::string m_gateway;
  std::string m_speaker;
  std::string m_microphone;
  std::string m_additionalSpeaker;
  std::string m_additionalMicrophone;
  std::uint32_t m_lastPressTick = 0;
  std::optional<QColor> m_lastChosenColour;
};

}  // namespace ui
