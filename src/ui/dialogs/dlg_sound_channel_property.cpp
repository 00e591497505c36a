/*
 * Runs sound tests: a loopback of a device to itself, a tone, three call generators and a carrier
 * generator, and opens statistics windows per device. The widgets are built once, InitControls
 * sets their first values and Refresh fills the device lists. UpdateData carries values between
 * the widgets and the members: handlers that act on typed input call it with true first and then
 * work from the members, and with false it shows what the members hold. kNumberEdits drives the
 * creation, first value and checking of the number fields, which are found by their id in m_edits.
 */
#include "ui/dialogs/dlg_sound_channel_property.h"

#include "foundation/record_text.h"
#include "platform/trace.h"
#include "ui/dialogs/owner_drawn_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

/// A numeric edit with its up-down control: the range the up-down steps through and the position it is
/// given, and the range a value read from the edit must lie in (none when lo > hi).
struct NumberEdit {
  // Key of the field in m_edits and in the switch of UpdateData; an entry needs both to be carried
  // over.
  int editId;
  const char* label;
  int validLo, validHi;
  int upDownLo, upDownHi, position;
  bool restartsTimer;  // a change keeps the dialog open longer
};

constexpr int kNoCheck = 1;  // validLo above validHi: the value is not checked

// In the order the up-down positions are set.
constexpr NumberEdit kNumberEdits[] = {
    {1212, "Длит.", 0, 3600, 1, 3600, 1, true},      {1214, "Длит", 0, 3600, 1, 3600, 1, true},
    {1218, "Пауза", 0, 3600, 1, 3600, 1, true},      {1215, "Длит", kNoCheck, 0, 1, 10000, 50, true},
    {1004, "Ч1(Гц)", 0, 3400, 1, 3600, 1, true},     {1161, "Ч2(Гц)", 0, 3400, 1, 3600, 1, true},
    {1216, "Длит", kNoCheck, 0, 1, 10000, 50, true}, {1005, "Длит. (мс)", kNoCheck, 0, 0, 30000, 0, true},
    {1213, "Пауза", 0, 3600, 1, 3600, 1, true},      {1217, "Пауза", 0, 3600, 1, 3600, 1, false},
};

constexpr int kAddressIds[] = {1175, 1180, 1181};
// Indexed by generator, as kPauseIds is: generator 1 has its duration in field 1214 and its pause
// in field 1217.
constexpr int kDurationIds[] = {1212, 1214, 1215};
constexpr int kPauseIds[] = {1213, 1217, 1218};
constexpr const char* kGeneratorTitles[] = {"Генератор вызова №1", "Генератор вызова №2", "Генератор вызова №3"};

// An entry with the limits 0 and 3600 is checked; one with kNoCheck and 0 has its low limit above
// the high one and is not.
bool isChecked(const NumberEdit& edit) { return edit.validLo <= edit.validHi; }

// With nothing selected this gives an empty string, which the handlers take as a sign to stop.
std::string selectedText(const QComboBox& box) {
  return box.currentIndex() >= 0 ? box.currentText().toStdString() : std::string();
}

/// Empties the list and fills it in sorted order, the first entry selected.
void fillSorted(QComboBox& box, std::vector<std::string> items) {
  // Compared as Unicode text without regard to case, so "beta" stands between "Alpha" and "Gamma";
  // comparing the bytes would put it after both.
  std::sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
  });
  box.clear();
  for (const std::string& item : items) box.addItem(QString::fromStdString(item));
  box.setCurrentIndex(box.count() > 0 ? 0 : -1);
}

// Takes its argument by value, so the caller's list keeps its order. The order is by bytes: "10"
// comes before "9".
std::vector<std::string> sortedCopy(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

QCheckBox* addCheck(QGridLayout& grid, int row, QWidget* parent) {
  auto* check = new QCheckBox(QStringLiteral("Вкл."), parent);
  grid.addWidget(check, row, 0, 1, 2);
  return check;
}

}  // namespace

CDlgSoundChannelProperty::CDlgSoundChannelProperty(QWidget* mainWindow, DialogServices services,
                                                   std::unique_ptr<SoundDeviceControl> devices,
                                                   GeneratorServices generators)
    : CDlgBase(mainWindow, std::move(services), kIDD, QStringLiteral("Звуковые каналы")),
      m_devices(std::move(devices)),
      m_generators(std::move(generators)) {
  buildLayout();
}

CDlgSoundChannelProperty::~CDlgSoundChannelProperty() = default;

