// The main window's command column and the information window.
#include "ui/window/main_window.h"

#include "foundation/channel_address.h"
#include "foundation/globals.h"
#include "foundation/info_message.h"
#include "foundation/message_codes.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/dialogs/dlg_status_window.h"
#include "ui/dialogs/page_dialogs.h"
#include "ui/panel/call_button.h"
#include "ui/panel/device_pictures.h"
#include "ui/window/command_label.h"
#include "ui/window/information_texts.h"
#include "ui/window/status_window.h"

#include <QGroupBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <iterator>

namespace ui {

namespace {

constexpr int kCommandWidth = 60;
constexpr int kCommandHeight = 52;
/// The column's pitch and the room above the first button for the group box's title.
constexpr int kCommandPitch = kCommandHeight + 3;
constexpr int kCommandTop = 20;
/// The group box's frame on each side of the column.
constexpr int kGroupFrame = 3;

struct Command {
  int id;
  const char* text;
  bool checkable;
};

/// The function numbers of the buttons that choose a call button's talk device, that show the intercom's
/// mode, and of the intercom's own buttons.
constexpr std::uint32_t kTalkDeviceFunction = 12;
constexpr std::uint32_t kIntercomModeFunction = 11;
constexpr std::uint32_t kIntercomFunction = 3;
constexpr int kTalkDeviceCommand = 1001;

/// The mark of command 1001 while a talk device is missing: the red cross of the device pictures.
QIcon missingTalkDeviceIcon() {
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  DrawDevicePicture(painter, 0, pixmap.rect());
  painter.end();
  return QIcon(pixmap);
}

constexpr Command kCommands[] = {
    {1001, "Опер. связь", true}, {1020, "Радио связь", true}, {1022, "Общие", false}, {1021, "Аудио", false},
    {1004, "НБ", false},         {1019, "Громк", false},      {1027, "Разг приб", false}, {1029, "ИНИТ", false},
    {1030, "Микрофон", true},    {1204, "Дополн.", false},
};
/// The face of an armed click mode ("Опер. связь", "Радио связь"): plain amber with a dark edge, kept until
/// the mode is used or cancelled, where the style's pressed look alone is faint.
constexpr const char* kArmedLook = "QPushButton:checked { background-color: #ffc000; border: 2px solid #8a4b00; }";
/// The commands the column keeps hidden and disabled until another part of the window offers them.
constexpr int kHiddenCommands[] = {1029, 1030};
/// The additional-headset command's labels while the talk stays on the main headset and while it went over.
constexpr const char* kMainHeadsetLabel = "Разг приб";
constexpr const char* kAdditionalHeadsetLabel = "Доп. гарн";

/// Repaints the buttons of the station's receive (or transmit) channel once its device changed.
void repaintStationChannel(CCorvaneDlg& w, const std::string& station, bool receive) {
  g_bSelectTalkDevicePending = 0;
  int channel = 0;
  std::string device;
  const std::string address = receive ? foundation::RadioChannelGroups::GetGroup1Address(station)
                                      : foundation::RadioChannelGroups::GetGroup2Address(station);
  if (!foundation::ParseLocalChannelAddress(address, channel, device)) return;
  for (CallButton* button : w.Button_GetListByDevice(device)) {
    int own = 0;
    std::string ownDevice;
    if (foundation::ParseLocalChannelAddress(button->GetFullAddress(), own, ownDevice) && own == channel)
      button->update();
  }
}

}  // namespace

void CCorvaneDlg::PrintInfoMessage(const std::string& text) {
  m_StatusWindow->List().Print(text, foundation::g_bTerminalTestMode != 0);
}

StatusWindow& CCorvaneDlg::InformationWindow() { return m_StatusWindow->List(); }

bool CCorvaneDlg::CreateStatusWindow() {
  m_StatusWindow->Create();
  return true;
}

void CCorvaneDlg::ToggleStatusWindow() { m_StatusWindow->ToggleVisible(); }

void CCorvaneDlg::InitCommonPanel() {
  // Built once; the web service set-up calls it again for the states below.
  if (m_commandButtons.empty()) createCommandColumn();
  if (QPushButton* headset = CommandButton(1027))
    headset->setEnabled(m_workers.LinkThread() != nullptr && m_workers.LinkThread()->IsAdditionalHeadsetAvailable());
  for (const int id : kHiddenCommands)
    if (QPushButton* button = CommandButton(id)) {
      button->setEnabled(false);
      button->hide();
    }
}

void CCorvaneDlg::createCommandColumn() {
  // The column stands in its group box "Настр" at the right edge of the window.
  const int boxWidth = kCommandWidth + 2 * kGroupFrame;
  const int left = width() - boxWidth;
  auto* box = new QGroupBox(QStringLiteral("Настр"), this);
  box->setGeometry(left, 0, boxWidth, kCommandPitch * static_cast<int>(std::size(kCommands)) + kCommandTop);
  box->lower();
  box->show();
  int y = kCommandTop;
  for (const Command& command : kCommands) {
    auto* button = new QPushButton(this);
    button->setCheckable(command.checkable);
    if (command.checkable) button->setStyleSheet(QString::fromLatin1(kArmedLook));
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left + kGroupFrame, y, kCommandWidth, kCommandHeight);
    FitCommandLabel(*button, QString::fromUtf8(command.text));
    y += kCommandPitch;
    connect(button, &QPushButton::clicked, this, [this, id = command.id] { OnCommand(id); });
    m_commandButtons[command.id] = button;
    button->show();
  }
}

