/*
 * Builds a fixed grid of buttons from one table and sends each click through OnButton by its id.
 * The constructor makes the buttons, InitControls gives them their labels and states, and OnButton
 * runs either an action set by the main window or one of the external programs. The buttons exist
 * from construction on, but the lock button becomes checkable only in InitControls.
 */
#include "ui/dialogs/dlg_advanced_options.h"

#include "ui/window/command_label.h"

#include <QGridLayout>
#include <QPushButton>

namespace ui {

namespace {

constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 46;

struct Face {
  int id;
  const char* label;  // stands where the picture of the button's function would be
  bool enabled;
};

// The order here is the order on screen: six to a column, so index 7 (id 12) lands in row 1 of
// column 1.
constexpr Face kFaces[] = {
    {5, "Радио- станции", true}, {6, "Внутр. связь", true},   {7, "Назнач. ТНГ", true},
    {8, "", false},              {9, "", false},              {10, "Звук. каналы", true},
    {11, "Переиниц.", true},     {12, "Инфо окно", true},     {13, "Блок. панелей", true},
    {14, "Часы", true},          {15, "Калибр. экрана", true}, {1, "Закрыть", true},
};

/// The buttons that need the right to change the terminal's configuration.
constexpr int kConfigurationButtons[] = {5, 6, 7, 8, 9, 10, 15};

}  // namespace

CDlgAdvancedOptions::CDlgAdvancedOptions(QWidget* mainWindow, DialogServices services, platform::ProgramStarter& starter)
    : CDlgBase(mainWindow, std::move(services), kIDD, QStringLiteral("Доп. функции")), m_programs(m_Config, starter) {
  auto* grid = new QGridLayout(this);
  grid->setSpacing(4);
  int index = 0;
  for (const Face& face : kFaces) {
    auto* button = new QPushButton(this);
    button->setObjectName(QString::number(face.id));
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setEnabled(face.enabled);
    grid->addWidget(button, index % 6, index / 6);
    m_buttons[face.id] = button;
    connect(button, &QPushButton::clicked, this, [this, id = face.id] { OnButton(id); });
    ++index;
  }
}

void CDlgAdvancedOptions::InitControls() {
  // The lock button keeps its state: pressed while the panels are locked.
  m_buttons.at(13)->setCheckable(true);
  for (const Face& face : kFaces) {
    FitCommandLabel(*m_buttons.at(face.id), QString::fromUtf8(face.label));
    EnableNamedKey(*m_buttons.at(face.id), face.enabled);
  }
}

QPushButton* CDlgAdvancedOptions::Button(int id) const {
  const auto it = m_buttons.find(id);
  return it != m_buttons.end() ? it->second : nullptr;
}

void CDlgAdvancedOptions::EnableButtons(bool enable) {
  // The lookup throws for an id without a button, so an id listed here must also stand in kFaces.
  for (const int id : kConfigurationButtons) EnableNamedKey(*m_buttons.at(id), enable);
}

void CDlgAdvancedOptions::OnButton(int id) {
  // Closing is handled first because OnOK sounds the click itself; going on would sound it twice.
  if (id == 1) {
    OnOK();
    return;
  }
  PlayClickSound();
  RestartVisibleTimer();
  const auto run = [](const std::function<void()>& action) {
    // Calling an empty std::function throws, so an action that was not set is skipped.
    if (action) action();
  };
  switch (id) {
    case 5: run(m_actions.showRadiostations); break;
    case 6: run(m_actions.showInternal); break;
    case 7: run(m_actions.togglePttAssign); break;
    case 10: run(m_actions.toggleSoundChannels); break;
    case 11: run(m_actions.initialiseWebService); break;
    case 12: run(m_actions.toggleStatusWindow); break;
    case 13:
      // Qt flips a checkable button before it emits clicked, so the state read here is the new
      // one: just pressed in means checked, and the panels get false.
      if (m_actions.setPanelsEnabled) m_actions.setPanelsEnabled(!m_buttons.at(13)->isChecked());
      break;
    case 14: m_programs.ToggleClock(); break;
    case 15: m_programs.StartCalibration(); break;
    default: break;  // 8 and 9 only click
  }
}

}  // namespace ui