void CDlgSoundChannelProperty::buildLayout() {
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QGridLayout;
  layout->addLayout(groups);
  const auto addGroup = [&](const char* title, int row, int column) {
    auto* group = new QGroupBox(QString::fromUtf8(title), this);
    groups->addWidget(group, row, column);
    return std::make_pair(group, new QGridLayout(group));
  };
  const auto addEdit = [this](QGridLayout& grid, QWidget* parent, int editId, int row) {
    // The entry is used without a test for the end of the table, so `editId` must be one of
    // kNumberEdits.
    const auto* edit = std::find_if(std::begin(kNumberEdits), std::end(kNumberEdits),
                                    [editId](const NumberEdit& e) { return e.editId == editId; });
    grid.addWidget(new QLabel(QString::fromUtf8(edit->label), parent), row, 0);
    auto* spin = new QSpinBox(parent);
    // A checked field accepts the wider of its two ranges. Field 1004 is valid from 0 to 3400 and
    // steps from 1 to 3600, so it takes 0 to 3600, and UpdateData can report a typed 3500. An
    // unchecked field takes the up-down range alone.
    spin->setRange(isChecked(*edit) ? std::min(edit->validLo, edit->upDownLo) : edit->upDownLo,
                   isChecked(*edit) ? std::max(edit->validHi, edit->upDownHi) : edit->upDownHi);
    grid.addWidget(spin, row, 1);
    m_edits[editId] = spin;
    if (edit->restartsTimer) connect(spin, &QSpinBox::valueChanged, this, [this] { RestartVisibleTimer(); });
  };

  auto [loopback, loopbackGrid] = addGroup("Цифровой шлейф", 0, 0);
  m_LoopbackDevice = new QComboBox(loopback);
  loopbackGrid->addWidget(m_LoopbackDevice, 0, 0, 1, 2);
  m_loopbackCheck = addCheck(*loopbackGrid, 1, loopback);
  m_withoutConversion = new QRadioButton(QStringLiteral("Без преобразования"), loopback);
  m_withConversion = new QRadioButton(QStringLiteral("С преобразованием"), loopback);
  for (QRadioButton* radio : {m_withoutConversion, m_withConversion}) {
    // The choice of conversion is neither shown nor open to clicks; the value in use is the one
    // Refresh sets.
    radio->setVisible(false);
    radio->setEnabled(false);
    connect(radio, &QRadioButton::clicked, this, [this] { OnConversion(); });
  }
  loopbackGrid->setRowStretch(2, 1);

  auto [tone, toneGrid] = addGroup("Генератор", 0, 1);
  m_ToneDevice = new QComboBox(tone);
  toneGrid->addWidget(m_ToneDevice, 0, 0, 1, 2);
  addEdit(*toneGrid, tone, 1004, 1);
  addEdit(*toneGrid, tone, 1161, 2);
  addEdit(*toneGrid, tone, 1005, 3);
  m_toneCheck = addCheck(*toneGrid, 4, tone);
  // The statistics windows open only through this key, so it is offered beside the device it applies to.
  m_statisticsKey = new QPushButton(QStringLiteral("Статистика"), tone);
  toneGrid->addWidget(m_statisticsKey, 5, 0, 1, 2);

  const auto addAddressGroup = [&](const char* title, int row, int column, int durationId, int pauseId) {
    auto [group, grid] = addGroup(title, row, column);
    grid->addWidget(new QLabel(QStringLiteral("Адрес:"), group), 0, 0);
    auto* address = new CMyComboBox(group);
    address->setEditable(true);
    grid->addWidget(address, 0, 1);
    addEdit(*grid, group, durationId, 1);
    // A pause id of 0 stands for no pause field, as with the carrier generator. The check box
    // keeps row 3 either way.
    if (pauseId != 0) addEdit(*grid, group, pauseId, 2);
    return std::make_pair(address, addCheck(*grid, 3, group));
  };
  for (std::size_t i = 0; i < m_genChecks.size(); ++i) {
    // Generators 0, 1 and 2 land in cells (1,0), (1,1) and (2,0), which leaves (2,1) for the
    // carrier generator.
    const int row = 1 + static_cast<int>(i) / 2;
    const int column = static_cast<int>(i) % 2;
    std::tie(m_genAddresses[i], m_genChecks[i]) =
        addAddressGroup(kGeneratorTitles[i], row, column, kDurationIds[i], kPauseIds[i]);
    // The index is captured by value, because the loop variable is gone by the time of a click.
    connect(m_genChecks[i], &QCheckBox::clicked, this, [this, i] { OnCallGenerator(static_cast<int>(i)); });
  }
  std::tie(m_CarrierAddress, m_carrierCheck) = addAddressGroup("Генератор несущей", 2, 1, 1216, 0);
  for (QComboBox* address : {m_genAddresses[0], m_genAddresses[1]})
    connect(address, &QComboBox::editTextChanged, this, [this] { RestartVisibleTimer(); });

  m_validation = new QLabel(this);
  m_validation->setStyleSheet(QStringLiteral("color: red"));
  m_validation->setVisible(false);
  layout->addWidget(m_validation);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  layout->addWidget(close, 0, Qt::AlignRight);

  connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_loopbackCheck, &QCheckBox::clicked, this, [this] { OnLoopback(); });
  connect(m_LoopbackDevice, &QComboBox::activated, this, [this] { OnLoopbackDevice(); });
  connect(m_ToneDevice, &QComboBox::activated, this, [this] { OnToneDevice(); });
  connect(m_toneCheck, &QCheckBox::clicked, this, [this] { OnTone(); });
  connect(m_carrierCheck, &QCheckBox::clicked, this, [this] { OnCarrierGenerator(); });
  connect(m_statisticsKey, &QPushButton::clicked, this, [this] { OnStatistics(); });
}