QPushButton* CCorvaneDlg::CommandButton(int id) const {
  const auto it = m_commandButtons.find(id);
  return it != m_commandButtons.end() ? it->second : nullptr;
}

TalkDeviceWindow CCorvaneDlg::talkDeviceWindow() {
  return TalkDeviceWindow{
      [this] {
        for (CallButton* button : Button_GetListByFunction(kTalkDeviceFunction)) {
          button->SimulateRelease(true);
          button->update();
        }
      },
      [this] {
        if (QPushButton* button = CommandButton(kTalkDeviceCommand)) {
          button->setChecked(false);
          button->setDown(false);
        }
      },
      [this](bool missing) {
        if (QPushButton* button = CommandButton(kTalkDeviceCommand))
          button->setIcon(missing ? missingTalkDeviceIcon() : QIcon());
      },
      [this] {
        g_bSelectTalkDevicePending = 0;
        for (const std::uint32_t function : {kIntercomModeFunction, kIntercomFunction})
          for (CallButton* button : Button_GetListByFunction(function)) button->update();
        // The other threads' copy of the buttons carries each button's current devices.
        RefreshButtonIndex();
      },
      [this](const std::string& station, bool receive) {
        repaintStationChannel(*this, station, receive);
        RefreshButtonIndex();
      }};
}

void CCorvaneDlg::OnCommand(int id) {
  LinkQueue().Post(foundation::KEY_CLICK_SOUND);
  QPushButton* button = CommandButton(id);
  const bool checked = button != nullptr && button->isChecked();
  switch (id) {
    case 1001:
      g_bSelectTalkDevicePending = checked ? 1 : 0;
      break;
    case 1020:
      g_bSelectVolumePending = checked ? 1 : 0;
      break;
    case 1027:
      // A refused switch leaves the talk where it was, and so the flag: the next press asks for it again.
      m_bAdditionalHeadset = !m_bAdditionalHeadset;
      if (!UpdateTalkDeviceSwitch()) m_bAdditionalHeadset = !m_bAdditionalHeadset;
      break;
    case 1022:
      m_dialogs->ToggleSoundsDlg();
      break;
    case 1021:
      m_dialogs->Dialer().ToggleVisible();
      break;
    case 1004:
      m_dialogs->Notebook().ToggleVisible();
      break;
    case 1019:
      m_dialogs->IncomingQueue().ToggleVisible();
      break;
    case 1029:
      ToggleStatusWindow();
      break;
    case 1030:
      if (checked)
        DisablePanels();
      else
        EnablePanels();
      break;
    case 1204:
      m_dialogs->AdvancedOptions().ToggleVisible();
      break;
    default:
      CTRACE(4, "Command {}: its page dialog is not built", id);
      break;
  }
}

void CCorvaneDlg::OnAdditionalHeadset(bool on) {
  const std::string time = foundation::GetCurrentTimeString();
  foundation::PostInfoString(DialogQueue(), on ? texts::kAdditionalHeadsetOn : texts::kAdditionalHeadsetOff, time);
  if (QPushButton* headset = CommandButton(1027)) headset->setEnabled(on);
  if (on) return;
  m_bAdditionalHeadset = false;
  UpdateTalkDeviceSwitch();
}

bool CCorvaneDlg::UpdateTalkDeviceSwitch() {
  if (m_workers.LinkThread() == nullptr || !m_workers.LinkThread()->SwitchTalkDevice(m_bAdditionalHeadset)) {
    CTRACE(3, "Talk device switch {} refused", m_bAdditionalHeadset ? "on" : "off");
    LinkQueue().Post(foundation::KEY_CLICK_SOUND);
    return false;
  }
  if (QPushButton* headset = CommandButton(1027))
    FitCommandLabel(*headset, QString::fromUtf8(m_bAdditionalHeadset ? kAdditionalHeadsetLabel : kMainHeadsetLabel));
  return true;
}

}  // namespace ui
