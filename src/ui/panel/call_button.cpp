// ui/panel/call_button.cpp - The call button's state, its request records and its mouse and menu handling.
#include "ui/panel/call_button.h"

#include "foundation/config_text.h"
#include "foundation/dispatch_thread.h"
#include "foundation/message_codes.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/channel_address.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/panel/blink_clock.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/colours.h"
#include "ui/panel/log_font.h"
#include "ui/panel/nested_loops.h"
#include "ui/panel/panel_services.h"
#include "ui/panel/tab_bar.h"
#include "ui/panel/ui_prompts.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

#include <array>
#include <cstdlib>

namespace ui {

namespace {

using foundation::config_text::ToLowerAscii;
using foundation::config_text::Trim;

// The least time between two accepted presses; one that comes exactly 200 ms after the last is
// still dropped.
constexpr std::uint32_t kDebounceMs = 200;
// Holds one boolean for each radio line, under the line's full address.
constexpr std::string_view kRadioChannelSection = "RadioChannelEnable";
// Width in pixels of the strip along the right and lower edges that starts a resize; twice this is
// the smallest side a drag can give.
constexpr int kResizeGrip = 6;

/// The colours a face uses for states: a button colour too close to one of them would hide its state.
constexpr std::array<std::uint32_t, 9> kReservedColours = {0x00FFFF, 0x003F00, 0x068300, 0xFFFF80, 0x00FF00,
                                                           0x8C8C8C, 0xFF0000, 0x0683FE, 0xFFFF80};
// Compared with the sum of the red, green and blue differences, not with each one alone.
constexpr int kMinColourDistance = 100;

std::string normalisedDevice(const std::string& device) { return ToLowerAscii(Trim(device)); }

// For example, RGB (240, 240, 0) is 15 + 15 + 0 = 30 away from the reserved yellow and is refused,
// while white is at least 127 away from every reserved colour and passes.
bool isTooClose(const QColor& chosen) {
  for (std::uint32_t reserved : kReservedColours) {
    const QColor colour = ColourFromRef(reserved);
    const int distance = std::abs(chosen.red() - colour.red()) + std::abs(chosen.green() - colour.green()) +
                         std::abs(chosen.blue() - colour.blue());
    if (distance < kMinColourDistance) return true;
  }
  return false;
}

}  // namespace

// The menu and the timer may be null, which turns off the context menu and the default-page
// handling. The context is kept by reference and must outlive the button.
CallButton::CallButton(PanelContext& context, QMenu* menu, TabBar* defaultPageTimer, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_menu(menu),
      m_defaultPageTimer(defaultPageTimer),
      m_bkColor(RefFromColour(ButtonFaceColour(palette()))),
      m_logFont(MakeLogFont(10, 0, 400)) {
  m_logFont.lfCharSet = 0;
  setFont(FontFromLogFont(m_logFont));
  // A click must not move the keyboard focus to the button.
  setFocusPolicy(Qt::NoFocus);
  // Move events then come only while a mouse button is held, so the move and resize code sees
  // nothing but drags.
  setMouseTracking(false);
}

void CallButton::SetCaption(const std::string& caption) {
  m_caption = caption;
  update();
}

void CallButton::SetAlias(const std::string& alias) { m_alias = ToLowerAscii(Trim(alias)); }

// Records the cell only; the widget itself is not moved here.
void CallButton::SetPosition(int row, int column) {
  m_row = row;
  m_column = column;
}

void CallButton::SetBkColor(std::uint32_t colour) { m_bkColor = colour; }

void CallButton::SetSpeaker(const std::string& device) { m_speaker = normalisedDevice(device); }
void CallButton::SetMicrophone(const std::string& device) { m_microphone = normalisedDevice(device); }
void CallButton::SetAdditionalSpeaker(const std::string& device) { m_additionalSpeaker = normalisedDevice(device); }
void CallButton::SetAdditionalMicrophone(const std::string& device) { m_additionalMicrophone = normalisedDevice(device); }

void CallButton::SetAddress(const std::string& address, const std::string& gateway) {
  m_address = address;
  m_gateway = gateway;
  // Cleared first, so that a button given a new address keeps no kind from its old one.
  m_isStation = m_isStationControl = m_isStationGroup1 = m_isStationGroup2 = false;
  int channel = 0;
  std::string device;
  if (foundation::ParseRemoteChannelAddress(address, channel, device)) {
    using Groups = foundation::RadioChannelGroups;
    // At most one of the three kinds is set, and group 3 is tested first, so it wins if a channel
    // belongs to several groups.
    if (Groups::IsGroup3Channel(channel, device)) m_isStationControl = true;
    else if (Groups::IsGroup1Channel(channel, device)) m_isStationGroup1 = true;
    else if (Groups::IsGroup2Channel(channel, device)) m_isStationGroup2 = true;
    m_isStation = m_isStationControl || m_isStationGroup1 || m_isStationGroup2;
  }
  m_stationId.clear();
  // The services are asked for a station id and a frequency only for a station address.
  if (!m_isStation) return;
  m_stationId = m_context.services.stationOnControl(address);
  const float frequency = m_context.services.stationFrequency(m_stationId);
  // A frequency of 0 gives no text; 121.5 gives "121.500".
  m_frequencyText = frequency == 0.0f ? std::string() : fmt::format("{:.3f}", frequency);
}

void CallButton::SetFontFromProperty(const foundation::BUTTON_PROPERTY_MSG& record) {
  // The record's font is kept as it is, because StoredRecord later writes out this structure and
  // not the QFont made from it.
  m_logFont = record.font;
  setFont(FontFromLogFont(m_logFont));
  update();
}

// Changes the mode word only. ButtonBlinkList::setMode calls this after updating its list; a
// blinking mode set here directly would leave the button out of the list, and its phase would not
// advance.
void CallButton::SetBlinkMode(std::uint32_t mode) { m_mode = ApplyBlinkMode(m_mode, mode); }

// Entering state 2, 8 or 9 switches the line's radio channel on, and going from 2 to 3 switches it
// off. Other changes leave the stored flag alone: 8 to 3 keeps it on.
void CallButton::SetState(std::uint32_t state) {
  const std::uint32_t old = m_state;
  m_state = state;
  if (state == 2 || state == 8 || state == 9) {
    // The listener is told even when the state is the same as before, but only for a button that
    // was given a default-page timer.
    if (!IsFunctionButton() && m_defaultPageTimer && m_stateListener) m_stateListener(state);
    if (!IsFunctionButton()) SetRadioChannelEnable(true);
  } else if (state == 3 && old == 2) {
    CTRACE(6, "++++++++++++++OLD_STATE:{} ADDR:{}", old, m_address);
    if (!IsFunctionButton()) SetRadioChannelEnable(false);
  }
  CTRACE(5, "BUTTON STATE [OLD_STATE:{} NEW_STATE:{} ADDR:{}]", old, state, m_address);
  if (old != state) update();
  // Runs on every call, not just on a change, so a listener must bear repeated calls with the same
  // state.
  if (m_context.marksChanged) m_context.marksChanged(*this);
}

void CallButton::SwitchOn() {
  m_on = true;
  update();
}

void CallButton::SwitchOff() {
  m_on = false;
  update();
}

void CallButton::SetAutoMark(bool on) {
  m_autoMark = on;
  update();
}

void CallButton::SetSelected(bool on) {
  m_selectedMark = on;
  update();
  if (m_context.marksChanged) m_context.marksChanged(*this);
}

void CallButton::SetFrequencyText(const std::string& text) {
  m_frequencyText = text;
  update();
}

void CallButton::SetVnsText(const std::string& text) {
  m_vnsText = text;
  update();
}

void CallButton::SetRtrText(const std::string& text) {
  m_rtrText = text;
  update();
}

// An address counts as a radio line either by the kind found in SetAddress or because its full
// form, with the gateway, is recognised as a remote channel of group 1 or 2.
bool CallButton::isRadioLine() const {
  const std::string full = GetFullAddress();
  return m_isStationGroup1 || m_isStationGroup2 || foundation::RadioChannelGroups::IsRemoteGroup1Address(full) ||
         foundation::RadioChannelGroups::IsRemoteGroup2Address(full);
}

void CallButton::SetRadioChannelEnable(bool value) {
  const std::string full = GetFullAddress();
  if (IsFunctionButton() || full.empty() || !isRadioLine()) return;
  // An unchanged value causes neither a write nor a flush, which matters because SetState calls
  // this again for repeated states. A missing entry reads as false, so switching off a line that
  // was never stored writes nothing.
  if (m_context.store.getBoolean(kRadioChannelSection, full, false) == value) return;
  m_context.store.setBoolean(kRadioChannelSection, full, value);
  m_context.services.requestRegistryFlush();
}

bool CallButton::GetRadioChannelEnable() const {
  if (GetFullAddress().empty() || !isRadioLine()) return false;
  return m_context.store.getBoolean(kRadioChannelSection, GetFullAddress(), false);
}

// Address "12" with gateway "gw" gives "12@gw"; without a gateway the address stands alone.
std::string CallButton::GetFullAddress() const { return m_gateway.empty() ? m_address : m_address + "@" + m_gateway; }

std::string CallButton::GetSpeaker() const {
  // The device in use now, as the services report it, comes before the button's own setting, which
  // serves only when they report none. A station is asked about by its address, everything else
  // through the intercom.
  const std::string current =
      m_isStation ? m_context.services.stationReceiveDevice(m_address) : m_context.services.intercomReceiveDevice();
  return current.empty() ? m_speaker : current;
}

std::string CallButton::GetMicrophone() const {
  const std::string current =
      m_isStation ? m_context.services.stationTransmitDevice(m_address) : m_context.services.intercomTransmitDevice();
  return current.empty() ? m_microphone : current;
}

// Takes a snapshot of the button for a request. It is not const because it also normalises the
// stored alias. Size, font and colour are left at zero; StoredRecord adds them.
void CallButton::GetButtonProperty(foundation::BUTTON_PROPERTY_MSG& record) {
  using foundation::copyText;
  // Clears whatever the caller had in the record, so any field set by hand must be set after this
  // call.
  record = {};
  copyText(record.address, m_address);
  copyText(record.gateway, m_gateway);
  m_alias = ToLowerAscii(Trim(m_alias));
  copyText(record.alias, m_alias);
  copyText(record.caption, m_caption);
  record.buttonId = buttonId;
  record.mode = m_mode;
  record.type = m_type;
  copyText(record.speaker, GetSpeaker());
  copyText(record.microphone, GetMicrophone());
  copyText(record.additionalSpeaker, m_additionalSpeaker);
  copyText(record.additionalMicrophone, m_additionalMicrophone);
  record.column = m_column;
  record.row = m_row;
  record.autoAnswer = m_autoAnswer;
  record.connectSpeaker = m_connectSpeaker;
  record.connectMicrophone = m_connectMicrophone;
  record.secondSpeakerEnabled = m_secondSpeakerEnabled;
  record.secondMicrophoneEnabled = m_secondMicrophoneEnabled;
  record.function = m_function;
  record.state = m_state;
  record.simplex = m_simplex;
  record.duplexHandsetPtt = m_duplexHandsetPtt;
  record.isStation = m_isStation;
  record.isStationControl = m_isStationControl;
  record.isStationGroup1 = m_isStationGroup1;
  record.isStationGroup2 = m_isStationGroup2;
  copyText(record.stationId, m_stationId);
}

// The form for storing. Its speaker and microphone come from GetSpeaker and GetMicrophone, so they
// may be the devices in use and not the button's own.
foundation::BUTTON_PROPERTY_MSG CallButton::StoredRecord() {
  foundation::BUTTON_PROPERTY_MSG record;
  GetButtonProperty(record);
  record.width = width();
  record.height = height();
  record.font = m_logFont;
  record.bkColor = m_bkColor;
  return record;
}

// The request carries the button's properties as they are at this moment, so a member that the
// receiver should see must be set before the call. Without a queue nothing is sent.
void CallButton::postRequest(std::uint32_t code) {
  if (!m_context.dispatchQueue) return;
  foundation::USER_REQUEST_MSG request{};
  foundation::GetTimeStamp(&request.stamp);
  GetButtonProperty(request.property);
  // Set after GetButtonProperty, which would zero it again.
  request.property.fromButton = 1;
  m_context.dispatchQueue->Post(code, sizeof request, &request);
}

void CallButton::postId(std::uint32_t code) {
  if (m_context.dispatchQueue) m_context.dispatchQueue->Post(code, sizeof buttonId, &buttonId);
}

void CallButton::restartDefaultPageTimer() {
  if (m_defaultPageTimer) m_defaultPageTimer->RestartDefaultPageTimer();
}

void CallButton::stopDefaultPageTimer() {
  if (m_defaultPageTimer) m_defaultPageTimer->StopDefaultPageTimer();
}

// Uses the click for every mode that is armed and returns whether there was one. With volume and
// priority both armed, a single click posts both requests, in the order of the table.
bool CallButton::takeOneShotModes() {
  struct Mode {
    // References to the global flags, so the reset below reaches the flags themselves.
    std::atomic<int>& flag;
    std::uint32_t code;
  };
  const std::array<Mode, 4> modes = {{{g_bSelectTalkDevicePending, foundation::BUTTON_MENU_TALK_DEVICE},
                                      {g_bSelectVolumePending, foundation::BUTTON_MENU_VOLUME},
                                      {foundation::g_bNextClickPriority, foundation::BUTTON_MENU_PRIORITY},
                                      {foundation::g_bNextClickFrequency, foundation::BUTTON_FREQUENCY_CHANGE}}};
  bool any = false;
  for (const Mode& mode : modes) {
    if (!mode.flag.load()) continue;
    any = true;
    postRequest(mode.code);
  }
  // One armed mode is enough to clear all four, so none is left waiting for the next click.
  if (any)
    for (const Mode& mode : modes) mode.flag.store(0);
  return any;
}

// The checks run in order of precedence: debounce, one-shot modes, the block, a move, then states
// 6 and 0. Only a press that passes them all switches the button, so a new check must be placed
// with its rank in mind.
void CallButton::OnLButtonDown() {
  const std::uint32_t now = TickCount(m_context.clock);
  // Unsigned subtraction stays right across the wrap of the count: from 0xFFFFFFF0 to 0x00000100
  // gives 272 ms, and the press is accepted.
  if (now - m_lastPressTick <= kDebounceMs) return;
  // Noted before any of the returns below, since SimulatePress and SimulateRelease tell an
  // accepted press by the change of this tick.
  m_lastPressTick = now;
  if (takeOneShotModes()) return;
  if (m_blocked) {
    postRequest(foundation::BUTTON_DOWN_OTHER);
    return;
  }
  // The panel should not jump to its default page while a button is held down.
  stopDefaultPageTimer();
  // The menu command only armed the move; from this press on, OnMouseMove follows the pointer.
  if (m_moving) {
    m_moveActive = true;
    postId(foundation::BUTTON_MOVE);
    m_down = true;
    return;
  }
  if (m_state == 6) {
    postRequest(foundation::BUTTON_DOWN_GGS);
    return;
  }
  if (m_state == 0) {
    postRequest(foundation::BUTTON_DOWN_OTHER);
    return;
  }
  m_on = !m_on;
  // Type 1 is switched on by every press and off by its release. Type 2 alternates: with m_on
  // false the first press posts the down request, and the second posts the up request.
  const bool switchedOn = m_type == 1 || (m_type == 2 && m_on);
  if (m_type == 1 || m_type == 2) {
    CTRACE(0, "{} кнопка\tАбонент:{}\tФункция:{}", switchedOn ? "Нажата" : "Отжата", GetFullAddress(), m_function);
    if (switchedOn) postRequest(m_clickFlag ? foundation::BUTTON_DOWN : foundation::BUTTON_DOWN_SILENT);
    else postRequest(m_clickFlag ? foundation::BUTTON_UP : foundation::BUTTON_UP_SILENT);
    m_down = true;
  }
  update();
}

void CallButton::OnLButtonUp() {
  // Read and cleared in one step, so the button is repainted only if it was drawn as pressed.
  const bool wasDown = std::exchange(m_down, false);
  if (wasDown) update();
  const bool oneShotArmed = g_bSelectTalkDevicePending || g_bSelectVolumePending || foundation::g_bNextClickPriority ||
                            foundation::g_bNextClickFrequency;
  // With a one-shot mode still armed or the button blocked, the release sends no request and
  // leaves a move armed.
  if (oneShotArmed || m_blocked) return;
  if (m_moving) {
    // One release ends the move; the menu command is needed again for another.
    m_moving = m_moveActive = false;
    postId(foundation::BUTTON_MOVE_END);
    m_on = false;
    update();
    return;
  }
  // Type 2 does its switching on the press, so its release has something to report only in states
  // 6 and 0, where the press returned before switching.
  if (m_type == 2) {
    if (m_state == 6) {
      m_on = false;
      postRequest(foundation::BUTTON_UP_GGS);
    } else if (m_state == 0) {
      postRequest(foundation::BUTTON_UP_OTHER);
    }
    return;
  }
  // Takes back the switch made by the press: false becomes true on the way down and false again
  // here.
  m_on = !m_on;
  restartDefaultPageTimer();
  if (m_state == 6) {
    postRequest(foundation::BUTTON_UP_GGS);
  } else if (m_state == 0) {
    postRequest(foundation::BUTTON_UP_OTHER);
  } else if (m_type == 1) {
    CTRACE(0, "Отжата кнопка\tАбонент:{}\tФункция:{}", GetFullAddress(), m_function);
    postRequest(m_clickFlag ? foundation::BUTTON_UP : foundation::BUTTON_UP_SILENT);
  }
}

void CallButton::OnMouseMove(QPoint inParent) {
  if (!m_moveActive) return;
  restartDefaultPageTimer();
  // Turns the pointer's place on the page into a grid cell: x = 101 gives 99 / 2 + 1 = 50, and y =
  // 50 gives 48 / 4 + 1 = 13, whose top edge is 4 * 13 - 2 = 50.
  const int column = (inParent.x() - 2) / 2 + 1;
  const int row = (inParent.y() - 2) / 4 + 1;
  // Left of or above the first cell the last good position stays, and nothing is posted.
  if (column <= 0 || row <= 0) return;
  m_column = column;
  m_row = row;
  postId(foundation::BUTTON_MOVE);
}

bool CallButton::SimulatePress(bool click) {
  const std::uint32_t lastPress = m_lastPressTick;
  // For type 2 the button is first set off, so that the switch in OnLButtonDown turns it on
  // whatever it was before.
  m_on = m_type != 2;
  m_clickFlag = click;
  OnLButtonDown();
  // Back to true, so that the next real click posts the ordinary codes and not the silent ones.
  m_clickFlag = true;
  // False when the debounce dropped the press, as the tick is then unchanged.
  return m_lastPressTick != lastPress;
}

bool CallButton::SimulateRelease(bool click) {
  const std::uint32_t lastPress = m_lastPressTick;
  m_clickFlag = click;
  bool taken = true;
  // Type 2 is released by another press: set on first, it is switched off by OnLButtonDown. That
  // press obeys the debounce as well, so a release within 200 ms of the press returns false.
  if (m_type == 2) {
    m_on = true;
    OnLButtonDown();
    taken = m_lastPressTick != lastPress;
  } else {
    m_on = false;
    OnLButtonUp();
  }
  m_clickFlag = true;
  return taken;
}

void CallButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  // In resize mode only the strip at the right and lower edges starts a drag; a press elsewhere
  // works as usual.
  if (m_resizing && (pos.x() >= width() - kResizeGrip || pos.y() >= height() - kResizeGrip)) {
    m_resizeDrag = true;
    m_resizeOrigin = event->globalPosition().toPoint();
    m_resizeStartSize = size();
    return;
  }
  OnLButtonDown();
}

void CallButton::mouseMoveEvent(QMouseEvent* event) {
  if (m_resizeDrag) {
    const QPoint delta = event->globalPosition().toPoint() - m_resizeOrigin;
    // Reckoned from the size at the start and the whole distance dragged, so steps do not add up
    // errors. A width of 60 dragged by -55 would be 5 and is held at 12.
    resize(std::max(kResizeGrip * 2, m_resizeStartSize.width() + delta.x()),
           std::max(kResizeGrip * 2, m_resizeStartSize.height() + delta.y()));
    return;
  }
  // The event is in the button's coordinates, but the grid belongs to the page, so the point is
  // mapped to the parent.
  OnMouseMove(mapToParent(event->position().toPoint()));
}

void CallButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    OnRButtonUp(event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (m_resizeDrag) {
    // The end of a resize: the grip goes and the new size is reported for storing.
    m_resizeDrag = m_resizing = false;
    update();
    postId(foundation::BUTTON_SIZE_CHANGED);
    return;
  }
  OnLButtonUp();
}

void CallButton::OnRButtonUp(QPoint global) {
  if (!m_menu || !parentWidget()) return;
  // A null result means that nothing was chosen. The action's data holds the command number, so
  // each menu entry must carry one.
  if (const QAction* chosen = RunMenu(*m_menu, global, m_context.nestedLoops)) RunMenuCommand(chosen->data().toInt());
}

void CallButton::RunMenuCommand(int command) {
  switch (command) {
    case kButtonProperties: postId(foundation::BUTTON_MENU_PROPERTIES); return;
    case kButtonTalkDevice: postRequest(foundation::BUTTON_MENU_TALK_DEVICE); return;
    case kButtonVolume: postRequest(foundation::BUTTON_MENU_VOLUME); return;
    case kButtonMove:
      restartDefaultPageTimer();
      // Only arms the move; the next press starts it and the release after that ends it.
      m_moving = true;
      postId(foundation::BUTTON_MENU_MOVE);
      update();
      return;
    case kButtonSize:
      restartDefaultPageTimer();
      // Stays set until a drag at the edge has ended.
      m_resizing = true;
      update();
      return;
    case kButtonFont: chooseFont(); return;
    case kButtonColour: chooseColour(); return;
    case kButtonPriority: postRequest(foundation::BUTTON_MENU_PRIORITY); return;
    case kButtonDelete: postId(foundation::BUTTON_MENU_DELETE); return;
    default: CTRACE(2, "Call button {}: unknown menu command {}", m_caption, command); return;
  }
}

void CallButton::chooseFont() {
  restartDefaultPageTimer();
  const auto chosen = m_context.prompts.chooseFont(this, font());
  if (!chosen) return;
  UpdateLogFont(m_logFont, *chosen);
  // The shown font is built from the stored structure, not from the dialog's choice, so the button
  // looks as it will after being stored and read again.
  setFont(FontFromLogFont(m_logFont));
  update();
  postId(foundation::BUTTON_MENU_FONT);
}

// Asks until a colour is accepted or the dialog is cancelled; cancelling leaves the button's
// colour as it was.
void CallButton::chooseColour() {
  restartDefaultPageTimer();
  for (;;) {
    const QColor initial = m_lastChosenColour.value_or(ColourFromRef(m_bkColor));
    const auto chosen = m_context.prompts.chooseColour(this, initial);
    if (!chosen) return;
    // Remembered even if it is then refused, so the next dialog opens at the user's last choice
    // and not at the button's colour.
    m_lastChosenColour = *chosen;
    if (isTooClose(*chosen)) {
      m_context.prompts.showMessage(this, QStringLiteral("Выбранный цвет идентичный системному. Выберете, пожалуйста, другой"));
      continue;
    }
    m_bkColor = RefFromColour(*chosen);
    update();
    postId(foundation::BUTTON_MENU_COLOUR);
    return;
  }
}

}  // namespace ui