void CDlgSoundChannelProperty::InitControls() {
  for (const NumberEdit& edit : kNumberEdits) {
    QSpinBox& spin = *m_edits.at(edit.editId);
    // setValue would emit valueChanged, which restarts the visible timer for most fields; filling
    // in first values is no user action.
    const QSignalBlocker quiet(spin);
    spin.setValue(edit.position);
  }
  const std::vector<std::string> saved = sortedCopy(LoadSavedAddresses());
  for (QComboBox* address : {m_genAddresses[0], m_genAddresses[1], m_genAddresses[2], m_CarrierAddress})
    ComboBox_FillAndSelect(*address, saved, "");
}

// An id without a field makes `at` throw instead of adding an empty entry.
QSpinBox& CDlgSoundChannelProperty::Value(int controlId) { return *m_edits.at(controlId); }

QSpinBox& CDlgSoundChannelProperty::GeneratorDuration(int index) {
  return Value(kDurationIds[static_cast<std::size_t>(index)]);
}

QSpinBox& CDlgSoundChannelProperty::GeneratorPause(int index) { return Value(kPauseIds[static_cast<std::size_t>(index)]); }

QString CDlgSoundChannelProperty::ValidationText() const { return m_validation->text(); }

// With `save` it reads the widgets into the members and refreshes the message about bad values;
// without it, it writes the members into the widgets. Both directions handle the number fields,
// check boxes and conversion as a whole, so showing one changed flag also sets the other fields
// from their members.
void CDlgSoundChannelProperty::UpdateData(bool save) {
  const auto value = [this](int editId) -> int& {
    switch (editId) {
      case 1004: return m_nToneFreq1;
      case 1161: return m_nToneFreq2;
      case 1005: return m_nToneDuration;
      case 1212: return m_nGenDuration[0];
      case 1214: return m_nGenDuration[1];
      case 1215: return m_nGenDuration[2];
      case 1213: return m_nGenPause[0];
      case 1217: return m_nGenPause[1];
      case 1218: return m_nGenPause[2];
      // Serves field 1216. Any id without its own case would land here too, so a new number field
      // needs a case above.
      default: return m_nCarrierDuration;
    }
  };
  const std::pair<QCheckBox*, int*> checks[] = {{m_loopbackCheck, &m_bLoopback}, {m_toneCheck, &m_bTone},
                                                {m_genChecks[0], &m_bGen[0]},   {m_genChecks[1], &m_bGen[1]},
                                                {m_genChecks[2], &m_bGen[2]},   {m_carrierCheck, &m_bCarrier}};
  if (!save) {
    for (const NumberEdit& edit : kNumberEdits) {
      QSpinBox& spin = *m_edits.at(edit.editId);
      const QSignalBlocker quiet(spin);
      spin.setValue(value(edit.editId));
    }
    // setChecked does not emit clicked, so showing a flag does not start or stop anything.
    for (const auto& [check, flag] : checks) check->setChecked(*flag != 0);
    m_withoutConversion->setChecked(m_nConversion == 0);
    m_withConversion->setChecked(m_nConversion == 1);
    return;
  }
  // Values out of range are reported, and the handlers go on with what was read.
  QStringList problems;
  for (const NumberEdit& edit : kNumberEdits) {
    const int read = m_edits.at(edit.editId)->value();
    // The value is stored before it is checked: 3500 in field 1004 goes into m_nToneFreq1 and is
    // reported against 0 to 3400 as well.
    value(edit.editId) = read;
    if (isChecked(edit) && (read < edit.validLo || read > edit.validHi)) {
      problems << QStringLiteral("%1: введите целое число от %2 до %3.")
                      .arg(QString::fromUtf8(edit.label))
                      .arg(edit.validLo)
                      .arg(edit.validHi);
      CTRACE(3, "Sound channels: the value {} of {} lies outside {}..{}", read, edit.editId, edit.validLo,
             edit.validHi);
    }
  }
  for (const auto& [check, flag] : checks) *flag = check->isChecked() ? 1 : 0;
  // If neither button is checked, the conversion keeps its former value.
  if (m_withoutConversion->isChecked()) m_nConversion = 0;
  if (m_withConversion->isChecked()) m_nConversion = 1;
  // The text is replaced on each read, so a read without problems empties the message and hides
  // its line.
  m_validation->setText(problems.join(QLatin1Char('\n')));
  m_validation->setVisible(!problems.isEmpty());
}

void CDlgSoundChannelProperty::clickAndRestart() {
  PlayClickSound();
  RestartVisibleTimer();
}

void CDlgSoundChannelProperty::Refresh() {
  SetKeepVisible(true);
  const std::vector<std::string> play = m_devices->GetSoundDeviceList(1);
  const std::vector<std::string> all = m_devices->GetSoundDeviceList(0);
  // A loopback both takes in and plays, so only devices found in both lists are offered.
  std::vector<std::string> loopback;
  for (const std::string& device : all)
    if (std::find(play.begin(), play.end(), device) != play.end()) loopback.push_back(device);
  fillSorted(*m_LoopbackDevice, loopback);
  // The tone list offers the control devices as well as the playing devices.
  std::vector<std::string> tone = play;
  for (const std::string& device : m_devices->GetControlDeviceNames()) tone.push_back(device);
  fillSorted(*m_ToneDevice, tone);
  // Set before UpdateData shows it. The checked button then makes later reads of the widgets give
  // 1 again.
  m_nConversion = 1;
  UpdateData(false);
}

void CDlgSoundChannelProperty::OnLoopback() {
  clickAndRestart();
  UpdateData(true);
  const std::string device = selectedText(*m_LoopbackDevice);
  if (device.empty()) return;
  // SetLoopback is told the state of the check box, while the step after it looks only at whether
  // the channel exists.
  m_devices->SetLoopback(device, m_bLoopback != 0, m_nConversion);
  // Each click adds or removes the device's channel to itself, whatever the check box shows.
  if (m_devices->HasDocumentingChannel(device, device))
    m_devices->RemoveDocumentingChannel(device, device);
  else
    m_devices->AddDocumentingChannel(device, device, false, 1);
}

void CDlgSoundChannelProperty::OnLoopbackDevice() {
  clickAndRestart();
  const std::string device = selectedText(*m_LoopbackDevice);
  if (device.empty()) return;
  // The flag is taken from the channel itself, so the box shows the state of the device just
  // picked and not that of the previous one.
  m_bLoopback = m_devices->HasDocumentingChannel(device, device) ? 1 : 0;
  UpdateData(false);
}

// Only stores the choice; the devices learn of it through the next OnLoopback.
void CDlgSoundChannelProperty::OnConversion() {
  clickAndRestart();
  UpdateData(true);
}

void CDlgSoundChannelProperty::OnTone() {
  clickAndRestart();
  UpdateData(true);
  const std::string device = selectedText(*m_ToneDevice);
  if (device.empty()) return;
  // The action follows the list of tones started here, not the check box: a tone of limited duration may
  // have ended by itself.
  const auto playing = std::find(m_ToneDevices.begin(), m_ToneDevices.end(), device);
  // The first click for a device lists it and starts its tone; the second takes it off the list
  // and stops it. Devices are listed separately, so several tones can be on at a time.
  if (playing == m_ToneDevices.end()) {
    m_bTone = 1;
    m_ToneDevices.push_back(device);
    // A duration of 0 is passed on as -1, any other value as it stands: 500 stays 500.
    m_devices->PlaySine(device, m_nToneDuration != 0 ? m_nToneDuration : -1, m_nToneFreq1, m_nToneFreq2);
  } else {
    m_bTone = 0;
    m_ToneDevices.erase(playing);
    m_devices->PlayingListDelete(device);
  }
}

void CDlgSoundChannelProperty::OnToneDevice() {
  clickAndRestart();
  const std::string device = selectedText(*m_ToneDevice);
  if (device.empty()) return;
  // The box has to show the tone state of the device picked. For one not in the list, its entry in
  // the playing list is deleted too.
  if (std::find(m_ToneDevices.begin(), m_ToneDevices.end(), device) == m_ToneDevices.end()) {
    m_bTone = 0;
    m_devices->PlayingListDelete(device);
  } else {
    m_bTone = 1;
  }
  UpdateData(false);
}

// `index` runs from 0 to 2 and is used unchecked. The check box decides here: unchecked stops the
// generator, checked starts it with the values just read.
void CDlgSoundChannelProperty::OnCallGenerator(int index) {
  UpdateData(true);
  const auto i = static_cast<std::size_t>(index);
  if (m_bGen[i] == 0) {
    m_generators.StopCallGenerator(index);
    return;
  }
  const std::string text = ComboBox_GetEditText(*m_genAddresses[i]);
  m_generators.StartCallGenerator(index, text, m_nGenDuration[i], m_nGenPause[i]);
  // Follows the start, which already has its own copy of the text, so refilling the address boxes
  // cannot change what was started.
  rememberAddress(*m_genAddresses[i], text);
}

void CDlgSoundChannelProperty::OnCarrierGenerator() {
  UpdateData(true);
  if (m_bCarrier == 0) {
    m_generators.StopCarrierGenerator();
    return;
  }
  // Unlike a call generator's address, the carrier's is not added to the saved ones.
  m_generators.StartCarrierGenerator(ComboBox_GetEditText(*m_CarrierAddress), m_nCarrierDuration);
}

// Adds an address to the saved list once; an empty text or one already saved changes nothing. The
// list is loaded anew each time, so the addition builds on what the settings hold at that moment.
void CDlgSoundChannelProperty::rememberAddress(QComboBox& own, const std::string& text) {
  std::vector<std::string> saved = LoadSavedAddresses();
  if (text.empty() || std::find(saved.begin(), saved.end(), text) != saved.end()) return;
  saved.push_back(text);
  StoreSavedAddresses(saved);
  // The boxes get a sorted copy, while the settings keep the addresses in the order they were
  // added.
  const std::vector<std::string> items = sortedCopy(saved);
  ComboBox_FillAndSelect(own, items, text);
  // Each of the other boxes is refilled with its own present text, so a new address in one does
  // not replace what was typed in another.
  for (QComboBox* other : {m_genAddresses[0], m_genAddresses[1], m_genAddresses[2], m_CarrierAddress})
    if (other != &own) ComboBox_FillAndSelect(*other, items, ComboBox_GetEditText(*other));
}

std::vector<std::string> CDlgSoundChannelProperty::LoadSavedAddresses() const {
  // The `ui::` is needed: inside the class the plain name finds this method, which hides the free
  // function of the same name.
  return ui::LoadSavedAddresses(m_Config);
}

void CDlgSoundChannelProperty::StoreSavedAddresses(const std::vector<std::string>& addresses) {
  ui::StoreSavedAddresses(m_Config, addresses);
}

void CDlgSoundChannelProperty::OnStatistics() {
  clickAndRestart();
  UpdateData(true);
  const std::string device = selectedText(*m_ToneDevice);
  if (device.empty()) return;
  // The reference is to the map's own slot, which is empty on first use. The window made there is
  // kept, so a later press for the same device shows it again with what it has gathered.
  auto& window = m_pStatisticWindows[device];
  if (!window) {
    window = std::make_unique<CDlgUsbProtoStatistic>(m_pMainDlg, m_services, device);
    window->Create();
  }
  window->Show(true);
}

// A record is matched to a window by device name. One for a device whose window was never opened
// is dropped.
void CDlgSoundChannelProperty::UpdateUsbStatistic(const foundation::USB_STATISTIC_MSG& record) {
  if (CDlgUsbProtoStatistic* window = StatisticWindow(std::string(foundation::fieldText(record.szDevice))))
    window->Update(record);
}

CDlgUsbProtoStatistic* CDlgSoundChannelProperty::StatisticWindow(const std::string& device) const {
  // Looks up with find, since the index operator would leave an empty slot for each unknown device
  // and cannot be used in a const method.
  const auto found = m_pStatisticWindows.find(device);
  return found != m_pStatisticWindows.end() ? found->second.get() : nullptr;
}

}  // namespace ui
